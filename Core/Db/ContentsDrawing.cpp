/*
 * Draws an element or a group's members on the screen through a clip, either in horizontal strips
 * or as a grid of tiles. The strip path measures the shape on the device, narrows the canvas to
 * one strip at a time, clips, draws, and starts over with twice the strips when code -2009 is
 * raised. Both paths turn a pending port error into an exception right after clipping, and both
 * lean on scoped savers to put back the port and device area even when drawing throws. The last
 * strip count and the tiling flag live in one runtime state object.
 */
#include "Core/Db/ContentsDrawing.h"

#include <algorithm>

#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/UserAbort.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "platform/base.h"

namespace iw {

namespace contentsdrawing_detail {

struct ContentsDrawingState : RuntimeState {
    bool tiling = false;
    // Set before an attempt is drawn, so after a failure it holds the count that failed; a call
    // that finds nothing visible leaves the former value.
    int32_t lastStrips = 1;
};

ContentsDrawingState& TheContentsDrawingState() { return Runtime::Get().State<ContentsDrawingState>(); }

// Restores the canvas's device area at the end of a strip.
struct DeviceRectKeeper {
    plat::Rect saved = CanvasDeviceRect();
    ~DeviceRectKeeper() { SetCanvasDeviceRect(saved); }
};

// All four corners go through the port's matrix, because under a rotation two opposite corners
// would not span the box: a unit square turned by 45 degrees is about 1.41 wide. Without an
// element the box is all zeros.
FixedRect ElementDeviceBounds(Element* element) {
    FixedRect box{};
    if (!element)
        return box;
    element->GetBBox(1, &box);
    const PortFrame* f = PortCurrentFrame();
    const FixedMatrix m = f ? f->userMatrix : kIdentityMatrix;
    const FixedPoint a = MtxTransformPoint(m, box.x0, box.y0);
    const FixedPoint b = MtxTransformPoint(m, box.x1, box.y0);
    const FixedPoint c = MtxTransformPoint(m, box.x0, box.y1);
    const FixedPoint d = MtxTransformPoint(m, box.x1, box.y1);
    return FixedRect{std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}), std::max({a.x, b.x, c.x, d.x}),
                     std::max({a.y, b.y, c.y, d.y})};
}

bool MemberMeets(const DrawInfo& info, Element* member) {
    FixedRect box{};
    member->GetBBox(1, &box);
    return DrawInfoMeets(info, RectTransform(info.matrix, box));
}

// The shape's outline is added again for every strip: a clip consumes the
// port path.
void ClipToShape(const FigureShape& shape) {
    // Without an element, the path already current in the port becomes the clip.
    if (shape.element) {
        PortNewPath();
        shape.element->AddOutlineToPort();
    }
    if (shape.evenOdd)
        PortEoClip();
    else
        PortClip();
    PortNewPath();
}

// One strip of the clipped drawing.
void DrawStrip(DrawInfo& info, const FigureShape& shape, Element* element) {
    if (element) {
        ClipToShape(shape);
        // The error slot is cleared before the throw, so a retry with more strips does not meet
        // the old code again.
        if (const int16_t code = PortLastError()) {
            PortLastError() = 0;
            throw ExceptionRec(code);
        }
        element->Draw(info);
        return;
    }
    Element* group = shape.element;
    if (!group || group->GetCount() < 2)
        return;
    DrawInfo local = info;
    Element* clip = group->GetElem(0);
    // With update rectangles given and a rectangle as clip, the rectangles are dropped from the
    // local copy and the clip's own box is not tested. Another kind of clip has to meet the update
    // area, or the strip draws nothing.
    const bool everything = local.updateRects && clip && clip->IsKindOf(classid::kRectFigure);
    if (everything)
        local.updateRects = nullptr;
    if (!clip || (!everything && !MemberMeets(local, clip)))
        return;
    PortNewPath();
    clip->AddOutlineToPort();
    if (clip->IsEvenOdd())
        PortEoClip();
    else
        PortClip();
    PortNewPath();
    if (const int16_t code = PortLastError()) {
        PortLastError() = 0;
        throw ExceptionRec(code);
    }
    for (int16_t i = 1; i < group->GetCount(); ++i) {
        Element* member = group->GetElem(i);
        if (!member || member->IsHidden() || !MemberMeets(local, member))
            continue;
        // With a lens key set, drawing ends at the first member active for it; neither that member
        // nor the ones after it are drawn.
        if (local.lensKey && IsLensActive(member, reinterpret_cast<uintptr_t>(local.lensKey)))
            break;
        member->Draw(local);
        ShowDrawProgress(local);
    }
    info.drawnCount = local.drawnCount;
}

}  // namespace contentsdrawing_detail

void DrawClippedContentsInStrips(DrawInfo& info, const FigureShape& shape, Element* element) {
    using namespace contentsdrawing_detail;
    const plat::Rect device = CanvasDeviceRect();
    const FixedRect bounds = ElementDeviceBounds(shape.element ? shape.element : element);
    const FixedRect visible{device.left * kFixedOne, device.top * kFixedOne, device.right * kFixedOne,
                            device.bottom * kFixedOne};
    const FixedRect area{std::max(bounds.x0, visible.x0), std::max(bounds.y0, visible.y0),
                         std::min(bounds.x1, visible.x1), std::min(bounds.y1, visible.y1)};
    if (area.x0 > area.x1 || area.y0 > area.y1)
        return;
    const int32_t top = FixedToInt(area.y0);
    const int32_t height = FixedToInt(area.y1 - area.y0);
    for (int32_t strips = 1;; strips *= 2) {
        TheContentsDrawingState().lastStrips = strips;
        try {
            // The extra row makes up for the truncating division: 100 rows in 8 strips give 13
            // each, 104 in all, and a strip is never empty by itself.
            const int32_t stripHeight = height / strips + 1;
            for (int32_t s = 0; s < strips; ++s) {
                // Declared before the port saver, so the port is popped first and the device area
                // widened afterwards.
                DeviceRectKeeper keep;
                plat::Rect strip = keep.saved;
                strip.top = std::max(keep.saved.top, top + s * stripHeight);
                strip.bottom = std::min(keep.saved.bottom, top + (s + 1) * stripHeight);
                if (strip.top >= strip.bottom)
                    continue;
                SetCanvasDeviceRect(strip);
                // Clip regions are built within the narrowed area, so the
                // strip bounds what the clip lets through.
                PortSaver saver;
                DrawStrip(info, shape, element);
            }
            return;
        } catch (const ExceptionRec& e) {
            // The next attempt begins again at the first strip, over whatever was already drawn.
            // Counts run 1, 2, 4 and so on; a failure at 256 goes to the caller.
            if (e.code() != -2009 || strips >= kMaxClipStrips)
                throw;
        }
    }
}

int32_t LastClipStripCount() { return contentsdrawing_detail::TheContentsDrawingState().lastStrips; }

bool TilingUnderWay() { return contentsdrawing_detail::TheContentsDrawingState().tiling; }

void DrawTiledContents(DrawInfo& info, const FigureShape& shape, Element* contents, const FixedMatrix& tileMatrix,
                       int32_t columns, int32_t rows, Fixed columnStep, Fixed rowStep) {
    using namespace contentsdrawing_detail;
    if (!contents || columns <= 0 || rows <= 0)
        return;
    ContentsDrawingState& state = TheContentsDrawingState();
    // The former flag is put back rather than false, so a tiling inside another tiling does not
    // end the outer one's state.
    const bool wasTiling = state.tiling;
    state.tiling = true;
    struct Restore {
        ContentsDrawingState& s;
        bool was;
        ~Restore() {
            s.tiling = was;
            PortNewPath();
        }
    } restore{state, wasTiling};
    static const FixedRect kTileArea{-16128 * kFixedOne, -16128 * kFixedOne, 16128 * kFixedOne, 16128 * kFixedOne};
    DrawInfo local = info;
    // The port moves from tile to tile while the matrix in the draw info stays put, so the
    // caller's update rectangles would judge a tile by the wrong place. One very large rectangle
    // takes their place.
    local.updateRects = &kTileArea;
    local.updateRectCount = 1;
    local.boundsFilter = kDrawEmptyRect;
    PortSaver saver;
    ClipToShape(shape);
    if (const int16_t code = PortLastError()) {
        PortLastError() = 0;
        throw ExceptionRec(code);
    }
    // Applied after the clip, so the tile matrix moves the contents and not the shape.
    PortConcat(tileMatrix);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            if (CheckUserAbort())
                return;
            contents->Draw(local);
            PortTranslate(columnStep, 0);
        }
        // Undoes the row's column steps before going to the next row: 3 columns of step 10 moved
        // the port by 30, so it goes back by 30.
        PortTranslate(-columnStep * columns, rowStep);
    }
    info.drawnCount = local.drawnCount;
}

}  // namespace iw
