// Vertical forms of double-byte characters on vertical lines of the
// Japanese edition, on real faces: IPAex Gothic (vertical substitutions)
// and WenQuanYi Micro Hei (vertical presentation forms only). The glyphs a
// vertical line paints are checked against hb-shape's shaping of the same
// characters (with the 'vert' feature, and top to bottom, which falls back
// to the presentation forms); the pixels painted through the real port are
// checked for where a vertical form puts its ink.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontCanvas.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"

namespace iw::line_vertical_forms_test {
namespace {

constexpr const char* kVertFamily = "IPAexGothic";
constexpr const char* kFormsFamily = "WenQuanYi Micro Hei";
constexpr int kW = 120, kH = 400;

Fixed F(double v) { return DoubleToFixed(v); }
double D(Fixed v) { return FixedToDouble(v); }

std::string FamilyFile(const char* family) {
    plat::FontFamilyStyles styles;
    return plat::fontFamily(family, &styles) ? styles.styles[0].file : std::string();
}

// hb-shape's glyph ids of a UTF-8 text in a face file.
std::vector<uint32_t> HbGlyphs(const std::string& file, const std::string& utf8, const std::string& options) {
    std::vector<uint32_t> out;
    const auto text = test::RunTool("hb-shape --no-glyph-names --no-positions --no-clusters " + options + " '" +
                                    file + "' '" + utf8 + "'");
    if (!text)
        return out;
    for (size_t at = text->find_first_of("0123456789"); at != std::string::npos;) {
        char* end = nullptr;
        out.push_back(static_cast<uint32_t>(std::strtoul(text->c_str() + at, &end, 10)));
        at = text->find_first_of("0123456789", static_cast<size_t>(end - text->c_str()));
    }
    return out;
}

class ChunkLog final : public GlyphOutput {
public:
    void Paint(const GlyphChunk& chunk) override { chunks.push_back(chunk); }
    std::vector<GlyphChunk> chunks;
};

// A vertical line's matrix: line x runs down the page (user y up), line y
// to the right, so that glyphs set upright on it stand upright on the page.
FixedMatrix DownThePage(double x, double y) {
    FixedMatrix m;
    MtxSetValues(m, 0, -kFixedOne, kFixedOne, 0, F(x), F(y));
    return m;
}

class LineVerticalFormsTest : public ::testing::Test, public test::FontCanvas {
protected:
    void SetUp() override {
        Open(kW, kH);
        plat::testing::useFontConfig(std::string(IW_TEST_DATA_DIR) + "/fonts/cjk-fonts.conf");
        SetEditionCode(1);
        RefreshFonts();
    }
    void TearDown() override {
        SetGlyphOutput(nullptr);
        SetEditionCode(0);
        Close();
        plat::testing::useFontConfig("");
        Runtime::Get().Reset();
    }
    // A paragraph of Shift-JIS codes in the family, its font of set 128.
    static OPtr<Paragraph> Para(const std::u16string& codes, const char* family, double size) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern(family), 0, F(size)));
        PutTagInt(f.get(), tag::kFontCharset, 128);
        PutTagObject(tags.get(), tag::kFont, f.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        return OPtr<Paragraph>(NewParagraphFromChars(tags.get(), codes.data(), static_cast<int32_t>(codes.size())));
    }
    static void Render(Paragraph* p, const FixedMatrix& matrix, bool vertical) {
        OPtr<VDict> overrides(NewTagSet());
        PutTagInt(overrides.get(), tag::kVertical, vertical ? 1 : 0);
        DrawInfo info;
        info.drawMode = 2;
        p->RenderLine(0, static_cast<int16_t>(p->Length()), matrix, 0, 0, F(500), overrides.get(), info, nullptr, 0,
                      0, 0, nullptr);
    }
    std::vector<GlyphChunk> Chunks(Paragraph* p, bool vertical) {
        ChunkLog log;
        GlyphOutput* previous = SetGlyphOutput(&log);
        Render(p, DownThePage(60, 380), vertical);
        SetGlyphOutput(previous);
        return log.chunks;
    }
};

// Brackets, the ideographic comma and full stop, the long vowel mark and a
// full-width parenthesis take the face's vertical substitutions; a kana and
// an ideograph keep their glyphs (they paint their bytes). Horizontal lines
// never take vertical forms.
TEST_F(LineVerticalFormsTest, VerticalLinesPaintTheFacesVerticalSubstitutions) {
    const std::string file = FamilyFile(kVertFamily);
    ASSERT_FALSE(file.empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    ASSERT_TRUE(test::ToolAvailable("hb-shape"));
    const std::u16string codes = u"\x8175\x8176\x8141\x8142\x815B\x8169\x82A0\x8ABF";
    const std::string utf8 = "「」、。ー（あ漢";
    const std::vector<uint32_t> vert = HbGlyphs(file, utf8, "--features=vert");
    const std::vector<uint32_t> plain = HbGlyphs(file, utf8, "");
    ASSERT_EQ(vert.size(), codes.size());
    ASSERT_EQ(plain.size(), codes.size());
    OPtr<Paragraph> p = Para(codes, kVertFamily, 24);
    const std::vector<GlyphChunk> chunks = Chunks(p.get(), true);
    ASSERT_EQ(chunks.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i].bytes.size(), 2u);
        if (vert[i] != plain[i]) {
            ASSERT_EQ(chunks[i].glyphs.size(), 1u);
            EXPECT_EQ(chunks[i].glyphs[0], vert[i]);
            // The character's measured width, as the line spaces it.
            ASSERT_EQ(chunks[i].glyphAdvances.size(), 1u);
            EXPECT_NEAR(D(chunks[i].glyphAdvances[0]) * 24, D(chunks[i].font->MeasureText(2, chunks[i].bytes.data())),
                        0.01);
        } else {
            EXPECT_TRUE(chunks[i].glyphs.empty());
        }
    }
    // The first six have vertical forms in this face, the kana and the
    // ideograph none.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NE(vert[i], plain[i]) << i;
    EXPECT_EQ(vert[6], plain[6]);
    EXPECT_EQ(vert[7], plain[7]);
    for (const GlyphChunk& c : Chunks(p.get(), false))
        EXPECT_TRUE(c.glyphs.empty());
}

// A face without vertical substitutions: the characters' vertical
// presentation forms (U+FE41 for 「 ...) where the face has them, as
// HarfBuzz falls back to for text set top to bottom; the ideographic comma
// and full stop, whose forms (U+FE11, U+FE12) this face lacks, keep theirs.
TEST_F(LineVerticalFormsTest, WithoutSubstitutionsThePresentationFormsServe) {
    const std::string file = FamilyFile(kFormsFamily);
    ASSERT_FALSE(file.empty()) << "WenQuanYi Micro Hei (fonts-wqy-microhei) is not installed";
    ASSERT_TRUE(test::ToolAvailable("hb-shape"));
    const std::u16string codes = u"\x8175\x8176\x8141\x8142\x8169";
    const std::string utf8 = "「」、。（";
    const std::vector<uint32_t> vertical = HbGlyphs(file, utf8, "--direction=ttb");
    const std::vector<uint32_t> vertFeature = HbGlyphs(file, utf8, "--features=vert");
    const std::vector<uint32_t> plain = HbGlyphs(file, utf8, "");
    ASSERT_EQ(vertical.size(), codes.size());
    // No substitutions of its own.
    EXPECT_EQ(vertFeature, plain);
    OPtr<Paragraph> p = Para(codes, kFormsFamily, 24);
    const std::vector<GlyphChunk> chunks = Chunks(p.get(), true);
    ASSERT_EQ(chunks.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(i);
        if (vertical[i] != plain[i]) {
            ASSERT_EQ(chunks[i].glyphs.size(), 1u);
            EXPECT_EQ(chunks[i].glyphs[0], vertical[i]);
        } else {
            EXPECT_TRUE(chunks[i].glyphs.empty());
        }
    }
    EXPECT_NE(vertical[0], plain[0]);
    EXPECT_NE(vertical[4], plain[4]);
}

// A family read from no file (the fixed-metric face) has no vertical forms,
// whatever face fontconfig would stand in for it: its characters paint their
// bytes.
TEST_F(LineVerticalFormsTest, AFamilyWithoutAFileHasNoVerticalForms) {
    AddFixedMetricFamily("Inkwright Fixed Metric");
    OPtr<Paragraph> p = Para(u"\x8175\x8141", "Inkwright Fixed Metric", 10);
    const std::vector<GlyphChunk> chunks = Chunks(p.get(), true);
    ASSERT_EQ(chunks.size(), 2u);
    for (const GlyphChunk& c : chunks)
        EXPECT_TRUE(c.glyphs.empty());
}

// Painted through the real port: the vertical ideographic comma and full
// stop put their ink in the upper right of their cells (the horizontal ones
// sit at the lower left), and the vertical bracket spans the line across
// (the horizontal one is a narrow stroke at the cell's left).
TEST_F(LineVerticalFormsTest, VerticalFormsInkTheirCellsAsVerticalTextWants) {
    ASSERT_FALSE(FamilyFile(kVertFamily).empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    constexpr double kSize = 60;
    for (const bool stroked : {false, true}) {
    SCOPED_TRACE(stroked ? "stroked" : "filled");
    Clear();
    OPtr<Paragraph> p = Para(u"\x8141\x8142\x8175", kVertFamily, kSize);
    OPtr<Color6> black(NewColor6());
    black->SetRGB(0, 0, 0);
    if (stroked) {
        // Outlines only, one point wide.
        OPtr<VDict> run(NewTagSet());
        PutTagObject(run.get(), tag::kTextStroke, black.get());
        p->ApplyCharTags(run.get(), 0, 3, false);
        PortSetLineWidth(kFixedOne);
    }
    const std::vector<GlyphChunk> chunks = Chunks(p.get(), true);
    ASSERT_EQ(chunks.size(), 3u);
    const int depth = PortFrameDepth();
    Render(p.get(), DownThePage(60, 380), true);
    EXPECT_EQ(PortFrameDepth(), depth);
    SavePpm(stroked ? "vertical_forms_stroked" : "vertical_forms");
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The cell: the em square from a fifth of the size below the glyph's
        // baseline (user space, y up).
        const double left = D(chunks[i].pen.x), baseline = D(chunks[i].pen.y);
        const double bottom = baseline - 0.2 * kSize, top = bottom + kSize;
        double sumX = 0, sumY = 0;
        int ink = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double ux = x + 0.5, uy = kH - y - 0.5;
                if (ux < left || ux > left + kSize || uy < bottom || uy > top)
                    continue;
                if ((bitmap.pixel(x, y) & 0xFF) < 128) {
                    sumX += ux;
                    sumY += uy;
                    ++ink;
                }
            }
        ASSERT_GT(ink, stroked ? 10 : 20);
        EXPECT_GT(sumX / ink, left + kSize * 0.6);
        EXPECT_GT(sumY / ink, bottom + kSize * 0.6);
    }
    // The bracket's cell: ink spread across most of the line's width.
    const double left = D(chunks[2].pen.x);
    int minX = kW, maxX = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (x + 0.5 >= left && x + 0.5 <= left + kSize && (bitmap.pixel(x, y) & 0xFF) < 128 &&
                kH - y - 0.5 < D(chunks[2].pen.y) + 0.8 * kSize && kH - y - 0.5 > D(chunks[2].pen.y) - 0.2 * kSize) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GT(maxX - minX, kSize * 0.5);
    }
}

// Every screen painter of a vertical line (the drawing, the typing redraw,
// the passes of a text effect) paints the vertical forms, centres the
// single-byte glyphs lying along the line on its middle (centring switch on,
// the default) and spreads the characters along it by the run's vertical
// scale.
TEST_F(LineVerticalFormsTest, EveryScreenPainterOfAVerticalLineTakesFormsCentringAndScale) {
    const std::string file = FamilyFile(kVertFamily);
    ASSERT_FALSE(file.empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    ASSERT_TRUE(test::ToolAvailable("hb-shape"));
    const std::vector<uint32_t> vert = HbGlyphs(file, "「", "--features=vert");
    ASSERT_EQ(vert.size(), 1u);
    constexpr double kSize = 20, kScale = 1.5, kCentre = 3;
    enum class Painter { kUnscaled, kDraw, kRedraw, kEffect };
    std::vector<double> along;  // from the first glyph to the last, a pass
    for (const Painter painter : {Painter::kUnscaled, Painter::kDraw, Painter::kRedraw, Painter::kEffect}) {
        SCOPED_TRACE(static_cast<int>(painter));
        OPtr<Paragraph> p = Para(u"a\x8175" u"b", kVertFamily, kSize);
        OPtr<VDict> run(NewTagSet());
        PutTagFixed(run.get(), tag::kCjkVerticalScale, F(painter == Painter::kUnscaled ? 1.0 : kScale));
        OPtr<TEffect> shadow(NewTEffect(MNameIntern("ShadowEffect")));
        if (painter == Painter::kEffect)
            PutTagObject(run.get(), tag::kTextEffect, shadow.get());
        p->ApplyCharTags(run.get(), 0, 3, false);
        OPtr<VDict> overrides(NewTagSet());
        PutTagInt(overrides.get(), tag::kVertical, 1);
        ChunkLog log;
        GlyphOutput* previous = SetGlyphOutput(&log);
        DrawInfo info;
        info.drawMode = 2;
        const FixedMatrix matrix = DownThePage(60, 380);
        if (painter == Painter::kRedraw)
            p->RedrawLine(0, 3, matrix, 0, 0, F(500), overrides.get(), info, nullptr, true, 0, 0, F(kCentre));
        else
            p->RenderLine(0, 3, matrix, 0, 0, F(500), overrides.get(), info, nullptr, 0, 0, F(kCentre), nullptr);
        SetGlyphOutput(previous);
        // One group of three chunks a pass (the shadow paints two passes).
        ASSERT_EQ(log.chunks.size() % 3, 0u);
        ASSERT_GE(log.chunks.size(), painter == Painter::kEffect ? 6u : 3u);
        for (size_t at = 0; at < log.chunks.size(); at += 3) {
            const GlyphChunk& first = log.chunks[at];
            const GlyphChunk& form = log.chunks[at + 1];
            const GlyphChunk& last = log.chunks[at + 2];
            ASSERT_EQ(form.glyphs.size(), 1u);
            EXPECT_EQ(form.glyphs[0], vert[0]);
            EXPECT_TRUE(first.glyphs.empty());
            // Both single-byte glyphs of a pass on one baseline across the line.
            EXPECT_NEAR(D(last.penLine.y), D(first.penLine.y), 0.001);
            along.push_back(D(last.penLine.x) - D(first.penLine.x));
        }
        // The last (or only) pass's glyphs sit exactly on the line's middle
        // (a shadow pass is offset from it).
        EXPECT_NEAR(D(log.chunks.back().penLine.y) - 0.2 * kSize + kSize / 2, kCentre, 0.01);
        // The vertical form stands upright centred across the line: in the
        // turned space its origin is the centre offset less half its width.
        const GlyphChunk& form = log.chunks[log.chunks.size() - 2];
        const Fixed formWidth = form.font->MeasureText(2, form.bytes.data());
        EXPECT_NEAR(D(form.penLine.x), kCentre - D(formWidth) / 2, 0.01);
    }
    // The vertical scale spreads the characters along the line, alike in
    // every painter and pass; the shadow's passes space each letter by its
    // width factor (1.06) more, scaled alike.
    ASSERT_EQ(along.size(), 5u);
    EXPECT_GT(along[0], 10);
    for (size_t i = 1; i < along.size(); ++i)
        EXPECT_NEAR(along[i], along[0] * kScale + (i >= 3 ? 2 * 0.06 * kSize * kScale : 0), 0.02) << i;
}

// Every double-byte code of the first four Shift-JIS rows (marks, digits,
// Latin, kana, Greek, Cyrillic, box drawing): the reference's vertical form
// is the glyph hb-shape gives the same character with 'vert' on where it
// differs from the plain one, else none. The characters come from Python's
// cp932 codec, independent of the program's code-page tables.
TEST_F(LineVerticalFormsTest, TheFirstRowsTakeTheFacesFormsCodeByCode) {
    const std::string file = FamilyFile(kVertFamily);
    ASSERT_FALSE(file.empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    ASSERT_TRUE(test::ToolAvailable("hb-shape"));
    ASSERT_TRUE(test::ToolAvailable("python3"));
    const auto listed = test::RunTool(
        "python3 -c \"\nfor hi in range(0x81, 0x85):\n  for lo in range(0x40, 0xFD):\n    try: "
        "ch = bytes([hi, lo]).decode('cp932')\n    except UnicodeDecodeError: continue\n    if lo != 0x7F and "
        "ch.isprintable() and not ch.isspace(): print('%04X %s' % (hi * 256 + lo, ch))\n\"");
    ASSERT_TRUE(listed.has_value());
    std::vector<char16_t> codes;
    std::vector<std::string> characters;
    for (size_t at = 0; at + 5 < listed->size();) {
        const size_t end = listed->find('\n', at);
        const std::string row = listed->substr(at, end - at);
        codes.push_back(static_cast<char16_t>(std::strtoul(row.substr(0, 4).c_str(), nullptr, 16)));
        characters.push_back(row.substr(5));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    ASSERT_GT(codes.size(), 400u);
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kVertFamily), 0, F(12)));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    int forms = 0;
    // hb-shape shapes every line of its text file alone: one character a line.
    std::string lines;
    for (const std::string& c : characters)
        lines += c + "\n";
    const auto shaped = [&](const std::string& options) {
        std::vector<uint32_t> out;
        const auto text = test::RunTool("hb-shape --no-glyph-names --no-positions --no-clusters --text-file=/dev/stdin " +
                                            options + " '" + file + "'",
                                        lines);
        if (!text)
            return out;
        for (size_t at = text->find('['); at != std::string::npos; at = text->find('[', at + 1))
            out.push_back(static_cast<uint32_t>(std::strtoul(text->c_str() + at + 1, nullptr, 10)));
        return out;
    };
    const std::vector<uint32_t> vert = shaped("--features=vert");
    const std::vector<uint32_t> plain = shaped("");
    ASSERT_EQ(vert.size(), codes.size());
    ASSERT_EQ(plain.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint32_t expected = vert[i] != plain[i] ? vert[i] : 0;
        EXPECT_EQ(font->VerticalFormGlyph(codes[i]), expected) << std::hex << static_cast<unsigned>(codes[i]) << " " << characters[i];
        forms += expected != 0;
    }
    EXPECT_GE(forms, 40);
}

}  // namespace
}  // namespace iw::line_vertical_forms_test
