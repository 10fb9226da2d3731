# The renderer tests check covered areas against GEOS on the same outlines;
# the banded image drawing is checked against QImage composition.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(IW_TEST_LIBS iwcore_all PkgConfig::GEOS Qt6::Gui)
