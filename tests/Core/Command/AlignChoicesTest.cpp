// The align command over one table: axis x choice x locked elements in the
// selection x relative to the page, on seeded rectangles of mixed sizes
// with some of them rotated, against positions computed here in doubles
// from the boxes alone; the locked ones stay, one undo restores the stored
// bytes. Then the single item distributed, equal anchors, equal gaps that
// come out negative, and selected points moved with their handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Core/Command/AlignCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VMpObj.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"

namespace iw::align_choices_test {
namespace {

using testlit::F;

// Holds one document with a default layer and, on demand, a current page. The Path pointers that
// the helpers return are borrowed from the document and go stale after Clear or TearDown.
class AlignChoices : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        ClearPendingErrors();
    }
    // Takes things down from the outside in: the page's guide group and the document values naming
    // the page and the commands go first, then the page, then the document, and the runtime they
    // lived in last.
    void TearDown() override {
        ClearPendingErrors();
        if (page)
            PageSetGuideGroup(page.get(), nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        page.reset();
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    // Serializes the whole block so that two states can be compared byte for byte. The serial
    // counter is written as 0 and then put back, because it may differ between two snapshots whose
    // content is the same.
    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        filer->Write(block, stream.get());
        block->SetSerialCounter(serials);
        return stream->bytes;
    }
    // Inserts a rectangle at the end of the default layer and returns it unowned. With an angle
    // its bounding box no longer equals the given size: 100 by 50 turned 30 degrees is about 111.6
    // wide (86.6 + 25).
    Path* Rect(double x, double y, double w, double h, double degrees = 0) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), layer, kAppendIndex);
        if (degrees != 0) {
            // Turned about its first corner.
            FixedMatrix to, turn, back;
            // The order matters: corner to the origin, turn, then back. Each MtxConcat leaves the
            // product in its second argument, so the full transform ends up in back.
            MtxSetTranslate(to, -F(x), -F(y));
            MtxSetRotate(turn, F(degrees));
            MtxConcat(to, turn);
            MtxSetTranslate(back, F(x), F(y));
            MtxConcat(turn, back);
            TransformRecord record;
            record.matrix = back;
            record.options = 15;
            p->Transform(record, kPartWhole, 0);
        }
        return p.get();
    }
    // The list order becomes the selection order, which decides ties when items with equal anchors
    // are distributed.
    void Select(const std::vector<Path*>& paths) {
        OPtr<List> list(NewList(classid::kElement));
        for (Path* p : paths)
            list->Append(p);
        doc->SetSelection(list.get(), false);
    }
    void Clear() {
        // Runs from the last index down, so a removal does not shift the elements still to be
        // visited.
        for (int16_t i = layer->GetCount() - 1; i >= 0; --i)
            doc->RemoveElement(layer->GetElem(i), false, false);
    }
    void UsePage() {
        if (page)
            PageSetGuideGroup(page.get(), nullptr);
        page = OPtr<VMpObj>(NewPageRecord(0, 0, false, F(612), F(792)));
        doc->SetValue("CurrentPage", page.get());
    }
    static FixedRect Box(Path* p) {
        FixedRect box{};
        p->GetBBox(2, &box);
        return box;
    }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
    OPtr<VMpObj> page;
};

// Boxes in doubles (points).
struct D {
    double x0, y0, x1, y1;
};
// Dividing a 16.16 value by 65536 is exact in a double, so boxes converted here can also be
// compared for equality.
D ToD(const FixedRect& r) {
    return {r.x0 / 65536.0, r.y0 / 65536.0, r.x1 / 65536.0, r.y1 / 65536.0};
}
// With h true these read the x range of the box, otherwise the y range; callers pass !h to look at
// the other axis.
double Lo(const D& b, bool h) { return h ? b.x0 : b.y0; }
double Hi(const D& b, bool h) { return h ? b.x1 : b.y1; }
// The coordinate a sub-mode lines up: left, centre, right (horizontally);
// top, centre, bottom (vertically); equal gaps use left and bottom.
double AnchorOf(const D& b, bool h, int mode) {
    // Modes are 0 to 3. Vertically mode 0 is the top, the high y, while horizontally it is the
    // left, the low x; mode 3 takes the low edge on both axes.
    if (mode == 1)
        return (Lo(b, h) + Hi(b, h)) / 2;
    if (h)
        return mode == 2 ? b.x1 : b.x0;
    return mode == 0 ? b.y1 : b.y0;
}

// Where the model puts each unlocked item's anchor.
std::vector<double> Expected(const std::vector<D>& items, const std::vector<D>& locked, const D* pageBox, bool h,
                             int choice) {
    // Choices 1 to 3 align and become modes 0 to 2; choices 4 to 7 distribute and become modes 0
    // to 3. Choice 5 is thus mode 1, centres.
    const int mode = choice <= 3 ? choice - 1 : choice - 4;
    const size_t n = items.size();
    D all = items[0];
    for (const D& b : items)
        all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
    if (pageBox)
        all = *pageBox;
    std::vector<double> out(n);
    if (choice <= 3) {
        D ref = all;
        // When aligning without a page, the union of the locked boxes replaces the items' own
        // union as the reference. With a page the locked boxes have no say, and distributing
        // ignores them in either case.
        if (!pageBox && !locked.empty()) {
            ref = locked[0];
            for (const D& b : locked)
                ref = {std::min(ref.x0, b.x0), std::min(ref.y0, b.y0), std::max(ref.x1, b.x1),
                       std::max(ref.y1, b.y1)};
        }
        const double lo = Lo(ref, h), hi = Hi(ref, h);
        // The comparison covers four cases: left (h, mode 0) gives lo, right (h, mode 2) gives hi,
        // top (vertical, mode 0) gives hi and bottom (vertical, mode 2) gives lo.
        for (size_t i = 0; i < n; ++i)
            out[i] = mode == 1 ? (lo + hi) / 2 : (h == (mode == 0)) ? lo : hi;
        return out;
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    // The sort has to be stable, so that items with equal anchors stay in selection order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return AnchorOf(items[a], h, mode) < AnchorOf(items[b], h, mode); });
    auto extent = [&](size_t i) { return Hi(items[i], h) - Lo(items[i], h); };
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += extent(i);
    const double low = Lo(all, h), high = Hi(all, h);
    // The anchors of the outermost items when they sit inside the page's
    // edges, else where they are.
    double first = AnchorOf(items[order.front()], h, mode), last = AnchorOf(items[order.back()], h, mode);
    if (pageBox) {
        const double e0 = extent(order.front()), e1 = extent(order.back());
        const bool towardsLow = h ? (mode == 0 || mode == 3) : (mode == 2 || mode == 3);
        // Converts the page edges into anchors of the outer items. On a page from 0 to 612 with
        // outer widths 30 and 50, left edges run from 0 to 562, centres from 15 to 587 and right
        // edges from 30 to 612.
        first = low + (mode == 1 ? e0 / 2 : towardsLow ? 0 : e0);
        last = high - (mode == 1 ? e1 / 2 : towardsLow ? e1 : 0);
    }
    // The free space is shared among the n - 1 gaps. A span of 100 with widths 20, 30 and 10
    // leaves gaps of 20, so the items start at 0, 40 and 90. The result is negative when the
    // extents exceed the span.
    const double gap = n > 1 ? (high - low - sum) / double(n - 1) : 0;
    double running = low;
    for (size_t j = 0; j < n; ++j) {
        const size_t i = order[j];
        if (mode == 3) {
            out[i] = running;
            running += extent(i) + gap;
        } else {
            // Anchors are spaced evenly between the outer two, whatever the sizes. A single item
            // takes first, which also avoids dividing by zero.
            out[i] = n > 1 ? first + (last - first) * double(j) / double(n - 1) : first;
        }
    }
    return out;
}

// Expected positions are computed from the boxes measured just before the command, so rotated
// items need no special case in the model.
TEST_F(AlignChoices, EveryChoiceWithAndWithoutLockedElementsAndThePageMatchesTheModel) {
    std::mt19937 random(1174);
    std::uniform_int_distribution<int> coordinate(-200, 500), size(1, 150), count(2, 6), turn(0, 3);
    for (int round = 0; round < 6; ++round) {
        for (bool withLocked : {false, true})
            for (bool relativeToPage : {false, true}) {
                Clear();
                // The document outlives each combination, so the case without a page has to clear
                // the one an earlier pass set.
                if (relativeToPage)
                    UsePage();
                else
                    doc->SetValue("CurrentPage", nullptr);
                std::vector<Path*> paths, lockedPaths;
                const int n = count(random);
                for (int i = 0; i < n; ++i)
                    paths.push_back(Rect(coordinate(random), coordinate(random), size(random), size(random),
                                         turn(random) == 0 ? 30.0 : 0.0));
                if (withLocked)
                    for (int i = 0; i < 2; ++i) {
                        Path* p = Rect(coordinate(random), coordinate(random), size(random), size(random));
                        p->SetLocked(true);
                        lockedPaths.push_back(p);
                    }
                std::vector<Path*> selection = paths;
                // The locked elements go in right after the first item, so the command meets them
                // in the middle of the selection. The separate paths list keeps its indices in
                // step with want.
                selection.insert(selection.begin() + 1, lockedPaths.begin(), lockedPaths.end());
                for (bool h : {true, false})
                    for (int choice = 1; choice <= 7; ++choice) {
                        SCOPED_TRACE(::testing::Message() << "round " << round << (h ? " h" : " v") << choice
                                                          << (withLocked ? " locked" : "")
                                                          << (relativeToPage ? " page" : ""));
                        Select(selection);
                        std::vector<D> items, locked;
                        for (Path* p : paths)
                            items.push_back(ToD(Box(p)));
                        for (Path* p : lockedPaths)
                            locked.push_back(ToD(Box(p)));
                        D pageBox{};
                        if (relativeToPage)
                            pageBox = ToD(PageGetRect(page.get()));
                        const std::vector<double> want =
                            Expected(items, locked, relativeToPage ? &pageBox : nullptr, h, choice);
                        // Taken after selecting and right before the command, so that the undo
                        // below is compared with exactly the state the command started from.
                        const std::vector<uint8_t> bytes = Bytes();
                        const int32_t position = Position();
                        // Only one axis gets a choice; the 0 for the other is expected to leave it
                        // alone, which the checks on !h confirm.
                        RunAlign(doc.get(), h ? choice : 0, h ? 0 : choice, relativeToPage);
                        ASSERT_EQ(PendingErrorCount(), 0);
                        const int mode = choice <= 3 ? choice - 1 : choice - 4;
                        bool moved = false;
                        for (size_t i = 0; i < paths.size(); ++i) {
                            const D now = ToD(Box(paths[i]));
                            // The tolerance allows four 16.16 units per item, since rounding can
                            // add up along a row. For six items that is 24/65536, about 0.0004
                            // points.
                            EXPECT_NEAR(AnchorOf(now, h, mode), want[i], 4.0 * n / 65536.0) << "item " << i;
                            EXPECT_NEAR(Lo(now, !h), Lo(items[i], !h), 1.0 / 65536) << "the other axis stays";
                            // Two units, because each of the two edges may round by one.
                            EXPECT_NEAR(Hi(now, h) - Lo(now, h), Hi(items[i], h) - Lo(items[i], h), 2.0 / 65536)
                                << "moved, not resized";
                            // Judged from the model and not from the result, so a command that
                            // wrongly does nothing still fails the check for one step.
                            moved = moved || std::abs(AnchorOf(items[i], h, mode) - want[i]) > 1.0 / 65536;
                        }
                        for (size_t i = 0; i < lockedPaths.size(); ++i) {
                            const D now = ToD(Box(lockedPaths[i]));
                            EXPECT_EQ(now.x0, locked[i].x0);
                            EXPECT_EQ(now.y0, locked[i].y0);
                        }
                        // If no anchor has to move by more than one unit, a step is not certain,
                        // and an undo could then take back something else.
                        if (!moved)
                            continue;
                        EXPECT_EQ(Position(), position + 1) << "one step";
                        // Besides being checked, the undo puts the layout back, so the next choice
                        // starts from the same rectangles.
                        doc->UndoCommand();
                        EXPECT_EQ(Bytes(), bytes);
                    }
            }
    }
}

// Alone, an item is both the first and the last, so without a page its target is its present
// anchor. The same choice is applied to both axes at once.
TEST_F(AlignChoices, OneItemDistributedStaysAloneAndGoesToThePageEdgeWithIt) {
    Path* a = Rect(40, 60, 30, 20);
    const FixedRect before = Box(a);
    for (int choice = 4; choice <= 7; ++choice) {
        Select({a});
        const int32_t position = Position();
        RunAlign(doc.get(), choice, choice, false);
        EXPECT_EQ(Position(), position) << "nothing moves, no step " << choice;
        EXPECT_EQ(Box(a).x0, before.x0);
    }
    UsePage();
    const FixedRect r = PageGetRect(page.get());
    for (int choice = 4; choice <= 7; ++choice) {
        Select({a});
        RunAlign(doc.get(), choice, choice, true);
        // The anchor differs per choice but the box lands in the same place. For right edges
        // (choice 6) the target is the page's left plus the item's width of 30, which puts its
        // left edge on the page's left.
        EXPECT_EQ(Box(a).x0, r.x0) << "left edge on the page's left, choice " << choice;
        EXPECT_EQ(Box(a).y0, r.y0) << "bottom edge on the page's bottom, choice " << choice;
        doc->UndoCommand();
        EXPECT_EQ(Box(a).x0, before.x0);
    }
}

TEST_F(AlignChoices, EqualAnchorsKeepTheSelectionOrderAndGapsMayBeNegative) {
    // Three items with the same left edge: distributing left edges between
    // the outermost keeps them in selection order (all stay).
    Path* a = Rect(10, 0, 40, 10);
    Path* b = Rect(10, 20, 60, 10);
    Path* c = Rect(10, 40, 20, 10);
    Select({a, b, c});
    // The first and last anchors are both 10, so every position interpolated between them is 10
    // too.
    RunAlign(doc.get(), 4, 0, false);
    EXPECT_EQ(Box(a).x0, F(10));
    EXPECT_EQ(Box(b).x0, F(10));
    EXPECT_EQ(Box(c).x0, F(10));
    // Equal gaps with the same left edge: the selection order decides who
    // starts at the box's left, then each follows by its width plus the gap
    // (negative here: the widths exceed the box's 60).
    Select({b, a, c});
    RunAlign(doc.get(), 7, 0, false);
    // The box runs from 10 to 70 and the widths are 60, 40 and 20, giving a gap of -30. So b
    // starts at 10, a at 40 and c at 50, and c still ends at 70.
    const double gap = (60.0 - 120.0) / 2;
    EXPECT_EQ(Box(b).x0, F(10));
    EXPECT_EQ(Box(a).x0, F(10 + 60 + gap));
    EXPECT_EQ(Box(c).x0, F(10 + 60 + gap + 40 + gap));
}

// With starts from 0 to 500 the box is at most 620 wide, so the gap is near -118 and neighbours
// start less than two points apart. A width sum kept in 16.16 would overflow above 32,767.
TEST_F(AlignChoices, WidthsSummingPastTheFixedRangeStillSpaceEvenly) {
    // 300 items 120 points wide: their widths add up to 36,000 points, past
    // what 16.16 holds; the gap is negative.
    std::mt19937 random(300);
    std::uniform_int_distribution<int> at(0, 500);
    std::vector<Path*> paths;
    for (int i = 0; i < 300; ++i)
        paths.push_back(Rect(at(random), at(random), 120, 10));
    Select(paths);
    std::vector<D> items;
    for (Path* p : paths)
        items.push_back(ToD(Box(p)));
    // Both choices are measured against the boxes taken once above, which holds because the undo
    // at the end of each pass restores them.
    for (int choice : {7, 5}) {
        const std::vector<double> want = Expected(items, {}, nullptr, true, choice);
        RunAlign(doc.get(), choice, 0, false);
        ASSERT_EQ(PendingErrorCount(), 0);
        // Two units per item over 300 items, about 0.009 points.
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_NEAR(AnchorOf(ToD(Box(paths[i])), true, choice - 4), want[i], 300 * 2.0 / 65536) << i;
        doc->UndoCommand();
    }
}

// With points selected in a single path, the command aligns those points to each other and leaves
// the path's other points where they are.
TEST_F(AlignChoices, SelectedPointsMoveWithTheirHandlesAndUndoPutsThemBack) {
    Path* a = Rect(0, 0, 100, 60);
    // Two opposite corners selected, one of them with automatic curvature
    // (re-edited from its neighbours after the move).
    a->MarkSelected(0, true);
    a->MarkSelected(2, true);
    a->SetShortProp(PropName(Prop::kAutocurvature), 2, 1);
    Select({a});
    // A copy is needed, because the move changes the points that Points() gives access to.
    const std::vector<PathPoint> before(a->Points(), a->Points() + a->GetPointCount());
    const std::vector<uint8_t> bytes = Bytes();
    const int32_t position = Position();
    RunAlign(doc.get(), 2, 3, false);  // centres across, bottoms down
    EXPECT_EQ(Position(), position + 1);
    // Summed in 64 bits, since two 16.16 coordinates together can exceed 32 bits. The corners at x
    // 0 and 100 meet at 50, and the lower of their y values is 0.
    const Fixed cx = static_cast<Fixed>((int64_t{before[0].anchor.x} + before[2].anchor.x) >> 1);
    const Fixed bottom = std::min(before[0].anchor.y, before[2].anchor.y);
    // Both axes are aligned in one command, so the two selected corners end up on the same spot.
    for (int16_t i : {0, 2}) {
        const PathPoint& p = a->Points()[i];
        EXPECT_EQ(p.anchor.x, cx) << i;
        EXPECT_EQ(p.anchor.y, bottom) << i;
    }
    const PathPoint& p0 = a->Points()[0];
    // Handle offsets are compared for point 0 only; point 2 has automatic curvature, so its
    // handles may be worked out anew after the move.
    EXPECT_EQ(p0.in.x - p0.anchor.x, before[0].in.x - before[0].anchor.x) << "the handles travel with the point";
    EXPECT_EQ(p0.out.y - p0.anchor.y, before[0].out.y - before[0].anchor.y);
    EXPECT_EQ(a->Points()[1].anchor, before[1].anchor);
    EXPECT_EQ(a->Points()[3].anchor, before[3].anchor);
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), bytes);
}

}  // namespace
}  // namespace iw::align_choices_test
