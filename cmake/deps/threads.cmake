# Threads: the Flate filters run deflate and inflate on a background worker.
find_package(Threads REQUIRED)
target_link_libraries(iwcore PUBLIC Threads::Threads)
