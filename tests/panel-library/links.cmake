# The panel library's tests: the library and the platform layer only, as
# the library itself links.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set(IW_TEST_LIBS kui32 iwplat Qt6::Widgets)
