# The TIFF decoding benchmarks read the same files with libtiff as the peer.
find_package(TIFF REQUIRED)
set(IW_BENCH_LIBS iwcore_all TIFF::TIFF)
