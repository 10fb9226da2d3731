// The rasteriser of the rasterize command: elements drawn into an embedded
// TIFF image over their visual box. The TIFF (written by the row writer,
// which libtiff's tools check in its own tests) is decoded by the raster
// front end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStream.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Command/ImportBuilders.h"
#include "Core/Render/DrawPort.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Object/PCStream.h"
#include "platform/gfx.h"

namespace iw::rasterize_elements_test {
namespace {

constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

class RasterizeElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        doc = std::make_unique<DocMan>();
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
    }
    void TearDown() override {
        black = nullptr;
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }
    Path* Box(double x0, double y0, double x1, double y1, Color6* colour = nullptr) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{Pt(x0), Pt(y0), Pt(x1), Pt(y1)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(colour ? colour : black.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        doc->InsertElement(p.get(), doc->GetDefaultLayer(), kAppendIndex);
        return p.get();
    }
    // The image's TIFF decoded (top row first).
    static plat::Bitmap Decode(Element* image) {
        auto* g = ObjectCast<ImageImport>(image);
        EXPECT_NE(g, nullptr);
        if (!g || !g->GetData())
            return {};
        const int32_t size = BlobByteCount(g->GetData());
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        BlobReadBytes(g->GetData(), 0, size, bytes.data());
        EXPECT_EQ(bytes[0], 'I');
        EXPECT_EQ(bytes[2], 42);
        MemoryIOSource source{bytes.data(), bytes.size()};
        RasterRgbImage rgb;
        EXPECT_EQ(ReadRasterImageRgb(MemoryIO(&source), kFileTypeTIF, uint64_t{1} << 26, &rgb), 0);
        plat::Bitmap out = plat::Bitmap::create(static_cast<int32_t>(rgb.width), static_cast<int32_t>(rgb.height), 24);
        const uint8_t* p = rgb.rgb.data();
        for (uint32_t y = 0; y < rgb.height; ++y)
            for (uint32_t x = 0; x < rgb.width; ++x, p += 3)
                out.setPixelValue(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                  uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        return out;
    }
    static uint32_t Grey(const plat::Bitmap& b, int x, int y) { return b.pixel(x, y) & 0xFF; }
    static OPtr<Color6> Rgb(uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(r, g, b);
        return c;
    }
    // The elements drawn on screen as the view draws them: white behind,
    // the box's bottom-left at the bitmap's bottom-left, scale pixels a point.
    static plat::Bitmap Screen(Object* elements, const FixedRect& box, double scale) {
        const auto w = static_cast<int32_t>(FixedToDouble(box.x1 - box.x0) * scale);
        const auto h = static_cast<int32_t>(FixedToDouble(box.y1 - box.y0) * scale);
        return DrawElementsToBitmap(elements, box, DoubleToFixed(scale), w, h);
    }

    // An embedded 37 x 23 RGB TIFF (LZW with a predictor) and its pixels as
    // ImageMagick decodes them, red, green, blue from the top row.
    OPtr<ImageImport> PlacedTiff(std::vector<uint8_t>* rgb) {
        const auto read = [](const char* name) {
            std::ifstream in(std::string(IW_TEST_DATA_DIR) + "/tiff-strips/" + name, std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        const std::vector<uint8_t> tiff = read("rgb-lzw-predictor.tif");
        *rgb = read("rgb-lzw-predictor.rgb");
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(tiff.size()), tiff.data());
        image->SetData(data.get());
        image->PurgeData(true);
        return image;
    }

    std::unique_ptr<DocMan> doc;
    OPtr<Color6> black;
};

TEST_F(RasterizeElementsTest, TwoBoxesGiveBlackWhereTheyAreAndWhiteBetweenThem) {
    OPtr<List> list(NewList(classid::kElement));
    list->Append(Box(0, 0, 10, 10));
    list->Append(Box(20, 5, 30, 10));  // the upper half only (y grows upwards)
    struct Case {
        int16_t dpi;
        int32_t width, height;
    };
    // The area grows by one point at its top and its right.
    for (const Case& c : {Case{72, 31, 11}, Case{144, 62, 22}}) {
        SCOPED_TRACE(c.dpi);
        RasterizeSettings settings;
        settings.resolution = c.dpi;
        OPtr<Element> image = RenderElementsToImage(doc.get(), list.get(), settings);
        ASSERT_TRUE(image);
        const plat::Bitmap picture = Decode(image.get());
        ASSERT_EQ(picture.width(), c.width);
        ASSERT_EQ(picture.height(), c.height);
        const int k = c.dpi / 72;
        EXPECT_EQ(Grey(picture, 5 * k, 5 * k), 0u) << "first box";
        EXPECT_EQ(Grey(picture, 15 * k, 5 * k), 255u) << "between";
        EXPECT_EQ(Grey(picture, 25 * k, 2 * k), 0u) << "second box, top";
        EXPECT_EQ(Grey(picture, 25 * k, 8 * k), 255u) << "below the second box";
        // The image covers the boxes' area in points, and the point above
        // and to the right of it.
        FixedRect box{};
        image->GetBBox(0, &box);
        EXPECT_NEAR(FixedToDouble(box.x0), 0, 0.01);
        EXPECT_NEAR(FixedToDouble(box.x1), 31, 0.01);
        EXPECT_NEAR(FixedToDouble(box.y0), 0, 0.01);
        EXPECT_NEAR(FixedToDouble(box.y1), 11, 0.01);
    }
}

TEST_F(RasterizeElementsTest, AntiAliasingGreysAnEdgeThatCutsAPixel) {
    Path* half = Box(0.5, 0, 10, 10);
    Box(0, 0, 0.01, 10);  // keeps the image's left edge at 0
    OPtr<List> list(NewList(classid::kElement));
    list->Append(half);
    list->Append(doc->GetDefaultLayer()->GetElem(1));
    RasterizeSettings settings;
    settings.resolution = 72;
    settings.antiAlias = 4;
    const plat::Bitmap picture = Decode(RenderElementsToImage(doc.get(), list.get(), settings).get());
    ASSERT_EQ(picture.width(), 11);
    EXPECT_GT(Grey(picture, 0, 5), 40u);
    EXPECT_LT(Grey(picture, 0, 5), 215u);
    EXPECT_EQ(Grey(picture, 5, 5), 0u);
}

// The band renderer: sizes of the area, bands, the 24-bit drawing reordered
// to red, green, blue at factor 1, coverage as alpha, and a factor's tent
// filter that greys a cut edge like the plain average does.
TEST_F(RasterizeElementsTest, BandsAreasAndCoverage) {
    OPtr<Color6> red = Rgb(65535, 0, 0);
    Path* box = Box(10, 20, 110, 70, red.get());  // 100 x 50 points
    FixedRect area{};
    int32_t w = 0, h = 0, rowBytes = 0;
    ASSERT_TRUE(RasterBounds(doc.get(), 72, &w, &h, &rowBytes, &area, box, true));
    EXPECT_EQ(w, 101);
    EXPECT_EQ(h, 51);
    EXPECT_EQ(rowBytes, 404);
    EXPECT_EQ(area.x0, Pt(10));
    EXPECT_EQ(area.y1, Pt(71)) << "one point more at the top";
    // Bands: one for 10 rows whatever the factor, 2^factor above.
    for (int32_t f = 1; f <= 4; ++f) {
        EXPECT_EQ(RenderBandCount(10, f), 1) << f;
        EXPECT_EQ(RenderBandCount(51, f), 1 << f) << f;
    }
    // Factor 1, alpha 0: the drawing's own pixels as red, green, blue.
    const std::vector<uint8_t> rgb = RenderBands(doc.get(), 1, 72, rowBytes, h, w, 0, area, box);
    const plat::Bitmap drawn = DrawElementsToBitmap(box, area, Pt(1), w, h);
    int differ = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const plat::Color c = drawn.pixel(x, y);
            const uint8_t* p = rgb.data() + static_cast<size_t>(y) * rowBytes + 3 * x;
            differ += p[0] != (c & 0xFF) || p[1] != ((c >> 8) & 0xFF) || p[2] != ((c >> 16) & 0xFF);
        }
    EXPECT_EQ(differ, 0) << "bands put together are the one drawing";
    // Alpha mode 1: opaque red inside, transparent outside (the added point).
    const std::vector<uint8_t> rgba = RenderBands(doc.get(), 2, 72, rowBytes, h, w, 1, area, box);
    const uint8_t* inside = rgba.data() + static_cast<size_t>(25) * rowBytes + 4 * 50;
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[3], 255);
    const uint8_t* corner = rgba.data() + 4 * 100;  // the top-right pixel, beyond the box
    EXPECT_EQ(corner[3], 0);
    EXPECT_EQ(corner[0], 255) << "white behind";
    // The tents grey an edge that cuts a pixel, like the average does.
    Path* cut = Box(0.5, 0, 10, 10);
    FixedRect cutArea{Pt(0), Pt(0), Pt(10), Pt(10)};
    int32_t cw = 0, ch = 0, crow = 0;
    ASSERT_TRUE(RasterBounds(doc.get(), 72, &cw, &ch, &crow, &cutArea, nullptr, false));
    for (int32_t f : {2, 3, 4}) {
        const std::vector<uint8_t> px = RenderBands(doc.get(), f, 72, crow, ch, cw, 0, cutArea, cut);
        const uint8_t edge = px[static_cast<size_t>(5) * crow];
        EXPECT_GT(edge, 40) << f;
        EXPECT_LT(edge, 215) << f;
        EXPECT_EQ(px[static_cast<size_t>(5) * crow + 3 * 5], 0) << f;
    }
}

// With "VOBBgAlpha" the background layers mask the alpha of a render with
// alpha: where they are black the pixels turn transparent, where grey half
// so, where nothing lies on them the alpha stays; the colours are those of
// the listed elements either way, and without the setting nothing changes.
TEST_F(RasterizeElementsTest, BackgroundLayersScaleTheAlphaByTheirBrightness) {
    OPtr<Color6> red = Rgb(65535, 0, 0), grey = Rgb(32896, 32896, 32896);
    Path* box = Box(10, 20, 110, 70, red.get());
    OPtr<MString> name(NewMString("mask"));
    OPtr<Layer> background(NewLayer(kLayerVisible, name.get()));
    doc->InsertElement(background.get(), nullptr, 0);
    auto maskBox = [&](double x0, double x1, Color6* colour) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{Pt(x0), Pt(0), Pt(x1), Pt(100)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(colour));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        doc->InsertElement(p.get(), background.get(), kAppendIndex);
    };
    maskBox(0, 60, black.get());
    maskBox(60, 85, grey.get());
    FixedRect area{};
    int32_t w = 0, h = 0, rowBytes = 0;
    ASSERT_TRUE(RasterBounds(doc.get(), 72, &w, &h, &rowBytes, &area, box, true));
    struct Probe {
        double x;  // points
        int alphaWith, alphaWithout;
    };
    const Probe probes[] = {{30, 0, 255}, {72, 128, 255}, {100, 255, 255}};
    for (bool on : {true, false}) {
        SetPrefByName("VOBBgAlpha", on ? "Yes" : "No");
        for (int32_t factor : {1, 3}) {
            const std::vector<uint8_t> rgba = RenderBands(doc.get(), factor, 72, rowBytes, h, w, 1, area, box);
            for (const Probe& p : probes) {
                const uint8_t* px = rgba.data() + static_cast<size_t>(25) * rowBytes + 4 * static_cast<size_t>(p.x - 10);
                EXPECT_NEAR(px[3], on ? p.alphaWith : p.alphaWithout, 2)
                    << (on ? "mask" : "no mask") << ", factor " << factor << " at " << p.x;
                EXPECT_EQ(px[0], 255) << "the colour is the box's";
                EXPECT_EQ(px[1], 0);
            }
        }
    }
    SetPrefByName("VOBBgAlpha", "No");
}

TEST_F(RasterizeElementsTest, NothingWithAreaGivesNoImageAndTooLargeRaises) {
    OPtr<List> empty(NewList(classid::kElement));
    EXPECT_FALSE(RenderElementsToImage(doc.get(), empty.get(), RasterizeSettings{}));
    Path* big = Box(0, 0, 3000, 10);
    RasterizeSettings settings;
    settings.resolution = 300;  // 12,500 pixels wide
    EXPECT_THROW(RenderElementsToImage(doc.get(), big, settings), ExceptionRec);
}

// The rasterize command's result is an image that shows its pixels on
// screen, at the size it was made and magnified, and through undo and redo.
TEST_F(RasterizeElementsTest, TheRasterizedSelectionDrawsItsPixelsThroughUndoAndRedo) {
    OPtr<Color6> red = Rgb(65535, 0, 0);
    OPtr<Color6> blue = Rgb(0, 0, 65535);
    Path* left = Box(0, 0, 20, 20, red.get());
    Path* right = Box(30, 0, 40, 10, blue.get());  // the lower half only
    OPtr<List> selection(NewList(classid::kElement));
    selection->Append(left);
    selection->Append(right);
    doc->SetSelection(selection.get(), false);
    RasterizeSettings settings;
    settings.resolution = 72;
    settings.antiAlias = 1;
    RasterizeSelection(doc.get(), GetCommandName(95), settings);
    Layer* layer = doc->GetDefaultLayer();
    ASSERT_EQ(layer->GetCount(), 1);
    ASSERT_EQ(layer->GetElem(0)->GetClassId(), classid::kImageImport);
    const FixedRect area{0, 0, Pt(40), Pt(20)};

    struct Probe {
        double x, y;  // points, y upwards
        plat::Color colour;
        const char* what;
    };
    const Probe probes[] = {
        {10, 10, plat::rgb(255, 0, 0), "red box"},
        {2, 18, plat::rgb(255, 0, 0), "red box, top-left corner"},
        {25, 10, plat::rgb(255, 255, 255), "between the boxes"},
        {35, 5, plat::rgb(0, 0, 255), "blue box"},
        {35, 15, plat::rgb(255, 255, 255), "above the blue box"},
    };
    const auto check = [&](const char* stage) {
        Layer* l = doc->GetDefaultLayer();
        ASSERT_EQ(l->GetCount(), 1) << stage;
        Element* image = l->GetElem(0);
        for (double scale : {1.0, 3.0}) {
            const plat::Bitmap screen = Screen(image, area, scale);
            ASSERT_FALSE(screen.empty());
            const int32_t height = screen.height();
            for (const Probe& p : probes)
                EXPECT_EQ(screen.pixel(static_cast<int32_t>(p.x * scale), height - 1 - static_cast<int32_t>(p.y * scale)),
                          p.colour)
                    << stage << ", " << p.what << " at scale " << scale;
        }
    };
    check("made");
    doc->UndoCommand();
    ASSERT_EQ(layer->GetCount(), 2) << "undo puts the boxes back";
    EXPECT_EQ(layer->GetElem(0), left);
    doc->RedoCommand();
    check("redone");
}

// Each layout the decoder knows: rows come out top first in red, green,
// blue; a layout it does not know is refused, not drawn as noise.
TEST_F(RasterizeElementsTest, PlacedBitmapsDecodeTheirRowsOrRefuse) {
    // A 2 x 2 BMP of 24 bits (bottom row first: blue, white; then red, green).
    const auto bmp24 = [] {
        std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                                  1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const uint8_t rows[] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
        b.insert(b.end(), rows, rows + sizeof rows);
        return b;
    }();
    // A BMP of 2 x 2 pixels with a full palette (blue, green, red, 0 each
    // entry) and rows of 4 bytes, bottom row first.
    const auto paletted = [](uint8_t bits, std::vector<uint8_t> palette, std::vector<uint8_t> rows) {
        palette.resize(size_t{4} << bits, 0);
        const auto offset = static_cast<uint8_t>(54 + palette.size());
        const auto size = static_cast<uint8_t>(offset + rows.size());
        const uint8_t header[54] = {'B', 'M', size, 0, 0, 0, 0, 0, 0, 0, offset, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
                                    0, 0, 1, 0, bits, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0};
        // Sized once and filled in place (GCC 12 misreads the growth of a
        // vector by inserts at -O3).
        std::vector<uint8_t> b(sizeof header + palette.size() + rows.size());
        std::copy(std::begin(header), std::end(header), b.begin());
        std::copy(palette.begin(), palette.end(), b.begin() + sizeof header);
        std::copy(rows.begin(), rows.end(), b.begin() + static_cast<std::ptrdiff_t>(sizeof header + palette.size()));
        return b;
    };
    // 1 bit, white then black (white is zero): bottom white, black; top black, white.
    const auto bmp1 = paletted(1, {255, 255, 255, 0, 0, 0, 0, 0}, {0x40, 0, 0, 0, 0x80, 0, 0, 0});
    // 4 bits, red then blue: bottom red, blue; top blue, red.
    const auto bmp4 = paletted(4, {0, 0, 255, 0, 255, 0, 0, 0}, {0x01, 0, 0, 0, 0x10, 0, 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t status;
        std::vector<uint8_t> rgb;
    };
    const Case cases[] = {
        {"24-bit BMP", bmp24, 0, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
        {"1-bit BMP", bmp1, 0, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
        {"4-bit palette BMP", bmp4, 0, {0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255}},
        // 2 x 2 grey PNG of 8 bits (written by Python's zlib): 0, 255 / 128, 64.
        {"grey PNG",
         {137, 80,  78,  71,  13,  10,  26,  10,  0,   0,   0,   13,  73,  72,  68,  82,  0,   0,
          0,   2,   0,   0,   0,   2,   8,   0,   0,   0,   0,   87,  221, 82,  248, 0,   0,   0,
          14,  73,  68,  65,  84,  120, 156, 99,  96,  248, 207, 208, 224, 0,   0,   5,   66,  1,
          192, 112, 54,  54,  214, 0,   0,   0,   0,   73,  69,  78,  68,  174, 66,  96,  130},
         0,
         {0, 0, 0, 255, 255, 255, 128, 128, 128, 64, 64, 64}},
        {"TIFF without entries", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, 0xFFFF, {}},
        {"truncated BMP", std::vector<uint8_t>(bmp24.begin(), bmp24.begin() + 60), 0xFFFF, {}},
    };
    for (const Case& c : cases) {
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(c.bytes.size()), c.bytes.data());
        OPtr<MStream> stream(NewDataStream(data.get()));
        stream->Open(0);
        RasterRgbImage image;
        const uint16_t status = ReadRasterImageRgb(StreamIO(stream.get()), 0, 1000, &image);
        stream->Close();
        if (c.status == 0xFFFF)
            EXPECT_NE(status, 0) << c.what;
        else
            EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(image.rgb, c.rgb) << c.what;
    }
    // More pixels than allowed are refused before any row is read.
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bmp24.size()), bmp24.data());
    OPtr<MStream> stream(NewDataStream(data.get()));
    stream->Open(0);
    RasterRgbImage image;
    EXPECT_EQ(ReadRasterImageRgb(StreamIO(stream.get()), 0, 3, &image), kRasterBadValue);
    stream->Close();
}

// A placed TIFF draws its pixels through its placement: unrotated, turned
// by quarter turns (an exact rotation of the source, pixel for pixel) and
// mirrored; at other angles and skewed each pixel lands where the placement
// takes it, or next to it. The source is 37 x 23 pixels at 72 dpi (the
// file gives none), drawn a pixel a point, and its pixels are ImageMagick's
// decoding of the file.
TEST_F(RasterizeElementsTest, APlacedTiffDrawsThroughItsPlacement) {
    std::vector<uint8_t> rgb;
    OPtr<ImageImport> image = PlacedTiff(&rgb);
    ASSERT_EQ(rgb.size(), size_t{37} * 23 * 3);
    const FixedRect area{0, 0, Pt(80), Pt(80)};

    struct Case {
        const char* what;
        double angle, skewX, scaleX;  // degrees, degrees, factor
        bool exact;                   // every pixel lands on one device pixel
    };
    const Case cases[] = {
        {"unrotated", 0, 0, 1, true},  {"quarter turn", 90, 0, 1, true}, {"half turn", 180, 0, 1, true},
        {"three quarters", 270, 0, 1, true}, {"mirrored", 0, 0, -1, true}, {"30 degrees", 30, 0, 1, false},
        {"skewed", 0, -25, 1, false},
    };
    for (const Case& c : cases) {
        // Scaled, skewed and turned about the image's bottom-left corner,
        // then moved to the middle of the area.
        FixedMatrix placement = kIdentityMatrix;
        MtxSetScale(placement, DoubleToFixed(c.scaleX), kFixedOne);
        FixedMatrix step = kIdentityMatrix;
        const auto then = [&] {
            MtxConcat(placement, step);
            placement = step;
        };
        MtxSetSkew(step, DoubleToFixed(std::tan(c.skewX * 3.14159265358979 / 180)), 0);
        then();
        MtxSetRotate(step, Pt(c.angle));
        then();
        MtxSetTranslate(step, Pt(40), Pt(40));
        then();
        image->SetMatrix(placement);
        const plat::Bitmap screen = Screen(image.get(), area, 1.0);
        ASSERT_EQ(screen.width(), 80);
        int differing = 0;
        for (int j = 0; j < 23; ++j)
            for (int i = 0; i < 37; ++i) {
                // The pixel's centre in points (y upwards).
                const FixedPoint at = MtxTransformPoint(placement, DoubleToFixed(i + 0.5), DoubleToFixed(23 - j - 0.5));
                const auto x = static_cast<int32_t>(std::floor(FixedToDouble(at.x)));
                const auto y = 80 - 1 - static_cast<int32_t>(std::floor(FixedToDouble(at.y)));
                const plat::Color shown = screen.pixel(x, y);
                // Exact cases: the pixel itself; others: it or a neighbour.
                bool found = false;
                const int reach = c.exact ? 0 : 1;
                for (int nj = std::max(j - reach, 0); nj <= std::min(j + reach, 22); ++nj)
                    for (int ni = std::max(i - reach, 0); ni <= std::min(i + reach, 36); ++ni) {
                        const uint8_t* p = &rgb[(size_t(nj) * 37 + size_t(ni)) * 3];
                        found = found || shown == plat::rgb(p[0], p[1], p[2]);
                    }
                differing += !found;
            }
        EXPECT_EQ(differing, 0) << c.what;
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, 79}, std::pair{79, 79}})
            EXPECT_EQ(screen.pixel(x, y), plat::rgb(255, 255, 255)) << c.what << ": outside the image";
    }
}

// A placed image shown smaller than its pixels shows some of its pixels,
// never a mix of the rows and columns left out: the ramp's neighbouring
// values 60 and 64, ANDed, would give 0, a dark line.
TEST_F(RasterizeElementsTest, AnImageShownSmallerShowsOnlyItsOwnPixels) {
    std::vector<uint8_t> rgb;
    OPtr<ImageImport> image = PlacedTiff(&rgb);
    ASSERT_EQ(rgb.size(), size_t{37} * 23 * 3);
    std::set<plat::Color> own;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        own.insert(plat::rgb(rgb[i], rgb[i + 1], rgb[i + 2]));
    for (double factor : {0.5, 0.3}) {
        FixedMatrix placement = kIdentityMatrix;
        MtxSetScale(placement, DoubleToFixed(factor), DoubleToFixed(factor));
        image->SetMatrix(placement);
        const FixedRect area{0, 0, DoubleToFixed(37 * factor), DoubleToFixed(23 * factor)};
        const plat::Bitmap screen = Screen(image.get(), area, 1.0);
        ASSERT_FALSE(screen.empty());
        int foreign = 0;
        for (int32_t y = 0; y < screen.height(); ++y)
            for (int32_t x = 0; x < screen.width(); ++x)
                foreign += own.count(screen.pixel(x, y)) == 0;
        EXPECT_EQ(foreign, 0) << "at " << factor << " of its size";
    }
}

// A grey image shows its dark pixels in the element's colour: black in
// red, white staying white, the greys between mixed.
void WriteGreyRow(MStream* stream, uint32_t, void*) {
    const uint8_t row[4] = {0, 85, 170, 255};
    stream->WriteBytes(4, row);
}

TEST_F(RasterizeElementsTest, AGreyImageIsTintedByItsColour) {
    TiffRowImage grey;
    grey.width = 4;
    grey.height = 2;
    grey.kind = 0;
    grey.resolutionX = grey.resolutionY = 72;
    const std::vector<uint8_t> record = TiffRowImageRecord(grey);
    Handle block = HandleNew(0, false);
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(kStreamReadWrite);
    ASSERT_EQ(TiffWriteFromRows(stream.get(), record.data(), nullptr, nullptr, nullptr, &WriteGreyRow, nullptr, nullptr),
              0);
    stream->Close();
    const auto* bytes = static_cast<const uint8_t*>(HandleDeref(block));
    OPtr<Color6> red = Rgb(65535, 0, 0);
    OPtr<ImageImport> image(NewImageImport());
    image->InitAttrs(red.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(HandleSize(block)), bytes);
    HandleDispose(block);
    image->SetData(data.get());
    image->PurgeData(true);
    FixedMatrix placement = kIdentityMatrix;
    MtxSetScale(placement, DoubleToFixed(4), DoubleToFixed(4));
    image->SetMatrix(placement);
    const plat::Bitmap screen = Screen(image.get(), FixedRect{0, 0, Pt(16), Pt(8)}, 1.0);
    ASSERT_EQ(screen.width(), 16);
    const uint8_t greys[4] = {0, 85, 170, 255};
    for (int i = 0; i < 4; ++i) {
        const plat::Color shown = screen.pixel(4 * i + 2, 4);
        EXPECT_NEAR(plat::redOf(shown), 255, 2) << i;
        EXPECT_NEAR(plat::greenOf(shown), greys[i], 2) << i;
        EXPECT_NEAR(plat::blueOf(shown), greys[i], 2) << i;
    }
}

}  // namespace
}  // namespace iw::rasterize_elements_test
