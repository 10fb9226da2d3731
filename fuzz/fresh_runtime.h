#pragma once
// Every input of a fuzz target that uses the object runtime starts from the
// runtime of a freshly started process. Without that, the names earlier
// inputs interned stay in the process's name table, which a long run fills
// (a full table raises -108), and an object one input leaked goes unseen.

namespace iw::fuzz {

// Declare one as the first local of LLVMFuzzerTestOneInput, so that it goes
// after every object the input made: it resets the runtime when made and
// again when it goes, and then aborts, naming the count, when an object is
// still alive (the code under test leaked it).
class FreshRuntime {
public:
    FreshRuntime();
    ~FreshRuntime();
    FreshRuntime(const FreshRuntime&) = delete;
    FreshRuntime& operator=(const FreshRuntime&) = delete;
};

}  // namespace iw::fuzz
