# The path-geometry tests check boolean results against Clipper and offsets
# and stroke outlines against GEOS buffers, both on flattened outlines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
set(IW_TEST_LIBS iwcore PkgConfig::POLYCLIPPING PkgConfig::GEOS)
