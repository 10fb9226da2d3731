# The session benchmarks load the test plug-ins (tests/Core/Mutant/plugins),
# built first when the test tree is part of the build.
function(iw_bench_mutant_plugins)
  if(TARGET iw_test_plugins)
    add_dependencies(bench_mutant iw_test_plugins)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL iw_bench_mutant_plugins)
