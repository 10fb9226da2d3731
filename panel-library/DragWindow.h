#pragma once
// CDragWindow: drags a window (a toolbar control, or a control of one of the
// host's dialogs) through plat's drag and drop, with a white outline of the
// window that follows the pointer and a cursor telling whether the place
// under the pointer would move, copy or refuse it. Toolbars take such a drag
// as a control to place (the "CF_HWND" data); the host uses it to drag
// command buttons from its customisation dialog onto toolbars.

#include <cstdint>
#include <memory>
#include <vector>

#include "panel-library/LibraryFrame.h"
#include "platform/base.h"
#include "platform/dnd.h"

namespace iw {

// The library's own cursors, drawn by the library at first use (it has no
// resource module of its own): 100 move, 101 copy, 102 refused, and the
// toolbar drag's 103 (floating), 104 (over a top or bottom bar) and 105
// (over a left or right bar). 0 for another number.
plat::CursorId LibraryCursor(uint32_t id);

// One turn of a drag source's feedback. Reading the pointer runs plat's
// queue, which may bring the next feedback before this one is done: a move
// that arrives meanwhile is left out (Skip), so outlines are erased and
// drawn strictly in turn. busy is the handler's own flag.
class FeedbackTurn {
public:
    FeedbackTurn(bool& busy, uint32_t effect)
        : busy_(busy), skip_(busy && effect == plat::DRAG_MOVED), owner_(!busy) {
        if (owner_)
            busy_ = true;
    }
    ~FeedbackTurn() {
        if (owner_)
            busy_ = false;
    }
    FeedbackTurn(const FeedbackTurn&) = delete;
    FeedbackTurn& operator=(const FeedbackTurn&) = delete;
    bool Skip() const { return skip_; }

private:
    bool& busy_;
    bool skip_;
    bool owner_;
};

class CDragWindow {
public:
    // The window property set on the dragged window while its drag runs;
    // its value is the drag frame.
    static constexpr char kTagProperty[] = "_DRAGWINDOW_TAG";

    CDragWindow();
    CDragWindow(const CDragWindow& other);
    CDragWindow& operator=(const CDragWindow& other);
    virtual ~CDragWindow();

    // Runs the drag with the allowed effects (1 copy, 2 move, 3 both) and
    // answers plat's result: 0 when nothing took the drop, 0x2000000 when
    // it was cancelled, else the effect the target took.
    long DoDrag(plat::WindowId window, uint32_t effects);
    long DoDrag(AWindow* object, uint32_t effects);
    // Toggles the outline on the screen: drawing it twice takes it away.
    void DrawDragFrame();
    const plat::Rect& GetOutline() const { return outline_; }
    uint32_t GetEffects() const { return effects_; }
    // Whether this frame's outline is on the screen now.
    bool IsFrameShown() const { return shown_; }

    // The window a drag's "CF_HWND" data carries, 0 when there is none, it
    // is malformed or the window is gone.
    static plat::WindowId GetWindowFromDropObject(const plat::DragData& data);
    // The object a drag's "CF_AWINDOW" data carries, null unless it is
    // still bound to the window the data names.
    static AWindow* GetAWindowFromDropObject(const plat::DragData& data);
    static CDragWindow* GetObjectPtr(plat::WindowId window);
    static long _Source_FeedBack(plat::WindowId window, uint32_t effect);
    static uint32_t WindowFormat();  // "CF_HWND"
    static uint32_t ObjectFormat();  // "CF_AWINDOW"
    // The cursor the last feedback chose (shared by all drag frames).
    static plat::CursorId LastCursor();
    // The drag frames' outlines on the screen (for tests).
    static std::vector<plat::Rect> ShownFrames();

protected:
    virtual long _OnSourceFeedback(uint32_t effect);
    long _DoDrag(AWindow* object, plat::WindowId window);

private:
    // The drag session of the running drag (made anew for each drag).
    std::shared_ptr<plat::DragSpec> session_;
    plat::Point lastPos_{};
    plat::Rect outline_{};
    uint32_t effects_ = 0;
    plat::CursorId moveCursor_ = 0, copyCursor_ = 0, refusedCursor_ = 0;
    plat::WindowId window_ = 0;
    bool shown_ = false;
};

}  // namespace iw
