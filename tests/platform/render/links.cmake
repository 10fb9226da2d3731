# The renderer's pixels beside QPainter's anti-aliased ones: the renderer's
# library and Qt's painting, in a test program only.
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(IW_TEST_LIBS iwcore_all Qt6::Gui)
