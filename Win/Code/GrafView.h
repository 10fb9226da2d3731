#pragma once
// GrafView as the editing helpers reach a document view: the class of the
// drawing environment it draws through, the keys of its board that ask it to
// act on its next update, and the redraw of a document area. The view
// itself (windows, scrolling, drawing environments) comes with the view
// subsystem, which derives its views from this.

#include <cstdint>
#include <string_view>

#include "Core/Other/FixedRect.h"

namespace iw {

class GrafView {
public:
    virtual ~GrafView() = default;
    // The class id of the view's drawing environment (a double-buffered
    // environment is kDrawEnvDouble).
    virtual int32_t GetDrawEnvClassId() const = 0;
    // Sets a key of the view's board to yes ("RedrawSelection" ...).
    virtual void SetBoardKey(std::string_view key) = 0;
    // Asks for the document area to be drawn again.
    virtual void RedrawArea(const FixedRect& area) = 0;
    // One device pixel in document units.
    virtual Fixed GetPixelSize() const { return kFixedOne; }
    // The visible area in document coordinates; false when unknown.
    virtual bool GetVisibleDocRect(FixedRect* out) const {
        (void)out;
        return false;
    }
    // Whether a key of the view's board is yes; ClearBoardKey sets it to no.
    virtual bool GetBoardFlag(std::string_view key) const {
        (void)key;
        return false;
    }
    virtual void ClearBoardKey(std::string_view key) { (void)key; }
    // Prepares the view's off-screen image.
    virtual void PrepareOffscreen() {}
};

}  // namespace iw
