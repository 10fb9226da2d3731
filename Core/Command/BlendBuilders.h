#pragma once
// The blend command: two or more selected shapes become one blend whose
// keys are copies of the shapes (rectangles and ovals converted to paths)
// and whose step count follows the largest colour change between
// neighbouring keys and the document's output resolution and screen
// ruling. A MultiBlend is made when a group or composite path takes part.
// The blend replaces the selected shapes through one ElementCmd. A blend
// and a shape selected together make a blend along the shape instead.
//
// Nothing is made (and nothing changes) when the selection cannot be
// blended. Warning 23 (a path of more than kMaxBlendPathPoints points) ends
// the builder without a command; error 16 (a tiled fill on the first key),
// error 67 (a group key that cannot be prepared) and the attribute
// interpolation's errors release the blend and pass on.

#include <cstdint>

namespace iw {

class DocMan;
class MName;

inline constexpr int32_t kMaxBlendPathPoints = 500;
inline constexpr int32_t kMaxBlendSteps = 256;
inline constexpr int32_t kWarnTooManyBlendPoints = 23;
inline constexpr int32_t kErrGroupKeyRefused = 67;
// The command names of the blend (item 45) and of the blend along a path
// (item 91).
inline constexpr int32_t kBlendCommandItem = 45;
inline constexpr int32_t kBlendAlongPathItem = 91;

void BlendSelection(DocMan* document, MName* name);
// The earlier name of the blend command.
inline void NewBlendCmd(DocMan* document, MName* name) { BlendSelection(document, name); }

// With exactly two unlocked elements selected, a blend and a shape: a new
// blend of the same kind along a copy of the shape (rectangles and ovals
// converted to paths) replaces both.
void BlendAlongPath(DocMan* document, MName* name);

// The step count for the largest difference measure (0 counts as 65535),
// the output resolution and the screen ruling: difference x (resolution /
// ruling)^2 / 65535 in floating point, limited to 1..256 before it is
// truncated (a ruling of 0 gives 256, an undefined ratio 1).
int32_t BlendStepCount(uint16_t difference, int32_t resolution, int32_t ruling);

}  // namespace iw
