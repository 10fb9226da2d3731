// Dragging toolbars and controls, offscreen: plat's drag runs with a driver
// that moves the pointer, presses Esc or drops on a window while the drag is
// on, and Qt's own QMimeData of the drag is read back byte for byte. The
// drag frame's outline and cursors, toolbars docking or floating where the
// drag ends (the 8-pixel probes), toolbars as targets of toolbars and of
// controls (move, copy with the clone hook, deletion, separators).
#include <gtest/gtest.h>

#include <QMimeData>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

#include "panel-library/DragWindow.h"
#include "panel_support.h"
#include "platform/dnd.h"

namespace tbdragtest {
namespace {

using Bar = iw::CControlBar;
using iw::CDragWindow;
using iw::CToolBar;

// The bytes Qt's QMimeData of the drag carries for a registered format.
std::vector<uint8_t> MimeBytes(const QMimeData* mime, const std::string& name) {
    // Formats are matched by the end of their name, so whatever prefix the registered name has in
    // Qt's list does not matter. The first match wins.
    for (const QString& f : mime->formats())
        if (f.endsWith(QString::fromStdString(name))) {
            QByteArray b = mime->data(f);
            return std::vector<uint8_t>(b.begin(), b.end());
        }
    // A format the drag does not carry gives an empty vector rather than a failure, so the tests
    // assert the size before they take iterators into the bytes.
    return {};
}

// Reads the first four bytes, lowest first: {0x78, 0x56, 0x34, 0x12} gives 0x12345678. Each byte
// is widened before its shift, so the top one never lands in the sign bit of an int. Fewer than
// four bytes give 0, which a caller can't tell from a real zero.
uint32_t Le32(const std::vector<uint8_t>& b) {
    return b.size() < 4 ? 0 : uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Drag data carrying a control ("CF_HWND") as the drag frame makes it.
class ControlData : public plat::DragData {
public:
    explicit ControlData(plat::WindowId w) : w_(w) {}
    std::vector<uint32_t> formats() const override { return {CDragWindow::WindowFormat()}; }
    bool has(uint32_t f) const override { return f == CDragWindow::WindowFormat(); }
    bool get(uint32_t f, std::vector<uint8_t>& d) const override {
        // Another format is refused before d is touched, so the caller's buffer keeps its old
        // content when this returns false.
        if (!has(f))
            return false;
        // Lowest byte first, the order Le32 reads back. A window 0x01020304 becomes {4, 3, 2, 1};
        // just the low 32 bits of the id travel.
        d = {uint8_t(w_), uint8_t(w_ >> 8), uint8_t(w_ >> 16), uint8_t(w_ >> 24)};
        return true;
    }

private:
    plat::WindowId w_;
};

// Stands in for a toolbar drag when a test calls DragEnter or Drop directly. It has the layout
// that AFloatingToolBarReleasedAwayFromBarsMovesItsContainer checks on a real drag: 156 bytes, the
// toolbar's window in the first four and zeros after it.
class ToolBarData : public plat::DragData {
public:
    explicit ToolBarData(plat::WindowId w) : w_(w) {}
    std::vector<uint32_t> formats() const override { return {CToolBar::ToolBarFormat()}; }
    bool has(uint32_t f) const override { return f == CToolBar::ToolBarFormat(); }
    bool get(uint32_t f, std::vector<uint8_t>& d) const override {
        if (!has(f))
            return false;
        // assign replaces the old content and zeroes the whole block, so the loop below only has
        // to write the id.
        d.assign(156, 0);
        for (int i = 0; i < 4; ++i)
            d[size_t(i)] = uint8_t(w_ >> (8 * i));
        return true;
    }

private:
    plat::WindowId w_;
};

// Pairs of source and clone, in the order the hook ran. This is a global because the hook travels
// as a plain function pointer in a window property, so it can't capture a test's locals.
std::vector<std::pair<plat::WindowId, plat::WindowId>> g_cloned;
void RecordClone(plat::WindowId source, plat::WindowId clone) { g_cloned.emplace_back(source, clone); }

// Gives each test a 900 by 600 popup frame as parent for toolbars and loose buttons. The drag
// tests install a driver that runs while the drag is on, so they must set it, and the pointer,
// before the call that starts the drag.
class ToolBarDrag : public kuitest::PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        plat::WindowClass cls;
        cls.name = "ToolBarDragFrame";
        cls.proc = [](plat::Event& e) -> intptr_t { return plat::defaultProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "ToolBarDragFrame";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {0, 0, 900, 600};
        frame_ = plat::create(spec);
        // The global outlives a test, so pairs recorded by an earlier one would otherwise spoil
        // the count.
        g_cloned.clear();
    }
    void TearDown() override {
        // The drivers capture a test's locals by reference, and those are gone by now. The driver
        // is dropped first so that nothing below can run it.
        plat::testing::setDragDriver(nullptr);
        plat::testing::setAsyncKey(plat::VK_MENU, false);
        // Takes the front anew on every pass instead of iterating, because deleting a toolbar
        // changes the registry. The loop ends only if the destructor takes the toolbar out of it.
        // It runs before the base fixture's own teardown.
        while (!CToolBar::Registry().empty())
            delete CToolBar::Registry().front();
        PanelFixture::TearDown();
    }
    // A floating toolbar of n buttons 700, 701, ... (or the ids given).
    CToolBar* Make(std::vector<uint32_t> ids) {
        // Counts the buttons handed out so far. The callback makes one button per call and answers
        // 1, then answers 0 once the ids are used up; an empty list gives a toolbar with no
        // buttons.
        size_t made = 0;
        plat::WindowId w = CToolBar::CreateDynamicToolBar(
            frame_, "T",
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                if (made >= ids.size())
                    return 0;
                plat::CreateSpec spec;
                spec.cls = "Button";
                spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
                spec.parent = toolbar;
                spec.rect = {0, 0, CToolBar::ToolbarWidth(), CToolBar::ToolbarHeight()};
                spec.id = ids[made++];
                *control = plat::create(spec);
                return 1;
            },
            nullptr);
        // EXPECT records the failure but goes on, so the pointer is still tested below and the
        // caller may get null.
        EXPECT_NE(w, 0u);
        CToolBar* t = CToolBar::GetObjectPtr(w);
        if (t)
            plat::show(t->GetHandle(), plat::SW_SHOWNA);
        return t;
    }
    // Compares the low 16 bits of the control's id, as Ids does. The first match in child order is
    // returned, so with a duplicate id the later control is not found; 0 means there is none.
    static plat::WindowId Find(CToolBar* t, uint16_t id) {
        for (plat::WindowId c : t->Children())
            if (uint16_t(plat::windowLong(c, plat::GWL_ID)) == id)
                return c;
        return 0;
    }
    // Keeps the order of Children(), so comparing the list checks where a control was inserted as
    // well as whether it is there.
    static std::vector<uint16_t> Ids(CToolBar* t) {
        std::vector<uint16_t> out;
        for (plat::WindowId c : t->Children())
            out.push_back(uint16_t(plat::windowLong(c, plat::GWL_ID)));
        return out;
    }
    // Docks without a drag. The toolbar is measured in the layout that fits the bar's direction,
    // and only the size is used: a rectangle {50, 60, 130, 90} becomes the cell {0, 0, 80, 30}.
    void Dock(CToolBar* t, Bar::SNAP_SIDE side) {
        Bar* bar = Bar::GetControlBar(side);
        plat::Rect r;
        t->GetRect(r, bar->IsHorizontal() ? CToolBar::DOCKED_HORIZONTAL : CToolBar::DOCKED_VERTICAL);
        plat::Rect cell{0, 0, r.width(), r.height()};
        bar->InsertToolBar(*t, &cell, 1);
        bar->Update();
    }
    // Presses the control with the left button (Alt held: a control drag).
    static void Press(plat::WindowId control) {
        // Alt must be down while the message is handled, since that makes the press a control
        // drag. The drag runs inside send, so its results can be checked as soon as Press returns.
        // Alt is let go afterwards so that later steps don't see it.
        plat::testing::setAsyncKey(plat::VK_MENU, true);
        plat::send(control, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
        plat::testing::setAsyncKey(plat::VK_MENU, false);
    }
    // The middle in screen coordinates, as setPointer and moveDragPointer take them. Halves are
    // cut off: edges 10 and 35 give 22.
    static plat::Point Centre(plat::WindowId w) {
        plat::Rect r = plat::windowRect(w);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    plat::WindowId frame_ = 0;
};

// ---- the drag frame ----

TEST_F(ToolBarDrag, TheFrameOutlineFollowsThePointerAndEscCancelsErasingIt) {
    CToolBar* a = Make({700, 701});
    plat::WindowId button = Find(a, 701);
    const plat::Rect start = plat::windowRect(button);
    plat::testing::setPointer(Centre(button));
    std::vector<plat::Rect> during;
    std::vector<plat::CursorId> cursors;
    std::vector<uint8_t> carried;
    // The driver is called from within DoDrag, so these captured locals are filled by the time
    // DoDrag returns. What exists only during the drag, such as the shown frames, has to be copied
    // here.
    plat::testing::setDragDriver([&](const QMimeData* mime) {
        cursors = plat::testing::dragCursors();
        carried = MimeBytes(mime, "CF_HWND");
        plat::Point p = Centre(button);
        // The pointer started at the button's centre, so moving it 40 right and 25 down must shift
        // the outline by just as much.
        plat::testing::moveDragPointer({p.x + 40, p.y + 25});
        during = CDragWindow::ShownFrames();
        plat::testing::cancelDrag();
    });
    CDragWindow frame;
    EXPECT_EQ(frame.DoDrag(button, 3), 0x2000000);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0], (plat::Rect{start.left + 40, start.top + 25, start.right + 40, start.bottom + 25}));
    EXPECT_TRUE(CDragWindow::ShownFrames().empty()) << "the outline is erased";
    // The same order as effects 0, 1 and 2 in the feedback test below: 102 for none, 101 for copy,
    // 100 for move.
    EXPECT_EQ(cursors, (std::vector<plat::CursorId>{iw::LibraryCursor(102), iw::LibraryCursor(101),
                                                     iw::LibraryCursor(100)}));
    EXPECT_NE(iw::LibraryCursor(100), 0u);
    // Qt's own data of the drag: the control's window, four bytes.
    ASSERT_EQ(carried.size(), 4u);
    EXPECT_EQ(Le32(carried), uint32_t(button));
    EXPECT_EQ(plat::prop(button, CDragWindow::kTagProperty), 0) << "the tag lives only during the drag";
}

TEST_F(ToolBarDrag, ADeadWindowEndsTheDragBeforeAnythingIsDrawn) {
    bool ran = false;
    plat::testing::setDragDriver([&](const QMimeData*) { ran = true; });
    CDragWindow frame;
    EXPECT_EQ(frame.DoDrag(plat::WindowId(0x7FFF0001u), 3), 0);
    EXPECT_EQ(frame.DoDrag(static_cast<iw::AWindow*>(nullptr), 3), 0);
    // The driver is called once a drag is under way, so a flag still false shows that both calls
    // returned before that point.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(CDragWindow::ShownFrames().empty());
}

TEST_F(ToolBarDrag, AnObjectDragCarriesTheObjectCheckedAgainstItsWindow) {
    CToolBar* a = Make({700});
    std::vector<uint8_t> carried;
    iw::AWindow* back = nullptr;
    plat::testing::setDragDriver([&](const QMimeData* mime) {
        carried = MimeBytes(mime, "CF_AWINDOW");
        // A target of this program reads the object back.
        class Data : public plat::DragData {
        public:
            explicit Data(std::vector<uint8_t> b) : b_(std::move(b)) {}
            std::vector<uint32_t> formats() const override { return {CDragWindow::ObjectFormat()}; }
            bool has(uint32_t f) const override { return f == CDragWindow::ObjectFormat(); }
            bool get(uint32_t, std::vector<uint8_t>& d) const override {
                d = b_;
                return true;
            }
            std::vector<uint8_t> b_;
        } data(carried);
        // The object is read from the very bytes the drag carried, and while the drag is still on,
        // so the check against its window is made on live data.
        back = CDragWindow::GetAWindowFromDropObject(data);
        plat::testing::cancelDrag();
    });
    CDragWindow frame;
    EXPECT_EQ(frame.DoDrag(static_cast<iw::AWindow*>(a), 2), 0x2000000);
    // Asserted, not just expected: the iterators at 8 and 12 below would run past the end of a
    // shorter vector.
    ASSERT_EQ(carried.size(), 16u);
    EXPECT_EQ(back, a);
    // The window lies in bytes 8 to 11, so this checks the second half of the data apart from the
    // object that was read back.
    EXPECT_EQ(Le32({carried.begin() + 8, carried.begin() + 12}), uint32_t(a->GetHandle()));
}

TEST_F(ToolBarDrag, CursorsFollowTheEffectAndCtrlOverAToolBarCopies) {
    CToolBar* a = Make({700, 701});
    CToolBar* b = Make({710});
    plat::WindowId button = Find(a, 700);
    // The effects a toolbar answers for a dragged control.
    ControlData data(button);
    EXPECT_EQ(b->DragEnter(data, plat::MK_CONTROL, {2, 2}), 1u);
    // Ctrl was down on entering and is up now, so the answer changes from copy to move. The effect
    // comes from the keys of the current call, not from those at DragEnter.
    EXPECT_EQ(b->DragOver(0, {2, 2}), 2u);
    b->DragLeave();
    EXPECT_EQ(b->DragEnter(ControlData(0), 0, {2, 2}), 0u) << "no control, refused";
    // The source's cursor per effect.
    plat::testing::setPointer(Centre(button));
    std::vector<plat::CursorId> seen;
    plat::testing::setDragDriver([&](const QMimeData*) {
        // None, copy, move, and one more value that has no cursor of its own and must get the move
        // cursor.
        for (uint32_t effect : {0u, 1u, 2u, 0x40u}) {
            CDragWindow::_Source_FeedBack(button, effect);
            seen.push_back(CDragWindow::LastCursor());
        }
        plat::testing::cancelDrag();
    });
    CDragWindow frame;
    frame.DoDrag(button, 3);
    EXPECT_EQ(seen, (std::vector<plat::CursorId>{iw::LibraryCursor(102), iw::LibraryCursor(101),
                                                  iw::LibraryCursor(100), iw::LibraryCursor(100)}));
    EXPECT_EQ(plat::cursor(), iw::LibraryCursor(100));
}

// ---- controls ----

TEST_F(ToolBarDrag, AControlDroppedOnAnotherToolBarMovesAndLeavesNoOutline) {
    CToolBar* a = Make({700, 701, 702});
    CToolBar* b = Make({710, 711});
    plat::WindowId moving = Find(a, 701);
    plat::testing::setPointer(Centre(moving));
    uint32_t taken = 0;
    std::vector<plat::Rect> after;
    plat::testing::setDragDriver([&](const QMimeData* mime) {
        // Aims 2 pixels right of the last button at half its height, so the control should go to
        // the end. The target takes client coordinates, hence the conversion from the screen.
        const plat::Rect last = plat::windowRect(Find(b, 711));
        plat::Point at = plat::fromScreen(b->GetHandle(), {last.right + 2, (last.top + last.bottom) / 2});
        taken = plat::testing::dropOnWindow(mime, b->GetHandle(), at, false);
        // Read before the drag ends. An empty list here means the drop erased the outline; read
        // after Press, it could as well have been the end of the drag.
        after = CDragWindow::ShownFrames();
    });
    Press(moving);
    EXPECT_EQ(taken, 2u);
    EXPECT_TRUE(after.empty()) << "the target erased the outline";
    EXPECT_EQ(Ids(a), (std::vector<uint16_t>{700, 702}));
    EXPECT_EQ(Ids(b), (std::vector<uint16_t>{710, 711, 701}));
    // The same window now has the other toolbar as parent, so it was moved and not rebuilt as a
    // copy.
    EXPECT_EQ(plat::parent(moving), b->GetHandle());
}

TEST_F(ToolBarDrag, CtrlCopiesTheControlAndRunsTheHostsCloneHook) {
    CToolBar* a = Make({700, 701});
    CToolBar* b = Make({710});
    plat::WindowId source = Find(a, 701);
    // The hook is stored on the source control as an integer, so the compiler can't check its
    // type. RecordClone has to keep the signature the library calls: source first, then clone.
    plat::setProp(source, "_X_TOOLBAR_CLONE_CALLBACK_PROPERTY_X_", reinterpret_cast<intptr_t>(&RecordClone));
    const plat::Rect r = plat::windowRect(Find(b, 710));
    const plat::Point at = plat::fromScreen(b->GetHandle(), {r.right + 2, r.top + 2});
    EXPECT_EQ(b->Drop(ControlData(source), plat::MK_CONTROL, at), 1u);
    EXPECT_EQ(Ids(a), (std::vector<uint16_t>{700, 701})) << "the source stays";
    ASSERT_EQ(Ids(b), (std::vector<uint16_t>{710, 701}));
    ASSERT_EQ(g_cloned.size(), 1u);
    EXPECT_EQ(g_cloned[0].first, source);
    EXPECT_EQ(g_cloned[0].second, Find(b, 701));
    EXPECT_NE(Find(b, 701), source);
    // A control of no toolbar is cloned for a move too.
    plat::CreateSpec spec;
    spec.cls = "Button";
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = frame_;
    spec.rect = {0, 0, 20, 20};
    spec.id = 720;
    plat::WindowId loose = plat::create(spec);
    // The answer is still 2, the move effect, although the source is left in place and the toolbar
    // gets a clone.
    EXPECT_EQ(b->Drop(ControlData(loose), 0, at), 2u);
    EXPECT_EQ(plat::parent(loose), frame_) << "the dialog's button stays where it was";
    EXPECT_NE(Find(b, 720), 0u);
}

TEST_F(ToolBarDrag, ACopyDroppedOnADockedToolBarLiesInsideIt) {
    CToolBar* b = Make({710, 711});
    Dock(b, Bar::SNAP_TOP);
    plat::CreateSpec spec;
    spec.cls = "Button";
    spec.text = "Ad";
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = frame_;
    spec.rect = {300, 400, 324, 424};
    spec.id = 720;
    plat::WindowId loose = plat::create(spec);
    const plat::Rect last = plat::windowRect(Find(b, 711));
    // 30 pixels past the last button, well beyond the gap of 2 used for the floating toolbar, so
    // the copy can't simply be placed at the drop point without regard to the toolbar's size.
    const plat::Point at = plat::fromScreen(b->GetHandle(), {last.right + 30, last.top + 3});
    EXPECT_EQ(b->Drop(ControlData(loose), 0, at), 2u);
    const plat::WindowId copy = Find(b, 720);
    ASSERT_NE(copy, 0u);
    plat::Rect r = plat::windowRect(copy);
    // windowRect answers in screen coordinates and clientRect in the toolbar's own, so the copy is
    // converted before the two are compared.
    iw::ScreenToClient(b->GetHandle(), &r);
    const plat::Rect client = plat::clientRect(b->GetHandle());
    EXPECT_GE(r.left, client.left);
    EXPECT_LE(r.right, client.right);
    EXPECT_GE(r.top, client.top);
    EXPECT_LE(r.bottom, client.bottom);
    EXPECT_TRUE(plat::isVisible(copy));
    EXPECT_EQ(plat::text(copy), "Ad");
}

TEST_F(ToolBarDrag, AControlDroppedOutsideEveryToolBarIsDeleted) {
    CToolBar* a = Make({700, 701, 702});
    plat::WindowId gone = Find(a, 701);
    plat::testing::setPointer(Centre(gone));
    // The pointer is moved away without a call to dropOnWindow, so no toolbar takes the control
    // and the source is left to delete it.
    plat::testing::setDragDriver([&](const QMimeData*) { plat::testing::moveDragPointer({800, 500}); });
    Press(gone);
    EXPECT_FALSE(plat::isWindow(gone));
    EXPECT_EQ(Ids(a), (std::vector<uint16_t>{700, 702}));
}

TEST_F(ToolBarDrag, ControlsNinetyThreeAndNinetyFourAreNotDragged) {
    CToolBar* a = Make({93, 94, 700});
    int drags = 0;
    plat::testing::setDragDriver([&](const QMimeData*) { ++drags; });
    Press(Find(a, 93));
    Press(Find(a, 94));
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(Ids(a), (std::vector<uint16_t>{93, 94, 700}));
    // The counterpart in the same toolbar: an ordinary control does start a drag, so the zero
    // above comes from the two ids and not from a press that never works.
    Press(Find(a, 700));
    EXPECT_EQ(drags, 1);
}

TEST_F(ToolBarDrag, DroppingAControlOnItselfAddsOrRemovesTheSeparatorBeforeIt) {
    CToolBar* a = Make({700, 701, 702});
    plat::WindowId b = Find(a, 701);
    auto dropAt = [&](bool rightHalf) {
        // Measured anew for each drop, because adding or removing a separator shifts the button.
        // With edges 24 and 48 the right-half point is at 46 and the left-half point at 25.
        plat::Rect r = plat::windowRect(b);
        iw::ScreenToClient(a->GetHandle(), &r);
        plat::Point p{rightHalf ? r.right - 2 : r.left + 1, (r.top + r.bottom) / 2};
        return a->Drop(ControlData(b), 0, p);
    };
    struct Step {
        bool right;
        std::vector<uint16_t> ids;
    };
    // The steps run in order on one toolbar, each starting from what the last one left, so they
    // can't be reordered. Id 99 is the separator.
    const Step steps[] = {
        {true, {700, 99, 701, 702}},   // right half: a separator before it
        {true, {700, 99, 701, 702}},   // again: still one
        {false, {700, 701, 702}},      // left half: the separator goes
        {false, {700, 701, 702}},      // nothing to take away
    };
    for (const Step& s : steps) {
        // The drop answers 2 even in the steps that change nothing, so the effect does not tell
        // whether a separator was edited.
        EXPECT_EQ(dropAt(s.right), 2u);
        EXPECT_EQ(Ids(a), s.ids) << (s.right ? "right" : "left");
    }
    // Not on itself: a copy is no separator edit.
    EXPECT_EQ(a->_HandleSeparators(b, {1, 1}, 1), 0);
}

// ---- toolbars ----

TEST_F(ToolBarDrag, AFloatingToolBarReleasedAwayFromBarsMovesItsContainer) {
    CToolBar* a = Make({700, 701});
    // Only the position is set; SWP_NOSIZE makes the two zeros in the size places count for
    // nothing.
    plat::setPos(a->GetContainer(), 0, {300, 200, 0, 0}, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
    const plat::Rect before = plat::windowRect(a->GetContainer());
    const plat::Point grab{before.left + 10, before.top + 5};
    plat::testing::setPointer(grab);
    std::vector<plat::Rect> during;
    std::vector<uint8_t> carried;
    plat::testing::setDragDriver([&](const QMimeData* mime) {
        carried = MimeBytes(mime, "CF_TOOLBAR");
        plat::testing::moveDragPointer({grab.x + 100, grab.y + 150});
        during = CToolBar::ShownDragOutlines();
    });
    // The whole drag runs inside this call, from the grab point to the release, so the container
    // is already in its new place on the next line.
    a->OnLButtonDown(grab);
    ASSERT_EQ(carried.size(), 156u);
    EXPECT_EQ(Le32(carried), uint32_t(a->GetHandle()));
    EXPECT_TRUE(std::all_of(carried.begin() + 4, carried.end(), [](uint8_t v) { return v == 0; }));
    ASSERT_EQ(during.size(), 1u);
    // The grab point keeps its place within the container, 10 right and 5 down from the corner, so
    // the corner moves by the pointer's own distance: from 300 to 400 across and from 200 to 350
    // down.
    EXPECT_EQ(during[0].left, before.left + 100);
    EXPECT_EQ(during[0].top, before.top + 150);
    const plat::Rect after = plat::windowRect(a->GetContainer());
    EXPECT_EQ(after.left, before.left + 100);
    EXPECT_EQ(after.top, before.top + 150);
    EXPECT_EQ(a->IsDocked(), 0);
    EXPECT_TRUE(CToolBar::ShownDragOutlines().empty());
    EXPECT_EQ(CToolBar::LastDragCursor(), iw::LibraryCursor(103));
}

TEST_F(ToolBarDrag, AToolBarReleasedSixPixelsOutsideABarStillDocks) {
    CToolBar* a = Make({700, 701});
    Bar* right = Bar::GetControlBar(Bar::SNAP_RIGHT);
    const plat::Rect bar = plat::windowRect(right->GetHandle());
    const plat::Rect c = plat::windowRect(a->GetContainer());
    const plat::Point grab{c.left + 10, c.top + 5};
    plat::testing::setPointer(grab);
    plat::CursorId shown = 0;
    plat::testing::setDragDriver([&](const QMimeData*) {
        // Beside the bar's left edge, 6 pixels out.
        plat::testing::moveDragPointer({bar.left - 6, bar.top + 40});
        // Taken during the drag, while the pointer is beside the bar.
        shown = CToolBar::LastDragCursor();
    });
    a->OnLButtonDown(grab);
    EXPECT_EQ(shown, iw::LibraryCursor(105)) << "over a side bar";
    EXPECT_EQ(a->IsDocked(), 1);
    EXPECT_EQ(a->GetControlBar(), right);
    EXPECT_EQ(plat::parent(a->GetHandle()), right->GetHandle());
    EXPECT_FALSE(Bar::IsOutlineDrawn());
}

TEST_F(ToolBarDrag, ADockedToolBarDraggedToAnotherBarLeavesTheFirstHidden) {
    CToolBar* a = Make({700, 701});
    Dock(a, Bar::SNAP_LEFT);
    Bar* left = Bar::GetControlBar(Bar::SNAP_LEFT);
    Bar* right = Bar::GetControlBar(Bar::SNAP_RIGHT);
    // Makes sure the left bar is showing first; otherwise finding it hidden at the end would prove
    // nothing.
    ASSERT_TRUE(plat::isVisible(left->GetHandle()));
    const plat::Point grab = Centre(a->GetHandle());
    plat::testing::setPointer(grab);
    const plat::Rect target = plat::windowRect(right->GetHandle());
    plat::testing::setDragDriver([&](const QMimeData*) {
        plat::testing::moveDragPointer({target.left - 4, target.top + 60});
    });
    a->OnLButtonDown(grab);
    EXPECT_EQ(a->GetControlBar(), right);
    EXPECT_EQ(left->GetToolBarCount(), 0);
    EXPECT_FALSE(plat::isVisible(left->GetHandle()));
    EXPECT_TRUE(plat::isVisible(right->GetHandle()));
}

TEST_F(ToolBarDrag, ADockedToolBarDraggedAwayFloatsAtTheOutline) {
    CToolBar* a = Make({700, 701});
    Dock(a, Bar::SNAP_TOP);
    ASSERT_EQ(a->IsDocked(), 1);
    const plat::Point grab = Centre(a->GetHandle());
    plat::testing::setPointer(grab);
    plat::Rect outline{};
    plat::testing::setDragDriver([&](const QMimeData*) {
        plat::testing::moveDragPointer({450, 380});
        // The outline has to be copied while the drag is on; the container's corner is compared
        // with it after the release.
        outline = a->GetDragRect();
    });
    a->OnLButtonDown(grab);
    EXPECT_EQ(a->IsDocked(), 0);
    EXPECT_TRUE(plat::isVisible(a->GetContainer()));
    const plat::Rect c = plat::windowRect(a->GetContainer());
    EXPECT_EQ(c.left, outline.left);
    EXPECT_EQ(c.top, outline.top);
    // A docked toolbar is not held at the grab point like a floating one. Its outline is centred
    // across the pointer's x of 450, whatever width it has when floating.
    EXPECT_EQ((outline.left + outline.right) / 2, 450) << "centred on the pointer";
    // A press that never moves changes nothing.
    plat::testing::setDragDriver([](const QMimeData*) {});
    // Pressed 5 pixels inside the container, with a driver that neither moves nor cancels, so the
    // release comes at the point of the press.
    plat::testing::setPointer({c.left + 5, c.top + 5});
    a->OnLButtonDown({c.left + 5, c.top + 5});
    EXPECT_EQ(plat::windowRect(a->GetContainer()), c);
}

TEST_F(ToolBarDrag, AToolBarDroppedOnAFloatingOneIsRefusedOnADockedOneDocksInItsBar) {
    CToolBar* a = Make({700});
    CToolBar* b = Make({710});
    ToolBarData data(a->GetHandle());
    // The same data and point are tried before and after b is docked, so the change from 0 to 2 is
    // due to the docking alone.
    EXPECT_EQ(b->DragEnter(data, 0, {3, 3}), 0u);
    EXPECT_EQ(b->Drop(data, 0, {3, 3}), 0u);
    Dock(b, Bar::SNAP_LEFT);
    EXPECT_EQ(b->DragEnter(data, 0, {3, 3}), 2u);
    EXPECT_TRUE(Bar::IsOutlineDrawn());
    b->DragLeave();
    EXPECT_FALSE(Bar::IsOutlineDrawn());
    // The drop comes after DragLeave with no new DragEnter, so it must find the bar from its own
    // arguments and not rely on an outline left from hovering.
    EXPECT_EQ(b->Drop(data, 0, {3, 3}), 2u);
    EXPECT_EQ(a->IsDocked(), 1);
    EXPECT_EQ(a->GetControlBar(), Bar::GetControlBar(Bar::SNAP_LEFT));
    EXPECT_FALSE(Bar::IsOutlineDrawn());
}

}  // namespace
}  // namespace tbdragtest
