#pragma once
// Plain functions shared by tools, elements, fills, inspectors and the
// plug-in interface that need the document model or the application:
// random numbers, the error funnel PostError, the default draw request and
// the placeholder box, the warnings shown once, and a few document
// conveniences. Nothing here keeps document state. The geometry of editing
// is in Core/Geometry/EditGeometry.h, the everything and empty rectangles
// in Core/Geometry/RectHelpers.h, CloneIfAttributed in
// Core/Props/AttributedCopy.h, CheckUserAbort in Core/Object/UserAbort.h.

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/CubicSegment.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Block;
class DocMan;
class DocumentContext;
class Element;
class ElemList;
class DocumentView;
class MDirectory;
class MFile;
class MList;
class MName;
class MStream;
class Object;
struct DrawInfo;

// --- Objects and documents

// False when some ancestor is a layer, else true (contents of clip groups,
// tile artwork).
bool IsOutsideLayers(Element* element);

// --- Errors and aborts

// Queues an error for the main loop (code 0 is ignored; a code already
// pending is not added again; at most five; when full, the fifth becomes
// 36).
void PostError(int32_t code, int32_t word, Object* context);
struct PendingError {
    int32_t code;
    int32_t word;
    Object* context;  // retained
};
// The pending errors (up to five), and taking them out.
int32_t PendingErrorCount();
PendingError PendingErrorAt(int32_t index);
void ClearPendingErrors();
bool IdleUpdateRequested();
// Asks for an idle pass at the next empty message queue.
void RequestIdleUpdate();

// --- Drawing

// The defaults of a draw request.
void InitDrawParams(DrawInfo& info);
// With the drawing state pushed and the element's matrix applied, in black:
// fills the rectangle, or frames it and strokes both diagonals.
void DrawPlaceholderBox(const FixedRect& rect, Element* element, bool filled);

// --- Random numbers

// The minimal-standard generator: x' = 48271 x mod (2^31 - 1). The seed cell
// is the given one or a process-wide one; a zero seed starts from the clock.
int32_t ParkMillerRandom(int32_t* seed);
int32_t ParkMillerStep(int32_t value);
// Normally distributed 16.16 numbers, made in pairs.
Fixed GaussianRandom(int32_t* seed);

// Shows warning 28 at most once per run for each kind (0 or 1); answers
// whether it was shown now.
bool WarnOnce(int32_t kind);

// --- Documents and colours

// How far a cursor key moves the selection in the document: its
// "ShiftCursorKeyDistance" (default 10.0) while Shift is held, else its
// "CursorKeyDistance" (default 1.0).
Fixed CursorKeyDistance(DocMan* doc);
// After a drag with another tool: the centre of the list's bounds becomes
// the document's last snap point, the pointer tool the selected tool, the
// document goes to preview, and the view redraws the selection (a
// double-buffered view through its "RedrawSelection" key, any other the
// list's area).
void SelectPointerAfterDrag(DocMan* doc, ElemList* list, DocumentView* view);
// Every colour of the application's colour table and of each open
// document's colour list recomputes its display colour; then the
// application's "RegenPopupColorWellsFact" is set to yes, so that colour
// wells repaint.
void RefreshDisplayColors();

// What the text subsystem installs: the making of a text effect of a named
// kind with the colours of a block, and of the default hanging-punctuation
// settings.
struct TextHooks {
    Object* (*newTextEffect)(MName* kind, bool flag, Block* block) = nullptr;
    Object* (*newHangingPunctuation)() = nullptr;
};
void SetTextHooks(const TextHooks& hooks);
// A text effect of the named kind for the current document, with the
// colours of its block; null without a document or text subsystem. Errors
// are posted (PostError), not raised.
Object* NewTextEffectForDoc(MName* kind, bool flag);
// The current document's "HangingPunctuation" settings, made with their
// defaults and stored on first use; without a document new default
// settings; null when no text subsystem is installed.
OPtr<Object> DocHangingPunctuation();

// --- Files

// Writes a line feed, the whole content of the file and another line feed
// to the target; the file's stream is closed and destroyed also on error,
// which is passed on.
void CopyStream(MFile* file, MStream* target);
// The first of base0 .. base99 in the directory that names no existing
// file, as a new file object; null when all hundred exist.
OPtr<MFile> UniqueNumberedFile(MDirectory* directory, std::string_view base);

}  // namespace iw
