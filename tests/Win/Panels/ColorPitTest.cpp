// Colour pits and wells: messages, clicks, the well's list of the current
// document's colours and its drawing; the three colour panels brought
// forward together and toggled away by a pit's double click.
#include "tests/support/FrameworkSupport.h"

#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/AppShell.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Framework/WindowStateHelpers.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Framework/ListButton.h"
#include "Win/Panels/PanelGroupKeys.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Framework/PanelLibrary.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "tests/support/WindowPixels.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"

namespace fwtest {
namespace {

using plat::Ev;

// One command the dialog received from a control, split as the dialog's handler unpacks it: id
// from the low word of wparam, code from the high word.
struct PitNote {
    uint32_t id, code;
    intptr_t lparam;
};

// Returns a bare pointer that the callers put into an OPtr. A null name skips SetName and leaves
// the colour unnamed, which the well treats differently from a named one.
iw::Color6* PitColour(const char* name, uint16_t r, uint16_t g, uint16_t b) {
    iw::Color6* c = iw::NewColor6();
    c->SetRGB(r, g, b);
    if (name) {
        iw::UString* u = iw::NewUString();
        u->SetCString(name);
        c->SetName(u);
    }
    return c;
}

// Puts a pit (id 302) and a well (id 301) into a real dialog and records the commands they send to
// it. Tests drive the controls by messages and then read notes, so a silent change can be told
// from a notified one.
class ColorPitTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Both calls come before Make, because a window can only be created from a class that is
        // already registered.
        iw::InstallColorControls();  // as the program's start-up does
        iw::RegisterStartUpControlClasses();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 200, 120};
        t.title = "Pits";
        dlg = plat::createDialog(
            t, frame,
            [this](plat::Event& e) -> intptr_t {
                // Commands are copied into notes as they arrive, so a test can check them after
                // the send has returned.
                if (e.kind == Ev::Command)
                    notes.push_back({plat::loWord(e.wparam), plat::hiWord(e.wparam), e.lparam});
                return e.kind == Ev::InitDialog ? 1 : 0;
            },
            0);
        // The children need dlg as their parent, so they are made after the dialog. The pit is 20
        // by 20 and the well 120 by 16.
        pit = Make(iw::kColorPitClass, 302, {10, 10, 30, 30});
        well = Make(iw::kColorWellClass, 301, {10, 50, 130, 66});
    }
    // The dialog goes first and takes its child controls with it, while the document they show
    // still exists. The current document is cleared before it is closed, so nothing can look it up
    // half gone. Tests that made no document skip the Close.
    void TearDown() override {
        plat::destroy(dlg);
        iw::SetCurrentDocMan(nullptr);
        if (doc)
            doc->Close();
        doc.reset();
        iw::UnregisterStartUpControlClasses();
        FrameworkTest::TearDown();
    }
    // extraStyle is added to the child and visible bits, which is how a test asks for the well's
    // variant. The window belongs to dlg and is destroyed with it.
    plat::WindowId Make(const char* cls, uint32_t id, plat::Rect r, uint32_t extraStyle = 0) {
        plat::CreateSpec spec;
        spec.cls = cls;
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE | extraStyle;
        spec.parent = dlg;
        spec.rect = r;
        spec.id = id;
        return plat::create(spec);
    }
    // A current document whose colour list holds Red and Blue.
    void MakeDocument() {
        // The order of the two appends matters: the tests count on Red as entry 0 and Blue as
        // entry 1 when the well lists nothing else.
        doc = iw::DocMan::Create();
        list = iw::NewMList();
        red = PitColour("Red", 65535, 0, 0);
        blue = PitColour("Blue", 0, 0, 65535);
        list->Append(red.get());
        list->Append(blue.get());
        doc->SetValue("ColorList", list.get());
        iw::SetCurrentDocMan(doc.get());
    }
    // The cast is unchecked, so this holds only for a window made from kColorWellClass; the pit's
    // handle must not be passed this way.
    iw::ColorWellControl* Well() { return static_cast<iw::ColorWellControl*>(iw::CustomControl::FromWindow(well)); }
    // The colour's address comes back as the message result. It is borrowed: callers compare or
    // inspect it and must not adopt it into an OPtr.
    iw::Object* ColourOf(plat::WindowId w) {
        return reinterpret_cast<iw::Object*>(plat::send(w, Ev::User, iw::kMsgGetColor, 0, 0));
    }
    // An entry's item data is the address of its colour object, so comparing it tests identity and
    // not merely equal names or channels.
    uintptr_t EntryData(int32_t i) {
        return uintptr_t(plat::send(Well()->GetListBox(), Ev::Control, plat::LB_GETITEMDATA, uintptr_t(i), 0));
    }
    int32_t EntryCount() { return int32_t(plat::send(Well()->GetListBox(), Ev::Control, plat::LB_GETCOUNT, 0, 0)); }

    plat::WindowId dlg = 0, pit = 0, well = 0;
    // Grows through the whole test; a test that wants only the notes of its next step clears it
    // first.
    std::vector<PitNote> notes;
    iw::OPtr<iw::DocMan> doc;
    iw::OPtr<iw::MList> list;
    iw::OPtr<iw::Color6> red, blue;
};

// Storing and clicking are judged by different rules: the pit keeps an object of another class,
// but a click needs a colour.
TEST_F(ColorPitTest, SetAndNotifyStoresAnyObjectAndAColourlessPitIgnoresClicks) {
    // Without a colour: clicks are ignored, nothing is notified.
    Deliver(pit, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 4));
    Deliver(pit, Ev::ButtonDblClk, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 4));
    EXPECT_TRUE(notes.empty());
    // 0x801E stores any object that is not null; null changes nothing.
    iw::OPtr<iw::MString> text(iw::NewMString("not a colour"));
    // The non-silent message, so this store is the one that produces the single note counted
    // below. The null sent after it must add none.
    plat::send(pit, Ev::User, iw::kMsgSetColor, 0, reinterpret_cast<intptr_t>(text.get()));
    EXPECT_EQ(ColourOf(pit), text.get());
    plat::send(pit, Ev::User, iw::kMsgSetColor, 0, 0);
    EXPECT_EQ(ColourOf(pit), text.get());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, iw::kNotifyColorChanged);
    // With a colour a click reports its position (the drag ends at once:
    // the button is not down).
    iw::OPtr<iw::Color6> orange(PitColour(nullptr, 65535, 32768, 0));
    // Set silently, and the earlier note is dropped, so the one note expected next can only come
    // from the click.
    plat::send(pit, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(orange.get()));
    notes.clear();
    Deliver(pit, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 4));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, iw::kNotifyPitClicked);
    // The position is packed with x in the low word and y in the high word: (3, 4) gives 4 * 65536
    // + 3 = 262147.
    EXPECT_EQ(notes[0].lparam, plat::makeLparam(3, 4));
}

// Samples one pixel from each ring: the outer black line, the shadow or highlight line inside it,
// and the fill at the centre.
TEST_F(ColorPitTest, ThePitPaintsItsColourInsideAFrame) {
    iw::OPtr<iw::Color6> orange(PitColour(nullptr, 65535, 32768, 0));
    plat::send(pit, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(orange.get()));
    plat::update(pit);
    WindowPixels px = SnapshotWindow(pit);
    // Keeps the sampled columns apart. At the smallest width allowed, 7, they are 0, 1, 3, 5 and
    // 6.
    ASSERT_GT(px.width, 6);
    // The 16-bit channels 65535, 32768 and 0 appear as their high bytes: 255, 128 and 0.
    EXPECT_EQ(px.pixel(px.width / 2, px.height / 2), plat::rgb(255, 128, 0));
    EXPECT_EQ(px.pixel(0, 0), plat::rgb(0, 0, 0));
    EXPECT_EQ(px.pixel(px.width - 1, px.height / 2), plat::rgb(0, 0, 0));
    // Shadow on the left and highlight on the right give the pit its sunken look; swapping them
    // would make it look raised.
    EXPECT_EQ(px.pixel(1, px.height / 2), plat::sysColor(plat::COLOR_BTNSHADOW));
    EXPECT_EQ(px.pixel(px.width - 2, px.height / 2), plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
}

// Goes through the kinds of colour a well can be given, in one run, so each step starts from the
// list the step before it left.
TEST_F(ColorPitTest, TheWellListsOnlyTheCurrentDocumentsColours) {
    MakeDocument();
    // A named colour of another document: only Red and Blue are listed,
    // entry 0 is checked and the pit silently takes an unnamed clone.
    iw::OPtr<iw::Color6> foreign(PitColour("Blue", 0, 0, 65535));
    // This colour has the same name and channels as the document's Blue, yet it is not taken for
    // it: entry 1 is not chosen, so the match goes by object.
    plat::send(well, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(foreign.get()));
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_EQ(EntryData(0), reinterpret_cast<uintptr_t>(red.get()));
    EXPECT_EQ(EntryData(1), reinterpret_cast<uintptr_t>(blue.get()));
    EXPECT_EQ(Well()->GetChosenEntry(), 0);
    auto* shown = iw::ObjectCast<iw::Color6>(ColourOf(well));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, foreign.get());
    EXPECT_EQ(shown->GetNameText(), "");
    EXPECT_TRUE(notes.empty()) << "silently";
    // The document's own colour is found and chosen.
    plat::send(well, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(blue.get()));
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_EQ(Well()->GetChosenEntry(), 1);
    // The list box's own selection has to agree with the entry the control reports as chosen.
    EXPECT_EQ(plat::send(Well()->GetListBox(), Ev::Control, plat::LB_GETCURSEL, 0, 0), 1);
    // An unnamed colour comes first.
    iw::OPtr<iw::Color6> loose(PitColour(nullptr, 0, 65535, 0));
    // Unlike the foreign named colour, an unnamed one gets an entry of its own. It pushes Red to
    // entry 1 and Blue to entry 2, which is why Red is picked by index 1 below.
    plat::send(well, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(loose.get()));
    EXPECT_EQ(EntryCount(), 3);
    EXPECT_EQ(EntryData(0), reinterpret_cast<uintptr_t>(loose.get()));
    EXPECT_EQ(Well()->GetChosenEntry(), 0);
    EXPECT_EQ(ColourOf(well), loose.get());
    // Choosing Red from the list sets the pit and tells the owner.
    plat::send(Well()->GetListBox(), Ev::Control, plat::LB_SETCURSEL, 1, 0);
    // Selecting by message does not make a list box notify its owner, so the list button's
    // "chosen" command is sent by hand, as if the user had picked the entry.
    plat::send(well, Ev::Command, iw::kWellListButtonId, plat::makeWparam(iw::kWellListButtonId, iw::kNotifyListChosen),
               intptr_t(Well()->GetListButton()));
    EXPECT_EQ(ColourOf(well), red.get());
    // Refilled after the change: the unnamed entry is gone, Red is entry 0.
    EXPECT_EQ(EntryCount(), 2);
    // Red was picked as entry 1 and is now entry 0, so an index kept from before the choice no
    // longer names the same colour.
    EXPECT_EQ(Well()->GetChosenEntry(), 0);
    // The silent sets above left notes empty, so this one note belongs to the choice from the
    // list. The streamed text guards against an empty vector before reading its first code.
    ASSERT_EQ(notes.size(), 1u) << (notes.empty() ? 0 : notes[0].code);
    EXPECT_EQ(notes[0].id, 301u);
    EXPECT_EQ(notes[0].code, iw::kNotifyColorChanged);
}

// Blue is chosen beforehand, so entry 1 should carry the check mark and entry 0 should not.
TEST_F(ColorPitTest, TheDroppedListShowsSwatchesAndTheFaceTheName) {
    MakeDocument();
    plat::send(well, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(blue.get()));
    iw::ListButton* button = iw::ListButtonOf(Well()->GetListButton());
    ASSERT_NE(button, nullptr);
    button->ShowList(true);
    plat::WindowId box = Well()->GetListBox();
    // Invalidating and then updating paints the box at once, so the snapshot does not depend on a
    // paint event still waiting.
    plat::invalidate(box, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(box);
    WindowPixels px = SnapshotWindow(box);
    for (int32_t i = 0; i < 2; ++i) {
        plat::Rect r;
        ASSERT_NE(plat::send(box, Ev::Control, plat::LB_GETITEMRECT, uintptr_t(i), reinterpret_cast<intptr_t>(&r)), -1);
        int32_t h = r.bottom - r.top;
        ASSERT_GT(h, 8);
        // An entry starts with two squares of its own height: the check mark's, then the swatch.
        // This is the middle of the second one, a pixel up: with h = 16 it lies 24 right and 7
        // down from the entry's corner.
        plat::Point swatch{r.left + h + h / 2, r.top + h / 2 - 1};
        EXPECT_EQ(px.pixel(swatch.x, swatch.y), i == 0 ? plat::rgb(255, 0, 0) : plat::rgb(0, 0, 255)) << i;
        // The check mark lies in the first square of the chosen entry only.
        bool marked = false;
        // One pixel in the text colour is enough to count as a mark, so the shape of the check
        // does not matter.
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.left + h; ++x)
                marked = marked || px.pixel(x, y) == plat::sysColor(plat::COLOR_WINDOWTEXT);
        EXPECT_EQ(marked, i == 1) << i;
    }
    button->ShowList(false);
    // The face shows the pit colour's name in button text.
    plat::WindowId face = button->GetButton();
    plat::invalidate(face, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(face);
    WindowPixels facePx = SnapshotWindow(face);
    int32_t inked = 0;
    // Only pixels of exactly the button text colour count, so smoothed edges are left out and the
    // threshold is kept low.
    for (uint32_t c : facePx.colours)
        inked += c == plat::sysColor(plat::COLOR_BTNTEXT);
    EXPECT_GT(inked, 10) << "the name is drawn";
}

// A well whose style has bit 0x100 writes its names in the second (small)
// variant of the dialog fonts: the same name takes less ink on its face.
TEST_F(ColorPitTest, TheVariantStyleBitDrawsTheNameInTheSmallFont) {
    MakeDocument();
    iw::OPtr<iw::Color6> named = PitColour("Ultramarine", 0, 0, 40000);
    // The colour must be in the document's list before a well receives it. A named colour from
    // outside would be replaced by an unnamed clone, and the face would have no name to draw.
    list->Append(named.get());
    // The same size as the fixture's well, so a difference in ink comes from the font and not from
    // the room for the name.
    plat::WindowId variant = Make(iw::kColorWellClass, 303, {10, 80, 130, 96}, 0x100);
    // The face's pixels darker than mid-grey: the name's ink, smoothed edges
    // included.
    auto faceInk = [&](plat::WindowId w) {
        plat::send(w, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(named.get()));
        auto* control = static_cast<iw::ColorWellControl*>(iw::CustomControl::FromWindow(w));
        iw::ListButton* button = iw::ListButtonOf(control->GetListButton());
        plat::WindowId face = button->GetButton();
        plat::invalidate(face, static_cast<const plat::Rect*>(nullptr), true);
        plat::update(face);
        int32_t inked = 0;
        // Mid-grey is the limit on the sum of the three channels, 3 * 128 = 384: 0x7F7F7F adds up
        // to 381 and counts, 0x808080 adds up to 384 and does not.
        for (uint32_t c : SnapshotWindow(face).colours)
            inked += ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) < 3 * 128;
        return inked;
    };
    const int32_t normal = faceInk(well), small = faceInk(variant);
    // Without this lower bound a face that drew nothing would pass the comparison below with an
    // ink of 0.
    EXPECT_GT(small, 20) << "the name is drawn (normal " << normal << ")";
    EXPECT_LT(small, normal) << "in the smaller variant";
}

// ---- the three colour panels ----

class ListAideForPits : public iw::DialogAide {
    // This aide and the next add nothing but a class id. The id is what FindSheetTabPanel looks
    // the panel up by.
    IW_OBJECT_CLASS(ListAideForPits, 78)
};
class TintsAideForPits : public iw::DialogAide {
    IW_OBJECT_CLASS(TintsAideForPits, 424)
};
class MixerAideForPits : public iw::DialogAide {
    IW_OBJECT_CLASS(MixerAideForPits, iw::classid::kColorMixerSwitcher)
public:
    // Keeps the last colour handed over, as a borrowed pointer for the test to compare; the second
    // argument is ignored.
    void SetColor(iw::Object* color, bool) override { received = color; }
    iw::Object* received = nullptr;
};

// Holds the aides of the sheets opened during a test. Being static it outlasts the fixture, so
// ColorPanelsTest::TearDown has to empty it or the aides would carry over into the next test.
std::vector<iw::OPtr<iw::DialogAide>>& PitPanelAides() {
    static std::vector<iw::OPtr<iw::DialogAide>> aides;
    return aides;
}

// Stands in for the program's panel openers. Class ids other than 78 and 424 get the mixer aide.
// The returned pointer is borrowed, since PitPanelAides holds the aide.
iw::DialogAide* OpenPitPanelSheet(int32_t aideClass) {
    iw::DialogAide* aide = nullptr;
    if (aideClass == 78)
        aide = new ListAideForPits();
    else if (aideClass == 424)
        aide = new TintsAideForPits();
    else
        aide = new MixerAideForPits();
    aide->InitAide(aideClass);
    PitPanelAides().emplace_back(aide);
    // Any small template gives the sheet a window.
    iw::LoadPanelSheet(30875, aide, nullptr, nullptr, true);
    return aide;
}

// Adds the panel groups and the two openers to the pit fixture, so that a double click or a direct
// call can open the three colour panels as sheets.
class ColorPanelsTest : public ColorPitTest {
protected:
    void SetUp() override {
        ColorPitTest::SetUp();
        // The factory layout is written first and the two tab lists after it, so they override it;
        // LoadPanelGroups comes last because it reads the result.
        iw::WriteFactoryPanelLayout();
        // The mixer, the list and the tints each in a group of their own.
        iw::SetPrefByName("PCPanel_0_TabList", "ColorMixerSwitcher");
        iw::SetPrefByName("PCPanel_12_TabList", "TintMgr");
        iw::LoadPanelGroups();
        // The opener is given a panel number, not an aide class: 77 becomes class 78, the colour
        // list, and other numbers become 424, the tints.
        iw::SetColorPanelOpener([](int32_t panel) { OpenPitPanelSheet(panel == 77 ? 78 : 424); });
        iw::SetMixerOpener([] { OpenPitPanelSheet(iw::classid::kColorMixerSwitcher); });
    }
    // The openers are removed first, so nothing can open a panel during the clean-up. The panel
    // windows are destroyed before their aides are released, and the dialog and document go last,
    // in the base class.
    void TearDown() override {
        iw::SetColorPanelOpener(nullptr);
        iw::SetMixerOpener(nullptr);
        iw::SetMixerColor(nullptr);
        iw::SavePanelGroups();
        for (plat::WindowId w : plat::topLevels())
            if (iw::AWindow::FromWindow(w))
                plat::destroy(w);
        PitPanelAides().clear();
        ColorPitTest::TearDown();
    }
    // A panel counts as open when a tab panel can be found for its aide's class, even if it is
    // rolled up.
    static bool Open(int32_t aideClass) { return iw::FindSheetTabPanel(aideClass) != nullptr; }
};

// The colour is set silently and stays in the pit throughout, since a pit without a colour ignores
// double clicks.
TEST_F(ColorPanelsTest, APitDoubleClickTogglesTheThreePanelsAwayAndBack) {
    iw::OPtr<iw::Color6> orange(PitColour(nullptr, 65535, 32768, 0));
    plat::send(pit, Ev::User, iw::kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(orange.get()));
    // Nothing open: the double click opens all three and gives the mixer
    // the colour.
    Deliver(pit, Ev::ButtonDblClk, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
    ASSERT_TRUE(Open(78));
    ASSERT_TRUE(Open(424));
    ASSERT_TRUE(Open(iw::classid::kColorMixerSwitcher));
    iw::KUITabPanel* m = iw::FindSheetTabPanel(iw::classid::kColorMixerSwitcher);
    // The mixer must have a window of its own: panels sharing one could not be in front together,
    // and the next double click relies on that.
    EXPECT_NE(m, iw::FindSheetTabPanel(78));
    EXPECT_NE(m, iw::FindSheetTabPanel(424));
    // The colour has to arrive twice: as the stored mixer colour, and through SetColor on the
    // mixer's open aide.
    EXPECT_EQ(iw::GetMixerColor(), orange.get());
    auto* mixer = static_cast<MixerAideForPits*>(iw::FindSheetAide(iw::classid::kColorMixerSwitcher));
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->received, orange.get());
    // All three in front, none rolled up: the next double click closes them.
    Deliver(pit, Ev::ButtonDblClk, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
    EXPECT_FALSE(Open(78));
    EXPECT_FALSE(Open(424));
    EXPECT_FALSE(Open(iw::classid::kColorMixerSwitcher));
    // And the next opens them again.
    Deliver(pit, Ev::ButtonDblClk, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 3));
    EXPECT_TRUE(Open(78));
    EXPECT_TRUE(Open(424));
    EXPECT_TRUE(Open(iw::classid::kColorMixerSwitcher));
}

// The requester number names the panel to be spared when the call closes the others: 1 the list, 2
// the mixer, 3 the tints, and 0 for none. With requester 2, the mixer stays open while the list
// and the tints close.
TEST_F(ColorPanelsTest, TheColourListNeverClosesItsOwnPanel) {
    struct Case {
        int32_t requester;
        bool list, mixer, tints;
    };
    for (Case c : {Case{1, true, false, false}, {2, false, true, false}, {3, false, false, true}}) {
        // Starting with no panel open, this call opens the three and returns true. The next call
        // finds them in front, closes them except for the requester's, and returns false.
        EXPECT_TRUE(iw::ShowColorPanels(nullptr, 0));
        ASSERT_TRUE(Open(78) && Open(424) && Open(iw::classid::kColorMixerSwitcher));
        EXPECT_FALSE(iw::ShowColorPanels(nullptr, c.requester));
        EXPECT_EQ(Open(78), c.list) << c.requester;
        EXPECT_EQ(Open(iw::classid::kColorMixerSwitcher), c.mixer) << c.requester;
        EXPECT_EQ(Open(424), c.tints) << c.requester;
        // Removes the spared panel too, so the next case starts with none open and its first call
        // opens again.
        for (plat::WindowId w : plat::topLevels())
            if (iw::AWindow::FromWindow(w))
                plat::destroy(w);
    }
}

// One function covers three states, and the result tells whether the panel is showing afterwards:
// closed opens (true), rolled up restores (true), in front closes (false). The steps run in that
// order because each one sets up the state for the next.
TEST_F(ColorPanelsTest, BringingAPanelForwardSelectsRestoresOrCloses) {
    EXPECT_TRUE(iw::BringColorListForward()) << "opened";
    iw::KUITabPanel* l = iw::FindSheetTabPanel(78);
    ASSERT_NE(l, nullptr);
    plat::send(l->GetHandle(), Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    ASSERT_TRUE(l->IsPanelMinimized());
    EXPECT_TRUE(iw::BringColorListForward()) << "restored";
    EXPECT_FALSE(l->IsPanelMinimized());
    EXPECT_FALSE(iw::BringColorListForward()) << "in front: closed";
    EXPECT_FALSE(Open(78));
    // The colour-list command opens the list first.
    iw::SendColorListCommand();
    EXPECT_TRUE(Open(78));
}

// The colour list is one of the list panels: its panel's system commands
// run the maximise and minimise hooks; a panel of another kind (the tints)
// runs none.
TEST_F(ColorPanelsTest, TheListPanelsSystemCommandsRunTheirHooks) {
    ASSERT_TRUE(iw::BringColorListForward());
    iw::KUITabPanel* l = iw::FindSheetTabPanel(78);
    ASSERT_NE(l, nullptr);
    // The counts are running totals that earlier tests may have raised, so the checks compare
    // differences.
    const iw::PanelHookCounts before = iw::PanelHookCalls();
    plat::send(l->GetHandle(), Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    plat::send(l->GetHandle(), Ev::SysCommand, plat::SC_MAXIMIZE, plat::SC_MAXIMIZE, 0);
    const iw::PanelHookCounts after = iw::PanelHookCalls();
    EXPECT_EQ(after.minimize, before.minimize + 1);
    EXPECT_EQ(after.maximize, before.maximize + 1);
    EXPECT_EQ(after.lastWindow, l->GetHandle());
    EXPECT_FALSE(l->IsPanelMinimized()) << "the hooks leave the roll-up to the panel";

    ASSERT_TRUE(iw::BringTintsForward());
    iw::KUITabPanel* t = iw::FindSheetTabPanel(424);
    ASSERT_NE(t, nullptr);
    // Skipped if both lookups give the same panel, since the hook count could then not tell the
    // tints from the list.
    if (t != l) {
        plat::send(t->GetHandle(), Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
        EXPECT_TRUE(t->IsPanelMinimized());
        EXPECT_EQ(iw::PanelHookCalls().minimize, after.minimize) << "the tints are no list panel";
    }
}

// ---- the customisation sheet ----

class CustomizeSheetTest : public FrameworkTest {};

TEST_F(CustomizeSheetTest, OpensOnThePageOfTheCommandUnlessCustomising) {
    iw::SetToolbarCustomizing(true);
    // While the toolbars are being customised no sheet is run; -1 cannot be mistaken for a page,
    // as those are 0 and 1.
    EXPECT_EQ(iw::RunCustomizeSheet(iw::kCustomizeKeysCommand), -1);
    iw::SetToolbarCustomizing(false);
    // The run ends at its first event with Cancel; the checked tab tells
    // the page shown.
    int32_t checkedTab = -1;
    plat::testing::ExpectModalRuns endedByTheFilter;
    plat::HookId hook = plat::addMessageFilter([&](int code, plat::Event& e) {
        plat::WindowId sheet = plat::topLevel(e.window);
        // Events from outside the modal loop, or belonging to a window other than the sheet, are
        // passed on untouched. The first tab's control serves to recognise the sheet.
        if (code != plat::MSGF_DIALOGBOX || !plat::isDialog(sheet) || !plat::dlgItem(sheet, iw::kCustomizeTabFirst))
            return false;
        for (int32_t i = 0; i < 2; ++i)
            if (plat::isDlgButtonChecked(sheet, iw::kCustomizeTabFirst + uint32_t(i)) == plat::BST_CHECKED)
                checkedTab = i;
        // The tab is read before this command, which is the Cancel button's id and ends the run.
        // Returning true then keeps the event from being handled further.
        plat::send(sheet, Ev::Command, 2, plat::makeWparam(2, 0), 0);
        return true;
    });
    for (uint32_t command : {iw::kCustomizeKeysCommand, 596u}) {
        // Cleared for each command, so the tab seen in the first run cannot satisfy the check in
        // the second.
        checkedTab = -1;
        plat::post(frame, Ev::Null, 0, 0, 0);
        int32_t page = iw::RunCustomizeSheet(command);
        // Until the toolbar page has its template, the sheet has the
        // shortcuts page alone and opens on it.
        const plat::Module* module = iw::GetLanguageModule();
        const bool toolbarPage = module && module->dialog(30850);
        // The condition groups as (shortcuts command or no toolbar page) ? 0 : 1. Command 596
        // therefore gives page 1 when template 30850 exists and page 0 when it does not.
        EXPECT_EQ(page, command == iw::kCustomizeKeysCommand || !toolbarPage ? 0 : 1);
        EXPECT_EQ(checkedTab, page);
        // The frame must accept input again once the modal run is over.
        EXPECT_TRUE(plat::isEnabled(frame));
    }
    // The filter refers to checkedTab on this stack frame, so it has to be removed before the test
    // returns.
    plat::removeHook(hook);
}

}  // namespace
}  // namespace fwtest
