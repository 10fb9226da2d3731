/*
 * Decides by case analysis, without any state, whether an image is written, omitted or knocked out
 * on one separation plate, and converts between frame lengths and whole output pixels per image
 * pixel. A transparent image is printed or omitted; the knock-out is reached for opaque ones
 * alone. For a resize, PixelSnapFactor runs for each axis, ConstrainPixelFactors may then tie the
 * two factors together, and PixelSnapLength turns them back into points.
 */
#include "Core/Db/ImagePlates.h"

#include <cstdlib>

namespace iw {

namespace {

bool IsProcessPlate(int16_t kind) { return kind >= 1 && kind <= 4; }

// The ink of a process plate in CMYK order: black is the fourth.
uint16_t InkOfPlate(const uint16_t cmyk[4], int16_t kind) {
    switch (kind) {
    case 1:
        return cmyk[3];
    case 2:
        return cmyk[0];
    case 3:
        return cmyk[1];
    default:
        return cmyk[2];
    }
}

bool SpotPrintsHere(const ImagePlateQuery& q) {
    return q.spotPlateKind == 5 || (q.plateKind == q.spotPlateKind && q.plateInk == q.spotInk);
}

// Whether the spot colour's parameters turn a knock-out into an omission.
bool SpotOmitsInstead(const ImagePlateQuery& q) {
    const bool bilevel = (q.imageKind == 0 || q.imageKind == 1) && q.depth == 1;
    // For a one-bit image flag 0x04 takes precedence and 0x02 is not consulted. With a percentage
    // of 50 the threshold is 0.495, so a tint of 0.5 omits and a tint of 0.4 does not.
    if ((q.spotFlags & 0x04) && bilevel) {
        // tint >= (p - 0.5) x 0.01, in 16.16
        const Fixed threshold = FixedDiv(q.spotPercent - kFixedOne / 2, 100 * kFixedOne);
        return q.tint >= threshold;
    }
    return (q.spotFlags & 0x02) != 0;
}

ImagePlateDecision NotPrinting(const ImagePlateQuery& q) {
    return {q.overprint ? ImagePlateAction::kOmit : ImagePlateAction::kKnockOut, q.overprint};
}

}  // namespace

ImagePlateDecision DecideImagePlate(const ImagePlateQuery& q) {
    const ImagePlateDecision print{ImagePlateAction::kPrint, q.overprint};
    const ImagePlateDecision omit{ImagePlateAction::kOmit, q.overprint};
    if (q.transparent && !q.overprint)
        return print;
    if (q.transparent) {
        if (q.colorImage)
            return q.plateKind == 0 ? omit : print;
        if (q.colorKind == ImageColorKind::kSpot)
            return SpotPrintsHere(q) ? print : omit;
        if (q.plateKind == 0)
            return omit;
        // With an ink of zero for cyan and a non-zero one for magenta, plate 2 is omitted and
        // plate 3 prints. Plates 5 to 7 have no entry in cmyk, so they skip this test and print.
        if (q.colorKind == ImageColorKind::kProcess && IsProcessPlate(q.plateKind) &&
            InkOfPlate(q.cmyk, q.plateKind) == 0)
            return omit;
        return print;
    }
    if (q.colorImage) {
        const bool off = q.plateKind == 0 || (q.imageKind == 3 && (q.plateKind == 6 || q.plateKind == 7));
        return off ? NotPrinting(q) : print;
    }
    if (q.colorKind == ImageColorKind::kSpot) {
        if (SpotPrintsHere(q))
            return print;
        if (!q.overprint && SpotOmitsInstead(q))
            return {ImagePlateAction::kOmit, true};
        return NotPrinting(q);
    }
    if (q.plateKind == 0)
        return NotPrinting(q);
    if (q.colorKind == ImageColorKind::kProcess && IsProcessPlate(q.plateKind) &&
        InkOfPlate(q.cmyk, q.plateKind) == 0)
        return NotPrinting(q);
    return print;
}

int32_t PixelSnapFactor(Fixed lengthPt, int32_t resolution, int32_t cropPixels) {
    if (resolution <= 0 || cropPixels <= 0)
        return 1;
    const Fixed pixels = FixedMulDiv(lengthPt, resolution, 72);
    const int32_t factor = FixedToInt(FixedDiv(pixels + kFixedOne / 2, cropPixels * kFixedOne));
    return factor == 0 ? 1 : factor;
}

void ConstrainPixelFactors(int32_t* fx, int32_t* fy) {
    // Factors of 4 and 2 become 2 and 2; -3 and 2 become -3 and 3, because the comparison is
    // signed.
    const int32_t magnitude = std::abs(*fx < *fy ? *fx : *fy);
    *fx = *fx < 0 ? -magnitude : magnitude;
    *fy = *fy < 0 ? -magnitude : magnitude;
}

Fixed PixelSnapLength(int32_t cropPixels, int32_t factor, int32_t resolution) {
    if (resolution <= 0)
        return 0;
    // A 100-point frame at 300 per inch with a 200-pixel crop gets factor 2, and comes back as 400
    // x 72 / 300 = 96 points.
    return FixedMulDiv(cropPixels * factor * kFixedOne, 72, resolution);
}

}  // namespace iw
