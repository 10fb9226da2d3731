// Files and documents as the user meets them: the recognition of a file's
// format from its first bytes and name, the file dialogs' titles, filters
// and results, New and Open with their limits and alerts, the document
// window of an opened native document, recent documents, tools and panels
// chosen by the application, path records and linked files, the IPTC
// envelope, and the export viewer started with an argument vector.
//
// The program runs on Qt's offscreen platform with the English language
// module; dialogs and alerts run for real and are answered from inside
// their runs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Object/StartUp.h"
#include "Core/Db/Command.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Framework/Alerts.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "tools/ToolMgr.h"
#include "Win/Panels/XformPanels.h"
#include "panel-library/kui32.h"
#include "tools/TransformTools.h"
#include "Win/Shell/AppServices.h"
#include "Win/Framework/TrackModifiers.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DocCommands.h"
#include "Core/Db/DocManAide.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Shell/ExternalViewer.h"
#include "Win/Shell/FileDialogHooks.h"
#include "import/FileRecognition.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/Shell/LibraryFiles.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Panels/LinksDialog.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MWindow.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/PreviewTrailer.h"
#include "Win/Shell/RecentDocuments.h"
#include "Win/Framework/DialogStandIns.h"
#include "import/ImageRdr.h"
#include "import/IPTCFormats.h"
#include "Core/Db/Writer.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/commondlg.h"
#include "platform/gfx.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/session.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "Win/Shell/DXFOptionsDialog.h"
#include "import/DXFRdr.h"
#include "support/DocumentBuilders.h"
#include "support/ImageFiles.h"

namespace filesdocs_test {

using namespace iw;
namespace fs = std::filesystem;

// Answers the alerts and file dialogs that open while it lives: every alert
// is recorded (its text) and confirmed; each file dialog takes the next
// answer (a name, a quoted list of names, or "" for Cancel), its title
// recorded. A dialog that refuses its answer is cancelled, and the test
// fails.
class UiDriver {
public:
    UiDriver() : state_(std::make_shared<State>()) {
        plat::testing::repeatUntil([s = state_] {
            if (s->stop)
                return true;
            // A window once answered is not answered again while it closes;
            // ids are reused, so the memory ends when it is gone.
            if (!GetOpenAlert())
                s->lastAlert = 0;
            if (!plat::testing::fileDialogFrame())
                s->lastDialog = 0;
            if (plat::WindowId alert = GetOpenAlert(); alert && alert != s->lastAlert) {
                s->lastAlert = alert;
                s->alerts.push_back(plat::dlgItemText(alert, kAlertTextItem));
                plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
                return false;
            }
            if (plat::WindowId dialog = plat::testing::fileDialogFrame(); dialog && dialog != s->lastDialog) {
                s->lastDialog = dialog;
                s->titles.push_back(plat::text(dialog));
                std::string answer = s->answers.empty() ? std::string() : s->answers.front();
                if (!s->answers.empty())
                    s->answers.pop_front();
                if (answer.empty()) {
                    plat::endDialog(dialog, 0);
                } else if (!plat::testing::acceptFileDialog(answer) || plat::testing::fileDialogFrame() == dialog) {
                    // Refused (no such file where the chooser looks): the
                    // chooser would wait for another answer, so it is
                    // cancelled and the test fails instead.
                    ADD_FAILURE() << "the file dialog \"" << s->titles.back() << "\" refused " << answer;
                    plat::endDialog(dialog, 0);
                }
            }
            return false;
        });
    }
    ~UiDriver() { state_->stop = true; }
    void Answer(std::string answer) { state_->answers.push_back(std::move(answer)); }
    const std::vector<std::string>& Alerts() const { return state_->alerts; }
    const std::vector<std::string>& Titles() const { return state_->titles; }

private:
    struct State {
        bool stop = false;
        plat::WindowId lastAlert = 0, lastDialog = 0;
        std::deque<std::string> answers;
        std::vector<std::string> alerts, titles;
    };
    std::shared_ptr<State> state_;
};

class FilesDocumentsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        cwd = fs::current_path();
        dir = apptest::MakeScratchSettings("iw-files");
        fs::create_directories(dir / "files");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
    }

    void TearDown() override {
        CloseAll();
        apptest::CloseApplication(started);
        fs::current_path(cwd);
        apptest::RemoveScratchSettings(dir);
    }

    void CloseAll() { apptest::CloseAllDocuments(app); }

    // A new document with changes, whose save question counts itself in
    // questionsAsked, ends the main loop and answers Cancel.
    DocMan* ChangedDocumentWithCountedQuestion() {
        aide->NewDocument();
        DocMan* doc = OnlyDocument();
        if (doc)
            doc->SetModified(true);
        questionsAsked = 0;
        SetSaveChangesQuestion([](DocMan*, Object*, bool) {
            ++questionsAsked;
            plat::postQuit(0);  // ends the main loop once the question is done
            return 0;           // Cancel: the program goes on
        });
        return doc;
    }
    static inline int32_t questionsAsked = 0;

    // A file of the given bytes in the files folder; its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / "files" / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // A native document with `extraLayers` layers added to the standard
    // ones, written by the writer registered for the type.
    std::string WriteDocument(const std::string& name, const char* type, int extraLayers) {
        testdoc::NativeDocument doc = testdoc::NewNativeDocument();
        IWDocHeader* header = doc.header;
        Block* block = doc.block;
        for (int i = 0; i < extraLayers; ++i) {
            OPtr<MString> layerName(NewMString("Extra " + std::to_string(i)));
            OPtr<Layer> layer(NewLayer(0, layerName.get()));
            block->GetLayerList()->Append(layer.get());
        }
        const fs::path path = dir / "files" / name;
        OPtr<IWFile> file = NewIWFile(path.string(), nullptr);
        MList* writers = WritersFor(AppKey(type));
        EXPECT_TRUE(writers && writers->Count() > 0) << type;
        WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey(type), header);
        return path.string();
    }

    int32_t DocCount() { return OpenDocumentCount(); }
    // The document manager of the one open document.
    DocMan* OnlyDocument() {
        auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
        auto* board = docs && docs->Count() == 1 ? dynamic_cast<BlackBoard*>(docs->At(0)) : nullptr;
        return board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
    }

    static int32_t LayersOf(DocMan* doc) {
        return doc && doc->AccessBlock() ? doc->AccessBlock()->GetLayerList()->Count() : -1;
    }

    // The document windows (class "MDOCUMENT") in the MDI client.
    std::vector<plat::WindowId> DocumentWindows() {
        std::vector<plat::WindowId> out;
        for (plat::WindowId w : plat::children(aide->GetMDIClient()))
            if (plat::className(w) == kDocumentWindowClass && plat::isVisible(w))
                out.push_back(w);
        return out;
    }

    fs::path dir, cwd;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
};

MName* Key(const char* text) {
    return MNameIntern(text);
}

// --- Recognition

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

TEST_F(FilesDocumentsTest, RecognitionByFirstBytesNameAndCachedKey) {
    const std::string text = "just some plain text, long enough for every offset we test";
    std::string emf(44, '\0');
    emf.replace(40, 4, " EMF");
    std::string jfif = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFIF" + std::string(40, '\0');
    std::string exif = Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 16}) + "Exif" + std::string(40, '\0');
    const std::string native = Bytes({0x1C, 0x01, 0, 0, 2, 0, 0, 4});
    struct Case {
        const char* name;
        std::string bytes;
        const char* cached;  // null: none
        MName* expected;
        MName* cache;  // the key kept in the file afterwards
    };
    const Case cases[] = {
        {"notes.txt", native, nullptr, Key("DataTypeIPTC"), Key("DataTypeIPTC")},
        {"defaults.it10", native, nullptr, Key("DataTypeIPTCTemplate"), Key("DataTypeIPTCTemplate")},
        {"plain.iw10", text, "DataTypeIPTC", Key("DataTypeIPTC"), Key("DataTypeIPTC")},
        {"plain.txt", text, "DataTypeIPTC", Key("DataTypeASCII"), Key("DataTypeASCII")},
        {"three.iw10", "abc", "DataTypeProvisional", Key("DataTypeProvisional"), Key("DataTypeProvisional")},
        {"empty.png", "", "DataTypeTIFF", Key("DataTypeTIFF"), Key("DataTypeTIFF")},
        {"empty.png", "", nullptr, Key("DataTypePNG"), Key("DataTypePNG")},
        {"picture.png", Bytes({'I', 'I', '*', 0, 8, 0, 0, 0}), nullptr, Key("DataTypeTIFF"), Key("DataTypeTIFF")},
        {"picture", Bytes({'M', 'M', 0, '*', 0, 0, 0, 8}), nullptr, Key("DataTypeTIFF"), Key("DataTypeTIFF")},
        {"a.kvx", "KVX4" + text, nullptr, Key("DataTypeKVX4"), Key("DataTypeKVX4")},
        {"a.kvx", "KVX3" + text, nullptr, Key("DataTypeKVX3"), Key("DataTypeKVX3")},
        {"a.kvx", "KVX2" + text, nullptr, Key("DataTypeInkwright7"), Key("DataTypeInkwright7")},
        {"a.kvx", "KVX1" + text, nullptr, Key("DataTypeInkwright5"), Key("DataTypeInkwright5")},
        {"layers", "ZORV" + text, nullptr, Key("DataTypeLRG"), Key("DataTypeLRG")},
        {"image.bin", Bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10}), nullptr, Key("DataTypePNG"), Key("DataTypePNG")},
        {"drawing.bin", Bytes({0xD7, 0xCD, 0xC6, 0x9A, 0, 0}) + text, nullptr, Key("DataTypeWMF"), Key("DataTypeWMF")},
        {"bits.bin", "DIBX" + text, nullptr, Key("DataTypeDIB"), Key("DataTypeDIB")},
        {"meta.bin", emf, nullptr, Key("DataTypeEMF"), Key("DataTypeEMF")},
        {"meta.emf", emf.substr(0, 43), nullptr, Key("DataTypeEMF"), Key("DataTypeEMF")},
        {"meta.bin", emf.substr(0, 43), nullptr, Key("DataTypeUnknown"), Key("DataTypeUnknown")},
        {"photo.bin", jfif, nullptr, Key("DataTypeJPEG"), Key("DataTypeJPEG")},
        {"photo.bin", exif, nullptr, Key("DataTypeUnknown"), Key("DataTypeUnknown")},
        {"photo.jpg", exif, nullptr, Key("DataTypeJPEG"), Key("DataTypeJPEG")},
        {"art.ai", text, "DataTypeIllustrator3", Key("DataTypeEPS"), Key("DataTypeIllustrator3")},
        {"art.ai", text, "DataTypeIllustrator88", Key("DataTypeEPS"), Key("DataTypeIllustrator88")},
        {"art.eps", text, "DataTypeEPSDocument", Key("DataTypeEPS"), Key("DataTypeEPSDocument")},
        {"art.eps", native, "DataTypeRTF", Key("DataTypeRTF"), Key("DataTypeRTF")},
        {"missing.tif", "", nullptr, Key("DataTypeTIFF"), Key("DataTypeTIFF")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + " #" + std::to_string(n);
        std::string path = (dir / "files" / ("case" + std::to_string(n++))).string();
        fs::create_directories(path);
        path += "/";
        path += c.name;
        if (std::string_view(c.name) != "missing.tif")
            std::ofstream(path, std::ios::binary) << c.bytes;
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        MName* cached = c.cached ? Key(c.cached) : nullptr;
        file->AccessDataType(&cached, false);
        EXPECT_EQ(aide->RecogniseDataType(file.get()), c.expected) << label;
        MName* kept = nullptr;
        file->AccessDataType(&kept, true);
        EXPECT_EQ(kept, c.cache) << label;
        EXPECT_EQ(AppOpenFile(file.get()), c.expected) << "the application's forwarder: " << label;
    }
    // Only file objects of the application are recognised.
    OPtr<MString> notAFile(NewMString("x"));
    try {
        aide->RecogniseDataType(notAFile.get());
        ADD_FAILURE() << "no internal check";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1);
    }
}

TEST_F(FilesDocumentsTest, RandomFilesNeverFailAndAlwaysGiveAKey) {
    std::mt19937 random(1234);
    for (int i = 0; i < 200; ++i) {
        std::string bytes(random() % 64, '\0');
        for (char& c : bytes)
            c = char(random() % 256);
        // Every tenth file starts like a format and then breaks off.
        static const char* kStarts[] = {"KVX", "II*", "\x1C\x01\x00", "\x89PN", "ZOR"};
        if (i % 10 == 0)
            bytes = std::string(kStarts[(i / 10) % 5], 3) + bytes.substr(0, random() % 4);
        const std::string path = Write("random" + std::to_string(i) + (i % 2 ? ".iw10" : ""), bytes);
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        MName* key = nullptr;
        ASSERT_NO_THROW(key = AppOpenFile(file.get())) << i;
        EXPECT_NE(key, nullptr) << i;
    }
}

// The fixtures were made by ImageMagick (PNG, TIFF both byte orders, JPEG)
// and from the metafile layouts (EMF, placeable WMF); file(1) names each
// independently. Each is recognised under its own name and under a name
// that says nothing (".bin"), where the bytes alone decide.
TEST_F(FilesDocumentsTest, RecognitionAgreesWithFileOnImageFixtures) {
    const char* root = std::getenv("IW_TEST_DATA");
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* fixture;
        const char* fileSays;  // the start of file(1)'s brief answer
        const char* key;
    };
    const Case cases[] = {
        {"fixture.png", "PNG image data", "DataTypePNG"},
        {"fixture.tif", "TIFF image data, little-endian", "DataTypeTIFF"},
        {"fixture-msb.tif", "TIFF image data, big-endian", "DataTypeTIFF"},
        {"fixture.jpg", "JPEG image data, JFIF", "DataTypeJPEG"},
        {"fixture.emf", "Windows Enhanced Metafile", "DataTypeEMF"},
        {"fixture.wmf", "Windows metafile", "DataTypeWMF"},
    };
    for (const Case& c : cases) {
        const fs::path source = fs::path(root) / "recognition" / c.fixture;
        ASSERT_TRUE(fs::exists(source)) << source;
        std::string said;
        if (FILE* p = ::popen(("file -b '" + source.string() + "'").c_str(), "r")) {
            char buf[256];
            while (size_t n = std::fread(buf, 1, sizeof buf, p))
                said.append(buf, n);
            ::pclose(p);
        }
        EXPECT_EQ(said.rfind(c.fileSays, 0), 0u) << c.fixture << ": file(1) says " << said;
        const std::string bytes = *plat::readFile(source.string());
        for (const std::string& name : {std::string(c.fixture), std::string(c.fixture) + ".bin"}) {
            const std::string path = Write(name, bytes);
            OPtr<IWFile> file = NewIWFile(path, nullptr);
            EXPECT_EQ(aide->RecogniseDataType(file.get()), Key(c.key)) << name;
        }
    }
}

TEST_F(FilesDocumentsTest, FiltersAndExtensionsNameTheRegisteredTypes) {
    std::string filter, extensions;
    BuildFileTypeFilter(4, &filter, &extensions);
    // Sorted by description in byte order, all files last.
    EXPECT_EQ(filter.rfind("AutoCAD DXF (*.dxf)|*.dxf|", 0), 0u) << filter;
    EXPECT_NE(filter.find("|Inkwright 10 document (*.iw10)|*.iw10|Inkwright 10 template (*.it10)|*.it10|"),
              std::string::npos);
    EXPECT_NE(filter.find("|*.tif;*.tiff|"), std::string::npos);
    EXPECT_EQ(filter.substr(filter.size() - 20), "All Files (*.*)|*.*|");
    int32_t native = -1;
    for (int32_t i = 0; DataTypeForFilterIndex(i, nullptr); ++i)
        if (DataTypeForFilterIndex(i, nullptr) == Key("DataTypeIPTC"))
            native = i;
    ASSERT_GE(native, 0);
    Object* reader = nullptr;
    EXPECT_EQ(DataTypeForFilterIndex(native, &reader), Key("DataTypeIPTC"));
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reader->GetClassName(), "IPTCReader");
    EXPECT_EQ(DataTypeForFilterIndex(9999, &reader), nullptr);
    EXPECT_EQ(reader, nullptr);
    BuildFileTypeFilter(2, &filter, &extensions);
    EXPECT_EQ(filter.find("All Files"), std::string::npos) << "writers have no catch-all entry";
    // Extensions: case ignored, the first eight characters of "*.ext;".
    EXPECT_EQ(DataTypeFromExtension("LOGO.TIF"), Key("DataTypeTIFF"));
    EXPECT_EQ(DataTypeFromExtension("logo.tiff"), Key("DataTypeTIFF"));
    EXPECT_EQ(DataTypeFromExtension("a.b.iw10"), Key("DataTypeIPTC"));
    EXPECT_EQ(DataTypeFromExtension("noextension"), Key("DataTypeUnknown"));
    EXPECT_EQ(DataTypeFromExtension("x.zzz"), Key("DataTypeUnknown"));
    EXPECT_EQ(DataTypeForExtensionPattern("*.tiffany;"), nullptr);
    EXPECT_EQ(DataTypeForExtensionPattern("*.TIF;"), Key("DataTypeTIFF"));
}

// The data types of the last built filter, in its order.
std::vector<MName*> LastFilterTypes() {
    std::vector<MName*> out;
    for (int32_t i = 0; MName* key = DataTypeForFilterIndex(i, nullptr); ++i)
        out.push_back(key);
    return out;
}

// A writer of a format that writes: a few bytes, so that a test sees which
// writer ran.
class WritingWriter : public Writer {
public:
    void Write(MName*, MStream* stream, Object*, Object*, MFile*) override {
        const char bytes[] = "written";
        stream->WriteBytes(int32_t(sizeof bytes - 1), bytes);
    }
};

TEST_F(FilesDocumentsTest, SaveAsOffersTheDocumentsOwnFormatsAndExportTheOthers) {
    // Save As: the native document and template, and for a document of one
    // page the EPS that carries it once an EPS writer writes; sorted by
    // display text. The EPS writer registered at start-up is a stand-in, so
    // it is not offered, not even for one page.
    OPtr<Writer> eps(new WritingWriter);
    eps->Init(classid::kWriter);
    struct Case {
        const char* label;
        bool epsOption;
        bool epsWriterBuilt;
        const char* filter;
        std::vector<const char*> types;
    };
    const Case cases[] = {
        {"one page, EPS writer", true, true,
         "EPS with the document (*.eps)|*.eps|Inkwright 10 document (*.iw10)|*.iw10|"
         "Inkwright 10 template (*.it10)|*.it10|",
         {"DataTypeEPS", "DataTypeIPTC", "DataTypeIPTCTemplate"}},
        // The EPS writer is built: offered whether or not another joins it.
        {"one page, the program's EPS writer", true, false,
         "EPS with the document (*.eps)|*.eps|Inkwright 10 document (*.iw10)|*.iw10|"
         "Inkwright 10 template (*.it10)|*.it10|",
         {"DataTypeEPS", "DataTypeIPTC", "DataTypeIPTCTemplate"}},
        {"several pages", false, true, "Inkwright 10 document (*.iw10)|*.iw10|Inkwright 10 template (*.it10)|*.it10|",
         {"DataTypeIPTC", "DataTypeIPTCTemplate"}},
    };
    for (const Case& c : cases) {
        if (c.epsWriterBuilt)
            WritersFor(Key("DataTypeEPS"))->Append(eps.get());
        std::string filter, extensions;
        BuildFileTypeFilter(2, &filter, &extensions, c.epsOption);
        if (c.epsWriterBuilt)
            WritersFor(Key("DataTypeEPS"))->RemoveAt(WritersFor(Key("DataTypeEPS"))->Count() - 1);
        EXPECT_EQ(filter, c.filter) << c.label;
        std::vector<MName*> want;
        for (const char* type : c.types)
            want.push_back(Key(type));
        EXPECT_EQ(LastFilterTypes(), want) << c.label;
        Object* writer = nullptr;
        const int32_t nativeAt = int32_t(want.size()) - 2;
        EXPECT_EQ(DataTypeForFilterIndex(nativeAt, &writer), Key("DataTypeIPTC")) << c.label;
        EXPECT_NE(dynamic_cast<Writer*>(writer), nullptr) << c.label;
    }
    // Export: every other type whose writer writes, older document versions
    // and the EPS types among them, each with its first pattern only, sorted
    // by display text in byte order. The stand-in of the plain metafile is
    // not offered.
    const std::string epsTypes = "EPS with the document (*.eps)|*.eps|Encapsulated PostScript (*.eps)|*.eps|";
    const std::string writable =
        epsTypes +
        "Enhanced metafile (*.emf)|*.emf|GIF image (*.gif)|*.gif|Illustrator 1.1 (*.ai)|*.ai|Illustrator 3 (*.ai)|*.ai|"
        "Illustrator 5 (*.ai)|*.ai|Illustrator 7 (*.ai)|*.ai|Illustrator 88 (*.ai)|*.ai|"
        "Illustrator export (*.ai)|*.ai|Inkwright 5 document (*.iw5)|*.iw5|Inkwright 7 document (*.iw7)|*.iw7|"
        "Inkwright 8 document (*.iw8)|*.iw8|Inkwright 9 document (*.iw9)|*.iw9|PNG image (*.png)|*.png|"
        "Photoshop 3 paths (*.ai)|*.ai|"
        "Photoshop document (*.psd)|*.psd|Plain text (*.txt)|*.txt|Prepress report (RTF) (*.rtf)|*.rtf|"
        "Rich text (*.rtf)|*.rtf|";
    std::string filter, extensions;
    BuildFileTypeFilter(3, &filter, &extensions);
    EXPECT_EQ(filter, writable);
    const std::vector<MName*> writableTypes = {
        DataTypeItem(kDataTypeEMF),    Key("DataTypeGIF"),           Key("DataTypeIllustrator11"), Key("DataTypeIllustrator3E"),
        Key("DataTypeIllustrator5"),   Key("DataTypeIllustrator7"),  Key("DataTypeIllustrator88"),
        DataTypeItem(15),              Key("DataTypeInkwright5"),    Key("DataTypeInkwright7"),
        Key("DataTypeKVX3"),           Key("DataTypeKVX4"),          Key("DataTypePNG"),
        Key("DataTypePhotoshop3"),
        Key("DataTypePhotoshop5"),     Key("DataTypeASCII"),      Key("DataTypeScitexRTF"),
        Key("DataTypeRTF")};
    const std::vector<MName*> types = LastFilterTypes();
    ASSERT_EQ(types.size(), writableTypes.size() + 2);
    EXPECT_EQ(std::vector<MName*>(types.begin() + 2, types.end()), writableTypes);
    // No other purpose builds a list.
    BuildFileTypeFilter(5, &filter, &extensions);
    EXPECT_EQ(filter, "");
    EXPECT_EQ(DataTypeForFilterIndex(0, nullptr), nullptr);
}

// The oracle of the lists: every registered writer is asked to write a
// document. The Save As and Export lists together offer exactly the types
// one of whose writers writes bytes without an error; the Open list offers
// exactly the types one of whose readers is not a stand-in that answers no
// document for any file.
TEST_F(FilesDocumentsTest, TheFileDialogsOfferExactlyTheFormatsThatWork) {
    testdoc::NativeDocument doc = testdoc::NewNativeDocument();
    std::set<MName*> writes;
    MDict* writers = RegisteredWriters();
    for (int32_t i = 0; i < writers->Count(); ++i) {
        Object *keyObject = nullptr, *listObject = nullptr;
        writers->GetAt(i, &keyObject, &listObject);
        auto* key = dynamic_cast<MName*>(keyObject);
        auto* list = dynamic_cast<MList*>(listObject);
        for (int32_t j = 0; key && list && j < list->Count(); ++j) {
            const fs::path path = dir / "files" / ("probe" + std::to_string(i) + "-" + std::to_string(j));
            OPtr<IWFile> target = NewIWFile(path.string(), nullptr);
            try {
                OPtr<MFileStream> stream(NewFileStream(target.get()));
                stream->Open(kStreamWrite);
                dynamic_cast<Writer*>(list->At(j))->Write(key, stream.get(), doc.header, nullptr, target.get());
                stream->Close();
                if (fs::exists(path) && fs::file_size(path) > 0)
                    writes.insert(key);
            } catch (const ExceptionRec&) {
            }
        }
    }
    std::set<MName*> offered;
    for (int32_t mode : {2, 3}) {
        std::string filter, extensions;
        BuildFileTypeFilter(mode, &filter, &extensions, true);
        for (MName* key : LastFilterTypes())
            offered.insert(key);
    }
    // The types the name table knows and no dialog would name anyway (the
    // clipboard type) are left out of the comparison.
    std::set<MName*> named;
    for (const struct DataTypeName& entry : GetDataTypeNameTable())
        if (entry.key != Key("DataTypeAICB"))
            named.insert(entry.key);
    std::set<MName*> want;
    for (MName* key : writes)
        if (named.count(key))
            want.insert(key);
    // Plain text writes an empty file for a document without text, as it
    // should; its writer is built.
    want.insert(Key("DataTypeASCII"));
    // The Photoshop writer needs artwork to rasterise (this header has
    // none); PSDWriterTest writes it.
    want.insert(Key("DataTypePhotoshop5"));
    // The GIF translator that ships pulls its pixels through the writer
    // feeder, which renders a document's artwork (this header has none to
    // draw: the feed fails); VobReadWriteTest exports a page as GIF.
    want.insert(Key("DataTypeGIF"));
    // So does the PNG translator; ShippedPngTranslatorTest exports pages.
    want.insert(Key("DataTypePNG"));
    // The EPS writers print the open document that owns the header (this
    // header has none: they write nothing); EPSWritersTest writes them.
    for (const char* printed : {"DataTypeEPS", "DataTypeEPSDocument", "DataTypeQuarkEPS", "DataTypeDCS"}) {
        if (offered.erase(Key(printed)))
            want.erase(Key(printed));
    }
    EXPECT_EQ(offered, want);
    EXPECT_TRUE(offered.count(Key("DataTypeIPTC")));
    // Open: the native generations, EPS (its placing reader), the raster
    // images (LRG among them), RTF, plain text, enhanced metafiles, DXF,
    // CorelDRAW and all files; not plain metafiles or Micrografx drawings,
    // whose readers are stand-ins.
    std::string filter, extensions;
    BuildFileTypeFilter(4, &filter, &extensions);
    // In the order of their descriptions: AutoCAD DXF, CorelDRAW drawing,
    // Device-independent bitmap, Encapsulated PostScript, Enhanced
    // metafile, GIF image (the translator that ships), Inkwright 10 document and template, Inkwright 5, 7, 8, 9,
    // Layered raster image, PNG image, Plain text, Rich text, TIFF image, Windows bitmap.
    EXPECT_EQ(LastFilterTypes(),
              (std::vector<MName*>{DataTypeItem(8), DataTypeItem(19), DataTypeItem(kDataTypeDIB), Key("DataTypeEPS"),
                                   DataTypeItem(kDataTypeEMF), Key("DataTypeGIF"), Key("DataTypeIPTC"), Key("DataTypeIPTCTemplate"),
                                   Key("DataTypeInkwright5"), Key("DataTypeInkwright7"), Key("DataTypeKVX3"),
                                   Key("DataTypeKVX4"), Key("DataTypeLRG"), Key("DataTypePNG"), Key("DataTypeASCII"),
                                   Key("DataTypeRTF"), Key("DataTypeTIFF"), DataTypeItem(kDataTypeBitmap),
                                   DataTypeItem(kDataTypeAnyContent)}))
        << filter;
    for (int32_t i = 0; i + 1 < int32_t(LastFilterTypes().size()); ++i) {
        Object* reader = nullptr;
        DataTypeForFilterIndex(i, &reader);
        ASSERT_NE(dynamic_cast<Reader*>(reader), nullptr) << i;
        EXPECT_TRUE(dynamic_cast<Reader*>(reader)->IsFormatBuilt()) << reader->GetClassName();
    }
}

// Change Link offers the types a placed graphic can hold: all of them at
// once, all files, then each type in byte order of its display text. The
// chooser opens on entry 3 (counted from 1), the first single type.
TEST_F(FilesDocumentsTest, ChangeLinkOffersThePlaceableTypes) {
    std::string filter, extensions;
    BuildFileTypeFilter(8, &filter, &extensions);
    const std::string singles =
        "Encapsulated PostScript (*.eps;*.ai;*.ps)|*.eps;*.ai;*.ps|Layered raster image (*.lrg)|*.lrg|"
        "PNG image (*.png)|*.png|TIFF image (*.tif;*.tiff)|*.tif;*.tiff|Windows bitmap (*.bmp)|*.bmp|";
    const std::string all = "*.eps;*.ai;*.ps;*.lrg;*.png;*.tif;*.tiff;*.bmp";
    EXPECT_EQ(filter, "All placeable graphics (*.eps;*.ai;*.ps,*.lrg,*.png,*.tif;*.tiff,*.bmp)|" + all +
                          "|All Files (*.*)|*.*|" + singles);
    EXPECT_EQ(extensions, all);
    const std::vector<MName*> want = {DataTypeItem(kDataTypeAnyContent), DataTypeItem(kDataTypeAnyContent),
                                      Key("DataTypeEPS"), Key("DataTypeLRG"), Key("DataTypePNG"),
                                      Key("DataTypeTIFF"), DataTypeItem(kDataTypeBitmap)};
    EXPECT_EQ(LastFilterTypes(), want);
    Object* reader = nullptr;
    EXPECT_EQ(DataTypeForFilterIndex(2, &reader), Key("DataTypeEPS"));
    EXPECT_EQ(reader, nullptr) << "placing names types, not readers";
    // The dialog's form: each text NUL-ended, the list ended by an empty one.
    std::string expected;
    for (size_t at = 0; at < filter.size();) {
        const size_t bar = filter.find('|', at);
        expected += filter.substr(at, bar - at) + '\0';
        at = bar + 1;
    }
    expected += '\0';
    EXPECT_EQ(ChangeLinkFileFilter(), expected);
}

// --- Dialogs

// Only File > Import asks for files to import: the commands of services
// not built yet (Preferences, Keyboard Shortcuts, Customize, the panels and
// the print area) go unhandled without a dialog; Window > Object (288)
// opens the object inspector, a panel, without a dialog either.
TEST_F(FilesDocumentsTest, CommandsOfUnbuiltServicesOpenNoImportChooser) {
    UiDriver ui;
    // Window > Object is built: it shows the object inspector.
    EXPECT_TRUE(aide->DoCommand(288, nullptr, false, 1));
    // (578, 595 and 596 open the customisation sheet, a dialog of its own.)
    // Window > Styles is built: it shows the styles panel.
    EXPECT_TRUE(aide->DoCommand(322, nullptr, false, 1));
    EXPECT_NE(app->FindPanel(383), nullptr);
    // Window > Tints is built: it shows the tints panel, no chooser.
    EXPECT_TRUE(aide->DoCommand(334, nullptr, false, 1));
    EXPECT_NE(app->FindPanel(423), nullptr);
    // Window > Find Text is built: it shows the find panel, no chooser.
    EXPECT_TRUE(aide->DoCommand(503, nullptr, false, 1));
    EXPECT_NE(app->FindPanel(370), nullptr);
    // Window > Align is built: it shows the align panel, no chooser.
    EXPECT_TRUE(aide->DoCommand(269, nullptr, false, 1));
    EXPECT_NE(app->FindPanel(24), nullptr);
    // Window > Find is built: it shows the find and replace graphics panel.
    EXPECT_TRUE(aide->DoCommand(533, nullptr, false, 1));
    EXPECT_NE(app->FindPanel(150), nullptr);
    // Window > Spelling is built: it shows the spelling panel, no chooser.
    EXPECT_TRUE(aide->DoCommand(323, nullptr, false, 1));
    EXPECT_NE(app->FindPanel(378), nullptr);
    // Window > Transform is built: it shows the transform panel, no chooser.
    EXPECT_TRUE(aide->DoCommand(338, nullptr, false, 1));
    auto* xform = dynamic_cast<XformSwitch*>(app->FindPanel(453));
    ASSERT_NE(xform, nullptr);
    ASSERT_NE(xform->GetSwitchPanel(), nullptr);
    EXPECT_TRUE(plat::isVisible(xform->GetSwitchPanel()->GetHandle()));
    EXPECT_TRUE(ui.Titles().empty()) << ui.Titles().size() << " dialogs, the first " << ui.Titles().front();
    EXPECT_TRUE(ui.Alerts().empty());
}

TEST_F(FilesDocumentsTest, LocatePreselectsTheFirstMatchingFilterAndNamesTheFile) {
    const std::string filter = "Inkwright (*.iw10)|*.iw10|Pictures|*.png;*.tif|TIFF|*.TIF;*.tiff|Again|*.tif|";
    OpenDialogSetup setup = PrepareOpenDialog(kDialogLocate, filter, "logo.tif");
    EXPECT_EQ(setup.filterIndex, 3) << "the first whose pattern begins with *.tif";
    EXPECT_EQ(setup.title, "Locate : logo.tif");
    EXPECT_EQ(setup.name, "Locate");
    setup = PrepareOpenDialog(kDialogOpen, filter, "logo.tif");
    EXPECT_EQ(setup.filterIndex, 0);
    EXPECT_EQ(setup.title, "Open");
    EXPECT_EQ(PrepareOpenDialog(kDialogImport, filter, "").name, "Import");
    setup = PrepareOpenDialog(kDialogLocate, filter, std::string(400, 'n') + ".tif");
    EXPECT_EQ(setup.title.size(), 259u) << "the title is cut";
    EXPECT_EQ(PrepareOpenDialog(kDialogLocate, filter, "noextension").filterIndex, 0);
}

TEST_F(FilesDocumentsTest, ThreeFilesOfOneFolderGiveThreeFilesOfTheFiltersType) {
    for (const char* n : {"a.tif", "b.tif", "c.tif"})
        Write(n, "II*" + std::string(1, '\0'));
    std::string filter, extensions;
    BuildFileTypeFilter(4, &filter, &extensions);
    // The TIFF entry chosen first: the Locate preselection does it.
    UiDriver ui;
    ui.Answer("\"a.tif\" \"b.tif\" \"c.tif\"");
    // The chooser starts in the user's documents folder.
    std::ofstream(dir / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << (dir / "files").string() << "\"\n";
    OPtr<MList> files = RunOpenFileDialog(classid::kIWFile, true, false, kDialogLocate, filter, "",
                                          (dir / "files" / "x.tif").string());
    ASSERT_TRUE(files);
    ASSERT_EQ(files->Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        auto* file = dynamic_cast<IWFile*>(files->At(i));
        ASSERT_NE(file, nullptr);
        MName* key = nullptr;
        file->AccessDataType(&key, true);
        EXPECT_EQ(key, Key("DataTypeTIFF")) << i;
        std::string path;
        file->GetPath(path);
        EXPECT_EQ(path, (dir / "files" / std::string(1, char('a' + i))).string() + ".tif");
    }
    ASSERT_EQ(ui.Titles().size(), 1u);
    EXPECT_EQ(ui.Titles()[0].rfind("Locate : ", 0), 0u);
    EXPECT_EQ(GetLastFileFolder(), (dir / "files").string() + "/");
}

// A Locate chooser after a cancelled Import chooser opens where the first
// did, in the home folder, when the Documents folder both would start in
// does not exist; never in the folder the program was started from. A
// chooser that looked elsewhere would refuse the names.
TEST_F(FilesDocumentsTest, ALocateAfterACancelledImportStartsInTheHomeFolderWithoutDocuments) {
    std::ofstream(dir / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << (dir / "no documents").string() << "\"\n";
    ASSERT_EQ(plat::folder(plat::Folder::Documents), dir / "no documents");
    for (const char* n : {"a.tif", "b.tif"})
        Write(n, "II*" + std::string(1, '\0'));
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (dir / "files").c_str(), 1);
    fs::create_directories(dir / "started");
    fs::current_path(dir / "started");
    std::string filter, extensions;
    BuildFileTypeFilter(4, &filter, &extensions);
    UiDriver ui;
    ui.Answer("");
    ui.Answer("\"a.tif\" \"b.tif\"");
    EXPECT_TRUE(aide->DoCommand(302, nullptr, false, 1));
    OPtr<MList> files = RunOpenFileDialog(classid::kIWFile, true, false, kDialogLocate, filter, "", "x.tif");
    ::setenv("HOME", savedHome.c_str(), 1);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Count(), 2);
    EXPECT_EQ(ui.Titles().size(), 2u);
}

// The driver's own check: an answer the chooser refuses ends the run and
// fails the test.
TEST_F(FilesDocumentsTest, AnAnswerTheChooserRefusesFailsTheTest) {
    std::string filter, extensions;
    BuildFileTypeFilter(4, &filter, &extensions);
    fs::current_path(dir / "files");
    UiDriver ui;
    ui.Answer("nowhere.tif");
    OPtr<MList> files;
    EXPECT_NONFATAL_FAILURE(files = RunOpenFileDialog(classid::kIWFile, false, false, kDialogLocate, filter, "",
                                                      "nowhere.tif"),
                            "refused nowhere.tif");
    EXPECT_FALSE(files);
}

TEST_F(FilesDocumentsTest, ExportRangeIsOrderedAndClampedToThePages) {
    struct Case {
        int16_t first, last, lowest, highest, wantFirst, wantLast;
    };
    const Case cases[] = {
        {9, 3, 1, 12, 3, 9}, {3, 9, 1, 5, 3, 5}, {9, 3, 1, 5, 3, 5}, {0, -4, 1, 5, 1, 1},
        {2, 2, 3, 5, 3, 2},  {7, 7, 1, 7, 7, 7},
    };
    for (const Case& c : cases) {
        ExportOptions options;
        options.firstPage = c.first, options.lastPage = c.last;
        options.lowestPage = c.lowest, options.highestPage = c.highest;
        NormalizeExportRange(options);
        EXPECT_EQ(options.firstPage, c.wantFirst) << c.first << ".." << c.last;
        EXPECT_EQ(options.lastPage, c.wantLast) << c.first << ".." << c.last;
    }
}

// --- The panels below the file chooser

// Runs step once on the file dialog's panel (the child holding the item)
// when the dialog shows; step ends the dialog itself.
void OnFilePanel(uint32_t item, std::function<void(plat::WindowId frame, plat::WindowId panel)> step) {
    auto done = std::make_shared<bool>(false);
    plat::testing::repeatUntil([=] {
        if (*done)
            return true;
        plat::WindowId frame = plat::testing::fileDialogFrame();
        if (!frame)
            return false;
        for (plat::WindowId child : plat::children(frame))
            if (plat::dlgItem(child, item)) {
                *done = true;
                step(frame, child);
                return true;
            }
        return false;
    });
}

// A writer of several pages with format options that takes selections;
// it counts its option calls.
class PagesWriter : public Writer {
public:
    int32_t GetFlags(MName*) override { return 3; }
    int32_t CanHandleDataType(MList*, Object*) override { return 1; }
    void DataHook(Object* data) override {
        ++optionCalls;
        if (auto* text = dynamic_cast<MString*>(data))
            optionName = text->GetText();
    }
    int32_t optionCalls = 0;
    std::string optionName;
};

bool Shown(plat::WindowId panel, uint32_t id) { return plat::isVisible(plat::dlgItem(panel, id)); }
bool Enabled(plat::WindowId panel, uint32_t id) { return plat::isEnabled(plat::dlgItem(panel, id)); }
void Click(plat::WindowId panel, uint32_t id) {
    plat::send(panel, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED),
               intptr_t(plat::dlgItem(panel, id)));
}

TEST_F(FilesDocumentsTest, ExportPanelOrdersTheRangeAndFollowsTheWriter) {
    // The writer stands in the RTF entry (the EPS entry has its own options
    // dialog), registered before the filter is built: the RTF type is
    // offered only with a writer that writes. The older document version's
    // writer is a plain one-page writer.
    OPtr<PagesWriter> writer(new PagesWriter);
    writer->Init(classid::kWriter);
    WritersFor(Key("DataTypeRTF"))->Prepend(writer.get());
    std::string filter, extensions;
    BuildFileTypeFilter(3, &filter, &extensions);
    int32_t eps = -1, native = -1;
    for (int32_t i = 0; i < 64 && (eps < 0 || native < 0); ++i) {
        if (DataTypeForFilterIndex(i, nullptr) == Key("DataTypeRTF"))
            eps = i;
        if (DataTypeForFilterIndex(i, nullptr) == Key("DataTypeKVX4"))
            native = i;
    }
    ASSERT_GE(eps, 0);
    ASSERT_GE(native, 0);
    fs::current_path(dir / "files");
    struct Case {
        int16_t highest;
        const char *first, *last;
        int16_t wantFirst, wantLast;
    };
    const Case cases[] = {{12, "9", "3", 3, 9}, {5, "9", "3", 3, 5}, {5, "0", "-2", 1, 1}};
    for (const Case& c : cases) {
        ExportOptions options;
        options.lowestPage = 1, options.highestPage = c.highest, options.lastPage = c.highest;
        options.multiPageWanted = true;
        struct Seen {
            bool nativeRange = true, nativeOptions = true, allChecked = false, preview = true;
            bool rangeAfterAll = true, rangeAfterChoice = false, selection = false, viewerName = true;
            std::string first, last, typedFirst, typedLast;
        } seen;
        OnFilePanel(kExportFirstPageItem, [&](plat::WindowId, plat::WindowId panel) {
            // A native writer: one page, no options.
            ASSERT_TRUE(plat::testing::selectFileDialogFilter(native));
            seen.nativeRange = Enabled(panel, kExportRangeItem);
            seen.nativeOptions = Enabled(panel, kFormatOptionsItem);
            // The pages writer: the range radio and options are offered.
            ASSERT_TRUE(plat::testing::selectFileDialogFilter(eps));
            seen.allChecked = plat::isDlgButtonChecked(panel, kExportAllPagesItem) == plat::BST_CHECKED;
            seen.preview = Shown(panel, kPreviewPaneItem);
            seen.first = plat::dlgItemText(panel, kExportFirstPageItem);
            seen.last = plat::dlgItemText(panel, kExportLastPageItem);
            seen.rangeAfterAll = Enabled(panel, kExportFirstPageItem);
            seen.selection = Enabled(panel, kExportSelectionItem);
            seen.viewerName = Enabled(panel, kExportViewerNameItem);
            Click(panel, kFormatOptionsItem);
            plat::checkRadioButton(panel, kExportAllPagesItem, kExportRangeItem, kExportRangeItem);
            Click(panel, kExportRangeItem);
            seen.rangeAfterChoice = Enabled(panel, kExportFirstPageItem) && Enabled(panel, kExportLastPageItem);
            plat::setDlgItemText(panel, kExportFirstPageItem, c.first);
            plat::setDlgItemText(panel, kExportLastPageItem, c.last);
            seen.typedFirst = plat::dlgItemText(panel, kExportFirstPageItem);
            seen.typedLast = plat::dlgItemText(panel, kExportLastPageItem);
            plat::testing::acceptFileDialog("exported.rtf");
        });
        std::string name = "drawing";
        OPtr<IWFile> file = RunSaveFileDialog(nullptr, &name, kDialogExport, filter, &options);
        ASSERT_TRUE(file) << c.first << ".." << c.last;
        EXPECT_FALSE(seen.nativeRange) << "one page only";
        EXPECT_FALSE(seen.nativeOptions);
        EXPECT_TRUE(seen.allChecked);
        EXPECT_FALSE(seen.preview) << "the Open panel's pane is hidden";
        EXPECT_EQ(seen.first, "1");
        EXPECT_EQ(seen.last, std::to_string(c.highest));
        EXPECT_FALSE(seen.rangeAfterAll) << "the range items wait for their radio";
        EXPECT_TRUE(seen.rangeAfterChoice);
        EXPECT_FALSE(seen.selection) << "no document, no selection";
        EXPECT_FALSE(seen.viewerName) << "the viewer is off";
        EXPECT_EQ(seen.typedFirst, std::to_string(c.wantFirst)) << "written back as typed";
        EXPECT_EQ(seen.typedLast, std::to_string(c.wantLast));
        EXPECT_FALSE(options.allPages);
        EXPECT_EQ(options.firstPage, c.wantFirst);
        EXPECT_EQ(options.lastPage, c.wantLast);
        EXPECT_TRUE(options.multiPageExport);
        EXPECT_FALSE(options.selectionOnly);
        EXPECT_FALSE(options.openInViewer);
        MName* key = nullptr;
        file->AccessDataType(&key, true);
        EXPECT_EQ(key, Key("DataTypeRTF"));
        EXPECT_TRUE(GetExportViewerState().launchPending) << "accepted: the viewer step follows";
        EXPECT_EQ(GetExportViewerState().writerPrefix, "DataTypeRTF");
    }
    EXPECT_EQ(writer->optionCalls, 3) << "the options button reached the writer";
    EXPECT_EQ(writer->optionName.find_first_of("*?"), std::string::npos) << "never a pattern";
    // All pages left chosen: the whole document.
    ExportOptions options;
    options.lowestPage = 1, options.highestPage = 7, options.lastPage = 7, options.multiPageWanted = true;
    OnFilePanel(kExportFirstPageItem, [&](plat::WindowId, plat::WindowId) {
        plat::testing::selectFileDialogFilter(eps);
        plat::testing::acceptFileDialog("whole.rtf");
    });
    std::string name = "whole";
    ASSERT_TRUE(RunSaveFileDialog(nullptr, &name, kDialogExport, filter, &options));
    EXPECT_TRUE(options.allPages);
    EXPECT_EQ(options.firstPage, 1);
    EXPECT_EQ(options.lastPage, 7);
    WritersFor(Key("DataTypeRTF"))->RemoveAt(0);
}

TEST_F(FilesDocumentsTest, FormatOptionsDialogsStoreTheirPreferencesOnOkOnly) {
    // Runs the dialog; answer sees it and ends it.
    auto run = [](const std::function<intptr_t()>& start, const std::function<void(plat::WindowId)>& answer) {
        auto done = std::make_shared<bool>(false);
        plat::testing::repeatUntil([=] {
            plat::WindowId w = plat::activeWindow();
            if (*done || !w || !plat::dlgItem(w, 105))
                return *done;
            *done = true;
            answer(w);
            return true;
        });
        return start();
    };
    auto combo = [](plat::WindowId w) {
        return plat::send(plat::dlgItem(w, 105), plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
    };
    SetPrefByName("EmbedDocInEps", "No");
    SetPrefByName("IncludeEPSFonts", "Yes");
    SetPrefByName("EPSColorConversionType", "2");
    struct Seen {
        bool embed = true, fonts = false, embedEnabled = false;
        intptr_t conversion = -1, count = 0;
    } seen;
    EXPECT_EQ(run([&] { return RunEPSOptionsDialog(frame, Key("DataTypeEPS")); },
                  [&](plat::WindowId w) {
                      seen.embed = plat::isDlgButtonChecked(w, 103) == plat::BST_CHECKED;
                      seen.fonts = plat::isDlgButtonChecked(w, 104) == plat::BST_CHECKED;
                      seen.embedEnabled = plat::isEnabled(plat::dlgItem(w, 103));
                      seen.conversion = combo(w);
                      seen.count = plat::send(plat::dlgItem(w, 105), plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
                      plat::checkDlgButton(w, 103, plat::BST_CHECKED);
                      plat::send(plat::dlgItem(w, 105), plat::Ev::Control, plat::CB_SETCURSEL, 1, 0);
                      plat::send(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                  }),
              plat::IDOK);
    EXPECT_FALSE(seen.embed);
    EXPECT_TRUE(seen.fonts);
    EXPECT_TRUE(seen.embedEnabled);
    EXPECT_EQ(seen.conversion, 2);
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(GetPrefValue("EmbedDocInEps")->GetText(), "Yes");
    EXPECT_EQ(GetPrefValue("IncludeEPSFonts")->GetText(), "Yes");
    EXPECT_EQ(GetPrefValue("EPSColorConversionType")->GetText(), "1");
    // QuarkXPress EPS: the document is always included; Cancel stores nothing.
    SetPrefByName("EmbedDocInEps", "No");
    EXPECT_EQ(run([&] { return RunEPSOptionsDialog(frame, Key("DataTypeQuarkEPS")); },
                  [&](plat::WindowId w) {
                      seen.embed = plat::isDlgButtonChecked(w, 103) == plat::BST_CHECKED;
                      seen.embedEnabled = plat::isEnabled(plat::dlgItem(w, 103));
                      plat::checkDlgButton(w, 104, plat::BST_UNCHECKED);
                      plat::send(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
                  }),
              plat::IDCANCEL);
    EXPECT_TRUE(seen.embed);
    EXPECT_FALSE(seen.embedEnabled);
    EXPECT_EQ(GetPrefValue("EmbedDocInEps")->GetText(), "No");
    EXPECT_EQ(GetPrefValue("IncludeEPSFonts")->GetText(), "Yes");
    // Illustrator 7: the conversion alone.
    SetPrefByName("Ill7ColorConversionType", "1");
    EXPECT_EQ(run([&] { return RunIllustratorOptionsDialog(frame); },
                  [&](plat::WindowId w) {
                      seen.conversion = combo(w);
                      plat::send(plat::dlgItem(w, 105), plat::Ev::Control, plat::CB_SETCURSEL, 2, 0);
                      plat::send(w, plat::Ev::Command, plat::IDOK, plat::IDOK, 0);
                  }),
              plat::IDOK);
    EXPECT_EQ(seen.conversion, 1);
    EXPECT_EQ(GetPrefValue("Ill7ColorConversionType")->GetText(), "2");
}

TEST_F(FilesDocumentsTest, DxfOptionsDialogShowsAndStoresTheThreeFlags) {
    // The reader's Options operation reaches the dialog the shell installed.
    InstallDXFOptionsDialog();
    struct Seen {
        bool invisible = false, strokes = false, fills = true;
    } seen;
    auto answer = [&seen](intptr_t button, bool checkStrokes) {
        auto done = std::make_shared<bool>(false);
        plat::testing::repeatUntil([=, &seen] {
            plat::WindowId w = plat::activeWindow();
            if (*done || !w || !plat::dlgItem(w, 103))
                return *done;
            *done = true;
            seen.invisible = plat::isDlgButtonChecked(w, 101) == plat::BST_CHECKED;
            seen.strokes = plat::isDlgButtonChecked(w, 102) == plat::BST_CHECKED;
            seen.fills = plat::isDlgButtonChecked(w, 103) == plat::BST_CHECKED;
            plat::checkDlgButton(w, 102, checkStrokes ? plat::BST_CHECKED : plat::BST_UNCHECKED);
            plat::checkDlgButton(w, 103, plat::BST_UNCHECKED);
            plat::send(w, plat::Ev::Command, static_cast<uintptr_t>(button), static_cast<uintptr_t>(button), 0);
            return true;
        });
    };
    SetPrefByName("DXFPrefs", "1 0 1");
    answer(plat::IDOK, true);
    OPtr<PCDXFRdr> reader(NewObject<PCDXFRdr>());
    EXPECT_EQ(reader->GetFlags(Key("DataTypeDXF")), 1);
    reader->DataHook(nullptr);
    EXPECT_TRUE(seen.invisible);
    EXPECT_FALSE(seen.strokes);
    EXPECT_TRUE(seen.fills);
    EXPECT_EQ(GetPrefValue("DXFPrefs")->GetText(), "1 1 0");
    // Cancel keeps the preference.
    answer(plat::IDCANCEL, false);
    EXPECT_EQ(RunDXFOptionsDialog(frame), plat::IDCANCEL);
    EXPECT_FALSE(seen.fills);
    EXPECT_EQ(GetPrefValue("DXFPrefs")->GetText(), "1 1 0");
    SetDxfOptionsDialogHook(nullptr);
}

// What a file dialog was shown with, read from its record when it opens,
// and then the answer: a name to accept, or "" for Cancel.
struct SeenDialog {
    bool seen = false;
    std::string key, title, filter, initialDir, defExt;
    uint32_t flags = 0;
    uint16_t remember = 0;
    int32_t filterIndex = 0;
    bool preview = false, options = false;
};
std::shared_ptr<SeenDialog> AnswerFileDialog(std::string answer) {
    auto seen = std::make_shared<SeenDialog>();
    plat::testing::repeatUntil([seen, answer] {
        plat::WindowId frame = plat::testing::fileDialogFrame();
        if (!frame)
            return false;
        for (plat::WindowId child : plat::children(frame)) {
            auto* record = reinterpret_cast<CommonFileDialog*>(plat::prop(child, kCommonDialogProp));
            if (!record)
                continue;
            const plat::FileDialogSpec& spec = record->GetSpec();
            seen->seen = true;
            seen->key = record->GetKeyName();
            seen->title = plat::text(frame);
            seen->filter = spec.filter;
            seen->initialDir = spec.initialDir;
            seen->defExt = spec.defExt;
            seen->flags = spec.flags;
            seen->remember = record->rememberFlags;
            seen->filterIndex = int32_t(spec.filterIndex);
            seen->preview = plat::dlgItem(child, kPreviewPaneItem) && plat::isVisible(plat::dlgItem(child, kPreviewPaneItem));
            seen->options = plat::dlgItem(child, kFormatOptionsItem) != 0;
            if (answer.empty() || !plat::testing::acceptFileDialog(answer) || plat::testing::fileDialogFrame() == frame)
                plat::endDialog(frame, 0);
            return true;
        }
        return false;
    });
    return seen;
}

// The list-file dialogs: each dialog type its title, key name and
// remembered settings; the list's item 2 is the filter; the file and path
// must exist and no read-only box shows; with options the preview pane and
// the format-options button show below the chooser. The chosen file comes
// back in its folder; Cancel and an unreadable file give none.
TEST_F(FilesDocumentsTest, ListOpenDialogsNameTheirTypeAndAnswerTheChosenFile) {
    const std::string folder = (dir / "files").string() + "/";
    Write("library.iw10", "x");
    struct Case {
        int32_t list, type;
        bool options;
        const char *key, *title, *filter;
    };
    const Case cases[] = {
        {25346, kDialogImportStyles, true, "ImportStyles", "Import Styles",
         "Inkwright 10 document (*.iw10)|*.iw10|All Files (*.*)|*.*|"},
        {22217, kDialogImportColors, false, "ImportColors", "Import Colors", "All Files (*.*)|*.*|"},
        {1062, kDialogOpen, false, "Open", "Open", "Text (*.TXT)|*.TXT|All Files (*.*)|*.*|"},
    };
    for (const Case& c : cases) {
        auto seen = AnswerFileDialog("library.iw10");
        OPtr<IWFile> file = RunListOpenDialog(c.list, c.type, folder, nullptr, c.options);
        ASSERT_TRUE(seen->seen) << c.key;
        EXPECT_EQ(seen->key, c.key);
        EXPECT_EQ(seen->title, c.title);
        std::string filter = c.filter;
        std::replace(filter.begin(), filter.end(), '|', '\0');
        EXPECT_EQ(seen->filter, filter + '\0') << c.key;
        EXPECT_EQ(seen->initialDir, folder) << c.key;
        EXPECT_EQ(seen->remember, 9) << c.key << ": position and filter";
        const uint32_t wanted = plat::OFN_FILEMUSTEXIST | plat::OFN_PATHMUSTEXIST | plat::OFN_HIDEREADONLY;
        EXPECT_EQ(seen->flags & wanted, wanted) << c.key;
        EXPECT_EQ(seen->flags & plat::OFN_ALLOWMULTISELECT, 0u) << c.key;
        EXPECT_EQ(seen->preview, c.options) << c.key;
        EXPECT_EQ(seen->options, c.options) << c.key;
        ASSERT_TRUE(file) << c.key;
        std::string path;
        file->GetPath(path);
        EXPECT_EQ(path, folder + "library.iw10") << c.key;
    }
    // Cancelled: none.
    auto cancelled = AnswerFileDialog("");
    EXPECT_FALSE(RunListOpenDialog(25346, kDialogImportStyles, folder));
    EXPECT_TRUE(cancelled->seen);
    // Chosen but unreadable: error 1002 names it, and none comes back.
    const std::string locked = Write("locked.iw10", "x");
    ::chmod(locked.c_str(), 0);
    if (::access(locked.c_str(), R_OK) != 0) {
        UiDriver ui;
        auto seen = AnswerFileDialog("locked.iw10");
        EXPECT_FALSE(RunListOpenDialog(22217, kDialogImportColors, folder));
        ASSERT_EQ(ui.Alerts().size(), 1u);
        EXPECT_NE(ui.Alerts()[0].find("locked.iw10"), std::string::npos) << ui.Alerts()[0];
    }
    ::chmod(locked.c_str(), 0644);
}

// The owners' choosers: Import Styles starts in the style library folder
// with its preview, Import Colors in the colour library folder.
TEST_F(FilesDocumentsTest, TheLibraryChoosersStartInTheirLibraryFolders) {
    struct Case {
        OPtr<IWFile> (*choose)();
        int32_t folderKind;
        const char* key;
        bool preview;
    };
    const Case cases[] = {{&ImportStyleLibraryFile, kStyleLibraryFolderKind, "ImportStyles", true},
                          {&ChooseLibraryFile, kColorLibraryFolderKind, "ImportColors", false}};
    for (const Case& c : cases) {
        auto seen = AnswerFileDialog("");
        EXPECT_FALSE(c.choose());
        ASSERT_TRUE(seen->seen) << c.key;
        EXPECT_EQ(seen->key, c.key);
        EXPECT_EQ(fs::path(seen->initialDir).lexically_normal(),
                  (GetAppFolderPath(c.folderKind) / "").lexically_normal())
            << c.key;
        EXPECT_EQ(seen->preview, c.preview) << c.key;
    }
}

// The named save dialog: the caller's name, the filter text or item 2 of
// the list, the first filter shown, position and folder remembered; a name
// typed without extension takes the chosen type's ("*.TXT" for reports),
// and where the type names none, type 9 adds ".TXT". The report of Collect for
// Output is saved through it, written whole and in one step.
TEST_F(FilesDocumentsTest, NamedSavesTakeTheCallersNameAndTheReportIsWrittenWhole) {
    const std::string folder = (dir / "files").string() + "/";
    struct Case {
        const char* key;
        int32_t type;
        const char* filterText;
        const char* typed;
        const char* defExt;
        const char* title;
        const char* wantName;
    };
    const Case cases[] = {
        {"ReportDoc", kDialogNamedSave, "", "report", "TXT", "Save", "report.TXT"},
        {"Collect", kCollectReportTitle, "", "collected.txt", "TXT", "Save Report", "collected.txt"},
        // A name typed without extension in a dialog of a document type
        // takes the type's extension (the symbol and style exports).
        {"Library", kCollectReportTitle, "Inkwright 10 document (*.iw10)|*.iw10|", "tiles", "iw10", "Save Report",
         "tiles.iw10"},
        {"Custom", kDialogNamedSave, "Anything (*.*)|*.*|", "notes", "TXT", "Save", "notes.TXT"},
        {"Custom", kDialogNamedSave, "Anything (*.*)|*.*|", "notes.log", "TXT", "Save", "notes.log"},
    };
    for (const Case& c : cases) {
        auto seen = AnswerFileDialog(folder + c.typed);
        std::string name = "start";
        OPtr<IWFile> file = RunNamedSaveDialog(c.key, kReportFilterList, c.type, folder, &name, c.filterText);
        ASSERT_TRUE(seen->seen) << c.key;
        EXPECT_EQ(seen->key, c.key);
        EXPECT_EQ(seen->title, c.title);
        std::string filter = *c.filterText ? c.filterText : "Text (*.TXT)|*.TXT|All Files (*.*)|*.*|";
        std::replace(filter.begin(), filter.end(), '|', '\0');
        EXPECT_EQ(seen->filter, filter + '\0') << c.key;
        EXPECT_EQ(seen->filterIndex, 1) << c.key;
        EXPECT_EQ(seen->remember, 3) << c.key;
        EXPECT_EQ(seen->defExt, c.defExt) << c.key;
        ASSERT_TRUE(file) << c.key;
        EXPECT_EQ(name, c.wantName) << c.key;
        std::string path;
        file->GetPath(path);
        EXPECT_EQ(path, folder + c.wantName) << c.key;
    }
    // The report: the text exactly, in the chosen file, no temporary left.
    const std::string text = "Collected files\nlogo.tif\nplan.iw10\n";
    auto seen = AnswerFileDialog(folder + "report.txt");
    std::string destination;
    ASSERT_TRUE(SaveCollectReport(text, &destination));
    EXPECT_EQ(seen->key, "Collect");
    EXPECT_EQ(destination, folder);
    std::ifstream in(folder + "report.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    int32_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "files"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "only the report";
    // Cancelled: nothing written, no alert.
    {
        UiDriver ui;
        auto none = AnswerFileDialog("");
        EXPECT_FALSE(SaveCollectReport(text, &destination));
        EXPECT_TRUE(ui.Alerts().empty());
    }
    // A folder that cannot be written: the collect error, the old file kept.
    fs::create_directories(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    if (::access((dir / "locked").c_str(), W_OK) != 0) {
        UiDriver ui;
        auto locked = AnswerFileDialog((dir / "locked" / "report.txt").string());
        EXPECT_FALSE(SaveCollectReport(text, &destination));
        ASSERT_EQ(ui.Alerts().size(), 1u);
        EXPECT_EQ(ui.Alerts()[0], LoadListString(kCollectTextList, 4));
    }
    ::chmod((dir / "locked").c_str(), 0755);
}

// The printing wrappers: the open one drops the proposed name; the save one
// adds its flags, keeps the caller's hook running and, while it is up,
// lists the dialog among the application's dialogs with the frame
// disabled; afterwards the caller's hook is back and the frame enabled.
TEST_F(FilesDocumentsTest, ThePrintingWrappersPrepareTheSystemDialogs) {
    const std::string folder = (dir / "files").string() + "/";
    Write("job.ps", "%!");
    struct Seen {
        std::string file;
        bool registered = false, frameDisabled = false;
        int32_t callersCalls = 0;
    };
    auto seen = std::make_shared<Seen>();
    plat::testing::repeatUntil([seen] {
        plat::WindowId dialog = plat::testing::fileDialogFrame();
        if (!dialog)
            return false;
        seen->registered = IsAppDialog(dialog);
        plat::testing::acceptFileDialog("job.ps");
        return true;
    });
    plat::FileDialogSpec open;
    open.file = "proposed.ps";
    open.initialDir = folder;
    EXPECT_TRUE(ChooseFileToOpen(open));
    EXPECT_EQ(std::string(open.file.c_str()), folder + "job.ps");

    plat::testing::repeatUntil([seen, this] {
        plat::WindowId dialog = plat::testing::fileDialogFrame();
        if (!dialog)
            return false;
        seen->registered = IsAppDialog(dialog);
        seen->frameDisabled = !plat::isEnabled(frame);
        plat::testing::acceptFileDialog("out.ps");
        return true;
    });
    plat::FileDialogSpec save;
    save.owner = frame;
    save.initialDir = folder;
    save.hook = [seen](plat::Event&) -> intptr_t {
        ++seen->callersCalls;
        return 0;
    };
    EXPECT_TRUE(ChooseFileToSave(save));
    const uint32_t flags = plat::OFN_LONGNAMES | plat::OFN_EXPLORER | plat::OFN_ENABLEHOOK | plat::OFN_OVERWRITEPROMPT;
    EXPECT_EQ(save.flags & flags, flags);
    EXPECT_EQ(std::string(save.file.c_str()), folder + "out.ps");
    EXPECT_TRUE(seen->registered) << "in the window list while up";
    EXPECT_TRUE(seen->frameDisabled);
    EXPECT_GT(seen->callersCalls, 0) << "the caller's hook ran too";
    EXPECT_TRUE(plat::isEnabled(frame));
    ASSERT_TRUE(save.hook);
    plat::Event e;
    const int32_t before = seen->callersCalls;
    save.hook(e);
    EXPECT_EQ(seen->callersCalls, before + 1) << "the caller's hook is back";
}

// A window centred on the frame's monitor sits over the frame's centre.
TEST_F(FilesDocumentsTest, CenterOnFrameMonitorCentresOverTheFrame) {
    plat::setPos(frame, 0, {100, 80, 900, 680}, plat::SWP_NOZORDER);
    plat::CreateSpec spec;
    spec.cls = "#32770";
    spec.style = plat::WS_POPUP | plat::WS_CAPTION;
    spec.parent = frame;
    spec.rect = {0, 0, 300, 200};
    plat::WindowId dialog = plat::create(spec);
    ASSERT_NE(dialog, 0u);
    CenterOnFrameMonitor(dialog);
    const plat::Rect f = plat::windowRect(frame), d = plat::windowRect(dialog);
    EXPECT_NEAR((d.left + d.right) / 2, (f.left + f.right) / 2, 1);
    EXPECT_NEAR((d.top + d.bottom) / 2, (f.top + f.bottom) / 2, 1);
    plat::destroy(dialog);
}

TEST_F(FilesDocumentsTest, OpenPanelShowsThePreviewAndTheAdditionalButton) {
    // A file ending in a preview trailer (a white picture), a metafile and a
    // plain file.
    {
        OPtr<IWFile> file = NewIWFile((dir / "files" / "pictured.iw10").string(), nullptr);
        OPtr<MFileStream> stream(NewFileStream(file.get()));
        stream->Open(kStreamWrite);
        int32_t count = 8;
        stream->Write(&count, "KVX5data");
        WritePreviewTrailerBytes(RenderPreview(FixedRect{}, [] {}), stream.get());
        stream->Close();
    }
    std::string emf(108, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    Write("meta.emf", emf);
    Write("plain.txt", "no picture here");
    std::string filter, extensions;
    BuildFileTypeFilter(4, &filter, &extensions);
    fs::current_path(dir / "files");
    WriteDialogFolder("Open", (dir / "files").string() + "/");
    // The pane's pixels: white where a picture was drawn.
    auto whiteIn = [](plat::WindowId pane) {
        int32_t white = 0;
        auto dc = plat::DC::window(pane);
        if (!dc)
            return -1;
        const plat::Bitmap& bitmap = dc->bitmap();
        for (int32_t y = 0; y < bitmap.height(); ++y)
            for (int32_t x = 0; x < bitmap.width(); ++x)
                white += (bitmap.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        return white;
    };
    struct Seen {
        bool pane = false, options = true, additional = true, exportItems = true;
        int32_t pictured = 0, metafile = -1, plain = -1, folder = -1;
    } seen;
    auto settle = [] {
        plat::Event e;
        for (int i = 0; i < 50 && plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true); ++i)
            plat::dispatch(e);
    };
    OnFilePanel(kPreviewPaneItem, [&](plat::WindowId frame, plat::WindowId panel) {
        (void)frame;
        seen.pane = Shown(panel, kPreviewPaneItem);
        seen.options = Shown(panel, kFormatOptionsItem);
        seen.additional = Shown(panel, kAdditionalButtonItem) || Shown(panel, kSearchLinksItem);
        seen.exportItems = Shown(panel, kExportFirstPageItem) || Shown(panel, kExportViewerItem);
        plat::WindowId pane = plat::dlgItem(panel, kPreviewPaneItem);
        for (auto [name, out] : {std::pair<const char*, int32_t*>{"pictured.iw10", &seen.pictured},
                                 {"meta.emf", &seen.metafile}, {"plain.txt", &seen.plain}}) {
            plat::testing::selectFileDialogName(name);
            settle();
            plat::update(pane);
            *out = whiteIn(pane);
        }
        plat::testing::selectFileDialogName((dir / "files").string());
        settle();
        plat::update(pane);
        seen.folder = whiteIn(pane);
        plat::endDialog(plat::testing::fileDialogFrame(), 0);
    });
    EXPECT_FALSE(RunOpenFileDialog(classid::kIWFile, true, false, kDialogOpen, filter, "", ""));
    EXPECT_TRUE(seen.pane);
    EXPECT_TRUE(seen.options);
    EXPECT_FALSE(seen.additional);
    EXPECT_FALSE(seen.exportItems);
    EXPECT_GT(seen.pictured, 1000) << "the trailer's white picture";
    EXPECT_EQ(seen.metafile, 0) << "no metafile player: the background";
    EXPECT_EQ(seen.plain, 0);
    EXPECT_EQ(seen.folder, 0) << "a folder leaves the pane blank";

    // With an out flag: the additional button in the options button's place
    // and the links check box; the button cancels and sets the flag.
    SetPrefByName("SearchForMissingLinks", "Yes");
    bool out = false;
    struct Extra {
        bool options = true, additional = false, links = false, samePlace = false;
    } extra;
    OnFilePanel(kAdditionalButtonItem, [&](plat::WindowId, plat::WindowId panel) {
        extra.options = Shown(panel, kFormatOptionsItem);
        extra.additional = Shown(panel, kAdditionalButtonItem);
        extra.links = plat::isDlgButtonChecked(panel, kSearchLinksItem) == plat::BST_CHECKED &&
                      Shown(panel, kSearchLinksItem);
        extra.samePlace = plat::windowRect(plat::dlgItem(panel, kAdditionalButtonItem)).top ==
                          plat::windowRect(plat::dlgItem(panel, kFormatOptionsItem)).top;
        Click(panel, kAdditionalButtonItem);
    });
    EXPECT_FALSE(RunOpenFileDialog(classid::kIWFile, false, false, kDialogLocate, filter, "logo.tif", "logo.tif", &out));
    EXPECT_TRUE(out);
    EXPECT_FALSE(extra.options);
    EXPECT_TRUE(extra.additional);
    EXPECT_TRUE(extra.links);
    EXPECT_TRUE(extra.samePlace);
    // Accepting stores the check box.
    out = false;
    OnFilePanel(kSearchLinksItem, [&](plat::WindowId, plat::WindowId panel) {
        plat::checkDlgButton(panel, kSearchLinksItem, plat::BST_UNCHECKED);
        plat::testing::acceptFileDialog("plain.txt");
    });
    EXPECT_TRUE(RunOpenFileDialog(classid::kIWFile, false, false, kDialogLocate, filter, "logo.tif", "logo.tif", &out));
    EXPECT_FALSE(out);
    EXPECT_FALSE(GetPrefBool("SearchForMissingLinks"));
}

// --- Opening documents

TEST_F(FilesDocumentsTest, OpeningANativeDocumentShowsItsWindowOnce) {
    const std::string path = WriteDocument("drawing.iw10", "DataTypeIPTC", 2);
    const std::string bytes = *plat::readFile(path);
    ASSERT_EQ(bytes.substr(0, 6), std::string(reinterpret_cast<const char*>(kIptcSignature), 6));
    OPtr<IWFile> file = OpenIWFileAtPath(path);
    ASSERT_TRUE(file);
    {
        UiDriver ui;
        int32_t code = 1, context = 0;
        try {
            EXPECT_EQ(aide->OpenFileIntoDocument(file.get()), Key("DataTypeIPTC"));
            code = 0;
        } catch (const ExceptionRec& e) {
            code = e.code(), context = e.context();
        }
        EXPECT_EQ(code, 0) << context;
        EXPECT_TRUE(ui.Alerts().empty()) << ui.Alerts().front();
    }
    ASSERT_EQ(DocCount(), 1);
    DocMan* doc = GetCurrentDocMan();
    auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
    auto* board = dynamic_cast<BlackBoard*>(docs->At(0));
    DocMan* opened = dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan")));
    ASSERT_NE(opened, nullptr);
    (void)doc;
    // The model: the stored layers, bound to the file it came from.
    const int32_t standard = testdoc::NewNativeDocument().block->GetLayerList()->Count();
    EXPECT_EQ(LayersOf(opened), standard + 2);
    auto* binding = dynamic_cast<IWDoc*>(opened->GetValue("Document"));
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(binding->SameFile());
    EXPECT_EQ(binding->GetFormat(), Key("DataTypeIPTC"));
    // The window: one "MDOCUMENT" titled by the file.
    std::vector<plat::WindowId> windows = DocumentWindows();
    ASSERT_EQ(windows.size(), 1u);
    // The window title drops the extension of the file name.
    EXPECT_EQ(plat::text(windows[0]), "drawing");
    // Opening it again brings the same document forward.
    OPtr<IWFile> again = OpenIWFileAtPath(path);
    OPtr<IWDoc> second(IWDoc::Create(again.get(), again.get()));
    EXPECT_EQ(app->OpenDocument(second.get(), true), opened);
    EXPECT_EQ(DocCount(), 1);
    EXPECT_EQ(DocumentWindows().size(), 1u);
    // As a source of another document it is refused with 49, silently after.
    {
        UiDriver ui;
        try {
            app->OpenSourceDocument(second.get(), false);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), 0);
        }
        ASSERT_EQ(ui.Alerts().size(), 1u);
        EXPECT_EQ(ui.Alerts()[0], ErrorAlertText(49, 0, nullptr));
    }
    EXPECT_EQ(GetRecentDocuments()->Count(), 1);
    // Closing the window closes the document.
    plat::send(windows[0], plat::Ev::Close, 0, 0, 0);
    EXPECT_EQ(DocCount(), 0);
    EXPECT_TRUE(DocumentWindows().empty());
}

TEST_F(FilesDocumentsTest, AFourthGenerationFileOpensUnderANewNativeName) {
    const std::string path = WriteDocument("older.kvx", "DataTypeKVX4", 1);
    OPtr<IWFile> file = OpenIWFileAtPath(path);
    EXPECT_EQ(aide->OpenFileIntoDocument(file.get()), Key("DataTypeKVX4"));
    ASSERT_EQ(DocCount(), 1);
    auto* board = dynamic_cast<BlackBoard*>(dynamic_cast<MList*>(app->GetValue(AppKey("DocList")))->At(0));
    DocMan* doc = dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan")));
    auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    std::string target;
    dynamic_cast<MFile*>(binding->GetFile())->GetPath(target);
    EXPECT_EQ(target, (dir / "files" / "older.IW10").string());
    EXPECT_FALSE(binding->SameFile());
    // The recent list names the file opened (the new name exists only once
    // saved), with its type.
    EXPECT_EQ(GetPrefValue("RecentDocName0")->GetText(), path);
    EXPECT_EQ(GetPrefValue("RecentDocDataType0")->GetText(), "DataTypeKVX4");
    ASSERT_EQ(DocumentWindows().size(), 1u);
    EXPECT_EQ(plat::text(DocumentWindows()[0]), "older");
}

// The Open dialog remembers the type last chosen under its name, and the
// list choosers that share the name (RunListOpenDialog with kDialogOpen)
// leave theirs there: a test that types names into Open starts it on the
// native document, as a first Open does.
void StartOpenOnTheNativeDocument() {
    std::string filter, extensions;
    BuildFileTypeFilter(1, &filter, &extensions);
    for (int32_t i = 0; MName* key = DataTypeForFilterIndex(i, nullptr); ++i)
        if (key == MNameIntern("DataTypeIPTC"))
            WriteDialogFilterIndex("Open", i + 1);
}

TEST_F(FilesDocumentsTest, OpenReportsItsLimitsAndTheFilesItCannotRead) {
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i)
        names.push_back(fs::path(WriteDocument("doc" + std::to_string(i) + ".iw10", "DataTypeIPTC", 0))
                            .filename()
                            .string());
    Write("mystery.iw10", "this is not a document at all");
    Write("unknown.zzz", "neither is this one");
    fs::current_path(dir / "files");
    // The Open dialog starts in the files' folder (its remembered folder).
    WriteDialogFolder("Open", (dir / "files").string() + "/");
    StartOpenOnTheNativeDocument();
    // An unrecognised file is named in its alert; the others open.
    {
        UiDriver ui;
        ui.Answer("unknown.zzz");
        ui.Answer("doc0.iw10");
        aide->OpenDocuments();
        ASSERT_EQ(ui.Alerts().size(), 1u);
        EXPECT_EQ(ui.Alerts()[0], ErrorAlertText(2001, 106, "unknown.zzz"));
        EXPECT_EQ(DocCount(), 0);
        aide->OpenDocuments();
        EXPECT_EQ(DocCount(), 1);
    }
    // A native name over foreign bytes: the content fails, the alert has no
    // name.
    {
        UiDriver ui;
        ui.Answer("mystery.iw10");
        aide->OpenDocuments();
        ASSERT_EQ(ui.Alerts().size(), 1u);
        EXPECT_EQ(ui.Alerts()[0], ErrorAlertText(4, 0, nullptr));
        EXPECT_EQ(DocCount(), 1);
    }
    // Cancel is silent.
    {
        UiDriver ui;
        ui.Answer("");
        aide->OpenDocuments();
        EXPECT_TRUE(ui.Alerts().empty());
        EXPECT_EQ(ui.Titles(), std::vector<std::string>{"Open"});
    }
    // With 10 open, five chosen: two open, then 2019.
    while (DocCount() < 10)
        aide->NewDocument();
    {
        UiDriver ui;
        ui.Answer("\"doc1.iw10\" \"doc2.iw10\" \"doc3.iw10\" \"doc4.iw10\" \"doc0.iw10\"");
        aide->OpenDocuments();
        EXPECT_EQ(DocCount(), 12);
        ASSERT_EQ(ui.Alerts().size(), 1u);
        EXPECT_EQ(ui.Alerts()[0], ErrorAlertText(2019, 2001, nullptr));
    }
    // With 12 open: 2019/2001 before any dialog; New: 2019 without detail.
    {
        UiDriver ui;
        aide->OpenDocuments();
        aide->NewDocument();
        EXPECT_TRUE(ui.Titles().empty());
        ASSERT_EQ(ui.Alerts().size(), 2u);
        EXPECT_EQ(ui.Alerts()[0], ErrorAlertText(2019, 2001, nullptr));
        EXPECT_EQ(ui.Alerts()[1], ErrorAlertText(2019, 0, nullptr));
        EXPECT_EQ(DocCount(), 12);
    }
    EXPECT_EQ(DocumentWindows().size(), 12u);
}

TEST_F(FilesDocumentsTest, AStartUpPathOpensAndAnUnreadableOneIsReported) {
    const std::string path = WriteDocument("start.iw10", "DataTypeIPTC", 0);
    aide->SetStartupFiles(path, 0);
    aide->OpenDocuments();
    EXPECT_EQ(DocCount(), 1);
    EXPECT_FALSE(aide->GetStartupPath());
    EXPECT_FALSE(aide->LastOpenFailed());
    // A path that cannot be opened (also one handed over by a later start)
    // gives one alert, which names the file where it can, and nothing opens.
    const std::string missing = (dir / "files" / "gone.iw10").string();
    const std::string native = *plat::readFile(path);
    Write("cut.iw10", native.substr(0, native.size() / 2));
    fs::create_directories(dir / "files" / "folder.iw10");
    struct Case {
        std::string path;
        std::string named;  // what the alert names; empty: no name needed
    };
    const Case cases[] = {
        {missing, "\"" + missing + "\""},
        {Write("unknown.zzz", "not a document"), "\"unknown.zzz\""},
        {Write("mystery.iw10", "this is not a document at all"), ""},
        {Write("zeros.iw10", std::string(native.size(), '\0')), ""},
        {(dir / "files" / "cut.iw10").string(), ""},
        {(dir / "files" / "folder.iw10").string(), ""},
    };
    for (const Case& c : cases) {
        UiDriver ui;
        aide->SetStartupFiles(c.path, 0);
        aide->OpenDocuments();
        EXPECT_EQ(DocCount(), 1) << c.path;
        EXPECT_FALSE(aide->GetStartupPath()) << c.path;
        EXPECT_TRUE(aide->LastOpenFailed()) << c.path;
        ASSERT_EQ(ui.Alerts().size(), 1u) << c.path << ": " << ::testing::PrintToString(ui.Alerts());
        EXPECT_NE(ui.Alerts()[0].find(c.named), std::string::npos) << c.path << ": " << ui.Alerts()[0];
    }
}

TEST_F(FilesDocumentsTest, NewDocumentsAreUntitledNativeAndUseTheUserTemplate) {
    aide->NewDocument();
    ASSERT_EQ(DocCount(), 1);
    ASSERT_EQ(DocumentWindows().size(), 1u);
    EXPECT_EQ(plat::text(DocumentWindows()[0]), "Untitled-1");
    auto* board = dynamic_cast<BlackBoard*>(dynamic_cast<MList*>(app->GetValue(AppKey("DocList")))->At(0));
    DocMan* doc = dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan")));
    auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    EXPECT_EQ(binding->GetFormat(), Key("DataTypeIPTC"));
    EXPECT_EQ(binding->GetSourceFormat(), Key("DataTypeIPTCTemplate"));
    EXPECT_EQ(binding->GetSourceFile(), nullptr);
    const int32_t plain = LayersOf(doc);
    // The user folder's template, when it exists.
    fs::create_directories(GetAppFolderPath(18));
    const std::string made = WriteDocument("template.it10", "DataTypeIPTC", 3);
    SetPrefByName("NewDocumentTemplate", "My Template");
    fs::copy_file(made, GetAppFolderPath(18) / "My Template");
    aide->NewDocument();
    ASSERT_EQ(DocCount(), 2);
    EXPECT_EQ(plat::text(DocumentWindows().front()), "Untitled-2") << "the newest on top";
    board = dynamic_cast<BlackBoard*>(dynamic_cast<MList*>(app->GetValue(AppKey("DocList")))->At(1));
    doc = dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan")));
    EXPECT_EQ(LayersOf(doc), plain + 3);
    binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    EXPECT_FALSE(binding->SameFile()) << "saving asks for a name";
    EXPECT_EQ(binding->GetFormat(), Key("DataTypeIPTC"));
}

// --- Save As and Export of a new document

// The first bytes of a file.
std::string Magic(const std::string& path) {
    const std::optional<std::string> bytes = plat::readFile(path);
    return bytes ? bytes->substr(0, 4) : std::string();
}

TEST_F(FilesDocumentsTest, TheFirstSaveOfANewDocumentWritesItsOwnFormatAndNamesIt) {
    // The native writer's magic, from a file it wrote itself.
    const std::string native = Magic(WriteDocument("reference.iw10", "DataTypeIPTC", 0));
    ASSERT_EQ(native, Bytes({0x1C, 0x01, 0x00, 0x00}));
    struct Case {
        const char* label;
        void (*command)(DocMan*);
        const char* name;
    };
    const Case cases[] = {{"Save As", &SaveAsCommand, "first"}, {"Save", &SaveDocumentCommand, "second"}};
    for (const Case& c : cases) {
        CloseAll();
        aide->NewDocument();
        DocMan* doc = OnlyDocument();
        ASSERT_NE(doc, nullptr) << c.label;
        doc->SetModified(true);
        const std::string target = (dir / "files" / c.name).string() + ".iw10";
        {
            // The chooser is accepted as shown: its preselected type decides.
            UiDriver ui;
            ui.Answer(target);
            c.command(doc);
            EXPECT_EQ(ui.Titles().size(), 1u) << c.label;
            EXPECT_TRUE(ui.Alerts().empty()) << c.label;
        }
        // A one-page document may be saved as an EPS with the document too;
        // the native document is the one preselected.
        EXPECT_EQ(LastFilterTypes(), (std::vector<MName*>{Key("DataTypeEPS"), Key("DataTypeIPTC"),
                                                          Key("DataTypeIPTCTemplate")}))
            << c.label;
        EXPECT_EQ(GetLastFilterIndex(), 1) << c.label << ": the native document was preselected";
        EXPECT_EQ(Magic(target), native) << c.label;
        OPtr<IWFile> written = NewIWFile(target, nullptr);
        EXPECT_EQ(RecogniseFileDataType(written.get()), Key("DataTypeIPTC")) << c.label;
        // The document is bound to the file it was saved in.
        auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
        ASSERT_NE(binding, nullptr) << c.label;
        auto* file = dynamic_cast<MFile*>(binding->GetFile());
        ASSERT_NE(file, nullptr) << c.label;
        std::string path;
        file->GetPath(path);
        EXPECT_EQ(path, target) << c.label;
        EXPECT_EQ(binding->GetFormat(), Key("DataTypeIPTC")) << c.label;
        EXPECT_FALSE(doc->IsModified()) << c.label;
        // The saved file heads the recent documents.
        MList* recent = GetRecentDocuments();
        ASSERT_TRUE(recent && recent->Count() > 0) << c.label;
        std::string first;
        dynamic_cast<MFile*>(recent->At(0))->GetPath(first);
        EXPECT_EQ(first, target) << c.label;
        // The window shows the file's name (its extension hidden), unmarked.
        ASSERT_EQ(DocumentWindows().size(), 1u) << c.label;
        EXPECT_EQ(plat::text(DocumentWindows()[0]), c.name) << c.label;
    }
}

// A document saved under a symbolic link goes into the file the link names:
// the link stays a link (also one of a chain, or one into another folder),
// and no temporary file is left in either folder. Both the Save of a
// document opened through a link and a document written onto a link.
TEST_F(FilesDocumentsTest, SavingThroughASymbolicLinkWritesTheLinkedFile) {
    const fs::path files = dir / "files";
    fs::create_directories(files / "links");
    const std::string linked = WriteDocument("linked.iw10", "DataTypeIPTC", 1);
    fs::create_symlink("../linked.iw10", files / "links" / "drawing.iw10");
    fs::create_symlink("links/drawing.iw10", files / "chain.iw10");
    const int32_t standard = testdoc::NewNativeDocument().block->GetLayerList()->Count();
    // The layers of the document the file holds; -1 when it cannot be read.
    auto layersIn = [&](const std::string& path) {
        OPtr<IWFile> file = OpenIWFileAtPath(path);
        if (!file)
            return -1;
        UiDriver ui;
        try {
            aide->OpenFileIntoDocument(file.get());
        } catch (const ExceptionRec&) {
            return -1;
        }
        const int32_t layers = LayersOf(OnlyDocument());
        CloseAll();
        return layers;
    };
    auto linksStand = [&](const char* label) {
        EXPECT_TRUE(fs::is_symlink(files / "links" / "drawing.iw10")) << label;
        EXPECT_TRUE(fs::is_symlink(files / "chain.iw10")) << label;
        EXPECT_EQ(fs::read_symlink(files / "chain.iw10"), "links/drawing.iw10") << label;
        for (const fs::path& folder : {files, files / "links"})
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_EQ(entry.path().filename().string().find(".save-"), std::string::npos)
                    << label << ": " << entry.path();
    };

    // Save: opened through the link in the other folder, one layer added.
    {
        OPtr<IWFile> file = OpenIWFileAtPath((files / "links" / "drawing.iw10").string());
        ASSERT_TRUE(file);
        UiDriver ui;
        aide->OpenFileIntoDocument(file.get());
        DocMan* doc = OnlyDocument();
        ASSERT_NE(doc, nullptr);
        OPtr<MString> name(NewMString("Added"));
        OPtr<Layer> layer(NewLayer(0, name.get()));
        doc->AccessBlock()->GetLayerList()->Append(layer.get());
        doc->SetModified(true);
        SaveDocumentCommand(doc);
        EXPECT_TRUE(ui.Alerts().empty()) << ui.Alerts().front();
        EXPECT_FALSE(doc->IsModified());
        CloseAll();
    }
    linksStand("Save");
    EXPECT_EQ(layersIn(linked), standard + 2);

    // A document written onto the existing link of the chain (as a Save As
    // that replaces it writes).
    WriteDocument("chain.iw10", "DataTypeIPTC", 3);
    linksStand("written");
    EXPECT_EQ(layersIn(linked), standard + 3);
}

TEST_F(FilesDocumentsTest, ExportOfANewDocumentWritesAnOlderVersionAsACopy) {
    aide->NewDocument();
    DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetModified(true);
    auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    ASSERT_NE(binding, nullptr);
    Object* untitled = binding->GetFile();
    ASSERT_EQ(DocumentWindows().size(), 1u);
    const std::string title = plat::text(DocumentWindows()[0]);
    EXPECT_EQ(title.rfind("Untitled-1", 0), 0u) << title;
    struct Case {
        const char* type;
        const char* name;
        const char* magic;
    };
    const Case cases[] = {{"DataTypeKVX4", "older.iw9", "KVX4"}, {"DataTypeInkwright5", "oldest.iw5", "KVX1"}};
    for (const Case& c : cases) {
        const std::string target = (dir / "files" / c.name).string();
        std::vector<MName*> offered;
        bool chosen = false;
        OnFilePanel(kExportViewerItem, [&](plat::WindowId, plat::WindowId) {
            offered = LastFilterTypes();
            const auto at = std::find(offered.begin(), offered.end(), Key(c.type));
            chosen = at != offered.end() && plat::testing::selectFileDialogFilter(int32_t(at - offered.begin()));
            plat::testing::acceptFileDialog(target);
        });
        ExportCommand(doc, 0, false);
        EXPECT_TRUE(chosen) << c.type;
        EXPECT_EQ(std::find(offered.begin(), offered.end(), Key("DataTypeIPTC")), offered.end())
            << "Save As saves the document itself";
        EXPECT_NE(std::find(offered.begin(), offered.end(), Key("DataTypeEPS")), offered.end())
            << "the EPS writer is offered";
        EXPECT_EQ(Magic(target), c.magic) << c.type;
        // A copy: the document stays untitled, unsaved and modified.
        ASSERT_EQ(doc->GetValue("Document"), binding) << c.type << ": the document was bound to the export";
        EXPECT_EQ(binding->GetFile(), untitled) << c.type;
        EXPECT_FALSE(binding->SameFile()) << c.type << ": Save still asks for a name";
        EXPECT_EQ(binding->GetFormat(), Key("DataTypeIPTC")) << c.type;
        EXPECT_TRUE(doc->IsModified()) << c.type;
        ASSERT_EQ(DocumentWindows().size(), 1u);
        EXPECT_EQ(plat::text(DocumentWindows()[0]), title) << c.type;
    }
}

// Runs step on the test timer until it answers true or the object goes;
// what step refers to must outlive the object.
class WhileAlive {
public:
    explicit WhileAlive(std::function<bool()> step) : stop_(std::make_shared<bool>(false)) {
        plat::testing::repeatUntil([stop = stop_, step = std::move(step)] { return *stop || step(); });
    }
    ~WhileAlive() { *stop_ = true; }
    WhileAlive(const WhileAlive&) = delete;
    WhileAlive& operator=(const WhileAlive&) = delete;

private:
    std::shared_ptr<bool> stop_;
};

// A document of two pages (View > Pages > Add Page, with a rectangle on the
// second page) exports through the chooser to every older native version it
// offers: no alert, a file of that generation, the document untouched; each
// file opens in the program with both pages and the rectangle.
TEST_F(FilesDocumentsTest, ATwoPageDocumentExportsToEveryOlderVersionAndOpensAgain) {
    aide->NewDocument();
    DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    plat::send(aide->GetFrameWindow(), plat::Ev::Command, 706u, 706u, 0);
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    Object* second = doc->GetPageList()->At(1);
    const FixedRect onSecond = PageGetRect(second);
    OPtr<Path> square(NewRectPath(
        FixedRect{onSecond.x0 + (10 << 16), onSecond.y0 + (10 << 16), onSecond.x0 + (50 << 16), onSecond.y0 + (50 << 16)}));
    square->AddTo(doc->GetDefaultLayer(), kAppendIndex);
    doc->SetModified(true);
    auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    ASSERT_NE(binding, nullptr);
    Object* untitled = binding->GetFile();
    Object* first = doc->GetPageList()->At(0);
    const int32_t kinds[] = {GetTagInt(first, tag::kPageKind), GetTagInt(second, tag::kPageKind)};
    struct Case {
        const char* type;
        const char* name;
        const char* magic;
    };
    const Case cases[] = {{"DataTypeInkwright5", "two.iw5", "KVX1"},
                          {"DataTypeInkwright7", "two.iw7", "KVX2"},
                          {"DataTypeKVX3", "two.iw8", "KVX3"},
                          {"DataTypeKVX4", "two.iw9", "KVX4"}};
    for (const Case& c : cases) {
        const std::string target = (dir / "files" / c.name).string();
        bool chosen = false;
        std::vector<std::string> alerts;
        {
            WhileAlive driver([&] {
                if (plat::WindowId alert = GetOpenAlert()) {
                    alerts.push_back(plat::dlgItemText(alert, kAlertTextItem));
                    plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK,
                               intptr_t(plat::dlgItem(alert, plat::IDOK)));
                }
                return false;
            });
            OnFilePanel(kExportViewerItem, [&](plat::WindowId, plat::WindowId) {
                const std::vector<MName*> offered = LastFilterTypes();
                const auto at = std::find(offered.begin(), offered.end(), Key(c.type));
                chosen = at != offered.end() && plat::testing::selectFileDialogFilter(int32_t(at - offered.begin()));
                plat::testing::acceptFileDialog(target);
            });
            ExportCommand(doc, 0, false);
        }
        EXPECT_TRUE(chosen) << c.type;
        EXPECT_TRUE(alerts.empty()) << c.type << ": " << (alerts.empty() ? "" : alerts[0]);
        EXPECT_EQ(Magic(target), c.magic) << c.type;
        ASSERT_EQ(doc->GetValue("Document"), binding) << c.type;
        EXPECT_EQ(binding->GetFile(), untitled) << c.type;
        EXPECT_TRUE(doc->IsModified()) << c.type;
        // The older writers convert the pages while writing and restore
        // them after.
        ASSERT_EQ(doc->GetPageList()->Count(), 2) << c.type;
        EXPECT_EQ(doc->GetPageList()->At(0), first) << c.type;
        EXPECT_EQ(doc->GetPageList()->At(1), second) << c.type;
        EXPECT_EQ(GetTagInt(first, tag::kPageKind), kinds[0]) << c.type;
        EXPECT_EQ(GetTagInt(second, tag::kPageKind), kinds[1]) << c.type;
        EXPECT_EQ(square->GetParent(), doc->GetDefaultLayer()) << c.type;
    }
    for (const Case& c : cases) {
        OPtr<IWFile> file = OpenIWFileAtPath((dir / "files" / c.name).string());
        EXPECT_EQ(aide->OpenFileIntoDocument(file.get()), Key(c.type)) << c.type;
        auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
        auto* board = dynamic_cast<BlackBoard*>(docs->At(docs->Count() - 1));
        DocMan* opened = dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan")));
        ASSERT_NE(opened, nullptr) << c.type;
        ASSERT_NE(opened, doc) << c.type;
        EXPECT_EQ(opened->GetPageList()->Count(), 2) << c.type;
        int32_t paths = 0;
        Layer* layer = opened->GetDefaultLayer();
        ASSERT_NE(layer, nullptr) << c.type;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (layer->GetElem(i)->IsKindOf(classid::kPath))
                ++paths;
        EXPECT_EQ(paths, 1) << c.type;
    }
}

// A writer of a format that fails while it writes (the file cannot be
// written), as a full disk or a refused content makes one fail.
class FailingWriter : public Writer {
public:
    void Write(MName*, MStream*, Object*, Object*, MFile*) override { Raise(kErrCannotWriteFile); }
};

// A Save As or an export whose writer fails (here the EPS with the
// document and the metafiles, given a writer that fails) leaves no file
// behind and the document as it was: untitled, modified, and told so.
TEST_F(FilesDocumentsTest, ASaveAsOrExportThatCannotBeWrittenKeepsTheDocumentAndSaysSo) {
    OPtr<Writer> failing(new FailingWriter);
    failing->Init(classid::kWriter);
    const std::vector<MName*> failingTypes = {Key("DataTypeEPS"), DataTypeItem(kDataTypeEMF),
                                              DataTypeItem(kDataTypeWMF)};
    for (MName* type : failingTypes)
        WritersFor(type)->Prepend(failing.get());
    aide->NewDocument();
    // The EPS types keep only the failing writer (their own writers would
    // write the file after it).
    std::vector<std::pair<MName*, OPtr<MList>>> epsWriters;
    for (MName* type : {Key("DataTypeEPS"), DataTypeItem(kDataTypeEPSDocument)}) {
        OPtr<MList> kept(NewMList(0));
        for (MList* list = WritersFor(type); list && list->Count() > 0; list->RemoveAt(0))
            kept->Append(list->At(0));
        if (MList* list = WritersFor(type))
            list->Append(failing.get());
        epsWriters.emplace_back(type, kept);
    }
    DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetModified(true);
    auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    ASSERT_NE(binding, nullptr);
    const std::string target = (dir / "files" / "carried.eps").string();
    bool chosen = false;
    std::vector<std::string> alerts;
    WhileAlive driver([&] {
        if (plat::WindowId alert = GetOpenAlert()) {
            alerts.push_back(plat::dlgItemText(alert, kAlertTextItem));
            plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
            return true;
        }
        if (!chosen && plat::testing::fileDialogFrame()) {
            const std::vector<MName*> offered = LastFilterTypes();
            const auto at = std::find(offered.begin(), offered.end(), Key("DataTypeEPS"));
            chosen = at != offered.end() && plat::testing::selectFileDialogFilter(int32_t(at - offered.begin()));
            plat::testing::acceptFileDialog(target);
        }
        return false;
    });
    SaveAsCommand(doc);
    EXPECT_TRUE(chosen);
    EXPECT_FALSE(fs::exists(target)) << "an empty file in the document's place";
    EXPECT_EQ(doc->GetValue("Document"), binding) << "bound to a file that holds nothing";
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("could not be written"), std::string::npos) << alerts[0];
    for (int32_t item : {kDataTypeEMF, kDataTypeWMF}) {
        const std::string picture = (dir / "files" / ("picture" + std::to_string(item))).string();
        std::vector<std::string> said;
        {
            WhileAlive alertsOnly([&] {
                if (plat::WindowId alert = GetOpenAlert(); alert && said.empty()) {
                    said.push_back(plat::dlgItemText(alert, kAlertTextItem));
                    plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
                }
                return false;
            });
            bool offeredType = false;
            OnFilePanel(kExportViewerItem, [&](plat::WindowId, plat::WindowId) {
                const std::vector<MName*> offered = LastFilterTypes();
                const auto at = std::find(offered.begin(), offered.end(), DataTypeItem(item));
                offeredType = at != offered.end();
                if (offeredType)
                    plat::testing::selectFileDialogFilter(int32_t(at - offered.begin()));
                plat::testing::acceptFileDialog(picture + (item == kDataTypeEMF ? ".emf" : ".wmf"));
            });
            ExportCommand(doc, 0, false);
            EXPECT_TRUE(offeredType) << item;
        }
        EXPECT_FALSE(fs::exists(picture + ".emf") || fs::exists(picture + ".wmf")) << item;
        ASSERT_EQ(said.size(), 1u) << item;
        EXPECT_NE(said[0].find("could not be written"), std::string::npos) << said[0];
        EXPECT_TRUE(doc->IsModified()) << item;
    }
    for (MName* type : failingTypes)
        if (type != Key("DataTypeEPS"))
            WritersFor(type)->RemoveAt(0);
    for (auto& [type, kept] : epsWriters) {
        MList* list = WritersFor(type);
        list->RemoveAt(0);
        for (int32_t k = 0; k < kept->Count(); ++k)
            if (kept->At(k) != failing.get())
                list->Append(kept->At(k));
    }
}

// The file errors name their cause, and an error with a context reads as
// one sentence.
TEST_F(FilesDocumentsTest, FileErrorsNameTheirCause) {
    struct Case {
        int32_t code, context;
        const char* argument;
        const char* want;
    };
    const Case cases[] = {
        {kErrCannotWriteFile, 0, nullptr, "Could not complete the operation. The file could not be written."},
        {13, kDetailUnknownFormat, "bad.eps",
         "Could not open \"bad.eps\". The file is not an EPS file, or its bounding box cannot be read."},
        {51, 0, nullptr,
         "Could not complete the operation. The document's own file cannot be replaced by a file of this format."},
        {4, 107, "plan.iw10", "Could not save \"plan.iw10\". The document contains damaged or unknown data."},
        {999, 150, nullptr, "Could not complete the operation. An unknown error occurred."},
        {14, kDetailUnknownFormat, "empty.iw10",
         "Could not open \"empty.iw10\". The file is empty, or the item cannot be used here."},
        {4, kDetailUnknownFormat, nullptr,
         "Could not complete the operation. The document contains damaged or unknown data."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorAlertText(c.code, c.context, c.argument), c.want) << c.code;
}

// An error the main loop reports from its queue names the object queued with
// it, and one queued without an object (a Save from the menu that cannot
// write) reads as an error without a name, not as one on "".
TEST_F(FilesDocumentsTest, QueuedErrorsNameTheirObjectOrNone) {
    OPtr<MString> named(NewMString("plan.iw10"));
    struct Case {
        int32_t code, context;
        const MString* text;
        const char* want;
    };
    const Case cases[] = {
        {kErrCannotWriteFile, 0, nullptr, "Could not complete the operation. The file could not be written."},
        {kErrCannotWriteFile, 0, named.get(),
         "Could not complete the operation on \"plan.iw10\". The file could not be written."},
        {4, 107, nullptr, "Could not complete the operation. The document contains damaged or unknown data."},
        {4, 107, named.get(), "Could not save \"plan.iw10\". The document contains damaged or unknown data."},
    };
    UiDriver driver;
    for (const Case& c : cases)
        ShowErrorAlertWithText(c.code, c.context, c.text);
    ASSERT_EQ(driver.Alerts().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(driver.Alerts()[i], cases[i].want) << i;
}

// An export named without extension takes the chosen type's extension,
// also after an export whose name had none.
TEST_F(FilesDocumentsTest, AnExportNamedWithoutExtensionTakesTheChosenTypes) {
    aide->NewDocument();
    DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    WriteDialogExtension("Export", "");
    struct Case {
        const char* type;
        const char* name;
        const char* want;
        const char* magic;
    };
    const Case cases[] = {{"DataTypeKVX4", "plan", "plan.iw9", "KVX4"},
                          {"DataTypeInkwright5", "sketch", "sketch.iw5", "KVX1"},
                          {"DataTypeKVX4", "named.iw9", "named.iw9", "KVX4"}};
    for (const Case& c : cases) {
        bool chosen = false;
        OnFilePanel(kExportViewerItem, [&](plat::WindowId, plat::WindowId) {
            const std::vector<MName*> offered = LastFilterTypes();
            const auto at = std::find(offered.begin(), offered.end(), Key(c.type));
            chosen = at != offered.end() && plat::testing::selectFileDialogFilter(int32_t(at - offered.begin()));
            plat::testing::acceptFileDialog((dir / "files" / c.name).string());
        });
        ExportCommand(doc, 0, false);
        EXPECT_TRUE(chosen) << c.name;
        EXPECT_EQ(Magic((dir / "files" / c.want).string()), c.magic) << c.name;
        EXPECT_FALSE(fs::exists(dir / "files" / c.name) && std::string(c.name) != c.want) << c.name;
    }
}

// The file questions offer the answers they ask for: Yes and No to revert
// and to overwrite exported pages, OK and Cancel to the one-page warning of
// a Save As; the affirmative button goes on.
TEST_F(FilesDocumentsTest, FileQuestionsOfferTheAnswersTheyAsk) {
    aide->NewDocument();
    DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    auto* docAide = dynamic_cast<DocManAide*>(doc->GetAide());
    ASSERT_NE(docAide, nullptr);
    auto* binding = dynamic_cast<IWDoc*>(doc->GetValue("Document"));
    ASSERT_NE(binding, nullptr);
    // Answers the next alert with the button of that text; the texts of the
    // shown buttons are kept.
    struct Seen {
        std::vector<std::string> buttons;
        bool pressed = false;
    };
    auto answer = [](const std::string& label, Seen* seen) {
        return std::make_unique<WhileAlive>([label, seen] {
            plat::WindowId alert = GetOpenAlert();
            if (!alert)
                return false;
            plat::WindowId target = 0;
            for (plat::WindowId child : plat::children(alert)) {
                // The set's hidden buttons have no text.
                if (plat::className(child) != "Button" || plat::text(child).empty())
                    continue;
                seen->buttons.push_back(plat::text(child));
                if (plat::text(child) == label)
                    target = child;
            }
            if (target) {
                seen->pressed = true;
                const auto id = uint32_t(plat::windowLong(target, plat::GWL_ID));
                plat::post(alert, plat::Ev::Command, id, id, intptr_t(target));
            } else {
                plat::endDialog(alert, plat::IDCANCEL);
            }
            return true;
        });
    };
    const std::vector<std::string> yesNo{"&Yes", "&No"};
    for (const auto& [label, want] : {std::pair{"&Yes", true}, std::pair{"&No", false}}) {
        Seen revert, overwrite;
        {
            auto driver = answer(label, &revert);
            EXPECT_EQ(docAide->ConfirmRevert(binding), want) << label;
        }
        EXPECT_EQ(revert.buttons, yesNo) << "revert";
        EXPECT_TRUE(revert.pressed) << label;
        {
            auto driver = answer(label, &overwrite);
            EXPECT_EQ(docAide->AskYesNo("Replace the pages?"), want) << label;
        }
        EXPECT_EQ(overwrite.buttons, yesNo) << "overwrite";
    }
    // A document last saved as the one-page EPS that has grown a second
    // page: OK goes on to the chooser (cancelled here), which saves in the
    // native format.
    const FixedRect first = PageGetRect(doc->GetPageList()->At(0));
    FixedRect area{first.x0, first.y0, first.x1 + (first.x1 - first.x0) * 3, first.y1};
    ASSERT_NO_THROW(AddPagesCmd(doc, GetCommandName(83), 1, 0, 300 << 16, 200 << 16, 0, false, &area, nullptr));
    ASSERT_EQ(doc->GetPageList()->Count(), 2);
    binding->SetFormat(DataTypeItem(kDataTypeEPSDocument));
    PutTagBool(doc->GetHeader(), 24523, true);
    Seen warning;
    std::vector<std::string> titles;
    {
        auto driver = answer("OK", &warning);
        WhileAlive chooser([&] {
            plat::WindowId dialog = plat::testing::fileDialogFrame();
            if (!dialog)
                return false;
            titles.push_back(plat::text(dialog));
            plat::endDialog(dialog, 0);
            return true;
        });
        EXPECT_FALSE(docAide->AskSaveAs(binding, 0));
    }
    EXPECT_EQ(warning.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(titles.size(), 1u) << "OK leads to the chooser";
    EXPECT_EQ(binding->GetFormat(), Key("DataTypeIPTC"));
}

// --- Recent documents

TEST_F(FilesDocumentsTest, RecentDocumentsKeepTheLatestFirstWithinTheMaximum) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        std::string name = "r";
        name += std::to_string(i);
        name += ".iw10";
        paths.push_back(WriteDocument(name, "DataTypeIPTC", 0));
    }
    auto recentPaths = [] {
        std::vector<std::string> out;
        MList* list = GetRecentDocuments();
        for (int32_t i = 0; i < list->Count(); ++i) {
            std::string p;
            dynamic_cast<MFile*>(list->At(i))->GetPath(p);
            out.push_back(p);
        }
        return out;
    };
    for (int i = 0; i < 5; ++i) {
        OPtr<IWFile> file = OpenIWFileAtPath(paths[size_t(i)]);
        aide->OpenFileIntoDocument(file.get());
    }
    EXPECT_EQ(recentPaths(), (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1]}));
    EXPECT_EQ(GetPrefValue("NumOfRecentDocuments")->GetText(), "4");
    EXPECT_EQ(GetPrefValue("RecentDocName0")->GetText(), paths[4]);
    EXPECT_EQ(GetPrefValue("RecentDocDataType0")->GetText(), "DataTypeIPTC");
    // The menu: a separator and four items above the last two File items.
    MMenu* menu = aide->GetMenu();
    const plat::MenuId file = plat::subMenu(menu->GetHMENU(), 0);
    const int32_t id0 = GetRecentMenuId(0);
    ASSERT_NE(id0, 0);
    EXPECT_EQ(plat::menuString(file, uint32_t(id0), plat::MF_BYCOMMAND), "r4.iw10");
    EXPECT_EQ(plat::menuItemId(file, plat::menuItemCount(file) - 1), 303u) << "Quit stays last";
    // Reopening the third moves it first without changing the count.
    CloseAll();
    OPtr<IWFile> third = OpenIWFileAtPath(paths[2]);
    aide->OpenFileIntoDocument(third.get());
    EXPECT_EQ(recentPaths(), (std::vector<std::string>{paths[2], paths[4], paths[3], paths[1]}));
    EXPECT_EQ(plat::menuString(file, uint32_t(id0), plat::MF_BYCOMMAND), "r2.iw10");
    // The item opens its entry.
    CloseAll();
    plat::send(frame, plat::Ev::Command, uint32_t(GetRecentMenuId(1)), uint32_t(GetRecentMenuId(1)), 0);
    EXPECT_EQ(DocCount(), 1);
    EXPECT_EQ(recentPaths().front(), paths[4]);
}

TEST_F(FilesDocumentsTest, RecentItemsFitTheScreenAndLongNamesAreCut) {
    struct Case {
        int32_t height, count, maximum, shown;
    };
    const Case cases[] = {{768, 30, 40, 18}, {768, 30, 4, 4}, {768, 3, 40, 3}, {480, 10, 10, 4},
                          {420, 10, 10, 2},  {200, 10, 10, 2}, {200, 1, 10, 1}, {900, 0, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RecentItemsShown(c.height, c.count, c.maximum), c.shown) << c.height << " " << c.count;
    const std::string forty(40, 'x');
    EXPECT_EQ(RecentItemText(forty), std::string(28, 'x') + "...");
    EXPECT_EQ(RecentItemText(std::string(28, 'y')), std::string(28, 'y'));
    // Names are UTF-8 and the items show code-page text: the cut counts
    // characters and never splits one.
    std::string accents;
    for (int i = 0; i < 30; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(RecentItemText(accents), std::string(28, '\xE9') + "...");
    EXPECT_EQ(RecentItemText(std::string(27, 'a') + "\xE6\x97\xA5\xE6\x9C\xAC"), std::string(27, 'a') + "?...");
    // Ampersands are doubled after the cut, which counts each as one.
    EXPECT_EQ(RecentItemText("R&D.iw10"), "R&&D.iw10");
    EXPECT_EQ(RecentItemText(std::string(27, '&') + "xyz"), std::string(54, '&') + "x...");
}

// A file named with an ampersand shows it in the recent item and in the
// Window menu's document list instead of underlining the next letter.
TEST_F(FilesDocumentsTest, AmpersandsInFileNamesShowInTheRecentItemAndTheWindowList) {
    const std::string path = WriteDocument("R&D.iw10", "DataTypeIPTC", 0);
    OPtr<IWFile> file = OpenIWFileAtPath(path);
    aide->OpenFileIntoDocument(file.get());
    ASSERT_EQ(DocumentWindows().size(), 1u);
    EXPECT_EQ(plat::text(DocumentWindows()[0]), "R&D") << "the title is not a menu text";
    const plat::MenuId bar = aide->GetMenu()->GetHMENU();
    EXPECT_EQ(plat::menuString(plat::subMenu(bar, 0), uint32_t(GetRecentMenuId(0)), plat::MF_BYCOMMAND), "R&&D.iw10");
    const plat::MenuId windowMenu = plat::subMenu(bar, kWindowMenuPosition);
    const int32_t count = plat::menuItemCount(windowMenu);
    ASSERT_GT(count, 0);
    EXPECT_EQ(plat::menuString(windowMenu, uint32_t(count - 1), plat::MF_BYPOSITION), "&1 R&&D");
}

// A file name outside ASCII, through every place that shows it and every
// way a document reaches its file. Paths are UTF-8; titles, menus and
// alerts are code-page text, where a character the code page lacks is '?'.
struct ForeignName {
    const char* name;   // UTF-8
    const char* shown;  // code page 1252
};
const ForeignName kForeignNames[] = {
    {"caf\xC3\xA9", "caf\xE9"},
    {"\xC3\x86r\xC3\xB8 \xC3\x9F", "\xC6r\xF8 \xDF"},
    {"\xC3\x81nna", "\xC1nna"},  // its second byte is one 1252 leaves unassigned
    {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},
};

TEST_F(FilesDocumentsTest, NamesOutsideAsciiShowInTheCodePageAndReachTheirFiles) {
    ASSERT_EQ(plat::codePage(), 1252);
    for (const std::string& name : {std::string("plain"), std::string("caf\xC3\xA9")})
        EXPECT_EQ(PathDisplayText(name), name == "plain" ? "plain" : "caf\xE9");
    EXPECT_EQ(PathDisplayText("a\xE9" "b"), "a?b") << "a byte that is not UTF-8";
    fs::current_path(dir / "files");
    WriteDialogFolder("Open", (dir / "files").string() + "/");
    StartOpenOnTheNativeDocument();
    const plat::MenuId fileMenu = plat::subMenu(aide->GetMenu()->GetHMENU(), 0);
    auto recentItem = [&] {
        return plat::menuString(fileMenu, uint32_t(GetRecentMenuId(0)), plat::MF_BYCOMMAND);
    };
    // Captures the next alert's text and presses the button of that label.
    auto answerAlert = [](const std::string& label, std::string* text) {
        return std::make_unique<WhileAlive>([label, text] {
            plat::WindowId alert = GetOpenAlert();
            if (!alert)
                return false;
            *text = plat::dlgItemText(alert, kAlertTextItem);
            for (plat::WindowId child : plat::children(alert))
                if (plat::className(child) == "Button" && plat::text(child) == label) {
                    const auto id = uint32_t(plat::windowLong(child, plat::GWL_ID));
                    plat::post(alert, plat::Ev::Command, id, id, intptr_t(child));
                    return true;
                }
            plat::endDialog(alert, plat::IDCANCEL);
            return true;
        });
    };
    for (const ForeignName& c : kForeignNames) {
        const std::string name = c.name, shown = c.shown, label = shown;
        CloseAll();
        const std::string path = WriteDocument(name + ".iw10", "DataTypeIPTC", 1);
        // From the command line: the window's title and the recent entry.
        {
            UiDriver ui;
            aide->SetStartupFiles(path, 0);
            aide->OpenDocuments();
            EXPECT_TRUE(ui.Alerts().empty()) << label;
        }
        DocMan* doc = OnlyDocument();
        ASSERT_NE(doc, nullptr) << label;
        ASSERT_EQ(DocumentWindows().size(), 1u) << label;
        EXPECT_EQ(plat::text(DocumentWindows()[0]), shown) << label;
        EXPECT_EQ(recentItem(), shown + ".iw10") << label;
        EXPECT_EQ(GetPrefValue("RecentDocName0")->GetText(), path) << label << ": the preference keeps the path";
        // The questions name the document.
        doc->SetModified(true);
        std::string question;
        {
            auto driver = answerAlert("Cancel", &question);
            EXPECT_EQ(AskSaveChanges(doc, DocumentFileOf(doc), true), 0) << label;
        }
        EXPECT_EQ(question, FillMessageTemplate(LoadListString(kSaveQuestionList, 1), {shown})) << label;
        // Save writes the same file; Revert reads it back.
        {
            UiDriver ui;
            SaveDocumentCommand(doc);
            EXPECT_TRUE(ui.Alerts().empty()) << label;
        }
        EXPECT_FALSE(doc->IsModified()) << label;
        EXPECT_EQ(Magic(path), Bytes({0x1C, 0x01, 0x00, 0x00})) << label;
        doc->SetModified(true);
        question.clear();
        {
            auto driver = answerAlert("&Yes", &question);
            RevertCommand(doc);
        }
        EXPECT_NE(question.find(shown), std::string::npos) << label << ": " << question;
        ASSERT_EQ(DocCount(), 1) << label;
        doc = OnlyDocument();
        EXPECT_FALSE(doc->IsModified()) << label;
        // Save As under a second name of the same letters.
        const std::string second = (dir / "files" / (name + " 2.iw10")).string();
        {
            UiDriver ui;
            ui.Answer(second);
            SaveAsCommand(doc);
            EXPECT_TRUE(ui.Alerts().empty()) << label;
        }
        EXPECT_EQ(Magic(second), Bytes({0x1C, 0x01, 0x00, 0x00})) << label;
        ASSERT_EQ(DocumentWindows().size(), 1u) << label;
        EXPECT_EQ(plat::text(DocumentWindows()[0]), shown + " 2") << label;
        EXPECT_EQ(recentItem(), shown + " 2.iw10") << label;
        // File > Open by the name typed in the chooser.
        CloseAll();
        {
            UiDriver ui;
            ui.Answer(name + ".iw10");
            aide->OpenDocuments();
            EXPECT_TRUE(ui.Alerts().empty()) << label;
        }
        ASSERT_EQ(DocumentWindows().size(), 1u) << label;
        EXPECT_EQ(plat::text(DocumentWindows()[0]), shown) << label;
        EXPECT_EQ(LayersOf(OnlyDocument()), testdoc::NewNativeDocument().block->GetLayerList()->Count() + 1) << label;
        // Alerts that name a file.
        CloseAll();
        Write(name + ".zzz", "not a document");
        const std::string missing = (dir / "files" / (name + " gone.iw10")).string();
        {
            UiDriver ui;
            ui.Answer(name + ".zzz");
            aide->OpenDocuments();
            aide->SetStartupFiles(missing, 0);
            aide->OpenDocuments();
            ASSERT_EQ(ui.Alerts().size(), 2u) << label;
            EXPECT_EQ(ui.Alerts()[0], ErrorAlertText(2001, 106, (shown + ".zzz").c_str())) << label;
            const std::string shownMissing = (dir / "files").string() + "/" + shown + " gone.iw10";
            EXPECT_EQ(ui.Alerts()[1], ErrorAlertText(1002, 0, shownMissing.c_str())) << label;
        }
        // After a restart the stored entries come back and open.
        ReleaseRecentDocuments();
        InitRecentDocuments();
        ASSERT_GE(GetRecentDocuments()->Count(), 2) << label;
        std::string first;
        dynamic_cast<MFile*>(GetRecentDocuments()->At(0))->GetPath(first);
        EXPECT_EQ(first, path) << label;
        EXPECT_EQ(recentItem(), shown + ".iw10") << label;
        OpenRecentDocument(1, nullptr);
        ASSERT_EQ(DocumentWindows().size(), 1u) << label;
        EXPECT_EQ(plat::text(DocumentWindows()[0]), shown + " 2") << label;
    }
}

// File names are UTF-8 on disk; titles, menus and alerts take code-page
// text (1252 here: "é" is E9 and "€" is 80).
TEST_F(FilesDocumentsTest, FileNamesShowInTheCodePageInTitlesRecentItemsAndAlerts) {
    const std::string path = WriteDocument("Caf\xC3\xA9 \xE2\x82\xAC.iw10", "DataTypeIPTC", 0);
    OPtr<IWFile> file = OpenIWFileAtPath(path);
    aide->OpenFileIntoDocument(file.get());
    ASSERT_EQ(DocumentWindows().size(), 1u);
    EXPECT_EQ(plat::text(DocumentWindows()[0]), "Caf\xE9 \x80");
    const plat::MenuId fileMenu = plat::subMenu(aide->GetMenu()->GetHMENU(), 0);
    EXPECT_EQ(plat::menuString(fileMenu, uint32_t(GetRecentMenuId(0)), plat::MF_BYCOMMAND), "Caf\xE9 \x80.iw10");
    // A file whose format is not known is named in the alert.
    const std::string odd = Write("No\xC3\xABl.xyz", "nothing anyone reads");
    UiDriver ui;
    OPtr<IWFile> unknown = OpenIWFileAtPath(odd);
    EXPECT_THROW(aide->OpenFileIntoDocument(unknown.get()), ExceptionRec);
    ASSERT_EQ(ui.Alerts().size(), 1u);
    EXPECT_NE(ui.Alerts()[0].find("\"No\xEBl.xyz\""), std::string::npos) << ui.Alerts()[0];
}

// Save As onto the file of another open document writes nothing, leaves the
// document as it was, and says that another open document uses the file.
TEST_F(FilesDocumentsTest, SaveAsOntoTheFileOfAnotherOpenDocumentWritesNothingAndSaysWhy) {
    const std::string path = WriteDocument("other.iw10", "DataTypeIPTC", 0);
    const std::string before = *plat::readFile(path);
    OPtr<IWFile> file = OpenIWFileAtPath(path);
    aide->OpenFileIntoDocument(file.get());
    aide->NewDocument();
    ASSERT_EQ(DocCount(), 2);
    DocMan* doc = GetCurrentDocMan();
    ASSERT_NE(doc, nullptr);
    doc->SetModified(true);
    OPtr<IWFile> target = OpenIWFileAtPath(path);
    int32_t code = 0;
    try {
        doc->SaveAs(target.get());
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    ASSERT_EQ(code, 49);
    const std::string text = GetErrorText(code);
    EXPECT_NE(text.find("another open document"), std::string::npos) << text;
    EXPECT_EQ(text.find("source"), std::string::npos) << "it is open as a document, not as a source: " << text;
    EXPECT_EQ(*plat::readFile(path), before);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(DocCount(), 2);
}

// A changed document's window title ends in "*" until the document is
// saved, or its changes are undone.
TEST_F(FilesDocumentsTest, AChangedDocumentsTitleIsMarkedUntilSavedOrUndone) {
    aide->NewDocument();
    DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(DocumentWindows().size(), 1u);
    const plat::WindowId window = DocumentWindows()[0];
    EXPECT_EQ(plat::text(window), "Untitled-1");
    const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
    FixedRect area{page.x0, page.y0, page.x1 + (page.x1 - page.x0) * 3, page.y1};
    ASSERT_NO_THROW(AddPagesCmd(doc, GetCommandName(83), 1, 0, 300 << 16, 200 << 16, 0, false, &area, nullptr));
    EXPECT_EQ(plat::text(window), "Untitled-1*");
    doc->UndoCommand();
    EXPECT_EQ(plat::text(window), "Untitled-1");
    doc->RedoCommand();
    EXPECT_EQ(plat::text(window), "Untitled-1*");
    const std::string target = (dir / "files" / "marked.iw10").string();
    {
        UiDriver ui;
        ui.Answer(target);
        SaveDocumentCommand(doc);
    }
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(plat::text(window), "marked");
}

// Quitting asks about each changed document with that document's window in
// front; Cancel keeps every window and every change.
TEST_F(FilesDocumentsTest, QuittingAsksAboutEachDocumentWithItsWindowInFrontAndCancelKeepsAll) {
    aide->NewDocument();
    aide->NewDocument();
    auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
    ASSERT_EQ(docs->Count(), 2);
    auto docAt = [docs](int32_t i) {
        return dynamic_cast<DocMan*>(dynamic_cast<BlackBoard*>(docs->At(i))->Lookup(AppKey("DocMan")));
    };
    auto windowOf = [](DocMan* doc) {
        return dynamic_cast<IWWindow*>(doc->GetWindowList()->At(0))->GetWindowAide()->GetHWND();
    };
    DocMan* first = docAt(0);
    DocMan* second = docAt(1);
    first->SetModified(true);
    second->SetModified(true);
    // The first document in front: the question about the second (asked
    // first, from the last) must bring the second's window forward.
    plat::mdi::activate(aide->GetMDIClient(), windowOf(first));
    struct Asked {
        plat::WindowId client = 0;
        std::vector<std::pair<DocMan*, plat::WindowId>> log;
        int32_t answer = 0;
    };
    static Asked asked;
    asked = {};
    asked.client = aide->GetMDIClient();
    SetSaveChangesQuestion([](DocMan* doc, Object*, bool) {
        asked.log.push_back({doc, plat::mdi::active(asked.client)});
        return asked.answer;
    });
    EXPECT_FALSE(app->CanQuit(true));
    SetSaveChangesQuestion(nullptr);
    ASSERT_EQ(asked.log.size(), 1u);
    EXPECT_EQ(asked.log[0].first, second);
    EXPECT_EQ(asked.log[0].second, windowOf(second)) << "the window asked about is in front";
    EXPECT_EQ(DocCount(), 2);
    EXPECT_EQ(DocumentWindows().size(), 2u);
    EXPECT_TRUE(first->IsModified());
    EXPECT_TRUE(second->IsModified());
}

// Quitting with changed documents first asks the quit question: Yes closes
// every document without saving, No (the default, so Return) asks about each
// one, Cancel keeps everything; "AlwaysReviewDocuments" skips the question.
TEST_F(FilesDocumentsTest, TheQuitQuestionDiscardsReviewsOrCancels) {
    struct Case {
        const char* name;
        bool alwaysReview;
        uint32_t answer;  // a button's result, or 0 for the Return key
        bool quits;
        size_t questionsPerDocument;
    };
    const Case cases[] = {
        {"Yes discards every change", false, 6, true, 0},
        {"No reviews each document", false, 7, true, 1},
        {"Return reviews each document", false, 0, true, 1},
        {"Cancel keeps everything", false, 2, false, 0},
        {"always review", true, 0, true, 1},
    };
    struct Seen {
        std::vector<std::string> texts, buttons;
        size_t saveQuestions = 0;
        uint32_t answer = 0;
        bool stop = false;
    };
    static Seen seen;
    SetQuitQuestionHook(&AskQuitQuestion);
    SetSaveChangesQuestion([](DocMan*, Object*, bool) {
        ++seen.saveQuestions;
        return 2;  // close without saving
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPrefByName("AlwaysReviewDocuments", c.alwaysReview ? "Yes" : "No");
        aide->NewDocument();
        aide->NewDocument();
        for (DocMan* doc : std::vector<DocMan*>(iw::OpenDocuments()))
            doc->SetModified(true);
        seen = {};
        seen.answer = c.answer;
        plat::testing::repeatUntil([] {
            if (seen.stop)
                return true;
            const plat::WindowId alert = GetOpenAlert();
            if (!alert)
                return false;
            seen.texts.push_back(plat::dlgItemText(alert, kAlertTextItem));
            for (uint32_t id : {6u, 7u, 2u})
                seen.buttons.push_back(plat::text(plat::dlgItem(alert, id)));
            if (seen.answer)
                plat::post(alert, plat::Ev::Command, seen.answer, seen.answer,
                           intptr_t(plat::dlgItem(alert, seen.answer)));
            else
                plat::post(plat::focus(), plat::Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 1);
            return true;
        });
        EXPECT_EQ(app->CanQuit(true), c.quits);
        seen.stop = true;
        if (c.alwaysReview) {
            EXPECT_TRUE(seen.texts.empty());
        } else {
            ASSERT_EQ(seen.texts.size(), 1u);
            EXPECT_NE(seen.texts[0].find("discard every change"), std::string::npos) << seen.texts[0];
            EXPECT_EQ(seen.buttons, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
        }
        EXPECT_EQ(seen.saveQuestions, 2 * c.questionsPerDocument);
        EXPECT_EQ(DocCount(), c.quits ? 0 : 2);
        for (DocMan* doc : std::vector<DocMan*>(iw::OpenDocuments())) {
            EXPECT_TRUE(doc->IsModified()) << "a cancelled quit keeps every change";
            doc->SetModified(false);
        }
        CloseAll();
    }
    SetSaveChangesQuestion(nullptr);
    SetQuitQuestionHook(nullptr);
}

// A request to end the program (a termination signal) that arrives while a
// dialog runs waits for it: quitting inside the Save As dialog would ask
// about, and close, the very document that dialog is saving. Once the
// dialog is done the request is carried out and asks as usual.
TEST_F(FilesDocumentsTest, ARequestToEndThatArrivesDuringADialogWaitsForIt) {
    aide->NewDocument();
    DocMan* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetModified(true);
    struct Asked {
        std::vector<bool> duringDialog;
    };
    static Asked asked;
    asked = {};
    SetSaveChangesQuestion([](DocMan*, Object*, bool) {
        asked.duringDialog.push_back(plat::testing::fileDialogFrame() != 0);
        plat::postQuit(0);  // ends the main loop below once the question is done
        return 0;           // Cancel: the program goes on
    });
    int32_t steps = 0;
    bool dialogSeen = false;
    plat::testing::repeatUntil([&] {
        const plat::WindowId dialog = plat::testing::fileDialogFrame();
        if (!dialog)
            return false;
        dialogSeen = true;
        if (steps == 0)
            plat::post(frame, plat::Ev::Close, 0, 0, 0);
        // A few rounds for the request to be handled (before, it asked at once).
        if (++steps < 5)
            return false;
        plat::endDialog(dialog, 0);
        return true;
    });
    plat::post(frame, plat::Ev::Command, 296, 296, 0);  // Save As
    aide->MainMessageLoop(false);
    SetSaveChangesQuestion(nullptr);
    EXPECT_TRUE(dialogSeen);
    ASSERT_EQ(asked.duringDialog.size(), 1u) << "the request was carried out once";
    EXPECT_FALSE(asked.duringDialog[0]) << "asked while the Save As dialog ran";
    EXPECT_EQ(OnlyDocument(), doc);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(plat::isWindow(frame));
}

// The same request while an alert that nobody answers is open (a
// termination signal at an error message) would wait for ever: the alert is
// cancelled, and the request then carried out as usual.
TEST_F(FilesDocumentsTest, ARequestToEndCancelsAnAlertThatWaits) {
    DocMan* doc = ChangedDocumentWithCountedQuestion();
    ASSERT_NE(doc, nullptr);
    bool posted = false;
    plat::testing::repeatUntil([&] {
        if (posted)
            return GetOpenAlert() == 0;
        if (GetOpenAlert()) {
            posted = true;
            plat::post(frame, plat::Ev::Close, 0, 0, 0);
        }
        return false;
    });
    EXPECT_EQ(ShowAlertDialog("Something went wrong.", 0x4, frame), plat::IDCANCEL);
    EXPECT_EQ(questionsAsked, 0) << "asked while the alert was open";
    plat::post(frame, plat::Ev::User, 0, 0, 0);  // something for the main loop to handle
    aide->MainMessageLoop(false);
    SetSaveChangesQuestion(nullptr);
    EXPECT_EQ(questionsAsked, 1) << "the request was carried out after the alert";
    EXPECT_EQ(OnlyDocument(), doc);
    EXPECT_TRUE(doc->IsModified());
}

// The same request while a menu is open waits until the menu is closed.
TEST_F(FilesDocumentsTest, ARequestToEndThatArrivesDuringAMenuWaitsForIt) {
    DocMan* doc = ChangedDocumentWithCountedQuestion();
    ASSERT_NE(doc, nullptr);
    plat::send(frame, plat::Ev::EnterMenuLoop, 0, 0, 0);
    plat::send(frame, plat::Ev::Close, 0, 0, 0);
    EXPECT_EQ(questionsAsked, 0) << "asked while the menu was open";
    plat::send(frame, plat::Ev::ExitMenuLoop, 0, 0, 0);
    plat::post(frame, plat::Ev::User, 0, 0, 0);  // something for the main loop to handle
    aide->MainMessageLoop(false);
    SetSaveChangesQuestion(nullptr);
    EXPECT_EQ(questionsAsked, 1) << "the request was carried out after the menu";
    EXPECT_EQ(OnlyDocument(), doc);
    EXPECT_TRUE(doc->IsModified());
}

// The session manager asks whether the session may end while a dialog
// runs: the close questions would run inside the Save As dialog's run and
// could close the document it is saving. The end is refused without a
// question; asked again once the dialog is done, the program asks as usual.
TEST_F(FilesDocumentsTest, TheEndOfTheSessionIsRefusedWhileADialogRuns) {
    DocMan* doc = ChangedDocumentWithCountedQuestion();
    ASSERT_NE(doc, nullptr);
    bool dialogSeen = false, mayEnd = true;
    plat::testing::repeatUntil([&] {
        const plat::WindowId dialog = plat::testing::fileDialogFrame();
        if (!dialog)
            return false;
        dialogSeen = true;
        mayEnd = plat::endSession(frame);
        if (plat::testing::fileDialogFrame() == dialog)
            plat::endDialog(dialog, 0);
        plat::postQuit(0);
        return true;
    });
    plat::post(frame, plat::Ev::Command, 296, 296, 0);  // Save As
    aide->MainMessageLoop(false);
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(mayEnd) << "the end of the session was let through during the dialog";
    EXPECT_EQ(questionsAsked, 0) << "asked about the document inside the dialog's run";
    EXPECT_EQ(OnlyDocument(), doc);
    EXPECT_TRUE(plat::isWindow(frame));
    // The same while a menu is open.
    plat::send(frame, plat::Ev::EnterMenuLoop, 0, 0, 0);
    EXPECT_FALSE(plat::endSession(frame));
    plat::send(frame, plat::Ev::ExitMenuLoop, 0, 0, 0);
    EXPECT_EQ(questionsAsked, 0) << "asked about the document while a menu was open";
    // Without either: the question is asked, and its Cancel refuses.
    EXPECT_FALSE(plat::endSession(frame));
    EXPECT_EQ(questionsAsked, 1);
    EXPECT_EQ(OnlyDocument(), doc);
    plat::Event e;
    while (plat::peekEvent(e, 0, plat::Ev::Quit, plat::Ev::Quit, true)) {
    }
    SetSaveChangesQuestion(nullptr);
}

TEST_F(FilesDocumentsTest, StoredEntriesWhoseFileIsGoneAreDroppedAtStartUp) {
    const std::string first = Write("first.iw10", "x"), third = Write("third.tif", "y");
    SetPrefByName("NumOfRecentDocuments", "3");
    SetPrefByName("RecentDocName0", first);
    SetPrefByName("RecentDocDataType0", "DataTypeIPTC");
    SetPrefByName("RecentDocName1", (dir / "files" / "missing.iw10").string());
    SetPrefByName("RecentDocDataType1", "DataTypeIPTC");
    SetPrefByName("RecentDocName2", third);
    SetPrefByName("RecentDocDataType2", "DataTypeTIFF");
    InitRecentDocuments();
    EXPECT_EQ(GetPrefValue("NumOfRecentDocuments")->GetText(), "2");
    EXPECT_EQ(GetPrefValue("RecentDocName1")->GetText(), third);
    EXPECT_EQ(GetPrefValue("RecentDocDataType1")->GetText(), "DataTypeTIFF");
    EXPECT_EQ(GetPrefValue("RecentDocName2")->GetText(), "");
    EXPECT_EQ(GetPrefValue("RecentDocDataType2")->GetText(), "");
    ASSERT_EQ(GetRecentDocuments()->Count(), 2);
    MName* key = nullptr;
    dynamic_cast<IWFile*>(GetRecentDocuments()->At(1))->AccessDataType(&key, true);
    EXPECT_EQ(key, Key("DataTypeTIFF"));
    // A stored path with a line break is data, never a second entry.
    SetPrefByName("RecentDocName0", first + "\n(NumOfRecentDocuments) (9)");
    InitRecentDocuments();
    EXPECT_EQ(GetRecentDocuments()->Count(), 1);
}

// --- Start-up, tools and panels

TEST_F(FilesDocumentsTest, StartUpRegistersTheReadTypesAndDropsTheIllustrator3Writer) {
    auto names = [&](const char* key) {
        std::vector<std::string> out;
        auto* list = dynamic_cast<MList*>(app->GetValue(AppKey(key)));
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.emplace_back(dynamic_cast<MString*>(list->At(i))->GetText());
        return out;
    };
    const std::vector<std::string> read = {
        "DataTypeIPTC",  "DataTypeKVX4", "DataTypeKVX3", "DataTypeLRG",  "DataTypePNG",       "DataTypeEPSDocument",
        "DataTypeEPS",   "DataTypeRTF",  "DataTypeEMF",  "DataTypeASCII", "DataTypeWMF",      "DataTypeBMP",
        "DataTypeDIB",   "DataTypeTarga", "DataTypeAnyContent", "DataTypeProvisional"};
    EXPECT_EQ(names("PBReadTypes"), read);
    // The translator that ships reads and writes GIF: its type can be
    // dragged in and out as well.
    std::vector<std::string> dragRead = read;
    dragRead.push_back("DataTypeGIF");
    EXPECT_EQ(names("DragImportTypes"), dragRead);
    std::vector<std::string> write = {"DataTypeIPTC", "DataTypeKVX4", "DataTypeKVX3", "DataTypeLRG"};
    write.insert(write.end(), read.begin() + 5, read.end());
    // Copies go out as PNG too, drawn by the clipboard.
    write.push_back("DataTypePNG");
    EXPECT_EQ(names("PBElemWriteTypes"), write);
    std::vector<std::string> dragWrite = write;
    dragWrite.push_back("DataTypeGIF");
    EXPECT_EQ(names("DragExportTypes"), dragWrite);
    auto* writers = dynamic_cast<MDict*>(app->GetValue(AppKey("Writers")));
    EXPECT_EQ(writers->Lookup(Key("DataTypeIllustrator3")), nullptr);
    EXPECT_TRUE(HasWritersFor(Key("DataTypeIllustratorExport")));
    EXPECT_EQ(ReadersFor(Key("DataTypeIllustrator3"))->At(0),
              ReadersFor(Key("DataTypeEPS"))->At(ReadersFor(Key("DataTypeEPS"))->Count() - 1));
    // The raster images: one reader each, the two bitmap types sharing one.
    for (const auto& [type, classId] : {std::pair{"DataTypeTIFF", classid::kTIFFRdr},
                                         std::pair{"DataTypePNG", classid::kPNGRdr},
                                         std::pair{"DataTypeBMP", classid::kBMPRdr},
                                         std::pair{"DataTypeDIB", classid::kBMPRdr}}) {
        MList* readers = ReadersFor(Key(type));
        ASSERT_TRUE(readers && readers->Count() == 1) << type;
        EXPECT_EQ(readers->At(0)->GetClassId(), classId) << type;
    }
    EXPECT_EQ(ReadersFor(Key("DataTypeDIB"))->At(0), ReadersFor(Key("DataTypeBMP"))->At(0));
    // The aide's writers by class (the metafile export writes, below): WMF,
    // the RTF report, the EPS with preview for three types. The EPS writer
    // writes (nothing without a document), the report is built; the others refuse to write until
    // their formats come (38), never leaving an empty file. No PDF placeholder unless
    // "EnablePDFWriter" is on.
    struct ByClass {
        const char* type;
        int32_t classId;
    };
    const ByClass byClass[] = {{"DataTypeWMF", 491},
                               {"DataTypeScitexRTF", 368},    {"DataTypeEPSDocument", 241},
                               {"DataTypeQuarkEPS", 241},     {"DataTypePhotoshop4RGB", 241}};
    for (const ByClass& w : byClass) {
        MList* list = WritersFor(Key(w.type));
        ASSERT_TRUE(list && list->Count() == 1) << w.type;
        EXPECT_EQ(list->At(0)->GetClassId(), w.classId) << w.type;
        if (w.classId == 368) {  // the RTF report
            EXPECT_TRUE(dynamic_cast<Writer*>(list->At(0))->IsFormatBuilt()) << w.type;
            continue;
        }
        if (w.classId == classid::kMSEPSWrt) {
            EXPECT_TRUE(dynamic_cast<Writer*>(list->At(0))->IsFormatBuilt()) << w.type;
            EXPECT_NO_THROW(dynamic_cast<Writer*>(list->At(0))->Write(Key(w.type), nullptr, nullptr, nullptr, nullptr));
            continue;
        }
        OPtr<IWFile> target = NewIWFile((dir / "files" / "refused").string(), nullptr);
        OPtr<MFileStream> stream(NewFileStream(target.get()));
        try {
            dynamic_cast<Writer*>(list->At(0))->Write(Key(w.type), stream.get(), nullptr, nullptr, target.get());
            ADD_FAILURE() << w.type << " wrote";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), 38) << w.type;
        }
    }
    // The RTF writer writes a document without text as an empty story.
    {
        MList* list = WritersFor(Key("DataTypeRTF"));
        ASSERT_TRUE(list && list->Count() > 0);
        EXPECT_TRUE(dynamic_cast<Writer*>(list->At(list->Count() - 1))->IsFormatBuilt());
    }
    // The metafile writer is registered by its class and writes.
    ASSERT_TRUE(WritersFor(Key("DataTypeEMF")) && WritersFor(Key("DataTypeEMF"))->Count() == 1);
    EXPECT_EQ(WritersFor(Key("DataTypeEMF"))->At(0)->GetClassId(), 464);
    EXPECT_TRUE(dynamic_cast<Writer*>(WritersFor(Key("DataTypeEMF"))->At(0))->IsFormatBuilt());
    EXPECT_EQ(WritersFor(Key("DataTypeEPSDocument"))->At(0), WritersFor(Key("DataTypeQuarkEPS"))->At(0));
    EXPECT_FALSE(HasWritersFor(Key("DataTypePDF")));
    SetPrefByName("EnablePDFWriter", "Yes");
    app->RegisterWriters();
    ASSERT_TRUE(HasWritersFor(Key("DataTypePDF")));
    Object* pdf = WritersFor(Key("DataTypePDF"))->At(0);
    EXPECT_EQ(pdf->GetClassId(), 285);
    try {
        dynamic_cast<Writer*>(pdf)->Write(Key("DataTypePDF"), nullptr, nullptr, nullptr, nullptr);
        ADD_FAILURE() << "the placeholder wrote";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 0) << "a silent stop";
    }
    // The lists of the data-type list's items 20, 21 and 23.
    EXPECT_NE(dynamic_cast<MList*>(app->GetValue(Key("DocumentWindowList"))), nullptr);
    EXPECT_NE(dynamic_cast<MString*>(app->GetValue(Key("ColorSettingsChanged"))), nullptr);
}

TEST_F(FilesDocumentsTest, StartUpPanelsShowOnceAndNotWhileTheFrameIsHidden) {
    auto panelIds = [&] {
        std::vector<int32_t> out;
        auto* list = dynamic_cast<MList*>(app->GetValue(AppKey("AppPanels")));
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.push_back(list->At(i)->GetClassId());
        return out;
    };
    plat::show(frame, plat::SW_MINIMIZE);
    aide->ShowStartupPanels();
    EXPECT_TRUE(panelIds().empty()) << "minimised";
    plat::show(frame, plat::SW_RESTORE);
    aide->HideForEmbedding(plat::SW_SHOW);
    aide->ShowStartupPanels();
    EXPECT_TRUE(panelIds().empty()) << "hidden";
    aide->ShowDeferredFrame();
    aide->ShowStartupPanels();
    EXPECT_EQ(panelIds(), (std::vector<int32_t>{426, 154}));
    ASSERT_NE(dynamic_cast<ToolMgr*>(app->FindPanel(426)), nullptr);
    EXPECT_TRUE(dynamic_cast<ToolMgr*>(app->FindPanel(426))->IsShown());
    aide->ShowStartupPanels();
    EXPECT_EQ(panelIds().size(), 2u) << "once";
}

TEST_F(FilesDocumentsTest, TransformPagesShowTheTransformSwitcherOnThatPage) {
    for (int32_t page : {352, 355, 365, 375, 254}) {
        VeltoPanel* panel = app->ShowPanel(page, true, true, true);
        ASSERT_NE(panel, nullptr) << page;
        EXPECT_EQ(panel->GetClassId(), 453);
        auto* xform = dynamic_cast<XformSwitch*>(panel);
        ASSERT_NE(xform, nullptr) << page;
        EXPECT_EQ(xform->GetCurrentPage()->GetClassId(), page);
        EXPECT_EQ(app->FindPanel(453), panel) << "reused";
    }
    EXPECT_EQ(app->ShowPanel(9999, true, true, true), nullptr);
    // A panel that is not built yet (417, the tile fill editor) is the
    // factory's stand-in.
    VeltoPanel* later = app->TogglePanel(417, true, true);
    ASSERT_NE(later, nullptr);
    ASSERT_NE(dynamic_cast<PanelStandIn*>(later), nullptr);
    EXPECT_TRUE(dynamic_cast<PanelStandIn*>(later)->IsShown());
    app->TogglePanel(417, true, false);
    EXPECT_FALSE(dynamic_cast<PanelStandIn*>(later)->IsShown());
}

// The transform tools open their page of the transform panel: their
// options (a double click in the toolbox) and the reflect tool's Alt click.
TEST_F(FilesDocumentsTest, TheTransformToolsOpenTheirPage) {
    const struct {
        Tool* tool;
        int32_t page;
    } cases[] = {{GetScaleTool(), 365}, {GetRotateTool(), 355}, {GetSkewTool(), 375}, {GetReflectTool(), 352}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        c.tool->ShowOptions();
        auto* xform = dynamic_cast<XformSwitch*>(app->FindPanel(453));
        ASSERT_NE(xform, nullptr);
        EXPECT_EQ(xform->GetCurrentPage()->GetClassId(), c.page);
        // The window deferred to the page is made with it.
        EXPECT_FALSE(IsSwitchPanelDeferred());
        EXPECT_TRUE(plat::isVisible(xform->GetPanelWindow()));
    }
    app->ShowPanel(365, true, true, true);
    GetReflectTool()->OpenTransformPanel();
    EXPECT_EQ(dynamic_cast<XformSwitch*>(app->FindPanel(453))->GetCurrentPage()->GetClassId(), 352);
}

// The code below the shell shows the application's panels through
// AppShell.h, and reads the framework's tracking flag word there.
TEST_F(FilesDocumentsTest, CodeBelowTheShellShowsPanelsAndReadsTrackFlagsThroughTheHooks) {
    EXPECT_EQ(PeekAppObject(), app);
    VeltoPanel* panel = ShowAppPanel(352, true, true, true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(app->FindPanel(453), panel);
    ASSERT_NE(dynamic_cast<XformSwitch*>(panel), nullptr);
    EXPECT_EQ(dynamic_cast<XformSwitch*>(panel)->GetCurrentPage()->GetClassId(), 352);
    EXPECT_EQ(ShowAppPanel(9999, true, true, true), nullptr);
    struct Keys {
        uint32_t vk;
        int32_t bit;
    };
    for (const Keys& k : {Keys{plat::VK_SHIFT, 0x1}, Keys{plat::VK_CONTROL, 0x40}}) {
        plat::testing::setAsyncKey(k.vk, true);
        EXPECT_EQ(CurrentTrackFlags(), GetTrackModifiers()) << k.vk;
        EXPECT_EQ(CurrentTrackFlags() & k.bit, k.bit) << k.vk;
        plat::testing::setAsyncKey(k.vk, false);
    }
    EXPECT_EQ(CurrentTrackFlags(), 0);
}

TEST_F(FilesDocumentsTest, ToolKeysSelectToolboxPositions) {
    EXPECT_FALSE(app->SelectToolByKey('b')) << "no toolbox";
    app->ShowPanel(426, true, false, true);
    auto* toolbox = dynamic_cast<ToolMgr*>(app->FindPanel(426));
    ASSERT_NE(toolbox, nullptr);
    for (char key : {'B', 'b', 'U', 'u', '8'}) {
        toolbox->SelectToolByIndex(0);
        EXPECT_TRUE(app->SelectToolByKey(key));
        EXPECT_EQ(toolbox->ChosenIndex(), 9u) << key;
    }
    toolbox->SelectToolByIndex(4);
    EXPECT_TRUE(app->SelectToolByKey('/'));
    EXPECT_EQ(toolbox->ChosenIndex(), 4u) << "no tool on '/'";
    struct Case {
        char key;
        int32_t position;
    };
    const Case cases[] = {{'v', 0}, {'0', 0}, {'T', 1}, {'.', 1}, {'r', 2}, {'g', 3}, {'2', 3}, {'o', 4},
                          {'n', 5}, {'y', 6}, {'p', 7}, {'k', 8}, {'7', 8}, {'f', 10}, {'c', 11}, {'q', 12},
                          {'z', 17}, {'l', 18}, {'d', 19}, {'a', 22}, {'1', 22}, {'H', 23}, {'e', -1}, {' ', -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ToolPositionForKey(c.key), c.position) << c.key;
}

TEST_F(FilesDocumentsTest, SetToolRestoresTheChosenToolAndModifiersChooseTemporaryOnes) {
    OPtr<ToolStandIn> pen(new ToolStandIn(321));
    pen->Init(321);
    OPtr<ToolStandIn> text(new ToolStandIn(407));
    text->Init(407);
    app->SetValue(AppKey("SelectedTool"), pen.get());
    EXPECT_EQ(app->GetCurrentTool(), pen.get());
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), pen.get());
    // Active and current agree: none restores the selected tool.
    app->SetValue(AppKey("SelectedTool"), text.get());
    app->SetValue(AppKey("CurrentTool"), pen.get());
    app->SetValue(AppKey("ActiveTool"), pen.get());
    app->SetTool(nullptr);
    EXPECT_EQ(app->GetCurrentTool(), text.get());
    // They differ: the current tool stays.
    app->SetValue(AppKey("ActiveTool"), GetHandTool());
    app->SetTool(nullptr);
    EXPECT_EQ(app->GetCurrentTool(), text.get());
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), text.get());
    // Control sets 0x40 (the pointer tool), Alt 0x4 with it (sub-selection).
    plat::testing::setAsyncKey(plat::VK_CONTROL, true);
    app->RefreshToolCursor();
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), SharedPointerTool());
    EXPECT_EQ(app->GetCurrentTool(), text.get()) << "the choice stays";
    plat::testing::setAsyncKey(plat::VK_MENU, true);
    EXPECT_EQ(GetTrackModifiers() & 0x44, 0x44);
    app->RefreshToolCursor();
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), GetSubSelectTool());
    EXPECT_EQ(GetSubSelectTool()->GetClassId(), 386);
    plat::testing::setAsyncKey(plat::VK_CONTROL, false);
    plat::testing::setAsyncKey(plat::VK_MENU, false);
    app->RefreshToolCursor();
    EXPECT_EQ(app->GetValue(AppKey("ActiveTool")), text.get()) << "released: the chosen tool again";
}

// While text is edited, Ctrl+Shift belongs to the text (no lent pointer);
// Ctrl alone still lends it.
TEST_F(FilesDocumentsTest, TextEditingKeepsCtrlShiftForTheText) {
    struct Case {
        bool shift;
        bool editing;
        bool pointer;
    } cases[] = {{true, false, true}, {true, true, false}, {false, true, true}, {false, false, true}};
    for (const Case& c : cases) {
        SetTextEditingActive(c.editing);
        plat::testing::setAsyncKey(plat::VK_CONTROL, true);
        plat::testing::setAsyncKey(plat::VK_SHIFT, c.shift);
        EXPECT_EQ((GetTrackModifiers() & 0x40) != 0, c.pointer) << c.shift << c.editing;
        plat::testing::setAsyncKey(plat::VK_CONTROL, false);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    }
    SetTextEditingActive(false);
}

// --- Path records and linked files

TEST_F(FilesDocumentsTest, PathRecordsHoldTheTagAndThePath) {
    OPtr<IWFile> file = NewIWFile("/tmp/some folder/logo.tif", nullptr);
    const std::string record = aide->MakePathRecord(file.get());
    EXPECT_EQ(record, std::string("WINDOWS\0/tmp/some folder/logo.tif\0", 34));
    EXPECT_EQ(record.size(), std::string("/tmp/some folder/logo.tif").size() + 9);
    struct Case {
        std::string record;
        bool valid;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {record, true, "/tmp/some folder/", "logo.tif"},
        {std::string("WINDOWS\0C:\\Art\\Logos\\logo.tif\0", 31), true, "", "logo.tif"},
        {std::string("WINDOWS\0logo.tif\0", 17), true, "", "logo.tif"},
        {std::string("MACINTOSH\0logo.tif\0", 19), false, "", ""},
        {std::string("WINDOW", 6), false, "", ""},
        {std::string("WINDOWS\0", 8) + std::string(1100, 'a'), false, "", ""},
    };
    for (const Case& c : cases) {
        std::string folder = "x", name = "x";
        EXPECT_EQ(SplitPathRecord(c.record, &folder, &name), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(name, c.name);
        }
    }
}

TEST_F(FilesDocumentsTest, LinkedFilesAreSearchedInTheRememberedThenTheHintedFolder) {
    fs::create_directories(dir / "remembered");
    fs::create_directories(dir / "hint");
    std::ofstream(dir / "hint" / "logo.tif") << "II*";
    OPtr<MDirectory> hint(NewMDirectory(nullptr, (dir / "hint").string()));
    LinkedFileRecord record;
    record.pathRecord = std::string("WINDOWS\0C:\\Art\\logo.tif\0", 25);
    EXPECT_TRUE(aide->LocateLinkedFile(&record, hint.get(), false, "Link"));
    std::string path;
    record.file->GetPath(path);
    EXPECT_EQ(path, (dir / "hint" / "logo.tif").string());
    EXPECT_EQ(record.pathRecord, BuildPathRecord(path)) << "the record names where it was found";
    // The remembered folder comes first.
    std::ofstream(dir / "remembered" / "logo.tif") << "II*";
    aide->SetLinkedFolder((dir / "remembered").string());
    LinkedFileRecord second;
    second.name = "logo.tif";
    EXPECT_TRUE(aide->LocateLinkedFile(&second, hint.get(), false, "Link"));
    second.file->GetPath(path);
    EXPECT_EQ(path, (dir / "remembered" / "logo.tif").string());
    // A bound file that exists needs nothing.
    EXPECT_FALSE(aide->LocateLinkedFile(&second, hint.get(), false, "Link"));
    // Not found, not asked: unbound.
    LinkedFileRecord lost;
    lost.name = "nowhere.tif";
    EXPECT_FALSE(aide->LocateLinkedFile(&lost, hint.get(), false, "Link"));
    EXPECT_FALSE(lost.file);
    // Asked: the Locate dialog; with "SearchForMissingLinks" off the picked
    // folder is not remembered.
    fs::create_directories(dir / "picked");
    std::ofstream(dir / "picked" / "nowhere.tif") << "II*";
    SetPrefByName("SearchForMissingLinks", "No");
    {
        UiDriver ui;
        ui.Answer((dir / "picked" / "nowhere.tif").string());
        EXPECT_TRUE(aide->LocateLinkedFile(&lost, hint.get(), true, "Link"));
        ASSERT_EQ(ui.Titles().size(), 1u);
        EXPECT_EQ(ui.Titles()[0], "Locate : nowhere.tif");
    }
    ASSERT_TRUE(lost.file);
    EXPECT_EQ(aide->GetLinkedFolder(), "");
    SetPrefByName("SearchForMissingLinks", "Yes");
    LinkedFileRecord again;
    again.name = "nowhere.tif";
    {
        UiDriver ui;
        ui.Answer((dir / "picked" / "nowhere.tif").string());
        EXPECT_TRUE(aide->LocateLinkedFile(&again, hint.get(), true, "Link"));
    }
    EXPECT_EQ(aide->GetLinkedFolder(), (dir / "picked").string() + "/");
}

// A native document in files/ whose one image is linked to `image`.
std::string WriteDocumentLinkingTo(const fs::path& dir, const std::string& name, const fs::path& image) {
    testdoc::NativeDocument doc = testdoc::NewNativeDocument();
    OPtr<ImageImport> placed(NewImageImport());
    placed->InitAttrs(doc.block->GetBlack(), nullptr, false);
    OPtr<FileDescriptor> link(NewFileDescriptor());
    OPtr<UString> text(NewUString(image.c_str()));
    link->SetPath(text.get());
    FileDescriptor* slot = link.get();
    placed->GetSetFileDesc(&slot, false);
    placed->PurgeData(true);
    doc.block->GetDefaultLayer()->InsertElem(placed.get(), kAppendIndex);
    const fs::path path = dir / "files" / name;
    OPtr<IWFile> file = NewIWFile(path.string(), nullptr);
    MList* writers = WritersFor(AppKey("DataTypeIPTC"));
    EXPECT_TRUE(writers && writers->Count() > 0);
    WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey("DataTypeIPTC"), doc.header);
    return path.string();
}

// The grey PNG written at `path`.
void WriteGreyPng(const fs::path& path) {
    const std::vector<uint8_t> png = test::GreyPng();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The link of the only document's first element, or null.
FileDescriptor* FirstLinkOf(DocMan* doc) {
    Layer* layer = doc ? doc->GetDefaultLayer() : nullptr;
    auto* image = layer && layer->GetCount() > 0 ? ObjectCast<ImageImport>(layer->GetElem(0)) : nullptr;
    return image ? image->GetFileDesc() : nullptr;
}

// A document whose linked image was moved away: opening it asks for the
// file in the Locate dialog, and the picked file becomes the link. Cancelled,
// the document still opens, its link missing.
TEST_F(FilesDocumentsTest, OpeningADocumentWhoseLinkedImageMovedAsksWhereItIs) {
    fs::create_directories(dir / "art");
    fs::create_directories(dir / "moved");
    const fs::path original = dir / "art" / "photo.png";
    WriteGreyPng(original);
    const std::string located = WriteDocumentLinkingTo(dir, "located.iw10", original);
    const std::string cancelled = WriteDocumentLinkingTo(dir, "cancelled.iw10", original);
    const fs::path moved = dir / "moved" / "photo.png";
    fs::rename(original, moved);
    {
        UiDriver ui;
        ui.Answer(moved.string());
        OPtr<IWFile> file = OpenIWFileAtPath(located);
        EXPECT_EQ(aide->OpenFileIntoDocument(file.get()), Key("DataTypeIPTC"));
        EXPECT_EQ(ui.Titles(), std::vector<std::string>{"Locate : photo.png"});
    }
    ASSERT_EQ(DocCount(), 1);
    FileDescriptor* link = FirstLinkOf(OnlyDocument());
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->GetPath(), nullptr);
    EXPECT_EQ(link->GetPath()->GetString(), moved.string()) << "the link names the picked file";
    ASSERT_NE(link->GetFile(), nullptr);
    EXPECT_TRUE(link->GetFile()->Exists());
    CloseAll();
    {
        UiDriver ui;  // no answer: the Locate dialog is cancelled
        OPtr<IWFile> file = OpenIWFileAtPath(cancelled);
        EXPECT_EQ(aide->OpenFileIntoDocument(file.get()), Key("DataTypeIPTC"));
        EXPECT_EQ(ui.Titles().size(), 1u);
    }
    ASSERT_EQ(DocCount(), 1) << "the document opens without its file";
    link = FirstLinkOf(OnlyDocument());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetPath()->GetString(), original.string());
}

// A link found elsewhere while the document opens changes what the document
// names, as Change Link does: the document counts as changed (its title
// marked, the close asks), and once saved it opens with the new place
// without asking. A link still at its place, or one not found, changes
// nothing.
TEST_F(FilesDocumentsTest, ALinkFoundElsewhereOnOpeningCountsAsAChangeToSave) {
    fs::create_directories(dir / "art");
    fs::create_directories(dir / "moved");
    const fs::path original = dir / "art" / "photo.png";
    const fs::path kept = dir / "art" / "kept.png";
    WriteGreyPng(original);
    WriteGreyPng(kept);
    const std::string relinked = WriteDocumentLinkingTo(dir, "relinked.iw10", original);
    const std::string missing = WriteDocumentLinkingTo(dir, "missing.iw10", original);
    const std::string inPlace = WriteDocumentLinkingTo(dir, "inplace.iw10", kept);
    const fs::path moved = dir / "moved" / "photo.png";
    fs::rename(original, moved);
    struct Asked {
        int32_t count = 0;
    };
    static Asked asked;
    asked = {};
    SetSaveChangesQuestion([](DocMan*, Object*, bool) {
        ++asked.count;
        return 1;  // Yes: saved
    });
    auto open = [&](const std::string& path, const std::string& answer) {
        UiDriver ui;
        if (!answer.empty())
            ui.Answer(answer);
        OPtr<IWFile> file = OpenIWFileAtPath(path);
        EXPECT_EQ(aide->OpenFileIntoDocument(file.get()), Key("DataTypeIPTC")) << path;
        return ui.Titles().size();
    };
    auto titleOfOnlyWindow = [&]() {
        const std::vector<plat::WindowId> windows = DocumentWindows();
        return windows.size() == 1 ? plat::text(windows[0]) : std::string("(no single window)");
    };
    auto closeOnlyWindow = [&]() {
        const std::vector<plat::WindowId> windows = DocumentWindows();
        ASSERT_EQ(windows.size(), 1u);
        plat::send(windows[0], plat::Ev::Close, 0, 0, 0);
        EXPECT_EQ(DocCount(), 0);
    };

    EXPECT_EQ(open(relinked, moved.string()), 1u);
    ASSERT_NE(OnlyDocument(), nullptr);
    EXPECT_TRUE(OnlyDocument()->IsModified()) << "the link was found elsewhere";
    EXPECT_EQ(titleOfOnlyWindow(), "relinked*");
    // Reverting reads the file again, which still names the old place.
    {
        WhileAlive confirm([] {
            plat::WindowId alert = GetOpenAlert();
            if (!alert)
                return false;
            for (plat::WindowId child : plat::children(alert))
                if (plat::className(child) == "Button" && plat::text(child) == "&Yes") {
                    const auto id = uint32_t(plat::windowLong(child, plat::GWL_ID));
                    plat::post(alert, plat::Ev::Command, id, id, intptr_t(child));
                    return true;
                }
            plat::endDialog(alert, plat::IDCANCEL);
            return true;
        });
        UiDriver ui;
        ui.Answer(moved.string());
        RevertCommand(OnlyDocument());
        EXPECT_EQ(ui.Titles(), std::vector<std::string>{"Locate : photo.png"});
    }
    ASSERT_NE(OnlyDocument(), nullptr);
    EXPECT_TRUE(OnlyDocument()->IsModified()) << "reverted, the link was found elsewhere again";
    EXPECT_EQ(titleOfOnlyWindow(), "relinked*");
    closeOnlyWindow();
    EXPECT_EQ(asked.count, 1) << "closing asks whether to save the new place";
    EXPECT_EQ(open(relinked, ""), 0u) << "the saved document names the new place";
    ASSERT_NE(FirstLinkOf(OnlyDocument()), nullptr);
    EXPECT_EQ(FirstLinkOf(OnlyDocument())->GetPathText(), moved.string());
    EXPECT_FALSE(OnlyDocument()->IsModified());
    EXPECT_EQ(titleOfOnlyWindow(), "relinked");
    closeOnlyWindow();

    struct Unchanged {
        std::string path;
        size_t locateDialogs;
        const char* title;
    };
    for (const Unchanged& c : {Unchanged{inPlace, 0, "inplace"}, Unchanged{missing, 1, "missing"}}) {
        EXPECT_EQ(open(c.path, ""), c.locateDialogs) << c.title;
        ASSERT_NE(OnlyDocument(), nullptr) << c.title;
        EXPECT_FALSE(OnlyDocument()->IsModified()) << c.title;
        EXPECT_EQ(titleOfOnlyWindow(), c.title);
        closeOnlyWindow();
    }
    SetSaveChangesQuestion(nullptr);
    EXPECT_EQ(asked.count, 1) << "an unchanged document is closed without a question";
}

// --- The IPTC envelope

TEST_F(FilesDocumentsTest, TheIptcEnvelopeIsWrittenDatasetByDataset) {
    const std::string expected =
        Bytes({0x1C, 1, 0, 0, 2, 0, 4}) + Bytes({0x1C, 1, 20, 0, 2, 0, 20}) + Bytes({0x1C, 1, 22, 0, 2, 0, 8}) +
        Bytes({0x1C, 1, 30, 0, 11}) + "Inkwright10" + Bytes({0x1C, 1, 40, 0, 8}) + "14050900" +
        Bytes({0x1C, 1, 70, 0, 8}) + "20010303" + Bytes({0x1C, 2, 0, 0, 2, 0, 4});
    EXPECT_EQ(IptcEnvelope("140509", "20010303"), expected);
    // A written file without the thumbnail: the envelope, 7:10, the 8:10
    // header with the length of the document, the document, and 9:10 with
    // the same length.
    SetPrefByName("WriteKVX2ThumbnailOnSave", "No");
    const std::string path = WriteDocument("envelope.iw10", "DataTypeIPTC", 0);
    SetPrefByName("WriteKVX2ThumbnailOnSave", "Yes");
    // With the thumbnail, 2:200 (13), 2:201 (0) and 2:202 (a BMP) follow the
    // envelope.
    {
        const std::string withThumbnail = *plat::readFile(WriteDocument("thumb.iw10", "DataTypeIPTC", 0));
        const size_t at = expected.size();
        EXPECT_EQ(withThumbnail.substr(at, 14),
                  Bytes({0x1C, 2, 200, 0, 2, 0, 13, 0x1C, 2, 201, 0, 2, 0, 0}));
        EXPECT_EQ(withThumbnail.substr(at + 14, 5), Bytes({0x1C, 2, 202, 0x80, 4}));
        EXPECT_EQ(withThumbnail.substr(at + 23, 2), "BM");
    }
    const std::string bytes = *plat::readFile(path);
    const size_t envelope = expected.size();
    ASSERT_GT(bytes.size(), envelope + 6 + 9 + 9);
    EXPECT_EQ(bytes.substr(0, 25), expected.substr(0, 25));
    EXPECT_EQ(bytes.substr(envelope, 6), Bytes({0x1C, 7, 10, 0, 1, 0}));
    EXPECT_EQ(bytes.substr(envelope + 6, 5), Bytes({0x1C, 8, 10, 0x80, 4}));
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    };
    const size_t data = envelope + 15;
    const uint32_t length = be32(envelope + 11);
    EXPECT_EQ(bytes.substr(data, 4), "KVX5");
    ASSERT_EQ(bytes.size(), data + length + 9);
    EXPECT_EQ(bytes.substr(data + length, 5), Bytes({0x1C, 9, 10, 0, 4}));
    EXPECT_EQ(be32(data + length + 5), length);
    // A truncated file fails with an error, never a crash.
    Write("cut.iw10", bytes.substr(0, data + length / 2));
    OPtr<IWFile> cut = OpenIWFileAtPath((dir / "files" / "cut.iw10").string());
    UiDriver ui;
    EXPECT_THROW(aide->OpenFileIntoDocument(cut.get()), ExceptionRec);
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(ui.Alerts().size(), 1u);
}

// --- The export viewer

class ViewerTest : public FilesDocumentsTest {
protected:
    // A program that records its arguments, one a line.
    std::string StubViewer(const std::string& name) {
        const fs::path path = dir / "bin" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                   (dir / "argv.txt").string() + ".tmp\"\nmv \"" + (dir / "argv.txt").string() +
                                   ".tmp\" \"" + (dir / "argv.txt").string() + "\"\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    std::vector<std::string> RecordedArgs() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(dir / "argv.txt") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> out;
        std::ifstream in(dir / "argv.txt");
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    void Arm(const std::string& viewer) {
        SetViewerWriterPrefix("DataTypeEPS");
        EnsureViewerPrefs("DataTypeEPS");
        SetViewerPath(viewer);
        SetViewerName(fs::path(viewer).filename().string());
        SetExportedFilePath((dir / "files" / "my export; $(touch pwned).eps").string());
        SetOpenInViewer(true);
        SetViewerLaunchPending(true);
    }
};

TEST_F(ViewerTest, TheViewerGetsTheProgramAndTheFileAsTwoArguments) {
    const std::string viewer = StubViewer("viewer");
    EnsureViewerPrefs("DataTypeEPS");
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewer")->GetText(), "No");
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewerName")->GetText(), "None");
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewerNamePath")->GetText(), "<No Valid Path>");
    Arm(viewer);
    SetViewerQuoteFlag(false);
    LaunchViewer();
    EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{viewer, (dir / "files" / "my export; $(touch pwned).eps").string()}));
    EXPECT_FALSE(fs::exists("pwned")) << "no shell saw the name";
    EXPECT_FALSE(GetExportViewerState().launchPending);
}

// A program chosen under a name outside ASCII starts from its UTF-8 path;
// its name, kept for the export panel beside the path, is code-page text
// as the "None" the panel shows otherwise.
TEST_F(ViewerTest, AViewerNamedOutsideAsciiStartsFromItsPathAndShowsItsName) {
    const std::string viewer = StubViewer("vis\xC3\xB6r \xE6\x97\xA5");
    const std::string plain = (dir / "bin" / "plain").string();
    std::ofstream(plain) << "data";
    Arm(plain);
    {
        UiDriver ui;
        ui.Answer(viewer);
        LaunchViewer();
        ASSERT_EQ(ui.Titles().size(), 1u);
    }
    EXPECT_EQ(RecordedArgs().front(), viewer);
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewerNamePath")->GetText(), viewer);
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewerName")->GetText(), "vis\xF6r ?");
}

TEST_F(ViewerTest, NothingStartsWithTheFlagClear) {
    const std::string viewer = StubViewer("viewer");
    Arm(viewer);
    SetOpenInViewer(false);
    LaunchViewer();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(dir / "argv.txt"));
    EXPECT_FALSE(GetExportViewerState().launchPending);
}

TEST_F(ViewerTest, AFailedStartBringsTheChooserBackAndCancelSwitchesTheViewerOff) {
    const std::string viewer = StubViewer("viewer");
    // Not executable: the start fails, the chooser offers another program.
    const std::string plain = (dir / "bin" / "plain").string();
    std::ofstream(plain) << "data";
    Arm(plain);
    {
        UiDriver ui;
        ui.Answer(viewer);
        LaunchViewer();
        ASSERT_EQ(ui.Titles().size(), 1u);
        EXPECT_EQ(ui.Titles()[0], "Choose a Program to View the Exported File");
    }
    EXPECT_EQ(RecordedArgs().front(), viewer);
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewerNamePath")->GetText(), viewer);
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewerName")->GetText(), "viewer");
    // A missing program, and the chooser cancelled: the viewer is off.
    Arm((dir / "bin" / "missing").string());
    SetPrefByName("DataTypeEPSViewer", "Yes");
    {
        UiDriver ui;
        ui.Answer("");
        LaunchViewer();
        EXPECT_EQ(ui.Titles().size(), 1u);
    }
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewer")->GetText(), "No");
    EXPECT_EQ(GetPrefValue("DataTypeEPSViewerName")->GetText(), "None");
    EXPECT_FALSE(GetExportViewerState().openInViewer);
}

TEST_F(ViewerTest, ExportWithTheViewerOnStartsItOnTheWrittenFile) {
    const std::string viewer = StubViewer("viewer");
    SetPrefByName("DataTypeKVX4Viewer", "Yes");
    SetPrefByName("DataTypeKVX4ViewerName", "viewer");
    SetPrefByName("DataTypeKVX4ViewerNamePath", viewer);
    aide->NewDocument();
    ASSERT_EQ(DocCount(), 1);
    // The export list's older document version, which writes for real.
    std::string filter, extensions;
    BuildFileTypeFilter(3, &filter, &extensions);
    int32_t native = -1;
    for (int32_t i = 0; i < 64 && native < 0; ++i)
        if (DataTypeForFilterIndex(i, nullptr) == Key("DataTypeKVX4"))
            native = i;
    ASSERT_GE(native, 0);
    const std::string target = (dir / "files" / "shown.iw9").string();
    bool viewerChecked = false, nameEnabled = false;
    std::string shownName;
    OnFilePanel(kExportViewerItem, [&](plat::WindowId, plat::WindowId panel) {
        plat::testing::selectFileDialogFilter(native);
        viewerChecked = plat::isDlgButtonChecked(panel, kExportViewerItem) == plat::BST_CHECKED;
        nameEnabled = Enabled(panel, kExportViewerNameItem) && Enabled(panel, kExportViewerBrowseItem);
        shownName = plat::dlgItemText(panel, kExportViewerNameItem);
        plat::testing::acceptFileDialog(target);
    });
    ExportCommand(OnlyDocument(), 0, false);
    EXPECT_TRUE(viewerChecked);
    EXPECT_TRUE(nameEnabled);
    EXPECT_EQ(shownName, "viewer");
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{viewer, target}));
    EXPECT_FALSE(GetExportViewerState().launchPending);
}

TEST_F(ViewerTest, ACancelledExportStartsNothing) {
    const std::string viewer = StubViewer("viewer");
    SetPrefByName("DataTypeKVX4Viewer", "Yes");
    SetPrefByName("DataTypeKVX4ViewerName", "viewer");
    SetPrefByName("DataTypeKVX4ViewerNamePath", viewer);
    aide->NewDocument();
    std::string filter, extensions;
    BuildFileTypeFilter(3, &filter, &extensions);
    int32_t withViewer = -1;
    for (int32_t i = 0; i < 64 && withViewer < 0; ++i)
        if (DataTypeForFilterIndex(i, nullptr) == Key("DataTypeKVX4"))
            withViewer = i;
    ASSERT_GE(withViewer, 0);
    bool shown = false, viewerChecked = false;
    OnFilePanel(kExportViewerItem, [&](plat::WindowId frame, plat::WindowId panel) {
        shown = true;
        // The chosen writer's viewer is on: only the cancel keeps it idle.
        plat::testing::selectFileDialogFilter(withViewer);
        viewerChecked = plat::isDlgButtonChecked(panel, kExportViewerItem) == plat::BST_CHECKED;
        plat::endDialog(frame, 0);
    });
    ExportCommand(OnlyDocument(), 0, false);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(viewerChecked);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(dir / "argv.txt"));
    EXPECT_FALSE(GetExportViewerState().launchPending);
}

}  // namespace filesdocs_test
