# Helpers shared by every folder's CMakeLists.txt.

# Our own code builds with every warning as an error; third-party headers come in as SYSTEM includes.
# GCC 12 reports -Wrestrict (and -Wstringop-overflow) inside libstdc++'s own std::string code at -O2
# (a known false positive of that compiler), so -Wrestrict is off there and -Wstringop-overflow stays a warning.
function(kestrune_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-error=stringop-overflow)
  endif()
endfunction()

# kestrune_library(<name> [LINK libs...])
# A static library from every .cpp in the calling folder (recursively). Headers are included as
# "platform/engine/engine.h" etc., relative to src/.
function(kestrune_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # A folder whose code is still to come: headers only, so targets that link it already configure.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  kestrune_warnings(${name})
endfunction()

# kestrune_tests(<name> DIR <tests folder> [LINK libs...] [FIXTURES names...])
# One test program per folder of tests; CTest runs each test case in its own process. FIXTURES names CTest
# fixtures (set-up and clean-up tests) that every case of the program needs.
function(kestrune_tests name)
  if(NOT KESTRUNE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "LINK;FIXTURES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # Tests that read checked-in files (golden logs) find them from here: __FILE__ is relative under ccache's
  # base directory and the tests run from their build folder.
  target_compile_definitions(${name} PRIVATE KESTRUNE_TESTS_DIR="${CMAKE_SOURCE_DIR}/tests")
  kestrune_warnings(${name})
  set(test_env "ALSOFT_DRIVERS=null;EGL_PLATFORM=surfaceless")
  if(KESTRUNE_SANITIZE)
    # Mesa's software rasteriser leaks inside its own JIT on every GL context; only driver libraries
    # are listed in the suppressions, so a leak in our code still fails the test.
    list(APPEND test_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
  endif()
  set(fixture_properties)
  if(ARG_FIXTURES)
    list(JOIN ARG_FIXTURES "," fixtures)
    set(fixture_properties FIXTURES_REQUIRED "${fixtures}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_CASES
    PROPERTIES ${fixture_properties} TIMEOUT 300)
  # The discovered cases get their properties through a generated script that splits a list value into
  # separate words, so an ENVIRONMENT given there would keep only its first entry. The environment is set
  # instead by a script of our own that CTest reads after the discovered cases, over the list of their names.
  set(env_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${env_script}"
    "foreach(test IN LISTS ${name}_CASES)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${test_env}]==])\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_script}")
endfunction()

# kestrune_bench(<name> SOURCES files... [LINK libs...])
function(kestrune_bench name)
  if(NOT KESTRUNE_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  kestrune_warnings(${name})
endfunction()
