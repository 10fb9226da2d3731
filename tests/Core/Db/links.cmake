# The path-operation tests check boolean, divide and inset results against
# GEOS on flattened outlines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
set(IW_TEST_LIBS iwcore_all PkgConfig::GEOS)
