// The CorelDRAW reader's text, envelopes and perspectives, arrowheads,
// embedded bitmaps, the spot-colour library and text on a path. Every file
// is written here from the record layouts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Db/DBIF.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Path.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/VDict.h"
#include "Core/Props/MpObject.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "import/ImageRdr.h"
#include "import/cdr/CdrEnvelope.h"
#include "import/cdr/CdrText.h"
#include "platform/resources.h"
#include "tests/import/CdrTestWriter.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTagIds.h"

namespace iw::corel_text_test {
namespace {

using namespace iw::cdr_test;

// ---- Writers of the text, style and font records

struct Ch {
    int code;
    bool block = false;
    int flags = 0, style = 0, kerning = 0, shift = 0;
};
std::vector<Ch> Plain(const std::u16string& text) {
    std::vector<Ch> out;
    for (char16_t c : text)
        out.push_back(Ch{static_cast<int>(c)});
    return out;
}
struct TextHead {
    int frameWidth = 6000, frameHeight = 3000, columns = 1, gutter = 0, defaultStyle = 0;
    int charSpacing = 0, wordSpacing = 100, lineSpacing = 120, paraSpacing = 100, alignment = 0, paragraphFlag = 0;
};
std::string TextRec(const TextHead& h, const std::vector<Ch>& chars) {
    std::string out(3, '\0');
    out += U16(h.frameWidth) + U16(h.frameHeight) + U16(h.columns) + U16(h.gutter) +
           U16(static_cast<int>(chars.size())) + U16(0) + U16(h.defaultStyle) + U16(h.charSpacing) +
           U16(h.wordSpacing) + U16(h.lineSpacing) + U16(h.paraSpacing);
    out += static_cast<char>(h.alignment);
    out += U16(0) + U16(h.paragraphFlag) + std::string(102, '\0');
    for (const Ch& c : chars) {
        out += static_cast<char>(c.block ? 1 : 0);
        out += U16(c.code);
        if (c.block)
            out += static_cast<char>(c.flags) + U16(c.style) + U16(c.kerning) + U16(c.shift) + std::string(6, '\0');
    }
    return out;
}
struct StyleDef {
    int fontId, size, flags;
};
// Styles numbered from 0 in order (ids 1, 2, ... so every entry reads its
// own record).
std::string Tspc(const std::vector<StyleDef>& styles) {
    const int c = static_cast<int>(styles.size());
    std::string out = U16(0) + U16(c) + U16(0);
    for (int k = 0; k <= c; ++k)
        out += U16(k + 1);
    if (c & 1)
        out += U16(0);
    for (const auto& s : styles)
        out += U16(0) + U16(s.fontId) + U16(s.size) + static_cast<char>(s.flags) + std::string(5, '\0');
    return Chunk("tspc", out);
}
std::string Ftbl(const std::vector<std::pair<int, std::string>>& fonts) {
    std::string out;
    for (const auto& [id, name] : fonts) {
        std::string n = name;
        n.resize(34, '\0');
        out += U16(id) + n;
    }
    return Chunk("ftbl", out);
}
// 24 points is 333.3 thousandths of an inch; 1000/3 rounds to 24.0.
constexpr int k24pt = 333, k12pt = 167;

std::string TextObject(int type, const TextHead& h, const std::vector<Ch>& chars,
                       const std::string& fill = UniformFill(ProcessColor(0, 0, 0, 100))) {
    return Lobj(type, {{30, TextRec(h, chars)}, {10, NoOutline()}, {20, fill}});
}

class CorelTextTest : public CorelReaderTest {
protected:
    TextColumn* OnlyColumn() {
        auto elements = Elements();
        if (elements.size() != 1)
            return nullptr;
        return ObjectCast<TextColumn>(elements[0]);
    }
    static std::u16string Chars(TextColumn* column) {
        TString* text = column->GetText();
        const int32_t n = text->PositionCount();
        std::u16string out(static_cast<size_t>(n), u'\0');
        text->GetChars(out.data(), 0, n);
        return out;
    }
    static Fixed CharFixed(TextColumn* column, int32_t position, TagId id) {
        VDict* tags = column->GetText()->CharTagsAt(position);
        return tags ? GetTagFixed(tags, id) : 0;
    }
    static KVXFont* FontAt(TextColumn* column, int32_t position) {
        VDict* tags = column->GetText()->CharTagsAt(position);
        return tags ? ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)) : nullptr;
    }
    std::string Setup(const std::vector<StyleDef>& styles = {{1, k24pt, 1}},
                      const std::vector<std::pair<int, std::string>>& fonts = {{1, "times new roman"}}) {
        return Ftbl(fonts) + Tspc(styles) + Flags(0x200);
    }
    std::string FirstBox() const { return boxes.empty() ? std::string() : boxes[0]; }
};

// ---- Text

TEST_F(CorelTextTest, ColumnMetrics) {
    struct Case {
        const char* what;
        int frameWidth, columns, gutter;
        FixedMatrix matrix;
        bool paragraph;
        int32_t width;
        Fixed gutterOut;
    };
    FixedMatrix twice = kIdentityMatrix;
    twice.a = 2 * kFixedOne;
    MtxClassify(twice);
    // A quarter turn and a mirror keep the frame's width and gutter.
    FixedMatrix turned = kIdentityMatrix;
    MtxSetRotate(turned, 90 * kFixedOne);
    FixedMatrix mirrored = kIdentityMatrix;
    mirrored.a = -kFixedOne;
    MtxClassify(mirrored);
    const Case cases[] = {
        {"turned a quarter", 6000, 2, 500, turned, true, 198, 36 * kFixedOne},
        {"mirrored", 6000, 2, 500, mirrored, true, 198, 36 * kFixedOne},
        {"two columns", 6000, 2, 500, kIdentityMatrix, true, 198, 36 * kFixedOne},
        {"count 0 is one column", 6000, 0, 500, kIdentityMatrix, true, 432, 36 * kFixedOne},
        {"x scaled by two", 6000, 2, 500, twice, true, 414, 18 * kFixedOne},
        {"artistic text", 6000, 2, 500, kIdentityMatrix, false, 32000, 18 * kFixedOne},
        {"negative frame is no width", -6000, 1, 0, kIdentityMatrix, true, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t w = -1;
        Fixed g = -1;
        CdrColumnMetrics(static_cast<int16_t>(c.frameWidth), static_cast<int16_t>(c.columns),
                         static_cast<int16_t>(c.gutter), c.matrix, c.paragraph, &w, &g);
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(g, c.gutterOut) << c.what;
    }
}

TEST_F(CorelTextTest, StyleFonts) {
    CdrContext context;
    // No tables: 10 before 11.
    CdrRunFont font;
    try {
        CdrStyleFont(context, 0, 0, &font);
        ADD_FAILURE();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kCdrNoStyles);
    }
    context.hasStyles = true;
    context.styles = {CdrStyle{1, 7, k24pt, 0x20, true}, CdrStyle{2, 3, k24pt, 0x02 | 0x10, true},
                      CdrStyle{3, 3, k12pt, 0x00, true}, CdrStyle{4, 3, k12pt, 0x08, false}};
    try {
        CdrStyleFont(context, 0, 0, &font);
        ADD_FAILURE();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kCdrNoFonts);
    }
    context.hasFonts = true;
    context.fonts = {CdrFontEntry{3, "gill sans mt"}, CdrFontEntry{3, "Second"}, CdrFontEntry{9, std::string(33, ' ')}};
    struct Case {
        const char* what;
        int32_t n;
        int32_t styleBefore;
        std::string name;
        Fixed size, shift;
        int32_t style;
    };
    const Case cases[] = {
        // Font 7 has no entry: Arial. 24 points subscript: 12 and -2.4.
        {"subscript, unknown font", 0, 3, "Arial", 12 * kFixedOne, -FixedDiv(12 * kFixedOne, 5 * kFixedOne), 3},
        {"bold superscript, first entry of the number", 1, 0, "Gill Sans Mt", 12 * kFixedOne, 12 * kFixedOne, 1},
        {"no style bits keep the style", 2, 2, "Gill Sans Mt", 12 * kFixedOne, 0, 2},
        {"an undefined entry takes the default style", 3, 0, "Arial", 12 * kFixedOne, -FixedDiv(12 * kFixedOne, 5 * kFixedOne), 0},
        {"beyond the table takes the default style", 99, 0, "Arial", 12 * kFixedOne, -FixedDiv(12 * kFixedOne, 5 * kFixedOne), 0},
        {"negative takes the default style", -4, 1, "Arial", 12 * kFixedOne, -FixedDiv(12 * kFixedOne, 5 * kFixedOne), 1},
    };
    for (const auto& c : cases) {
        CdrRunFont f;
        f.style = c.styleBefore;
        CdrStyleFont(context, c.n, 0, &f);
        EXPECT_EQ(f.name, c.name) << c.what;
        EXPECT_EQ(f.size, c.size) << c.what;
        EXPECT_EQ(f.shift, c.shift) << c.what;
        EXPECT_EQ(f.style, c.style) << c.what;
    }
    // Neither the style nor the default defined: 12 points plain, Arial.
    CdrRunFont f;
    f.style = 2;
    CdrStyleFont(context, 3, 3, &f);
    EXPECT_EQ(f.size, 12 * kFixedOne);
    EXPECT_EQ(f.style, 0);
    // A name of 32 spaces (and more) is Arial too.
    context.styles[0].fontId = 9;
    CdrStyleFont(context, 0, 0, &f);
    EXPECT_EQ(f.name, "Arial");
}

TEST_F(CorelTextTest, ScaleForMatrix) {
    FixedMatrix m = kIdentityMatrix;
    m.d = 2 * kFixedOne;
    MtxClassify(m);
    EXPECT_EQ(CdrScaleForMatrix(m, true, 24 * kFixedOne), 12 * kFixedOne);
    EXPECT_EQ(CdrScaleForMatrix(m, false, kFixedOne), 2 * kFixedOne);
    // Within 0.0001 of 1 counts as 1.
    FixedMatrix near = kIdentityMatrix;
    near.d = kFixedOne + 3;
    MtxClassify(near);
    EXPECT_EQ(CdrScaleForMatrix(near, true, 24 * kFixedOne), 24 * kFixedOne);
    // A rotation keeps the lengths.
    FixedMatrix r{};
    r.a = 0;
    r.b = kFixedOne;
    r.c = -kFixedOne;
    r.d = 0;
    MtxClassify(r);
    EXPECT_EQ(CdrScaleForMatrix(r, true, 24 * kFixedOne), 24 * kFixedOne);
    // A collapsed axis leaves the value.
    FixedMatrix flat = kIdentityMatrix;
    flat.d = 0;
    MtxClassify(flat);
    EXPECT_EQ(CdrScaleForMatrix(flat, true, 24 * kFixedOne), 24 * kFixedOne);
}

TEST_F(CorelTextTest, ParagraphTextRunsAndTags) {
    TextHead h;
    h.columns = 2;
    h.gutter = 500;
    h.charSpacing = 20;
    h.wordSpacing = 50;
    h.lineSpacing = 150;
    h.paraSpacing = 200;
    h.paragraphFlag = 1;
    // "A" plain (default style 0), 13 10, "x", "B" in style 1 (bold),
    // kerned 10 %, "C" back without a block.
    std::vector<Ch> chars = {{'A'}, {13}, {10}, {'x'}, {'B', true, 1, 1, 10, 0}, {'C'}};
    const std::string file = Riff(Setup({{1, k24pt, 1}, {1, k12pt, 2}}) + TextObject(5, h, chars));
    ASSERT_EQ(Read(file), 0) << FirstBox();
    TextColumn* column = OnlyColumn();
    ASSERT_NE(column, nullptr);
    // 13 is kept, 10 dropped: A, CR, x, B, C, then the closing mark.
    const std::u16string text = Chars(column);
    ASSERT_GE(text.size(), 5u);
    EXPECT_EQ(text.substr(0, 5), std::u16string(u"A\rxBC"));
    // Runs: A, CR and x in 24-point plain Times New Roman, B in 12-point
    // bold, C back in 24 points.
    KVXFont* a = FontAt(column, 0);
    KVXFont* b = FontAt(column, 3);
    KVXFont* c = FontAt(column, 4);
    ASSERT_TRUE(a && b && c);
    // The file's "times new roman" is capitalised and set in the installed
    // family it stands for.
    EXPECT_EQ(a->GetFamilyText(), CdrInstalledFamily("Times New Roman", 0));
    CIwFontFamily* family = nullptr;
    if (!plat::substituteFamily("Times New Roman", 0).empty()) {
        EXPECT_EQ(GetFontMgr()->FindDisplayFamily(a->GetFamilyText().c_str(), &family), 0) << a->GetFamilyText();
        ReleaseObj(family);
    }
    EXPECT_EQ(a->GetSize(), 24 * kFixedOne);
    EXPECT_EQ(b->GetSize(), 12 * kFixedOne);
    EXPECT_EQ(b->GetStyle() & 3, 1);
    EXPECT_EQ(c->GetSize(), 24 * kFixedOne);
    // Kerning 10 %: B moves left by 0.1 em, the character before it takes
    // +0.1 so the rest stays, and C is back at 0.
    const Fixed tenth = 65536 / 10;
    EXPECT_EQ(CharFixed(column, 3, tag::kRangeKern), -tenth);
    EXPECT_EQ(CharFixed(column, 2, tag::kRangeKern), tenth);
    EXPECT_EQ(CharFixed(column, 4, tag::kRangeKern), 0);
    // Run tags: leading 150 % of the size, horizontal scale 1.0.
    EXPECT_EQ(CharFixed(column, 0, tag::kLeading), 65536 * 150 / 100);
    EXPECT_EQ(GetTagInt(column->GetText()->CharTagsAt(0), tag::kLeadingMode), 2);
    EXPECT_EQ(CharFixed(column, 0, tag::kHorizontalScale), kFixedOne);
    VDict* para = column->GetText()->ParaTagsAt(0);
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(GetTagFixed(para, tag::kLetterSpaceOpt), 65536 * 120 / 100);
    EXPECT_EQ(GetTagFixed(para, tag::kWordSpaceMax), 65536 / 2);
    // Space before: (200 - 100) % of 24 points.
    EXPECT_EQ(GetTagFixed(para, tag::kSpaceBefore), 24 * kFixedOne);
    EXPECT_TRUE(GetTagBool(para, tag::kHyphenate));
    // The gutter as computed; two columns.
    EXPECT_EQ(GetTagFixed(column, tag::kColumns) > 0 ? GetTagInt(column, tag::kColumns) : 0, 2);
    // The fill record became the text's fill.
    EXPECT_NE(GetTagObject(column->GetText()->CharTagsAt(0), tag::kTextFill), nullptr);
}

TEST_F(CorelTextTest, BaselineShiftsAndScaledParagraphText) {
    // Style 1 superscript at 24 points: 12 points raised by 12; an own
    // shift of 50 % adds half of 12.
    std::vector<Ch> chars = {{'x'}, {'2', true, 1, 1, 0, 50}, {'y'}};
    ASSERT_EQ(Read(Riff(Setup({{1, k24pt, 1}, {1, k24pt, 0x11}}) + TextObject(5, TextHead{}, chars))), 0) << FirstBox();
    TextColumn* column = OnlyColumn();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(CharFixed(column, 1, tag::kBaselineShift), 12 * kFixedOne + 6 * kFixedOne);
    EXPECT_EQ(CharFixed(column, 2, tag::kBaselineShift), 0);
    // Paragraph text under y scaled by 2: the run sizes are halved and the
    // horizontal scale doubled, and the object's matrix, applied to the
    // block afterwards, scales them back: 24 points, scale 1.
    const std::string effects = U16(0) + U16(1) + U16(140) + U16(0) + U16(0) + U16(14) + U16(0) +
                                Transform(kFixedOne, 0, 0, 0, 2 * kFixedOne, 0);
    const std::string scaled = Lobj(5, {{100, effects}, {30, TextRec(TextHead{}, Plain(u"ab"))}, {10, NoOutline()}});
    ASSERT_EQ(Read(Riff(Setup() + scaled)), 0) << FirstBox();
    column = OnlyColumn();
    ASSERT_NE(column, nullptr);
    ASSERT_NE(FontAt(column, 0), nullptr);
    EXPECT_EQ(FontAt(column, 0)->GetSize(), 24 * kFixedOne);
    EXPECT_EQ(CharFixed(column, 0, tag::kHorizontalScale), kFixedOne);
}

TEST_F(CorelTextTest, ArtisticTextAlignsOnItsOrigin) {
    struct Case {
        int alignment;
        double expected;  // where the named edge lies
        int edge;         // 0 left, 1 centre, 2 right
    };
    const Case cases[] = {{0, 0.0, 0}, {1, 0.0, 0}, {2, 0.0, 1}, {3, 0.0, 2}};
    for (const auto& c : cases) {
        TextHead h;
        h.alignment = c.alignment;
        ASSERT_EQ(Read(Riff(Setup() + TextObject(3, h, Plain(u"Wide text")))), 0) << FirstBox();
        TextColumn* column = OnlyColumn();
        ASSERT_NE(column, nullptr) << c.alignment;
        FixedRect box{};
        column->GetBBoxXformed(true, nullptr, &box);
        const double x0 = FixedToDouble(box.x0), x1 = FixedToDouble(box.x1);
        ASSERT_GT(x1 - x0, 10.0) << c.alignment;
        const double at = c.edge == 0 ? x0 : c.edge == 1 ? (x0 + x1) / 2 : x1;
        EXPECT_NEAR(at, c.expected, 0.6) << c.alignment;
    }
}

TEST_F(CorelTextTest, TextErrorsAndTruncation) {
    struct Case {
        const char* what;
        std::string body;
        int code;
    };
    const Case cases[] = {
        {"no text styles", Ftbl({{1, "Arial"}}) + Flags(0x200) + TextObject(3, TextHead{}, Plain(u"a")), kCdrNoStyles},
        {"no font table", Tspc({{1, k24pt, 1}}) + Flags(0x200) + TextObject(3, TextHead{}, Plain(u"a")), kCdrNoFonts},
        {"more characters than the record", Setup() + Lobj(3, {{30, TextRec(TextHead{}, Plain(u"abc")).substr(0, 134)}}),
         kCdrBadLength},
        {"header cut short", Setup() + Lobj(3, {{30, std::string(100, '\0')}}), kCdrBadLength},
    };
    for (const auto& c : cases) {
        boxes.clear();
        EXPECT_EQ(Read(Riff(c.body)), -2) << c.what;
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0], "CorelDRAW! Filter: " + CdrErrorText(c.code)) << c.what;
    }
    // A line feed with an attribute block: the block is read and dropped,
    // the records after it stay in step.
    std::vector<Ch> chars = {{'a'}, {10, true, 1, 0, 0, 0}, {'b'}};
    ASSERT_EQ(Read(Riff(Setup() + TextObject(3, TextHead{}, chars))), 0) << FirstBox();
    ASSERT_NE(OnlyColumn(), nullptr);
    EXPECT_EQ(Chars(OnlyColumn()).substr(0, 2), std::u16string(u"ab"));
    // Kerning on the first character has no character before it.
    std::vector<Ch> first = {{'a', true, 0, 0, 25, 0}, {'b'}};
    ASSERT_EQ(Read(Riff(Setup() + TextObject(3, TextHead{}, first))), 0) << FirstBox();
    EXPECT_EQ(CharFixed(OnlyColumn(), 0, tag::kRangeKern), -(25 * 65536) / 100);
}

// ---- Perspectives and envelopes

TEST_F(CorelTextTest, IntersectLines) {
    struct Case {
        const char* what;
        CdrPoint16 p, d, q, e;
        bool meets;
        CdrPoint16 at;
    };
    const Case cases[] = {
        {"general", {0, 1000}, {1000, -200}, {0, 0}, {1000, 200}, true, {2500, 500}},
        {"first vertical", {100, 0}, {0, 10}, {0, 0}, {10, 10}, true, {100, 100}},
        {"second vertical", {0, 0}, {10, 10}, {100, 0}, {0, 10}, true, {100, 100}},
        {"second horizontal", {0, 0}, {10, 20}, {0, 40}, {10, 0}, true, {20, 40}},
        {"first horizontal", {0, 40}, {10, 0}, {0, 0}, {10, 20}, true, {20, 40}},
        {"parallel verticals", {0, 0}, {0, 10}, {50, 0}, {0, 10}, false, {}},
        {"parallel horizontals", {0, 0}, {10, 0}, {0, 50}, {10, 0}, false, {}},
        {"parallel slants", {0, 0}, {10, 10}, {0, 50}, {10, 10}, false, {}},
        {"meeting beyond 32752", {0, 0}, {10000, 1}, {0, 10}, {10000, -1}, false, {}},
        {"vertical meeting beyond 32752", {0, 0}, {0, 10}, {10, 0}, {1, 4000}, false, {}},
    };
    for (const auto& c : cases) {
        CdrPoint16 out{-1, -1};
        EXPECT_EQ(CdrIntersectLines(c.p, c.d, c.q, c.e, &out), c.meets) << c.what;
        if (c.meets) {
            EXPECT_EQ(out.x, c.at.x) << c.what;
            EXPECT_EQ(out.y, c.at.y) << c.what;
        }
    }
}

std::string PerspectiveRecord(const std::vector<std::pair<int, int>>& corners) {
    std::string out = U16(0) + U16(0) + U16(1000) + U16(600) + U16(0) + U16(0);
    for (auto [x, y] : corners)
        out += U16(x) + U16(y);
    out += U16(0) + U16(0) + std::string(38, '\0');
    return out;
}

TEST_F(CorelTextTest, PerspectiveMesh) {
    // An axis-parallel rectangle: both pairs are parallel, every side is
    // spaced in integer sixths (1000 / 6 = 166).
    {
        const std::string rec = PerspectiveRecord({{0, 0}, {0, 600}, {1000, 600}, {1000, 0}});
        CdrBuf b(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
        const CdrMesh mesh = CdrReadPerspective(b);
        EXPECT_EQ(b.Left(), 0u);
        ASSERT_EQ(mesh.points.size(), 25u);
        for (int k = 0; k <= 5; ++k) {
            EXPECT_EQ(mesh.points[static_cast<size_t>(6 + k)].x, CdrConv(k * 166)) << k;
            EXPECT_EQ(mesh.points[static_cast<size_t>(6 + k)].y, CdrConv(600)) << k;
            EXPECT_EQ(mesh.points[static_cast<size_t>(k)].y, CdrConv(k * 100)) << k;
        }
        EXPECT_EQ(mesh.points[12].x, CdrConv(1000));
        EXPECT_EQ(mesh.points[24].x, 0);
        EXPECT_EQ(mesh.left, 0);
        EXPECT_EQ(mesh.right, CdrConv(1000));
    }
    // P1P2 and P0P3 meet at (2500, 500), beyond P2 and P3: along P1 to P2
    // the steps shrink toward P2.
    {
        const std::string rec = PerspectiveRecord({{0, 0}, {0, 1000}, {1000, 800}, {1000, 200}});
        CdrBuf b(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
        const CdrMesh mesh = CdrReadPerspective(b);
        double previous = 1e9;
        for (int k = 6; k < 12; ++k) {
            const double step = FixedToDouble(mesh.points[static_cast<size_t>(k + 1)].x - mesh.points[static_cast<size_t>(k)].x);
            EXPECT_GT(step, 0) << k;
            EXPECT_LT(step, previous) << k;
            previous = step;
        }
        EXPECT_NEAR(FixedToDouble(mesh.points[12].x), 72.0, 0.1);
        EXPECT_NEAR(FixedToDouble(mesh.points[6].y), 72.0, 0.1);
    }
    // The vanishing point on a corner: the spacing is undefined, the side is
    // spaced evenly instead.
    {
        std::vector<FixedPoint> side(25), even(25);
        CdrPerspectiveSide(CdrPoint16{0, 0}, CdrPoint16{0, 0}, CdrPoint16{600, 0}, 0, 6, true, &side);
        CdrStraightSide(CdrPoint16{0, 0}, CdrPoint16{600, 0}, 0, 6, &even);
        for (int k = 0; k <= 6; ++k)
            EXPECT_EQ(side[static_cast<size_t>(k)].x, even[static_cast<size_t>(k)].x) << k;
        EXPECT_DOUBLE_EQ(CdrPerspectiveParam(3.0, 2.0, 0), 0.0);
        EXPECT_DOUBLE_EQ(CdrPerspectiveParam(3.0, 2.0, 6), 1.0);
    }
}

// The perspective mesh against an independent homography: the mapping
// that takes the source rectangle's corners to P0 (left, top), P1 (left,
// bottom), P2 (right, bottom) and P3 (right, top), solved here as an 8 x 8
// linear system, takes the rectangle's sides in sixths to the mesh points
// (within the file's integer truncation and the tenths of Conv). Seeded
// convex quadrilaterals whose opposite sides all meet.
struct Homography {
    double h[9];
    void Map(double x, double y, double* u, double* v) const {
        const double w = h[6] * x + h[7] * y + h[8];
        *u = (h[0] * x + h[1] * y + h[2]) / w;
        *v = (h[3] * x + h[4] * y + h[5]) / w;
    }
};
Homography Solve(const double src[4][2], const double dst[4][2]) {
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = src[i][0], y = src[i][1], u = dst[i][0], v = dst[i][1];
        const double r1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(r1, r1 + 9, m[2 * i]);
        std::copy(r2, r2 + 9, m[2 * i + 1]);
    }
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    Homography out{};
    for (int i = 0; i < 8; ++i)
        out.h[i] = m[i][8] / m[i][i];
    out.h[8] = 1;
    return out;
}

TEST_F(CorelTextTest, PerspectiveMeshIsAHomography) {
    uint32_t seed = 20270101;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    const int w = 3000, h = 2000;
    const double src[4][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
    int checked = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int corners[4][2] = {{next(1200), next(800)}, {next(1200), h - next(800)},
                                   {w - next(1200), h - next(800)}, {w - next(1200), next(800)}};
        // Opposite sides that meet farther out than 32,752 units take the
        // even spacing, which a homography does not give: such draws are
        // left out.
        auto meetsNear = [](const int* a, const int* b, const int* c, const int* d) {
            const double dx = b[0] - a[0], dy = b[1] - a[1], ex = d[0] - c[0], ey = d[1] - c[1];
            const double det = dx * ey - dy * ex;
            if (det == 0)
                return false;
            const double t = ((c[0] - a[0]) * ey - (c[1] - a[1]) * ex) / det;
            return std::fabs(a[0] + t * dx) < 32000 && std::fabs(a[1] + t * dy) < 32000;
        };
        if (!meetsNear(corners[1], corners[2], corners[0], corners[3]) ||
            !meetsNear(corners[0], corners[1], corners[3], corners[2]))
            continue;
        std::vector<std::pair<int, int>> list;
        for (const auto& c : corners)
            list.push_back({c[0], c[1]});
        const std::string rec = PerspectiveRecord(list);
        CdrBuf b(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
        const CdrMesh mesh = CdrReadPerspective(b);
        double dst[4][2];
        for (int i = 0; i < 4; ++i)
            dst[i][0] = corners[i][0], dst[i][1] = corners[i][1];
        const Homography H = Solve(src, dst);
        // Mesh index, source point.
        std::vector<std::tuple<int, double, double>> expected;
        for (int k = 0; k <= 6; ++k) {
            expected.emplace_back(k, 0.0, h * k / 6.0);            // P0 to P1
            expected.emplace_back(6 + k, w * k / 6.0, double(h));  // P1 to P2
            expected.emplace_back(18 - k, double(w), h * k / 6.0); // P3 to P2
            expected.emplace_back(24 - k, w * k / 6.0, 0.0);       // P0 to P3
        }
        for (const auto& [index, x, y] : expected) {
            double u = 0, v = 0;
            H.Map(x, y, &u, &v);
            const FixedPoint got = mesh.points[static_cast<size_t>(index)];
            // One file unit of truncation is 0.072 points, Conv rounds to
            // tenths and the vanishing point is rounded to whole units.
            EXPECT_NEAR(FixedToDouble(got.x), u * 0.072, 0.2) << "trial " << trial << " point " << index;
            EXPECT_NEAR(FixedToDouble(got.y), v * 0.072, 0.2) << "trial " << trial << " point " << index;
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// The ring of mesh points around (0, 0)-(w, h) in the file's unit: 0 the
// first corner (left, top), 6 (left, bottom), 12 (right, bottom), 18
// (right, top), 24 the first again; `lift` moves the middle of the side from
// 18 to 24 up (negative y).
std::vector<std::pair<int, int>> Ring(int w, int h, int lift = 0) {
    std::vector<std::pair<int, int>> pts;
    for (int k = 0; k < 6; ++k)
        pts.push_back({0, h * k / 6});
    for (int k = 0; k < 6; ++k)
        pts.push_back({w * k / 6, h});
    for (int k = 0; k < 6; ++k)
        pts.push_back({w, h - h * k / 6});
    for (int k = 0; k <= 6; ++k)
        pts.push_back({w - w * k / 6, k == 3 ? -lift : 0});
    return pts;
}
std::string EnvelopeRecord(int w, int h, const std::vector<std::pair<int, int>>& pts) {
    std::string out = U16(0) + U16(0) + U16(w) + U16(h) + U16(0) + U16(0) + std::string(8, '\0') +
                      U16(static_cast<int>(pts.size()));
    for (auto [x, y] : pts)
        out += U16(x) + U16(y);
    return out;
}
// An effects record holding the one effect.
std::string Effects(int kind, const std::string& record) {
    return U16(0) + U16(1) + U16(kind) + U16(0) + U16(0) + U16(14) + U16(0) + record;
}
std::string RectWithEffects(int w, int h, const std::string& effects) {
    return Lobj(0, {{100, effects}, {30, RectRec(w, h)}, {10, NoOutline()}, {20, UniformFill(ProcessColor(0, 0, 0, 50))}});
}

TEST_F(CorelTextTest, EnvelopesWarpObjects) {
    struct Case {
        const char* what;
        std::string body;
        int32_t classId;
        double top;  // the warped element's top edge, points
        double bottom = 43.2, width = 72.0;
    };
    const std::string plainRect = Lobj(0, {{30, RectRec(1000, 600)}, {20, UniformFill(ProcessColor(0, 0, 0, 50))}});
    const Case cases[] = {
        {"identity ring", RectWithEffects(1000, 600, Effects(20, EnvelopeRecord(1000, 600, Ring(1000, 600)))), classid::kPath, 0.0},
        {"raised top side", RectWithEffects(1000, 600, Effects(20, EnvelopeRecord(1000, 600, Ring(1000, 600, 300)))), classid::kPath, -15.0},
        {"fewer than 25 points", RectWithEffects(1000, 600, Effects(20, EnvelopeRecord(1000, 600, {{0, 0}, {5, 5}}))), classid::kRectFigure, 0.0},
        {"perspective", RectWithEffects(1000, 600, Effects(40, PerspectiveRecord({{0, 0}, {0, 600}, {1000, 600}, {1000, 0}}))), classid::kPath, 0.0},
        // Scaled by 20 after the envelope, the envelope reaches 43,200
        // points from the origin while the object stays small: not stored.
        {"envelope beyond the drawing area",
         Lobj(0, {{100, U16(0) + U16(2) + U16(20) + U16(0) + U16(0) + U16(24) + U16(0) + U16(140) + U16(0) + U16(0) +
                            U16(24 + 22 + 4 * 25) + U16(0) + EnvelopeRecord(30000, 30000, Ring(30000, 30000)) +
                            Transform(20 * kFixedOne, 0, 0, 0, 20 * kFixedOne, 0)},
                  {30, RectRec(50, 30)}}),
         classid::kRectFigure, 0.0, 44.0, 72.0},
        {"envelope after the geometry does not reach the next object",
         Lobj(0, {{30, RectRec(1000, 600)}, {100, Effects(20, EnvelopeRecord(1000, 600, Ring(1000, 600, 300)))}}) + plainRect,
         classid::kRectFigure, 0.0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Read(Riff(Flags(0x200) + c.body)), 0) << c.what << " " << FirstBox();
        auto elements = Elements();
        ASSERT_FALSE(elements.empty()) << c.what;
        // The element in front is the last one read.
        Element* element = elements.front();
        EXPECT_EQ(element->GetClassId(), c.classId) << c.what;
        FixedRect box{};
        element->ComputeBBox(0, &box);
        if (c.top < 0) {
            EXPECT_LT(FixedToDouble(box.y0), c.top) << c.what;
        } else {
            EXPECT_NEAR(FixedToDouble(box.y0), c.top, 0.5) << c.what;
        }
        EXPECT_NEAR(FixedToDouble(box.y1), c.bottom, 0.5) << c.what;
        EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), c.width, 0.5) << c.what;
    }
    // A mirrored envelope matrix puts the first corner right of the second:
    // the object stays unwarped. The mirror comes before the envelope in the
    // effects list, so it reaches the envelope matrix only through the
    // accumulated matrix of the group level.
    CdrContext context;
    CdrMesh mesh;
    for (auto [x, y] : Ring(1000, 600, 300))
        mesh.points.push_back(FixedPoint{CdrConv(x), CdrConv(y)});
    mesh.right = CdrConv(1000);
    mesh.bottom = CdrConv(600);
    FixedMatrix mirror = kIdentityMatrix;
    mirror.a = -kFixedOne;
    MtxClassify(mirror);
    ASSERT_TRUE(CdrStoreEnvelope(mirror, mesh, &context));
    DBIF* dbif = DBIFCreate(nullptr);
    dbif->NewLine(0, 0, 10 * kFixedOne, 10 * kFixedOne);
    OPtr<Element> path(ObjectCast<Element>(dbif->PeekFileable(0)));
    DBIFDestroy(dbif);
    ASSERT_NE(path.get(), nullptr);
    Element* same = CdrWarpElement(context.envelopes[0], path.get());
    EXPECT_EQ(same, path.get());
    same->Release();
    // A short ring is not stored.
    mesh.points.resize(24);
    EXPECT_FALSE(CdrStoreEnvelope(kIdentityMatrix, mesh, &context));
    EXPECT_EQ(context.envelopes.size(), 1u);
}

TEST_F(CorelTextTest, GroupEnvelopesApplyInsideOut) {
    // A group whose own record raises the top, holding a rectangle with an
    // identity envelope of its own; a rectangle after the group is not
    // warped.
    const std::string groupRecord = Lobj(6, {{100, Effects(20, EnvelopeRecord(1000, 600, Ring(1000, 600, 300)))}});
    const std::string inner = RectWithEffects(1000, 600, Effects(20, EnvelopeRecord(1000, 600, Ring(1000, 600))));
    const std::string after = Lobj(0, {{30, RectRec(1000, 600)}});
    const std::string body = RiffList("grp ", groupRecord + RiffList("obj ", Flags(0x200) + inner)) + Flags(0x200) + after;
    ASSERT_EQ(Read(Riff(body)), 0) << FirstBox();
    auto elements = Elements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->GetClassId(), classid::kRectFigure);  // the last read, in front
    auto* group = ObjectCast<ElemList>(elements[1]);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetCount(), 1);
    Element* warped = group->GetElem(0);
    EXPECT_EQ(warped->GetClassId(), classid::kPath);
    FixedRect box{};
    warped->ComputeBBox(0, &box);
    EXPECT_LT(FixedToDouble(box.y0), -15.0);
}

TEST_F(CorelTextTest, EnvelopeOnArtisticTextMakesOutlines) {
    const std::string text = Lobj(3, {{100, Effects(20, EnvelopeRecord(3000, 1000, Ring(3000, 1000)))},
                                      {30, TextRec(TextHead{}, Plain(u"AB"))},
                                      {10, NoOutline()},
                                      {20, UniformFill(ProcessColor(0, 100, 0, 0))}});
    ASSERT_EQ(Read(Riff(Setup() + text)), 0) << FirstBox();
    auto elements = Elements();
    ASSERT_EQ(elements.size(), 1u);
    auto* composite = ObjectCast<ElemList>(elements[0]);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(elements[0]->GetClassId(), classid::kCompositePath);
    ASSERT_GE(composite->GetCount(), 2);
    // Glyph order: the first member is the A, left of the B.
    FixedRect first{}, last{};
    composite->GetElem(0)->ComputeBBox(0, &first);
    composite->GetElem(static_cast<int16_t>(composite->GetCount() - 1))->ComputeBBox(0, &last);
    EXPECT_LT(first.x0, last.x0);
    // The text's fill went to the outlines as to a curve.
    EXPECT_NE(elements[0]->GetAttr(MNameIntern("fill")), nullptr);
}

// ---- Arrowheads, bitmaps, spot colours, text on a path

std::string Arrow(int number) {
    const std::vector<int> types = {0x08, 0x40, 0x40, 0x48};
    const std::vector<std::pair<int, int>> pts = {{0, 0}, {100, 50}, {0, 100}, {0, 0}};
    std::string out = U16(number) + U16(0) + U16(0) + U16(static_cast<int>(types.size())) + U16(0) + U16(0);
    for (int t : types)
        out += static_cast<char>(t);
    out += '\0';
    for (auto [x, y] : pts)
        out += U16(x) + U16(y);
    return Chunk("arrw", out);
}
std::string OutlineWithArrows(int kind, int start, int end) {
    std::string o = SolidOutline(ProcessColor(0, 0, 0, 100), 20);
    o[0] = static_cast<char>(kind);
    o.replace(34, 2, U16(start));
    o.replace(38, 2, U16(end));
    return o;
}

TEST_F(CorelTextTest, ArrowheadsOnStrokes) {
    // An open two-point curve.
    const std::string line = U16(2) + U16(0) + U16(0) + U16(0) + U16(1000) + U16(0) + std::string("\x00\x40", 2);
    struct Case {
        const char* what;
        int kind, start, end;
        bool arrow1, arrow2;
    };
    const Case cases[] = {{"start arrowhead", 1, 7, 0, true, false},
                          {"both", 1, 7, 7, true, true},
                          {"number not in the table", 1, 8, 0, false, false},
                          {"no stroke", 0, 7, 7, false, false}};
    for (const auto& c : cases) {
        const std::string body = Arrow(7) + Flags(0x200) + Lobj(2, {{30, line}, {10, OutlineWithArrows(c.kind, c.start, c.end)}});
        ASSERT_EQ(Read(Riff(body)), 0) << c.what << FirstBox();
        auto elements = Elements();
        ASSERT_EQ(elements.size(), 1u) << c.what;
        auto* stroke = static_cast<MpObject*>(elements[0]->GetAttr(MNameIntern("stroke")));
        EXPECT_EQ(stroke != nullptr, c.kind != 0) << c.what;
        if (!stroke)
            continue;
        Object* a1 = stroke->GetObjectProp(MNameIntern("arrow1"), 0);
        Object* a2 = stroke->GetObjectProp(MNameIntern("arrow2"), 0);
        EXPECT_EQ(a1 != nullptr, c.arrow1) << c.what;
        EXPECT_EQ(a2 != nullptr, c.arrow2) << c.what;
        if (a1) {
            EXPECT_EQ(a1->GetClassId(), classid::kArrowPath) << c.what;
        }
    }
    // A point count the chunk cannot hold is refused.
    boxes.clear();
    EXPECT_EQ(Read(Riff(Chunk("arrw", U16(1) + U16(0) + U16(0) + U16(5000) + U16(0) + U16(0) + "ab"))), -2);
    ASSERT_EQ(boxes.size(), 1u);
}

// A 2 x 2 24-bit DIB: the info header and two rows of 8 bytes.
std::string Dib() {
    std::string out = U32(40) + U32(2) + U32(2) + U16(1) + U16(24) + U32(0) + U32(16) + U32(2835) + U32(2835) +
                      U32(0) + U32(0);
    out += std::string("\xff\x00\x00\x00\xff\x00\0\0", 8);
    out += std::string("\x00\x00\xff\xff\xff\xff\0\0", 8);
    return out;
}
std::string BitmapObject(int number) {
    return Lobj(4, {{30, U16(1000) + U16(1000) + std::string(10, '\0') + U16(number) + std::string(20, '\0')}});
}

TEST_F(CorelTextTest, EmbeddedBitmapsBecomePlacedImages) {
    OPtr<Reader> bmp(NewObject<BMPRdr>());
    RegisterReader(classid::kReader, DataTypeBMP(), bmp.get());
    struct Case {
        const char* what;
        std::string bitmapBytes;
        int number;
        bool data, preview;
    };
    const Case cases[] = {{"a DIB", Dib(), 3, true, true},
                          {"no bitmap of the number", Dib(), 4, false, false},
                          {"bytes no reader takes", std::string(60, '\x11'), 3, true, false}};
    for (const auto& c : cases) {
        const std::string body = Chunk("bmp ", U16(3) + c.bitmapBytes) + Flags(0x200) + BitmapObject(c.number);
        ASSERT_EQ(Read(Riff(body)), 0) << c.what << FirstBox();
        auto elements = Elements();
        ASSERT_EQ(elements.size(), 1u) << c.what;
        auto* image = ObjectCast<ImageImport>(elements[0]);
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(image->GetData() != nullptr, c.data) << c.what;
        EXPECT_EQ(image->PeekPreview() != nullptr, c.preview) << c.what;
        FixedRect box{};
        image->ComputeBBox(0, &box);
        EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), 72.0, 0.1) << c.what;
    }
}

// The English language module with a colour library of two colours in
// place of the empty one: 5 "Reflex Blue" and 6 "Zero" (no ink).
std::unique_ptr<plat::Module> LibraryModule() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(iw_testpaths::SourceDir()) / "resources" / "lang" / "English";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".iwr")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    auto module = std::make_unique<plat::Module>();
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.filename() == "lists.iwr") {
            const std::string names = "stringlist 1401\nend\n";
            const std::string inks = "data RCDATA 1402 hex <<END\nEND\n";
            EXPECT_NE(text.find(names), std::string::npos);
            EXPECT_NE(text.find(inks), std::string::npos);
            text.replace(text.find(names), names.size(), "stringlist 1401\n  5 \"Reflex Blue\"\n  6 \"Zero\"\nend\n");
            std::string table = "data RCDATA 1402 hex <<END\n";
            for (int i = 0; i < 4; ++i)
                table += "00 00 00 00 00 00 00 00\n";
            table += "64 00 48 00 00 00 02 00\n00 00 00 00 00 00 00 00\nEND\n";
            text.replace(text.find(inks), inks.size(), table);
        }
        std::string error;
        EXPECT_TRUE(module->parse(text, file.filename().string(), folder, &error)) << error;
    }
    return module;
}

TEST_F(CorelTextTest, SpotColourLibrary) {
    SetLanguageModule(LibraryModule());
    InstallLanguageStrings();
    const std::string body = Flags(0x200) + Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(5, 100))}}) +
                             Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(5, 40))}}) +
                             Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(6, 100))}}) +
                             Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(7, 100))}});
    ASSERT_EQ(Read(Riff(body)), 0) << FirstBox();
    const auto colors = ColorNames();
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "PANTONE Reflex Blue CV"), 1);
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "PANTONE Zero CV"), 0);  // no ink: the white
    EXPECT_EQ(std::count(colors.begin(), colors.end(), "Spot 7"), 1);
    int32_t percent[4] = {};
    ASSERT_TRUE(CdrSpotInks(5, percent));
    EXPECT_EQ(percent[0], 100);
    EXPECT_EQ(percent[1], 72);
    EXPECT_EQ(percent[3], 2);
    EXPECT_FALSE(CdrSpotInks(7, percent));
    // A number below 1 (in 16 bits) is refused.
    boxes.clear();
    EXPECT_EQ(Read(Riff(Flags(0x200) + Lobj(0, {{30, RectRec(100, 100)}, {20, UniformFill(SpotColor(0xFFFF, 100))}}))), -2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "CorelDRAW! Filter: " + CdrErrorText(kCdrSpotIndex));
    SetLanguageModule(nullptr);
    InstallLanguageStrings();
}

TEST_F(CorelTextTest, OleDataFollowsItsObject) {
    const std::string effects = U16(0) + U16(1) + U16(140) + U16(0) + U16(0) + U16(14) + U16(0) +
                                Transform(kFixedOne, 0, 1000, 0, kFixedOne, 0);
    const std::string ole = Lobj(9, {{100, effects}, {30, std::string(16, '\0')}});
    // Two "ole " chunks: only the first follows an OLE object's record.
    const std::string body = Flags(0x200) + ole + Chunk("ole ", "abcde") + Chunk("ole ", "zz");
    ASSERT_EQ(Read(Riff(body)), 0) << FirstBox();
    EXPECT_TRUE(Elements().empty());
    auto* list = ObjectCast<MList>(DocBlock()->GetAttr(MNameIntern("WINDOWS_OLE_IMPORTS")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    Object* data = list->At(0);
    ASSERT_EQ(BlobByteCount(data), 33);
    std::string bytes(33, '\0');
    BlobReadBytes(data, 0, 33, bytes.data());
    // The matrix record (a translation by 72 points) and the chunk's bytes.
    std::string matrix;
    FixedMatrix m = kIdentityMatrix;
    m.tx = 72 * kFixedOne;
    MtxClassify(m);
    matrix = U16(m.flags) + U16(0) + U32(kFixedOne) + U32(0) + U32(0) + U32(kFixedOne) + U32(72 * kFixedOne) + U32(0);
    EXPECT_EQ(bytes.substr(0, 28), matrix);
    EXPECT_EQ(bytes.substr(28), "abcde");
}

TEST_F(CorelTextTest, LinkedTextAndPathMakeTextOnAPath) {
    const std::string table = Chunk("lnkt", U16(0) + U16(1) + U16(0) + U16(8) + U16(3) + "f" + U16(3));
    const std::string oval = Lobj(1, {{30, EllipseRec(3000, 3000, 0, 0, 0)}});
    const std::string text = TextObject(5, TextHead{}, Plain(u"around"));
    for (bool textFirst : {true, false}) {
        const std::string body = table + Setup() + Chunk("spnd", U16(9)) + (textFirst ? text + oval : oval + text);
        ASSERT_EQ(Read(Riff(body)), 0) << FirstBox();
        auto elements = Elements();
        ASSERT_EQ(elements.size(), 1u) << textFirst;
        EXPECT_EQ(elements[0]->GetClassId(), classid::kTFOnPath) << textFirst;
    }
}

}  // namespace
}  // namespace iw::corel_text_test
