# The colour list's tests read and write library files of the colour-library
# module and load the module itself from beside the test program.
set(IW_TEST_LIBS iwcore_all hueshelffiles)
cmake_language(DEFER CALL add_dependencies test_win_shell hueshelf)
# The C test plug-ins (the swatch probe) are called from beside the program.
cmake_language(DEFER CALL add_dependencies test_win_shell iw_test_plugins)
# The queues' options dialog is read through its Qt widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
list(APPEND IW_TEST_LIBS Qt6::Widgets)
