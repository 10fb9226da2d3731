#pragma once
// RulerPresenter: the small ruler that floats above a text block while it
// is edited, turned and mirrored with the block at a fixed screen size. It
// keeps the edited element, the ruler rectangle in ruler space (x along
// the ruler in device pixels from the text origin, y across it from the
// top edge downwards: ticks to 14, markers below, the body ending at 24,
// the tab well of five buttons down to 43) and the ruler matrix that maps
// ruler space into the document.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Element;
class OnscreenTextMgr;
class VDict;

class RulerPresenter : public Object {
    IW_OBJECT_CLASS(RulerPresenter, classid::kRulerPresenter)
public:
    static constexpr Fixed kMinLength = 123 * kFixedOne;
    // Pixels between the text origin and the ruler's top edge.
    static constexpr int32_t kRulerLift = 44;

    RulerPresenter() = default;
    ~RulerPresenter() override;

    void SetManager(OnscreenTextMgr* manager) { manager_ = manager; }
    // Starts showing an element's ruler, or ends (null).
    void SetTextElement(Element* element);
    Element* GetElement() const { return element_.get(); }
    // Shown: "TextRulersVisible" on, an element, and not text on a path.
    bool IsShown() const { return shown_; }
    bool IsMixed() const { return mixed_; }

    // Places the ruler for a view of pixel size p (document units per
    // device pixel) with the visible document rectangle (for floating
    // rulers; null: none).
    void PlaceRuler(Fixed pixel, const FixedRect* visible);
    const FixedRect& GetRulerRect() const { return rect_; }
    const FixedMatrix& GetRulerMatrix() const { return matrix_; }
    Fixed GetPixelScale() const { return pixelScale_; }
    // The ruler rectangle grown by 1.0 on every side, mapped through the
    // ruler matrix.
    bool GetRulerBounds(FixedRect* out) const;
    // Whether a document point lies on the ruler.
    bool PointInRuler(Fixed x, Fixed y) const;
    // The text position a dragged marker drops at: -32000.0 (the tab is
    // removed) for a tab dropped outside the band [0, 23]; y in ruler space.
    Fixed DropPosition(int32_t kind, Fixed rulerX, Fixed rulerY) const;
    // The y a dragged marker is drawn at in ruler space.
    Fixed DragY(int32_t kind, Fixed rulerY, Fixed dy) const;

    // For a matrix (a, b, c, d): with |b| + |c| >= |a| + |d| it mirrors
    // when b and c have the same sign (both non-zero), otherwise when a and
    // d have opposite signs.
    static bool MatrixMirrors(const FixedMatrix& m);
    // The tab-well button under a ruler-space point (0-4), or -1.
    static int32_t HitTabWell(Fixed x, Fixed y);
    // A marker's bounds in ruler units; empty for kinds outside 0-9.
    static FixedRect MarkerBounds(int32_t kind);
    // The marker hit in ruler space among the paragraph settings (left
    // indent, first line, right indent, then tab stops); kinds 5 and 9
    // cannot be picked. False without a hit.
    static bool HitTestMarkers(VDict* settings, Fixed x, Fixed y, Fixed pixelScale, Fixed width, int32_t* kind,
                               Fixed* position, Fixed* dx, Fixed* dy);

    // Draws the ruler into the drawing port for the view's pixel size
    // (nothing unless shown): the body, the tab well and the markers of
    // the selected paragraphs, through the ruler matrix.
    void DrawRuler(Fixed pixel);
    // In ruler space on the port: the body of the length (shaded when
    // mixed) with its baseline and tab well, monochrome.
    static void DrawRulerBody(Fixed length, bool mixed);
    // A marker with its anchor at (x, y) in ruler space.
    static void DrawMarker(int32_t kind, Fixed x, Fixed y);

    // Shows the ruler of a text container (null: none): the area of the
    // ruler shown before and of the new one are drawn again.
    void Update(Element* element);
    // The ruler of the same container drawn again: its markers follow the
    // paragraphs the selection is in now.
    void Refresh();
    // The ruler's area marked for redraw in the manager's document.
    void InvalidateRuler();

private:
    OnscreenTextMgr* manager_ = nullptr;
    OPtr<Element> element_;
    FixedRect rect_{-kFixedOne / 2, -kFixedOne / 2, kMinLength, 43 * kFixedOne};
    FixedMatrix matrix_ = kIdentityMatrix;
    FixedMatrix inverse_ = kIdentityMatrix;
    Fixed pixelScale_ = kFixedOne;
    Fixed pixel_ = kFixedOne;
    FixedPoint anchor_{};
    bool shown_ = false;
    bool mixed_ = false;
    bool moved_ = false;
};

RulerPresenter* NewRulerPresenter(OnscreenTextMgr* manager);

}  // namespace iw
