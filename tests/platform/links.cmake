set(IW_TEST_LIBS iwplat)
