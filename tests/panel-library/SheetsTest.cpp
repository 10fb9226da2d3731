// Sheets and tabbed panels: the sheet list's selection and removal against a
// plain model (seeded random steps), nested sheets from placeholders with
// windows only while current, the tab sizes, the stepped tab layout and the
// folder's stripes read back from the panel's pixels, tab clicks and drags
// with the select and drag flags, roll-up, removal and moving sheets between
// panels, the options button's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "panel_support.h"
#include "platform/font.h"
#include "platform/gfx.h"

namespace kuitest {
namespace {

// 200: a tabbed panel; 201: one with placeholders (the first is skipped);
// 300-303: sheets with tab buttons; 304: a sheet holding nested sheets
// (placeholders "0310", "310", "311"); 310, 311: nested sheets; 305: a
// sheet without a tab button.
constexpr char kSheetTemplates[] =
    "dialog 200 \"Tabs\" rect 0 0 120 100 style WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX class \"KUIPanel\"\n"
    "  control 32704 BUTTON \"\" rect 0 0 10 10 style WS_CHILD|WS_VISIBLE|BS_OWNERDRAW\n"
    "end\n"
    "dialog 201 \"Placed\" rect 0 0 120 100 style WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX class \"KUIPanel\"\n"
    "  control 32700 STATIC \"0300\" rect 0 0 10 10 style WS_CHILD\n"
    "  control 32700 STATIC \"301\" rect 0 0 10 10 style WS_CHILD\n"
    "end\n"
    "dialog 300 \"S0\" rect 0 0 100 60 style WS_CHILD\n"
    "  control 32701 BUTTON \"Layers\" rect 0 0 30 10 style WS_CHILD|BS_PUSHBUTTON\n"
    "end\n"
    "dialog 301 \"S1\" rect 0 0 100 60 style WS_CHILD\n"
    "  control 32701 BUTTON \"Styles\" rect 0 0 30 10 style WS_CHILD|BS_PUSHBUTTON\n"
    "end\n"
    "dialog 302 \"S2\" rect 0 0 100 60 style WS_CHILD\n"
    "  control 32701 BUTTON \"Colour list\" rect 0 0 30 10 style WS_CHILD|BS_PUSHBUTTON\n"
    "end\n"
    "dialog 303 \"S3\" rect 0 0 100 60 style WS_CHILD\n"
    "  control 32701 BUTTON \"\" rect 0 0 30 10 style WS_CHILD|BS_PUSHBUTTON\n"
    "end\n"
    "dialog 304 \"Nest\" rect 0 0 100 60 style WS_CHILD\n"
    "  control 32700 STATIC \"0310\" rect 0 0 10 10 style WS_CHILD\n"
    "  control 32700 STATIC \"310\" rect 0 0 10 10 style WS_CHILD\n"
    "  control 32700 STATIC \"311\" rect 0 0 10 10 style WS_CHILD\n"
    "end\n"
    "dialog 305 \"Plain\" rect 0 0 100 60 style WS_CHILD\n"
    "end\n"
    "dialog 310 \"N0\" rect 0 0 50 30 style WS_CHILD\n"
    "end\n"
    "dialog 311 \"N1\" rect 0 0 50 30 style WS_CHILD\n"
    "end\n"
    "dialog 306 \"Pages\" rect 0 0 100 20 style WS_CHILD\n"
    "  control 32700 STATIC \"310\" rect 0 10 10 10 style WS_CHILD\n"
    "  control 32700 STATIC \"312\" rect 0 10 10 10 style WS_CHILD\n"
    "end\n"
    "dialog 312 \"Tall\" rect 0 0 60 120 style WS_CHILD\n"
    "  control 900 EDIT \"\" rect 4 100 40 12 style WS_CHILD|WS_VISIBLE\n"
    "end\n";

// The templates are parsed once, at the first call, and the module lives until the program ends,
// so panels may keep referring to it. A parse error is reported with its text but does not stop
// the test.
const plat::Module& SheetTemplates() {
    static std::unique_ptr<plat::Module> module = [] {
        auto m = std::make_unique<plat::Module>();
        std::string error;
        EXPECT_TRUE(m->parse(kSheetTemplates, "sheets.iwr", {}, &error)) << error;
        return m;
    }();
    return *module;
}

// The darkened colour worked out with the textbook HSL conversion (hue in
// sixths, the "hue to channel" helper), apart from the library's.
plat::Color Darkened(plat::Color c) {
    double r = plat::redOf(c) / 255.0, g = plat::greenOf(c) / 255.0, b = plat::blueOf(c) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double h = 0, s = 0, l = (mx + mn) / 2;
    // A grey has no hue and would divide by zero here, so it keeps h and s at 0.
    if (mx != mn) {
        double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // The hue is counted from the strongest channel: red starts at 0, green at 2, blue at 4.
        // The 6 added when green is below blue keeps a red hue from going negative.
        h = mx == r ? (g - b) / d + (g < b ? 6 : 0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
        h /= 6;
    }
    // The darkening itself: the lightness drops to 85 percent while hue and saturation stay.
    l *= 0.85;
    // Gives one channel for the hue position t. Callers shift t by a third either way, so it is
    // first wrapped back into 0 to 1.
    auto h2c = [](double p, double q, double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double R = l, G = l, B = l;
    if (s != 0) {
        // q is the highest and p the lowest channel value; they lie equally far above and below
        // the lightness.
        double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
        R = h2c(p, q, h + 1.0 / 3);
        G = h2c(p, q, h);
        B = h2c(p, q, h - 1.0 / 3);
    }
    // The value is cut off and not rounded, which matters because pixels are compared exactly.
    // Grey 192 gives 192 * 0.85 = 163.2 and so 163.
    auto ch = [](double v) { return uint8_t(std::clamp(int(v * 255.0), 0, 255)); };
    return plat::rgb(ch(R), ch(G), ch(B));
}

// Runs what waits (the paints).
void Pump() {
    plat::Event e;
    // The limit of 200 events ends the loop even if handling one event keeps queuing another.
    for (int i = 0; i < 200 && plat::peekEvent(e); ++i)
        plat::dispatch(e);
}

// Records the host messages its sheets receive.
struct Messages {
    std::vector<uint32_t> seen;
    plat::WndProc Proc() {
        // The procedure holds a pointer to this object, so the object must stay in place and
        // outlive the sheets that were given it.
        return [this](plat::Event& e) -> intptr_t {
            // Only the code of User events is kept, in the order of arrival; other kinds pass
            // unrecorded.
            if (e.kind == plat::Ev::User)
                seen.push_back(e.code);
            return 0;
        };
    }
    int Count(uint32_t code) const { return int(std::count(seen.begin(), seen.end(), code)); }
};

class SheetsTest : public PanelFixture {
protected:
    // Makes a panel, places it and shows it. The caller deletes it, unless the test lets the panel
    // end by itself. EXPECT is used because ASSERT cannot return from a function with a result.
    iw::KUITabPanel* TabPanel(uint32_t tmpl = 200) {
        auto* p = new iw::KUITabPanel;
        EXPECT_EQ(p->Create(plat::ResId(tmpl), nullptr, 0, &SheetTemplates()), 1);
        p->Move(100, 100);
        p->Show(1);
        return p;
    }
    // Looks the address up in the panel list and does not dereference it, so a test can ask about
    // a panel that has already been deleted.
    static bool Live(iw::KUIPanel* p) { return iw::KUIPanel::m_PanelList.find(p) >= 0; }
    // The tab button's rectangle in the panel's client area.
    static plat::Rect TabRect(iw::KUITabPanel* p, iw::KUISheet* s) {
        // Just the top left corner is converted from screen to client coordinates; width and
        // height are carried over unchanged.
        plat::Rect r = plat::windowRect(s->GetTabButtonHandle());
        plat::Point a = plat::fromScreen(p->GetHandle(), {r.left, r.top});
        return {a.x, a.y, a.x + r.width(), a.y + r.height()};
    }
    // Sends the press and the release straight to the button's window at the same point, so there
    // is no movement that could count as a drag.
    static void Click(plat::WindowId button, uint32_t keysDown = plat::MK_LBUTTON) {
        plat::send(button, plat::Ev::ButtonDown, plat::VK_LBUTTON, keysDown, plat::makeLparam(5, 5));
        plat::send(button, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    }
};

// ---- the sheet manager ----

TEST_F(SheetsTest, SelectionKeepsACurrentVisibleSheetAndNoneHidesWithoutMovingTheCursor) {
    iw::KUITabPanel* p = TabPanel();
    iw::KUISheet* a = p->LoadKUISheet(plat::ResId(300u), nullptr, nullptr, false);
    iw::KUISheet* b = p->LoadKUISheet(plat::ResId(301u), nullptr, nullptr, false);
    ASSERT_TRUE(a && b && a->GetHandle() && b->GetHandle());
    // The first sheet loaded became current, and loading the second did not take that away from
    // it.
    EXPECT_EQ(p->GetCurrentSheet(), a);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(plat::isVisible(b->GetHandle()));
    // A sheet that is not shown is disabled as well as hidden.
    EXPECT_FALSE(b->IsEnabled());

    // Already current and visible: answered, nothing changes.
    EXPECT_EQ(p->SelectSheet(a), a);
    EXPECT_EQ(p->GetCurrentSheet(), a);
    EXPECT_FALSE(p->GetLastSheetNone());

    // None: hidden, still current, the flag set.
    EXPECT_EQ(p->SelectSheet(int32_t(-1)), a);
    // Selecting none is kept in a flag apart from the cursor, so the panel still knows which sheet
    // it showed last.
    EXPECT_EQ(p->GetCurrentSheet(), a);
    EXPECT_TRUE(p->GetLastSheetNone());
    EXPECT_FALSE(plat::isVisible(a->GetHandle()));
    // Selecting it again shows it.
    EXPECT_EQ(p->SelectSheet(a), a);
    EXPECT_TRUE(plat::isVisible(a->GetHandle()));
    EXPECT_FALSE(p->GetLastSheetNone());

    // By id, and lookups of what is not there.
    EXPECT_EQ(p->SetSheetUID(1, 77), -1);
    // The casts in these calls choose the overload: long looks for an id, int32_t for a position.
    // The answer is the sheet that was current before the call, not the new one.
    EXPECT_EQ(p->SelectSheet(long(77)), a);
    EXPECT_EQ(p->GetCurrentSheet(), b);
    EXPECT_EQ(p->GetCurrentSheetUID(), 77);
    EXPECT_TRUE(plat::isVisible(b->GetHandle()));
    EXPECT_FALSE(plat::isVisible(a->GetHandle()));
    // An entry without an id reports -1, as the answer of SetSheetUID above showed, so a search
    // for -1 must not match such entries.
    EXPECT_EQ(p->GetSheetIndex(long(-1)), -2) << "-1 names no entry";
    EXPECT_EQ(p->GetSheetIndex(long(78)), -2);
    EXPECT_EQ(p->FindSheet(77), b);
    EXPECT_EQ(p->GetSheet(-1), nullptr);
    // Position 9 does not exist, and the answer is the same -1 that an entry without an id gives.
    EXPECT_EQ(p->SetSheetUID(9, 1), -1);
    // An index of -1 removes nothing, although SelectSheet gives the same number a meaning.
    EXPECT_EQ(p->RemovePanelSheet(int32_t(-1)), 0);
    EXPECT_EQ(p->GetPanelSheetCount(), 2);
    delete p;
}

// The list's add, remove and select steps against a vector and a cursor.
TEST_F(SheetsTest, TheListFollowsAPlainModelThroughSeededSteps) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        // The panel is not given a window, so this test exercises the list and its cursor without
        // any layout or painting.
        auto* m = new iw::KUITabPanel;
        std::vector<iw::KUISheet*> pool;
        for (int i = 0; i < 8; ++i)
            pool.push_back(new iw::KUISheet);  // window-less sheets
        std::vector<iw::KUISheet*> model;
        int32_t cursor = -1;
        for (int step = 0; step < 120; ++step) {
            // When all eight sheets are listed, an add step falls through to the select branch.
            // With an empty list, a step other than an add does nothing.
            int op = int(rng() % 3);
            if (op == 0 && model.size() < pool.size()) {
                iw::KUISheet* s = nullptr;
                for (iw::KUISheet* c : pool)
                    if (std::find(model.begin(), model.end(), c) == model.end())
                        s = c;
                // The loop above has no break, so it settles on the last sheet in the pool that is
                // not listed. One always exists here because the model is smaller than the pool.
                ASSERT_EQ(m->AddPanelSheet(s, long(step)), 1);
                model.push_back(s);
                // An add makes the new sheet current when there was no current one; otherwise the
                // cursor stays where it is.
                if (cursor < 0)
                    cursor = int32_t(model.size()) - 1;
            } else if (op == 1 && !model.empty()) {
                int32_t i = int32_t(rng() % model.size());
                ASSERT_EQ(m->RemovePanelSheet(model[size_t(i)]), 1);
                model.erase(model.begin() + i);
                // Removing at or before the cursor sends it to the new last entry. With four
                // sheets and the cursor at 1, removing entry 0 leaves three and the cursor at 2.
                // Removing the last remaining sheet gives 0 - 1 = -1, no current sheet.
                if (cursor >= i)
                    cursor = int32_t(model.size()) - 1;  // the new last, not the previous
            } else if (!model.empty()) {
                int32_t i = int32_t(rng() % model.size());
                iw::KUISheet* before = m->SelectSheet(model[size_t(i)]);
                // SelectSheet answers the sheet that was current before, so the model's cursor is
                // compared before it moves.
                EXPECT_EQ(before, cursor >= 0 ? model[size_t(cursor)] : nullptr);
                if (cursor >= 0)
                    cursor = i;
            }
            ASSERT_EQ(m->GetPanelSheetCount(), int32_t(model.size())) << "seed " << seed << " step " << step;
            ASSERT_EQ(m->GetCurrentSheetIndex(), cursor) << "seed " << seed << " step " << step;
            // Checks the order of the whole list after each step, not just its count and cursor.
            for (size_t k = 0; k < model.size(); ++k)
                ASSERT_EQ(m->GetSheet(int32_t(k)), model[k]);
        }
        // What is still listed goes with the list (no windows).
        for (iw::KUISheet* s : pool)
            if (std::find(model.begin(), model.end(), s) == model.end())
                delete s;
        // The panel deletes the sheets it still lists, which is why the loop above deletes just
        // the others.
        delete m;
        // These pointers are dead by now, so they are passed to the liveness query and not
        // dereferenced.
        for (iw::KUISheet* s : model)
            EXPECT_FALSE(iw::KUISheetIsLive(s));
    }
}

TEST_F(SheetsTest, RemovingTheEntryBeforeTheCurrentMovesTheCursorToTheLast) {
    auto* m = new iw::KUITabPanel;
    std::vector<iw::KUISheet*> s;
    for (int i = 0; i < 4; ++i) {
        s.push_back(new iw::KUISheet);
        // The ids 0 to 3 equal the starting positions, but ids stay with their sheets while
        // positions shift on removal.
        m->AddPanelSheet(s.back(), i);
    }
    m->SelectSheet(s[2]);
    ASSERT_EQ(m->GetCurrentSheetIndex(), 2);
    m->RemovePanelSheet(long(0));  // by id
    EXPECT_EQ(m->GetCurrentSheetIndex(), 2) << "the last of three";
    // The list is now s[1], s[2], s[3]. The index is still 2 but the current sheet has changed
    // from s[2] to s[3], although s[2] was not removed.
    EXPECT_EQ(m->GetCurrentSheet(), s[3]);
    m->RemovePanelSheet(s[3]);
    // With s[1] and s[2] left, the last position is 1.
    EXPECT_EQ(m->GetCurrentSheetIndex(), 1);
    // By position, from the back, so that the first removal does not shift the second target.
    m->RemovePanelSheet(int32_t(1));
    m->RemovePanelSheet(int32_t(0));
    EXPECT_EQ(m->GetCurrentSheetIndex(), -1);
    EXPECT_EQ(m->GetCurrentSheet(), nullptr);
    EXPECT_EQ(m->SelectSheet(int32_t(0)), nullptr);
    // All four were taken off the list, so they belong to the test again and the panel will not
    // delete them.
    for (iw::KUISheet* x : s)
        delete x;
    delete m;
}

TEST_F(SheetsTest, TabSizesKeepTheHeightAndTheButtonIsOwnerDrawn) {
    iw::KUISheet sheet;
    // Asks for a height of 40 as well, but the checks expect the width alone to be taken and the
    // height to stay 16.
    plat::Size s{90, 40};
    sheet.SetTabButtonSize(&s);
    plat::Size got;
    sheet.GetTabButtonSize(&got);
    EXPECT_EQ(got.cx, 90);
    EXPECT_EQ(got.cy, 16);
    EXPECT_EQ(sheet.GetTabImageTransparentColor(), plat::rgb(0, 255, 0));

    iw::KUITabPanel* p = TabPanel();
    iw::KUISheet* a = p->LoadKUISheet(plat::ResId(300u), nullptr, nullptr, false);
    iw::KUISheet* plain = p->LoadKUISheet(plat::ResId(305u), nullptr, nullptr, false);
    ASSERT_NE(a->GetTabButtonHandle(), 0u);
    EXPECT_EQ(a->GetTabText(), "Layers");
    // Tab buttons get ids counted up from 5000 in the order of loading: this sheet has 5000 and
    // the next one 5001.
    EXPECT_EQ(plat::windowLong(a->GetTabButtonHandle(), plat::GWL_ID), 5000);
    // The low four bits of a button's style hold its type, so the mask leaves out the other style
    // bits.
    EXPECT_EQ(plat::style(a->GetTabButtonHandle()) & 0xFu, uint32_t(plat::BS_OWNERDRAW));
    EXPECT_EQ(plat::child(a->GetHandle(), 32701), 0u) << "the template button went";
    ASSERT_NE(plain->GetTabButtonHandle(), 0u) << "a tab made for a sheet without one";
    // Without a tab button in the template, the caption of the dialog supplies the text.
    EXPECT_EQ(plain->GetTabText(), "Plain");
    EXPECT_EQ(plat::windowLong(plain->GetTabButtonHandle(), plat::GWL_ID), 5001);
    // The tab fits its text in the dialog font, + 4.
    auto dc = plat::DC::window(a->GetTabButtonHandle());
    // The measuring context needs the same font as the tab, or the extent of the text would not
    // match the width.
    dc->setFont(plat::stockFont(plat::DEFAULT_GUI_FONT));
    a->GetTabButtonSize(&got);
    EXPECT_EQ(got.cx, dc->textExtent("Layers").cx + 4);
    delete p;
}

TEST_F(SheetsTest, PlaceholdersLoadTemplatesAndNestedWindowsExistOnlyWhileCurrent) {
    // The panel's placeholders: "0300" loads nothing, "301" the template 301.
    iw::KUITabPanel* placed = TabPanel(201);
    // The template has two placeholders, but the leading 0 makes the first one load nothing.
    ASSERT_EQ(placed->GetPanelSheetCount(), 1);
    EXPECT_EQ(placed->GetSheet(0)->GetTemplate().num, 301u);
    EXPECT_EQ(plat::child(placed->GetHandle(), 32700), 0u) << "placeholders removed";

    iw::KUITabPanel* p = TabPanel();
    iw::KUISheet* nest = p->LoadKUISheet(plat::ResId(304u), nullptr, nullptr, false);
    ASSERT_EQ(nest->GetPanelSheetCount(), 2) << "the \"0\" placeholder loads nothing";
    iw::KUISheet* n0 = nest->GetSheet(0);
    iw::KUISheet* n1 = nest->GetSheet(1);
    EXPECT_EQ(n0->GetTemplate().num, 310u);
    // Loading the parent sheet gave a window to the first nested sheet alone; the second is an
    // object without one until it is selected.
    EXPECT_NE(n0->GetHandle(), 0u);
    EXPECT_EQ(n1->GetHandle(), 0u);
    // Kept so that the checks can show this window destroyed now, and replaced by a different one
    // after reselection.
    plat::WindowId first = n0->GetHandle();
    // Selecting destroys the window of the sheet that is left and creates one for the sheet that
    // is entered, while both objects stay in the list.
    EXPECT_EQ(nest->SelectSheet(n1), n0);
    EXPECT_EQ(n0->GetHandle(), 0u);
    EXPECT_FALSE(plat::isWindow(first));
    EXPECT_NE(n1->GetHandle(), 0u);
    EXPECT_TRUE(iw::KUISheetIsLive(n0)) << "the object outlives its window";
    nest->SelectSheet(int32_t(0));
    EXPECT_NE(n0->GetHandle(), 0u);
    EXPECT_NE(n0->GetHandle(), first) << "a fresh window";
    EXPECT_EQ(n1->GetHandle(), 0u);
    delete p;
    // There is no window whose end could delete n1, so the list of its parent sheet has to do it.
    EXPECT_FALSE(iw::KUISheetIsLive(n1)) << "a window-less nested sheet goes with its list";
    delete placed;
}

TEST_F(SheetsTest, TheSheetAndItsPanelFollowTheHeightOfTheNestedSheetShown) {
    iw::KUITabPanel* p = TabPanel();
    // Sheet 306 is 20 units high in its template, while its nested sheets are 30 and 120 high, so
    // neither fits without the parent growing.
    iw::KUISheet* pages = p->LoadKUISheet(plat::ResId(306u), nullptr, nullptr, false);
    ASSERT_EQ(pages->GetPanelSheetCount(), 2);
    iw::KUISheet* shortPage = pages->GetSheet(0);
    iw::KUISheet* tallPage = pages->GetSheet(1);
    // Both heights are taken while the short page is shown; later checks measure growth and
    // shrinking against them.
    const int32_t shortHeight = plat::clientRect(pages->GetHandle()).height();
    const int32_t panelShort = plat::windowRect(p->GetHandle()).height();
    // The tall page's last field, then the sheet and the panel each hold it.
    auto fieldInside = [&](const char* when) {
        // The field is looked up on each call, because selecting a nested sheet gives it a new
        // window and an old handle would be stale.
        plat::WindowId field = plat::child(tallPage->GetHandle(), 900);
        ASSERT_NE(field, 0u) << when;
        const plat::Rect f = plat::windowRect(field);
        // The field and its two holders have different parents, so all are compared in screen
        // coordinates.
        for (plat::WindowId holder : {pages->GetHandle(), p->GetHandle()}) {
            const plat::Rect c = plat::clientRect(holder);
            const plat::Point o = plat::toScreen(holder, {0, 0});
            EXPECT_GE(f.top, o.y) << when;
            EXPECT_LE(f.bottom, o.y + c.height()) << when << ": the field is cut off";
            EXPECT_LE(f.right, o.x + c.width()) << when;
        }
    };
    EXPECT_EQ(pages->SelectSheet(tallPage), shortPage);
    fieldInside("tall after short");
    EXPECT_GT(plat::windowRect(p->GetHandle()).height(), panelShort);
    // Back to the short page: the sheet shrinks to it again; the tall page
    // shown again after that still fits.
    pages->SelectSheet(shortPage);
    // The height must be exactly the first one, which shows that the growth is undone and does not
    // add up over repeated changes.
    EXPECT_EQ(plat::clientRect(pages->GetHandle()).height(), shortHeight);
    pages->SelectSheet(tallPage);
    fieldInside("tall again");
    delete p;
}

// ---- the tabbed panel ----

TEST_F(SheetsTest, FourSheetsWithTheThirdCurrentStepTheTabsAndDrawTwoStripes) {
    iw::KUITabPanel* p = TabPanel();
    std::vector<iw::KUISheet*> s;
    for (uint32_t t : {300u, 301u, 302u, 303u})
        s.push_back(p->LoadKUISheet(plat::ResId(t), nullptr, nullptr, false));
    // The third sheet has index 2, and that number drives the layout below: the sheet moves down
    // by 3 pixels for each tab in front of it.
    p->SelectSheet(s[2]);
    ASSERT_EQ(p->GetCurrentSheetIndex(), 2);
    int32_t h = p->GetTabHeight();
    plat::Rect c = plat::clientRect(p->GetHandle());
    // From the top: a margin of 2, the tab height, 1 more pixel, then 3 * 2 = 6 for the two steps.
    int32_t sheetTop = c.top + 2 + h + 1 + 3 * 2;  // lowered by 6
    EXPECT_EQ(p->GetSheetOrigin().y, sheetTop + 1);
    EXPECT_EQ(plat::fromScreen(p->GetHandle(), {0, plat::windowRect(s[2]->GetHandle()).top}).y, sheetTop + 1);
    plat::Rect t0 = TabRect(p, s[0]), t1 = TabRect(p, s[1]), t2 = TabRect(p, s[2]), t3 = TabRect(p, s[3]);
    EXPECT_EQ(t2.top, sheetTop - h);
    // The current tab reaches one row lower than the others, down to the row where the sheet's
    // window starts, so no gap shows between them.
    EXPECT_EQ(t2.bottom, sheetTop + 1);
    // Two steps of 3 put the first tab 6 pixels above the current one, and the second tab, one
    // step away, 3 pixels above it.
    EXPECT_EQ(t0.top, t2.top - 6);
    EXPECT_EQ(t1.top, t2.top - 3);
    EXPECT_EQ(t3.bottom, sheetTop);
    // Left to right, each overlapping the one before by a pixel.
    EXPECT_EQ(t0.left, c.left + 2);
    EXPECT_EQ(t1.left, t0.right - 1);
    EXPECT_EQ(t2.left, t1.right - 1);
    EXPECT_EQ(t3.left, t2.right - 1);
    // The empty tab is widened to the width of "a".
    EXPECT_EQ(t3.width(), iw::KUITabPanel::MinimumTabWidth() + 1);
    // Rules out that the width check above passes with a minimum that was never measured.
    EXPECT_GT(iw::KUITabPanel::MinimumTabWidth(), 1);

    // The stripes: rows 20-21 and 23-24 inside (0, 19 + 3i, right - 2,
    // 23 + 3i), in the darkened button face; none for i = 2.
    plat::Color dark = Darkened(plat::sysColor(plat::COLOR_BTNFACE));
    // Two separate computations of the colour have to agree before the pixels are compared with
    // either.
    EXPECT_EQ(iw::KUIDarkenedFace(), dark);
    // Painting waits in the event queue, so the pixels are not up to date until this has run.
    Pump();
    auto dc = plat::DC::window(p->GetHandle());
    // The stripes end at right - 2, so a column 6 pixels in from the edge crosses them.
    int32_t x = c.right - 6;
    EXPECT_EQ(dc->getPixel({x, 20}), dark);
    EXPECT_EQ(dc->getPixel({x, 21}), dark);
    EXPECT_EQ(dc->getPixel({x, 23}), dark);
    EXPECT_EQ(dc->getPixel({x, 24}), dark);
    // The frame for i = 0 covers rows 19 to 22 and the one for i = 1 rows 22 to 25, so row 22 is
    // an edge of both and not filled.
    EXPECT_EQ(dc->getPixel({x, 22}), plat::sysColor(plat::COLOR_3DDKSHADOW));
    // A third stripe, for i = 2, would run from row 25 to 28 and fill rows 26 and 27, so row 27
    // would show it.
    EXPECT_NE(dc->getPixel({x, 27}), dark) << "only two stripes";
    // The current tab's face is the button face, the others darkened.
    auto t0dc = plat::DC::window(s[0]->GetTabButtonHandle());
    auto t2dc = plat::DC::window(s[2]->GetTabButtonHandle());
    // Read a few pixels in from the lower right corner, past the border of the tab.
    EXPECT_EQ(t0dc->getPixel({t0.width() - 3, t0.height() - 3}), dark);
    EXPECT_EQ(t2dc->getPixel({t2.width() - 4, t2.height() - 3}), plat::sysColor(plat::COLOR_BTNFACE));

    // Selecting the first: the stripes go.
    p->SelectSheet(s[0]);
    Pump();
    dc = plat::DC::window(p->GetHandle());
    // Row 21 lay inside the first stripe before. With index 0 current, no tab stands in front and
    // no stripe is drawn.
    EXPECT_NE(dc->getPixel({x, 21}), dark);
    EXPECT_EQ(TabRect(p, s[1]).top, TabRect(p, s[0]).top) << "tabs after the current stand level";
    delete p;
}

// Selecting a sheet from outside (a menu command, not a click on its tab)
// repaints every tab in its new look: a tab that only moves keeps its old
// pixels otherwise, and the strip showed the sheet before as current.
TEST_F(SheetsTest, SelectingWithoutAClickRepaintsTheTabsThatOnlyMove) {
    iw::KUITabPanel* p = TabPanel();
    std::vector<iw::KUISheet*> s;
    for (uint32_t t : {300u, 301u})
        s.push_back(p->LoadKUISheet(plat::ResId(t), nullptr, nullptr, false));
    const plat::Color dark = iw::KUIDarkenedFace();
    const plat::Color face = plat::sysColor(plat::COLOR_BTNFACE);
    // Reads the face colour from the tab's own window, near its lower right corner. The rectangle
    // is fetched again on each call because selecting moves the tabs.
    auto faceOf = [&](iw::KUISheet* sheet) {
        plat::Rect r = TabRect(p, sheet);
        return plat::DC::window(sheet->GetTabButtonHandle())->getPixel({r.width() - 4, r.height() - 3});
    };
    // After loading, sheet 0 is current, so starting with 1 makes each of the four selections a
    // real change, and each tab both gains and loses the current look twice.
    for (int round = 0; round < 2; ++round)
        for (size_t current : {size_t(1), size_t(0)}) {
            p->SelectSheet(s[current]);
            // Without this the pixels would still be those from before the selection.
            Pump();
            SCOPED_TRACE(testing::Message() << "round " << round << ", current " << current);
            EXPECT_EQ(faceOf(s[current]), face);
            EXPECT_EQ(faceOf(s[1 - current]), dark);
        }
    delete p;
}

TEST_F(SheetsTest, ClicksAndDragsFollowTheSelectAndDragFlags) {
    iw::KUITabPanel* p = TabPanel();
    Messages msgs;
    // Both sheets report to the same recorder, so the counts below do not say which of them got a
    // message.
    iw::KUISheet* a = p->LoadKUISheet(plat::ResId(300u), nullptr, msgs.Proc(), false);
    iw::KUISheet* b = p->LoadKUISheet(plat::ResId(301u), nullptr, msgs.Proc(), false);
    plat::WindowId tb = b->GetTabButtonHandle();

    p->SetTabSelectFlag(0);
    Click(tb);
    // With the flag at 0 the click reaches the tab but the first sheet stays current.
    EXPECT_EQ(p->GetCurrentSheet(), a) << "select flag 0";
    p->SetTabSelectFlag(1);
    Click(tb);
    EXPECT_EQ(p->GetCurrentSheet(), b) << "selected on release";

    auto drag = [&](plat::WindowId button) {
        // Presses at 5, 5. The first move, by 2 and 1 pixels, stays inside the drag box; the
        // second, 7 pixels to the right, leaves it and starts a drag if dragging is allowed.
        plat::send(button, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
        plat::send(button, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(7, 6));  // inside the box
        plat::send(button, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(12, 6));
        plat::send(button, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(12, 6));
    };
    p->SetTabDragFlag(0);
    drag(a->GetTabButtonHandle());
    EXPECT_EQ(msgs.Count(iw::kKUIMsgDragTab), 0) << "drag flag 0";
    // Sheet b was current, so the change to a comes from the release being treated as a click.
    EXPECT_EQ(p->GetCurrentSheet(), a) << "without dragging the press is a click";
    // Puts b back as the current sheet, so that a selection caused by the next drag on the tab of
    // a would be noticed.
    p->SelectSheet(b);
    p->SetTabDragFlag(1);
    drag(a->GetTabButtonHandle());
    // One message for the whole gesture: the move inside the box sends none.
    EXPECT_EQ(msgs.Count(iw::kKUIMsgDragTab), 1);
    EXPECT_EQ(p->GetCurrentSheet(), b) << "a drag selects nothing";

    // Help goes to the current sheet's procedure.
    plat::send(p->GetHandle(), plat::Ev::Command, iw::kKUIHelpButtonId, iw::kKUIHelpButtonId, 0);
    EXPECT_EQ(msgs.Count(iw::kKUIMsgHelp), 1);
    delete p;
}

TEST_F(SheetsTest, ATabClickOnARolledUpPanelRestoresItAndSelects) {
    iw::KUITabPanel* p = TabPanel();
    iw::KUISheet* a = p->LoadKUISheet(plat::ResId(300u), nullptr, nullptr, false);
    iw::KUISheet* b = p->LoadKUISheet(plat::ResId(301u), nullptr, nullptr, false);
    // Taken before rolling up, to compare with the size after the click has restored the panel.
    plat::Rect normal = RectOf(p);
    p->OnScMinimize();
    ASSERT_TRUE(p->IsPanelMinimized());
    // Rolled up, the tab row stays: caption + tab height + 2.
    plat::Rect rolled = RectOf(p);
    EXPECT_LT(rolled.height(), normal.height());
    // The client area left must still hold the row of tabs, or there would be nothing to click.
    EXPECT_GE(plat::clientRect(p->GetHandle()).height(), p->GetTabHeight() + 2);
    // Rolling up does not change the selection, so the later change to b is the work of the click.
    EXPECT_EQ(p->GetCurrentSheet(), a);
    Click(b->GetTabButtonHandle());
    EXPECT_FALSE(p->IsPanelMinimized());
    EXPECT_EQ(p->GetCurrentSheet(), b);
    EXPECT_EQ(RectOf(p).height(), normal.height());
    delete p;
}

TEST_F(SheetsTest, RemovingSheetsSelectsTheFirstAndTheOnlySheetTakesThePanel) {
    iw::KUITabPanel* p = TabPanel();
    iw::KUISheet* a = p->LoadKUISheet(plat::ResId(300u), nullptr, nullptr, false);
    iw::KUISheet* b = p->LoadKUISheet(plat::ResId(301u), nullptr, nullptr, false);
    iw::KUISheet* c = p->LoadKUISheet(plat::ResId(302u), nullptr, nullptr, false);
    p->SelectSheet(c);
    EXPECT_EQ(p->RemoveKUISheet(c), 1);
    // The list's own rule would move the cursor to the last entry, here b. RemoveKUISheet selects
    // the first sheet instead.
    EXPECT_EQ(p->GetCurrentSheet(), a) << "the first is selected";
    EXPECT_TRUE(iw::KUISheetIsLive(c)) << "removing deletes no sheet";
    // A sheet that is no longer listed is refused with 0, so a second removal does no harm.
    EXPECT_EQ(p->RemoveKUISheet(c), 0) << "not listed";
    EXPECT_EQ(p->DeleteKUISheet(b), 1);
    EXPECT_FALSE(iw::KUISheetIsLive(b));
    // Deleting the only sheet left ends the panel too, so p must not be used or deleted after this
    // line.
    EXPECT_EQ(p->DeleteKUISheet(a), 1);
    EXPECT_FALSE(Live(p)) << "the only sheet took the panel";
    EXPECT_FALSE(iw::KUISheetIsLive(a));
    // RemoveKUISheet took c off the list but left its window as a child of the panel, and that
    // window went down with the panel and took the object along.
    EXPECT_FALSE(iw::KUISheetIsLive(c)) << "a removed sheet's window still lay in the panel";
}

// A host panel whose reselection fails while a sheet is removed.
class FailingPanel : public iw::KUITabPanel {
public:
    bool fail = false;
    // Overriding one overload hides the others of the same name, which the using declaration below
    // brings back.
    iw::KUISheet* SelectSheet(int32_t index) override {
        // Throws an int, which is no std::exception, so the library's handler must catch any type
        // for the test to pass.
        if (fail)
            throw 1;
        return KUITabPanel::SelectSheet(index);
    }
    using KUITabPanel::SelectSheet;
};

TEST_F(SheetsTest, AFailedRemovalAnswersZeroAndKeepsTheList) {
    // Created by hand, because the fixture's helper makes a plain KUITabPanel.
    auto* p = new FailingPanel;
    ASSERT_EQ(p->Create(plat::ResId(200u), nullptr, 0, &SheetTemplates()), 1);
    iw::KUISheet* a = p->LoadKUISheet(plat::ResId(300u), nullptr, nullptr, false);
    iw::KUISheet* b = p->LoadKUISheet(plat::ResId(301u), nullptr, nullptr, false);
    p->SetSheetUID(1, 42);
    // Makes b current while selection still works, so that removing it later needs a reselection,
    // which then fails.
    p->KUITabPanel::SelectSheet(b);
    p->fail = true;
    int before = iw::kui::DebugLineCount();
    EXPECT_EQ(p->RemoveKUISheet(b), 0);
    // The failure is swallowed but leaves one debug line, and the 0 is all the caller gets.
    EXPECT_EQ(iw::kui::DebugLineCount(), before + 1);
    // The count, the order, the id and the current sheet are all compared with their values before
    // the call, so a removal that stopped halfway would show.
    ASSERT_EQ(p->GetPanelSheetCount(), 2);
    EXPECT_EQ(p->GetSheet(0), a);
    EXPECT_EQ(p->GetSheet(1), b);
    EXPECT_EQ(p->GetSheetUID(1), 42);
    EXPECT_EQ(p->GetCurrentSheet(), b);
    // Deleting goes through the same failure and must stop before it reaches the object.
    EXPECT_EQ(p->DeleteKUISheet(b), 0);
    EXPECT_TRUE(iw::KUISheetIsLive(b)) << "a failed removal deletes nothing";
    // Selection has to work again before the panel is deleted, in case teardown selects a sheet.
    p->fail = false;
    delete p;
}

TEST_F(SheetsTest, MovingTheLastSheetEndsTheSourceActivatesTheTargetAndKeepsTheId) {
    iw::KUITabPanel* from = TabPanel();
    iw::KUITabPanel* to = TabPanel();
    iw::KUISheet* kept = to->LoadKUISheet(plat::ResId(300u), nullptr, nullptr, false);
    iw::KUISheet* moving = from->LoadKUISheet(plat::ResId(301u), nullptr, nullptr, false);
    from->SetSheetUID(0, 1234);
    // The source is the panel the call is made on. Here that is the wrong one, since moving is
    // listed in from, and the call must answer 0 and change nothing.
    EXPECT_EQ(to->MoveKUISheet(from, kept == nullptr ? nullptr : moving), 0) << "not a sheet of that panel";
    EXPECT_EQ(from->MoveKUISheet(to, moving), 1);
    // The panel lost its last sheet and was deleted by the move, so its pointer is used here for
    // the lookup alone.
    EXPECT_FALSE(Live(from));
    ASSERT_EQ(to->GetPanelSheetCount(), 2);
    EXPECT_EQ(to->GetCurrentSheet(), moving);
    // The id set in the old panel moves along with the sheet.
    EXPECT_EQ(to->GetCurrentSheetUID(), 1234);
    EXPECT_EQ(plat::parent(moving->GetHandle()), to->GetHandle());
    // The tab button is a window of its own beside the sheet, so it needs a new parent as well.
    EXPECT_EQ(plat::parent(moving->GetTabButtonHandle()), to->GetHandle());
    EXPECT_EQ(moving->GetTabText(), "Styles");
    EXPECT_EQ(moving->GetKUITabPanel(), to);
    EXPECT_EQ(plat::activeWindow(), to->GetHandle());

    // Into a fresh copy: same template, no sheets until the move.
    iw::KUITabPanel* copy = to->CloneKUITabPanel();
    ASSERT_NE(copy, nullptr);
    // The copy takes over the template but not the sheets, so it starts empty and can receive the
    // next one.
    EXPECT_EQ(copy->GetPanelSheetCount(), 0);
    EXPECT_NE(plat::child(copy->GetHandle(), iw::kKUIOptionsButtonId), 0u);
    EXPECT_EQ(to->MoveKUISheet(copy, kept), 1);
    EXPECT_EQ(copy->GetCurrentSheet(), kept);
    // The source still has a sheet left, so it survives this move, unlike the panel in the first
    // one.
    EXPECT_EQ(to->GetPanelSheetCount(), 1);
    EXPECT_EQ(to->GetCurrentSheet(), moving);
    // Both panels are still alive here, so the test deletes them; from went with its last sheet.
    delete copy;
    delete to;
}

TEST_F(SheetsTest, TheOptionsButtonIsDisabledWithoutOptionsAtAnyDepth) {
    iw::KUITabPanel* p = TabPanel();
    Messages msgs;
    iw::KUISheet* nest = p->LoadKUISheet(plat::ResId(304u), nullptr, msgs.Proc(), false);
    plat::WindowId ob = plat::child(p->GetHandle(), iw::kKUIOptionsButtonId);
    ASSERT_NE(ob, 0u);
    // Forces the button to be drawn again, then reads one pixel inside its mark, whose colour
    // shows whether the button is enabled.
    auto markPixel = [&] {
        p->ForceOptionRedraw();
        return plat::DC::window(ob)->getPixel({2 + 6, 0 + 8});
    };
    EXPECT_EQ(p->FindOptionsSheet(), nullptr);
    EXPECT_EQ(markPixel(), plat::sysColor(plat::COLOR_GRAYTEXT));
    // The command is sent past the disabled button straight to the panel, which must look for a
    // sheet with options itself and send nothing when there is none.
    plat::send(p->GetHandle(), plat::Ev::Command, iw::kKUIOptionsButtonId, iw::kKUIOptionsButtonId, 0);
    EXPECT_EQ(msgs.Count(iw::kKUIMsgOptions), 0);

    // Options on the current nested sheet: enabled, and it gets the message.
    iw::KUISheet* inner = nest->GetCurrentSheet();
    // HasOptions takes a pointer to the new value, and the search below finds the sheet once this
    // is set.
    bool on = true;
    inner->HasOptions(&on);
    // The nested sheet came from a placeholder, so it is given the recorder here in order to have
    // its messages counted.
    inner->SetSheetWndProc(msgs.Proc());
    // The search goes down through the current sheets: p shows nest and nest shows inner, so a
    // sheet two levels down is found.
    EXPECT_EQ(p->FindOptionsSheet(), inner);
    EXPECT_EQ(markPixel(), plat::sysColor(plat::COLOR_BTNTEXT));
    plat::send(p->GetHandle(), plat::Ev::Command, iw::kKUIOptionsButtonId, iw::kKUIOptionsButtonId, 0);
    EXPECT_EQ(msgs.Count(iw::kKUIMsgOptions), 1);
    // Another nested sheet current: none with options again.
    nest->SelectSheet(int32_t(1));
    // The option set on inner still stands, but inner is no longer the current nested sheet, so
    // the search passes it by.
    EXPECT_EQ(p->FindOptionsSheet(), nullptr) << "the sheet with options lost its window";
    delete p;
}

}  // namespace
}  // namespace kuitest
