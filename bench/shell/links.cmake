# The program's view benchmark writes its placed PNG with libpng.
find_package(PNG REQUIRED)
set(IW_BENCH_LIBS iwcore_all PNG::PNG)
