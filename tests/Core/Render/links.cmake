# The renderer tests check covered areas against GEOS on the same outlines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
set(IW_TEST_LIBS iwcore_all PkgConfig::GEOS)
