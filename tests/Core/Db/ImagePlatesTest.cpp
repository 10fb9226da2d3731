/*
 * Fills image plate queries by hand and checks whether the image prints, knocks out or is omitted,
 * then checks the whole-number pixel scaling helpers. Queries are plain values, so several tests
 * change one field at a time and ask again, and each later expectation rests on the fields set
 * before it. Two patterns recur: overprinting turns a knock-out into an omission, and a
 * transparent image is never knocked out.
 */
#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include "Core/Db/ImagePlates.h"

namespace iw {
namespace {

using testlit::F;

// The inks go in the order cyan, magenta, yellow, black, while the plate numbers start with black:
// plate 1 reads index 3, plate 2 index 0 and plate 4 index 2. The list is copied without a length
// check, so it must not hold more values than q.cmyk.
ImagePlateQuery Grey(std::initializer_list<uint16_t> cmyk, int16_t plate, bool overprint = false) {
    ImagePlateQuery q;
    q.colorKind = ImageColorKind::kProcess;
    std::copy(cmyk.begin(), cmyk.end(), q.cmyk);
    q.plateKind = plate;
    q.overprint = overprint;
    return q;
}

TEST(DecideImagePlate, SingleChannelProcessColour) {
    struct Case {
        const char* label;
        ImagePlateQuery query;
        ImagePlateAction action;
    };
    const Case cases[] = {
        {"cyan 0 on the cyan plate knocks out", Grey({0, 40000, 0, 0}, 2), ImagePlateAction::kKnockOut},
        {"cyan 0 on the cyan plate, overprinting: omitted", Grey({0, 40000, 0, 0}, 2, true), ImagePlateAction::kOmit},
        {"cyan above 0 prints", Grey({1, 40000, 0, 0}, 2), ImagePlateAction::kPrint},
        {"black 0 on the black plate", Grey({5, 5, 5, 0}, 1), ImagePlateAction::kKnockOut},
        {"yellow plate reads the third ink", Grey({0, 0, 9, 0}, 4), ImagePlateAction::kPrint},
        {"plate kind 0", Grey({9, 9, 9, 9}, 0), ImagePlateAction::kKnockOut},
        {"plate kinds 5 to 7 print", Grey({0, 0, 0, 0}, 6), ImagePlateAction::kPrint},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideImagePlate(c.query).action, c.action) << c.label;
    // Everything but the plate kind keeps its default here, which pins down what an otherwise
    // unfilled query means: knocked out on plate 0, printed on plate 3.
    ImagePlateQuery none;
    none.plateKind = 0;
    EXPECT_EQ(DecideImagePlate(none).action, ImagePlateAction::kKnockOut);
    none.plateKind = 3;
    EXPECT_EQ(DecideImagePlate(none).action, ImagePlateAction::kPrint);
}

TEST(DecideImagePlate, ColourImages) {
    for (int16_t kind : {2, 3}) {
        for (int16_t plate : {0, 1, 5, 6, 7}) {
            ImagePlateQuery q;
            q.colorImage = true;
            q.imageKind = kind;
            q.plateKind = plate;
            // Kind 2 is off on plate 0 alone, kind 3 also on plates 6 and 7. So plate 6 prints for
            // kind 2 and knocks out for kind 3, while plate 5 prints for both.
            const bool off = plate == 0 || (kind == 3 && plate >= 6);
            EXPECT_EQ(DecideImagePlate(q).action, off ? ImagePlateAction::kKnockOut : ImagePlateAction::kPrint)
                << "kind " << kind << " plate " << plate;
            q.overprint = true;
            EXPECT_EQ(DecideImagePlate(q).action, off ? ImagePlateAction::kOmit : ImagePlateAction::kPrint)
                << "overprinting, kind " << kind << " plate " << plate;
        }
    }
}

TEST(DecideImagePlate, SpotColours) {
    ImagePlateQuery q;
    q.colorKind = ImageColorKind::kSpot;
    q.spotPlateKind = 6;
    q.spotInk = 3;
    q.plateKind = 6;
    q.plateInk = 3;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kPrint) << "its own plate";
    // The plate kind still matches at 6. Ink 4 against 3 is enough to make it a foreign plate.
    q.plateInk = 4;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kKnockOut) << "another ink";
    q.spotFlags = 0x02;
    // This test never sets q.overprint, so the overprint reported in the decision comes from the
    // spot flags.
    ImagePlateDecision d = DecideImagePlate(q);
    EXPECT_EQ(d.action, ImagePlateAction::kOmit) << "flag 0x02 omits";
    EXPECT_TRUE(d.overprint);
    // Flag 0x04 with a bilevel image: omitted when the tint reaches
    // (p - 0.5) %.
    q.spotFlags = 0x04;
    q.imageKind = 0;
    q.depth = 1;
    // With p = 50 the limit is 49.5 %, so a tint of 0.5 reaches it and 0.49 does not.
    q.spotPercent = F(50);
    q.tint = F(0.5);
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kOmit);
    q.tint = F(0.49);
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kKnockOut);
    q.depth = 8;  // not bilevel: flag 0x02 decides, and it is clear
    q.tint = F(0.9);
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kKnockOut);
    q.spotPlateKind = 5;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kPrint) << "plate kind 5 prints everywhere";
}

TEST(DecideImagePlate, TransparentImages) {
    // Not overprinting: every plate, plate kind 0 included.
    for (int16_t plate : {0, 1, 2, 7}) {
        // An opaque image with these zero inks would knock out on plates 0, 1 and 2.
        ImagePlateQuery q = Grey({0, 0, 0, 0}, plate);
        q.transparent = true;
        EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kPrint) << plate;
    }
    // Overprinting: never knocked out.
    ImagePlateQuery q = Grey({0, 5, 0, 0}, 2, true);
    q.transparent = true;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kOmit) << "ink 0 on its plate";
    q.plateKind = 3;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kPrint);
    q.plateKind = 0;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kOmit);
    q.colorImage = true;
    q.plateKind = 5;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kPrint);
    q.colorImage = false;
    q.colorKind = ImageColorKind::kSpot;
    q.spotPlateKind = 6;
    // The spot colour belongs to plate kind 6, so 7 is foreign to it. Overprint is still set from
    // the start of the query, and the result is an omission.
    q.plateKind = 7;
    EXPECT_EQ(DecideImagePlate(q).action, ImagePlateAction::kOmit);
}

TEST(PixelSnap, FactorsAndLengths) {
    // A 100-pixel crop drawn 210 points wide at 72 pixels per inch: 2.105.
    EXPECT_EQ(PixelSnapFactor(F(210), 72, 100), 2);
    // The sign marks a mirrored image and survives the rounding: 310 points at 72 per inch over
    // 100 pixels is about 3.1, which becomes -3.
    EXPECT_EQ(PixelSnapFactor(F(-310), 72, 100), -3);
    // 0.3 over 10 pixels would round to 0, which would make the image vanish, so the factor never
    // drops below 1 in size.
    EXPECT_EQ(PixelSnapFactor(F(0.3), 72, 10), 1);  // narrower than half a pixel
    EXPECT_EQ(PixelSnapFactor(F(100), 0, 10), 1);
    EXPECT_EQ(PixelSnapFactor(F(100), 300, 0), 1);
    EXPECT_EQ(PixelSnapFactor(F(72), 300, 100), 3);  // 300 device pixels
    // The way back from factor to length: 100 pixels times 3 is 300 device pixels, one inch at 300
    // per inch, hence 72 points. A resolution of 0 yields length 0 instead of a division by zero.
    EXPECT_EQ(PixelSnapLength(100, 3, 300), F(72));
    EXPECT_EQ(PixelSnapLength(100, -2, 72), F(-200));
    EXPECT_EQ(PixelSnapLength(100, 2, 0), 0);
}

TEST(PixelSnap, ConstrainedFactors) {
    struct Case {
        int32_t fx, fy, wantX, wantY;
    };
    // Both factors end with the same size and keep their own signs. The shared size is one of the
    // two inputs: the smaller for 2 and 3, the larger for 3 and 5 or 2 and 4.
    for (const Case& c : {Case{2, 3, 2, 2}, Case{3, -5, 5, -5}, Case{-2, -4, -4, -4}, Case{7, 7, 7, 7}}) {
        int32_t x = c.fx, y = c.fy;
        ConstrainPixelFactors(&x, &y);
        EXPECT_EQ(x, c.wantX) << c.fx << " " << c.fy;
        EXPECT_EQ(y, c.wantY) << c.fx << " " << c.fy;
    }
}

}  // namespace
}  // namespace iw
