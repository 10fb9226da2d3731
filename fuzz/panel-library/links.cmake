# The panel library's targets: the library and the platform layer only, as
# the library itself links.
set(IW_FUZZ_LIBS kui32 iwplat)
