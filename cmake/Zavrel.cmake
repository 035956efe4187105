# Zavrel.cmake — helpers shared by every module's CMakeLists.
#
# Each module keeps its sources in src/, its tests in tests/ and its benchmarks in bench/;
# the helpers pick the files up by pattern so adding a file needs no edit here.

# Warnings stay at zero on our own targets.
function(zavrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
endfunction()

# zavrel_module_tests(<module-target> [LIBS ...])
# Builds <module-target>_tests from tests/*.cpp (and tests/*/*.cpp) and registers its cases with CTest.
function(zavrel_module_tests module)
  if(NOT ZAVREL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  set(test_target ${module}_tests)
  add_executable(${test_target} ${test_sources})
  zavrel_warnings(${test_target})
  target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${test_target} PRIVATE ${module} zavrel_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # One CTest test per GoogleTest suite, listed after each build (see DiscoverSuites.cmake).
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${test_target}_suites.cmake")
  add_custom_command(TARGET ${test_target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${test_target}>"
      -D "CTEST_FILE=${ctest_file}"
      -D "TEST_PREFIX=${module}."
      -P "${PROJECT_SOURCE_DIR}/cmake/DiscoverSuites.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
endfunction()

# zavrel_module_bench(<module-target> [LIBS ...])
# Builds <module-target>_bench from bench/*.cpp against Google Benchmark.
function(zavrel_module_bench module)
  if(NOT ZAVREL_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT bench_sources)
    return()
  endif()
  set(bench_target ${module}_bench)
  add_executable(${bench_target} ${bench_sources})
  zavrel_warnings(${bench_target})
  target_link_libraries(${bench_target} PRIVATE ${module} ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
