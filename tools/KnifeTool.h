#pragma once
// KnifeTool: cuts the selected paths. A click splits every selected outline
// that passes within the pick distance of the point; a drag is captured by
// InkwrightLineTool (free-drawn, or with "KnifeIsIW" off one straight
// segment from the press to the pointer), fitted into a cutting path and
// handed to KnifeCut, which cuts every selected path along it in one
// command: open pieces, or with "KnifeIsClosed" (or the right button at the
// release) closed pieces of closed shapes. A drag too short to fit cuts
// nothing.

#include <cstdint>

#include "tools/InkwrightLineTool.h"

namespace iw {

// The knife's command name (item of the command-name list).
inline constexpr int32_t kKnifeCommandItem = 18;
// A "KnifeWidth" below this counts as 0.
inline constexpr Fixed kKnifeMinimumWidth = kFixedOne / 2;

class KnifeTool : public InkwrightLineTool {
    IW_OBJECT_CLASS(KnifeTool, classid::kKnifeTool)
    IW_CLONEABLE(KnifeTool)
public:
    KnifeTool() = default;

    // The "knife" cursor; no variable width, width 0, minimum width 1.
    Object* Init(int32_t classId) override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // The knife options dialog (template 20266).
    void ShowOptions() override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // No pressure keys.
    bool KeyHook(int32_t, DocMan*) override { return false; }
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // Those of the capture with 0x20: the release runs inside the feedback
    // bracket.
    int32_t FeedbackFlags(DrawEnvZero* env) override;
    bool WantsPressure() override { return false; }
    int32_t GetToolCmdId() override { return 629; }

    bool ClosedCut() const { return closedCut_; }
    bool FreeDrawn() const { return freeDrawn_; }
    bool IsClick() const { return click_; }
    Fixed CutWidth() const { return width_; }

protected:
    KnifeTool(const KnifeTool& other) = default;

private:
    bool closedCut_ = false;
    bool freeDrawn_ = true;
    bool click_ = false;
    Fixed width_ = 0;
};

// The shared knife, made on first use; -108 when it cannot be made.
KnifeTool* GetKnifeTool();

// The knife's options as stored ("KnifeIsIW", "KnifeFit", "KnifeWidth",
// "KnifeIsClosed"), and the dialog.
struct KnifeOptions {
    bool freeDrawn = true;
    bool tightFit = true;
    Fixed width = 0;  // as stored; the tool takes values below 0.5 as 0
    bool closed = false;
};
KnifeOptions ReadKnifeOptions();
void StoreKnifeOptions(const KnifeOptions& options);
// The options dialog (template 20266, position "KnifeDlg") over the main
// window; its end code (1 OK, 2 Cancel, 0 without the template). OK writes
// the four preferences, the width clamped to 0..72 points.
inline constexpr int32_t kKnifeOptionsDialog = 20266;
inline constexpr uint32_t kKnifeWidthItem = 101, kKnifeFitItem = 103, kKnifeClosedItem = 104;
inline constexpr uint32_t kKnifeFreehandItem = 105, kKnifeStraightItem = 106;
intptr_t RunKnifeOptions();

}  // namespace iw
