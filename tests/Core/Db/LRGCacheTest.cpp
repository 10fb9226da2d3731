// The preview cache of placed LRG images: the header kept, the smallest
// level as preview, the level each zoom draws, level 0 from the file for
// print drawing and the full display setting, rows for output, and files
// that are cut or lie about their tiles. Files come from the test-side
// writer that follows the file layout (tests/support/LrgFiles.h); drawn
// pixels are compared with the level images that writer put in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"
#include "support/Ghostscript.h"
#include "support/ImageFiles.h"
#include "support/LrgFiles.h"

namespace iw::lrg_cache_test {
namespace {

using Bytes = std::vector<uint8_t>;

class LRGCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        SetPrefByName("ImageDisplayResolution", "3");
        SetPrefByName("SmartImagePreview", "Yes");
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
    }
    void TearDown() override {
        SetPrefByName("ImageDisplayResolution", "3");
        SetPrefByName("SmartImagePreview", "Yes");
        black = nullptr;
        PortShutdown();
        Runtime::Get().Reset();
    }
    OPtr<ImageImport> Embedded(const Bytes& bytes) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        image->SetData(data.get());
        image->PurgeData(true);
        return image;
    }
    static LRGCache* CacheOf(ImageImport* image) { return ObjectCast<LRGCache>(image->GetPreview(false)); }
    // The element drawn on white: box in points, scale pixels a point.
    static plat::Bitmap Screen(Object* element, const FixedRect& box, double scale, int16_t mode = 6) {
        const auto w = static_cast<int32_t>(std::lround(FixedToDouble(box.x1 - box.x0) * scale));
        const auto h = static_cast<int32_t>(std::lround(FixedToDouble(box.y1 - box.y0) * scale));
        return DrawElementsToBitmap(element, box, DoubleToFixed(scale), w, h, mode);
    }
    OPtr<Color6> black;
};

// Pixels of the drawing that show the pixel of the level image under their
// centre (an image of heightPt points at one pixel a point for level 0,
// level n of 2^-n pixels a point), out of those checked: sampled where a
// level pixel covers the device pixel's centre well inside.
struct Match {
    int same = 0, checked = 0;
};
Match Compare(const plat::Bitmap& shown, const test::LrgFile& file, int level, const FixedRect& box, double scale,
              double heightPt, int channels) {
    Match m;
    const double ppp = 1.0 / (1 << level);
    const size_t height = static_cast<size_t>(heightPt) >> level;
    const size_t width = file.levels[static_cast<size_t>(level)].size() / static_cast<size_t>(channels) / height;
    for (int32_t y = 0; y < shown.height(); y += 3)
        for (int32_t x = 0; x < shown.width(); x += 3) {
            const double px = (FixedToDouble(box.x0) + (x + 0.5) / scale) * ppp;
            const double py = (heightPt - (FixedToDouble(box.y1) - (y + 0.5) / scale)) * ppp;
            if (std::abs(px - std::floor(px) - 0.5) > 0.3 || std::abs(py - std::floor(py) - 0.5) > 0.3 || px < 0 ||
                py < 0 || size_t(px) >= width || size_t(py) >= height)
                continue;
            const size_t at = (size_t(py) * width + size_t(px)) * size_t(channels);
            const uint8_t* p = &file.levels[static_cast<size_t>(level)][at];
            const plat::Color expected = channels == 1 ? plat::rgb(p[0], p[0], p[0]) : plat::rgb(p[0], p[1], p[2]);
            ++m.checked;
            m.same += shown.pixel(x, y) == expected;
        }
    return m;
}

// A 1000 x 600 image keeps its header and previews at level 3 (125 x 75);
// the bounds follow the resolution: 300 ppi, 118 x 2.54 per centimetre (the
// division by 1000 drops the fraction), and 72 for a file without one.
TEST_F(LRGCacheTest, HeaderPreviewAndBounds) {
    struct Case {
        const char* label;
        int32_t width, height, unit, resolution;
        double widthPt;
    };
    const Case cases[] = {
        {"72 ppi", 1000, 600, 0, 72000, 1000},
        {"300 ppi", 3000, 200, 0, 300000, 720},
        {"118.11 per cm", 3000, 200, 1, 118110, 3000 * 72 / (118 * 2.54)},
        {"no resolution", 200, 130, 0, 0, 200},
        {"unknown unit", 200, 130, 7, 300000, 200},
    };
    for (const Case& c : cases) {
        test::LrgFile file = test::MakeLrg(c.width, c.height, 0, 3);
        test::Put32(file.bytes, 30, c.unit);
        test::Put32(file.bytes, 34, c.resolution);
        OPtr<ImageImport> image = Embedded(file.bytes);
        LRGCache* cache = CacheOf(image.get());
        ASSERT_NE(cache, nullptr) << c.label;
        ASSERT_TRUE(cache->HasContent()) << c.label;
        EXPECT_EQ(std::memcmp(cache->GetHeaderBytes().data(), file.bytes.data(), 512), 0) << c.label;
        EXPECT_EQ(cache->GetPreviewLevel(), static_cast<int32_t>(file.levels.size()) - 1) << c.label;
        FixedRect bounds{};
        ASSERT_TRUE(cache->GetBounds(&bounds)) << c.label;
        EXPECT_NEAR(FixedToDouble(bounds.x1), c.widthPt, 0.01) << c.label;
        EXPECT_NEAR(FixedToDouble(bounds.y1), c.widthPt * c.height / c.width, 0.01) << c.label;
        CacheImageSize size{};
        ASSERT_TRUE(cache->GetImageSize(&size));
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.visibleHeight, c.height);
        EXPECT_TRUE(cache->IsColour());
    }
    test::LrgFile file = test::MakeLrg(1000, 600, 2, 4);
    OPtr<ImageImport> grey = Embedded(file.bytes);
    ASSERT_TRUE(CacheOf(grey.get())->HasContent());
    EXPECT_EQ(CacheOf(grey.get())->GetPreviewLevel(), 3);
    EXPECT_FALSE(CacheOf(grey.get())->IsColour());
    RasterImageInfo info{};
    ASSERT_TRUE(CacheOf(grey.get())->GetImageInfo(&info));
    EXPECT_EQ(info.width, 1000u);
    EXPECT_EQ(info.samples, 1);
    EXPECT_EQ(info.bits, 8);
}

// 1024 x 512 pixels at 72 ppi: four levels. Each zoom draws the coarsest
// level one of whose pixels covers at most three device pixels, with that
// level's pixels; level 0 comes from the file.
TEST_F(LRGCacheTest, EachZoomDrawsItsLevel) {
    for (int mode : {0, 2}) {
        const int channels = mode == 0 ? 3 : 1;
        const test::LrgFile file = test::MakeLrg(1024, 512, mode, 11 + mode);
        ASSERT_EQ(file.levels.size(), 4u);
        OPtr<ImageImport> image = Embedded(file.bytes);
        LRGCache* cache = CacheOf(image.get());
        ASSERT_NE(cache, nullptr);
        struct Zoom {
            double scale;
            int level;
        };
        for (const Zoom z : {Zoom{0.1, 3}, Zoom{0.2, 3}, Zoom{0.25, 3}, Zoom{0.5, 2}, Zoom{1.0, 1}, Zoom{4.0, 0}}) {
            EXPECT_EQ(cache->LevelForScale(z.scale), z.level) << z.scale;
            const double side = std::min(120 / z.scale, 800.0);
            const FixedRect box{DoubleToFixed(200), DoubleToFixed(300), DoubleToFixed(200 + side),
                                DoubleToFixed(300 + side / 2)};
            const plat::Bitmap shown = Screen(image.get(), box, z.scale);
            EXPECT_EQ(cache->LastDrawnLevel(), z.level) << z.scale;
            // Pixels are compared where a level pixel covers two device pixels
            // or more (below, which pixel the engine samples is its choice).
            if (z.scale * (1 << z.level) < 2)
                continue;
            const Match m = Compare(shown, file, z.level, box, z.scale, 512, channels);
            EXPECT_GT(m.checked, 50) << z.scale;
            EXPECT_EQ(m.same, m.checked) << "mode " << mode << " at " << z.scale;
        }
    }
}

// The preferences and drawing modes that decide the level: without the
// zoom choice the preview; the full display setting level 0 except in
// outline and preview drawing; print drawing level 0.
TEST_F(LRGCacheTest, PreferencesAndModesChooseTheLevel) {
    const test::LrgFile file = test::MakeLrg(1024, 512, 0, 5);
    OPtr<ImageImport> image = Embedded(file.bytes);
    LRGCache* cache = CacheOf(image.get());
    const FixedRect box{DoubleToFixed(100), DoubleToFixed(100), DoubleToFixed(130), DoubleToFixed(115)};
    struct Case {
        const char* label;
        const char* smart;
        const char* resolution;
        int16_t mode;
        double scale;
        int level;
    };
    const Case cases[] = {
        {"zoom choice off", "No", "3", 6, 4.0, 3},
        {"full display", "Yes", "4", 6, 0.25, 0},
        {"full display, preview drawing", "Yes", "4", 9, 4.0, 3},
        {"print drawing", "No", "1", 5, 0.25, 0},
    };
    for (const Case& c : cases) {
        SetPrefByName("SmartImagePreview", c.smart);
        SetPrefByName("ImageDisplayResolution", c.resolution);
        const plat::Bitmap shown = Screen(image.get(), box, c.scale, c.mode);
        EXPECT_EQ(cache->LastDrawnLevel(), c.level) << c.label;
        if (c.mode != 9 && c.scale >= 1) {
            const Match m = Compare(shown, file, c.level, box, c.scale, 512, 3);
            EXPECT_EQ(m.same, m.checked) << c.label;
        }
    }
}

// A grey TIFF of one LRG level's pixels, at the resolution that spreads
// them over level 0's size (72 ppi halved at each level).
Bytes LevelTiff(const test::LrgFile& file, int level, uint32_t width, uint32_t height) {
    const Bytes& grey = file.levels[static_cast<size_t>(level)];
    const uint32_t denominator = 1u << level;
    std::vector<test::Field> fields = {{256, 4, {width}},          {257, 4, {height}},
                                       {258, 3, {8}},              {262, 3, {1}},
                                       {273, 4, {0}},              {277, 3, {1}},
                                       {278, 4, {height}},         {279, 4, {static_cast<uint32_t>(grey.size())}},
                                       {282, 5, {72, denominator}}, {283, 5, {72, denominator}},
                                       {296, 3, {2}}};
    const size_t size = test::MakeTiff(fields, false).size();
    for (test::Field& f : fields)
        if (f.tag == 273)
            f.values = {static_cast<uint32_t>(size)};
    Bytes tiff = test::MakeTiff(fields, false);
    tiff.insert(tiff.end(), grey.begin(), grey.end());
    return tiff;
}

// A grey map of 16 entries (0 black to 200 white) as the element stores it.
OPtr<Data> GreyMapData(const std::vector<uint16_t>& entries) {
    OPtr<Data> map(NewData(static_cast<int32_t>(2 * entries.size())));
    Bytes bytes(2 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        StoreBE16(bytes.data() + 2 * i, entries[i]);
    map->WriteBytes(0, static_cast<int32_t>(bytes.size()), bytes.data());
    return map;
}

// The grey map ("LightControl") of a grey LRG is applied to every level it
// draws as the TIFF path applies it to the same pixels: level 0 from the
// file and the decoded levels, under a negative, a posterising (stepped)
// and an interpolated map, give the pixels of a placed TIFF of that level
// with the same map, and the negative map turns each grey around.
TEST_F(LRGCacheTest, TheGreyMapDrawsEveryLevelAsTheTiffPathDoes) {
    constexpr uint32_t side = 256;
    const test::LrgFile file = test::MakeLrg(side, side, 2, 23);
    ASSERT_EQ(file.levels.size(), 3u);
    std::vector<uint16_t> negative(16), posterise(16), curve(16);
    for (uint16_t i = 0; i < 16; ++i) {
        negative[i] = static_cast<uint16_t>(200 - (200 * i + 7) / 15);
        posterise[i] = static_cast<uint16_t>(i / 4 * 200 / 3);
        curve[i] = static_cast<uint16_t>(std::lround(200 * std::pow(i / 15.0, 0.5)));
    }
    struct Map {
        const char* label;
        const std::vector<uint16_t>* entries;
    };
    const Map maps[] = {{"negative", &negative}, {"posterise", &posterise}, {"curve", &curve}};
    struct Zoom {
        double scale;
        int level;
    };
    const Zoom zooms[] = {{0.25, 2}, {1.0, 1}, {4.0, 0}};
    const FixedRect box{DoubleToFixed(20), DoubleToFixed(40), DoubleToFixed(100), DoubleToFixed(90)};
    for (const Map& map : maps) {
        OPtr<Data> greyMap = GreyMapData(*map.entries);
        OPtr<ImageImport> lrg = Embedded(file.bytes);
        lrg->SetAttr(PropKey(Key::kLightControl), greyMap.get());
        lrg->AttrChanged(PropKey(Key::kLightControl), nullptr);
        LRGCache* cache = CacheOf(lrg.get());
        ASSERT_NE(cache, nullptr);
        ASSERT_EQ(cache->GetGreyMap(), greyMap.get()) << map.label;
        for (const Zoom z : zooms) {
            SCOPED_TRACE(std::string(map.label) + " at " + std::to_string(z.scale));
            SetPrefByName("ImageDisplayResolution", "3");
            const plat::Bitmap shown = Screen(lrg.get(), box, z.scale);
            ASSERT_EQ(cache->LastDrawnLevel(), z.level);
            // The same pixels as a TIFF, drawn whole through the same map.
            const uint32_t levelSide = side >> z.level;
            OPtr<ImageImport> tiff = Embedded(LevelTiff(file, z.level, levelSide, levelSide));
            tiff->SetAttr(PropKey(Key::kLightControl), greyMap.get());
            tiff->AttrChanged(PropKey(Key::kLightControl), nullptr);
            ASSERT_NEAR(FixedToDouble(tiff->GetBounds().x1), side, 0.01);
            SetPrefByName("ImageDisplayResolution", "4");
            const plat::Bitmap expected = Screen(tiff.get(), box, z.scale);
            ASSERT_EQ(shown.width(), expected.width());
            ASSERT_EQ(shown.height(), expected.height());
            int different = 0;
            for (int32_t y = 0; y < shown.height(); ++y)
                for (int32_t x = 0; x < shown.width(); ++x)
                    different += shown.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(different, 0);
            if (map.entries != &negative || z.level != 0)
                continue;
            // Independently: under the negative map a grey g shows as 255 - g.
            int checked = 0, near = 0;
            for (int32_t y = 1; y < shown.height(); y += 4)
                for (int32_t x = 1; x < shown.width(); x += 4) {
                    const double px = FixedToDouble(box.x0) + (x + 0.5) / z.scale;
                    const double py = side - (FixedToDouble(box.y1) - (y + 0.5) / z.scale);
                    const uint8_t g = file.levels[0][size_t(py) * side + size_t(px)];
                    ++checked;
                    near += std::abs(int(shown.pixel(x, y) & 0xFF) - (255 - g)) <= 2;
                }
            EXPECT_GT(checked, 100);
            EXPECT_EQ(near, checked);
        }
    }
    SetPrefByName("ImageDisplayResolution", "3");
}

// Rows for output (printing, export, plug-ins) are level 0's, read from
// the file.
TEST_F(LRGCacheTest, RowsAreLevelZero) {
    const test::LrgFile file = test::MakeLrg(300, 260, 1, 9);
    OPtr<ImageImport> image = Embedded(file.bytes);
    LRGCache* cache = CacheOf(image.get());
    RasterImageInfo info{};
    ASSERT_TRUE(cache->GetImageInfo(&info));
    EXPECT_EQ(info.kind, 3);
    EXPECT_EQ(info.samples, 4);
    cache->OpenRows();
    ASSERT_TRUE(cache->RowsOpen());
    std::vector<uint8_t> row(300 * 4);
    for (int32_t y : {0, 127, 128, 259}) {
        cache->ReadRow(y, row.data());
        EXPECT_EQ(std::memcmp(row.data(), &file.levels[0][size_t(y) * 300 * 4], row.size()), 0) << y;
    }
    cache->ReleaseRows();
}

// Files cut short, of another version, or whose tiles lie outside the file
// leave the element without content (its placeholder); a level that cannot
// be decoded is drawn from level 0. Nothing reads outside the data.
TEST_F(LRGCacheTest, BrokenFilesGiveNoContentOrLevelZero) {
    const test::LrgFile file = test::MakeLrg(600, 300, 0, 13);
    std::mt19937 random(17);
    for (int i = 0; i < 40; ++i) {
        const size_t cut = i == 0 ? 511 : random() % file.bytes.size();
        OPtr<ImageImport> image = Embedded(Bytes(file.bytes.begin(), file.bytes.begin() + long(cut)));
        LRGCache* cache = CacheOf(image.get());
        ASSERT_NE(cache, nullptr);
        // The preview is the last level written: a cut before its end
        // leaves no content.
        Screen(image.get(), FixedRect{0, 0, DoubleToFixed(60), DoubleToFixed(30)}, 1.0);
        EXPECT_FALSE(cache->HasContent()) << cut;
    }
    test::LrgFile version = file;
    test::Put32(version.bytes, 18, 101);
    EXPECT_FALSE(CacheOf(Embedded(version.bytes).get())->HasContent());

    // Level 1's first tile pointing past the end: a zoom that wants level 1
    // draws level 0.
    test::LrgFile lying = file;
    const int64_t level1 = 512 + 4 * (5 * 3);
    test::Put32(lying.bytes, size_t(level1), int32_t(lying.bytes.size()) + 10);
    OPtr<ImageImport> image = Embedded(lying.bytes);
    LRGCache* cache = CacheOf(image.get());
    ASSERT_TRUE(cache->HasContent());
    ASSERT_EQ(cache->LevelForScale(1.0), 1);
    const FixedRect box{DoubleToFixed(10), DoubleToFixed(10), DoubleToFixed(70), DoubleToFixed(40)};
    const plat::Bitmap shown = Screen(image.get(), box, 1.0);
    EXPECT_EQ(cache->LastDrawnLevel(), 0);
    const Match m = Compare(shown, file, 0, box, 1.0, 300, 3);
    EXPECT_EQ(m.same, m.checked);
}

// Printing writes level 0's rows: Ghostscript renders the element's
// PostScript to the pixels of level 0 (a grey image of 150 x 90 pixels at
// 72 ppi, one device pixel each), not to a smaller level's.
TEST_F(LRGCacheTest, PrintingWritesLevelZero) {
    const test::LrgFile file = test::MakeLrg(150, 90, 2, 23);
    OPtr<ImageImport> image = Embedded(file.bytes);
    ASSERT_TRUE(CacheOf(image.get())->HasContent());
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 1, 1));
    image->WritePS(emitter.get());
    const test::GreyImage shown = test::RenderPostScript("%!PS\n" + emitter->GetOutput() + "\nshowpage\n", 150, 90);
    if (shown.pixels.empty())
        GTEST_SKIP() << "Ghostscript is missing, or the job failed";
    int same = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x)
            same += std::abs(shown.At(x, y) - file.levels[0][size_t(89 - y) * 150 + size_t(x)]) <= 1;
    EXPECT_GE(same, 150 * 90 * 99 / 100) << "of " << 150 * 90;
}

// Printed, a grey LRG goes through its grey map as a TIFF of the same
// pixels does: Ghostscript's rendering of both jobs agrees, and a negative
// map prints each grey g as 255 - g.
TEST_F(LRGCacheTest, PrintingAppliesTheGreyMapAsForATiff) {
    const test::LrgFile file = test::MakeLrg(150, 90, 2, 29);
    std::vector<uint16_t> negative(16);
    for (uint16_t i = 0; i < 16; ++i)
        negative[i] = static_cast<uint16_t>(200 - (200 * i + 7) / 15);
    OPtr<Data> greyMap = GreyMapData(negative);
    auto print = [&](const Bytes& bytes) {
        OPtr<ImageImport> image = Embedded(bytes);
        image->SetAttr(PropKey(Key::kLightControl), greyMap.get());
        image->AttrChanged(PropKey(Key::kLightControl), nullptr);
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 72, 1, 1));
        image->WritePS(emitter.get());
        return test::RenderPostScript("%!PS\n" + emitter->GetOutput() + "\nshowpage\n", 150, 90);
    };
    const test::GreyImage lrg = print(file.bytes);
    const test::GreyImage tiff = print(LevelTiff(file, 0, 150, 90));
    if (lrg.pixels.empty() || tiff.pixels.empty())
        GTEST_SKIP() << "Ghostscript is missing, or the job failed";
    int same = 0, turned = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x) {
            same += lrg.At(x, y) == tiff.At(x, y);
            turned += std::abs(lrg.At(x, y) - (255 - file.levels[0][size_t(89 - y) * 150 + size_t(x)])) <= 2;
        }
    EXPECT_EQ(same, 150 * 90);
    EXPECT_GE(turned, 150 * 90 * 99 / 100) << "of " << 150 * 90;
}

}  // namespace
}  // namespace iw::lrg_cache_test
