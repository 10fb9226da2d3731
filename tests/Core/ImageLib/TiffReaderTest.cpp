/*
 * Builds small TIFF files in memory from lists of fields, runs them through the directory reader
 * and checks the status code and the slots of the record it fills. The tests start from GreyImage,
 * change its list and hand the bytes of MakeTiff on, mostly to Read, whose constructor does the
 * whole read so that a test only looks at status and context afterwards. Some changes go by
 * position in the list and others by tag, so the order of the base list matters. The last test
 * also works on single slots without a file, and a few go through the front end
 * ReadRasterImageInfo. No pixels are read here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/Object/ByteOrder.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using test::Field;
using test::MakeTiff;

// A 30 x 20 grey image of 8 bits in one strip of 30 * 20 = 600 bytes. Each entry is tag, type and
// values, and a RATIONAL takes two numbers. Tests replace entries by index (0 width, 2 bits, 3
// photometric, 4 strip offsets, 7 to 9 resolution), so a field inserted in the middle would shift
// their changes onto other tags.
std::vector<Field> GreyImage() {
    return {{256, 3, {30}}, {257, 3, {20}}, {258, 3, {8}}, {262, 3, {1}}, {273, 3, {200}}, {278, 3, {20}},
            {279, 4, {600}}, {282, 5, {150, 1}}, {283, 5, {150, 1}}, {296, 3, {2}}};
}

// Holds one read from start to end. The context is initialised before the header is read, so the
// destructor can release it whatever status came back.
struct Read {
    explicit Read(const std::vector<uint8_t>& bytes) : data(bytes) {
        RasterFileContextInit(&context);
        // The source points into the member copy, because the argument is often a temporary that
        // is gone once the constructor returns.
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
        // The four value bytes are compared raw, so both files must end up in the same order in
        // memory. This works only while the slots of this image hold their values inline: a
        // pointer or handle to a separate block would differ between the two reads.
        EXPECT_EQ(std::memcmp(little.context.entries[s].value, big.context.entries[s].value, 4), 0) << s;
    }
    // The byte order is kept as the two letters that open the file, II or MM.
    EXPECT_EQ(little.context.byteOrder, 0x4949);
    EXPECT_EQ(big.context.byteOrder, 0x4D4D);
    EXPECT_EQ(big.Value(slot::kImageWidth), 30u);
    // GreyImage writes tag 273 as SHORT, so the reader has to widen it, and in the big-endian file
    // swap it as well.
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
    // The value is clamped, not cut to its low 16 bits, which would give 70000 - 65536 = 4464. The
    // read still succeeds.
    EXPECT_EQ(read.Value(slot::kImageWidth), 65535u);
    EXPECT_EQ(read.context.entries[slot::kImageWidth].type, kTiffShort);

    fields[0] = {256, 3, {30}};
    Read fine(MakeTiff(fields, false));
    ASSERT_EQ(fine.status, 0);
    // The substitute for 0/0 goes in before the unit is converted: 300 per centimetre become 300 *
    // 2.54 = 762 per inch, and 150 become 381. The unit slot is then rewritten to inches (2), so
    // later code must not scale again.
    EXPECT_FLOAT_EQ(fine.Float(slot::kXResolution), 300.0f * 2.54f);
    EXPECT_FLOAT_EQ(fine.Float(slot::kYResolution), 381.0f);
    EXPECT_EQ(fine.Value(slot::kResolutionUnit), 2u);
}

TEST(TiffReader, ResolutionUnits) {
    auto fields = GreyImage();
    fields[0] = {256, 3, {1000}};
    fields[1] = {257, 3, {500}};
    // Rows per strip follow the new height, so the image stays one strip and the single strip
    // offset still matches the strip count.
    fields[5] = {278, 3, {500}};
    fields[7] = {282, 5, {1, 1}};
    fields[8] = {283, 5, {1, 1}};
    fields[9] = {296, 3, {1}};  // no absolute unit: the larger side measures 4 inches
    Read read(MakeTiff(fields, false));
    ASSERT_EQ(read.status, 0);
    // The larger side is the width, so 1000 pixels over 4 inches give 250 per inch.
    EXPECT_FLOAT_EQ(read.Float(slot::kXResolution), 250.0f);

    auto noUnit = GreyImage();
    noUnit.pop_back();
    Read plain(MakeTiff(noUnit, false));
    ASSERT_EQ(plain.status, 0);
    // Without a unit entry the stored numbers already count as per inch, so 150 stays 150.
    EXPECT_FLOAT_EQ(plain.Float(slot::kXResolution), 150.0f);

    auto noResolution = GreyImage();
    // Entries 7 to 9 go together: both resolutions and the unit.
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
    // A 4-bit palette needs 3 * 16 = 48 values, so 47 is one short.
    palette.push_back({320, 3, std::vector<uint32_t>(47, 0)});
    Read badMap(MakeTiff(palette, false));
    EXPECT_EQ(badMap.status, kTiffColorMapCount);

    // Eleven ASCII tags of unknown numbers: ten are kept.
    auto ascii = GreyImage();
    // Each text is 6 bytes long, more than the 4 that fit in a directory entry, so it has to be
    // fetched through its offset.
    for (uint16_t t = 0; t < 11; ++t)
        ascii.push_back({static_cast<uint16_t>(40000 + t), 2, {'a', 'b', 'c', 'd', 'e', 0}});
    Read texts(MakeTiff(ascii, false));
    ASSERT_EQ(texts.status, 0);
    // Slots 39 to 48 take these tags in the order they come, so slot 48 gets 40009 and tag 40010
    // finds no room. The surplus text is not an error.
    for (int s = 39; s < 49; ++s)
        EXPECT_TRUE(texts.context.entries[s].present) << s;
    EXPECT_EQ(texts.context.entries[48].tag, 40009);

    // Missing width, and no strips.
    auto noWidth = GreyImage();
    noWidth.erase(noWidth.begin());
    EXPECT_EQ(Read(MakeTiff(noWidth, false)).status, kTiffNoWidth);
    auto noStrips = GreyImage();
    // Index 4 is the strip offsets. The byte counts remain, but without offsets they do not make a
    // strip.
    noStrips.erase(noStrips.begin() + 4);
    EXPECT_EQ(Read(MakeTiff(noStrips, false)).status, kTiffNoStrips);
}

TEST(TiffReader, HeaderErrors) {
    auto file = MakeTiff(GreyImage(), false);
    // Byte 2 is the low byte of the number 42 that marks a TIFF in a little-endian file.
    file[2] = 43;
    EXPECT_EQ(Read(file).status, kRasterBadValue);
    file[0] = 'X';
    EXPECT_EQ(Read(file).status, kRasterBadValue);
    // A directory offset past the end.
    file = MakeTiff(GreyImage(), false);
    // Bytes 4 to 7 hold the offset of the first directory. The check accepts whichever error the
    // failed read gives.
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
    // 30 pixels at 150 per inch are 14.4 points, which has no exact binary fraction, hence the
    // tolerance.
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
        // The code expected from the directory read and from the front end alike.
        uint16_t status;
    };
    // The rows with status 0 open, among them LZW without byte counts and separate planes with
    // full lists. Compression 2 and ThunderScan depend on the depth: with 1 and 4 bits they open,
    // with 8 bits they give kRasterBadValue and not kRasterCompression. For the planes, 30 x 20
    // pixels in 16 x 16 tiles make 2 * 2 = 4 tiles a plane, so three planes need 12 offsets and a
    // list of 4 is refused.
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
        // A base field is left out when the case removes it or brings its own, so that no tag
        // stands twice in the directory.
        for (const Field& f : GreyImage()) {
            const bool removed = std::find(c.removed.begin(), c.removed.end(), f.tag) != c.removed.end();
            const bool replaced = std::any_of(c.changes.begin(), c.changes.end(),
                                              [&](const Field& g) { return g.tag == f.tag; });
            if (!removed && !replaced)
                fields.push_back(f);
        }
        fields.insert(fields.end(), c.changes.begin(), c.changes.end());
        // The changes were added at the end, while TIFF asks for entries in ascending tag order.
        std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
        const std::vector<uint8_t> file = MakeTiff(fields, false);
        EXPECT_EQ(Read(file).status, c.status) << c.label;
        MemoryIOSource source{file.data(), file.size()};
        RasterImageInfo info;
        // The front end must pass the directory's code on unchanged.
        EXPECT_EQ(ReadRasterImageInfo(MemoryIO(&source), 0, &info), c.status) << c.label << ", front end";
    }
}

// Directories with sub-images (SubIFDs name directories by index here).
TEST(TiffReader, SubImages) {
    using test::MakeTiffDirectories;
    // Returns the list with the fields of more put in place of those with the same tag. Both lists
    // come by value, so the lists it is given stay as they were and can be used in several cases.
    auto with = [](std::vector<Field> fields, std::vector<Field> more) {
        for (const Field& f : more) {
            std::erase_if(fields, [&](const Field& g) { return g.tag == f.tag; });
            fields.push_back(f);
        }
        std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
        return fields;
    };
    // Half the size of GreyImage, with bit 0 of tag 254 set, which marks a reduced version of
    // another image.
    const auto reduced = with(GreyImage(), {{254, 4, {1}}, {256, 3, {15}}, {257, 3, {10}}, {278, 3, {10}}});
    // Its own compression is refused, but its SubIFDs entry names directory 1 as a possible
    // substitute.
    const auto deflate = with(GreyImage(), {{259, 3, {8}}, {330, 4, {1}}});
    struct Case {
        const char* label;
        std::vector<std::vector<Field>> directories;
        uint16_t status;
        uint32_t width;
        uint16_t subImages;
    };
    // After a fallback the context describes the sub-image, hence width 15 and no sub-images.
    // Otherwise the count tells how many were kept: two good ones give 2, but one unreadable
    // beside a good one gives 0, so a bad sub-image costs the good one too. The cases that name
    // their own directory or parent must come to an end instead of reading in circles.
    const Case cases[] = {
        {"an unsupported compression falls back to the reduced sub-image", {deflate, reduced}, 0, 15, 0},
        {"a sub-image that is not reduced gives no fallback",
         {deflate, with(reduced, {{254, 4, {0}}})}, kRasterCompression, 0, 0},
        {"a sub-image as large as the image gives no fallback",
         {deflate, with(reduced, {{256, 3, {30}}, {257, 3, {20}}})}, kRasterCompression, 0, 0},
        {"a fallback that fails is taken once", {deflate, with(reduced, {{259, 3, {8}}, {330, 4, {1}}})},
         kRasterCompression, 0, 0},
        {"sub-images are kept", {with(GreyImage(), {{330, 4, {1, 2}}}), reduced, reduced}, 0, 30, 2},
        {"a SubIFDs entry naming its own directory", {with(GreyImage(), {{330, 4, {0}}})}, 0, 30, 0},
        {"a sub-image naming its parent is read one level deep",
         {with(GreyImage(), {{330, 4, {1}}}), with(reduced, {{330, 4, {0, 1}}})}, 0, 30, 1},
        {"a sub-image that cannot be read leaves the image readable",
         {with(GreyImage(), {{330, 4, {1, 2}}}), with(reduced, {{259, 3, {8}}}), reduced}, 0, 30, 0},
    };
    for (const Case& c : cases) {
        for (bool big : {false, true}) {
            Read read(MakeTiffDirectories(c.directories, big));
            EXPECT_EQ(read.status, c.status) << c.label;
            // Width and count are compared only after a successful read; in the failing cases they
            // are just filled with 0.
            if (c.status == 0) {
                EXPECT_EQ(read.Value(slot::kImageWidth), c.width) << c.label;
                EXPECT_EQ(read.context.subImageCount, c.subImages) << c.label;
                // A sub-image holds the address of the context it was read into, so a context with
                // sub-images must stay where it is.
                for (int i = 0; i < read.context.subImageCount; ++i)
                    EXPECT_EQ(read.context.subImages[i]->parent, &read.context) << c.label;
            }
        }
    }
}

// Image resources: "8BIM", id, padded name, size, padded data.
void AddResource(std::vector<uint32_t>& block, uint16_t id, const std::string& name, const std::vector<uint8_t>& data) {
    for (char ch : std::string("8BIM"))
        block.push_back(static_cast<uint8_t>(ch));
    block.push_back(id >> 8);
    block.push_back(id & 0xFF);
    block.push_back(static_cast<uint32_t>(name.size()));
    for (char ch : name)
        block.push_back(static_cast<uint8_t>(ch));
    // The length byte and the name together take an even number of bytes: an empty name becomes
    // two zeros, "Path 1" with 1 + 6 bytes gets one zero, and "Other" with 1 + 5 gets none.
    if (name.size() % 2 == 0)
        block.push_back(0);
    // The size is written high byte first whatever the order of the file, since the reader gets
    // the block as plain bytes. It leaves out the padding: three data bytes give size 3 and take
    // up four.
    for (int shift = 24; shift >= 0; shift -= 8)
        block.push_back((data.size() >> shift) & 0xFF);
    block.insert(block.end(), data.begin(), data.end());
    if (data.size() % 2)
        block.push_back(0);
}

TEST(TiffReader, ClippingPathAndOtherSpecialTags) {
    std::vector<uint8_t> path(52);
    for (size_t i = 0; i < path.size(); ++i)
        path[i] = static_cast<uint8_t>(i * 3);
    std::vector<uint32_t> block;
    AddResource(block, 1005, "", {1, 2, 3});
    AddResource(block, 2000, "Other", std::vector<uint8_t>(26, 9));
    AddResource(block, 2001, "Path 1", path);
    // A counted string, 6 and then "Path 1". It matches the name of resource 2001, so that one
    // becomes the clipping path and not resource 2000, which comes first.
    const std::vector<uint8_t> name = {6, 'P', 'a', 't', 'h', ' ', '1', 0};
    AddResource(block, 2999, "", name);
    auto fields = GreyImage();
    fields.push_back({290, 3, {3}});  // thousandths
    fields.push_back({291, 3, {1000, 2345, 0}});
    fields.push_back({34377, 7, block});
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    for (bool big : {false, true}) {
        Read read(MakeTiff(fields, big));
        ASSERT_EQ(read.status, 0);
        const TagEntry& clip = read.context.entries[slot::kClippingPath];
        ASSERT_TRUE(clip.present);
        // The count has to be right before the comparison below, which reads that many bytes.
        ASSERT_EQ(clip.count, path.size());
        EXPECT_EQ(std::memcmp(TiffEntryValues(clip), path.data(), path.size()), 0);
        // The unit is brought to hundredths (2) and the curve scaled with it: 2345 thousandths are
        // 234.5 hundredths, rounded to 235, and 1000 become 100.
        EXPECT_EQ(read.Value(slot::kGreyResponseUnit), 2u);
        uint16_t v = 0;
        ASSERT_EQ(TiffGetShortItem(read.context, slot::kGreyResponseCurve, 1, &v), 0);
        EXPECT_EQ(v, 235);
        ASSERT_EQ(TiffGetShortItem(read.context, slot::kGreyResponseCurve, 0, &v), 0);
        EXPECT_EQ(v, 100);
        // The curve has three values, so index 3 is the first one past its end.
        EXPECT_EQ(TiffGetShortItem(read.context, slot::kGreyResponseCurve, 3, &v), kRasterBadValue);
        uint16_t max = 0;
        EXPECT_EQ(TiffMaxShortValue(read.context, slot::kGreyResponseCurve, &max), 0);
        EXPECT_EQ(max, 235);
        uint32_t longMax = 0;
        // A slot of another type and a slot without an entry give different codes, so a caller can
        // tell them apart.
        EXPECT_EQ(TiffMaxLongValue(read.context, slot::kGreyResponseCurve, &longMax), kRasterBadValue);
        EXPECT_EQ(TiffMaxLongValue(read.context, slot::kTileOffsets, &longMax), kTiffSlotAbsent);
    }
    // A resource whose size runs past the block ends the walk: no path.
    std::vector<uint32_t> cut = block;
    // The last 8 values are the data and the 4 before them the size. Changing the second of these
    // turns 0x00000008 into 0x007F0008, far more than the block holds.
    cut[cut.size() - 8 - 3] = 0x7F;  // the size of resource 2999
    // The list was sorted above and 34377 is its highest tag, so the block is the last field.
    fields.back() = {34377, 7, cut};
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    Read broken(MakeTiff(fields, false));
    ASSERT_EQ(broken.status, 0);
    EXPECT_TRUE(broken.context.entries[slot::kClippingPath].present);
    // The slot stays present with no values, so presence alone does not mean that there is a path.
    EXPECT_EQ(broken.context.entries[slot::kClippingPath].count, 0u);
}

TEST(TiffReader, AdditionalSamplesAndTheNextDirectory) {
    auto rgba = GreyImage();
    rgba[2] = {258, 3, {8, 8, 8, 8}};
    rgba[3] = {262, 3, {2}};
    rgba.push_back({277, 3, {4}});
    rgba.push_back({338, 3, {2}});
    std::sort(rgba.begin(), rgba.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    Read alpha(MakeTiff(rgba, false));
    ASSERT_EQ(alpha.status, 0);
    // RGB uses three of the four samples and leaves one additional, whose kind is the value of tag
    // 338.
    EXPECT_EQ(alpha.context.colourSamples, 3);
    EXPECT_EQ(alpha.context.additionalSamples, 1);
    EXPECT_EQ(alpha.context.additionalKind, 2);
    std::erase_if(rgba, [](const Field& f) { return f.tag == 338; });
    // Two kinds for a single additional sample do not match and are refused.
    rgba.push_back({338, 3, {2, 0}});
    EXPECT_EQ(Read(MakeTiff(rgba, false)).status, kTiffExtraSamples);
    rgba.pop_back();
    // Index 2 is still tag 258 after sorting, because the added tags 277 and 338 come behind it.
    rgba[2] = {258, 3, {8}};  // one value for four samples: copied
    std::sort(rgba.begin(), rgba.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    Read copied(MakeTiff(rgba, false));
    ASSERT_EQ(copied.status, 0);
    EXPECT_EQ(copied.context.entries[slot::kBitsPerSample].count, 4u);
    // Without tag 338 the fourth sample has kind 0.
    EXPECT_EQ(copied.context.additionalKind, 0);

    // A next-directory offset past the end of the file still reads.
    auto file = MakeTiff(GreyImage(), false);
    // The offset of the next directory follows the header (8 bytes), the entry count (2) and the
    // entries (12 each): with ten entries it is at 130.
    StoreLE32(&file[8 + 2 + 12 * GreyImage().size()], 0xFFFFFF00u);
    EXPECT_EQ(Read(file).status, 0);
}

TEST(TiffReader, SlotCopies) {
    Read read(MakeTiff(GreyImage(), false));
    ASSERT_EQ(read.status, 0);
    RasterFileContext other;
    RasterFileContextInit(&other);
    // The copy lands in another slot under a new tag, and its value stays 200.
    ASSERT_EQ(TiffCopyEntryAs(&other, slot::kGreyMap, read.context, slot::kStripOffsets, 32771), 0);
    EXPECT_EQ(other.entries[slot::kGreyMap].tag, 32771);
    EXPECT_EQ(TiffFirstValue(other.entries[slot::kGreyMap]), 200u);
    // The source comes first here, the other way round from TiffCopyEntryAs.
    ASSERT_EQ(TiffCopyEntry(read.context, &other, slot::kXResolution), 0);
    EXPECT_FLOAT_EQ(TiffFirstFloat(other.entries[slot::kXResolution], 0), 150.0f);
    // The grey image has no colour map, so there is nothing to copy, and the target slot stays
    // empty and cannot be locked either.
    EXPECT_EQ(TiffCopyEntry(read.context, &other, slot::kColorMap), kRasterBadValue);
    void* values = nullptr;
    EXPECT_EQ(TiffLockEntryValue(&other.entries[slot::kColorMap], &values), kRasterBadValue);
    uint32_t offset = 0;
    EXPECT_EQ(TiffGetLongItem(read.context, slot::kStripOffsets, 0, &offset), 0);
    EXPECT_EQ(offset, 200u);
    // Conversions of a slot on its own.
    const uint32_t big = 70000;
    ASSERT_EQ(TiffSetEntryValue(256, kTiffLong, 1, &big, &other.entries[slot::kImageWidth]), 0);
    ASSERT_EQ(TiffConvertEntry(&other.entries[slot::kImageWidth], kTiffShort), 0);
    EXPECT_EQ(TiffFirstValue(other.entries[slot::kImageWidth]), 65535u);
    const uint32_t half[2] = {5, 2};
    ASSERT_EQ(TiffSetEntryValue(282, kTiffRational, 1, half, &other.entries[slot::kXResolution]), 0);
    ASSERT_EQ(TiffConvertEntry(&other.entries[slot::kXResolution], kTiffShort), 0);
    EXPECT_EQ(TiffFirstValue(other.entries[slot::kXResolution]), 3u);  // 2.5 away from zero
    EXPECT_EQ(TiffConvertEntry(&other.entries[slot::kXResolution], kTiffRational), kRasterBadValue);
    // Values read in pieces equal values read at once.
    const auto file = MakeTiff(GreyImage(), true);
    MemoryIOSource source{file.data(), file.size()};
    std::vector<uint16_t> once(5), pieces(5);
    // Offset 10 is the first directory entry, after the header and the entry count. Read as SHORTs
    // it begins with tag 256 and type 3.
    ASSERT_EQ(TiffReadValues(MemoryIO(&source), 0x4D4D, 10, 5, kTiffShort, once.data()), 0);
    ASSERT_EQ(TiffReadValuesChunked(MemoryIO(&source), 0x4D4D, 10, 5, kTiffShort, pieces.data()), 0);
    EXPECT_EQ(once, pieces);
    // This context is not held by a Read, so it is released by hand.
    RasterFileContextRelease(&other);
}

}  // namespace
}  // namespace iw
