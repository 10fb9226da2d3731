// Memory streams, embedded-storage streams and files, channels, and the
// application-side services they use (file data types, preferences, the
// reader and writer registry).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/Object/MutantFileStream.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ChannelReaders.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/OleStream.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "StreamTestSupport.h"
#include "Core/Object/IWFile.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ReaderRegistry.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;
using testing::Pattern;

// Collects the memory blocks a test has to free and disposes of them in TearDown, ahead of the
// base fixture's own teardown. The test body has returned by then, so the streams in its local
// OPtr variables no longer use the blocks.
class ChannelTest : public testing::FreshRuntimeTest {
protected:
    void TearDown() override {
        for (Handle h : handles_)
            HandleDispose(h);
        FreshRuntimeTest::TearDown();
    }
    // Blocks the tests hand to streams; the stream never frees them.
    Handle Keep(Handle h) {
        // Register a block once: TearDown disposes of each entry, so a second entry would dispose
        // of the same block again. The handle is returned so that the call can wrap an allocation.
        handles_.push_back(h);
        return h;
    }

    std::vector<Handle> handles_;
};

// --- PCStream

TEST_F(ChannelTest, PCStreamGrowsByWhatEachWriteNeeds) {
    OPtr<PCStream> stream = NewPCStream(nullptr);
    EXPECT_EQ(stream->GetHandle(), nullptr);
    stream->Open(kStreamWrite);
    // The count goes in as the number of bytes wanted and, for reads, comes back as the number
    // moved, so it has to be set again before each call.
    int32_t count = 10;
    stream->Write(&count, "0123456789");
    count = 5;
    stream->Write(&count, "abcde");
    // The stream began without a block and the first write created one, so there is nothing to
    // register before this point.
    Handle block = Keep(stream->GetHandle());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HandleSize(block), 15u);
    EXPECT_EQ(stream->GetSize(), 15);
    EXPECT_EQ(stream->GetPosition(), 15);
    EXPECT_EQ(std::memcmp(HandleDeref(block), "0123456789abcde", 15), 0);

    EXPECT_FALSE(stream->Seek(0));
    char out[20];
    count = 20;
    // Read returns true when it finds nothing left, not when it merely falls short. Asking for 20
    // gives 15 and false; asking again at the end gives 0 and true.
    EXPECT_FALSE(stream->Read(&count, out));
    EXPECT_EQ(count, 15);
    count = 20;
    EXPECT_TRUE(stream->Read(&count, out));
    EXPECT_EQ(count, 0);

    stream->Seek(3);
    count = 2;
    stream->Write(&count, "XY");  // inside: no growth
    EXPECT_EQ(HandleSize(block), 15u);
    EXPECT_EQ(std::memcmp(HandleDeref(block), "012XY56789abcde", 15), 0);
    stream->Close();
    EXPECT_FALSE(stream->IsOpen());
}

TEST_F(ChannelTest, PCStreamSeeksStayInsideTheBlock) {
    Handle block = Keep(HandleNew(8, true));
    std::memcpy(HandleDeref(block), "ABCDEFGH", 8);
    OPtr<PCStream> stream = NewPCStream(block);
    EXPECT_EQ(stream->GetSize(), 8);
    stream->Open(kStreamRead);
    // A seek is clamped to the range from 0 to the size, here 8: 100 lands on 8 and -3 on 0. The
    // end itself is a valid position. The result is false even when the target was clamped, so a
    // caller has to ask GetPosition where it landed.
    const struct {
        int32_t to;
        int32_t lands;
    } cases[] = {{5, 5}, {100, 8}, {-3, 0}, {8, 8}};
    for (const auto& c : cases) {
        EXPECT_FALSE(stream->Seek(c.to));
        EXPECT_EQ(stream->GetPosition(), c.lands) << "seek to " << c.to;
    }
    stream->Seek(100);
    char out[4];
    int32_t count = 4;
    EXPECT_TRUE(stream->Read(&count, out));  // past the end reads nothing
    EXPECT_EQ(count, 0);
    count = 3;
    stream->Write(&count, "xyz");  // appends at the clamped end
    EXPECT_EQ(stream->GetSize(), 11);
    // Growing from 8 to 11 bytes keeps the same handle, so the one registered with Keep at the
    // start is still the right one to dispose of. The bytes have to be reached through HandleDeref
    // again after such a write.
    EXPECT_EQ(stream->GetHandle(), block);
    EXPECT_EQ(std::memcmp(HandleDeref(block), "ABCDEFGHxyz", 11), 0);
}

TEST_F(ChannelTest, PCStreamReportsAFailedGrowthAndStaysUnchanged) {
    OPtr<PCStream> stream = NewPCStream(nullptr);
    stream->Open(kStreamWrite);
    int32_t count = 4;
    stream->Write(&count, "abcd");
    Keep(stream->GetHandle());
    // The hook makes an allocation fail by returning true. Refusing sizes from 1000 up stops the
    // growth from 4 to 2004 bytes while small allocations still succeed.
    Runtime::Get().allocFailureHook = [](size_t size) { return size >= 1000; };
    const std::vector<uint8_t> big = Pattern(2000);
    count = 2000;
    EXPECT_EQ(CodeOf([&] { stream->Write(&count, big.data()); }), err::kMemory);
    // Cleared here so that the next kMemory error cannot come from the hook.
    Runtime::Get().allocFailureHook = nullptr;
    EXPECT_EQ(stream->GetSize(), 4);
    EXPECT_EQ(stream->GetPosition(), 4);
    EXPECT_EQ(std::memcmp(HandleDeref(stream->GetHandle()), "abcd", 4), 0);

    // 4 + 2147483647 does not fit in an int32_t, so the sum must be checked without overflowing.
    // The refusal also has to come before any copying, since the source holds just 2000 bytes.
    int32_t past2GB = INT32_MAX;  // from position 4: the end would pass 2 GB
    EXPECT_EQ(CodeOf([&] { stream->Write(&past2GB, big.data()); }), err::kMemory);
    EXPECT_EQ(stream->GetSize(), 4);
}

TEST_F(ChannelTest, TrimToTextCutsAtTheTerminator) {
    Handle block = Keep(HandleNew(100, true));
    // Four bytes include the terminator, so the text ends at offset 3 whatever the rest of the
    // block holds, and the size drops from 100 to 3.
    std::memcpy(HandleDeref(block), "abc", 4);
    OPtr<PCStream> stream = NewPCStream(block);
    EXPECT_EQ(stream->GetSize(), 100);
    TrimToText(stream.get());
    EXPECT_EQ(stream->GetSize(), 3);
    // All four bytes are taken by letters, so the search for a zero has to stop at the end of the
    // block.
    Handle full = Keep(HandleNew(4, false));
    std::memcpy(HandleDeref(full), "wxyz", 4);
    OPtr<PCStream> noZero = NewPCStream(full);
    PCStreamTrimAtZero(noZero.get());
    EXPECT_EQ(noZero->GetSize(), 4);  // no terminator: at most the old length
}

TEST_F(ChannelTest, PCStreamNoUnlockAndCreationById) {
    OPtr<PCStream> stream = NewPCStream(nullptr);
    EXPECT_FALSE(stream->GetNoUnlock());
    stream->SetNoUnlock();
    EXPECT_TRUE(stream->GetNoUnlock());
    OPtr<Object> byId = NewObjectByClassId(classid::kPCStream);
    EXPECT_STREQ(byId->GetClassName(), "PCStream");
}

TEST_F(ChannelTest, PCStreamLendsItsBytesAsReadWouldDeliverThem) {
    // Each loan answers the block's bytes at the position, at most what was
    // asked and what is left, and moves as far as Read would; nothing is
    // lent (and nothing moves) at the end, past it, or without a block.
    Handle block = Keep(HandleNew(10, true));
    std::memcpy(HandleDeref(block), "ABCDEFGHIJ", 10);
    OPtr<PCStream> stream = NewPCStream(block);
    stream->Open(kStreamRead);
    // A seek of -1 means carry on from where the row before stopped, so the order of the rows
    // matters. The first loan moves from 0 to 4, the next from 4 to 7, and a request for 100 gets
    // the 3 bytes left and stops at 10, where the following row is refused. The last row seeks to
    // 100, which is clamped to 10.
    const struct {
        int32_t seek;
        int32_t ask;
        int32_t lent;
    } cases[] = {{0, 4, 4}, {-1, 3, 3}, {-1, 100, 3}, {-1, 5, 0}, {2, 0, 0}, {2, -7, 0}, {9, 1, 1}, {100, 4, 0}};
    for (const auto& c : cases) {
        if (c.seek >= 0)
            stream->Seek(c.seek);
        const int32_t at = stream->GetPosition();
        int32_t count = c.ask;
        const uint8_t* area = stream->ReadArea(&count);
        if (c.lent == 0) {
            EXPECT_EQ(area, nullptr) << "at " << at << ", asked " << c.ask;
            // A refused loan is recognised by the null pointer, and the position must not have
            // moved. The count is not checked in this case, so callers should not rely on it.
            EXPECT_EQ(stream->GetPosition(), at);
            continue;
        }
        ASSERT_NE(area, nullptr) << "at " << at << ", asked " << c.ask;
        EXPECT_EQ(count, c.lent);
        // Compares addresses, not contents: the loan points into the block itself and is no copy.
        // It is therefore good only while the block stays where it is.
        EXPECT_EQ(area, static_cast<const uint8_t*>(HandleDeref(block)) + at);
        EXPECT_EQ(stream->GetPosition(), at + c.lent);
    }
    OPtr<PCStream> empty = NewPCStream(nullptr);
    empty->Open(kStreamRead);
    int32_t count = 4;
    EXPECT_EQ(empty->ReadArea(&count), nullptr);
    // A plain stream lends nothing.
    OPtr<MStream> plain(static_cast<MStream*>(NewObjectByClassId(classid::kMStream)));
    count = 4;
    EXPECT_EQ(plain->ReadArea(&count), nullptr);
}

// --- OleStream and OleFile

TEST_F(ChannelTest, OleStreamReadsWritesAndSeeksItsByteStream) {
    // The PCStream plays the part of the byte stream that the OleStream wraps; what is written
    // through the wrapper ends up in its block.
    OPtr<PCStream> contents = NewPCStream(nullptr);
    contents->Open(kStreamWrite);
    OPtr<OleStream> stream = NewOleStream(contents.get());
    EXPECT_TRUE(stream->IsKindOf(classid::kMutantFileStream));
    EXPECT_EQ(stream->GetIStream(), contents.get());
    int32_t count = 6;
    stream->Write(&count, "abcdef");
    EXPECT_EQ(count, 6);
    // The write through the wrapper made the PCStream create its block, so it can be registered
    // from here on.
    Keep(contents->GetHandle());
    // Seek returns true for success here, the reverse of PCStream, whose Seek returns false in the
    // tests above. Code that handles both kinds must not read the two results alike.
    EXPECT_TRUE(stream->Seek(2));
    EXPECT_EQ(stream->GetSize(), 6);
    EXPECT_EQ(stream->GetPosition(), 2);  // GetSize left the position alone
    char out[8];
    count = 8;
    EXPECT_FALSE(stream->Read(&count, out));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(out, 4), "cdef");
    count = 8;
    EXPECT_TRUE(stream->Read(&count, out));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(stream->Seek(-1));
    // Open puts the position back to 0, yet IsOpen still answers false afterwards, so IsOpen does
    // not tell whether this stream can be read.
    stream->Open(kStreamRead);
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_FALSE(stream->IsOpen());
}

TEST_F(ChannelTest, OleStreamFailuresAreResultsExceptWrites) {
    OPtr<OleStream> empty = NewOleStream(nullptr);
    char out[4];
    int32_t count = 4;
    // Without a byte stream Read returns false with a count of 0, while at the end of a real one
    // it returns true with a count of 0. A loop that waits for true would not end here; the count
    // has to be looked at too.
    EXPECT_FALSE(empty->Read(&count, out));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(empty->Seek(0));
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_EQ(empty->GetPosition(), 0);
    count = 4;
    // A write has no result to carry the failure, so it raises an error where Read and Seek just
    // return false.
    EXPECT_EQ(CodeOf([&] { empty->Write(&count, "abcd"); }), err::kWriteFailed);

    OPtr<MemoryTestStream> failing = new MemoryTestStream();
    // The 4-byte write below passes this limit of 2, so the failure starts in the byte stream and
    // has to reach the caller as kWriteFailed.
    failing->failWritesBeyond = 2;
    OPtr<OleStream> stream = NewOleStream(failing.get());
    count = 4;
    EXPECT_EQ(CodeOf([&] { stream->Write(&count, "abcd"); }), err::kWriteFailed);
}

TEST_F(ChannelTest, OleFileIsAnInertFileThatHoldsItsStream) {
    OPtr<OleStream> stream = NewOleStream(nullptr);
    OPtr<OleFile> file = NewOleFile(stream.get());
    EXPECT_EQ(stream->GetRefCount(), 2);  // the file keeps its stream alive
    EXPECT_EQ(file->GetStream(), stream.get());
    EXPECT_TRUE(file->Exists());
    // The string is filled beforehand to show that GetPath and GetName leave it untouched and do
    // not clear it.
    std::string text = "caller's";
    file->GetPath(text);
    EXPECT_EQ(text, "caller's");
    file->GetName(text);
    EXPECT_EQ(text, "caller's");
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(file->GetModTime(), 0);
    EXPECT_EQ(file->GetDirectory(), nullptr);
    EXPECT_TRUE(file->SamePath(nullptr));
    EXPECT_TRUE(file->CanAccess(true));
    EXPECT_EQ(file->OpenHandle(0), filesys::kNoFile);
    // These three calls are made to show that they return without raising an error.
    file->Create();
    file->Delete();
    file->MoveTo("/nowhere/x");

    // Code that opens a document's file gets the embedded stream instead.
    OPtr<MFileStream> opened = NewFileStream(file.get());
    // Opening gives back the very stream the file holds, so everyone who opens this file shares
    // one stream and one position.
    EXPECT_EQ(opened.get(), stream.get());

    OPtr<OleFile> withoutStream = NewObject<OleFile>();
    // Existence follows from holding a stream: the file above exists although its OleStream has no
    // byte stream, and this one, created without a stream, does not.
    EXPECT_FALSE(withoutStream->Exists());
    EXPECT_EQ(kOleContentsStreamName, "CONTENTS");
}

TEST_F(ChannelTest, MutantFileStreamKeepsOneCompanion) {
    OPtr<MutantFileStream> stream = NewObject<MutantFileStream>();
    OPtr<MString> first = NewMString("first");
    OPtr<MString> second = NewMString("second");
    // One method both stores and fetches: false as the second argument stores what the slot points
    // to, true writes the stored object into the slot. AccessDataType and AccessShortValue on
    // files follow the same convention.
    Object* slot = first.get();
    stream->AccessAttachment(&slot, false);
    EXPECT_EQ(first->GetRefCount(), 2);
    slot = second.get();
    stream->AccessAttachment(&slot, false);
    // Storing the second companion gives up the reference to the first, whose count falls from 2
    // back to 1.
    EXPECT_EQ(first->GetRefCount(), 1);
    slot = nullptr;
    stream->AccessAttachment(&slot, true);
    EXPECT_EQ(slot, second.get());
}

// A clone holds the companion with its own reference and is a closed
// stream over the same file; the reader's stream of a plain file is a new
// MutantFileStream, of an embedded document's file that file's own stream.
TEST_F(ChannelTest, MutantFileStreamClonesAndTheStreamOfAFile) {
    // The process id keeps test processes that run at the same time from using the same file.
    const std::string path = ::testing::TempDir() + "/iw_mutant_stream_" + std::to_string(::getpid());
    {
        // The inner scope closes the file, which flushes the ten digits to disk before the stream
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out << "0123456789";
    }
    OPtr<MFile> file = NewMFile(path, nullptr);
    OPtr<MFileStream> opened(OpenStreamForFile(file.get()));
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_EQ(opened->GetClassId(), classid::kMutantFileStream);
    EXPECT_EQ(opened->GetFile(), file.get());

    OPtr<MString> held = NewMString("held");
    Object* slot = held.get();
    opened->AccessAttachment(&slot, false);
    opened->Open(kStreamRead);
    char first[4] = {};
    // Moves the original to position 3 before it is cloned, so that the clone reading all ten
    // digits later proves it has a position of its own.
    int32_t count = 3;
    opened->Read(&count, first);

    OPtr<Object> copy(opened->Clone());
    auto* clone = ObjectCast<MutantFileStream>(copy.get());
    ASSERT_NE(clone, nullptr);
    // The three references are the test's own, the original stream's and the clone's.
    EXPECT_EQ(held->GetRefCount(), 3);
    EXPECT_FALSE(clone->IsOpen()) << "the clone does not share the open handle";
    EXPECT_EQ(clone->GetFile(), file.get());
    opened->Close();
    // Dropping the original takes its reference away, 3 to 2, and leaves the clone to supply the
    // companion and the file by itself.
    opened = nullptr;
    EXPECT_EQ(held->GetRefCount(), 2) << "the clone keeps the companion alive";
    slot = nullptr;
    clone->AccessAttachment(&slot, true);
    EXPECT_EQ(slot, held.get());
    clone->Open(kStreamRead);
    char bytes[11] = {};
    count = 10;
    clone->Read(&count, bytes);
    EXPECT_EQ(std::string(bytes, size_t(count)), "0123456789") << "its own handle from the start";
    clone->Close();
    std::remove(path.c_str());

    OPtr<PCStream> contents = NewPCStream(nullptr);
    OPtr<OleStream> embedded = NewOleStream(contents.get());
    OPtr<OleFile> ole = NewOleFile(embedded.get());
    OPtr<MFileStream> ofOle(OpenStreamForFile(ole.get()));
    // The file of an embedded document hands out its own stream, so no second stream over the same
    // contents comes into being.
    EXPECT_EQ(ofOle.get(), embedded.get());
}

// --- IWFile, preferences and the registry

TEST_F(ChannelTest, IWFileRemembersItsDataTypeAndValue) {
    OPtr<IWFile> file = NewIWFile("/tmp/doc.iw", nullptr);
    EXPECT_TRUE(file->IsKindOf(classid::kMFile));
    MName* key = nullptr;
    file->AccessDataType(&key, true);
    EXPECT_EQ(key, nullptr);
    // Nothing cached and no file to read: the name's extension decides.
    EXPECT_EQ(AppOpenFile(file.get()), MNameIntern("DataTypeUnknown"));
    MName* iptc = MNameIntern("DataTypeIPTC");
    file->AccessDataType(&iptc, false);
    EXPECT_EQ(AppOpenFile(file.get()), iptc);
    int16_t value = 42;
    file->AccessShortValue(&value, false);
    // Set to 0 so that the 42 checked below has to come from the file.
    value = 0;
    file->AccessShortValue(&value, true);
    EXPECT_EQ(value, 42);
    OPtr<MFile> plain = NewMFile("/tmp/doc.iw", nullptr);
    // A plain MFile gets null even with the same path, so callers of AppOpenFile have to allow for
    // no data type at all.
    EXPECT_EQ(AppOpenFile(plain.get()), nullptr);
}

TEST_F(ChannelTest, PreferencesReadAsYesOrNo) {
    // A preference that was not registered reads as false and has a null value; neither call
    // raises an error.
    EXPECT_FALSE(GetPrefBool("TestYesNoPreference"));
    EXPECT_EQ(GetPrefValue("TestYesNoPreference"), nullptr);
    EXPECT_EQ(RegisterPref("TestYesNoPreference", "No"), MNameIntern("TestYesNoPreference"));
    EXPECT_EQ(GetPrefValue("TestYesNoPreference")->GetText(), "No");
    // Upper or lower case makes no difference to yes, and the letter Y alone is enough. An empty
    // text and "1" both count as no.
    const struct {
        const char* text;
        bool yes;
    } cases[] = {{"Yes", true}, {"yes", true}, {"Y", true}, {"No", false}, {"", false}, {"1", false}};
    for (const auto& c : cases) {
        SetPrefByName("TestYesNoPreference", c.text);
        EXPECT_EQ(GetPrefBool("TestYesNoPreference"), c.yes) << c.text;
    }
}

// A reader that accepts streams starting with its magic and records its calls.
struct FakeReader {
    std::string magic;
    int calls = 0;
    bool lastLink = false;
    MFile* lastFile = nullptr;
    // The returned function keeps a pointer to this object, so the FakeReader must stay in place
    // for as long as the registry may call it.
    DocumentReader Make() {
        return [this](MFile* file, MStream& stream, bool link) -> Object* {
            ++calls;
            lastLink = link;
            lastFile = file;
            // Filled with zeros to the length of the magic, so a stream that ends early leaves
            // zeros behind and does not match.
            std::string head(magic.size(), '\0');
            int32_t count = static_cast<int32_t>(head.size());
            stream.Read(&count, head.data());
            return head == magic ? NewMString(magic) : nullptr;
        };
    }
};

// Registers two readers for one data type, the one for "ONE" ahead of the one for "TWO". Their
// call counts then show how far down the list the registry went.
class RegistryTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        // As the program's start-up does: channels read through the registry.
        InstallChannelReaders();
        dataType = MNameIntern("DataTypeTest");
        RegisterReader(classid::kReader, dataType, first.Make());
        RegisterReader(classid::kReader, dataType, second.Make());
    }
    // An embedded file whose stream holds text.
    OPtr<OleFile> EmbeddedFile(const std::string& text) {
        OPtr<PCStream> bytes = NewPCStream(nullptr);
        int32_t count = static_cast<int32_t>(text.size());
        // The write leaves the byte stream at its end. A reader sees the text only after the
        // position goes back to 0, as OleStream's Open does.
        bytes->Write(&count, text.data());
        Keep(bytes->GetHandle());
        OPtr<OleFile> file = NewOleFile(NewOleStream(bytes.get()));
        // Marks the file with the data type of the two readers. A FileChannel is given just the
        // file, so this is how it gets to them.
        file->AccessDataType(&dataType, false);
        return file;
    }

    MName* dataType = nullptr;
    FakeReader first{"ONE"};
    FakeReader second{"TWO"};
};

TEST_F(RegistryTest, ReadersAreAskedInOrderUntilOneAnswers) {
    OPtr<OleFile> file = EmbeddedFile("TWO and more");
    OPtr<Object> document = FindReaderForFile(classid::kReader, dataType, file.get(), true);
    ASSERT_TRUE(document);
    EXPECT_EQ(static_cast<MString*>(document.get())->GetText(), "TWO");
    // The first reader is asked and declines, having consumed three bytes, and the second still
    // sees "TWO". The stream must therefore be put back between readers.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.lastFile, file.get());
    EXPECT_FALSE(FindReaderForFile(classid::kReader, MNameIntern("DataTypeOther"), file.get(), true));

    OPtr<MemoryTestStream> stream = new MemoryTestStream({'x', 'T', 'W', 'O'});
    // Starting at 1 skips the x. A reader started at 0 would see "xTW", and one started where the
    // first reader stopped would see nothing.
    stream->Seek(1);
    document = FindReaderByType(classid::kReader, dataType, stream.get());
    ASSERT_TRUE(document);  // each reader starts where the stream stood
    // A search that starts from a stream has no file to pass on, so readers must cope with a null
    // file.
    EXPECT_EQ(second.lastFile, nullptr);
}

TEST_F(RegistryTest, FileChannelReadsOnceAndAsksAgainUntilAReaderAccepts) {
    OPtr<OleFile> unknown = EmbeddedFile("???");
    OPtr<FileChannel> channel = NewFileChannel(unknown.get());
    EXPECT_FALSE(channel->IsEmbedded());
    EXPECT_EQ(channel->GetFile(), unknown.get());
    EXPECT_EQ(channel->GetDocument(), nullptr);
    EXPECT_EQ(channel->GetDocument(), nullptr);
    // A missing document is not remembered: each of the two GetDocument calls asked the readers
    // afresh.
    EXPECT_EQ(first.calls, 2);  // asked again on the second call

    OPtr<OleFile> known = EmbeddedFile("ONE");
    OPtr<FileChannel> reading = NewFileChannel(known.get());
    Object* document = reading->GetDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(first.lastLink);  // "AlwaysEmbedImports" is "No" by default
    EXPECT_EQ(reading->GetDocument(), document);
    // Two calls for the unknown file plus one for this file make 3; the second GetDocument here
    // added none.
    EXPECT_EQ(first.calls, 3);  // kept: not read again

    SetPrefByName("AlwaysEmbedImports", "Yes");
    // The OPtr that EmbeddedFile returns is destroyed at the end of this statement, so the next
    // line works only if the channel holds the file itself.
    OPtr<FileChannel> embedding = NewFileChannel(EmbeddedFile("ONE").get());
    embedding->GetDocument();
    EXPECT_FALSE(first.lastLink);
}

TEST_F(RegistryTest, FileChannelNamesItsFileAndPassesReadersErrorsOn) {
    OPtr<IWFile> file = NewIWFile("/tmp/iw-channel-name.doc", nullptr);
    OPtr<FileChannel> channel = NewFileChannel(file.get());
    std::string name;
    channel->GetName(name);
    EXPECT_EQ(name, "iw-channel-name.doc");
    // With a data type set, the channel has readers to ask and gets as far as opening the file.
    file->AccessDataType(&dataType, false);
    // GetDocument lets the error through to its caller, whereas OLEChannel's ReadDocument turns a
    // reader's error into false.
    EXPECT_EQ(CodeOf([&] { channel->GetDocument(); }), err::kFileFailed);  // the file does not exist
}

TEST_F(RegistryTest, OLEChannelReadsAndWritesThroughTheRegistry) {
    OPtr<OLEChannel> channel = NewObject<OLEChannel>();
    EXPECT_TRUE(channel->IsEmbedded());
    EXPECT_EQ(channel->GetDocument(), nullptr);
    OPtr<MemoryTestStream> good = new MemoryTestStream({'O', 'N', 'E'});
    EXPECT_TRUE(channel->ReadDocument(dataType, good.get()));
    ASSERT_NE(channel->GetDocument(), nullptr);

    OPtr<MemoryTestStream> none = new MemoryTestStream({'?'});
    EXPECT_TRUE(channel->ReadDocument(dataType, none.get()));  // no reader accepted: still true
    // The document read before is dropped even though the call returned true. True means that no
    // reader failed; whether there is a document has to be asked of GetDocument.
    EXPECT_EQ(channel->GetDocument(), nullptr);

    MName* damaged = MNameIntern("DataTypeDamaged");
    RegisterReader(classid::kReader, damaged, [](MFile*, MStream&, bool) -> Object* { Raise(err::kBadData); });
    // The earlier read used up the stream, so it must go back to 0 before it can match again.
    // Reading a good document first gives the failing read something to clear.
    good->Seek(0);
    EXPECT_TRUE(channel->ReadDocument(dataType, good.get()));
    EXPECT_NE(channel->GetDocument(), nullptr);
    EXPECT_FALSE(channel->ReadDocument(damaged, good.get()));
    EXPECT_EQ(channel->GetDocument(), nullptr);

    good->Seek(0);
    channel->ReadDocument(dataType, good.get());
    ASSERT_NE(channel->GetDocument(), nullptr);
    std::vector<std::string> written;
    // Writers differ from readers in that the registry runs all those of the data type, in the
    // order they were registered, and does not stop at the first.
    RegisterWriter(classid::kWriter, dataType, [&](MStream& stream, Object* document) {
        written.push_back("first");
        stream.WriteCString(static_cast<MString*>(document)->GetString().c_str());
    });
    RegisterWriter(classid::kWriter, dataType, [&](MStream&, Object*) { written.push_back("second"); });
    OPtr<PCStream> contents = NewPCStream(nullptr);
    channel->WriteDocument(dataType, contents.get());
    Keep(contents->GetHandle());
    EXPECT_EQ(written, (std::vector<std::string>{"first", "second"}));
    // WriteCString stores the three letters of "ONE" and a terminator, which makes 4; the second
    // writer adds nothing.
    EXPECT_EQ(contents->GetSize(), 4);
    // A data type without a writer is passed over without an error.
    channel->WriteDocument(MNameIntern("DataTypeNoWriter"), contents.get());
    EXPECT_EQ(written.size(), 2u);
}

// Uses the plain fixture because RegistryTest installs the channel readers in its SetUp.
// Registering a reader or writer is not enough by itself: channels reach them only after
// InstallChannelReaders.
TEST_F(ChannelTest, WithoutInstalledReadersChannelsReadAndWriteNothing) {
    MName* dataType = MNameIntern("DataTypeTest");
    int32_t calls = 0;
    RegisterReader(classid::kReader, dataType, [&](MFile*, MStream&, bool) -> OPtr<Object> {
        ++calls;
        return OPtr<Object>(NewMString("read"));
    });
    RegisterWriter(classid::kWriter, dataType, [&](MStream&, Object*) { ++calls; });
    OPtr<OLEChannel> channel = NewObject<OLEChannel>();
    OPtr<MemoryTestStream> stream = new MemoryTestStream({'O', 'N', 'E'});
    EXPECT_TRUE(channel->ReadDocument(dataType, stream.get()));
    EXPECT_EQ(channel->GetDocument(), nullptr);
    channel->WriteDocument(dataType, stream.get());
    EXPECT_EQ(calls, 0);

    InstallChannelReaders();
    // The stream needs no seek back to 0 because this reader ignores its contents.
    EXPECT_TRUE(channel->ReadDocument(dataType, stream.get()));
    EXPECT_NE(channel->GetDocument(), nullptr);
    channel->WriteDocument(dataType, stream.get());
    // One call by the reader and one by the writer, both after the installation.
    EXPECT_EQ(calls, 2);
}

TEST_F(ChannelTest, PlainChannelsByClassId) {
    const int32_t ids[] = {classid::kChannel, classid::kFileChannel, classid::kOLEChannel, classid::kOleFile,
                           classid::kOleStream, classid::kMFile, classid::kMDirectory, classid::kIWFile,
                           classid::kMutantFileStream};
    for (int32_t id : ids) {
        OPtr<Object> obj = NewObjectByClassId(id);
        EXPECT_EQ(obj->GetClassId(), id);
    }
    OPtr<Channel> channel = NewObject<Channel>();
    // Starts non-empty to show that a plain channel clears the name, unlike OleFile, which leaves
    // the caller's string as it was.
    std::string name = "x";
    channel->GetName(name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(channel->GetDocument(), nullptr);
}

}  // namespace
}  // namespace iw
