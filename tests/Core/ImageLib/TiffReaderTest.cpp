#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/Object/ByteOrder.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using test::Field;
using test::MakeTiff;

std::vector<Field> GreyImage() {
    return {{256, 3, {30}}, {257, 3, {20}}, {258, 3, {8}}, {262, 3, {1}}, {273, 3, {200}}, {278, 3, {20}},
            {279, 4, {600}}, {282, 5, {150, 1}}, {283, 5, {150, 1}}, {296, 3, {2}}};
}

struct Read {
    explicit Read(const std::vector<uint8_t>& bytes) : data(bytes) {
        RasterFileContextInit(&context);
        source = {data.data(), data.size()};
        status = TiffReadHeader(MemoryIO(&source), &context);
    }
    ~Read() { RasterFileContextRelease(&context); }
    uint32_t Value(int slotIndex) const { return TiffFirstValue(context.entries[slotIndex]); }
    float Float(int slotIndex) const { return TiffFirstFloat(context.entries[slotIndex], -1); }

    std::vector<uint8_t> data;
    MemoryIOSource source;
    RasterFileContext context;
    uint16_t status;
};

TEST(TiffReader, BothByteOrdersGiveTheSameRecord) {
    Read little(MakeTiff(GreyImage(), false));
    Read big(MakeTiff(GreyImage(), true));
    ASSERT_EQ(little.status, 0);
    ASSERT_EQ(big.status, 0);
    for (int s = 0; s < kTagSlotCount; ++s) {
        EXPECT_EQ(little.context.entries[s].present, big.context.entries[s].present) << s;
        EXPECT_EQ(little.context.entries[s].type, big.context.entries[s].type) << s;
        EXPECT_EQ(little.context.entries[s].count, big.context.entries[s].count) << s;
        EXPECT_EQ(std::memcmp(little.context.entries[s].value, big.context.entries[s].value, 4), 0) << s;
    }
    EXPECT_EQ(little.context.byteOrder, 0x4949);
    EXPECT_EQ(big.context.byteOrder, 0x4D4D);
    EXPECT_EQ(big.Value(slot::kImageWidth), 30u);
    EXPECT_EQ(big.context.entries[slot::kStripOffsets].type, kTiffLong);  // stored as LONG
    EXPECT_EQ(big.Value(slot::kStripOffsets), 200u);
    EXPECT_FLOAT_EQ(big.Float(slot::kXResolution), 150.0f);
}

TEST(TiffReader, ConversionsAndSpecialTags) {
    auto fields = GreyImage();
    fields[0] = {256, 4, {70000}};            // a LONG width above 65535
    fields[7] = {282, 5, {0, 0}};             // 0/0 becomes 300
    fields[8] = {283, 5, {150, 1}};
    fields[9] = {296, 3, {3}};                // centimetres
    Read read(MakeTiff(fields, false));
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.Value(slot::kImageWidth), 65535u);
    EXPECT_EQ(read.context.entries[slot::kImageWidth].type, kTiffShort);

    fields[0] = {256, 3, {30}};
    Read fine(MakeTiff(fields, false));
    ASSERT_EQ(fine.status, 0);
    EXPECT_FLOAT_EQ(fine.Float(slot::kXResolution), 300.0f * 2.54f);
    EXPECT_FLOAT_EQ(fine.Float(slot::kYResolution), 381.0f);
    EXPECT_EQ(fine.Value(slot::kResolutionUnit), 2u);
}

TEST(TiffReader, ResolutionUnits) {
    auto fields = GreyImage();
    fields[0] = {256, 3, {1000}};
    fields[1] = {257, 3, {500}};
    fields[5] = {278, 3, {500}};
    fields[7] = {282, 5, {1, 1}};
    fields[8] = {283, 5, {1, 1}};
    fields[9] = {296, 3, {1}};  // no absolute unit: the larger side measures 4 inches
    Read read(MakeTiff(fields, false));
    ASSERT_EQ(read.status, 0);
    EXPECT_FLOAT_EQ(read.Float(slot::kXResolution), 250.0f);

    auto noUnit = GreyImage();
    noUnit.pop_back();
    Read plain(MakeTiff(noUnit, false));
    ASSERT_EQ(plain.status, 0);
    EXPECT_FLOAT_EQ(plain.Float(slot::kXResolution), 150.0f);

    auto noResolution = GreyImage();
    noResolution.erase(noResolution.begin() + 7, noResolution.end());
    Read defaults(MakeTiff(noResolution, false));
    ASSERT_EQ(defaults.status, 0);
    EXPECT_FLOAT_EQ(defaults.Float(slot::kXResolution), 72.0f);
}

TEST(TiffReader, DroppedEntriesAndValidation) {
    // Unequal bits per sample are dropped: the default 1 fails for RGB.
    auto rgb = GreyImage();
    rgb[2] = {258, 3, {8, 8, 16}};
    rgb[3] = {262, 3, {2}};
    rgb.push_back({277, 3, {3}});
    Read unequal(MakeTiff(rgb, false));
    EXPECT_EQ(unequal.status, kTiffBits);
    EXPECT_FALSE(unequal.context.entries[slot::kBitsPerSample].present);

    // A 4-bit palette image with 47 colour-map values.
    auto palette = GreyImage();
    palette[2] = {258, 3, {4}};
    palette[3] = {262, 3, {3}};
    palette.push_back({320, 3, std::vector<uint32_t>(47, 0)});
    Read badMap(MakeTiff(palette, false));
    EXPECT_EQ(badMap.status, kTiffColorMapCount);

    // Eleven ASCII tags of unknown numbers: ten are kept.
    auto ascii = GreyImage();
    for (uint16_t t = 0; t < 11; ++t)
        ascii.push_back({static_cast<uint16_t>(40000 + t), 2, {'a', 'b', 'c', 'd', 'e', 0}});
    Read texts(MakeTiff(ascii, false));
    ASSERT_EQ(texts.status, 0);
    for (int s = 39; s < 49; ++s)
        EXPECT_TRUE(texts.context.entries[s].present) << s;
    EXPECT_EQ(texts.context.entries[48].tag, 40009);

    // Missing width, and no strips.
    auto noWidth = GreyImage();
    noWidth.erase(noWidth.begin());
    EXPECT_EQ(Read(MakeTiff(noWidth, false)).status, kTiffNoWidth);
    auto noStrips = GreyImage();
    noStrips.erase(noStrips.begin() + 4);
    EXPECT_EQ(Read(MakeTiff(noStrips, false)).status, kTiffNoStrips);
}

TEST(TiffReader, HeaderErrors) {
    auto file = MakeTiff(GreyImage(), false);
    file[2] = 43;
    EXPECT_EQ(Read(file).status, kRasterBadValue);
    file[0] = 'X';
    EXPECT_EQ(Read(file).status, kRasterBadValue);
    // A directory offset past the end.
    file = MakeTiff(GreyImage(), false);
    StoreLE32(&file[4], 100000);
    EXPECT_NE(Read(file).status, 0);
}

TEST(TiffReader, TheFrontEndOpensTiffs) {
    const auto file = MakeTiff(GreyImage(), true);
    MemoryIOSource source{file.data(), file.size()};
    RasterImageInfo info;
    ASSERT_EQ(ReadRasterImageInfo(MemoryIO(&source), 0, &info), 0);
    EXPECT_EQ(info.fileType, kFileTypeTIF);
    EXPECT_EQ(info.width, 30u);
    EXPECT_EQ(info.kind, 0);
    EXPECT_NEAR(FixedToDouble(info.widthPt), 30 * 72 / 150.0, 1e-4);
}

// A directory whose strips or tiles the decoder cannot read is refused when
// it is read, with the decoder's code, so that opening or placing the file
// fails instead of a frame that never draws: Deflate (8), CCITT (2), tiles
// in separate planes, LZW strips without their byte counts, more bits than
// rows are decoded for. The same layouts the decoder reads open.
TEST(TiffReader, LayoutsTheDecoderCannotReadAreRefusedWithTheDirectory) {
    struct Case {
        const char* label;
        std::vector<Field> changes;  // entries replaced or added
        std::vector<uint16_t> removed;
        uint16_t status;
    };
    const Case cases[] = {
        {"no compression", {}, {}, 0},
        {"LZW", {{259, 3, {5}}}, {}, 0},
        {"PackBits", {{259, 3, {32773}}}, {}, 0},
        {"Deflate", {{259, 3, {8}}}, {}, kRasterCompression},
        {"Adobe Deflate", {{259, 3, {32946}}}, {}, kRasterCompression},
        {"CCITT modified Huffman", {{259, 3, {2}}, {258, 3, {1}}}, {}, 0},
        {"CCITT of 8-bit samples", {{259, 3, {2}}}, {}, kRasterBadValue},
        {"CCITT group 3", {{259, 3, {3}}, {258, 3, {1}}}, {}, kRasterCompression},
        {"CCITT group 4", {{259, 3, {4}}, {258, 3, {1}}}, {}, kRasterCompression},
        {"ThunderScan", {{259, 3, {32809}}, {258, 3, {4}}}, {}, 0},
        {"ThunderScan of 8-bit samples", {{259, 3, {32809}}}, {}, kRasterBadValue},
        {"JPEG", {{259, 3, {7}}}, {}, kRasterCompression},
        {"old JPEG", {{259, 3, {6}}}, {}, kRasterCompression},
        {"JPEG 2000", {{259, 3, {34712}}}, {}, kRasterCompression},
        {"LZW without byte counts", {{259, 3, {5}}}, {279}, 0},
        {"tiles in separate planes",
         {{262, 3, {2}}, {258, 3, {8, 8, 8}}, {277, 3, {3}}, {284, 3, {2}}, {322, 3, {16}}, {323, 3, {16}},
          {324, 4, std::vector<uint32_t>(12, 200)}, {325, 4, std::vector<uint32_t>(12, 256)}},
         {273, 278, 279},
         0},
        {"tiles in separate planes, offsets of one plane",
         {{262, 3, {2}}, {258, 3, {8, 8, 8}}, {277, 3, {3}}, {284, 3, {2}}, {322, 3, {16}}, {323, 3, {16}},
          {324, 4, std::vector<uint32_t>(4, 200)}, {325, 4, std::vector<uint32_t>(4, 256)}},
         {273, 278, 279},
         kTiffTileTags},
    };
    for (const Case& c : cases) {
        std::vector<Field> fields;
        for (const Field& f : GreyImage()) {
            const bool removed = std::find(c.removed.begin(), c.removed.end(), f.tag) != c.removed.end();
            const bool replaced = std::any_of(c.changes.begin(), c.changes.end(),
                                              [&](const Field& g) { return g.tag == f.tag; });
            if (!removed && !replaced)
                fields.push_back(f);
        }
        fields.insert(fields.end(), c.changes.begin(), c.changes.end());
        std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
        const std::vector<uint8_t> file = MakeTiff(fields, false);
        EXPECT_EQ(Read(file).status, c.status) << c.label;
        MemoryIOSource source{file.data(), file.size()};
        RasterImageInfo info;
        EXPECT_EQ(ReadRasterImageInfo(MemoryIO(&source), 0, &info), c.status) << c.label << ", front end";
    }
}

}  // namespace
}  // namespace iw
