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
# <shards> above 1 splits the shared process into that many processes,
# `<prefix>.short.1` and on, each a run of neighbouring suites (in the
# program's own order) holding about as many tests as the others: a program
# whose short suites together take minutes would otherwise be the one
# process that the other core waits for at the end of a run. Every shard
# but the last names its suites; the last runs everything that is neither
# run alone nor in another shard, so a test is never left out.
#
# The suite list, with each suite's number of tests, is read from the
# program's --gtest_list_tests and kept beside the program until the program
# changes.
function(iw_register_gtest_suites prefix exe env timeout alone costs shared_cost shards)
  if(NOT EXISTS "${exe}")
    # A program that was not built must fail, not vanish from the count.
    add_test("${prefix}.NOT_BUILT" "${exe}")
    return()
  endif()
  set(cache "${exe}.suite-tests")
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
    # Each entry `<suite>:<tests>`; a colon is never part of a test name.
    set(suites)
    set(suite "")
    foreach(line IN LISTS lines)
      # Suite lines start in the first column and end with a dot, perhaps
      # followed by a comment naming the type parameter; the suite's tests
      # follow, indented.
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        if(NOT DEFINED tests_of_${suite})
          set(tests_of_${suite} 0)
          list(APPEND suites "${suite}")
        endif()
      elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
        math(EXPR tests_of_${suite} "${tests_of_${suite}} + 1")
      endif()
    endforeach()
    set(entries)
    foreach(suite IN LISTS suites)
      list(APPEND entries "${suite}:${tests_of_${suite}}")
    endforeach()
    file(WRITE "${cache}" "${entries}")
  endif()
  file(READ "${cache}" entries)
  set(suites)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ":[0-9]+$" "" suite "${entry}")
    string(REGEX REPLACE "^.*:" "" count "${entry}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite} ${count})
  endforeach()
  set(shared_process OFF)
  if("$ENV{IW_TEST_PROCESS}" STREQUAL "program")
    set(shared_process ON)
  endif()
  set(excluded)
  set(shared)
  set(shared_tests 0)
  foreach(suite IN LISTS suites)
    list(FIND alone "${suite}" rank)
    if(shared_process AND rank EQUAL -1)
      list(APPEND shared "${suite}")
      math(EXPR shared_tests "${shared_tests} + ${tests_of_${suite}}")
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
  if(NOT shared)
    return()
  endif()
  if(shards LESS 2)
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
    return()
  endif()
  # Shard k takes the suites whose middle test falls in the k-th share of
  # the shared tests, in the program's order.
  set(shard_suites)
  set(before 0)
  set(last_shard -1)
  foreach(suite IN LISTS shared)
    math(EXPR shard "((2 * ${before} + ${tests_of_${suite}}) * ${shards}) / (2 * ${shared_tests} + 1)")
    math(EXPR before "${before} + ${tests_of_${suite}}")
    if(shard GREATER last_shard)
      # A new process begins (a shard that no suite's middle falls in is
      # left out, so the processes are numbered without gaps).
      math(EXPR last_shard "${last_shard} + 1")
      set(shard_${last_shard})
    endif()
    list(APPEND shard_${last_shard} "${suite}.*")
  endforeach()
  set(named)
  foreach(k RANGE ${last_shard})
    math(EXPR number "${k} + 1")
    set(name "${prefix}.short.${number}")
    if(k LESS last_shard)
      list(JOIN shard_${k} ":" filter)
      list(APPEND named ${shard_${k}})
      add_test("${name}" "${exe}" "--gtest_filter=${filter}")
    else()
      set(everything_else ${excluded} ${named})
      list(JOIN everything_else ":" filter)
      add_test("${name}" "${exe}" "--gtest_filter=-${filter}")
    endif()
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS "${prefix}" COST ${shared_cost})
  endforeach()
endfunction()
