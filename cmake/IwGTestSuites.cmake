# Runs inside CTest, before the tests: registers the CTest tests of a
# GoogleTest program, each running the program once with a suite filter.
#
# Two ways, chosen by the environment variable IW_TEST_PROCESS when CTest
# starts:
# - "suite" (the default): one CTest test per suite, so that
#   `ctest -R <Suite>` picks a suite.
# - "program" (what `./scripts/test` sets for a full run): the suites named
#   in <alone> run in a process of their own, as above; every other suite of
#   the program runs in one shared process, the CTest test `<prefix>.short`.
#   A sanitized program takes about a second of CPU to start and end, more
#   than most suites take to run, so this saves most of that time while the
#   long suites still spread over `ctest -j`.
#
# <alone> lists the program's long suites; <costs> gives each of them a CTest
# cost, and <shared_cost> the shared process, so that a run without earlier
# timings (a fresh clone) still starts the longest tests first.
#
# The suite list is read from the program's --gtest_list_tests and kept beside
# the program until the program changes.
function(iw_register_gtest_suites prefix exe env timeout alone costs shared_cost)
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
  set(shared_process OFF)
  if("$ENV{IW_TEST_PROCESS}" STREQUAL "program")
    set(shared_process ON)
  endif()
  set(excluded)
  set(shared_count 0)
  foreach(suite IN LISTS suites)
    list(FIND alone "${suite}" rank)
    if(shared_process AND rank EQUAL -1)
      math(EXPR shared_count "${shared_count} + 1")
      continue()
    endif()
    set(name "${prefix}.${suite}")
    add_test("${name}" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS "${prefix}")
    if(NOT rank EQUAL -1)
      list(GET costs ${rank} cost)
      set_tests_properties("${name}" PROPERTIES COST ${cost})
      list(APPEND excluded "${suite}.*")
    endif()
  endforeach()
  if(shared_count GREATER 0)
    # Every suite not run alone: a negative filter, so that a suite added
    # later lands here without being listed anywhere.
    set(name "${prefix}.short")
    if(excluded)
      list(JOIN excluded ":" filter)
      add_test("${name}" "${exe}" "--gtest_filter=-${filter}")
    else()
      add_test("${name}" "${exe}")
    endif()
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS "${prefix}" COST ${shared_cost})
  endif()
endfunction()
