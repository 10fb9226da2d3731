#pragma once
// DocumentView: a view of a document as the document model and the editing
// commands see it. The document keeps its views in its "DocViewList" and
// the active one as "ActiveView"; they draw the document through DocMan's
// passes, keep the view flags and pass flags on their boards, and report
// their zoom and visible area. The document view of the user interface
// (GrafView) is the one implementation; this class only names the
// operations the lower parts of the program call, so that they do not
// depend on the user interface.

#include <cstdint>
#include <string_view>

#include "Core/Geometry/FixedRect.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Render/DrawView.h"

namespace iw {

class DocMan;

class DocumentView : public VeltoManager, public DrawView {
public:
    // Every document view is a GrafView: kind tests (ObjectCast) of a board
    // value against DocumentView test for that class.
    static constexpr int32_t kClassId = classid::kGrafView;

    // The document of the view's board ("DocMan"); null without a board.
    virtual DocMan* GetDocMan() const = 0;

    // The view's board keys (view flags such as "ViewKeylineFlag", pass
    // flags such as "ViewClipUpdateFlag"): whether one is yes, setting it
    // to yes, setting it to no.
    virtual bool GetBoardFlag(std::string_view key) const = 0;
    virtual void SetBoardKey(std::string_view key) = 0;
    virtual void ClearBoardKey(std::string_view key) = 0;

    // The visible area in document units; false (and an empty rectangle)
    // when it is empty or the view has no window.
    virtual bool GetVisibleDocRect(FixedRect* out) const = 0;
    // The centre of the visible part of the document bounds.
    virtual void GetVisibleCenter(FixedPoint& out) = 0;
    // One device pixel in document units, and the zoom factor (16.16); 1.0
    // for both while the view has no window.
    virtual Fixed GetPixelSize() const = 0;
    virtual Fixed GetZoom() = 0;
    // The class id of the view's drawing environment (0 while it has none;
    // a double-buffered environment is kDrawEnvDouble).
    virtual int32_t GetDrawEnvClassId() const = 0;

    // Asks for the document area to be drawn again.
    virtual void RedrawArea(const FixedRect& area) = 0;
    // The idle pass over every view of the document with pending changes.
    virtual void PrepareOffscreen() = 0;
    // byRect: zoom to the rectangle (steps >= 1) or relative to it (steps
    // < 1); otherwise steps 0 is zoom 1.0 at the point and steps n moves n
    // entries through the zoom table.
    virtual void ZoomTo(bool byRect, const FixedRect& rect, FixedPoint point, int32_t steps) = 0;
    // Shows the named cursor (a cursor resource) as the view's tool cursor;
    // nothing while the view has no window-side aide.
    virtual void ShowNamedCursor(const char* name) = 0;

protected:
    DocumentView() = default;
};

}  // namespace iw
