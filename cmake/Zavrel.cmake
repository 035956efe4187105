# Zavrel.cmake — helpers shared by every module's CMakeLists.
#
# Each module keeps its sources in src/, its tests in tests/ and its benchmarks in bench/;
# the helpers pick the files up by pattern so adding a file needs no edit here.

# Warnings stay at zero on our own targets.
function(zavrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
endfunction()

# A shared library made by zavrel_shared_library is tested through its objects (internal classes
# reachable, one copy of its state in the test program); any other target as it is.
function(zavrel_under_test module out)
  get_target_property(objects ${module} ZAVREL_OBJECTS)
  if(objects)
    set(${out} ${objects} PARENT_SCOPE)
  else()
    set(${out} ${module} PARENT_SCOPE)
  endif()
endfunction()

# zavrel_module_tests(<module-target> [LIBS ...] [ASAN_OPTIONS <options>])
# Builds <module-target>_tests from tests/*.cpp (and tests/*/*.cpp) and registers its cases with CTest.
# ASAN_OPTIONS replaces the sanitizer options its suites run with (see zavrel_discover_suites).
function(zavrel_module_tests module)
  if(NOT ZAVREL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "ASAN_OPTIONS" "LIBS" ${ARGN})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # tests/programs/ holds programs and libraries that the tests run or load, built on their own.
  list(FILTER test_sources EXCLUDE REGEX "/tests/programs/")
  if(NOT test_sources)
    return()
  endif()
  set(test_target ${module}_tests)
  add_executable(${test_target} ${test_sources})
  zavrel_under_test(${module} under_test)
  zavrel_warnings(${test_target})
  target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/support)
  # GoogleTest's headers are the bulk of every test file's compile time.
  target_precompile_headers(${test_target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <filesystem> <memory> <string> <vector>)
  target_link_libraries(${test_target} PRIVATE ${under_test} zavrel_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  zavrel_discover_suites(${test_target} ${module} ${ARG_ASAN_OPTIONS})
endfunction()

# zavrel_discover_suites(<test-program> <prefix> [<asan-options>])
# One CTest test per GoogleTest suite of the program, named <prefix>.<Suite>, listed after each
# build (see DiscoverSuites.cmake). The suites run with ASAN_OPTIONS <asan-options> when given,
# else with the suite's default ("detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0").
#
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a dynamic TLS block that happens to
# start 16 bytes into a page for one with the header of glibc before 2.25 and reads the two words
# before it as a range; the leak scan at exit then dies in its tracer ("Tracer caught signal 11")
# after every test passed. Without the interceptor the blocks are still scanned, as the heap
# chunks glibc allocates them in, reached from each thread's vector of them.
function(zavrel_discover_suites test_target prefix)
  set(asan_options "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
  if(ARGC GREATER 2)
    set(asan_options "${ARGV2}")
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${test_target}_suites.cmake")
  add_custom_command(TARGET ${test_target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${test_target}>"
      -D "CTEST_FILE=${ctest_file}"
      -D "TEST_PREFIX=${prefix}."
      -D "TEST_ASAN_OPTIONS=${asan_options}"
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
  zavrel_under_test(${module} under_test)
  target_link_libraries(${bench_target} PRIVATE ${under_test} zavrel_testsupport ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# zavrel_shared_library(<target> EXPORT_MACRO <NAME_API> EXPORT_HEADER <path below include/>
#                       [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [VERSION_SCRIPT <map>])
#
# The export policy of every shared library of the suite:
# - symbols are hidden by default (C and C++, inline functions included); a class, exception
#   type or free function is part of the library's interface only when its declaration carries
#   the export macro, so `nm -D --defined-only` lists exactly the intended interface;
# - the macro comes from a generated header (`generate_export_header`), included as
#   <EXPORT_HEADER>, e.g. <zavrel/shared/MorvaneExport.h> defining MORVANE_API;
# - the sources are compiled once into <target>_objects; the shared library is made from those
#   objects, and the module's own tests link the same objects (see zavrel_module_tests), so a
#   test can reach an internal class without exporting it, while every other module sees only
#   the exported interface of <target>;
# - a linker version script (cmake/HideThirdParty.map unless the library names a stricter one
#   listing its own namespaces) keeps template code of the libraries it uses out of its table.
function(zavrel_shared_library target)
  cmake_parse_arguments(ARG "" "EXPORT_MACRO;EXPORT_HEADER;VERSION_SCRIPT" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_VERSION_SCRIPT)
    set(ARG_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/HideThirdParty.map)
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  set(export_dir ${CMAKE_CURRENT_BINARY_DIR}/export)
  add_library(${target}_objects OBJECT ${ARG_SOURCES})
  add_library(${target} SHARED $<TARGET_OBJECTS:${target}_objects>)
  foreach(t ${target}_objects ${target})
    set_target_properties(${t} PROPERTIES
      CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${t} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include ${export_dir}
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${t} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    # Objects built for the shared library define the macro as "export"; the generated header
    # keys on <target>_EXPORTS made a C identifier (ryx-4-0: ryx_4_0_EXPORTS), which CMake
    # sets only on the shared target itself.
    string(MAKE_C_IDENTIFIER "${target}_EXPORTS" export_symbol)
    target_compile_definitions(${t} PRIVATE ${export_symbol})
  endforeach()
  zavrel_warnings(${target}_objects)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${ARG_VERSION_SCRIPT}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_VERSION_SCRIPT})
  include(GenerateExportHeader)
  generate_export_header(${target}
    EXPORT_MACRO_NAME ${ARG_EXPORT_MACRO}
    EXPORT_FILE_NAME ${export_dir}/${ARG_EXPORT_HEADER})
  set_property(TARGET ${target} PROPERTY ZAVREL_OBJECTS ${target}_objects)
  install(TARGETS ${target} LIBRARY DESTINATION ${ZAVREL_INSTALL_DIR})
endfunction()
