#pragma once
// Colours, patterns and gradients of the Illustrator import: the colour operators and the fill
// that painted elements get (gradients become one graduated fill or a clip group of bands).

#include <string>

#include "import/AIState.h"

namespace iw::ai {

bool ColorOperator(AIImportState& s, const std::string& op);
void ApplyCurrentFill(AIImportState& s);
void SetCurrentColor(AIImportState& s, Object* color, int32_t which);
Object* MakeGray(AIImportState& s, uint16_t tint);  // retained
Object* GetProcessColor(AIImportState& s, const uint16_t cmyk[4], bool greyShortcut);  // retained
void PopMatrix(AIImportState& s, FixedMatrix* m, bool withOffset);
int32_t GradientBandCount(Fixed resolution, const int32_t diff[4]);
Fixed LogEase(Fixed x);
void InterpolateInks(const uint16_t a[4], const uint16_t b[4], Fixed t, uint16_t out[4]);

}  // namespace iw::ai
