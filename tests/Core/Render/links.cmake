# The renderer tests check covered areas against GEOS on the same outlines
# and rendered scenes against Cairo's; the banded image drawing is checked
# against QImage composition.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(IW_TEST_LIBS iwcore_all PkgConfig::GEOS PkgConfig::CAIRO Qt6::Gui)
