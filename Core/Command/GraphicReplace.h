#pragma once
// The replace actions of graphic find and replace: each runs the replace
// driver (GraphicFind.h) over the scope with a change callback, so that
// every element it changes goes into one AssocCmd and one Undo restores the
// whole replace. A change never edits an element in place: it takes the
// command's copy, or records a replacement and an insertion. Each answers
// the number of changed elements; a run that changes nothing leaves no
// command on the undo stack.
//
// Undo labels (string list 20100): colour change 120, stroke width 26,
// text 40, removals 121, graphic replacement 122, simplification 123,
// blend steps 45, rotate and scale 47.

#include <cstdint>
#include <string>

#include "Core/Command/GraphicFindCriteria.h"

namespace iw {

class Procedure;
class TEffect;

inline constexpr int32_t kUndoReplaceColor = 120, kUndoStrokeWidth = 26, kUndoReplaceText = 40,
                         kUndoRemoveAttributes = 121, kUndoReplaceGraphic = 122, kUndoSimplifyPaths = 123,
                         kUndoBlendSteps = 45, kUndoTransform = 47;
// The widest stroke a replace gives (288 points).
inline constexpr Fixed kMaxReplacedStroke = 288 * kFixedOne;
// Removal kinds.
inline constexpr int16_t kRemoveEmpty = 0, kRemoveOverprint = 1, kRemoveHalftone = 2, kRemoveClipContents = 3;

// --- Colour substitution
// The to colour for the from colour; with tints, for a tint of from the
// colour list's tint of to with the same tint value, else a copy of the
// tint on to (named from to when it has a name). Null when nothing applies.
Object* SubstituteColor(DocMan* document, Object* color, Object* from, Object* to, bool withTints);
// A recoloured copy of the procedure (null when it uses neither colour, or
// is a tiled fill).
Procedure* RecolorProcedure(DocMan* document, Object* procedure, Object* from, Object* to, bool withTints);
// A new copy of the text effect with its matching colours substituted;
// null when neither of its two colours matches or it is no text effect.
TEffect* RecolorEffect(DocMan* document, Object* effect, Object* from, Object* to, bool withTints);

// --- Actions
int32_t ChangeColor(const FindScope& where, Color6* from, Color6* to, int16_t which, bool withTints);
int32_t ChangeStrokeWidth(const FindScope& where, const CriterionRange& width, const CriterionValue& newWidth);
// family empty: any; newFamily empty: kept; style negative: any; newStyle
// negative: kept; newSize absent: kept.
int32_t ChangeText(const FindScope& where, const std::string& family, const std::string& newFamily, int32_t style,
                   int32_t newStyle, const CriterionRange& size, const CriterionValue& newSize);
int32_t RemoveAttributes(const FindScope& where, int16_t kind);
int32_t ReplaceGraphic(const FindScope& where, Element* pattern, Element* replacement, bool scaleToFit);
int32_t SimplifyPaths(const FindScope& where, Fixed tolerance, int16_t minimumPoints);
int32_t RotateElements(const FindScope& where, Fixed angle);
int32_t ScaleElements(const FindScope& where, Fixed scaleX, Fixed scaleY);
// method 1 counts steps from the output device: value is the line screen
// the user typed and resolution the document's output resolution (dots
// per inch); without a resolution nothing changes.
int32_t ChangeBlendSteps(const FindScope& where, const CriterionValue& newSteps, int16_t method,
                         const CriterionValue& stepsToMatch, int32_t resolution = 0);

}  // namespace iw
