// The popup colour wells on screen: the five classes, the colour-well
// button bound to the selection (opening, closing, dragging, drops, its
// swatch), the popup's chips, group menu, preview and local loop (Escape,
// chip clicks, the no-colour button, the eyedropper over a document
// window), the colour selector's messages and notifications and its "Add
// to Color List", and the wrapper's layout.
#include "tests/support/FrameworkSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfWrapper.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "platform/app.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "support/WindowPixels.h"

namespace fwtest {
namespace popup_controls_test {
namespace {

using iw::Color6;
using iw::OPtr;
using plat::Ev;
using iw::testlit::F;

// Two libraries whose colours carry their index in the cyan ink, so a test can tell from the
// applied colour which chip was hit. Chips run down columns of 12, 10 pixels apart: chip 12 of
// "Pastels" is the top of the second column and has cyan 12 * 2000 = 24000.
class TwoLibraries : public iw::HueshelfWrapper {
public:
    TwoLibraries() {
        // 25 colours fill two columns of 12 and leave a single chip in the third, which gives the
        // chip window a region that is not a plain rectangle. Only colour 0 is a spot colour, and
        // the largest cyan is 24 * 2000 = 48000.
        auto pastels = std::make_unique<iw::HueshelfInfo>("Pastels", "pastels.acf");
        for (int i = 0; i < 25; ++i)
            pastels->Colors().push_back(
                std::make_unique<iw::ClrInfo>(Make(("P" + std::to_string(i)).c_str(), i == 0, i * 2000).get()));
        // 300 colours make 25 columns, more than the popup shows at once, so this library is the
        // one that scrolls. The step of 200 keeps the last cyan at 299 * 200 = 59800, inside 16
        // bits; a step of 2000 would wrap.
        auto inks = std::make_unique<iw::HueshelfInfo>("Inks", "inks.acf");
        for (int i = 0; i < 300; ++i)
            inks->Colors().push_back(
                std::make_unique<iw::ClrInfo>(Make(("I" + std::to_string(i)).c_str(), false, i * 200).get()));
        libraries_.push_back(std::move(pastels));
        libraries_.push_back(std::move(inks));
    }
    // Builds one colour with a library name. The spot conversion returns a new object, so the name
    // is set after it, on the object that is returned, and Update comes last, when inks and name
    // are both in place.
    static OPtr<Color6> Make(const char* name, bool spot, int cyan) {
        OPtr<Color6> c = iw::NewColor6();
        c->SetCMYK(static_cast<uint16_t>(cyan), 20000, 30000, 0);
        if (spot)
            c = c->ToSpotCopy();
        OPtr<iw::UString> n = iw::NewUString(name);
        c->SetLibraryName(n.get());
        c->Update();
        return c;
    }
};

// Handed to SetColorLibrarySource as a plain function; each call builds a fresh set that the
// caller owns.
std::unique_ptr<iw::HueshelfWrapper> Libraries() { return std::make_unique<TwoLibraries>(); }

// Borrowed pointer to the fixture's application. The peek hook is a lambda without captures, so it
// reads the application from here; TearDown clears it before the application is released.
iw::VeltoApp* gApp = nullptr;

// What the selector's parent heard.
struct Heard {
    // The high word of the command's wparam, where a control puts its notification code.
    uint16_t code = 0;
    intptr_t lparam = 0;
};
// Points at the running fixture's list, because the host's window procedure captures nothing. It
// is null outside a test, and the procedure checks that before it records.
std::vector<Heard>* gHeard = nullptr;

// Gives each test an application object, a current document and a visible host window that records
// the commands its children send. Controls are made as children of that host, so a notification
// can be read back from heard.
class PopupColorWellControlsTest : public FrameworkTest {
protected:
    class App : public iw::VeltoApp {
    public:
        Object* CreateAide() override { return iw::NewVeltoAide(); }
    };

    // Brings up what a well reads before any well exists: the language lists, the library source,
    // the application with its board, then the current document. The control classes are
    // registered before the host is created, and a fatal failure here keeps the test body from
    // running.
    void SetUp() override {
        FrameworkTest::SetUp();
        iw::test::LoadEnglishLists();
        iw::SetColorLibrarySource(Libraries);
        velto = iw::NewObject<App>();
        gApp = velto.get();
        iw::AppObjectHooks hooks;
        hooks.peek = [] { return gApp; };
        iw::SetAppObjectHooks(hooks);
        velto->GetBoard()->SetParent(iw::GetPrefsBoard());
        // Both keys are declared on the application's own board, with no document and with
        // regeneration at no, before the document below is made current.
        velto->GetBoard()->Declare(iw::MNameIntern("CurrentDocMan"), nullptr);
        velto->GetBoard()->Declare(iw::MNameIntern("RegenPopupColorWellsFact"), iw::MStringFromBool(false));
        iw::SetPrefByName("EditsChangeDefaults", "No");
        doc = std::make_unique<iw::DocMan>();
        iw::SetCurrentDocMan(doc.get());
        ASSERT_TRUE(iw::RegisterPopupColorWellClasses());
        gHeard = &heard;
        plat::WindowClass host;
        host.name = "WellHost";
        // Records the notification and still passes the event on, so the host otherwise behaves
        // like a default window.
        host.proc = [](plat::Event& e) -> intptr_t {
            if (e.kind == Ev::Command && gHeard)
                gHeard->push_back({plat::hiWord(e.wparam), e.lparam});
            return plat::defaultProc(e);
        };
        plat::registerClass(host);
        plat::CreateSpec spec;
        spec.cls = "WellHost";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        // Left, top, right, bottom: the host is 400 by 300 pixels. Child rectangles and event
        // positions in the tests are relative to its corner.
        spec.rect = {100, 100, 500, 400};
        parent = plat::create(spec);
        ASSERT_NE(parent, 0u);
    }
    // Takes things down from the outside in: the controls, their host, the window classes, then
    // the document and the application that the controls were bound to. Destroying the document
    // first would leave living wells attached to it.
    void TearDown() override {
        for (plat::WindowId w : plat::children(parent))
            plat::destroy(w);
        plat::destroy(parent);
        plat::unregisterClass("WellHost");
        iw::UnregisterPopupColorWellClasses();
        gHeard = nullptr;
        // No document may be current once doc is reset, or the current document would be a
        // dangling pointer.
        iw::SetCurrentDocMan(nullptr);
        // The undo and redo slots are emptied while the document still exists.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        // The hook goes first, so that nothing can fetch the application through it while gApp is
        // cleared and the object is released.
        iw::SetAppObjectHooks({});
        gApp = nullptr;
        velto.reset();
        iw::SetColorLibrarySource(nullptr);
        iw::SetLanguageModule(nullptr);
        FrameworkTest::TearDown();
    }

    // Creates a visible child of the host. The style argument carries the bits that choose the
    // kind of well, and the class may override the requested size: the button does, the selector
    // does not.
    plat::WindowId Make(const char* cls, uint32_t style, plat::Rect r, uint32_t id = 7) {
        plat::CreateSpec spec;
        spec.cls = cls;
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE | style;
        spec.parent = parent;
        spec.rect = r;
        spec.id = id;
        return plat::create(spec);
    }
    // Adds a 10 by 10 rectangle at x to the default layer. With a null colour the fill attribute
    // is not set at all. The result is a borrowed pointer: the local reference ends with the
    // function, and the document keeps the path.
    iw::Path* Rect(double x, Color6* fillColor) {
        OPtr<iw::Path> p;
        {
            // The path is created with the fixture's document as context; the inner block ends
            // that context before the path is filled and inserted.
            iw::CurrentDocContextScope scope(doc.get());
            p = iw::NewRectPath(iw::FixedRect{F(x), F(0), F(x + 10), F(10)});
        }
        if (fillColor) {
            OPtr<iw::BasicFill> fill(iw::MakeBasicFill(fillColor));
            p->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
        }
        doc->InsertElement(p.get(), doc->GetDefaultLayer(), iw::kAppendIndex);
        return p.get();
    }
    // Selects and brings the wells up to date in one go. Setting the selection is not enough for a
    // check on the next line: the change is published at once by NotifyChanges, then the select
    // manager is refreshed.
    void Select(std::initializer_list<iw::Element*> elements) {
        OPtr<iw::List> list(iw::NewList(iw::classid::kElement));
        for (iw::Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
        doc->NotifyChanges(true);
        doc->GetSelectManager()->Refresh();
    }
    // Null means either that the element has no fill or that its fill has no colour. The pointer
    // is borrowed, which is enough for the identity checks against the colours the tests hold.
    static iw::Object* FillColorOf(iw::Element* e) {
        auto* fill = iw::ObjectCast<iw::Procedure>(e->GetAttr(iw::PropKey(iw::Key::kFill)));
        return fill ? fill->GetObjectProp(iw::PropName(iw::Prop::kColor), 0) : nullptr;
    }
    // An unnamed process colour; 65535 is full ink.
    static OPtr<Color6> Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
        OPtr<Color6> color = iw::NewColor6();
        color->SetCMYK(c, m, y, k);
        return color;
    }
    // Marks the whole window as needing paint and forces that paint before the snapshot, so the
    // pixels show the control's present state and not what an earlier paint left.
    static WindowPixels Painted(plat::WindowId w) {
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
        plat::update(w);
        return SnapshotWindow(w);
    }
    // Runs the popup loop of a control with the events queued first.
    static void Post(plat::WindowId w, Ev kind, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
        // The event only waits in the queue. The popup's loop runs inside the delivered button
        // release, so whatever is to end that loop has to be posted before the press and release
        // are delivered.
        plat::post(w, kind, code, wparam, lparam);
    }

    OPtr<App> velto;
    std::unique_ptr<iw::DocMan> doc;
    plat::WindowId parent = 0;
    std::vector<Heard> heard;
};

// Checks that Find hands out an object only for a window of the matching class, then follows the
// button to its popup and the popup to its group menu. No document content is needed beyond what
// SetUp provides.
TEST_F(PopupColorWellControlsTest, TheFiveClassesAndTheirObjects) {
    for (const char* cls : {iw::kPopupColorWellButtonClass, iw::kPopupColorWellWindowClass,
                            iw::kPopupColorWellChipWindowClass, iw::kPopupColorWellWrapperClass,
                            iw::kPopupColorSelectorClass}) {
        plat::WindowClass info;
        EXPECT_TRUE(plat::classInfo(cls, info)) << cls;
    }
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    ASSERT_NE(button, 0u);
    EXPECT_NE(iw::PopupColorWellButton::Find(button), nullptr);
    EXPECT_EQ(iw::PopupColorSelector::Find(button), nullptr) << "only for its own class";
    EXPECT_EQ(iw::PopupColorWellButton::Find(parent), nullptr);
    // The button takes its size; its popup is made hidden, 217 wide.
    const plat::Rect r = plat::windowRect(button);
    // 50 by 50 was asked for; the button sets its own 21 by 18.
    EXPECT_EQ(r.width(), 21);
    EXPECT_EQ(r.height(), 18);
    iw::PopupColorWellButton* well = iw::PopupColorWellButton::Find(button);
    plat::WindowId popup = well->GetPopupWindow();
    ASSERT_NE(iw::PopupColorWellWindow::Find(popup), nullptr);
    EXPECT_FALSE(plat::isVisible(popup));
    EXPECT_EQ(plat::windowRect(popup).width(), iw::kPopupWidth);
    // The group menu: the document's colours, a separator, the libraries.
    plat::MenuId menu = iw::PopupColorWellWindow::Find(popup)->GetGroupMenu();
    // The command ids in the menu are the group numbers: 1 for the document, 2 and 3 for the
    // libraries in the order the source gave them. With the separator that makes four items.
    ASSERT_EQ(plat::menuItemCount(menu), 4);
    EXPECT_EQ(plat::menuString(menu, 1, plat::MF_BYCOMMAND), "Document Colors");
    // Looked up by position: position 1 is the separator, which has id 0 and so can't be mistaken
    // for a group.
    EXPECT_EQ(plat::menuItemId(menu, 1), 0u);
    EXPECT_EQ(plat::menuString(menu, 2, plat::MF_BYCOMMAND), "Pastels");
    EXPECT_EQ(plat::menuString(menu, 3, plat::MF_BYCOMMAND), "Inks");
    // A button without a style bit has no model and stays disabled.
    plat::WindowId bare = Make(iw::kPopupColorWellButtonClass, 0, {80, 10, 120, 40});
    EXPECT_FALSE(plat::isEnabled(bare));
    // The window object exists all the same; Find returns it, and only its model is missing.
    EXPECT_EQ(iw::PopupColorWellButton::Find(bare)->GetModel(), nullptr);
}

// Follows the chip layout through window size, region, picture and scrolling. A point falls on
// chip (x / 10) * 12 + y / 10, and the popup has room for 21 columns.
TEST_F(PopupColorWellControlsTest, ChipWindowsAreShapedAndScrolled) {
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellWindow* popup = iw::PopupColorWellButton::Find(button)->GetPopup();
    ASSERT_NE(popup, nullptr);
    plat::WindowId pastels = popup->GetChipWindow(2);
    plat::WindowId inks = popup->GetChipWindow(3);
    ASSERT_NE(pastels, 0u);
    ASSERT_NE(inks, 0u);
    EXPECT_NE(popup->GetChipWindow(1), 0u) << "the document's colour list";
    // 21 columns of 10 pixels plus the closing border give 211, although 25 colours need just
    // three columns. The 25 columns of "Inks" exceed the visible width and give 25 * 10 + 1 = 251.
    EXPECT_EQ(plat::windowRect(pastels).width(), 211);
    EXPECT_EQ(plat::windowRect(inks).width(), 251);
    // (25, 5) is column 2, row 0, which is chip 24, the last one. (25, 15) would be chip 25, which
    // doesn't exist, so the region leaves it out.
    EXPECT_TRUE(plat::windowRegion(pastels).contains({25, 5}));
    EXPECT_FALSE(plat::windowRegion(pastels).contains({25, 15}));
    // The chips are drawn with their colours and black borders.
    auto* chips = iw::PopupColorWellChipWindow::Find(inks);
    ASSERT_NE(chips, nullptr);
    const plat::Bitmap& image = chips->Image();
    // The top byte of a pixel is masked off here and in the other pixel checks, leaving the three
    // colour components to compare.
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_NE(image.pixel(5, 5) & 0xFFFFFF, image.pixel(15, 5) & 0xFFFFFF) << "chips 0 and 12 differ";
    // 300 colours: 25 columns, the range 0 ... 4, a page right shows 4 ... 24.
    ASSERT_TRUE(popup->SelectGroup(3));
    EXPECT_EQ(iw::PopupColorWellWindow::CurrentGroup(), 3);
    EXPECT_FALSE(plat::isVisible(pastels) && plat::isVisible(popup->GetWindowId()));
    // 25 columns less the 21 visible leave 4 scroll positions beyond 0.
    EXPECT_EQ(popup->GetScroll().maximum, 4);
    // A page is wider than what is left to scroll, so the position stops at the maximum of 4.
    popup->Scroll(plat::SB_PAGERIGHT, 0);
    EXPECT_EQ(popup->GetScroll().position, 4);
    // Scrolling moves the chip window itself: 4 columns of 10 pixels put its left edge 40 pixels
    // to the left of the popup's client area.
    const plat::Point at = plat::fromScreen(popup->GetWindowId(),
                                            {plat::windowRect(inks).left, plat::windowRect(inks).top});
    EXPECT_EQ(at.x, -40);
    popup->Scroll(plat::SB_LINELEFT, 0);
    EXPECT_EQ(popup->GetScroll().position, 3);
    // A group without a chip window falls back to the document group.
    EXPECT_FALSE(popup->SelectGroup(0));
    EXPECT_TRUE(popup->SelectGroup(9));
    EXPECT_EQ(iw::PopupColorWellWindow::CurrentGroup(), 1);
}

// A new document's colours (white, black, registration) are chips that lie
// over the frame around the chip area: the popup's children, topmost first,
// put the document's chip window above the frame, and the pointer over a
// chip finds the chip window, not the frame.
TEST_F(PopupColorWellControlsTest, TheShownChipsLieAboveTheirFrame) {
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellWindow* popup = iw::PopupColorWellButton::Find(button)->GetPopup();
    ASSERT_NE(popup, nullptr);
    plat::WindowId chips = popup->GetChipWindow(iw::kColorGroupDocument);
    ASSERT_NE(chips, 0u) << "a new document holds colours";
    plat::WindowId frame = popup->GetChild(iw::kPopupChipFrameId);
    ASSERT_NE(frame, 0u);
    // Shown without activation, and without the popup loop, so the test can look at the windows
    // while they stay up.
    plat::show(popup->GetWindowId(), plat::SW_SHOWNA);
    EXPECT_TRUE(plat::isVisible(chips));
    const std::vector<plat::WindowId> order = plat::children(popup->GetWindowId());
    // Both positions are looked up and checked against end() first, since the comparison below
    // means something only if both windows are children of the popup.
    const auto chipsAt = std::find(order.begin(), order.end(), chips);
    const auto frameAt = std::find(order.begin(), order.end(), frame);
    ASSERT_NE(chipsAt, order.end());
    ASSERT_NE(frameAt, order.end());
    EXPECT_LT(chipsAt - order.begin(), frameAt - order.begin()) << "the chips are above the frame";
    const plat::Rect r = plat::windowRect(chips);
    // A hit test in screen coordinates. Five pixels in and fifteen down is row 1 of the first
    // column, the second colour of the document's list.
    EXPECT_EQ(plat::fromPoint({r.left + 5, r.top + 15}), chips) << "the black chip";
    // Opening again (the group chosen anew) keeps them on top.
    plat::show(popup->GetWindowId(), plat::SW_HIDE);
    // The rectangle measured before the popup was hidden is used again, so this also needs the
    // chips to come back in the same place.
    plat::show(popup->GetWindowId(), plat::SW_SHOWNA);
    EXPECT_EQ(plat::fromPoint({r.left + 5, r.top + 5}), chips) << "the white chip";
    plat::show(popup->GetWindowId(), plat::SW_HIDE);
}

// Font kind 2 goes with a process colour; kind 1 goes with a spot colour and with the text shown
// for no colour. The preview value is empty in the last case.
TEST_F(PopupColorWellControlsTest, PreviewNamesProcessColoursInItalics) {
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellWindow* popup = iw::PopupColorWellButton::Find(button)->GetPopup();
    // Both have the same inks, so the name and the spot flag are what tells them apart.
    OPtr<Color6> process = TwoLibraries::Make("Warm", false, 1000);
    OPtr<Color6> spot = TwoLibraries::Make("Hot", true, 1000);
    popup->ShowPreview(process.get());
    // The colour has a library name and no other, so the popup falls back on that name.
    EXPECT_EQ(popup->GetShownName(), "Warm");
    EXPECT_EQ(popup->GetNameFontKind(), 2);
    EXPECT_TRUE(popup->GetPreviewValue().has_value());
    popup->ShowPreview(spot.get());
    EXPECT_EQ(popup->GetNameFontKind(), 1);
    popup->ShowPreview(nullptr);
    EXPECT_EQ(popup->GetShownName(), "None");
    EXPECT_EQ(popup->GetNameFontKind(), 1);
    EXPECT_FALSE(popup->GetPreviewValue().has_value());
    // No colour: white crossed by face-coloured lines.
    plat::WindowId preview = popup->GetChild(iw::kPopupPreviewId);
    plat::show(popup->GetWindowId(), plat::SW_SHOWNA);
    const WindowPixels pixels = Painted(preview);
    ASSERT_GT(pixels.width, 0);
    // Pixels are counted instead of probed at fixed places, so the check doesn't depend on where
    // the lines of the cross run.
    int white = 0, face = 0;
    for (uint32_t c : pixels.colours) {
        white += (c & 0xFFFFFF) == plat::rgb(255, 255, 255);
        face += (c & 0xFFFFFF) == (plat::sysColor(plat::COLOR_BTNFACE) & 0xFFFFFF);
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(face, 0);
    plat::show(popup->GetWindowId(), plat::SW_HIDE);
}

// Each round queues the event that ends the popup's loop, then delivers a press and a release. The
// release opens the popup and returns only after the loop has consumed the queued event, so the
// result can be checked on the next line.
TEST_F(PopupColorWellControlsTest, PressAndReleaseOpensEscapeClosesAndAChipApplies) {
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0);
    iw::Path* shape = Rect(0, red.get());
    Select({shape});
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellButton* well = iw::PopupColorWellButton::Find(button);
    ASSERT_TRUE(plat::isEnabled(button)) << "a current document enables it";
    EXPECT_NE(well->GetColor().get(), nullptr);
    // Escape closes without a change.
    Post(well->GetPopupWindow(), Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE, 1);
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    EXPECT_TRUE(well->IsOpen()) << "the open flag is set while the button is down";
    // One pixel away from the press still counts as a click.
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(6, 5));
    EXPECT_FALSE(well->IsOpen());
    EXPECT_FALSE(plat::isVisible(well->GetPopupWindow()));
    // Compared by pointer: the fill still holds the very colour it started with.
    EXPECT_EQ(FillColorOf(shape), red.get());
    // A click on a chip of the pastels applies that colour to the selection.
    iw::PopupColorWellWindow* popup = well->GetPopup();
    plat::WindowId pastels = popup->GetChipWindow(2);
    // A chip is taken on the release of the button, so no press is queued. (15, 5) is column 1,
    // row 0: 1 * 12 + 0 = 12.
    Post(pastels, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(15, 5));  // chip 12
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    EXPECT_FALSE(well->IsOpen());
    auto* applied = iw::ObjectCast<Color6>(FillColorOf(shape));
    ASSERT_NE(applied, nullptr);
    EXPECT_NE(applied, red.get());
    uint16_t cmyk[4];
    applied->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 12 * 2000);
    // The no-colour button removes the fill.
    Post(well->GetPopupWindow(), Ev::Command, iw::kPopupNoColorId, iw::kPopupNoColorId, 0);
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    EXPECT_EQ(FillColorOf(shape), nullptr);
    // A release away from the press (2 pixels or more) opens nothing.
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(7, 5));
    EXPECT_TRUE(well->IsOpen()) << "still pressed, not opened";
    // A second press closes.
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    EXPECT_FALSE(well->IsOpen());
}

// The press is at (5, 5), and each move is measured from there: (6, 6) is 1 pixel away on either
// axis, (9, 9) is 4 away but with a second button held, and (7, 5) reaches the limit of 2.
TEST_F(PopupColorWellControlsTest, AMoveWithTheLeftButtonDragsInsteadOfOpening) {
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellButton* well = iw::PopupColorWellButton::Find(button);
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    // One pixel: still the click.
    Deliver(button, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(6, 6));
    EXPECT_TRUE(well->IsOpen());
    // With the right button too: no drag.
    Deliver(button, Ev::MouseMove, 0, plat::MK_LBUTTON | plat::MK_RBUTTON, plat::makeLparam(9, 9));
    EXPECT_TRUE(well->IsOpen());
    // Two pixels with the left button alone: the drag begins (the drag loop
    // ends at once, the button being up) and the popup does not open.
    Deliver(button, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(7, 5));
    EXPECT_FALSE(well->IsOpen());
    // The drag has already cleared the open flag, so the release that follows finds no press to
    // complete.
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(7, 5));
    EXPECT_FALSE(plat::isVisible(well->GetPopupWindow()));
}

// Takes the swatch through its states: mixed, no colour, a dropped colour and disabled. The
// painted pixels are checked along with the flags, since a wrong drawing would leave the flags
// right.
TEST_F(PopupColorWellControlsTest, TheFillWellFollowsTheSelectionAndTakesDrops) {
    OPtr<Color6> red = Cmyk(0, 65535, 65535, 0), blue = Cmyk(65535, 65535, 0, 0);
    iw::Path* a = Rect(0, red.get());
    iw::Path* b = Rect(20, blue.get());
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellButton* well = iw::PopupColorWellButton::Find(button);
    Select({a, b});
    EXPECT_TRUE(well->IsMixed());
    WindowPixels pixels = Painted(button);
    // (10, 8) lies near the middle of the 21 by 18 button, where the dash runs.
    EXPECT_EQ(pixels.pixel(10, 8) & 0xFFFFFF, plat::rgb(0, 0, 0)) << "the dash of mixed fills";
    // No colour (what the model shows for a selection without a fill, as
    // its own tests check): the swatch clears the dash and shows the slash.
    well->ShowColor(nullptr);
    EXPECT_FALSE(well->IsMixed());
    EXPECT_EQ(well->GetColor().get(), nullptr);
    pixels = Painted(button);
    int slash = 0;
    for (uint32_t c : pixels.colours)
        slash += (c & 0xFFFFFF) == plat::rgb(204, 0, 0);
    EXPECT_GT(slash, 10) << "the red slash of no colour";
    // A colour dropped on the well fills the selection.
    Select({a});
    OPtr<Color6> green = Cmyk(65535, 0, 65535, 0);
    // The record lives on the stack and its address goes through the message. That works because
    // Deliver handles the event before it returns; a posted event would outlive the record.
    iw::DropRecord drop{0, 0, green.get()};
    Deliver(button, Ev::User, iw::kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    // The inks are compared, not the pointers, so the check holds whether the drop applies the
    // given colour or a copy.
    auto* now = iw::ObjectCast<Color6>(FillColorOf(a));
    ASSERT_NE(now, nullptr);
    uint16_t cmyk[4];
    now->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 65535);
    EXPECT_EQ(cmyk[1], 0);
    EXPECT_EQ(FillColorOf(b), blue.get());
    // Disabled: face colours only, no slash.
    iw::SetCurrentDocMan(nullptr);
    well->Enable(false);
    pixels = Painted(button);
    slash = 0;
    for (uint32_t c : pixels.colours)
        slash += (c & 0xFFFFFF) == plat::rgb(204, 0, 0);
    EXPECT_EQ(slash, 0);
}

// Replaces the procedure of a real document window so that it reports a known colour, then moves
// and clicks over it while the popup is open. The shape starts without a fill, so any colour found
// on it comes from the pick.
TEST_F(PopupColorWellControlsTest, TheEyedropperPicksFromTheDocumentWindowUnderThePointer) {
    iw::Path* shape = Rect(0, nullptr);
    Select({shape});
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellButton* well = iw::PopupColorWellButton::Find(button);
    // A document window that shows cyan everywhere.
    static OPtr<Color6> shown;
    shown = Cmyk(65535, 0, 0, 0);
    static int queries = 0;
    queries = 0;
    iw::MWindow* window = iw::NewMWindow();
    window->Show();
    plat::WindowId docWindow = window->GetHWND();
    ASSERT_EQ(plat::className(docWindow), iw::kDocumentWindowClass);
    plat::WndProc before = plat::proc(docWindow);
    // Only the colour query is answered here; the rest goes to the procedure the window had
    // before, captured by value.
    plat::setProc(docWindow, [before](plat::Event& e) -> intptr_t {
        if (e.kind == Ev::User && e.code == iw::kMsgGetColor) {
            // The asker passes the address of an object pointer in lparam. It is filled in, and a
            // result of 1 says that a colour was found.
            ++queries;
            *reinterpret_cast<iw::Object**>(e.lparam) = shown.get();
            // The asker receives a reference of its own to release; without this the colour's
            // count would drop below what shown still holds.
            shown->Retain();
            return 1;
        }
        return before(e);
    });
    // A move over the document previews, a click there applies to the
    // document current at opening and does not reach the window.
    Post(docWindow, Ev::MouseMove, 0, 0, plat::makeLparam(30, 30));
    Post(docWindow, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(30, 30));
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    // One query for the preview during the move and one for the click.
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(well->IsOpen());
    auto* applied = iw::ObjectCast<Color6>(FillColorOf(shape));
    ASSERT_NE(applied, nullptr);
    uint16_t cmyk[4];
    applied->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 65535);
    EXPECT_EQ(cmyk[1], 0);
    // A click on a window that is not a document window only closes.
    Post(parent, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(300, 200));
    Deliver(button, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    Deliver(button, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    EXPECT_FALSE(well->IsOpen());
    // The same pointer as before, so the fill was not set again, not even to an equal colour.
    EXPECT_EQ(FillColorOf(shape), applied);
    window->Delete();
    shown.reset();
}

// Separates two ways of giving the selector a colour: the set message, which stays silent, and a
// drop or a chip, which send the parent one command with the new colour in lparam.
TEST_F(PopupColorWellControlsTest, TheSelectorSetsSilentlyAnswersAndTellsItsParent) {
    plat::WindowId selector = Make(iw::kPopupColorSelectorClass, 0, {10, 10, 50, 30}, 42);
    iw::PopupColorSelector* well = iw::PopupColorSelector::Find(selector);
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(plat::windowRect(selector).width(), 40) << "keeps its size";
    // Without a colour it paints pure red in a black frame.
    WindowPixels pixels = Painted(selector);
    // (20, 10) is the middle of the 40 by 20 window; (0, 0) is on its frame.
    EXPECT_EQ(pixels.pixel(20, 10) & 0xFFFFFF, plat::rgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(0, 0) & 0xFFFFFF, plat::rgb(0, 0, 0));
    // Its popup has no no-colour button to offer.
    EXPECT_FALSE(plat::isEnabled(well->GetPopup()->GetChild(iw::kPopupNoColorId)));
    OPtr<Color6> blue = Cmyk(65535, 65535, 0, 0);
    Deliver(selector, Ev::User, iw::kSelectorSetColor, 0, reinterpret_cast<intptr_t>(blue.get()));
    EXPECT_TRUE(heard.empty()) << "set silently";
    // The answer is the address as an iw::Object, so the expected pointer is converted to that
    // base before it becomes an integer. Casting the derived pointer directly could give a
    // different value.
    EXPECT_EQ(Deliver(selector, Ev::User, iw::kSelectorGetColor, 0, 0),
              reinterpret_cast<intptr_t>(static_cast<iw::Object*>(blue.get())));
    pixels = Painted(selector);
    EXPECT_NE(pixels.pixel(20, 10) & 0xFFFFFF, plat::rgb(255, 0, 0));
    // A drop changes it and tells the parent.
    OPtr<Color6> green = Cmyk(65535, 0, 65535, 0);
    iw::DropRecord drop{0, 0, green.get()};
    Deliver(selector, Ev::User, iw::kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    // Exactly one command is expected, which also shows that the silent set before it left nothing
    // behind.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, iw::kSelectorColorChanged);
    EXPECT_EQ(heard[0].lparam, reinterpret_cast<intptr_t>(static_cast<iw::Object*>(well->GetColor().get())));
    // A chip picked in its popup tells the parent too.
    heard.clear();
    plat::WindowId pastels = well->GetPopup()->GetChipWindow(2);
    // (5, 5) is chip 0, the one spot colour among the "Pastels", so the spot flag confirms the
    // pick as well as the cyan of 0.
    Post(pastels, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    Deliver(selector, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    Deliver(selector, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, iw::kSelectorColorChanged);
    ASSERT_NE(well->GetColor().get(), nullptr);
    uint16_t cmyk[4];
    well->GetColor()->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 0) << "chip 0 of the pastels";
    EXPECT_TRUE(well->GetColor()->IsSpot(nullptr));
}

// Adding does three things at once: the document's list grows by one named process colour, the
// selector switches to that entry, and the parent is told. A single undo must bring the list back
// to its old length.
TEST_F(PopupColorWellControlsTest, AddToColorListAddsANamedProcessCopyAsOneStep) {
    plat::WindowId selector = Make(iw::kPopupColorSelectorClass, 0, {10, 10, 50, 30}, 42);
    iw::PopupColorSelector* well = iw::PopupColorSelector::Find(selector);
    auto* list = iw::ObjectCast<iw::MList>(doc->GetValue("ColorList"));
    ASSERT_NE(list, nullptr);
    // The starting length is read, not assumed, because a new document's list already holds
    // colours.
    const int32_t before = list->Count();
    OPtr<Color6> unnamed = Cmyk(0, 32768, 65535, 0);
    Deliver(selector, Ev::User, iw::kSelectorSetColor, 0, reinterpret_cast<intptr_t>(unnamed.get()));
    well->AddToColorList();
    ASSERT_EQ(list->Count(), before + 1);
    // New colours go to the end of the list. The source colour had no name, so the name found on
    // the entry was given while adding.
    auto* added = iw::ObjectCast<Color6>(list->At(list->Count() - 1));
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->GetNameText().empty());
    EXPECT_FALSE(added->IsSpot(nullptr));
    EXPECT_EQ(well->GetColor().get(), added) << "the selector shows the copy";
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().code, iw::kSelectorColorChanged);
    doc->UndoCommand();
    EXPECT_EQ(list->Count(), before);
}

// Checks the layout functions by themselves for a wide and a tall wrapper, then compares a real
// wrapper's button with them.
TEST_F(PopupColorWellControlsTest, TheWrapperPlacesItsIconAndButton) {
    struct Case {
        int32_t w, h;
        plat::Point icon, button;
    };
    // Across the short side the button is centred: in a height of 24 it sits at (24 - 18) / 2 = 3,
    // and in a width of 24 at (24 - 21) / 2 = 1, rounded down.
    for (const Case& c : {Case{60, 24, {7, 4}, {34, 3}}, Case{24, 60, {4, 7}, {1, 36}}}) {
        EXPECT_EQ(iw::WrapperIconPosition(c.w, c.h), c.icon) << c.w << "x" << c.h;
        EXPECT_EQ(iw::WrapperButtonPosition(c.w, c.h), c.button) << c.w << "x" << c.h;
    }
    plat::WindowId wrapper = Make(iw::kPopupColorWellWrapperClass, iw::kStrokeWellStyle, {0, 0, 60, 24});
    // The wrapper creates its button as child 1.
    plat::WindowId button = plat::child(wrapper, 1);
    ASSERT_NE(button, 0u);
    EXPECT_EQ(plat::className(button), iw::kPopupColorWellButtonClass);
    EXPECT_TRUE(plat::style(button) & iw::kStrokeWellStyle) << "the wrapper's style chooses the well";
    // The button's corner is turned from screen to wrapper coordinates before it is compared with
    // the position expected for 60 by 24.
    const plat::Point at = plat::fromScreen(wrapper, {plat::windowRect(button).left, plat::windowRect(button).top});
    EXPECT_EQ(at, (plat::Point{34, 3}));
}

// The group menu checks the current group; a chosen group is shown and
// stored as the group every well shows next time.
TEST_F(PopupColorWellControlsTest, TheGroupMenuShowsAndStoresTheChosenGroup) {
    plat::WindowId button = Make(iw::kPopupColorWellButtonClass, iw::kFillWellStyle, {10, 10, 60, 60});
    iw::PopupColorWellWindow* popup = iw::PopupColorWellButton::Find(button)->GetPopup();
    plat::testing::ExpectModalRuns driven;  // the posted keys drive the menu
    plat::show(popup->GetWindowId(), plat::SW_SHOWNA);
    // Starts from the document's group whatever an earlier test left current, since the current
    // group is shared by the popups.
    ASSERT_TRUE(popup->SelectGroup(1));
    // Down twice passes the separator: "Pastels".
    plat::WindowId field = popup->GetChild(iw::kPopupNameFieldId);
    // The first Down reaches "Document Colors", the second skips the separator and reaches
    // "Pastels", and Return chooses it.
    for (uint32_t vk : {plat::VK_DOWN, plat::VK_DOWN, plat::VK_RETURN})
        Post(field, Ev::KeyDown, vk, vk, 1);
    // Returns once the menu is closed, so the keys have to be in the queue already.
    popup->RunGroupMenu();
    // The check mark is set as the menu opens and is not moved by the choice, so it is still on
    // group 1 while the current group is 2.
    EXPECT_EQ(plat::menuState(popup->GetGroupMenu(), 1, plat::MF_BYCOMMAND) & plat::MF_CHECKED,
              static_cast<uint32_t>(plat::MF_CHECKED))
        << "the group current when the menu opened";
    EXPECT_EQ(iw::PopupColorWellWindow::CurrentGroup(), 2);
    iw::MString* stored = iw::GetPrefValue("PopupColorWellMode");
    ASSERT_NE(stored, nullptr);
    // The group is stored by its name, not its number, so the preference doesn't depend on the
    // order of the libraries.
    EXPECT_EQ(stored->GetString(), "Pastels");
    EXPECT_TRUE(plat::isVisible(popup->GetChipWindow(2)));
    EXPECT_FALSE(plat::isVisible(popup->GetChipWindow(1)));
    plat::show(popup->GetWindowId(), plat::SW_HIDE);
}

// The selector's context menu: "Add to Color List" is greyed for a named
// colour, so the first choice the keys reach is "Edit in Color Mixer"; for
// an unnamed colour it is the first.
iw::Object* gMixer = nullptr;

// Sends the same two keys, Down and Return, to the same menu twice. Which command answers shows
// whether the first item could be chosen: the mixer hook for the named colour, a longer colour
// list for the unnamed one.
TEST_F(PopupColorWellControlsTest, TheContextMenuGreysAddingANamedColour) {
    plat::testing::ExpectModalRuns driven;  // the posted keys drive the menu
    iw::PopupColorWellShellHooks hooks;
    // With the mixer reported open, its menu item can hand the colour to the hook below.
    hooks.isMixerOpen = [] { return true; };
    hooks.sendColorToMixer = [](iw::Object* c) { gMixer = c; };
    iw::SetPopupColorWellShellHooks(hooks);
    gMixer = nullptr;
    plat::WindowId selector = Make(iw::kPopupColorSelectorClass, 0, {10, 10, 50, 30}, 42);
    auto* list = iw::ObjectCast<iw::MList>(doc->GetValue("ColorList"));
    const int32_t before = list->Count();
    OPtr<Color6> named = Cmyk(0, 0, 65535, 0);
    OPtr<iw::UString> lemon = iw::NewUString("Lemon");
    // A name of its own, unlike the library name that the colours of TwoLibraries carry; this is
    // what greys the item.
    named->SetName(lemon.get());
    Deliver(selector, Ev::User, iw::kSelectorSetColor, 0, reinterpret_cast<intptr_t>(named.get()));
    for (uint32_t vk : {plat::VK_DOWN, plat::VK_RETURN})
        Post(selector, Ev::KeyDown, vk, vk, 1);
    // The right press runs the menu until a choice is made, so the keys were posted first.
    Deliver(selector, Ev::ButtonDown, plat::VK_RBUTTON, plat::MK_RBUTTON, plat::makeLparam(5, 5));
    EXPECT_EQ(gMixer, named.get()) << "item 1 greyed: the keys reach item 2";
    EXPECT_EQ(list->Count(), before);
    gMixer = nullptr;
    OPtr<Color6> unnamed = Cmyk(0, 0, 32768, 0);
    Deliver(selector, Ev::User, iw::kSelectorSetColor, 0, reinterpret_cast<intptr_t>(unnamed.get()));
    for (uint32_t vk : {plat::VK_DOWN, plat::VK_RETURN})
        Post(selector, Ev::KeyDown, vk, vk, 1);
    Deliver(selector, Ev::ButtonDown, plat::VK_RBUTTON, plat::MK_RBUTTON, plat::makeLparam(5, 5));
    // Cleared before the second round, so null proves that the mixer item was not the one chosen.
    EXPECT_EQ(gMixer, nullptr);
    EXPECT_EQ(list->Count(), before + 1) << "item 1 added the colour";
    // Empty hooks again, so later tests don't reach this test's lambdas.
    iw::SetPopupColorWellShellHooks({});
}

}  // namespace
}  // namespace popup_controls_test
}  // namespace fwtest
