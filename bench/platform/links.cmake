# The drawing benchmarks run QPainter on a QImage beside plat's own
# scan converter as the baseline.
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(IW_BENCH_LIBS iwplat Qt6::Gui)
