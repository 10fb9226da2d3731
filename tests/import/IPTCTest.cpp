// IPTC datasets: keys and repeat indexes, the dataset operations, the byte
// layout of short and extended datasets, the envelope dates, and the
// datasets travelling with a document through the IPTC document files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "Core/Db/IPTCData.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "import/IPTCFormats.h"
#include "Core/Props/ContainerServices.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"

namespace iw::iptc_test {
namespace {

// Builds a dataset with the short header: the marker 1C, record, dataset number and a two-byte
// length, high byte first. For "beta" in 2:25 that gives 1C 02 19 00 04 and then the text. Values
// have to stay at 32767 bytes or less, because a set top bit in the length marks the extended
// form.
std::string Dataset(int record, int dataset, const std::string& value) {
    std::string out = {'\x1c', static_cast<char>(record), static_cast<char>(dataset),
                       static_cast<char>(value.size() >> 8), static_cast<char>(value.size() & 0xFF)};
    return out + value;
}

// The seven bytes 1C 01 00 00 02 00 04. The value's length of 2 is given because the literal
// begins with a zero byte, which would otherwise end it at once.
const std::string kSignature = Dataset(1, 0, std::string("\0\4", 2));

// A memory stream over a copy of the bytes (the test frees the block).
struct Memory {
    // The stream is open for reading and writing when the constructor returns. Without bytes the
    // block starts at size 0 and the copy is skipped, which is how the writing tests use it.
    explicit Memory(const std::string& bytes = {}) {
        block = HandleNew(bytes.size(), false);
        if (!bytes.empty())
            std::memcpy(HandleDeref(block), bytes.data(), bytes.size());
        stream = OPtr<PCStream>(NewPCStream(block));
        stream->Open(kStreamReadWrite);
    }
    // Closes the stream before its memory goes, then disposes of one handle: the stream's own if
    // it has one, else the block from the constructor. A test that closes the stream itself opens
    // it again at its end, so that this Close meets an open stream.
    ~Memory() {
        stream->Close();
        HandleDispose(stream->GetHandle() ? stream->GetHandle() : block);
    }
    // Copies the whole handle by its size, wherever the stream's position stands.
    std::string Bytes() {
        Handle h = stream->GetHandle();
        return std::string(static_cast<const char*>(HandleDeref(h)), HandleSize(h));
    }
    Handle block;
    OPtr<PCStream> stream;
};

// A missing dataset gives "(none)", which keeps it apart from one stored with an empty value.
std::string Value(const IPTCData& data, int r, int d, int i) {
    const std::vector<uint8_t>* bytes = data.FindData(r, d, i);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

class IPTCTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime is reset first and the preferences are registered in the fresh one; the
        // other order would lose them with the reset.
        Runtime::Get().Reset();
        RegisterPrefs();
    }
    void TearDown() override {
        // Drops the fixed time, so that the tests that follow do not run with the date of this
        // one.
        SetIptcTimeForTesting(nullptr);
        Runtime::Get().Reset();
    }
};

TEST_F(IPTCTest, RepeatIndexesAndRecordsKept) {
    // The keywords arrive as alpha (index 0) and beta (index 1). The 2:80 restarts the count, so
    // gamma takes index 0 and replaces alpha, which leaves two repeats. The 7:10 and 2:200 are
    // passed over without being kept. The 8:10 with length 0 ends the datasets, and "DOC" plays
    // the object data.
    const std::string bytes = kSignature + Dataset(2, 25, "alpha") + Dataset(2, 25, "beta") + Dataset(2, 80, "Ann") +
                              Dataset(2, 25, "gamma") + Dataset(2, 120, "caption") + Dataset(7, 10, "x") +
                              Dataset(2, 200, "\x0d") + std::string("\x1c\x08\x0a\x00\x00", 5) + "DOC";
    Memory m(bytes);
    OPtr<IPTCData> data(NewIPTCData());
    ASSERT_TRUE(data->ReadFromStream(m.stream.get(), true));
    // The stream stands at the object data.
    EXPECT_EQ(m.stream->GetPosition(), static_cast<int32_t>(bytes.size()) - 3);
    EXPECT_EQ(Value(*data, 2, 25, 1), "beta");
    // After the 2:80 the keywords count from 0 again.
    EXPECT_EQ(Value(*data, 2, 25, 0), "gamma");
    EXPECT_EQ(data->CountRepeats(2, 25), 2);
    EXPECT_EQ(Value(*data, 2, 80, 0), "Ann");
    EXPECT_EQ(Value(*data, 2, 120, 0), "caption");
    EXPECT_EQ(Value(*data, 7, 10, 0), "(none)");
    EXPECT_EQ(Value(*data, 2, 200, 0), "(none)");
    // A key packs the record into the top byte, the dataset into the next and the repeat index
    // into the low 16 bits: 2, 25, 1 gives 02 19 0001. The answer is 0 for what cannot be a key:
    // record 7, dataset 256 (more than 8 bits) and index 65536 (more than 16 bits).
    EXPECT_EQ(IptcKey(7, 0, 0), 0u);
    EXPECT_EQ(IptcKey(2, 25, 1), 0x02190001u);
    EXPECT_EQ(IptcKey(2, 256, 0), 0u);
    EXPECT_EQ(IptcKey(2, 0, 65536), 0u);
    // Without keep nothing is stored.
    Memory again(bytes);
    OPtr<IPTCData> none(NewIPTCData());
    // The answer is still true: it tells that the signature was found, not that something was
    // stored.
    ASSERT_TRUE(none->ReadFromStream(again.stream.get(), false));
    EXPECT_EQ(none->GetEntryCount(), 0);
}

TEST_F(IPTCTest, BrokenHeadersEndTheDatasets) {
    // The signature counts as an entry itself, so 1 means that nothing after it was kept, and 2
    // that the "a" before the broken header was. The first bad length is 7FFF, or 32767, with a
    // single byte behind it. Only a missing signature answers false; a broken header later on just
    // ends the reading and keeps what came before.
    const struct {
        const char* label;
        std::string bytes;
        bool answer;
        int32_t entries;
    } cases[] = {
        {"no signature", Dataset(2, 25, "a"), false, 0},
        {"a length past the end", kSignature + Dataset(2, 25, "a") + std::string("\x1c\x02\x19\x7f\xff", 5) + "b",
         true, 2},
        {"an extended length of five bytes", kSignature + std::string("\x1c\x02\x19\x80\x05", 5) + "12345", true, 1},
        {"an extended length past the end", kSignature + std::string("\x1c\x02\x19\x80\x04\x7f\xff\xff\xff", 9), true,
         1},
        {"a first length byte above 0x80", kSignature + std::string("\x1c\x02\x19\x81\x01", 5) + "x", true, 1},
        {"a cut header", kSignature + std::string("\x1c\x02", 2), true, 1},
    };
    for (const auto& c : cases) {
        Memory m(c.bytes);
        OPtr<IPTCData> data(NewIPTCData());
        EXPECT_EQ(data->ReadFromStream(m.stream.get(), true), c.answer) << c.label;
        EXPECT_EQ(data->GetEntryCount(), c.entries) << c.label;
    }
}

TEST_F(IPTCTest, SettingRemovingAndCounting) {
    OPtr<IPTCData> data(NewIPTCData());
    data->SetDataset(2, 25, 0, "one", 3);
    data->SetDataset(2, 25, 1, "two", 3);
    data->SetDataset(2, 120, 0, "caption", 7);
    data->SetDataset(3, 5, 0, "r3", 2);
    // Record 7 is not stored, so five calls leave four entries: two keywords, the caption and the
    // 3:5.
    data->SetDataset(7, 10, 0, "no", 2);
    EXPECT_EQ(data->GetEntryCount(), 4);
    char buffer[2] = {};
    int32_t length = 0;
    // Without a buffer the call reports the full length of 7.
    EXPECT_TRUE(data->GetDataset(2, 120, 0, nullptr, 0, &length));
    EXPECT_EQ(length, 7);
    // With a buffer the length is the number of bytes copied, here cut to the 2 that fit. No
    // terminator is added, so the string below is built with its length.
    EXPECT_TRUE(data->GetDataset(2, 120, 0, buffer, 2, &length));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(buffer, 2), "ca");
    // Setting a null value with length 0 removes the entry, and one keyword remains.
    data->SetDataset(2, 25, 1, nullptr, 0);
    EXPECT_EQ(data->CountRepeats(2, 25), 1);
    // A dataset of -1 takes in the whole record: the remaining keyword and the caption go, and 3:5
    // stays.
    data->Remove(2, -1);
    EXPECT_EQ(data->GetEntryCount(), 1);
    EXPECT_EQ(Value(*data, 3, 5, 0), "r3");
    // A record of -1 clears everything.
    data->Remove(-1, 0);
    EXPECT_EQ(data->GetEntryCount(), 0);
    // A clone holds the same entries.
    data->SetDatasetShort(2, 0, 4);
    OPtr<IPTCData> copy(static_cast<IPTCData*>(data->Clone()));
    EXPECT_EQ(Value(*copy, 2, 0, 0), std::string("\0\4", 2));
}

TEST_F(IPTCTest, ShortAndExtendedLengths) {
    OPtr<IPTCData> data(NewIPTCData());
    // 40000 is more than 32767, the longest value a two-byte length can give, so this one needs
    // the extended header. The 32767 bytes of the next call are exactly the limit and keep the
    // short one.
    data->SetDataset(2, 116, 0, std::string(40000, 'x').data(), 40000);
    data->SetDataset(2, 117, 0, std::string(32767, 'y').data(), 32767);
    Memory m;
    data->WriteToStream(m.stream.get(), nullptr);
    const std::string bytes = m.Bytes();
    // Nine header bytes for the extended dataset and five for the short one. The total also shows
    // that WriteToStream adds no signature, which is why one is put in front before reading back.
    ASSERT_EQ(bytes.size(), 9u + 40000u + 5u + 32767u);
    // 80 04 announces a length of four bytes, and 00 00 9C 40 is 40000. Dataset 116 is 74 in
    // hexadecimal.
    EXPECT_EQ(bytes.substr(0, 9), std::string("\x1c\x02\x74\x80\x04\x00\x00\x9c\x40", 9));
    EXPECT_EQ(bytes.substr(9 + 40000, 5), std::string("\x1c\x02\x75\x7f\xff", 5));
    // Read back.
    Memory back(kSignature + bytes);
    OPtr<IPTCData> read(NewIPTCData());
    ASSERT_TRUE(read->ReadFromStream(back.stream.get(), true));
    EXPECT_EQ(read->FindData(2, 116, 0)->size(), 40000u);
    EXPECT_EQ(read->FindData(2, 117, 0)->size(), 32767u);
}

// A document's datasets written in an IPTC file with the envelope dates and
// read back with the document.
TEST_F(IPTCTest, DatasetsTravelWithTheDocument) {
    // Years count from 1900 and months from 0, so this is 3 March 2001, 14:05:09. The writer then
    // has to produce "20010303" for 1:70 and "14050900" for 1:40, the last two digits being zeros
    // after the seconds.
    std::tm when{};
    when.tm_year = 2001 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 3;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 9;
    SetIptcTimeForTesting(&when);
    // With the preference off the writer leaves out 2:200, which is checked below by its header
    // bytes 1C 02 C8.
    SetPrefByName("WriteKVX2ThumbnailOnSave", "No");
    testdoc::NativeDocument doc = testdoc::NewNativeDocument();
    IPTCData* data = doc.header->GetIptcData();
    data->SetDataset(2, 25, 0, "sea", 3);
    data->SetDataset(2, 25, 1, "sky", 3);
    data->SetDataset(2, 120, 0, "A caption", 9);
    Memory m;
    OPtr<IPTCWriter> writer(NewIPTCWriter());
    writer->Write(nullptr, m.stream.get(), doc.header, nullptr, nullptr);
    const std::string bytes = m.Bytes();
    ASSERT_EQ(bytes.substr(0, 6), std::string(reinterpret_cast<const char*>(kIptcSignature), 6));
    EXPECT_NE(bytes.find(Dataset(1, 40, "14050900")), std::string::npos);
    EXPECT_NE(bytes.find(Dataset(1, 70, "20010303")), std::string::npos);
    EXPECT_NE(bytes.find(Dataset(1, 30, "Inkwright10")), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("\x1c\x02\xc8", 3)), std::string::npos) << "no thumbnail";
    // The 9:10 size at the end equals the 8:10 length.
    const size_t object = bytes.find(std::string("\x1c\x08\x0a\x80\x04", 5));
    ASSERT_NE(object, std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 9, 5), std::string("\x1c\x09\x0a\x00\x04", 5));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), bytes.substr(object + 5, 4));

    Memory back(bytes);
    // The reader is handed a closed stream, so opening it is left to ReadStream.
    back.stream->Close();
    OPtr<IPTCReader> reader(NewIPTCReader());
    OPtr<Object> read = reader->ReadStream(nullptr, back.stream.get());
    auto* header = ObjectCast<IWDocHeader>(read.get());
    ASSERT_NE(header, nullptr);
    IPTCData* got = header->GetIptcData();
    EXPECT_EQ(Value(*got, 2, 25, 0), "sea");
    EXPECT_EQ(Value(*got, 2, 25, 1), "sky");
    EXPECT_EQ(Value(*got, 2, 120, 0), "A caption");
    // The envelope time was never set by the test; the writer added it, and it comes back as an
    // ordinary dataset.
    EXPECT_EQ(Value(*got, 1, 40, 0), "14050900");
    // Opened again for the Close in the destructor of Memory.
    back.stream->Open(kStreamReadWrite);
}

// The thumbnail's datasets follow what the write is for, not the header's
// version: every save carries them (also the second save, once the first
// has given the header the current writers' version 4, as clipboard
// documents have), copies for the clipboard or embedding and the fallback
// save do not.
TEST_F(IPTCTest, EverySaveButContainerCopiesAndTheFallbackCarriesTheThumbnailKind) {
    const std::string kind = std::string("\x1c\x02\xc8", 3);
    struct Case {
        const char* label;
        const char* preference;
        bool container, recovery, thumbnail;
    } const cases[] = {
        {"a save", "Yes", false, false, true},
        {"for the clipboard or an embedding", "Yes", true, false, false},
        {"the fallback save", "Yes", false, true, false},
        {"the preference off", "No", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPrefByName("WriteKVX2ThumbnailOnSave", c.preference);
        testdoc::NativeDocument doc = testdoc::NewNativeDocument();
        OPtr<IPTCWriter> writer(NewIPTCWriter());
        // The same document is written twice, because the first write changes its header version
        // to 4 and the second must still decide the same way about the thumbnail.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first write" : "second write");
            Memory m;
            // The flag is global, so it is raised just for the write and lowered before the
            // checks.
            SetRecoverySaveRunning(c.recovery);
            {
                // The optional lets the scope exist only for the container case. It ends with the
                // inner braces, straight after the write, so the checks and the following cases
                // run outside it.
                std::optional<ContainerWriteScope> container;
                if (c.container)
                    container.emplace();
                writer->Write(nullptr, m.stream.get(), doc.header, nullptr, nullptr);
            }
            SetRecoverySaveRunning(false);
            EXPECT_EQ(m.Bytes().find(kind) != std::string::npos, c.thumbnail);
            EXPECT_EQ(GetTagInt(doc.header, tag::kHeaderVersion), 4);
        }
    }
    EXPECT_FALSE(IsContainerWriteRunning());
    SetPrefByName("WriteKVX2ThumbnailOnSave", "No");
}

TEST_F(IPTCTest, WithoutTheSignatureANativeDocument) {
    // A native document written plainly reads through the IPTC reader.
    testdoc::NativeDocument doc = testdoc::NewNativeDocument();
    Memory m;
    // This writer puts no IPTC signature in front, so the reader has to recognise the bare
    // document and still return it.
    OPtr<KVX5Wrt> native(NewKVX5Wrt());
    native->Write(nullptr, m.stream.get(), doc.header, nullptr, nullptr);
    Memory back(m.Bytes());
    back.stream->Close();
    OPtr<IPTCReader> reader(NewIPTCReader());
    OPtr<Object> read = reader->ReadStream(nullptr, back.stream.get());
    ASSERT_NE(ObjectCast<IWDocHeader>(read.get()), nullptr);
    // The header offers its IPTC data even so, with no entries in it.
    EXPECT_EQ(ObjectCast<IWDocHeader>(read.get())->GetIptcData()->GetEntryCount(), 0);
    back.stream->Open(kStreamReadWrite);
}


// --- Oracles: ExifTool and Exiv2

// A JPEG with the IIM block as Photoshop resource 0x0404 in APP13.
std::string WithApp13(const std::string& jpeg, const std::string& iim) {
    std::string irb = "8BIM";
    // The resource id 0404, then an empty name: its zero length byte and one more zero to make the
    // field even.
    irb += std::string("\x04\x04\x00\x00", 4);
    // The size goes high byte first and counts the data alone, without the padding byte that may
    // follow.
    const auto n = static_cast<uint32_t>(iim.size());
    irb += std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)};
    irb += iim;
    // Twelve bytes stand before the data, so the padding depends only on whether the data's own
    // length is odd.
    if (irb.size() % 2)
        irb.push_back('\0');
    std::string body = std::string("Photoshop 3.0\0", 14) + irb;
    // A segment's length counts its own two bytes but not the marker. It is a 16-bit number, so
    // the body may have at most 65533 bytes.
    const auto length = static_cast<uint16_t>(body.size() + 2);
    std::string segment = std::string("\xff\xed", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF);
    // The segment goes directly behind the first two bytes, the start marker that a JPEG must
    // begin with.
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

// The IIM block of resource 0x0404 in a JPEG's APP13; empty when none.
std::string IimOf(const std::string& jpeg) {
    const size_t at = jpeg.find(std::string("8BIM\x04\x04", 6));
    if (at == std::string::npos)
        return {};
    // Six bytes on, past the tag and the id, stands the length byte of the name.
    size_t p = at + 6;
    const auto nameLength = static_cast<uint8_t>(jpeg[p]);
    p += 1 + nameLength;
    // The length byte and the name together are padded to an even count: an empty name takes 1 + 1
    // = 2 bytes, a name of three letters exactly 4.
    if ((1 + nameLength) % 2)
        ++p;
    // The casts to uint8_t matter: where char is signed, a byte such as 9C would turn negative and
    // fill the upper bits of the sum.
    const uint32_t n = uint32_t(uint8_t(jpeg[p])) << 24 | uint32_t(uint8_t(jpeg[p + 1])) << 16 |
                       uint32_t(uint8_t(jpeg[p + 2])) << 8 | uint8_t(jpeg[p + 3]);
    return jpeg.substr(p + 4, n);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadBinary(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(IPTCTest, ExifToolAndExiv2ReadOurDatasetsAndWeReadTheirs) {
    for (const char* tool : {"exiftool", "exiv2", "convert"})
        if (!test::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed";
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("iw-iptc-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(test::RunTool("convert -size 8x8 xc:white '" + (dir / "plain.jpg").string() + "'"));
    const std::string jpeg = ReadBinary(dir / "plain.jpg");
    // Ours: the datasets of a saved document, up to the object data.
    std::tm when{};
    when.tm_year = 2001 - 1900, when.tm_mon = 2, when.tm_mday = 3, when.tm_hour = 14, when.tm_min = 5, when.tm_sec = 9;
    SetIptcTimeForTesting(&when);
    SetPrefByName("WriteKVX2ThumbnailOnSave", "No");
    testdoc::NativeDocument doc = testdoc::NewNativeDocument();
    IPTCData* data = doc.header->GetIptcData();
    data->SetDataset(2, 25, 0, "harbour", 7);
    data->SetDataset(2, 25, 1, "evening", 7);
    data->SetDataset(2, 120, 0, "Boats at rest", 13);
    data->SetDataset(2, 55, 0, "20010302", 8);
    Memory m;
    OPtr<IPTCWriter> writer(NewIPTCWriter());
    writer->Write(nullptr, m.stream.get(), doc.header, nullptr, nullptr);
    const std::string file = m.Bytes();
    // Cuts the file before the 7:10 dataset, so the JPEG receives the descriptive datasets without
    // the document itself.
    const std::string iim = file.substr(0, file.find(std::string("\x1c\x07\x0a", 3)));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tools open it.
    std::ofstream(dir / "ours.jpg", std::ios::binary) << WithApp13(jpeg, iim);
    const auto exif = test::RunTool("exiftool -IPTC:all -s -s '" + (dir / "ours.jpg").string() + "'");
    const auto exiv = test::RunTool("exiv2 -pi '" + (dir / "ours.jpg").string() + "'");
    ASSERT_TRUE(exif && exiv);
    // The creation date is 2 March from the 2:55 set above, the sending date 3 March from the
    // fixed time. As they differ, one cannot pass for the other.
    for (const char* want : {"Keywords: harbour, evening", "Caption-Abstract: Boats at rest",
                             "DateCreated: 2001:03:02", "DateSent: 2001:03:03"})
        EXPECT_NE(exif->find(want), std::string::npos) << want << " in\n" << *exif;
    for (const char* want : {"Iptc.Application2.Keywords", "harbour", "evening", "Boats at rest",
                             "Iptc.Envelope.DateSent"})
        EXPECT_NE(exiv->find(want), std::string::npos) << want << " in\n" << *exiv;
    // Theirs: keywords and a caption written by ExifTool read back.
    ASSERT_TRUE(test::RunTool("exiftool -q -overwrite_original -Keywords+=north -Keywords+=wind "
                              "'-Caption-Abstract=Gale warning' '" + (dir / "plain.jpg").string() + "'"));
    const std::string theirs = IimOf(ReadBinary(dir / "plain.jpg"));
    // The folder goes before the next assertion, which would leave the test early and the files
    // behind.
    fs::remove_all(dir);
    ASSERT_FALSE(theirs.empty());
    // ReadFromStream answers false unless the datasets begin with the signature, so it is put in
    // front of the tool's block.
    Memory back(kSignature + theirs);
    OPtr<IPTCData> read(NewIPTCData());
    ASSERT_TRUE(read->ReadFromStream(back.stream.get(), true));
    EXPECT_EQ(Value(*read, 2, 25, 0), "north");
    EXPECT_EQ(Value(*read, 2, 25, 1), "wind");
    EXPECT_EQ(Value(*read, 2, 120, 0), "Gale warning");
}

}  // namespace
}  // namespace iw::iptc_test
