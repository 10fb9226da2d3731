# The PNG decoding benchmark has libpng's simplified reading of the same
# files as the peer.
find_package(PNG REQUIRED)
set(IW_BENCH_LIBS iwcore_all PNG::PNG)
