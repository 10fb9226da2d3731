// Document font references: binding to installed faces and falling back to
// the default font, style fallback, lookup by PostScript name, font
// changes, comparisons, metrics in points and the stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontChange.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "support/ContainerBytes.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

using fonttest::InstalledFonts;

// Inputs and expected sizes pass through the same conversion, so a size such as 13.5 can be
// compared exactly instead of within a tolerance.
Fixed F(double v) {
    return DoubleToFixed(v);
}

// Shared fixture. Each test starts from a reset runtime and the empty font configuration, so a
// configuration that an earlier test selected and left behind by returning early does not carry
// over.
class FontReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override {
        // A pending font change is state outside the font objects. It is cleared here as well as
        // in the test that sets it, because a fatal assertion there would return before its own
        // call.
        ClearFontChange();
        Runtime::Get().Reset();
    }
    // Builds a reference from a plain C string and a size in points. Style is a bit set: 1 is
    // bold, 2 is italic, 3 is both.
    static OPtr<KVXFont> Ref(const char* family, int32_t style, double size) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(family), style, F(size)));
        return font;
    }
};

TEST_F(FontReferenceTest, MissingStylesFallBackAndMissingFamiliesKeepTheirName) {
    // Arial is installed with a regular and a bold file only. That is why styles 2 and 3 in the
    // table below come back as 0, while style 1 stays 1.
    const InstalledFonts fonts(std::vector<InstalledFonts::Font>{
        {fonttest::kLiberationSans, "Arial"}, {fonttest::kLiberationSansBold, "Arial"}});
    ASSERT_TRUE(fonts.ok());
    // The style expected back is the one the reference ends up with. Arial asked for as 3 drops to
    // 0 rather than to the installed bold. Garamond has no installed face to check against, so it
    // keeps the 1 it was given and reports itself as not bound.
    struct Case {
        const char* family;
        int32_t asked;
        int32_t style;
        bool bound;
    } cases[] = {
        {"Arial", 0, 0, true},  {"Arial", 1, 1, true},        {"Arial", 2, 0, true},
        {"Arial", 3, 0, true},  {"DejaVu Sans Light", 0, 0, true}, {"DejaVu Sans Light", 1, 0, true},
        {"Garamond", 1, 1, false},
    };
    for (const Case& c : cases) {
        OPtr<KVXFont> font = Ref(c.family, c.asked, 12);
        EXPECT_EQ(font->GetStyle(), c.style) << c.family << " " << c.asked;
        EXPECT_EQ(font->GetFamilyText(), c.family) << "tag 3601 names the family asked for";
        EXPECT_TRUE(font->GetFamilyName()->IsKindOf(classid::kUString));
        EXPECT_EQ(font->BindFont(), c.bound) << c.family;
        EXPECT_EQ(GetTagInt(font.get(), tag::kFontCharset), 0);
    }
    // A missing family measures with the default font at its own size.
    OPtr<KVXFont> ten = Ref("Garamond", 0, 10), twelve = Ref("Garamond", 0, 12);
    // The default font is asked for by its own name at 12 points, which gives the exact width the
    // missing Garamond must report at that size.
    OPtr<KVXFont> def = Ref(GetDefaultFontName()->GetString().c_str(), 0, 12);
    EXPECT_GT(twelve->MeasureText(5, "Hello"), ten->MeasureText(5, "Hello"));
    EXPECT_EQ(twelve->MeasureText(5, "Hello"), def->MeasureText(5, "Hello"));
    // Widths scale with the size, so 12 points over 10 points gives 1.2. The tolerance absorbs the
    // rounding of both fixed-point widths.
    EXPECT_NEAR(FixedToDouble(twelve->MeasureText(5, "Hello")) / FixedToDouble(ten->MeasureText(5, "Hello")), 1.2,
                0.001);
}

// A missing family binds to the family fontconfig substitutes for its name
// (fc-match under the same configuration is the oracle: Liberation Serif
// for Times New Roman, Nimbus Mono PS for Courier, Nimbus Sans for
// Helvetica with the URW fonts), in the style asked; a name fontconfig only
// puts into a generic class binds the default font, also in the style
// asked. The reference keeps the name and style it asked for and still
// counts as missing.
TEST_F(FontReferenceTest, MissingFamiliesBindFontconfigsSubstituteInTheAskedStyle) {
    // This configuration must be selected before the refresh below. The same path is handed to
    // fc-match later, so the tool and the library choose among the same fonts.
    const std::string conf = std::string(IW_TEST_DATA_DIR) + "/fonts/outline-fonts.conf";
    plat::testing::useFontConfig(conf);
    RefreshFonts();
    // Follows a reference to its face and on to the family, and returns the family's name. It
    // returns an empty string and leaves the style alone when there is no face or family, so the
    // -1 callers preset stays visible as a failure.
    const auto familyOf = [](KVXFont* font, int16_t* style) {
        CIwFont* face = nullptr;
        font->GetFont(&face);
        // The getter hands over a reference of its own. The holder takes a second one first, then
        // the getter's is released, so the face remains usable until the lambda returns.
        OPtr<CIwFont> hold(face);
        ReleaseObj(face);
        FaceFamily* family = nullptr;
        MString* name = nullptr;
        if (!face || face->GetFamily(&family) != kFontResultOk || !family)
            return std::string();
        *style = face->GetStyle();
        family->GetName(&name);
        // The text is copied before the family is released, because the name is not held
        // separately and might not outlive its family.
        std::string text = name ? std::string(name->GetText()) : std::string();
        ReleaseObj(family);
        return text;
    };
    // Indexed by the style bits and appended to the family to form an fc-match pattern. Style 3 of
    // Times New Roman becomes "Times New Roman:bold:italic".
    const char* styleNames[4] = {":regular:roman", ":bold:roman", ":regular:italic", ":bold:italic"};
    const std::string defaultFamily = GetDefaultFontName()->GetString();
    struct Case {
        const char* family;
        bool aliased;  // fontconfig binds a substitute to the name
    } cases[] = {{"Times New Roman", true}, {"Courier", true},   {"Helvetica", true},
                 {"Times", true},           {"Garamond", false}, {"Qwxyz Unheard Sans", false}};
    std::vector<std::string> plainSubstitutes;
    for (const Case& c : cases) {
        for (int32_t style = 0; style < 4; ++style) {
            SCOPED_TRACE(std::string(c.family) + styleNames[style]);
            OPtr<KVXFont> font = Ref(c.family, style, 12);
            EXPECT_EQ(font->GetFamilyText(), c.family) << "the document keeps naming what it asked for";
            EXPECT_EQ(font->GetStyle(), style);
            EXPECT_FALSE(font->BindFont()) << "still a missing family";
            // The default family is the expectation for names without a substitute. For aliased
            // names it is replaced by what fc-match answers.
            std::string expected = defaultFamily;
            if (c.aliased) {
                // fc-match runs as a separate process, so it gets the configuration through its
                // environment. The pattern is quoted because family names contain spaces, and the
                // format prints just the first family name of the match.
                const auto matched = test::RunTool("FONTCONFIG_FILE='" + conf + "' fc-match -f '%{family[0]}' '" +
                                                   c.family + styleNames[style] + "'");
                if (!matched)
                    GTEST_SKIP() << "no fc-match";
                expected = *matched;
            }
            // -1 is no valid style, so a lookup that never reaches a face fails the style check
            // below even when style 0 is expected.
            int16_t boundStyle = -1;
            EXPECT_EQ(familyOf(font.get(), &boundStyle), expected);
            EXPECT_EQ(boundStyle, style) << "the asked style";
            // A reference read back from a document binds the same way.
            OPtr<KVXFont> copy(static_cast<KVXFont*>(font->Object::Clone()));
            // Makes the copy look up its face again from the name and style it carries, as a
            // reference without a binding has to.
            copy->Rebind();
            boundStyle = -1;
            EXPECT_EQ(familyOf(copy.get(), &boundStyle), expected);
            EXPECT_EQ(boundStyle, style);
            // Collects one name per aliased family, from the regular style, in table order: Times
            // New Roman, Courier, Helvetica, Times.
            if (style == 0 && c.aliased)
                plainSubstitutes.push_back(expected);
        }
    }
    // Serif, monospace and sans faces, none of them the default font.
    ASSERT_EQ(plainSubstitutes.size(), 4u);
    EXPECT_NE(plainSubstitutes[0], plainSubstitutes[1]);
    EXPECT_NE(plainSubstitutes[1], plainSubstitutes[2]);
    EXPECT_NE(plainSubstitutes[0], defaultFamily);
    EXPECT_NE(plainSubstitutes[1], defaultFamily);
    // Returns to the empty configuration and refreshes again, so the font list no longer reflects
    // the test's own file.
    plat::testing::useFontConfig("");
    RefreshFonts();
}

TEST_F(FontReferenceTest, MetricsComeInPointsThroughTheFace) {
    OPtr<KVXFont> font = Ref("Liberation Sans", 0, 20);
    OPtr<CIwFontFamily> family;
    {
        CIwFontFamily* f = nullptr;
        // The found family arrives with a reference owned by the caller. The smart pointer takes
        // its own before the raw one is released.
        ASSERT_EQ(GetFontMgr()->FindFamily("Liberation Sans", &f, nullptr), kFontResultOk);
        family = f;
        ReleaseObj(f);
    }
    // Runs measure with the family's design widths (the file's own advances
    // in ems), scaled by the face to points.
    Fixed em = 0;
    family->MeasureDesignText(0, 2, "AV", &em);
    // The design width is for one em, so at 20 points it is multiplied by 20. Its rounding error
    // grows by the same factor, hence the tolerance of 20 units. The product is widened to 64 bits
    // so that it is not bound by the range of Fixed.
    EXPECT_NEAR(font->MeasureText(2, "AV"), int64_t(em) * 20, 20);
    Fixed a = 0;
    family->CharWidth(0, 0, "W", &a);
    EXPECT_NEAR(font->CharWidth(0, "W"), int64_t(a) * 20, 20);
    Fixed kern = 0;
    family->GetKernPair(0, 'A', 'V', &kern);
    // Kerning is compared without the factor 20: the reference passes on the family's value as it
    // is, unlike its widths. The ascent below behaves the same way.
    EXPECT_EQ(font->GetKernPair('A', 'V'), kern);
    EXPECT_LT(kern, 0);
    Fixed ascent = 0;
    family->GetAscent(0, &ascent);
    EXPECT_EQ(font->GetAscent(), ascent);
    FixedRect box{};
    font->GetFontBBox(&box);
    EXPECT_EQ(box.x0, -6553);
    EXPECT_EQ(box.x1, kFixedOne);
    // The top edge is at least one em, even when the ascent is smaller. The bottom edge is at
    // least a quarter em below the baseline: a descent of 0.2 gives -0.25, while one of 0.3 gives
    // -0.3.
    EXPECT_EQ(box.y1, std::max<Fixed>(ascent, kFixedOne));
    EXPECT_EQ(box.y0, std::min<Fixed>(-font->GetDescent(), -kFixedOne / 4));
    FixedPoint v{};
    font->GetAscentVector(F(2), &v);
    EXPECT_EQ(v.x, 0);
    // The vector scales the per-em ascent by the size passed in, here 2, not by the font's own 20
    // points. Its y is negative, so up is the negative direction.
    EXPECT_NEAR(v.y, -2 * int64_t(ascent), 2);
    EXPECT_FALSE(font->IsDbcs());
    EXPECT_TRUE(font->IsTrueType());
    EXPECT_TRUE(font->IsTextEncoded());
    char name[kPostScriptNameBytes];
    font->GetPostScriptName(name, 0);
    EXPECT_STREQ(name, "LiberationSans");
    EXPECT_EQ(GetTagObject(font.get(), tag::kFontPSName), nullptr) << "TrueType faces record no name";
}

TEST_F(FontReferenceTest, PostScriptNamesAreFoundInTheirGeneratedAndShortForms) {
    // The last field is the name the lookups below must reach. The family names are deliberately
    // different from it, so a hit cannot come from matching the family.
    const InstalledFonts fonts(std::vector<InstalledFonts::Font>{
        {fonttest::kLiberationSansBold, "PS Bold Test", false, "Arial_Bold"},
        {fonttest::kLiberationSans, "PS Plain Test", false, "Arial"},
        {fonttest::kLiberationSerif, "PS Times Test", false, "Times_New_Roman"},
    });
    ASSERT_TRUE(fonts.ok());
    // The rows cover several spellings of one name. Gen_Arial_Bold012 must reach Arial_Bold
    // despite its prefix and digits, ArialMT and ArialPSMT must reach Arial without their endings,
    // and TimesNewRoman must match across the underscores. MT alone would leave nothing once its
    // ending is gone, and must find no font.
    struct Case {
        const char* asked;
        const char* family;  // empty: none
        int32_t style;
    } cases[] = {
        {"Gen_Arial_Bold012", "PS Bold Test", 1},
        {"Arial_Bold", "PS Bold Test", 1},
        {"ArialMT", "PS Plain Test", 0},
        {"ArialPSMT", "PS Plain Test", 0},
        {"TimesNewRoman", "PS Times Test", 0},
        {"TimesNewRomanPSMT", "PS Times Test", 0},
        {"LiberationSerif-BoldItalic", "Liberation Serif", 3},
        {"NoSuch", "", 0},
        {"MT", "", 0},
    };
    for (const Case& c : cases) {
        OPtr<KVXFont> font(FindKVXFontByPSName(MNameIntern(c.asked), F(9)));
        if (!c.family[0]) {
            EXPECT_EQ(font.get(), nullptr) << c.asked;
            continue;
        }
        ASSERT_TRUE(font) << c.asked;
        EXPECT_EQ(font->GetFamilyText(), c.family) << c.asked;
        EXPECT_EQ(font->GetStyle(), c.style) << c.asked;
        EXPECT_EQ(font->GetSize(), F(9));
    }
    // The outputs start at the opposite of what is expected, or at -1 for the charset, so a call
    // that leaves them unwritten fails.
    bool dbcs = true, supported = false;
    int32_t charset = -1;
    OPtr<KVXFont> made(MakeFontFromPostScriptName(MNameIntern("Nowhere-Bold"), F(11), &dbcs, &supported, &charset));
    // This function's result carries a reference for the caller, which is dropped here. The smart
    // pointer keeps its own, so the font is still valid below.
    ReleaseObj(made.get());
    // A name that matches nothing still yields a font. The whole name becomes the family, with
    // "-Bold" left in the text.
    EXPECT_EQ(made->GetFamilyText(), "Nowhere-Bold");
    EXPECT_FALSE(dbcs);
    EXPECT_TRUE(supported);
    EXPECT_EQ(charset, 0);
}

TEST_F(FontReferenceTest, FontChangesStepsAndScriptFonts) {
    OPtr<KVXFont> font = Ref("Liberation Serif", 1, 12);
    // Null family, size -1, style -1 and step 0 each mean "leave as it is", and size 0 does too.
    // Steps are added to the current size: 12 + 2 gives 14, and 12 - 20 would give -8 but stops at
    // 1.
    struct Case {
        const char* label;
        const char* family;
        Fixed size;
        int16_t style;
        Fixed step;
        const char* wantFamily;
        Fixed wantSize;
        int32_t wantStyle;
    } cases[] = {
        {"step", nullptr, -kFixedOne, -1, F(2), "Liberation Serif", F(14), 1},
        {"negative step stops at 1 pt", nullptr, -kFixedOne, -1, F(-20), "Liberation Serif", F(1), 1},
        {"size", nullptr, F(30), -1, 0, "Liberation Serif", F(30), 1},
        {"size 0 keeps", nullptr, 0, -1, 0, "Liberation Serif", F(12), 1},
        {"family and style", "DejaVu Sans", -kFixedOne, 2, 0, "DejaVu Sans", F(12), 2},
    };
    for (const Case& c : cases) {
        SetFontChange(c.family ? MNameIntern(c.family) : nullptr, c.size, c.style, c.step);
        // The change goes into the reference returned. The source must stay bold at 12 points,
        // since every row starts from it.
        OPtr<KVXFont> changed(font->ApplyFontChange());
        EXPECT_EQ(changed->GetFamilyText(), c.wantFamily) << c.label;
        EXPECT_EQ(changed->GetSize(), c.wantSize) << c.label;
        EXPECT_EQ(changed->GetStyle(), c.wantStyle) << c.label;
    }
    ClearFontChange();
    OPtr<VDict> attrs(NewVDict());
    // The size is below one point on purpose. The font made from these attributes is raised to 1,
    // while reading the attributes back at the end of the test still gives 0.25.
    PutTagFixed(attrs.get(), tag::kFontSize, F(0.25));
    PutTagInt(attrs.get(), tag::kFontStyle, 2);
    PutTagObject(attrs.get(), tag::kFontFamily, MNameIntern("DejaVu Sans"));
    OPtr<KVXFont> script(MakeScriptFont(attrs.get(), 0));
    EXPECT_EQ(script->GetSize(), kFixedOne) << "never below one point";
    EXPECT_EQ(script->GetStyle(), 2);
    // Once a current Latin font is set, it wins over the family in the attributes: the same
    // dictionary that names DejaVu Sans now yields Liberation Mono.
    SetCurrentLatinFontName(MNameIntern("Liberation Mono"));
    OPtr<KVXFont> latin(MakeScriptFont(attrs.get(), 0));
    EXPECT_EQ(latin->GetFamilyText(), "Liberation Mono");
    // With nothing to switch, the call returns the very same object rather than an equal copy.
    EXPECT_EQ(SwitchFontForScript(font.get(), false), font.get()) << "already Latin";
    EXPECT_EQ(KeyboardScript(), 0);
    EXPECT_FALSE(NeedsFontSwitch(font.get(), 'a'));
    FontAttrs read;
    GetFontAttrs(attrs.get(), &read);
    EXPECT_EQ(read.size, F(0.25));
    EXPECT_EQ(read.style, 2);
    EXPECT_EQ(read.attribute, nullptr);
}

TEST_F(FontReferenceTest, ComparisonsAndStandardPostScriptNames) {
    OPtr<KVXFont> ten = Ref("Liberation Sans", 1, 10), twelve = Ref("Liberation Sans", 1, 12);
    OPtr<KVXFont> plain = Ref("Liberation Sans", 0, 12);
    EXPECT_TRUE(FontRefsMatch(ten.get(), twelve.get()));
    EXPECT_FALSE(FontRefsMatch(ten.get(), plain.get()));
    EXPECT_TRUE(FontRefsMatch(ten.get(), ten.get()));
    // The second argument of Equals tells it to disregard the size. With true, 10 and 12 points
    // are equal, but a different style still makes the fonts differ.
    EXPECT_FALSE(ten->Equals(twelve.get(), false));
    EXPECT_TRUE(ten->Equals(twelve.get(), true));
    EXPECT_FALSE(ten->Equals(plain.get(), true));
    // On a match the result is the argument itself, and otherwise null. A font's own family name
    // also counts as a match, so callers may pass either kind of object.
    EXPECT_EQ(ten->MatchFont(twelve.get()), twelve.get());
    EXPECT_EQ(ten->MatchFont(plain.get()), nullptr);
    EXPECT_EQ(ten->MatchFont(ten->GetFamilyName()), ten->GetFamilyName());
    // With 1 as second argument the call gives back the 5 it was passed. With 2, 4 and 9 it
    // answers 4, whatever the first argument is.
    EXPECT_EQ(ten->StateOp(5, 1), 5u);
    EXPECT_EQ(ten->StateOp(1, 2), 4u);
    EXPECT_EQ(ten->StateOp(4, 4), 4u);
    EXPECT_EQ(ten->StateOp(0, 9), 4u);

    // Names must match exactly, including case. Helvetica-Italic counts but Helvetica-Oblique does
    // not, Courier-BoldOblique does, and Times needs its "-Roman".
    struct Case {
        const char* name;
        bool standard;
    } cases[] = {{"Helvetica", true},         {"Helvetica-Italic", true},  {"Helvetica-Oblique", false},
                 {"Courier-BoldOblique", true}, {"Times-Roman", true},     {"Times", false},
                 {"Symbol", true},            {"ZapfDingbats", true},      {"helvetica", false}};
    for (const Case& c : cases) {
        PutTagObject(plain.get(), tag::kFontPSName, MNameIntern(c.name));
        EXPECT_EQ(plain->IsStandardPostScriptFont(), c.standard) << c.name;
    }
}

TEST_F(FontReferenceTest, StoredFormIsTheTagsInAscendingOrderAndReadsBackByteIdentical) {
    OPtr<KVXFont> font = Ref("Liberation Serif", 3, 13.5);
    PutTagObject(font.get(), tag::kFontAttribute, NewMString("attr"));
    PutTagObject(font.get(), tag::kFontPSName, MNameIntern("LiberationSerif-BoldItalic"));
    // A container holds at least ten objects: the reference goes in a list
    // with eight strings.
    OPtr<MList> root(NewMList());
    root->Append(font.get());
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString(std::string(1, char('a' + i))));
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());

    // The dictionary's entries from the layout: id word, then a 16-bit object
    // number (owned objects, flag 0x20000) or the 32-bit value.
    struct Entry {
        uint32_t id;
        bool object;
        uint32_t value;
    };
    // Entries in the order they must be written, by ascending id. For the object entries the 0 is
    // a placeholder: their object numbers are not fixed, so they are checked separately.
    const Entry entries[] = {{3601, true, 0},
                             {3611, false, 3},
                             {3620, false, uint32_t(F(13.5))},
                             {3625, true, 0},
                             {3635, false, 0},
                             {3641, true, 0}};
    testing::Bytes first;
    // The flagged id of the first entry serves as the landmark for finding the dictionary in the
    // file, as its position is not known beforehand.
    first.U32(0x20000 | 3601);
    auto at = std::search(bytes.begin(), bytes.end(), first.data.begin(), first.data.end());
    ASSERT_NE(at, bytes.end());
    const size_t start = size_t(at - bytes.begin());
    size_t pos = start;
    // Count, saved count and capacity precede the entries.
    ASSERT_GE(pos, 6u);
    // Three 16-bit words stand before the first entry, high byte first: the count at -6, the saved
    // count at -4 and the capacity at -2.
    EXPECT_EQ((bytes[pos - 6] << 8) | bytes[pos - 5], 6) << "the count";
    EXPECT_EQ((bytes[pos - 4] << 8) | bytes[pos - 3], 6) << "the saved count";
    std::vector<int> numbers;
    for (const Entry& e : entries) {
        // A value entry takes 8 bytes and an object entry 6, so the six entries span 3 * 8 + 3 * 6
        // = 42 bytes. Checking for 8 covers both kinds.
        ASSERT_LE(pos + 8, bytes.size());
        const uint32_t id = uint32_t(bytes[pos] << 24 | bytes[pos + 1] << 16 | bytes[pos + 2] << 8 | bytes[pos + 3]);
        EXPECT_EQ(id, e.object ? (0x20000 | e.id) : e.id);
        pos += 4;
        if (e.object) {
            numbers.push_back(bytes[pos] << 8 | bytes[pos + 1]);
            EXPECT_GT(numbers.back(), 0);
            pos += 2;
        } else {
            const uint32_t v = uint32_t(bytes[pos] << 24 | bytes[pos + 1] << 16 | bytes[pos + 2] << 8 | bytes[pos + 3]);
            EXPECT_EQ(v, e.value) << e.id;
            pos += 4;
        }
    }
    // The family, attribute and PostScript name are three separate objects, so their numbers must
    // all differ.
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), 3u);

    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* list = ObjectCast<MList>(back.get());
    ASSERT_TRUE(list);
    auto* read = ObjectCast<KVXFont>(list->At(0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetFamilyText(), "Liberation Serif");
    EXPECT_EQ(read->GetStyle(), 3);
    EXPECT_EQ(read->GetSize(), F(13.5));
    // Writing the list that was read back must give the same bytes, so reading may not add, drop
    // or reorder anything that is saved. This runs before the first use binds the font.
    EXPECT_EQ(testing::WriteContainer("KVX5", list), bytes) << "byte-identical round trip";
    // A reference read back binds on first use.
    EXPECT_TRUE(read->BindFont());
    EXPECT_GT(read->MeasureText(1, "W"), F(5));

    // The memory-only tags are never written: only the dictionary's own
    // count (its first word) tells they are there.
    PutTagObject(font.get(), tag::kFontJobPSName, MNameIntern("JobName"));
    PutTagInt(font.get(), tag::kFontHasOutlines, 1);
    std::vector<uint8_t> withMemoryTags = testing::WriteContainer("KVX5", root.get());
    ASSERT_EQ(withMemoryTags.size(), bytes.size());
    // The count rises from 6 to 8 with the two memory-only tags. Once these two bytes are set back
    // to the old count, the files must be identical, which also shows that the saved count stayed
    // 6.
    EXPECT_EQ((withMemoryTags[start - 6] << 8) | withMemoryTags[start - 5], 8);
    withMemoryTags[start - 6] = bytes[start - 6];
    withMemoryTags[start - 5] = bytes[start - 5];
    EXPECT_EQ(withMemoryTags, bytes);
    const std::vector<uint8_t>* written[] = {&bytes, &withMemoryTags};
    // An id is stored with the flag 0x20000 when its value is an object, so 20313 is searched for
    // both bare and flagged.
    for (uint32_t id : {19986u, 20313u, 0x20000u | 20313u})
        for (const std::vector<uint8_t>* b : written) {
            testing::Bytes word;
            word.U32(id);
            EXPECT_EQ(std::search(b->begin(), b->end(), word.data.begin(), word.data.end()), b->end()) << id;
        }
}

TEST_F(FontReferenceTest, CharacterServicesAndFontFiles) {
    uint16_t codes[4];
    const uint8_t bytes[4] = {' ', 'A', 0x10, 0xFF};
    ToSymbolCodes(bytes, codes, 4);
    EXPECT_EQ(codes[0], 32);
    // Printable codes above the space are moved up by 0xF100: 0x41 becomes 0xF141 and 0xFF becomes
    // 0xF1FF. The space and the control code 0x10 stay as they are.
    EXPECT_EQ(codes[1], 0xF141);
    EXPECT_EQ(codes[2], 0x10);
    EXPECT_EQ(codes[3], 0xF1FF);
    InitFontTables();
    const uint8_t* table = PrintableCodes();
    // The table lists the codes 32 to 255, which makes 224 entries at indexes 0 to 223, and ends
    // with a 0 at index 224.
    EXPECT_EQ(table[0], 32);
    EXPECT_EQ(table[223], 255);
    EXPECT_EQ(table[224], 0);
    int32_t set = -1;
    EXPECT_TRUE(GetEditionCharset(0, &set));
    EXPECT_EQ(set, -1) << "nothing written outside the East-Asian editions";
    EXPECT_FALSE(IsJapaneseDigit('5'));
    EXPECT_TRUE(IsCharsetSupported(177));
    EXPECT_EQ(ZeroAdvanceCorrection(), 0);
    EXPECT_FALSE(FalseCharTest('x'));

    struct Case {
        const char* family;
        int32_t style;
        int32_t kind;
        const char* file;
    } cases[] = {{"Liberation Serif", 2, 1, "LiberationSerif-Italic.ttf"},
                 {"DejaVu Sans", 1, 1, "DejaVuSans-Bold.ttf"},
                 {"Garamond", 0, 0, ""}};
    for (const Case& c : cases) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(c.family), c.style, F(10)));
        // The buffer starts with text in it, so the Garamond row shows that a failed search
        // empties the path instead of leaving old content.
        char path[kPostScriptNameBytes] = "stale";
        EXPECT_EQ(FindFontFile(font.get(), path), c.kind) << c.family;
        // Only the file name is compared, because the directory depends on where the fonts are
        // installed.
        EXPECT_EQ(std::filesystem::path(path).filename().string(), c.file) << c.family;
    }
}


// The class's init operation answers a new reference of the default font,
// plain, 1 point, and leaves the reference it ran on as it was made; the
// default references of other sizes are that reference, sized.
TEST_F(FontReferenceTest, TheClassInitAnswersANewDefaultReference) {
    OPtr<KVXFont> prototype(new KVXFont());
    OPtr<Object> made(prototype->Init(classid::kKVXFont));
    ASSERT_TRUE(made);
    // The init operation must answer another object. The class check after it has to pass before
    // the cast below is valid.
    ASSERT_NE(made.get(), prototype.get());
    ASSERT_TRUE(made->IsKindOf(classid::kKVXFont));
    auto* font = static_cast<KVXFont*>(made.get());
    EXPECT_EQ(font->GetFamilyText(), GetDefaultFontName()->GetString());
    EXPECT_EQ(font->GetStyle(), 0);
    EXPECT_EQ(font->GetSize(), kFixedOne);
    EXPECT_TRUE(font->BindFont());
    EXPECT_EQ(prototype->GetClassId(), classid::kKVXFont);
    EXPECT_EQ(prototype->TagCount(), 0) << "the reference the operation ran on keeps no font";
    OPtr<KVXFont> twelve(NewDefaultKVXFont(F(12)));
    EXPECT_EQ(twelve->GetSize(), F(12));
    EXPECT_EQ(twelve->GetFamilyText(), font->GetFamilyText());
    // The default reference at 12 points must measure twelve times as wide as the 1-point one,
    // which shows that both use the same face and differ only in size.
    EXPECT_NEAR(FixedToDouble(twelve->MeasureText(5, "Hello")), 12 * FixedToDouble(font->MeasureText(5, "Hello")),
                0.01);
    OPtr<KVXFont> one(NewDefaultKVXFont(kFixedOne));
    // With false the size is compared too, so the 1-point default reference equals the init result
    // in full.
    EXPECT_TRUE(one->Equals(font, false));
}

}  // namespace
}  // namespace iw
