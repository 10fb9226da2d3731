// The host streams plug-ins use: sizes and positions of a file stream, the
// end of a stream, streams over files made, named and deleted, and TIFF
// images written from a plug-in's row procedure into a host stream and a
// component stream, checked with libtiff's tiffinfo and decoded by
// ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Mutant/PexStreamClass.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "support/ExternalTool.h"

namespace iw::mutant_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Exercises the stream calls a plug-in makes, over files, memory blocks and component streams, and
// compares answers, bytes and messages. The calls come from two tables with opposite habits: those
// made through cb_ answer 1 for success, those made through iw80_ answer 0. For images, a row
// procedure copies one row at a time from a pixel buffer into whichever stream it is given, and
// the finished bytes go through a temporary file to outside tools. Streams are handed over as
// untyped pointers made from their Object base, and the row procedure casts back the same way.
class CallbackStreams : public CallbackHostFixture {
protected:
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // path is returned.
    fs::path Write(const std::string& name, const Bytes& bytes) {
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }
};

// A plug-in's rows: width x 3 bytes of the image for each row, or the code
// to answer at a row.
struct Rows {
    // Borrowed: the buffer must outlive each write that uses these rows.
    const Bytes* pixels;
    int32_t rowBytes;
    // Rows count from 0, so -1 matches none and the procedure runs through to the last row.
    int32_t failAt = -1, failCode = 0;
    // Tells the row procedure which interface the untyped stream pointer stands for. It must agree
    // with the call used to start the writing.
    bool component = false;
    int32_t calls = 0;
};

int32_t HostRow(void* stream, int32_t row, void* reference) {
    auto* rows = static_cast<Rows*>(reference);
    // Counted before the test for failure, so stopping at row 3 gives 4 calls.
    ++rows->calls;
    if (row == rows->failAt)
        return rows->failCode;
    if (rows->component) {
        auto* s = static_cast<::IPexStream*>(stream);
        int32_t written = 0;
        // Row 2 of an image 640 wide starts at byte 2 x 1920 = 3840. The stream's own result is
        // passed on, so an error there reaches the writer.
        return s->vtbl->PexStreamWrite(s, rows->pixels->data() + size_t(row) * size_t(rows->rowBytes), rows->rowBytes,
                                       &written);
    }
    // Write takes the count by pointer, so it gets a local copy and the row size stays as it was
    // for the next row.
    int32_t count = rows->rowBytes;
    static_cast<MStream*>(static_cast<Object*>(stream))
        ->Write(&count, rows->pixels->data() + size_t(row) * size_t(rows->rowBytes));
    return 0;
}

// Runs a command on the bytes by way of a temporary file and returns what it printed. The name
// depends only on the process, so each call must finish with the file before the next one.
std::string ToolOn(const Bytes& file, const std::string& command) {
    const auto path = fs::temp_directory_path() / ("iw_cbkstream_" + std::to_string(::getpid()) + ".tif");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::string line = command;
    // Replaces the first % with the path, so "tiffinfo -D %" becomes "tiffinfo -D
    // /tmp/iw_cbkstream_42.tif". The command must contain one: without it the replace throws.
    line.replace(line.find('%'), 1, path.string());
    const std::string out = test::ToolOutput(line);
    fs::remove(path);
    return out;
}

// Makes a copy, so the bytes can still be used after the block is disposed of.
Bytes BlockBytes(iw::Handle block) {
    const auto* data = static_cast<const uint8_t*>(HandleDeref(block));
    return Bytes(data, data + HandleSize(block));
}

TEST_F(CallbackStreams, SizePositionAndTheEnd) {
    const fs::path path = Write("hundred.bin", Bytes(100, 7));
    OPtr<MFile> file(NewMFile(path.native(), nullptr));
    OPtr<MFileStream> stream(NewFileStream(file.get()));
    stream->Open(kStreamRead);
    // Moving to 10 makes the position differ from the size of 100, so the two calls below cannot
    // be mistaken for each other.
    stream->Seek(10);
    void* s = static_cast<Object*>(stream.get());
    int32_t value = -1;
    EXPECT_EQ(cb_->vtbl->IWIStreamGetPos(cb_, s, &value), 1);
    EXPECT_EQ(value, 100) << "the size, not the position";
    EXPECT_EQ(cb_->vtbl->IWIStreamTell(cb_, s, &value), 1);
    EXPECT_EQ(value, 10);
    Bytes buffer(200);
    int32_t count = 200;
    EXPECT_EQ(cb_->vtbl->IWIStreamRead(cb_, s, &count, buffer.data()), 1);
    // 200 bytes were asked for, but from position 10 only 100 - 10 = 90 are left. The count is
    // both request and result.
    EXPECT_EQ(count, 90);
    count = 5;
    EXPECT_EQ(cb_->vtbl->IWIStreamRead(cb_, s, &count, buffer.data()), 1) << "1 also at the end";
    // Since the answer stays 1, a count of 0 is how a plug-in notices the end.
    EXPECT_EQ(count, 0);
    stream->Close();
    // Invalid streams, reported under the names plug-ins know.
    struct Case {
        const char* message;
        int32_t answer;
    };
    int32_t local = 0;
    int32_t n = 1;
    // The address of a plain integer stands in for a stream. Writing reports under the name of
    // reading, and tell and seek under that of GetPos. The calls run in the order of the rows, so
    // the texts can be compared by index.
    const Case cases[] = {
        {"IWIStreamRead: Invalid stream passed in.\n", cb_->vtbl->IWIStreamRead(cb_, &local, &n, buffer.data())},
        {"IWIStreamRead: Invalid stream passed in.\n", cb_->vtbl->IWIStreamWrite(cb_, &local, &n, buffer.data())},
        {"IWIStreamGetPos: Invalid stream passed in.\n", cb_->vtbl->IWIStreamTell(cb_, &local, &value)},
        {"IWIStreamGetPos: Invalid stream passed in.\n", cb_->vtbl->IWIStreamSeek(cb_, &local, 3)},
    };
    // Exactly four also means that the valid calls above reported nothing.
    ASSERT_EQ(SinkTexts().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cases[i].answer, 0) << i;
        EXPECT_EQ(SinkTexts()[i], cases[i].message) << i;
    }
}

// A file stream made, written, named, closed and deleted; a file that is
// not there cannot be read.
TEST_F(CallbackStreams, FileStreamsMadeNamedAndDeleted) {
    const fs::path path = root_ / "made.bin";
    // Mode 1 creates the file straight away, before the stream is opened. Mode 0 for a missing
    // file, further down, still gives a stream, and only opening it fails.
    void* s = iw80_->vtbl->IWIStreamOpenFile(iw80_, path.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(fs::exists(path)) << "created";
    EXPECT_EQ(iw80_->vtbl->IWIStreamOpen(iw80_, s, 1), 0);
    int32_t count = 4;
    EXPECT_EQ(cb_->vtbl->IWIStreamWrite(cb_, s, &count, "abcd"), 1);
    EXPECT_EQ(iw80_->vtbl->IWIStreamFlush(iw80_, s), 0);
    char spec[260];
    EXPECT_EQ(iw80_->vtbl->IWIStreamGetFileSpec(iw80_, s, spec), 0);
    EXPECT_EQ(std::string(spec), path.string());
    // The last argument decides whether the file goes too: 0 keeps it, so its size can be read,
    // and 1 deletes it.
    EXPECT_EQ(iw80_->vtbl->IWIStreamClose(iw80_, s, 0), 0);
    EXPECT_EQ(fs::file_size(path), 4u);
    EXPECT_EQ(iw80_->vtbl->IWIStreamClose(iw80_, s, 1), 0) << "a closed file stream is not closed again";
    EXPECT_FALSE(fs::exists(path)) << "deleted";

    void* missing = iw80_->vtbl->IWIStreamOpenFile(iw80_, (root_ / "none.bin").c_str(), 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_NE(iw80_->vtbl->IWIStreamOpen(iw80_, missing, 0), 0);
    EXPECT_EQ(iw80_->vtbl->IWIStreamOpen(iw80_, missing, 5), int32_t(0x80040001u));

    // A memory stream has no file.
    iw::Handle block = HandleNew(0, false);
    OPtr<PCStream> memory(NewPCStream(block));
    EXPECT_EQ(iw80_->vtbl->IWIStreamGetFileSpec(iw80_, static_cast<Object*>(memory.get()), spec), int32_t(0x80040001u));
    // The buffer still held the path from the earlier call, so an empty string shows that the
    // failing call cleared it.
    EXPECT_STREQ(spec, "");
    // The stream is let go before the block it writes into is disposed of.
    memory = nullptr;
    HandleDispose(block);
    int32_t local = 0;
    SinkTexts().clear();
    EXPECT_EQ(iw80_->vtbl->IWIStreamFlush(iw80_, &local), int32_t(0x80040001u));
    ASSERT_EQ(SinkTexts().size(), 1u);
    // A failed flush reports under the name of close.
    EXPECT_EQ(SinkTexts()[0], "IWIStreamClose: Invalid stream passed in.\n");
}

// A 640 x 480 RGB image written from rows into a host stream and into a
// component stream: a TIFF libtiff reads and ImageMagick decodes to the
// plug-in's pixels. A missing procedure writes nothing; a procedure that
// answers 7 at row 3 stops the writing there with 7.
TEST_F(CallbackStreams, TiffsWrittenFromRows) {
    const int32_t w = 640, h = 480;
    Bytes pixels(size_t(w) * h * 3);
    // A fixed seed gives the same noise on each run, and with noise a swapped row or colour shows
    // up in the comparison.
    std::mt19937 random(21134);
    for (uint8_t& p : pixels)
        p = uint8_t(random());
    TiffRowImage image;
    image.width = w;
    image.height = h;
    image.kind = 3;
    image.bits = 8;
    // Three samples of 8 bits make 3 bytes a pixel, which agrees with the row size of 640 x 3 =
    // 1920 given to the rows below.
    image.samples = 3;
    image.resolutionX = image.resolutionY = 150;
    const Bytes description = TiffRowImageRecord(image);
    // If either tool is missing, the answers and call counts are still checked, but the image is
    // not decoded.
    const bool tools = test::ToolAvailable("tiffinfo") && test::ToolAvailable("convert");
    for (bool component : {false, true}) {
        iw::Handle block = HandleNew(0, false);
        OPtr<PCStream> stream(NewPCStream(block));
        stream->Open(kStreamReadWrite);
        Rows rows{&pixels, w * 3};
        rows.component = component;
        ::IPexStream* pex = nullptr;
        if (component) {
            ASSERT_EQ(WrapOpenMStream(stream.get(), 2, &pex), 0);
        }
        // Gives both routes one shape, so the same checks run for each. The rows are captured by
        // reference, so changing failAt between calls takes effect.
        const auto write = [&](int32_t (*proc)(void*, int32_t, void*)) {
            return component ? iw80_->vtbl->IWIWriteTiffToPexStream(iw80_, pex, description.data(), nullptr, nullptr,
                                                                    nullptr, proc, &rows)
                             : iw80_->vtbl->IWIStreamWriteTiffFromProc(iw80_, static_cast<Object*>(stream.get()),
                                                                       description.data(), nullptr, nullptr,
                                                                       nullptr, proc, &rows);
        };
        EXPECT_EQ(write(nullptr), int32_t(0x80040001u)) << component;
        EXPECT_EQ(HandleSize(block), 0) << "nothing written";
        rows.failAt = 3;
        rows.failCode = 7;
        EXPECT_EQ(write(&HostRow), 7) << component;
        EXPECT_EQ(rows.calls, 4) << "rows 0 to 3";
        rows.failAt = -1;
        // The complete image goes into the same stream as the stopped attempt, with no reset in
        // between.
        ASSERT_EQ(write(&HostRow), 0) << component;
        // Copied out now, because the stream and its block are gone before the tools run.
        const Bytes tiff = BlockBytes(block);
        if (pex)
            pex->vtbl->Release(pex);
        stream->Close();
        stream = nullptr;
        HandleDispose(block);
        if (!tools)
            continue;
        const std::string info = ToolOn(tiff, "tiffinfo -D % 2>&1");
        // Leaving off the first letter finds both "Error" and "error" in the tool's output.
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 640 Image Length: 480"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info;
        const std::string raw = ToolOn(tiff, "convert % -depth 8 rgb:-");
        // Must be 640 x 480 x 3 = 921600 bytes. It is asserted first so that the comparison below
        // does not read past the end.
        ASSERT_EQ(raw.size(), pixels.size());
        EXPECT_EQ(0, std::memcmp(raw.data(), pixels.data(), raw.size())) << component;
    }
    // Neither an address that is no stream nor a null component stream is accepted; both give the
    // same error code as a missing procedure.
    int32_t local = 0;
    Rows rows{&pixels, w * 3};
    EXPECT_EQ(iw80_->vtbl->IWIStreamWriteTiffFromProc(iw80_, &local, description.data(), nullptr, nullptr, nullptr,
                                                      &HostRow, &rows),
              int32_t(0x80040001u));
    EXPECT_EQ(iw80_->vtbl->IWIWriteTiffToPexStream(iw80_, nullptr, description.data(), nullptr, nullptr, nullptr,
                                                   &HostRow, &rows),
              int32_t(0x80040001u));
}

}  // namespace
}  // namespace iw::mutant_test
