#pragma once
// The fill and stroke of the selection set by the inspectors: while a
// graphic style is edited ("ModalStyle") the procedure only becomes the
// board value "FillProc" ("StrokeProc"); a modal text window takes it for
// its text; otherwise the selection gets it (attribute 809, 817) through one
// undoable command of the given name (at a text caret a basic one becomes
// the typing fill or stroke). Null removes the fill or stroke. Errors are
// raised as ExceptionRec; the document is then unchanged.

namespace iw {

class DocMan;
class MName;
class Object;

void ApplyFill(DocMan* document, MName* name, Object* fill);
void ApplyStroke(DocMan* document, MName* name, Object* stroke);

}  // namespace iw
