// The links dialog: its texts (sizes, shortened paths, descriptions), and
// the modal dialog driven headless by synthesized commands: what it lists
// and selects, that OK commits every replacement as one undoable command
// and that Cancel changes nothing and scrolls the view back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocWatchers.h"
#include "Core/Db/Group.h"
#include "Core/Db/Command.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/UString.h"
#include "Core/Db/CommandStack.h"
#include "Core/Command/ImportBuilders.h"
#include "tests/support/FrameworkSupport.h"
#include "support/ImageFiles.h"
#include "tests/support/WindowPixels.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Shell/FileOptionDialogs.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Panels/LinkList.h"
#include "Win/Panels/DocumentDialogs.h"
#include "Win/Panels/LinksDialog.h"
#include "Win/View/ViewCommands.h"
#include "import/EPSImport.h"
#include "import/ImageRdr.h"
#include "Core/Db/ReaderRegistry.h"
#include "platform/constants.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest::links_dialog_test {
namespace {

using namespace iw;

// The path is shortened in two stages: the middle folders are replaced by dots first, and the end
// is cut only if that is not enough. With one pixel per character a width is simply a number of
// characters.
TEST(LinkTexts, PathsAreShortenedInTheMiddleThenAtTheTail) {
    // One pixel per character.
    auto measure = [](std::string_view text) { return static_cast<int32_t>(text.size()); };
    struct Case {
        const char* label;
        const char* path;
        int32_t width;
        const char* shown;
    };
    // The 23-character client path becomes 15 characters at width 16 by losing its middle, and at
    // width 10 the file name goes too. At width 2 the result still has 5 characters, since cutting
    // stops below 6. With separators three apart, "bc" gives way to three dots although the path
    // grows from 21 to 22 characters, and the tail then makes it fit 20.
    const Case cases[] = {
        {"fits", "C:\\art\\logo.eps", 40, "C:\\art\\logo.eps"},
        {"one character is never shortened", "x", 0, "x"},
        {"the middle goes first", "C:\\art\\clients\\logo.eps", 16, "C:\\...\\logo.eps"},
        {"posix separators too", "/home/ann/art/logo.eps", 14, "/.../logo.eps"},
        {"then the tail", "C:\\art\\clients\\logo.eps", 10, "C:\\...\\..."},
        {"the tail stops below 6 characters", "C:\\art\\clients\\logo.eps", 2, "C:..."},
        {"a network start is no single separator", "\\\\server\\share\\deep\\logo.eps", 20,
         "\\\\server\\...\\logo..."},
        {"separators two apart stay", "ab\\c\\longfilename.eps", 12, "ab\\c\\long..."},
        {"separators three apart go", "a\\bc\\longfilename.eps", 20, "a\\...\\longfilenam..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortenLinkPath(c.path, c.width, measure), c.shown) << c.label;
}

// The path is split after its separators and parts are added to a line until the next one would
// run past the width. Breaks are the sole change, so removing them gives the path back.
TEST(LinkTexts, DescriptionPathsBreakAfterASeparatorOnlyWhereTheLineIsFull) {
    // One pixel a character.
    auto measure = [](std::string_view text) { return static_cast<int32_t>(text.size()); };
    struct Case {
        const char* label;
        const char* path;
        int32_t width;
        const char* shown;
    };
    // A line may be exactly as wide as the item: the network start and share take 15 of 15
    // characters and stay together. In the case of several lines "/a/" and "bbbbbbbbbb/" would
    // need 14 of 12, so a break goes between them. A part wider than the line gets a line to
    // itself and is not cut.
    const Case cases[] = {
        {"a path that fits shows as it is", "/tmp/lead-shapes.eps", 40, "/tmp/lead-shapes.eps"},
        {"exactly as wide as the line", "/tmp/lead-shapes.eps", 20, "/tmp/lead-shapes.eps"},
        {"the part that runs past starts a line", "/home/someone/drawings/lead-shapes.eps", 24,
         "/home/someone/drawings/\nlead-shapes.eps"},
        {"several lines", "/a/bbbbbbbbbb/cccccccccc/d.eps", 12, "/a/\nbbbbbbbbbb/\ncccccccccc/\nd.eps"},
        {"a part wider than a line stays whole", "/averyveryverylongname.eps", 10, "/\naveryveryverylongname.eps"},
        {"backslashes and a doubled start", "\\\\server\\share\\logo.eps", 15,
         "\\\\server\\share\\\nlogo.eps"},
        {"no separator", "lead.eps", 3, "lead.eps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrappablePath(c.path, c.width, measure), c.shown) << c.label;
}

TEST(LinkTexts, DescriptionsAndPagesFollowTheStatus) {
    // -1 is the page of a graphic that lies on no page, and it shows as a dash.
    EXPECT_EQ(LinkPageText(-1), "-");
    EXPECT_EQ(LinkPageText(12), "12");
}

// Gives each test a folder of its own for linked files and a fresh document made current. Linked
// and Embedded place graphics in the default layer, and RunWith opens the modal dialog and hands
// it to a script.
class LinksDialogTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        // The fixture's address becomes part of the folder name, which keeps it apart from folders
        // of other fixtures alive at the same time.
        folder = std::filesystem::temp_directory_path() /
                 ("iw-links-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        doc = std::make_unique<DocMan>();
        // The link functions, such as CollectLinks and CommitLinks, take no document argument and
        // work on the current one, so it has to be set before they are called.
        SetCurrentDocMan(doc.get());
        layer = doc->GetDefaultLayer();
    }
    void TearDown() override {
        // Hooks are global and would otherwise reach the next test, where they could call into
        // objects that no longer exist.
        SetLinkViewHooks({});
        SetChooseLinkFileHookForTesting(nullptr);
        SetChooseWriteOutFileHookForTesting(nullptr);
        SetCurrentDocMan(nullptr);
        // Both command values are cleared while the document still exists, and the current
        // document is unset before it is destroyed, so nothing global points at it afterwards.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        std::filesystem::remove_all(folder);
        FrameworkTest::TearDown();
        FreeLanguageLibraries();
    }

    // Writes a file of the given length. The stream is a temporary and closes at the end of its
    // statement, so the full size is on disk before the path is returned.
    std::string Write(const std::string& name, size_t bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'p');
        return path;
    }

    // The graphic linked to the path by a descriptor of its own.
    static void LinkTo(Import* graphic, const std::string& path) {
        OPtr<FileDescriptor> d(NewFileDescriptor());
        OPtr<UString> text(NewUString(path.c_str()));
        d->SetPath(text.get());
        OPtr<MFile> file(NewMFile(path, nullptr));
        d->SetFile(file.get());
        // The call takes the address of a pointer and may write to it. A plain local is passed so
        // that d itself cannot be altered.
        FileDescriptor* slot = d.get();
        graphic->GetSetFileDesc(&slot, false);
    }

    // Appending keeps the order of the calls, and the tests rely on this when they address links
    // by index. The returned pointer is borrowed: the document keeps the element after the local
    // reference ends.
    EPSImport* Linked(const std::string& path) {
        OPtr<EPSImport> eps(NewEPSImport());
        LinkTo(eps.get(), path);
        eps->SetBounds(FixedRect{0, 0, 100 * kFixedOne, 100 * kFixedOne});
        doc->InsertElement(eps.get(), layer, kAppendIndex);
        return eps.get();
    }

    // Places a graphic that carries its own bytes and has no file descriptor. The content is a run
    // of 'e', which the write-out test compares with the file it gets.
    EPSImport* Embedded(size_t bytes, const char* sourceName) {
        OPtr<EPSImport> eps(NewEPSImport());
        OPtr<DataList> data(NewDataList(0));
        const std::string content(bytes, 'e');
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(content.size()), content.data());
        eps->SetData(data.get());
        // Without a source name no attribute is set, which differs from an empty name: the dialog
        // then shows its word for embedded graphics.
        if (sourceName) {
            OPtr<MString> name(NewMString(sourceName));
            eps->SetAttr(PropKey(Key::kEmbedOriginalFileName), name.get());
        }
        eps->SetBounds(FixedRect{0, 0, 50 * kFixedOne, 50 * kFixedOne});
        doc->InsertElement(eps.get(), layer, kAppendIndex);
        return eps.get();
    }

    // The document's container bytes (serial numbers left out).
    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<iw::testing::MemoryTestStream> stream = new iw::testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        // The counter moves on as objects are made, so two equal documents would differ in it. It
        // is written as 0 and put back afterwards, also after a failed write, because the
        // exception is caught here.
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    // Sends a message to the dialog's list, control 102. The dialog has to be open, as the control
    // is looked up anew on each call.
    static intptr_t ListMsg(plat::WindowId dlg, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
        return plat::send(plat::dlgItem(dlg, 102), plat::Ev::Control, message, wparam, lparam);
    }
    // Packs a control notification: the id in the low 16 bits, the notification code above them.
    // The code 0 stands for a button click.
    static void Command(plat::WindowId dlg, uint32_t id, uint32_t note = 0) {
        plat::send(dlg, plat::Ev::Command, id, uintptr_t(id) | (uintptr_t(note) << 16),
                   intptr_t(plat::dlgItem(dlg, id)));
    }

    // A hidden window of the named class whose proc gets a timer every 5 ms:
    // it drives the modal windows a test opens.
    static plat::WindowId StartDriver(const char* name, plat::WndProc proc) {
        // A modal dialog keeps the test's own code waiting until it closes. Timer events are still
        // delivered inside its loop, so this window's proc is where a test can act meanwhile. The
        // caller destroys the window, which must happen before the locals captured by the proc go
        // out of scope.
        plat::WindowClass cls;
        cls.name = name;
        cls.proc = std::move(proc);
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = name;
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 10, 10};
        const plat::WindowId driver = plat::create(spec);
        plat::setTimer(driver, 1, 5);
        return driver;
    }

    // Runs the modal dialog; once it shows, script runs on it and its result
    // (an item, 1 or 2) ends the dialog.
    intptr_t RunWith(const std::function<uint32_t(plat::WindowId)>& script,
                     const std::function<intptr_t()>& run = {}) {
        // The run argument replaces the direct call of the dialog, for tests that open it by
        // another route such as a menu command.
        bool done = false;
        const plat::WindowId driver = StartDriver("LinksDialogTestDriver", [&](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::Timer && !done)
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::text(w) == "Links") {
                        // Set before the script runs, because a script may open a second modal
                        // window. The timer goes on firing there and would otherwise start the
                        // script again.
                        done = true;
                        const uint32_t end = script(w);
                        // Posted and not sent, so that the dialog ends after the script and this
                        // timer event have returned.
                        plat::post(w, plat::Ev::Command, end, end, intptr_t(plat::dlgItem(w, end)));
                    }
            return plat::defaultProc(e);
        });
        // Has to exist while the modal loop runs.
        plat::testing::ExpectModalRuns driven;
        const intptr_t result = run ? run() : RunLinksDialog(frame);
        plat::destroy(driver);
        // Catches a run that returned without showing the dialog; the checks inside the script
        // would then have been skipped silently.
        EXPECT_TRUE(done) << "the dialog showed";
        return result;
    }

    std::filesystem::path folder;
    std::unique_ptr<DocMan> doc;
    // Borrowed from the document and valid as long as it lives.
    Layer* layer = nullptr;
};

TEST_F(LinksDialogTest, SizesShowItem57ThenKilobytesThenMegabytes) {
    // The text for small sizes comes from the program's string list, so the test does not fix its
    // wording.
    const std::string upToOneK = LoadListString(20163, 57);
    struct Case {
        int32_t bytes;
        std::string shown;
    };
    // Up to and including 1024 bytes the small text shows. Kilobytes are cut, not rounded: 1023999
    // / 1024 is just under 1000 and shows as 999K. Megabytes start at 1000K and not at 1024K, so
    // 1024000 bytes are 1024000 / 1048576 = 0.98M with two decimals.
    for (const Case& c : {Case{0, upToOneK}, Case{1024, upToOneK}, Case{1025, "1K"}, Case{1023999, "999K"},
                          Case{1024000, "0.98M"}, Case{5 * 1048576, "5.00M"}})
        EXPECT_EQ(LinkSizeText(c.bytes), c.shown) << c.bytes;
}

// Edit > Links... in a document view opens the dialog.
TEST_F(LinksDialogTest, TheViewsLinksCommandOpensTheDialog) {
    // The view reaches the dialog as the program's start-up installs it.
    InstallDocumentDialogs();
    Linked(Write("a.eps", 100));
    ViewCommands commands(nullptr, nullptr);
    // A value that the list cannot return as a count, so a script that never ran does not pass for
    // an empty list.
    int32_t listed = -1;
    bool handled = false;
    RunWith(
        [&](plat::WindowId dlg) {
            listed = int32_t(ListMsg(dlg, plat::LB_GETCOUNT));
            return uint32_t(plat::IDCANCEL);
        },
        [&] {
            // The command returns after the dialog has closed, as it runs the modal loop itself.
            // RunWith's driver is already ticking by then.
            handled = commands.ObeyCommand(519, nullptr, false, 0);
            return intptr_t(0);
        });
    EXPECT_TRUE(handled);
    EXPECT_EQ(listed, 1) << "the document's one placed graphic";
}

// The four graphics stand for the states a record can have here: a link whose file exists, a link
// without its file, embedded data with a source name, and embedded data without one. Their indices
// follow the order in which they are placed.
TEST_F(LinksDialogTest, TheLinkListFillsRecordsForEveryStatus) {
    const std::string present = Write("present.eps", 2048);
    Linked(present);
    Linked((folder / "gone.eps").string());
    Embedded(3000, "/art/source.eps");
    Embedded(10, nullptr);
    ASSERT_EQ(CollectLinks(), 4);
    LinkItem item;
    ASSERT_NO_THROW(GetLinkInfo(0, &item));
    EXPECT_EQ(item.status, kLinkPresent);
    EXPECT_EQ(item.path, present);
    EXPECT_EQ(item.size, 2048);
    EXPECT_EQ(item.kind, LoadListString(20163, 41));
    EXPECT_EQ(item.page, 1) << "the graphic lies on the first page";
    // Measures any text as nothing, so the description is never wrapped and can be compared as a
    // whole.
    auto wide = [](std::string_view) { return 0; };
    EXPECT_EQ(LinkDescription(item, 100, wide), present);
    ASSERT_NO_THROW(GetLinkInfo(1, &item));
    EXPECT_EQ(item.status, kLinkMissing);
    // A missing file is described by a fixed text instead of its path, though the record still
    // keeps the path.
    EXPECT_EQ(LinkDescription(item, 100, wide), LoadListString(20163, 49));
    ASSERT_NO_THROW(GetLinkInfo(2, &item));
    EXPECT_EQ(item.status, kLinkEmbedded);
    EXPECT_TRUE(item.hasSourceName);
    EXPECT_EQ(item.size, 3000);
    // The description is put together from two list texts and the source name, closed by a full
    // stop. Without a name the first text stands alone.
    EXPECT_EQ(LinkDescription(item, 100, wide),
              LoadListString(20163, 48) + " " + LoadListString(20163, 52) + " /art/source.eps.");
    ASSERT_NO_THROW(GetLinkInfo(3, &item));
    EXPECT_FALSE(item.hasSourceName);
    EXPECT_EQ(LinkDescription(item, 100, wide), LoadListString(20163, 48));
    // Four links have the indices 0 to 3; an index past them throws and does not return an empty
    // record.
    EXPECT_THROW(GetLinkInfo(4, &item), ExceptionRec);
    // The collected list does not follow the document, so it is dropped and collected again after
    // another graphic is placed.
    DiscardLinks();
    // Texts longer than the file dialog's 512 characters are kept whole.
    const std::string longName = "/" + std::string(700, 'n') + ".eps";
    Embedded(10, longName.c_str());
    ASSERT_EQ(CollectLinks(), 5);
    ASSERT_NO_THROW(GetLinkInfo(4, &item));
    EXPECT_EQ(item.path, longName);
    DiscardLinks();
}

// The page column names the page a graphic lies on, and Show makes that
// page the current one.
TEST_F(LinksDialogTest, AGraphicOnThePageShowsItsPageNumber) {
    // The placements below are measured from the first page's own rectangle, so they do not depend
    // on the paper size.
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() > 0);
    const FixedRect page = PageGetRect(pages->At(0));
    EPSImport* eps = Linked(Write("on-page.eps", 100));
    struct Case {
        const char* label;
        Fixed x, y;  // the graphic's placement
        int32_t page;
    };
    const Fixed size = 100 * kFixedOne;
    // The graphic is 100 units wide and high. The corner cases put it fully inside the page at its
    // edges; the last one starts 100 units to the right of the page and must give -1.
    const Case cases[] = {
        {"middle", (page.x0 + page.x1) / 2, (page.y0 + page.y1) / 2, 1},
        {"top left corner", page.x0, page.y0, 1},
        {"bottom left corner", page.x0, page.y1 - size, 1},
        {"beside the page", page.x1 + size, page.y0, -1},
    };
    for (const Case& c : cases) {
        eps->SetBounds(FixedRect{c.x, c.y, c.x + size, c.y + size});
        // The bounds were changed directly on the element, so its box has to be worked out again
        // before the page is looked up.
        eps->InvalidateBBox();
        ASSERT_EQ(CollectLinks(), 1);
        LinkItem item;
        ASSERT_NO_THROW(GetLinkInfo(0, &item));
        EXPECT_EQ(item.page, c.page) << c.label;
        DiscardLinks();
        // Emptied first, so that a value found afterwards was set by selecting the element. For
        // the graphic beside the page it has to stay empty.
        doc->SetValue("CurrentPage", nullptr);
        SelectLinkedElement(eps);
        EXPECT_EQ(doc->GetValue("CurrentPage"), c.page == 1 ? pages->At(0) : nullptr) << c.label;
    }
}

TEST_F(LinksDialogTest, OpeningSelectsTheSelectedGraphicsAndTheLastSelectionIsKept) {
    Linked(Write("a.eps", 100));
    EPSImport* b = Linked(Write("b.eps", 100));
    // The document's selection is set before the dialog opens, since the dialog reads it to choose
    // its first selected rows.
    OPtr<iw::List> selection(NewList(classid::kElement));
    selection->Append(b);
    doc->SetSelection(selection.get(), false);
    RunWith([&](plat::WindowId dlg) {
        EXPECT_EQ(ListMsg(dlg, plat::LB_GETCOUNT), 2);
        EXPECT_EQ(ListMsg(dlg, plat::LB_GETSEL, 0), 0);
        EXPECT_GT(ListMsg(dlg, plat::LB_GETSEL, 1), 0);
        // Deselecting the last selected item selects it again.
        ListMsg(dlg, plat::LB_SETSEL, 0, 1);
        // The row was changed by a message, so the notification that a click would bring is sent
        // by hand; the dialog reacts to that.
        Command(dlg, 102, plat::LBN_SELCHANGE);
        EXPECT_GT(ListMsg(dlg, plat::LB_GETSEL, 1), 0);
        // Two selected: information and show are off, the description empty.
        ListMsg(dlg, plat::LB_SETSEL, 1, 0);
        Command(dlg, 102, plat::LBN_SELCHANGE);
        // Information and Show work on a single graphic, while embedding accepts several as long
        // as their files are there. Writing out needs an embedded graphic.
        EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 106)));
        EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 114)));
        EXPECT_EQ(plat::dlgItemText(dlg, 107), "");
        EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, 105))) << "both are linked and present";
        EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 103))) << "none is embedded";
        return uint32_t(plat::IDCANCEL);
    });
}

// The description shows a linked file's path as it is; one too long for
// the item wraps after a separator, every line within the item.
TEST_F(LinksDialogTest, TheDescriptionShowsThePathAndWrapsALongOne) {
    const std::string shortPath = Write("lead-shapes.eps", 10);
    std::filesystem::path deep = folder;
    // Five long folder names make a path that cannot fit one line of the description.
    for (int i = 0; i < 5; ++i)
        deep /= "a-folder-with-a-rather-long-name-" + std::to_string(i);
    std::filesystem::create_directories(deep);
    const std::string longPath = (deep / "lead-shapes.eps").string();
    std::ofstream(longPath) << "p";
    Linked(shortPath);
    Linked(longPath);
    RunWith([&](plat::WindowId dlg) {
        const plat::WindowId description = plat::dlgItem(dlg, 107);
        // Measures with the item's own window and font. Another font would give other widths, and
        // the line checks below would say nothing about what is on screen.
        auto dc = plat::DC::window(description);
        const auto* font = reinterpret_cast<const plat::Font*>(plat::send(description, plat::Ev::GetFont, 0, 0, 0));
        if (!dc || !font) {
            // The script has to return a button id, so an ASSERT macro, which returns nothing,
            // cannot be used here. It reports the failure and cancels the dialog.
            ADD_FAILURE() << "the description item measures its text";
            return uint32_t(plat::IDCANCEL);
        }
        dc->setFont(*font);
        const int32_t width = plat::clientRect(description).width();
        std::vector<std::string> shown;
        for (intptr_t i = 0; i < 2; ++i) {
            // Clears the whole selection, then selects row i, so that one graphic is described at
            // a time.
            ListMsg(dlg, plat::LB_SETSEL, 0, -1);
            ListMsg(dlg, plat::LB_SETSEL, 1, i);
            Command(dlg, 102, plat::LBN_SELCHANGE);
            shown.push_back(plat::dlgItemText(dlg, 107));
        }
        // Sorts by length to tell the short path from the long one without relying on the order of
        // the rows.
        std::sort(shown.begin(), shown.end(), [](const std::string& a, const std::string& b) {
            return a.size() < b.size();
        });
        EXPECT_EQ(shown[0], shortPath);
        std::string joined = shown[1];
        // The breaks are the one thing added to the path; without them the text must equal it
        // exactly.
        std::erase(joined, '\n');
        EXPECT_EQ(joined, longPath);
        EXPECT_GT(dc->textExtent(longPath).cx, width) << "the long path needs more than one line";
        size_t start = 0;
        int lines = 0;
        // Walks the lines. For the last one find returns no position, which min turns into the
        // text's length; start then passes the end and the loop stops.
        while (start <= shown[1].size()) {
            const size_t end = std::min(shown[1].find('\n', start), shown[1].size());
            const std::string line = shown[1].substr(start, end - start);
            ++lines;
            EXPECT_LE(dc->textExtent(line).cx, width) << line;
            EXPECT_TRUE(line.back() == '/' || end == shown[1].size()) << "lines end at a separator: " << line;
            start = end + 1;
        }
        EXPECT_GE(lines, 2);
        return uint32_t(plat::IDCANCEL);
    });
}

// Paths are UTF-8 while the list and the description show code-page text,
// where a character the code page lacks is '?'. The stored path keeps the
// UTF-8 bytes, one to a 16-bit unit, and still finds the file.
TEST_F(LinksDialogTest, NamesOutsideAsciiShowInTheCodePage) {
    struct Case {
        const char* name;   // UTF-8
        const char* shown;  // code page 1252
    } const cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xC3\x86r\xC3\xB8 \xC3\x9F", "\xC6r\xF8 \xDF"},
        {"\xC3\x81nna", "\xC1nna"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},
    };
    std::vector<std::string> paths, expected;
    // Each name is written to disk and linked in UTF-8, while the expected text has one code-page
    // byte per character. The two Japanese characters take six bytes and show as two question
    // marks.
    for (const Case& c : cases) {
        paths.push_back(Write(std::string(c.name) + ".eps", 10));
        Linked(paths.back());
        expected.push_back(folder.string() + "/" + c.shown + ".eps");
    }
    // A recorded source name passes through the same conversion as a path, though no file stands
    // behind it.
    Embedded(10, "/art/caf\xC3\xA9.eps");
    ASSERT_EQ(CollectLinks(), 5);
    LinkItem item;
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_NO_THROW(GetLinkInfo(i, &item));
        EXPECT_EQ(item.status, kLinkPresent) << expected[size_t(i)];
        EXPECT_EQ(item.path, expected[size_t(i)]);
        auto* graphic = ObjectCast<Import>(LinkedElementAt(i));
        // Checked in one step, because the lines below follow the chain from graphic to descriptor
        // to path.
        ASSERT_TRUE(graphic && graphic->GetFileDesc() && graphic->GetFileDesc()->GetPath());
        const UString* stored = graphic->GetFileDesc()->GetPath();
        EXPECT_EQ(stored->GetString(), paths[size_t(i)]);
        EXPECT_EQ(size_t(stored->GetLength()), paths[size_t(i)].size()) << "one unit to a byte";
    }
    ASSERT_NO_THROW(GetLinkInfo(4, &item));
    EXPECT_EQ(item.path, "/art/caf\xE9.eps");
    DiscardLinks();
    std::vector<std::string> shown;
    RunWith([&](plat::WindowId dlg) {
        // Covers the four linked files. The embedded graphic is left out, as its description is a
        // sentence and not a bare path.
        for (intptr_t i = 0; i < 4; ++i) {
            ListMsg(dlg, plat::LB_SETSEL, 0, -1);
            ListMsg(dlg, plat::LB_SETSEL, 1, i);
            Command(dlg, 102, plat::LBN_SELCHANGE);
            std::string text = plat::dlgItemText(dlg, 107);
            std::erase(text, '\n');
            shown.push_back(text);
        }
        return uint32_t(plat::IDCANCEL);
    });
    // Both lists are sorted, so the comparison does not depend on the order in which the dialog
    // lists its rows.
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
}

// The services behind the dialog, without it: a graphic inside a group is
// listed, each graphic once; a moved-away file keeps its stored path; an
// embedded graphic without a recorded name shows the word for embedded.
TEST_F(LinksDialogTest, CollectingFindsGroupedGraphicsOnceAndDescribesEachState) {
    // This file is never written, so the link to it counts as missing.
    const std::string gone = (folder / "moved-away.eps").string();
    EPSImport* top = Linked(Write("top.eps", 700));
    OPtr<Group> group(NewGroup());
    OPtr<EPSImport> inner(NewEPSImport());
    LinkTo(inner.get(), gone);
    inner->SetBounds(FixedRect{0, 0, 10 * kFixedOne, 10 * kFixedOne});
    // The graphic goes into the group, and the group into the document, so it can be found only by
    // looking inside groups. It must still be listed once, not once for itself and once for the
    // group.
    group->InsertElem(inner.get(), kAppendIndex);
    doc->InsertElement(group.get(), layer, kAppendIndex);
    EPSImport* nameless = Embedded(40, nullptr);
    ASSERT_EQ(CollectLinks(), 3) << "the top graphic, the grouped one, the embedded one";
    std::vector<Element*> found;
    for (int32_t i = 0; i < 3; ++i)
        found.push_back(LinkedElementAt(i));
    // The order is that of the layer, with the group's member in the place of the group.
    EXPECT_EQ(found, (std::vector<Element*>{top, inner.get(), nameless}));

    LinkItem item;
    // The page is returned as well as stored in the record, and the two must agree.
    EXPECT_EQ(GetLinkInfo(1, &item), item.page);
    EXPECT_EQ(item.status, kLinkMissing);
    EXPECT_EQ(item.path, gone) << "the stored path";
    // There is no file to measure, so the size is 0 and no error is thrown.
    EXPECT_EQ(item.size, 0);
    EXPECT_EQ(item.element, inner.get());

    GetLinkInfo(2, &item);
    EXPECT_EQ(item.status, kLinkEmbedded);
    EXPECT_EQ(item.size, 40);
    EXPECT_EQ(item.path, LoadListString(20163, 51));
    EXPECT_FALSE(item.hasSourceName);
    EXPECT_THROW(GetLinkInfo(3, &item), ExceptionRec);
    DiscardLinks();
    EXPECT_EQ(LinkCount(), 0);

    struct Case {
        const char* label;
        Element* element;
        bool named;
        std::string name, kind;
    };
    // The list was discarded above: these functions work on an element directly. When there is no
    // recorded name they return false but still fill in the word for embedded, so a caller can
    // show the text either way. The kind is empty for null and for a group.
    const Case cases[] = {
        {"no element", nullptr, false, LoadListString(20163, 51), ""},
        {"embedded without a name", nameless, false, LoadListString(20163, 51), LoadListString(20163, 41)},
        {"a linked graphic records none", top, false, LoadListString(20163, 51), LoadListString(20163, 41)},
        {"not a placed graphic", group.get(), false, LoadListString(20163, 51), ""},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(GetEmbeddedName(c.element, &name), c.named) << c.label;
        EXPECT_EQ(name, c.name) << c.label;
        EXPECT_EQ(GetLinkKindText(c.element), c.kind) << c.label;
    }
    EPSImport* named = Embedded(10, "/art/from.eps");
    std::string name;
    EXPECT_TRUE(GetEmbeddedName(named, &name));
    EXPECT_EQ(name, "/art/from.eps");
}

// The page is the one under the centre of the graphic's box.
TEST_F(LinksDialogTest, ThePageIsTheOneUnderTheCentre) {
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() > 0);
    const FixedRect page = PageGetRect(pages->At(0));
    EPSImport* eps = Linked(Write("edge.eps", 10));
    const Fixed size = 100 * kFixedOne;
    struct Case {
        const char* label;
        Fixed x, y;
        int32_t page;
    };
    // A quarter of the size is 25 units and half of it is 50. Starting 25 units outside the page
    // puts the centre 25 units inside; starting 25 units before the right edge puts it 25 units
    // beyond.
    const Case cases[] = {
        {"the corner outside, the centre on the page", page.x0 - size / 4, page.y0 - size / 4, 1},
        {"the corner on the page, the centre outside", page.x1 - size / 4, page.y0, -1},
    };
    for (const Case& c : cases) {
        eps->SetBounds(FixedRect{c.x, c.y, c.x + size, c.y + size});
        eps->InvalidateBBox();
        // Asks for the element's page directly, without collecting the links first.
        EXPECT_EQ(GetLinkPage(eps), c.page) << c.label;
    }
}

// Committing without a replacement runs no command; replacements, however
// many, are one undo step named by item 90 of list 20100.
TEST_F(LinksDialogTest, CommittingMakesOneCommandOnlyForReplacements) {
    EPSImport* a = Linked(Write("a.eps", 300));
    EPSImport* b = Linked(Write("b.eps", 500));
    // Positions are compared with this start, so the test does not assume an empty command stack.
    const int32_t position = doc->GetCommandStack()->GetPosition();
    ASSERT_EQ(CollectLinks(), 2);
    // Ends the session without a replacement: the lists go, but no undo step appears that would
    // undo nothing.
    CommitLinks();
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
    EXPECT_EQ(doc->GetValue("DoneCmd"), nullptr);
    EXPECT_EQ(LinkCount(), 0) << "the lists are dropped";

    // The commit dropped the lists, so a second round has to collect them again before an index
    // can be used.
    ASSERT_EQ(CollectLinks(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        OPtr<EPSImport> replacement(NewEPSImport());
        OPtr<DataList> data(NewDataList(0));
        // The replacements have 100 and 101 bytes, so the 101 found in b below shows that each one
        // reached its own link.
        const std::string bytes(size_t(100 + i), 'r');
        BlobWriteBytes(data.get(), 0, int32_t(bytes.size()), bytes.data());
        replacement->SetData(data.get());
        replacement->SetBounds(FixedRect{0, 0, 10 * kFixedOne, 10 * kFixedOne});
        // The replacement is kept with the link at this index and reaches the document at
        // CommitLinks.
        ReplaceLink(i, replacement.get());
    }
    CommitLinks();
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1);
    iw::Command* done = doc->GetCommandStack()->Top();
    ASSERT_NE(done, nullptr);
    ASSERT_NE(done->GetName(), nullptr);
    EXPECT_EQ(done->GetName(), CommandName(90));
    // The old pointers still lead to the document's elements after the commit: an element takes
    // over the replacement's contents and stays in place. This is why a has lost its file
    // descriptor.
    EXPECT_EQ(a->GetFileDesc(), nullptr);
    EXPECT_EQ(BlobByteCount(b->GetData()), 101);
    // A single undo brings back both links, as the two replacements were one command.
    doc->UndoCommand();
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
    EXPECT_NE(a->GetFileDesc(), nullptr);
    EXPECT_NE(b->GetFileDesc(), nullptr);
}

TEST_F(LinksDialogTest, OkCommitsEveryReplacementAsOneUndoableCommand) {
    EPSImport* a = Linked(Write("a.eps", 3000));
    EPSImport* b = Linked(Write("b.eps", 5000));
    const int32_t position = doc->GetCommandStack()->GetPosition();
    // The serialized document is the measure for undo and redo, as it also covers parts that the
    // single checks below do not look at.
    const std::vector<uint8_t> before = Bytes();
    const intptr_t result = RunWith([&](plat::WindowId dlg) {
        ListMsg(dlg, plat::LB_SETSEL, 1, -1);
        Command(dlg, 102, plat::LBN_SELCHANGE);
        Command(dlg, 105);  // embed both
        EXPECT_EQ(plat::dlgItemText(dlg, 107), "") << "two are selected";
        // Embedding inside the dialog works on a replacement copy, so the document's own graphic
        // has no data yet.
        EXPECT_EQ(a->GetData(), nullptr) << "nothing reaches the document before OK";
        return uint32_t(plat::IDOK);
    });
    // The dialog returns 1 after OK; the test of Cancel expects 0.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1);
    ASSERT_EQ(layer->GetCount(), 2);
    for (int16_t i = 0; i < 2; ++i) {
        auto* g = ObjectCast<Import>(layer->GetElem(i));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetFileDesc(), nullptr);
        ASSERT_NE(g->GetData(), nullptr);
        // The sizes 3000 and 5000 tell the graphics apart and show that they kept their order in
        // the layer.
        EXPECT_EQ(BlobByteCount(g->GetData()), i == 0 ? 3000 : 5000);
    }
    const std::vector<uint8_t> after = Bytes();
    EXPECT_NE(after, before);
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before) << "undo gives the container bytes of before";
    doc->RedoCommand();
    EXPECT_EQ(Bytes(), after) << "redo";
    // Undone once more after the redo, so that the links are checked after a full round of undo,
    // redo and undo.
    doc->UndoCommand();
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
    EXPECT_NE(a->GetFileDesc(), nullptr);
    EXPECT_EQ(a->GetData(), nullptr);
    EXPECT_EQ(b->GetData(), nullptr);
}

TEST_F(LinksDialogTest, ItemsAreDrawnInTheHighlightColoursWhenSelectedAndAFocusChangeDrawsNothing) {
    Linked(Write("a.eps", 100));
    RunWith([&](plat::WindowId dlg) {
        const plat::Rect row{0, 0, 500, 16};
        // Sends one draw request to the dialog with a bitmap of the test's own and counts the
        // pixels that have the given colour afterwards.
        auto count = [&](uint32_t itemAction, uint32_t itemState, plat::Color colour) {
            auto dc = plat::DC::onBitmap(plat::Bitmap::create(500, 16, 32));
            // Starts from an odd colour, so that pixels left alone can be told from drawn ones.
            dc->fillRect(row, plat::Brush::solid(plat::rgb(1, 2, 3)));
            plat::DrawItemStruct draw;
            draw.ctlType = plat::ODT_LISTBOX;
            draw.ctlId = 102;
            draw.itemId = 0;
            draw.itemAction = itemAction;
            draw.itemState = itemState;
            draw.item = plat::dlgItem(dlg, 102);
            draw.dc = dc.get();
            draw.rect = row;
            // The row's record is attached to the list item, and the request has to carry it as a
            // real one from the list would.
            draw.itemData = static_cast<uintptr_t>(ListMsg(dlg, plat::LB_GETITEMDATA, 0));
            plat::send(dlg, plat::Ev::DrawItem, 102, 102, reinterpret_cast<intptr_t>(&draw));
            int n = 0;
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 500; ++x)
                    n += (dc->bitmap().pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
            return n;
        };
        const plat::Color highlight = plat::sysColor(plat::COLOR_HIGHLIGHT);
        const plat::Color window = plat::sysColor(plat::COLOR_WINDOW);
        // More than half of the 8000 pixels must have the background colour; the rest is left for
        // the row's texts.
        EXPECT_GT(count(plat::ODA_DRAWENTIRE, plat::ODS_SELECTED, highlight), 500 * 16 / 2);
        EXPECT_GT(count(plat::ODA_DRAWENTIRE, 0, window), 500 * 16 / 2);
        // The whole bitmap must still have the starting colour, because the state of a row is
        // shown by its selection and not by a focus frame.
        EXPECT_EQ(count(plat::ODA_FOCUS, plat::ODS_FOCUS, plat::rgb(1, 2, 3)), 500 * 16) << "a focus change draws nothing";
        return uint32_t(plat::IDCANCEL);
    });
}

// The list's own paint draws every row (the dialog turns the list's
// redrawing off while it fills it and on again): the selected first row in
// the highlight colour with its texts in the highlight text colour, the
// second row's texts on the window colour, nothing below the rows.
TEST_F(LinksDialogTest, TheListPaintsItsRows) {
    Linked(Write("a.eps", 100));
    Linked(Write("b.eps", 100));
    RunWith([&](plat::WindowId dlg) {
        const plat::WindowId list = plat::dlgItem(dlg, 102);
        plat::update(list);
        const WindowPixels pixels = SnapshotWindow(list);
        const int32_t rowHeight = int32_t(ListMsg(dlg, plat::LB_GETITEMHEIGHT));
        // Two rows are listed, so the list must be more than three rows high for the blank part
        // below them to be worth checking.
        if (rowHeight <= 0 || pixels.height <= 3 * rowHeight) {
            ADD_FAILURE() << "rows of " << rowHeight << " in a list " << pixels.height << " high";
            return uint32_t(plat::IDCANCEL);
        }
        const uint32_t highlight = plat::sysColor(plat::COLOR_HIGHLIGHT) & 0xFFFFFF;
        const uint32_t highlightText = plat::sysColor(plat::COLOR_HIGHLIGHTTEXT) & 0xFFFFFF;
        const uint32_t window = plat::sysColor(plat::COLOR_WINDOW) & 0xFFFFFF;
        // Each row's pixels: background, text colour, anything else.
        struct Counts {
            int background = 0, text = 0, other = 0;
        };
        auto count = [&](int32_t top, int32_t bottom, uint32_t background, uint32_t text) {
            Counts c;
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = 0; x < pixels.width; ++x) {
                    const uint32_t colour = pixels.pixel(x, y) & 0xFFFFFF;
                    // The background is compared first. Where background and text colour are the
                    // same, the pixels count as background.
                    ++(colour == background ? c.background : colour == text ? c.text : c.other);
                }
            return c;
        };
        const Counts first = count(0, rowHeight, highlight, highlightText);
        EXPECT_GT(first.background, pixels.width * rowHeight / 2) << "the selected row is highlighted";
        // Adds both counts, because the blended pixels at the edges of letters have neither of the
        // two plain colours.
        EXPECT_GT(first.text + first.other, 20) << "the selected row shows its texts";
        // The highlight text colour is passed for a row that is not selected, so its ordinary
        // letters are counted under other, which is checked below.
        const Counts second = count(rowHeight, 2 * rowHeight, window, highlightText);
        EXPECT_GT(second.background, pixels.width * rowHeight / 2);
        EXPECT_GT(second.other, 20) << "the second row shows its texts";
        // Background and text are both the window colour here, so whatever is drawn below the rows
        // falls into other and must be zero.
        const Counts rest = count(2 * rowHeight, pixels.height, window, window);
        EXPECT_EQ(rest.other, 0) << "nothing below the rows";
        return uint32_t(plat::IDCANCEL);
    });
}

// Every label fits its control in the dialog's font, and the columns lie
// side by side within the list's client area, room left for its scroll bar,
// each header over its column and wide enough for the texts it shows.
TEST_F(LinksDialogTest, TheLabelsFitAndTheColumnsFitTheList) {
    Linked(Write("a.eps", 100));
    RunWith([&](plat::WindowId dlg) {
        // Measures a text on one line without drawing it: with the calculation flag the large
        // rectangle is shrunk to the text. -1 reports that there was no device context.
        auto widthIn = [&](const plat::Font& font, const std::string& text) {
            auto dc = plat::DC::window(dlg);
            if (!dc)
                return int32_t(-1);
            dc->setFont(font);
            plat::Rect r{0, 0, 10000, 10000};
            plat::drawText(*dc, text, r, plat::DT_SINGLELINE | plat::DT_CALCRECT);
            return r.width();
        };
        // A label in its control's font.
        auto textWidth = [&](uint32_t id, const std::string& text) {
            const plat::WindowId item = plat::dlgItem(dlg, id);
            const auto* font = reinterpret_cast<const plat::Font*>(plat::send(item, plat::Ev::GetFont, 0, 0, 0));
            return font ? widthIn(*font, text) : int32_t(-1);
        };
        // Push buttons draw their label inside a 3-pixel frame and a focus
        // rectangle one pixel further in.
        for (uint32_t id : {104u, 105u, 103u, 106u, 114u, uint32_t(plat::IDOK), uint32_t(plat::IDCANCEL)}) {
            // The 8 added below is the frame of 3 pixels and the focus rectangle's 1, on both
            // sides of the label.
            const std::string label = plat::dlgItemText(dlg, id);
            const int32_t width = textWidth(id, label);
            EXPECT_GE(width, 0) << label;
            EXPECT_LE(width + 8, plat::clientRect(plat::dlgItem(dlg, id)).width()) << label;
        }
        // The headers over the columns, with the widest texts a column shows.
        struct Column {
            // The header is the title's control; the marker is the control that fixes where the
            // column lies over the list.
            uint32_t header, marker;
            std::vector<std::string> texts;
        };
        // The size and page columns use the longest forms they can be expected to show, such as
        // "999K" and "0.98M", next to the texts of the string list.
        const Column columns[] = {
            {113, 109, {}},
            {115, 110, {LoadListString(20163, 45) + " " + LoadListString(20163, 71), LoadListString(20163, 45) + " " +
                            LoadListString(20163, 43), LoadListString(20163, 41)}},
            {116, 111, {"999K", "0.98M", LoadListString(20163, 56), LoadListString(20163, 57)}},
            {117, 112, {"999"}},
        };
        const plat::WindowId list = plat::dlgItem(dlg, 102);
        const plat::Rect listClient = plat::clientRect(list);
        // Texts start 2 pixels left of their column's edge: the first
        // column keeps them a pixel clear of the list's border.
        int32_t previousRight = 3;
        for (const Column& c : columns) {
            const plat::Rect header = plat::windowRect(plat::dlgItem(dlg, c.header));
            const plat::Rect marker = plat::windowRect(plat::dlgItem(dlg, c.marker));
            const std::string title = plat::dlgItemText(dlg, c.header);
            EXPECT_LE(textWidth(c.header, title), header.width()) << title;
            EXPECT_EQ(header.left, marker.left) << title;
            EXPECT_EQ(header.right, marker.right) << title;
            // The markers are siblings of the list, so their screen positions are turned into the
            // list's own coordinates before they are compared with its columns.
            const int32_t left = plat::fromScreen(list, plat::Point{marker.left, 0}).x;
            const int32_t right = plat::fromScreen(list, plat::Point{marker.right, 0}).x;
            EXPECT_GE(left, previousRight) << title;
            // Carried to the next column, whose left edge may touch this one but not overlap it.
            previousRight = right;
            // The rows are drawn in the dialog fonts of present (1) and
            // missing (2) links.
            for (const std::string& text : c.texts)
                for (int32_t kind : {1, 2})
                    EXPECT_LE(widthIn(GetDialogFont(kind), text), marker.width()) << text;
        }
        EXPECT_LE(previousRight, listClient.right - plat::sysMetric(plat::SM_CXVSCROLL))
            << "the page column clears the scroll bar";
        return uint32_t(plat::IDCANCEL);
    });
}

TEST_F(LinksDialogTest, InformationShowsTheEmbeddedSourceAndAPreview) {
    Embedded(3000, "/art/source.eps");
    std::vector<std::string> texts;
    // Stays at -1 if the information window never showed, which fails the last check just as an
    // empty preview does.
    int marked = -1;
    // A second driver for the second modal window. RunWith's own driver is busy inside its script
    // until the information window closes.
    const plat::WindowId driver = StartDriver("LinkInfoTestDriver", [&](plat::Event& e) -> intptr_t {
        // The collected texts serve as the mark that the window was handled, so it is read once
        // although the timer goes on.
        if (e.kind == plat::Ev::Timer && texts.empty())
            for (plat::WindowId w : plat::topLevels())
                if (plat::isDialog(w) && plat::text(w) == "Link Information") {
                    for (uint32_t id : {102u, 107u, 108u, 109u, 110u})
                        texts.push_back(plat::dlgItemText(w, id));
                    plat::WindowId preview = plat::dlgItem(w, 112);
                    // Forces a fresh paint of the preview, so the snapshot does not depend on what
                    // had been drawn before this tick.
                    plat::invalidate(preview, static_cast<const plat::Rect*>(nullptr), true);
                    plat::update(preview);
                    const WindowPixels pixels = SnapshotWindow(preview);
                    const uint32_t background = plat::sysColor(plat::COLOR_WINDOW) & 0xFFFFFF;
                    marked = 0;
                    for (uint32_t c : pixels.colours)
                        marked += (c & 0xFFFFFF) != background;
                    plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                }
        return plat::defaultProc(e);
    });
    plat::testing::ExpectModalRuns driven;
    RunWith([&](plat::WindowId dlg) {
        EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, 103))) << "one embedded item: write out";
        EXPECT_FALSE(plat::isEnabled(plat::dlgItem(dlg, 105))) << "nothing linked to embed";
        // Returns after the other driver has closed the information window. No row is selected by
        // hand: the dialog selects the first one when the document has no selection.
        Command(dlg, 106);
        return uint32_t(plat::IDCANCEL);
    });
    plat::destroy(driver);
    ASSERT_EQ(texts.size(), 5u);
    // The title line has the bare file name, while the line below gives the full source path.
    EXPECT_EQ(texts[0], "source.eps - " + LoadListString(20163, 51));
    EXPECT_EQ(texts[1], LoadListString(20163, 52) + " /art/source.eps.");
    // 3000 / 1024 is 2.9, and the kilobytes are cut to 2.
    EXPECT_EQ(texts[2], "2K");
    EXPECT_EQ(texts[3], LoadListString(20163, 50));
    EXPECT_EQ(texts[4], LoadListString(20163, 41));
    EXPECT_GT(marked, 0) << "the preview shows the graphic";
}

// Write out as the program runs it: the extract dialog the shell installs
// asks for the file (the kept name proposed), the embedded bytes go into
// it, and after OK the graphic is linked to it; undo embeds it again.
TEST_F(LinksDialogTest, WriteOutAsksTheExtractDialogAndLinksTheGraphicToTheFile) {
    InstallFileOptionDialogs();
    // The save dialog moves the current folder to the chosen one, which the
    // test removes.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The recorded name has backslashes, and the proposed file name must still be its last part
    // alone.
    Embedded(3000, "C:\\art\\source.eps");
    const std::string target = (folder / "written.eps").string();
    std::string proposed, key;
    // Asked again and again until it returns true, since the file dialog opens later, from within
    // the button command.
    plat::testing::repeatUntil([&] {
        const plat::WindowId frame = plat::testing::fileDialogFrame();
        if (!frame)
            return false;
        // The dialog's record hangs as a property on one of the frame's children. It is read
        // before the dialog is accepted, while the window and its record still exist.
        for (plat::WindowId child : plat::children(frame))
            if (auto* record = reinterpret_cast<CommonFileDialog*>(plat::prop(child, kCommonDialogProp))) {
                key = record->GetKeyName();
                proposed = record->GetSpec().file;
            }
        plat::testing::acceptFileDialog(target);
        return true;
    });
    const intptr_t result = RunWith([&](plat::WindowId dlg) {
        ListMsg(dlg, plat::LB_SETSEL, 1, 0);
        Command(dlg, 102, plat::LBN_SELCHANGE);
        // Runs the file dialog and comes back when it has been accepted, so the file exists before
        // OK commits the link.
        Command(dlg, 103);
        return uint32_t(plat::IDOK);
    });
    // Removes the chooser that InstallFileOptionDialogs set, as TearDown does not clear it.
    SetWriteOutFileChooser(nullptr);
    // Done before TearDown, which deletes the folder that the save dialog had made current.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(key, "Extract");
    EXPECT_EQ(proposed, "source.eps");
    std::ifstream in(target, std::ios::binary);
    // The file must hold the 3000 embedded bytes unchanged, without a header or a conversion.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(3000, 'e'));
    ASSERT_EQ(layer->GetCount(), 1);
    auto* graphic = ObjectCast<Import>(layer->GetElem(0));
    ASSERT_NE(graphic, nullptr);
    ASSERT_NE(graphic->GetFileDesc(), nullptr) << "linked to the written file";
    EXPECT_EQ(graphic->GetData(), nullptr);
    doc->UndoCommand();
    // Taken from the layer again, so that the check is made on what the document holds after the
    // undo.
    graphic = ObjectCast<Import>(layer->GetElem(0));
    EXPECT_EQ(graphic->GetFileDesc(), nullptr);
    EXPECT_NE(graphic->GetData(), nullptr);
}

// The file that the chooser hook hands out. It is a static so that lambdas without captures can
// reach it, and the tests that set it clear it at their end, or the file object would live on into
// the next test.
OPtr<MFile>& ChosenFile() {
    static OPtr<MFile> file;
    return file;
}

// The last point the view was centred on and how often that happened.
struct Scrolled {
    Fixed x = 0, y = 0;
    int calls = 0;
};
// A static for the same reason as ChosenFile. It has to be reset at the start of a test, as the
// count carries over.
Scrolled& TheScroll() {
    static Scrolled s;
    return s;
}

TEST_F(LinksDialogTest, CancelAfterARelinkChangesNothingAndScrollsTheViewBack) {
    EPSImport* a = Linked(Write("a.eps", 100));
    ChosenFile() = NewMFile(Write("other.eps", 200), nullptr);
    SetChooseLinkFileHookForTesting([](MFile*) { return ChosenFile(); });
    // Starts the count at zero, so the single call expected at the end belongs to this run.
    TheScroll() = Scrolled{};
    LinkViewHooks view;
    view.getViewCenter = [](Fixed* x, Fixed* y) {
        *x = 300 * kFixedOne;
        *y = 400 * kFixedOne;
        return true;
    };
    view.centerViewOn = [](Fixed x, Fixed y) { TheScroll() = Scrolled{x, y, TheScroll().calls + 1}; return true; };
    // Installed before the dialog runs, because the view's centre has to be noted before the
    // dialog can move it. TearDown removes the hooks.
    SetLinkViewHooks(view);
    // A reader of the EPS reader's shape: a document whose default layer
    // ends with one placed EPS.
    RegisterReader(classid::kReader, DataTypeEPS(), [](MFile*, MStream&, bool) -> OPtr<Object> {
        OPtr<IWDocHeader> header(NewIWDocHeader());
        auto* block = ObjectCast<Block>(header->GetBlock());
        if (!block)
            return {};
        if (!block->GetDefaultLayer())
            block->CreateStandardLayers();
        OPtr<EPSImport> eps(NewEPSImport());
        eps->SetBounds(FixedRect{0, 0, 20 * kFixedOne, 20 * kFixedOne});
        // Read with links: the graphic is linked to the file.
        OPtr<FileDescriptor> link(NewFileDescriptor());
        // The descriptor given here has neither a path nor a file. The path seen in the dialog
        // below therefore comes from the relinking and not from this reader.
        FileDescriptor* slot = link.get();
        eps->GetSetFileDesc(&slot, false);
        block->GetDefaultLayer()->InsertElem(eps.get(), kAppendIndex);
        return OPtr<Object>(header.get());
    });
    const int32_t position = doc->GetCommandStack()->GetPosition();
    const intptr_t result = RunWith([&](plat::WindowId dlg) {
        // The document has no selection, so the dialog falls back on the first row and Change Link
        // has something to work on.
        EXPECT_GT(ListMsg(dlg, plat::LB_GETSEL, 0), 0) << "the first item is selected when none is";
        Command(dlg, 104);  // change link
        std::string other;
        ChosenFile()->GetPath(other);
        std::string shown = plat::dlgItemText(dlg, 107);
        // The path may have been wrapped for the item, so the breaks are removed before it is
        // compared.
        std::erase(shown, '\n');
        EXPECT_EQ(shown, other) << "the working copy is relinked";
        return uint32_t(plat::IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
    // Checks the same element and its old link: the new file was put into a working copy that
    // Cancel throws away.
    EXPECT_EQ(layer->GetElem(0), a);
    EXPECT_EQ(a->GetFileDesc()->GetFile(), a->GetLinkedFile());
    std::string still;
    a->GetLinkedFile()->GetPath(still);
    EXPECT_EQ(still, (folder / "a.eps").string());
    // Exactly one scroll, to the centre that getViewCenter gave: Cancel restores the view, and
    // relinking alone does not move it.
    EXPECT_EQ(TheScroll().calls, 1);
    EXPECT_EQ(TheScroll().x, 300 * kFixedOne);
    EXPECT_EQ(TheScroll().y, 400 * kFixedOne);
    ChosenFile() = nullptr;
}

// Change Link to a file that holds nothing placeable: the user reads the
// warning that says so, and the quiet refusal after it adds no alert of an
// unknown error.
TEST_F(LinksDialogTest, AFileWithoutAGraphicIsExplainedByTheWarningAlone) {
    Linked(Write("a.eps", 100));
    ChosenFile() = NewMFile(Write("notes.txt", 50), nullptr);
    SetChooseLinkFileHookForTesting([](MFile*) { return ChosenFile(); });
    // Sends warnings to the real alert window, so the test reads the text that a user would see.
    SetWarningAlertHook([](int32_t code) { ShowWarningAlert(code, nullptr); });
    std::vector<std::string> alerts;
    // An alert stays open for some ticks after its answer is posted. Remembering the window keeps
    // it from being recorded and answered twice.
    plat::WindowId lastAlert = 0;
    int stage = 0, idle = 0;
    // This test needs a driver of its own: Change Link opens alerts from within the command, and
    // several steps have to follow each other over many ticks, which a script run once cannot do.
    const plat::WindowId driver = StartDriver("LinksDialogAlertDriver", [&](plat::Event& e) -> intptr_t {
        if (e.kind != plat::Ev::Timer)
            return plat::defaultProc(e);
        // While an alert is open nothing else is counted, so the waiting time below begins after
        // the last alert has closed.
        if (const plat::WindowId alert = GetOpenAlert()) {
            if (alert != lastAlert) {
                lastAlert = alert;
                alerts.push_back(plat::text(plat::dlgItem(alert, 102)));
                plat::post(alert, plat::Ev::Command, 1, 1, intptr_t(plat::dlgItem(alert, 1)));
            }
            return 0;
        }
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::text(w) == "Links") {
                // Stage 0 presses Change Link. Stage 1 waits for more than 20 ticks of 5 ms, which
                // gives an unwanted second alert time to appear, and then cancels. Stage 2 means
                // that the run is over.
                if (stage == 0) {
                    stage = 1;
                    plat::post(w, plat::Ev::Command, 104, 104, intptr_t(plat::dlgItem(w, 104)));
                } else if (stage == 1 && ++idle > 20) {
                    stage = 2;
                    plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL,
                               intptr_t(plat::dlgItem(w, plat::IDCANCEL)));
                }
            }
        return 0;
    });
    {
        // Limited to this block, so it ends with the modal run and before the driver is destroyed.
        plat::testing::ExpectModalRuns driven;
        RunLinksDialog(frame);
    }
    plat::destroy(driver);
    SetWarningAlertHook(nullptr);
    ChosenFile() = nullptr;
    EXPECT_EQ(stage, 2) << "the dialog ran to its end";
    // The warning's text is found in the list two places after its code.
    const std::string warning = LoadListString(20802, kWarnNoPlacedGraphic + 2);
    EXPECT_FALSE(warning.empty()) << "the warning has its text";
    // Compares the whole list, so a second alert fails the test as surely as a wrong text.
    EXPECT_EQ(alerts, std::vector<std::string>{warning});
}

// Change Link of a selected PNG image to a BMP of another size, as a document
// that stores the data type of its image has it: after OK the image shows the
// new kind and takes the new file's size, and the selection holds the
// document's element (the one whose contents were exchanged), so that its
// handles frame the new size. Undo gives the PNG back, still selected.
TEST_F(LinksDialogTest, ARelinkedImageTakesTheNewKindAndSizeAndStaysSelected) {
    // Writes raw bytes in binary mode, as the fixture's Write can only produce a run of one
    // letter.
    auto writeBytes = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::string png = writeBytes("a.png", test::GreyPng());  // 4 x 2 at 144 ppi
    // Eight pixels of three bytes make the 24 bytes of a row, and the three rows hold the same
    // byte throughout.
    test::BmpSpec bmp;
    bmp.width = 8;
    bmp.height = 3;
    bmp.pixelsPerMetreX = bmp.pixelsPerMetreY = 2835;  // 72 ppi
    bmp.rows.assign(3, std::vector<uint8_t>(24, 0x80));
    ChosenFile() = NewMFile(writeBytes("b.bmp", test::MakeBmp(bmp)), nullptr);
    SetChooseLinkFileHookForTesting([](MFile*) { return ChosenFile(); });
    // The readers are registered before a file is read, so that the PNG and the BMP each find one
    // for their type.
    RegisterReader(classid::kReader, DataTypeTIFF(), OPtr<Reader>(NewObject<TIFFRdr>()).get());
    RegisterReader(classid::kReader, DataTypePNG(), OPtr<Reader>(NewObject<PNGRdr>()).get());
    RegisterReader(classid::kReader, DataTypeBMP(), OPtr<Reader>(NewObject<BMPRdr>()).get());

    OPtr<ImageImport> made(NewImageImport());
    made->InitAttrs(doc->AccessBlock()->GetBlack(), nullptr, false);
    LinkTo(made.get(), png);
    made->SetStoredDataType(DataTypePNG());
    made->PurgeData(true);
    doc->InsertElement(made.get(), layer, kAppendIndex);
    // Borrowed from made and compared by address further down, to show that the document keeps
    // this very element.
    ImageImport* image = made.get();
    doc->SetSelectionElement(image, true);
    // Kept from before the dialog, as the undo must bring back exactly this width.
    const FixedRect pngBounds = image->GetBounds();
    // 4 pixels at 144 ppi are 4 / 144 of an inch, which is 2 of its 72 units. The small tolerance
    // leaves room for rounding in the fixed-point value.
    ASSERT_NEAR(pngBounds.x1, 2 * kFixedOne, 64) << "4 pixels at 144 ppi";
    const std::string bmpKind = LoadListString(20163, 47) + " " + LoadListString(20163, 73);
    const std::string pngKind = LoadListString(20163, 46) + " " + LoadListString(20163, 70);  // grey
    EXPECT_EQ(image->GetTypeText(), pngKind);

    std::string shownKind;
    const intptr_t result = RunWith([&](plat::WindowId dlg) {
        Command(dlg, 104);  // change link
        // The record is owned by the open dialog, so its text is copied out before the dialog
        // ends.
        if (auto* item = reinterpret_cast<LinkItem*>(ListMsg(dlg, plat::LB_GETITEMDATA, 0)))
            shownKind = item->kind;
        return uint32_t(plat::IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shownKind, bmpKind) << "the list shows the new file's kind";
    // The same address must hold the new contents. If the element were swapped for another, the
    // selection checked below would point at something outside the document.
    ASSERT_EQ(layer->GetElem(0), image) << "the document keeps its element";
    EXPECT_EQ(image->GetDataType(), DataTypeBMP());
    EXPECT_EQ(image->GetTypeText(), bmpKind);
    EXPECT_NEAR(image->GetBounds().x1, 8 * kFixedOne, 64) << "8 pixels at 72 ppi";
    EXPECT_NEAR(image->GetBounds().y1, 3 * kFixedOne, 64);
    List* selection = doc->GetSelection();
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->Count(), 1);
    EXPECT_EQ(selection->At(0), image) << "the selection holds the element in the document";
    // The box used for the handles is read through the selection, so a stale box from the PNG
    // would show up here as a width of 2.
    FixedRect marks{};
    ObjectCast<Element>(selection->At(0))->GetBBox(0, &marks);
    EXPECT_NEAR(marks.x1 - marks.x0, 8 * kFixedOne, 64) << "the handles frame the new size";

    doc->UndoCommand();
    EXPECT_EQ(image->GetDataType(), DataTypePNG());
    // Compared without a tolerance: undo puts the old value back and does not work it out again.
    EXPECT_EQ(image->GetBounds().x1, pngBounds.x1);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_EQ(doc->GetSelection()->At(0), image);
    ChosenFile() = nullptr;
}

}  // namespace
}  // namespace fwtest::links_dialog_test
