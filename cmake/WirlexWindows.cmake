# The Windows build (cross-built with mingw-w64 against a Qt built for Windows; see
# scripts/windows-build.sh). Included by the top-level CMakeLists.txt in place of its
# Linux-only parts: the benchmarks, the virtual device and the test suites that need
# pseudo-terminals are not built here.

enable_language(RC)
find_package(Threads REQUIRED)

# Windows 10 is the oldest system the zip is made for.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

add_subdirectory(src)
if(TARGET wirlexon)
  set_target_properties(wirlexon PROPERTIES WIN32_EXECUTABLE ON)
endif()

option(WIRLEX_WINDOWS_TESTS "Build the test programs for Windows (run under Wine)" OFF)
if(WIRLEX_WINDOWS_TESTS)
  # Debian's googletest sources, built with the same compiler as the program.
  set(WIRLEX_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "googletest source folder")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(CMAKE_AUTOMOC OFF)  # googletest has no Qt classes
  add_subdirectory(${WIRLEX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(CMAKE_AUTOMOC ON)
  enable_testing()
  add_subdirectory(tests/win32)
endif()
