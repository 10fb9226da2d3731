#pragma once
// The builders that take elements, points or text out of the document and
// put copies on the clipboard: copy, cut, delete, clear, deleting the
// selected points of paths, replacing elements by others and splitting
// paths at their selected points.
//
// Copying is not an undoable edit: its CopyCmd is done at once and never
// pushed. Deletions are recorded in an AssocCmd (or an ExchangeCmd when
// elements are swapped for others) and run through the document, so that
// undo brings back the same objects where they were. A builder that fails
// leaves the document and the undo stack as they were.

#include "Core/Object/Object.h"

namespace iw {

class AssocCmd;
class DocMan;
class List;
class MList;
class MName;
class PasteBd;

// Copies the list (the selection when null) to the clipboard service (the
// application's board when null) in the formats (the document's
// "SelWriteTypes" when null). A text caret copies nothing; a text range is
// copied as a text block holding the range. Paths with selected segments
// give their selected segments as paths.
void CopySelection(DocMan* document, MName* name, PasteBd* service, MList* formats, MList* list);
// Copy, then delete the selection (a text range: one undoable text edit
// that removes it). The service is busy for the duration, also on failure.
void CutSelection(DocMan* document, MName* name, PasteBd* service);
void DeleteSelection(DocMan* document, MName* name);
// Deletes the element or list (the selection when null) with the text
// linked to them and the clip groups they empty.
void DeleteElements(DocMan* document, MName* name, Object* elements);
// Paths with selected points lose them (or fall apart into the subpaths
// that remain).
void DeleteSelectedPoints(DocMan* document, MName* name);
// Clear: selected points, else the print area while its tool is active,
// else the selection with partly selected paths losing only their selected
// points.
void ClearSelection(DocMan* document, MName* name);
// Replaces old (an element or list) by new (an element or list), at their
// places. Quietly nothing when the lists cannot be made.
void ReplaceElementsCmd(MName* name, DocMan* document, Object* oldElements, Object* newElements);
// Splits the selected paths at their selected points (envelopes are first
// released into paths). Error 0 (the quiet refusal) without an unlocked
// selected element.
void SplitSelectedPaths(DocMan* document, MName* name);

// The replacements recorded in the command, in order (a new list).
OPtr<List> CopiesFromAssoc(AssocCmd* command);
// The command's copies of the text containers among the elements made to
// stand alone: each holds only its own stretch of the text, without links,
// dependents or run-around (the copy a clipboard keeps).
void DetachTextCopies(AssocCmd* command, MList* elements);
// The selected segments of the list's paths (a clip group's clipping path
// stands for it) as new open paths, in order (a new list).
OPtr<List> SelectedSegmentsAsPaths(MList* list);
// Whether a path of the list (or the clipping path of a listed clip group)
// has selected segments.
bool AnyPartiallySelectedPath(MList* list);

}  // namespace iw
