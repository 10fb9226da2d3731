# The platform targets read through plat; the clipboard target also hands
# plat another program's data through Qt's clipboard, as the platform
# layer's tests do.
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
set(IW_FUZZ_LIBS iwplat Qt6::Core Qt6::Gui)
