#pragma once
// The tags of text set along a path (TFOnPath, declared with its bases in
// text/TextInPath.h), and the text operation that sets a paragraph tag over
// a character range. Recomposition is requested through the composer's
// "needs recomposition" tag (21274).

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/Tag.h"
#include "text/TextInPath.h"

namespace iw {

class Element;
class PropLst;
struct FixedMatrix;

// Tags of the text-on-path element (the path 5073, the transform 4921 and
// the switch 4866 are the element tags of Core/Db/ElementTypes.h).
namespace onpathtag {
inline constexpr TagId kTextString = 5105;
inline constexpr TagId kTopTextAlign = 4843;
inline constexpr TagId kBottomTextAlign = 5155;
inline constexpr TagId kOrientation = 5003;
inline constexpr TagId kNeedsRecomposition = 21274;
inline constexpr TagId kParagraphAlignment = 5603;
}  // namespace onpathtag

// Sets a paragraph tag over a character range of a styled text and clears
// its selection (SetTextRangeParagraphTag, text/composition/TextServices.h);
// anything else than a styled text is left alone. A test may put a
// recorder in its place (SetTextRangeTagHookForTesting; none: the styled
// text's operation).
using TextRangeTagHook = void (*)(Object* text, TagId id, int32_t value, int32_t first, int32_t last);
void SetTextRangeTagHookForTesting(TextRangeTagHook hook);
void SetTextRangeTag(Object* text, TagId id, int32_t value, int32_t first, int32_t last);

}  // namespace iw
