#pragma once
// The process-wide state of the path library, kept in one place: the live
// list, the pool table, the abort and clean-up switches and the roots of the
// scratch structures of the geometry operations. Main thread only.
// PathLibraryReset (PHandle.h) returns it to its start-up state.

#include <cstddef>
#include <cstdint>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathPool.h"

namespace iw {

struct PoolBlockHeader {
    uint32_t magic;
    uint32_t size;  // bytes, header included
    PoolBlockHeader* nextFree;
};

// Free blocks up to kPoolClassBytes are kept on one list per size (a
// multiple of 8 bytes), the bit of each non-empty list set in classMask, so
// a request takes the smallest free block that fits without walking any
// list. Larger free blocks are kept in bins of a quarter of a power of two
// each (bin masks as for the classes): a request looks at a few blocks of
// its own bin, then takes the first block of the next non-empty bin above,
// which always fits. The lists are shared by all pools, so no request looks
// at the pools one by one.
inline constexpr size_t kPoolClassCount = 64;
inline constexpr size_t kPoolClassBytes = 8 * kPoolClassCount;
inline constexpr size_t kPoolBinCount = 92;  // blocks of 520 bytes up to 4 GB

struct PathPoolFreeLists {
    uint64_t classMask = 0;  // bit k: classLists[k] holds blocks of 8 (k + 1) bytes
    PoolBlockHeader* classLists[kPoolClassCount] = {};
    uint64_t binMask[2] = {};  // bit b (of 128): bins[b] is not empty
    PoolBlockHeader* bins[kPoolBinCount] = {};
};

struct PathPoolEntry {
    std::byte* base = nullptr;
    size_t capacity = 0;  // bytes that blocks may use (an end marker follows)
    size_t used = 0;      // bytes carved so far from the start
};

struct ArrangementRoot;
struct ContainTreeNode;
struct FitSample;
struct EnvelopeParams;

struct PathLibraryState {
    PHandle* live = nullptr;
    PathPoolEntry pools[kMaxPathPools];
    int poolCount = 0;
    // The one pool whose unused tail still serves requests (-1: none); the
    // tails of the others went to the free lists when they were replaced.
    int carvePool = -1;
    PathPoolFreeLists freeLists;
    PHandleAbortProc abortProc = nullptr;
    bool abortEnabled = true;
    bool cleanupEnabled = true;

    // Scratch of the boolean engine and of the nesting orientation; their
    // memory lives in the pools.
    ArrangementRoot* arrangement = nullptr;
    ContainTreeNode* containTree = nullptr;
    ContainTreeNode* nestTree = nullptr;
    int32_t liveEdges = 0;
    int32_t liveLoops = 0;
    int32_t liveTreeNodes = 0;
    // How many times the engine indexed a copy of its arrangement's loops
    // rather than the edges themselves (tests read it to tell the two apart).
    int64_t loopCopies = 0;

    // The curve fitter's sample array (one contour at a time) and the
    // envelope mapping's parameters; pool memory.
    FitSample* fitSamples = nullptr;
    int32_t fitCapacity = 0;
    EnvelopeParams* envelope = nullptr;
};

// The one state of the library. It is constant-initialised, so it exists
// before any constructor of static storage runs, and reaching it costs no
// initialisation guard: the pools and the appends reach it on every call.
extern constinit PathLibraryState gPathLibraryState;

inline PathLibraryState& PathState() { return gPathLibraryState; }

// Calls the abort callback; a cancel throws ExceptionRec 0.
void PathPollAbortCallback();

// Polls the abort callback when polling is on and one is installed.
inline void PathPollAbort() {
    const PathLibraryState& st = PathState();
    if (st.abortProc && st.abortEnabled) PathPollAbortCallback();
}

// Drops the scratch roots (their memory goes with the pools).
void PathDiscardScratch();

}  // namespace iw
