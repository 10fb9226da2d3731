# The anti-aliased renderer beside QPainter with anti-aliasing on the same
# paths and the same image: the renderer's library and Qt's painting, in a
# benchmark program only.
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(IW_BENCH_LIBS iwcore_all Qt6::Gui)
