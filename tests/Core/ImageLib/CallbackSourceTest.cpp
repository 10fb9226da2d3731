/*
 * Drives the callback image source, which gets an image by calling a client procedure with
 * numbered selectors instead of reading a file. FakeSource plays that client: tests set its
 * fields, the code under test calls Proc through the context, and the answers come back as tag
 * entries, row bytes or status codes. The fixture ties a source and a context together by pointer,
 * so settings must be in place before the open call that reads them. Two logs in the source, of
 * selectors asked and of pixel requests, show what reached the procedure and what was refused
 * earlier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/ImageLib/CallbackSource.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterFileContext.h"

namespace iw {
namespace {

// A client procedure over a table of images; it records the selectors asked.
struct FakeSource {
    // resolutionFails affects selector 12 alone; the image can still be selected and read.
    struct Image {
        uint32_t resX, resY;
        bool resolutionFails = false;
    };
    std::vector<Image> images{{72, 72}};
    uint32_t chooseAllowed = 1;
    uint32_t width = 40, height = 30;
    uint16_t samples = 1, bits = 8;
    uint32_t modeFlags = 0;
    uint32_t forcedMode = 0;  // the value the source leaves under selector 7 (0: keeps it)
    uint16_t lowIsWhite = 0;
    // Selectors are signed 16-bit, so after promotion none equals 65535 and the default makes no
    // call fail.
    uint16_t failSelector = 0xFFFF;
    // Set by selector 3. Selector 12 indexes images with it through at(), so a resolution query
    // before any selection throws instead of returning another image's numbers.
    uint16_t selected = 0xFFFF;
    std::vector<int16_t> asked;
    std::vector<CallbackPixelRequest> requests;

    // Static so that its address can be stored as a plain function pointer; the object comes back
    // through data. The selector is logged before the failure check, so failed calls count as
    // asked too.
    static uint16_t Proc(void* data, int16_t selector, void* value) {
        auto* self = static_cast<FakeSource*>(data);
        self->asked.push_back(selector);
        if (selector == self->failSelector)
            return 77;
        switch (selector) {
        case 0:
            *static_cast<uint16_t*>(value) = static_cast<uint16_t>(self->images.size());
            return 0;
        case 1:
            *static_cast<uint32_t*>(value) = self->chooseAllowed;
            return 0;
        case 3:
            self->selected = *static_cast<uint16_t*>(value);
            return 0;
        case 4: {
            auto* size = static_cast<uint32_t*>(value);
            size[0] = self->width;
            size[1] = self->height;
            return 0;
        }
        case 5:
            *static_cast<uint32_t*>(value) = self->modeFlags;
            return 0;
        case 7:
            // With zero the caller's own value stays untouched, which stands for a client that
            // accepts the proposed mode.
            if (self->forcedMode)
                *static_cast<uint32_t*>(value) = self->forcedMode;
            return 0;
        case 8: {
            // 256 entries of three bytes, all three equal to the entry number: bytes 30 to 32 hold
            // 10.
            auto* palette = static_cast<uint8_t*>(value);
            for (int i = 0; i < 768; ++i)
                palette[i] = static_cast<uint8_t>(i / 3);
            return 0;
        }
        case 12: {
            const Image& image = self->images.at(self->selected);
            if (image.resolutionFails)
                return 5;
            auto* res = static_cast<uint32_t*>(value);
            res[0] = image.resX;
            res[1] = image.resY;
            return 0;
        }
        case 13: {
            auto* request = static_cast<CallbackPixelRequest*>(value);
            // The request is stored whole, destination pointer included, so a test can compare
            // that pointer with its own buffer.
            self->requests.push_back(*request);
            std::memset(request->destination, 0, request->byteCount);
            // Each byte holds its own offset modulo 256, so a value found in a finished row tells
            // which delivered byte it came from.
            for (uint32_t i = 0; i < request->byteCount; ++i)
                request->destination[i] = static_cast<uint8_t>(i);
            return 0;
        }
        case 14:
            *static_cast<uint16_t*>(value) = self->lowIsWhite;
            return 0;
        case 15:
            *static_cast<uint16_t*>(value) = self->samples;
            return 0;
        case 16:
            *static_cast<uint16_t*>(value) = self->bits;
            return 0;
        default:
            return 1;
        }
    }

    int Count(int16_t selector) const { return static_cast<int>(std::count(asked.begin(), asked.end(), selector)); }
};

class CallbackSourceTest : public ::testing::Test {
protected:
    // Tests also call this directly after a release, because releasing clears the client pointers.
    // It renews the context but not the source: settings and logs from earlier in the same test
    // carry over.
    void SetUp() override {
        RasterFileContextInit(&context);
        context.clientData = &source;
        context.clientProc = &FakeSource::Proc;
    }
    void TearDown() override { RasterFileContextRelease(&context); }

    // Narrows to 16 bits and does not check that the entry is present.
    uint16_t Short(int slotIndex) const { return static_cast<uint16_t>(TiffFirstValue(context.entries[slotIndex])); }

    FakeSource source;
    RasterFileContext context;
};

// Distances from 300 are 228, 150 and 12, so the last image wins. The selected check shows that
// the source was left on that image, not merely that its index was recorded.
TEST_F(CallbackSourceTest, ChoosesTheImageNearestTheTargetResolution) {
    source.images = {{72, 72}, {150, 150}, {288, 288}};
    context.targetResX = context.targetResY = 300.0f;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(context.imageIndex, 2);
    EXPECT_EQ(source.selected, 2);
    EXPECT_FLOAT_EQ(TiffFirstFloat(context.entries[slot::kXResolution], 0), 288.0f);
    EXPECT_FLOAT_EQ(TiffFirstFloat(context.entries[slot::kYResolution], 0), 288.0f);
}

TEST_F(CallbackSourceTest, FallsBackToImageZero) {
    struct Case {
        const char* label;
        float target;
        uint32_t allowed;
    };
    for (const Case& c : {Case{"target 0", 0.0f, 1}, Case{"choice not allowed", 300.0f, 0}}) {
        RasterFileContextRelease(&context);
        context.clientData = &source;
        context.clientProc = &FakeSource::Proc;
        source.images = {{72, 72}, {150, 150}, {288, 288}};
        source.chooseAllowed = c.allowed;
        // In the second case 300 would favour image 2, so getting 0 shows that the client's
        // refusal overrides the target.
        context.targetResX = context.targetResY = c.target;
        ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0) << c.label;
        EXPECT_EQ(context.imageIndex, 0) << c.label;
    }
}

TEST_F(CallbackSourceTest, RequestedImageNeedsNoResolutionQuery) {
    source.images = {{72, 72}, {150, 150}, {288, 288}};
    // An index set before opening counts as a request: image 2 is nearer to 300, yet 1 stays.
    context.imageIndex = 1;
    context.targetResX = context.targetResY = 300.0f;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(context.imageIndex, 1);
    EXPECT_EQ(source.Count(12), 1);  // only the chosen image's own resolution
}

TEST_F(CallbackSourceTest, SkipsImagesWhoseResolutionFailsAndKeepsTies) {
    // Image 1 would win at 1 away if its query succeeded. Images 0 and 2 are both 200 away, and
    // image 3 repeats image 0, so a later equal distance must not replace the earlier choice.
    source.images = {{100, 100}, {299, 299, true}, {500, 500}, {100, 100}};
    context.targetResX = context.targetResY = 300.0f;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(context.imageIndex, 0);  // 200 away either way: the earlier one
}

TEST_F(CallbackSourceTest, FailedResolutionGives72) {
    // The failure does not stop the open, unlike those of the selectors that describe size and
    // pixels. The 300 is never delivered, so 72 can come only from the fallback.
    source.images = {{300, 300, true}};
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_FLOAT_EQ(TiffFirstFloat(context.entries[slot::kXResolution], 0), 72.0f);
    EXPECT_FLOAT_EQ(TiffFirstFloat(context.entries[slot::kYResolution], 0), 72.0f);
    EXPECT_EQ(context.entries[slot::kXResolution].tag, 282);
    EXPECT_EQ(context.entries[slot::kXResolution].type, kTiffFloat);
}

TEST_F(CallbackSourceTest, XrgbModeReadsThroughTheRowBuffer) {
    // Both 0x08 and 0x04 are offered, and 8 is taken.
    source.modeFlags = 0x0C;
    source.samples = 3;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(context.mode, 8u);
    EXPECT_EQ(Short(slot::kPhotometric), 2);
    EXPECT_EQ(Short(slot::kImageWidth), 40);
    EXPECT_EQ(Short(slot::kImageLength), 30);
    EXPECT_EQ(Short(slot::kSamplesPerPixel), 3);
    ASSERT_NE(context.rowBufferHandle, nullptr);
    // One full row: 40 pixels of 4 bytes.
    EXPECT_EQ(HandleSize(context.rowBufferHandle), 160u);

    // Larger than the 30 bytes expected and prefilled, so a write past the tenth pixel would show.
    std::vector<uint8_t> row(64, 0xEE);
    ASSERT_EQ(CallbackSourceReadRow(nullptr, &context, 5, 10, 20, row.data()), 0);
    ASSERT_EQ(source.requests.size(), 1u);
    // The whole buffer size is offered although ten pixels need 40 bytes. Delivered pixels start
    // at the buffer's beginning: column 10 yields byte 1, not byte 41.
    EXPECT_EQ(source.requests[0].byteCount, 160u);
    EXPECT_EQ(source.requests[0].row, 5u);
    EXPECT_EQ(source.requests[0].nextRow, 6u);
    // 30 bytes: bytes 1, 2, 3 of each delivered four-byte pixel.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(row[3 * i], 4 * i + 1);
        EXPECT_EQ(row[3 * i + 2], 4 * i + 3);
    }
    EXPECT_EQ(row[30], 0xEE);
}

// The raster reader's front end opens a context with client data as the
// callback source and reads its rows from the procedure: a byte range of a
// row asks for the pixels it holds whole.
TEST_F(CallbackSourceTest, TheFrontEndReadsRowsFromTheProcedure) {
    struct Case {
        const char* label;
        uint32_t modeFlags;
        uint16_t samples, bits;
        uint32_t firstByte, byteCount;
        uint32_t firstColumn, endColumn;
    };
    // Grey has one byte per pixel, so bytes 4 to 14 are columns 4 to 14. At one bit, bytes 2 to 10
    // would be columns 16 to 80, cut at the width of 40. Xrgb rows come out as three bytes per
    // pixel: bytes 6 to 15 give columns 2 to 5, and 8 bytes hold just two whole pixels.
    const Case cases[] = {
        {"grey bytes", 0x02, 1, 8, 4, 10, 4, 14},
        {"one bit, the row's end", 0x00, 1, 1, 2, 8, 16, 40},
        {"rgb from xrgb", 0x0C, 3, 8, 6, 9, 2, 5},
        {"a partial pixel is left alone", 0x0C, 3, 8, 0, 8, 0, 2},
        // A source that names one sample but delivers four-byte pixels
        // still gets no more pixels than the bytes hold.
        {"xrgb whatever the samples", 0x08, 1, 8, 3, 10, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RasterFileContextRelease(&context);
        SetUp();
        // The source outlives each round, so its log must be emptied for the count of one to hold.
        source.requests.clear();
        source.modeFlags = c.modeFlags;
        source.samples = c.samples;
        source.bits = c.bits;
        uint32_t type = 0;
        ASSERT_EQ(RasterFileOpen(TiffIOContext{}, &type, &context), 0);
        EXPECT_EQ(context.formatCode, kCallbackSourceFormat);
        std::vector<uint8_t> row(c.byteCount, 0xEE);
        ASSERT_EQ(RasterFileReadRowChecked(TiffIOContext{}, &context, 7, c.firstByte, c.byteCount, row.data()), 0);
        ASSERT_EQ(source.requests.size(), 1u);
        EXPECT_EQ(source.requests[0].row, 7u);
        EXPECT_EQ(source.requests[0].firstColumn, c.firstColumn);
        EXPECT_EQ(source.requests[0].endColumn, c.endColumn);
        // The other modes cannot be compared this way: xrgb drops a byte per pixel, and the 24
        // one-bit pixels fill only 3 of the 8 bytes.
        if (c.modeFlags == 0x02) {
            for (uint32_t i = 0; i < c.byteCount; ++i)
                EXPECT_EQ(row[i], i) << i;  // the procedure's bytes, in place
        }
    }
    // A row past the image is refused before the procedure is asked.
    source.requests.clear();
    std::vector<uint8_t> row(4, 0);
    // Rows run from 0 to 29, so 30 is the first one outside. The context is still open from the
    // last case.
    EXPECT_NE(RasterFileReadRowChecked(TiffIOContext{}, &context, 30, 0, 4, row.data()), 0);
    EXPECT_TRUE(source.requests.empty());
}

TEST_F(CallbackSourceTest, ModeFlagsZeroGiveBilevel) {
    source.bits = 1;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(context.mode, 1u);
    EXPECT_EQ(Short(slot::kPhotometric), 1);
    EXPECT_EQ(context.rowBufferHandle, nullptr);

    // The one-bit setting survives the new SetUp; just the polarity changes, which turns the
    // photometric value from 1 to 0.
    source.lowIsWhite = 1;
    RasterFileContextRelease(&context);
    SetUp();
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(Short(slot::kPhotometric), 0);
}

TEST_F(CallbackSourceTest, GenericRowsAskForTheirByteCount) {
    source.bits = 1;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    std::vector<uint8_t> row(8);
    ASSERT_EQ(CallbackSourceReadRow(nullptr, &context, 0, 3, 20, row.data()), 0);
    // Rounded up, since two bytes would hold 16 pixels. The destination is the caller's own row,
    // with no buffer between as in xrgb mode.
    EXPECT_EQ(source.requests.at(0).byteCount, 3u);  // 17 pixels of 1 bit
    EXPECT_EQ(source.requests.at(0).destination, row.data());
}

TEST_F(CallbackSourceTest, PaletteModeStoresTheColorMap) {
    source.modeFlags = 0x04;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(Short(slot::kPhotometric), 3);
    const TagEntry& map = context.entries[slot::kColorMap];
    ASSERT_TRUE(map.present);
    EXPECT_EQ(map.tag, 320);
    EXPECT_EQ(map.count, 768u);
    // The client's interleaved triples are stored as three runs of 256, red first, and each 8-bit
    // value is multiplied by 256: 10 becomes 2560.
    const auto* values = static_cast<const uint16_t*>(TiffEntryValues(map));
    EXPECT_EQ(values[10], 10 * 256);        // red of entry 10
    EXPECT_EQ(values[256 + 10], 10 * 256);  // green
}

TEST_F(CallbackSourceTest, ModeChoiceOrder) {
    struct Case {
        uint32_t flags, mode;
    };
    // Together the cases fix the precedence 16, 8, 0x10000, 4, 2, 1, which is not numeric order:
    // 0x10008 gives 8. No flags at all also gives 1.
    for (const Case& c : {Case{0x1F, 16}, Case{0x10008, 8}, Case{0x10006, 0x10000}, Case{0x06, 4}, Case{0x02, 2},
                          Case{0x01, 1}, Case{0, 1}})
        EXPECT_EQ(ChooseSourceMode(c.flags), c.mode) << std::hex << c.flags;
}

TEST_F(CallbackSourceTest, RgbModeRecordsRgbAndUnknownModesAreRefused) {
    source.modeFlags = 0x10000;
    source.samples = 3;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    EXPECT_EQ(Short(slot::kPhotometric), 2);

    RasterFileContextRelease(&context);
    SetUp();
    // The flags still offer 0x10000, but the value left under selector 7 replaces the choice and
    // is the one checked. The refusal comes before the photometric entry is stored.
    source.forcedMode = 0x40;
    EXPECT_EQ(CallbackSourceOpen(nullptr, &context), kRasterPhotometric);
    EXPECT_FALSE(context.entries[slot::kPhotometric].present);
}

TEST_F(CallbackSourceTest, Statuses) {
    // The procedure is still set here, so 29764 is tied to the missing data; 20737 follows once
    // data is present and the procedure is not.
    context.clientData = nullptr;
    EXPECT_EQ(CallbackSourceOpen(nullptr, &context), 29764);
    EXPECT_EQ(CallbackSourceClose(&context), 29764);
    context.clientData = &source;
    context.clientProc = nullptr;
    EXPECT_EQ(CallbackSourceOpen(nullptr, &context), 20737);
    uint8_t row[4];
    EXPECT_EQ(CallbackSourceReadRow(nullptr, &context, 0, 0, 1, row), 20737);
    EXPECT_EQ(CallbackSourceAllocRowBuffer(nullptr), 20737);
    EXPECT_EQ(CallbackSourceFreeRowBuffer(nullptr), 20737);
}

TEST_F(CallbackSourceTest, ProcedureFailuresPassBack) {
    // Selector 12 is absent because its failure falls back to 72. The client's 77 must come back
    // unchanged, and each release also has to cope with an open that stopped partway.
    for (int16_t selector : {4, 15, 16, 5, 7, 14}) {
        RasterFileContextRelease(&context);
        SetUp();
        source.failSelector = static_cast<uint16_t>(selector);
        EXPECT_EQ(CallbackSourceOpen(nullptr, &context), 77) << selector;
    }
}

TEST_F(CallbackSourceTest, RefusesWhatDoesNotFit) {
    // Above 65535, the largest 16-bit value; nothing may be stored for the width.
    source.width = 70000;
    EXPECT_EQ(CallbackSourceOpen(nullptr, &context), kRasterBadValue);
    EXPECT_FALSE(context.entries[slot::kImageWidth].present);

    RasterFileContextRelease(&context);
    SetUp();
    source.width = 60000;
    source.samples = 4;
    source.bits = 8;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    std::vector<uint8_t> row(240000);
    // 60000 pixels of 4 bytes do not fit a 16-bit byte count; columns past
    // the width are outside the image.
    EXPECT_EQ(CallbackSourceReadRow(nullptr, &context, 0, 0, 60000, row.data()), kRasterBadValue);
    EXPECT_EQ(CallbackSourceReadRow(nullptr, &context, 0, 10, 60001, row.data()), kRasterBadValue);
    EXPECT_EQ(CallbackSourceReadRow(nullptr, &context, 0, 20, 10, row.data()), kRasterBadValue);
    EXPECT_TRUE(source.requests.empty());
    // 16000 pixels take 64000 bytes, which fits in 16 bits, so the same context still reads after
    // the refusals.
    EXPECT_EQ(CallbackSourceReadRow(nullptr, &context, 0, 0, 16000, row.data()), 0);
}

TEST_F(CallbackSourceTest, ReleaseForgetsTheClient) {
    // This mode allocates the row buffer, so the release has something to free. TearDown releases
    // the context once more, so a second release must be harmless.
    source.modeFlags = 0x08;
    ASSERT_EQ(CallbackSourceOpen(nullptr, &context), 0);
    RasterFileContextRelease(&context);
    EXPECT_EQ(context.clientData, nullptr);
    EXPECT_EQ(context.clientProc, nullptr);
    EXPECT_EQ(context.rowBufferHandle, nullptr);
    EXPECT_EQ(CallbackSourceOpen(nullptr, &context), 29764);
}

}  // namespace
}  // namespace iw
