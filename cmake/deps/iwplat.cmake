# The platform layer: resources, settings, folders and drawing contexts.
target_link_libraries(iwcore PUBLIC iwplat)
