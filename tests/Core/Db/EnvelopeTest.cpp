// Envelopes: the default shape, fractions and corners, the mesh mapping of
// the original into the result, the grid, point edits, the stored fields,
// copies and swaps, and the flags after a failed rebuild.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Symbols.h"
#include "ContainerRoundTrip.h"
#include "EnvelopeTestUtil.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/UString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Geometry/EnvelopeMesh.h"
#include "Core/Render/DrawInfo.h"

namespace iw::test {
namespace {

// Records the transfers of a write pass and hands the same values back in
// a read pass, so the stored order and run lengths can be checked.
class RecordingFields final : public NoteableStream {
public:
    // One recorded transfer. Values of every width are kept as int32_t, and a reference keeps only
    // the object's address without retaining it, so an object written must outlive the read pass
    // that hands it back.
    struct Op {
        std::string kind;
        std::vector<int32_t> values;
        Object* object = nullptr;
    };

    bool reading = false;
    bool collecting = false;
    std::vector<Op> ops;
    // Cursor of the read pass, moved only by Take. A write pass leaves it at 0, so the same
    // recorder, or a copy of it, can be read from the start just by setting reading.
    size_t next = 0;

    bool IsReading() const override { return reading; }
    bool IsCollecting() const override { return collecting; }
    // Bytes are widened into scratch_ on a write and narrowed back on a read. Words cannot serve
    // here, as the data arrives as an untyped pointer.
    void Bytes(int32_t n, void* bytes) override {
        auto* b = static_cast<uint8_t*>(bytes);
        Transfer("bytes", n, [&](int32_t i) -> int32_t& { return scratch_[static_cast<size_t>(i)]; }, [&] {
            for (int32_t i = 0; i < n; ++i)
                scratch_[static_cast<size_t>(i)] = b[i];
        }, [&] {
            for (int32_t i = 0; i < n; ++i)
                b[i] = static_cast<uint8_t>(scratch_[static_cast<size_t>(i)]);
        });
    }
    // Chars are recorded under the kind "bytes", and ClassRef below under "longc", so Shape does
    // not tell them apart from plain transfers of those kinds.
    void Chars(int32_t n, char* chars) override { Bytes(n, chars); }
    void ClassRef(int32_t* classId) override { LongC(classId); }
    // The kinds these tests do not expect throw instead of being ignored. A field stored through
    // one of them ends the test at once rather than going missing from the recorded order.
    void CString(char*, int32_t) override { Unexpected("cstring"); }
    void Double(double*) override { Unexpected("double"); }
    void Doubles(int32_t, double*) override { Unexpected("doubles"); }
    void Long(Fixed* value) override { Words("long", 1, value); }
    void Longs(int32_t n, Fixed* values) override { Words("longs", n, values); }
    void LongB(int32_t* value) override { Words("longb", 1, value); }
    void LongsB(int32_t n, int32_t* values) override { Words("longsb", n, values); }
    void Records16(int32_t, Record16*) override { Unexpected("records16"); }
    void Handle(iw::Handle*) override { Unexpected("handle"); }
    void LongC(int32_t* value) override { Words("longc", 1, value); }
    void LongsC(int32_t n, int32_t* values) override { Words("longsc", n, values); }
    void Matrix(FixedMatrix*) override { Unexpected("matrix"); }
    // A read gives back the very pointer that was written, with no clone. An envelope read from a
    // recorder is therefore handed the same original object as the envelope that was written.
    void ObjectRef(Object** member, bool) override {
        if (reading) {
            const Op& op = Take("ref");
            *member = op.object;
        } else {
            ops.push_back({"ref", {}, *member});
        }
    }
    void PString(uint8_t*, int32_t) override { Unexpected("pstring"); }
    void Short(int16_t* value) override { Words("short", 1, value); }
    void Shorts(int32_t n, int16_t* values) override { Words("shorts", n, values); }
    void LongD(uint32_t*) override { Unexpected("longd"); }
    void LongsD(int32_t, uint32_t*) override { Unexpected("longsd"); }
    void ShortsB(int32_t, uint16_t*) override { Unexpected("shortsb"); }
    void ShortB(uint16_t*) override { Unexpected("shortb"); }
    void ShortsC(int32_t, int16_t*) override { Unexpected("shortsc"); }
    void WString(char16_t*, int32_t) override { Unexpected("wstring"); }
    int32_t GetVersion() const override { return 5; }
    void RegisterInstance(Object*) override {}

    // The kinds and lengths of the recorded transfers, e.g. "longsc4".
    std::vector<std::string> Shape() const {
        std::vector<std::string> out;
        // A reference has no values, so it is listed as plain "ref" and not as "ref0". The others
        // end in their run length: four LongsC values give "longsc4".
        for (const Op& op : ops)
            out.push_back(op.kind + (op.kind == "ref" ? "" : std::to_string(op.values.size())));
        return out;
    }

private:
    // Serves each integer width through int32_t. A read must ask for the same kind and the same
    // run length as the write: a run of 256 cannot be read as two runs of 128, because each call
    // uses up one whole record.
    template <class T>
    void Words(const char* kind, int32_t n, T* values) {
        if (reading) {
            const Op& op = Take(kind);
            // The length is compared before the loop, which would otherwise index past the
            // recorded values when the reader asks for more than was written.
            if (static_cast<int32_t>(op.values.size()) != n)
                Raise(err::kBadData);
            for (int32_t i = 0; i < n; ++i)
                values[i] = static_cast<T>(op.values[static_cast<size_t>(i)]);
        } else {
            Op op{kind, {}, nullptr};
            for (int32_t i = 0; i < n; ++i)
                op.values.push_back(static_cast<int32_t>(values[i]));
            ops.push_back(op);
        }
    }
    // The variant of Words for data that needs converting. On a write, store fills scratch_ and a
    // copy of it is recorded; on a read, the recorded values replace scratch_ and load moves them
    // out, but only after the length has matched.
    template <class At, class Store, class Load>
    void Transfer(const char* kind, int32_t n, At, Store store, Load load) {
        scratch_.assign(static_cast<size_t>(n), 0);
        if (reading) {
            const Op& op = Take(kind);
            scratch_ = op.values;
            if (static_cast<int32_t>(scratch_.size()) != n)
                Raise(err::kBadData);
            load();
        } else {
            store();
            ops.push_back({kind, scratch_, nullptr});
        }
    }
    // Reading is strictly in sequence: a record of another kind, or none left, raises kBadData and
    // leaves the cursor where it was. The reference returned stays valid because a read pass adds
    // nothing to ops.
    const Op& Take(const std::string& kind) {
        if (next >= ops.size() || ops[next].kind != kind)
            Raise(err::kBadData);
        return ops[next++];
    }
    [[noreturn]] void Unexpected(const char* kind) { throw std::runtime_error(std::string("unexpected ") + kind); }
    std::vector<int32_t> scratch_;
};

class EnvelopeTest : public ElementTest {
protected:
    // An envelope with the default shape over the rectangle, holding a
    // clone of the original.
    static OPtr<Envelope> Over(Element* original) { return EnvelopeOver(original); }
    static PathPoint PointOf(Element* path, int16_t i) {
        PathPoint p;
        // The last argument chooses the direction: true copies the point out, as here, and false
        // stores it into the path, as the tests that reshape an envelope do.
        path->AccessPoint(i, &p, true);
        return p;
    }
    // The envelopes written in a container and read back. A container
    // needs a few objects: the envelopes go into a group with some paths
    // beside them. The group written stays alive with the one read.
    struct ReadBack {
        OPtr<Group> written;
        OPtr<Object> root;
        // Gives null when the root is not a group or the element is not an envelope, so the
        // callers assert on the pointer before they use it.
        Envelope* At(int16_t i) const {
            auto* group = ObjectCast<Group>(root.get());
            return group ? ObjectCast<Envelope>(group->GetElem(i)) : nullptr;
        }
    };
    static ReadBack RoundTripInGroup(std::initializer_list<Element*> envelopes) {
        ReadBack made;
        made.written = OPtr<Group>(NewGroup());
        for (Element* e : envelopes)
            made.written->InsertElem(e, kAppendIndex);
        // The paths go in after the envelopes, which keeps the index given to At equal to the
        // position in the caller's list.
        for (int i = 0; i < 4; ++i)
            made.written->InsertElem(RectPath(i, 0, i + 1, 1), kAppendIndex);
        made.root = ContainerRoundTrip(made.written.get(), "KVX5");
        return made;
    }
    // Takes in the anchors only, not the handles or the reach of a curve between them, and applies
    // no matrix. A path without points gives back kEmptyUnionBox unchanged.
    static FixedRect AnchorBounds(Element* path) {
        FixedRect r = kEmptyUnionBox;
        for (int16_t i = 0; i < path->GetPointCount(); ++i) {
            const PathPoint p = PointOf(path, i);
            r.x0 = std::min(r.x0, p.anchor.x);
            r.y0 = std::min(r.y0, p.anchor.y);
            r.x1 = std::max(r.x1, p.anchor.x);
            r.y1 = std::max(r.y1, p.anchor.y);
        }
        return r;
    }
};

TEST_F(EnvelopeTest, DefaultShapeOfA60By30Rectangle) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitDefaultShape(R(0, 0, 60, 30));
    ASSERT_EQ(e->GetPointCount(), 8);
    EXPECT_TRUE(e->IsClosed());
    struct Expect {
        double ax, ay, inx, iny, outx, outy;
        int16_t kind;
    };
    // Four corners of kind 0 alternate with four side midpoints of kind 2. Each handle lies a
    // third of the way to the next point: half the width is 30, so point 0 has its out handle at x
    // = 10, and half the height is 15, so its in handle is at y = 5.
    const Expect expect[8] = {
        {0, 0, 0, 5, 10, 0, 0},     {30, 0, 20, 0, 40, 0, 2},   {60, 0, 50, 0, 60, 5, 0},
        {60, 15, 60, 10, 60, 20, 2}, {60, 30, 60, 25, 50, 30, 0}, {30, 30, 40, 30, 20, 30, 2},
        {0, 30, 10, 30, 0, 25, 0},  {0, 15, 0, 20, 0, 10, 2},
    };
    for (int16_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const PathPoint p = PointOf(e.get(), i);
        EXPECT_EQ(p.anchor.x, F(expect[i].ax));
        EXPECT_EQ(p.anchor.y, F(expect[i].ay));
        EXPECT_EQ(p.in.x, F(expect[i].inx));
        EXPECT_EQ(p.in.y, F(expect[i].iny));
        EXPECT_EQ(p.out.x, F(expect[i].outx));
        EXPECT_EQ(p.out.y, F(expect[i].outy));
        EXPECT_EQ(p.kind, expect[i].kind);
    }
    // Corners are indices into the outline's points, not coordinates. Each fraction belongs to the
    // segment that starts at its point and gives that segment's share of its side; 0x8000 is one
    // half.
    EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{0, 2, 4, 6}));
    EXPECT_EQ(e->GetFractions(), std::vector<Fixed>(8, 0x8000));
}

TEST_F(EnvelopeTest, SetCornersSharesEachSideByLengthPlusSixRaw) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitDefaultShape(R(0, 0, 60, 30));
    // These are the corners the envelope already has, yet the call still measures the sides again:
    // the shares go from the exact 0x8000 of the default shape to 0x8006.
    e->SetCorners({0, 2, 4, 6});
    // Each side is two mirrored halves: 0.5 each, raised by 6 raw units.
    EXPECT_EQ(e->GetFractions(), std::vector<Fixed>(8, 0x8006));

    // Corners that make one side a single segment: that side's share is 1.0.
    e->SetCorners({0, 1, 4, 6});
    // The sides now run 0 to 1, 1 to 4, 4 to 6 and 6 to 0. The first holds one segment, the second
    // three, and the last still has its two halves, so f[6] stays at one half plus 6.
    const std::vector<Fixed> f = e->GetFractions();
    EXPECT_EQ(f[0], kFixedOne + 6);
    EXPECT_EQ(f[6], 0x8006);
}

TEST_F(EnvelopeTest, CornersAndFractionsFromOutsideAreChecked) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitDefaultShape(R(0, 0, 60, 30));
    // With 8 points the valid indices are 0 to 7. Going round the four corners and back to the
    // first, the index may drop once: {2, 4, 6, 0} drops from 6 to 0 only, while {0, 4, 2, 6}
    // drops from 4 to 2 and again from 6 to 0.
    const std::array<int32_t, 4> bad[] = {
        {0, 2, 4, 8},   // beyond the last point
        {-1, 2, 4, 6},  // negative
        {0, 4, 2, 6},   // out of cyclic order
        {0, 2, 2, 6},   // two equal
    };
    for (const auto& corners : bad) {
        SCOPED_TRACE(::testing::PrintToString(corners));
        try {
            e->SetCorners(corners);
            ADD_FAILURE() << "accepted";
        } catch (const ExceptionRec& x) {
            EXPECT_EQ(x.code(), err::kBadData);
        }
        // A refused call must leave the corners as they were, so the whole list has to be checked
        // before any of it is stored.
        EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{0, 2, 4, 6}));
    }
    // One wrap-around is allowed: corners starting at point 2.
    e->SetCorners({2, 4, 6, 0});
    EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{2, 4, 6, 0}));

    // There must be one fraction for each outline point, so 3 for an outline of 8 are refused.
    const std::vector<Fixed> tooFew(3, kFixedOne);
    EXPECT_THROW(e->SetFractions(tooFew), ExceptionRec);
}

TEST_F(EnvelopeTest, DefaultEnvelopeReproducesTheOriginal) {
    OPtr<Path> rect(RectPath(10, 20, 70, 50));
    OPtr<Envelope> e = Over(rect.get());
    Element* result = e->GetResult();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->IsKindOf(classid::kPath));
    const FixedRect got = AnchorBounds(result);
    // The original passes through the mesh on its way into the result, so the positions are
    // compared to within half a unit and not exactly.
    EXPECT_NEAR(got.x0, F(10), kFixedHalf);
    EXPECT_NEAR(got.y0, F(20), kFixedHalf);
    EXPECT_NEAR(got.x1, F(70), kFixedHalf);
    EXPECT_NEAR(got.y1, F(50), kFixedHalf);
    EXPECT_FALSE(e->IsBusy());
    EXPECT_TRUE(e->GetAutoRebuild());
}

TEST_F(EnvelopeTest, MovingACornerDistortsTheResult) {
    OPtr<Path> rect(RectPath(0, 0, 60, 30));
    OPtr<Envelope> e = Over(rect.get());
    // Drag the top-right corner (point 2) 20 units up and right; the
    // result follows.
    PathPoint p = PointOf(e.get(), 2);
    // The anchor and both handles move by the same amount, which keeps the tangents at the corner.
    // Moving the anchor alone would leave the handles behind and bend both adjoining sides
    // differently.
    for (FixedPoint* q : {&p.anchor, &p.in, &p.out}) {
        q->x += F(20);
        q->y -= F(20);
    }
    e->AccessPoint(2, &p, false);
    // No rebuild is asked for by hand: storing the point is enough for GetResult to give the new
    // shape. The corner goes from (60, 0) to (80, -20), which sets x1 and y0, while the opposite
    // corner holds x0 and y1.
    const FixedRect got = AnchorBounds(e->GetResult());
    EXPECT_NEAR(got.x1, F(80), kFixedHalf);
    EXPECT_NEAR(got.y0, F(-20), kFixedHalf);
    EXPECT_NEAR(got.x0, F(0), kFixedHalf);
    EXPECT_NEAR(got.y1, F(30), kFixedHalf);
}

TEST_F(EnvelopeTest, MembersCarryMarkersThatTheResultCopies) {
    NewGuard<Group> group(NewGroup());
    group->InsertElem(RectPath(0, 0, 10, 10), kAppendIndex);
    group->InsertElem(RectPath(20, 0, 30, 10), kAppendIndex);
    OPtr<Envelope> e = Over(group.get());
    Element* original = e->GetOriginal();
    ASSERT_EQ(e->Members().size(), 2u);
    MName* marker = PropKey(Key::kEnveloperMarker);
    for (int16_t i = 0; i < 2; ++i) {
        Element* member = original->GetElem(i);
        EXPECT_TRUE(e->IsMember(member));
        // The marker on a member refers to the member itself. The distorted element carries the
        // same attribute value, and that is how an element of the result can be traced back to its
        // source.
        EXPECT_EQ(member->GetAttr(marker), member);
        Element* distorted = e->GetResult()->GetElem(i);
        ASSERT_NE(distorted, nullptr);
        EXPECT_EQ(distorted->GetAttr(marker), member) << "result element " << i << " names its source";
    }
    // The original is held here before the envelope lets go of it, because its first element is
    // still read afterwards to see that the marker is gone.
    OPtr<Element> kept(original);
    e->SetOriginal(nullptr);
    EXPECT_EQ(kept->GetElem(0)->GetAttr(marker), nullptr);
    EXPECT_TRUE(e->Members().empty());
}

TEST_F(EnvelopeTest, GridHasTwentyLinesOfTwelvePoints) {
    OPtr<Path> rect(RectPath(0, 0, 110, 55));
    OPtr<Envelope> e = Over(rect.get());
    e->ShowGrid(true);
    ASSERT_TRUE(e->GridShown());
    for (int32_t i = 0; i < kEnvelopeGridLines; ++i) {
        SCOPED_TRACE(i);
        Element* line = e->GetGridLine(i);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->GetPointCount(), kEnvelopeGridPoints);
        ASSERT_NE(e->GetGridResult(i), nullptr);
        const PathPoint first = PointOf(line, 0), last = PointOf(line, kEnvelopeGridPoints - 1);
        EXPECT_EQ(first.kind, 2);
        if (i < 10) {  // horizontal, y = (i + 1) * 5
            EXPECT_EQ(first.anchor.y, F(5 * (i + 1)));
            EXPECT_EQ(first.anchor.x, 0);
            EXPECT_EQ(last.anchor.x, F(110));
        } else {  // vertical, x = (i - 9) * 10
            EXPECT_EQ(first.anchor.x, F(10 * (i - 9)));
            EXPECT_EQ(last.anchor.y, F(55));
        }
    }
    // Hiding the grid also drops its lines, so GetGridLine gives null until it is shown again.
    e->ShowGrid(false);
    EXPECT_EQ(e->GetGridLine(0), nullptr);
}

TEST_F(EnvelopeTest, InsertingAPointSplitsItsSegmentsFraction) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitDefaultShape(R(0, 0, 60, 30));
    // A point a third of the way along the straight top edge, between
    // points 1 (30, 0) and 2 (60, 0): the curve between them is cut.
    PathPoint mid = MakeCornerPoint(F(40), 0);
    e->InsertPoint(2, mid, false);
    ASSERT_EQ(e->GetPointCount(), 9);
    // The new point takes index 2, so each corner at 2 or above moves up by one: 2, 4 and 6 become
    // 3, 5 and 7, and corner 0 stays.
    EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{0, 3, 5, 7}));
    const std::vector<Fixed> f = e->GetFractions();
    ASSERT_EQ(f.size(), 9u);
    // The sum is compared exactly. Whatever rounding the split brings must end up in one of the
    // two shares, or the side would lose a little with each inserted point.
    EXPECT_EQ(f[1] + f[2], 0x8000) << "the side's shares keep their sum";
    EXPECT_GT(f[1], 0);
    EXPECT_GT(f[2], 0);

    // Removing it gives the share back to the previous point.
    EXPECT_EQ(e->RemovePointAt(2), 2);
    EXPECT_EQ(e->GetFractions(), std::vector<Fixed>(8, 0x8000));
    EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{0, 2, 4, 6}));
}

TEST_F(EnvelopeTest, CornerIsMovedNotRemoved) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitDefaultShape(R(0, 0, 60, 30));
    // RemovePointAt tells what it did: 2 for a point taken out, as in the test above, 3 for a
    // corner that was kept but moved, and 0 for an index beyond the outline. A corner has to
    // survive because the four sides are defined by it.
    EXPECT_EQ(e->RemovePointAt(2), 3);
    EXPECT_EQ(e->GetPointCount(), 8);
    EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{0, 2, 4, 6}));
    const PathPoint c = PointOf(e.get(), 2);
    // On the curve from (30, 0) to (60, 15): its midpoint.
    EXPECT_GT(c.anchor.x, F(30));
    EXPECT_LT(c.anchor.x, F(60));
    EXPECT_GT(c.anchor.y, 0);
    EXPECT_EQ(e->RemovePointAt(99), 0);
    // An envelope cannot be opened.
    e->SetClosed(false, false);
    EXPECT_TRUE(e->IsClosed());
}

TEST_F(EnvelopeTest, StoredFieldsInOrderWithFractionRuns) {
    // 300 outline points: the 301 fractions go as a run of 256 and one of 45.
    std::vector<FixedPoint> pts;
    for (int i = 0; i < 300; ++i) {
        const double a = i * 2 * M_PI / 300;
        pts.push_back({F(100 + 50 * std::cos(a)), F(100 + 50 * std::sin(a))});
    }
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitFromPoints(pts.data(), 300);
    // InitFromPoints spreads the corners evenly by index: 300 / 4 = 75 points to a side.
    EXPECT_EQ(e->GetCorners(), (std::array<int32_t, 4>{0, 75, 150, 225}));
    e->ShowGrid(true);
    RecordingFields out;
    e->FileFields(out);
    const std::vector<std::string> shape = out.Shape();
    // In order, these are the original, the four corners, the grid flag, the fraction count and
    // the two runs of fractions. Only the end of the record is compared; what is stored before the
    // original is left open.
    const std::vector<std::string> tail = {"ref", "longsc4", "bytes1", "longc1", "longs256", "longs45"};
    ASSERT_GE(shape.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(shape.end() - 6, shape.end()), tail);
    const auto& corners = out.ops[out.ops.size() - 5].values;
    EXPECT_EQ(corners, (std::vector<int32_t>{0, 75, 150, 225}));
    EXPECT_EQ(out.ops[out.ops.size() - 4].values[0], 1) << "grid shown";
    // The stored count is one more than the number of points, since a 0 follows the 300 real
    // shares: 256 + 45 = 301. GetFractions does not include that last entry.
    EXPECT_EQ(out.ops[out.ops.size() - 3].values[0], 301);
    EXPECT_EQ(out.ops.back().values.back(), 0) << "trailing 0";

    // The collecting pass stops after the original.
    RecordingFields collect;
    collect.collecting = true;
    e->FileFields(collect);
    EXPECT_EQ(collect.Shape().back(), "ref");

    // Read back into a new envelope whose point storage the container
    // has sized already.
    OPtr<Envelope> back(NewEnvelope());
    // The fraction count read back is checked against the points the envelope holds, so the
    // storage must have its size before FileFields runs.
    back->ReservePoints(300);
    // The recorder that took the write pass now plays it back. Its cursor is still at 0, so
    // setting the flag is all that is needed.
    out.reading = true;
    back->FileFields(out);
    EXPECT_EQ(back->GetFractions(), e->GetFractions());
}

TEST_F(EnvelopeTest, ContainerRoundTripKeepsShapeOriginalAndGrid) {
    OPtr<Path> rect(RectPath(10, 20, 70, 50));
    OPtr<Envelope> e = Over(rect.get());
    OPtr<Group> art(NewGroup());
    art->InsertElem(RectPath(10, 20, 30, 50), kAppendIndex);
    art->InsertElem(RectPath(50, 20, 70, 50), kAppendIndex);
    OPtr<Envelope> withGroup = Over(art.get());
    // This measures the shares again, so they are no longer the exact halves of a default shape.
    // An envelope that came back with default fractions instead of the stored ones would fail the
    // comparison below.
    e->SetCorners({0, 2, 4, 6});
    e->ShowGrid(true);
    const ReadBack read = RoundTripInGroup({e.get(), withGroup.get()});
    Envelope* back = read.At(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCorners(), e->GetCorners());
    EXPECT_EQ(back->GetFractions(), e->GetFractions());
    ASSERT_EQ(back->GetPointCount(), e->GetPointCount());
    for (int16_t i = 0; i < e->GetPointCount(); ++i) {
        EXPECT_EQ(PointOf(back, i).anchor, PointOf(e.get(), i).anchor) << i;
        EXPECT_EQ(PointOf(back, i).out, PointOf(e.get(), i).out) << i;
    }
    EXPECT_TRUE(back->GridShown());
    ASSERT_NE(back->GetOriginal(), nullptr);
    // PeekResult only looks, whereas GetResult builds what is absent. This check must therefore
    // come before the first GetResult on the envelope read back.
    EXPECT_EQ(back->PeekResult(), nullptr) << "built at first use";
    const FixedRect got = AnchorBounds(back->GetResult());
    EXPECT_NE(back->GetGridLine(19), nullptr);
    // When the original is a single path, the path itself is the member and carries the marker.
    // For the group further down, the members are its two elements.
    EXPECT_EQ(back->GetOriginal()->GetAttr(PropKey(Key::kEnveloperMarker)), back->GetOriginal());
    EXPECT_TRUE(back->IsMember(back->GetOriginal()));
    // A group original is read after its envelope: its members are marked
    // once the whole container is there.
    Envelope* second = read.At(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Members().size(), 2u);
    EXPECT_EQ(second->GetResult()->GetCount(), 2);
    EXPECT_NEAR(got.x0, F(10), kFixedHalf);
    EXPECT_NEAR(got.y1, F(50), kFixedHalf);
    EXPECT_TRUE(back->GetAutoRebuild());
}

// An envelope read back has no result until its first use: the copy of
// its original that Remove puts in its place is made all the same, moved
// onto the centre of the result it builds then, as for the envelope that
// was written.
TEST_F(EnvelopeTest, AnEnvelopeReadBackGivesACopyOfItsOriginalBeforeItsResultIsBuilt) {
    OPtr<Path> rect(RectPath(10, 20, 70, 50));
    OPtr<Envelope> e = Over(rect.get());
    // Reshaped, so that the result's centre is not the original's.
    PathPoint corner = PointOf(e.get(), 4);
    // Point 4 is the bottom-right corner, which goes from x = 70 to 110. The result then spans 10
    // to 110 with its centre near 60, while the original's centre is at 40, so the copy should
    // move about 20 to the right.
    corner.anchor.x += F(40);
    corner.in.x += F(40);
    corner.out.x += F(40);
    e->AccessPoint(4, &corner, false);
    const ReadBack read = RoundTripInGroup({e.get()});
    Envelope* back = read.At(0);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->PeekResult(), nullptr) << "built at first use";
    // The copy is taken from the envelope read back while it still has no result. Calling
    // GetResult on it first would leave that case untested.
    OPtr<Element> copy = back->CopyOriginal();
    ASSERT_TRUE(copy);
    OPtr<Element> expected = e->CopyOriginal();
    ASSERT_TRUE(expected);
    const FixedRect got = AnchorBounds(copy.get()), want = AnchorBounds(expected.get());
    EXPECT_EQ(got.x0, want.x0);
    EXPECT_EQ(got.y0, want.y0);
    EXPECT_EQ(got.x1, want.x1);
    EXPECT_EQ(got.y1, want.y1);
    EXPECT_NE(got.x0, F(10)) << "moved onto the result";
}

TEST_F(EnvelopeTest, ImpossibleFractionCountIsRefusedBeforeReading) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitDefaultShape(R(0, 0, 60, 30));
    RecordingFields out;
    e->FileFields(out);
    // The outline has 8 points, so the only fitting count is 9. The list covers a negative count,
    // zero, one too small for the outline and two far too large, the last being the largest
    // int32_t.
    for (int32_t n : {-1, 0, 4, 40000, 0x7FFFFFFF}) {
        SCOPED_TRACE(n);
        // Each count gets its own copy of the record, so the cursor starts at 0 and the count
        // changed for the previous case does not carry over.
        RecordingFields in = out;
        in.reading = true;
        // The nine fractions fit in one run, which is the last transfer, so the count is the one
        // just before it.
        in.ops[in.ops.size() - 2].values[0] = n;
        OPtr<Envelope> back(NewEnvelope());
        back->ReservePoints(8);
        try {
            back->FileFields(in);
            ADD_FAILURE() << "accepted";
        } catch (const ExceptionRec& x) {
            EXPECT_EQ(x.code(), err::kBadData);
        }
    }
}

TEST_F(EnvelopeTest, OlderGenerationsStoreThePlainResult) {
    OPtr<Path> rect(RectPath(0, 0, 60, 30));
    OPtr<Envelope> e = Over(rect.get());
    // Generation 4 can hold an envelope, so the envelope itself comes back. For generation 3 a
    // separate plain object is returned, without the marker that ties a result to its original.
    EXPECT_EQ(e->WriteAsResult(4), e.get());
    OPtr<Object> plain(e->WriteAsResult(3));
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_FALSE(plain->IsKindOf(classid::kEnvelope));
    EXPECT_EQ(static_cast<Element*>(plain.get())->GetAttr(PropKey(Key::kEnveloperMarker)), nullptr);

    // Through a generation-3 writer: the container holds plain artwork and
    // no envelope.
    OPtr<Group> group(NewGroup());
    group->InsertElem(e.get(), kAppendIndex);
    for (int i = 0; i < 4; ++i)
        group->InsertElem(RectPath(i, 0, i + 1, 1), kAppendIndex);
    OPtr<Object> root = ContainerRoundTrip(group.get(), "KVX3");
    auto* back = ObjectCast<Group>(root.get());
    ASSERT_NE(back, nullptr);
    // The envelope's artwork takes the envelope's own place at index 0, followed by the four
    // paths, which makes 5 elements.
    ASSERT_EQ(back->GetCount(), 5);
    EXPECT_FALSE(back->GetElem(0)->IsKindOf(classid::kEnvelope));
    EXPECT_TRUE(back->GetElem(0)->IsKindOf(classid::kPath));
    const FixedRect got = AnchorBounds(back->GetElem(0));
    EXPECT_NEAR(got.x1, F(60), kFixedHalf);
}

TEST_F(EnvelopeTest, CloneAndSwapKeepOwnershipStraight) {
    OPtr<Path> a(RectPath(0, 0, 60, 30));
    OPtr<Path> b(RectPath(0, 0, 20, 20));
    OPtr<Envelope> e = Over(a.get());
    OPtr<Envelope> f = Over(b.get());
    OPtr<Envelope> copy(static_cast<Envelope*>(e->Clone()));
    ASSERT_NE(copy->GetOriginal(), nullptr);
    EXPECT_NE(copy->GetOriginal(), e->GetOriginal());
    EXPECT_EQ(copy->GetCorners(), e->GetCorners());
    EXPECT_EQ(copy->GetFractions(), e->GetFractions());

    // The addresses are taken before the swap because Swap must exchange the objects themselves
    // and not clone them. Each original, and the result as well, must then name its new envelope
    // as parent.
    Element* originalE = e->GetOriginal();
    Element* originalF = f->GetOriginal();
    e->Swap(*f);
    EXPECT_EQ(e->GetOriginal(), originalF);
    EXPECT_EQ(f->GetOriginal(), originalE);
    EXPECT_EQ(originalF->GetParent(), e.get());
    EXPECT_EQ(originalE->GetParent(), f.get());
    EXPECT_EQ(e->GetResult()->GetParent(), e.get());
}

TEST_F(EnvelopeTest, FailedRebuildLeavesTheFlagsRestored) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    e->InitDefaultShape(R(0, 0, 60, 30));
    // A plain element has no distortion: -108 passes out of the rebuild.
    OPtr<Element> plain(NewObject<Element>());
    plain->Attach(nullptr, nullptr);
    try {
        e->SetOriginal(plain.get());
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& x) {
        EXPECT_EQ(x.code(), err::kMemory);
    }
    // The error leaves SetOriginal as an exception, so both flags must be put back on that way out
    // too. They have to read just as they do after a successful build.
    EXPECT_FALSE(e->IsBusy());
    EXPECT_TRUE(e->GetAutoRebuild());
}

TEST_F(EnvelopeTest, CopyPutTagWritesTheCommandsCopy) {
    OPtr<Path> rect(RectPath(0, 0, 60, 30));
    OPtr<Envelope> e = Over(rect.get());
    OPtr<AssocCmd> cmd(NewAssocCmd(nullptr));
    const uint16_t before = e->GetFlags();
    const TagValue locked = TagValue::Int(kElemLocked);
    e->CopyPutTag(cmd.get(), tag::kElementFlags, &locked);
    EXPECT_EQ(e->GetFlags(), before) << "the envelope itself is unchanged";
    // The command keeps one copy for each object, so GetCopy returns the copy that CopyPutTag has
    // just written to.
    auto* copy = static_cast<Element*>(cmd->GetCopy(e.get()));
    EXPECT_EQ(copy->GetFlags() & kElemLocked, kElemLocked);
}

TEST_F(EnvelopeTest, MovingTheWholeEnvelopeCarriesTheOriginal) {
    OPtr<Path> rect(RectPath(0, 0, 60, 30));
    OPtr<Envelope> e = Over(rect.get());
    e->SelectAllPoints(true);
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(100), F(50));
    e->Transform(move, kPartWhole, 0);
    const FixedRect got = AnchorBounds(e->GetOriginal());
    // The original is moved by the matrix directly and is compared exactly. The result comes
    // through the mesh and gets the half-unit tolerance: its lower edge goes from 30 to 30 + 50 =
    // 80.
    EXPECT_EQ(got.x0, F(100));
    EXPECT_EQ(got.y0, F(50));
    const FixedRect res = AnchorBounds(e->GetResult());
    EXPECT_NEAR(res.x0, F(100), kFixedHalf);
    EXPECT_NEAR(res.y1, F(80), kFixedHalf);
}

TEST_F(EnvelopeTest, BrushStrokeIsDistortedAsItsArtwork) {
    // A brush hook that paints two small squares along anything stroked
    // with the marker stroke.
    static Object* brush = nullptr;
    // The hook is a lambda without captures, so it can reach the stroke only through the static
    // variable. Other strokes get null, meaning no brush artwork.
    OPtr<BasicLine> stroke(Stroke(1));
    brush = stroke.get();
    BrushHooks hooks;
    hooks.getBrushArtwork = [](Object* s, Element*) -> Element* {
        if (s != brush)
            return nullptr;
        Group* g = NewGroup();
        g->InsertElem(RectPath(0, 0, 5, 5), kAppendIndex);
        g->InsertElem(RectPath(10, 0, 15, 5), kAppendIndex);
        return static_cast<Element*>(RetainObj(g));
    };
    // The hooks are shared by the whole program, so the previous set is kept to be put back.
    const BrushHooks saved = GetBrushHooks();
    SetBrushHooks(hooks);
    OPtr<Path> line(Polyline({{0, 0}, {15, 5}}));
    SetStroke(line.get(), stroke.get());
    OPtr<Envelope> e = Over(line.get());
    Element* result = e->GetResult();
    // This has to follow GetResult, which may still need the hook, and come before the ASSERT
    // lines, which return from the test on failure and would leave the hook installed for later
    // tests.
    SetBrushHooks(saved);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->IsKindOf(classid::kGroup));
    EXPECT_EQ(result->GetCount(), 2);
}

TEST_F(EnvelopeTest, NestedEnvelopeIsDistortedAsAnEditableEnvelope) {
    OPtr<Path> rect(RectPath(0, 0, 60, 30));
    OPtr<Envelope> inner = Over(rect.get());
    OPtr<Envelope> outer(NewEnvelope());
    outer->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    outer->InitDefaultShape(R(0, 0, 60, 30));
    FixedRect source;
    EnvelopeContentsBounds(inner.get(), &source);
    // DistortContents works on the mesh, so the mesh must be built before the call and is freed
    // straight after it. The source bounds say which rectangle of the contents is mapped onto the
    // outline.
    ASSERT_TRUE(outer->BuildMesh());
    OPtr<Element> distorted = outer->DistortContents(inner.get(), source);
    outer->FreeMesh();
    auto* env = ObjectCast<Envelope>(distorted.get());
    ASSERT_NE(env, nullptr);
    // The rectangular outer shape maps the inner outline onto itself; the
    // refit joins its pieces again, and each corner is the point nearest
    // the mapped corner.
    const FixedPoint expect[4] = {{0, 0}, {F(60), 0}, {F(60), F(30)}, {0, F(30)}};
    const std::array<int32_t, 4> corners = env->GetCorners();
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // The refit may change the number of points, so the corners are looked up through their
        // indices and not assumed to be 0, 2, 4 and 6.
        const PathPoint p = PointOf(env, static_cast<int16_t>(corners[k]));
        EXPECT_NEAR(p.anchor.x, expect[k].x, kFixedHalf);
        EXPECT_NEAR(p.anchor.y, expect[k].y, kFixedHalf);
    }
    EXPECT_FALSE(env->GetAutoRebuild() == false);
}

// A symbol instance is distorted as its artwork: the symbol's contents
// under the instance matrix. The default envelope over an instance of a
// symbol of two rectangles, moved by (100, 50) and doubled in width,
// reproduces both rectangles there, with rebuilding on and, measured
// later, off; the symbol's contents stay as they were.
TEST_F(EnvelopeTest, SymbolInstanceIsDistortedAsItsArtwork) {
    OPtr<Group> art(NewGroup());
    art->InsertElem(OPtr<Path>(RectPath(0, 0, 20, 10)).get(), kAppendIndex);
    art->InsertElem(OPtr<Path>(RectPath(30, 0, 40, 10)).get(), kAppendIndex);
    OPtr<Object> name(NewUString("Pair"));
    OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), art.get()));
    OPtr<SymbolInstance> instance(NewSymbolInstance(symbol.get()));
    symbol->RegisterInstance(instance.get());
    FixedMatrix matrix = kIdentityMatrix;
    matrix.a = F(2);
    matrix.tx = F(100);
    matrix.ty = F(50);
    // The fields were set by hand on a copy of the identity matrix, so the matrix is classified
    // again before it is used.
    MtxClassify(matrix);
    instance->SetInstanceMatrix(matrix);
    // Each x is doubled and moved by 100, each y only moved by 50. The first rectangle goes from
    // 0..20 to 100..140, the second from 30..40 to 160..180, and both from 0..10 to 50..60.
    const FixedRect expect[2] = {R(100, 50, 140, 60), R(160, 50, 180, 60)};
    for (const bool autoRebuild : {true, false}) {
        SCOPED_TRACE(autoRebuild);
        OPtr<Envelope> e(NewEnvelope());
        e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
        FixedRect box;
        EnvelopeContentsBounds(instance.get(), &box);
        e->InitDefaultShape(box);
        // In the second pass the original is set while rebuilding is off and the switch is turned
        // on only afterwards, so GetBBox has to give the right bounds without a rebuild during
        // SetOriginal.
        e->SetAutoRebuild(autoRebuild);
        // Each pass gives the envelope a clone, which leaves the instance itself unchanged for the
        // next pass.
        OPtr<Element> original(static_cast<Element*>(instance->Clone()));
        e->SetOriginal(original.get());
        e->SetAutoRebuild(true);
        FixedRect measured;
        e->GetBBox(1, &measured);
        EXPECT_NEAR(measured.x0, F(100), kFixedHalf);
        EXPECT_NEAR(measured.x1, F(180), kFixedHalf);
        Element* result = e->GetResult();
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetCount(), 2);
        for (int16_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
            // The anchors are in the element's own coordinates, so they are mapped to the page
            // before comparing. The min and max below restore the order of the two corners in case
            // the matrix mirrors them.
            result->GetElem(i)->GetMatrix(&toPage, &fromPage, true);
            FixedRect got = AnchorBounds(result->GetElem(i));
            const FixedPoint a = MtxTransformPoint(toPage, got.x0, got.y0);
            const FixedPoint b = MtxTransformPoint(toPage, got.x1, got.y1);
            EXPECT_NEAR(std::min(a.x, b.x), expect[i].x0, kFixedHalf);
            EXPECT_NEAR(std::min(a.y, b.y), expect[i].y0, kFixedHalf);
            EXPECT_NEAR(std::max(a.x, b.x), expect[i].x1, kFixedHalf);
            EXPECT_NEAR(std::max(a.y, b.y), expect[i].y1, kFixedHalf);
        }
    }
    // The symbol's own artwork must keep its size and its parent: the right edge is still 20, not
    // the 140 it has on the page.
    EXPECT_EQ(AnchorBounds(art->GetElem(0)).x1, F(20));
    EXPECT_EQ(art->GetParent(), symbol.get());
}

}  // namespace
}  // namespace iw::test

namespace iw::test {
namespace {

// Records the marks a path asks to be drawn.
class MarkRecorder final : public DrawEnv {
public:
    // Only the kind of mark matters here, so the position is dropped and the two frame calls below
    // do nothing.
    void DrawHandle(int16_t kind, Fixed, Fixed) override { kinds.push_back(kind); }
    void FramePolygon(const FixedPoint*, int32_t) override {}
    void FramePath(Element*, const FixedMatrix*, int32_t) override {}
    std::vector<int16_t> kinds;
};

TEST_F(EnvelopeTest, CornerPointsDrawCornerMarks) {
    OPtr<Path> rect(RectPath(0, 0, 60, 30));
    OPtr<Envelope> e = Over(rect.get());
    struct Case {
        const char* label;
        int16_t index, shape, drawn;
    };
    // At an envelope corner the shapes 0, 1 and 2 are drawn 9 higher: a curve point gives 2 + 9 =
    // 11. The unselected mark 5 stays 5 even at a corner, and points 1 and 3, which are not
    // corners, keep the shape they are given.
    const Case cases[] = {
        {"corner 0 as a corner point", 0, 0, 9},  {"corner 2 as a connector", 2, 1, 10},
        {"corner 4 as a curve point", 4, 2, 11},  {"corner 6 unselected", 6, 5, 5},
        {"a side point keeps its shape", 1, 2, 2}, {"a side point unselected", 3, 5, 5},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so that exactly one mark is expected every time.
        MarkRecorder env;
        e->CallPointCb(&env, c.index, c.shape, 0, 0);
        ASSERT_EQ(env.kinds.size(), 1u) << c.label;
        EXPECT_EQ(env.kinds[0], c.drawn) << c.label;
    }
    // A plain path draws the shape it is given.
    MarkRecorder env;
    rect->CallPointCb(&env, 0, 0, 0, 0);
    EXPECT_EQ(env.kinds, std::vector<int16_t>{0});
}

TEST_F(EnvelopeTest, CommandCopyGetsAnIndependentOriginalWithFreshUserWords) {
    DocMan doc;
    // A known start for the counter makes the words predictable: the first one handed out is 101.
    doc.AccessBlock()->SetSerialCounter(100);
    OPtr<Group> art(NewGroup());
    OPtr<Path> a(RectPath(0, 0, 60, 30)), b(RectPath(10, 10, 20, 20));
    art->InsertElem(a.get(), kAppendIndex);
    art->InsertElem(b.get(), kAppendIndex);
    OPtr<Envelope> e = Over(art.get());
    OPtr<AssocCmd> cmd(NewAssocCmd(&doc));
    auto* copy = static_cast<Envelope*>(cmd->GetCopy(e.get()));
    // GetCopy has already cloned the original along with the envelope. The address is noted so
    // that the replacement made by CopyRelinkParent can be told from that clone; it is only
    // compared later, not read through.
    Element* cloned = copy->GetOriginal();
    e->CopyRelinkParent(cmd.get());
    Element* editable = copy->GetOriginal();
    ASSERT_NE(editable, nullptr);
    EXPECT_NE(editable, e->GetOriginal());
    EXPECT_NE(editable, cloned) << "the copy's original was replaced";
    EXPECT_EQ(editable->GetParent(), copy);
    EXPECT_EQ(editable->GetCount(), 2);
    EXPECT_EQ(copy->Members().size(), e->Members().size()) << "the new original's elements are the copy's members";
    // Every element of the new original took a user word from the counter.
    std::vector<int32_t> words;
    for (Element* m : {editable, editable->GetElem(0), editable->GetElem(1)}) {
        TagValue word;
        m->GetTag(tag::kUserWord, &word);
        words.push_back(word.AsInt());
    }
    // Sorting leaves open which element is numbered first. The group and its two paths must have
    // taken three different words in a row, with none skipped or used twice.
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<int32_t>{101, 102, 103}));
    // The source keeps its own original.
    EXPECT_EQ(e->GetOriginal()->GetParent(), e.get());
}

}  // namespace
}  // namespace iw::test
