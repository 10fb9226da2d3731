# The renderer tests check covered areas against GEOS on the same outlines
# and rendered scenes against Cairo's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
set(IW_TEST_LIBS iwcore_all PkgConfig::GEOS PkgConfig::CAIRO)
