#pragma once
// The polygon tool's options dialog (a double click on the tool's toolbox
// button): the number of sides (field and scroll bar), polygon or star,
// and a star's inner radius, automatic or set by its scroll bar, with a
// preview of the shape. It keeps its working values while it is open and
// writes the three polygon preferences on OK; Cancel changes nothing.

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

inline constexpr int32_t kPolygonOptionsDialog = 20265;
inline constexpr std::string_view kPolygonOptionsPosition = "PolygonDlg";

// The dialog's items.
inline constexpr uint32_t kPolygonSidesItem = 101;
inline constexpr uint32_t kPolygonSidesBar = 102;
inline constexpr uint32_t kPolygonShapeItem = 103;
inline constexpr uint32_t kPolygonStarItem = 104;
inline constexpr uint32_t kPolygonPreviewItem = 105;
inline constexpr uint32_t kPolygonAutomaticItem = 107;
inline constexpr uint32_t kPolygonManualItem = 108;
inline constexpr uint32_t kPolygonSharpnessBar = 110;
// The star controls, shown only for a star: 106 to 111 and 120.
inline constexpr uint32_t kPolygonStarFirst = 106;
inline constexpr uint32_t kPolygonStarLast = 111;
inline constexpr uint32_t kPolygonStarFrame = 120;
// The ranges of the two bars.
inline constexpr int32_t kPolygonSidesBarMax = 20;
inline constexpr int32_t kPolygonSharpnessBarMax = 1000;

// The dialog's working values.
struct PolygonDialogValues {
    int16_t sides = 6;
    bool star = false;
    Fixed stored = -kFixedOne;     // the sharpness written back (negative: automatic)
    Fixed effective = 0;           // the sharpness shown and drawn
};
// The values of the open dialog (the last one opened once it closed).
const PolygonDialogValues& GetPolygonDialogValues();

// Runs the dialog over the application window; answers its end (1 OK,
// 2 Cancel; 0 when the template is missing).
intptr_t RunPolygonOptions();
// The polygon tool's options operation under its own name.
inline intptr_t ShowPolygonToolOptions() {
    return RunPolygonOptions();
}

}  // namespace iw
