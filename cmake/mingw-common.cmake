# Shared part of the MinGW-w64 toolchain files. The win32 thread model lacks std::mutex,
# which GoogleTest needs, so the posix flavour of the compilers is used.
set(CMAKE_C_COMPILER   ${TOLVI_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVI_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOLVI_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVI_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static runtime: the programs need nothing beyond the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
