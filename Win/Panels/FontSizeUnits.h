#pragma once
// The font manager's size unit: the unit handler of the font manager's aide
// (FontMgr.h) in which the size controls show and read type sizes, unit 0
// (points) or, in the editions for Japanese, Chinese and Korean, unit 5
// (kyu). Switching converts the character page's size box (100) and the
// text toolbar's size control (644) to the new unit and refills their lists
// (string list 24400 in points, 24420 in kyu), and relabels the Size menu's
// standard sizes (list 24421 in kyu) with four more entries (590 to 593) in
// kyu.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"

namespace iw {

class UnitHandler;

// The size handler (the aide made first when needed: unit 0); -108 when
// memory runs out.
UnitHandler* GetFontSizeUnitHandler();
// The size unit: points (unit 0) when `points`, else unit 5. Only in the
// CJK editions (an edition code or a double-byte code page); elsewhere the
// unit stays points.
void SetSizeUnits(bool points);
// The handler's unit code (0 or 5).
int16_t FontSizeUnit();
// The size lists of the unit: the size boxes' (24400 points, 24420 kyu) and
// the Size menu's kyu labels (its first 12 for items 454 to 465, then 590
// to 593).
inline constexpr int32_t kPointSizeList = 24400, kKyuSizeList = 24420, kKyuSizeMenuLabels = 24421;
int32_t FontSizeListId();
// A size (points) as the size controls show it: points with up to 2
// decimals, or kyu; and read back from their text (a sum of numbers in
// points, a kyu value in unit 5), false for text without a number.
std::string FormatFontSize(Fixed points);
bool ParseFontSize(const std::string& text, Fixed* points);

}  // namespace iw
