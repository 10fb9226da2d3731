// The preview caches of placed raster images and the drawing of a placed
// image: the reduced copy by display level, the choice between it and the
// full image, the crop of one-bit images, grey transfer tables, clipping
// paths, the grey map and screen written back into the image's file, print
// snapping, far placements and PNG images. Images are written byte by byte
// from the TIFF and PNG layouts (tests/support/ImageFiles.h); drawn pixels
// are compared with what the layouts say the image holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/ImageLib/ThresholdArray.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/UString.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/LensPixelFilters.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"
#include "support/ImageFiles.h"

namespace iw::image_caches_test {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Field;
using test::MakeTiff;

// The file is laid out twice. The first pass, with strip offset 0, only measures it; the strip is
// appended right behind, so that length is its offset, and the second pass writes it in. This
// works because a single four-byte value sits inside its directory entry, so changing it cannot
// change the length.
Bytes TiffWithStrip(std::vector<Field> fields, const Bytes& strip) {
    fields.push_back({273, 4, {0}});
    fields.push_back({279, 4, {static_cast<uint32_t>(strip.size())}});
    // TIFF wants directory entries in ascending tag order, and the callers' extra tags and the two
    // pushed above arrive in any order.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    const size_t size = MakeTiff(fields, false).size();
    for (Field& f : fields)
        if (f.tag == 273)
            f.values = {static_cast<uint32_t>(size)};
    Bytes file = MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

// The caller gives 3 * width * height bytes, rows from the top without padding. Rows per strip
// (278) equals the height, so one strip holds the whole image. No resolution tag is written, and
// the tests below count on such an image measuring one point per pixel.
Bytes RgbTiff(uint32_t width, uint32_t height, const Bytes& rgb) {
    return TiffWithStrip({{256, 4, {width}}, {257, 4, {height}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}},
                          {278, 4, {height}}},
                         rgb);
}

// Photometric 1 (tag 262) makes 0 black and 255 white. Extra fields need not be in order, since
// TiffWithStrip sorts them, but they must not repeat a tag set here.
Bytes GreyTiff(uint32_t width, uint32_t height, const Bytes& grey, std::vector<Field> extra = {}) {
    std::vector<Field> fields = {{256, 4, {width}}, {257, 4, {height}}, {258, 3, {8}}, {262, 3, {1}},
                                 {277, 3, {1}},     {278, 4, {height}}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return TiffWithStrip(fields, grey);
}

// Seeded blocks of colour, 8 x 8 pixels each.
Bytes Blocks(uint32_t width, uint32_t height, uint32_t seed) {
    // The standard fixes the output of mt19937 for a given seed, so the same blocks appear on
    // every platform and a failure can be repeated.
    std::mt19937 random(seed);
    Bytes colours(3 * 64);
    for (uint8_t& c : colours)
        c = static_cast<uint8_t>(random());
    Bytes rgb(size_t{3} * width * height);
    // The palette entry is x / 8 + 5 * (y / 8), modulo 64: pixel (17, 9) takes entry 2 + 5 = 7.
    // Going one block right moves one entry on and one block down moves five, so adjoining blocks
    // use different entries.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[3 * (size_t{y} * width + x) + k] = colours[3 * ((x / 8 + 5 * (y / 8)) % 64) + k];
    return rgb;
}

// The values of a tag of a little-endian TIFF's first directory (SHORT and
// RATIONAL as numerator / denominator doubles); empty without the tag.
std::vector<double> TagValues(const Bytes& file, uint16_t tag) {
    std::vector<double> values;
    if (file.size() < 8)
        return values;
    // Bytes 4 to 7 of the header hold the directory's offset. The directory is a two-byte count
    // followed by entries of 12 bytes: tag, type, count, then the value or its offset.
    const uint32_t ifd = LoadLE32(&file[4]);
    const uint16_t count = LoadLE16(&file[ifd]);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = &file[ifd + 2 + 12 * size_t{i}];
        if (LoadLE16(e) != tag)
            continue;
        const uint16_t type = LoadLE16(e + 2);
        const uint32_t n = LoadLE32(e + 4);
        // The width in bytes of one value: 2 for SHORT, 8 for RATIONAL, and 4 for everything else.
        // Byte-wide types such as 7 are not covered, so ask only for tags holding SHORT, LONG,
        // FLOAT or RATIONAL.
        const size_t size = type == 3 ? 2 : type == 5 ? 8 : 4;
        // Values that fit in four bytes stand in the entry itself, longer ones elsewhere in the
        // file. One SHORT is read at e + 8, while sixteen of them (32 bytes) or a single RATIONAL
        // (8 bytes) are reached through the offset stored there.
        const uint8_t* v = n * size <= 4 ? e + 8 : &file[LoadLE32(e + 8)];
        for (uint32_t k = 0; k < n; ++k) {
            if (type == 3)
                values.push_back(LoadLE16(v + 2 * k));
            else if (type == 5)
                values.push_back(double(LoadLE32(v + 8 * k)) / LoadLE32(v + 8 * k + 4));
            else if (type == 11)
                values.push_back(LoadLEFloat(v + 4 * k));
            else
                values.push_back(LoadLE32(v + 4 * k));
        }
    }
    return values;
}

// Reads the image's data back whole, so that a test can look for what a drawing wrote into it.
// Take the copy after the drawing, as it does not follow later changes.
Bytes EmbeddedBytes(ImageImport* image) {
    Bytes out(static_cast<size_t>(BlobByteCount(image->GetData())));
    BlobReadBytes(image->GetData(), 0, static_cast<int32_t>(out.size()), out.data());
    return out;
}

class ImageCachesTest : public ::testing::Test {
protected:
    // The runtime is reset before anything else, so that no object or preference of an earlier
    // test is carried in. The port comes next, and the preferences are set to the values the tests
    // take as their starting point: display level 3 and previews on.
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        SetPrefByName("ImageDisplayResolution", "3");
        SetPrefByName("SmartImagePreview", "Yes");
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
    }
    void TearDown() override {
        // Some tests leave the display level at another value, so it is put back before the
        // shutdown.
        SetPrefByName("ImageDisplayResolution", "3");
        // The fixture's members are destroyed only after TearDown has returned. The colour is
        // therefore let go by hand here, while the runtime it was made in still stands; objects
        // local to a test body are already gone by now.
        black = nullptr;
        PortShutdown();
        Runtime::Get().Reset();
    }

    // Builds an image the way the tests need it: attributes, then the file's bytes as its data,
    // then PurgeData so that the next use reads these bytes. The bytes may be TIFF or PNG, as the
    // reader is chosen from the content. The caller owns the result.
    OPtr<ImageImport> Embedded(const Bytes& bytes) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        image->SetData(data.get());
        image->PurgeData(true);
        return image;
    }
    // The cache belongs to the image: callers do not release it and must not use it after the
    // image is gone. The cast gives null for a preview of another kind, so tests check the result
    // where that would be the failure of interest.
    static TIFFCache* TiffCacheOf(ImageImport* image) { return ObjectCast<TIFFCache>(image->GetPreview(false)); }

    // The image drawn on white: box in points, scale pixels a point.
    static plat::Bitmap Screen(Object* element, const FixedRect& box, double scale) {
        // Rounded, not cut off, because a fixed-point box can come out a little short of a whole
        // number: 9.9999 points at scale 8 are 79.999 pixels, which should make 80 and not 79.
        const auto w = static_cast<int32_t>(std::lround(FixedToDouble(box.x1 - box.x0) * scale));
        const auto h = static_cast<int32_t>(std::lround(FixedToDouble(box.y1 - box.y0) * scale));
        return DrawElementsToBitmap(element, box, DoubleToFixed(scale), w, h);
    }
    // Counts every pixel that is not exactly white, so the faintest tint counts too. A result of 0
    // means nothing visible was drawn, and width times height means the drawing covered the whole
    // bitmap.
    static int NonWhite(const plat::Bitmap& b) {
        int n = 0;
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x)
                n += b.pixel(x, y) != plat::rgb(255, 255, 255);
        return n;
    }

    // The colour handed to InitAttrs for the images of a test. One object serves all images of the
    // test.
    OPtr<Color6> black;
};

TEST(PreviewBudget, ShrinksBelowHalfTheFullImage) {
    struct Case {
        int32_t level;
        uint64_t full;
        uint32_t budget;
    };
    // Each row gives level, size of the full image and expected budget in bytes. A budget is cut
    // to a quarter until twice its size is below the full image. With level 1 and 300 KB, 256 KB
    // doubled is 512 KB, too much, while 64 KB doubled is 128 KB and fits.
    const Case cases[] = {
        {3, 20u << 20, 4u << 20},  // 8 MB is below 20 MB: 4 MB stays
        {3, 3u << 20, 1u << 20},   // 8 MB is not below 3 MB, 2 MB is
        {2, 20u << 20, 1u << 20},  {1, 20u << 20, 256u << 10}, {1, 300u << 10, 64u << 10},
        {4, 20u << 20, 8388607},   // the largest budget, divided by 4 four times
        {0, 20u << 20, 8388607},   {3, 0, 0},  // nothing to measure against
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewBudget(c.level, c.full), c.budget) << c.level << " " << c.full;
    // Every budget leaves the preview below half of the image.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200; ++i) {
        // Sizes run from 1 byte to 16 GB. The + 1 keeps 0 out, since its budget is 0 and the
        // strict comparison below, 0 < 0, would fail. At a size of 1 only a budget of 0 passes.
        const uint64_t full = random() % (uint64_t{1} << 34) + 1;
        const int32_t level = static_cast<int32_t>(random() % 5);
        EXPECT_LT(2 * uint64_t{PreviewBudget(level, full)}, full);
    }
}

// A 1200 x 1000 RGB image (3.6 MB): level 3 keeps a 1 MB preview (every
// second pixel), level 1 a 256 KB one (every fourth), changed at the next
// drawing; level 4 draws the full image at every zoom.
TEST_F(ImageCachesTest, ThePreviewFollowsTheDisplayResolution) {
    // The image takes 3,600,000 bytes. Every second pixel gives 600 x 500 x 3 = 900,000 bytes,
    // within 1 MB. For level 1 that is far above 256 KB, and so is every third pixel (about
    // 400,000), while every fourth gives 300 x 250 x 3 = 225,000.
    const Bytes rgb = Blocks(1200, 1000, 3);
    OPtr<ImageImport> image = Embedded(RgbTiff(1200, 1000, rgb));
    TIFFCache* cache = TiffCacheOf(image.get());
    ASSERT_NE(cache, nullptr);
    // The preview is brought up to date first, as the level, size and byte count read below
    // describe the preview last built.
    ASSERT_TRUE(cache->EnsureCurrent());
    EXPECT_EQ(cache->GetPreviewLevel(), 3);
    EXPECT_EQ(cache->GetPreviewInfo().width, 600u);
    EXPECT_EQ(cache->GetPreviewInfo().height, 500u);
    EXPECT_LE(cache->GetPreviewBytes(), size_t{1} << 20);
    EXPECT_NEAR(FixedToDouble(cache->GetPreviewInfo().dpiX), 36.0, 0.01) << "the same area at half the pixels";

    // Page coordinates grow upwards, so the image's top left 10 x 10 pixels lie between y 990 and
    // 1000, while row 0 of the drawn bitmap is the top. That is why the loop below can compare
    // with the first rows of rgb directly.
    const FixedRect corner{0, DoubleToFixed(990), DoubleToFixed(10), DoubleToFixed(1000)};
    plat::Bitmap shown = Screen(image.get(), corner, 1.0);
    EXPECT_TRUE(cache->LastDrewPreview()) << "at 100 % a preview pixel covers two device pixels";
    shown = Screen(image.get(), corner, 8.0);
    EXPECT_FALSE(cache->LastDrewPreview()) << "at 800 % the full image";
    // The full image's pixels, one image pixel a block of 8 x 8.
    for (int32_t y = 4; y < 80; y += 8)
        for (int32_t x = 4; x < 80; x += 8) {
            // The loops start at 4 and step by 8, so each sample lies in the middle of its block,
            // clear of rounding at the edges: device pixel (12, 4) belongs to image pixel (1, 0).
            const uint8_t* p = &rgb[3 * (size_t(y / 8) * 1200 + size_t(x / 8))];
            ASSERT_EQ(shown.pixel(x, y), plat::rgb(p[0], p[1], p[2])) << x << "," << y;
        }

    SetPrefByName("ImageDisplayResolution", "1");
    EXPECT_EQ(cache->GetPreviewLevel(), 3) << "rebuilt only when used";
    Screen(image.get(), corner, 1.0);
    EXPECT_EQ(cache->GetPreviewLevel(), 1);
    EXPECT_EQ(cache->GetPreviewInfo().width, 300u);
    EXPECT_LE(cache->GetPreviewBytes(), size_t{256} << 10);

    SetPrefByName("ImageDisplayResolution", "4");
    // At 0.25 one device pixel covers four image pixels each way, a case where lower levels would
    // use the reduced copy; level 4 must not do so even there.
    for (double zoom : {0.25, 1.0, 8.0}) {
        Screen(image.get(), corner, zoom);
        EXPECT_FALSE(cache->LastDrewPreview()) << zoom;
    }
}

// A one-bit image's conversion finds the box of its black pixels, which
// becomes the element's crop; without black, the top-left 8 x 8.
TEST_F(ImageCachesTest, AOneBitImageIsCroppedToItsBlackPixels) {
    // The width is a multiple of 8, so a row fills exactly 8 bytes and needs no padding bits. Keep
    // it so if the size is changed, or the byte index below no longer matches the TIFF's rows.
    const uint32_t w = 64, h = 48, rowBytes = w / 8;
    struct Case {
        const char* what;
        // Right and bottom are exclusive: columns 50 to 57 and rows 3 to 9 make the visible part 8
        // wide and 7 high, with its corner at (50, 3). The expected sizes are listed as full width
        // and height, visible width and height, left, top.
        uint32_t left, top, right, bottom;  // the black pixels; empty: none
        CacheImageSize expected;
    };
    const Case cases[] = {
        {"one corner", 50, 3, 58, 10, {64, 48, 8, 7, 50, 3}},
        {"bottom right pixel", 63, 47, 64, 48, {64, 48, 1, 1, 63, 47}},
        {"no black", 0, 0, 0, 0, {64, 48, 8, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes bits(size_t{rowBytes} * h, 0);  // white is zero
        for (uint32_t y = c.top; y < c.bottom; ++y)
            for (uint32_t x = c.left; x < c.right; ++x)
                bits[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        OPtr<ImageImport> image = Embedded(TiffWithStrip(
            {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {1}}, {262, 3, {0}}, {277, 3, {1}}, {278, 4, {h}}}, bits));
        TIFFCache* cache = TiffCacheOf(image.get());
        ASSERT_NE(cache, nullptr) << c.what;
        // Asking the cache for the size runs the conversion that finds the black box. The
        // element's own crop is compared further down to show that the result was passed on to it.
        CacheImageSize size;
        ASSERT_TRUE(cache->GetImageSize(&size)) << c.what;
        EXPECT_EQ(size.width, c.expected.width) << c.what;
        EXPECT_EQ(size.visibleWidth, c.expected.visibleWidth) << c.what;
        EXPECT_EQ(size.visibleHeight, c.expected.visibleHeight) << c.what;
        EXPECT_EQ(size.left, c.expected.left) << c.what;
        EXPECT_EQ(size.top, c.expected.top) << c.what;
        EXPECT_EQ(image->GetCrop().cropWidth, c.expected.visibleWidth) << c.what << ": the element's crop";
        // The image without black is left out, since its 8 x 8 crop has nothing to show. For the
        // others the bounds are those of the cropped part, so a single white pixel would mean that
        // the crop or its placement is off.
        if (c.right > c.left) {
            // Drawn, the visible part is all black.
            const FixedRect bounds = image->GetBounds();
            const plat::Bitmap shown = Screen(image.get(), bounds, 1.0);
            EXPECT_EQ(NonWhite(shown), shown.width() * shown.height()) << c.what;
        }
    }
}

TEST(GreyTransferTable, StepsOrInterpolation) {
    // Packs the values as a grey map is stored: big-endian 16-bit numbers from 0 to 200, where 200
    // becomes 255 in the table. The calls below pass the pointer of a temporary, which lives until
    // the call has filled the table.
    auto greyMap = [](std::vector<uint16_t> values) {
        OPtr<Data> data(NewData(static_cast<int32_t>(2 * values.size())));
        Bytes be(2 * values.size());
        for (size_t i = 0; i < values.size(); ++i)
            StoreBE16(&be[2 * i], values[i]);
        data->WriteBytes(0, static_cast<int32_t>(be.size()), be.data());
        return data;
    };
    uint8_t table[256];
    EXPECT_FALSE(TransferTableFromGreyMap(nullptr, table));
    // Two values: halves.
    ASSERT_TRUE(TransferTableFromGreyMap(greyMap({200, 0}).get(), table));
    // Entries 0 to 127 take the first value and 128 to 255 the second, so 127 and 128 are the two
    // sides of the step. Interpolation would give middle values there.
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[127], 255);
    EXPECT_EQ(table[128], 0);
    // Four runs of sixteen values: steps of sixteen entries.
    const std::vector<uint16_t> fourRuns = {0, 0, 0, 0, 50, 50, 50, 50, 100, 100, 100, 100, 200, 200, 200, 200};
    // The two lists of this test stand on either side of the limit: four runs of equal values
    // count as simple and are drawn as steps, five do not and are interpolated.
    EXPECT_TRUE(IsSimpleGreyCurve(fourRuns.data(), 16));
    ASSERT_TRUE(TransferTableFromGreyMap(greyMap(fourRuns).get(), table));
    // The high four bits of the index choose the map value. For i = 70 that is value 4, which is
    // 50, and 50 * 255 / 200 gives 63 after integer division; the comparison is exact.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], fourRuns[size_t(i >> 4)] * 255 / 200) << i;
    // Five runs: interpolated over the 256 entries.
    const std::vector<uint16_t> fiveRuns = {0, 0, 0, 20, 20, 20, 80, 80, 80, 120, 120, 120, 200, 200, 200, 200};
    EXPECT_FALSE(IsSimpleGreyCurve(fiveRuns.data(), 16));
    ASSERT_TRUE(TransferTableFromGreyMap(greyMap(fiveRuns).get(), table));
    for (int i = 0; i < 256; ++i) {
        // The 256 entries span the 15 gaps between the 16 values. For i = 45 the position is
        // 2.647, between 0 and 20, which gives 12.94 and, scaled by 255 / 200, 16.5. The tolerance
        // of just over 1 leaves room for either rounding.
        const double at = i * 15.0 / 255.0;
        // At i = 255 the position is 15, the last value. Holding k at 14 keeps k + 1 inside the
        // list, and the fraction of 1 then yields that last value.
        const auto k = std::min<size_t>(static_cast<size_t>(at), 14);
        const double v = fiveRuns[k] + (fiveRuns[k + 1] - fiveRuns[k]) * (at - double(k));
        ASSERT_NEAR(table[i], v * 255 / 200, 1.01) << i;
    }
}

// A path resource (Photoshop's 26-byte records) of one square subpath from
// a quarter to three quarters of the image.
Bytes ClippingPathBlock() {
    // Selector 0 announces a closed subpath, and the number after it says how many knot records
    // follow. It must stay equal to the number of corners below, or a reader would take the wrong
    // records for the subpath.
    Bytes records(26, 0);  // the subpath's length record
    StoreBE16(records.data(), 0);
    StoreBE16(records.data() + 2, 4);
    const double corners[4][2] = {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}};  // (vertical, horizontal)
    for (const auto& c : corners) {
        Bytes knot(26, 0);
        StoreBE16(knot.data(), 1);
        // A knot holds three points, the two control points and the anchor between them. Giving
        // all three the same place makes the sides straight. With the two-byte selector they fill
        // the record: 2 + 3 * 8 = 26 bytes.
        for (int p = 0; p < 3; ++p) {
            // Coordinates are fractions of the image in fixed point with 24 fraction bits, the
            // vertical one first: 0.25 is stored as 4194304.
            StoreBE32(knot.data() + 2 + 8 * p, static_cast<uint32_t>(c[0] * (1 << 24)));
            StoreBE32(knot.data() + 6 + 8 * p, static_cast<uint32_t>(c[1] * (1 << 24)));
        }
        records.insert(records.end(), knot.begin(), knot.end());
    }
    // One image resource: signature, id, name with a length byte, size, data. The name part and
    // the data are each padded to an even length. An empty name is thus a length byte of 0 and one
    // padding byte.
    auto resource = [](uint16_t id, const std::string& name, const Bytes& data) {
        Bytes r = {'8', 'B', 'I', 'M', 0, 0};
        StoreBE16(&r[4], id);
        r.push_back(static_cast<uint8_t>(name.size()));
        r.insert(r.end(), name.begin(), name.end());
        if (r.size() % 2)
            r.push_back(0);
        const size_t at = r.size();
        r.resize(at + 4);
        // The size field counts the data without its padding byte. Storing the padded length would
        // hand the reader one byte too many whenever the length is odd.
        StoreBE32(&r[at], static_cast<uint32_t>(data.size()));
        r.insert(r.end(), data.begin(), data.end());
        if (r.size() % 2)
            r.push_back(0);
        return r;
    };
    const std::string name = "Outline";
    // Resource 2999 does not hold the path but the name of the one to clip with. Path resource
    // 2000 must therefore carry the very same name, and both are built from one string.
    Bytes nameData = {static_cast<uint8_t>(name.size())};
    nameData.insert(nameData.end(), name.begin(), name.end());
    nameData.push_back(0);
    nameData.push_back(0);  // flatness
    Bytes block = resource(2999, "", nameData);
    const Bytes path = resource(2000, name, records);
    block.insert(block.end(), path.begin(), path.end());
    return block;
}

TEST_F(ImageCachesTest, AClippingPathClipsTheDrawing) {
    const Bytes grey(40 * 40, 0);  // all black
    const Bytes block = ClippingPathBlock();
    // Tag 34377 holds the resource block as bytes (type 7), one byte in each field value. Apart
    // from this tag the two images are identical, so differences in the drawing come from the
    // path.
    OPtr<ImageImport> clipped =
        Embedded(GreyTiff(40, 40, grey, {{34377, 7, std::vector<uint32_t>(block.begin(), block.end())}}));
    OPtr<ImageImport> plain = Embedded(GreyTiff(40, 40, grey));
    EXPECT_EQ(TiffCacheOf(plain.get())->GetClipPath(), nullptr) << "no path resource";

    // Unlike the cache, the path is handed over to the caller, who gives it back with ReleaseObj
    // below once the element is no longer needed.
    Object* path = TiffCacheOf(clipped.get())->GetClipPath();
    ASSERT_NE(path, nullptr);
    auto* element = ObjectCast<Element>(path);
    ASSERT_NE(element, nullptr);
    FixedRect box{};
    element->GetBBox(0, &box);
    // Forty pixels measure forty points here, so a quarter and three quarters of the image are 10
    // and 30 points. The square is symmetric, so the same numbers hold for both directions.
    EXPECT_NEAR(FixedToDouble(box.x0), 10, 0.01);
    EXPECT_NEAR(FixedToDouble(box.x1), 30, 0.01);
    EXPECT_NEAR(FixedToDouble(box.y0), 10, 0.01);
    EXPECT_NEAR(FixedToDouble(box.y1), 30, 0.01);
    ReleaseObj(path);

    const FixedRect area{0, 0, DoubleToFixed(40), DoubleToFixed(40)};
    const plat::Bitmap all = Screen(plain.get(), area, 2.0);
    EXPECT_EQ(NonWhite(all), 80 * 80);
    const plat::Bitmap shown = Screen(clipped.get(), area, 2.0);
    for (int32_t y = 0; y < 80; ++y) {
        for (int32_t x = 0; x < 80; ++x) {
            const bool inside = x >= 20 && x < 60 && y >= 20 && y < 60;
            // At two device pixels a point the square covers 20 to 59. The pixel on either side of
            // each edge line is not compared, because whether it is painted depends on how the
            // clip is rounded.
            const bool edge = x == 19 || x == 20 || x == 59 || x == 60 || y == 19 || y == 20 || y == 59 || y == 60;
            if (!edge) {
                ASSERT_EQ(shown.pixel(x, y) != plat::rgb(255, 255, 255), inside) << x << "," << y;
            }
        }
    }
}

// Drawing a grey image writes its grey map (16 entries, linear without a
// grey map object) and screen into the image's file where the file holds
// the tags; a one-bit image gets two entries.
TEST_F(ImageCachesTest, DrawingStoresTheGreyMapAndScreenInTheImage) {
    // Sixteen entries is the largest count asked for here, and the same buffer serves the
    // two-entry map of a one-bit image. The function returns how many entries it filled.
    uint16_t map[16];
    ASSERT_EQ(PlacedGreyMap(nullptr, 1, map), 2u);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 200);
    ASSERT_EQ(PlacedGreyMap(nullptr, 8, map), 16u);
    for (uint16_t i = 0; i < 16; ++i)
        EXPECT_EQ(map[i], i * 200 / 15);
    // These two values pin integer division: 200 / 15 is 13.33 and 400 / 15 is 26.67, and the
    // second becomes 26, not 27.
    EXPECT_EQ(map[1], 13);
    EXPECT_EQ(map[2], 26);

    const Bytes grey(16 * 8, 128);
    // The tags are present from the start but hold other values (7, 1 and 9), so the values found
    // after drawing can only have been written by it.
    OPtr<ImageImport> image = Embedded(GreyTiff(16, 8, grey,
                                                {{32771, 3, std::vector<uint32_t>(16, 7)},
                                                 {32772, 5, {1, 1}},
                                                 {32773, 5, {1, 1}},
                                                 {32774, 3, {9}},
                                                 {32775, 3, {9}}}));
    OPtr<Halftone> screen(NewHalftone(HalftoneScreenName(2), DoubleToFixed(45), 60));
    image->SetAttr(PropKey(Key::kHalftone), screen.get());
    TIFFCache* cache = TiffCacheOf(image.get());
    ASSERT_NE(cache, nullptr);
    // The attribute was set directly on the element, so the cache is told of the change by hand.
    // This has to happen before the drawing, which is the step that writes the tags.
    cache->OfferAttrChange(PropKey(Key::kHalftone));
    Screen(image.get(), image->GetBounds(), 1.0);
    const Bytes after = EmbeddedBytes(image.get());
    const std::vector<double> written = TagValues(after, 32771);
    ASSERT_EQ(written.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(written[i], double(i * 200 / 15)) << i;
    ASSERT_EQ(TagValues(after, 32772).size(), 1u);
    EXPECT_NEAR(TagValues(after, 32772)[0], 315, 0.001) << "360 minus the angle";
    EXPECT_NEAR(TagValues(after, 32773)[0], 60, 0.001);
    EXPECT_EQ(TagValues(after, 32774), std::vector<double>{2}) << "a line screen";
    EXPECT_EQ(TagValues(after, 32775), std::vector<double>{2}) << "not the default screen";

    // Without a screen the angle is 32767, which no real angle can be, and the frequency is 0, so
    // a reader can tell this from a screen at angle 0.
    const PlacedScreen none = PlacedScreenOf(nullptr, 8, false);
    EXPECT_EQ(none.angle, 32767.0f);
    EXPECT_EQ(none.frequency, 0.0f);
    EXPECT_EQ(none.spotKind, 1);
    EXPECT_EQ(none.mode, 3);
    // The same screen gives mode 1 for a one-bit image, and for an 8-bit image when the last
    // argument is true.
    EXPECT_EQ(PlacedScreenOf(screen.get(), 1, false).mode, 1);
    EXPECT_EQ(PlacedScreenOf(screen.get(), 8, true).mode, 1);
}

// The grey map shows when the image is drawn: a negative map turns a grey
// ramp around, for an embedded image and for a linked file alike, and
// taking the map away gives the plain ramp back.
TEST_F(ImageCachesTest, TheGreyMapShowsInTheDrawing) {
    // Each row climbs from 0 to 255 in sixteen steps of 17. Columns 1 and 14, compared below, hold
    // 17 and 238, which add up to 255, so turning the ramp around swaps them.
    Bytes ramp(16 * 4);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>((i % 16) * 17);
    const Bytes file = GreyTiff(16, 4, ramp);
    const auto path = std::filesystem::temp_directory_path() / "iw_greymap_linked.tif";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before the linked image reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    OPtr<ImageImport> linked(NewImageImport());
    linked->InitAttrs(black.get(), nullptr, false);
    OPtr<FileDescriptor> desc(NewFileDescriptor());
    OPtr<UString> text(NewUString(path.string().c_str()));
    desc->SetPath(text.get());
    FileDescriptor* slot = desc.get();
    linked->GetSetFileDesc(&slot, false);
    // The flag is added to those already set. PurgeData comes after both the path and the flag, so
    // the next use finds the image described as linked and reads the file.
    linked->SetImportFlags(linked->GetImportFlags() | kImportLinked);
    linked->PurgeData(true);
    OPtr<ImageImport> embedded = Embedded(file);
    for (ImageImport* image : {embedded.get(), linked.get()}) {
        const FixedRect box = image->GetBounds();
        const plat::Bitmap before = Screen(image, box, 1.0);
        ASSERT_EQ(before.width(), 16);
        // The pixels are grey, so the lowest byte stands for all three channels. The first drawing
        // is the reference for the two later ones, which avoids assuming exact device values.
        const uint32_t darkBefore = before.pixel(1, 2) & 0xFF, lightBefore = before.pixel(14, 2) & 0xFF;
        EXPECT_LT(darkBefore, lightBefore);
        // Entry i is 200 less the rounded value of 200 * i / 15. Entry 0 is 200, entry 1 is 200 -
        // 207 / 15 = 187 and entry 15 is 0, the linear map read backwards.
        std::vector<uint8_t> negative(32);
        for (int i = 0; i < 16; ++i)
            StoreBE16(negative.data() + 2 * i, static_cast<uint16_t>(200 - (200 * i + 7) / 15));
        OPtr<Data> map(NewData(32));
        map->WriteBytes(0, 32, negative.data());
        image->SetAttr(PropKey(Key::kLightControl), map.get());
        // SetAttr stores the map and AttrChanged announces it, in this order, so that whoever
        // reacts to the change finds the new value. Removing the map below follows the same two
        // steps.
        image->AttrChanged(PropKey(Key::kLightControl), nullptr);
        const plat::Bitmap after = Screen(image, box, 1.0);
        EXPECT_NEAR(int(after.pixel(1, 2) & 0xFF), int(lightBefore), 24) << "dark end drawn light";
        EXPECT_NEAR(int(after.pixel(14, 2) & 0xFF), int(darkBefore), 24) << "light end drawn dark";
        image->SetAttr(PropKey(Key::kLightControl), nullptr);
        image->AttrChanged(PropKey(Key::kLightControl), nullptr);
        const plat::Bitmap back = Screen(image, box, 1.0);
        EXPECT_NEAR(int(back.pixel(1, 2) & 0xFF), int(darkBefore), 24) << "the ramp again";
        EXPECT_NEAR(int(back.pixel(14, 2) & 0xFF), int(lightBefore), 24) << "the ramp again";
    }
    std::filesystem::remove(path);
}

// A grey image with a halftone screen drawn on a one-bit device is
// thresholded against the screen's tile: its white share follows the
// grey, and the pattern repeats with the tile's period (S columns, and g
// rows on with the tile's row shift), where error diffusion, which the same
// image without a screen gets, does not repeat.
TEST_F(ImageCachesTest, AScreenedGreyImageIsHalftonedOnAOneBitDevice) {
    constexpr uint32_t side = 64;
    const Bytes grey(side * side, 96);
    const std::vector<Field> slots = {{32772, 5, {1, 1}}, {32773, 5, {1, 1}}, {32774, 3, {9}}, {32775, 3, {9}}};
    // Drawn at 300 dots an inch, the 64 points become 266.67 and so 267 pixels each way, enough
    // for the screen's tile to repeat many times.
    constexpr double dpi = 300, scale = dpi / 72;
    // Draws the image on a one-bit canvas and returns its pixels as rows of 0 and 1, where 1 is
    // white. The canvas is first filled with white, so only what the image paints can turn dark.
    auto draw = [&](ImageImport* image) {
        const FixedRect box = image->GetBounds();
        const auto w = static_cast<int32_t>(std::lround(FixedToDouble(box.x1 - box.x0) * scale));
        const auto h = static_cast<int32_t>(std::lround(FixedToDouble(box.y1 - box.y0) * scale));
        OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{box.x0, box.y0},
                                                        FixedPoint{DoubleToFixed(scale), DoubleToFixed(scale)},
                                                        FixedRect{0, 0, w * kFixedOne, h * kFixedOne}, 1));
        // The current port is saved before the canvas is put in and restored after the drawing,
        // before the canvas goes out of scope; otherwise the port would keep a canvas that no
        // longer exists. The pixels can be read after PortPop because the canvas is still alive
        // then.
        PortPush();
        PortSetCanvas(canvas.get());
        PortForceFocus();
        if (plat::DC* dc = canvas->GetHDC())
            dc->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        DrawInfo info;
        info.boundsFilter = box;
        image->Draw(info);
        PortPop();
        std::vector<std::vector<int>> bits(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
        plat::DC* dc = canvas->GetHDC();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bits[size_t(y)][size_t(x)] = (dc->getPixel({x, y}) & 0xFFFFFF) != 0;
        return bits;
    };
    OPtr<ImageImport> screened = Embedded(GreyTiff(side, side, grey, slots));
    OPtr<Halftone> screen(NewHalftone(HalftoneScreenName(1), DoubleToFixed(45), 60));
    screened->SetAttr(PropKey(Key::kHalftone), screen.get());
    screened->AttrChanged(PropKey(Key::kHalftone), nullptr);
    const auto halftoned = draw(screened.get());
    ASSERT_GT(halftoned.size(), 100u);

    ThresholdCache tile;
    // The expected tile is computed separately for the device's 300 dots an inch and the image's
    // own screen. The angle is given as 360 - 45 = 315, the same turn that is written into the
    // image's file.
    ThresholdRequest request;
    request.resolution = 300;
    request.angle = static_cast<int16_t>(std::lround(360.0 - 45));
    request.frequency = 60;
    ASSERT_EQ(ComputeThresholdArray(request, &tile), 0);
    const int32_t S = tile.width, g = tile.height, shift = tile.rowShift;
    const int32_t h = static_cast<int32_t>(halftoned.size()), w = static_cast<int32_t>(halftoned[0].size());
    auto whiteShare = [](const std::vector<std::vector<int>>& b) {
        double on = 0, all = 0;
        for (const auto& row : b)
            for (int v : row)
                on += v, all += 1;
        return on / all;
    };
    // Grey 96 should leave 96 / 255, about 38 percent, of the pixels white. The same share is
    // asked of the diffused image, so the two differ in pattern and not in lightness.
    EXPECT_NEAR(whiteShare(halftoned), 96.0 / 255, 0.08);
    // A pixel counts as repeating only if it equals both the one a tile width to its right and the
    // one g rows down, moved by the row shift. The bounds keep two pixels off the border, and the
    // left margin of S leaves room for a negative shift.
    int repeats = 0, compared = 0;
    for (int32_t y = 2; y + g < h - 2; ++y)
        for (int32_t x = S + 2; x + S + std::abs(shift) < w - 2; ++x) {
            ++compared;
            repeats += halftoned[size_t(y)][size_t(x)] == halftoned[size_t(y)][size_t(x + S)] &&
                       halftoned[size_t(y)][size_t(x)] == halftoned[size_t(y + g)][size_t(x + shift)];
        }
    ASSERT_GT(compared, 1000);
    EXPECT_GT(repeats, compared * 97 / 100) << "S " << S << " g " << g << " shift " << shift;

    // The file is the same, screen tags included; only the halftone attribute is missing. That
    // makes the attribute alone the cause of the different pattern.
    OPtr<ImageImport> plain = Embedded(GreyTiff(side, side, grey, slots));
    const auto diffused = draw(plain.get());
    EXPECT_NEAR(whiteShare(diffused), 96.0 / 255, 0.08);
    int same = 0;
    for (int32_t y = 2; y + g < h - 2; ++y)
        for (int32_t x = S + 2; x + S + std::abs(shift) < w - 2; ++x)
            same += diffused[size_t(y)][size_t(x)] == diffused[size_t(y)][size_t(x + S)] &&
                    diffused[size_t(y)][size_t(x)] == diffused[size_t(y + g)][size_t(x + shift)];
    // The loops above have the same bounds as the first pair, so the count in compared holds for
    // this image as well. If one pair is changed, the other must follow.
    EXPECT_LT(same, compared * 90 / 100) << "diffusion does not follow the tile";
}

// A copy of an image that could not be read (its file missing) reads its
// own content when it is given some, as embedding a found file does.
TEST_F(ImageCachesTest, ACopyOfAnUnreadableImageReadsItsNewContent) {
    const Bytes rgb = Blocks(16, 16, 2);
    OPtr<ImageImport> empty(NewImageImport());
    empty->InitAttrs(black.get(), nullptr, false);
    // Asking for the preview before cloning matters: the cache has then already found that there
    // is no content, and the copy is made from an image in that state.
    ASSERT_NE(TiffCacheOf(empty.get()), nullptr);
    EXPECT_FALSE(TiffCacheOf(empty.get())->HasContent());
    OPtr<ImageImport> copy(static_cast<ImageImport*>(empty->Clone()));
    const Bytes tiff = RgbTiff(16, 16, rgb);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(tiff.size()), tiff.data());
    copy->SetData(data.get());
    // The copy must forget the failed reading here; otherwise it would go on as an image without
    // content although it now has data.
    copy->PurgeData(false);
    const plat::Bitmap shown = Screen(copy.get(), FixedRect{0, 0, DoubleToFixed(16), DoubleToFixed(16)}, 1.0);
    EXPECT_EQ(shown.pixel(4, 4), plat::rgb(rgb[3 * (4 * 16 + 4)], rgb[3 * (4 * 16 + 4) + 1], rgb[3 * (4 * 16 + 4) + 2]));
}

// Row access for plug-ins: a 4-bit palette TIFF's rows come expanded to
// RGB through its colour map; the grey map stored in a file is read back
// as a Data of big-endian values.
TEST_F(ImageCachesTest, RowsAndTheStoredGreyMapAreReadBack) {
    const uint32_t w = 6, h = 3;
    // A TIFF colour map holds all reds, then all greens, then all blues, as 16-bit values. The
    // rows keep the high byte: index 3 has red 12288, green 49152 and blue 0, and comes out as 48,
    // 192, 0.
    std::vector<uint32_t> map(3 * 16);
    for (uint32_t i = 0; i < 16; ++i) {
        map[i] = i * 4096;               // red
        map[16 + i] = (15 - i) * 4096;   // green
        map[32 + i] = (i % 3) * 30000;   // blue
    }
    // Two pixels share a byte, the left one in the high four bits. Six pixels fill three bytes, so
    // with this even width no row needs padding.
    Bytes indices;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; x += 2)
            indices.push_back(uint8_t(((x + 3 * y) % 16) << 4 | ((x + 1 + 3 * y) % 16)));
    OPtr<ImageImport> image = Embedded(TiffWithStrip(
        {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {4}}, {262, 3, {3}}, {277, 3, {1}}, {278, 4, {h}}, {320, 3, map}},
        indices));
    TIFFCache* cache = TiffCacheOf(image.get());
    ASSERT_NE(cache, nullptr);
    RasterImageInfo info{};
    ASSERT_TRUE(cache->GetImageInfo(&info));
    // The information describes the rows as they are handed out and not as the file stores them:
    // three samples of 8 bits, 18 bytes a row, although a stored row has 3 bytes. Buffers for
    // ReadRow must be sized from these values.
    EXPECT_EQ(info.samples, 3);
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.rowBytes, w * 3);
    // Rows are read between OpenRows and ReleaseRows, and RowsOpen tells whether the opening
    // worked.
    cache->OpenRows();
    ASSERT_TRUE(cache->RowsOpen());
    for (uint32_t y = 0; y < h; ++y) {
        Bytes row(w * 3);
        cache->ReadRow(int32_t(y), row.data());
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t index = (x + 3 * y) % 16;
            EXPECT_EQ(row[3 * x], uint8_t(map[index] >> 8)) << x << "," << y;
            EXPECT_EQ(row[3 * x + 1], uint8_t(map[16 + index] >> 8)) << x << "," << y;
            EXPECT_EQ(row[3 * x + 2], uint8_t(map[32 + index] >> 8)) << x << "," << y;
        }
    }
    const uint8_t* pointers[5];
    // Zero would mean success. Rows count from 0, so h itself is the first one outside the image,
    // and the request has to be refused.
    EXPECT_NE(cache->ReadRowPointers(h, pointers), 0) << "a row past the image";
    cache->ReleaseRows();
    EXPECT_FALSE(cache->RowsOpen());

    // The values fall from 200 to 50 in steps of 10, all different, so a wrong byte order or a
    // shifted start would show in the comparison.
    std::vector<uint32_t> grey(16);
    for (uint32_t i = 0; i < 16; ++i)
        grey[i] = 200 - i * 10;
    const Bytes greyTiff = GreyTiff(4, 4, Bytes(16, 50), {{32771, 3, grey}});
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(greyTiff.size()), greyTiff.data());
    OPtr<MStream> stream(NewDataStream(data.get()));
    stream->Open(0);
    OPtr<Data> stored = ReadGreyMapData(stream.get());
    stream->Close();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->GetByteCount(), 32);
    uint8_t be[32];
    stored->ReadBytes(0, 32, be);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(LoadBE16(be + 2 * i), grey[i]) << i;
    uint8_t table[256];
    // The Data read from the file has the form the table builder expects, so a stored map can be
    // used without conversion.
    EXPECT_TRUE(TransferTableFromGreyMap(stored.get(), table));
}

TEST(PrintSnapping, ADestinationOnePixelOffItsMultipleIsSnapped) {
    struct Case {
        int32_t kind;
        int32_t width, height;  // of the destination
        int32_t right, bottom;  // after
    };
    // The crop is 10 x 20 pixels.
    const Case cases[] = {
        {1, 31, 60, 30, 60},  // one wider than three times: narrowed
        {1, 29, 59, 30, 60},  // one narrower: widened, and the height too
        {1, 32, 60, 32, 60},  // two off: unchanged
        {1, 5, 60, 5, 60},    // no whole multiple: unchanged
        {9, 31, 60, 31, 60},  {0, 31, 60, 31, 60}, {8, 31, 60, 31, 60}, {11, 31, 60, 31, 60},
    };
    const ImgDrawRect crop{0, 0, 10, 20};
    for (const Case& c : cases) {
        // The destination starts at (100, 200) and not at the origin, which shows that the size is
        // what gets measured. Only right and bottom may move; the top left corner stays where it
        // is.
        ImgDrawRect b{100, 200, 100 + c.width, 200 + c.height};
        // The first rectangle is the clip, the second the destination. Snapping needs them equal,
        // and then changes both alike, which the last check of the loop confirms.
        ImgDrawRect a = b;
        SnapDestRectToScale(c.kind, &a, &b, crop);
        EXPECT_EQ(b.right - 100, c.right) << c.kind << " " << c.width;
        EXPECT_EQ(b.bottom - 200, c.bottom) << c.kind << " " << c.width;
        EXPECT_EQ(a, b);
    }
    // A clip other than the destination leaves both alone.
    ImgDrawRect b{0, 0, 31, 60}, a{0, 0, 20, 60};
    // The destination is 31 wide, which would be narrowed to 30 if the clip were the same
    // rectangle.
    SnapDestRectToScale(1, &a, &b, crop);
    EXPECT_EQ(b.right, 31);
}

// An image placed so that a device corner lies beyond 30000 pixels draws
// nothing, and no placeholder either.
TEST_F(ImageCachesTest, AFarPlacementDrawsNothing) {
    OPtr<ImageImport> image = Embedded(RgbTiff(16, 16, Blocks(16, 16, 1)));
    const FixedRect area{0, 0, DoubleToFixed(40), DoubleToFixed(40)};
    // The image is drawn in place first, to show that it can be read. Without this, a blank result
    // after the enlargement could just as well come from a broken image.
    EXPECT_EQ(NonWhite(Screen(image.get(), area, 1.0)), 16 * 16) << "drawn where it is";
    FixedMatrix huge = kIdentityMatrix;
    // Sixteen points enlarged 3000 times reach 48000 pixels at this scale, well past the limit of
    // 30000.
    MtxSetScale(huge, DoubleToFixed(3000), DoubleToFixed(3000));
    image->SetMatrix(huge);
    EXPECT_EQ(NonWhite(Screen(image.get(), area, 1.0)), 0);
}

// PNG images draw from the full image: 16-bit RGB with alpha composited on
// white, a 4-bit palette, and an interlaced copy that draws the same.
TEST_F(ImageCachesTest, PngImagesDrawTheirPixels) {
    test::PngSpec rgba;
    rgba.width = 6;
    rgba.height = 3;
    rgba.bitDepth = 16;
    rgba.colorType = 6;
    rgba.pixelsPerMetre = 2835;
    std::mt19937 random(11);
    std::vector<std::vector<uint16_t>> samples;
    for (uint32_t y = 0; y < rgba.height; ++y) {
        std::vector<uint8_t> row;
        std::vector<uint16_t> values;
        for (uint32_t i = 0; i < rgba.width * 4; ++i) {
            const auto v = static_cast<uint16_t>(random());
            values.push_back(v);
            // PNG stores 16-bit samples with the high byte first. The values are also kept as
            // numbers, for computing the expected colours below.
            row.push_back(uint8_t(v >> 8));
            row.push_back(uint8_t(v));
        }
        samples.push_back(values);
        rgba.rows.push_back(row);
    }
    OPtr<ImageImport> image = Embedded(test::MakePng(rgba));
    auto* cache = ObjectCast<PNGCache>(image->GetPreview(false));
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->IsColour());
    RasterImageInfo info{};
    ASSERT_TRUE(cache->GetImageInfo(&info));
    // The cache reports what it hands out: 8 bits and three samples, because the 16-bit values are
    // reduced and the alpha is already worked into the colours.
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.samples, 3);
    // A metre is taken as 2834 points here: 72 * 2835 / 2834 is 72.025 dots an inch. The width in
    // points is accordingly 6 * 2834 / 2835, slightly less than 6.
    EXPECT_NEAR(FixedToDouble(info.dpiX), 72.025, 0.001);
    FixedRect bounds{};
    ASSERT_TRUE(cache->GetBounds(&bounds));
    EXPECT_NEAR(FixedToDouble(bounds.x1), 6 * 2834.0 / 2835, 0.001);

    FixedMatrix placement = kIdentityMatrix;
    // The inverse of that small shrinkage brings a pixel back to exactly one point. At scale 4
    // each one then covers a 4 x 4 block, sampled near its middle at offset 2.
    MtxSetScale(placement, DoubleToFixed(2835.0 / 2834), DoubleToFixed(2835.0 / 2834));
    image->SetMatrix(placement);  // one pixel a point
    const FixedRect area{0, 0, DoubleToFixed(6), DoubleToFixed(3)};
    const plat::Bitmap shown = Screen(image.get(), area, 4.0);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 6; ++x) {
            const plat::Color c = shown.pixel(int32_t(4 * x + 2), int32_t(4 * y + 2));
            const uint16_t* p = &samples[y][4 * x];
            const double a = p[3] / 65535.0;
            // Each sample is mixed with white by its alpha and divided by 257, which takes 65535
            // to 255. A sample of 0 with alpha 32768 leaves 32767, which becomes 127. The
            // tolerance of 2 allows for mixing done in 8 bits.
            const int expected[3] = {int(std::lround((p[0] * a + 65535 * (1 - a)) / 257)),
                                     int(std::lround((p[1] * a + 65535 * (1 - a)) / 257)),
                                     int(std::lround((p[2] * a + 65535 * (1 - a)) / 257))};
            EXPECT_NEAR(int(plat::redOf(c)), expected[0], 2) << x << "," << y;
            EXPECT_NEAR(int(plat::greenOf(c)), expected[1], 2) << x << "," << y;
            EXPECT_NEAR(int(plat::blueOf(c)), expected[2], 2) << x << "," << y;
        }

    // A 4-bit palette image, plain and interlaced.
    test::PngSpec palette;
    palette.width = 8;
    palette.height = 8;
    palette.bitDepth = 4;
    palette.colorType = 3;
    for (int i = 0; i < 16; ++i)
        palette.palette.insert(palette.palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5)});
    // The palette index is x + y, at most 14 in this 8 x 8 image, so neighbouring pixels always
    // differ and a shift by one pixel would be noticed.
    for (uint32_t y = 0; y < 8; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < 8; x += 2)
            row.push_back(uint8_t(((x + y) % 16) << 4 | ((x + 1 + y) % 16)));
        palette.rows.push_back(row);
    }
    // The rows are the same in both rounds and only the flag changes, so both drawings are held to
    // the same expected pixels. The match is exact, as palette colours are already 8-bit and
    // opaque.
    for (bool interlaced : {false, true}) {
        palette.interlaced = interlaced;
        OPtr<ImageImport> indexed = Embedded(test::MakePng(palette));
        const plat::Bitmap drawn = Screen(indexed.get(), FixedRect{0, 0, DoubleToFixed(8), DoubleToFixed(8)}, 2.0);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const uint8_t* colour = &palette.palette[3 * ((x + y) % 16)];
                ASSERT_EQ(drawn.pixel(int32_t(2 * x + 1), int32_t(2 * y + 1)), plat::rgb(colour[0], colour[1], colour[2]))
                    << interlaced << " " << x << "," << y;
            }
    }
}

// An RGB image whose profile reference is "-" is drawn, under colour
// management with profiles, with the profile embedded in it.
TEST_F(ImageCachesTest, TheEmbeddedProfileIsTheSourceOfAnImageMarkedSo) {
    const std::filesystem::path profileFile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
    if (!std::filesystem::exists(profileFile))
        GTEST_SKIP() << "ghostscript's RGB profile is missing";
    std::ifstream in(profileFile, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function and not a vector.
    const Bytes profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes rgb = Blocks(8, 8, 5);
    std::vector<Field> fields = {{256, 4, {8}}, {257, 4, {8}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}},
                                 {278, 4, {8}}, {34675, 7, std::vector<uint32_t>(profile.begin(), profile.end())}};
    OPtr<ImageImport> image = Embedded(TiffWithStrip(fields, rgb));
    // The colour mode is shared by the whole program. It is set before the profile is read and
    // drawn with, and switched off again below, so that tests running later start without colour
    // management.
    CmSetMode(kCmProfiles);
    image->ReadEmbeddedProfile();
    ASSERT_NE(image->GetAttr(PropKey(Key::kImageSources)), nullptr);
    Screen(image.get(), image->GetBounds(), 1.0);
    // The report describes the last placed image drawn, so it has to be read before the next call
    // of Screen replaces it.
    EXPECT_TRUE(LastPlacedRasterReport().drawn);
    EXPECT_TRUE(LastPlacedRasterReport().embeddedProfile);
    CmSetMode(kCmOff);
    Screen(image.get(), image->GetBounds(), 1.0);
    EXPECT_FALSE(LastPlacedRasterReport().embeddedProfile) << "only with colour management";
}

// lcms2's own calculator: the sRGB values (0..255) of one colour converted
// from a profile with the relative colorimetric intent, clipped to the
// range as 8-bit pixels are; empty without it.
std::vector<double> Transicc(const std::string& profile, const std::string& values) {
    // The tool's error output is dropped and only its last line is kept. If the tool or the
    // profile is missing, no three numbers can be read and the result stays empty, which the test
    // below uses to decide whether it can run.
    const std::string command =
        "echo '" + values + "' | transicc -i '" + profile + "' -o '*sRGB' -t 1 -n 2>/dev/null | tail -n 1";
    std::vector<double> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    double v[3];
    if (std::fscanf(pipe, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3)
        for (double c : v)
            out.push_back(std::clamp(c, 0.0, 255.0));  // unbounded out of gamut
    pclose(pipe);
    return out;
}

// With colour management through profiles, the pixels of a placed image
// reach the screen converted: an RGB image marked with its own (Adobe RGB
// compatible) profile from that profile to the monitor's sRGB, a CMYK image
// through the composite printer's profile, whether or not it carries a
// profile of its own. Four seeded quadrant colours each, against transicc.
TEST_F(ImageCachesTest, ManagedColoursAreConvertedThroughTheProfiles) {
    const std::string a98 = "/usr/share/color/icc/ghostscript/a98.icc";
    // The variable is tested first because a std::string must not be made from a null pointer.
    // Without it the path starts at the current directory, and the test is skipped if the profile
    // is not found there.
    const std::string cmykProfile = std::string(std::getenv("IW_SOURCE_DIR") ? std::getenv("IW_SOURCE_DIR") : ".") +
                                    "/resources/program/color/DefaultCMYK.icc";
    if (!std::filesystem::exists(a98) || !std::filesystem::exists(cmykProfile) ||
        Transicc(a98, "0 0 0").empty())
        GTEST_SKIP() << "transicc or the profiles are missing";
    std::ifstream in(a98, std::ios::binary);
    const Bytes profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint32_t> profileValues(profile.begin(), profile.end());
    InitImageLibrary();
    const uint32_t size = 16;
    std::mt19937 random(138);
    struct Case {
        const char* what;
        uint16_t samples;
        bool withProfile;
    };
    for (const Case& c : {Case{"RGB with its profile", 3, true}, Case{"CMYK", 4, false},
                          Case{"CMYK with a profile", 4, true}}) {
        // One colour for each 8 x 8 quadrant, numbered x / 8 + 2 * (y / 8): pixel (12, 4) is in
        // quadrant 1 and pixel (4, 12) in quadrant 2. The check below uses the same numbering.
        Bytes colours(size_t{4} * c.samples);
        for (uint8_t& v : colours)
            v = static_cast<uint8_t>(random());
        Bytes pixels(size_t{size} * size * c.samples);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                for (uint16_t k = 0; k < c.samples; ++k)
                    pixels[(size_t{y} * size + x) * c.samples + k] = colours[(x / 8 + 2 * (y / 8)) * c.samples + k];
        std::vector<Field> fields = {{256, 4, {size}},
                                     {257, 4, {size}},
                                     {258, 3, std::vector<uint32_t>(c.samples, 8)},
                                     {262, 3, {c.samples == 3 ? 2u : 5u}},
                                     {277, 3, {c.samples}},
                                     {278, 4, {size}}};
        if (c.withProfile)
            fields.push_back({34675, 7, c.samples == 3 ? profileValues : std::vector<uint32_t>()});
        // The field was added last, so back() is the profile tag, pushed empty for CMYK just
        // above. Nothing may be pushed between the two steps.
        if (c.withProfile && c.samples == 4) {
            std::ifstream cin(cmykProfile, std::ios::binary);
            const Bytes own((std::istreambuf_iterator<char>(cin)), std::istreambuf_iterator<char>());
            fields.back().values.assign(own.begin(), own.end());
        }
        OPtr<ImageImport> image = Embedded(TiffWithStrip(fields, pixels));
        CmSetMode(kCmProfiles);
        image->ReadEmbeddedProfile();
        const plat::Bitmap drawn = Screen(image.get(), image->GetBounds(), 1.0);
        ASSERT_TRUE(LastPlacedRasterReport().drawn) << c.what;
        // Only the RGB image is converted from its own profile. The CMYK image goes through the
        // composite printer's profile even when it carries one, so the report must say no for both
        // CMYK cases.
        EXPECT_EQ(LastPlacedRasterReport().profileConverts, c.samples == 3) << c.what;
        for (int q = 0; q < 4; ++q) {
            const uint8_t* v = &colours[static_cast<size_t>(q) * c.samples];
            // The tool takes RGB as 0 to 255 but inks as percentages, so a CMYK byte of 51 is
            // passed as 20.0000. Four such numbers with their spaces take at most 35 characters
            // and fit the buffer.
            char values[64];
            if (c.samples == 3)
                std::snprintf(values, sizeof values, "%d %d %d", v[0], v[1], v[2]);
            else
                std::snprintf(values, sizeof values, "%.4f %.4f %.4f %.4f", v[0] * 100.0 / 255, v[1] * 100.0 / 255,
                              v[2] * 100.0 / 255, v[3] * 100.0 / 255);
            const std::vector<double> want = Transicc(c.samples == 3 ? a98 : cmykProfile, values);
            ASSERT_EQ(want.size(), 3u) << values;
            // The middle of the quadrant: q = 3 is read at (12, 12), away from the borders where
            // neighbouring colours meet.
            const plat::Color got = drawn.pixel(4 + 8 * (q % 2), 4 + 8 * (q / 2));
            const uint8_t channels[3] = {plat::redOf(got), plat::greenOf(got), plat::blueOf(got)};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(channels[k], want[k], 2.5) << c.what << " quadrant " << q << " channel " << k << " of "
                                                       << values;
        }
        if (c.samples == 3) {
            // Without colour management the values are drawn as they stand.
            CmSetMode(kCmOff);
            const plat::Bitmap plain = Screen(image.get(), image->GetBounds(), 1.0);
            EXPECT_EQ(plain.pixel(4, 4), plat::rgb(colours[0], colours[1], colours[2])) << c.what;
        }
    }
    CmSetMode(kCmOff);
}

// The element drawn in print drawing (a printer without PostScript) into a
// 24-bit bitmap on white, one pixel a point.
plat::Bitmap PrintDrawn(Element* element, const FixedRect& box) {
    // One pixel a point means the box's size in points is the bitmap's size. Fractions are cut off
    // here, so the box should measure whole points, as the 16 x 16 images below do.
    const int32_t w = static_cast<int32_t>(FixedToDouble(box.x1 - box.x0));
    const int32_t h = static_cast<int32_t>(FixedToDouble(box.y1 - box.y0));
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{box.x0, box.y0}, FixedPoint{kFixedOne, kFixedOne},
                                                    FixedRect{0, 0, w * kFixedOne, h * kFixedOne}, 32));
    PortPush();
    PortSetCanvas(canvas.get());
    PortForceFocus();
    canvas->GetHDC()->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(plat::rgb(255, 255, 255)));
    DrawInfo info;
    info.boundsFilter = box;
    // This mode sends the image through print drawing, where the job's settings are asked for; the
    // other drawings of these tests leave it at its default.
    info.drawMode = kPlacedRasterPrintMode;
    element->Draw(info);
    PortPop();
    return canvas->GetHDC()->toDib(24);
}

// What the print side's reader answers for the job.
PlacedRasterPrintSettings gJobSettings;
// Ignores which job is asked about and answers with gJobSettings, so a test must fill that in
// before each drawing. Returning true says that the settings are valid.
bool ReadJobSettings(Object*, PlacedRasterPrintSettings* out) {
    *out = gJobSettings;
    return true;
}

// Print drawing takes the settings of the job being printed through the
// reader the print side installs: its resolution, and with separations the
// plate: an RGB image draws on the black plate only, a CMYK image on every
// process plate (its ink's share of it) and not on a spot plate. Without a
// job the drawing has the composite defaults.
TEST_F(ImageCachesTest, PrintDrawingTakesTheJobsPlatesAndResolution) {
    const uint32_t size = 16;
    const Bytes rgb(size_t{3} * size * size, 40);  // dark grey
    Bytes cmyk(size_t{4} * size * size, 0);
    for (size_t i = 0; i < cmyk.size(); i += 4)
        cmyk[i + 1] = 255;  // full magenta
    OPtr<ImageImport> rgbImage = Embedded(RgbTiff(size, size, rgb));
    OPtr<ImageImport> cmykImage = Embedded(TiffWithStrip({{256, 4, {size}}, {257, 4, {size}}, {258, 3, {8, 8, 8, 8}},
                                                          {262, 3, {5}}, {277, 3, {4}}, {278, 4, {size}}},
                                                         cmyk));
    // With the reader installed but a null job current, the drawing must not take its settings.
    // This separates the case of no job from that of no reader.
    PlacedRasterPrintJob none(nullptr);
    SetPlacedRasterPrintSettingsHook(&ReadJobSettings);
    const plat::Bitmap composite = PrintDrawn(rgbImage.get(), rgbImage->GetBounds());
    EXPECT_TRUE(LastPlacedRasterReport().drawn);
    EXPECT_FALSE(LastPlacedRasterReport().separating) << "no job: no plates";
    // The canvas has one pixel a point, which is 72 to the inch; with a job the 600 it names is
    // reported instead, though the canvas is the same.
    EXPECT_EQ(LastPlacedRasterReport().deviceResolution, 72);
    EXPECT_EQ(NonWhite(composite), composite.width() * composite.height());

    OPtr<Object> job(NewMString("a job"));
    // The job stays current as long as this object lives, so it covers all drawings of the loop.
    // Both job objects end with the test, the later one first.
    PlacedRasterPrintJob printing(job.get());
    struct Case {
        const char* plate;
        bool rgbShows, cmykShows;
    };
    for (const Case& c : {Case{"Process Black", true, true}, Case{"Process Cyan", false, true},
                          Case{"Process Magenta", false, true}, Case{"PANTONE 185", false, false}}) {
        // The settings are replaced before the two drawings of each round, because the reader is
        // asked while drawing. The report is checked after the RGB image, before the CMYK drawing
        // overwrites it.
        gJobSettings = PlacedRasterPrintSettings{true, c.plate, 600, true};
        const plat::Bitmap rgbPlate = PrintDrawn(rgbImage.get(), rgbImage->GetBounds());
        EXPECT_TRUE(LastPlacedRasterReport().separating) << c.plate;
        EXPECT_EQ(LastPlacedRasterReport().plate, c.plate);
        EXPECT_EQ(LastPlacedRasterReport().deviceResolution, 600) << c.plate;
        EXPECT_EQ(NonWhite(rgbPlate) > 0, c.rgbShows) << c.plate;
        const plat::Bitmap cmykPlate = PrintDrawn(cmykImage.get(), cmykImage->GetBounds());
        EXPECT_EQ(NonWhite(cmykPlate) > 0, c.cmykShows) << c.plate;
    }
    // The hook outlives the test, so it is taken out here; otherwise later print drawings would
    // still be answered from gJobSettings.
    SetPlacedRasterPrintSettingsHook(nullptr);
}

}  // namespace
}  // namespace iw::image_caches_test
