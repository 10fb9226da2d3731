// Paths through the callback tables: the point record's byte layout, new
// paths, triples in page coordinates (through a scaled group and seeded
// generated matrices), triple and path flags, point insertion and deletion,
// clean-up, and the builder with its misuse messages.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexPathPoint.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "DebugSinkForTests.h"
#include "support/FixedLiterals.h"

namespace iw::callback_paths_test {
namespace {

namespace fs = std::filesystem;
using mutant_test::SinkSaid;
using testlit::F;

// Each test gets a fresh runtime, a started modlet host and one empty current document. The tests
// then call the host through the same function table a plug-in gets, and check the results on the
// Path objects behind the handles.
class CallbackPaths : public ::testing::Test {
protected:
    // The order matters: the shell hooks and the plug-in folder are set before StartModletHost
    // runs, and the document is made once the host is up. The sink texts are cleared and the sink
    // attached last, so that text from starting up cannot satisfy a SinkSaid check.
    void SetUp() override {
        Runtime::Get().Reset();
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests in one process share the name, hence the remove_all before the folder is made.
        root_ = fs::temp_directory_path() / ("iw_cbkpaths_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord*) {};
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        // A fatal failure here leaves SetUp, and the test body is skipped, but TearDown still
        // runs, with doc_ and layer_ null.
        ASSERT_NE(cb_, nullptr);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        layer_ = doc_->GetDefaultLayer();
        mutant_test::SinkTexts().clear();
        SetModletDebugSinkForTesting(mutant_test::TestSink());
    }
    // Undoes SetUp roughly backwards. The sink is detached first, so whatever CbkEndPluginCall
    // reports about an unfinished builder is not recorded. The document stops being current before
    // it is destroyed, so no dangling pointer is left as the current one.
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        CbkEndPluginCall();
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }
    // Pass false for an element the test made itself and never inserted in the document.
    static ::ElemHandle H(Element* e, bool inDocument = true) {
        return reinterpret_cast<::ElemHandle>(GetElemHandle(e, inDocument));
    }
    // The way back from H: looks the handle up in the host's records and gives the element, or
    // null when there is no record.
    static Element* Of(::ElemHandle h) {
        auto* record = CbkFindHandle(h);
        return record ? ObjectCast<Element>(record->element) : nullptr;
    }
    // A group with the matrix holding an open path of the points.
    Path* AddPathInGroup(const FixedMatrix& matrix, const std::vector<std::pair<double, double>>& points) {
        // The points are in the group's own coordinates: nothing is mapped here, so under a scale
        // of 2 a point given as (30, 10) is read through the callbacks as (60, 20). The local
        // owners end on return; the path lives on through the group it was inserted in, and the
        // caller gets a borrowed pointer.
        OPtr<Group> group(NewGroup());
        group->ReplaceTransform(&matrix);
        doc_->InsertElement(group.get(), layer_, 0x7FFF);
        OPtr<Path> path(NewObjectWith<Path>([&](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            for (const auto& [x, y] : points)
                p.AppendPoint(MakeCornerPoint(F(x), F(y)));
        }));
        doc_->InsertElement(path.get(), group.get(), 0x7FFF);
        return path.get();
    }

    fs::path root_;
    ::IPexIwCallback* cb_ = nullptr;
    std::unique_ptr<DocMan> doc_;
    // Borrowed from doc_, so not to be used once TearDown has reset the document.
    Layer* layer_ = nullptr;
};

TEST(PexPathPointLayout, BytesAsLaidOut) {
    // Type 2 (16-bit), flag byte 0x04, handle byte 27, anchor (1.5, -2),
    // incoming handle (3, 4), outgoing handle (0x12345678, 0): native
    // (little-endian) order.
    const uint8_t bytes[28] = {0x02, 0x00, 0x04, 0x1B, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00,
                               0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00};
    PexPathPoint p;
    std::memcpy(&p, bytes, sizeof p);
    EXPECT_EQ(p.type, 2);
    EXPECT_EQ(p.flags, 0x04);
    EXPECT_EQ(p.handleFlags, 27);
    // The four bytes 00 80 01 00 read little-endian as 0x00018000, which is 1.5 times 65536. For
    // y, 00 00 FE FF is 0xFFFE0000, or -2 in 16.16.
    EXPECT_EQ(p.anchor.x, 0x18000);
    EXPECT_EQ(p.anchor.y, -0x20000);
    EXPECT_EQ(p.in.x, 0x30000);
    EXPECT_EQ(p.in.y, 0x40000);
    EXPECT_EQ(p.out.x, 0x12345678);
    // The same bytes are read as the host's own point. The plug-in record and PathPoint must agree
    // field by field, so reordering or resizing a field in either one fails here.
    PathPoint host;
    std::memcpy(&host, bytes, sizeof host);
    EXPECT_EQ(host.kind, 2);
    EXPECT_EQ(host.marks, kPointSelected);
    EXPECT_EQ(host.handleModes, kHandlesAutomatic);
    EXPECT_EQ(host.out.x, 0x12345678);
}

TEST_F(CallbackPaths, NewPaths) {
    ::ElemHandle four = cb_->vtbl->IWIPathNew(cb_, 4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(cb_->vtbl->IWIPathGetNumTriples(cb_, four), 4);
    for (int32_t i = 0; i < 4; ++i) {
        // The outputs start at 1, so the zeros checked below must have been written by the call.
        PexFixedPoint in{1, 1}, anchor{1, 1}, out{1, 1};
        ASSERT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, four, i, &in, &anchor, &out), 1);
        EXPECT_EQ(anchor.x, 0);
        EXPECT_EQ(anchor.y, 0);
        // The OR of the four values is 0 only when each of them is 0.
        EXPECT_EQ(in.x | in.y | out.x | out.y, 0);
    }
    EXPECT_EQ(Of(four)->GetParent(), nullptr) << "not in the document";
    ::ElemHandle composite = cb_->vtbl->IWIPathNew(cb_, -1);
    ASSERT_NE(composite, nullptr);
    // A count of -1 asks for a composite path, while 0 gives an ordinary path without points.
    EXPECT_TRUE(Of(composite)->IsKindOf(classid::kCompositePath));
    EXPECT_EQ(cb_->vtbl->IWIPathNew(cb_, 40000), nullptr) << "beyond the point limit";
    ::ElemHandle none = cb_->vtbl->IWIPathNew(cb_, 0);
    EXPECT_EQ(cb_->vtbl->IWIPathGetNumTriples(cb_, none), 0);
    PexFixedPoint p{};
    EXPECT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, none, 0, &p, &p, &p), 0) << "no point to read";
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(cb_->vtbl->IWIPathNew(cb_, 2), nullptr) << "no Block";
    SetCurrentDocMan(doc_.get());
}

TEST_F(CallbackPaths, TriplesInPageCoordinates) {
    FixedMatrix scale;
    MtxSetScale(scale, F(2), F(2));
    Path* path = AddPathInGroup(scale, {{10, 10}, {30, 10}, {30, 40}});
    const ::ElemHandle h = H(path);
    PexFixedPoint in{}, anchor{}, out{};
    ASSERT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, h, 1, &in, &anchor, &out), 1);
    // Point 1 is (30, 10) in the group, and the scale of 2 puts it at (60, 20) on the page.
    EXPECT_EQ(anchor.x, F(60));
    EXPECT_EQ(anchor.y, F(20));
    // Only the anchor is replaced by this read; in and out still hold the values of point 1.
    ASSERT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, h, 2, nullptr, &anchor, nullptr), 1) << "null outputs are skipped";
    EXPECT_EQ(anchor.y, F(80));

    // Writing needs the command; writing back what was read changes nothing.
    EXPECT_EQ(cb_->vtbl->IWIPathSetTriple(cb_, h, 1, &in, &anchor, &out), 0);
    EXPECT_TRUE(SinkSaid("IWIPathSetTriple: elems in DB cannot be edited without calling IWIBeginCommand first\n"));
    // Copied by value, as the points themselves are about to be written.
    std::vector<PathPoint> before(path->Points(), path->Points() + path->GetPointCount());
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Points"), 1);
    // The comparison below can be exact because 2 and its inverse 0.5 both fit 16.16 without
    // rounding: 30 goes out as 60 and comes back as 30.
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, h, i, &in, &anchor, &out), 1);
        EXPECT_EQ(cb_->vtbl->IWIPathSetTriple(cb_, h, i, &in, &anchor, &out), 1);
    }
    // The command is ended before path is looked at, since writes to an element in the document go
    // to the command's editable copy until then.
    cb_->vtbl->IWIEndCommand(cb_);
    ASSERT_EQ(path->GetPointCount(), 3);
    for (int16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(path->Points()[i].anchor, before[size_t(i)].anchor) << i;
        EXPECT_EQ(path->Points()[i].in, before[size_t(i)].in) << i;
    }

    // A point moved in page coordinates lands at half the distance in the
    // group; one placed off the pasteboard is written but answers 0.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Move"), 1);
    const PexFixedPoint moved{F(100), F(100)};
    EXPECT_EQ(cb_->vtbl->IWIPathSetTriple(cb_, h, 0, &moved, &moved, &moved), 1);
    FixedRect board;
    doc_->GetBounds(&board);
    const PexFixedPoint away{board.x1 + F(10), F(0)};
    // The answer 0 does not mean that nothing happened: the anchor check on point 2 below finds
    // the new position. The missing points 3 and -1 get the same 0, so a caller cannot tell the
    // two cases apart by the answer.
    EXPECT_EQ(cb_->vtbl->IWIPathSetTriple(cb_, h, 2, &away, &away, &away), 0);
    EXPECT_EQ(cb_->vtbl->IWIPathSetTriple(cb_, h, 3, &moved, &moved, &moved), 0) << "no point 3";
    EXPECT_EQ(cb_->vtbl->IWIPathSetTriple(cb_, h, -1, &moved, &moved, &moved), 0);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(path->Points()[0].anchor.x, F(50));
    EXPECT_EQ(path->Points()[0].handleModes, kHandlesFixed);
    EXPECT_EQ(path->Points()[2].anchor.x, (board.x1 + F(10)) / 2);
    // One undo takes back the whole Move command, bringing the anchor from 50 to 10 again.
    doc_->UndoCommand();
    EXPECT_EQ(path->Points()[0].anchor.x, F(10));
}

// Seeded matrices (rotations, scales, skews, moves): every point read and
// written back stays where it was within the rounding of one mapping each
// way.
TEST_F(CallbackPaths, GeneratedMatricesRoundTrip) {
    // The fixed seed repeats the same cases on each run. The standard fixes the output of mt19937
    // but not that of the distributions, so another standard library may draw other numbers.
    std::mt19937 random(157);
    // The factor stays at 0.25 or more, so a matrix always has an inverse for the way back from
    // the page to the group.
    std::uniform_real_distribution<double> angle(-180, 180), factor(0.25, 4), shift(-200, 200), coord(0, 300);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Round trip"), 1);
    // Each draw is a named step: the order of a call's arguments is the
    // compiler's, and these keep the order the cases were first drawn in.
    for (int n = 0; n < 24; ++n) {
        FixedMatrix m, step;
        MtxSetRotate(m, F(angle(random)));
        const double sy = factor(random), sx = factor(random);
        MtxSetScale(step, F(sx), F(sy));
        MtxConcat(step, m);
        const double ty = shift(random), tx = shift(random);
        MtxSetTranslate(step, F(tx), F(ty));
        MtxConcat(step, m);
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < 6; ++i) {
            const double y = coord(random), x = coord(random);
            points.emplace_back(x, y);
        }
        Path* path = AddPathInGroup(m, points);
        std::vector<PathPoint> before(path->Points(), path->Points() + 6);
        const ::ElemHandle h = H(path);
        for (int32_t i = 0; i < 6; ++i) {
            PexFixedPoint in{}, anchor{}, out{};
            ASSERT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, h, i, &in, &anchor, &out), 1);
            // The answer is left unchecked on purpose: a generated point may lie off the
            // pasteboard, which answers 0 although the point is written.
            cb_->vtbl->IWIPathSetTriple(cb_, h, i, &in, &anchor, &out);
        }
        // The command's editable copy holds the points written.
        auto* copy = ObjectCast<Path>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "test", kCbkRead));
        ASSERT_NE(copy, nullptr);
        for (int16_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(::testing::Message() << "matrix " << n << " point " << i);
            // The matrix and its inverse hold 16.16 entries, each rounded by
            // up to 2^-17: over page coordinates of up to 1,400 points the
            // trip out and back costs up to 1/100 point.
            EXPECT_NEAR(copy->Points()[i].anchor.x, before[size_t(i)].anchor.x, 655);
            EXPECT_NEAR(copy->Points()[i].anchor.y, before[size_t(i)].anchor.y, 655);
        }
    }
    // The results were read from the editable copies, so the command can be dropped instead of
    // ended; either way none is left open for TearDown.
    cb_->vtbl->IWIAbortCommand(cb_);
}

TEST_F(CallbackPaths, TripleAndPathFlags) {
    ::ElemHandle h = cb_->vtbl->IWIPathNew(cb_, 2);
    // One row: the flags passed in, the flags read back, the low four bits of the point's kind,
    // and its handle modes.
    struct Case {
        int32_t set, read;
        int16_t kind;
        uint8_t handles;
    };
    // Bits 0x04, 0x02 and 0x01 choose kind 2, 1 and 0. With none set, the point becomes kind 0 and
    // reads back 0x01; with 0x06, the 0x04 wins and the 0x02 is lost. Bit 0x08 makes the handles
    // automatic, and 0x10 is kept beside the kind. The rows share one point, so each must also
    // clear what the row before it set: 0x06 after 0x14 reads 0x04.
    const Case cases[] = {
        {0x04, 0x04, 2, kHandlesFixed},        {0x02, 0x02, 1, kHandlesFixed},
        {0x01, 0x01, 0, kHandlesFixed},        {0x00, 0x01, 0, kHandlesFixed},
        {0x0C, 0x0C, 2, kHandlesAutomatic},    {0x14, 0x14, 2, kHandlesFixed},
        {0x06, 0x04, 2, kHandlesFixed},        {0x19, 0x19, 0, kHandlesAutomatic},
    };
    // The path is not in the document, so its flags can be set without IWIBeginCommand, and the
    // changes show on this object at once.
    auto* path = static_cast<Path*>(Of(h));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        cb_->vtbl->IWIPathSetTripleFlags(cb_, h, 1, c.set);
        EXPECT_EQ(cb_->vtbl->IWIPathGetTripleFlags(cb_, h, 1), c.read);
        EXPECT_EQ(path->Points()[1].kind & 0xF, c.kind);
        EXPECT_EQ(path->Points()[1].handleModes, c.handles);
        EXPECT_EQ(path->Points()[1].marks & 0x03, 0x03);
    }
    // Setting 0x00 on an existing point reads back 0x01, so the 0 here stands apart from the
    // values in the table.
    EXPECT_EQ(cb_->vtbl->IWIPathGetTripleFlags(cb_, h, 2), 0) << "no point 2";

    cb_->vtbl->IWIPathSetFlags(cb_, h, 0);
    EXPECT_EQ(cb_->vtbl->IWIPathGetFlags(cb_, h), 0);
    EXPECT_FALSE(path->IsEvenOdd());
    // Bit 1 is the even-odd rule and bit 2 is kPathFillOpen. The composite below shows which is
    // which: given 3, it keeps only 1.
    cb_->vtbl->IWIPathSetFlags(cb_, h, 3);
    EXPECT_EQ(cb_->vtbl->IWIPathGetFlags(cb_, h), 3);
    EXPECT_TRUE(path->IsEvenOdd());
    EXPECT_EQ(path->GetPathFlags() & kPathFillOpen, kPathFillOpen);
    cb_->vtbl->IWIPathSetFlags(cb_, h, 0);
    EXPECT_FALSE(path->IsEvenOdd());
    // A composite path: the even-odd rule of its members.
    OPtr<CompositePath> composite(NewCompositePath());
    for (int i = 0; i < 2; ++i) {
        OPtr<Path> member(NewRectPath(FixedRect{F(i * 20), 0, F(i * 20 + 10), F(10)}));
        member->SetParent(nullptr);
        member->AddTo(composite.get(), 0x7FFF);
    }
    ::ElemHandle c = H(composite.get(), false);
    cb_->vtbl->IWIPathSetFlags(cb_, c, 3);
    EXPECT_EQ(cb_->vtbl->IWIPathGetFlags(cb_, c), 1) << "only the rule";
    EXPECT_TRUE(composite->GetElem(1)->IsEvenOdd());
    // Other elements.
    OPtr<Group> group(NewGroup());
    EXPECT_EQ(cb_->vtbl->IWIPathGetFlags(cb_, H(group.get(), false)), 0);
}

TEST_F(CallbackPaths, InsertDeleteCloseAndCleanup) {
    ::ElemHandle h = cb_->vtbl->IWIPathNew(cb_, 0);
    auto* path = static_cast<Path*>(Of(h));
    // Points 1 and 2 are the same on purpose, to give IWIPathCleanup something to remove.
    const PexFixedPoint pts[] = {{F(0), F(0)}, {F(50), F(0)}, {F(50), F(0)}, {F(50), F(50)}};
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(cb_->vtbl->IWIPathInsertTriple(cb_, h, i, &pts[i], &pts[i], &pts[i], 0x01), 1);
    // An index equal to the point count appends, as the loop above does from an empty path on;
    // anything beyond it is refused.
    EXPECT_EQ(cb_->vtbl->IWIPathInsertTriple(cb_, h, 9, &pts[0], &pts[0], &pts[0], 0), 0) << "past the end";
    EXPECT_EQ(cb_->vtbl->IWIPathInsertTriple(cb_, h, -1, &pts[0], &pts[0], &pts[0], 0), 0);
    // A null point is refused here, unlike in IWIPathGetTriple, which skips null outputs.
    EXPECT_EQ(cb_->vtbl->IWIPathInsertTriple(cb_, h, 0, nullptr, &pts[0], &pts[0], 0), 0);
    // Still four: the three refused calls added nothing.
    ASSERT_EQ(path->GetPointCount(), 4);
    EXPECT_EQ(path->Points()[0].marks, kPointNew);
    EXPECT_EQ(cb_->vtbl->IWIPathIsClosed(cb_, h), 0);
    cb_->vtbl->IWIPathSetClosed(cb_, h, 1);
    EXPECT_EQ(cb_->vtbl->IWIPathIsClosed(cb_, h), 1);
    // The repeated point goes.
    cb_->vtbl->IWIPathCleanup(cb_, h);
    EXPECT_EQ(cb_->vtbl->IWIPathGetNumTriples(cb_, h), 3);
    // Clean-up left (0, 0), (50, 0) and (50, 50). Deleting point 0 moves the others down, so index
    // 0 now reads x = 50.
    EXPECT_EQ(cb_->vtbl->IWIPathDeleteTriple(cb_, h, 0), 1);
    EXPECT_EQ(cb_->vtbl->IWIPathDeleteTriple(cb_, h, 5), 0);
    EXPECT_EQ(cb_->vtbl->IWIPathGetNumTriples(cb_, h), 2);
    PexFixedPoint anchor{};
    ASSERT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, h, 0, nullptr, &anchor, nullptr), 1);
    EXPECT_EQ(anchor.x, F(50));

    // Not a path: the message, and IsClosed answers 1.
    OPtr<Group> group(NewGroup());
    // The answer 1 therefore does not prove that the element is a closed path; only the message
    // tells the difference.
    EXPECT_EQ(cb_->vtbl->IWIPathIsClosed(cb_, H(group.get(), false)), 1);
    EXPECT_TRUE(SinkSaid("In procedure 'IWIPathIsClosed' thePath is not a path.  It must be a valid path.\n"));
    EXPECT_EQ(cb_->vtbl->IWIPathGetNumTriples(cb_, H(group.get(), false)), 0);
    EXPECT_EQ(cb_->vtbl->IWIPathIsClosed(cb_, reinterpret_cast<::ElemHandle>(0x4321)), 1);
}

TEST_F(CallbackPaths, Builder) {
    // The host keeps the path being built between calls: IWIPathNewPath begins it, the drawing
    // calls add to it, and IWIPathGetPath hands it over and ends the build.
    ASSERT_EQ(cb_->vtbl->IWIPathNewPath(cb_), 1);
    const PexFixedPoint a{F(0), F(0)}, b{F(100), F(0)}, c{F(100), F(100)};
    cb_->vtbl->IWIPathMoveTo(cb_, &a);
    cb_->vtbl->IWIPathLineTo(cb_, &b);
    cb_->vtbl->IWIPathLineTo(cb_, &c);
    cb_->vtbl->IWIPathClose(cb_);
    ::ElemHandle h = cb_->vtbl->IWIPathGetPath(cb_);
    ASSERT_NE(h, nullptr);
    auto* path = ObjectCast<Path>(Of(h));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetParent(), nullptr);
    EXPECT_TRUE(path->IsClosed());
    // Closing sets the path's closed state and adds no point: one move and two lines make three
    // points.
    ASSERT_EQ(path->GetPointCount(), 3);
    const PexFixedPoint want[] = {a, b, c};
    for (int32_t i = 0; i < 3; ++i) {
        PexFixedPoint anchor{};
        ASSERT_EQ(cb_->vtbl->IWIPathGetTriple(cb_, h, i, nullptr, &anchor, nullptr), 1);
        EXPECT_EQ(anchor.x, want[i].x);
        EXPECT_EQ(anchor.y, want[i].y);
    }

    // Two sub-paths and a curve: a composite path.
    ASSERT_EQ(cb_->vtbl->IWIPathNewPath(cb_), 1);
    cb_->vtbl->IWIPathMoveTo(cb_, &a);
    cb_->vtbl->IWIPathCurveTo(cb_, &b, &c, &a);
    cb_->vtbl->IWIPathLineTo(cb_, &c);
    const PexFixedPoint d{F(200), F(200)}, e{F(300), F(200)};
    cb_->vtbl->IWIPathMoveTo(cb_, &d);
    cb_->vtbl->IWIPathLineTo(cb_, &e);
    ::ElemHandle two = cb_->vtbl->IWIPathGetPath(cb_);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(Of(two)->IsKindOf(classid::kCompositePath));
    EXPECT_EQ(Of(two)->GetCount(), 2);

    struct Misuse {
        const char* what;
        // A plain function pointer, which works because the lambdas capture nothing; the callback
        // object comes in as the argument.
        void (*call)(::IPexIwCallback*);
        const char* said;
    };
    const Misuse misuses[] = {
        {"move", [](::IPexIwCallback* cb) { const PexFixedPoint p{}; cb->vtbl->IWIPathMoveTo(cb, &p); },
         "PathMoveTo called without matching PathNewPath call."},
        {"line", [](::IPexIwCallback* cb) { const PexFixedPoint p{}; cb->vtbl->IWIPathLineTo(cb, &p); },
         "PathLineTo called without matching PathNewPath call."},
        {"curve",
         [](::IPexIwCallback* cb) {
             const PexFixedPoint p{};
             cb->vtbl->IWIPathCurveTo(cb, &p, &p, &p);
         },
         "PathCurveTo called without matching PathNewPath call."},
        {"close", [](::IPexIwCallback* cb) { cb->vtbl->IWIPathClose(cb); },
         "PathClose called without matching PathNewPath call."},
        {"get", [](::IPexIwCallback* cb) { EXPECT_EQ(cb->vtbl->IWIPathGetPath(cb), nullptr); },
         "PathGetPath called without matching PathNewPath call."},
    };
    for (const Misuse& m : misuses) {
        SCOPED_TRACE(m.what);
        // Cleared for each row, so a message left by an earlier row cannot pass for this one.
        mutant_test::SinkTexts().clear();
        m.call(cb_);
        EXPECT_TRUE(SinkSaid(m.said));
    }

    // A builder with nothing in it answers null (the interface's -29106).
    ASSERT_EQ(cb_->vtbl->IWIPathNewPath(cb_), 1);
    EXPECT_EQ(cb_->vtbl->IWIPathGetPath(cb_), nullptr);
    // Begun twice; then left open at the end of the call.
    ASSERT_EQ(cb_->vtbl->IWIPathNewPath(cb_), 1);
    // The second call also answers 1, so the misuse shows only in the sink.
    ASSERT_EQ(cb_->vtbl->IWIPathNewPath(cb_), 1);
    EXPECT_TRUE(SinkSaid("PathNewPath called twice without PathGetPath call."));
    // Stands in for the return from a plug-in: the open builder is reported and dropped, so the
    // IWIPathLineTo below finds none.
    CbkEndPluginCall();
    EXPECT_TRUE(SinkSaid("PathGetPath call expected after PathNewPath call."));
    mutant_test::SinkTexts().clear();
    cb_->vtbl->IWIPathLineTo(cb_, &a);
    EXPECT_TRUE(SinkSaid("PathLineTo called without matching PathNewPath call.")) << "the builder is gone";
    // Without a document there is nothing to build for.
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(cb_->vtbl->IWIPathNewPath(cb_), 0);
    SetCurrentDocMan(doc_.get());
}

}  // namespace
}  // namespace iw::callback_paths_test
