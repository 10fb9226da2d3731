#pragma once
// PrintOptions (class 486): the list of separation plates on the
// separations panel of the print-setup dialog. One row per plate: a print
// switch, an overprint choice, the plate's screen angle, a swatch of the
// colour and its name. A click in the print column turns the plate's
// printing on or off; one in the overprint column asks for never, always
// or above a threshold (dialog 20304); one in the angle column asks for
// the angle (dialog 20303), stored reduced into [0, 360).
//
// The plate record is the colour's spot record (Color6::AccessScreen):
// angle (16.16 degrees), flags byte (bit 0 prints, bit 1 overprints, bit 2
// overprints above the threshold, bit 3 the ink is used) and the threshold
// percentage (0..100) in the flags word's high byte. Colours without a
// spot record show and keep nothing.
//
// The list is a child window over the panel's item 120; the column
// offsets are those of items 129, 130 and 131 from item 120's left edge.
// Without item 120 nothing is made and nothing is drawn.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "platform/base.h"

namespace plat {
class DC;
}

namespace iw {

class Color6;
class MList;

inline constexpr int32_t kPlateAngleDialog = 20303, kPlateOverprintDialog = 20304;
inline constexpr int32_t kPlateIconThreshold = 30043, kPlateIconOff = 30044, kPlateIconOn = 30045,
                         kPlateIconFourth = 30046;
inline constexpr int32_t kPlateRowHeight = 16;

namespace plateflag {
inline constexpr uint16_t kPrints = 0x1, kOverprint = 0x2, kOverprintAbove = 0x4, kInkUsed = 0x8;
}  // namespace plateflag

// A typed angle reduced into [0, 360) (370 gives 10, -30 gives 330).
double ReducePlateAngle(double degrees);
// "%.4f" with trailing zeros (and a bare point) removed.
std::string PlateAngleText(double degrees);
// The threshold kept in the flags word, and the word with a new one
// (limited to 0..100).
int32_t PlateThreshold(uint16_t flags);
uint16_t WithPlateThreshold(uint16_t flags, int32_t threshold);

class PrintOptions : public Object {
    IW_OBJECT_CLASS(PrintOptions, classid::kPrintOptions)
public:
    PrintOptions() = default;
    ~PrintOptions() override;

    // Creates the list over item 120 of the dialog (ExceptionRec 0 without
    // a dialog; a dialog without item 120 gets no list).
    static PrintOptions* Create(plat::WindowId dialog);
    void InitOn(plat::WindowId dialog);

    // The plates shown (retained); redraw asks for a repaint.
    void SetPlates(MList* plates, bool redraw);
    MList* GetPlates() const;
    plat::WindowId GetList() const { return list_; }
    int32_t RowCount() const;
    // Draws one row into the list's drawing context; nothing without a
    // list or for a row out of range.
    void DrawRow(plat::DC& dc, int32_t row);
    // A click (kind 1) at x in the row; true.
    bool Click(int32_t row, int32_t kind, int32_t x);
    int32_t PrintColumn() const { return printColumn_; }
    int32_t OverprintColumn() const { return overprintColumn_; }
    int32_t AngleColumn() const { return angleColumn_; }

    // Replaces the two small dialogs in tests: each answers whether OK
    // was pressed and edits the value it is given.
    using AngleAsker = bool (*)(plat::WindowId owner, const std::string& name, double* angle);
    using OverprintAsker = bool (*)(plat::WindowId owner, uint16_t* flags);
    static void SetAskersForTesting(AngleAsker angle, OverprintAsker overprint);

private:
    Color6* PlateAt(int32_t row) const;

    plat::WindowId dialog_ = 0;
    plat::WindowId list_ = 0;
    OPtr<MList> plates_;
    plat::IconId icons_[4] = {0, 0, 0, 0};
    int32_t printColumn_ = 0, overprintColumn_ = 24, angleColumn_ = 48;
};

}  // namespace iw
