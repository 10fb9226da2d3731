#pragma once
// The document window's services that the document view gives
// (DocWindowHooks): the view's idle step on timer 102, the trace tool's
// feedback step on timer 103 and the placing of dropped files at a point.
// The program's start-up installs them next to the document views.

#include <string>
#include <vector>

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "platform/base.h"

namespace plat {
class DragData;
struct DragSpec;
}

namespace iw {

class Object;
class VeltoManager;

// Timer 102: the document view's idle step (its aide's tick).
void DocumentViewIdleStep(VeltoManager* documentView);
// Timer 103: one step of the trace tool's feedback in a mode (3 buffered,
// 4 direct); false when the view's current tool is no trace tool.
bool DocumentViewTraceStep(VeltoManager* documentView, int16_t mode);
// Places a file dropped on the view: the point is snapped (the view's
// pixel size, kinds 7) and the file's content is placed there, embedded,
// at its natural size (command item 50). Errors are posted.
void DocumentViewPlaceFileAt(VeltoManager* documentView, const std::string& path, FixedPoint point);
// A style dropped on the view: the view's DropStyleAt.
void DocumentViewDropStyleAt(VeltoManager* documentView, Object* style, FixedPoint point);

// A colour dropped on the view at a document point: the element under it
// (its outermost composite path; none when locked while "SuperLocked" is
// on) takes the colour on the part the modifier keys choose (command item
// 20 on the fill, 21 on the stroke). Errors are posted.
void DocumentViewDropColorAt(VeltoManager* documentView, Object* color, FixedPoint point);

// Drags onto the view (points in document coordinates): the selection
// moved so that its centre lies on the point (a drag within its window);
// the dragged data read through a drag reference and pasted centred on the
// point (item 50; false when the data gives nothing); the selection copied
// and written in a clipboard format for the drop target (false when the
// format has no writer or nothing is selected). Errors of the first two
// are posted.
void DocumentViewMoveSelectionTo(VeltoManager* documentView, FixedPoint point);
bool DocumentViewPasteDragAt(VeltoManager* documentView, const plat::DragData& data, FixedPoint point);
bool DocumentViewRenderSelection(VeltoManager* documentView, uint32_t format, std::vector<uint8_t>& out);

// A drag out of a document view (GrafViewAide's drag starter): the
// document window of the view's window starts it with the offered formats,
// rendering each through its DropRender; a window that is no document
// window runs the drag as given.
uint32_t DocumentWindowStartDrag(plat::WindowId window, const plat::DragSpec& spec);

// Installs the services above, the drag starter, the page tool's keys (PageTool.h) and the rulers' guide tools.
void InstallDocWindowServices();

}  // namespace iw
