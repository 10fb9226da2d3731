// The editing document of a symbol.
#include <utility>

#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/CopyElementsCmd.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"

namespace iw {

namespace symbol_doc_detail {

// The name of a symbol commit: item 107 of string list 20100.
constexpr int32_t kCommitName = 107;
// The error of a command that leaves the symbol inside itself.
constexpr int32_t kSelfReferenceError = 70;
constexpr int32_t kSelfReferenceContext = 99;
// The content bounds: the contents' box grown on each side by this part
// (of 65536) of its width and height.
constexpr int64_t kContentMargin = 8519;
// The auto-update switch is shared by the symbol documents of one main
// document: it lives on the main document's board.
constexpr const char* kAutoUpdateKey = "SymbolAutoUpdate";
// The drawing area of a symbol document: 16128 points on every side.
constexpr Fixed kDrawingReach = 16128 * kFixedOne;

struct Services : RuntimeState {
    SymbolContentsUpdater updater = nullptr;
    SymbolWindowMaker windowMaker = nullptr;
};
Services& TheServices() {
    return Runtime::Get().State<Services>();
}

bool InstanceUsesSymbol(SymbolInstance* instance, SymbolClass* symbol) {
    SymbolClass* own = instance->GetSymbol();
    return own == symbol || (own && SymbolInstance::ContainsSymbolNamed(own, symbol->GetName()));
}

bool StrokeUsesSymbol(Element* element, SymbolClass* symbol) {
    auto* stroke = ObjectCast<BrushStroke>(GetTagObject(element, tag::kStroke));
    Object* brush = stroke ? stroke->GetBrush() : nullptr;
    const BrushListHooks& hooks = GetBrushListHooks();
    return brush && hooks.usesSymbolNamed && hooks.usesSymbolNamed(brush, symbol->GetName());
}

// The main document's views draw everything again after a commit: its
// instances may stand anywhere, and their old areas are not known to the
// views of the main document, which are not the active ones.
void RedrawMainDocument(DocMan* main) {
    FixedRect all{};
    main->GetBounds(&all);
    main->InvalidateRect(all);
    main->UpdateViewFlags(false);
}

}  // namespace symbol_doc_detail

void SetSymbolContentsUpdater(SymbolContentsUpdater updater) {
    symbol_doc_detail::TheServices().updater = updater;
}

void SetSymbolWindowMaker(SymbolWindowMaker maker) {
    symbol_doc_detail::TheServices().windowMaker = maker;
}

SymbolDocMan::SymbolDocMan(DocMan* main, Object* symbol) : BaseDocMan(main, symbol) {}

SymbolDocMan::~SymbolDocMan() {
    Listen(false);
}

SymbolDocMan* SymbolDocMan::Create(DocMan* main, Object* symbol) {
    return new SymbolDocMan(main, symbol);
}

SymbolDocMan* NewSymbolDocMan(DocMan* main, SymbolClass* symbol) {
    if (!main || !symbol)
        return nullptr;
    OPtr<SymbolDocMan> document(SymbolDocMan::Create(main, symbol));
    try {
        document->Setup();
    } catch (...) {
        document->Close();
        throw;
    }
    symbol->SetEditDocMan(document.get());
    return document.get();
}

SymbolClass* SymbolDocMan::GetSymbol() const {
    return ObjectCast<SymbolClass>(GetEditedObject());
}

void SymbolDocMan::Visit(DocumentContextCallback* visitor, void* argument) {
    if (visitor)
        visitor->VisitSymbolDocument(this, argument);
}

void SymbolDocMan::GetContentBounds(FixedRect* out) {
    *out = FixedRect{};
    SymbolClass* symbol = GetSymbol();
    Element* contents = symbol ? symbol->GetContents() : nullptr;
    if (!contents) {
        if (Block* block = AccessBlock())
            block->GetElementBounds(true, false, false, out, nullptr);
        return;
    }
    FixedRect box{};
    contents->GetBBox(1, &box);
    const int64_t dx = (int64_t{box.x1} - box.x0) * symbol_doc_detail::kContentMargin / 65536;
    const int64_t dy = (int64_t{box.y1} - box.y0) * symbol_doc_detail::kContentMargin / 65536;
    *out = FixedRect{static_cast<Fixed>(box.x0 - dx), static_cast<Fixed>(box.y0 - dy),
                     static_cast<Fixed>(box.x1 + dx), static_cast<Fixed>(box.y1 + dy)};
}

void SymbolDocMan::Setup() {
    // The document shares its main document's file binding (and so its
    // header): its windows are titled with the main file's name, and what
    // they broadcast as "Document" is the main document's binding.
    SetValue("Document", GetMainDocMan()->GetBinding());
    // One view list for the family: the idle pass of the active (symbol)
    // window draws what a commit changed in the main document's views too.
    SetValue("DocViewList", GetMainDocMan()->GetValue("DocViewList"));
    // The artwork lies around the origin of symbol space: the drawing area
    // reaches as far on every side.
    constexpr Fixed kReach = symbol_doc_detail::kDrawingReach;
    SetBounds(FixedRect{-kReach, -kReach, kReach, kReach});
    BuildLayer();
    LoadContents();
    ContentsChanged(false);
    Listen(true);
}

void SymbolDocMan::BuildLayer() {
    Layer* layer = GetDefaultLayer();
    if (!layer)
        Raise(err::kBadData);
    // The layer keeps its identity (the board and the views know it); its
    // members go and it takes the symbol's name.
    while (layer->GetCount() > 0)
        RemoveElement(layer->GetElem(static_cast<int16_t>(layer->GetCount() - 1)), false, true);
    SymbolClass* symbol = GetSymbol();
    if (Object* name = symbol ? symbol->GetName() : nullptr) {
        TagValue value;
        value.SetObject(name);
        layer->PutTag(tag::kName, &value);
    }
}

void SymbolDocMan::LoadContents() {
    SymbolClass* symbol = GetSymbol();
    Element* contents = symbol ? symbol->GetContents() : nullptr;
    Layer* layer = GetDefaultLayer();
    if (!contents || !layer)
        return;
    CurrentDocContextScope scope(this);
    auto copyIn = [&](Element* element) {
        OPtr<MList> copies(CopyElementsCmd(element, this, nullptr, this));
        for (int32_t i = 0; copies && i < copies->Count(); ++i)
            if (auto* copy = ObjectCast<Element>(copies->At(i))) {
                copy->SetParent(nullptr);
                InsertElement(copy, layer, 0x7FFF, false, false, true, false);
            }
    };
    if (contents->IsKindOf(classid::kGroup) && !contents->IsKindOf(classid::kClipGroup)) {
        auto* group = static_cast<Group*>(contents);
        for (int16_t i = 0; i < group->GetCount(); ++i)
            copyIn(group->GetElem(i));
    } else {
        copyIn(contents);
    }
}

void SymbolDocMan::CollectElements(MList* out) {
    MList* layers = GetLayers();
    for (int32_t i = 0; out && layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            for (int16_t k = 0; k < layer->GetCount(); ++k)
                out->Append(layer->GetElem(k));
}

void SymbolDocMan::Commit(bool force) {
    using namespace symbol_doc_detail;
    CommandStack* own = GetCommandStack();
    DocMan* main = GetMainDocMan();
    SymbolClass* symbol = GetSymbol();
    if (!own || own == main->GetCommandStack() || !symbol || IsClosed())
        return;
    if (!own->IsModified() && !force)
        return;
    MName* name = CommandName(kCommitName);
    CurrentDocContextScope scope(main);
    const bool wasBusy = std::exchange(busy_, true);
    try {
        // Commits made while the symbol is being edited replace each other:
        // the last one is taken back while it is still the main document's
        // last command.
        CommandStack* mainStack = main->GetCommandStack();
        if (lastCommit_ && mainStack && mainStack->Top() == lastCommit_)
            main->UndoCommand();
        lastCommit_ = nullptr;
        if (!own->IsPristine() && TheServices().updater) {
            OPtr<MList> elements(NewMList(classid::kElement));
            CollectElements(elements.get());
            // The copies are made for the main document, where the symbol
            // lives: this document's elements go when it closes.
            OPtr<Command> command = TheServices().updater(main, symbol, elements.get(), main);
            if (command) {
                main->DoCommand(command.get());
                RedrawMainDocument(main);
                lastCommit_ = mainStack ? mainStack->Top() : nullptr;
            }
        }
        own->GetCounter().Reset();
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, name);
    }
    busy_ = wasBusy;
}

void SymbolDocMan::ResetUndo() {
    OPtr<CommandStack> stack(CommandStack::Create(UndoCountDepth()));
    SetOwnCommandStack(stack.get());
    PublishUndoState();
}

void SymbolDocMan::ContentsChanged(bool reload) {
    if (updating_) {
        pending_ = true;
        return;
    }
    if (busy_)
        return;
    if (reload) {
        BuildLayer();
        LoadContents();
    }
    if (BlackBoard* board = GetBoard())
        if (board->DeclaringBoard(MNameIntern("LayerList")))
            SetValue("LayerList", GetLayers());
    ResetUndo();
    SetSelection(nullptr, true);
    UpdateAfterChange(true, true);
}

bool SymbolDocMan::ContainsSelfReference() {
    using namespace symbol_doc_detail;
    SymbolClass* symbol = GetSymbol();
    MList* layers = GetLayers();
    for (int32_t i = 0; symbol && layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        if (!layer)
            continue;
        ElemTraversal t(6, kTraverseNoLimit);
        t.Push(layer);
        while (t.depth > 0) {
            if (!t.current->TraverseStep(t))
                continue;
            if (auto* instance = ObjectCast<SymbolInstance>(t.current); instance && InstanceUsesSymbol(instance, symbol))
                return true;
            if (StrokeUsesSymbol(t.current, symbol))
                return true;
        }
    }
    return false;
}

void SymbolDocMan::ReplaceSelfBrushes(Element* element) {
    using namespace symbol_doc_detail;
    SymbolClass* symbol = GetSymbol();
    Block* block = AccessBlock();
    if (!element || !symbol || !block)
        return;
    ElemTraversal t(6, kTraverseNoLimit);
    t.Push(element);
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t) || !StrokeUsesSymbol(t.current, symbol))
            continue;
        OPtr<Object> stroke(MakeBasicLine(block->GetBlack(), kFixedOne));
        PutTagObject(t.current, tag::kStroke, stroke.get());
        ClearBrushCache(t.current);
    }
}

void SymbolDocMan::RunCommand(Command* command, int32_t mode) {
    using namespace symbol_doc_detail;
    DocMan::RunCommand(command, mode);
    if (mode == kRunDo) {
        MList* layers = GetLayers();
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            ReplaceSelfBrushes(ObjectCast<Element>(layers->At(i)));
        if (ContainsSelfReference()) {
            // A symbol never holds itself: the command is taken back before
            // anyone sees it.
            DocMan::UndoCommand();
            if (CommandStack* stack = GetCommandStack())
                stack->ClearNextRedo();
            PublishUndoState();
            PostError(kSelfReferenceError, kSelfReferenceContext, nullptr);
            return;
        }
        if (GetAutoUpdate())
            Commit(true);
    }
}

Command* SymbolDocMan::UndoCommand() {
    Command* command = DocMan::UndoCommand();
    if (command && GetAutoUpdate())
        Commit(true);
    return command;
}

Command* SymbolDocMan::RedoCommand() {
    Command* command = DocMan::RedoCommand();
    if (command && GetAutoUpdate())
        Commit(true);
    return command;
}

bool SymbolDocMan::GetAutoUpdate() {
    DocMan* main = GetMainDocMan();
    autoUpdate_ = MStringIsYes(ObjectCast<MString>(main->GetValue(symbol_doc_detail::kAutoUpdateKey)));
    return autoUpdate_;
}

void SymbolDocMan::SetAutoUpdate(bool on) {
    if (on)
        Commit(false);
    GetMainDocMan()->SetValue(symbol_doc_detail::kAutoUpdateKey, MStringFromBool(on));
    autoUpdate_ = on;
}

void SymbolDocMan::BroadcastToOthers(bool begin, Command*) {
    updating_ = begin;
    if (!begin && pending_) {
        pending_ = false;
        PublishUndoState();
        UpdateAfterChange(true, true);
    }
}

void SymbolDocMan::Listen(bool on) {
    SymbolClass* symbol = GetSymbol();
    if (!symbol || on == listening_)
        return;
    listening_ = on;
    if (on)
        symbol->AddListener(this);
    else
        symbol->RemoveListener(this);
}

Object* SymbolDocMan::OpenEditWindow() {
    if (SymbolWindowMaker maker = symbol_doc_detail::TheServices().windowMaker)
        return maker(this);
    return BaseDocMan::OpenEditWindow();
}

void SymbolDocMan::ZoomToContents() {
    auto* window = dynamic_cast<VeltoManager*>(GetEditWindow());
    auto* view = window ? dynamic_cast<DocumentView*>(window->GetValue(MNameIntern("GrafView"))) : nullptr;
    if (!view)
        return;
    FixedRect bounds{};
    GetContentBounds(&bounds);
    const FixedPoint centre{static_cast<Fixed>((int64_t{bounds.x0} + bounds.x1) / 2),
                            static_cast<Fixed>((int64_t{bounds.y0} + bounds.y1) / 2)};
    // Actual size at the artwork's centre.
    view->ZoomTo(false, bounds, centre, 0);
}

void SymbolDocMan::CommitAndClose() {
    ResetUndo();
    CloseEditWindow();
}

void SymbolDocMan::Close() {
    if (IsClosed())
        return;
    OPtr<DocMan> hold(this);
    Commit(false);
    Listen(false);
    SymbolClass* symbol = GetSymbol();
    BaseDocMan::Close();
    SetOwnCommandStack(nullptr);
    if (symbol && symbol->CurrentEditDocMan() == this)
        symbol->SetEditDocMan(nullptr);
    GetMainDocMan()->RemoveSubDocument(this);
}

void SymbolDocMan::SymbolChanged(Object* symbol) {
    if (symbol == GetEditedObject())
        pending_ = true;
}

void SymbolDocMan::SymbolRenamed(Object* item) {
    if (item != GetEditedObject())
        return;
    EditedObjectRenamed();
    if (Layer* layer = GetDefaultLayer()) {
        TagValue value;
        value.SetObject(GetSymbol()->GetName());
        layer->PutTag(tag::kName, &value);
        SetValue("LayerList", GetLayers());
    }
}

void SymbolDocMan::SymbolDidChange(Object* symbol) {
    if (symbol == GetEditedObject())
        ContentsChanged(true);
}

}  // namespace iw
