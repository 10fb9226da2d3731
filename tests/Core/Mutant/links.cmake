# The component runtime's tests load the test plug-ins of plugins/ through
# the real loader; they are built first and found through IW_TEST_PLUGINS.
if(NOT TARGET iw_test_plugins)
  add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/Core/Mutant/plugins ${CMAKE_CURRENT_BINARY_DIR}/testplugins_build)
endif()
list(APPEND IW_TEST_FOLDER_ENV IW_TEST_PLUGINS=${CMAKE_BINARY_DIR}/testplugins)
cmake_language(DEFER CALL add_dependencies test_core_mutant iw_test_plugins)
# The PHandle slots' booleans are checked against GEOS.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
list(APPEND IW_TEST_LIBS PkgConfig::GEOS)
