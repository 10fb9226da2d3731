set(IW_BENCH_LIBS iwplat)
