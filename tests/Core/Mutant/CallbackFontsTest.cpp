// Font metrics and the font box of the callback interface: the record's
// widths, italic angle and pitch against fontTools reading the same face
// files, the estimates of a font whose face cannot be made, the record's
// bytes at the offsets plug-ins read, and the box moved through the
// interface's own matrix operations.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Object/MName.h"
#include "Core/Render/CIwFont.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "support/ExternalTool.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

int32_t WordAt(const void* record, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
    return v;
}
uint8_t ByteAt(const void* record, size_t offset) {
    return static_cast<const uint8_t*>(record)[offset];
}

// What fontTools reads from a face file: units per em, the italic angle
// (post, degrees), the fixed-pitch flag (post), the PostScript name (name
// 6) and the advances of the characters 32 to 126 (hmtx through the
// character map).
struct FaceFacts {
    int upem = 0;
    double italicAngle = 0;
    int fixedPitch = 0;
    std::string psName;
    std::vector<int> advances;
};
bool ReadFace(const std::string& file, FaceFacts* out) {
    const std::string script = "from fontTools.ttLib import TTFont\n"
                               "f = TTFont('" + file + "')\n"
                               "cm = f.getBestCmap(); h = f['hmtx']\n"
                               "print(f['head'].unitsPerEm, f['post'].italicAngle, int(f['post'].isFixedPitch != 0))\n"
                               "print(f['name'].getDebugName(6))\n"
                               "print(' '.join(str(h[cm[c]][0]) if c in cm else '-1' for c in range(32, 127)))\n";
    const auto text = test::RunTool("/usr/bin/python3 -", script);
    if (!text)
        return false;
    std::istringstream in(*text);
    in >> out->upem >> out->italicAngle >> out->fixedPitch >> out->psName;
    for (int c = 32; c < 127; ++c) {
        int a = -1;
        in >> a;
        out->advances.push_back(a);
    }
    return static_cast<bool>(in) && out->upem > 0;
}

class CallbackFonts : public CallbackHostFixture {
protected:
    void* Find(const char* family, int16_t style, Fixed size = F(12)) {
        PexFontRequest r{};
        std::strncpy(r.familyName, family, 255);
        r.style = style;
        return iw60_->vtbl->IWIFindFont(iw60_, &r, size);
    }
    // The face file the font's system font at 1000 units is read from.
    static std::string FaceFile(void* font) {
        CIwFont* face = nullptr;
        static_cast<KVXFont*>(font)->GetFont(&face);
        plat::Font system;
        if (face)
            face->GetFontHandle(1000, &system);
        ReleaseObj(face);
        return system.empty() ? std::string() : system.fileName();
    }
};

// Widths, italic angle, pitch and names of four faces, against fontTools on
// the files the faces are read from; the flag bytes of a system font read.
TEST_F(CallbackFonts, MetricsMatchTheFaceFiles) {
    struct Case {
        const char* family;
        int16_t style;
        const char* styled;
    } cases[] = {
        {"Liberation Sans", 0, "Liberation Sans"},
        {"Liberation Sans", 2, "Liberation Sans,Italic"},
        {"Liberation Serif", 3, "Liberation Serif,BoldItalic"},
        {"DejaVu Sans", 1, "DejaVu Sans,Bold"},
        {"DejaVu Sans Mono", 0, "DejaVu Sans Mono"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.style));
        void* font = Find(c.family, c.style);
        ASSERT_NE(font, nullptr);
        const std::string file = FaceFile(font);
        ASSERT_FALSE(file.empty());
        FaceFacts facts;
        if (!ReadFace(file, &facts))
            GTEST_SKIP() << "no fontTools";
        auto record = std::make_unique<PexFontMetrics>();
        std::memset(record.get(), 0xAB, sizeof *record);
        ASSERT_EQ(iw60_->vtbl->IWIGetFontMetrics(iw60_, font, record.get(), 0), 0) << "a single-byte font";
        const PexFontMetrics& m = *record;
        // The references are offsets from the record's start.
        ASSERT_EQ(WordAt(&m, 0), 16);
        EXPECT_EQ(WordAt(&m, 4), 8208);
        EXPECT_EQ(WordAt(&m, 8), 8212);
        EXPECT_EQ(WordAt(&m, 12), 1);
        const auto* widths = static_cast<const int32_t*>(PEX_FONT_METRICS_AT(&m, m.widths));
        const int32_t first = *static_cast<const int32_t*>(PEX_FONT_METRICS_AT(&m, m.firstCharPtr));
        const int32_t last = *static_cast<const int32_t*>(PEX_FONT_METRICS_AT(&m, m.lastCharPtr));
        ASSERT_LE(first, 32);
        ASSERT_GE(last, 126);
        for (int code = 32; code < 127; ++code) {
            const int advance = facts.advances[size_t(code - 32)];
            if (advance < 0)
                continue;
            // A pixel at 1000 to the em is a thousandth; the face's advance
            // comes rounded to whole pixels.
            const double expected = double(advance) * 1000.0 / facts.upem;
            const int32_t entry = widths[2 * (code - first)];
            EXPECT_NEAR(entry / 65536.0, expected, 1.0) << "code " << code;
            EXPECT_EQ(widths[2 * (code - first) + 1], 0);
        }
        EXPECT_EQ(WordAt(&m, 8244), int32_t(std::lround(facts.italicAngle * 10)) * 65536 / 10);
        EXPECT_EQ(ByteAt(&m, 9077), 1) << "outline metrics";
        EXPECT_EQ(ByteAt(&m, 9060), facts.fixedPitch);
        EXPECT_STREQ(m.psName, facts.psName.c_str());
        EXPECT_STREQ(reinterpret_cast<const char*>(&m) + 8800, c.styled);
        EXPECT_EQ(WordAt(&m, 9056) & 0xFFFF, c.style);
        EXPECT_EQ(ByteAt(&m, 9058), 1) << "TrueType";
        EXPECT_EQ(ByteAt(&m, 9059), 1) << "a text font";
        KVXFont* k = static_cast<KVXFont*>(font);
        EXPECT_EQ(m.ascent, k->GetAscent() * 1000);
        EXPECT_EQ(m.descent, k->GetDescent() * 1000);
        EXPECT_EQ(m.capHeight, int32_t(0.85 * (m.ascent / 65536.0)));
        EXPECT_EQ(m.xHeight, int32_t(0.6 * (m.ascent / 65536.0)));
        EXPECT_EQ(m.halfHeight, (m.ascent + m.descent) / 2);
        EXPECT_GT(m.avgWidth, F(200));
        EXPECT_GE(m.maxWidth, m.avgWidth);
        const uint8_t flags[] = {16, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0};
        for (size_t i = 0; i < sizeof flags; ++i)
            EXPECT_EQ(ByteAt(&m, 9061 + i), flags[i]) << "byte " << 9061 + i;
    }
}

// A font whose face cannot be made: the estimates alone, 32 to 255, no
// widths; an italic style leans -12 degrees.
TEST_F(CallbackFonts, AFaceThatCannotBeMadeGivesTheEstimates) {
    for (int16_t style : {int16_t(0), int16_t(2)}) {
        SCOPED_TRACE(style);
        auto* font = static_cast<KVXFont*>(Find("Liberation Sans", style));
        ASSERT_NE(font, nullptr);
        auto record = std::make_unique<PexFontMetrics>();
        std::memset(record.get(), 0xAB, sizeof *record);
        FillFontMetrics(font, plat::Font(), record.get());
        const PexFontMetrics& m = *record;
        EXPECT_EQ(m.widths, 0u);
        EXPECT_EQ(m.widthsValid, 0);
        EXPECT_EQ(PEX_FONT_METRICS_AT(&m, m.widths), nullptr);
        EXPECT_EQ(m.firstChar, 32);
        EXPECT_EQ(m.lastChar, 255);
        EXPECT_EQ(m.firstCharPtr, 8208u);
        EXPECT_EQ(m.italicAngle, style == 2 ? F(-12) : 0);
        const int32_t height = m.ascent + m.descent;
        EXPECT_EQ(m.avgWidth, height / 2);
        EXPECT_EQ(m.maxWidth, height * 2);
        EXPECT_EQ(m.leading, 0);
        EXPECT_EQ(ByteAt(&m, 9061), 1);
        EXPECT_EQ(ByteAt(&m, 9072), 0);
        EXPECT_EQ(ByteAt(&m, 9077), 0);
        EXPECT_EQ(ByteAt(&m, 9069), 1);
        EXPECT_EQ(m.reserved8248, 0);
        // The PostScript name is bounded in its 512 bytes.
        EXPECT_LT(std::strlen(m.psName), 256u);
        EXPECT_GT(std::strlen(m.psName), 0u);
    }
}

TEST_F(CallbackFonts, MetricsOfWhatIsNotAFontAnswerZero) {
    PexFontMetrics m{};
    EXPECT_EQ(iw60_->vtbl->IWIGetFontMetrics(iw60_, nullptr, &m, 0), 0);
    EXPECT_TRUE(Said("IWIGetFontMetrics: NULL object\n"));
    EXPECT_EQ(iw60_->vtbl->IWIGetFontMetrics(iw60_, Box(0, 0, 1, 1), &m, 0), 0);
    EXPECT_TRUE(Said("IWIGetFontMetrics: object is not a font\n"));
    EXPECT_EQ(m.widthsValid, 0) << "the record untouched";
}

// The box at word 3 moves by (word 1 * b, word 2 * a); products wrap as
// 32-bit integers.
TEST_F(CallbackFonts, TheFontBoxMovesByTheRecordsOffsets) {
    struct Case {
        const char* label;
        int32_t record[7];
        int32_t a, b;
        int32_t expected[4];
    } cases[] = {
        {"plain", {0, F(3), F(5), F(-1), F(-2), F(10), F(12)}, 2, 10, {F(29), F(8), F(40), F(22)}},
        {"negative factors", {0, F(1), F(1), 0, 0, F(1), F(1)}, -4, -3, {F(-3), F(-4), F(-2), F(-3)}},
        {"wrapping product", {0, 0x40000000, 0, 0, 0, F(1), F(1)}, 1, 4, {0, 0, F(1), F(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int32_t out[4] = {7, 7, 7, 7};
        ASSERT_EQ(iw60_->vtbl->IWIGetFontBBox(iw60_, c.record, c.a, c.b, out), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << i;
    }
    int32_t out[4] = {};
    EXPECT_EQ(iw60_->vtbl->IWIGetFontBBox(iw60_, nullptr, 1, 1, out), 0);
}

}  // namespace
}  // namespace iw::mutant_test
