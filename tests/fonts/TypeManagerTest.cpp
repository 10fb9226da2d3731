// The type manager glue on a platform without a type manager: the start-up
// fails every time and every wrapper answers "not running"; the outline
// records of the 16-bit form turn into callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Object/Runtime.h"
#include "fonts/TypeManager.h"
#include "platform/font.h"
#include "support/ContainerBytes.h"

namespace iw {
namespace {

TEST(TypeManager, WithoutATypeManagerStartupFailsEveryTimeAndWrappersAnswerNotRunning) {
    Runtime::Get().Reset();
    // Three calls in a row must each give 0: a failed start-up leaves nothing behind that makes a
    // later call succeed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AtmStartup(), 0) << "call " << i;
    EXPECT_FALSE(AtmIsUp());
    plat::Font none;
    plat::Font previous;
    AtmOutlineCallbacks callbacks;
    AtmFontSpec spec;
    AtmFontPaths paths;
    // The wrappers run while this array is initialised, in the order listed, so AtmShutdown has
    // already been called when the rest run; the loop below compares stored results.
    struct Case {
        const char* name;
        int32_t result;
        int32_t expected;
    } cases[] = {
        {"AtmShutdown", AtmShutdown(), -6},
        {"AtmSelectObject", AtmSelectObject(nullptr, none, 6, &previous), -6},
        {"AtmGetOutline", AtmGetOutline(nullptr, 'A', nullptr, callbacks, nullptr), -6},
        {"AtmGetFontPaths", AtmGetFontPaths(4, spec, &paths), -6},
        {"AtmFontSelected", AtmFontSelected(nullptr), 0},
        {"AtmGetVersion", AtmGetVersion(), 0},
        {"AtmXYShowText", AtmXYShowText(nullptr, 0, 0, 0, nullptr, "A", 1, nullptr, nullptr), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    // The style conversion works without the manager. It exchanges the two low bits: 1 becomes 2,
    // 2 becomes 1, and 0 and 3 stay as they are.
    EXPECT_EQ(AtmStyleBits(0), 0);
    EXPECT_EQ(AtmStyleBits(1), 2);
    EXPECT_EQ(AtmStyleBits(2), 1);
    EXPECT_EQ(AtmStyleBits(3), 3);
}

struct Walk {
    std::vector<char> calls;
    int stopAfter = 1000;
};
// Records the call first and compares afterwards, so the callback that stops the walk is in the
// list too: with stopAfter 1 the first call makes the size 1, 1 < 1 is false, and the returned 0
// ends the walk at "m".
int32_t Note(Walk* w, char c) {
    w->calls.push_back(c);
    return int32_t(w->calls.size()) < w->stopAfter;
}
int32_t MoveTo(const FixedPoint&, void* r) { return Note(static_cast<Walk*>(r), 'm'); }
int32_t LineTo(const FixedPoint&, void* r) { return Note(static_cast<Walk*>(r), 'l'); }
int32_t CurveTo(const FixedPoint&, const FixedPoint&, const FixedPoint&, void* r) {
    return Note(static_cast<Walk*>(r), 'c');
}
int32_t ClosePath(void* r) { return Note(static_cast<Walk*>(r), 'z'); }

TEST(TypeManager, OutlineRecordsBecomeCallbacksAndEndSafely) {
    using testing::Bytes;
    const auto point = [](Bytes& b) { b.U32(0x10000).U32(0x20000); };
    // Each record is a 16-bit type, a 16-bit zero and its points of 8 bytes: move-to 12 bytes,
    // line-to 12, curve-to 28, close 4, 56 in all. The cut at byte 40 leaves the curve 12 of its
    // 24 point bytes, so its callback isn't made and the walk still returns 0.
    Bytes all;
    all.U16(4).U16(0);
    point(all);
    all.U16(3).U16(0);
    point(all);
    all.U16(2).U16(0);
    point(all);
    point(all);
    point(all);
    all.U16(1).U16(0);
    AtmOutlineCallbacks cb{MoveTo, LineTo, CurveTo, ClosePath};
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        int stopAfter;
        int32_t result;
        std::string calls;
    } cases[] = {
        {"all four records", all.data, 1000, 0, "mlcz"},
        {"a callback that stops after the move-to", all.data, 1, -8, "m"},
        {"cut inside the curve", std::vector<uint8_t>(all.data.begin(), all.data.begin() + 40), 1000, 0, "ml"},
        {"an unknown record ends the walk", Bytes().U16(7).U16(0).U16(4).U16(0).U32(0).U32(0).data, 1000, 0, ""},
        {"empty", {}, 1000, 0, ""},
    };
    for (const Case& c : cases) {
        Walk w;
        w.stopAfter = c.stopAfter;
        EXPECT_EQ(AtmWalkOutlineRecords(c.bytes.data(), c.bytes.size(), cb, &w), c.result) << c.label;
        EXPECT_EQ(std::string(w.calls.begin(), w.calls.end()), c.calls) << c.label;
    }
    // A missing callback is refused before the walk begins: the move-to callback is present and
    // the first record needs it, yet nothing is recorded.
    AtmOutlineCallbacks missing{MoveTo, nullptr, CurveTo, ClosePath};
    Walk w;
    EXPECT_EQ(AtmWalkOutlineRecords(all.data.data(), all.data.size(), missing, &w), -102);
    EXPECT_TRUE(w.calls.empty());
}

}  // namespace
}  // namespace iw
