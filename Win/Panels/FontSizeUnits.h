#pragma once
// The font manager's size unit: the process-wide unit handler in which the
// font panel's size controls show and read type sizes, unit 0 (points) or,
// in the editions for Japanese, Chinese and Korean, unit 5 (kyu). The font
// manager panel is not built yet: until it is, the handler is made on first
// use and the size switch changes only its unit; refilling the size combo
// boxes, the text toolbar's size control and the Size menu in the new unit
// comes with the panel.

#include <cstdint>

namespace iw {

class UnitHandler;

// The size handler (unit 0 when first made); -108 when memory runs out.
UnitHandler* GetFontSizeUnitHandler();
// The size unit: points (unit 0) when `points`, else unit 5. Only in the
// CJK editions (an edition code or a double-byte code page); elsewhere the
// unit stays points.
void SetSizeUnits(bool points);
// The handler's unit code (0 or 5).
int16_t FontSizeUnit();

}  // namespace iw
