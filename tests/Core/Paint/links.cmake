# The colour-library wrapper's tests load a module that answers canned
# records: built as "hueshelf.dll" in a folder of its own, which the tests
# name as the folder to look in.
add_library(iwtest_hueshelf MODULE ${CMAKE_CURRENT_SOURCE_DIR}/Core/Paint/modules/CannedHueshelf.cc)
target_include_directories(iwtest_hueshelf PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(iwtest_hueshelf PROPERTIES PREFIX "" OUTPUT_NAME hueshelf SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testmodules/hueshelf)
iw_own_code(iwtest_hueshelf)
cmake_language(DEFER CALL add_dependencies test_core_paint iwtest_hueshelf)
