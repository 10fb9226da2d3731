# The panel library's benchmarks: the library and the platform layer only.
set(IW_BENCH_LIBS kui32 iwplat)
