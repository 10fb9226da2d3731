// The custom-units editor driven headless through its real controls: the
// command runs the modal dialog over a copy of the document's unit list, a
// script presses the buttons and types into the fields, and the document's
// list is checked afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/CommandStack.h"
#include "Core/Command/ViewCmd.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/FrameworkSupport.h"
#include "Win/Framework/Alerts.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DocCommands.h"
#include "Core/Db/DocPrinter.h"
#include "Win/View/DocPrinterDialogs.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/ErrorTexts.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Panels/LinksDialog.h"
#include "Win/Panels/PerspectiveGridDialog.h"
#include "Win/View/ScrollView.h"
#include "Win/Panels/UnitsDialog.h"
#include "Win/View/ViewDialogs.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/print.h"
#include "platform/qt/testing.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace fwtest {
namespace {

using iw::Fixed;

constexpr Fixed kOne = 65536;

int gRefreshes = 0;

// Drives the dialog through its controls: finds it, presses its buttons,
// types into its fields and plays scripts of such steps while it runs.
struct UnitsDialogScript {
    static plat::WindowId Find(const std::string& caption) {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == caption)
                return w;
        return 0;
    }
    // The units dialog with nothing open over it.
    static plat::WindowId Units() {
        if (iw::GetOpenAlert() || Find("Replace Unit") || Find("Delete Unit"))
            return 0;
        return Find("Custom Units");
    }
    static intptr_t Item(plat::WindowId dlg, uint32_t id, uint32_t message, uintptr_t wparam = 0,
                         intptr_t lparam = 0) {
        return plat::send(plat::dlgItem(dlg, id), plat::Ev::Control, message, wparam, lparam);
    }
    static void Command(plat::WindowId dlg, uint32_t id, uint32_t note = 0) {
        plat::send(dlg, plat::Ev::Command, id, uintptr_t(id) | (uintptr_t(note) << 16),
                   intptr_t(plat::dlgItem(dlg, id)));
    }
    // For buttons that open a modal window: the script goes on once it shows.
    static void PostCommand(plat::WindowId dlg, uint32_t id) {
        plat::post(dlg, plat::Ev::Command, id, id, intptr_t(plat::dlgItem(dlg, id)));
    }
    static std::string Selected(plat::WindowId dlg) {
        const intptr_t at = Item(dlg, iw::kUnitNameItem, plat::CB_GETCURSEL);
        if (at < 0)
            return {};
        char text[300] = {};
        Item(dlg, iw::kUnitNameItem, plat::CB_GETLBTEXT, uintptr_t(at), reinterpret_cast<intptr_t>(text));
        return text;
    }
    static std::vector<std::string> Names(plat::WindowId dlg) {
        std::vector<std::string> out;
        for (intptr_t i = 0; i < Item(dlg, iw::kUnitNameItem, plat::CB_GETCOUNT); ++i) {
            char text[300] = {};
            Item(dlg, iw::kUnitNameItem, plat::CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
            out.emplace_back(text);
        }
        return out;
    }
    // Types a unit into the fields (base and format as combo indexes).
    static void Fill(plat::WindowId dlg, const std::string& name, const char* first, const char* second,
                     int base = 0, int format = 0) {
        plat::setDlgItemText(dlg, iw::kUnitNameItem, name);
        plat::setDlgItemText(dlg, iw::kUnitFirstItem, first);
        plat::setDlgItemText(dlg, iw::kUnitSecondItem, second);
        Item(dlg, iw::kUnitBaseItem, plat::CB_SETCURSEL, uintptr_t(base));
        Item(dlg, iw::kUnitFormatItem, plat::CB_SETCURSEL, uintptr_t(format));
    }
    static void Choose(plat::WindowId dlg, const std::string& name) {
        Item(dlg, iw::kUnitNameItem, plat::CB_SETCURSEL,
             uintptr_t(Item(dlg, iw::kUnitNameItem, plat::CB_FINDSTRINGEXACT, uintptr_t(-1),
                            reinterpret_cast<intptr_t>(name.c_str()))));
        Command(dlg, iw::kUnitNameItem, plat::CBN_SELCHANGE);
    }
    static std::string AlertText() {
        return plat::text(plat::dlgItem(iw::GetOpenAlert(), 102));
    }
    static void CloseAlert() {
        const plat::WindowId alert = iw::GetOpenAlert();
        plat::post(alert, plat::Ev::Command, 1, 1, intptr_t(plat::dlgItem(alert, 1)));
    }

    using Step = DialogStep;
    // Runs the command with a driver that plays the steps on a timer; false
    // when the script did not run to its end.
    static bool RunScript(std::vector<Step> steps, const std::function<void()>& command) {
        return RunDialogScript("UnitsDialogTestDriver", std::move(steps), [&] {
            plat::testing::ExpectModalRuns driven;
            command();
        });
    }
};

class UnitsDialogTest : public FrameworkTest, protected UnitsDialogScript {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        gRefreshes = 0;
        iw::SetUnitsMenuRefresher([] { ++gRefreshes; });
    }
    void TearDown() override {
        iw::SetUnitsMenuRefresher(nullptr);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }

    static iw::CustomUnit Record(iw::MList* units, int32_t index) {
        iw::CustomUnit r;
        static_cast<iw::UnitHandler*>(units->At(index))->GetCustomUnit(&r);
        return r;
    }
    static iw::UnitHandler* MakeUnit(const char* name, Fixed first, Fixed second, int16_t base, int16_t listed) {
        iw::CustomUnit r;
        std::strncpy(r.name, name, sizeof r.name - 1);
        r.num = first;
        r.den = second;
        r.base = base;
        r.display = base;
        r.flag = listed;
        r.word = 77;
        iw::UnitHandler* unit = iw::NewUnitHandler();
        unit->SetCustomUnit(r);
        return unit;
    }
};

TEST(UnitsDialogTables, ComboIndexesAndUnitCodes) {
    struct Case {
        int32_t index;
        int32_t normal, cjk;
    };
    for (const Case& c : {Case{0, 0, 4}, Case{1, 1, 5}, Case{2, 2, 0}, Case{3, 3, 1}, Case{4, 4, 2}, Case{5, 5, 3},
                          Case{6, 6, 6}, Case{7, 7, 7}, Case{8, 9, 9}, Case{15, 16, 16}}) {
        EXPECT_EQ(iw::UnitCodeOfIndex(c.index, false), c.normal) << c.index;
        EXPECT_EQ(iw::UnitCodeOfIndex(c.index, true), c.cjk) << c.index;
        EXPECT_EQ(iw::UnitIndexOfCode(c.normal, false), c.index) << c.index;
        EXPECT_EQ(iw::UnitIndexOfCode(c.cjk, true), c.index) << c.index;
    }
    // The custom code shows the first item; a CJK edition shows points as
    // its third.
    EXPECT_EQ(iw::UnitIndexOfCode(8, false), 0);
    EXPECT_EQ(iw::UnitIndexOfCode(8, true), 0);
    EXPECT_EQ(iw::UnitIndexOfCode(0, true), 2);
}

// New units: the fresh name, values made positive, the ratio limits, the
// empty-name and range alerts; after Close only listed units are numbered,
// the list is the document's and the document is changed.
TEST_F(UnitsDialogTest, NewUnitsAreCheckedSavedAndNumbered) {
    iw::DocMan doc;
    doc.SetValue("DocAlterStatus", iw::SharedNo());
    const iw::OPtr<iw::MList> before(doc.GetHeader()->GetUnitHandlers());
    const std::string stem = iw::LoadListString(iw::kUnitTextsList, iw::kFreshUnitNameItem);
    ASSERT_FALSE(stem.empty());
    std::vector<std::string> alerts;
    plat::WindowId dlg = 0;
    const bool ran = RunScript(
        {
            {[&] { return (dlg = Units()) != 0; },
             [&] {
                 EXPECT_EQ(Selected(dlg), stem + " 1");
                 EXPECT_EQ(Names(dlg), std::vector<std::string>{stem + " 1"});
                 EXPECT_EQ(plat::dlgItemText(dlg, iw::kUnitFirstItem), "1");
                 EXPECT_EQ(plat::dlgItemText(dlg, iw::kUnitSecondItem), "1");
                 EXPECT_EQ(plat::isDlgButtonChecked(dlg, iw::kUnitListedItem), plat::BST_CHECKED);
                 EXPECT_EQ(Item(dlg, iw::kUnitBaseItem, plat::CB_GETCOUNT), 8);
                 EXPECT_EQ(Item(dlg, iw::kUnitFormatItem, plat::CB_GETCOUNT), 16);
                 EXPECT_EQ(Item(dlg, iw::kUnitBaseItem, plat::CB_GETCURSEL), 0);
                 EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, plat::IDOK)));
                 // A first value of -2 is stored as 2 and shown as 2.
                 Fill(dlg, "Span", "-2", "1", 2, 4);
                 Command(dlg, plat::IDOK);
                 EXPECT_EQ(plat::dlgItemText(dlg, iw::kUnitFirstItem), "2");
                 EXPECT_EQ(Selected(dlg), "Span");
                 EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, plat::IDOK))) << "Save waits for a change";
                 // New: a fresh name, Save enabled again.
                 Command(dlg, iw::kUnitNewItem);
                 EXPECT_EQ(Selected(dlg), stem + " 1");
                 EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, plat::IDOK)));
                 // 1 point in 1000 units is 0.001 point: accepted; not listed.
                 Fill(dlg, "Hidden", "1", "1000");
                 plat::checkDlgButton(dlg, iw::kUnitListedItem, plat::BST_UNCHECKED);
                 Command(dlg, plat::IDOK);
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Span", "Hidden"}));
                 // 1001 units: too small, alert 65.
                 Command(dlg, iw::kUnitNewItem);
                 plat::checkDlgButton(dlg, iw::kUnitListedItem, plat::BST_CHECKED);
                 Fill(dlg, "Tiny", "1", "1001");
                 PostCommand(dlg, plat::IDOK);
             }},
            {[] { return iw::GetOpenAlert() != 0; },
             [&] {
                 alerts.push_back(AlertText());
                 CloseAlert();
             }},
            {[&] { return Units() != 0; },
             [&] {
                 EXPECT_EQ(Names(dlg).size(), 3u) << "Tiny was not saved (the fresh name stays)";
                 Fill(dlg, "", "1", "1");
                 PostCommand(dlg, plat::IDOK);
             }},
            {[] { return iw::GetOpenAlert() != 0; },
             [&] {
                 alerts.push_back(AlertText());
                 CloseAlert();
             }},
            {[&] { return Units() != 0; },
             [&] {
                 Fill(dlg, "Third", "3", "1", 0, 9);
                 Command(dlg, plat::IDOK);
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Span", "Hidden", "Third"}));
                 PostCommand(dlg, plat::IDCANCEL);
             }},
        },
        [&] { iw::EditUnits(&doc); });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(plat::isEnabled(frame)) << "closing the dialog enables the frame again";
    EXPECT_EQ(alerts, (std::vector<std::string>{iw::ErrorAlertText(iw::kErrUnitRatio, iw::kUnitsAlertContext, nullptr),
                                                iw::ErrorAlertText(iw::kErrUnitNameEmpty, iw::kUnitsAlertContext,
                                                                   nullptr)}));
    iw::MList* units = doc.GetHeader()->GetUnitHandlers();
    ASSERT_NE(units, nullptr);
    EXPECT_NE(units, before.get()) << "the document takes the edited copy";
    ASSERT_EQ(units->Count(), 3);
    const iw::CustomUnit span = Record(units, 0), hidden = Record(units, 1), third = Record(units, 2);
    EXPECT_STREQ(span.name, "Span");
    EXPECT_EQ(span.num, 2 * kOne);
    EXPECT_EQ(span.den, kOne);
    EXPECT_EQ(span.base, iw::kUnitInches);
    EXPECT_EQ(span.display, iw::kUnitMillimetres);
    EXPECT_EQ(span.flag, 1);
    EXPECT_EQ(span.word, 0) << "the first listed unit";
    EXPECT_STREQ(hidden.name, "Hidden");
    EXPECT_EQ(hidden.den, 1000 * kOne);
    EXPECT_EQ(hidden.flag, 0);
    EXPECT_STREQ(third.name, "Third");
    EXPECT_EQ(third.display, 10) << "index 9 is display code 10";
    EXPECT_EQ(third.word, 1) << "the second listed unit";
    EXPECT_EQ(static_cast<iw::UnitHandler*>(units->At(0))->GetUnits(), iw::kUnitCustom);
    EXPECT_EQ(doc.GetValue("DocAlterStatus"), iw::SharedYes());
    EXPECT_EQ(gRefreshes, 1);
}

// Existing units: choosing one drops the unsaved fresh name and shows the
// unit; renaming replaces the old entry; saving under an existing name
// asks first (Cancel keeps everything, "do not ask again" holds for the
// run); deleting asks. Closing still gives the document the edited list.
TEST_F(UnitsDialogTest, ChoosingRenamingReplacingAndDeleting) {
    iw::DocMan doc;
    const iw::OPtr<iw::MList> units(doc.GetHeader()->GetUnitHandlers());
    const iw::OPtr<iw::UnitHandler> alpha(MakeUnit("Alpha", 2 * kOne, kOne, iw::kUnitPoints, 1));
    const iw::OPtr<iw::UnitHandler> beta(MakeUnit("Beta", 3 * kOne, 2 * kOne, iw::kUnitPicas, 0));
    units->Append(alpha.get());
    units->Append(beta.get());
    const std::string stem = iw::LoadListString(iw::kUnitTextsList, iw::kFreshUnitNameItem);
    plat::WindowId dlg = 0;
    const bool ran = RunScript(
        {
            {[&] { return (dlg = Units()) != 0; },
             [&] {
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Alpha", "Beta", stem + " 1"}));
                 Choose(dlg, "Beta");
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Alpha", "Beta"})) << "the fresh name goes";
                 EXPECT_EQ(plat::dlgItemText(dlg, iw::kUnitFirstItem), "3.0000");
                 EXPECT_EQ(plat::dlgItemText(dlg, iw::kUnitSecondItem), "2.0000");
                 EXPECT_EQ(Item(dlg, iw::kUnitBaseItem, plat::CB_GETCURSEL), 1);
                 EXPECT_EQ(plat::isDlgButtonChecked(dlg, iw::kUnitListedItem), plat::BST_UNCHECKED);
                 // Renamed: Beta's entry is replaced by Gamma's.
                 plat::setDlgItemText(dlg, iw::kUnitNameItem, "Gamma");
                 Command(dlg, plat::IDOK);
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Alpha", "Gamma"}));
                 // A fresh unit saved as Alpha asks first.
                 Command(dlg, iw::kUnitNewItem);
                 Fill(dlg, "Alpha", "5", "1");
                 PostCommand(dlg, plat::IDOK);
             }},
            {[] { return Find("Replace Unit") != 0; },
             [&] { PostCommand(Find("Replace Unit"), plat::IDCANCEL); }},
            {[&] { return Units() != 0; },
             [&] {
                 // Refused: nothing changed.
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Alpha", "Gamma", stem + " 1"}));
                 PostCommand(dlg, plat::IDOK);
             }},
            {[] { return Find("Replace Unit") != 0; },
             [&] {
                 const plat::WindowId ask = Find("Replace Unit");
                 plat::checkDlgButton(ask, iw::kDontAskAgainItem, plat::BST_CHECKED);
                 Command(ask, iw::kDontAskAgainItem);
                 PostCommand(ask, plat::IDOK);
             }},
            {[&] { return Units() != 0; },
             [&] {
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Gamma", "Alpha"}));
                 // Asked no more: the same save replaces at once.
                 Command(dlg, iw::kUnitNewItem);
                 Fill(dlg, "Alpha", "7", "1");
                 Command(dlg, plat::IDOK);
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Gamma", "Alpha"}));
                 Choose(dlg, "Gamma");
                 PostCommand(dlg, iw::kUnitDeleteItem);
             }},
            {[] { return Find("Delete Unit") != 0; }, [&] { PostCommand(Find("Delete Unit"), plat::IDOK); }},
            {[&] { return Units() != 0; },
             [&] {
                 EXPECT_EQ(Names(dlg), (std::vector<std::string>{"Alpha"}));
                 EXPECT_EQ(Selected(dlg), "Alpha");
                 PostCommand(dlg, plat::IDCANCEL);
             }},
        },
        [&] { iw::EditUnits(&doc); });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(plat::isEnabled(frame)) << "closing the dialog enables the frame again";
    iw::MList* after = doc.GetHeader()->GetUnitHandlers();
    ASSERT_EQ(after->Count(), 1);
    const iw::CustomUnit a = Record(after, 0);
    EXPECT_STREQ(a.name, "Alpha");
    EXPECT_EQ(a.num, 7 * kOne);
    // Saved while the listed box still showed Beta's state (not listed): an
    // unlisted unit keeps the menu position it had.
    EXPECT_EQ(a.flag, 0);
    EXPECT_EQ(a.word, 77);
    // The list the document had is not the one the dialog edited.
    EXPECT_EQ(units->Count(), 2);
}

// The units dialog and the other dialogs of a document's settings over a
// document of the whole program, in its window and saved in a file.
class DocumentDialogsTest : public ::testing::Test, protected UnitsDialogScript {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("iw-units-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        started = apptest::StartApplication();
        plat::show(started.frame, plat::SW_SHOW);
    }
    void TearDown() override {
        iw::SetSaveChangesQuestion(nullptr);
        apptest::CloseApplication(started);
        std::filesystem::remove_all(dir);
    }
    iw::DocMan* OnlyDocument() const {
        auto* docs = dynamic_cast<iw::MList*>(started.app->GetValue(iw::AppKey("DocList")));
        auto* board = docs && docs->Count() == 1 ? dynamic_cast<iw::BlackBoard*>(docs->At(0)) : nullptr;
        return board ? dynamic_cast<iw::DocMan*>(board->Lookup(iw::AppKey("DocMan"))) : nullptr;
    }
    plat::WindowId OnlyWindow() const {
        for (plat::WindowId w : plat::children(started.aide->GetMDIClient()))
            if (plat::className(w) == iw::kDocumentWindowClass && plat::isVisible(w))
                return w;
        return 0;
    }
    // A new document, its window and the window's scroll view (null when
    // missing).
    struct NewWindow {
        iw::DocMan* doc = nullptr;
        plat::WindowId window = 0;
        iw::IWScrollView* scroll = nullptr;
    };
    NewWindow OpenNewDocument() const {
        started.aide->NewDocument();
        NewWindow opened{OnlyDocument(), OnlyWindow(), nullptr};
        iw::MList* windows = opened.doc ? opened.doc->GetWindowList() : nullptr;
        auto* iwWindow = windows && windows->Count() > 0 ? dynamic_cast<iw::IWWindow*>(windows->At(0)) : nullptr;
        auto* aide = iwWindow ? dynamic_cast<iw::IWWindowAide*>(iwWindow->PeekAide()) : nullptr;
        opened.scroll = aide ? aide->GetScrollView() : nullptr;
        return opened;
    }
    // Saves the document; an untitled one under the path, through the
    // file chooser.
    static void Save(iw::DocMan* doc, const std::string& path) {
        plat::testing::repeatUntil([path] { return plat::testing::acceptFileDialog(path); });
        iw::SaveDocumentCommand(doc);
        plat::testing::stopRepeats();
    }

    // Whether a saved document holds a user unit of the name: the container
    // after the file's envelope read back by the container reader (its
    // object area is compressed).
    static bool SavedUnitNamed(const std::string& file, const char* name) {
        const size_t start = file.find("KVX");
        if (start == std::string::npos)
            return false;
        iw::OPtr<iw::testing::MemoryTestStream> in =
            new iw::testing::MemoryTestStream(std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(start), file.end()));
        iw::CPtr<iw::Filer> reader = iw::ReadWithKVXFiler(in.get());
        iw::OPtr<iw::Object> root = reader->Read(in.get());
        auto* header = iw::ObjectCast<iw::IWDocHeader>(root.get());
        iw::MList* units = header ? header->GetUnitHandlers() : nullptr;
        for (int32_t i = 0; units && i < units->Count(); ++i) {
            iw::CustomUnit r;
            static_cast<iw::UnitHandler*>(units->At(i))->GetCustomUnit(&r);
            if (std::strcmp(r.name, name) == 0)
                return true;
        }
        return false;
    }

    // A saved file with its compressed object area inflated by zlib and
    // appended, so that texts stored in the document can be looked for.
    static std::string WithInflatedData(const std::string& file) {
        std::string out = file;
        const size_t kvx = file.find("KVX");
        for (size_t at = kvx == std::string::npos ? file.size() : kvx; at + 2 <= file.size(); ++at) {
            const auto cmf = static_cast<unsigned char>(file[at]), flg = static_cast<unsigned char>(file[at + 1]);
            if (cmf != 0x78 || (cmf * 256 + flg) % 31 != 0)
                continue;
            z_stream z{};
            if (inflateInit(&z) != Z_OK)
                break;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at));
            z.avail_in = static_cast<uInt>(file.size() - at);
            std::string inflated;
            char chunk[4096];
            int result = Z_OK;
            while (result == Z_OK) {
                z.next_out = reinterpret_cast<Bytef*>(chunk);
                z.avail_out = sizeof chunk;
                result = inflate(&z, Z_NO_FLUSH);
                inflated.append(chunk, sizeof chunk - z.avail_out);
            }
            inflateEnd(&z);
            if (result == Z_STREAM_END) {
                out += inflated;
                break;
            }
        }
        return out;
    }

    // The document's data in a saved file: what follows the envelope, which
    // records the time of the save.
    static std::string Content(const std::string& file) {
        const size_t data = file.find("KVX");
        return data == std::string::npos ? file : file.substr(data);
    }

    std::filesystem::path dir;
    apptest::StartedApp started;
};

// Closing the dialog leaves the document unchanged (no "*" in its title, no
// save question, the same bytes when saved) unless its units are no longer
// those it had: a unit saved with new values, or deleted. A unit saved
// again as it was, or added and deleted again, changes nothing.
TEST_F(DocumentDialogsTest, OnlyChangedUnitsMarkTheDocument) {
    started.aide->NewDocument();
    iw::DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    const plat::WindowId window = OnlyWindow();
    ASSERT_NE(window, 0u);
    const std::string path = (dir / "measures.iw10").string();
    Save(doc, path);
    ASSERT_EQ(plat::text(window), "measures");
    std::optional<std::string> bytes = plat::readFile(path);
    ASSERT_TRUE(bytes);

    plat::WindowId dlg = 0;
    const Step opened{[&] { return (dlg = Units()) != 0; }, [] {}};
    const Step close{[&] { return Units() != 0; }, [&] { PostCommand(dlg, plat::IDCANCEL); }};
    // Deletes the unit of the name, confirmed.
    auto deleting = [&](const char* name) {
        return std::vector<Step>{
            {[&] { return Units() != 0; },
             [&, name] {
                 Choose(dlg, name);
                 PostCommand(dlg, iw::kUnitDeleteItem);
             }},
            {[] { return Find("Delete Unit") != 0; }, [] { PostCommand(Find("Delete Unit"), plat::IDOK); }},
        };
    };
    auto steps = [&](std::vector<std::vector<Step>> parts) {
        std::vector<Step> all{opened};
        for (std::vector<Step>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        all.push_back(close);
        return all;
    };
    auto act = [&](std::function<void()> f) { return std::vector<Step>{{[&] { return Units() != 0; }, f}}; };
    struct Case {
        const char* label;
        std::vector<Step> script;
        bool changes;
        bool spanInFile;  // after the document is saved again
    };
    const Case cases[] = {
        {"a unit saved",
         steps({act([&] {
             Fill(dlg, "Span", "2", "1", 2, 4);
             Command(dlg, plat::IDOK);
         })}),
         true, true},
        {"the unit saved again as it was",
         steps({act([&] {
             Choose(dlg, "Span");
             Command(dlg, plat::IDOK);
         })}),
         false, true},
        {"a fresh unit typed but not saved",
         steps({act([&] {
             Command(dlg, iw::kUnitNewItem);
             Fill(dlg, "Draft", "3", "1");
         })}),
         false, true},
        {"a unit added and deleted again",
         steps({act([&] {
                    Command(dlg, iw::kUnitNewItem);
                    Fill(dlg, "Brief", "5", "1");
                    Command(dlg, plat::IDOK);
                }),
                deleting("Brief")}),
         false, true},
        {"a unit deleted", steps({deleting("Span")}), true, false},
        {"closed at once", steps({}), false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RunScript(c.script, [&] { iw::EditUnits(doc); })) << c.label;
        EXPECT_EQ(doc->IsModified(), c.changes) << c.label;
        EXPECT_EQ(doc->GetValue("DocAlterStatus"), c.changes ? iw::SharedYes() : iw::SharedNo()) << c.label;
        EXPECT_EQ(plat::text(window), c.changes ? "measures*" : "measures") << c.label;
        Save(doc, path);
        EXPECT_EQ(plat::text(window), "measures") << c.label;
        const std::optional<std::string> now = plat::readFile(path);
        ASSERT_TRUE(now) << c.label;
        if (!c.changes) {
            EXPECT_TRUE(Content(*now) == Content(*bytes)) << c.label << ": the same document saved";
        }
        EXPECT_EQ(SavedUnitNamed(*now, "Span"), c.spanInFile) << c.label;
        bytes = now;
    }
    // Closed unchanged, the window goes without a question.
    static int questions = 0;
    questions = 0;
    iw::SetSaveChangesQuestion([](iw::DocMan*, iw::Object*, bool) {
        ++questions;
        return int32_t(0);
    });
    ASSERT_TRUE(RunScript(steps({}), [&] { iw::EditUnits(doc); }));
    plat::send(window, plat::Ev::Close, 0, 0, 0);
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(plat::isWindow(window));
    EXPECT_EQ(OnlyDocument(), nullptr);
}

std::vector<plat::PrinterInfo> TwoPrinters() {
    return {{"Office_Laser", true}, {"Plotter", false}};
}

// The modal dialogs that edit a document's settings leave it unchanged
// when they are cancelled (the units dialog: closed without a saved unit):
// no "*" in its title and no save question.
TEST_F(DocumentDialogsTest, CancelledSettingsDialogsLeaveTheDocumentUnchanged) {
    const NewWindow opened = OpenNewDocument();
    iw::DocMan* doc = opened.doc;
    const plat::WindowId window = opened.window;
    iw::IWScrollView* scroll = opened.scroll;
    ASSERT_TRUE(doc && window && scroll);
    plat::setPrintersForTesting(TwoPrinters);
    const plat::WindowId frame = started.frame;
    struct Case {
        const char* caption;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Custom Units", [&] { iw::EditUnits(doc); }},
        {"Links", [&] { iw::RunLinksDialog(frame); }},
        {"Edit Views", [&] { iw::RunEditViewsDialog(doc, nullptr); }},
        {"Define Perspective Grids", [&] { iw::RunDefineGridDialog(doc, frame); }},
        {"Document Printer", [&] { scroll->ChooseDocumentPrinter(); }},
    };
    for (const Case& c : cases) {
        const std::string caption = c.caption;
        const bool ran = RunScript({{[caption] { return Find(caption) != 0; },
                                     [caption] { PostCommand(Find(caption), plat::IDCANCEL); }}},
                                   c.open);
        EXPECT_TRUE(ran) << c.caption << " showed and was cancelled";
        EXPECT_FALSE(doc->IsModified()) << c.caption;
        EXPECT_EQ(plat::text(window), "Untitled-1") << c.caption;
        // Each dialog is judged on its own.
        doc->SetModified(false);
    }
    plat::setPrintersForTesting(nullptr);
}

std::vector<plat::PrinterInfo> NoPrinters() {
    return {};
}

// File > Document Printer... chooses among the desktop's printers: grey
// while there is none, offered (and showing its dialog, as the test above
// shows) once there is one.
TEST_F(DocumentDialogsTest, TheDocumentPrinterItemIsGreyWithoutPrinters) {
    // The item's state as the menus show it once a new document window
    // brought them up to date.
    auto enabledInANewDocument = [&] {
        started.aide->NewDocument();
        started.aide->OnIdle();
        const plat::MenuId bar = plat::menuOf(started.frame);
        const uint32_t state = bar ? plat::menuState(bar, 300, plat::MF_BYCOMMAND) : 0xFFFFFFFFu;
        return state != 0xFFFFFFFFu && !(state & (plat::MF_GRAYED | plat::MF_DISABLED));
    };
    plat::setPrintersForTesting(NoPrinters);
    EXPECT_FALSE(enabledInANewDocument()) << "no printer to choose";
    plat::setPrintersForTesting(TwoPrinters);
    EXPECT_TRUE(enabledInANewDocument());
    plat::setPrintersForTesting(nullptr);
}

// The document-settings dialogs closed with OK: with nothing changed the
// document stays as it was (no "*", no new undo step, the same bytes when
// saved); with a change it is marked, an undoable change is one undo step,
// and undoing it gives back the bytes the document had.
TEST_F(DocumentDialogsTest, SettingsDialogsChangeTheDocumentOnlyWhenTheirSettingsChange) {
    plat::setPrintersForTesting(TwoPrinters);
    const NewWindow opened = OpenNewDocument();
    iw::DocMan* doc = opened.doc;
    const plat::WindowId window = opened.window;
    iw::IWScrollView* scroll = opened.scroll;
    ASSERT_TRUE(doc && window && scroll);
    // One custom view for the views editor to keep or delete.
    iw::ViewEditRecord view;
    view.zoom = kOne;
    view.x = 100 * kOne;
    view.y = 200 * kOne;
    view.name = iw::NewMString("Overview");
    view.operation = iw::kViewEditAdd;
    iw::OPtr<iw::ViewCmd> addView(iw::ViewCmd::Create(doc, nullptr, &view, 1));
    doc->DoCommand(addView.get());
    const std::string path = (dir / "settings.iw10").string();
    Save(doc, path);
    ASSERT_EQ(plat::text(window), "settings");
    std::optional<std::string> bytes = plat::readFile(path);
    ASSERT_TRUE(bytes);
    ASSERT_NE(WithInflatedData(*bytes).find("Overview"), std::string::npos);

    const plat::WindowId frame = started.frame;
    using Action = std::function<void(plat::WindowId)>;
    const Action nothing = [](plat::WindowId) {};
    struct Case {
        const char* caption;
        std::function<void()> open;
        Action change;  // null: the dialog has no change to try here
        bool undoable;
    };
    const Case cases[] = {
        {"Document Printer", [&] { scroll->ChooseDocumentPrinter(); },
         [](plat::WindowId dlg) { Item(dlg, iw::kPrinterChoiceList, plat::LB_SETCURSEL, 1); }, false},
        {"Define Perspective Grids", [&] { iw::RunDefineGridDialog(doc, frame); },
         [](plat::WindowId dlg) { Command(dlg, 105); }, true},
        {"Edit Views", [&] { iw::RunEditViewsDialog(doc, nullptr); }, [](plat::WindowId dlg) { Command(dlg, 113); },
         true},
        {"Links", [&] { iw::RunLinksDialog(frame); }, nullptr, false},
    };
    // Opens the dialog, acts on it and presses OK.
    auto runOk = [](const Case& c, const Action& act) {
        const std::string caption = c.caption;
        return RunScript({{[caption] { return Find(caption) != 0; },
                           [caption, act] {
                               act(Find(caption));
                               PostCommand(Find(caption), plat::IDOK);
                           }}},
                         c.open);
    };
    auto steps = [doc] { return doc->GetCommandStack()->GetPosition(); };
    for (const Case& c : cases) {
        const int32_t before = steps();
        ASSERT_TRUE(runOk(c, nothing)) << c.caption;
        EXPECT_FALSE(doc->IsModified()) << c.caption << ": OK with nothing changed";
        EXPECT_EQ(plat::text(window), "settings") << c.caption << ": OK with nothing changed";
        EXPECT_EQ(steps(), before) << c.caption << ": OK with nothing changed";
        Save(doc, path);
        std::optional<std::string> now = plat::readFile(path);
        ASSERT_TRUE(now) << c.caption;
        EXPECT_TRUE(Content(*now) == Content(*bytes)) << c.caption << ": OK with nothing changed, the same document saved";
        bytes = now;
        if (!c.change)
            continue;

        ASSERT_TRUE(runOk(c, c.change)) << c.caption;
        EXPECT_TRUE(doc->IsModified()) << c.caption << ": OK with a change";
        EXPECT_EQ(plat::text(window), "settings*") << c.caption << ": OK with a change";
        EXPECT_EQ(steps(), before + (c.undoable ? 1 : 0)) << c.caption << ": OK with a change";
        if (c.undoable)
            doc->UndoCommand();
        Save(doc, path);
        now = plat::readFile(path);
        ASSERT_TRUE(now) << c.caption;
        EXPECT_EQ(Content(*now) == Content(*bytes), c.undoable)
            << c.caption << (c.undoable ? ": the change undone gives back the document" : ": the change saved");
        bytes = now;
    }
    plat::setPrintersForTesting(nullptr);
}

}  // namespace
}  // namespace fwtest
