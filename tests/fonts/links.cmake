# The font tests see DejaVu and Liberation only (and what a test installs in
# its own ~/.fonts), whatever else the machine has.
list(APPEND IW_TEST_FOLDER_ENV FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/data/fonts/fonts.conf)
# The print options dialog is driven through its Qt widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set(IW_TEST_LIBS iwcore_all Qt6::Widgets)
