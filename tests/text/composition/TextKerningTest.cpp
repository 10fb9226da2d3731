// Pair kerning of styled text against the font files: a text made from
// characters (as typing, pasting and importing make it) is kerned pair by
// pair with the font's own amounts, stored in thousandths of an em, and a
// measured line is the file's advances plus those amounts. The amounts come
// from fontTools' reading of the same files (tests/support/kern_oracle.py).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"

namespace iw::text_kerning_test {
namespace {

class TextKerning : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }

    static OPtr<VDict> Tags(const char* family, double size, int16_t style = 0) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern(family), style, DoubleToFixed(size)));
        PutTagObject(t.get(), tag::kFont, f.get());
        return t;
    }
    static OPtr<TString> Text(VDict* tags, const std::u16string& chars) {
        return OPtr<TString>(NewTStringFromWide(tags, chars.data(), static_cast<int32_t>(chars.size())));
    }
    // The stored automatic kerning after each character (thousandths).
    static std::vector<int32_t> Automatic(const Paragraph& p) {
        std::vector<int32_t> out(static_cast<size_t>(std::max(p.Length(), 1)), 0);
        for (const blok::KernEntry& e : p.GetText()->KernEntries())
            out[static_cast<size_t>(e.position)] = e.automatic;
        return out;
    }
};

struct Face {
    const char* family;
    const char* file;
};
constexpr Face kFaces[] = {
    {"Liberation Serif", fonttest::kLiberationSerif},
    {"Liberation Sans", fonttest::kLiberationSans},
    {"DejaVu Sans", fonttest::kDejaVuSans},
};

TEST_F(TextKerning, TextFromCharactersIsKernedWithTheFontsOwnAmounts) {
    const std::u16string line = u"AVATAR To Tokyo, P. Wave LT Ty \"Yes\" V.A. F, r.";
    for (const Face& face : kFaces) {
        const fonttest::KernOracle o = fonttest::ReadKernOracle(face.file);
        const fonttest::Oracle metrics = fonttest::ReadOracle(face.file);
        ASSERT_GT(o.upem, 0) << face.family;
        for (double size : {12.0, 30.0}) {
            OPtr<VDict> tags = Tags(face.family, size);
            // Two paragraphs: each is kerned over its own pairs.
            OPtr<TString> text = Text(tags.get(), line + u"\r" + line);
            ASSERT_EQ(text->Count(), 2) << face.family;
            int kerned = 0;
            for (int32_t k = 0; k < 2; ++k) {
                Paragraph* p = text->ParagraphAt(k);
                ASSERT_EQ(p->Chars(), line);
                const std::vector<int32_t> stored = Automatic(*p);
                double exactPt = 0;   // the file's advances and pairs
                double storedPt = 0;  // its advances and the stored pairs
                for (size_t i = 0; i < line.size(); ++i) {
                    const int advance = metrics.advances.at(line[i]);
                    exactPt += double(advance) * size / o.upem;
                    storedPt += double(advance) * size / o.upem;
                    if (i + 1 == line.size())
                        break;
                    const auto it = o.pairs.find({line[i], line[i + 1]});
                    const int units = it == o.pairs.end() ? 0 : it->second;
                    EXPECT_EQ(stored[i], std::lround(double(units) * 1000 / o.upem))
                        << face.family << " " << char(line[i]) << char(line[i + 1]);
                    kerned += units != 0;
                    exactPt += double(units) * size / o.upem;
                    storedPt += stored[i] * size / 1000;
                }
                const double measured =
                    FixedToDouble(p->MeasureChars(0, p->Length(), nullptr, nullptr, nullptr, nullptr, nullptr));
                // Widths are 16.16 ems times the size: a few units of the
                // last place per character.
                EXPECT_NEAR(measured, storedPt, 0.002 * size / 12) << face.family << " " << size;
                // The thousandths differ from the file by half a thousandth
                // of an em a pair at most.
                EXPECT_NEAR(measured, exactPt, 0.0005 * size * kerned / 2 + 0.002 * size / 12)
                    << face.family << " " << size;
            }
            EXPECT_GE(kerned, 16) << face.family << ": the line has pairs the font kerns";
        }
    }
    // The amounts of the issue at 12 points, from the font files.
    struct Pair {
        const char* family;
        char16_t a, b;
        double pt;
    } pairs[] = {
        {"Liberation Serif", u'A', u'V', -1.547}, {"Liberation Serif", u'T', u'o', -0.838},
        {"Liberation Sans", u'P', u'.', -1.547},  {"DejaVu Sans", u'T', u'o', -2.039},
    };
    for (const Pair& c : pairs) {
        OPtr<VDict> tags = Tags(c.family, 12);
        const char16_t chars[] = {c.a, c.b};
        OPtr<TString> text = Text(tags.get(), std::u16string(chars, 2));
        const Fixed kern = text->ParagraphAt(0)->GetText()->KernAfter(0);
        EXPECT_NEAR(FixedToDouble(kern) * 12, c.pt, 0.007) << c.family << " " << char(c.a) << char(c.b);
    }
}

TEST_F(TextKerning, EditedTextIsKernedAgain) {
    OPtr<VDict> tags = Tags("Liberation Serif", 12);
    OPtr<TString> text = Text(tags.get(), u"Ax To");
    // Typing V over the x makes the pair AV; the others stay kerned.
    OPtr<TString> typed = Text(tags.get(), u"V");
    text->Replace(1, 1, typed.get(), true);
    Paragraph* p = text->ParagraphAt(0);
    ASSERT_EQ(p->Chars(), u"AV To");
    const std::vector<int32_t> stored = Automatic(*p);
    EXPECT_EQ(stored[0], std::lround(-264 * 1000.0 / 2048)) << "AV";
    EXPECT_EQ(stored[3], std::lround(-143 * 1000.0 / 2048)) << "To";
    // A copy of a range is kerned as the text it came from.
    OPtr<TString> copy(text->CopyRange(0, 2));
    EXPECT_EQ(Automatic(*copy->ParagraphAt(0))[0], stored[0]);
}

// Text put together piece by piece, as the readers append run after run and
// typing inserts characters, equals the same text made at once: the same
// characters, the same font at every character and the same kerning of
// every pair. Seeded insertions at the start, the end and inside, in three
// faces and two sizes.
TEST_F(TextKerning, TextBuiltPieceByPieceEqualsTheTextMadeAtOnce) {
    const std::u16string alphabet = u"AVTYoWa.,Pr eyLF\"";
    std::vector<OPtr<VDict>> formats;
    for (const Face& face : kFaces)
        for (double size : {11.0, 24.0})
            formats.push_back(Tags(face.family, size));
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        uint32_t state = seed * 2654435761u;
        const auto next = [&state](uint32_t n) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % n;
        };
        OPtr<TString> text = Text(formats[0].get(), u"AV");
        std::u16string chars = u"AV";
        std::vector<size_t> fontOf = {0, 0};
        for (int step = 0; step < 40; ++step) {
            const size_t f = next(static_cast<uint32_t>(formats.size()));
            std::u16string piece;
            for (uint32_t k = 0, n = 1 + next(6); k < n; ++k)
                piece += alphabet[next(static_cast<uint32_t>(alphabet.size()))];
            const auto at = static_cast<int32_t>(step % 5 == 0 ? 0 : step % 5 == 1 ? chars.size()
                                                                                   : next(static_cast<uint32_t>(chars.size() + 1)));
            OPtr<TString> added = Text(formats[f].get(), piece);
            text->Replace(at, 0, added.get(), true);
            chars.insert(static_cast<size_t>(at), piece);
            fontOf.insert(fontOf.begin() + at, piece.size(), f);
        }
        ASSERT_EQ(text->Count(), 1);
        const Paragraph* built = text->ParagraphAt(0);
        ASSERT_EQ(built->Chars(), chars) << "seed " << seed;
        std::vector<Paragraph::Run> runs;
        for (size_t i = 0; i < chars.size(); ++i) {
            EXPECT_EQ(built->CharTagsAt(static_cast<int32_t>(i)) ? GetTagObject(built->CharTagsAt(static_cast<int32_t>(i)), tag::kFont) : nullptr,
                      GetTagObject(formats[fontOf[i]].get(), tag::kFont))
                << "seed " << seed << " character " << i;
            if (i == 0 || fontOf[i] != fontOf[i - 1])
                runs.push_back(Paragraph::Run{static_cast<int16_t>(i), formats[fontOf[i]]});
        }
        OPtr<Paragraph> once(NewParagraph(chars, built->GetTags(), runs));
        once->ApplyPairKerning(0, static_cast<int32_t>(chars.size()) + 1);
        EXPECT_EQ(Automatic(*built), Automatic(*once)) << "seed " << seed;
        EXPECT_EQ(built->Runs().size(), once->Runs().size()) << "seed " << seed;
    }
}

// Setting a format over a range of a copy (undo keeps the text before an
// edit) changes the copy alone, inside and outside the range.
TEST_F(TextKerning, AFormatSetOnACopyLeavesTheOriginalAsItWas) {
    OPtr<VDict> serif = Tags("Liberation Serif", 12);
    OPtr<VDict> sans = Tags("Liberation Sans", 12);
    OPtr<TString> text = Text(serif.get(), u"AVATAR To");
    OPtr<TString> tail = Text(sans.get(), u" Tokyo");
    text->Replace(text->PositionCount() - 1, 0, tail.get(), true);
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    OPtr<VDict> big(NewTagSet());
    PutTagFixed(big.get(), tag::kHorizontalScale, 2 * kFixedOne);
    copy->ApplyTags(3, 8, nullptr, big.get(), false);
    const Paragraph* original = text->ParagraphAt(0);
    const Paragraph* edited = copy->ParagraphAt(0);
    for (int32_t i = 0; i < original->Length(); ++i) {
        EXPECT_FALSE(HasTag(original->CharTagsAt(i), tag::kHorizontalScale)) << "original at " << i;
        EXPECT_EQ(HasTag(edited->CharTagsAt(i), tag::kHorizontalScale), i >= 3 && i < 11) << "copy at " << i;
        EXPECT_EQ(GetTagObject(original->CharTagsAt(i), tag::kFont),
                  GetTagObject((i < 9 ? serif : sans).get(), tag::kFont))
            << "original font at " << i;
    }
}

}  // namespace
}  // namespace iw::text_kerning_test
