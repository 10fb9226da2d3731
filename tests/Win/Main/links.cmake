# The smoke test runs the real program on an X server of its own: it needs
# only GoogleTest, and the program built first.
set(IW_TEST_LIBS)
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "QT_QPA_PLATFORM=offscreen" "QT_QPA_PLATFORM=xcb")
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "strict_string_checks=1" "strict_string_checks=0")
cmake_language(DEFER CALL add_dependencies test_win_main inkwright)
