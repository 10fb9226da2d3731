# The platform layer's tests drive Qt directly: synthesized input and screen
# grabs of plat's windows.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
set(IW_TEST_LIBS iwplat Qt6::Widgets Qt6::Test)
# Qt's test library defines its test case's build and source folders as
# absolute paths, which would make every object of this program differ per
# clone and miss the compiler cache; the tests never look them up.
get_target_property(iw_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER iw_qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${iw_qt_test_defs}")
# The font tests see DejaVu and Liberation only (and what a test installs in
# its own data folder), whatever else the machine has.
list(APPEND IW_TEST_FOLDER_ENV FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/data/fonts/fonts.conf)
