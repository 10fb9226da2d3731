#pragma once
// The font manager's size unit: the unit handler of the font manager's aide
// (FontMgr.h) in which the size controls show and read type sizes, unit 0
// (points) or, in the editions for Japanese, Chinese and Korean, unit 5
// (kyu). The switch changes the unit only; refilling the size controls and
// relabelling the Size menu in unit 5 are not built.

#include <cstdint>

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

}  // namespace iw
