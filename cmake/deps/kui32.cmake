# The panel library: floating, docking and rolled-up panels.
target_link_libraries(iwcore PUBLIC kui32)
