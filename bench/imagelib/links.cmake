# The TIFF decoding and writing benchmarks read and write the same files
# with libtiff as the peer; the drawing benchmark has QPainter beside it.
find_package(TIFF REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(IW_BENCH_LIBS iwcore_all TIFF::TIFF Qt6::Gui)
