# The plug-in targets call the plug-ins' own code, which links nothing of
# the program's library.
set(IW_FUZZ_LIBS iwgifcodec iwpngcodec)
