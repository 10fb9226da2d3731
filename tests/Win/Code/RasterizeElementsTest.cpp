// The rasteriser of the rasterize command: elements drawn into an embedded
// BMP image over their visual box. The BMP is decoded by the platform's
// packed-bitmap reader, not by our own code.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PropLst.h"
#include "Core/Object/Data.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Other/BasicProcs.h"
#include "Core/Other/Color6.h"
#include "Core/Other/ImportBuilders.h"
#include "Win/Code/DrawPort.h"
#include "Win/Code/RasterizeElements.h"
#include "platform/gfx.h"

namespace iw::rasterize_elements_test {
namespace {

// Renders filled boxes from a document into an image element, decodes its BMP and compares size
// and pixels with the boxes' geometry. Box adds a black rectangle to the document,
// RenderElementsToImage turns a list or a single element into an image, and Decode gives its
// pixels with the top row first. Coordinates are in points with y growing upwards, while pixel
// rows count downwards, and at 72 dpi one point is one pixel.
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
    // Colour and document are released before the port layer and the runtime they were made under
    // are taken down, the reverse of SetUp.
    void TearDown() override {
        black = nullptr;
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }
    // The pointer returned is borrowed: the local holder lets go at the end, and the document the
    // path was inserted into keeps it alive. It must not be used after the document is reset.
    Path* Box(double x0, double y0, double x1, double y1) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{Pt(x0), Pt(y0), Pt(x1), Pt(y1)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Without a stroke the visual box equals the rectangle, so the expected image sizes follow
        // from the coordinates alone.
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        doc->InsertElement(p.get(), doc->GetDefaultLayer(), kAppendIndex);
        return p.get();
    }
    // The image's BMP decoded (top row first).
    static plat::Bitmap Decode(Element* image) {
        auto* g = ObjectCast<ImageImport>(image);
        EXPECT_NE(g, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so a missing image gives an
        // empty bitmap and the caller's size check then fails.
        if (!g || !g->GetData())
            return {};
        const int32_t size = BlobByteCount(g->GetData());
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        BlobReadBytes(g->GetData(), 0, size, bytes.data());
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // A BMP file starts with a 14-byte file header. The packed reader expects the info header
        // first, so those bytes are skipped and the size is reduced to match.
        plat::Bitmap dib = plat::Bitmap::fromPackedDib(bytes.data() + 14, bytes.size() - 14);
        return dib.topDown() ? dib : dib.convert(24, true, {});
    }
    // One channel is enough, because black shapes on white give equal channels.
    static uint32_t Grey(const plat::Bitmap& b, int x, int y) { return b.pixel(x, y) & 0xFF; }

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
    // The boxes together span 30 by 10 points, so doubling the resolution doubles both pixel
    // sizes.
    for (const Case& c : {Case{72, 30, 10}, Case{144, 60, 20}}) {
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
        // Row 2 from the top lies at about y = 7.5, inside the second box's 5 to 10; row 8 lies at
        // about y = 1.5, below it.
        EXPECT_EQ(Grey(picture, 25 * k, 2 * k), 0u) << "second box, top";
        EXPECT_EQ(Grey(picture, 25 * k, 8 * k), 255u) << "below the second box";
        // The image covers the boxes' area in points.
        FixedRect box{};
        image->GetBBox(0, &box);
        // These bounds are the same at both resolutions: more pixels must not make the placed
        // image larger.
        EXPECT_NEAR(FixedToDouble(box.x0), 0, 0.01);
        EXPECT_NEAR(FixedToDouble(box.x1), 30, 0.01);
        EXPECT_NEAR(FixedToDouble(box.y0), 0, 0.01);
        EXPECT_NEAR(FixedToDouble(box.y1), 10, 0.01);
    }
}

TEST_F(RasterizeElementsTest, AntiAliasingGreysAnEdgeThatCutsAPixel) {
    // The edge at 0.5 covers half of pixel column 0, so its grey should fall near the middle.
    // Without the thin second box the image would start at 0.5 and the edge would no longer cut a
    // pixel.
    Path* half = Box(0.5, 0, 10, 10);
    Box(0, 0, 0.01, 10);  // keeps the image's left edge at 0
    OPtr<List> list(NewList(classid::kElement));
    list->Append(half);
    // The thin box was inserted second, so it is element 1 of the default layer.
    list->Append(doc->GetDefaultLayer()->GetElem(1));
    RasterizeSettings settings;
    settings.resolution = 72;
    settings.antiAlias = 4;
    const plat::Bitmap picture = Decode(RenderElementsToImage(doc.get(), list.get(), settings).get());
    ASSERT_EQ(picture.width(), 10);
    EXPECT_GT(Grey(picture, 0, 5), 40u);
    EXPECT_LT(Grey(picture, 0, 5), 215u);
    EXPECT_EQ(Grey(picture, 5, 5), 0u);
}

TEST_F(RasterizeElementsTest, NothingWithAreaGivesNoImageAndTooLargeRaises) {
    OPtr<List> empty(NewList(classid::kElement));
    EXPECT_FALSE(RenderElementsToImage(doc.get(), empty.get(), RasterizeSettings{}));
    // A single element is passed here in place of a list. The width is 3000 * 300 / 72 = 12500
    // pixels, which must raise rather than return null as the empty list does.
    Path* big = Box(0, 0, 3000, 10);
    RasterizeSettings settings;
    settings.resolution = 300;  // 12,500 pixels wide
    EXPECT_THROW(RenderElementsToImage(doc.get(), big, settings), ExceptionRec);
}

}  // namespace
}  // namespace iw::rasterize_elements_test
