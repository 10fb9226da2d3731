// The CorelDRAW reader: RIFF container and chunk walk (bounds, pads, kinds,
// nesting), document tables, object records with their record and effect
// order, shapes, arcs and curves, colours, and the import frame (layers,
// the error box). Every file is written here from the container layout.

#include "import/CorelRdr.h"
#include "tests/import/CdrTestWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "import/cdr/CdrContainer.h"
#include "platform/qt/testing.h"
#include "text/DBIFText.h"

namespace iw::corel_reader_test {
namespace {

using namespace iw::cdr;

using namespace iw::cdr_test;

// A plain filled rectangle object under the object flags.
std::string FilledRect(int w, int h) {
    return Lobj(0, {{30, RectRec(w, h)}, {10, NoOutline()}, {20, UniformFill(ProcessColor(0, 100, 0, 0))}});
}

TEST_F(CorelReaderTest, LengthConversion) {
    struct Case {
        int32_t v;
        Fixed expected;
    };
    const Case cases[] = {{1000, 72 * kFixedOne}, {1, 0x1999}, {-1, -0x10000 + 0xE666}, {6000, 432 * kFixedOne},
                          {0, 0}, {65536 + 1000, 72 * kFixedOne}};
    for (const auto& c : cases)
        EXPECT_EQ(CdrConv(c.v), c.expected) << c.v;
}

TEST_F(CorelReaderTest, ChunkKindsCompareExactly) {
    EXPECT_EQ(CdrChunkKind("lobj"), kCkLobj);
    EXPECT_EQ(CdrChunkKind("Lobj"), kCkOther);
    EXPECT_EQ(CdrChunkKind("LIST"), kCkList);
    EXPECT_EQ(CdrChunkKind("grp "), kCkGrp);
    EXPECT_EQ(CdrChunkKind("vrsn"), kCkVrsn);
}

// Files that are refused, with the code the caller sees (-2: refused after
// the error was reported) and the boxes shown.
TEST_F(CorelReaderTest, RefusedFiles) {
    std::string deep = FilledRect(100, 100);
    for (int i = 0; i < 70; ++i)
        deep = RiffList("obj ", deep);
    struct Case {
        const char* what;
        std::string bytes;
        size_t boxCount;
        int boxCode;  // the code whose text the box shows
    };
    const Case cases[] = {
        {"empty list", Riff(""), 1, 2},
        {"not RIFF", "RIFX" + U32(4) + "CDR ", 0, 0},
        {"other form", Riff(Flags(0x200) + FilledRect(10, 10), "CDR4"), 0, 0},
        {"too short for a header", "RIF", 0, 0},
        {"chunk beyond its parent", Riff(Chunk("vrsn", "ab")).substr(0, 16) + U32(5000) + "ab", 1, 15},
        {"list beyond the file", Riff(RiffList("doc ", Chunk("vrsn", std::string(10, 'x')))).substr(0, 30), 1, 2},
        {"truncated record", Riff(Flags(0x200) + Chunk("lobj", ObjectData(0, {{30, "\x10"}}))), 1, 15},
        {"nesting beyond 64", Riff(Flags(0x200) + deep), 1, 15},
        {"unknown record type", Riff(Flags(0x200) + Lobj(0, {{77, "ab"}})), 1, 12},
        {"record behind the position", Riff(Flags(0x200) + Chunk("lobj", U16(0) + U16(1) + U16(0) + U16(0) + U16(0) + U16(2) + U16(8) + U16(30) + RectRec(1, 1))), 1, 14},
        {"placed beyond the drawing area", Riff(Flags(0x200) + Lobj(0, {{100, U16(0) + U16(1) + U16(140) + U16(0) + U16(0) + U16(14) + U16(0) + Transform(30000 * 65536, 0, 0, 0, kFixedOne, 0)}, {30, RectRec(1000, 1000)}})), 1, 16},
        {"unknown colour model", Riff(Flags(0x200) + Lobj(0, {{30, RectRec(5, 5)}, {20, UniformFill(std::string{7, 0, 0, 0, 0})}})), 1, 8},
    };
    for (const auto& c : cases) {
        boxes.clear();
        const int32_t code = Read(c.bytes);
        EXPECT_EQ(code, -2) << c.what;
        EXPECT_FALSE(document) << c.what;
        EXPECT_EQ(streamOpenAfter, openBefore) << c.what;
        ASSERT_EQ(boxes.size(), c.boxCount) << c.what;
        if (c.boxCount) {
            EXPECT_EQ(boxes[0], "CorelDRAW! Filter: " + CdrErrorText(c.boxCode)) << c.what;
        }
    }
    EXPECT_NE(CdrErrorText(15), "Unknown error");
    EXPECT_EQ(CdrErrorText(99), "Unknown error");
}

// Which "lobj" chunks are read as objects, with pads and skipped chunks
// around them: (body, elements made).
TEST_F(CorelReaderTest, WalkReadsObjectsByFlags) {
    const std::string rect = FilledRect(1000, 500);
    struct Case {
        const char* what;
        std::string body;
        size_t elements;
    };
    const Case cases[] = {
        {"object flag 0x0200", Flags(0x0200) + rect, 1},
        {"object flag 0x2000 with 0x8000", Flags(0xA000) + rect, 1},
        {"no flag outside a group", Flags(0) + rect, 0},
        {"capital Lobj is skipped", Flags(0x0200) + Chunk("Lobj", ObjectData(0, {{30, RectRec(5, 5)}})), 0},
        {"odd chunk then its pad", Chunk("vrsn", "abc") + Flags(0x0200) + rect, 1},
        {"odd skipped list has no pad", RiffList("INFO", "abc") + Flags(0x0200) + rect, 1},
        {"empty nested list", RiffList("obj ", "") + Flags(0x0200) + rect, 1},
        {"two in a walked list", RiffList("doc ", Flags(0x0200) + rect + rect), 2},
        {"group list ends as one group", RiffList("grp ", Lobj(6, {}) + RiffList("obj ", Flags(0x0200) + rect + rect)), 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Read(Riff(c.body)), 0) << c.what << " " << (boxes.empty() ? "" : boxes[0]);
        EXPECT_EQ(Elements().size(), c.elements) << c.what;
    }
    // The group holds both rectangles.
    ASSERT_EQ(Read(Riff(RiffList("grp ", Lobj(6, {}) + RiffList("obj ", Flags(0x0200) + rect + rect)))), 0);
    auto elements = Elements();
    ASSERT_EQ(elements.size(), 1u);
    auto* group = dynamic_cast<ElemList*>(elements[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetElems()->Count(), 2);
}

TEST_F(CorelReaderTest, LayerRecordsAndFrame) {
    const std::string name = "Artwork";
    const std::string layerRecord = U16(25 + static_cast<int>(name.size()) + 1) + std::string(23, '\0') + name + '\0';
    ASSERT_EQ(Read(Riff(Flags(0x8000) + Chunk("lobj", layerRecord) + Flags(0x0200) + FilledRect(100, 100))), 0);
    const auto names = LayerNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Artwork"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Foreground"), names.end());
    MList* layers = DocBlock()->GetLayers();
    EXPECT_EQ(DocBlock()->GetDefaultLayer(), layers->At(layers->Count() - 1));
    EXPECT_EQ(streamOpenAfter, openBefore);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CorelReaderTest, TextStyleTable) {
    // Skip id 0, c = 2, ids (5, 5, 7): one record, entry 1 repeats it.
    const std::string record = U16(0) + U16(3) + U16(240) + std::string(1, '\x04') + std::string(5, '\0');
    const std::string data = U16(0) + U16(2) + U16(0) + U16(5) + U16(5) + U16(7) + record;
    CdrContext context;
    CdrBuf b(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    CdrReadTextStyles(b, &context);
    ASSERT_EQ(context.styles.size(), 3u);
    EXPECT_EQ(b.Left(), 0u);
    for (int k : {0, 1}) {
        EXPECT_TRUE(context.styles[static_cast<size_t>(k)].defined);
        EXPECT_EQ(context.styles[static_cast<size_t>(k)].fontId, 3);
        EXPECT_EQ(context.styles[static_cast<size_t>(k)].size, 240);
        EXPECT_EQ(context.styles[static_cast<size_t>(k)].flags, 4);
    }
    // A count the chunk cannot hold is refused before anything is made.
    const std::string huge = U16(0) + U16(30000) + U16(0) + U16(1);
    CdrBuf h(reinterpret_cast<const uint8_t*>(huge.data()), huge.size());
    try {
        CdrReadTextStyles(h, &context);
        ADD_FAILURE() << "accepted";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kCdrBadLength);
    }
}

TEST_F(CorelReaderTest, UserFontsBindKnownNames) {
    CdrContext context;
    CdrLoadFontNames(&context);
    ASSERT_EQ(context.knownFonts.size(), 42u);
    auto record = [](int number, const std::string& name) {
        std::string n = name;
        n.resize(20, '\0');
        return U16(number) + U16(0) + n + std::string(128, '\0');
    };
    const std::string known = context.knownFonts[0].name;
    const std::string data = record(7, "No Such Face") + record(9, known) + record(9, known);
    CdrBuf b(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    CdrReadUserFonts(b, &context);
    EXPECT_EQ(context.knownFonts[0].number, 9);
    for (size_t i = 1; i < context.knownFonts.size(); ++i)
        EXPECT_EQ(context.knownFonts[i].number, 0);
    const std::string clash = record(10, known);
    CdrBuf c(reinterpret_cast<const uint8_t*>(clash.data()), clash.size());
    try {
        CdrReadUserFonts(c, &context);
        ADD_FAILURE() << "accepted";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kCdrFontBound);
    }
}

TEST_F(CorelReaderTest, PaperCodes) {
    const int16_t expected[] = {0, 2, 6, 10, 7, 4, 8, 5, 9, 9, 0};
    for (uint8_t kind = 0; kind <= 10; ++kind)
        EXPECT_EQ(CdrPaperCode(kind), expected[kind]) << int(kind);
}

// Record order: the type table is stored last record first, so (20, 10,
// 30) in the file are geometry, outline, fill; a type-40 record between is
// skipped by the next offset, a last one by the end offset.
TEST_F(CorelReaderTest, RecordOrderAndSkips) {
    const std::string fill = UniformFill(ProcessColor(0, 0, 0, 50));
    const std::string data = ObjectData(0, {{30, RectRec(6000, 3000)}, {40, "xyz"}, {10, NoOutline()}, {20, fill}, {40, "q"}});
    ASSERT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", data))), 0) << (boxes.empty() ? "" : boxes[0]);
    auto elements = Elements();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0]->GetClassId(), classid::kRectFigure);
    FixedRect box{};
    elements[0]->ComputeBBox(0, &box);
    EXPECT_EQ(box.x1 - box.x0, 432 * kFixedOne);
    EXPECT_EQ(box.y1 - box.y0, 216 * kFixedOne);
    const auto colors = ColorNames();
    EXPECT_NE(std::find(colors.begin(), colors.end(), "C0 M0 Y0 K50"), colors.end());
}

// Effects are taken in offset order: stored (60, 30), the transform at 30
// comes first (the other order would read behind the position).
TEST_F(CorelReaderTest, EffectsInOffsetOrderAndTransform) {
    const int32_t one = kFixedOne;
    std::string effects = U16(0) + U16(2);
    effects += U16(60) + U16(0) + U16(0) + U16(60) + U16(0);
    effects += U16(140) + U16(0) + U16(0) + U16(30) + U16(0);
    effects.resize(30, '\0');
    effects += Transform(one, 0, 1000, 0, one, 2000);  // moves by (72, 144) points
    effects.resize(60, '\0');
    effects += std::string(93, '\0');
    const std::string data = ObjectData(0, {{100, effects}, {30, RectRec(1000, 1000)}, {10, NoOutline()},
                                            {20, UniformFill(ProcessColor(0, 0, 0, 100))}});
    ASSERT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", data))), 0) << (boxes.empty() ? "" : boxes[0]);
    auto elements = Elements();
    ASSERT_EQ(elements.size(), 1u);
    FixedRect box{};
    elements[0]->ComputeBBox(0, &box);
    EXPECT_EQ(box.x0, 72 * kFixedOne);
    EXPECT_EQ(box.y0, 144 * kFixedOne);
    // K100 is the document's black: no named colour is made.
    const auto colors = ColorNames();
    EXPECT_EQ(std::find(colors.begin(), colors.end(), "C0 M0 Y0 K100"), colors.end());
}

// Ellipse records: (start, end, pie) and the element made.
TEST_F(CorelReaderTest, EllipsesArcsAndPies) {
    struct Case {
        int start, end, pie;
        int32_t classId;
        int points;
        bool closed;
    };
    const Case cases[] = {{0, 0, 0, classid::kOval, 0, false},    {0, 900, 0, classid::kPath, 2, false},
                          {0, 3600, 0, classid::kPath, 5, false}, {0, 3600, 1, classid::kPath, 6, true},
                          {0, 450, 1, classid::kPath, 3, true},   {900, 2700, 0, classid::kPath, 3, false},
                          // Angles beyond a turn are reduced to one.
                          {-30000, 30000, 0, classid::kPath, 4, false}};
    for (const auto& c : cases) {
        const std::string data = ObjectData(1, {{30, EllipseRec(2000, 1000, c.start, c.end, c.pie)}, {10, NoOutline()},
                                                {20, UniformFill(ProcessColor(0, 0, 0, 0))}});
        ASSERT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", data))), 0) << c.start << " " << c.end;
        auto elements = Elements();
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0]->GetClassId(), c.classId) << c.end;
        if (auto* path = dynamic_cast<Path*>(elements[0])) {
            EXPECT_EQ(path->GetPointCount(), c.points) << c.end;
            EXPECT_EQ(path->IsClosed(), c.closed) << c.end;
        }
    }
    // A quarter from 0 to 90 degrees (stored angles 0, 900) starts at 270.
    const std::string quarter = ObjectData(1, {{30, EllipseRec(2000, 2000, 0, 900, 0)}});
    ASSERT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", quarter))), 0);
    auto* path = dynamic_cast<Path*>(Elements().at(0));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 2);
    const PathPoint first = path->Points()[0], last = path->Points()[1];
    // Centre (72, 72), radius 72: 270 degrees is (72, 0), 360 is (144, 72).
    EXPECT_NEAR(FixedToDouble(first.anchor.x), 72.0, 0.01);
    EXPECT_NEAR(FixedToDouble(first.anchor.y), 0.0, 0.01);
    EXPECT_NEAR(FixedToDouble(last.anchor.x), 144.0, 0.01);
    EXPECT_NEAR(FixedToDouble(last.anchor.y), 72.0, 0.01);
}

std::string CurveRec(const std::vector<std::pair<int, int>>& pts, const std::vector<int>& types) {
    std::string out = U16(static_cast<int>(pts.size())) + U16(0);
    for (auto [x, y] : pts)
        out += U16(x) + U16(y);
    for (int t : types)
        out += static_cast<char>(t);
    return out;
}

TEST_F(CorelReaderTest, CurvesAndSubpaths) {
    // One closed subpath A B C A: three points, closed.
    {
        const std::string data = ObjectData(2, {{30, CurveRec({{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}, {0x08, 0x40, 0x40, 0x48})},
                                                {20, UniformFill(ProcessColor(0, 0, 0, 0))}});
        ASSERT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", data))), 0);
        auto* path = dynamic_cast<Path*>(Elements().at(0));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->GetPointCount(), 3);
        EXPECT_TRUE(path->IsClosed());
        EXPECT_TRUE(path->IsEvenOdd());  // a fill of type 1 on a curve
    }
    // Two open subpaths make one composite path.
    {
        const std::string data = ObjectData(2, {{30, CurveRec({{0, 0}, {100, 0}, {0, 200}, {100, 200}}, {0x00, 0x40, 0x00, 0x40})}});
        ASSERT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", data))), 0);
        auto elements = Elements();
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0]->GetClassId(), classid::kCompositePath);
        EXPECT_EQ(dynamic_cast<ElemList*>(elements[0])->GetElems()->Count(), 2);
    }
    // No subpath start: no element; a count beyond the record is refused.
    {
        const std::string data = ObjectData(2, {{30, CurveRec({{0, 0}, {100, 0}}, {0x40, 0x40})}});
        ASSERT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", data))), 0);
        EXPECT_TRUE(Elements().empty());
        const std::string lying = ObjectData(2, {{30, U16(20000) + U16(0) + std::string(10, '\0')}});
        EXPECT_EQ(Read(Riff(Flags(0x200) + Chunk("lobj", lying))), -2);
        ASSERT_EQ(boxes.size(), 1u);
    }
}

TEST_F(CorelReaderTest, ColoursBecomeNamedColoursOnce) {
    const std::string body = Flags(0x200) +
                             Lobj(0, {{30, RectRec(100, 100)}, {10, SolidOutline(ProcessColor(10, 20, 30, 40), 10)},
                                      {20, UniformFill(ProcessColor(10, 20, 30, 40))}}) +
                             Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(ProcessColor(0, 0, 0, 0))}}) +
                             Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(12, 100))}}) +
                             Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(12, 40))}}) +
                             Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(0, 40))}});
    ASSERT_EQ(Read(Riff(body)), 0) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(Elements().size(), 5u);
    const auto colors = ColorNames();
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "C10 M20 Y30 K40"), 1);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "Spot 12"), 1);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "C0 M0 Y0 K0"), 0);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "BLACK"), 0);
}

TEST_F(CorelReaderTest, PageSetupAndLinks) {
    // A page list: the page record is the data of its last chunk, whose
    // length field lies 280 bytes before the end of the list's data.
    std::string record = std::string{1, 0} + std::string(8, '\0') + U16(-4250) + U16(5500);
    record.resize(276, '\0');
    const std::string page = RiffList("page", Flags(0x200) + FilledRect(100, 100) + Flags(0) + Chunk("mcfg", record));
    ASSERT_EQ(Read(Riff(page)), 0) << (boxes.empty() ? "" : boxes[0]);
    auto elements = Elements();
    ASSERT_EQ(elements.size(), 1u);
    FixedRect box{};
    elements[0]->ComputeBBox(0, &box);
    // The page's half size moves the origin: 4250 and 5500 thousandths.
    EXPECT_NEAR(FixedToDouble(box.x0), 306.0, 0.05);
    EXPECT_NEAR(FixedToDouble(box.y0), 396.0, 0.05);

    // A link id no table entry lists: the object is held back until a
    // second one comes; both are added.
    std::string table = U16(0) + U16(1) + U16(0) + U16(8) + U16(3) + "f" + U16(3);
    const std::string linked = Chunk("lnkt", table) + Flags(0x200) + Chunk("spnd", U16(9)) + FilledRect(10, 10) +
                               FilledRect(20, 20);
    ASSERT_EQ(Read(Riff(linked)), 0) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(Elements().size(), 2u);
    // One held back at the end of the file is still added.
    const std::string lone = Chunk("lnkt", table) + Flags(0x200) + Chunk("spnd", U16(9)) + FilledRect(10, 10);
    ASSERT_EQ(Read(Riff(lone)), 0);
    EXPECT_EQ(Elements().size(), 1u);
}

// Guides are placed from the page's half sizes: a horizontal one at
// position 0 lies at half the page height, a vertical one at 1000 an inch
// left of the middle.
TEST_F(CorelReaderTest, GuidesFromThePageSetup) {
    std::string record = std::string{1, 0} + std::string(8, '\0') + U16(4250) + U16(5500);
    record.resize(276, '\0');
    const std::string page = RiffList("page", Chunk("vrsn", "ab") + Chunk("mcfg", record));
    const std::string guides = Chunk("guid", U16(2) + U16(0) + U16(0) + "\x80" + U16(1000) + std::string(1, '\0'));
    ASSERT_EQ(Read(Riff(page + guides)), 0) << (boxes.empty() ? "" : boxes[0]);
    std::vector<FixedRect> boxesOf;
    MList* pages = document->GetPageList();
    ASSERT_TRUE(pages && pages->Count() > 0);
    auto* guideGroup = ObjectCast<ElemList>(PageGetGuideGroup(pages->At(0)));
    ASSERT_NE(guideGroup, nullptr);
    for (int32_t k = 0; k < guideGroup->GetElems()->Count(); ++k) {
        FixedRect box{};
        dynamic_cast<Element*>(guideGroup->GetElems()->At(k))->ComputeBBox(0, &box);
        boxesOf.push_back(box);
    }
    ASSERT_EQ(boxesOf.size(), 2u);
    bool horizontal = false, vertical = false;
    for (const auto& box : boxesOf) {
        if (box.y0 == box.y1) {
            horizontal = true;
            EXPECT_NEAR(FixedToDouble(box.y0), 396.0, 0.05);
        } else if (box.x0 == box.x1) {
            vertical = true;
            EXPECT_NEAR(FixedToDouble(box.x0), 306.0 - 72.0, 0.05);
        }
    }
    EXPECT_TRUE(horizontal);
    EXPECT_TRUE(vertical);
}

TEST_F(CorelReaderTest, NearlyStraightCorners) {
    struct Case {
        CdrCurvePoint p, c, n;
        int16_t expected;
    };
    const Case cases[] = {{{0, 0}, {100, 0}, {200, 0}, 1},
                          {{0, 0}, {100, 0}, {200, 50}, 0},
                          // The products wrap to 16 bits: 256 x 256 reads as 0, so
                          // this right angle passes as straight.
                          {{0, 256}, {0, 0}, {-256, 0}, 1},
                          {{0, 0}, {1, 1}, {2, 2}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CdrNearlyStraight(c.p, c.c, c.n, 1), c.expected) << c.c.x;
}

}  // namespace
}  // namespace iw::corel_reader_test
