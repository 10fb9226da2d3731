// Toolbar layout files: the bytes a floating and a docked toolbar write,
// read back by the test's own little reader of the header and the dialog
// template (every item on its 4-byte boundary, even after a title of odd
// length); loading a floating and a docked toolbar back where they were;
// the name from control 98; the edit border and the combo box's list
// height; Reset; the 260-byte path; and the reader refusing every cut-short
// file and surviving seeded corruptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "panel_support.h"
#include "platform/controls.h"
#include "platform/dialog.h"

namespace kuitest {
namespace layouttest {

namespace fs = std::filesystem;

// Title "Tools" has five letters: the template's fixed part (18 bytes),
// menu and class (4) and the title (12) end at 34, so two fill bytes come
// before the first item.
constexpr char kLayoutTemplates[] =
    "dialog 410 \"Tools\" rect 0 0 200 20 style WS_POPUP|WS_CAPTION\n"
    "  control 621 BUTTON \"R\" rect 2 2 12 12 style WS_CHILD|WS_VISIBLE|BS_PUSHBUTTON\n"
    "  control 99 BUTTON \"\" rect 16 2 2 12 style WS_CHILD|WS_VISIBLE|BS_OWNERDRAW\n"
    "  control 622 BUTTON \"E\" rect 20 2 12 12 style WS_CHILD|WS_VISIBLE|BS_PUSHBUTTON\n"
    "  control 700 EDIT \"10\" rect 36 2 30 12 style WS_CHILD|WS_VISIBLE\n"
    "  control 701 COMBOBOX \"\" rect 70 2 40 60 style WS_CHILD|WS_VISIBLE|WS_VSCROLL|CBS_DROPDOWNLIST\n"
    "  control 98 STATIC \"Caption\" rect 114 2 30 12 style WS_CHILD|WS_VISIBLE\n"
    "end\n"
    "dialog 411 \"Other\" rect 0 0 100 20 style WS_POPUP|WS_CAPTION\n"
    "  control 630 BUTTON \"A\" rect 2 2 12 12 style WS_CHILD|WS_VISIBLE|BS_PUSHBUTTON\n"
    "end\n";

// The templates are parsed once, on the first call, and the module then lives until the program
// ends, so the pointers handed to CreateToolBar and Load stay valid across tests. A parse error is
// reported as a failure of whichever test asks first.
const plat::Module& LayoutTemplates() {
    static std::unique_ptr<plat::Module> module = [] {
        auto m = std::make_unique<plat::Module>();
        std::string error;
        EXPECT_TRUE(m->parse(kLayoutTemplates, "layouts.iwr", {}, &error)) << error;
        return m;
    }();
    return *module;
}

// ---- the test's own reader, written from the layout ----

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // Little-endian, lowest byte first. at() throws on an offset past the end, so a file that is
    // too short fails the test instead of giving made-up values.
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
int32_t I32(const std::vector<uint8_t>& b, size_t at) { return int32_t(U32(b, at)); }
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
int16_t I16(const std::vector<uint8_t>& b, size_t at) { return int16_t(U16(b, at)); }

// An ASCII UTF-16LE string at *at, moving past its terminator.
std::string Str16(const std::vector<uint8_t>& b, size_t* at) {
    // Stops only at a zero unit; without one, U16 runs off the end and throws. The cast keeps the
    // low byte alone, which is why the text has to be ASCII.
    std::string s;
    for (;;) {
        const uint16_t u = U16(b, *at);
        *at += 2;
        if (!u)
            return s;
        s += char(u);
    }
}

// One control as found in the file. offset counts from the start of the file, and the four
// coordinates are dialog units with cx and cy as extents, not edges.
struct SeenItem {
    size_t offset;
    uint32_t style, exStyle;
    int16_t x, y, cx, cy;
    uint16_t id;
    std::string cls, text;
};

// The whole file taken apart: the header fields up to font come from bytes 0 to 103, and
// everything from style on belongs to the dialog template that starts at 104.
struct Seen {
    uint32_t magic, headerSize;
    int32_t side;
    plat::Rect floating, docked;
    std::vector<uint8_t> font;
    uint32_t style, exStyle;
    uint16_t count;
    int16_t x, y, cx, cy;
    uint16_t menu, cls;
    std::string title;
    size_t firstItem;
    std::vector<SeenItem> items;
};

// Walks the file at fixed offsets up to the title at 126, then item by item. It checks the zero
// and fill bytes on the way, so each test that calls it also checks the padding. It needs the
// complete 104-byte header, because the font is copied through plain iterators.
Seen ReadBack(const std::vector<uint8_t>& b) {
    Seen s;
    s.magic = U32(b, 0);
    s.headerSize = U32(b, 4);
    s.side = I32(b, 8);
    s.floating = {I32(b, 12), I32(b, 16), I32(b, 20), I32(b, 24)};
    s.docked = {I32(b, 28), I32(b, 32), I32(b, 36), I32(b, 40)};
    s.font.assign(b.begin() + 44, b.begin() + 104);
    s.style = U32(b, 104);
    s.exStyle = U32(b, 108);
    s.count = U16(b, 112);
    s.x = I16(b, 114);
    s.y = I16(b, 116);
    s.cx = I16(b, 118);
    s.cy = I16(b, 120);
    s.menu = U16(b, 122);
    s.cls = U16(b, 124);
    size_t at = 126;
    s.title = Str16(b, &at);
    // Rounds up to 4 bytes counted from the template's start. For "Tools" the title ends at 138:
    // 138 - 104 = 34, (34 + 3) / 4 * 4 = 36, so the first item is at 140.
    at = 104 + (at - 104 + 3) / 4 * 4;
    s.firstItem = at;
    for (uint16_t i = 0; i < s.count; ++i) {
        SeenItem it;
        it.offset = at;
        it.style = U32(b, at);
        it.exStyle = U32(b, at + 4);
        it.x = I16(b, at + 8);
        it.y = I16(b, at + 10);
        it.cx = I16(b, at + 12);
        it.cy = I16(b, at + 14);
        it.id = U16(b, at + 16);
        size_t p = at + 18;
        // The class is read as a spelled-out name. An ordinal class (0xFFFF and a number) would
        // come out as garbage, so this reader suits files from Save but not the bare template
        // built by hand further down.
        it.cls = Str16(b, &p);
        it.text = Str16(b, &p);
        EXPECT_EQ(b.at(p), 0) << "the zero byte after item " << it.id;
        ++p;
        // The item's length including its zero byte, rounded up to 4. Both strings end at an even
        // distance from the item's start, so one or three fill bytes follow: a length of 35
        // becomes 36, and 37 becomes 40.
        const size_t end = it.offset + (p - it.offset + 3) / 4 * 4;
        for (size_t k = p; k < end && k < b.size(); ++k)
            EXPECT_EQ(b[k], 0) << "fill of item " << it.id;
        at = end;
        s.items.push_back(it);
    }
    // Catches both directions: bytes left over after the last item, and a last item whose fill is
    // missing, since at has then moved past the end.
    EXPECT_EQ(at, b.size()) << "nothing after the last item";
    return s;
}

// A file that can't be opened gives an empty vector, not an error of its own.
std::vector<uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters where one name is written several times with different lengths; otherwise the
// tail of a longer earlier file would remain.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A plain popup window that owns the toolbars of one test. Its class is registered once for the
// whole program; if that fails the flag stays false and the next frame tries again.
struct LayoutFrame {
    plat::WindowId window = 0;
    LayoutFrame() {
        static bool registered = false;
        if (!registered) {
            plat::WindowClass cls;
            cls.name = "ToolBarLayoutTestFrame";
            cls.proc = [](plat::Event& e) -> intptr_t { return plat::defaultProc(e); };
            registered = plat::registerClass(cls);
        }
        plat::CreateSpec spec;
        spec.cls = "ToolBarLayoutTestFrame";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {0, 0, 900, 600};
        window = plat::create(spec);
    }
    ~LayoutFrame() { plat::destroy(window); }
};

// Cut to 16 bits, the width of the id field in the template, so that ids from windows and from
// files compare directly.
uint16_t CtlId(plat::WindowId w) { return uint16_t(plat::windowLong(w, plat::GWL_ID)); }

// Keeps the order of Children(), so comparing two results checks the layout order as well as which
// controls are there.
std::vector<uint16_t> CtlIds(const iw::CToolBar* bar) {
    std::vector<uint16_t> out;
    for (plat::WindowId c : bar->Children())
        out.push_back(CtlId(c));
    return out;
}

// Gives each test an empty folder of its own and removes all toolbars afterwards. Tests may
// therefore leave toolbars behind, whether created by Make or by Load.
class ToolBarLayoutTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        folder_ = fs::temp_directory_path() /
                  ("tbar-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // GoogleTest's seed is 0 unless tests are shuffled, so a run that was broken off can leave
        // a folder of the same name. Stale files in it would upset the tests that count directory
        // entries.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The loop ends only because deleting a toolbar takes it out of the registry. The test's
        // LayoutFrame is a local and is already destroyed by now.
        while (!iw::CToolBar::Registry().empty())
            delete iw::CToolBar::Registry().front();
        PanelFixture::TearDown();
        fs::remove_all(folder_);
    }
    // The closing slash is part of the value, since callers put the file name straight after it.
    std::string Folder() const { return folder_.string() + "/"; }
    // The EXPECT doesn't stop the test, so the caller has to check the returned pointer before
    // using it.
    iw::CToolBar* Make(LayoutFrame& frame, uint32_t tmpl = 410) {
        const plat::WindowId w = iw::CToolBar::CreateToolBar(&LayoutTemplates(), frame.window, plat::ResId(tmpl));
        EXPECT_NE(w, 0u);
        return iw::CToolBar::GetObjectPtr(w);
    }
    fs::path folder_;
};

// Expected values are taken from the live windows wherever possible, so the test holds whatever
// sizes the toolbar gives its controls. Only the format's own constants are spelled out.
TEST_F(ToolBarLayoutTest, AFloatingToolbarWritesItsHeaderTemplateAndItemsAsLaidOut) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    plat::setPos(bar->GetContainer(), 0, {120, 80, 120 + 260, 80 + 70}, plat::SWP_NOZORDER);
    bar->Save(Folder(), nullptr);
    // Named after the toolbar's window text.
    const fs::path file = folder_ / "Tools.set";
    ASSERT_TRUE(fs::exists(file));
    // No temporary file may stay behind once the layout is saved.
    EXPECT_FALSE(fs::exists(folder_ / "Tools.set.tmp"));
    const std::vector<uint8_t> b = Bytes(file);
    // 126 bytes reach to the end of the template's class word, so ReadBack finds every fixed field
    // before it turns to the title.
    ASSERT_GE(b.size(), 126u);
    const Seen s = ReadBack(b);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TBAR");
    EXPECT_EQ(s.headerSize, 104u);
    EXPECT_EQ(s.side, 0);
    const plat::Rect fr = plat::windowRect(bar->GetContainer());
    EXPECT_EQ(s.floating, fr);
    EXPECT_EQ(s.docked, (plat::Rect{0, 0, 0, 0}));
    // Bit 0x40, which announces a font after the title, is clear in 0x11. That is why ReadBack can
    // go from the title directly to the items.
    EXPECT_EQ(s.style, 0x11u);
    EXPECT_EQ(s.exStyle, uint32_t(plat::windowLong(bar->GetHandle(), plat::GWL_EXSTYLE)));
    // The template's own rectangle repeats the container's place in screen pixels, as position and
    // size, while the header holds the same rectangle as four edges.
    EXPECT_EQ(s.x, fr.left);
    EXPECT_EQ(s.y, fr.top);
    EXPECT_EQ(s.cx, fr.width());
    EXPECT_EQ(s.cy, fr.height());
    EXPECT_EQ(s.menu, 0);
    EXPECT_EQ(s.cls, 0);
    EXPECT_EQ(s.title, "Tools");
    EXPECT_EQ(s.firstItem, 140u) << "126 + 12 title bytes = 138, two fill bytes to 104 + 36";
    ASSERT_EQ(s.count, bar->Children().size());
    ASSERT_EQ(s.items.size(), size_t(s.count));
    for (size_t i = 0; i < s.items.size(); ++i) {
        const SeenItem& it = s.items[i];
        const plat::WindowId c = bar->Children()[i];
        SCOPED_TRACE(it.id);
        // The offset counts from the start of the file, yet the check is the same as one from the
        // template's start, because 104 is itself a multiple of 4.
        EXPECT_EQ(it.offset % 4, 0u);
        EXPECT_EQ(it.id, CtlId(c));
        EXPECT_EQ(it.text, plat::text(c));
        // Edges in dialog units: left and right x 4 / 6, top and bottom x 8 / 13.
        plat::Rect r = plat::windowRect(c);
        // Items are stored relative to the toolbar's client area, so the screen rectangle is moved
        // there before it is converted.
        const plat::Point a = plat::fromScreen(bar->GetHandle(), {r.left, r.top});
        r = {a.x, a.y, a.x + r.width(), a.y + r.height()};
        // A combo box's window is only as tall as its closed field. The file has to hold the
        // height with the list dropped down, or the list would be lost on loading.
        if (it.cls == "ComboBox") {
            plat::Rect dropped{};
            plat::send(c, plat::Ev::Control, plat::CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<intptr_t>(&dropped));
            r.bottom = r.top + dropped.height();
            EXPECT_GT(dropped.height(), plat::windowRect(c).height()) << "the list's height is kept";
        }
        EXPECT_EQ(it.x, r.left * 4 / 6);
        EXPECT_EQ(it.y, r.top * 8 / 13);
        // Each edge is converted and rounded first and the difference taken afterwards. With left
        // 1 and right 12 that gives 8 - 0 = 8, whereas converting the width 11 alone would give 7.
        EXPECT_EQ(it.cx, r.right * 4 / 6 - r.left * 4 / 6);
        EXPECT_EQ(it.cy, r.bottom * 8 / 13 - r.top * 8 / 13);
        const uint32_t style = plat::style(c);
        if (it.cls == "Edit") {
            EXPECT_EQ(style & 0x00800000u, 0u) << "the field has no border in the toolbar";
            // Saving adds the border bit that the live field lacks; the loading test relies on it
            // when it expects control 700 to have a border.
            EXPECT_EQ(it.style, style | 0x00800000u);
        } else {
            EXPECT_EQ(it.style, style);
        }
    }
    // The font: the template dialog's (the toolbar has none of its own).
    EXPECT_TRUE(std::any_of(s.font.begin(), s.font.end(), [](uint8_t v) { return v != 0; }));
}

TEST_F(ToolBarLayoutTest, AFloatingToolbarLoadsFloatingAtItsPlaceWithItsControls) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    plat::setPos(bar->GetContainer(), 0, {140, 90, 140 + 250, 90 + 80}, plat::SWP_NOZORDER);
    const plat::Rect saved = plat::windowRect(bar->GetContainer());
    const std::vector<uint16_t> ids = CtlIds(bar);
    bar->Save(Folder(), nullptr);
    // The first toolbar still exists here, so two toolbars with the same text and the same control
    // ids live side by side.
    const plat::WindowId w = iw::CToolBar::Load(Folder() + "Tools.set", &LayoutTemplates(), frame.window);
    ASSERT_NE(w, 0u);
    iw::CToolBar* back = iw::CToolBar::GetObjectPtr(w);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->IsDocked(), 0);
    EXPECT_EQ(back->GetDockingStatus(), iw::CToolBar::DOCKED_FLOATING);
    EXPECT_EQ(plat::windowRect(back->GetContainer()).left, saved.left);
    EXPECT_EQ(plat::windowRect(back->GetContainer()).top, saved.top);
    EXPECT_EQ(plat::text(back->GetContainer()), "Tools");
    EXPECT_EQ(plat::text(w), "Tools");
    EXPECT_EQ(CtlIds(back), ids);
    for (plat::WindowId c : back->Children()) {
        EXPECT_EQ(plat::parent(c), w);
        if (CtlId(c) == 700) {
            EXPECT_NE(plat::style(c) & 0x00800000u, 0u) << "an edit control comes back with a border";
        }
    }
    EXPECT_FALSE(back->GetControlFont().empty()) << "the saved font becomes the control font";
    // A second round trip writes the same controls the same way: the list
    // height of the combo box does not grow.
    fs::rename(folder_ / "Tools.set", folder_ / "First.set");
    // The loaded toolbar has the same window text and so writes to Tools.set again; the rename has
    // kept the first file from being overwritten.
    back->Save(Folder(), nullptr);
    const Seen a = ReadBack(Bytes(folder_ / "First.set")), b = ReadBack(Bytes(folder_ / "Tools.set"));
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        EXPECT_EQ(a.items[i].id, b.items[i].id);
        // This is where a growing list would show: saving the dropped height and loading it as the
        // closed one would raise cy with each round.
        EXPECT_EQ(a.items[i].cy, b.items[i].cy) << a.items[i].id;
        EXPECT_EQ(a.items[i].cls, b.items[i].cls);
    }
}

// Runs the same toolbar through a vertical and a horizontal side, since the two lay out their
// controls differently.
TEST_F(ToolBarLayoutTest, ADockedToolbarWritesItsSideAndPlaceAndDocksThereAgain) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    using Bar = iw::CControlBar;
    struct Case {
        Bar::SNAP_SIDE side;
        iw::CToolBar::DOCKED status;
    };
    for (const Case c : {Case{Bar::SNAP_LEFT, iw::CToolBar::DOCKED_VERTICAL},
                         Case{Bar::SNAP_BOTTOM, iw::CToolBar::DOCKED_HORIZONTAL}}) {
        SCOPED_TRACE(int(c.side));
        Bar* side = Bar::GetControlBar(c.side);
        ASSERT_NE(side, nullptr);
        plat::Rect r;
        bar->GetRect(r, c.status);
        // Only the size for this docking status is used; the place becomes the side's upper left
        // corner.
        r = {0, 0, r.width(), r.height()};
        side->InsertToolBar(*bar, &r, 1);
        ASSERT_EQ(bar->IsDocked(), 1);
        bar->Save(Folder(), "Docked");
        const std::vector<uint8_t> b = Bytes(folder_ / "Docked.set");
        const Seen s = ReadBack(b);
        EXPECT_EQ(s.side, int32_t(c.side));
        plat::Rect in = plat::windowRect(bar->GetHandle());
        // The docked rectangle is kept relative to the side it sits on, unlike the floating one,
        // which is in screen coordinates.
        const plat::Point a = plat::fromScreen(side->GetHandle(), {in.left, in.top});
        in = {a.x, a.y, a.x + in.width(), a.y + in.height()};
        EXPECT_EQ(s.docked, in);
        EXPECT_EQ(s.floating, plat::windowRect(bar->GetContainer())) << "the container's place while docked";

        const plat::WindowId w = iw::CToolBar::Load(Folder() + "Docked.set", nullptr, frame.window);
        iw::CToolBar* back = iw::CToolBar::GetObjectPtr(w);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->IsDocked(), 1);
        EXPECT_EQ(back->GetControlBar(), side);
        EXPECT_EQ(back->GetDockingStatus(), c.status);
        EXPECT_EQ(plat::parent(w), side->GetHandle());
        // The layout order comes back, also where a column hid the fields
        // and left them at stale places.
        EXPECT_EQ(CtlIds(back), CtlIds(bar));
        // The copy must go before the next case, so that the side no longer holds a second
        // toolbar.
        delete back;
        // Back to floating for the next case.
        bar->SetDocked(0);
        // The flag, the parent window and the side's own list each record the docking, so all
        // three are undone before the toolbar is inserted on the next side.
        bar->Reparent(0, plat::windowRect(bar->GetContainer()));
        side->RemoveToolBar(*bar);
        side->Update();
    }
}

// A name passed in wins, then the toolbar's window text, then the text of control 98. If all are
// empty, Save and Reset do nothing.
TEST_F(ToolBarLayoutTest, TheNameComesFromTheWindowTextElseControl98ElseNothingIsWritten) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    plat::setText(bar->GetHandle(), "");
    EXPECT_EQ(bar->LayoutName(nullptr), "Caption");
    bar->Save(Folder(), nullptr);
    EXPECT_TRUE(fs::exists(folder_ / "Caption.set"));
    EXPECT_EQ(bar->LayoutName("Given"), "Given");
    // Without a title control and a window text there is no name.
    iw::CToolBar* other = Make(frame, 411);
    plat::setText(other->GetHandle(), "");
    EXPECT_EQ(other->LayoutName(nullptr), "");
    // Counting directory entries before and after shows that no file appeared under any name,
    // which a check for one particular name could not.
    const size_t before = size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    other->Save(Folder(), nullptr);
    other->Reset(Folder(), nullptr);
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator())), before);
    // Reset without a name must also leave the controls alone, not empty the toolbar.
    EXPECT_EQ(CtlIds(other), (std::vector<uint16_t>{630}));
}

TEST_F(ToolBarLayoutTest, APathPast260BytesIsRefusedNeverCutShort) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    const std::string folder = Folder();
    // folder + name + ".set" + terminator: exactly 260 fits, 261 does not.
    ASSERT_LT(folder.size() + 5 + 1, 260u);
    // The longest name that fits. With a folder of 60 characters it is 260 - 1 - 4 - 60 = 195, and
    // 60 + 195 + 4 + 1 makes 260 again. The assertion above keeps this unsigned subtraction from
    // wrapping.
    const size_t fits = 260 - 1 - 4 - folder.size();
    struct Case {
        std::string name;
        bool written;
    };
    // Besides the length, names that would lead out of the folder are refused. Each name is new to
    // the folder, so an accepted Save adds exactly one entry.
    for (const Case& c : {Case{std::string(fits, 'a'), true}, Case{std::string(fits + 1, 'b'), false},
                          Case{std::string(fits + 40, 'c'), false}, Case{"../escape", false}, Case{"..", false}}) {
        SCOPED_TRACE(c.name.size());
        const size_t before = size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
        bar->Save(folder, c.name.c_str());
        const size_t after = size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
        EXPECT_EQ(after, before + (c.written ? 1 : 0));
        EXPECT_EQ(iw::ToolBarLayoutPath(folder, c.name).empty(), !c.written);
        // Nothing is read through a refused path either.
        EXPECT_EQ(iw::CToolBar::Load(folder + c.name + ".set", nullptr, frame.window) != 0, c.written);
    }
    // Where "../escape" would have landed had the name simply been appended to the folder.
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.set"));
    EXPECT_EQ(iw::ToolBarLayoutPath("", "Main"), "") << "no folder, no file where the program runs";
    // The cut-short name of the refused one was not written either.
    EXPECT_FALSE(fs::exists(folder_ / (std::string(fits, 'b') + ".set")));
}

TEST_F(ToolBarLayoutTest, ResetPutsTheFilesControlsInAndKeepsTitleAndPlace) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    const std::vector<uint16_t> ids = CtlIds(bar);
    bar->Save(Folder(), nullptr);
    // The user takes two controls out; Reset brings the saved ones back.
    bar->RemoveWindow(bar->Children()[0], 1);
    // Index 0 again, because the list has moved up after the first removal.
    bar->RemoveWindow(bar->Children()[0], 1);
    // Without this check the comparison after Reset would also pass if nothing had ever been
    // removed.
    ASSERT_NE(CtlIds(bar), ids);
    // Only the container's title changes. The file still says "Tools", so a Reset that took the
    // title from it would be noticed.
    plat::setText(bar->GetContainer(), "Renamed");
    const plat::Rect place = plat::windowRect(bar->GetContainer());
    bar->Reset(Folder(), "Tools");
    EXPECT_EQ(CtlIds(bar), ids);
    EXPECT_EQ(plat::text(bar->GetContainer()), "Renamed") << "the title stays";
    EXPECT_EQ(plat::windowRect(bar->GetContainer()).left, place.left);
    EXPECT_EQ(plat::windowRect(bar->GetContainer()).top, place.top);
    for (plat::WindowId c : bar->Children())
        EXPECT_EQ(plat::parent(c), bar->GetHandle());
    // A missing file leaves the toolbar as it is.
    bar->Reset(Folder(), "Missing");
    EXPECT_EQ(CtlIds(bar), ids);
}

TEST_F(ToolBarLayoutTest, EveryCutShortFileIsRefusedAndLoadAnswersNull) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    bar->Save(Folder(), nullptr);
    const std::vector<uint8_t> whole = Bytes(folder_ / "Tools.set");
    iw::ToolBarLayout layout;
    // The untouched file must be accepted first; otherwise the refusals below would prove nothing
    // about the cutting.
    ASSERT_TRUE(iw::ReadToolBarLayout(whole.data(), whole.size(), &layout));
    EXPECT_TRUE(layout.hasHeader);
    EXPECT_EQ(layout.tmpl.items.size(), bar->Children().size());
    // The last item's fill bytes may go: its creation-data word is whole
    // once its first byte is there plus one more.
    const Seen s = ReadBack(whole);
    // The creation-data word takes two bytes after the last text. If three fill bytes follow its
    // first byte, the last two can be missing; if only one does, all are needed. The two longest
    // cuts are therefore left unjudged, and every shorter one must fail.
    const size_t lastNeeded = whole.size() - 2;
    for (size_t n = 0; n < whole.size(); ++n) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(n));
        const bool ok = iw::ReadToolBarLayout(cut.data(), cut.size(), &layout);
        if (n < lastNeeded) {
            EXPECT_FALSE(ok) << n;
        }
    }
    (void)s;
    // Through Load: a short file gives no toolbar.
    const size_t toolbars = iw::CToolBar::Registry().size();
    // Chosen by region: empty, inside the first field, inside the font, one byte short of the
    // header, the header without a template, inside the title, and somewhere among the later data.
    for (size_t n : {size_t(0), size_t(3), size_t(60), size_t(103), size_t(104), size_t(130), whole.size() / 2}) {
        WriteBytes(folder_ / "Short.set", std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(n)));
        EXPECT_EQ(iw::CToolBar::Load(Folder() + "Short.set", nullptr, frame.window), 0u) << n;
    }
    // A refused file must not leave a half-made toolbar in the registry.
    EXPECT_EQ(iw::CToolBar::Registry().size(), toolbars);
    // A control count past the end, and a title without its terminator.
    std::vector<uint8_t> counted = whole;
    // Bytes 112 and 113 are the control count, now 65535, so the reader has to stop at the end of
    // the data and not trust the number.
    counted[112] = 0xFF;
    counted[113] = 0xFF;
    EXPECT_FALSE(iw::ReadToolBarLayout(counted.data(), counted.size(), &layout));
    // Everything up to the title, followed by twenty letters and no zero unit: the search for the
    // terminator must end with the buffer.
    std::vector<uint8_t> open(whole.begin(), whole.begin() + 126);
    for (int i = 0; i < 20; ++i) {
        open.push_back('x');
        open.push_back(0);
    }
    EXPECT_FALSE(iw::ReadToolBarLayout(open.data(), open.size(), &layout));
}

// Covers what the toolbar's own files lack: no header in front, classes given as numbers, a font
// part after the title and creation data that isn't empty.
TEST_F(ToolBarLayoutTest, ABareTemplateWithoutTheHeaderIsReadFromItsStart) {
    // A dialog template alone, with ordinal classes, a font and creation
    // data: its controls are read and there are no header fields.
    std::vector<uint8_t> b;
    auto p16 = [&b](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto p32 = [&](uint32_t v) {
        p16(uint16_t(v));
        p16(uint16_t(v >> 16));
    };
    auto str = [&](const char* s) {
        for (; *s; ++s)
            p16(uint16_t(*s));
        p16(0);
    };
    p32(0x40u | 0x11u);  // DS_SETFONT: a font follows the title
    p32(0);
    p16(2);
    for (uint16_t v : {0, 0, 100, 20})
        p16(v);
    p16(0);
    p16(0);
    str("Bare");
    // The font part is a point size followed by the face name, and it is there only because of the
    // 0x40 bit in the style.
    p16(8);
    str("Sans");
    auto item = [&](uint16_t cls, uint16_t id, const char* text, uint16_t extra) {
        // Items start on a 4-byte boundary counted from the template's start, which is the
        // buffer's start here. With these texts they fall at 44 and 72 without any fill; other
        // lengths would need it.
        while (b.size() % 4)
            b.push_back(0);
        p32(0x50000000u);
        p32(0);
        for (uint16_t v : {2, 2, 12, 12})
            p16(v);
        p16(id);
        // 0xFFFF says that a class number follows instead of a name; the checks below expect 0x80
        // to read as Button and 0x81 as Edit.
        p16(0xFFFF);
        p16(cls);
        str(text);
        // Counts the bytes that follow, without the word itself.
        p16(extra);
        for (uint16_t i = 0; i < extra; ++i)
            b.push_back(0xAB);
    };
    item(0x80, 640, "B", 0);
    item(0x81, 641, "E", 3);
    iw::ToolBarLayout layout;
    ASSERT_TRUE(iw::ReadToolBarLayout(b.data(), b.size(), &layout));
    EXPECT_FALSE(layout.hasHeader);
    EXPECT_EQ(layout.tmpl.title, "Bare");
    EXPECT_EQ(layout.tmpl.font, "Sans");
    ASSERT_EQ(layout.tmpl.items.size(), 2u);
    EXPECT_EQ(layout.tmpl.items[0].cls, "Button");
    EXPECT_EQ(layout.tmpl.items[1].cls, "Edit");
    EXPECT_EQ(layout.tmpl.items[1].id, 641);
    // The reader turns position and size into edges: 2 + 12 = 14.
    EXPECT_EQ(layout.tmpl.items[1].dlu, (plat::Rect{2, 2, 14, 14}));
    // Creation data running past the end is refused.
    b.resize(b.size() - 1);
    EXPECT_FALSE(iw::ReadToolBarLayout(b.data(), b.size(), &layout));
}

TEST_F(ToolBarLayoutTest, SeededCorruptionsNeverReadOutsideTheBytes) {
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    bar->Save(Folder(), nullptr);
    const std::vector<uint8_t> whole = Bytes(folder_ / "Tools.set");
    // A fixed seed makes every run use the same sequence, so a failing round can be repeated.
    std::mt19937 rng(1105);
    iw::ToolBarLayout layout;
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Each input in a buffer of exactly its size, so that the sanitizer
        // sees any read past it.
        std::vector<uint8_t> b = whole;
        // One to six bytes are overwritten. A byte may be hit twice or get the value it already
        // had, so some rounds change less than that.
        const int flips = 1 + int(rng() % 6);
        for (int i = 0; i < flips; ++i)
            b[rng() % b.size()] = uint8_t(rng());
        // About one round in three is also cut, to any length from 0 to one less than the whole.
        if (rng() % 3 == 0)
            b.resize(rng() % b.size());
        std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(b.size(), 1)]);
        // An empty vector's data() may be null, which memcpy must not be given even for a length
        // of 0.
        if (!b.empty())
            std::memcpy(exact.get(), b.data(), b.size());
        if (iw::ReadToolBarLayout(exact.get(), b.size(), &layout)) {
            ++accepted;
            EXPECT_LE(layout.tmpl.items.size(), 0xFFFFu);
        }
    }
    // Guards against a reader that passes by refusing everything, in which case the deeper parsing
    // would never be tried.
    EXPECT_GT(accepted, 0) << "flips in rectangles and texts still read";
}

TEST_F(ToolBarLayoutTest, AFloatingToolbarShownAtOnceShowsItsContainer) {
    // A toolbar loaded floating is shown by the host while its own window is
    // already visible in the hidden container: the container must follow.
    LayoutFrame frame;
    iw::CToolBar* bar = Make(frame);
    ASSERT_NE(bar, nullptr);
    bar->Save(Folder(), nullptr);
    const plat::WindowId w = iw::CToolBar::Load(Folder() + "Tools.set", nullptr, frame.window);
    iw::CToolBar* back = iw::CToolBar::GetObjectPtr(w);
    ASSERT_NE(back, nullptr);
    // Loading alone leaves the container hidden, so it is ShowToolBar that makes it visible below.
    ASSERT_FALSE(plat::isVisible(back->GetContainer()));
    iw::CToolBar::ShowToolBar(w, 1);
    EXPECT_TRUE(plat::isVisible(back->GetContainer()));
    iw::CToolBar::ShowToolBar(w, 0);
    EXPECT_FALSE(plat::isVisible(back->GetContainer()));
}

TEST_F(ToolBarLayoutTest, CustomisingEnablesEveryToolbarAndGivesEachItsStateBack) {
    LayoutFrame frame;
    iw::CToolBar* a = Make(frame);
    iw::CToolBar* b = Make(frame, 411);
    ASSERT_TRUE(a && b);
    // One toolbar starts out disabled, so that giving back the old state can be told apart from
    // simply leaving everything enabled.
    plat::enable(b->GetHandle(), false);
    iw::CToolBar::EnableCustomize(1);
    for (iw::CToolBar* t : {a, b}) {
        EXPECT_EQ(t->IsCustomizing(), 1);
        EXPECT_TRUE(plat::isEnabled(t->GetHandle()));
    }
    // The sides that toolbars dock on have to take input as well while customising is on.
    for (iw::CControlBar* cb : iw::CControlBar::List())
        EXPECT_TRUE(plat::isEnabled(cb->GetHandle()));
    iw::CToolBar::EnableCustomize(0);
    EXPECT_EQ(a->IsCustomizing(), 0);
    EXPECT_TRUE(plat::isEnabled(a->GetHandle()));
    EXPECT_FALSE(plat::isEnabled(b->GetHandle())) << "the state it had before";
}

TEST_F(ToolBarLayoutTest, TheToolbarFontIsNullUntilSetAndACopyAfterwards) {
    // The font is static and shared by all toolbars, so the test first clears whatever an earlier
    // one may have left.
    iw::CToolBar::SetToolbarFont(plat::Font());
    EXPECT_EQ(iw::CToolBar::s_hFont, nullptr);
    plat::LogFont lf;
    lf.height = -12;
    lf.faceName = "DejaVu Sans";
    {
        // The font object ends with this block. The height read afterwards must therefore come
        // from the toolbar's own copy, not from the caller's object.
        const plat::Font f = plat::createFont(lf);
        iw::CToolBar::SetToolbarFont(f);
    }
    ASSERT_NE(iw::CToolBar::s_hFont, nullptr);
    EXPECT_EQ(iw::CToolBar::GetToolbarFont()->logFont().height, -12);
    // An empty font clears the setting again, which also leaves the shared state clean for later
    // tests.
    iw::CToolBar::SetToolbarFont(plat::Font());
    EXPECT_EQ(iw::CToolBar::s_hFont, nullptr);
}

// The layout is five 32-bit numbers (20 bytes), eight single bytes (20 to 27) and a 32-byte face
// name (28 to 59), 60 in all. Nearly all fields get different values, so that swapped ones show
// up.
TEST_F(ToolBarLayoutTest, TheLogFontTakesItsSixtyBytes) {
    plat::LogFont lf;
    lf.height = -13;
    lf.width = 2;
    lf.escapement = 900;
    lf.orientation = 450;
    lf.weight = 700;
    lf.italic = 1;
    lf.underline = 1;
    lf.strikeOut = 0;
    lf.charSet = 2;
    lf.outPrecision = 3;
    lf.clipPrecision = 4;
    lf.quality = 5;
    lf.pitchAndFamily = 0x22;
    lf.faceName = std::string(40, 'F');  // cut to 31
    uint8_t out[60];
    iw::EncodeLogFont(lf, out);
    const std::vector<uint8_t> b(out, out + 60);
    EXPECT_EQ(I32(b, 0), -13);
    EXPECT_EQ(I32(b, 4), 2);
    EXPECT_EQ(I32(b, 8), 900);
    EXPECT_EQ(I32(b, 12), 450);
    EXPECT_EQ(I32(b, 16), 700);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.begin() + 28), (std::vector<uint8_t>{1, 1, 0, 2, 3, 4, 5, 0x22}));
    EXPECT_EQ(std::string(b.begin() + 28, b.begin() + 59), std::string(31, 'F'));
    // The last byte is kept for the terminator, which is why 40 letters are cut to 31 and not to
    // 32.
    EXPECT_EQ(b[59], 0);
    const plat::LogFont back = iw::DecodeLogFont(out);
    // The cut is final: decoding gives the 31 letters that were stored, not the original 40.
    EXPECT_EQ(back.faceName, std::string(31, 'F'));
    EXPECT_EQ(back.weight, 700);
    EXPECT_EQ(back.pitchAndFamily, 0x22);
}

}  // namespace layouttest
}  // namespace kuitest
