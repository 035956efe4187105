# DiscoverSuites.cmake — run after a test program is built: lists its GoogleTest suites and
# writes a CTest file with one test per suite (--gtest_filter=Suite.*).
#
# One process per suite rather than per case: a sanitizer build of a large test program
# costs most of a second to start, which dominated the whole run when every case had its
# own process; suites still run in parallel and a failure still names its suite.
#
# Inputs: TEST_EXECUTABLE, CTEST_FILE, TEST_PREFIX; TEST_ASAN_OPTIONS (optional) replaces the
# sanitizer options the suites run with (the default is zavrel_discover_suites', see Zavrel.cmake).
if(NOT DEFINED TEST_ASAN_OPTIONS OR TEST_ASAN_OPTIONS STREQUAL "")
  set(TEST_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
endif()
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # Suite lines start in column 0 and end with '.'; case lines are indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([=[${TEST_PREFIX}${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${TEST_PREFIX}${suite}]=] PROPERTIES ENVIRONMENT \"ASAN_OPTIONS=${TEST_ASAN_OPTIONS};UBSAN_OPTIONS=print_stacktrace=1\" TIMEOUT 600)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
