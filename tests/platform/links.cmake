# The platform layer's tests drive Qt directly: synthesized input and screen
# grabs of plat's windows.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
set(IW_TEST_LIBS iwplat Qt6::Widgets Qt6::Test)
