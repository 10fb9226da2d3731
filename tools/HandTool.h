#pragma once
// The hand tool: a drag scrolls the view under the pointer so that the
// document point grabbed at the press stays under the pointer. It changes
// nothing in the document and draws no feedback. Besides its toolbox entry
// it is the temporary tool the application chooses while Space is held.

#include <cstdint>

#include "tools/Tool.h"

namespace iw {

class GrafView;

// The menu command that selects the hand tool.
inline constexpr int32_t kHandToolCommand = 803;

class HandTool : public Tool {
    IW_OBJECT_CLASS(HandTool, classid::kHandTool)
    IW_CLONEABLE(HandTool)
public:
    HandTool() = default;
    // Loads the cursor "hand" as the default cursor; initialising a second
    // hand tool answers the shared one.
    Object* Init(int32_t classId) override;

    // Keeps the view the drag scrolls.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // Records the motion, then scrolls the view by (current - start): the
    // grabbed document point comes back under the pointer.
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // The rulers' position marks go at the press and stay off while the
    // view moves under them; otherwise as every tool.
    void ShowRulerPosition(RulerMgr* rulers, int16_t mode) override;
    // The hand never shows hover or snap cursors.
    void SetHoverCursor(MCursor*) override {}
    bool ClickSetsActivePage() override { return false; }
    int32_t FeedbackFlags(DrawEnvZero*) override { return 1; }
    int16_t AutoScrollMode() override { return kAutoScrollNone; }
    int32_t GetToolCmdId() override { return kHandToolCommand; }

    // The total distance scrolled by the current (or last) drag.
    FixedPoint ScrolledBy() const { return scrolled_; }

protected:
    HandTool(const HandTool& other) = default;

private:
    GrafView* ViewToScroll(DocMan* doc) const;
    GrafView* view_ = nullptr;  // the press's view, for the drag only
    FixedPoint scrolled_{};
};

// The process's hand tool, made and initialised on first use; -108 when it
// cannot be made.
HandTool* GetHandToolInstance();

}  // namespace iw
