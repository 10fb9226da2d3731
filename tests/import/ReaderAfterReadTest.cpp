// The reader's step after a file or stream is read through the registry:
// only the reader whose document won runs it, with the file's folder (none
// for a stream), after the post-read move; the base step re-finds a linked
// file that moved into the read file's folder, as opening the document
// does, so that a document placed, pasted or read by any other caller keeps
// its links.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Db/Reader.h"
#include "Core/Db/ReaderRegistry.h"

namespace iw::reader_after_read_test {
namespace {

std::string PathOf(MDirectory* directory) {
    std::string path = "(none)";
    if (directory)
        directory->GetPath(path);
    return path;
}

// A reader that answers a document made beforehand (or nothing) and records
// the folder of each after-read step it runs, then runs the base step.
class RecordingReader : public Reader {
public:
    explicit RecordingReader(Object* document) : document_(document) {}
    bool WantsFixup() override { return false; }
    OPtr<Object> Read(MName*, MFile*, bool) override { return document_; }
    OPtr<Object> ReadStream(MName*, MStream*) override { return document_; }
    void AfterRead(Object* document, MDirectory* directory) override {
        steps.push_back(PathOf(directory));
        EXPECT_EQ(document, document_.get());
        Reader::AfterRead(document, directory);
    }
    std::vector<std::string> steps;

private:
    OPtr<Object> document_;
};

// A placed graphic whose reload only counts (the test files hold no image).
class CountingImport : public Import {
    IW_OBJECT_CLASS(CountingImport, classid::kImport)
public:
    int reloads = 0;
    bool Reload(bool) override {
        ++reloads;
        return true;
    }
};

class ReaderAfterReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        folder = std::filesystem::temp_directory_path() /
                 ("iw-afterread-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "art.iw10").string();
        std::ofstream(path, std::ios::binary) << "document";
        file = OPtr<MFile>(NewMFile(path, nullptr));
    }
    void TearDown() override {
        file = nullptr;
        std::filesystem::remove_all(folder);
        Runtime::Get().Reset();
    }
    // Three readers of a new data type, in this order: one that declines,
    // the one whose document wins, and one never asked.
    struct Readers {
        OPtr<RecordingReader> declining, reading, later;
        MName* type = nullptr;
    };
    static Readers RegisterThree(const char* typeName, Object* document) {
        Readers r{OPtr<RecordingReader>(new RecordingReader(nullptr)),
                  OPtr<RecordingReader>(new RecordingReader(document)),
                  OPtr<RecordingReader>(new RecordingReader(document)), MNameIntern(typeName)};
        for (Reader* each : {static_cast<Reader*>(r.declining.get()), static_cast<Reader*>(r.reading.get()),
                             static_cast<Reader*>(r.later.get())})
            RegisterReader(classid::kReader, r.type, each);
        return r;
    }
    std::filesystem::path folder;
    OPtr<MFile> file;
};

TEST_F(ReaderAfterReadTest, OnlyTheReaderWhoseDocumentWonRunsItsStepWithTheFilesFolder) {
    OPtr<IWDocHeader> header(NewIWDocHeader());
    const Readers r = RegisterThree("DataTypeAfterReadTest", header.get());
    EXPECT_EQ(FindReaderForFile(classid::kReader, r.type, file.get(), true).get(), header.get());
    EXPECT_TRUE(r.declining->steps.empty());
    EXPECT_EQ(r.reading->steps, (std::vector<std::string>{PathOf(file->GetDirectory())}));
    EXPECT_TRUE(r.later->steps.empty()) << "later readers are not asked";
}

// A document with one placed graphic linked to the stored path.
OPtr<CountingImport> PlaceLinkedGraphic(IWDocHeader* header, const std::string& storedPath) {
    auto* block = ObjectCast<Block>(header->GetBlock());
    if (!block)
        return nullptr;
    if (!block->GetDefaultLayer())
        block->CreateStandardLayers();
    OPtr<CountingImport> graphic(NewObject<CountingImport>());
    OPtr<FileDescriptor> descriptor(NewFileDescriptor());
    OPtr<UString> stored(NewUString(storedPath.c_str()));
    descriptor->SetPath(stored.get());
    FileDescriptor* slot = descriptor.get();
    graphic->GetSetFileDesc(&slot, false);
    graphic->AddTo(block->GetDefaultLayer(), kAppendIndex);
    return graphic;
}

// A document whose placed graphic names a folder that is gone, while the
// graphic's file now lies beside the document: read through the registry,
// the link is found there.
TEST_F(ReaderAfterReadTest, ALinkedFileBesideTheReadFileIsFound) {
    std::ofstream(folder / "moved.tif", std::ios::binary) << "II*";
    OPtr<IWDocHeader> header(NewIWDocHeader());
    OPtr<CountingImport> graphic = PlaceLinkedGraphic(header.get(), "/a/folder/that/is/gone/moved.tif");
    ASSERT_TRUE(graphic);

    OPtr<RecordingReader> reader(new RecordingReader(header.get()));
    MName* type = MNameIntern("DataTypeAfterReadLinks");
    RegisterReader(classid::kReader, type, reader.get());
    ASSERT_EQ(FindReaderForFile(classid::kReader, type, file.get(), true).get(), header.get());
    ASSERT_NE(graphic->GetFileDesc(), nullptr);
    MFile* found = graphic->GetFileDesc()->GetFile();
    ASSERT_NE(found, nullptr) << "the link was not looked for beside the read file";
    std::string path;
    found->GetPath(path);
    EXPECT_EQ(path, (folder / "moved.tif").string());
    EXPECT_EQ(graphic->reloads, 1);
}

// A document read from a stream (a paste, an embedded document) gets the
// same step from the reader whose document won, with no folder: a graphic
// linked to a file that is where the document names it is linked to that
// file; one whose folder is gone stays missing.
TEST_F(ReaderAfterReadTest, AStreamReadRunsTheWinnersStepWithoutAFolder) {
    std::ofstream(folder / "here.tif", std::ios::binary) << "II*";
    std::ofstream(folder / "moved.tif", std::ios::binary) << "II*";
    OPtr<IWDocHeader> header(NewIWDocHeader());
    OPtr<CountingImport> here = PlaceLinkedGraphic(header.get(), (folder / "here.tif").string());
    OPtr<CountingImport> moved = PlaceLinkedGraphic(header.get(), "/a/folder/that/is/gone/moved.tif");
    ASSERT_TRUE(here && moved);
    const Readers r = RegisterThree("DataTypeAfterReadStream", header.get());
    OPtr<MStream> stream = NewFileStream(file.get());
    stream->Open(0);
    EXPECT_EQ(FindReaderByType(classid::kReader, r.type, stream.get()).get(), header.get());
    stream->Close();
    EXPECT_TRUE(r.declining->steps.empty());
    EXPECT_EQ(r.reading->steps, (std::vector<std::string>{"(none)"}));
    EXPECT_TRUE(r.later->steps.empty()) << "later readers are not asked";

    ASSERT_NE(here->GetFileDesc(), nullptr);
    MFile* found = here->GetFileDesc()->GetFile();
    ASSERT_NE(found, nullptr) << "the link to an existing file stayed missing";
    std::string path;
    found->GetPath(path);
    EXPECT_EQ(path, (folder / "here.tif").string());
    ASSERT_NE(moved->GetFileDesc(), nullptr);
    EXPECT_EQ(moved->GetFileDesc()->GetFile(), nullptr) << "no folder to look in";
    EXPECT_EQ(moved->reloads, 0);
}

}  // namespace
}  // namespace iw::reader_after_read_test
