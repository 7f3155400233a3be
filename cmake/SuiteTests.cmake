# Run by ctest before its tests (a test include file): lists the test program's
# suites and adds one test a suite, the program started with a filter for that
# suite. Set by the include file: Q2_SUITE_PROGRAM (the program's path),
# Q2_SUITE_PREFIX (the test names' prefix), Q2_SUITE_DIR (the working folder)
# and Q2_SUITES_A_CASE (suites whose cases each get a process and a test of
# their own, named Suite.Case).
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
function(q2_suite_test name filter)
  add_test("${Q2_SUITE_PREFIX}${name}" "${Q2_SUITE_PROGRAM}" "--gtest_filter=${filter}")
  set_tests_properties("${Q2_SUITE_PREFIX}${name}" PROPERTIES WORKING_DIRECTORY "${Q2_SUITE_DIR}")
endfunction()
set(suite "")
set(split OFF)
foreach(line IN LISTS lines)
  # A suite's line starts at the margin: "Suite." or "Prefix/Suite.  # TypeParam";
  # its cases follow, indented: "  Case" or "  Case/0  # GetParam() = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(split OFF)
    # (list(FIND): ctest reads this file without the policies of a project.)
    list(FIND Q2_SUITES_A_CASE "${suite}" alone)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    elseif(alone GREATER -1)
      set(split ON)
    else()
      q2_suite_test("${suite}" "${suite}.*")
    endif()
  elseif(split AND line MATCHES "^  ([^ #]+)")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_")
      q2_suite_test("${suite}.${case}" "${suite}.${case}")
    endif()
  endif()
endforeach()
