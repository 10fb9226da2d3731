#pragma once
// The zoom tool: a click zooms the view one step of the zoom table about
// the click point (out with Alt, to the end of the table with Shift), a
// drag zooms to the dragged rectangle (with Alt the present view shrinks
// into it), and the right button used as zoom ("WindowsRBIsMag") toggles
// between 100 % and fitting the page. It changes nothing in the document.
// Besides its toolbox entry it is the temporary tool of Ctrl+Space.

#include <cstdint>

#include "tools/Tool.h"

namespace iw {

class GrafView;

// The menu command that selects the zoom tool.
inline constexpr int32_t kMagnifyToolCommand = 638;
// A drag of at most this many device pixels in x and in y is a click.
inline constexpr int32_t kZoomClickPixels = 5;

class MagnifyTool : public Tool {
    IW_OBJECT_CLASS(MagnifyTool, classid::kMagnifyTool)
    IW_CLONEABLE(MagnifyTool)
public:
    MagnifyTool() = default;
    // Releases the three zoom cursors.
    ~MagnifyTool() override;
    // Loads "magnify", "demagnify" and "nomagnify" ("magnify" the default);
    // initialising a second zoom tool answers the shared one.
    Object* Init(int32_t classId) override;

    // The cursor the view's zoom state asks for, made the default cursor,
    // then as every tool.
    MCursor* GetCursor() override;
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // A changed cursor choice goes to the view at once.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    // The zoom: see the header comment. At the end of the zoom table in the
    // click's direction the view is left as it is.
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // After a Shift drag of more than two device pixels the view records
    // its present view as a new custom view.
    void TrackCleanup() override;
    // The dotted rectangle of the press and the pointer.
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 19; }
    void SetHoverCursor(MCursor*) override {}
    bool ClickSetsActivePage() override { return false; }
    // The point, and outside hover the size of the dragged rectangle.
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;
    int32_t GetToolCmdId() override { return kMagnifyToolCommand; }

    // The cursor a zoom in the view would show now: "nomagnify" at the end
    // of the zoom table in the direction (out with Alt), else "magnify" or
    // "demagnify".
    MCursor* ChooseCursor(GrafView* view, int32_t modifiers) const;
    MCursor* MagnifyCursor() const { return magnify_; }
    MCursor* DemagnifyCursor() const { return demagnify_; }
    MCursor* NoMagnifyCursor() const { return nomagnify_; }
    // Whether the view cannot zoom further in (out with zoomOut).
    static bool AtZoomEnd(GrafView* view, bool zoomOut);

protected:
    MagnifyTool(const MagnifyTool& other);

private:
    bool IsDrag(Fixed pixels) const;
    GrafView* ActiveView(DocMan* doc) const;
    MCursor* magnify_ = nullptr;    // retained
    MCursor* demagnify_ = nullptr;  // retained
    MCursor* nomagnify_ = nullptr;  // retained
    GrafView* view_ = nullptr;      // the press's view, for the drag only
};

// The process's zoom tool, made and initialised on first use; -108 when it
// cannot be made.
MagnifyTool* GetMagnifyToolInstance();

}  // namespace iw
