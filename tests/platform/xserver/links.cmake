# The key state against a real X server: the program starts its own Xvfb and
# runs Qt on xcb there, whatever QT_QPA_PLATFORM the test environment sets.
set(IW_TEST_LIBS iwplat)
# The activation test reads Qt's own idea of the active window and flushes
# Qt's connection to the server.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
list(APPEND IW_TEST_LIBS Qt6::Widgets)
# Qt's xcb start-up reads atom names through libxkbcommon-x11, which copies
# them with strndup from replies that hold no NUL; strict string checks take
# that bounded copy for an overflow.
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "strict_string_checks=1" "strict_string_checks=0")
# The program sets these itself once its server runs; said here as well so
# that the test's environment shows it.
list(TRANSFORM IW_TEST_FOLDER_ENV REPLACE "QT_QPA_PLATFORM=offscreen" "QT_QPA_PLATFORM=xcb")
# The keyboard layout test reads and locks the keyboard group through an XKB
# client of its own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(IW_TEST_XCB_XKB REQUIRED IMPORTED_TARGET xcb xcb-xkb)
list(APPEND IW_TEST_LIBS PkgConfig::IW_TEST_XCB_XKB)
