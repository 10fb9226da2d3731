#pragma once
// The text container's tag ids: its fields (transform, text, attribute
// set), frame, chain links, shown range, the composition settings it keeps
// as tags and the memory-only marks of its editing state. They stand here,
// below the container class (composition/TextFormatter.h), so that the
// paragraph services and the line writers read a container's settings
// without knowing the class.

#include "Core/Object/Tag.h"

namespace iw {

namespace tag {
inline constexpr TagId kBlockTransform = 4921;
inline constexpr TagId kText = 5105;
inline constexpr TagId kBlockAttrs = 5009;
inline constexpr TagId kNextBlock = 4977;
inline constexpr TagId kPrevBlock = 5025;
inline constexpr TagId kFirstChar = 5123;
inline constexpr TagId kEndChar = 5115;
inline constexpr TagId kRecompose = 4850;
inline constexpr TagId kOriginX = 4940;
inline constexpr TagId kOriginY = 5084;
inline constexpr TagId kRowWidth = 5132;
inline constexpr TagId kColumnHeight = 4892;
inline constexpr TagId kColumns = 4987;
inline constexpr TagId kRows = 4995;
inline constexpr TagId kInset = 4932;
inline constexpr TagId kRightToLeft = 5186;
inline constexpr TagId kVertical = 5187;
inline constexpr TagId kAutoExpand = 5195;  // 1 width, 2 height follow the text; 4, 8 once
inline constexpr TagId kCanTakeText = 18018;
inline constexpr TagId kPathTextAlign = 4843;        // text on a path: the top text's alignment
inline constexpr TagId kPathBottomTextAlign = 5155;  // the bottom text's; -1 none
inline constexpr TagId kPreviousLines = 21241;
inline constexpr TagId kExtraDamage = 21292;
inline constexpr TagId kInsetLeft = 4948;
inline constexpr TagId kInsetTop = 5092;
inline constexpr TagId kInsetRight = 5036;
inline constexpr TagId kInsetBottom = 4876;
inline constexpr TagId kRowGutter = 5052;
inline constexpr TagId kDisplayBorder = 4866;
inline constexpr TagId kBorderless = 21226;
inline constexpr TagId kCopyfitMax = 4812;
inline constexpr TagId kCopyfitMin = 4820;
inline constexpr TagId kCopyfitFound = 4828;
inline constexpr TagId kCopyfitPending = 21522;
inline constexpr TagId kModifyLeading = 4834;
inline constexpr TagId kBalance = 4962;
inline constexpr TagId kWrapList = 4857;
inline constexpr TagId kDependencyTable = 17193;
inline constexpr TagId kSelectionPara = 21298;
}  // namespace tag

}  // namespace iw
