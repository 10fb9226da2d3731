set(IW_FUZZ_LIBS iwplat)
