# GoogleTest, built from Debian's sources with the cross toolchain, and a helper that adds
# one test program. CTest runs the programs under Wine through CMAKE_CROSSCOMPILING_EMULATOR
# (set by scripts/test.sh for the 64-bit build).
# Elsewhere (Windows), point TOLVI_GTEST_SOURCE at a GoogleTest source tree, or have an
# installed GoogleTest that find_package finds (vcpkg, for instance).
set(TOLVI_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT TARGET gtest)
  if(EXISTS ${TOLVI_GTEST_SOURCE}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TOLVI_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest CONFIG REQUIRED)
    add_library(gtest ALIAS GTest::gtest)
    add_library(gtest_main ALIAS GTest::gtest_main)
  endif()
endif()

set(TOLVI_SKIPS_IN_CI ${PROJECT_SOURCE_DIR}/tests/support/skips_in_ci.cpp)

# tolvi_add_test_program(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>] [LABELS <l...>])
# Builds a console test program and registers it with CTest as one test of that name. It carries
# the program's manifest, so it runs the same common controls as Tolvi.exe.
# A skipped test fails where CI is set and is listed in the run's summary elsewhere
# (tests/support/skips_in_ci.cpp, compiled into every program).
# Every test takes the lock "wineprefix": tests share one Wine prefix and one display, and
# some change the registered devices, so they never run side by side.
function(tolvi_add_test_program name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${TOLVI_SKIPS_IN_CI} ${PROJECT_SOURCE_DIR}/app/resources/manifest.rc)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/app/resources/manifest.rc PROPERTIES OBJECT_DEPENDS
                              ${PROJECT_SOURCE_DIR}/app/resources/tolvi.manifest)
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  if(MSVC)
    # The manifest comes from manifest.rc; one made by the linker would be a second resource 1.
    target_link_options(${name} PRIVATE /MANIFEST:NO)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} RESOURCE_LOCK wineprefix
                       LABELS "${T_LABELS}")
endfunction()

# tolvi_add_unit_tests(SOURCES <files...> [LIBS <targets...>])
# Adds an area's tests of pure units (no display, no registered devices, no other process) to
# the one program unit_tests, label "unit", made by tests/CMakeLists.txt once every area has
# added its own. scripts/test.sh runs it first, before the display and the devices are set up.
function(tolvi_add_unit_tests)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  foreach(source ${T_SOURCES})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY TOLVI_UNIT_TEST_SOURCES ${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TOLVI_UNIT_TEST_LIBS ${T_LIBS})
endfunction()
