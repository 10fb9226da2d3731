// Style libraries in the running application on Qt's offscreen platform:
// an export writes the chosen styles and their colours into a native
// document and leaves the document's styles alone, also when the write
// fails (then no file is left); an import pastes the chosen styles as one
// undo step; a file that is no library shows alert 4 and imports nothing;
// the dialogs keep OK grey until a row is chosen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Core/Command/ColorBuilders.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/IwApp.h"
#include "import/IPTCFormats.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/StyleLibraries.h"
#include "Win/Panels/StyleListPanel.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "Win/Panels/StyleDialogs.h"

#include <QColor>
#include <QImage>

namespace stylelibraries_test {

using namespace iw;
namespace fs = std::filesystem;

// Answers every alert with OK and keeps its text.
class AlertCatcher {
public:
    AlertCatcher() : state_(std::make_shared<State>()) {
        plat::testing::repeatUntil([s = state_] {
            if (s->stop)
                return true;
            if (!GetOpenAlert())
                s->last = 0;
            if (plat::WindowId alert = GetOpenAlert(); alert && alert != s->last) {
                s->last = alert;
                s->texts.push_back(plat::dlgItemText(alert, kAlertTextItem));
                plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
            }
            return false;
        });
    }
    ~AlertCatcher() { state_->stop = true; }
    const std::vector<std::string>& Texts() const { return state_->texts; }

private:
    struct State {
        bool stop = false;
        plat::WindowId last = 0;
        std::vector<std::string> texts;
    };
    std::shared_ptr<State> state_;
};

class StyleLibrariesTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-stylelibraries", false));
        ASSERT_TRUE(aide->DoCommand(322, nullptr, false, 0)) << "Window > Styles";
        lp = ObjectCast<StyleLP>(app->FindPanel(classid::kStyleLP));
        ASSERT_NE(lp, nullptr);
        folder = fs::temp_directory_path() / ("iw-stylelib-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
        AppDocumentTest::TearDown();
    }
    MList* Styles() { return doc->AccessBlock()->GetStyleList(); }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    void Publish() { doc->NotifyChanges(true); }
    StylePropLst* Named(const std::string& name) {
        for (int32_t i = 0; i < Styles()->Count(); ++i)
            if (ItemNameText(Styles()->At(i)) == name)
                return ObjectCast<StylePropLst>(Styles()->At(i));
        return nullptr;
    }
    // A graphic style of its own whose fill has the colour, made through
    // the panel with nothing selected.
    StylePropLst* NewStyleFilled(uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(r, g, b);
        OPtr<UString> name(NewUString(r ? "Red" : g ? "Green" : "Blue"));
        c->SetName(name.get());
        colors.push_back(OPtr<Object>(c.get()));
        // A colour the document's colour list holds, as the mixer puts it.
        doc->AccessBlock()->GetColorList()->Append(c.get());
        OPtr<Object> fill(MakeBasicFill(c.get()));
        colors.push_back(fill);
        doc->SetValue("FillProc", fill.get());
        lp->NewItem();
        Publish();
        return ObjectCast<StylePropLst>(Styles()->At(Styles()->Count() - 1));
    }
    std::vector<Object*> Snapshot() {
        std::vector<Object*> out;
        for (int32_t i = 0; i < Styles()->Count(); ++i)
            out.push_back(Styles()->At(i));
        return out;
    }
    static std::vector<std::string> Names(MList* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.push_back(ItemNameText(list->At(i)));
        return out;
    }
    static bool Contains(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::vector<std::string> FolderEntries(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        return out;
    }

    StyleLP* lp = nullptr;
    fs::path folder;
    std::vector<OPtr<Object>> colors;
};

TEST_F(StyleLibrariesTest, AnExportWritesTheChosenStylesWithTheirColoursOnly) {
    StylePropLst* red = NewStyleFilled(65535, 0, 0);
    StylePropLst* blue = NewStyleFilled(0, 0, 65535);
    const std::string redName = ItemNameText(red), blueName = ItemNameText(blue);
    const std::vector<Object*> before = Snapshot();
    const int32_t at = Position();
    OPtr<MList> leaveOut(NewMList());
    leaveOut->Append(blue);
    const fs::path path = folder / "Reds.iw10";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    ASSERT_TRUE(WriteStyleLibrary(file.get(), doc, leaveOut.get()));
    EXPECT_EQ(Snapshot(), before) << "the document keeps every style, in order";
    EXPECT_EQ(Position(), at) << "an export is no command";
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Reds.iw10"}) << "no temporary file left";

    // The library is a native document: it reads back as one.
    OPtr<Object> root = ReadStyleLibrary(path.string());
    Block* block = StyleLibraryBlock(root.get());
    ASSERT_NE(block, nullptr);
    const std::vector<std::string> names = Names(block->GetStyles());
    EXPECT_TRUE(Contains(names, redName));
    EXPECT_FALSE(Contains(names, blueName));

    // Only the colours the library's styles use stay with it.
    std::string listed;
    auto describe = [&](MList* list) {
        for (int32_t i = 0; list && i < list->Count(); ++i)
            if (auto* c = ObjectCast<Color6>(list->At(i))) {
                uint16_t rgb[3];
                c->GetRGB(rgb);
                listed += c->GetNameText() + "=" + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," +
                          std::to_string(rgb[2]) + " ";
            }
        listed += "| ";
    };
    describe(block->GetColorList());
    CollectStyleColors(block);
    MList* libraryColors = block->GetColorList();
    ASSERT_NE(libraryColors, nullptr);
    describe(libraryColors);
    bool hasRed = false, hasBlue = false;
    for (int32_t i = 0; i < libraryColors->Count(); ++i) {
        auto* c = ObjectCast<Color6>(libraryColors->At(i));
        if (!c)
            continue;
        uint16_t rgb[3];
        c->GetRGB(rgb);
        hasRed = hasRed || (rgb[0] == 65535 && rgb[1] == 0 && rgb[2] == 0);
        hasBlue = hasBlue || (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 65535);
    }
    EXPECT_TRUE(hasRed) << listed;
    EXPECT_FALSE(hasBlue);
}

// A style whose fill is an unnamed colour of the document's colour list:
// the library lists that colour, and an import into a document without it
// lists it again, as one undo step with the style.
TEST_F(StyleLibrariesTest, UnnamedColoursTheStylesUseTravelWithThem) {
    OPtr<Color6> teal(NewColor6());
    teal->SetRGB(0, 0x8000, 0x8000);
    doc->AccessBlock()->GetColorList()->Append(teal.get());
    OPtr<Object> fill(MakeBasicFill(teal.get()));
    doc->SetValue("FillProc", fill.get());
    lp->NewItem();
    Publish();
    StylePropLst* style = ObjectCast<StylePropLst>(Styles()->At(Styles()->Count() - 1));
    const std::string name = ItemNameText(style);
    // Colours of teal's values, named or not: a library read names the
    // unnamed colours of its colour list ("Color-n").
    auto listsTeal = [&](MList* list) {
        int32_t n = 0;
        for (int32_t i = 0; list && i < list->Count(); ++i)
            if (auto* c = ObjectCast<Color6>(list->At(i))) {
                uint16_t rgb[3];
                c->GetRGB(rgb);
                n += rgb[0] == 0 && rgb[1] == 0x8000 && rgb[2] == 0x8000;
            }
        return n;
    };
    const fs::path path = folder / "Teal.iw10";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    ASSERT_TRUE(WriteStyleLibrary(file.get(), doc, nullptr));
    {
        OPtr<Object> root = ReadStyleLibrary(path.string());
        Block* block = StyleLibraryBlock(root.get());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(listsTeal(block->GetColorList()), 1) << "the library lists the unnamed colour";
        // The style still fills with the unnamed colour; the list's named
        // copy stands for it when the colours are collected.
        CollectStyleColors(block);
        EXPECT_EQ(listsTeal(block->GetColorList()), 1) << "collecting keeps the colour the style uses";
    }
    // The style and the colour leave the document; the import brings both.
    OPtr<MList> gone(NewMList());
    gone->Append(style);
    lp->RemoveItems(gone.get());
    doc->AccessBlock()->GetColorList()->Remove(teal.get());
    Publish();
    ASSERT_EQ(listsTeal(doc->AccessBlock()->GetColorList()), 0);
    OPtr<ImpExpStyles> aide(NewImpExpStyles());
    aide->SetSourcePath(path.string());
    ASSERT_TRUE(aide->OpenStyleSource());
    const int32_t at = Position();
    ASSERT_TRUE(PasteStylesIntoDocument(doc, aide->GetSourceDocument()));
    Publish();
    EXPECT_NE(Named(name), nullptr);
    EXPECT_EQ(listsTeal(doc->AccessBlock()->GetColorList()), 1) << "the unnamed colour is listed again";
    EXPECT_EQ(Position(), at + 1);
    doc->UndoCommand();
    Publish();
    EXPECT_EQ(Named(name), nullptr);
    EXPECT_EQ(listsTeal(doc->AccessBlock()->GetColorList()), 0) << "undo takes the colour out with the style";
}

TEST_F(StyleLibrariesTest, AFailedWriteShowsTheErrorLeavesNoFileAndKeepsTheStyles) {
    NewStyleFilled(65535, 0, 0);
    const std::vector<Object*> before = Snapshot();
    struct Case {
        const char* label;
        fs::path target;
        std::vector<std::string> left;  // what the folder holds afterwards
    };
    // A folder in the target's place: the temporary file is written, the
    // rename fails. A missing folder: not even the temporary file.
    fs::create_directories(folder / "Taken.iw10" / "inside");
    const Case cases[] = {
        {"a folder in the way", folder / "Taken.iw10", {"Taken.iw10"}},
        {"no such folder", folder / "missing" / "Lost.iw10", {"Taken.iw10"}},
    };
    for (const Case& c : cases) {
        OPtr<MFile> file(NewMFile(c.target.string(), nullptr));
        AlertCatcher alerts;
        OPtr<MList> leaveOut(NewMList());
        leaveOut->Append(Styles()->At(Styles()->Count() - 1));
        EXPECT_FALSE(WriteStyleLibrary(file.get(), doc, leaveOut.get())) << c.label;
        EXPECT_EQ(alerts.Texts().size(), 1u) << c.label << ": the write error is shown";
        EXPECT_EQ(FolderEntries(folder), c.left) << c.label << ": no library, no temporary file";
        EXPECT_TRUE(fs::is_directory(folder / "Taken.iw10" / "inside")) << c.label;
        EXPECT_EQ(Snapshot(), before) << c.label << ": the styles left out are back";
    }
}

TEST_F(StyleLibrariesTest, AnImportPastesTheChosenStylesAsOneStep) {
    StylePropLst* red = NewStyleFilled(65535, 0, 0);
    StylePropLst* green = NewStyleFilled(0, 65535, 0);
    const std::string redName = ItemNameText(red), greenName = ItemNameText(green);
    const fs::path path = folder / "Two.iw10";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    ASSERT_TRUE(WriteStyleLibrary(file.get(), doc, nullptr));
    // Both styles leave the document, then come back from the library.
    OPtr<MList> both(NewMList());
    both->Append(red);
    both->Append(green);
    lp->RemoveItems(both.get());
    Publish();
    ASSERT_EQ(Named(redName), nullptr);

    struct Case {
        const char* label;
        std::vector<int32_t> rows;  // rows chosen, by the names' order below
        bool redArrives, greenArrives;
    };
    const Case cases[] = {
        {"every row", {0, 1}, true, true},
        {"one row", {0}, true, false},
    };
    for (const Case& c : cases) {
        OPtr<ImpExpStyles> aide(NewImpExpStyles());
        ImpExpStyles& state = *aide;
        state.SetImportMode();
        state.SetSourcePath(path.string());
        ASSERT_TRUE(state.OpenStyleSource()) << c.label;
        const std::vector<std::string> rows = Names(state.RowStyles());
        const int32_t redRow = int32_t(std::find(rows.begin(), rows.end(), redName) - rows.begin());
        const int32_t greenRow = int32_t(std::find(rows.begin(), rows.end(), greenName) - rows.begin());
        ASSERT_LT(redRow, int32_t(rows.size())) << c.label;
        ASSERT_LT(greenRow, int32_t(rows.size())) << c.label;
        std::vector<int32_t> chosen;
        for (int32_t r : c.rows)
            chosen.push_back(r == 0 ? redRow : greenRow);
        state.ApplyChoice(chosen);
        EXPECT_EQ(state.RowStyles()->Count(), int32_t(c.rows.size())) << c.label;
        const int32_t at = Position();
        ASSERT_TRUE(PasteStylesIntoDocument(doc, state.GetSourceDocument())) << c.label;
        Publish();
        EXPECT_EQ(Position(), at + 1) << c.label << ": one undo step";
        auto* panelAide = ObjectCast<StyleLPAide>(lp->PeekAide());
        ASSERT_NE(panelAide, nullptr);
        EXPECT_EQ(panelAide->GetListView()->GetRowCount(), Styles()->Count()) << c.label << ": the panel shows them";
        EXPECT_EQ(Named(redName) != nullptr, c.redArrives) << c.label;
        EXPECT_EQ(Named(greenName) != nullptr, c.greenArrives) << c.label;
        if (StylePropLst* arrived = Named(redName)) {
            EXPECT_NE(arrived->Get(MNameIntern("fill")), nullptr) << c.label << ": with its fill";
        }
        doc->UndoCommand();
        Publish();
        EXPECT_EQ(Named(redName), nullptr) << c.label << ": undo takes the styles out again";
        EXPECT_EQ(Named(greenName), nullptr) << c.label;
    }
}

TEST_F(StyleLibrariesTest, WhatIsNoLibraryShowsAlertFourAndImportsNothing) {
    const std::vector<Object*> before = Snapshot();
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "not a document at all"},
        {"empty", ""},
        {"a cut-off header", std::string("KVX5\0\0\0", 7)},
    };
    for (const Case& c : cases) {
        const fs::path path = folder / "bad.iw10";
        std::ofstream(path, std::ios::binary) << c.bytes;
        AlertCatcher alerts;
        OPtr<ImpExpStyles> aide(NewImpExpStyles());
        ImpExpStyles& state = *aide;
        state.SetSourcePath(path.string());
        EXPECT_FALSE(state.OpenStyleSource()) << c.label;
        EXPECT_EQ(state.GetSourceDocument(), nullptr) << c.label;
        EXPECT_EQ(alerts.Texts().size(), 1u) << c.label;
        EXPECT_EQ(Snapshot(), before) << c.label;
    }
    // A path that is no readable file: nothing at all, no dialog.
    ImportStyleLibrary((folder / "missing.iw10").string());
    EXPECT_EQ(ShownStyleLibraryDialog(), 0u);
    EXPECT_EQ(Snapshot(), before);
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t BigEndian(const std::string& bytes, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n && at + size_t(i) < bytes.size(); ++i)
        v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// The datasets of an IPTC-IIM stream as the IIM specification lays them
// out: tag marker 0x1C, record number, dataset number, a 16-bit length
// (or, with its top bit set, the count of length bytes that follow), the
// data. Reading stops at the first byte that is no tag marker.
struct Dataset {
    int record, number;
    size_t offset, length;
};
std::vector<Dataset> IimDatasets(const std::string& bytes) {
    std::vector<Dataset> out;
    size_t at = 0;
    while (at + 5 <= bytes.size() && uint8_t(bytes[at]) == 0x1C) {
        Dataset d{uint8_t(bytes[at + 1]), uint8_t(bytes[at + 2]), 0, BigEndian(bytes, at + 3, 2)};
        at += 5;
        if (d.length & 0x8000) {
            const int n = int(d.length & 0x7FFF);
            d.length = BigEndian(bytes, at, n);
            at += size_t(n);
        }
        d.offset = at;
        out.push_back(d);
        // The object data runs to the end of the file when its length is
        // left open.
        if (d.record == 8 && d.number == 10)
            break;
        at += d.length;
    }
    return out;
}

// The native container of the library from the layout of its format: the
// magic and its complement, the offset T of the class table, the table
// (class entries of id and name, the objects' class ids, the decoding
// filter's name, the end mark -1). The classes by name, empty on a layout
// fault (described in *fault).
std::map<std::string, uint16_t> ContainerClasses(const std::string& bytes, size_t start, std::vector<uint16_t>* objects,
                                                 std::string* fault) {
    std::map<std::string, uint16_t> classes;
    auto fail = [&](const std::string& what) {
        *fault = what;
        classes.clear();
        return classes;
    };
    if (bytes.compare(start, 4, "KVX5") != 0)
        return fail("no KVX5 magic");
    for (size_t i = 0; i < 4; ++i)
        if (uint8_t(bytes[start + 4 + i]) != uint8_t(~uint8_t(bytes[start + i])))
            return fail("the magic's complement");
    size_t at = start + BigEndian(bytes, start + 8, 4);
    if (at < start + 12 || at + 4 > bytes.size())
        return fail("the class table's offset");
    const uint32_t count = BigEndian(bytes, at, 2), highest = BigEndian(bytes, at + 2, 2);
    at += 4;
    uint32_t maxId = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = uint16_t(BigEndian(bytes, at, 2));
        const size_t end = bytes.find('\0', at + 2);
        if (end == std::string::npos)
            return fail("a class name without its end");
        classes[bytes.substr(at + 2, end - at - 2)] = id;
        maxId = std::max<uint32_t>(maxId, id);
        at = end + 1;
    }
    if (maxId != highest)
        return fail("the highest class id");
    const uint32_t n = BigEndian(bytes, at, 4);
    at += 4;
    for (uint32_t i = 0; i < n; ++i, at += 2)
        objects->push_back(uint16_t(BigEndian(bytes, at, 2)));
    const size_t filterEnd = bytes.find('\0', at);
    if (filterEnd == std::string::npos)
        return fail("the filter name's end");
    const std::string filter = bytes.substr(at, filterEnd - at);
    if (filter != "FlateDecode" && !filter.empty())
        return fail("filter " + filter);
    at = filterEnd + 1;
    if (BigEndian(bytes, at, 4) != 0xFFFFFFFFu)
        return fail("the end mark");
    return classes;
}

// The library round trip: two exports of the same styles are the same
// bytes; the library opened as a document in the program and saved again
// differs only by what its window gives the document, and saving that
// again is the same bytes; the layout is an IPTC-IIM stream whose object
// data is a native container holding the styles.
TEST_F(StyleLibrariesTest, ALibraryOpenedAndSavedAgainKeepsItsBytesButWhatItsWindowAdds) {
    std::tm pinned{};
    pinned.tm_year = 126;
    pinned.tm_mon = 11;
    pinned.tm_mday = 31;
    pinned.tm_hour = 23;
    pinned.tm_min = 59;
    pinned.tm_sec = 30;
    SetIptcTimeForTesting(&pinned);
    struct Unpin {
        ~Unpin() { SetIptcTimeForTesting(nullptr); }
    } unpin;
    NewStyleFilled(65535, 0, 0);
    NewStyleFilled(0, 0, 65535);
    const fs::path first = folder / "First.iw10", second = folder / "Second.iw10", again = folder / "Again.iw10";
    for (const fs::path& p : {first, second}) {
        OPtr<MFile> file(NewMFile(p.string(), nullptr));
        ASSERT_TRUE(WriteStyleLibrary(file.get(), doc, nullptr));
    }
    const std::string bytes = FileBytes(first);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == FileBytes(second)) << "two exports of the same styles";

    // Opened as a document in a window, as File > Open opens it, and saved
    // again; then that file opened and saved once more: a fixed point.
    struct Reopened {
        std::vector<std::string> styles;
        bool viewKept = false;
    };
    auto openAndSave = [&](const fs::path& from, const fs::path& to) {
        Reopened out;
        OPtr<IWFile> source = OpenIWFileAtPath(from.string());
        EXPECT_TRUE(source.get() != nullptr);
        if (!source)
            return out;
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        DocMan* opened = app->OpenDocument(binding.get(), true);
        EXPECT_TRUE(opened && opened != doc && opened->AccessBlock());
        if (!opened || !opened->AccessBlock())
            return out;
        out.styles = Names(opened->AccessBlock()->GetStyleList());
        OPtr<MFile> target(NewMFile(to.string(), nullptr));
        EXPECT_TRUE(opened->SaveAs(target.get()));
        out.viewKept = opened->GetDocPropValue("LastDocViewScale") && opened->GetDocPropValue("LastDocViewCenter");
        CloseDocumentWindows(opened, false);
        return out;
    };
    const fs::path twice = folder / "Twice.iw10";
    const Reopened once = openAndSave(first, again);
    EXPECT_EQ(once.styles, Names(Styles())) << "the library opens as a document holding the styles";
    EXPECT_TRUE(once.viewKept) << "a document saved from its window records its view";
    const Reopened second2 = openAndSave(again, twice);
    EXPECT_EQ(second2.styles, Names(Styles()));
    const std::string resaved = FileBytes(again);
    EXPECT_TRUE(FileBytes(twice) == resaved) << "opening and saving again changes no byte";

    // The first save of the opened library differs from the export by what
    // a document window gives its document and by nothing else: the same
    // envelope but for the object data's length; the same classes and
    // objects but for the window's default perspective grid ("Grid 1", in
    // its list), the custom views list ("DocumentCustomViews") and the
    // view's scale and centre ("LastDocViewScale", "LastDocViewCenter":
    // two names, two texts).
    const std::vector<Dataset> exported = IimDatasets(bytes), saved = IimDatasets(resaved);
    ASSERT_EQ(exported.size(), saved.size());
    for (size_t i = 0; i + 1 < exported.size(); ++i) {
        EXPECT_EQ(exported[i].record, saved[i].record);
        EXPECT_EQ(exported[i].number, saved[i].number);
        EXPECT_EQ(exported[i].length, saved[i].length);
        EXPECT_TRUE(bytes.compare(exported[i].offset, exported[i].length, resaved, saved[i].offset, saved[i].length) == 0)
            << "dataset " << exported[i].record << ":" << exported[i].number;
    }
    {
        std::vector<uint16_t> a, b;
        std::string fault;
        std::map<std::string, uint16_t> ca = ContainerClasses(bytes, exported.back().offset, &a, &fault);
        const std::map<std::string, uint16_t> cb = ContainerClasses(resaved, saved.back().offset, &b, &fault);
        ASSERT_FALSE(ca.empty() || cb.empty()) << fault;
        EXPECT_FALSE(ca.count("PerspectiveGrid"));
        ca["PerspectiveGrid"] = cb.count("PerspectiveGrid") ? cb.at("PerspectiveGrid") : 0;
        EXPECT_EQ(ca, cb) << "the same classes and the grid's";
        const std::map<std::string, int32_t> window = {
            {"PerspectiveGrid", 1}, {"List", 1}, {"MList", 1}, {"MName", 3}, {"MString", 2}};
        for (const auto& [name, id] : cb) {
            const int32_t added =
                int32_t(std::count(b.begin(), b.end(), id)) - int32_t(std::count(a.begin(), a.end(), id));
            EXPECT_EQ(added, window.count(name) ? window.at(name) : 0) << name;
        }
    }

    // The layout: the program's IPTC envelope, then the object data.
    const std::vector<Dataset> datasets = IimDatasets(bytes);
    ASSERT_FALSE(datasets.empty());
    EXPECT_EQ(datasets.front().record, 1);
    EXPECT_EQ(datasets.front().number, 0) << "the envelope's record version first";
    const Dataset& object = datasets.back();
    ASSERT_EQ(object.record, 8);
    ASSERT_EQ(object.number, 10) << "the object data";
    std::vector<uint16_t> objects;
    std::string fault;
    const std::map<std::string, uint16_t> classes = ContainerClasses(bytes, object.offset, &objects, &fault);
    ASSERT_FALSE(classes.empty()) << fault;
    for (const char* name : {"IWDocHeader", "Block", "StylePropLst", "Color6"})
        EXPECT_TRUE(classes.count(name)) << name << " among the container's classes";
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back(), classes.count("IWDocHeader") ? classes.at("IWDocHeader") : 0) << "the root comes last";
    const auto styles = std::count(objects.begin(), objects.end(), classes.count("StylePropLst") ? classes.at("StylePropLst") : 0);
    EXPECT_EQ(styles, Styles()->Count()) << "one record per style";
}

// A press and release of the left button on a row of the dialog's list
// view, with Shift or Control held when asked.
void ClickLibraryRow(ListView* view, int32_t row, uintptr_t keys = 0) {
    plat::Rect r;
    view->GetRowRect(row, &r);
    for (plat::Ev kind : {plat::Ev::ButtonDown, plat::Ev::ButtonUp}) {
        plat::Event e;
        e.window = view->GetWindow();
        e.kind = kind;
        e.code = plat::VK_LBUTTON;
        e.wparam = (kind == plat::Ev::ButtonDown ? plat::MK_LBUTTON : 0) | keys;
        e.lparam = plat::makeLparam((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        plat::dispatch(e);
    }
}

TEST_F(StyleLibrariesTest, TheImportDialogShowsSampleRowsAndKeepsOkGreyUntilARowIsChosen) {
    StylePropLst* red = NewStyleFilled(65535, 0, 0);
    StylePropLst* green = NewStyleFilled(0, 65535, 0);
    StylePropLst* blue = NewStyleFilled(0, 0, 65535);
    const std::string redName = ItemNameText(red), greenName = ItemNameText(green), blueName = ItemNameText(blue);
    const fs::path path = folder / "Three.iw10";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    ASSERT_TRUE(WriteStyleLibrary(file.get(), doc, nullptr));
    OPtr<MList> gone(NewMList());
    for (StylePropLst* s : {red, green, blue})
        gone->Append(s);
    lp->RemoveItems(gone.get());
    Publish();
    ASSERT_EQ(Named(redName), nullptr);

    // Clicks on the rows in turn (by name), with the keys held, and what
    // each leaves chosen; OK after the last.
    struct Click {
        std::string name;
        uintptr_t keys;
        std::vector<std::string> chosen;
    };
    const std::vector<Click> clicks = {
        {redName, 0, {redName}},
        {blueName, 0, {blueName}},
        {redName, plat::MK_CONTROL, {redName, blueName}},
        {blueName, plat::MK_CONTROL, {redName}},
        // Control does not take away the only row chosen.
        {redName, plat::MK_CONTROL, {redName}},
        {greenName, 0, {greenName}},
        {blueName, plat::MK_SHIFT, {greenName, blueName}},
    };
    bool greyFirst = false, found = false;
    std::string fileName, aideClass, propertyAide;
    std::vector<std::string> rowNames;
    std::vector<std::vector<std::string>> seen;
    std::vector<bool> okAfter;
    uint16_t rootFlags = 0;
    bool redPixels = false, blankRight = true, framed = false;
    plat::testing::repeatUntil([&] {
        const plat::WindowId w = ShownStyleLibraryDialog();
        if (!w)
            return false;
        found = true;
        ImpExpStyles* aide = ImpExpStylesOf(w);
        if (!aide || !aide->GetListView())
            return true;
        if (aide->IsKindOf(classid::kListPanelAide))
            aideClass = GetClassNameById(aide->GetClassId());
        ListView* view = aide->GetListView();
        fileName = plat::text(plat::dlgItem(w, kStyleLibraryFileName));
        greyFirst = !plat::isEnabled(plat::dlgItem(w, plat::IDOK));
        auto rowOf = [&](const std::string& name) {
            for (int32_t i = 0; i < view->GetRowCount(); ++i)
                if (ItemNameText(view->GetRow(i)->GetObject()) == name)
                    return i;
            return -1;
        };
        for (int32_t i = 0; i < view->GetRowCount(); ++i) {
            rowNames.push_back(ItemNameText(view->GetRow(i)->GetObject()));
            if (rowNames.back() == redName)
                rootFlags = view->GetRow(i)->GetFlags();
        }
        // The row of the red style, drawn: its fill sample is red, its
        // name area right of the samples is not.
        const int32_t redRow = rowOf(redName);
        if (redRow >= 0) {
            plat::Rect r;
            view->GetRowRect(redRow, &r);
            view->DrawRow(redRow, kRowDrawNormal);
            const QImage* image = plat::testing::backingImage(view->GetWindow());
            auto at = [image](int32_t x, int32_t y) { return image ? QColor(image->pixel(x, y)) : QColor(); };
            const QColor fillPixel = at(r.left + kSampleInset + 16, (r.top + r.bottom) / 2);
            redPixels = fillPixel.red() > 200 && fillPixel.green() < 60 && fillPixel.blue() < 60;
            for (int32_t x = r.left + kSampleInset + kSampleNameStart; x < r.right - 1; x += 7) {
                const QColor c = at(x, r.top + 2);
                blankRight = blankRight && !(c.red() > 200 && c.green() < 60);
            }
        }
        for (const Click& c : clicks) {
            ClickLibraryRow(view, rowOf(c.name), c.keys);
            std::vector<std::string> chosen;
            for (int32_t i : aide->ChosenRows())
                chosen.push_back(ItemNameText(view->GetRow(i)->GetObject()));
            std::sort(chosen.begin(), chosen.end());
            seen.push_back(chosen);
            okAfter.push_back(plat::isEnabled(plat::dlgItem(w, plat::IDOK)));
        }
        if (ListElement* e = view->GetRow(rowOf(blueName)))
            framed = e->HasFlags(kListRowSelected);
        plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
        return true;
    });
    const int32_t at = Position();
    ImportStyleLibrary(path.string());
    Publish();
    ASSERT_TRUE(found);
    EXPECT_EQ(aideClass, "ImpExpStyles");
    EXPECT_EQ(fileName, "Three.iw10");
    EXPECT_TRUE(greyFirst);
    EXPECT_TRUE(Contains(rowNames, redName) && Contains(rowNames, greenName) && Contains(rowNames, blueName));
    EXPECT_EQ(rootFlags, kLibraryRowClick | kLibraryRowParent) << "a style with a parent: clickable, re-parentable";
    EXPECT_TRUE(redPixels) << "the row draws the style's fill sample";
    EXPECT_TRUE(blankRight) << "the name area shows no fill";
    ASSERT_EQ(seen.size(), clicks.size());
    for (size_t i = 0; i < clicks.size(); ++i) {
        std::vector<std::string> want = clicks[i].chosen;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(seen[i], want) << "click " << i;
        EXPECT_EQ(okAfter[i], !want.empty()) << "click " << i << ": OK only while a row is chosen";
    }
    EXPECT_TRUE(framed);
    EXPECT_EQ(Named(redName), nullptr);
    EXPECT_NE(Named(greenName), nullptr);
    EXPECT_NE(Named(blueName), nullptr);
    EXPECT_EQ(Position(), at + 1);
    EXPECT_EQ(ShownStyleLibraryDialog(), 0u);
}

}  // namespace stylelibraries_test
