# The Combine items' tests check the areas the path operations leave
# against Clipper on flattened outlines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
set(IW_TEST_LIBS iwcore_all PkgConfig::POLYCLIPPING)
# File > Print Setup's options dialog is driven through its Qt widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
list(APPEND IW_TEST_LIBS Qt6::Widgets)
