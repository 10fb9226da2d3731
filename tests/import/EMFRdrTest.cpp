// The enhanced-metafile reader: records written here byte by byte from the
// format's layout are played into documents, and the elements, their paths,
// paints, texts and images are checked; our own metafile export with its
// embedded document reads back as that document.

#include "import/EMFRdr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "import/emf/EmfRecords.h"
#include "platform/qt/testing.h"
#include "text/DBIFText.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::emf_reader_test {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutF(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}

// A metafile written record by record: the 88-byte header with the handle
// count, the records, the end-of-file record.
class Emf {
public:
    explicit Emf(uint16_t handles = 8) : handles_(handles) {}
    // A record of the type with the body after its type and size fields.
    Emf& Rec(uint32_t type, const Bytes& body) {
        Bytes r;
        Put32(r, type);
        Put32(r, static_cast<uint32_t>(8 + body.size()));
        r.insert(r.end(), body.begin(), body.end());
        records_.push_back(r);
        return *this;
    }
    Emf& Ints(uint32_t type, std::initializer_list<int32_t> values) {
        Bytes body;
        for (int32_t v : values)
            Put32(body, static_cast<uint32_t>(v));
        return Rec(type, body);
    }
    // A polygon-like record: bounds, count, 32-bit points.
    Emf& Points(uint32_t type, std::initializer_list<std::pair<int32_t, int32_t>> points) {
        Bytes body(16, 0);
        Put32(body, static_cast<uint32_t>(points.size()));
        for (auto [x, y] : points) {
            Put32(body, static_cast<uint32_t>(x));
            Put32(body, static_cast<uint32_t>(y));
        }
        return Rec(type, body);
    }
    Bytes Bytes_() const {
        Bytes out;
        Put32(out, 1);
        Put32(out, 88);
        for (int i = 0; i < 8; ++i)
            Put32(out, 0);  // bounds and frame
        Put32(out, emf::kSignature);
        Put32(out, 0x10000);
        size_t total = 88 + 20;
        for (const auto& r : records_)
            total += r.size();
        Put32(out, static_cast<uint32_t>(total));
        Put32(out, static_cast<uint32_t>(records_.size() + 2));
        Put16(out, handles_);
        Put16(out, 0);
        for (int i = 0; i < 7; ++i)
            Put32(out, 0);  // description, palette, device sizes
        for (const auto& r : records_)
            out.insert(out.end(), r.begin(), r.end());
        Put32(out, 14);
        Put32(out, 20);
        Put32(out, 0);
        Put32(out, 16);
        Put32(out, 20);
        return out;
    }

private:
    uint16_t handles_;
    std::vector<Bytes> records_;
};

// A create-pen record: index, style, width, colour.
Bytes Pen(uint32_t index, uint32_t style, int32_t width, uint32_t color) {
    Bytes b;
    Put32(b, index);
    Put32(b, style);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, 0);
    Put32(b, color);
    return b;
}
Bytes Brush(uint32_t index, uint32_t style, uint32_t color) {
    Bytes b;
    Put32(b, index);
    Put32(b, style);
    Put32(b, color);
    Put32(b, 0);
    return b;
}

class EmfReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        plat::testing::useFontConfig("");
        InstallDBIFTextServices();
    }
    void TearDown() override {
        header.reset();
        SetDBIFTextServices(DBIFTextServices{});
        Runtime::Get().Reset();
    }
    // Plays the bytes; the error code, 0 when a document was made.
    int32_t Play(const Bytes& bytes) {
        bool embedded = false;
        try {
            OPtr<Object> made = ReadMetafileBytes(bytes.data(), bytes.size(), &embedded);
            header = OPtr<IWDocHeader>(ObjectCast<IWDocHeader>(made.get()));
        } catch (const ExceptionRec& e) {
            return e.code();
        }
        return header ? 0 : -1;
    }
    Layer* DefaultLayer() { return ObjectCast<Block>(header->GetBlock())->GetDefaultLayer(); }
    // The picture group's members.
    std::vector<Element*> Shapes() {
        std::vector<Element*> out;
        Layer* layer = DefaultLayer();
        if (!layer || layer->GetCount() != 1)
            return out;
        Element* group = layer->GetElem(0);
        for (int16_t i = 0; i < group->GetCount(); ++i)
            out.push_back(group->GetElem(i));
        return out;
    }
    static std::vector<PathPoint> PointsOf(Element* e) {
        auto* path = ObjectCast<Path>(e);
        if (!path)
            return {};
        return std::vector<PathPoint>(path->Points(), path->Points() + path->GetPointCount());
    }
    static Object* Stroke(Element* e) { return e->GetAttr(PropKey(Key::kStroke)); }
    static Object* Fill(Element* e) { return e->GetAttr(PropKey(Key::kFill)); }
    Fixed PageHeight() {
        FixedPoint size{};
        (void)size;
        return 792 * kFixedOne;
    }

    OPtr<IWDocHeader> header;
};

constexpr Fixed F(int v) {
    return v * kFixedOne;
}

TEST_F(EmfReaderTest, NotAMetafileAndDamagedRecordsAreHandled) {
    EXPECT_EQ(Play({}), 1);
    Bytes junk(200, 0x41);
    EXPECT_EQ(Play(junk), 1);
    // A header claiming more bytes than the file holds.
    Bytes bad = Emf().Bytes_();
    bad[4] = 0xF0;
    bad[5] = 0x0F;
    EXPECT_EQ(Play(bad), 1);
    // Truncated inside a record: what came before is kept.
    Bytes cut = Emf().Points(3, {{0, 0}, {10, 0}, {10, 10}}).Points(3, {{0, 0}, {5, 0}, {5, 5}}).Bytes_();
    cut.resize(88 + 60 + 20);
    ASSERT_EQ(Play(cut), 0);
    EXPECT_EQ(Shapes().size(), 1u);
    // A point count beyond the record's bytes: the record is skipped.
    Bytes body(16, 0);
    Put32(body, 1000000);
    Put32(body, 1);
    Put32(body, 1);
    ASSERT_EQ(Play(Emf().Rec(3, body).Points(3, {{0, 0}, {10, 0}, {10, 10}}).Bytes_()), 0);
    EXPECT_EQ(Shapes().size(), 1u);
}

TEST_F(EmfReaderTest, PolygonsRunBackwardWithTheirClosingPointInTextMode) {
    ASSERT_EQ(Play(Emf().Points(3, {{0, 0}, {10, 0}, {10, 10}}).Bytes_()), 0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    const auto points = PointsOf(shapes[0]);
    ASSERT_EQ(points.size(), 4u);
    // (0, 0) lands at the page's top-left: y is the page height.
    const Fixed top = PageHeight();
    EXPECT_EQ(points[0].anchor, (FixedPoint{F(10), top - F(10)}));
    EXPECT_EQ(points[1].anchor, (FixedPoint{F(10), top}));
    EXPECT_EQ(points[2].anchor, (FixedPoint{0, top}));
    EXPECT_EQ(points[3].anchor, (FixedPoint{F(10), top - F(10)}));
    EXPECT_TRUE(static_cast<Path*>(shapes[0])->IsClosed());
    // The default pen: black, 1 point; no brush: no fill.
    auto* line = ObjectCast<BasicLine>(Stroke(shapes[0]));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetWidth(), kFixedOne);
    EXPECT_EQ(Fill(shapes[0]), nullptr);
}

TEST_F(EmfReaderTest, PensAndBrushesFollowTheObjectTable) {
    const Emf file = Emf(4)
                         .Rec(38, Pen(1, 3, 0, 0x0000FF))  // dash-dot pen, width 0
                         .Rec(39, Brush(2, 0, 0x00FF00))
                         .Ints(37, {1})
                         .Ints(37, {2})
                         .Points(3, {{0, 0}, {10, 0}, {10, 10}})
                         .Ints(37, {int32_t(0x80000008)})  // the null pen
                         .Ints(37, {int32_t(0x80000005)})  // the null brush
                         .Points(3, {{0, 0}, {10, 0}, {10, 10}})
                         .Rec(38, Pen(3, 5, 1, 0))  // a null pen by style
                         .Ints(40, {2})             // the brush deleted
                         .Ints(37, {3})
                         .Ints(37, {2})  // a deleted object: nothing
                         .Rec(38, Pen(9, 0, 4, 0))  // beyond the table: skipped
                         .Ints(37, {9})
                         .Points(3, {{0, 0}, {10, 0}, {10, 10}})
                         .Ints(34, {-1})  // restore with no saved state
                         .Points(3, {{0, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(Play(file.Bytes_()), 0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 4u);
    auto* dashed = ObjectCast<BasicLine>(Stroke(shapes[0]));
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->GetWidth(), kFixedOne);
    auto* pattern = ObjectCast<LinePat>(dashed->GetObjectProp(PropName(Prop::kDash), 0));
    ASSERT_NE(pattern, nullptr);
    Fixed dashes[8] = {};
    ASSERT_EQ(pattern->GetDashes(8, dashes), 4);
    EXPECT_EQ(std::vector<Fixed>(dashes, dashes + 4), (std::vector<Fixed>{F(12), F(8), F(4), F(8)}));
    EXPECT_NE(Fill(shapes[0]), nullptr);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(Stroke(shapes[i]), nullptr) << i;
        EXPECT_EQ(Fill(shapes[i]), nullptr) << i;
    }
}

TEST_F(EmfReaderTest, SavedStatesComeBackWhole) {
    const Emf file = Emf(4)
                         .Rec(39, Brush(1, 0, 0x0000FF))
                         .Ints(33, {})
                         .Ints(37, {1})
                         .Points(3, {{0, 0}, {10, 0}, {10, 10}})
                         .Ints(34, {-1})
                         .Points(3, {{0, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(Play(file.Bytes_()), 0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_NE(Fill(shapes[0]), nullptr);
    EXPECT_EQ(Fill(shapes[1]), nullptr);
}

TEST_F(EmfReaderTest, SaveRecordsBeyondTheDepthLimitAreIgnored) {
    // 100,000 saves (800 KB of file) keep at most the limit's copies; the
    // restores after them unwind what was kept and the picture still ends.
    Emf file(4);
    file.Rec(39, Brush(1, 0, 0x0000FF)).Ints(37, {1});
    for (int i = 0; i < 100000; ++i)
        file.Ints(33, {});
    for (int i = 0; i < 100001; ++i)
        file.Ints(34, {-1});
    file.Points(3, {{0, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(Play(file.Bytes_()), 0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_NE(Fill(shapes[0]), nullptr) << "the brush selected before the saves";
}

TEST_F(EmfReaderTest, WindowExtentsSwitchTextModeUnlessTheModeWasSet) {
    // Window 0..100 onto a viewport of 0..200: every coordinate doubles.
    ASSERT_EQ(Play(Emf().Ints(9, {100, 100}).Ints(11, {200, 200}).Points(3, {{0, 0}, {10, 0}, {10, 10}}).Bytes_()),
              0);
    auto points = PointsOf(Shapes().at(0));
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points[0].anchor.x, F(20));
    // After an explicit text mode the extents still scale, but the mode stays.
    ASSERT_EQ(Play(Emf().Ints(17, {1}).Ints(9, {100, 100}).Ints(11, {200, 200}).Points(3, {{0, 0}, {10, 0}, {10, 10}})
                       .Bytes_()),
              0);
    points = PointsOf(Shapes().at(0));
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points[0].anchor.x, F(20));
    // Zero extents and zero denominators are ignored: the mapping stays.
    ASSERT_EQ(Play(Emf().Ints(9, {0, 100}).Ints(11, {0, 0}).Ints(32, {1, 0, 1, 0}).Points(3, {{0, 0}, {10, 0}, {10, 10}})
                       .Bytes_()),
              0);
    points = PointsOf(Shapes().at(0));
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points[0].anchor.x, F(10));
}

TEST_F(EmfReaderTest, PolyPolygonsAndBeziers) {
    // Two squares: one composite path of two closed paths, even-odd as the
    // state's fill mode says.
    Bytes body(16, 0);
    Put32(body, 2);
    Put32(body, 8);
    Put32(body, 4);
    Put32(body, 4);
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 20}, {30, 20}, {30, 30}, {20, 30}}) {
        Put32(body, static_cast<uint32_t>(x));
        Put32(body, static_cast<uint32_t>(y));
    }
    ASSERT_EQ(Play(Emf().Ints(19, {1}).Rec(8, body).Points(2, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}})
                       .Bytes_()),
              0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_EQ(shapes[0]->GetCount(), 2);
    for (int16_t i = 0; i < 2; ++i)
        EXPECT_TRUE(shapes[0]->GetElem(i)->IsClosed()) << i;
    // Seven points: a start and two curve segments, open, no fill.
    const auto bezier = PointsOf(shapes[1]);
    EXPECT_EQ(bezier.size(), 3u);
    EXPECT_FALSE(shapes[1]->IsClosed());
    EXPECT_EQ(Fill(shapes[1]), nullptr);
}

TEST_F(EmfReaderTest, BezierToAndPolylineToStartAtTheCurrentPosition) {
    ASSERT_EQ(Play(Emf().Ints(27, {5, 5}).Points(5, {{1, 1}, {2, 2}, {3, 3}}).Points(6, {{7, 7}}).Bytes_()), 0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    const Fixed top = PageHeight();
    const auto curve = PointsOf(shapes[0]);
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[0].anchor, (FixedPoint{F(5), top - F(5)}));
    EXPECT_EQ(curve[1].anchor, (FixedPoint{F(3), top - F(3)}));
    // The polyline-to goes on from where the curve ended.
    const auto line = PointsOf(shapes[1]);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].anchor, (FixedPoint{F(3), top - F(3)}));
    EXPECT_EQ(line[0].anchor, (FixedPoint{F(7), top - F(7)}));
}

TEST_F(EmfReaderTest, BoxesArcsAndWorldTransforms) {
    Bytes xform;
    for (float f : {1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 10.0f})
        PutF(xform, f);
    ASSERT_EQ(Play(Emf()
                       .Ints(43, {0, 0, 100, 50})
                       .Ints(42, {0, 0, 100, 50})
                       .Ints(45, {0, 0, 100, 100, 100, 50, 0, 50})  // a half arc
                       .Ints(47, {0, 0, 100, 100, 100, 50, 100, 50})  // start = end
                       .Rec(35, xform)
                       .Points(3, {{0, 0}, {10, 0}, {10, 10}})
                       .Bytes_()),
              0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 5u);
    // The half arc from the right point to the left one runs through the
    // top of its box, as the format draws it (counter-clockwise).
    const auto arc = PointsOf(shapes[2]);
    ASSERT_EQ(arc.size(), 3u);
    EXPECT_EQ(arc[1].anchor.y, PageHeight());
    EXPECT_NEAR(arc[0].anchor.x / 65536.0, 100, 0.01);
    EXPECT_NEAR(arc[2].anchor.x / 65536.0, 0, 0.01);
    EXPECT_FALSE(shapes[2]->IsClosed());
    // The pie with one angle: the centre and one point, closed.
    EXPECT_EQ(PointsOf(shapes[3]).size(), 2u);
    EXPECT_TRUE(shapes[3]->IsClosed());
    // The world transform's c and ty take the other sign.
    // The sheared triangle: its top edge (logical y 10, page y 782 after
    // the shift) leans by 0.5 of its height.
    FixedRect box{};
    shapes[4]->GetBBox(0, &box);
    EXPECT_GT(box.x1 - box.x0, F(10));
}

TEST_F(EmfReaderTest, TextsBecomeColumnsAtTheirPoints) {
    auto text = [](uint32_t type, const std::u16string& chars, bool wide) {
        Bytes b(16, 0);  // bounds
        Put32(b, 1);     // graphics mode
        PutF(b, 1);
        PutF(b, 1);
        Put32(b, 100);  // reference point
        Put32(b, 100);
        Put32(b, static_cast<uint32_t>(chars.size()));
        Put32(b, 76);  // the string after the text structure
        Put32(b, 0);
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        Put32(b, 0);
        for (char16_t c : chars) {
            if (wide)
                Put16(b, c);
            else
                b.push_back(static_cast<uint8_t>(c));
        }
        while (b.size() % 4)
            b.push_back(0);
        return std::pair{type, b};
    };
    Bytes logfont;
    Put32(logfont, 2);  // index
    Put32(logfont, static_cast<uint32_t>(-20));
    for (int i = 0; i < 3; ++i)
        Put32(logfont, 0);
    Put32(logfont, 700);
    logfont.resize(4 + 92 + 320, 0);  // empty face name
    const auto narrow = text(83, u"AB", false);
    const auto wide = text(84, u"AB", true);
    ASSERT_EQ(Play(Emf().Rec(82, logfont).Ints(37, {2}).Rec(narrow.first, narrow.second).Rec(wide.first, wide.second)
                       .Bytes_()),
              0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    for (Element* e : shapes) {
        TextColumn* column = AsTextColumn(e);
        ASSERT_NE(column, nullptr);
        std::u16string chars = column->GetText()->Characters();
        while (!chars.empty() && (chars.back() == u'\r' || chars.back() == 0))
            chars.pop_back();
        EXPECT_EQ(chars, u"AB");
        // Black text (colour 0) still gets its fill, or it would not show.
        OPtr<VDict> tags(column->GetText()->GetRangeTags(0, 1));
        EXPECT_NE(ObjectCast<BasicFill>(GetTagObject(tags.get(), tag::kTextFill)), nullptr);
        FixedRect box{};
        e->GetBBox(0, &box);
        EXPECT_NEAR(box.x0 / 65536.0, 100, 1.0) << box.y0 / 65536.0 << " " << box.x1 / 65536.0 << " " << box.y1 / 65536.0;
    }
}

TEST_F(EmfReaderTest, APictureOfMoreShapesThanAGroupHoldsKeepsEveryShape) {
    // More rectangles than one list holds: the picture goes on in further
    // groups, none is lost.
    constexpr int32_t kShapes = 33000;
    Emf file;
    for (int32_t i = 0; i < kShapes; ++i)
        file.Ints(43, {i % 500, i % 700, i % 500 + 5, i % 700 + 5});
    ASSERT_EQ(Play(file.Bytes_()), 0);
    Layer* layer = DefaultLayer();
    ASSERT_GE(layer->GetCount(), 2);
    int32_t total = 0;
    for (int16_t i = 0; i < layer->GetCount(); ++i)
        total += layer->GetElem(i)->GetCount();
    EXPECT_EQ(total, kShapes);
}

// A stretched-DIB record of a 2 x 2 bitmap of the bit count.
Bytes StretchDib(uint16_t bits, uint32_t compression, uint32_t colorsUsed, uint32_t rop) {
    const uint32_t colors = colorsUsed ? colorsUsed : bits <= 8 ? (1u << bits) : 0;
    const uint32_t rowBytes = (2u * bits + 31) / 32 * 4;
    Bytes b;
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);  // bounds
    for (int32_t v : {10, 10, 0, 0, 2, 2})
        Put32(b, static_cast<uint32_t>(v));
    const uint32_t infoAt = 80, infoSize = 40 + 4 * colors;
    Put32(b, infoAt);
    Put32(b, infoSize);
    Put32(b, infoAt + infoSize);
    Put32(b, rowBytes * 2);
    Put32(b, 0);
    Put32(b, rop);
    Put32(b, 20);  // destination size
    Put32(b, 20);
    Put32(b, 40);
    Put32(b, 2);
    Put32(b, 2);
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, 0);  // image size 0: computed
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, colorsUsed);
    Put32(b, 0);
    for (uint32_t i = 0; i < colors; ++i)
        Put32(b, i * 0x111111u);
    for (uint32_t i = 0; i < rowBytes * 2; ++i)
        b.push_back(static_cast<uint8_t>(0x5A + i));
    return b;
}

TEST_F(EmfReaderTest, BitmapsBecomePlacedImages) {
    ASSERT_EQ(Play(Emf()
                       .Rec(81, StretchDib(4, 0, 0, 0xCC0020))
                       .Rec(81, StretchDib(8, 1, 0, 0xCC0020))  // compressed: skipped
                       .Rec(81, StretchDib(1, 0, 0, 0xEE0086))
                       .Rec(81, StretchDib(24, 0, 0, 0xCC0020))
                       .Bytes_()),
              0);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 3u);
    auto bmpOf = [](Element* e) {
        auto* image = ObjectCast<ImageImport>(e);
        Bytes out;
        if (!image || !image->GetData())
            return out;
        out.resize(static_cast<size_t>(BlobByteCount(image->GetData())));
        BlobReadBytes(image->GetData(), 0, static_cast<int32_t>(out.size()), out.data());
        return out;
    };
    const Bytes four = bmpOf(shapes[0]);
    ASSERT_GE(four.size(), 14u + 40u);
    EXPECT_EQ(four[0], 'B');
    // A 4-bit bitmap without a colours-used count: 16 table entries, the
    // bits after them.
    const uint32_t offset = four[10] | four[11] << 8;
    EXPECT_EQ(offset, 14u + 40u + 16u * 4u);
    EXPECT_EQ(four.size(), offset + 8u);
    EXPECT_EQ(ObjectCast<ImageImport>(shapes[1])->GetShortProp(MNameIntern("transparent"), 0), 1);
    EXPECT_EQ(ObjectCast<ImageImport>(shapes[0])->GetShortProp(MNameIntern("transparent"), 0), 0);
}

}  // namespace
}  // namespace iw::emf_reader_test
