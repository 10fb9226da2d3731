# The smoke test runs the real program on an X server of its own; the test
# itself writes its documents with the program's own writer, so it links
# the program's code, and the program is built first.
set(IW_TEST_LIBS iwcore_all)
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "QT_QPA_PLATFORM=offscreen" "QT_QPA_PLATFORM=xcb")
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "strict_string_checks=1" "strict_string_checks=0")
cmake_language(DEFER CALL add_dependencies test_win_main inkwright)
