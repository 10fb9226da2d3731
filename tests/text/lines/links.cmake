# The line tests see DejaVu and Liberation only (as the text tests): line
# painting checks visual order against GNU FriBidi and effects against Qt's
# own rendering of the same glyph runs; outlines, PostScript and run records
# are checked against fontTools' reading of those files and Ghostscript.
list(APPEND IW_TEST_FOLDER_ENV FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/tests/data/fonts/fonts.conf)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(IW_TEST_LIBS iwcore_all PkgConfig::FRIBIDI Qt6::Gui)
