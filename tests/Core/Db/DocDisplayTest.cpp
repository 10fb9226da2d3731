/*
 * Checks how a document shows itself and reacts to the user: redraw tracking, painting, picking,
 * snapping, selection, the print area and the document settings. Most tests build a DocMan, place
 * elements and then look at the redraw area, at the text log of the recording port, or at what a
 * call answers. Redraw tests clear the bounds after the set-up, note a change, let the order list
 * take it in and read the area. Several settings, hooks and preferences outlive a document, so
 * tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Render/InvalList.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Props/Data.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Db/LensFill.h"
#include "Core/Object/UserAbort.h"
#include "DocManTestUtil.h"
#include "support/SplitMix.h"
#include "Win/View/GrafView.h"
#include "tools/ToolInstances.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "platform/sound.h"

namespace iw {
namespace {

using testlit::F;
using test::PlaceRect;

// A document view as the document sees it: its board flags, pixel size and
// visible area.
class TestView : public GrafView {
    IW_OBJECT_CLASS(TestView, classid::kGrafView)
public:
    // A board flag is set when its key is in this set and clear when it is not, so tests can look
    // at the flags the document left on the view.
    std::set<std::string> keys;
    Fixed pixel = F(1);
    FixedRect visible{F(-1000), F(-1000), F(3000), F(3000)};
    int32_t envClass = 0;
    int32_t GetDrawEnvClassId() const override { return envClass; }
    void SetBoardKey(std::string_view key) override { keys.insert(std::string(key)); }
    void RedrawArea(const FixedRect&) override {}
    Fixed GetPixelSize() const override { return pixel; }
    // Reports a visible area in every case, so the document has a rectangle to work with. Tests
    // change visible to move the view.
    bool GetVisibleDocRect(FixedRect* out) const override {
        *out = visible;
        return true;
    }
    bool GetBoardFlag(std::string_view key) const override { return keys.count(std::string(key)) > 0; }
    void ClearBoardKey(std::string_view key) override { keys.erase(std::string(key)); }
};

// A path whose drawing fails.
class FailingPath : public Path {
    IW_OBJECT_CLASS(FailingPath, classid::kPath)
public:
    // Raises on each draw, which lets a test see how a paint pass deals with one bad element among
    // good ones.
    void Draw(DrawInfo&) override { Raise(7); }
};

class DocDisplay : public test::PortTest {
protected:
    // The abort latch is not part of a document. It is reset before and after each test, since a
    // latch left set would interrupt the painting of the next one.
    void SetUp() override {
        test::PortTest::SetUp();
        ResetUserAbort();
    }
    void TearDown() override {
        // A page and its guide group hold each other: detach them.
        for (OPtr<VMpObj>& page : pages_)
            PageSetGuideGroup(page.get(), nullptr);
        pages_.clear();
        ResetUserAbort();
        // Puts the default hooks back, so that a sound hook set by one test is not called in
        // another.
        GetSnapFeedbackHooks() = SnapFeedbackHooks{};
        test::PortTest::TearDown();
    }
    Layer* Foreground(DocMan& doc) { return doc.GetDefaultLayer(); }
    // Makes a view and registers it as the document's active one. The caller keeps the returned
    // owner for as long as the document may use the view.
    OPtr<TestView> ActiveView(DocMan& doc) {
        OPtr<TestView> view(NewObject<TestView>());
        doc.SetValue("ActiveView", view.get());
        return view;
    }
    // One page at (0, 0) of the size, as the document's page list.
    Object* OnePage(DocMan& doc, double w, double h, double bleed = 0) {
        OPtr<MList> pages(NewList(classid::kVMpObj));
        OPtr<VMpObj> page(NewPageRecord(0, F(bleed), false, F(w), F(h)));
        pages->Append(page.get());
        doc.SetValue("PageList", pages.get());
        // The page is remembered so that TearDown can detach its guide group. Without that the two
        // would keep each other alive after the document is gone.
        pages_.push_back(page);
        return page.get();
    }
    std::vector<OPtr<VMpObj>> pages_;
    // Position of the first log line equal to the text, or -1 if there is none. Comparing two
    // positions shows which was drawn first.
    int IndexOf(const std::string& line) {
        auto it = std::find(port.Log().begin(), port.Log().end(), line);
        return it == port.Log().end() ? -1 : static_cast<int>(it - port.Log().begin());
    }
};

// Whether every corner and centre of each box lies in one of the
// rectangles: the redraw area against an independent union.
bool Covered(const std::vector<FixedRect>& area, const FixedRect& box) {
    // The five points are tested one by one, so a box may be covered by several rectangles
    // together. An empty area covers nothing.
    const FixedPoint probes[5] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1},
                                  {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}};
    for (const FixedPoint& p : probes) {
        bool in = false;
        for (const FixedRect& r : area)
            in = in || FixedRectContains(r, p.x, p.y);
        if (!in)
            return false;
    }
    return true;
}

// --- Redraw tracking

TEST_F(DocDisplay, TwentyOneChangedElementsAllGoToTheRedrawArea) {
    DocMan doc;
    OrderList* order = doc.GetOrderList();
    std::vector<Path*> paths;
    // Squares of 20 at steps of 30 leave gaps of 10, so no box is covered merely because its
    // neighbour is.
    for (int i = 0; i < 21; ++i)
        paths.push_back(PlaceRect(doc, Foreground(doc), i * 30, 0, i * 30 + 20, 20));
    order->ClearBounds();
    for (Path* p : paths)
        order->NoteChanged(p);
    // With this many changes the call answers false and empties the list, and the elements are
    // found in the redraw area instead. The tests below with a single change get true and a filled
    // list.
    EXPECT_FALSE(order->ViewChanged(false));
    EXPECT_EQ(order->GetChangedElements()->Count(), 0);
    const std::vector<FixedRect> area = order->GetRedrawArea();
    for (Path* p : paths) {
        FixedRect box;
        p->GetBBox(5, &box);
        EXPECT_TRUE(Covered(area, box));
    }
}

// More changed elements than a list holds (a document whose view never
// updated while 32000 elements were placed): noting never raises, the
// elements beyond the list's room stand for a redraw of everything, and
// the update that takes the changes in covers every element (also one far
// outside the document's bounds) and lists again afterwards. Each of the
// three ways the changes are taken in ends the redraw of everything once.
TEST_F(DocDisplay, MoreChangedElementsThanAListHoldsRedrawEverything) {
    // Each case is one way to take the changes in. ClearBounds has no answer of its own, so its
    // lambda returns false, and it drops the area instead of filling it.
    const struct {
        const char* what;
        bool (*takeIn)(OrderList*);  // whether it answered as a change
        bool answers;
        bool fills;  // the redraw area covers the elements afterwards
    } cases[] = {
        {"view update", [](OrderList* o) { return o->ViewChanged(false); }, false, true},
        {"update test", [](OrderList* o) { return o->InvalidateChanged(); }, true, true},
        {"cleared", [](OrderList* o) { o->ClearBounds(); return false; }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocMan doc;
        OrderList* order = doc.GetOrderList();
        order->ClearBounds();
        std::vector<Path*> paths;
        // A fixed seed gives the same positions in each case and each run.
        test::SplitMix rng(61);
        constexpr int kCount = 32000;
        paths.reserve(kCount);
        // In four groups: no element list holds 32000 members either.
        std::vector<OPtr<Group>> groups;
        // 32000 paths over four groups makes 8000 members in each.
        for (int g = 0; g < 4; ++g) {
            groups.emplace_back(NewGroup());
            doc.InsertElement(groups.back().get(), Foreground(doc), kAppendIndex);
        }
        for (int i = 0; i < kCount; ++i) {
            const auto x = double(rng.Int(0, 2000));
            const auto y = double(rng.Int(0, 2000));
            paths.push_back(PlaceRect(doc, groups[size_t(i % 4)].get(), x, y, x + 5, y + 5));
        }
        Path* far = PlaceRect(doc, Foreground(doc), -5010, -5010, -5000, -5000);
        paths.push_back(far);
        FixedRect bounds;
        doc.GetBounds(&bounds);
        // The far element's right edge is left of the document's bounds. A redraw of just those
        // bounds would miss it, which is what makes the checks on it below worth anything.
        ASSERT_LT(-5000 * kFixedOne, bounds.x0) << "the far element lies outside the document's bounds";
        // No element was noted by hand: placing them is enough to run the list over. From then on
        // the list stays empty and NoteChanged answers -1 until the changes are taken in.
        EXPECT_TRUE(order->IsEverythingChanged());
        EXPECT_EQ(order->GetChangedElements()->Count(), 0);
        EXPECT_EQ(order->NoteChanged(paths[0]), -1);
        FixedRect all{};
        order->GetChangedBounds(&all);
        FixedRect farBox;
        far->GetBBox(5, &farBox);
        // One unit inside the far corner is tested, so the check does not depend on whether a
        // rectangle contains its own far edges.
        EXPECT_TRUE(FixedRectContains(all, farBox.x1 - 1, farBox.y1 - 1));
        EXPECT_EQ(c.takeIn(order), c.answers);
        EXPECT_FALSE(order->IsEverythingChanged());
        const std::vector<FixedRect> area = order->GetRedrawArea();
        if (c.fills) {
            for (Path* p : paths) {
                FixedRect box;
                p->GetBBox(5, &box);
                if (!Covered(area, box)) {
                    ADD_FAILURE() << "an element's box is left out of the redraw area";
                    // Stops at the first box left out, as there are 32001 of them and each could
                    // report a failure.
                    break;
                }
            }
        } else {
            EXPECT_TRUE(area.empty());
        }
        order->ClearBounds();
        // NoteChanged answers the position in the list. 0 means the list was empty and is in use
        // again.
        EXPECT_EQ(order->NoteChanged(far), 0) << "the list takes entries again";
    }
}

TEST_F(DocDisplay, AChangedClipGroupMemberPutsTheClipGroupInTheList) {
    DocMan doc;
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> clipPath(test::RectPath(0, 0, 100, 100));
    OPtr<Path> member(test::RectPath(10, 10, 50, 50));
    clip->InsertElem(clipPath.get(), kAppendIndex);
    clip->InsertElem(member.get(), kAppendIndex);
    doc.InsertElement(clip.get(), Foreground(doc), kAppendIndex);
    OrderList* order = doc.GetOrderList();
    order->ClearBounds();
    // The member is what changed, but the list entry is the clip group around it, and it is
    // entered once.
    order->NoteChanged(member.get());
    EXPECT_TRUE(order->ViewChanged(false));
    ASSERT_EQ(order->GetChangedElements()->Count(), 1);
    EXPECT_EQ(order->GetChangedElements()->At(0), clip.get());
}

TEST_F(DocDisplay, TopUpdateListsWhatLiesOverTheChange) {
    DocMan doc;
    Path* below = PlaceRect(doc, Foreground(doc), 0, 0, 50, 50);
    Path* alone = PlaceRect(doc, Foreground(doc), 500, 500, 550, 550);
    Path* over = PlaceRect(doc, Foreground(doc), 20, 20, 80, 80);
    OrderList* order = doc.GetOrderList();
    order->ClearBounds();
    // Nothing overlaps this square, so the list holds just the element itself and no box is
    // counted as moved.
    order->NoteChanged(alone);
    EXPECT_TRUE(order->ViewChanged(false));
    ASSERT_EQ(order->GetChangedElements()->Count(), 1);
    EXPECT_EQ(order->GetChangedElements()->At(0), alone);
    EXPECT_EQ(order->GetMovedBoxCount(), 0);
    order->ClearBounds();
    // The square from 20 to 80 was placed later and overlaps this one between 20 and 50. It must
    // be drawn again over the change, so it joins the list.
    order->NoteChanged(below);
    EXPECT_TRUE(order->ViewChanged(false));
    // The covering element comes first (it is met first, top down) and is
    // put in front of the changed one.
    MList* d = order->GetChangedElements();
    ASSERT_EQ(d->Count(), 2);
    EXPECT_EQ(d->At(0), below);
    EXPECT_EQ(d->At(1), over);
    EXPECT_EQ(order->GetMovedBoxCount(), 1);
}

// A change that lies under a lens-filled element shows through the lens:
// the lens element's box becomes invalid and the lens is in the lens list;
// a change beside it leaves the lens's box valid.
TEST_F(DocDisplay, AChangeUnderALensInvalidatesTheLens) {
    DocMan doc;
    Path* under = PlaceRect(doc, Foreground(doc), 10, 10, 40, 40);
    Path* beside = PlaceRect(doc, Foreground(doc), 400, 400, 420, 420);
    Path* lensPath = PlaceRect(doc, Foreground(doc), 0, 0, 100, 100);
    OPtr<LensFill> lens(NewLensFill());
    lensPath->SetAttr(PropKey(Key::kFill), lens.get());
    OrderList* order = doc.GetOrderList();
    FixedRect lensBox;
    lensPath->GetBBox(5, &lensBox);
    order->ClearBounds();
    ASSERT_NE(order->GetLensElements(), nullptr);
    // Emptied so that the lens found in this list further down can only have been put there by the
    // update.
    order->GetLensElements()->RemoveAll();
    order->NoteChanged(beside);
    order->ViewChanged(false);
    // The change lies around (400, 400) and the lens ends near 100, so at least one probe of the
    // lens box must be outside the area.
    EXPECT_FALSE(Covered(order->GetRedrawArea(), lensBox));
    order->ClearBounds();
    order->NoteChanged(under);
    order->ViewChanged(false);
    EXPECT_GE(order->GetLensElements()->IndexOf(lensPath), 0);
    EXPECT_TRUE(Covered(order->GetRedrawArea(), lensBox));
}

// --- Painting

TEST_F(DocDisplay, AMasterPageDocumentPaintsThePasteboardGreyAndThePageWhite) {
    DocMan doc;
    doc.SetMasterPageDocument(true);
    OnePage(doc, 100, 100);
    PlaceRect(doc, Foreground(doc), 10, 10, 20, 20);
    // The rectangle reaches beyond the 100 by 100 page on all sides, so the pass has both
    // pasteboard and page to paint.
    const FixedRect rects[1] = {{F(-50), F(-50), F(200), F(200)}};
    DrawInfo info;
    info.updateRects = rects;
    info.updateRectCount = 1;
    doc.GetOrderList()->PaintAll(nullptr, &doc, rects[0], info, false);
    const int grey = IndexOf("gray 52428");
    const int pageFill = IndexOf("fillrect 0 0 100 100");
    ASSERT_GE(grey, 0);
    ASSERT_GT(pageFill, grey);
    // The page has to be filled before the path is drawn, or it would cover it. The log position
    // of the path's first move is used when there is one, otherwise a bound larger than any
    // position.
    EXPECT_LT(pageFill, IndexOf("moveto 10 10") >= 0 ? IndexOf("moveto 10 10") : 1 << 30);
    // PaintAll writes the painted rectangle back into the caller's DrawInfo.
    EXPECT_EQ(info.passRect.x0, F(-50));
    EXPECT_EQ(info.passRect.x1, F(200));
    // A depth of 0 means each saved port state was restored by the end of the pass.
    EXPECT_EQ(port.Depth(), 0);
}

// The document of a master page is the master-page sub-document; its main
// document is not one.
TEST_F(DocDisplay, TheMasterPageSubDocumentIsAMasterPageDocument) {
    DocMan main;
    OPtr<MasterPageDocMan> sub(MasterPageDocMan::Create(&main, nullptr, nullptr));
    EXPECT_TRUE(sub->IsMasterPageDocument());
    EXPECT_TRUE(sub->IsKindOf(classid::kMasterPageDocMan));
    EXPECT_TRUE(sub->IsKindOf(classid::kBaseDocMan));
    EXPECT_STREQ(sub->GetClassName(), "MasterPageDocMan");
    EXPECT_EQ(sub->GetMainDocMan(), &main);
    EXPECT_FALSE(main.IsMasterPageDocument());
    // The sub-document holds a pointer to its main document, so it is closed while main still
    // exists.
    sub->Close();
}

TEST_F(DocDisplay, OutlineModesDrawOnePixelStrokes) {
    struct Case {
        int16_t mode;
        const char* weight;
    };
    // Modes 0 and 1 set a line weight of 0, modes 2 and 5 a weight of 1. The line width is 0 in
    // all four.
    const Case cases[] = {{0, "lineweight 0"}, {1, "lineweight 0"}, {2, "lineweight 1"}, {5, "lineweight 1"}};
    for (const Case& c : cases) {
        DocMan doc;
        // The log is cleared after the document is made, so the counts belong to the one pass
        // below.
        port.ClearLog();
        const FixedRect rects[1] = {{0, 0, F(100), F(100)}};
        DrawInfo info;
        info.drawMode = c.mode;
        info.updateRects = rects;
        info.updateRectCount = 1;
        doc.GetOrderList()->PaintAll(nullptr, &doc, rects[0], info, false);
        EXPECT_EQ(port.Count(c.weight), 1) << c.mode;
        EXPECT_EQ(port.Count("linewidth 0"), 1) << c.mode;
    }
}

TEST_F(DocDisplay, PrintAreaIsFramedWithTheDotPatternUnlessEmpty) {
    DocMan doc;
    const FixedRect rects[1] = {{0, 0, F(100), F(100)}};
    DrawInfo info;
    info.updateRects = rects;
    info.updateRectCount = 1;
    doc.GetOrderList()->PaintAll(nullptr, &doc, rects[0], info, false);
    EXPECT_EQ(port.Count("penpat 77DDBBEE77DDBBEE 1"), 0);
    FixedRect area{F(10), F(10), F(60), F(70)};
    // Despite its name the call writes when the flag is false and reads when it is true. The first
    // pass ran without an area and must not have set the dot pattern.
    doc.GetPrintArea(&area, false);
    FixedRect read;
    doc.GetPrintArea(&read, true);
    EXPECT_EQ(read.x1, F(60));
    port.ClearLog();
    doc.GetOrderList()->PaintAll(nullptr, &doc, rects[0], info, false);
    EXPECT_EQ(port.Count("penpat 77DDBBEE77DDBBEE 1"), 1);
    EXPECT_EQ(port.Count("framerect 10 10 60 70"), 1);
}

TEST_F(DocDisplay, AnElementsDrawingErrorIsReportedAfterAllLayers) {
    DocMan doc;
    OPtr<FailingPath> bad(NewObject<FailingPath>());
    doc.InsertElement(bad.get(), Foreground(doc), kAppendIndex);
    Layer* top = test::AddLayer(doc, kLayerForeground | kLayerVisible);
    Path* drawn = PlaceRect(doc, top, 10, 10, 20, 20);
    // The fill makes the upper path leave a "fill" line in the log, the sign that painting went on
    // past the failing element.
    OPtr<Object> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(drawn, fill.get());
    const FixedRect rects[1] = {{0, 0, F(100), F(100)}};
    DrawInfo info;
    info.updateRects = rects;
    info.updateRectCount = 1;
    try {
        doc.GetOrderList()->PaintAll(nullptr, &doc, rects[0], info, false);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        // The element raised 7, but what leaves PaintAll is -108 with context 110. The error is
        // held back until the layers are done and then reported in this form.
        EXPECT_EQ(e.code(), -108);
        EXPECT_EQ(e.context(), 110);
    }
    // The upper layer was drawn before the error left, and the port is
    // balanced.
    EXPECT_GE(port.Count("fill"), 1);
    EXPECT_EQ(port.Depth(), 0);
}

// --- Views

TEST_F(DocDisplay, AnInterruptedPassKeepsTheViewsDirtyUntilAPassCompletes) {
    DocMan doc;
    OPtr<TestView> view = ActiveView(doc);
    const FixedRect rects[1] = {{0, 0, F(100), F(100)}};
    DrawInfo info;
    // The abort is latched before drawing starts, so the pass is cut short. Had the document been
    // marked as drawn, the part left out would never be painted.
    LatchUserAbort();
    doc.DrawRects(view.get(), rects, 1, info);
    EXPECT_TRUE(doc.NeedsRedraw());
    EXPECT_TRUE(doc.ViewNeedsRedraw(view.get()));
    EXPECT_TRUE(view->GetBoardFlag("ViewClipUpdateFlag"));
    ResetUserAbort();
    // The same call without the latch completes, and only then are the document and the view
    // clean. The drawing flag is static, so it must be down again for any other document.
    doc.DrawRects(view.get(), rects, 1, info);
    EXPECT_FALSE(doc.NeedsRedraw());
    EXPECT_FALSE(doc.ViewNeedsRedraw(view.get()));
    EXPECT_FALSE(DocMan::IsDrawing());
}

TEST_F(DocDisplay, AViewInsideTheDocumentDrawsNoGreyBackground) {
    DocMan doc;
    OPtr<TestView> view = ActiveView(doc);
    // This view sees nothing outside the document, so the grey is set but no rectangle is filled
    // with it.
    view->visible = FixedRect{F(100), F(100), F(500), F(500)};
    doc.DrawBackground(view.get(), false);
    EXPECT_EQ(port.Count("gray 49152"), 1);
    int fills = 0;
    for (const std::string& line : port.Log())
        fills += line.rfind("fillrect", 0) == 0;
    EXPECT_EQ(fills, 0);
    port.ClearLog();
    // Now the view reaches left of the document. One strip is filled, from the view's edge at -100
    // to -36, over the view's full height of 100 to 500.
    view->visible = FixedRect{F(-100), F(100), F(500), F(500)};
    doc.DrawBackground(view.get(), false);
    EXPECT_EQ(port.Count("fillrect -100 100 -36 500"), 1);
}

// --- Picking

TEST_F(DocDisplay, PicksTheTopmostFilledRectangleUnderGeneratedPoints) {
    DocMan doc;
    struct Box {
        double x0, y0, x1, y1;
    };
    // The boxes overlap in part and are placed in this order, so a later one lies above an earlier
    // one.
    const Box boxes[3] = {{0, 0, 300, 300}, {100, 100, 400, 250}, {50, 200, 200, 450}};
    std::vector<Path*> placed;
    OPtr<Object> fill(test::Fill(0, 0, 0, 65535));
    for (const Box& b : boxes) {
        Path* p = PlaceRect(doc, Foreground(doc), b.x0, b.y0, b.x1, b.y1);
        test::SetFill(p, fill.get());
        placed.push_back(p);
    }
    // The seed is fixed, though the distribution may give other numbers with another standard
    // library. That does no harm, as the expected answer is worked out for each point.
    std::mt19937 random(4145);
    std::uniform_real_distribution<double> coord(-20, 470);
    int checked = 0;
    for (int i = 0; i < 300; ++i) {
        const double x = coord(random), y = coord(random);
        // The independent answer: the last (topmost) box strictly holding the
        // point away from every edge.
        bool nearEdge = false;
        Path* expected = nullptr;
        for (size_t k = 0; k < 3; ++k) {
            const Box& b = boxes[k];
            // Only one coordinate is compared, so a point near the extension of an edge is left
            // out too. (102, 400) is skipped for the edge at x = 100, although that box ends at y
            // = 250.
            for (double e : {b.x0, b.x1})
                nearEdge = nearEdge || std::abs(x - e) < 5;
            for (double e : {b.y0, b.y1})
                nearEdge = nearEdge || std::abs(y - e) < 5;
            if (x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1)
                expected = placed[k];
        }
        if (nearEdge)
            continue;
        ++checked;
        // expected stays null for a point outside all three boxes, so empty spots are tested as
        // well.
        EXPECT_EQ(doc.PickAt(2, F(x), F(y), false, false, false), expected) << x << " " << y;
    }
    // Guards against the edge filter leaving out so many points that the loop proves nothing.
    EXPECT_GT(checked, 100);
}

TEST_F(DocDisplay, AHiddenElementInAVisibleGroupIsNeverPicked) {
    DocMan doc;
    OPtr<Group> group(NewGroup());
    OPtr<Path> hidden(test::RectPath(0, 0, 100, 100));
    OPtr<Object> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(hidden.get(), fill.get());
    group->InsertElem(hidden.get(), kAppendIndex);
    doc.InsertElement(group.get(), Foreground(doc), kAppendIndex);
    // First the visible case: with the last argument true the pick answers the member inside the
    // group. This shows that the point does hit it, so the nulls below come from hiding.
    EXPECT_EQ(doc.PickAt(2, F(50), F(50), false, false, true), hidden.get());
    hidden->SetHidden(true);
    EXPECT_EQ(doc.PickAt(2, F(50), F(50), false, false, true), nullptr);
    // The group itself is not answered in place of its hidden member either.
    EXPECT_EQ(doc.PickAt(2, F(50), F(50), false, false, false), nullptr);
}

TEST_F(DocDisplay, PreferBelowReachesTheUnselectedElementBelow) {
    DocMan doc;
    OPtr<Object> fill(test::Fill(0, 0, 0, 65535));
    Path* bottom = PlaceRect(doc, Foreground(doc), 0, 0, 100, 100);
    Path* top = PlaceRect(doc, Foreground(doc), 0, 0, 100, 100);
    test::SetFill(bottom, fill.get());
    test::SetFill(top, fill.get());
    doc.SetSelectionElement(top, true);
    // Both squares cover the point and the upper one is selected. With the fourth argument true
    // the pick goes past it to the one below.
    EXPECT_EQ(doc.PickAt(2, F(50), F(50), true, false, false), bottom);
    doc.SetSelectionElement(bottom, true);
    // Nothing unselected lies below the bottom one: the first unselected met.
    EXPECT_EQ(doc.PickAt(2, F(50), F(50), true, false, false), top);
    // With no selection there is nothing to go below, so the flag makes no difference and the
    // topmost element is picked.
    doc.SetSelection(nullptr, true);
    EXPECT_EQ(doc.PickAt(2, F(50), F(50), true, false, false), top);
    EXPECT_EQ(doc.PickAt(2, F(50), F(50), false, false, false), top);
}

// --- Snapping

TEST_F(DocDisplay, AnAnchorExactlyTheToleranceAwaySnaps) {
    DocMan doc;
    OPtr<TestView> view = ActiveView(doc);
    PlaceRect(doc, Foreground(doc), 0, 0, 100, 100);
    struct Case {
        Fixed dx;
        bool snaps;
    };
    // The offsets are raw 16.16 values, so F(3) + 1 is 1/65536 too far. The tolerance itself still
    // snaps, on either side of the corner at (100, 100).
    for (const Case c : {Case{F(3), true}, Case{F(3) + 1, false}, Case{-F(3), true}, Case{-F(3) - 1, false}}) {
        FixedPoint p{F(100) + c.dx, F(100)};
        EXPECT_EQ(doc.GetOrderList()->SnapToAnchors(view.get(), F(3), &p), c.snaps) << c.dx;
        if (c.snaps) {
            EXPECT_EQ(p, (FixedPoint{F(100), F(100)}));
        }
    }
}

class SnapTest : public DocDisplay {
protected:
    void SetSwitch(DocMan& doc, const char* key, bool on) { doc.SetCurrent(key, MStringFromBool(on)); }
    // Writes the grid spacing into the header as a fraction, so 12 and 1 mean a step of 12.
    void Grid(DocMan& doc, double numerator, double denominator) {
        const TagValue n = TagValue::Fixed(F(numerator));
        const TagValue d = TagValue::Fixed(F(denominator));
        doc.GetHeader()->PutTag(tag::kHeaderFixK, &n);
        doc.GetHeader()->PutTag(tag::kHeaderFixL, &d);
    }
    // The sound hook is a lambda without captures, so it needs a list it can reach without one.
    // The list lasts from test to test and must be cleared before use.
    static std::vector<std::string>& Sounds() {
        static std::vector<std::string> sounds;
        return sounds;
    }
};

TEST_F(SnapTest, GridStepsOfTwelveWithHalvesAwayFromTheOrigin) {
    DocMan doc;
    OnePage(doc, 612, 792);
    Grid(doc, 12, 1);
    SetSwitch(doc, "SnapToGrid", true);
    struct Case {
        double in, out;
    };
    // Each value goes to the nearest multiple of 12 and halves go away from zero: 18 is 1.5 steps
    // and becomes 24, -6 is half a step and becomes -12, while -17.9 is just under 1.5 steps and
    // becomes -12.
    for (const Case c : {Case{17, 12}, Case{18, 24}, Case{6, 12}, Case{-6, -12}, Case{-17.9, -12}, Case{100, 96}}) {
        FixedPoint p{F(c.in), F(c.in)};
        EXPECT_EQ(doc.SnapPoint(&p, F(1), 0x4D), 1) << c.in;
        EXPECT_EQ(p.x, F(c.out)) << c.in;
        EXPECT_EQ(p.y, F(c.out)) << c.in;
    }
}

TEST_F(SnapTest, TheGridSwitchAndTheForcingFlag) {
    DocMan doc;
    OnePage(doc, 612, 792);
    Grid(doc, 12, 1);
    FixedPoint p{F(17), F(17)};
    // The grid is set but its switch is off, so the answer is 0 and the point stays. The next call
    // uses 0x60, which has the bit 0x20 that 0x4D lacks, and snaps all the same.
    EXPECT_EQ(doc.SnapPoint(&p, F(1), 0x4D), 0);
    EXPECT_EQ(p.x, F(17));
    EXPECT_EQ(doc.SnapPoint(&p, F(1), 0x60), 1);
    EXPECT_EQ(p.x, F(12));
}

TEST_F(SnapTest, BleedEdgesSnapFromOutsideThePage) {
    DocMan doc;
    OnePage(doc, 200, 300, 9);
    SetSwitch(doc, "SnapToGuides", true);
    struct Case {
        double x, y;
        double ex, ey;
        int kind;
    };
    // With a bleed of 9 the page of 200 by 300 has bleed edges at -9 and 209 across. The answer is
    // 3 for a snap in x, 2 for one in y and 0 for none. 202 still reaches 200, two units away, so
    // the F(1) passed in is not itself the limit.
    const Case cases[] = {
        {210, 150, 209, 150, 3},  // one point outside the far bleed edge
        {202, 150, 200, 150, 3},  // near the page's far edge
        {100, -10, 100, -9, 2},   // below the near bleed edge
        {100, 150, 100, 150, 0},  // nothing near
        {215, 150, 215, 150, 0},  // beyond bleed + distance
    };
    for (const Case& c : cases) {
        FixedPoint p{F(c.x), F(c.y)};
        EXPECT_EQ(doc.SnapPoint(&p, F(1), 0x42), c.kind) << c.x << " " << c.y;
        EXPECT_EQ(p.x, F(c.ex)) << c.x;
        EXPECT_EQ(p.y, F(c.ey)) << c.y;
    }
}

TEST_F(SnapTest, AGuideAndAnElementPointGiveKindFourAndTheSameGuideSoundsOnce) {
    DocMan doc;
    OnePage(doc, 612, 792);
    OPtr<TestView> view = ActiveView(doc);
    SetSwitch(doc, "SnapToGuides", true);
    SetSwitch(doc, "SnapToPoints", true);
    Layer* guides = test::AddLayer(doc, kLayerGuides | kLayerVisible);
    // A vertical guide at x = 300. kGuideNone in the other place says that the figure has no
    // horizontal position.
    OPtr<Element> vertical(NewGuideFigure(nullptr, FixedRect{0, 0, F(612), F(792)}, F(300), kGuideNone, F(16)));
    doc.InsertElement(vertical.get(), guides, kAppendIndex);
    PlaceRect(doc, Foreground(doc), 100, 100, 200, 200);
    Sounds().clear();
    // The hook replaces the platform's sound and just records the name.
    GetSnapFeedbackHooks().playSound = [](const char* name) { Sounds().push_back(name); };
    SetPrefByName("SnapSoundsEnabled", "Yes");
    // Guide alone.
    FixedPoint p{F(301), F(500)};
    EXPECT_EQ(doc.SnapPoint(&p, F(1), 0x4F), 3);
    EXPECT_EQ(p.x, F(300));
    // From the other side the point snaps to the same guide at 300. The sound is not repeated, so
    // the count stays at one.
    FixedPoint again{F(299), F(480)};
    EXPECT_EQ(doc.SnapPoint(&again, F(1), 0x0F), 3);
    EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "SnapVGuide"), 1);
    // A guide and an element point in one call.
    OPtr<Element> second(NewGuideFigure(nullptr, FixedRect{0, 0, F(612), F(792)}, F(200), kGuideNone, F(16)));
    doc.InsertElement(second.get(), guides, kAppendIndex);
    // The second guide is at x = 200 and the rectangle has a corner at (200, 200), so both are one
    // unit away. The answer is 4, and the sound is that of the point.
    FixedPoint both{F(201), F(201)};
    EXPECT_EQ(doc.SnapPoint(&both, F(1), 0x4F), 4);
    EXPECT_EQ(both, (FixedPoint{F(200), F(200)}));
    EXPECT_EQ(std::count(Sounds().begin(), Sounds().end(), "SnapPoint"), 1);
    // The preference is not part of the document, so it is switched off again for the tests that
    // follow.
    SetPrefByName("SnapSoundsEnabled", "No");
}

// Without a test hook the snap sound is the platform's application sound
// event: the program's own clip reaches the sound device (here a sink),
// once for two snaps to the same guide and again for another guide.
TEST_F(SnapTest, SnapSoundsArePlatformSoundEventsPlayedOncePerSnap) {
    // When the source directory is given, the resources are taken from there, so that the sound
    // clips can be found wherever the test is run.
    if (const char* source = std::getenv("IW_SOURCE_DIR"))
        ::setenv("IW_RESOURCES", (std::string(source) + "/resources").c_str(), 1);
    std::vector<std::string> heard;
    // The sink refers to the local list, so it has to be taken out again before the test returns.
    plat::setSoundSink([&heard](std::string_view event, const plat::SoundClip& clip) {
        EXPECT_GT(clip.frameCount(), 0u);
        heard.emplace_back(event);
    });
    DocMan doc;
    OnePage(doc, 612, 792);
    OPtr<TestView> view = ActiveView(doc);
    SetSwitch(doc, "SnapToGuides", true);
    Layer* guides = test::AddLayer(doc, kLayerGuides | kLayerVisible);
    for (double x : {300.0, 200.0}) {
        OPtr<Element> g(NewGuideFigure(nullptr, FixedRect{0, 0, F(612), F(792)}, F(x), kGuideNone, F(16)));
        doc.InsertElement(g.get(), guides, kAppendIndex);
    }
    OPtr<Element> horizontal(NewGuideFigure(nullptr, FixedRect{0, 0, F(612), F(792)}, kGuideNone, F(400), F(16)));
    doc.InsertElement(horizontal.get(), guides, kAppendIndex);
    // Sounds off: nothing is heard.
    FixedPoint quiet{F(301), F(500)};
    EXPECT_EQ(doc.SnapPoint(&quiet, F(1), 0x4F), 3);
    EXPECT_TRUE(heard.empty());
    SetPrefByName("SnapSoundsEnabled", "Yes");
    const struct {
        double x, y;
        int32_t flags, kind;
    } steps[] = {{301, 500, 0x4F, 3}, {299, 480, 0x0F, 3}, {201, 500, 0x0F, 3}, {100, 401, 0x0F, 2},
                 {100, 399, 0x07, 2}};
    for (const auto& step : steps) {
        FixedPoint p{F(step.x), F(step.y)};
        EXPECT_EQ(doc.SnapPoint(&p, F(1), step.flags), step.kind) << step.x;
    }
    // Five snaps give three sounds. The second and the fifth step meet the guide of the step
    // before and are silent. The first one sounds although the quiet snap had already used the
    // guide at 300.
    EXPECT_EQ(heard, (std::vector<std::string>{"SnapVGuide", "SnapVGuide", "SnapHGuide"}));
    SetPrefByName("SnapSoundsEnabled", "No");
    plat::setSoundSink({});
    ::unsetenv("IW_RESOURCES");
}

TEST_F(SnapTest, SettingsMarkTheDocumentAsTheyShould) {
    DocMan doc;
    // Gives a clean starting point, so that IsModified below answers for the settings alone.
    // Clearing the current colour leaves the document clean, the grid switch does not.
    doc.MarkSaved();
    EXPECT_FALSE(doc.IsModified());
    doc.SetCurrent("CurrentColor", nullptr);
    EXPECT_FALSE(doc.IsModified());
    SetSwitch(doc, "SnapToGrid", true);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetSnapSwitches() & 0x2, 0x2);
    SetSwitch(doc, "SnapToGrid", false);
    EXPECT_EQ(doc.GetSnapSwitches() & 0x2, 0);
    // View flags: the document default does not mark, a view's does.
    doc.MarkSaved();
    // A null view stands for the document's default flags. Setting one there is remembered but is
    // no change to the document.
    doc.SetViewFlag(nullptr, 1, true);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.GetViewFlag(nullptr, 1));
    EXPECT_FALSE(doc.GetViewFlag(nullptr, 5));
    OPtr<TestView> view(NewObject<TestView>());
    doc.SetViewFlag(view.get(), 0, true);
    EXPECT_TRUE(doc.IsModified());
    // Flag 0 of a view is kept on the view itself, as a board flag under this key.
    EXPECT_TRUE(view->GetBoardFlag("ViewKeylineFlag"));
    doc.ToggleViewFlag(view.get(), 0);
    EXPECT_FALSE(doc.GetViewFlag(view.get(), 0));
}

TEST_F(SnapTest, PrintAreaPairsWithoutRecordReadMinusOne) {
    DocMan doc;
    FixedPoint pair{F(5), F(5)};
    doc.AccessPrintAreaPairB(&pair, true);
    EXPECT_EQ(pair, (FixedPoint{-F(1), -F(1)}));
    FixedPoint write{F(7), F(8)};
    doc.AccessPrintAreaPairA(&write, false);  // no record: nothing
    EXPECT_EQ(doc.GetDocPropValue("PrintAreaInfo"), nullptr);
    FixedRect area{0, 0, F(100), F(100)};
    // Writing an area creates the record, which the write to pair A above did not. From here on
    // the pairs have a place to be stored.
    doc.GetPrintArea(&area, false);
    doc.AccessPrintAreaPairC(&write, false);
    FixedPoint read;
    doc.AccessPrintAreaPairC(&read, true);
    EXPECT_EQ(read, write);
    doc.AccessPrintAreaPairA(&read, true);
    // Pair A is still unset: its earlier write came before there was a record and was dropped, not
    // kept for later.
    EXPECT_EQ(read, (FixedPoint{-F(1), -F(1)}));
}

// Activating a document with the print-area tool active and a print area
// set empties the selection; the stored area is shown again (its frame
// grown by 20 points goes to the redraw area) whatever the tool.
TEST_F(SnapTest, ActivationLetsThePrintAreaTakeOverFromTheSelection) {
    // The selection gives way only when the print-area tool is active and the area has both width
    // and height. Each of the other cases breaks one of these conditions.
    struct Case {
        const char* what;
        bool tool;
        bool hasArea;
        FixedRect area;
        bool deselects;
    } cases[] = {
        {"tool and area", true, true, {F(10), F(20), F(110), F(220)}, true},
        {"tool, no area", true, false, {}, false},
        {"tool, area without width", true, true, {F(10), F(20), F(10), F(220)}, false},
        {"tool, area without height", true, true, {F(10), F(220), F(110), F(220)}, false},
        {"area, other tool", false, true, {F(10), F(20), F(110), F(220)}, false},
    };
    // The tools are made outside the loop, so they outlive each document that has one of them as
    // its active tool.
    OPtr<Tool> printTool(new ToolStandIn(classid::kPrintAreaTool, "PrintAreaTool"));
    OPtr<Tool> otherTool(new ToolStandIn(classid::kHandleTool, "HandleTool"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocMan doc;
        PlaceRect(doc, Foreground(doc), 300, 300, 340, 340);
        PlaceRect(doc, Foreground(doc), 400, 300, 440, 340);
        doc.SelectAllOrNone(true);
        ASSERT_EQ(doc.GetSelection()->Count(), 2);
        if (c.hasArea) {
            FixedRect area = c.area;
            doc.GetPrintArea(&area, false);
        }
        doc.SetValue("ActiveTool", c.tool ? printTool.get() : otherTool.get());
        ASSERT_EQ(doc.PrintAreaToolActive(), c.tool);
        // Placing and selecting have left changes behind. They are cleared so that the redraw area
        // shows only what Activate adds.
        doc.GetOrderList()->ClearBounds();
        doc.Activate();
        // The document may have no selection list at all, which counts as zero selected.
        EXPECT_EQ(doc.GetSelection() ? doc.GetSelection()->Count() : 0, c.deselects ? 0 : 2);
        const std::vector<FixedRect> redraw = doc.GetOrderList()->GetRedrawArea();
        const FixedRect grown{c.area.x0 - F(20), c.area.y0 - F(20), c.area.x1 + F(20), c.area.y1 + F(20)};
        if (c.hasArea) {
            EXPECT_TRUE(Covered(redraw, grown)) << "the area is shown again";
        }
        doc.Deactivate();
        doc.SetValue("ActiveTool", nullptr);
    }
    // The documents of the loop are gone by now, so none of them may stay the current one.
    SetCurrentDocMan(nullptr);
}

// The record under "PrintAreaInfo" is a 44-byte data object: the area, the
// length 44 and three points, 16.16 little-endian, unset points -1.0.
TEST_F(SnapTest, ThePrintAreaRecordIsTheFortyFourByteLayout) {
    DocMan doc;
    FixedRect area{F(1.5), F(2), F(100), F(200)};
    doc.GetPrintArea(&area, false);
    FixedPoint third{F(7), -F(8)};
    doc.AccessPrintAreaPairC(&third, false);
    auto* data = ObjectCast<Data>(doc.GetDocPropValue("PrintAreaInfo"));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetByteCount(), 44);
    uint8_t bytes[44];
    data->ReadBytes(0, 44, bytes);
    // Sixteen bytes of area, four of length and three points of eight make 44. For example 1.5 is
    // 0x00018000 and is stored as 00 80 01 00, and -8 is 0xFFF80000, stored as 00 00 F8 FF.
    const std::vector<uint8_t> want = {
        0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00,  // area
        0x2C, 0x00, 0x00, 0x00,                                                                          // 44
        0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,                                                  // first
        0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,                                                  // second
        0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0xF8, 0xFF};                                                 // third
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 44), want);
    FixedRect read{};
    doc.GetPrintArea(&read, true);
    auto same = [](const FixedRect& a, const FixedRect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    EXPECT_TRUE(same(read, area));
    // A record that is too short, or not a data object, counts as none.
    OPtr<Data> small(NewData(40));
    // The 40 bytes begin with a valid area, yet the record is turned down as a whole: the area
    // reads as all zero and the pairs as -1.
    small->WriteBytes(0, 40, bytes);
    doc.SetDocPropValue("PrintAreaInfo", small.get());
    doc.GetPrintArea(&read, true);
    EXPECT_TRUE(same(read, FixedRect{}));
    FixedPoint pair{};
    doc.AccessPrintAreaPairC(&pair, true);
    EXPECT_EQ(pair, (FixedPoint{-F(1), -F(1)}));
    OPtr<MString> text(NewMString("1 2 3 4"));
    doc.SetDocPropValue("PrintAreaInfo", text.get());
    doc.GetPrintArea(&read, true);
    EXPECT_TRUE(same(read, FixedRect{}));
}

TEST_F(SnapTest, PerspectiveGridsAreMadeOnFirstUseAndShown) {
    DocMan doc;
    EXPECT_EQ(doc.AccessBlock()->GetPerspectiveGridList(), nullptr);
    // Asking for the active grid does not create one. The list and its first grid appear when the
    // grid is shown.
    EXPECT_EQ(doc.GetActivePerspectiveGrid(), nullptr);
    doc.ShowPerspectiveGrid(true);
    EXPECT_TRUE(doc.PerspectiveGridShown());
    PerspectiveGrid* grid = doc.GetActivePerspectiveGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(doc.AccessBlock()->GetPerspectiveGridList()->Count(), 1);
    // 62259 / 65536 is about 0.95, which puts the point near 581.4 on a width of 612.
    EXPECT_EQ(grid->vp2x, FixedMul(F(612), 62259));
    // Painting draws it over the layers.
    const FixedRect rects[1] = {{0, 0, F(612), F(792)}};
    DrawInfo info;
    info.updateRects = rects;
    info.updateRectCount = 1;
    doc.GetOrderList()->PaintAll(nullptr, &doc, rects[0], info, false);
    EXPECT_GE(port.Count("rgb 54570 58905 56865"), 1);
    // Painting filled a cache of grid lines that is not tied to the document, so it is freed here.
    FreeGridLineCache();
}

// --- Selection operations

TEST_F(DocDisplay, ReplaceSelectionModes) {
    DocMan doc;
    Path* a = PlaceRect(doc, Foreground(doc), 0, 0, 10, 10);
    Path* b = PlaceRect(doc, Foreground(doc), 20, 0, 30, 10);
    Path* c = PlaceRect(doc, Foreground(doc), 40, 0, 50, 10);
    OPtr<MList> ab(NewMList(classid::kElement));
    ab->Append(a);
    ab->Append(b);
    // Mode 0 replaces the selection, 1 adds to it and 2 takes out. Here a and b are set, removed
    // and set again, c makes three, and taking out a leaves two.
    doc.ReplaceSelection(ab.get(), 0);
    EXPECT_EQ(doc.GetSelection()->Count(), 2);
    doc.ReplaceSelection(ab.get(), 2);
    EXPECT_EQ(doc.GetSelection()->Count(), 0);
    doc.ReplaceSelection(ab.get(), 0);
    OPtr<MList> justC(NewMList(classid::kElement));
    justC->Append(c);
    doc.ReplaceSelection(justC.get(), 1);
    EXPECT_EQ(doc.GetSelection()->Count(), 3);
    OPtr<MList> justA(NewMList(classid::kElement));
    justA->Append(a);
    doc.ReplaceSelection(justA.get(), 2);
    EXPECT_EQ(doc.GetSelection()->Count(), 2);
    EXPECT_LT(doc.GetSelection()->IndexOf(a), 0);
}

TEST_F(DocDisplay, HidingThenShowingSelectsExactlyWhatReappears) {
    DocMan doc;
    Path* a = PlaceRect(doc, Foreground(doc), 0, 0, 10, 10);
    Path* b = PlaceRect(doc, Foreground(doc), 20, 0, 30, 10);
    Path* c = PlaceRect(doc, Foreground(doc), 40, 0, 50, 10);
    OPtr<MList> ab(NewMList(classid::kElement));
    ab->Append(a);
    ab->Append(b);
    doc.ReplaceSelection(ab.get(), 0);
    doc.HideSelection();
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(b->IsHidden());
    EXPECT_FALSE(c->IsHidden());
    EXPECT_EQ(doc.GetSelection()->Count(), 0);
    EXPECT_TRUE(doc.HasHiddenElements());
    // c is selected before the hidden elements come back. ShowHiddenElements must drop it, so the
    // count of two below stands for a and b alone.
    doc.SetSelectionElement(c, true);
    doc.ShowHiddenElements();
    EXPECT_FALSE(a->IsHidden());
    EXPECT_FALSE(doc.HasHiddenElements());
    ASSERT_EQ(doc.GetSelection()->Count(), 2);
    EXPECT_GE(doc.GetSelection()->IndexOf(a), 0);
    EXPECT_GE(doc.GetSelection()->IndexOf(b), 0);
}

TEST_F(DocDisplay, SelectingAClipGroupsMembersLeavesTheClipPath) {
    DocMan doc;
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> clipPath(test::RectPath(0, 0, 100, 100));
    OPtr<Path> m1(test::RectPath(10, 10, 20, 20));
    OPtr<Path> m2(test::RectPath(30, 30, 40, 40));
    clip->InsertElem(clipPath.get(), kAppendIndex);
    clip->InsertElem(m1.get(), kAppendIndex);
    clip->InsertElem(m2.get(), kAppendIndex);
    doc.InsertElement(clip.get(), Foreground(doc), kAppendIndex);
    doc.SetSelectionElement(clip.get(), true);
    // The clip group is replaced in the selection by its members, except element 0, which is the
    // clip path.
    doc.SelectGroupMembers();
    List* sel = doc.GetSelection();
    ASSERT_EQ(sel->Count(), 2);
    EXPECT_GE(sel->IndexOf(m1.get()), 0);
    EXPECT_GE(sel->IndexOf(m2.get()), 0);
}

// --- Page contents and the guides layer

TEST_F(DocDisplay, PageContentBoundsRoundOutAndStayOnThePage) {
    OPtr<IWDocHeader> header(NewIWDocHeader());
    auto* block = ObjectCast<Block>(header->GetBlock());
    ASSERT_NE(block, nullptr);
    Object* page = header->GetPageList()->At(0);
    const FixedRect r = PageGetRect(page);
    OPtr<Layer> held(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    block->GetLayerList()->Append(held.get());
    Layer* layer = held.get();
    // The page's corner is turned from 16.16 into plain units, as RectPath takes doubles.
    const double x = r.x0 / 65536.0, y = r.y0 / 65536.0;
    OPtr<Path> inside(test::RectPath(x + 10.3, y + 20.5, x + 50.6, y + 60.2));
    layer->InsertElem(inside.get(), kAppendIndex);
    FixedRect out;
    PageContentBounds(header.get(), nullptr, &out);
    // The near edges round down and the far edges up, so that the content is never cut: 10.3 to
    // 50.6 becomes 10 to 51, and 20.5 to 60.2 becomes 20 to 61.
    EXPECT_EQ(out.x0, FixedRoundWhole(r.x0) + F(10));
    EXPECT_EQ(out.y0, r.y0 + F(20));
    EXPECT_EQ(out.x1, r.x0 + F(51));
    EXPECT_EQ(out.y1, r.y0 + F(61));
    // The first path has to go, or it would still give the page content and hide the result for
    // the one lying off the page.
    layer->RemoveElem(inside.get());
    OPtr<Path> away(test::RectPath(x - 500, y - 500, x - 400, y - 400));
    layer->InsertElem(away.get(), kAppendIndex);
    PageContentBounds(header.get(), page, &out);
    // With nothing on the page the rectangle comes back inside out, x0 at 32767 and x1 at -32767.
    // Callers can tell this from a real box, and joining it with one leaves that one.
    EXPECT_EQ(out.x0, F(32767));
    EXPECT_EQ(out.x1, -F(32767));
}

TEST_F(DocDisplay, ShowingTheGuidesLayerRedrawsEachGuideGrownByAPoint) {
    DocMan doc;
    Layer* guides = test::AddLayer(doc, kLayerGuides | kLayerVisible | kLayerForeground);
    OPtr<Element> figure(NewGuideFigure(nullptr, FixedRect{0, 0, F(612), F(792)}, F(300), kGuideNone, F(16)));
    doc.InsertElement(figure.get(), guides, kAppendIndex);
    doc.GetOrderList()->ClearBounds();
    // The layer was visible, so this hides it. The place of the guide must be redrawn in that case
    // too, or its line would stay on the screen.
    guides->ToggleVisible(&doc);
    EXPECT_FALSE(guides->IsVisible());
    FixedRect box;
    figure->GetBBox(5, &box);
    const std::vector<FixedRect> area = doc.GetOrderList()->GetRedrawArea();
    ASSERT_FALSE(area.empty());
    EXPECT_TRUE(Covered(area, FixedRect{box.x0 - F(1), box.y0 - F(1), box.x1 + F(1), box.y1 + F(1)}));
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// The side effects of the document settings: the units go into the header
// (code, grid; a user-defined unit keeps its handler), the constrain angle
// of the current document becomes the constrain rotation, and a graphic
// style becomes the parent of the document's property list, which gives up
// its own values of the style's keys.
class SettingsTest : public SnapTest {};

TEST_F(SettingsTest, UnitsGoIntoTheHeaderAndAUserUnitKeepsItsHandler) {
    DocMan doc;
    OPtr<UnitHandler> inches(NewUnitHandler());
    inches->SetUnits(1);
    doc.MarkSaved();
    doc.SetCurrent("Units", inches.get());
    EXPECT_TRUE(doc.IsModified());
    // The header keeps the unit code in the field colourMode: 1 for the handler set above, 8 for a
    // user-defined unit.
    EXPECT_EQ(doc.GetHeader()->colourMode, 1);
    Fixed num = 0, den = 0;
    doc.GetGridSpacing(&num, &den);
    int32_t n = 0, d = 0;
    inches->GetGrid(&n, &d);
    EXPECT_EQ(num, F(n));
    EXPECT_EQ(den, F(d));
    // The unit code is enough for a built-in unit, so no handler is stored in the header.
    EXPECT_EQ(doc.GetHeader()->GetColourProfile(), nullptr);
    // A user-defined unit: the header keeps a copy of the handler.
    OPtr<UnitHandler> custom(NewUnitHandler());
    CustomUnit unit;
    unit.num = F(2);
    unit.den = F(1);
    unit.base = 0;
    custom->SetCustomUnit(unit);
    custom->SetGrid(5, 1);
    doc.SetCurrent("Units", custom.get());
    EXPECT_EQ(doc.GetHeader()->colourMode, 8);
    // The handler of a user-defined unit is read back through GetColourProfile. It must be another
    // object than the one passed in, so that later changes to that one do not reach the document.
    auto* kept = ObjectCast<UnitHandler>(doc.GetHeader()->GetColourProfile());
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, custom.get()) << "a copy";
    EXPECT_EQ(kept->GetUnits(), 8);
    doc.GetGridSpacing(&num, &den);
    EXPECT_EQ(num, F(5));
    EXPECT_EQ(den, F(1));
}

TEST_F(SettingsTest, TheCurrentDocumentsConstrainAngleRotatesTheConstraint) {
    DocMan a, b;
    // The constrain rotation is shared by all documents. It starts from 0 here, which gives the
    // identity matrix, and is put back at the end.
    SetConstrainRotation(0);
    SetCurrentDocMan(&a);
    OPtr<MString> thirty(NewMString("30")), ninety(NewMString("90"));
    b.SetCurrent("ConstrainAngle", thirty.get());
    EXPECT_TRUE(MtxEqual(GetConstrainRotation(), kIdentityMatrix)) << "not the current document";
    a.SetCurrent("ConstrainAngle", ninety.get());
    // Turning (1, 0) by 90 degrees must give (0, 1) or (0, -1). Only the size of y is checked, so
    // either direction of turning passes.
    const FixedPoint p = MtxTransformDelta(GetConstrainRotation(), F(1), 0);
    EXPECT_NEAR(FixedToDouble(p.x), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(FixedToDouble(p.y)), 1.0, 1e-4);
    // Activating the other document takes its angle.
    b.Activate();
    const FixedPoint q = MtxTransformDelta(GetConstrainRotation(), F(1), 0);
    // The 30 set on b while it was not current was stored and takes effect now: cos(30 degrees) is
    // about 0.866.
    EXPECT_NEAR(FixedToDouble(q.x), std::cos(M_PI / 6), 1e-4);
    b.Deactivate();
    SetCurrentDocMan(nullptr);
    SetConstrainRotation(0);
}

TEST_F(SettingsTest, AGraphicStyleBecomesTheParentAndTakesOverItsKeys) {
    DocMan doc;
    Block* block = doc.AccessBlock();
    PropLst* list = block->GetAttrList();
    ASSERT_NE(list, nullptr);
    // This key is in both the document's list and the style. The other one is only in the
    // document's list and shows that keys the style lacks are kept.
    MName* opacity = MNameIntern("SettingsTestKey");
    MName* other = MNameIntern("SettingsTestOther");
    OPtr<MString> mine(NewMString("mine")), theirs(NewMString("theirs")), kept(NewMString("kept"));
    OPtr<MString> styleName(NewMString("Style 1"));
    list->Put(opacity, mine.get());
    list->Put(other, kept.get());
    OPtr<StylePropLst> style(NewStylePropLst(styleName.get()));
    style->Put(opacity, theirs.get());
    doc.SetCurrent("CurrentStyle", style.get());
    EXPECT_EQ(list->GetParent(), style.get());
    Object* own = nullptr;
    // FindOwn looks at the list's own entries and Get goes on to the parent. The key is therefore
    // gone from the list, but its value is now answered by the style.
    EXPECT_FALSE(list->FindOwn(opacity, &own)) << "the style's key is given up";
    EXPECT_EQ(list->Get(opacity), theirs.get());
    EXPECT_TRUE(list->FindOwn(other, &own));
    EXPECT_EQ(own, kept.get());
}

}  // namespace
}  // namespace iw
