// The colour classes: models, conversions, tints, sharing, blending,
// duplication into colour lists, labels and ink registration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/ColorListFind.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {
namespace {

// Tests here switch the colour management mode and preferences without putting them back, so the
// reset on both sides is what keeps one test from steering the next.
class Color6Test : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

OPtr<Color6> NewCmykColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    OPtr<Color6> color(NewColor6());
    color->SetCMYK(c, m, y, k);
    return color;
}

// A new colour starts as CMYK black, yet the result must hold RGB alone. BuiltInRgbToCmyk depends
// on that, because a stored CMYK would win over the RGB.
OPtr<Color6> NewRgbColor(uint16_t r, uint16_t g, uint16_t b) {
    OPtr<Color6> color(NewColor6());
    color->SetRGB(r, g, b);
    return color;
}

// The local handle lets go of the string on return, so the colour must keep its own hold on the
// name.
void SetColorName(Color6* color, const char* text) {
    OPtr<UString> name(NewUString(text));
    color->SetName(name.get());
}

// For a colour without stored CMYK the four values are converted during the call, so they depend
// on the colour management mode in force at that moment.
std::vector<uint16_t> InksOfColor(const Color6* color) {
    uint16_t v[4];
    color->GetCMYK(v);
    return {v[0], v[1], v[2], v[3]};
}

std::vector<uint16_t> DrawColorOf(const Color6* color, int16_t mode) {
    uint16_t v[3];
    color->GetDrawRGB(v, mode);
    return {v[0], v[1], v[2]};
}

TEST_F(Color6Test, DefaultsAndModels) {
    OPtr<Color6> black(NewColor6());
    EXPECT_EQ(black->GetModelFlags(), kColorModelCMYK);
    EXPECT_EQ(InksOfColor(black.get()), (std::vector<uint16_t>{0, 0, 0, 65535}));
    EXPECT_EQ(DrawColorOf(black.get(), 0), (std::vector<uint16_t>{0, 0, 0}));

    OPtr<SpotColor6> spot(NewSpotColor6());
    SpotRecord record;
    ASSERT_TRUE(spot->IsSpot(&record));
    EXPECT_EQ(record.kind, kSpotInk);
    EXPECT_EQ(record.angle, -kFixedOne);
    EXPECT_EQ(record.flags, 1);
    EXPECT_EQ(spot->GetTint(), 65535);
    // A spot is its own base; a tint answers with the colour beneath it instead, as
    // TintsScaleAndLighten checks.
    EXPECT_EQ(spot->GetBaseColor(), spot.get());

    // RGB and CMYK stored: CMYK wins.
    OPtr<Color6> both = NewRgbColor(1, 2, 3);
    both->SetCMYK(4, 5, 6, 7);
    EXPECT_EQ(both->GetModelFlags(), kColorModelRGB | kColorModelCMYK);
    EXPECT_EQ(both->GetModel(), kColorModelCMYK);
    // Three RGB and four CMYK components are both counted, although only the CMYK is in use.
    EXPECT_EQ(both->GetElemCount(), 7);
}

TEST_F(Color6Test, BuiltInRgbToCmyk) {
    struct Case {
        uint16_t r, g, b;
        std::vector<uint16_t> cmyk;
        bool white;
    };
    // A white of 65280 gives no ink, although the plain complement would be 255. One step lower,
    // 65279 gives cyan 65535 - 65279 = 256. Equal components go to black ink alone: 65535 - 32768
    // = 32767. In the last row the components differ, so each of cyan, magenta and yellow is
    // simply the complement.
    const Case cases[] = {
        {65280, 65280, 65280, {0, 0, 0, 0}, true},
        {65279, 65535, 65535, {256, 0, 0, 0}, false},
        {32768, 32768, 32768, {0, 0, 0, 32767}, false},
        {65535, 32768, 0, {0, 32767, 65535, 0}, false},
    };
    // With management off the built-in formula answers, so the expected values need no table or
    // profile.
    CmSetMode(kCmOff);
    for (const Case& c : cases) {
        OPtr<Color6> color = NewRgbColor(c.r, c.g, c.b);
        EXPECT_EQ(InksOfColor(color.get()), c.cmyk) << c.r;
        EXPECT_EQ(color->IsWhite(), c.white) << c.r;
    }
}

// Mode 2 with tables: the RGB-to-CMYK table; a spot colour leaves colour
// management off unless "CMSpotColor" asks for it, and the mode comes back.
TEST_F(Color6Test, TablesAndSpotColours) {
    // The grid has nine points per axis and red varies slowest. Full red is point 8, so its entry
    // is 8 x 9 x 9 = 648, and each entry takes four inks.
    std::vector<uint16_t> rgbToCmyk(9 * 9 * 9 * 4, 0);
    rgbToCmyk[648 * 4 + 0] = 111;  // the entry of (65535, 0, 0)
    std::vector<uint16_t> cmykToRgb(9 * 9 * 9 * 9 * 3, 0);
    ASSERT_TRUE(CmSetTables(rgbToCmyk, cmykToRgb));
    CmSetMode(kCmTables);
    OPtr<Color6> red = NewRgbColor(65535, 0, 0);
    // The built-in formula would give 0, 65535, 65535, 0, so the 111 can only come from the table.
    EXPECT_EQ(InksOfColor(red.get()), (std::vector<uint16_t>{111, 0, 0, 0}));

    SetPrefByName("CMSpotColor", "No");
    // The settings are loaded after the preference is written, and the mode is set again so that
    // the next checks run in table mode whatever the load leaves behind.
    CmLoadSettings();
    CmSetMode(kCmTables);
    OPtr<SpotColor6> spot(NewSpotColor6());
    const uint16_t rgb[3] = {65535, 0, 0};
    spot->InitRGB(rgb, kSpotInk, -kFixedOne);
    // These are the formula's values for red, not the table's 111, although table mode is in force
    // before and after the call.
    EXPECT_EQ(InksOfColor(spot.get()), (std::vector<uint16_t>{0, 65535, 65535, 0}));
    EXPECT_EQ(CmGetMode(), kCmTables);
    // The black plate is black ink alone.
    spot->SetSpotKind(kSpotBlackPlate);
    // Once the kind names a plate, the stored RGB red no longer shapes the inks.
    EXPECT_EQ(InksOfColor(spot.get()), (std::vector<uint16_t>{0, 0, 0, 65535}));
    uint16_t six[6];
    spot->GetSixInks(six);
    EXPECT_EQ(six[3], 65535);
    // The combined value is zero only if all three inks are zero.
    EXPECT_EQ(six[0] | six[4] | six[5], 0);
}

// A tint weakens CMYK by scaling the inks towards 0 and RGB by moving the channels towards 65535,
// so both approach white.
TEST_F(Color6Test, TintsScaleAndLighten) {
    OPtr<Color6> cyan = NewCmykColor(65535, 0, 0, 0);
    SetColorName(cyan.get(), "Cyan");
    OPtr<TintColor6> half(NewTintColor6());
    half->Init(cyan.get(), 32767);
    EXPECT_EQ(InksOfColor(half.get()), (std::vector<uint16_t>{32767, 0, 0, 0}));
    EXPECT_TRUE(half->IsTint());
    // The base is a process colour, so its tint is no spot either. IsSpot accepts null when the
    // caller wants no record.
    EXPECT_FALSE(half->IsSpot(nullptr));
    EXPECT_EQ(half->GetBaseColor(), cyan.get());

    OPtr<Color6> red = NewRgbColor(65535, 0, 0);
    OPtr<TintColor6> pink(NewTintColor6());
    pink->Init(red.get(), 16384);
    uint16_t rgb[3];
    pink->GetRGB(rgb);
    EXPECT_EQ(rgb[0], 65535);
    EXPECT_EQ(rgb[1], TintLighten16(16384, 0));
    // For a channel at 0 the tint 16384 gives 65535 - 16384 = 49151. The red channel is already
    // full and stays at 65535.
    EXPECT_EQ(rgb[1], static_cast<uint16_t>((65535u - 16384u) * 65535u / 65535u));

    // A tint of a tint multiplies the tints.
    OPtr<TintColor6> quarter(NewTintColor6());
    quarter->Init(half.get(), 32768);
    // 32768 x 32767 / 65536 is about 16383, a quarter of full strength. The base skips the tint in
    // between and reaches the CMYK colour.
    EXPECT_EQ(quarter->GetTint(), static_cast<uint16_t>(FixedMul(32768, 32767)));
    EXPECT_EQ(quarter->GetBaseColor(), cyan.get());
}

TEST_F(Color6Test, SetCmykAfterSixInksDropsTheSixInkModel) {
    OPtr<Color6> color = NewRgbColor(10, 20, 30);
    color->SetSixInks(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(color->GetModelFlags(), kColorModelRGB | kColorModelSixInk);
    EXPECT_EQ(color->GetElemCount(), 9);
    uint16_t six[6];
    color->GetSixInks(six);
    EXPECT_EQ(six[5], 6);
    color->SetCMYK(7, 8, 9, 10);
    // Storing CMYK pushes out the six inks but leaves the RGB, so the count falls from 3 + 6 to 3
    // + 4.
    EXPECT_EQ(color->GetModelFlags(), kColorModelRGB | kColorModelCMYK);
    EXPECT_EQ(color->GetElemCount(), 7);
    EXPECT_EQ(InksOfColor(color.get()), (std::vector<uint16_t>{7, 8, 9, 10}));
    // No six inks stored: from the RGB, through the built-in separation,
    // reading only the components held.
    color->GetSixInks(six);
    // The high bytes of 10, 20 and 30 are all 0, so the pixel to separate is black. The CMYK just
    // stored takes no part, and each result byte is shifted up: 146 becomes 146 x 256 = 37376.
    uint8_t separated[4];
    SeparatePixel(kAllPlates, 0, 0, 0, separated);
    EXPECT_EQ(six[0], separated[0] << 8);
    EXPECT_EQ(six[3], separated[3] << 8);
    EXPECT_EQ(six[4], 0);
}

TEST_F(Color6Test, InterningByValue) {
    OPtr<Color6> a = NewCmykColor(1, 2, 3, 4);
    OPtr<Color6> b = NewCmykColor(1, 2, 3, 4);
    // The first unnamed colour of a value becomes the shared one, and a later equal colour gets
    // that object back instead of itself.
    EXPECT_EQ(Color6::Intern(a.get()), a.get());
    EXPECT_EQ(Color6::Intern(b.get()), a.get());
    OPtr<Color6> c = NewCmykColor(1, 2, 3, 4);
    OPtr<Color6> d = NewCmykColor(1, 2, 3, 4);
    SetColorName(c.get(), "N");
    SetColorName(d.get(), "N");
    // A name takes a colour out of sharing: c and d agree in both value and name, yet each stays
    // its own object.
    EXPECT_EQ(Color6::Intern(c.get()), c.get());
    EXPECT_EQ(Color6::Intern(d.get()), d.get());
    // A spot compares after the process colour of equal fields.
    OPtr<SpotColor6> spot(NewSpotColor6());
    spot->SetCMYK(1, 2, 3, 4);
    EXPECT_NE(CompareObjects(spot.get(), a.get()), 0);
    EXPECT_EQ(CompareObjects(a.get(), b.get()), 0);
}

TEST_F(Color6Test, DrawColourByMode) {
    // The plain result would be 65535 - 65521 = 14, which is drawn as pure black. With 65520 the
    // 15 is kept, so the two colours sit on either side of the cut.
    OPtr<Color6> nearBlack = NewCmykColor(0, 0, 0, 65521);
    EXPECT_EQ(DrawColorOf(nearBlack.get(), 0), (std::vector<uint16_t>{0, 0, 0}));
    OPtr<Color6> dark = NewCmykColor(0, 0, 0, 65520);
    uint16_t display[3];
    dark->GetDisplayRGB(display);
    EXPECT_EQ(display[0], 15);
    EXPECT_EQ(DrawColorOf(dark.get(), 0), (std::vector<uint16_t>{15, 15, 15}));
    OPtr<Color6> white = NewRgbColor(65535, 65535, 65535);
    OPtr<Color6> offWhite = NewRgbColor(65535, 65535, 65534);
    // Mode 3 keeps exact white, while one unit less in blue is enough to be drawn black. Mode 4
    // draws even white as black.
    EXPECT_EQ(DrawColorOf(white.get(), 3), (std::vector<uint16_t>{65535, 65535, 65535}));
    EXPECT_EQ(DrawColorOf(offWhite.get(), 3), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(DrawColorOf(white.get(), 4), (std::vector<uint16_t>{0, 0, 0}));
    OPtr<Color6> red = NewRgbColor(60000, 3000, 0);
    EXPECT_EQ(DrawColorOf(red.get(), 7), (std::vector<uint16_t>{60000, 3000, 0}));
    SetPrefByName("VOBBgAlpha", "Yes");
    // With the preference on, mode 7 draws a grey, here the mean of the channels: (60000 + 3000 +
    // 0) / 3 = 21000. No reload of settings is needed in between.
    EXPECT_EQ(DrawColorOf(red.get(), 7), (std::vector<uint16_t>{21000, 21000, 21000}));
}

TEST_F(Color6Test, ListLabels) {
    OPtr<Color6> orange = NewRgbColor(65535, 32768, 0);
    // An unnamed colour leaves nothing before the space. RGB parts are shown by their high bytes:
    // 32768 / 256 = 128.
    EXPECT_EQ(orange->GetListLabel(), " (255,128,0)");
    OPtr<Color6> both = NewRgbColor(65535, 0, 0);
    both->SetCMYK(0, 65535, 32768, 0);
    SetColorName(both.get(), "Red");
    EXPECT_EQ(both->GetListLabel(), "Red (255,0,0) [0%,100%,50%,0%]");
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(both.get(), 32768);
    // The tint shows neither the name nor the RGB of its base, only the scaled inks. Half of 32768
    // is a quarter of full strength, hence 25%.
    EXPECT_EQ(tint->GetListLabel(), " [0%,50%,25%,0%]");
    OPtr<Color6> six = NewCmykColor(0, 0, 0, 0);
    six->SetSixInks(65535, 0, 0, 0, 32768, 0);
    // SetSixInks leaves the CMYK set earlier in the label, so both groups appear, the six inks in
    // angle brackets.
    EXPECT_EQ(six->GetListLabel(), " [0%,0%,0%,0%] <100%,0%,0%,0%,50%,0%>");
}

TEST_F(Color6Test, Interpolation) {
    OPtr<Color6> named = NewCmykColor(0, 65535, 0, 0);
    SetColorName(named.get(), "Magenta");
    OPtr<Color6> white = NewCmykColor(0, 0, 0, 0);
    int16_t difference = 0;
    OPtr<Object> quarter(named->Interpolate(white.get(), kFixedOne / 4, 0, &difference));
    auto* tint = ObjectCast<TintColor6>(quarter.get());
    ASSERT_TRUE(tint);
    // Blending a named colour with white stays a tint of that colour, so the ink survives. A
    // quarter of the way leaves three quarters: 0.75 x 65536 = 49152.
    EXPECT_EQ(tint->GetOwnTint(), 49152);
    EXPECT_EQ(tint->GetBase(), named.get());
    EXPECT_EQ(static_cast<uint16_t>(difference), 65535);  // the whole measure, read as unsigned
    // With a third argument of 1 and a fraction of 0 there is no result object. The difference
    // pointer may be null.
    EXPECT_EQ(named->Interpolate(white.get(), 0, 1, nullptr), nullptr);

    OPtr<Color6> a = NewCmykColor(0, 0, 0, 0);
    OPtr<Color6> b = NewCmykColor(65535, 10000, 0, 20000);
    OPtr<Object> mix(a->Interpolate(b.get(), kFixedOne / 2, 0, &difference));
    auto* m = ObjectCast<Color6>(mix.get());
    ASSERT_TRUE(m);
    // Halfway, each ink is the mean of the two ends, and 32767.5 rounds up to 32768.
    EXPECT_EQ(InksOfColor(m), (std::vector<uint16_t>{32768, 5000, 0, 10000}));
    EXPECT_EQ(static_cast<uint16_t>(difference), 65535);

    // Two tints of one base blend their tints.
    OPtr<TintColor6> t1(NewTintColor6());
    OPtr<TintColor6> t2(NewTintColor6());
    t1->Init(named.get(), 10000);
    t2->Init(named.get(), 30000);
    OPtr<Object> between(t1->Interpolate(t2.get(), kFixedOne / 2, 0, nullptr));
    auto* t = ObjectCast<TintColor6>(between.get());
    ASSERT_TRUE(t);
    // (10000 + 30000) / 2 = 20000. The own tint is the value to check, because GetTint multiplies
    // through nested tints.
    EXPECT_EQ(t->GetOwnTint(), 20000);
    // Identical ends give back the colour itself, so a caller cannot count on receiving a fresh
    // object.
    EXPECT_EQ(a->Interpolate(a.get(), kFixedOne / 2, 0, nullptr), a.get());
}

TEST_F(Color6Test, DifferenceAndBlendability) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    spot->SetCMYK(0, 65535, 0, 0);
    OPtr<Color6> white = NewCmykColor(0, 0, 0, 0);
    OPtr<Color6> process = NewCmykColor(65535, 0, 0, 0);
    EXPECT_EQ(ColorDifference(spot.get(), white.get()), 65535);
    EXPECT_EQ(ColorDifference(spot.get(), spot.get()), 0);
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(spot.get(), 15535);
    // Within one ink the difference is the gap in strength: 65535 - 15535 = 50000.
    EXPECT_EQ(ColorDifference(spot.get(), tint.get()), 50000);
    EXPECT_EQ(ColorDifference(process.get(), white.get()), 65535);
    // White and the spot's own tint blend with it even when the flag is true, while a process
    // colour in another ink is refused even when it is false.
    EXPECT_TRUE(spot->CanBlendWith(white.get(), true));
    EXPECT_FALSE(spot->CanBlendWith(process.get(), false));
    EXPECT_TRUE(spot->CanBlendWith(tint.get(), true));
    OPtr<SpotColor6> blackPlate(NewSpotColor6());
    blackPlate->SetSpotKind(kSpotBlackPlate);
    // The black plate blends with a process colour only while the flag is false; true asks for the
    // stricter match.
    EXPECT_TRUE(blackPlate->CanBlendWith(process.get(), false));
    EXPECT_FALSE(blackPlate->CanBlendWith(process.get(), true));
}

TEST_F(Color6Test, OverprintOfWhite) {
    OPtr<SpotColor6> whiteSpot(NewSpotColor6());
    whiteSpot->SetCMYK(0, 0, 0, 0);
    EXPECT_TRUE(whiteSpot->IsNormalInk());
    // A white spot can overprint as long as it counts as a normal ink, whereas process white below
    // cannot.
    EXPECT_TRUE(whiteSpot->CanOverprint());
    whiteSpot->SetNormalInk(false);
    EXPECT_FALSE(whiteSpot->CanOverprint());
    OPtr<Color6> whiteProcess = NewCmykColor(0, 0, 0, 0);
    EXPECT_FALSE(whiteProcess->CanOverprint());
    OPtr<Color6> ink = NewCmykColor(1, 0, 0, 0);
    // One unit of cyan is enough for a process colour to stop counting as white here.
    EXPECT_TRUE(ink->CanOverprint());
    // A spot that is not a normal ink reports CMYK only.
    EXPECT_EQ(whiteSpot->GetModel(), kColorModelCMYK);
}

TEST_F(Color6Test, DuplicateIntoAColourList) {
    OPtr<MList> target(NewMList(classid::kColor6));
    OPtr<Color6> there = NewCmykColor(1, 1, 1, 1);
    SetColorName(there.get(), "Brand");
    target->Append(there.get());

    // Same name and spot-ness: the colour of the list.
    OPtr<Color6> same = NewCmykColor(9, 9, 9, 9);
    SetColorName(same.get(), "Brand");
    // Name and spot-ness decide, not the inks: asking with 9, 9, 9, 9 yields the listed 1, 1, 1,
    // 1.
    EXPECT_EQ(same->DuplicateInList(nullptr, target.get()), there.get());

    // The other spot-ness: a clone named "Brand-1", appended.
    OPtr<SpotColor6> spot(NewSpotColor6());
    SetColorName(spot.get(), "Brand");
    // A process colour already holds the name "Brand", so the spot needs the suffix. The pointer
    // is kept to show that a repeated call finds this clone rather than adding another.
    Color6* renamed = spot->DuplicateInList(nullptr, target.get());
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->GetNameText(), "Brand-1");
    EXPECT_TRUE(renamed->IsSpot(nullptr));
    EXPECT_EQ(target->Count(), 2);
    // Again: the "Brand-1" of the list.
    EXPECT_EQ(spot->DuplicateInList(nullptr, target.get()), renamed);

    // A source list without the colour: nothing appended.
    OPtr<Color6> other = NewCmykColor(5, 5, 5, 5);
    SetColorName(other.get(), "Other");
    OPtr<MList> source(NewMList(classid::kColor6));
    // No list takes this copy, so it is held by an owning handle, unlike the listed colours above.
    OPtr<Color6> copy(other->DuplicateInList(source.get(), target.get()));
    EXPECT_EQ(copy->GetNameText(), "Other");
    EXPECT_NE(copy.get(), other.get());
    EXPECT_EQ(target->Count(), 2);

    // Unnamed: by value, else the shared colour.
    OPtr<Color6> unnamed = NewCmykColor(1, 2, 3, 4);
    // Neither listed colour has the inks 1, 2, 3, 4, so the lookup by value fails and the interned
    // object is the answer.
    Color6* shared = unnamed->DuplicateInList(nullptr, target.get());
    EXPECT_EQ(shared, Color6::Intern(unnamed.get()));
    EXPECT_EQ(ListFindByKey(target.get(), nullptr), nullptr);
}

TEST_F(Color6Test, ProcessAndSpotCopies) {
    OPtr<Color6> rgb = NewRgbColor(65535, 0, 0);
    SetColorName(rgb.get(), "Red");
    OPtr<Color6> spot(rgb->ToSpotCopy());
    EXPECT_TRUE(spot->IsSpot(nullptr));
    EXPECT_EQ(spot->GetNameText(), "Red");
    OPtr<Color6> back(spot->ToProcessCopy());
    // The round trip has to end in the plain colour class, not in a spot with other settings.
    EXPECT_EQ(back->GetClassId(), classid::kColor6);
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(rgb.get(), 32768);
    OPtr<Color6> tintProcess(tint->ToProcessCopy());
    // The process copy of an RGB tint holds RGB alone; no CMYK is stored with it.
    EXPECT_EQ(tintProcess->GetModelFlags(), kColorModelRGB);
    OPtr<Color6> tintSpot(tint->ToSpotCopy());
    EXPECT_TRUE(tintSpot->IsSpot(nullptr));
    OPtr<Color6> asCmyk(spot->CopyAsCMYK());
    // Converting the components leaves a spot a spot.
    EXPECT_TRUE(asCmyk->IsSpot(nullptr));
    EXPECT_TRUE(asCmyk->GetModelFlags() & kColorModelCMYK);
}

TEST_F(Color6Test, InkRegistration) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 1, 0));
    OPtr<SpotColor6> spot(NewSpotColor6());
    SetColorName(spot.get(), "Gold");
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(spot.get(), 30000);
    OPtr<SpotColor6> cyanPlate(NewSpotColor6());
    cyanPlate->SetSpotKind(kSpotCyanPlate);
    OPtr<Color6> rgb = NewRgbColor(1, 2, 3);
    // The tint registers the spot beneath it, so the list of spot inks holds the base and not the
    // tint, and no process plate is marked.
    tint->CollectInks(emitter.get(), nullptr);
    EXPECT_EQ(emitter->GetSpotInks()->Count(), 1);
    EXPECT_EQ(emitter->GetSpotInks()->At(0), spot.get());
    EXPECT_EQ(emitter->GetPlates(), 0);
    cyanPlate->CollectInks(emitter.get(), nullptr);
    // The cyan plate is a spot object, yet it marks a process plate in the bit mask.
    EXPECT_EQ(emitter->GetPlates(), 0x2);
    EXPECT_FALSE(emitter->UsesRgbColors());
    rgb->CollectInks(emitter.get(), nullptr);
    // An RGB colour is separated into all four process inks, so the mask grows from 0x2 to 0xF.
    EXPECT_EQ(emitter->GetPlates(), 0xF);
    EXPECT_TRUE(emitter->UsesRgbColors());
    // A null ink has to be accepted without an exception.
    emitter->RegisterInk(nullptr);
    EXPECT_EQ(emitter->GetColors()->Count(), 4);
}

}  // namespace
}  // namespace iw

#include "Core/Paint/ProcessInks.h"

namespace iw {
namespace {

TEST_F(Color6Test, ProcessInkList) {
    OPtr<MList> inks(ProcessInkList(nullptr));
    ASSERT_EQ(inks->Count(), 5);
    const int16_t kinds[5] = {kSpotCyanPlate, kSpotMagentaPlate, kSpotYellowPlate, kSpotOrangePlate, kSpotGreenPlate};
    for (int i = 0; i < 5; ++i) {
        SpotRecord record;
        // The cast is unchecked, so it relies on the list holding nothing but colours.
        ASSERT_TRUE(static_cast<Color6*>(inks->At(i))->IsSpot(&record));
        EXPECT_EQ(record.kind, kinds[i]);
    }
    // Null builds a list, while a complete list comes back as the same object.
    EXPECT_EQ(ProcessInkList(inks.get()), inks.get());
    // Removing index 4 before index 3 keeps the second index valid and leaves cyan, magenta and
    // yellow, a shorter list that is accepted and filled up to five.
    inks->RemoveAt(4);
    inks->RemoveAt(3);
    EXPECT_EQ(ProcessInkList(inks.get())->Count(), 5);
    inks->RemoveAt(0);
    try {
        ProcessInkList(inks.get());
        // Reached only when nothing is thrown. A try block stands in place of EXPECT_THROW because
        // the error code is checked as well.
        ADD_FAILURE() << "four inks are refused";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kAssertion);
    }
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// In modes 3 and 4 an RGB colour's CMYK comes from the separation of its
// high bytes, each result byte shifted back to 16 bits.
TEST_F(Color6Test, RgbToCmykThroughTheSeparationInModes3And4) {
    for (int mode : {kCmProfiles, kCmDisplay}) {
        CmSetMode(mode);
        OPtr<Color6> color = NewRgbColor(0x8000, 0x2000, 0xC000);
        // The low bytes of 0x8000, 0x2000 and 0xC000 are empty, so taking the high bytes loses
        // nothing.
        const uint8_t bytes[3] = {0x80, 0x20, 0xC0};
        uint8_t inks[4];
        // The expected inks come from the same separation in the same mode, so no fixed numbers
        // tie the test to a particular profile.
        ColorToSeparationBytes(bytes, inks, kAllPlates, false);
        // A byte such as 0x92 comes back as 0x9200, not 0x9292. The casts are needed because the
        // shift yields an int, which a braced list will not narrow to uint16_t.
        EXPECT_EQ(InksOfColor(color.get()), (std::vector<uint16_t>{static_cast<uint16_t>(inks[0] << 8),
                                                              static_cast<uint16_t>(inks[1] << 8),
                                                              static_cast<uint16_t>(inks[2] << 8),
                                                              static_cast<uint16_t>(inks[3] << 8)}))
            << mode;
    }
}

}  // namespace
}  // namespace iw
