#include "Core/Mutant/CallbackFrame.h"

#include <cstdio>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Command/ElementCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Element.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/NewBlend.h"
#include "Core/Mutant/sdk/PexSdk.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace callbackframe_detail {

struct FrameRuntime : RuntimeState {
    CbkState state;
    // Handles in creation order, and by element.
    std::vector<ElemHandleRecord*> handles;
    std::map<const Object*, ElemHandleRecord*> byElement;
    std::unordered_set<const void*> known;
    int32_t fault = 0;
    ~FrameRuntime() override {
        for (ElemHandleRecord* h : handles) {
            ReleaseObj(h->element);
            delete h;
        }
    }
};
FrameRuntime& CbkFrameRuntime() {
    return Runtime::Get().State<FrameRuntime>();
}

void CbkClearTraversalState(CbkState& s) {
    s.traversalList.reset();
    s.walker.current = nullptr;
    s.walker.depth = 0;
    s.traversalIndex = 0;
}

}  // namespace callbackframe_detail

using namespace callbackframe_detail;

// An element of the document that its parent still holds: one the plug-in
// deleted during the call keeps its parent pointer but is no longer there.
bool CbkStillInDocument(Object* object) {
    auto* element = ObjectCast<Element>(object);
    if (!element)
        return true;
    Element* parent = element->GetParentElement();
    return parent && parent->IndexOfChild(element) >= 0;
}

bool CbkInDocumentTree(Object* object) {
    auto* element = ObjectCast<Element>(object);
    while (element) {
        Element* parent = element->GetParentElement();
        if (!parent || parent->IndexOfChild(element) < 0)
            return false;
        if (parent->IsKindOf(classid::kLayer))
            return true;
        element = parent;
    }
    return false;
}

CbkState& GetCbkState() {
    return CbkFrameRuntime().state;
}

void CbkDebugPrint(const char* format, ...) {
    if (!format)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ModletDebugText(text);
}

void SetCallbackFaultForTesting(int32_t code) {
    CbkFrameRuntime().fault = code;
}
void CbkMaybeFault() {
    if (int32_t code = CbkFrameRuntime().fault)
        Raise(code);
}

// --- Handles

ElemHandleRecord* GetElemHandle(Object* element, bool inDocument) {
    if (!element)
        return nullptr;
    FrameRuntime& f = CbkFrameRuntime();
    if (auto it = f.byElement.find(element); it != f.byElement.end())
        return it->second;
    auto* h = new ElemHandleRecord;
    h->element = RetainObj(element);
    h->inDocument = inDocument ? 1 : 0;
    h->documentOverride = f.state.docOverride ? 1 : 0;
    f.handles.push_back(h);
    f.byElement.emplace(element, h);
    f.known.insert(h);
    return h;
}

ElemHandleRecord* CbkFindHandle(const void* value) {
    FrameRuntime& f = CbkFrameRuntime();
    return f.known.count(value) ? static_cast<ElemHandleRecord*>(const_cast<void*>(value)) : nullptr;
}

size_t CbkHandleCount() {
    return CbkFrameRuntime().handles.size();
}

void CbkSweepHandles() {
    FrameRuntime& f = CbkFrameRuntime();
    std::vector<ElemHandleRecord*> kept;
    std::vector<Object*> released;
    for (ElemHandleRecord* h : f.handles) {
        if (h->documentOverride != 0) {
            kept.push_back(h);
            continue;
        }
        f.byElement.erase(h->element);
        f.known.erase(h);
        released.push_back(h->element);
        delete h;
    }
    f.handles = std::move(kept);
    for (Object* element : released)
        ReleaseObj(element);
}

Object* CbkResolveElem(ElemHandleRecord* handle, const char* name, int32_t mode, bool* inDocument) {
    CbkState& s = GetCbkState();
    if (!name)
        name = "";
    Object* element = nullptr;
    bool inDoc = true;
    if (handle == kCurrentElementHandle) {
        element = s.walker.depth > 0 ? s.walker.current : nullptr;
        if (!element) {
            CbkDebugPrint("%s: CURRENT_ELEMENT not valid (call IWIBeginTraversal first)\n", name);
            return nullptr;
        }
    } else {
        if (!handle) {
            CbkDebugPrint("%s: theElem is 0\n", name);
            return nullptr;
        }
        ElemHandleRecord* h = CbkFindHandle(handle);
        if (!h) {
            CbkDebugPrint("%s: invalid element.\n", name);
            return nullptr;
        }
        element = h->element;
        if (!element) {
            CbkDebugPrint("%s: theElem is 0\n", name);
            return nullptr;
        }
        inDoc = h->inDocument != 0;
    }
    if (!IsValidObject(element) || !(element->IsKindOf(classid::kElement) ||
                                     element->IsKindOf(classid::kTextFormatter) ||
                                     element->IsKindOf(classid::kTString))) {
        CbkDebugPrint("%s: invalid element.\n", name);
        return nullptr;
    }
    if (inDocument)
        *inDocument = inDoc;
    // A new element the plug-in inserted earlier in the call keeps its
    // handle's flag, but once in the document it is edited like any
    // document element: through the command.
    if (mode == kCbkWrite && (inDoc || CbkInDocumentTree(element))) {
        if (!CbkStillInDocument(element)) {
            CbkDebugPrint("%s: invalid element.\n", name);
            return nullptr;
        }
        if (!s.editCommand) {
            CbkDebugPrint("%s: elems in DB cannot be edited without calling IWIBeginCommand first\n", name);
            return nullptr;
        }
        return s.editCommand->GetCopy(element);
    }
    if (mode == kCbkWrite && !inDoc && !CbkStillInDocument(element) && ObjectCast<Element>(element) &&
        static_cast<Element*>(element)->GetParent() &&
        !(s.pendingInserts && s.pendingInserts->IndexOf(element) >= 0)) {
        // Taken out of the document by this call's commands: the undo
        // history owns it now.
        CbkDebugPrint("%s: invalid element.\n", name);
        return nullptr;
    }
    if (mode == kCbkStored)
        return element;
    Object* replacement = nullptr;
    if (s.editCommand && s.editCommand->Lookup(element, &replacement) && replacement)
        return replacement;
    return element;
}

MList* CbkCheckList(const void* value, const char* name) {
    const auto bits = reinterpret_cast<uintptr_t>(value) & ~uintptr_t(1);
    if (bits == 0)
        return nullptr;
    auto* object = reinterpret_cast<Object*>(bits);
    if (!IsValidObject(object) || !object->IsKindOf(classid::kMList)) {
        CbkDebugPrint("%s: invalid list.\n", name ? name : "");
        return nullptr;
    }
    return static_cast<MList*>(object);
}

// --- Documents

bool CbkInReader() {
    return bool(GetCbkState().reader);
}
bool CbkInWriter() {
    return bool(GetCbkState().writer);
}

DocMan* CbkResolveDocMan(Object* document) {
    const std::vector<DocMan*>& open = OpenDocuments();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it == document && document)
            return *it;
    return GetCurrentDocMan();
}

DocMan* CbkGetDocManPermissive(const char* name) {
    CbkState& s = GetCbkState();
    if (s.reader || s.writer) {
        if (name)
            CbkDebugPrint(s.reader ? "%s: cannot be called by a reader\n" : "%s: cannot be called by a writer\n", name);
        return GetCurrentDocMan();
    }
    if (MultiCmd* open = GetOpenPlugInCommand(); open && open->GetDocMan())
        return open->GetDocMan();
    return GetCurrentDocMan();
}

DocMan* CbkGetDocMan(const char* name) {
    CbkState& s = GetCbkState();
    const bool context = s.reader || s.writer;
    if (context && s.docOverride)
        return s.docOverride.get();
    if (s.permitDocAccess)
        return CbkGetDocManPermissive(name);
    if (context) {
        if (name)
            CbkDebugPrint(s.reader ? "%s: cannot be called by a reader\n" : "%s: cannot be called by a writer\n", name);
        return nullptr;
    }
    if (MultiCmd* open = GetOpenPlugInCommand(); open && open->GetDocMan())
        return open->GetDocMan();
    if (s.docOverride)
        return s.docOverride.get();
    return GetCurrentDocMan();
}

Block* CbkGetCurrentBlock() {
    CbkState& s = GetCbkState();
    if (s.docOverride)
        return s.docOverride->AccessBlock();
    // A reader or writer works in its document's block (tag 24385 of the
    // document header), the writer's first.
    for (Object* context : {s.writer.get(), s.reader.get()})
        if (context)
            if (auto* block = ObjectCast<Block>(GetTagObject(context, TagId(24385))))
                return block;
    DocMan* document = CbkGetDocMan(nullptr);
    return document ? document->AccessBlock() : nullptr;
}

List* CbkCurrentSelection() {
    CbkState& s = GetCbkState();
    if (s.selectionSetByPlugin)
        return ObjectCast<List>(s.pendingSelection.get());
    DocMan* document = CbkGetDocMan("CbkCurrentSelection");
    if (!document)
        document = CbkGetDocManPermissive("CbkCurrentSelection");
    return document ? document->GetSelection() : nullptr;
}

// --- Commands

void CbkReportError(int32_t code) {
    CbkState& s = GetCbkState();
    if (!s.errorReported && !s.reader)
        PostError(code, 0, nullptr);
    s.errorReported = true;
}

void CbkReleaseEditBatch() {
    CbkState& s = GetCbkState();
    s.pendingInserts.reset();
    s.pendingDeletes.reset();
    s.editCommand.reset();
}

void CbkStartEditBatch(DocMan* document) {
    CbkState& s = GetCbkState();
    try {
        s.pendingInserts = NewMList(classid::kElement);
        s.pendingDeletes = NewMList(classid::kElement);
        s.editCommand = AssocCmd::Create(document, GetCbkCommandState().commandName);
    } catch (const ExceptionRec&) {
        CbkReleaseEditBatch();
    }
}

void CbkFlushEdits() {
    CbkState& s = GetCbkState();
    OPtr<AssocCmd> edit = s.editCommand;
    OPtr<MList> inserts = s.pendingInserts;
    OPtr<MList> deletes = s.pendingDeletes;
    s.editCommand.reset();
    s.pendingInserts.reset();
    s.pendingDeletes.reset();
    if (!edit || !inserts || !deletes)
        return;
    try {
        edit->SplitClassChanges();
        DocMan* document = edit->GetDocMan();
        if (deletes->Count() > 0)
            DeleteElementsCmd(document, edit.get(), deletes.get());
        OPtr<Command> command;
        if (inserts->Count() > 0)
            command = ElementCmd::Create(document, GetCbkCommandState().commandName, nullptr, inserts.get(), edit.get());
        else
            command = edit.get();
        if (edit->Count() > 0 || inserts->Count() > 0)
            RequireOpenCommand(command.get());
    } catch (const ExceptionRec& e) {
        // The batch could not be committed: the error is shown at once.
        PostError(e.code(), 0, nullptr);
        s.errorReported = true;
    }
}

bool CbkRequireOpenCommand(Command* command) {
    MultiCmd* open = GetOpenPlugInCommand();
    if (!open) {
        CbkDebugPrint("Call IWIBeginCommand before modify operations.\n");
        return false;
    }
    CbkFlushEdits();
    CbkStartEditBatch(open->GetDocMan());
    return RequireOpenCommand(command);
}

bool CbkHasChanges() {
    CbkState& s = GetCbkState();
    if (GetCbkCommandState().docChanged)
        return true;
    return s.editCommand && s.pendingInserts && s.pendingDeletes &&
           (s.pendingDeletes->Count() > 0 || s.pendingInserts->Count() > 0 || s.editCommand->Count() > 0);
}

bool CbkIsTraversable(Element* element) {
    if (!element)
        return false;
    for (int32_t id : {classid::kFigure, classid::kGroup, classid::kImport, classid::kCompositePath,
                       classid::kBlendObject, classid::kNewBlend, classid::kSymbolInstance, classid::kTextColumn})
        if (element->IsKindOf(id))
            return true;
    return false;
}

bool CbkElemInDocContext(Element* element) {
    DocMan* document = CbkGetDocMan("IWIGetElemFirstChild");
    return !document || document->OwnsElement(element);
}

Element* CbkFindBlendPathOriginal(Element* path) {
    CbkState& s = GetCbkState();
    if (!path || !s.editCommand)
        return path;
    auto* blend = ObjectCast<NewBlend>(path->GetParentElement());
    if (!blend || !blend->IsOnPath())
        return path;
    Element* group = blend->GetParentElement();
    if (!group)
        return path;
    ElemTraversal walk(kTraverseMembers, kTraverseNoLimit);
    walk.Push(group);
    while (walk.depth > 0) {
        Element* e = walk.current;
        if (!e->TraverseStep(walk))
            continue;
        if (e == path)
            return e;
        Object* replacement = nullptr;
        if (s.editCommand->Lookup(e, &replacement) && replacement == path)
            return e;
    }
    return path;
}

void CbkInvalCurrentElement(bool whole) {
    CbkState& s = GetCbkState();
    DocMan* document = CbkGetDocMan("CbkInvalCurrentElement");
    ElemTraversal& w = s.walker;
    if (!document || w.depth <= 0 || !w.current)
        return;
    // A change inside a tile or a fill's contents shows wherever the
    // element holding it is drawn: that element's area is redrawn.
    auto showsElsewhere = [](Element* e) {
        Object* fill = e->GetAttr(PropKey(Key::kFill));
        return (fill && fill->IsKindOf(classid::kTileProc)) || HasTag(e, tag::kContents);
    };
    for (int16_t d = 1; d <= w.depth; ++d) {
        Element* e = d < w.depth ? w.saved[d].element : w.current;
        if (!e)
            continue;
        if (showsElsewhere(e) || (whole && d == w.depth)) {
            FixedRect box;
            e->GetBBox(1, &box);
            document->InvalidateRect(box);
            return;
        }
    }
}

int32_t CbkRecountTraversal(::IPexIwCallback* callback) {
    CbkState& s = GetCbkState();
    s.walker.flags |= 0x104;
    s.stepBudget = 320000;
    int32_t count = 0;
    if (callback) {
        do
            ++count;
        while (callback->vtbl->IWINextElem(callback) && count < 320000);
    }
    s.traversalIndex = 0;
    s.walker.depth = 0;
    s.walker.depthLimit = kTraverseMaxDepth;
    s.walker.current = nullptr;
    s.stepBudget = count;
    return count;
}

bool CbkGoesWithBatch(Element* element) {
    CbkState& s = GetCbkState();
    if (!s.pendingDeletes || s.pendingDeletes->Count() == 0)
        return false;
    for (Element* e = element; e; e = e->GetParentElement())
        if (s.pendingDeletes->IndexOf(e) >= 0)
            return true;
    return false;
}

int32_t CbkTransformElem(ElemHandleRecord* handle, const FixedMatrix& matrix, const char* name) {
    try {
        TransformRecord record;
        record.matrix = matrix;
        record.options = 13;
        bool inDocument = true;
        if (handle != kCurrentElementHandle) {
            ElemHandleRecord* h = CbkFindHandle(handle);
            inDocument = h && (h->inDocument != 0 || CbkInDocumentTree(h->element));
        }
        if (inDocument) {
            auto* element = ObjectCast<Element>(CbkResolveElem(handle, name, kCbkStored));
            if (!element || !CbkStillInDocument(element) || CbkGoesWithBatch(element))
                return 0;
            const bool collector = element->IsKindOf(classid::kCollector);
            if (collector)
                CbkRequireOpenCommand(nullptr);
            CbkState& s = GetCbkState();
            if (!s.editCommand)
                return 0;
            element->TransformCopy(s.editCommand.get(), record, kPartWhole, 0);
            if (collector)
                CbkRequireOpenCommand(nullptr);
            return 1;
        }
        auto* element = ObjectCast<Element>(CbkResolveElem(handle, name, kCbkWrite));
        if (!element)
            return 0;
        element->Transform(record, kPartWhole, 0);
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

void CbkKeepTillExit(Object* object) {
    if (!object)
        return;
    CbkState& s = GetCbkState();
    if (!s.keepAlive)
        s.keepAlive = NewMList(classid::kObject);
    s.keepAlive->Append(object);
}

bool CbkIsKept(const Object* object) {
    CbkState& s = GetCbkState();
    if (!object || !s.keepAlive)
        return false;
    for (int32_t i = 0; i < s.keepAlive->Count(); ++i)
        if (s.keepAlive->At(i) == object)
            return true;
    return false;
}

// --- Contexts

void CbkBeginReader(Object* reader) {
    CbkState& s = GetCbkState();
    s.permitDocAccess = false;
    if (s.reader)
        s.outerReader = s.reader;
    s.reader = reader;
}

void CbkEndReader() {
    CbkState& s = GetCbkState();
    s.reader.reset();
    if (s.outerReader) {
        s.reader = s.outerReader;
        s.outerReader.reset();
    } else {
        CbkEndPluginCall();
    }
    s.permitDocAccess = false;
}

void CbkBeginWriter(Object* writer) {
    CbkState& s = GetCbkState();
    s.permitDocAccess = false;
    CbkEndCallState();
    s.writer = writer;
}

void CbkEndWriter() {
    CbkState& s = GetCbkState();
    s.writer.reset();
    CbkEndPluginCall();
    s.permitDocAccess = false;
}

void CbkEndCallState() {
    CbkState& s = GetCbkState();
    if (MultiCmd* open = GetOpenPlugInCommand()) {
        if (DocMan* document = open->GetDocMan()) {
            document->SetBuildingMultiCmd(nullptr);
            document->SetValue("RedrawSelection", nullptr);
        }
        if (!s.aborted)
            ModletDebugText("IWIEndCommand() expected after IWIBeginCommand");
        SetOpenPlugInCommand(nullptr, nullptr);
    }
    s.aborted = false;
    s.pendingSelection.reset();
    s.selectionSetByPlugin = false;
    s.groupCollector.reset();
    s.writer.reset();
    CbkReleaseEditBatch();
    if (s.traversalList)
        CbkClearTraversalState(s);
}

void CbkEndPluginCall() {
    CbkState& s = GetCbkState();
    OPtr<MList> kept = std::move(s.keepAlive);
    kept.reset();
    CbkEndCallState();
    CbkResetPathBuilder();
    CbkSweepHandles();
    CbkSweepPHandles();
}

ElemHandleRecord* CbkRebindReplacement(ElemHandleRecord* handle, Element* replaced, Element* replacement,
                                       int32_t flag) {
    if (!replaced || !replacement || replaced == replacement)
        return handle;
    CbkState& s = GetCbkState();
    FrameRuntime& f = CbkFrameRuntime();
    if (replaced->GetClassId() == replacement->GetClassId()) {
        // One class: the element the plug-in holds takes the new content.
        replaced->Swap(*replacement);
        return handle;
    }
    if (s.editCommand) {
        Object* ref = replaced;
        if (s.editCommand->ReplaceCopy(&ref, replacement)) {
            replaced = static_cast<Element*>(ref);
        } else if ((flag == 0 || replaced->GetParent()) && CbkInDocumentTree(replaced)) {
            // Only a document element is recorded: an exchange of an element
            // outside the document would put the new one nowhere.
            s.editCommand->Associate(replaced, replacement);
        }
    }
    if (handle == kCurrentElementHandle) {
        auto it = f.byElement.find(replaced);
        handle = it != f.byElement.end() ? it->second : GetElemHandle(replacement, true);
        s.walker.current = replacement;
    }
    if (ElemHandleRecord* h = CbkFindHandle(handle); h && h->element != replacement) {
        if (auto it = f.byElement.find(replacement); it != f.byElement.end() && it->second != h) {
            // The new element had a handle of its own: that one names it too
            // no longer, so that one element keeps one handle.
            f.byElement.erase(it);
        }
        f.byElement.erase(h->element);
        Object* old = std::exchange(h->element, RetainObj(replacement));
        f.byElement[replacement] = h;
        ReleaseObj(old);
    }
    ElemTraversal& w = s.walker;
    if (w.current == replaced)
        w.current = replacement;
    for (int16_t d = 1; d < w.depth && d < kTraverseMaxDepth; ++d)
        if (w.saved[d].element == replaced)
            w.saved[d].element = replacement;
    if (s.keepAlive)
        s.keepAlive->ReplaceAll(replaced, replacement);
    return handle;
}

}  // namespace iw
