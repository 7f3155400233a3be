# Run by ctest before its tests (a test include file): lists the test program's
# suites and adds one test a suite, the program started with a filter for that
# suite. Set by the include file: Q2_SUITE_PROGRAM (the program's path),
# Q2_SUITE_PREFIX (the test names' prefix) and Q2_SUITE_DIR (the working folder).
if(NOT EXISTS "${Q2_SUITE_PROGRAM}")
  add_test("${Q2_SUITE_PREFIX}NOT_BUILT" "${Q2_SUITE_PROGRAM}")
  return()
endif()
execute_process(
  COMMAND "${Q2_SUITE_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${Q2_SUITE_DIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  add_test("${Q2_SUITE_PREFIX}LISTING_FAILED" "${Q2_SUITE_PROGRAM}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin: "Suite." or "Prefix/Suite.  # TypeParam".
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    add_test("${Q2_SUITE_PREFIX}${suite}" "${Q2_SUITE_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties("${Q2_SUITE_PREFIX}${suite}" PROPERTIES WORKING_DIRECTORY "${Q2_SUITE_DIR}")
  endif()
endforeach()
