// Document panels following the current document, the document setup
// assistant run headless through its property-sheet pages (and the
// settings it writes into the document), and the window-state and handle
// helpers.

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Channel.h"
#include "Core/Object/MFile.h"
#include "Core/Object/Memory.h"
#include "Core/Object/UnitHandler.h"
#include "tests/support/FrameworkSupport.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/DocPanel.h"
#include "Win/Shell/IwApp.h"
#include "Core/Props/Prefs.h"
#include "Win/Panels/SetupAssistant.h"
#include "Win/Framework/WindowStateHelpers.h"
#include "platform/app.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/propsheet.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "support/FixedLiterals.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace docpanels_test {

using testlit::F;

// A missing value or one that isn't a string counts as No.
bool Yes(Object* value) {
    auto* text = ObjectCast<MString>(value);
    return text && MStringIsYes(text);
}

// A panel that counts how often it attached.
class CountingPanel : public DocPanel {
public:
    int attached = 0;
    // Counted before the base class binds, so the number stands for attach calls, whatever board
    // they end on.
    void AttachDocument() override {
        ++attached;
        DocPanel::AttachDocument();
    }
};

// Sets up the application object, its preferences and language strings on top of the framework's
// window. A panel or wizard can then find the current aide and document through the globals, as it
// does when the application runs.
class DocumentPanels : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        GetIwApp();
        SetCurrentAide(app);
    }
    // The current aide and document are cleared before the application is released, so neither
    // global is left pointing at an object that is going away.
    void TearDown() override {
        SetCurrentAide(nullptr);
        SetCurrentDocMan(nullptr);
        ReleaseIwApp();
        FrameworkTest::TearDown();
    }
    // Gives null when the key is unset or holds something other than a board, so callers check
    // before use.
    static BlackBoard* AppBoardValue(const char* key) {
        return ObjectCast<BlackBoard>(GetIwApp()->GetValue(MNameIntern(key)));
    }
};

TEST_F(DocumentPanels, APanelFollowsTheCurrentDocumentsBoard) {
    OPtr<CountingPanel> panel(NewObjectWith<CountingPanel>([](CountingPanel&) {}));
    BlackBoard* defaults = AppBoardValue("DefaultDocBB");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(panel->GetBoard(), defaults) << "made while no document is open";
    panel->Show();
    EXPECT_EQ(panel->attached, 1);
    EXPECT_EQ(panel->GetBoard(), defaults);

    auto first = std::make_unique<DocMan>();
    auto second = std::make_unique<DocMan>();
    first->Activate();
    EXPECT_EQ(panel->GetBoard(), first->GetDocBoard());
    // One attach came from showing the panel, the second from the document becoming current.
    EXPECT_EQ(panel->attached, 2);
    // The same board again does not rebind.
    panel->Notify(MNameIntern("CurrentDocBB"), first->GetDocBoard());
    EXPECT_EQ(panel->attached, 2);
    first->Deactivate();
    second->Activate();
    EXPECT_EQ(panel->GetBoard(), second->GetDocBoard());
    // With no document current the board key goes back to the default board, and the visible panel
    // follows it there.
    second->Deactivate();
    EXPECT_EQ(panel->GetBoard(), defaults) << "the last document closed";
    // Keys the panel reads now come from the default board's chain.
    panel->Hide();
    EXPECT_EQ(panel->GetBoard(), defaults);
    // The hidden panel stays on the default board although a document becomes current.
    second->Activate();
    EXPECT_EQ(panel->GetBoard(), defaults) << "a hidden panel listens to nothing";
    second->Deactivate();
}

// A document with one Letter-free page (kind 11, 200 x 100) current.
class SetupAssistantTest : public DocumentPanels {
protected:
    // Builds a document with a page layer, a guide layer and a single known page. The page is 200
    // by 100 and of the Custom kind, so a paper written by the assistant is easy to tell from it.
    void SetUp() override {
        DocumentPanels::SetUp();
        doc = std::make_unique<DocMan>();
        OPtr<Layer> pages(NewLayer(kLayerVisible | kLayerPages, nullptr));
        doc->InsertElement(pages.get(), nullptr, 0);
        OPtr<Layer> guides(NewLayer(kLayerVisible | kLayerForeground | kLayerGuides, nullptr));
        doc->InsertElement(guides.get(), nullptr, kAppendIndex);
        // The header's default pages make way for one page of the test; a
        // page and its guide group hold each other, so the ring is broken.
        MList* defaults = doc->GetPageList();
        for (int32_t i = 0; i < defaults->Count(); ++i)
            BreakRing(defaults->At(i));
        // The rings are cut before this, since the list is the way to reach the old pages.
        defaults->RemoveAll();
        page = NewPageRecord(kPaperCustom, 0, false, F(200), F(100));
        doc->GetPageList()->Append(page.get());
        OPtr<PageElem> element;
        {
            // The document isn't active yet, so it's made the current context by hand while the
            // element is created; the scope ends before the insertion.
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pages.get(), page.get());
        }
        doc->InsertElement(element.get(), pages.get(), kAppendIndex);
        // A page's guides belong to the guide layer, not to the layer of the page element. A page
        // without a guide group skips this.
        if (auto* holder = ObjectCast<Element>(PageGetGuideGroup(page.get())))
            doc->InsertElement(holder, guides.get(), kAppendIndex);
        doc->SetValue("CurrentPage", page.get());
        doc->Activate();
        // Snapping starts off, because the assistant's default style turns it on. A test can then
        // see whether the choices were applied at all.
        for (const char* key : {"SnapToGrid", "SnapToGuides", "SnapToPoints"})
            doc->SetCurrentOnFamily(key, MStringFromBool(false));
    }
    // Takes the document apart by hand: rings first, then the commands, then the document, and the
    // application last. A ring left closed would keep its page and guide group alive.
    void TearDown() override {
        doc->Deactivate();
        MList* list = doc->GetPageList();
        for (int32_t i = 0; i < list->Count(); ++i)
            BreakRing(list->At(i));
        // Applying choices can replace the page in the list, so the first page is cut separately.
        // If it was still listed, the group is already gone and the call does nothing.
        BreakRing(page.get());
        page.reset();
        // Commands kept for undo and redo can hold pages, so they are dropped before the document.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        DocumentPanels::TearDown();
    }

    // Cuts both directions of the link. The group is fetched first, because the record no longer
    // leads to it once its side is cleared.
    static void BreakRing(Object* record) {
        if (auto* group = ObjectCast<Element>(PageGetGuideGroup(record))) {
            SetGuidesPage(group, nullptr);
            PageSetGuideGroup(record, nullptr);
        }
    }
    Object* CurrentPage() { return doc->GetValue("CurrentPage"); }
    bool SnapsOn() {
        return Yes(doc->GetValue("SnapToGrid")) && Yes(doc->GetValue("SnapToGuides")) &&
               Yes(doc->GetValue("SnapToPoints"));
    }
    // Not the opposite of SnapsOn: with one of the three switches on, both return false, so a
    // partly applied style fails either check.
    bool SnapsOff() {
        return !Yes(doc->GetValue("SnapToGrid")) && !Yes(doc->GetValue("SnapToGuides")) &&
               !Yes(doc->GetValue("SnapToPoints"));
    }

    // Clicks an item of the page shown, or of the sheet.
    static void Click(uint32_t id) {
        plat::WindowId sheet = plat::activeSheet();
        plat::WindowId page = plat::sheetCurrentPage(sheet);
        // The page is searched first. Next, Back and Finish aren't on it, so clicks on them go to
        // the sheet.
        plat::WindowId target = plat::dlgItem(page, id) ? page : sheet;
        plat::sendDlgItem(target, id, plat::Ev::Control, plat::BM_CLICK, 0, 0);
    }
    // Picks a combo box entry as the user does: the selection, then the
    // confirmation sent to the page.
    static void Pick(uint32_t combo, int index) {
        plat::WindowId page = plat::sheetCurrentPage(plat::activeSheet());
        plat::sendDlgItem(page, combo, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        // The id sits in the low word and the notification in the high word. It's sent explicitly,
        // because the selection was set by message and not by a user.
        plat::send(page, plat::Ev::Command, combo, combo | (uintptr_t(plat::CBN_SELENDOK) << 16),
                   intptr_t(plat::dlgItem(page, combo)));
    }
    // Runs the steps, one per page shown, from inside the wizard's run;
    // each step sees the index of the page shown.
    void Drive(std::vector<std::function<void(int)>> steps) {
        // The position and the steps are shared with the callback, which runs after Drive has
        // returned, once the wizard is up. Locals that the steps capture by reference must
        // therefore live until the wizard's run ends.
        auto at = std::make_shared<size_t>(0);
        auto list = std::make_shared<std::vector<std::function<void(int)>>>(std::move(steps));
        plat::testing::repeatUntil([at, list] {
            // With no sheet up yet, the callback reports false and is called again without using
            // up a step.
            plat::WindowId sheet = plat::activeSheet();
            if (!sheet)
                return false;
            (*list)[(*at)++](plat::sheetCurrentIndex(sheet));
            // True after the last step ends the repetition. That step has to close the wizard, or
            // its run would wait on.
            return *at >= list->size();
        });
    }

    std::unique_ptr<DocMan> doc;
    // The test's own reference to its first page, which TearDown needs even after the page has
    // left the list.
    OPtr<VMpObj> page;
};

TEST_F(SetupAssistantTest, PaperIndexesMapToPaperKinds) {
    // The position in the paper list is not the kind: position 1 is kind 4 and position 6 is kind
    // 2. Positions off either end, such as 8 and -1, give 0.
    const int32_t kinds[8] = {7, 4, 8, 9, 5, 6, 2, 10};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(PaperKindForIndex(i), kinds[i]) << i;
    EXPECT_EQ(PaperKindForIndex(8), 0);
    EXPECT_EQ(PaperKindForIndex(-1), 0);
}

TEST_F(SetupAssistantTest, FinishingWithTheFullStyleTurnsSnappingGridAndRulersOn) {
    SetupChoices c;
    // The defaults are the full style, paper position 6 and portrait; the checks below rely on
    // them.
    InitSetupChoices(&c);
    // Without this flag applying the choices does nothing.
    c.finished = true;
    c.placing = kSetupPlaceNothing;
    c.units = 4;
    ApplySetupChoices(&c);
    EXPECT_TRUE(SnapsOn());
    EXPECT_TRUE(doc->GetViewFlag(nullptr, 1)) << "rulers";
    auto* units = ObjectCast<UnitHandler>(doc->GetValue("Units"));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->GetUnits(), 4);
    // Paper index 6 is kind 2, portrait.
    Object* now = CurrentPage();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(GetTagInt(now, tag::kPageKind), 2);
    Fixed w = 0, h = 0;
    // The expected sides come from the paper table itself, so the check is that the page matches
    // its kind.
    PaperSize(2, false, &w, &h);
    EXPECT_EQ(GetTagFixed(now, tag::kPageWidth), w);
    EXPECT_EQ(GetTagFixed(now, tag::kPageHeight), h);

    // The same choices are applied a second time to a document that now has everything on, so the
    // plain style must switch it off and not just leave it alone. Position 1 is kind 4.
    c.style = kSetupPlainStyle;
    c.paper = 1;
    c.orientation = kSetupLandscape;
    ApplySetupChoices(&c);
    EXPECT_TRUE(SnapsOff());
    EXPECT_FALSE(doc->GetViewFlag(nullptr, 1));
    EXPECT_EQ(GetTagInt(CurrentPage(), tag::kPageKind), 4);
    EXPECT_GT(GetTagFixed(CurrentPage(), tag::kPageWidth), GetTagFixed(CurrentPage(), tag::kPageHeight));
}

TEST_F(SetupAssistantTest, UnfinishedChoicesOrNoDocumentChangeNothing) {
    SetupChoices c;
    InitSetupChoices(&c);
    // Position 0 would store kind 7, so a page changed by mistake would show up below.
    c.paper = 0;
    ApplySetupChoices(&c);
    EXPECT_TRUE(SnapsOff());
    EXPECT_EQ(GetTagInt(CurrentPage(), tag::kPageKind), kPaperCustom);
    // Now the choices are finished but no document is current, so there is nothing to write them
    // into.
    doc->Deactivate();
    c.finished = true;
    ApplySetupChoices(&c);
    // Made current again before the checks, which leaves the document in the state TearDown
    // expects.
    doc->Activate();
    EXPECT_TRUE(SnapsOff());
    EXPECT_EQ(GetTagInt(CurrentPage(), tag::kPageKind), kPaperCustom);
}

TEST_F(SetupAssistantTest, TheWizardsPagesWriteTheirChoicesIntoTheDocument) {
    std::string summary;
    bool listDisabled = false;
    // The steps are queued before the wizard starts, since RunSetupAssistant doesn't return until
    // it has closed. Each step ends with the click that brings up the page of the next.
    Drive({
        [](int shown) {
            EXPECT_EQ(shown, 0);
            Click(kSetupPlainLabel);  // the picture presses the plain style
            Click(plat::kSheetNextId);
        },
        [&](int shown) {
            EXPECT_EQ(shown, 1);
            Click(kSetupPlaceNothing);
            plat::WindowId page = plat::sheetCurrentPage(plat::activeSheet());
            // Placing no files disables the file list. The state is noted here and checked after
            // the run, when the page no longer exists.
            listDisabled = !plat::isEnabled(plat::dlgItem(page, kSetupFileList));
            Click(plat::kSheetNextId);
        },
        [](int shown) {
            EXPECT_EQ(shown, 2);
            Pick(kSetupUnitsCombo, 6);
            // Paper position 6 is kind 2, which the summary calls Letter. For the units, position
            // 6 is also the value stored.
            Pick(kSetupPaperCombo, 6);
            Click(kSetupLandscape);
            Click(plat::kSheetNextId);
        },
        [&](int shown) {
            EXPECT_EQ(shown, 3);
            // Read before Finish is clicked, because the text goes with the page.
            summary = plat::dlgItemText(plat::sheetCurrentPage(plat::activeSheet()), kSetupSummary);
            Click(plat::kSheetFinishId);
        },
    });
    EXPECT_TRUE(RunSetupAssistant(GetCurrentAide()->GetFrameWindow()));
    EXPECT_TRUE(listDisabled);
    // The edit control keeps line ends as plain line feeds.
    EXPECT_EQ(summary,
              "Your document will be set up as follows:\nSnapping, the grid and the rulers are off.\n"
              "Files:\nNo files are placed.\nPaper:\n    Letter");
    EXPECT_TRUE(SnapsOff());
    EXPECT_FALSE(doc->GetViewFlag(nullptr, 1));
    EXPECT_EQ(ObjectCast<UnitHandler>(doc->GetValue("Units"))->GetUnits(), 6);
    EXPECT_EQ(GetTagInt(CurrentPage(), tag::kPageKind), 2);
    EXPECT_GT(GetTagFixed(CurrentPage(), tag::kPageWidth), GetTagFixed(CurrentPage(), tag::kPageHeight));
}

// The files page lists the templates folder below the language folder for
// its first folder button and the libraries folder for its second; the
// entries chosen there are the files the summary names.
TEST_F(SetupAssistantTest, TheFilesPageListsTheTemplatesOrTheLibrariesFolder) {
    const char* saved = std::getenv("IW_RESOURCES");
    // Copied before the variable is changed, as the pointer from getenv may not outlive setenv.
    // Later the pointer serves just to tell an unset variable from an empty one.
    const std::string old = saved ? saved : "";
    // The process id keeps test processes running side by side out of each other's folders.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("iw-setupfolders-" + std::to_string(::getpid()));
    ::setenv("IW_RESOURCES", root.string().c_str(), 1);
    // Asked for after the variable is set, so the folder lies below the test's root.
    const std::filesystem::path language = GetAppFolderPath(kAppFolderLanguage);
    std::filesystem::create_directories(language / "Templates");
    std::filesystem::create_directories(language / "Libraries");
    // The templates are written in the order b, a, so the expected a, b shows that the list is
    // sorted.
    for (const char* name : {"Templates/b.iw10", "Templates/a.iw10", "Libraries/Shapes.iw10"})
        std::ofstream(language / name) << "x";
    auto entries = [] {
        plat::WindowId list = plat::dlgItem(plat::sheetCurrentPage(plat::activeSheet()), kSetupFileList);
        std::vector<std::string> out;
        const intptr_t count = plat::send(list, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < count; ++i) {
            // The message carries no buffer size, so names used here must stay under 64 bytes with
            // their terminator.
            char text[64] = {};
            plat::send(list, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
            out.push_back(text);
        }
        return out;
    };
    std::vector<std::string> first, second;
    std::string summary;
    Drive({
        [](int) { Click(plat::kSheetNextId); },
        [&](int shown) {
            EXPECT_EQ(shown, 1);
            first = entries();
            // The label stands for its folder button: clicking it fills the list from the other
            // folder, which the next line reads.
            Click(kSetupSecondFolderLabel);
            second = entries();
            plat::WindowId page = plat::sheetCurrentPage(plat::activeSheet());
            // The 1 selects and the 0 is the item's index, so this marks the first entry,
            // Shapes.iw10.
            plat::sendDlgItem(page, kSetupFileList, plat::Ev::Control, plat::LB_SETSEL, 1, 0);
            Click(plat::kSheetNextId);
        },
        [](int) { Click(plat::kSheetNextId); },
        [&](int shown) {
            EXPECT_EQ(shown, 3);
            summary = plat::dlgItemText(plat::sheetCurrentPage(plat::activeSheet()), kSetupSummary);
            // Four Back clicks follow from here: pages 3, 2 and 1 each lead one page back, and the
            // one on page 0 leaves the wizard. That's why the run returns false.
            Click(plat::kSheetBackId);
        },
        [](int) { Click(plat::kSheetBackId); },
        [](int) { Click(plat::kSheetBackId); },
        [](int) { Click(plat::kSheetBackId); },
    });
    EXPECT_FALSE(RunSetupAssistant(GetCurrentAide()->GetFrameWindow()));
    EXPECT_EQ(first, (std::vector<std::string>{"a.iw10", "b.iw10"}));
    EXPECT_EQ(second, (std::vector<std::string>{"Shapes.iw10"}));
    EXPECT_NE(summary.find("    Shapes.iw10\nare placed in the document,\ntaken from the libraries folder."),
              std::string::npos)
        << summary;
    // Put back for the tests that follow in this process. A variable that was unset is removed,
    // not set to an empty text.
    if (saved)
        ::setenv("IW_RESOURCES", old.c_str(), 1);
    else
        ::unsetenv("IW_RESOURCES");
    std::error_code ec;
    // With the error code given, a failed removal doesn't throw and so doesn't fail the test.
    std::filesystem::remove_all(root, ec);
}

TEST_F(SetupAssistantTest, BackOnTheFirstPageLeavesTheDocumentAlone) {
    Drive({[](int) { Click(plat::kSheetBackId); }});
    EXPECT_FALSE(RunSetupAssistant(GetCurrentAide()->GetFrameWindow()));
    EXPECT_TRUE(SnapsOff());
    EXPECT_EQ(GetTagInt(CurrentPage(), tag::kPageKind), kPaperCustom);
    // Leaving by Back has taken the sheet down too.
    EXPECT_EQ(plat::activeSheet(), 0u);
}

TEST_F(SetupAssistantTest, TheSummaryListsTheChosenFiles) {
    SetupChoices c;
    InitSetupChoices(&c);
    // Names are UTF-8; the summary is code-page text, '?' for a character
    // the code page lacks.
    for (const char* name : {"a.iw", "b.iw", "caf\xC3\xA9 \xE6\x97\xA5.iw"}) {
        OPtr<MDirectory> dir(NewMDirectory(nullptr, "/tmp"));
        // No file is created: the summary needs just the name.
        OPtr<MFile> file(NewMFile(name, dir.get()));
        OPtr<FileChannel> channel(NewFileChannel(file.get()));
        c.files->Append(channel.get());
    }
    c.paper = 1;
    // In the third name the two bytes C3 A9 become the single byte E9, and the three-byte
    // character becomes one question mark. Paper position 1 is named A4.
    EXPECT_EQ(BuildSetupSummary(c),
              "Your document will be set up as follows:\r\nSnapping to the grid, guides and points is on; the "
              "grid and the rulers are shown.\r\nFiles:\r\n    a.iw\r\n    b.iw\r\n    caf\xE9 ?.iw\r\n"
              "are placed in the document,\r\ntaken from the templates folder.\r\nPaper:\r\n    A4");
}

// --- Window state and handles

TEST_F(DocumentPanels, OnlyWindowsWithAMaximiseBoxOtherThanTheFrameMayBeMaximised) {
    // The frame gets the bit first, so its refusal can't come from a lacking style.
    plat::setWindowLong(frame, plat::GWL_STYLE,
                        intptr_t(uint32_t(plat::windowLong(frame, plat::GWL_STYLE)) | plat::WS_MAXIMIZEBOX));
    EXPECT_FALSE(CanMaximizeWindow(frame));
    plat::CreateSpec spec;
    spec.cls = kFrameWindowClass;
    spec.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_MAXIMIZEBOX;
    spec.rect = {0, 0, 100, 100};
    plat::WindowId with = plat::create(spec);
    spec.style = plat::WS_POPUP | plat::WS_CAPTION;
    plat::WindowId without = plat::create(spec);
    EXPECT_TRUE(CanMaximizeWindow(with));
    EXPECT_FALSE(CanMaximizeWindow(without));
    plat::destroy(with);
    // The style can't be read from a destroyed window, so the answer changes for the same id.
    EXPECT_FALSE(CanMaximizeWindow(with)) << "a dead window";
    plat::destroy(without);
    plat::Rect r{};
    PanelMaximizeHook(frame, &r, true);
    PanelMinimizeHook(frame, &r, true);
    EXPECT_EQ(r.right, 0) << "the hooks change nothing";
}

// The aide unrolls a panel only when the panel may be maximised: the frame
// and a window without the bit are never sent the command, and the state
// goes back to 0.
TEST_F(DocumentPanels, BringingAPanelToFullSizeAsksWhetherItMayBeMaximised) {
    // The window procedure is a lambda without captures, so the counter has to be static. It's set
    // to 0 separately, as a static keeps its value when the test is repeated in one process.
    static int maximises = 0;
    maximises = 0;
    plat::WindowClass cls;
    cls.name = "FULLSIZETEST";
    cls.proc = [](plat::Event& e) -> intptr_t {
        // The low four bits of a system command are used by the system itself and are masked off
        // before comparing.
        if (e.kind == plat::Ev::SysCommand && (e.code & 0xFFF0) == plat::SC_MAXIMIZE)
            ++maximises;
        return plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(cls));
    plat::CreateSpec spec;
    spec.cls = "FULLSIZETEST";
    spec.rect = {0, 0, 100, 100};
    spec.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_MAXIMIZEBOX;
    const plat::WindowId rolled = plat::create(spec);
    spec.style = plat::WS_POPUP | plat::WS_CAPTION;
    const plat::WindowId plain = plat::create(spec);
    plat::setWindowLong(frame, plat::GWL_STYLE,
                        intptr_t(uint32_t(plat::windowLong(frame, plat::GWL_STYLE)) | plat::WS_MAXIMIZEBOX));
    // Returns 1 when the command was sent; the refusals below return 0 and leave the counter where
    // it is.
    EXPECT_EQ(IwAppAide::BringPanelToFullSize(rolled), 1);
    EXPECT_EQ(maximises, 1);
    EXPECT_EQ(IwAppAide::BringPanelToFullSize(plain), 0);
    EXPECT_EQ(IwAppAide::BringPanelToFullSize(frame), 0);
    EXPECT_EQ(IwAppAide::BringPanelToFullSize(0), 0);
    EXPECT_EQ(maximises, 1) << "a window that may not be maximised was sent the command";
    plat::destroy(rolled);
    plat::destroy(plain);
}

// StoreWindowPlacement takes its records by CanMaximizeWindow: the frame
// stores its rectangle even with the bit in its style; a window with it (a
// zipped panel) keeps its stored size.
TEST_F(DocumentPanels, PlacementRecordsFollowWhetherTheWindowMayBeMaximised) {
    plat::setWindowLong(frame, plat::GWL_STYLE,
                        intptr_t(uint32_t(plat::windowLong(frame, plat::GWL_STYLE)) | plat::WS_MAXIMIZEBOX));
    // The frame is moved to a rectangle 600 by 400 before tracking is on, so the record comes from
    // the explicit store below.
    plat::setPos(frame, 0, {10, 20, 610, 420}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    SetPlacementTracking(true);
    // An earlier record of 100 by 200 is laid down. Had the frame been treated as a zipped panel,
    // that size would have survived instead of 600.
    WriteWindowPlacementPref(216, {1, 2, 101, 202}, false, false, kPlacementRect);
    StoreWindowPlacement(216, frame, kPlacementRect, true);
    plat::Rect stored;
    ASSERT_TRUE(ReadWindowPlacementPref(216, kPlacementRect, &stored));
    EXPECT_EQ(stored.left, 10);
    EXPECT_EQ(stored.width(), 600) << "the frame was taken for a zipped panel";

    plat::CreateSpec spec;
    spec.cls = kFrameWindowClass;
    spec.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_MAXIMIZEBOX;
    // Zipped, the window is just 18 high. Storing it moves the record's left edge to 300 but keeps
    // the height of 400 written for the frame.
    spec.rect = {300, 40, 500, 58};
    const plat::WindowId zipped = plat::create(spec);
    StoreWindowPlacement(216, zipped, kPlacementRect, true);
    ASSERT_TRUE(ReadWindowPlacementPref(216, kPlacementRect, &stored));
    EXPECT_EQ(stored.left, 300);
    EXPECT_EQ(stored.height(), 400) << "a zipped panel keeps its unzipped size";
    plat::destroy(zipped);
}

TEST(HandleHolderTest, FreeingTwiceFreesOnce) {
    // The holder takes over the handle and must dispose of it exactly once.
    HandleHolder holder(HandleNew(64, true));
    ASSERT_FALSE(holder.IsEmpty());
    holder.Free();
    EXPECT_TRUE(holder.IsEmpty());
    // The address sanitizer fails a second disposal of the same handle.
    holder.Free();
    EXPECT_TRUE(holder.IsEmpty());
    holder.Reset(HandleNew(8, false));
    holder.Reset(HandleNew(16, false));  // the first is freed, not leaked
    // A size of 16 shows that the holder has the second handle, not the one of 8 it replaced.
    EXPECT_EQ(HandleSize(holder.Get()), 16u);
}

}  // namespace docpanels_test
}  // namespace iw
