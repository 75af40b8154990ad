# Cross build for 64-bit Windows with clang, against the same MinGW-w64 headers, import
# libraries, libstdc++ and binutils as the gcc build (cmake/toolchain-mingw64.cmake): a second
# compiler's warnings on the same code. Debian's clang does not find that gcc by itself (it
# cannot read a version called "12-posix"), so the paths are asked of the posix-thread-model
# g++ and handed to clang.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVI_TRIPLET x86_64-w64-mingw32)
set(tolvi_gxx ${TOLVI_TRIPLET}-g++-posix)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${TOLVI_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${TOLVI_TRIPLET})
# clang has no resource compiler of its own: MinGW's windres, and MinGW's archiver.
set(CMAKE_RC_COMPILER ${TOLVI_TRIPLET}-windres)
set(CMAKE_AR ${TOLVI_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOLVI_TRIPLET}-ranlib CACHE FILEPATH "")

# gcc's own folder holds libstdc++ (headers and library), libgcc and crtbegin.o; the sysroot
# holds the Windows headers and import libraries, and winpthreads.
execute_process(COMMAND ${tolvi_gxx} -print-libgcc-file-name OUTPUT_VARIABLE tolvi_libgcc
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${tolvi_gxx} -print-file-name=libkernel32.a OUTPUT_VARIABLE tolvi_kernel32
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(tolvi_gcc_dir ${tolvi_libgcc} DIRECTORY)
get_filename_component(tolvi_sysroot_lib ${tolvi_kernel32} DIRECTORY)
get_filename_component(tolvi_sysroot ${tolvi_sysroot_lib} DIRECTORY)
get_filename_component(tolvi_sysroot ${tolvi_sysroot} REALPATH)
set(tolvi_cxx_headers ${tolvi_gcc_dir}/include/c++)
if(NOT EXISTS ${tolvi_cxx_headers}/vector OR NOT EXISTS ${tolvi_sysroot}/include/windows.h)
  message(FATAL_ERROR "No MinGW-w64 libstdc++ at ${tolvi_cxx_headers} or Windows headers under ${tolvi_sysroot}")
endif()

set(CMAKE_SYSROOT ${tolvi_sysroot})
# libstdc++'s headers in the order g++ searches them, ahead of the C headers (clang's own
# intrinsic headers stay in place of gcc's).
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${tolvi_cxx_headers} ${tolvi_cxx_headers}/${TOLVI_TRIPLET}
                                           ${tolvi_cxx_headers}/backward)
# gcc keeps thread_local variables (libstdc++'s std::call_once among them) in emulated TLS on
# this target; clang must reach them the same way.
set(CMAKE_C_FLAGS_INIT "-femulated-tls")
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls")
# Static runtime as in the gcc build. -B makes the driver take gcc's crtbegin.o and crtend.o,
# -pthread links winpthreads, which the posix thread model's libstdc++ uses (g++ always does).
# LLVM's linker: the MinGW ld warns on every section gcc padded that clang did not (the same
# type names, "duplicate section has different size"); lld takes either.
set(tolvi_link_flags "-fuse-ld=lld -B${tolvi_gcc_dir}/ -L${tolvi_gcc_dir} -pthread -static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${tolvi_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${tolvi_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${tolvi_link_flags}")

set(CMAKE_FIND_ROOT_PATH ${tolvi_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
