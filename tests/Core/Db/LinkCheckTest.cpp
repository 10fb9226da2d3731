// The block's check after reading: the linked-file list shared between
// placed graphics, reloading users of a changed file, the internal-check
// error of a failing link step, and which colour profiles count as missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/LinkCheck.h"
#include "Core/Object/Assert.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "DocManTestUtil.h"
#include "ElemTestUtil.h"
#include "Core/Resources/AppResources.h"
#include "fonts/KVXFont.h"
#include "import/AllRdr.h"
#include "import/ImageRdr.h"
#include "Core/Db/ReaderRegistry.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

// A placed graphic that counts its reloads.
class CountingImport : public Import {
    IW_OBJECT_CLASS(CountingImport, classid::kImport)
public:
    int reloads = 0;
    bool Reload(bool) override {
        ++reloads;
        return true;
    }
};

class LinkCheckTest : public test::ElementTest {
protected:
    void SetUp() override {
        test::ElementTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ("iw-links-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        doc_ = DocMan::Create();
    }
    void TearDown() override {
        doc_->Close();
        doc_ = nullptr;
        test::ElementTest::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // A graphic on the default layer linked by a descriptor of its own to
    // the path.
    CountingImport* Place(const std::string& path) {
        OPtr<CountingImport> graphic(NewObject<CountingImport>());
        LinkTo(graphic.get(), path);
        doc_->InsertElement(graphic.get(), doc_->GetDefaultLayer(), kAppendIndex);
        return graphic.get();
    }
    // A descriptor of its own that names the path (and no open file, as
    // when read from a document).
    static void LinkTo(Import* graphic, const std::string& path) {
        OPtr<FileDescriptor> descriptor(NewFileDescriptor());
        OPtr<UString> text(NewUString(path.c_str()));
        descriptor->SetPath(text.get());
        FileDescriptor* slot = descriptor.get();
        graphic->GetSetFileDesc(&slot, false);
    }
    std::string MakeFile(const std::string& name) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << "content";
        return path;
    }
    Block* TheBlock() { return doc_->AccessBlock(); }

    std::filesystem::path dir_;
    OPtr<DocMan> doc_;
};

TEST_F(LinkCheckTest, GraphicsLinkedToOnePathShareOneDescriptor) {
    CountingImport* a = Place("/pictures/one.tif");
    CountingImport* b = Place("/pictures/one.tif");
    CountingImport* c = Place("/pictures/two.tif");
    ASSERT_NE(a->GetFileDesc(), b->GetFileDesc());
    TheBlock()->RebuildLinks();
    ASSERT_EQ(TheBlock()->GetLinkedFiles()->Count(), 2);
    EXPECT_EQ(a->GetFileDesc(), b->GetFileDesc());
    EXPECT_NE(a->GetFileDesc(), c->GetFileDesc());
    MList* users = a->GetFileDesc()->GetUsers();
    ASSERT_EQ(users->Count(), 2);
    EXPECT_EQ(users->At(0), a);
    EXPECT_EQ(users->At(1), b);
    // Rebuilding again registers each graphic once.
    TheBlock()->RebuildLinks();
    EXPECT_EQ(a->GetFileDesc()->GetUsers()->Count(), 2);
    // A read's instance list names the graphics to register.
    OPtr<InstanceListHolder> kept(NewInstanceListHolder());
    kept->Register(c);
    TheBlock()->ReadComplete(kept.get());
    TheBlock()->RebuildLinks();
    ASSERT_EQ(TheBlock()->GetLinkedFiles()->Count(), 1);
    EXPECT_EQ(TheBlock()->GetLinkedFiles()->At(0), c->GetFileDesc());
    TheBlock()->ClearLinks();
    EXPECT_EQ(TheBlock()->GetLinkedFiles()->Count(), 0);
    EXPECT_EQ(c->GetFileDesc()->GetUsers()->Count(), 0);
}

TEST_F(LinkCheckTest, AChangedFileReloadsEveryUser) {
    const std::string changed = MakeFile("changed.tif");
    const std::string same = MakeFile("same.tif");
    CountingImport* a = Place(changed);
    CountingImport* b = Place(changed);
    CountingImport* c = Place(same);
    // The descriptor remembers another type code than the file has now.
    a->GetFileDesc()->SetFileType(0x54494646);
    b->GetFileDesc()->SetFileType(0x54494646);
    OPtr<InstanceListHolder> kept(NewInstanceListHolder());
    for (Import* graphic : {static_cast<Import*>(a), static_cast<Import*>(b), static_cast<Import*>(c)})
        kept->Register(graphic);
    TheBlock()->ReadComplete(kept.get());
    TheBlock()->CheckLinksAndFonts(nullptr);
    EXPECT_EQ(a->reloads, 1);
    EXPECT_EQ(b->reloads, 1);
    EXPECT_EQ(c->reloads, 0);
    OPtr<MFile> file(NewMFile(changed, nullptr));
    EXPECT_EQ(a->GetFileDesc()->GetFileType(), file->GetFileType());
    // The check leaves no list behind.
    EXPECT_EQ(TheBlock()->GetLinkedFiles()->Count(), 0);
    EXPECT_EQ(TheBlock()->GetInstanceList(), nullptr);
    EXPECT_EQ(LinkCheckNesting(), 0);
    EXPECT_EQ(MissingFontsReportCount(), 0);
}

TEST_F(LinkCheckTest, AMovedFileIsFoundInTheDocumentsFolderAndReloaded) {
    MakeFile("moved.tif");
    CountingImport* a = Place("/somewhere/else/moved.tif");
    CountingImport* b = Place("/somewhere/else/gone.tif");
    OPtr<MDirectory> folder(NewMDirectory(nullptr, dir_.string()));
    TheBlock()->CheckLinksAndFonts(folder.get());
    EXPECT_EQ(a->reloads, 1);
    EXPECT_EQ(b->reloads, 0);
    ASSERT_NE(a->GetFileDesc()->GetFile(), nullptr);
    std::string path;
    a->GetFileDesc()->GetFile()->GetPath(path);
    EXPECT_EQ(path, (dir_ / "moved.tif").string());
}

TEST_F(LinkCheckTest, AnErrorOfTheLinkStepBecomesTheInternalCheckError) {
    Place("/pictures/one.tif");
    GetLinkCheckServices().locateLinkedFile = [](FileDescriptor*, Object*, MName*, bool, bool*) -> bool {
        Raise(7);
    };
    int32_t code = 0;
    try {
        TheBlock()->CheckLinksAndFonts(nullptr);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(code, -1);
    EXPECT_NE(LastAssertionMessage().find("CheckLinksAndFonts:We should never get here"), std::string::npos);
    EXPECT_EQ(LinkCheckNesting(), 0);
    EXPECT_EQ(TheBlock()->GetLinkedFiles()->Count(), 0);
    // The user's cancel of the whole search is not an error.
    GetLinkCheckServices().locateLinkedFile = [](FileDescriptor*, Object*, MName*, bool, bool* cancel) {
        *cancel = true;
        return false;
    };
    EXPECT_NO_THROW(TheBlock()->CheckLinksAndFonts(nullptr));
}

// A text element as the font check sees it: its text (tag 5105) is the one
// font it uses.
class FontedText : public Path {
    IW_OBJECT_CLASS(FontedText, classid::kTextFormatter)
public:
    OPtr<Object> font;
    void GetTag(TagId id, TagValue* value) const override {
        if (id == 5105) {
            *value = TagValue::Obj(font.get());
            return;
        }
        Path::GetTag(id, value);
    }
};

// The font check after reading, with stand-ins for the text's font list,
// the missing-fonts report and the text's font replacement: a missing font
// replaced by another font changes the text, and the opened document counts
// as changed; a report that replaces nothing, or replaces a font by
// itself, leaves the document unchanged. The note is taken once.
TEST_F(LinkCheckTest, AMissingFontReplacedInTheTextMarksTheDocumentChanged) {
    struct Stand {
        int32_t replacements = 0;
        int32_t reports = 0;
        int choice = 0;  // 0 none, 1 the same font, 3 another font
        OPtr<Object> other;
    };
    static Stand stand;
    auto font = [](const char* family) {
        OPtr<MString> name(NewMString(family));
        return OPtr<Object>(NewKVXFont(name.get(), 0, 12 * kFixedOne));
    };
    const struct {
        const char* what;
        int choice;
        bool changed;
    } cases[] = {
        {"no replacement", 0, false},
        {"replaced by itself", 1, false},
        {"replaced by another font", 3, true},
    };
    SetTextFontsHook([](Object* text, MList* out) { out->Append(text); });
    LinkCheckServices& services = GetLinkCheckServices();
    services.reportMissingFonts = [](MList* missing) -> MList* {
        ++stand.reports;
        if (stand.choice == 0)
            return nullptr;
        MList* replacements = NewMList();
        for (int32_t i = 0; i < missing->Count(); ++i) {
            replacements->Append(stand.choice == 3 ? stand.other.get() : missing->At(i));
        }
        return replacements;
    };
    services.replaceTextFont = [](Block*, Object*, Object*) { ++stand.replacements; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stand = Stand{};
        stand.choice = c.choice;
        stand.other = font("Present Serif");
        OPtr<FontedText> text(NewObject<FontedText>());
        text->font = font("Missing Sans");
        doc_->InsertElement(text.get(), doc_->GetDefaultLayer(), kAppendIndex);
        doc_->SetModified(false);
        TheBlock()->CheckLinksAndFonts(nullptr);
        EXPECT_EQ(stand.reports, 1) << "the font is reported missing";
        EXPECT_EQ(stand.replacements, c.changed ? 1 : 0);
        doc_->MarkChangedByReadCheck();
        EXPECT_EQ(doc_->IsModified(), c.changed);
        doc_->SetModified(false);
        doc_->MarkChangedByReadCheck();
        EXPECT_FALSE(doc_->IsModified()) << "the note was taken";
        doc_->RemoveElement(text.get(), true, false);
        stand.other.reset();
    }
    services = LinkCheckServices{};
    SetTextFontsHook(nullptr);
}

TEST_F(LinkCheckTest, MissingProfilesAreNamedByTheirFileName) {
    struct Case {
        std::vector<std::string> named;
        std::vector<std::string> installed;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        // "-" names (a profile embedded in the image) are never reported.
        {{"- Embedded sRGB", "-", "Missing.icc"}, {}, {"Missing.icc"}},
        // Windows paths split after the last backslash, ours after "/".
        {{"C:\\Color\\Coated.icc", "/usr/share/color/icc/Other.icc", "Plain.icc"},
         {"/home/me/.local/share/color/icc/Coated.icc", "Other.icc", "/x/Plain.icc"},
         {}},
        // Each missing name once, in order; file names are compared whole.
        {{"B.icc", "A.icc", "B.icc", "C:\\A.icc.bak"}, {"A.icc"}, {"B.icc", "C:\\A.icc.bak"}},
        {{}, {"A.icc"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MissingProfileNames(c.named, c.installed), c.missing);
}

// A linked image whose file now holds a picture of another size, replaced at
// its path or found moved: the check reads it again and the frame takes the
// new size under the placement it had (its position and scaling kept). An
// image whose file is unchanged keeps its frame.
TEST_F(LinkCheckTest, AnImageWhoseFileChangedSizeTakesTheNewSize) {
    // The reload finds the format as the program does: through the reader
    // of the type that lets the content decide, and the PNG reader.
    const std::string provisional = LoadListString(20120, 18);
    RegisterReader(classid::kReader, MNameIntern(provisional.empty() ? "DataTypeProvisional" : provisional),
                   NewAllRdr().get());
    RegisterReader(classid::kReader, DataTypePNG(), OPtr<Reader>(NewObject<PNGRdr>()).get());
    auto writePng = [&](const std::string& name, uint32_t width, uint32_t height) {
        test::PngSpec png;
        png.width = width;
        png.height = height;
        png.colorType = 0;
        png.pixelsPerMetre = 2835;  // 72.009 ppi: a pixel a point within 0.02 %
        png.rows.assign(height, std::vector<uint8_t>(width, 0x80));
        const std::vector<uint8_t> bytes = test::MakePng(png);
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    auto placeImage = [&](const std::string& path) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(nullptr, nullptr, false);
        LinkTo(image.get(), path);
        image->PurgeData(true);
        FixedMatrix m = kIdentityMatrix;
        MtxSetValues(m, 2 * kFixedOne, 0, 0, 2 * kFixedOne, 100 * kFixedOne, 200 * kFixedOne);
        image->SetMatrix(m);
        // As read from a document: no preview yet.
        image->SetPreview(nullptr);
        doc_->InsertElement(image.get(), doc_->GetDefaultLayer(), kAppendIndex);
        return image.get();
    };
    ImageImport* replaced = placeImage(writePng("replaced.png", 10, 4));
    ImageImport* same = placeImage(writePng("same.png", 6, 6));
    const std::string movedFrom = writePng("moved.png", 10, 4);
    ImageImport* moved = placeImage(movedFrom);
    std::filesystem::create_directories(dir_ / "folder");
    std::filesystem::rename(movedFrom, dir_ / "folder" / "moved.png");
    writePng("folder/moved.png", 3, 12);
    writePng("replaced.png", 30, 8);
    const Fixed sameWidth = same->GetBounds().x1;
    OPtr<MDirectory> folder(NewMDirectory(nullptr, (dir_ / "folder").string()));
    TheBlock()->CheckLinksAndFonts(folder.get());
    struct Case {
        const char* label;
        ImageImport* image;
        uint16_t pixelsWide, pixelsHigh;
    };
    for (const Case& c : {Case{"replaced at its path", replaced, 30, 8}, Case{"found moved", moved, 3, 12},
                          Case{"unchanged", same, 6, 6}}) {
        EXPECT_EQ(c.image->GetCrop().width, c.pixelsWide) << c.label;
        EXPECT_EQ(c.image->GetCrop().height, c.pixelsHigh) << c.label;
        EXPECT_NEAR(c.image->GetBounds().x1 - c.image->GetBounds().x0, c.pixelsWide * kFixedOne, c.pixelsWide * 64)
            << c.label;
        EXPECT_NEAR(c.image->GetBounds().y1 - c.image->GetBounds().y0, c.pixelsHigh * kFixedOne, c.pixelsHigh * 64)
            << c.label;
        FixedMatrix m = kIdentityMatrix;
        c.image->GetMatrices(&m, nullptr);
        EXPECT_EQ(m.a, 2 * kFixedOne) << c.label << ": the scaling is kept";
        EXPECT_EQ(m.tx, 100 * kFixedOne) << c.label << ": the position is kept";
        EXPECT_EQ(m.ty, 200 * kFixedOne) << c.label;
        FixedRect box{};
        c.image->GetBBox(0, &box);
        EXPECT_NEAR(box.x1 - box.x0, 2 * c.pixelsWide * kFixedOne, c.pixelsWide * 128) << c.label << ": the box follows";
    }
    EXPECT_EQ(same->GetBounds().x1, sameWidth);
}

}  // namespace
}  // namespace iw
