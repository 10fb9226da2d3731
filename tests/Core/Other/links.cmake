# The path-geometry tests check boolean results against Clipper on flattened
# outlines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
set(IW_TEST_LIBS iwcore PkgConfig::POLYCLIPPING)
