# Runs inside CTest, before the tests: registers one CTest test per GoogleTest
# suite of a test program, each running the program once with that suite's
# filter. One process per suite (not per test) keeps the start-up cost of the
# large sanitized programs small, while `ctest -R <Suite>` still picks a suite.
#
# The suite list is read from the program's --gtest_list_tests and kept beside
# the program until the program changes.
function(iw_register_gtest_suites prefix exe env timeout)
  if(NOT EXISTS "${exe}")
    # A program that was not built must fail, not vanish from the count.
    add_test("${prefix}.NOT_BUILT" "${exe}")
    return()
  endif()
  set(cache "${exe}.suites")
  if(NOT EXISTS "${cache}" OR "${exe}" IS_NEWER_THAN "${cache}")
    # The program is listed in its tests' environment (CMake's own command
    # is not known inside CTest, so the variables are set here and put back).
    set(saved)
    foreach(assignment IN LISTS env)
      string(FIND "${assignment}" "=" eq)
      string(SUBSTRING "${assignment}" 0 ${eq} var)
      math(EXPR value_start "${eq} + 1")
      string(SUBSTRING "${assignment}" ${value_start} -1 value)
      if(DEFINED ENV{${var}})
        list(APPEND saved "${var}=$ENV{${var}}")
      else()
        list(APPEND saved "${var}")
      endif()
      set(ENV{${var}} "${value}")
    endforeach()
    execute_process(
      COMMAND "${exe}" --gtest_list_tests
      OUTPUT_VARIABLE listing
      ERROR_VARIABLE listing_errors
      RESULT_VARIABLE rc
      TIMEOUT 120)
    foreach(entry IN LISTS saved)
      string(FIND "${entry}" "=" eq)
      if(eq EQUAL -1)
        unset(ENV{${entry}})
      else()
        string(SUBSTRING "${entry}" 0 ${eq} var)
        math(EXPR value_start "${eq} + 1")
        string(SUBSTRING "${entry}" ${value_start} -1 value)
        set(ENV{${var}} "${value}")
      endif()
    endforeach()
    if(NOT rc EQUAL 0)
      message(WARNING "${exe} --gtest_list_tests failed (${rc}): ${listing_errors}")
      # Registered as a test that runs every suite, so that the failure shows
      # in the summary with the program's own output.
      add_test("${prefix}.ALL" "${exe}")
      set_tests_properties("${prefix}.ALL" PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
      return()
    endif()
    string(REPLACE ";" "," listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites)
    foreach(line IN LISTS lines)
      # Suite lines start in the first column and end with a dot, perhaps
      # followed by a comment naming the type parameter.
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        list(APPEND suites "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    file(WRITE "${cache}" "${suites}")
  endif()
  file(READ "${cache}" suites)
  foreach(suite IN LISTS suites)
    set(name "${prefix}.${suite}")
    add_test("${name}" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS "${prefix}")
  endforeach()
endfunction()
