# GoogleTest for the suites: the installed package when there is one for this
# target, else built from Debian's sources (as a cross build must).
find_package(GTest CONFIG QUIET)
if(NOT TARGET GTest::gtest_main)
  set(QUORVANE_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${QUORVANE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  # GoogleTest 1.11 and later define these aliases themselves.
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gtest ALIAS gtest)
  endif()
endif()
include(GoogleTest)

# quorvane_add_gtest(<name> [LIBRARY_OBJECTS] <sources>...): a GoogleTest
# executable against the library: the shared library, or with
# LIBRARY_OBJECTS the library's objects themselves (for tests that reach its
# internal functions; linking both would define the two exported functions
# twice where an import library defines them too, as MinGW's does). Natively
# every test case becomes a CTest test; under a cross-compiling emulator each
# start is costly, so the executable is one test. Every suite has the shared
# test support (tests/support) at hand.
function(quorvane_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LIBRARY_OBJECTS" "" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  if(arg_LIBRARY_OBJECTS)
    target_link_libraries(${name} PRIVATE quorvane_library_objects GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE QUORVANE_STATIC)  # no dllimport
  else()
    target_link_libraries(${name} PRIVATE Quorvane::Quorvane GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE quorvane_test_support)
  quorvane_warnings(${name})
  if(QUORVANE_WARNINGS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # GoogleTest's assertions expand to an if/else of their own, so an
    # EXPECT under a brace-less if is flagged though it is not ambiguous;
    # and INSTANTIATE_TEST_SUITE_P's name generator takes a parameter named
    # `info`, which the usual `[](const auto& info)` shadows.
    target_compile_options(${name} PRIVATE -Wno-dangling-else -Wno-shadow)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
