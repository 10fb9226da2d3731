#pragma once
// The option dialogs of the shape and selection tools, opened by the tools'
// ShowOptions (a double click on the tool's toolbox button): the rectangle
// dialog edits the corner radius the rectangle tool draws with, the pointer
// and lasso dialogs whether a marquee or a lasso also takes the elements it
// only touches. All run in the option dialog frame
// (Win/Framework/OptionDialogFrame.h).

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class Object;

// Templates and position names.
inline constexpr int32_t kRectangleOptionsDialog = 20260;
inline constexpr int32_t kPointerOptionsDialog = 20273;
inline constexpr int32_t kLassoOptionsDialog = 20272;
inline constexpr std::string_view kRectangleOptionsPosition = "RectangleDlg";
inline constexpr std::string_view kPointerOptionsPosition = "EditPointerDlg";
inline constexpr std::string_view kLassoOptionsPosition = "EditLassoDlg";
// The rectangle dialog's radius field and its scroll bar; the pointer
// dialog's check box.
inline constexpr uint32_t kCornerRadiusItem = 101;
inline constexpr uint32_t kCornerRadiusBar = 102;
inline constexpr uint32_t kContactSensitiveItem = 101;
// The corner radius in points is kept within 0..100.
inline constexpr Fixed kMaxCornerRoundness = 100 * kFixedOne;

// "RectangleCornerRoundness" in 16.16 points, clamped to 0..100 (0 when the
// text does not read as a number).
Fixed ReadCornerRoundness();
// Stores the radius, clamped, as a point text ("12.5").
void StoreCornerRoundness(Fixed points);
// "PointerContactSensitive".
bool ReadContactSensitive();

// Runs the rectangle dialog over the application window: the field shows
// the radius with two decimals in the current document's unit (points
// without a document), the bar follows the field and the field the bar; OK
// stores the field's value clamped to 0..100 points. Answers the dialog's
// end (1 OK, 2 Cancel; 0 when the template is missing). Cancel changes
// nothing.
intptr_t RunRectangleOptions();
// Runs the pointer options dialog for the tool (bound to the dialog as its
// parameter): the check box shows "PointerContactSensitive", OK stores it
// ("Yes" when checked). Answers as RunRectangleOptions.
intptr_t RunPointerOptions(Object* tool);
// The lasso's dialog, the same over "LassoContactSensitive".
intptr_t RunLassoOptions(Object* tool);

}  // namespace iw
