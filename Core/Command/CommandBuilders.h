#pragma once
// The document editing command builders: plain functions that look at the
// selection (or at the objects handed to them), create one command of the
// fitting class, record the edit in it and give it to the document, which
// runs it and pushes it on its undo stack. A builder never changes the
// document itself; when it fails it releases what it made and passes the
// error on, leaving the document and the undo stack unchanged.
//
// This file holds the selection filters the builders share and the
// builders that only create and run one command.

#include <cstdint>

#include "Core/Object/Object.h"

namespace iw {

class Command;
class DocMan;
class Element;
class MList;
class MName;
struct TransformRecord;

// Runs the command through the document unless it would change nothing
// (Command::IsEmpty: an AssocCmd that recorded no pair, an arrangement
// that moves nothing...); the caller's reference is given up in every case.
void DoCommandUnlessEmpty(DocMan* document, Command* command);

// For a List: a new list of the members that are not locked (own flag or
// the parent's), null when none is left. For a single element: the element,
// or null when it is locked.
OPtr<Object> UnlockedElements(Object* x);
// Drops from the list every element that lies inside one of the list's
// clip groups (at any depth), so that it is not edited twice.
void DropClipContentsFromList(MList* list);
// The text blocks of the list, directly or inside plain groups (not clip
// groups, composite paths or link groups); with "SuperLocked" locked
// blocks are left out.
void CollectTextFormatters(Element* element, MList* target);
bool ListHasText(MList* list);
// The text selection of the first element when it is a text block with a
// text; false with start and length 0 otherwise.
bool FirstTextSelection(MList* list, int32_t* start, int32_t* length);

// The create-and-run builders.
void RunElementCommand(MName* name, DocMan* document, Element* element);
void RunArrangeCmd(DocMan* document, MName* name, int32_t kind);
void RunGroupOrUngroup(DocMan* document, MName* name, bool group);
void RunLockCmd(DocMan* document, MName* name, bool lock);
void RunCloneCmd(DocMan* document, MName* name);
void RunDuplicateCmd(DocMan* document, MName* name);
void RunReleaseClipCmd(DocMan* document, MName* name);
void UndoLastCommand(DocMan* document);
void RedoLastCommand(DocMan* document);
void SelectAll(DocMan* document, bool select);

// The transform a duplicate moves by: the document's remembered transform,
// else one grid step right and down with "RelativeGrid", else 10 points
// right and down.
TransformRecord DuplicateTransform(DocMan* document);

// The modal text window's own undo and redo (the text editing code
// installs them); the builders hand undo and redo to it while the
// document's "ModalTextDialog" holds a window.
struct ModalTextHooks {
    void (*undo)(Object* window) = nullptr;
    void (*redo)(Object* window) = nullptr;
};
void SetModalTextHooks(const ModalTextHooks& hooks);

}  // namespace iw
