# The platform layer: every service the Parts call a platform interface.
if(TARGET iwplat)
  target_link_libraries(iwcore PUBLIC iwplat)
endif()
