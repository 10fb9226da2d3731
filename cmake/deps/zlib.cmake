# zlib: the Flate filters compress and decompress through it.
find_package(ZLIB REQUIRED)
target_link_libraries(iwcore PUBLIC ZLIB::ZLIB)
