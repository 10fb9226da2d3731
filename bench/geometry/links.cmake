# The geometry benchmarks run Clipper and GEOS beside the engine as baselines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
set(IW_BENCH_LIBS iwcore_all PkgConfig::POLYCLIPPING PkgConfig::GEOS)
