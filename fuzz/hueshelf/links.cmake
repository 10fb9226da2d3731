# The colour-library module's targets: its file reader alone.
set(IW_FUZZ_LIBS hueshelffiles)
