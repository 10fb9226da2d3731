# The text tests see DejaVu and Liberation only, whatever else the machine
# has: kerning pairs are checked against fontTools' reading of those files.
list(APPEND IW_TEST_FOLDER_ENV FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/data/fonts/fonts.conf)
