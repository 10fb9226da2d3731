// Saving, Save As, exporting and reverting documents, with the writers
// registered for their types and an aide that answers the dialogs; the
// temporary file of a save; sub-documents.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Db/CommandStack.h"
#include "DocManTestUtil.h"
#include "ElemTestUtil.h"
#include "Core/Db/DocManAide.h"
#include "Core/Object/IWFile.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/VDict.h"
#include "support/DocumentBuilders.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// Answers the document's dialogs from the test.
class CannedAide : public DocManAide {
public:
    OPtr<MFile> saveAsFile;  // null: Save As cancelled
    bool revert = true;
    OPtr<MList> exportFiles;
    MName* exportType = nullptr;
    int32_t exportIndex = 0;
    int saveAsAsked = 0;

    bool ConfirmRevert(IWDoc*) override { return revert; }
    bool AskSaveAs(IWDoc* binding, int32_t) override {
        ++saveAsAsked;
        if (!saveAsFile)
            return false;
        binding->SetFile(saveAsFile.get());
        return true;
    }
    bool AskExport(IWDoc*, int32_t* index, OPtr<MList>* files, MName** type, int32_t* option, int32_t) override {
        if (!exportFiles)
            return false;
        *index = exportIndex;
        *files = exportFiles;
        *type = exportType;
        *option = 0;
        return true;
    }
};

// Writes "page" and the page's left edge, or "doc" for the whole document.
class PageWriter : public Writer {
public:
    void Write(MName*, MStream* stream, Object*, Object* page, MFile*) override {
        const std::string text = page ? "page " + std::to_string(PageGetRect(page).x0 >> 16) : "doc";
        stream->WriteBytes(static_cast<int32_t>(text.size()), text.data());
    }
};

// Writes a few bytes, then fails.
class BrokenWriter : public Writer {
public:
    void Write(MName*, MStream* stream, Object*, Object*, MFile*) override {
        stream->WriteBytes(4, "half");
        Raise(err::kWriteFailed);
    }
};

class DocumentFilesTest : public test::ElementTest {
protected:
    void SetUp() override {
        test::ElementTest::SetUp();
        dir_ = fs::temp_directory_path() / ("iw-docfiles-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeIPTC"), NewKVX4Wrt());
        RegisterReader(classid::kReader, MNameIntern("DataTypeKVX4"), NewKVX2Rdr());
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeTestPages"), NewObject<PageWriter>());
        RegisterWriter(classid::kWriter, MNameIntern("DataTypeBroken"), NewObject<BrokenWriter>());
    }
    void TearDown() override {
        for (const OPtr<DocMan>& doc : docs_)
            doc->Close();
        docs_.clear();
        test::ElementTest::TearDown();
        fs::remove_all(dir_);
    }

    OPtr<IWFile> FileAt(const std::string& name) { return NewIWFile((dir_ / name).string(), nullptr); }

    // A new document on a binding to the named file (not yet written) with
    // rectangles on its default layer and an aide of canned answers.
    DocMan* NewDocument(const std::string& name, int rectangles) {
        OPtr<IWFile> file = FileAt(name);
        OPtr<DocMan> doc = testdoc::NewNativeDocMan(file.get());
        for (int i = 0; i < rectangles; ++i)
            test::PlaceRect(*doc, doc->GetDefaultLayer(), 10 * i, 10, 10 * i + 5, 20);
        OPtr<CannedAide> aide(NewObject<CannedAide>());
        aide->SetManager(doc.get());
        doc->SetAide(aide.get());
        docs_.push_back(doc);
        return doc.get();
    }
    static CannedAide* AideOf(DocMan* doc) { return dynamic_cast<CannedAide*>(doc->PeekAide()); }

    std::string Bytes(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static int32_t ElementCount(DocMan* doc) { return doc->GetDefaultLayer()->GetCount(); }
    template <class Fn>
    static int32_t CodeOf(Fn fn) {
        try {
            fn();
        } catch (const ExceptionRec& e) {
            return e.code();
        }
        return -9999;
    }

    fs::path dir_;
    std::vector<OPtr<DocMan>> docs_;
};

TEST_F(DocumentFilesTest, SaveReopenAndSaveAgainGiveTheSameContainer) {
    DocMan* doc = NewDocument("plan.iw10", 3);
    OPtr<IWFile> file = FileAt("plan.iw10");
    ASSERT_TRUE(doc->SaveAs(file.get()));
    EXPECT_FALSE(doc->IsModified());
    const std::string first = Bytes("plan.iw10");
    ASSERT_EQ(first.substr(0, 4), "KVX4");
    // The document is bound to the written file: Save writes it again.
    ASSERT_TRUE(doc->GetBinding()->SameFile());
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(Bytes("plan.iw10"), first);
    // What is read back keeps the elements, and reading and writing again
    // changes no byte any more.
    const auto reread = [&](const std::string& from, const std::string& to) {
        OPtr<IWFile> source = FileAt(from);
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->OpenContent(nullptr);
        auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
        auto* block = ObjectCast<Block>(header->GetBlock());
        EXPECT_EQ(block->GetDefaultLayer()->GetCount(), 3);
        OPtr<IWFile> target = FileAt(to);
        OPtr<Writer> writer(NewKVX4Wrt());
        WriteDocumentSafely(target.get(), writer.get(), MNameIntern("DataTypeIPTC"), header);
    };
    reread("plan.iw10", "copy.iw10");
    reread("copy.iw10", "again.iw10");
    const std::string copy = Bytes("copy.iw10"), again = Bytes("again.iw10");
    EXPECT_EQ(copy.size(), again.size());
    EXPECT_TRUE(copy == again);
    EXPECT_EQ(Names(), (std::vector<std::string>{"again.iw10", "copy.iw10", "plan.iw10"}));
}

TEST_F(DocumentFilesTest, SavingAFileOfAnotherSourceGoesThroughSaveAs) {
    Put("drawing.iw10", "old");
    DocMan* doc = NewDocument("drawing.iw10", 1);  // source none, file drawing.iw10
    AideOf(doc)->saveAsFile = nullptr;
    EXPECT_FALSE(doc->Save());
    EXPECT_EQ(AideOf(doc)->saveAsAsked, 1);
    EXPECT_EQ(Bytes("drawing.iw10"), "old");
    AideOf(doc)->saveAsFile = FileAt("chosen.iw10");
    EXPECT_TRUE(doc->Save());
    EXPECT_EQ(Bytes("chosen.iw10").substr(0, 4), "KVX4");
    OPtr<IWFile> chosen = FileAt("chosen.iw10");
    EXPECT_TRUE(chosen->SamePath(ObjectCast<MFile>(doc->GetBinding()->GetFile())));
}

TEST_F(DocumentFilesTest, RefusedSavesWriteNothing) {
    DocMan* a = NewDocument("a.iw10", 1);
    OPtr<IWFile> aFile = FileAt("a.iw10");
    ASSERT_TRUE(a->SaveAs(aFile.get()));
    const std::string aBytes = Bytes("a.iw10");
    DocMan* b = NewDocument("b.iw10", 2);
    b->SetModified(true);
    Put("plain", "not a folder");
    struct Case {
        const char* what;
        std::function<void()> run;
        int32_t code;
    };
    const Case cases[] = {
        // The file of another open document.
        {"another document's file", [&] { b->SaveAs(aFile.get()); }, 49},
        // A type that keeps no document, over the document's own file.
        {"export over its own file", [&] { a->WriteCopy(aFile.get(), MNameIntern("DataTypeTestPages"), nullptr); }, 51},
        // The native type over its own file when it was last saved in a
        // one-page format.
        {"one-page tag",
         [&] {
             PutTagBool(a->GetHeader(), 24523, true);
             try {
                 a->SaveAs(aFile.get());
             } catch (...) {
                 PutTagBool(a->GetHeader(), 24523, false);
                 throw;
             }
         },
         51},
        // A file that cannot be written (its folder is a plain file).
        {"unwritable", [&] { b->SaveAs(NewMFile((dir_ / "plain" / "b.iw10").string(), nullptr)); }, 38},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf(c.run), c.code) << c.what;
        EXPECT_EQ(Bytes("a.iw10"), aBytes) << c.what;
        EXPECT_EQ(Bytes("plain"), "not a folder") << c.what;
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.iw10", "plain"})) << c.what;
    }
    // The failed Save As left b bound as before and still modified.
    EXPECT_TRUE(b->IsModified());
    EXPECT_FALSE(ObjectCast<MFile>(b->GetBinding()->GetFile())->SamePath(aFile.get()));
}

TEST_F(DocumentFilesTest, AFailingWriterKeepsTheOldFileAndAsksForAnother) {
    DocMan* doc = NewDocument("kept.iw10", 2);
    OPtr<IWFile> file = FileAt("kept.iw10");
    ASSERT_TRUE(doc->SaveAs(file.get()));
    const std::string before = Bytes("kept.iw10");
    test::PlaceRect(*doc, doc->GetDefaultLayer(), 100, 100, 110, 110);
    doc->SetModified(true);
    doc->GetBinding()->SetFormat(MNameIntern("DataTypeBroken"));
    AideOf(doc)->saveAsFile = nullptr;
    EXPECT_FALSE(doc->Save());
    EXPECT_EQ(AideOf(doc)->saveAsAsked, 1);
    EXPECT_EQ(Bytes("kept.iw10"), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"kept.iw10"});
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocumentFilesTest, SavesOfTwoDocumentsIntoOneFolderDoNotShareATemporaryFile) {
    OPtr<MFile> a = FileAt("one.iw10");
    OPtr<MFile> b = FileAt("two.iw10");
    std::string tempA, tempB;
    // The second save runs while the first one's temporary file is open.
    WriteFileSafely(a.get(), [&](MFile* ta) {
        ta->GetPath(tempA);
        std::ofstream(tempA, std::ios::binary) << "first";
        WriteFileSafely(b.get(), [&](MFile* tb) {
            tb->GetPath(tempB);
            std::ofstream(tempB, std::ios::binary) << "second";
        });
    });
    EXPECT_NE(tempA, tempB);
    EXPECT_EQ(Bytes("one.iw10"), "first");
    EXPECT_EQ(Bytes("two.iw10"), "second");
    EXPECT_EQ(Names(), (std::vector<std::string>{"one.iw10", "two.iw10"}));
    // Many temporary files of one name are all different.
    std::vector<std::string> paths;
    std::vector<OPtr<MFile>> temps;
    for (int i = 0; i < 20; ++i) {
        temps.push_back(NewTempFileBeside(a.get()));
        std::string path;
        temps.back()->GetPath(path);
        EXPECT_TRUE(temps.back()->Exists());
        EXPECT_EQ(fs::path(path).parent_path(), dir_);
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
}

TEST_F(DocumentFilesTest, PageRangeExportNamesOneFilePerPage) {
    fs::create_directories(dir_ / "my.folder");
    OPtr<MFile> chosen = NewMFile((dir_ / "my.folder" / "Plan.eps").string(), nullptr);
    const auto names = [](MList* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            std::string path;
            static_cast<MFile*>(list->At(i))->GetPath(path);
            out.push_back(path);
        }
        return out;
    };
    int asked = 0;
    OPtr<MList> files = MakePageExportFiles(chosen.get(), 2, 4, 5, [&] { return ++asked, false; });
    const std::string folder = (dir_ / "my.folder").string() + "/";
    EXPECT_EQ(names(files.get()),
              (std::vector<std::string>{folder + "Plan2.eps", folder + "Plan3.eps", folder + "Plan4.eps"}));
    EXPECT_EQ(asked, 0);
    // The range is clamped to the pages; a name without "." gets ".EPS".
    OPtr<MFile> bare = NewMFile((dir_ / "my.folder" / "Sheet").string(), nullptr);
    EXPECT_EQ(names(MakePageExportFiles(bare.get(), 4, 9, 5, nullptr).get()),
              (std::vector<std::string>{folder + "Sheet4.EPS", folder + "Sheet5.EPS"}));
    // An existing file asks once; No gives nothing to write.
    std::ofstream(dir_ / "my.folder" / "Plan3.eps") << "x";
    EXPECT_EQ(MakePageExportFiles(chosen.get(), 2, 4, 5, [&] { return ++asked, false; })->Count(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(MakePageExportFiles(chosen.get(), 2, 4, 5, [&] { return ++asked, true; })->Count(), 3);
    EXPECT_EQ(asked, 2);
    // A long name is cut so that every name fits 259 characters.
    OPtr<MFile> longName = NewMFile((dir_ / (std::string(300, 'n') + ".eps")).string(), nullptr);
    OPtr<MList> cut = MakePageExportFiles(longName.get(), 1, 3, 3, nullptr);
    for (int32_t i = 0; i < cut->Count(); ++i) {
        std::string name;
        static_cast<MFile*>(cut->At(i))->GetName(name);
        EXPECT_LE(name.size(), kMaxExportNameLength);
        EXPECT_EQ(name.substr(name.size() - 5), std::to_string(i + 1) + ".eps");
    }
}

TEST_F(DocumentFilesTest, ExportWritesTheChosenPagesAsCopies) {
    DocMan* doc = NewDocument("five.iw10", 1);
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->Count(), 1);
    for (int i = 1; i < 5; ++i) {
        OPtr<VMpObj> page(NewPageRecord(0, 0, false, 100 << 16, 100 << 16));
        pages->Append(page.get());
    }
    for (int i = 0; i < 5; ++i)
        PutTagFixed(pages->At(i), tag::kPageX, (200 * i) << 16);
    // The page records and their guide groups refer to each other: the
    // test lets go of the groups at its end.
    struct ReleaseGroups {
        MList* pages;
        ~ReleaseGroups() {
            for (int32_t i = 0; i < pages->Count(); ++i)
                PutTagObject(pages->At(i), tag::kPageGuideGroup, nullptr);
        }
    } release{pages};
    OPtr<MFile> chosen = FileAt("Plan.eps");
    CannedAide* aide = AideOf(doc);
    aide->exportFiles = MakePageExportFiles(chosen.get(), 2, 4, 5, nullptr);
    aide->exportIndex = 1;
    aide->exportType = MNameIntern("DataTypeTestPages");
    // Every export ends with the application's report (the fonts an EPS
    // could not include), told that the export was completed.
    static std::vector<bool> reports;
    reports.clear();
    DocManAideDialogs dialogs;
    dialogs.afterExport = [](bool completed) { reports.push_back(completed); };
    SetDocManAideDialogs(dialogs);
    struct Restore {
        ~Restore() { SetDocManAideDialogs(DocManAideDialogs{}); }
    } restore;
    EXPECT_FALSE(doc->Export(0));
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Plan2.eps", "Plan3.eps", "Plan4.eps"}));
    EXPECT_EQ(Bytes("Plan2.eps"), "page " + std::to_string(PageGetRect(pages->At(1)).x0 >> 16));
    EXPECT_EQ(Bytes("Plan4.eps"), "page " + std::to_string(PageGetRect(pages->At(3)).x0 >> 16));
    // The document keeps its own binding.
    EXPECT_EQ(ObjectCast<MName>(doc->GetBinding()->GetFormat()), MNameIntern("DataTypeIPTC"));
    // No to the overwrite question: nothing is written.
    fs::remove(dir_ / "Plan3.eps");
    fs::remove(dir_ / "Plan4.eps");
    aide->exportFiles = MakePageExportFiles(chosen.get(), 2, 4, 5, [] { return false; });
    EXPECT_FALSE(doc->Export(0));
    EXPECT_EQ(Names(), std::vector<std::string>{"Plan2.eps"});
}

TEST_F(DocumentFilesTest, RevertReadsTheFileAgainAndKeepsTheWindows) {
    DocMan* doc = NewDocument("revert.iw10", 2);
    OPtr<IWFile> file = FileAt("revert.iw10");
    ASSERT_TRUE(doc->SaveAs(file.get()));
    BlackBoard* board = doc->GetDocBoard();
    OPtr<MString> window(NewMString("a window"));
    doc->AddWindow(window.get());
    test::PlaceRect(*doc, doc->GetDefaultLayer(), 50, 50, 60, 60);
    doc->SetModified(true);
    ASSERT_EQ(ElementCount(doc), 3);
    AideOf(doc)->revert = false;
    doc->Revert();
    EXPECT_EQ(ElementCount(doc), 3);
    AideOf(doc)->revert = true;
    doc->Revert();
    EXPECT_EQ(ElementCount(doc), 2);
    // The reverted document keeps the whole pasteboard: art beside the page
    // stays inside the document.
    FixedRect bounds{};
    doc->GetBounds(&bounds);
    EXPECT_EQ(bounds.x0, kDefaultDocBounds.x0);
    EXPECT_EQ(bounds.y0, kDefaultDocBounds.y0);
    EXPECT_EQ(bounds.x1, kDefaultDocBounds.x1);
    EXPECT_EQ(bounds.y1, kDefaultDocBounds.y1);
    const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
    const FixedRect beside{page.x1 + 100 * kFixedOne, page.y0, page.x1 + 200 * kFixedOne, page.y0 + 100 * kFixedOne};
    EXPECT_NO_THROW(CheckRectInDocBounds(doc, beside, nullptr));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetDocBoard(), board);
    EXPECT_GE(doc->GetWindowList()->IndexOf(window.get()), 0);
    EXPECT_EQ(doc->GetValue("Block"), doc->AccessBlock());
    EXPECT_EQ(Bytes("revert.iw10").substr(0, 4), "KVX4");
}

TEST_F(DocumentFilesTest, TitlesMarkChangesOfTheWholeFamily) {
    DocMan* doc = NewDocument("Plan", 0);
    OPtr<IWFile> file = FileAt("Plan");
    ASSERT_TRUE(doc->SaveAs(file.get()));
    EXPECT_EQ(doc->TitleForFile(file.get()), "Plan");
    OPtr<VDict> symbol(NewVDict());
    OPtr<MString> name(NewMString("Arrow"));
    PutTagObject(symbol.get(), 801, name.get());
    OPtr<SymbolDocMan> sub(SymbolDocMan::Create(doc, symbol.get()));
    EXPECT_EQ(sub->GetMainDocMan(), doc);
    EXPECT_EQ(sub->GetCommandStack(), doc->GetCommandStack());
    EXPECT_EQ(sub->TitleForFile(file.get()), "Plan : Arrow");
    OPtr<MString> empty(NewMString(""));
    PutTagObject(symbol.get(), 801, empty.get());
    EXPECT_EQ(sub->TitleForFile(file.get()), "Plan");
    PutTagObject(symbol.get(), 801, name.get());
    // A command of the sub-document counts on the main document.
    OPtr<test::CountingCmd> command(test::NewCountingCmd(sub.get()));
    sub->DoCommand(command.get());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(sub->IsModified());
    EXPECT_EQ(doc->TitleForFile(file.get()), "Plan*");
    EXPECT_EQ(sub->TitleForFile(file.get()), "Plan : Arrow");
    doc->MarkSaved();
    EXPECT_FALSE(sub->IsModified());
    // Closing the sub-document leaves the main document's binding.
    IWDoc* binding = doc->GetBinding();
    sub->Close();
    EXPECT_EQ(doc->GetBinding(), binding);
    EXPECT_FALSE(doc->IsClosed());
}


// A document read from a file shows every page record by a page element on
// the pages layer and every page's guide group on the guides layer (the
// file's layers hold neither); saving the opened document gives the bytes
// it was read from. (A file written by a document that was never read
// differs in the stored entry counts of its page records, which count the
// print rectangle's memory-only tags: the file to read is therefore one
// written by an opened document.)
TEST_F(DocumentFilesTest, AnOpenedFileHasItsPageElementsAndGuideGroupsAndSavesTheSameBytes) {
    // Two pages, the first with a vertical guide, saved from a document.
    OPtr<IWFile> file = FileAt("new.iw10");
    {
        OPtr<DocMan> doc(DocMan::Create());
        docs_.push_back(doc);
        OPtr<IWDoc> binding(IWDoc::Create(nullptr, file.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        {
            CurrentDocContextScope scope(doc.get());
            binding->NewContent(false);
            auto* header = ObjectCast<IWDocHeader>(binding->GetRoot());
            MList* pages = header->GetPageList();
            ASSERT_TRUE(pages && pages->Count() == 1);
            OPtr<VMpObj> second(NewPageRecord(0, 0, false, 300 * kFixedOne, 200 * kFixedOne));
            ASSERT_TRUE(PlacePage(pages, second.get(), false, nullptr));
            pages->Append(second.get());
            auto* guides = ObjectCast<Guides>(PageGetGuides(pages->At(0)));
            ASSERT_NE(guides, nullptr);
            guides->InsertSorted(PageGetRect(pages->At(0)).x0 + 72 * kFixedOne, kGuideNone);
        }
        doc->TakeContent(binding.get());
        OPtr<CannedAide> aide(NewObject<CannedAide>());
        aide->SetManager(doc.get());
        doc->SetAide(aide.get());
        test::PlaceRect(*doc, doc->GetDefaultLayer(), 10, 10, 50, 50);
        ASSERT_TRUE(doc->SaveAs(file.get()));
    }
    const auto open = [&](const std::string& name) {
        OPtr<IWFile> source = FileAt(name);
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), source.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        OPtr<DocMan> doc(DocMan::Create());
        docs_.push_back(doc);
        {
            CurrentDocContextScope scope(doc.get());
            binding->OpenContent(nullptr);
        }
        doc->TakeContent(binding.get());
        OPtr<CannedAide> aide(NewObject<CannedAide>());
        aide->SetManager(doc.get());
        doc->SetAide(aide.get());
        return doc.get();
    };
    OPtr<IWFile> pagesFile = FileAt("pages.iw10");
    ASSERT_TRUE(open("new.iw10")->SaveAs(pagesFile.get()));
    const std::string saved = Bytes("pages.iw10");
    DocMan* doc = open("pages.iw10");
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() == 2);
    Layer* pagesLayer = nullptr;
    Layer* guidesLayer = nullptr;
    for (int32_t i = 0; i < doc->GetLayers()->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(doc->GetLayers()->At(i));
        if (layer && layer->IsPagesLayer())
            pagesLayer = layer;
        if (layer && layer->IsGuidesLayer())
            guidesLayer = layer;
    }
    ASSERT_NE(pagesLayer, nullptr);
    ASSERT_NE(guidesLayer, nullptr);
    EXPECT_TRUE(pagesLayer->IsVisible());
    EXPECT_TRUE(pagesLayer->IsLocked());
    ASSERT_EQ(pagesLayer->GetCount(), 2);
    ASSERT_EQ(guidesLayer->GetCount(), 2) << "the file's empty guides element gives way to the guide groups";
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Object* page = pages->At(i);
        PageElem* element = doc->FindPageElem(page);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(pagesLayer->GetElem(static_cast<int16_t>(i)), element) << "in page-list order";
        EXPECT_EQ(element->GetParent(), pagesLayer);
        const FixedRect rect = PageGetRect(page);
        EXPECT_EQ(element->GetRect().x0, rect.x0);
        EXPECT_EQ(element->GetRect().y1, rect.y1);
        EXPECT_NE(GetTagInt(page, tag::kUserWord), 0) << "the page has an element number";
        auto* group = ObjectCast<Element>(PageGetGuideGroup(page));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(guidesLayer->GetElem(static_cast<int16_t>(i)), group);
        EXPECT_EQ(group->GetParent(), guidesLayer);
        EXPECT_EQ(GetGuidesPage(group), page);
        EXPECT_EQ(group->GetCount(), i == 0 ? 1 : 0) << "one guide figure for the first page's guide";
    }
    // Saving the opened document writes the bytes it was read from, and so
    // does the next generation.
    OPtr<IWFile> copy = FileAt("copy.iw10");
    ASSERT_TRUE(doc->SaveAs(copy.get()));
    EXPECT_TRUE(Bytes("copy.iw10") == saved) << "written after reading, the file is unchanged";
    DocMan* again = open("copy.iw10");
    EXPECT_EQ(again->FindPageElem(again->GetPageList()->At(1))->GetPage(), again->GetPageList()->At(1));
    OPtr<IWFile> third = FileAt("third.iw10");
    ASSERT_TRUE(again->SaveAs(third.get()));
    EXPECT_TRUE(Bytes("third.iw10") == saved);
}

}  // namespace
}  // namespace iw
