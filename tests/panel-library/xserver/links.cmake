# Panels on a real X server, driven with xdotool: the program starts its own
# Xvfb and runs Qt on xcb there.
set(IW_TEST_LIBS kui32 iwplat)
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "strict_string_checks=1" "strict_string_checks=0")
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "QT_QPA_PLATFORM=offscreen" "QT_QPA_PLATFORM=xcb")
