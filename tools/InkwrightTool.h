#pragma once
// InkwrightTool: the pencil of the toolbox. It reads its options at every
// press ("IWToolConnectDots", "IWToolPrecision", "IWToolVariableWidth",
// "IWToolMinWidth", "IWToolMaxWidth", "IWToolCalligraphic",
// "IWToolCalligraphicAngle", "IWToolCalligraphicWidth", and at the release
// "IWToolAutoSimplify"), captures the stroke with InkwrightLineTool and
// commits the fitted path as one command (item 15 of the command names):
// a stroke whose ends meet the selected open path's ends is joined to it
// (the result carries the selected path's attributes and replaces it), a
// stroke ending where it or the selected path began is closed ("willclose"
// shows while the pointer is there). A stroke that gives no path commits
// nothing.

#include <cstdint>

#include "tools/InkwrightLineTool.h"

namespace iw {

// The pencil's command name (item of the command-name list).
inline constexpr int32_t kPencilCommandItem = 15;

class InkwrightTool : public InkwrightLineTool {
    IW_OBJECT_CLASS(InkwrightTool, classid::kInkwrightTool)
    IW_CLONEABLE(InkwrightTool)
public:
    InkwrightTool() = default;
    ~InkwrightTool() override;

    // The four cursors ("pencil" the default), no variable width, widths 1
    // to 16.
    Object* Init(int32_t classId) override;
    // The held objects: a copy of the selection and the only selected
    // element when it is an unlocked path; then the options and the press.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // The pencil options dialog (template 20264).
    void ShowOptions() override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // "willextend" near an end of the only selected open path.
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    // "IWToolVariableWidth".
    bool WantsPressure() override;
    int32_t GetToolCmdId() override { return 627; }

    // Whether a stroke ending at point closes: the held path's ends lie at
    // the press and at point, or point lies at the press.
    bool WillClose(FixedPoint point) const;
    // Whether the pointer lies at an end of the only selected open path.
    bool WillExtend(DocMan* doc, FixedPoint point) const;
    MCursor* WillCloseCursor() const { return willClose_; }
    MCursor* WillExtendCursor() const { return willExtend_; }
    // Reads the options into the capture (the preferences above).
    void ReadOptions();

protected:
    InkwrightTool(const InkwrightTool& other);

private:
    MCursor* willClose_ = nullptr;   // retained
    MCursor* willExtend_ = nullptr;  // retained
    MCursor* willStart_ = nullptr;   // retained; loaded, never shown
};

// The shared pencil, made on first use; -108 when it cannot be made.
InkwrightTool* GetInkwrightTool();

// The pencil's options as stored ("IWTool..." preferences), and the dialog.
struct PencilOptions {
    bool connectDots = true;
    int16_t precision = 5;
    bool variableWidth = false;
    Fixed minWidth = 0;
    Fixed maxWidth = 16 * kFixedOne;
    bool calligraphic = false;
    Fixed calligraphicAngle = 45 * kFixedOne;
    Fixed calligraphicWidth = 16 * kFixedOne;
    bool autoSimplify = false;
};
PencilOptions ReadPencilOptions();
void StorePencilOptions(const PencilOptions& options);
// The options dialog (template 20264, position "InkwrightDlg") over the
// main window; its end code (1 OK, 2 Cancel, 0 without the template). OK
// writes the preferences above; Cancel writes nothing.
inline constexpr int32_t kPencilOptionsDialog = 20264;
// Its controls: the mode radios, the dots and simplify boxes, the precision
// field (bar 122), the calligraphic width radios and the three width fields
// (each with its bar at id + 1); the nib angle is the dial's field 2201.
inline constexpr uint32_t kPencilPlainItem = 101, kPencilVariableItem = 102, kPencilCalligraphicItem = 103;
inline constexpr uint32_t kPencilDotsItem = 105, kPencilSimplifyItem = 120, kPencilPrecisionItem = 121;
inline constexpr uint32_t kPencilFixedNibItem = 107, kPencilVariableNibItem = 108;
inline constexpr uint32_t kPencilNibWidthItem = 111, kPencilMinWidthItem = 113, kPencilMaxWidthItem = 115;
intptr_t RunPencilOptions();

// A preference read as a number; the default when missing or unreadable.
double ReadPrefNumber(const char* name, double fallback);
// A number written for a preference (no locale).
std::string PrefNumberText(double value);

}  // namespace iw
