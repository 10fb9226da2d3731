#pragma once
// The frame every document operation of the callback interfaces shares: the
// one process-wide state record (the open command's edit batch, pending
// selection, reader and writer contexts, document override, the element
// traversal), the element handles plug-ins hold, the document lookup with
// its reader and writer restriction, and the end of a plug-in call.
//
// The fields the command protocol reads (open command, its name, the
// changed flag) stay in Core/Db (CallbackCommand.h); the rest lives here
// behind GetCbkState. Everything runs on the main thread.
//
// A handle is a host record the plug-in hands back. Every handle is looked
// up in the handle registry before use: a value the registry does not know
// (kept past the end of its call, or made up) reports "<name>: invalid
// element." and yields null; it is never used as a pointer.

#include <cstdarg>
#include <cstdint>

#include "Core/Db/ElemTraversal.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Object.h"

struct IPexIwCallback;

namespace iw {

class AssocCmd;
class Block;
class Command;
class DocMan;
class Element;
class ExceptionRec;
class List;
class MList;

struct ElemHandleRecord {
    Object* element = nullptr;  // retained by the registry
    uint8_t inDocument = 0;
    int32_t documentOverride = 0;
};
// The handle value that names the traversal's current element.
inline ElemHandleRecord* const kCurrentElementHandle = reinterpret_cast<ElemHandleRecord*>(intptr_t(-1));

// Access modes of CbkResolveElem.
inline constexpr int32_t kCbkRead = 0;
inline constexpr int32_t kCbkWrite = 1;
inline constexpr int32_t kCbkStored = 2;

struct CbkState {
    OPtr<MList> pendingInserts;
    OPtr<MList> pendingDeletes;
    OPtr<AssocCmd> editCommand;
    OPtr<MList> pendingSelection;
    bool selectionSetByPlugin = false;
    bool aborted = false;
    OPtr<MList> groupCollector;
    OPtr<Object> reader;
    OPtr<Object> outerReader;
    OPtr<Object> writer;
    bool permitDocAccess = false;
    OPtr<DocMan> docOverride;
    OPtr<MList> traversalList;
    int16_t traversalIndex = 0;
    ElemTraversal walker{0xC0, kTraverseMaxDepth};
    int32_t stepBudget = 0;
    bool errorReported = false;
    bool unfilteredTraversal = false;
    bool colorQuestionAsked = false;
    // Objects kept alive until the plug-in call ends.
    OPtr<MList> keepAlive;
};
CbkState& GetCbkState();

// Messages for plug-in authors, formatted into 1024 bytes and handed to the
// host's debug sink.
void CbkDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Handles
ElemHandleRecord* GetElemHandle(Object* element, bool inDocument);
// The record when the registry knows the value (CURRENT_ELEMENT excluded).
ElemHandleRecord* CbkFindHandle(const void* value);
size_t CbkHandleCount();
// Frees every handle made while no document override was set, releasing
// its element.
void CbkSweepHandles();

Object* CbkResolveElem(ElemHandleRecord* handle, const char* name, int32_t mode, bool* inDocument = nullptr);
// The element list a plug-in passed: 0 and 1 are no list (no message); bit 0
// is ignored; anything else must be a live MList ("<name>: invalid list.").
MList* CbkCheckList(const void* value, const char* name);
// Whether an element is still held by its parent (true for objects that are
// not elements). A document element the plug-in deleted during the call
// cannot be edited or transformed any more.
bool CbkStillInDocument(Object* object);
// Whether the element lies in a layer's tree (every ancestor holds it).
bool CbkInDocumentTree(Object* object);

// --- Documents
DocMan* CbkResolveDocMan(Object* document);
DocMan* CbkGetDocMan(const char* name);
DocMan* CbkGetDocManPermissive(const char* name);
Block* CbkGetCurrentBlock();
List* CbkCurrentSelection();
bool CbkInReader();
bool CbkInWriter();

// --- Commands
// Reports the error once per command (posted for the user unless an error
// was reported already or a reader runs) and marks the command failed.
void CbkReportError(int32_t code);
// Commits the edit batch: pending deletions recorded into the edit command,
// pending insertions wrapped with it in one element command, run inside the
// open command.
void CbkFlushEdits();
// Starts a fresh edit batch for the open command's document.
void CbkStartEditBatch(DocMan* document);
void CbkReleaseEditBatch();
// Without an open command: reports and answers false. Otherwise commits the
// batch, starts a new one and runs the command (when given) inside the open
// command.
bool CbkRequireOpenCommand(Command* command);
bool CbkHasChanges();
bool CbkIsTraversable(Element* element);
// Whether the callback document's context owns the element (true without a
// callback document). Asks for the document under "IWIGetElemFirstChild",
// so a reader or writer gets that operation's message.
bool CbkElemInDocContext(Element* element);
// For the editable copy of a path inside a blend placed on a path: the
// document path whose copy it is (the path itself, or the member of the
// blend's parent whose recorded replacement it is); otherwise the path.
Element* CbkFindBlendPathOriginal(Element* path);
// Adds to the document's dirty area the box of the first element, from the
// traversal's top-level element down to the current one, whose change
// shows elsewhere (a tiled fill or contents), or of the current element
// itself when whole is set.
void CbkInvalCurrentElement(bool whole);
// Whether the element, or a container it lies in, is to be deleted when the
// edit batch is committed (deleted as the traversal's current element): it
// is neither moved nor transformed meanwhile.
bool CbkGoesWithBatch(Element* element);
int32_t CbkTransformElem(ElemHandleRecord* handle, const FixedMatrix& matrix, const char* name);
void CbkKeepTillExit(Object* object);
// Makes a new element take the place of one the plug-in holds a handle to
// (a conversion, a replacement of contents): objects of one class exchange
// their contents; otherwise the edit command's recorded replacement is
// re-pointed to the new element (or, for a document element without one
// and flag 0, the pair is recorded), the handle (CURRENT_ELEMENT: the one
// registered for the replaced element) names the new element, and the
// traversal and the keep-alive list follow. Answers the handle.
ElemHandleRecord* CbkRebindReplacement(ElemHandleRecord* handle, Element* replaced, Element* replacement, int32_t flag);
// The path builder's reset at the end of a plug-in call (CallbackPaths.cpp).
void CbkResetPathBuilder();
// Whether the object is kept until the end of this plug-in call (made for
// the plug-in during the call).
bool CbkIsKept(const Object* object);

// Counts the steps of the traversal again through the callback's own
// IWINextElem (walking tile and clip-group contents too), rewinds the walker
// and makes the count the step budget; answers the count.
int32_t CbkRecountTraversal(::IPexIwCallback* callback);

// --- Contexts
void CbkBeginReader(Object* reader);
void CbkEndReader();
void CbkBeginWriter(Object* writer);
void CbkEndWriter();

// The end-of-call reset: an open command is dropped unrecorded ("IWIEndCommand()
// expected after IWIBeginCommand" unless it was just aborted), the pending
// selection, name, group collector and writer go, the edit batch is
// released, and the traversal ends.
void CbkEndCallState();
// The end of a plug-in call: the keep-alive list released, CbkEndCallState,
// then the handle sweep and the PHandle sweep.
void CbkEndPluginCall();
// Frees every PHandle made for the plug-in during the call
// (CallbackPHandles.cpp); afterwards none of their values is known.
void CbkSweepPHandles();
size_t CbkPHandleCount();

// Fault injection: every document operation raises the code inside (0:
// off).
void SetCallbackFaultForTesting(int32_t code);
void CbkMaybeFault();

// Runs an operation of a callback table: an ExceptionRec, or running out of
// memory, inside it is reported (once per command) and gives the failure
// value.
template <class R, class F>
R CbkGuarded(R failure, F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (const ExceptionRec& e) {
        CbkReportError(e.code());
    } catch (...) {
        CbkReportError(-108);
    }
    return failure;
}

}  // namespace iw
