// The wizard and sheet helpers: the check-list item against the pixels its
// rule gives, icons on controls, file lists of a folder and their
// selection, placing files, the page size and joined names.
#include "tests/support/DialogDriver.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/Channel.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/Path.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Framework/DialogLists.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"

namespace fwtest {
namespace {

using plat::Ev;

// The first list allows one selected entry, the second several; the selection helpers read the two
// kinds differently.
constexpr uint32_t kList = 301, kMultiList = 302;

// The tests share a dialog that holds two lists and a row of controls, and a folder on disk that
// each test starts with empty. Files written there are what the file list helpers find.
class DialogListsTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 220, 160};
        t.title = "Lists";
        // The low style bits of the buttons run 0, 1, 2, 3 in this order. SS_ICON is 3 as well,
        // the same as BS_AUTOCHECKBOX, so those bits alone cannot tell an icon control from a
        // check box.
        t.items = {fwtest::DialogChild("LISTBOX", kList, {5, 5, 100, 60}, plat::LBS_NOTIFY),
                   fwtest::DialogChild("LISTBOX", kMultiList, {110, 5, 210, 60}, plat::LBS_MULTIPLESEL),
                   fwtest::DialogChild("BUTTON", 401, {5, 70, 50, 84}, plat::BS_PUSHBUTTON),
                   fwtest::DialogChild("BUTTON", 402, {55, 70, 100, 84}, plat::BS_DEFPUSHBUTTON),
                   fwtest::DialogChild("BUTTON", 403, {105, 70, 150, 84}, plat::BS_CHECKBOX),
                   fwtest::DialogChild("BUTTON", 404, {155, 70, 200, 84}, plat::BS_AUTOCHECKBOX),
                   fwtest::DialogChild("STATIC", 405, {5, 90, 25, 110}, plat::SS_ICON, "APP"),
                   fwtest::DialogChild("STATIC", 406, {30, 90, 90, 110}, plat::SS_LEFT, "label")};
        dialog = plat::createDialog(t, frame, [](plat::Event& e) -> intptr_t { return e.kind == Ev::InitDialog; }, 0);
        ASSERT_NE(dialog, 0u);
        // The process id keeps test programs running side by side out of each other's folder;
        // tests within one process reuse the name, which is why TearDown removes the folder.
        folder = std::filesystem::temp_directory_path() / ("iw-dialoglists-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // keep the dialog and the base fixture from being taken down.
        std::filesystem::remove_all(folder, ec);
        if (plat::isWindow(dialog))
            plat::destroy(dialog);
        LanguageFrameworkTest::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out << bytes;
    }

    plat::WindowId dialog = 0;
    std::filesystem::path folder;
};

// The pixels of the check mark in a box whose right edge is b and top t:
// each stroke from its first y up to (not including) its last.
std::set<std::pair<int32_t, int32_t>> CheckPixels(int32_t b, int32_t t) {
    std::set<std::pair<int32_t, int32_t>> out;
    // Five columns go left from b - 3, three pixels high and each one pixel lower than the last.
    // With b = 15 and t = 1 the first is x 12, y 3 to 5, and the fifth x 8, y 7 to 9.
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t y = t + 2 + i; y < t + 5 + i; ++y)
            out.insert({b - 3 - i, y});
    // The two short columns are walked upwards: for the same box x 7 covers y 8 to 6 and x 6
    // covers y 7 to 5, which turns the mark up at its left end.
    for (int32_t y = t + 7; y > t + 4; --y)
        out.insert({b - 8, y});
    for (int32_t y = t + 6; y > t + 3; --y)
        out.insert({b - 9, y});
    return out;
}

TEST_F(DialogListsTest, ASelectedDisabledItemDrawsAGreyCheckAndGreyText) {
    const plat::WindowId list = plat::dlgItem(dialog, kList);
    plat::send(list, Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("Checked item"));
    // box tells whether the call draws anything, since it is the expectation for the frame and
    // also for the text; check applies to the mark alone.
    struct Case {
        const char* label;
        uint32_t action, state;
        bool box, check;
        plat::Color ink;
    };
    const plat::Color grey = plat::sysColor(plat::COLOR_GRAYTEXT), black = 0;
    // Selection means a check mark here, not a highlighted row. A pure focus change must draw
    // nothing, although the state still says selected.
    for (const Case& c : {Case{"selected, disabled", plat::ODA_DRAWENTIRE, plat::ODS_SELECTED | plat::ODS_DISABLED, true,
                               true, grey},
                          Case{"selected", plat::ODA_SELECT, plat::ODS_SELECTED, true, true, black},
                          Case{"not selected", plat::ODA_DRAWENTIRE, 0, true, false, black},
                          Case{"focus only", plat::ODA_FOCUS, plat::ODS_SELECTED, false, false, black}}) {
        SCOPED_TRACE(c.label);
        // A fresh white bitmap for each case keeps the pixels of an earlier case from satisfying a
        // check.
        plat::Bitmap target = plat::Bitmap::create(120, 16, 32);
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(target);
        dc->fillRect({0, 0, 120, 16}, plat::Brush::solid(0xFFFFFF));
        // White is also the current brush, so a box filled with it matches the white expected
        // around the check mark.
        dc->setBrush(plat::Brush::solid(0xFFFFFF));
        // The structure is filled by hand in place of a paint event; item 0 is the string added to
        // the list above, from which the text is taken.
        plat::DrawItemStruct item;
        item.ctlType = plat::ODT_LISTBOX;
        item.ctlId = kList;
        item.itemId = 0;
        item.itemAction = c.action;
        item.itemState = c.state;
        item.item = list;
        item.dc = dc.get();
        item.rect = {0, 0, 120, 16};
        EXPECT_EQ(iw::DrawOwnerDrawItem(&item), 1);
        // Box (1, 1) .. (15, 15): right edge 15, top 1.
        EXPECT_EQ(target.pixel(1, 1) == plat::sysColor(plat::COLOR_BTNSHADOW), c.box);
        // The right edge 15 is not part of the box, so the last column of its frame is x 14.
        EXPECT_EQ(target.pixel(14, 8) == plat::sysColor(plat::COLOR_BTNSHADOW), c.box);
        const auto check = CheckPixels(15, 1);
        // The loops cover the inside of the frame, 2 to 13 both ways, and compare every pixel
        // there, so a stray dot fails as surely as a gap in the mark.
        for (int32_t y = 2; y < 14; ++y)
            for (int32_t x = 2; x < 14; ++x) {
                const bool inCheck = check.count({x, y}) > 0;
                const plat::Color expected = inCheck && c.check ? c.ink : 0xFFFFFF;
                ASSERT_EQ(target.pixel(x, y), expected) << x << "," << y;
            }
        // Text from x 17 on, in grey for a disabled item.
        bool inked = false, otherInk = false;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 17; x < 120; ++x) {
                const plat::Color p = target.pixel(x, y);
                // One pixel in the exact ink is enough to prove the text. Black counts as wrong
                // just when grey is expected, because otherwise it is the ink itself.
                if (p == c.ink)
                    inked = true;
                else if (p != 0xFFFFFF && c.ink == grey && p == black)
                    otherInk = true;
            }
        EXPECT_EQ(inked, c.box) << "the item's text";
        EXPECT_FALSE(otherInk);
    }
    plat::MeasureItemStruct measure;
    EXPECT_EQ(iw::MeasureOwnerDrawItem(list, &measure), 1);
    // The height depends on the font, so just a plausible span of 6 to 29 is required.
    EXPECT_GT(measure.itemHeight, 5u);
    EXPECT_LT(measure.itemHeight, 30u);
}

TEST_F(DialogListsTest, IconsGoOnIconControlsOthersAnswerTheirLowStyleBits) {
    struct Case {
        uint32_t id;
        intptr_t answer;
    };
    // The expected answers are the style bits 0 to 3 set up in the template. 404 is the telling
    // case: it has the same bits as an icon control and must still be treated as a button.
    for (const Case& c : {Case{401, 0}, Case{402, 1}, Case{403, 2}, Case{404, 3}, Case{406, 0}}) {
        EXPECT_EQ(iw::SetControlIcon(plat::dlgItem(dialog, c.id), 2, false), c.answer) << c.id;
    }
    const plat::WindowId icon = plat::dlgItem(dialog, 405);
    // The control starts without an image although its template text is "APP", so the image found
    // after the next call was set by that call.
    EXPECT_EQ(plat::send(icon, Ev::Control, plat::STM_GETIMAGE, plat::IMAGE_ICON, 0), 0);
    iw::SetControlIcon(icon, 1, false);  // "APP" of the program's resources
    EXPECT_NE(plat::send(icon, Ev::Control, plat::STM_GETIMAGE, plat::IMAGE_ICON, 0), 0);
    // By id: no icon named 405, nothing set, 0.
    EXPECT_EQ(iw::SetControlIcon(icon, 2, true), 0);
}

TEST_F(DialogListsTest, AFoldersFilesAreListedSortedAndTheirSelectionBecomesChannels) {
    // Written out of order, so that "a.txt" at the top of the list shows sorting and not the order
    // of creation.
    Write("b.txt", "b");
    Write("a.txt", "a");
    Write("c.txt", "c");
    // If folders were listed too, the count below would be 4.
    std::filesystem::create_directories(folder / "sub");
    iw::FillFileListBoxFromFolder(dialog, kMultiList, folder);
    const plat::WindowId list = plat::dlgItem(dialog, kMultiList);
    ASSERT_EQ(plat::send(list, Ev::Control, plat::LB_GETCOUNT, 0, 0), 3) << "files only";
    char text[32];
    // LB_GETTEXT is given no buffer size; the buffer must have room for the entry and its
    // terminating zero, here 6 bytes.
    plat::send(list, Ev::Control, plat::LB_GETTEXT, 0, reinterpret_cast<intptr_t>(text));
    EXPECT_STREQ(text, "a.txt");
    // For LB_SETSEL the first value 1 means select and the second is the index, so the first and
    // third files are chosen and b.txt is left out.
    plat::send(list, Ev::Control, plat::LB_SETSEL, 1, 0);
    plat::send(list, Ev::Control, plat::LB_SETSEL, 1, 2);
    iw::OPtr<iw::MList> files = iw::NewMList(iw::classid::kFileChannel);
    // An entry of another type is put in beforehand: the helper has to replace the list's contents
    // and not append to them.
    iw::OPtr<iw::UString> stale = iw::NewUString("stale");
    files->Append(stale.get());
    iw::GetListBoxSelectionFromFolder(dialog, kMultiList, files.get(), folder);
    ASSERT_EQ(files->Count(), 2) << "emptied first";
    std::vector<std::string> names;
    for (int32_t i = 0; i < files->Count(); ++i) {
        auto* channel = iw::ObjectCast<iw::FileChannel>(files->At(i));
        ASSERT_NE(channel, nullptr);
        std::string name;
        channel->GetFile()->GetName(name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "c.txt"}));
    // A single-selection box gives its current entry; none gives nothing.
    iw::FillFileListBoxFromFolder(dialog, kList, folder);
    // No entry is current yet, so the two channels of the earlier call must go and nothing may
    // take their place.
    iw::GetListBoxSelectionFromFolder(dialog, kList, files.get(), folder);
    EXPECT_EQ(files->Count(), 0);
    plat::sendDlgItem(dialog, kList, Ev::Control, plat::LB_SETCURSEL, 1, 0);
    iw::GetListBoxSelectionFromFolder(dialog, kList, files.get(), folder);
    EXPECT_EQ(files->Count(), 1);
    // A folder that cannot be read, a missing list: nothing, no harm.
    iw::FillFileListBoxFromFolder(dialog, kList, folder / "missing");
    iw::FillFileListBoxFromFolder(dialog, 999, folder);
    // The list held one channel before this call; even without such a control it comes back empty.
    iw::GetListBoxSelectionFromFolder(dialog, 999, files.get(), folder);
    EXPECT_EQ(files->Count(), 0);
}

// The folders of the folder names list lie below the language folder, one
// component per backslash of the item, with one separator between the
// language folder and the item whether or not the folder ends with one.
TEST_F(DialogListsTest, FolderItemsNameFoldersBelowTheLanguageFolder) {
    const char* saved = std::getenv("IW_RESOURCES");
    // The value is copied because setenv may make the text that getenv pointed to invalid. Later
    // the pointer serves just to tell whether the variable was set at all.
    const std::string old = saved ? saved : "";
    const std::filesystem::path root = folder / "res";
    // below names the folders expected under the language folder, in order. Item 99 has no entry
    // in the list and is expected to give the language folder itself.
    struct Case {
        int32_t item;
        std::vector<std::string> below;
    } cases[] = {{3, {"Libraries"}},           {4, {"Templates"}},        {7, {"Templates", "Defaults"}},
                 {9, {"Templates", "Screen"}}, {10, {"Templates", "Print"}}, {99, {}}};
    // The resource folder is given with and without a closing slash; both spellings must lead to
    // the same paths.
    for (const std::string& rootText : {root.string(), root.string() + "/"}) {
        ::setenv("IW_RESOURCES", rootText.c_str(), 1);
        const std::filesystem::path language = iw::GetAppFolderPath(iw::kAppFolderLanguage);
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix.
        ASSERT_EQ(language.string().rfind(root.string() + "/lang/", 0), 0u) << language;
        for (const Case& c : cases) {
            std::string expected = language.string();
            // A closing slash is taken off so that the loop below puts exactly one separator
            // before each part.
            if (expected.back() == '/')
                expected.pop_back();
            for (const std::string& part : c.below)
                expected += "/" + part;
            EXPECT_EQ(iw::BuildAppFilePath(c.item).string(), expected) << "item " << c.item << " under " << rootText;
            EXPECT_EQ(iw::BuildAppFilePath(c.item).string().find('\\'), std::string::npos) << c.item;
        }
    }
    // The file list and its selection by folder item.
    const std::filesystem::path screen = iw::BuildAppFilePath(9);
    // IW_RESOURCES still holds the second spelling from the loop, so this folder lies inside the
    // test's own folder, where nothing exists until it is created.
    std::filesystem::create_directories(screen);
    std::ofstream(screen / "Web page.iw10") << "x";
    // Filled twice on purpose: a helper that added to the entries would show the file two times.
    iw::FillFileListBox(dialog, kList, 9);
    iw::FillFileListBox(dialog, kList, 9);
    ASSERT_EQ(plat::sendDlgItem(dialog, kList, Ev::Control, plat::LB_GETCOUNT, 0, 0), 1)
        << "a refill replaces the entries";
    plat::sendDlgItem(dialog, kList, Ev::Control, plat::LB_SETCURSEL, 0, 0);
    iw::OPtr<iw::MList> files = iw::NewMList(iw::classid::kFileChannel);
    iw::GetListBoxSelection(dialog, kList, files.get(), 9);
    ASSERT_EQ(files->Count(), 1);
    auto* channel = iw::ObjectCast<iw::FileChannel>(files->At(0));
    ASSERT_NE(channel, nullptr);
    std::string path;
    channel->GetFile()->GetPath(path);
    EXPECT_EQ(path, (screen / "Web page.iw10").string());
    // The environment belongs to the whole process, so the old value goes back, or the variable is
    // removed if it was not set before.
    if (saved)
        ::setenv("IW_RESOURCES", old.c_str(), 1);
    else
        ::unsetenv("IW_RESOURCES");
}

TEST_F(DialogListsTest, ABrokenFileAmongThreeLeavesTwoPlaced) {
    const char* data = std::getenv("IW_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::filesystem::copy_file(std::filesystem::path(data) / "recognition" / "fixture.tif", folder / "one.tif");
    Write("two.tif", "II*\0broken");
    std::filesystem::copy_file(std::filesystem::path(data) / "recognition" / "fixture.tif", folder / "three.tif");
    auto doc = std::make_unique<iw::DocMan>();
    // A reader that answers a document with one shape, and refuses the
    // second file as a broken one.
    iw::RegisterReader(iw::classid::kReader, iw::DataTypeTIFF(),
                       [](iw::MFile* file, iw::MStream&, bool) -> iw::OPtr<iw::Object> {
                           std::string name;
                           file->GetName(name);
                           // The reader goes by the name and not by the contents. Raising leaves
                           // it without a document, and placing must get past that to reach the
                           // third file.
                           if (name == "two.tif")
                               iw::Raise(14);
                           iw::OPtr<iw::Object> header = iw::NewClipboardDocument();
                           iw::Block* block = iw::ClipboardBlock(header.get());
                           iw::OPtr<iw::Path> shape;
                           {
                               // The null document context holds for the making of the shape and
                               // ends with this block, before the shape is inserted.
                               iw::CurrentDocContextScope scope(nullptr);
                               shape = iw::NewRectPath(iw::FixedRect{0, 0, 10 << 16, 10 << 16});
                           }
                           // Without a block or a default layer the document is handed back with
                           // no shape in it.
                           if (iw::Layer* layer = block ? block->GetDefaultLayer() : nullptr)
                               layer->InsertElem(shape.get(), iw::kAppendIndex);
                           return header;
                       });
    iw::OPtr<iw::MList> files = iw::NewMList(iw::classid::kFileChannel);
    iw::OPtr<iw::MDirectory> dir(iw::NewMDirectory(nullptr, folder.string()));
    // The broken file stands between two good ones, so a count of 2 is reached just when placing
    // goes on after the failure.
    for (const char* name : {"one.tif", "two.tif", "three.tif"}) {
        iw::OPtr<iw::IWFile> file = iw::NewIWFile(name, dir.get());
        iw::OPtr<iw::FileChannel> channel(iw::NewFileChannel(file.get()));
        files->Append(channel.get());
    }
    // Positions are compared with this one, so that steps already on the stack do not matter.
    const int32_t before = doc->GetCommandStack()->GetPosition();
    EXPECT_EQ(iw::PlaceFilesInDocument(doc.get(), files.get()), 2);
    // Two files placed make two steps, each of which can be undone alone; the refused file must
    // not leave an empty step behind.
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 2) << "one step each";
    EXPECT_EQ(iw::PlaceFilesInDocument(nullptr, files.get()), 0);
    doc->SetValue("UndoneCmd", nullptr);
    doc->SetValue("DoneCmd", nullptr);
}

TEST_F(DialogListsTest, APageSizeOfZeroTakesThePapersOwnInOneStep) {
    auto doc = std::make_unique<iw::DocMan>();
    iw::OPtr<iw::Layer> pagesLayer(iw::NewLayer(iw::kLayerVisible | iw::kLayerPages, nullptr));
    doc->InsertElement(pagesLayer.get(), nullptr, 0);
    // The document's own first page, shown on its pages layer.
    ASSERT_GT(doc->GetPageList()->Count(), 0);
    iw::Object* record = doc->GetPageList()->At(0);
    iw::OPtr<iw::PageElem> element;
    {
        // The page element is made with this document as the current one; the scope ends before
        // the element goes into the pages layer.
        iw::CurrentDocContextScope scope(doc.get());
        element = iw::NewPageElem(pagesLayer.get(), record);
    }
    doc->InsertElement(element.get(), pagesLayer.get(), iw::kAppendIndex);
    doc->SetValue("CurrentPage", record);
    iw::Object* page = doc->GetValue("CurrentPage");
    ASSERT_NE(page, nullptr);
    // Taken before the change, to compare with after the undo.
    const iw::Fixed oldWidth = iw::GetTagFixed(page, iw::tag::kPageWidth);
    constexpr int32_t kKind = 3;
    iw::Fixed w = 0, h = 0;
    // The expected size is asked for with the same kind and flag as the call below, so the test
    // holds no paper measurements of its own.
    iw::PaperSize(kKind, true, &w, &h);
    // With a width of 0 the later comparison would prove nothing about zero standing for the
    // paper's own size.
    ASSERT_NE(w, 0);
    const int32_t before = doc->GetCommandStack()->GetPosition();
    iw::SetDocumentPageSize(doc.get(), kKind, true, 0, 0);
    // Width, height and kind change together in one step, so the single undo below takes all of it
    // back.
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), before + 1);
    // The page is fetched again and not read through the earlier pointer, so the checks hold
    // whether the step changed the record or put another in its place.
    iw::Object* now = doc->GetValue("CurrentPage");
    EXPECT_EQ(iw::GetTagFixed(now, iw::tag::kPageWidth), w);
    EXPECT_EQ(iw::GetTagFixed(now, iw::tag::kPageHeight), h);
    EXPECT_EQ(iw::GetTagInt(now, iw::tag::kPageKind), kKind);
    iw::Command* top = doc->GetCommandStack()->Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::string(top->GetName()->GetText()), "Modify Page");
    doc->UndoCommand();
    EXPECT_EQ(iw::GetTagFixed(doc->GetValue("CurrentPage"), iw::tag::kPageWidth), oldWidth);
    // A given size wins over the paper's.
    iw::SetDocumentPageSize(doc.get(), kKind, false, 100 << 16, 0);
    // The same kind is passed again, but the width given is not 0 and therefore counts: 100 << 16
    // is 100.0.
    EXPECT_EQ(iw::GetTagFixed(doc->GetValue("CurrentPage"), iw::tag::kPageWidth), 100 << 16);
    doc->SetValue("UndoneCmd", nullptr);
    doc->SetValue("DoneCmd", nullptr);
}

TEST_F(DialogListsTest, NamesAreJoinedIntoAGrowingText) {
    iw::OPtr<iw::MList> list = iw::NewMList();
    // A name of 300 characters would not fit a buffer of 256, so a joined text that is cut
    // anywhere shows up.
    std::string long1(300, 'x');
    for (const std::string& n : {std::string("Cyan"), long1, std::string("Black")}) {
        // The local pointer ends with each pass, so the list has to hold the strings itself until
        // they are joined.
        iw::OPtr<iw::UString> s = iw::NewUString(n.c_str());
        list->Append(s.get());
    }
    std::string text = "Inks: ";
    // The names are added behind the text already there. The last argument goes before each name
    // and the separator after each, the last one included, which is why the result ends in ", ".
    iw::JoinListNames(list.get(), text, ", ", "+");
    EXPECT_EQ(text, "Inks: +Cyan, +" + long1 + ", +Black, ");
    std::string plain;
    // A null prefix means none, and the separator still follows the last name.
    iw::JoinListNames(list.get(), plain, ";", nullptr);
    EXPECT_EQ(plain, "Cyan;" + long1 + ";Black;");
    // Without a list the text stays as the call before left it; it is not cleared.
    iw::JoinListNames(nullptr, plain, ";", nullptr);
    EXPECT_EQ(plain, "Cyan;" + long1 + ";Black;");
}

}  // namespace
}  // namespace fwtest
