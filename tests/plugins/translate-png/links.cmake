# The PNG translator's picture code alone, as the plug-in links it.
set(IW_TEST_LIBS iwpngcodec)
