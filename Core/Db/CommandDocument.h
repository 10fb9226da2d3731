#pragma once
// The document services that the commands call, gathered in one place. Each
// function calls the document manager operation of the same name
// (DocSwapValues calls DocMan::SwapValues ...): the selection, the transform
// memory and the MultiCmd being built live in the document manager.
//
// The functions stay because commands also run on loose elements without a
// document: every function accepts a null document and then does nothing
// (reads answer empty values), or acts on the elements alone.

#include <cstdint>

#include "Core/Props/ElementTypes.h"

namespace iw {

class Command;
class DocMan;
class Element;
class List;
class MQuickDict;
class MultiCmd;
class Object;

// For each (key, value) of values, sets the board key of the document to the
// value and collects the value the key held just before; the dictionary of
// previous values (retained for the caller), or null when values is null or
// empty.
MQuickDict* DocSwapValues(DocMan* document, MQuickDict* values);

// Tells every other document of the document's family that a global change
// begins (beginning true) or ended (`DocMan::BroadcastToOthers`; a symbol's
// editing document answers for its family). A test may watch the calls
// through its own hook.
void DocBroadcastToOthers(DocMan* document, bool beginning, Command* command);
using BroadcastHook = void (*)(DocMan* document, bool beginning, Command* command);
void SetBroadcastToOthersHookForTesting(BroadcastHook hook);

// The transform memory: the accumulated and the last transformation and the
// flag that makes successive transforms accumulate. A document starts with
// both records the identity (kind 0) and the flag clear.
bool DocGetTransformMemory(DocMan* document, TransformRecord* accumulated, TransformRecord* last);
void DocSetTransformMemory(DocMan* document, const TransformRecord& accumulated, const TransformRecord& last);
void DocSetAccumulateTransform(DocMan* document, bool on);
// With reset both records become the identity with kind word 8; otherwise
// the matrix becomes the last transform and, when accumulating, is
// concatenated onto the accumulated one, else replaces it.
void DocRecordTransform(DocMan* document, const FixedMatrix& matrix, bool reset);

// The selection snapshot list (never null for a document; null without one).
List* DocGetSelection(DocMan* document);
// Makes the element, or the list's elements, the selection (none empties
// it); with reset the transform memory is reset first.
void DocSetSelection(DocMan* document, Object* elementOrList, bool reset);
// Ors change bits that make the selection be recomputed; the bits so far.
void DocMarkSelectionStale(DocMan* document, int32_t bits);
int32_t DocSelectionStaleBits(DocMan* document);
// Rebuilds the selection list: elements no longer in a document are dropped.
void DocRebuildSelection(DocMan* document);

// Exchanges the contents of target and replacement in place; the target
// object stays in the tree with the replacement's contents. full, level and
// changeBits tell how much refreshing the exchange asks for.
void DocExchangeElement(DocMan* document, Object* target, Object* replacement, bool full, int32_t level,
                        int32_t changeBits);
// An object that is not an element (a text container's styled text) and
// was exchanged in place: the hook tells the object's dependents (the
// containers showing it, the editing state) that its contents changed, with
// the exchange's change bits. The text layer installs it at start-up.
using ExchangedInPlaceHook = void (*)(DocMan* document, Object* target, int32_t changeBits);
void SetExchangedInPlaceHook(ExchangedInPlaceHook hook);
ExchangedInPlaceHook GetExchangedInPlaceHook();
// Inserts the element into parent at index (0x7FFF appends); without a
// document the element goes straight into the parent.
void DocInsertElement(DocMan* document, Element* element, Element* parent, int16_t index);
// Takes the element out of its parent; its former index.
int16_t DocRemoveElement(DocMan* document, Element* element);

// The MultiCmd being built (not retained); elements reported changed while
// no single command runs are added to its affected list (DocNoteAffected).
void DocSetBuildingMultiCmd(DocMan* document, MultiCmd* command);
MultiCmd* DocGetBuildingMultiCmd(DocMan* document);
// While a command runs, the element goes to the document's touched list;
// otherwise, while a MultiCmd is being built, to its affected list.
void DocNoteAffected(DocMan* document, Element* element, bool add);
// Whether a command of the document is running (set by the run protocol).
void DocSetCommandRunning(DocMan* document, bool on);
bool DocIsCommandRunning(DocMan* document);

// Board keys of the document (null for a key never set).
Object* DocGetValue(DocMan* document, const char* key);
void DocSetValue(DocMan* document, const char* key, Object* value);
// Sets a board key with its side effects ("CurrentLayer").
void DocSetCurrent(DocMan* document, const char* key, Object* value);

}  // namespace iw
