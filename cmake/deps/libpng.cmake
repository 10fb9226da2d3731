# libpng decodes placed PNG images.
find_package(PNG REQUIRED)
target_link_libraries(iwcore PUBLIC PNG::PNG)
