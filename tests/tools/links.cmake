# The marquee tests check the selection against GEOS on generated
# documents.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
set(IW_TEST_LIBS iwcore_all PkgConfig::GEOS)
# The plug-in tool's tests load the C test plug-in (sample_tool).
cmake_language(DEFER CALL add_dependencies test_tools iw_test_plugins)
