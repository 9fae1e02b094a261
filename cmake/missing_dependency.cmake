# belvane_missing_dependency_test(<name> <reason>): a test in place of tests
# that a missing dependency keeps from being built or run. CTest reports it
# as Skipped with the reason; in CI (CI=true at test time) it fails.
function(belvane_missing_dependency_test name reason)
  if(NOT BELVANE_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/missing_dependency.sh "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
