/*
 * Saves small header documents with the KVX1 to KVX5 writers, reads them back, and checks the
 * bytes, the converted values, the calls made on the way and the error codes. Save and Open carry
 * a document through memory streams; the file tests work in a folder of their own on disk. The
 * container services are replaced by recording ones that share a single log, so a test that checks
 * the calls clears the log just before the save. Services and preferences have to be set before
 * the writer runs, since they steer what it does.
 */
#include "Core/Db/NativeFormats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Props/ContainerServices.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Props/Data.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "ModelFixtures.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ReaderRegistry.h"
#include "support/ContainerBytes.h"
#include "Core/Object/VDict.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;

class NativeFormatsTest : public testing::ModelTest {
protected:
    std::vector<uint8_t> Save(NativeWriter* writer, Object* document) {
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        // The type name is the same for all the writers; the magic at the start of the bytes still
        // differs, because it comes from the writer and not from this name.
        writer->Write(MNameIntern("DataTypeKVX4"), stream.get(), document, nullptr, nullptr);
        return stream->bytes;
    }
    OPtr<Object> Open(const std::vector<uint8_t>& bytes, Reader* reader) {
        OPtr<MemoryTestStream> stream = new MemoryTestStream(bytes);
        return reader->ReadStream(MNameIntern("DataTypeKVX4"), stream.get());
    }
};

OPtr<IWDocHeader> Document() {
    OPtr<IWDocHeader> h = NewIWDocHeaderWithDefaults();
    for (int i = 0; i < 3; ++i)
        testing::FixtureGuides(h->GetBlock())->Append(NewMString("v " + std::to_string(i)));
    return h;
}

// make is a plain function pointer, which the lambdas below convert to because they capture
// nothing. Their spelled-out return type gives the five of them one signature.
struct WriterCase {
    const char* magic;
    NativeWriter* (*make)();
    int32_t headerVersion;
};
const WriterCase kWriters[] = {
    {"KVX1", []() -> NativeWriter* { return NewKVX1Wrt(); }, 3},
    {"KVX2", []() -> NativeWriter* { return NewKVX2Wrt(); }, 4},
    {"KVX3", []() -> NativeWriter* { return NewKVX3Wrt(); }, 4},
    {"KVX4", []() -> NativeWriter* { return NewKVX4Wrt(); }, 4},
    {"KVX5", []() -> NativeWriter* { return NewKVX5Wrt(); }, 4},
};

TEST_F(NativeFormatsTest, EachWriterStampsItsVersionAndReadsBack) {
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    for (const WriterCase& c : kWriters) {
        OPtr<NativeWriter> writer = c.make();
        OPtr<IWDocHeader> doc = Document();
        const std::vector<uint8_t> bytes = Save(writer.get(), doc.get());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic);
        // Saving stamps the version into the document in memory as well as into the bytes, so doc
        // itself is changed by Save.
        EXPECT_EQ(doc->headerVersion, c.headerVersion) << c.magic;
        OPtr<Object> back = Open(bytes, reader.get());
        auto* header = ObjectCast<IWDocHeader>(back.get());
        ASSERT_NE(header, nullptr) << c.magic;
        EXPECT_EQ(header->headerVersion, c.headerVersion) << c.magic;
        EXPECT_EQ(testing::FixtureGuides(header->GetBlock())->Count(), 3) << c.magic;
        // The same writer object saves the same document again, byte for byte.
        EXPECT_EQ(Save(writer.get(), doc.get()), bytes) << c.magic;
    }
    // The first-generation reader takes only "KVX1" files.
    OPtr<KVX1Rdr> first = NewKVX1Rdr();
    OPtr<NativeWriter> kvx1 = NewKVX1Wrt();
    OPtr<IWDocHeader> doc = Document();
    EXPECT_TRUE(Open(Save(kvx1.get(), doc.get()), first.get()));
    OPtr<NativeWriter> kvx2 = NewKVX2Wrt();
    EXPECT_EQ(CodeOf([&] { Open(Save(kvx2.get(), doc.get()), first.get()); }), err::kWrongGeneration);
}

TEST_F(NativeFormatsTest, HeaderVersionMustMatchTheGeneration) {
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    struct Case {
        const char* magic;
        uint16_t headerVersion;
        int32_t code;
    };
    // Code 1 goes with the two pairs that belong together, KVX1 with 3 and KVX5 with 4; the
    // crossed pairs are refused.
    const std::vector<Case> cases = {
        {"KVX3", 3, err::kWrongGeneration}, {"KVX1", 4, err::kWrongGeneration},
        {"KVX1", 3, 1},                     {"KVX5", 4, 1},
    };
    for (const Case& c : cases) {
        OPtr<IWDocHeader> doc = Document();
        doc->headerVersion = c.headerVersion;
        // A filer is used directly because a writer would stamp the matching version over the one
        // set here. The casts give the arms of the conditional one type, and the last arm converts
        // to it.
        CPtr<Filer> filer = c.magic[3] == '5' ? static_cast<Filer*>(new KVX5Filer())
                            : c.magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                                : new KVX1Filer();
        filer->SetMagic(c.magic);
        OPtr<MemoryTestStream> stream = new MemoryTestStream();
        filer->Write(doc.get(), stream.get());
        EXPECT_EQ(CodeOf([&] { Open(stream->bytes, reader.get()); }), c.code) << c.magic << " " << c.headerVersion;
    }
}

TEST_F(NativeFormatsTest, RootsThatAreNotDocumentsAreRefused) {
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    // A well-formed container whose root is a list: the reader has to look at the type of the
    // root, not only at the bytes.
    OPtr<MList> list = NewMList();
    for (int i = 0; i < 10; ++i)
        list->Append(NewMString("x"));
    CPtr<Filer> filer = new KVX5Filer();
    filer->SetMagic("KVX5");
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    filer->Write(list.get(), stream.get());
    EXPECT_EQ(CodeOf([&] { Open(stream->bytes, reader.get()); }), err::kBadData);
    testing::Bytes iw31;
    iw31.Raw("IW31");
    for (char c : std::string("IW31"))
        iw31.U8(static_cast<uint8_t>(~c));
    iw31.U32(12);
    EXPECT_EQ(CodeOf([&] { Open(iw31.data, reader.get()); }), err::kBadData);
    // Writers refuse what is not a document with a block.
    OPtr<NativeWriter> writer = NewKVX5Wrt();
    EXPECT_EQ(CodeOf([&] { Save(writer.get(), list.get()); }), err::kBadData);
    OPtr<IWDocHeader> doc = Document();
    // With its block removed the header still has the right type, so this reaches the check for
    // the block itself.
    PutTagObject(doc.get(), tag::kHeaderBlock, nullptr);
    EXPECT_EQ(CodeOf([&] { Save(writer.get(), doc.get()); }), err::kBadData);
}

TEST_F(NativeFormatsTest, OldGenerationWritersConvertAndRestore) {
    for (const bool version3 : {true, false}) {
        OPtr<NativeWriter> writer = version3 ? static_cast<NativeWriter*>(NewKVX1Wrt()) : NewKVX2Wrt();
        OPtr<IWDocHeader> doc = Document();
        Object* page = doc->GetPageList()->At(0);
        OPtr<MString> paper = NewMString("custom paper");
        PutTagObject(page, tag::kPageCustomPaper, paper.get());
        PutTagInt(page, tag::kPageKind, 11);
        // The mode sits from bit 9 up and 0x11 fills low bits: (5 << 9) | 0x11 is 2577, and the
        // file gets (2 << 9) | 0x11 = 1041. The low bits must pass through unchanged.
        doc->shorts[IWDocHeader::kDocFlags] = static_cast<int16_t>((5 << 9) | 0x11);
        // The current services are copied, one entry is replaced and the whole set is put back, so
        // the other entries go on recording.
        ContainerServices services = GetContainerServices();
        services.checkOldFormatLoss = [](Object*, int32_t, bool* lossy, bool*) { *lossy = true; };
        SetContainerServices(services);
        testing::ServiceCalls().clear();
        OPtr<KVX2Rdr> reader = NewKVX2Rdr();
        OPtr<Object> back = Open(Save(writer.get(), doc.get()), reader.get());
        auto* header = static_cast<IWDocHeader*>(back.get());
        // Stored: mode 5 as 2, the custom page as kind 0; the document kept.
        EXPECT_EQ(header->shorts[IWDocHeader::kDocFlags], (2 << 9) | 0x11);
        EXPECT_EQ(GetTagInt(header->GetPageList()->At(0), tag::kPageKind), 0);
        // The conversion works on the live document during the save, so both values have to be put
        // back by the time Write returns.
        EXPECT_EQ(doc->shorts[IWDocHeader::kDocFlags], (5 << 9) | 0x11);
        EXPECT_EQ(GetTagInt(page, tag::kPageKind), 11);
        std::vector<std::string> expected = {"fix", version3 ? "error 56 113" : "error 63 113"};
        if (version3)
            expected.insert(expected.end(), {"rebuild", "split", "clear", "normalize"});
        expected.emplace_back("fix");  // the reader
        // The full lists are fix, error 56 113, rebuild, split, clear, normalize, fix for KVX1 and
        // fix, error 63 113, trailer, fix for KVX2. Inserting at begin() + 2 puts the trailer
        // after the error and ahead of the reader's fix.
        if (!version3)
            expected.insert(expected.begin() + 2, "trailer");
        std::vector<std::string> calls;
        for (const std::string& call : testing::ServiceCalls())
            if (call != "attach")
                calls.push_back(call);
        EXPECT_EQ(calls, expected) << version3;
    }
}

TEST_F(NativeFormatsTest, AFailedOldGenerationSaveRestoresTheDocument) {
    OPtr<NativeWriter> writer = NewKVX1Wrt();
    OPtr<IWDocHeader> doc = Document();
    Object* page = doc->GetPageList()->At(0);
    OPtr<MString> paper = NewMString("custom paper");
    PutTagObject(page, tag::kPageCustomPaper, paper.get());
    PutTagInt(page, tag::kPageKind, 11);
    doc->shorts[IWDocHeader::kDocFlags] = static_cast<int16_t>(3 << 9);
    testing::ServiceCalls().clear();
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    // The stream gives out after 100 bytes, so the failure comes in the middle of the save, after
    // the values were converted.
    stream->failWritesBeyond = 100;
    EXPECT_EQ(CodeOf([&] { writer->Write(nullptr, stream.get(), doc.get(), nullptr, nullptr); }), err::kWriteFailed);
    EXPECT_EQ(doc->shorts[IWDocHeader::kDocFlags], 3 << 9);
    EXPECT_EQ(GetTagInt(page, tag::kPageKind), 0);  // left at 0 after a failure
    const std::vector<std::string>& calls = testing::ServiceCalls();
    // The last two steps of a successful KVX1 save run after a failure too. The size check has to
    // come first: with fewer than two entries size() - 2 would wrap around.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "clear");
    EXPECT_EQ(calls.back(), "normalize");
}

TEST_F(NativeFormatsTest, DeclinedDoubleByteTextCancelsTheSave) {
    ContainerServices services = GetContainerServices();
    services.checkOldFormatLoss = [](Object*, int32_t, bool*, bool* doubleByte) { *doubleByte = true; };
    // Every question but the one about double-byte text is answered yes, so the cancel can only
    // come from that one answer.
    services.askYesNo = [](int32_t question) { return question != kQuestionDoubleByteText; };
    SetContainerServices(services);
    OPtr<NativeWriter> writer = NewKVX2Wrt();
    OPtr<IWDocHeader> doc = Document();
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    EXPECT_EQ(CodeOf([&] { writer->Write(nullptr, stream.get(), doc.get(), nullptr, nullptr); }), err::kCancel);
    // The question is asked before the first byte goes out, so a cancelled save leaves the stream
    // empty.
    EXPECT_TRUE(stream->bytes.empty());
}

TEST_F(NativeFormatsTest, TrailerOnlyWhenAskedFor) {
    struct Case {
        const char* label;
        NativeWriter* (*make)();
        const char* preference;
        bool recovery;
        bool switchOff;
        bool trailer;
    };
    const std::vector<Case> cases = {
        {"KVX5 by default", []() -> NativeWriter* { return NewKVX5Wrt(); }, "Yes", false, false, true},
        {"KVX4 by default", []() -> NativeWriter* { return NewKVX4Wrt(); }, "Yes", false, false, true},
        {"KVX3 by default", []() -> NativeWriter* { return NewKVX3Wrt(); }, "Yes", false, false, true},
        {"preference no", []() -> NativeWriter* { return NewKVX5Wrt(); }, "No", false, false, false},
        {"recovery save", []() -> NativeWriter* { return NewKVX5Wrt(); }, "Yes", true, false, false},
        {"KVX5 switched off", []() -> NativeWriter* { return NewKVX5Wrt(); }, "Yes", false, true, false},
        {"KVX1 never", []() -> NativeWriter* { return NewKVX1Wrt(); }, "Yes", false, false, false},
    };
    for (const Case& c : cases) {
        // Preference and recovery flag are set in every case, so neither carries over from the
        // case before; the last case also leaves the flag off.
        SetPrefByName("WriteKVX2ThumbnailOnSave", c.preference);
        SetRecoverySaveRunning(c.recovery);
        OPtr<NativeWriter> writer = c.make();
        // The cast is valid because the only case with switchOff set makes a KVX5 writer.
        if (c.switchOff)
            static_cast<KVX5Wrt*>(writer.get())->SetTrailer(false);
        OPtr<IWDocHeader> doc = Document();
        const std::vector<uint8_t> bytes = Save(writer.get(), doc.get());
        const bool hasTrailer = std::string(bytes.end() - 4, bytes.end()) == "PRVW";
        EXPECT_EQ(hasTrailer, c.trailer) << c.label;
        // The container itself is untouched by the trailer after it.
        EXPECT_EQ(testing::ReadContainerTable(bytes).endMark, 0xFFFFFFFFu) << c.label;
    }
}

TEST_F(NativeFormatsTest, TheHeadersCompressionLevelDrivesTheEncoder) {
    OPtr<NativeWriter> writer = NewKVX5Wrt();
    for (const uint8_t level : {uint8_t{0}, uint8_t{1}, uint8_t{9}}) {
        OPtr<IWDocHeader> doc = Document();
        doc->compressionLevel = level;
        // With no trailer, the bytes given to ReadContainerTable are the container alone.
        SetPrefByName("WriteKVX2ThumbnailOnSave", "No");
        const testing::ContainerTable t = testing::ReadContainerTable(Save(writer.get(), doc.get()));
        // Levels 1 and 9 give the same filter name: it tells that the data is compressed, not how
        // strongly.
        EXPECT_EQ(t.filterName, level == 0 ? "" : "FlateDecode") << int(level);
    }
}

TEST_F(NativeFormatsTest, FirstGenerationReadingBringsValuesUpToDate) {
    OPtr<IWDocHeader> doc = Document();
    // A value other than 0, so that the 0 expected after the round trip cannot be the one set
    // here.
    doc->optionBits = 0x77;
    OPtr<MDict> attributes = NewMDict();
    OPtr<Data> light = NewData(4);
    // Four bytes that stand for two 16-bit numbers, high byte first. After reading they are in the
    // machine's order: 01 02 becomes 0x0102 = 258, which a little-endian machine holds as 02 01.
    light->WriteBytes(0, 4, "\x01\x02\x03\x04");
    attributes->Set(MNameIntern("LightControl"), light.get());
    testing::FixtureAttributeLists(doc->GetBlock())->Append(attributes.get());
    OPtr<NativeWriter> writer = NewKVX1Wrt();
    OPtr<KVX1Rdr> reader = NewKVX1Rdr();
    testing::ServiceCalls().clear();
    OPtr<Object> back = Open(Save(writer.get(), doc.get()), reader.get());
    auto* header = static_cast<IWDocHeader*>(back.get());
    EXPECT_EQ(header->optionBits, 0);
    auto* dict = ObjectCast<MDict>(testing::FixtureAttributeLists(header->GetBlock())->At(0));
    ASSERT_NE(dict, nullptr);
    auto* converted = ObjectCast<Data>(dict->Lookup(MNameIntern("LightControl")));
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->GetByteCount(), 4);
    uint16_t units[2];
    converted->ReadBytes(0, 4, units);
    EXPECT_EQ(units[0], 0x0102);
    EXPECT_EQ(units[1], 0x0304);
    EXPECT_EQ(testing::ServiceCalls().back(), "normalize");
}

class NativeFilesTest : public NativeFormatsTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        folder_ = std::filesystem::temp_directory_path() /
                  ("iw_native_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears what a run that broke off may have left; the test that counts the
        // folder's entries needs it empty.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        ModelTest::TearDown();
    }
    OPtr<MFile> File(const std::string& name) { return NewMFile((folder_ / name).string(), nullptr); }
    // Binary mode keeps the bytes as they are on disk. A missing file gives an empty string, not
    // an error.
    std::string Contents(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path folder_;
};

// A writer that writes part of a file and then fails.
class FailingWriter : public Writer {
public:
    void Write(MName*, MStream* stream, Object*, Object*, MFile*) override {
        // Five bytes are out before the error, enough to spoil the target if the writer were given
        // the target file itself.
        stream->WriteBytes(5, "half ");
        Raise(err::kWriteFailed);
    }
};

TEST_F(NativeFilesTest, SavingNeverLeavesAPartlyWrittenFile) {
    OPtr<MFile> file = File("drawing.iw");
    {
        std::ofstream out(folder_ / "drawing.iw", std::ios::binary);
        out << "the old document";
    }
    OPtr<FailingWriter> failing = NewObject<FailingWriter>();
    OPtr<IWDocHeader> doc = Document();
    EXPECT_EQ(CodeOf([&] { WriteDocumentSafely(file.get(), failing.get(), nullptr, doc.get()); }), err::kWriteFailed);
    EXPECT_EQ(Contents("drawing.iw"), "the old document");
    // One entry in the folder means drawing.iw alone: no temporary file is left after a failure,
    // nor, as checked below, after a success.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
    OPtr<NativeWriter> writer = NewKVX5Wrt();
    WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeKVX4"), doc.get());
    const std::string saved = Contents("drawing.iw");
    EXPECT_EQ(saved.substr(0, 4), "KVX5");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
}

TEST_F(NativeFilesTest, RegisteredReadersAndWritersOpenAndSaveFiles) {
    // Registration comes first: WriterFindByName and FindReaderForFile below pick by type name
    // from what is registered.
    RegisterNativeReaders();
    RegisterNativeWriters();
    OPtr<IWDocHeader> doc = Document();
    OPtr<MFile> file = File("doc.iw4");
    OPtr<MStream> stream = NewFileStream(file.get());
    stream->Open(kStreamWrite);
    WriterFindByName(classid::kWriter, MNameIntern("DataTypeKVX4"), stream.get(), doc.get());
    stream->Close();
    EXPECT_EQ(Contents("doc.iw4").substr(0, 4), "KVX4");
    OPtr<KVX2Rdr> reader = NewKVX2Rdr();
    EXPECT_TRUE(reader->CanRead(file.get()));
    OPtr<Object> back = FindReaderForFile(classid::kReader, MNameIntern("DataTypeInkwright5"), file.get(), true);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsKindOf(classid::kIWDocHeader));
    // The first-bytes tests.
    {
        std::ofstream out(folder_ / "other.txt", std::ios::binary);
        out << "kvx3 in lower case";
    }
    {
        std::ofstream out(folder_ / "iw31", std::ios::binary);
        out << "IW31";
    }
    OPtr<KVX1Rdr> first = NewKVX1Rdr();
    // The letters match whatever their case, so kvx3 passes here; the first-generation reader
    // refuses it because it takes only KVX1.
    EXPECT_TRUE(reader->CanRead(File("other.txt").get()));
    EXPECT_FALSE(first->CanRead(File("other.txt").get()));
    // The opening bytes are enough for CanRead: it accepts IW31 although reading a stream with
    // that tag ends in kBadData, as tested above.
    EXPECT_TRUE(reader->CanRead(File("iw31").get()));
    EXPECT_FALSE(reader->CanRead(File("missing").get()));
    EXPECT_FALSE(ReadFileStart(File("iw31").get(), "IW31", 260, 0));
    // The file is four bytes long, so a five-byte match fails even though the first four bytes
    // agree.
    EXPECT_FALSE(ReadFileStart(File("iw31").get(), "IW31X", 5, 0));
}

}  // namespace
}  // namespace iw
