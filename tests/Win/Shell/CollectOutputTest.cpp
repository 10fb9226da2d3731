// Collect for Output: the list of distinct paths, the output settings and
// printer description files, the files a placed EPS includes, and the copy
// with its free-space rule, checked against the bytes of the copied files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Props/FileDescriptor.h"
#include "import/EPSImport.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Shell/CollectOutput.h"
#include "fonts/KVXFont.h"
#include "platform/resources.h"
#include "platform/sys.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "Core/Resources/AppResources.h"
#include <cstdlib>
#include <iterator>
#include "tests/support/FrameworkSupport.h"

namespace iw::collect_output_test {

namespace fs = std::filesystem;

class CollectOutput : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        root = fs::temp_directory_path() / ("iw-collect-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "in");
        fs::create_directories(root / "out");
        list = NewMList(classid::kMFile);
        ClearCollectMissingFile();
    }
    void TearDown() override {
        plat::setFolderFreeSpaceHook(nullptr);
        list = nullptr;
        fs::remove_all(root);
        FrameworkTest::TearDown();
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->Count(); ++i) {
            std::string path;
            static_cast<MFile*>(list->At(i))->GetPath(path);
            out.push_back(path);
        }
        return out;
    }
    static void FreeSpace(std::optional<uint64_t> bytes) {
        plat::setFolderFreeSpaceHook([bytes](const fs::path&) { return bytes; });
    }
    // A header's property dictionary with the given texts.
    static OPtr<IWDocHeader> Header(std::initializer_list<std::pair<const char*, const char*>> values) {
        OPtr<IWDocHeader> header = NewIWDocHeader();
        auto* dict = ObjectCast<Fileable>(header->GetPropDict());
        for (const auto& [key, text] : values)
            dict->Set(MNameIntern(key), NewUString(text));
        return header;
    }

    fs::path root;
    OPtr<MList> list;
};

// Paths are cut at a newline and their leading blanks skipped, listed once
// however often they are added, and tested for existence only when asked.
TEST_F(CollectOutput, AddsEachPathOnce) {
    const std::string present = (root / "in" / "a.tif").string();
    const std::string missing = (root / "in" / "gone.tif").string();
    Write(present, "abc");
    struct Case {
        std::string path;
        bool mustExist;
        bool answer;
        size_t count;  // listed afterwards
    } cases[] = {
        {"", false, false, 0},
        {present, true, true, 1},
        {"  " + present + "\nsecond line", false, true, 1},  // the same file again
        {missing, true, false, 1},
        {missing, false, true, 2},
        {present, false, true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddCollectFile(list.get(), c.path, c.mustExist), c.answer) << c.path;
        EXPECT_EQ(Paths().size(), c.count) << c.path;
    }
    EXPECT_EQ(Paths(), (std::vector<std::string>{present, missing}));
    EXPECT_FALSE(AddCollectFile(nullptr, present, false));
    EXPECT_FALSE(CollectMissingFile());
    // A path of blanks only cannot be a file.
    EXPECT_FALSE(AddCollectFile(list.get(), "   ", false));
    EXPECT_TRUE(CollectMissingFile());
}

// A font's file comes from the installed fonts, each file once; a family
// that is not installed adds nothing.
TEST_F(CollectOutput, FontFilesOfTheInstalledFonts) {
    struct Case {
        const char* family;
        int32_t style;
        const char* file;  // "" none
    } cases[] = {{"DejaVu Sans", 1, "DejaVuSans-Bold.ttf"},
                 {"DejaVu Sans", 1, "DejaVuSans-Bold.ttf"},
                 {"Liberation Serif", 2, "LiberationSerif-Italic.ttf"},
                 {"No Such Family Here", 0, ""}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(c.family), c.style, 10 << 16));
        CollectFontFiles(list.get(), font.get());
        if (*c.file && (expected.empty() || std::filesystem::path(expected.back()).filename() != c.file))
            expected.push_back(c.file);
        std::vector<std::string> names;
        for (const std::string& p : Paths())
            names.push_back(std::filesystem::path(p).filename().string());
        EXPECT_EQ(names, expected) << c.family;
    }
    CollectFontFiles(list.get(), nullptr);
    EXPECT_EQ(Paths().size(), expected.size());
    // A document without text uses no font.
    DocMan document;
    CollectDocumentFonts(list.get(), &document);
    EXPECT_EQ(Paths().size(), expected.size());
}

// The output settings file is found with ".set" taken off or put on; the
// default name stands in for an empty one.
TEST_F(CollectOutput, SettingsFileWithOrWithoutItsExtension) {
    const fs::path folder = GetAppFolderPath(kAppFolderOutputSettings);
    ASSERT_FALSE(folder.empty());
    Write(folder / "Press.set", "press");
    Write(folder / "Proof", "proof");
    Write(folder / "Default.set", "default");
    struct Case {
        const char* name;
        const char* found;  // "" for nothing
    } cases[] = {
        {"Press", "Press.set"}, {"Press.set", "Press.set"}, {"Proof.set", "Proof"},
        {"Proof", "Proof"},     {"", "Default.set"},        {"Absent", ""},
    };
    for (const Case& c : cases) {
        list = NewMList(classid::kMFile);
        OPtr<IWDocHeader> header = Header({{"SettingFileName", c.name}});
        CollectSettingsFile(list.get(), header->GetPropDict());
        const std::vector<std::string> want =
            *c.found ? std::vector<std::string>{(folder / c.found).string()} : std::vector<std::string>{};
        EXPECT_EQ(Paths(), want) << c.name;
    }
    fs::remove(folder / "Press.set");
    fs::remove(folder / "Proof");
    fs::remove(folder / "Default.set");
}

// The printer description: a bare name in the PostScript folder, a full
// path as it is, never the name of no description.
TEST_F(CollectOutput, PrinterDescriptionUnlessNone) {
    const fs::path folder = GetAppFolderPath(kAppFolderPostScript);
    ASSERT_FALSE(folder.empty());
    Write(folder / "None", "a file of that name is still not the printer");
    Write(folder / "laser.ppd", "*PPD-Adobe");
    Write(root / "in" / "other.ppd", "*PPD-Adobe");
    const std::string full = (root / "in" / "other.ppd").string();
    struct Case {
        std::string name;
        std::string found;
    } cases[] = {
        {"None", ""},
        {"", ""},
        {"laser.ppd", (folder / "laser.ppd").string()},
        {full, full},
        {"absent.ppd", ""},
    };
    for (const Case& c : cases) {
        list = NewMList(classid::kMFile);
        OPtr<IWDocHeader> header = Header({{"printer", c.name.c_str()}});
        CollectPrinterFile(list.get(), header->GetPropDict());
        EXPECT_EQ(Paths(), c.found.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.found})
            << c.name;
    }
    fs::remove(folder / "None");
    fs::remove(folder / "laser.ppd");
}

// A placed EPS names the files it includes in its file resources; the third
// token is joined to its folder, short entries and other resources skipped.
TEST_F(CollectOutput, FilesAPlacedEpsIncludes) {
    const fs::path eps = root / "in" / "art.eps";
    Write(eps,
          "%!PS-Adobe-3.0 EPSF-3.0\r\n"
          "%%BoundingBox: 0 0 10 10\r\n"
          "%%DocumentNeededResources: file logo.eps\r\n"
          "%%+ font Helvetica\r\n"
          "%%+ file photo.tif\r\n"
          "%%+ file\r\n"
          "%%DocumentFonts: Helvetica\r\n"
          "%%+ file not-a-resource.tif\r\n"
          "%%EndComments\r\n"
          "%%IncludeResource: file logo.eps\r\n"
          "%%IncludeResource: font Helvetica\r\n"
          "%%IncludeResource: file\r\n");
    CollectEpsLinks(list.get(), eps);
    const std::string folder = (root / "in").string();
    EXPECT_EQ(Paths(), (std::vector<std::string>{folder + "/logo.eps", folder + "/photo.tif"}));
    // An unreadable file adds nothing and does not fail.
    CollectEpsLinks(list.get(), root / "in" / "absent.eps");
    EXPECT_EQ(Paths().size(), 2u);
}

// A list at its limit takes no more entries (the next one raised -108 out
// of the collection); a line of any length costs only its first 255
// characters, and the lines after it are read.
TEST_F(CollectOutput, EpsLinksStopAtTheListLimitAndLongLines) {
    const fs::path eps = root / "in" / "long.eps";
    Write(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%DocumentNeededResources: file a.tif" + std::string(1 << 20, ' ') +
                   "tail\n%%+ file b.tif\n%%+ file c.tif\n");
    CollectEpsLinks(list.get(), eps);
    const std::string folder = (root / "in").string();
    EXPECT_EQ(Paths(), (std::vector<std::string>{folder + "/a.tif", folder + "/b.tif", folder + "/c.tif"}));
    OPtr<MList> full = NewMList();
    OPtr<MString> filler = NewMString("x");
    for (bool room = true; room;) {
        try {
            full->Append(filler.get());
        } catch (const ExceptionRec&) {
            room = false;
        }
    }
    const int32_t most = full->Count();
    ASSERT_NO_THROW(CollectEpsLinks(full.get(), eps));
    EXPECT_EQ(full->Count(), most);
}

// The copy: everything when the room exceeds the total plus 4096 bytes,
// nothing otherwise or when the room cannot be read; a file that cannot be
// read is reported and the others copied; two files of one name from
// different folders keep the first; the document's own folder is no error.
TEST_F(CollectOutput, CopiesWhenThereIsRoom) {
    const fs::path a = root / "in" / "a.tif";
    const fs::path b = root / "in" / "sub" / "b.eps";
    Write(a, std::string(1000, 'a'));
    Write(b, std::string(96, 'b'));
    const uint64_t total = 1096;
    struct Case {
        const char* what;
        std::optional<uint64_t> free;
        int32_t status;
        bool copied;
    } cases[] = {
        {"room", total + kCollectSpareBytes + 1, kCollectOk, true},
        {"exactly the margin", total + kCollectSpareBytes, kCollectDiskFull, false},
        {"little", 10, kCollectDiskFull, false},
        {"unknown", std::nullopt, kCollectFailed, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        list = NewMList(classid::kMFile);
        AddCollectFile(list.get(), a.string(), false);
        AddCollectFile(list.get(), b.string(), false);
        AddCollectFile(list.get(), a.string(), false);
        FreeSpace(c.free);
        EXPECT_EQ(CopyCollectedFiles(list.get(), root / "out"), c.status) << c.what;
        EXPECT_EQ(fs::exists(root / "out" / "a.tif"), c.copied) << c.what;
        EXPECT_EQ(fs::exists(root / "out" / "b.eps"), c.copied) << c.what;
        if (c.copied) {
            EXPECT_EQ(Read(root / "out" / "a.tif"), Read(a));
            EXPECT_EQ(Read(root / "out" / "b.eps"), Read(b));
        }
    }
    FreeSpace(1u << 30);
    // Into the files' own folder: nothing to copy, no error.
    list = NewMList(classid::kMFile);
    AddCollectFile(list.get(), a.string(), false);
    EXPECT_EQ(CopyCollectedFiles(list.get(), root / "in"), kCollectOk);
    EXPECT_EQ(Read(a), std::string(1000, 'a'));
    // A missing file is reported; the others are still copied.
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    AddCollectFile(list.get(), (root / "in" / "gone.tif").string(), false);
    AddCollectFile(list.get(), b.string(), false);
    EXPECT_EQ(CopyCollectedFiles(list.get(), root / "out"), kCollectFailed);
    EXPECT_TRUE(fs::exists(root / "out" / "a.tif"));
    EXPECT_TRUE(fs::exists(root / "out" / "b.eps"));
    // One name from two folders: the first copy stays, the run reports it.
    const fs::path twin = root / "in" / "sub" / "a.tif";
    Write(twin, "twin");
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    list = NewMList(classid::kMFile);
    AddCollectFile(list.get(), a.string(), false);
    AddCollectFile(list.get(), twin.string(), false);
    EXPECT_EQ(CopyCollectedFiles(list.get(), root / "out"), kCollectFailed);
    EXPECT_EQ(Read(root / "out" / "a.tif"), std::string(1000, 'a'));
}

// The platform's free space of a real folder, and none for a missing one.
TEST_F(CollectOutput, FolderFreeSpaceOfTheFileSystem) {
    plat::setFolderFreeSpaceHook(nullptr);
    const std::optional<uint64_t> free = plat::folderFreeSpace(root);
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(plat::folderFreeSpace(root / "no such folder").has_value());
    EXPECT_FALSE(plat::folderFreeSpace("").has_value());
}

// The warning's check box: checked stops the warning, unchecked keeps it.
TEST_F(CollectOutput, FontWarningChoiceIsStored) {
    StoreFontWarningChoice(true);
    EXPECT_FALSE(GetPrefBool("ShowFontCollectionWarning"));
    StoreFontWarningChoice(false);
    EXPECT_TRUE(GetPrefBool("ShowFontCollectionWarning"));
}

// Dialog 23459 as the user meets it: its box stores the choice when
// clicked, OK goes on and Cancel does not.
TEST_F(CollectOutput, FontWarningDialogsBoxAndButtons) {
    const char* root = std::getenv("IW_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::string text;
    for (const char* name : {"dialogs.iwr", "lists.iwr"}) {
        std::ifstream in(std::string(root) + "/resources/lang/English/" + name);
        ASSERT_TRUE(in) << name;
        text += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    }
    auto module = std::make_unique<plat::Module>();
    std::string error;
    ASSERT_TRUE(module->parse(text, "collect-test.iwr", {}, &error)) << error;
    SetLanguageModule(std::move(module));
    InstallLanguageStrings();
    struct Case {
        const char* what;
        bool clickBox;
        uint32_t button;
        bool answer;
        bool shownNextTime;
    } cases[] = {
        {"box ticked, Cancel", true, plat::IDCANCEL, false, false},
        {"box ticked and unticked, OK", true, plat::IDOK, true, true},
        {"OK alone", false, plat::IDOK, true, true},
    };
    bool ticked = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPrefByName("ShowFontCollectionWarning", "Yes");
        std::string shownText;
        plat::testing::repeatUntil([&] {
            for (plat::WindowId w : plat::topLevels()) {
                if (!plat::isDialog(w) || !plat::isVisible(w) || !plat::dlgItem(w, kFontWarningCheckItem))
                    continue;
                shownText = plat::dlgItemText(w, kFontWarningTextItem);
                if (c.clickBox) {
                    // A second case clicks the box twice: ticked, then not.
                    const int clicks = c.button == plat::IDOK ? 2 : 1;
                    for (int i = 0; i < clicks; ++i) {
                        ticked = !ticked;
                        plat::checkDlgButton(w, kFontWarningCheckItem, ticked ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                        plat::send(w, plat::Ev::Command, kFontWarningCheckItem, kFontWarningCheckItem,
                                   intptr_t(plat::dlgItem(w, kFontWarningCheckItem)));
                        EXPECT_EQ(GetPrefBool("ShowFontCollectionWarning"), !ticked);
                    }
                }
                plat::send(w, plat::Ev::Command, c.button, c.button, intptr_t(plat::dlgItem(w, c.button)));
                return true;
            }
            return false;
        });
        EXPECT_EQ(ShowFontCollectionWarning(), c.answer);
        EXPECT_EQ(shownText, LoadListString(kCollectTextsList, 5));
        EXPECT_EQ(GetPrefBool("ShowFontCollectionWarning"), c.shownNextTime);
        ticked = false;
    }
    SetLanguageModule(nullptr);
}

// The placed graphics of a document: each linked file once however often it
// is placed, the files a placed EPS includes, nothing from the guides layer,
// embedded graphics nothing.
class CollectLinked : public CollectOutput {
protected:
    void SetUp() override {
        CollectOutput::SetUp();
        doc = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
    }
    void TearDown() override {
        SetCurrentDocMan(nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        CollectOutput::TearDown();
    }
    void Place(const std::string& path, Layer* layer) {
        OPtr<EPSImport> eps(NewEPSImport());
        OPtr<FileDescriptor> d(NewFileDescriptor());
        OPtr<UString> text(NewUString(path.c_str()));
        d->SetPath(text.get());
        OPtr<MFile> file(NewMFile(path, nullptr));
        d->SetFile(file.get());
        FileDescriptor* slot = d.get();
        eps->GetSetFileDesc(&slot, false);
        eps->SetBounds(FixedRect{0, 0, 100 * kFixedOne, 100 * kFixedOne});
        doc->InsertElement(eps.get(), layer, kAppendIndex);
    }
    std::unique_ptr<DocMan> doc;
};

TEST_F(CollectLinked, EachPlacedFileOnceWithWhatItIncludes) {
    const std::string a = (root / "in" / "a.eps").string();
    const std::string b = (root / "in" / "b.eps").string();
    Write(a, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%DocumentNeededResources: file inner.tif\n");
    Write(b, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n");
    Layer* layer = doc->GetDefaultLayer();
    Place(a, layer);
    Place(b, layer);
    Place(a, layer);
    Layer* guides = nullptr;
    MList* layers = doc->GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* l = ObjectCast<Layer>(layers->At(i)); l && l->IsGuidesLayer())
            guides = l;
    if (guides)
        Place((root / "in" / "on-guides.eps").string(), guides);
    CollectLinkedFiles(list.get(), doc.get());
    EXPECT_EQ(Paths(), (std::vector<std::string>{a, b, (root / "in" / "inner.tif").string()}));
    // Copied: each file once, the run reports the included file it could
    // not find.
    FreeSpace(1u << 30);
    EXPECT_EQ(CopyCollectedFiles(list.get(), root / "out"), kCollectFailed);
    EXPECT_EQ(Read(root / "out" / "a.eps"), Read(a));
    EXPECT_EQ(Read(root / "out" / "b.eps"), Read(b));
    CollectLinkedFiles(list.get(), nullptr);
    EXPECT_EQ(Paths().size(), 3u);
}

}  // namespace iw::collect_output_test
