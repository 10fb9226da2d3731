#pragma once
// The arrowhead editor: a modal dialog (template 20290) in which the user
// draws a new arrowhead or reshapes an existing one in a small private
// document of its own, shown by an ArrowEditWindow (Win/View) in place of the
// dialog's control 108. The stroke page opens it from its arrowhead lists
// (OpenArrowheadEditor, StrokePages.h).
//
// Coordinates: the editing document's bounds are the placeholder's size,
// one point per pixel; the arrowhead's origin is their centre. A stored
// shape is shown rotated by 180 degrees for the start of strokes and five
// times its size when its flag bit 2 (kArrowScaleFromMinimum) is set;
// storing applies the inverse (scaling by 13107/65536). A new arrowhead is
// always stored at a fifth, with bit 2; one loaded without bit 2 is stored
// unscaled.
//
// Every edit is an undoable command of the private document, with Undo and
// Redo buttons of its own; the main document's undo stack is not touched.
// Closing restores the selected tool and "TransformLines" and closes the
// private document.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "platform/window.h"

namespace iw {

class ArrowPath;
class DocMan;
class MName;
class Path;

inline constexpr int32_t kArrowEditorDialog = 20290;
// The error of a clipboard that holds anything but one oval, rectangle or
// path.
inline constexpr int32_t kArrowPasteError = 40;
// The miter limit's range in the editor.
inline constexpr Fixed kArrowMinMiter = kFixedOne, kArrowMaxMiter = 57 * kFixedOne;
// The scale of a stored shape: 0.2 in 16.16.
inline constexpr Fixed kArrowStoreScale = 13107;

// The dialog's controls.
namespace arrowedit {
inline constexpr uint32_t kPlaceholder = 108;
inline constexpr uint32_t kSelectTool = 622, kPenTool = 629, kRotateTool = 634, kReflectTool = 635,
                          kScaleTool = 636, kSkewTool = 637;
inline constexpr uint32_t kGrid = 114, kClosed = 502, kFilled = 117, kStroked = 116;
inline constexpr uint32_t kCapSquare = 30037, kCapRound = 30038, kCapButt = 30039;
inline constexpr uint32_t kJoinMiter = 30040, kJoinRound = 30041, kJoinBevel = 30042;
inline constexpr uint32_t kMiter = 119, kStrokeGroup = 120, kApplyStroke1 = 121, kApplyStroke2 = 122;
inline constexpr uint32_t kPaste = 109, kCopy = 110, kClear = 113, kUndo = 111, kRedo = 112;
inline constexpr uint32_t kOk = 124, kCancel = 123;
}  // namespace arrowedit

// What the caller hands the editor and gets back.
struct ArrowEditRecord {
    ArrowPath* arrowhead = nullptr;      // filled (reset at opening); required
    ArrowPath* source = nullptr;         // the shape loaded for editing, or none
    DocMan* editingDocument = nullptr;   // set while the editor runs
    bool side = false;                   // the arrowhead is for the start of strokes
    int16_t result = 0;                  // 0 cancelled, 1 accepted; +1000 for the start side
};

// The dialog's line settings read from its controls.
struct ArrowLineControls {
    bool closed = false;
    bool filled = false;
    bool stroked = false;
    uint8_t cap = 0;
    uint8_t join = 0;
    Fixed miterLimit = 253212;
};

// The point mapping between the arrowhead's coordinates and the editing
// document's (anchor and handles alike): ToEditing rotates by 180 degrees
// for the start side, scales by 5 when scaled, then adds the centre;
// ToStored subtracts the centre, rotates, then scales by 0.2.
FixedPoint ArrowPointToEditing(FixedPoint p, FixedPoint centre, bool side, bool scaled);
FixedPoint ArrowPointToStored(FixedPoint p, FixedPoint centre, bool side, bool scaled);

// The editing document's bounds for a placeholder of the size in pixels:
// the document's pages grown equally on each side to that size (odd halves
// rounded towards zero), or the size with its lower-left corner at the
// origin when the document has no pages.
FixedRect ArrowEditBounds(DocMan* document, int32_t widthPx, int32_t heightPx);

// A new path of the stored arrowhead in editing coordinates: a plain black
// fill (flag bit 0) and a plain black stroke of its cap, join and miter
// limit (bit 1); closed when the source is closed or filled; not even-odd.
// scaleOnStore becomes false when the source lacks bit 2.
OPtr<Path> ArrowheadToEditPath(ArrowPath* source, FixedPoint centre, bool side, bool* scaleOnStore);

// Fills the arrowhead from the element (its points mapped back) and the
// controls: flags 4 when scaled, +1 when closed and filled, +2 when
// stroked.
void StoreArrowShape(Path* element, ArrowPath* arrowhead, FixedPoint centre, bool side, bool scaleOnStore,
                     const ArrowLineControls& controls);

// Runs the editor modally over the frame window; answers the record's
// result, or -1 (the record untouched) while the text editing window is
// open, which then gets the focus.
int16_t RunArrowheadEditor(ArrowEditRecord* record);

// The editor dialog's procedure for the record (the dialog then runs as
// RunArrowheadEditor's, also when created modeless by a test).
plat::WndProc ArrowheadEditorDialogProc(ArrowEditRecord* record);

// The running editor's private document and dialog (null when none runs).
DocMan* ArrowheadEditorDocument();
plat::WindowId ArrowheadEditorDialog();

// Errors of the editor's commands are posted (PostError) with the command's
// name; the dialog runs the application's idle pass after each of its
// messages (the main loop's does not run under the modal dialog), which
// shows them and publishes the editing document's changes.

}  // namespace iw
