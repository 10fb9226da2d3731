// Image colour maps: grey maps, the grey test, reversal, resampling between
// depths and transfer curves.
#include <gtest/gtest.h>

#include <vector>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/Paint/ImageColorMaps.h"
#include "Core/Geometry/PlaneGeometry.h"

namespace iw {
namespace {

// A raster context with a depth and, when given, a colour map.
struct MapImage {
    RasterFileContext context;
    MapImage(uint16_t bits, const std::vector<uint16_t>& map) {
        RasterFileContextInit(&context);
        TiffSetEntryValue(258, kTiffShort, 1, &bits, &context.entries[slot::kBitsPerSample]);
        if (!map.empty())
            TiffSetEntryValue(320, kTiffShort, static_cast<uint32_t>(map.size()), map.data(),
                              &context.entries[slot::kColorMap]);
    }
    ~MapImage() { RasterFileContextRelease(&context); }
    std::vector<uint16_t> Map() const {
        const TagEntry& e = context.entries[slot::kColorMap];
        std::vector<uint16_t> values(e.present ? e.count : 0);
        TiffGetEntryValue(e, values.data(), values.size() * 2);
        return values;
    }
};

TEST(ImageColorMapsTest, GreyMapsAndTheirTest) {
    Handle handle = nullptr;
    uint16_t* map = nullptr;
    ASSERT_EQ(MakeGreyColorMap(0, 2, &handle, &map), 0);
    EXPECT_EQ(std::vector<uint16_t>(map, map + 6), (std::vector<uint16_t>{65535, 0, 65535, 0, 65535, 0}));
    EXPECT_TRUE(IsGreyColorMap(2, map));
    ReleaseHandleBuffer(handle);

    ASSERT_EQ(MakeGreyColorMap(1, 256, &handle, &map), 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(map[i], i * 257) << i;
        EXPECT_EQ(map[512 + i], i * 257) << i;
    }
    EXPECT_TRUE(IsGreyColorMap(256, map));
    map[512 + 7] ^= 1;  // one blue entry differs
    EXPECT_FALSE(IsGreyColorMap(256, map));
    ReleaseHandleBuffer(handle);

    ASSERT_EQ(MakeGreyColorMap(1, 1, &handle, &map), 0);
    EXPECT_EQ(std::vector<uint16_t>(map, map + 3), (std::vector<uint16_t>{0, 0, 0}));
    ReleaseHandleBuffer(handle);
}

TEST(ImageColorMapsTest, ReverseWords) {
    std::vector<uint16_t> odd{1, 2, 3};
    ReverseWords16(odd.data(), 3);
    EXPECT_EQ(odd, (std::vector<uint16_t>{3, 2, 1}));
    std::vector<uint16_t> even{1, 2, 3, 4, 9};
    ReverseWords16(even.data(), 4);
    EXPECT_EQ(even, (std::vector<uint16_t>{4, 3, 2, 1, 9}));
    ReverseWords16(even.data(), 0);
    EXPECT_EQ(even[0], 4);
}

TEST(ImageColorMapsTest, ResampleOneBitToEight) {
    MapImage source(1, {0, 65535, 0, 65535, 65535, 0});
    MapImage target(8, {});
    ASSERT_EQ(ResampleColorMap(&source.context, &target.context), 0);
    const std::vector<uint16_t> map = target.Map();
    ASSERT_EQ(map.size(), 768u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(map[i], i * 257) << i;
        EXPECT_EQ(map[256 + i], i * 257) << i;
        EXPECT_EQ(map[512 + i], 65535 - i * 257) << i;
    }
    // And back down: the ends stay.
    MapImage down(1, {});
    ASSERT_EQ(ResampleColorMap(&target.context, &down.context), 0);
    EXPECT_EQ(down.Map(), (std::vector<uint16_t>{0, 65535, 0, 65535, 65535, 0}));
    // A source whose map is short or missing, or a depth beyond 15 bits.
    MapImage shortMap(2, {0, 1, 2});
    EXPECT_EQ(ResampleColorMap(&shortMap.context, &down.context), kRasterBadValue);
    MapImage deep(16, {});
    EXPECT_EQ(ResampleColorMap(&source.context, &deep.context), kRasterBadValue);
}

TEST(ImageColorMapsTest, TransferCurves) {
    // A straight curve keeps the values to a thousandth; green and blue
    // follow red.
    MapImage source(1, {0, 32768, 65535, 1, 1, 1, 2, 2, 2});
    MapImage target(1, std::vector<uint16_t>(9, 7));
    const uint16_t straight[2] = {0, 200};
    ASSERT_EQ(ApplyTransferCurve(2, straight, &source.context, &target.context), 0);
    EXPECT_EQ(target.Map(), (std::vector<uint16_t>{0, 32768, 65535, 0, 32768, 65535, 0, 32768, 65535}));
    // An inverting curve of three points.
    const uint16_t invert[3] = {200, 100, 0};
    ASSERT_EQ(ApplyTransferCurve(3, invert, &source.context, &target.context), 0);
    EXPECT_EQ(target.Map()[0], 65535);
    EXPECT_EQ(target.Map()[1], 32768);
    EXPECT_EQ(target.Map()[2], 0);
    // A source map with fewer entries than the destination's is refused and
    // nothing is written.
    MapImage shortSource(1, {5, 5, 5});
    const std::vector<uint16_t> before = target.Map();
    EXPECT_EQ(ApplyTransferCurve(2, straight, &shortSource.context, &target.context), kRasterBadValue);
    EXPECT_EQ(target.Map(), before);
    EXPECT_EQ(ApplyTransferCurve(0, straight, &source.context, &target.context), kRasterBadValue);
}

}  // namespace
}  // namespace iw
