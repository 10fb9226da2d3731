/*
 * Turns colours into ink values and into the text an output stream or panel needs. RGB bytes go
 * through an ICC transform, the lookup tables or a built-in density model, and the
 * colour-management mode and the transform passed in decide which. The text routines take a
 * Color6, ask it for its RGB, CMYK or spot data, apply lens effects and the export settings, and
 * report which kind of text they made. The density model, the export settings and the last blended
 * attribute live in the Runtime as shared state. The name helpers at the end match colour names
 * against patterns and find profiles by file name.
 */
#include "Core/Paint/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/MpObject.h"
#include "Core/Object/MString.h"
#include "Core/Object/NumberText.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/AppUtilities.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"
#include "platform/color.h"

namespace iw {

namespace {

// Rounding half away from zero of value x 16320, the scale of the matrix.
int16_t MatrixCoefficient(double value) {
    // The result must fit 16 bits, so a coefficient may be at most about 2.0 in size; the largest
    // one used here, 1.01, becomes 16483. The scale is chosen so that 16320 x 1024 (a density of
    // 1.0) is exactly 255 x 65536, which lets MatrixRow take its byte from the top half of the
    // sum.
    const double scaled = value * 16320.0;
    return static_cast<int16_t>(scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5));
}

// Densities are logarithmic with 1024 standing for 1.0. The offset b keeps the logarithm finite at
// u = 0: full light (255) gives exactly 0, and no light (0) gives 1865, the largest entry, so each
// value also fits the signed 16-bit densities of SeparatePixel.
SeparationModel BuildModel() {
    SeparationModel model{};
    constexpr double a = 2.0;
    constexpr double b = 0.14;
    for (int u = 0; u < 256; ++u)
        model.density[u] =
            static_cast<uint16_t>(std::trunc((std::log10(1.0 + b) - std::log10(b + u / 255.0)) * a * 1024.0));
    model.blackFactor = 512;   // round(0.5 x 1024)
    model.maxDensity = 1331;   // round(1.3 x 1024)
    // One row per ink in the order cyan, magenta, yellow; the columns are the red, green and blue
    // densities. The negative entries take away from an ink what the other two inks already
    // absorb.
    const double rows[9] = {0.76, -0.11, -0.02, -0.35, 0.98, -0.05, 0.12, -0.6, 1.01};
    for (int i = 0; i < 9; ++i)
        model.matrix[i] = MatrixCoefficient(rows[i]);
    return model;
}

// The tables are computed while the state is being constructed, so no reader can meet a
// half-filled model.
struct SeparationModelState : RuntimeState {
    SeparationModel model = BuildModel();
};

// The top bit of plate asks for all plates at once; without it plate has to equal the one tested.
bool PlateAsked(int16_t plate, int16_t which) { return plate == which || (plate & 0x8000) != 0; }

// The sum is a byte value with 16 fraction bits. Both ends need the clamp: pure red (255, 0, 0)
// has densities (0, 1865, 1865), which makes the cyan sum negative (0) and the magenta sum
// 28306970, above 256 x 65536 (255), while yellow falls between and gives 190.
uint8_t MatrixRow(const int16_t* row, const int16_t density[3]) {
    const int32_t sum = ShortMul(row[0], density[0]) + ShortMul(row[1], density[1]) + ShortMul(row[2], density[2]);
    if (sum < 0)
        return 0;
    if (sum >= 16777216)
        return 255;
    return static_cast<uint8_t>(sum >> 16);
}

// The rising part of a hue sector: 0 at its start, nearly twoC at its end. Callers must pass the
// sector that h lies in; then e - sector x 65536 stays within 0 to 65535, the subtraction cannot
// wrap and the product fits 32 bits.
uint16_t HueRamp(uint32_t twoC, uint32_t e, uint32_t sector) {
    return static_cast<uint16_t>(((twoC & 0xFFFF) * (e - sector * 65536) + 0x7FFF) / 65535);
}

// The ICC result of three-channel (RGB) printer profiles counts as inks
// after inversion; the black plane is then empty.
void FinishIccPixel(uint8_t* out, int channels) {
    if (channels == 3) {
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>(255 - out[c]);
        out[3] = 0;
    }
}

// A transform counts only in profile mode. In any other mode one that is passed in is ignored, and
// the callers fall back to another conversion.
bool HasIccTransform(const CmSeparationXform* transform) {
    return transform && transform->transform && CmGetMode() == kCmProfiles;
}

}  // namespace

// Hue is a full turn in 65536 steps, cut into six sectors in which one component is high, one is
// low and the third ramps between them. For h = 16384, s = 65535, l = 32767: c = 32767, low = 0,
// high = 65534, and halfway through sector 1 red has fallen to 32767, giving (32767, 65534, 0).
void HslToRgb(const uint16_t hsl[3], uint16_t rgb[3]) {
    const uint32_t h = hsl[0];
    const uint32_t s = hsl[1];
    const uint32_t l = hsl[2];
    // Half the spread between the highest and lowest component. Limiting it by the nearer end of
    // the lightness range keeps l - c and l + c within 16 bits; s = 0 makes it 0, so that the
    // result is the grey l whatever the hue.
    const uint32_t c = (std::min(l, 65535 - l) * s + 0x7FFF) / 65535;
    const auto low = static_cast<uint16_t>(l - c);
    const auto high = static_cast<uint16_t>(l + c);
    const uint32_t e = 6 * h;
    const uint32_t twoC = 2 * c;
    // The limits are the last h of each sector: 6 x 10922 = 65532 is still below 65536, while 6 x
    // 10923 = 65538 already belongs to sector 1. Moving a limit would make HueRamp's subtraction
    // wrap or overrun.
    if (h <= 10922) {
        rgb[0] = high;
        rgb[1] = static_cast<uint16_t>(low + HueRamp(twoC, e, 0));
        rgb[2] = low;
    } else if (h <= 21845) {
        rgb[0] = static_cast<uint16_t>(high - HueRamp(twoC, e, 1));
        rgb[1] = high;
        rgb[2] = low;
    } else if (h < 32768) {
        rgb[0] = low;
        rgb[1] = high;
        rgb[2] = static_cast<uint16_t>(low + HueRamp(twoC, e, 2));
    } else if (h <= 43690) {
        rgb[0] = low;
        rgb[1] = static_cast<uint16_t>(high - HueRamp(twoC, e, 3));
        rgb[2] = high;
    } else if (h <= 54613) {
        rgb[0] = static_cast<uint16_t>(low + HueRamp(twoC, e, 4));
        rgb[1] = low;
        rgb[2] = high;
    } else {
        rgb[0] = high;
        rgb[1] = low;
        rgb[2] = static_cast<uint16_t>(high - HueRamp(twoC, e, 5));
    }
}

void RgbToHsl(const uint16_t rgb[3], uint16_t hsl[3]) {
    const int32_t r = rgb[0];
    const int32_t g = rgb[1];
    const int32_t b = rgb[2];
    const int32_t lo = std::min({r, g, b});
    const int32_t hi = std::max({r, g, b});
    hsl[2] = static_cast<uint16_t>((lo + hi) / 2);
    // Grey has no hue, and leaving here also keeps the divisions below from dividing by zero.
    if (lo == hi) {
        hsl[0] = hsl[1] = 0;
        return;
    }
    const uint32_t d = static_cast<uint32_t>(hi - lo);
    const uint32_t sum = static_cast<uint32_t>(lo + hi);
    // Unsigned arithmetic is needed: d x 65535 reaches 4294836225, which fits 32 unsigned bits but
    // not signed ones. Neither divisor can be 0, since hi > lo puts sum between 1 and 131069.
    hsl[1] = static_cast<uint16_t>(sum <= 65535 ? d * 65535 / sum : d * 65535 / (131070 - sum));
    // The hue in sixths of a turn, 16.16: red is centred on 0, green on 2 and blue on 4. On a tie
    // red is taken before green and green before blue. Magenta (65535, 0, 65535) gives -1.0 by the
    // red case, is lifted to 5.0 and ends as 54613.
    Fixed x;
    if (r == hi) {
        x = FixedDiv(g - b, static_cast<Fixed>(d));
        if (x < 0)
            x += 6 * kFixedOne;
    } else if (g == hi) {
        x = FixedDiv(b - r, static_cast<Fixed>(d)) + 2 * kFixedOne;
    } else {
        x = FixedDiv(r - g, static_cast<Fixed>(d)) + 4 * kFixedOne;
    }
    // A hue that rounds up to a full turn is hue 0.
    hsl[0] = static_cast<uint16_t>(FixedDiv(x, 6 * kFixedOne) & 0xFFFF);
}

void InitSeparationModel() { (void)GetSeparationModel(); }

const SeparationModel& GetSeparationModel() { return Runtime::Get().State<SeparationModelState>().model; }

// Converts the light values to densities, moves part of the grey they share into black, then mixes
// the rest through the matrix. For (0, 0, 0) the densities are 1865, k >> 10 is 932, black is 932
// x 255 / 1331 = 178, and the remaining 933 gives C 146, M 134, Y 123. Plates that are not asked
// for stay 0.
void SeparatePixel(int16_t plate, uint8_t r, uint8_t g, uint8_t b, uint8_t cmyk[4]) {
    std::memset(cmyk, 0, 4);
    if (plate == kPlateNone)
        return;
    const SeparationModel& model = GetSeparationModel();
    int16_t density[3] = {static_cast<int16_t>(model.density[r]), static_cast<int16_t>(model.density[g]),
                          static_cast<int16_t>(model.density[b])};
    const auto least = static_cast<uint16_t>(std::min({density[0], density[1], density[2]}));
    const uint32_t k = UShortMul(least, model.blackFactor);
    if (PlateAsked(plate, kPlateBlack)) {
        const int32_t black = static_cast<uint16_t>(k >> 10) * 255 / model.maxDensity;
        cmyk[3] = static_cast<uint8_t>(std::min(255, black));
    }
    // The black share comes off even when the black plate is not asked for, so a cyan, magenta or
    // yellow plate made alone equals the one made with all four. As the share is half of the least
    // density, no density becomes negative.
    for (int16_t& d : density)
        d = static_cast<int16_t>(d - static_cast<int16_t>(k / 1024));
    if (PlateAsked(plate, kPlateCyan))
        cmyk[0] = MatrixRow(model.matrix, density);
    if (PlateAsked(plate, kPlateMagenta))
        cmyk[1] = MatrixRow(model.matrix + 3, density);
    if (PlateAsked(plate, kPlateYellow))
        cmyk[2] = MatrixRow(model.matrix + 6, density);
}

// Works in place: the first three planes hold red, green and blue on entry, and all four hold C,
// M, Y, K on return. Only the density model looks at which single plate is wanted; the ICC and
// table routes fill all four planes.
void SeparateRun(int16_t plate, uint8_t* planes[4], uint32_t n, const CmSeparationXform* transform) {
    if (plate == kPlateNone) {
        for (int c = 0; c < 4; ++c)
            std::memset(planes[c], 0, n);
        return;
    }
    if (HasIccTransform(transform)) {
        SeparateRunICC(planes, n, transform->channels, transform);
        return;
    }
    // The tables are used only when the caller passes no transform at all; a transform that cannot
    // be used leads to the density model instead.
    const bool tables = !transform && CmGetMode() == kCmTables;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t out[4];
        if (tables) {
            // Times 257 spreads a byte over the full 16-bit range (255 becomes 65535, 128 becomes
            // 32896); the high byte taken below is the way back.
            const uint16_t rgb[3] = {static_cast<uint16_t>(planes[0][i] * 257), static_cast<uint16_t>(planes[1][i] * 257),
                                     static_cast<uint16_t>(planes[2][i] * 257)};
            uint16_t inks[4];
            CmRgbToInks(rgb, inks);
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>(inks[c] >> 8);
        } else {
            SeparatePixel(plate, planes[0][i], planes[1][i], planes[2][i], out);
        }
        // Stored only after the whole pixel is computed, because the first three planes are source
        // and target at once.
        for (int c = 0; c < 4; ++c)
            planes[c][i] = out[c];
    }
}

// Without a usable transform, or with a channel count other than 3 or 4, the planes are left
// exactly as they came.
void SeparateRunICC(uint8_t* planes[4], uint32_t n, int channels, const CmSeparationXform* transform) {
    if (!HasIccTransform(transform) || (channels != 3 && channels != 4))
        return;
    // These inputs are the same buffers as the first three outputs, so the RGB values are gone
    // after the call.
    const uint8_t* in[3] = {planes[0], planes[1], planes[2]};
    plat::icc::applyPlanes(transform->transform, in, planes, n);
    if (channels == 3) {
        for (int c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < n; ++i)
                planes[c][i] = static_cast<uint8_t>(255 - planes[c][i]);
        std::memset(planes[3], 0, n);
    }
}

// The one-pixel counterpart of SeparateRun: a usable transform gives all inks whatever plate is
// named, and otherwise the density model decides by plate.
void SeparateColor(int16_t plate, uint8_t r, uint8_t g, uint8_t b, uint8_t out[4], const CmSeparationXform* transform) {
    std::memset(out, 0, 4);
    if (plate == kPlateNone)
        return;
    if (HasIccTransform(transform)) {
        const uint8_t rgb[3] = {r, g, b};
        plat::icc::apply(transform->transform, rgb, out, 1);
        FinishIccPixel(out, transform->channels);
        return;
    }
    SeparatePixel(plate, r, g, b, out);
}

// Builds the shared separation transform on first need. If there is still none afterwards, or the
// mode is not the profile mode, SeparateColor falls back to the density model.
void ColorToSeparationBytes(const uint8_t rgb[3], uint8_t out[4], int16_t plate, bool withPlate) {
    const int mode = CmGetMode();
    if ((mode == kCmProfiles || mode == kCmDisplay) && !CmGetSepXform().transform)
        CmRebuildSepXform();
    SeparateColor(withPlate ? plate : kAllPlates, rgb[0], rgb[1], rgb[2], out, &CmGetSepXform());
}

// Uses the density model whatever the colour management says; orange and green are always 0, and
// the last two arguments have no effect.
void SeparateRGBToInks(uint8_t r, uint8_t g, uint8_t b, uint8_t out[6], bool, const CmSeparationXform*) {
    SeparatePixel(kAllPlates, r, g, b, out);
    out[4] = out[5] = 0;
}

namespace colorconvert_detail {

// 1: every colour is exported as RGB; 2: colours marked RGB.
const PrefDefault kPrefEPSColorConversionType("EPSColorConversionType", "0");

std::string JoinFractions(const uint16_t* values, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ' ';
        text += FractionToText(values[i]);
    }
    return text;
}

struct BlendCacheState : RuntimeState {
    OPtr<Object> cached;
};

// A colour marked RGB: its RGB components are stored.
bool MarkedRgb(const Color6& color) { return (color.GetModelFlags() & kColorModelRGB) != 0; }

// The EPS settings apply to any colour, the Illustrator ones only when process is true. "Marked"
// goes by the stored model flags, so a colour holding both RGB and CMYK counts, although GetModel
// would drop its RGB bit. A missing preference counts as 0.
bool WantsRgb(const Color6& color, bool process) {
    const ColorExportState& state = GetColorExportState();
    const int conversion = [] {
        MString* pref = GetPrefValue("EPSColorConversionType");
        return pref ? std::atoi(pref->GetString().c_str()) : 0;
    }();
    if ((state.epsExport && state.epsRgb) || conversion == 1 || (conversion == 2 && MarkedRgb(color)))
        return true;
    return process && state.illustratorRunning &&
           (state.illustratorOption == 1 || (state.illustratorOption == 2 && MarkedRgb(color)));
}

// CMYK of a colour for output, device-converted when asked.
void OutputInks(Color6& color, bool device, uint16_t cmyk[4]) {
    color.GetCMYK(cmyk);
    if (device) {
        // The copy gives OutputCmyk separate input and output arrays.
        uint16_t in[4] = {cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
        OutputCmyk(in, cmyk);
    }
}

}  // namespace colorconvert_detail

std::string FormatCmyk(const uint16_t cmyk[4], bool brackets) {
    const std::string body = colorconvert_detail::JoinFractions(cmyk, 4);
    return brackets ? "[" + body + "]" : body;
}

std::string FormatRgb(const uint16_t rgb[3], bool brackets) {
    // The trailing -1 brings RGB text to four numbers, as many as CMYK text has; FormatRgbPlain
    // goes without it.
    const std::string body = colorconvert_detail::JoinFractions(rgb, 3) + " -1";
    return brackets ? "[" + body + "]" : body;
}

std::string FormatRgbPlain(const uint16_t rgb[3]) { return colorconvert_detail::JoinFractions(rgb, 3); }

std::string FormatSixComponents(const uint16_t six[6]) {
    std::string text(1, '[');
    text += colorconvert_detail::JoinFractions(six, 6);
    text += ']';
    return text;
}

// Null gives six zeros. Under a lens effect the colour is reduced to CMYK first, so orange and
// green stay at the zeros set here.
std::string FormatColorComponents(Color6* color) {
    uint16_t six[6] = {0, 0, 0, 0, 0, 0};
    if (!color)
        return FormatSixComponents(six);
    if (HasColorLensEffect()) {
        uint16_t cmyk[4];
        color->GetCMYK(cmyk);
        ApplyLensEffectsCMYK(six, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    } else {
        color->GetSixInks(six);
    }
    return FormatSixComponents(six);
}

// The reference is to the one shared state: whatever a caller sets stays in force for later calls
// of WantsRgb and DescribeColor until it is set back.
ColorExportState& GetColorExportState() {
    struct ExportStateHolder : RuntimeState {
        ColorExportState state;
    };
    return Runtime::Get().State<ExportStateHolder>().state;
}

// The first matching case wins: null, lens effect, RGB, CMYK, then spot ink. Form 0 gives
// bracketed text; other forms give bare CMYK values and, for a spot, its name; form 1 also drops
// the brackets and the -1 from RGB. The answer tells the caller how to read the text, so the two
// must change together.
int16_t DescribeColor(Color6* color, std::string* out, int16_t form, bool device) {
    
    std::string text;
    int16_t kind = kColorTextCmyk;
    if (!color) {
        // No colour is written as full black, not as white.
        const uint16_t black[4] = {0, 0, 0, 65535};
        text = FormatCmyk(black, form == 0);
    } else if (HasColorLensEffect() && !(color->GetModel() & kColorModelRGB)) {
        // Lensed colours are written as plain CMYK, a spot included: its name, number and tint do
        // not appear.
        uint16_t cmyk[4];
        color->GetCMYK(cmyk);
        uint16_t lensed[4];
        ApplyLensEffectsCMYK(lensed, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        if (device)
            OutputCmyk(lensed, cmyk);
        else
            std::copy(lensed, lensed + 4, cmyk);
        text = FormatCmyk(cmyk, form == 0);
    } else {
        SpotRecord record;
        const bool spot = color->IsSpot(&record);
        // The spot kinds for the cyan, magenta, yellow, black, orange and green plates are written
        // as CMYK; ordinary spot inks and registration keep their spot form.
        const bool processPlate = spot && record.kind != kSpotInk && record.kind != kSpotRegistration;
        // A spot may become RGB only during a data export, and then only through the EPS settings,
        // as process is passed as false for it.
        if ((!spot || GetColorExportState().dataExport) && colorconvert_detail::WantsRgb(*color, !spot)) {
            uint16_t rgb[3];
            color->GetRGB(rgb);
            text = form == 1 ? FormatRgbPlain(rgb) : FormatRgb(rgb, true);
            kind = kColorTextRgb;
        } else if (!spot || processPlate || (color->IsWhite() && !color->IsNormalInk())) {
            uint16_t cmyk[4];
            colorconvert_detail::OutputInks(*color, device, cmyk);
            text = FormatCmyk(cmyk, form == 0);
        } else if (form == 0) {
            text = "[";
            text += FractionToText(color->GetTint());
            text += ' ';
            text += std::to_string(record.number);
            text += ']';
            kind = kColorTextSpot;
        } else {
            Color6* ink = color->GetBaseColor();
            // Cut to length before escaping, so that the cut cannot split an escape sequence; the
            // escaped name may be longer than 259.
            std::string name = ink ? ink->GetNameText().substr(0, 259) : std::string();
            const ColorExportState& state = GetColorExportState();
            const bool rgbValues = state.illustratorRunning &&
                                   (state.illustratorOption == 1 || (state.illustratorOption == 2 && colorconvert_detail::MarkedRgb(*ink)));
            std::string values;
            // A named ink is described by its base at full strength, because the tint follows as
            // its own number. An unnamed one has no such number, so the values of the colour
            // itself, tint included, are used.
            if (rgbValues) {
                uint16_t rgb[3];
                (name.empty() ? color : ink)->GetRGB(rgb);
                values = FormatRgbPlain(rgb);
            } else {
                uint16_t cmyk[4];
                colorconvert_detail::OutputInks(name.empty() ? *color : *ink, device, cmyk);
                values = FormatCmyk(cmyk, false);
            }
            if (name.empty()) {
                text = values;
                kind = rgbValues ? kColorTextRgb : kColorTextCmyk;
            } else {
                EscapePSString(name);
                // The last number is the part missing from full strength: 0 for a solid spot (tint
                // 65535), and the fraction 49151 for a tint of 16384.
                text = values + " (" + name + ") " + FractionToText(static_cast<uint16_t>(65535 - color->GetTint()));
                if (rgbValues)
                    text += " 1";
                kind = rgbValues ? kColorTextNamedRgb : kColorTextSpot;
            }
        }
    }
    // A caller that needs only the kind may pass null.
    if (out)
        *out = text;
    return kind;
}

// True when both colours can be printed with one spot ink: two non-white spots of the same base,
// or one such spot and white. Two whites share no ink. The ink text is written only on success.
bool SharedSpotInk(Color6* a, Color6* b, std::string* ink) {
    if (!a || !b)
        return false;
    const bool aSpot = a->IsSpot(nullptr) && !a->IsWhite();
    const bool bSpot = b->IsSpot(nullptr) && !b->IsWhite();
    Color6* base = nullptr;
    if (aSpot && bSpot) {
        // Bases are compared as objects, not by value: two tints match when they rest on the same
        // base, while separate named spots with equal inks do not.
        if (a->GetBaseColor() != b->GetBaseColor())
            return false;
        base = a->GetBaseColor();
    } else if (aSpot && b->IsWhite()) {
        base = a->GetBaseColor();
    } else if (bSpot && a->IsWhite()) {
        base = b->GetBaseColor();
    } else {
        return false;
    }
    if (ink)
        DescribeColor(base, ink, 1, false);
    return true;
}

// The shared cache holds the reference to the result, so the answer is good only until the next
// call unless the caller retains it. The old result is dropped first, even when a or b is null.
Object* BlendAttrCached(Object* a, Object* b, Fixed t) {
    auto& cache = Runtime::Get().State<colorconvert_detail::BlendCacheState>().cached;
    cache.reset();
    if (!a || !b)
        return nullptr;
    int16_t status = 0;
    cache = InterpolateAttr(a, b, std::clamp<Fixed>(t, 0, kFixedOne), 0, &status);
    return cache.get();
}

// The pattern has to cover the whole text: # takes a run of one or more digits, @ any one
// character, * accepts whatever is left, and + does so too but hands up to four characters of it
// to code. With "Ink #+", the text "Ink 12CVC" matches and gives "CVC". Code is left untouched
// unless a + is reached.
bool MatchNamePattern(std::string_view text, std::string_view pattern, std::string* code) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t t = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        char want = pattern[p];
        // * and + are tested before the end of the text is, so they also accept an empty
        // remainder.
        if (want == '*')
            return true;
        if (want == '+') {
            if (code)
                *code = std::string(text.substr(t, 4));
            return true;
        }
        if (t >= text.size())
            return false;
        if (want == '#') {
            if (!isDigit(text[t]))
                return false;
            // Takes all the digits there are and never gives one back: "#5" does not match "15".
            while (t < text.size() && isDigit(text[t]))
                ++t;
            continue;
        }
        if (want == '@') {
            ++t;
            continue;
        }
        // A backslash makes the next pattern character literal; one at the very end stands for
        // itself.
        if (want == '\\' && p + 1 < pattern.size())
            want = pattern[++p];
        if (text[t] != want)
            return false;
        ++t;
    }
    return t == text.size();
}

// Patterns are tried by number from 0 and the first match wins, so a narrow pattern must come
// before a broad one that also fits. On failure neither output is written; codeText also stays as
// it was when the matching pattern has no +.
bool ClassifyColorName(std::string_view text, int16_t* code, std::string* codeText) {
    int16_t entryCode = 0;
    std::string pattern;
    for (int32_t n = 0; LoadColorNamePattern(n, &entryCode, &pattern); ++n) {
        if (MatchNamePattern(text, pattern, codeText)) {
            *code = entryCode;
            return true;
        }
    }
    return false;
}

namespace {

constexpr size_t kProfileNameMax = 259;

// Accepts both kinds of slash; a path without one is returned whole. The view points into the
// caller's text and lives no longer than that.
std::string_view FileNamePart(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Answers the position counted from 1, which leaves 0 free for "not found". The comparison is
// exact, including case, and of two profiles with the same file name the first in the list wins.
uint16_t IndexOfProfileNamed(std::string_view name) {
    name = name.substr(0, kProfileNameMax);
    const auto& list = CmProfileList();
    for (size_t i = 0; i < list.size(); ++i)
        if (FileNamePart(list[i].path.string()) == name)
            return static_cast<uint16_t>(i + 1);
    return 0;
}

}  // namespace

// The name must be a bare file name, since only the preference's text is stripped of its folders.
// A leading "-" answers kNoProfileIndex without a search.
uint16_t FindNamedPathIndex(std::string_view name, bool retry) {
    CmEnsureInitialised();
    if (!name.empty() && name[0] == '-')
        return kNoProfileIndex;
    if (const uint16_t index = IndexOfProfileNamed(name))
        return index;
    // The fallback is a single plain lookup, not a second call of this function, so a "-" at the
    // start of the preference has no special meaning.
    if (retry) {
        if (MString* pref = GetPrefValue("ImageProfile"))
            return IndexOfProfileNamed(FileNamePart(pref->GetText()));
    }
    return 0;
}

}  // namespace iw
