# The program's view benchmark writes its placed PNG with libpng.
find_package(PNG REQUIRED)
set(IW_BENCH_LIBS iwcore_all PNG::PNG)
# The component host benchmark loads the test plug-ins (tests/Core/Mutant/plugins).
function(iw_bench_shell_plugins)
  if(TARGET iw_test_plugins)
    add_dependencies(bench_shell iw_test_plugins)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL iw_bench_shell_plugins)
