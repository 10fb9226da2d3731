// Shaped right-to-left text through the outline writer: Arabic words become
// the outlines of their contextual forms and lam-alef ligatures, a Hebrew
// letter with its point the outline of the precomposed glyph. The forms are
// judged against hb-shape's shaping of the same words in DejaVu Sans (whose
// glyph names are the presentation forms), each outline against FreeType's
// outline of that form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/CIwFontScripts.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/base.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptBBox.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/RtlShaping.h"

namespace iw::line_writers_shaping_test {
namespace {

constexpr const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kSize = 40;

// hb-shape's glyphs of a UTF-8 right-to-left text in DejaVu Sans, left to
// right, as code points (a base Arabic letter's glyph is its isolated form).
std::u16string HbVisualForms(const std::string& utf8, const char* script) {
    const std::string command = std::string("hb-shape --direction=rtl --script=") + script +
                                " --no-positions --no-clusters '" + kDejaVuFile + "' '" + utf8 + "'";
    std::u16string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    ::pclose(pipe);
    for (size_t at = text.find("uni"); at != std::string::npos; at = text.find("uni", at + 3)) {
        char16_t code = static_cast<char16_t>(std::strtol(text.substr(at + 3, 4).c_str(), nullptr, 16));
        if (code >= 0x600 && code <= 0x6FF) {
            std::string one;
            std::string utf;
            utf.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            plat::convertText("UTF-8", "CP1256", utf, one);
            code = one.size() == 1 ? PresentationFormOf(static_cast<uint8_t>(one[0]), true) : code;
        }
        out.push_back(code);
    }
    return out;
}

// FreeType's outline box of a Unicode character in DejaVu Sans at kSize.
FixedRect FreeTypeBox(char16_t unicode) {
    plat::LogFont lf;
    lf.height = -1000;
    lf.faceName = "DejaVu Sans";
    const plat::Font big = plat::createFont(lf);
    plat::GlyphOutline glyph;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    if (big.glyphOutline(unicode, &glyph))
        for (const auto& contour : glyph.contours) {
            const auto add = [&](const plat::GlyphOutline::Point& p) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            };
            add(contour.start);
            for (const auto& piece : contour.pieces)
                add(piece.points[piece.kind == plat::GlyphOutline::Kind::Line ? 0 : 1]);
        }
    const double k = kSize / 1000;
    return FixedRect{DoubleToFixed(x0 * k), DoubleToFixed(y0 * k), DoubleToFixed(x1 * k), DoubleToFixed(y1 * k)};
}

class LineWritersShapingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, true);
    }
    void TearDown() override {
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }
};

struct Case {
    const char* name;
    int32_t charset;           // 178 Arabic, 177 Hebrew
    std::vector<uint8_t> bytes;  // Windows-1256 or -1255, stored order
    const char* script;
};

TEST_F(LineWritersShapingTest, OutlinesAreTheShapedForms) {
    if (std::system("hb-shape --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "hb-shape missing";
    const std::vector<Case> cases = {
        {"bayt", 178, {200, 237, 202}, "arab"},
        {"salam with lam-alef", 178, {211, 225, 199, 227}, "arab"},
        {"right-joiners and a final", 178, {207, 199, 209, 200}, "arab"},
        {"lone lam-alef", 178, {225, 199}, "arab"},
        {"shin with shin dot, bet with dagesh", 177, {249, 209, 225, 204, 229}, "hebr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edition's store holds right-to-left runs as their 8-bit codes;
        // Hebrew letters also as Unicode.
        std::u16string text;
        for (uint8_t b : c.bytes)
            text.push_back(c.charset == 177 && b >= 224 ? char16_t(0x5D0 + (b - 224)) : MakePrivateChar(b));
        std::string utf8;
        ASSERT_TRUE(plat::convertText(c.charset == 178 ? "CP1256" : "CP1255", "UTF-8",
                                      std::string(c.bytes.begin(), c.bytes.end()), utf8));
        const std::u16string expected = HbVisualForms(utf8, c.script);
        ASSERT_FALSE(expected.empty());

        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(kSize)));
        PutTagInt(font.get(), tag::kFontCharset, c.charset);
        OPtr<VDict> tags(NewTagSet());
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
        OPtr<VDict> dir(NewTagSet());
        PutTagInt(dir.get(), tag::kRightToLeft, 1);
        LineDesc line;
        line.width = DoubleToFixed(500);
        line.count = static_cast<int16_t>(p->Length());
        line.height = DoubleToFixed(kSize);
        line.descent = DoubleToFixed(kSize / 4);
        OPtr<MList> sink = NewMList();
        p->LineToPaths(0, line.count, kIdentityMatrix, 0, dir.get(), sink.get(), 0, 0, line);
        ASSERT_EQ(sink->Count(), static_cast<int32_t>(expected.size()));
        Fixed lastLeft = INT32_MIN;
        for (int32_t i = 0; i < sink->Count(); ++i) {
            FixedRect box{};
            static_cast<Element*>(sink->At(i))->GetBBoxXformed(false, nullptr, &box);
            const FixedRect want = FreeTypeBox(expected[static_cast<size_t>(i)]);
            // The glyph's own size and height: the form and only the form.
            EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), FixedToDouble(want.x1 - want.x0), 0.5)
                << "glyph " << i << " U+" << std::hex << int(expected[static_cast<size_t>(i)]);
            EXPECT_NEAR(FixedToDouble(box.y0), FixedToDouble(want.y0), 0.5) << "glyph " << i;
            EXPECT_NEAR(FixedToDouble(box.y1), FixedToDouble(want.y1), 0.5) << "glyph " << i;
            // Its pen (the box less the glyph's own left edge) to the right of
            // the one before.
            const Fixed pen = box.x0 - want.x0;
            EXPECT_GE(pen, lastLeft) << "glyph " << i;
            lastLeft = pen;
        }

        // PostScript: every shaped form is shown by its glyph name, in
        // visual order, and Ghostscript runs the job.
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        p->NotePSResources(emitter.get(), nullptr, false);
        emitter->WriteResources();
        LineDesc placed = line;
        placed.x = DoubleToFixed(72);
        placed.y = DoubleToFixed(400);
        p->WriteLinePS(emitter.get(), 0, placed, kIdentityMatrix, dir.get(), 0, 0);
        emitter->CloseKeptDefinitions();
        const std::string job = emitter->GetOutput() + "\nshowpage\n";
        std::u16string named;
        const std::regex glyphName(R"(dup 1 /uni([0-9A-F]{4}) put)");
        for (auto it = std::sregex_iterator(job.begin(), job.end(), glyphName); it != std::sregex_iterator(); ++it)
            named.push_back(static_cast<char16_t>(std::stoi((*it)[1], nullptr, 16)));
        std::u16string presentation;
        for (char16_t f : expected)
            if (f >= 0xFB1D)
                presentation.push_back(f);
        EXPECT_TRUE(named == presentation) << job;
        if (test::ToolAvailable("gs")) {
            const test::GhostscriptBox box = test::RunGhostscriptBBox(job);
            EXPECT_TRUE(box.ok) << box.messages;
            EXPECT_TRUE(box.marked);
        }
    }
}

// A Hebrew point that the font cannot combine with its letter (final kaf
// with sheva has no precomposed glyph) is its own glyph, moved over the
// letter: forward by the advance of the pair (point, letter) from its own
// place, in the outlines and as a relative move around its show, undone
// after it.
TEST_F(LineWritersShapingTest, APointWithoutCombinedGlyphStandsOverItsLetter) {
    const std::u16string text = {char16_t(0x5DA), MakePrivateChar(192)};
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(kSize)));
    PutTagInt(font.get(), tag::kFontCharset, 177);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
    OPtr<VDict> dir(NewTagSet());
    PutTagInt(dir.get(), tag::kRightToLeft, 1);
    LineDesc line;
    line.x = DoubleToFixed(72);
    line.y = DoubleToFixed(400);
    line.width = DoubleToFixed(500);
    line.count = 2;
    line.height = DoubleToFixed(kSize);
    line.descent = DoubleToFixed(kSize / 4);
    const char point = static_cast<char>(192), kaf = static_cast<char>(234);
    ASSERT_EQ(font->MeasureText(1, &point), 0) << "the point takes no room";
    const char pair[2] = {point, kaf};
    const double pairAdvance = FixedToDouble(font->MeasureText(2, pair));
    ASSERT_GT(pairAdvance, 10);

    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, line.count, kIdentityMatrix, 0, dir.get(), sink.get(), 0, 0, line);
    ASSERT_EQ(sink->Count(), 2);
    // Visual order: the point (stored last) first, then the kaf, both from
    // the same place (the point takes no room).
    FixedRect pointBox{}, kafBox{};
    static_cast<Element*>(sink->At(0))->GetBBoxXformed(false, nullptr, &pointBox);
    static_cast<Element*>(sink->At(1))->GetBBoxXformed(false, nullptr, &kafBox);
    const double pointPen = FixedToDouble(pointBox.x0 - FreeTypeBox(0x5B0).x0);
    const double kafPen = FixedToDouble(kafBox.x0 - FreeTypeBox(0x5DA).x0);
    EXPECT_NEAR(pointPen - kafPen, pairAdvance, 0.5);
    EXPECT_NEAR(kafPen, 72, 0.5);

    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    p->NotePSResources(emitter.get(), nullptr, false);
    emitter->WriteResources();
    const size_t body = emitter->GetOutput().size();
    p->WriteLinePS(emitter.get(), 0, line, kIdentityMatrix, dir.get(), 0, 0);
    emitter->CloseKeptDefinitions();
    const std::string lines = emitter->GetOutput().substr(body);
    const std::regex around(R"(([-0-9.]+) 0 rmoveto [-0-9. ]*\((\\300)\) IwShow\s+([-0-9.]+) 0 rmoveto)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lines, m, around)) << lines;
    EXPECT_NEAR(std::stod(m[1]), pairAdvance, 0.01);
    EXPECT_NEAR(std::stod(m[3]), -pairAdvance, 0.01);
    if (test::ToolAvailable("gs")) {
        const test::GhostscriptBox box = test::RunGhostscriptBBox(emitter->GetOutput() + "\nshowpage\n");
        EXPECT_TRUE(box.ok) << box.messages;
        EXPECT_TRUE(box.marked);
    }
}

}  // namespace
}  // namespace iw::line_writers_shaping_test
