/*
 * Runs a master page as a document of its own that shares the main document's block, layers and
 * views. Its artwork on a layer is held by a symbol class, found in a dictionary on that layer
 * under this document as the key, and pages show it through layer instances of that symbol. Item
 * notifications keep the symbol's contents in step with the layer, then invalidate the pages using
 * it. Copies are made with their symbols parked, off the layers, until they are unparked.
 * EnsureInitialised must have run with a main document set before editing updates reach the pages.
 */
#include "Core/Db/MasterPageDocMan.h"

#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Symbols.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"

namespace iw {

// The page goes into this document's own page list, so views of the master page find one page
// there and not the main document's pages.
MasterPageDocMan::MasterPageDocMan(DocMan* main, Object* masterPage, Object* page)
    : BaseDocMan(main, masterPage), page_(page) {
    SetMasterPageDocument(true);
    if (page)
        if (MList* pages = GetPageList())
            pages->Append(page);
}

IW_REGISTER_CLASS(MasterPageDocMan);

MasterPageDocMan::~MasterPageDocMan() {
    // The current context is a global pointer, which would dangle if it still named this document
    // after its destruction.
    if (GetCurrentDocContext() == this)
        SetCurrentDocContext(nullptr);
}

MasterPageDocMan* MasterPageDocMan::Create(DocMan* main, Object* masterPage, Object* page) {
    return new MasterPageDocMan(main, masterPage, page);
}

void MasterPageDocMan::Visit(DocumentContextCallback* visitor, void* argument) {
    if (visitor)
        visitor->VisitMasterPageDocument(this, argument);
}

void MasterPageDocMan::GetContentBounds(FixedRect* out) {
    *out = FixedRect{};
    if (page_)
        *out = PageGetRect(page_.get());
}

void MasterPageDocMan::FileFields(NoteableStream& stream) {
    BaseDocMan::FileFields(stream);
    // The page is the one field added to the base document's. The artwork is not written here,
    // since it hangs on the main document's layers.
    stream.ObjectRefOf(page_);
}

// Looks up this document's symbol on a layer and, when create is set, makes the missing
// dictionary, contents and symbol. Both outputs are cleared first, so they are defined on every
// early return, and a null layer answers null. created turns true only when this call made the
// symbol, which ItemAdded uses to decide whether the pages need new instances.
SymbolClass* MasterPageDocMan::GetLayerSymbol(Element* layer, bool create, MasterPageLayerElement** layerElement,
                                              bool* created) {
    if (layerElement)
        *layerElement = nullptr;
    if (created)
        *created = false;
    if (!layer)
        return nullptr;
    MName* key = PropKey(Key::kLayerSymbolClassDict);
    auto* dict = ObjectCast<MQuickDict>(layer->GetAttr(key));
    SymbolClass* symbol = dict ? ObjectCast<SymbolClass>(dict->Lookup(this)) : nullptr;
    if (!symbol && create) {
        if (!dict) {
            OPtr<MQuickDict> made(NewMQuickDict(true));
            // The code goes on using dict after made has let go of it, so the layer's attribute is
            // what keeps the dictionary alive.
            layer->SetAttr(key, made.get());
            dict = made.get();
        }
        OPtr<MasterPageLayerElement> contents(NewMasterPageLayerElement());
        OPtr<SymbolClass> made(NewSymbolClass(GetTagObject(layer, tag::kName), contents.get()));
        dict->Set(this, made.get());
        symbol = made.get();
        if (created)
            *created = true;
    }
    if (layerElement && symbol)
        *layerElement = ObjectCast<MasterPageLayerElement>(symbol->GetContents());
    return symbol;
}

// Makes new instances for a page, one for each layer that has a symbol of this document, and
// appends them to out in layer order. They get the layer as parent but are not inserted into it
// here; that is left to the caller.
void MasterPageDocMan::BuildLayerInstances(Object* page, MList* out) {
    DocMan* main = GetMainDocMan();
    MList* layers = main ? main->GetLayers() : nullptr;
    if (!page || !out || !layers)
        return;
    FixedMatrix move;
    // The master page's own page lies at the origin, so the page's position is the whole move:
    // artwork at x 10 shows at x 110 on a page whose x is 100.
    MtxSetTranslate(move, GetTagFixed(page, tag::kPageX), GetTagFixed(page, tag::kPageY));
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        SymbolClass* symbol = GetLayerSymbol(layer, false);
        if (!symbol)
            continue;
        OPtr<MasterPageLayerInstance> instance(NewMasterPageLayerInstance(symbol, move, page));
        instance->SetParent(layer);
        out->Append(instance.get());
    }
}

// The counterpart of BuildLayerInstances: it finds the instances a page already has by going
// through each symbol's users and comparing their page. Nothing is created, and null arguments
// leave out unchanged.
void MasterPageDocMan::CollectLayerInstances(Object* page, MList* out) {
    DocMan* main = GetMainDocMan();
    MList* layers = main ? main->GetLayers() : nullptr;
    for (int32_t i = 0; page && out && layers && i < layers->Count(); ++i) {
        SymbolClass* symbol = GetLayerSymbol(ObjectCast<Layer>(layers->At(i)), false);
        MList* instances = symbol ? symbol->GetInstances() : nullptr;
        for (int32_t k = 0; instances && k < instances->Count(); ++k)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(instances->At(k));
                instance && instance->GetPage() == page)
                out->Append(instance);
    }
}


// --- Editing document

namespace masterpagedocman_detail {

// The page attributes a master page's page takes from the page it is made
// from, reset: it sits at the origin with its print area and ruler origin
// there too.
constexpr TagId kResetToOrigin[] = {tag::kPageX,         tag::kPageY,         tag::kPagePrintX,  tag::kPagePrintY,
                                    tag::kPagePlacementX, tag::kPagePlacementY, tag::kPagePlacedX, tag::kPagePlacedY};

// Every element of the tree belongs to the context.
void OwnTree(Element* element, DocumentContext* context) {
    // The walk keeps its own stack, and depth falls to zero when the tree is done. An element is
    // given the context on a step that answers true, so nested members are reached as well as the
    // root.
    ElemTraversal walk(kTraverseMembers | kTraverseContents);
    walk.Push(element);
    while (walk.depth > 0)
        if (walk.current->TraverseStep(walk))
            walk.current->SetDocContext(context);
}

// The layer of the document named like the source layer (tag 801); the
// document's default layer when it has none of that name. Never the pages
// or guides layer.
Layer* LayerNamedLike(DocMan* document, Layer* source, const std::vector<Layer*>& newLayers) {
    MList* layers = document->GetLayers();
    const std::string name = ObjectNameText(source->GetName());
    // The document's own layers are searched before newLayers, so an existing layer wins over a
    // new one of the same name. An empty name matches nothing and goes straight to the default
    // layer.
    for (int32_t i = 0; !name.empty() && layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i));
            layer && !layer->IsPagesLayer() && !layer->IsGuidesLayer() && ObjectNameText(layer->GetName()) == name)
            return layer;
    for (Layer* layer : newLayers)
        if (!name.empty() && layer && ObjectNameText(layer->GetName()) == name)
            return layer;
    return document->GetDefaultLayer();
}

// Nested symbols are not carried into the target's library while the
// artwork is duplicated: the copy names the Instantiate copies instead.
class NoNestedSymbols {
public:
    // Remembers the earlier setting and puts it back on leaving the scope, also when a duplication
    // throws, so scopes can be nested.
    NoNestedSymbols() : was_(DuplicateNestedSymbols()) { SetDuplicateNestedSymbols(false); }
    ~NoNestedSymbols() { SetDuplicateNestedSymbols(was_); }
    NoNestedSymbols(const NoNestedSymbols&) = delete;
    NoNestedSymbols& operator=(const NoNestedSymbols&) = delete;

private:
    bool was_;
};

}  // namespace masterpagedocman_detail

// Takes this document's symbols off the layers and keeps them in parked_. While parked,
// GetLayerSymbol finds nothing for this document, so its artwork is out of the layers' reach.
void MasterPageDocMan::ParkLayerSymbols() {
    MList* layers = GetLayers();
    MName* key = PropKey(Key::kLayerSymbolClassDict);
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        auto* dict = layer ? ObjectCast<MQuickDict>(layer->GetAttr(key)) : nullptr;
        auto* symbol = dict ? ObjectCast<SymbolClass>(dict->Lookup(this)) : nullptr;
        if (!symbol)
            continue;
        // The references are taken before the dictionary entry goes, since that entry may hold the
        // last reference to the symbol.
        parked_.emplace_back(OPtr<Layer>(layer), OPtr<SymbolClass>(symbol));
        dict->Remove(this);
        // An emptied dictionary is removed, so the layer keeps no attribute for master pages it no
        // longer carries.
        if (dict->Count() == 0)
            layer->RemoveAttr(key);
    }
}

// Puts the parked symbols back under the same key, this document. Parking may have removed a
// layer's dictionary, so it is made again where needed. With nothing parked this does nothing.
void MasterPageDocMan::UnparkLayerSymbols() {
    MName* key = PropKey(Key::kLayerSymbolClassDict);
    for (const auto& [layer, symbol] : parked_) {
        auto* dict = ObjectCast<MQuickDict>(layer->GetAttr(key));
        if (!dict) {
            OPtr<MQuickDict> made(NewMQuickDict(true));
            layer->SetAttr(key, made.get());
            dict = made.get();
        }
        dict->Set(this, symbol.get());
    }
    parked_.clear();
}

// Copies the master page within the same main document: first the page record, then its guides,
// then the artwork layer by layer. The artwork is read from the symbols' contents and not from the
// layers' own element lists. The answer is empty without a page or a separate main document;
// otherwise the copy comes back parked and needs UnparkLayerSymbols before its artwork can be
// found.
OPtr<MasterPageDocMan> MasterPageDocMan::CloneDocument() {
    using namespace masterpagedocman_detail;
    DocMan* main = GetMainDocMan();
    if (!page_ || !main || main == this)
        return {};
    OPtr<MasterPageDocMan> copy(NewMasterPageDocMan(main, page_.get()));
    if (!copy || !copy->page_)
        return {};
    Object* record = copy->page_.get();
    {
        CurrentDocContextScope scope(copy.get());
        // NewMasterPageDocMan clears the guide tags of the record, so the guides have to be copied
        // separately here. Otherwise the copy would have none.
        if (Object* guides = PageGetGuides(page_.get())) {
            OPtr<Object> own(guides->Clone());
            PageSetGuides(record, own.get());
        }
        if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page_.get()))) {
            OPtr<Element> own(static_cast<Element*>(group->DeepClone()));
            // The copied group starts outside any layer. ShowPageGuides enters it into the guides
            // layer later.
            own->SetParent(nullptr);
            PageSetGuideGroup(record, own.get());
            SetGuidesPage(own.get(), record);
        }
    }
    MList* layers = GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        MasterPageLayerElement* art = nullptr;
        // The guides were copied above with the page, so their layer is left out. Layers without
        // artwork are skipped before the copy is asked for a symbol, which spares it empty
        // symbols.
        if (!layer || layer->IsGuidesLayer() || !GetLayerSymbol(layer, false, &art) || !art || art->ChildCount() == 0)
            continue;
        MasterPageLayerElement* into = nullptr;
        {
            // The symbol is made with the main document current because it belongs to that
            // document's layers; the elements further down are made with the copy current.
            CurrentDocContextScope scope(main);
            copy->GetLayerSymbol(layer, true, &into);
        }
        for (int32_t k = 0; into && k < art->ChildCount(); ++k) {
            auto* child = ObjectCast<Element>(art->GetChildren()->At(k));
            if (!child)
                continue;
            OPtr<Element> made;
            {
                CurrentDocContextScope scope(copy.get());
                made = OPtr<Element>(
                    static_cast<Element*>(child->IsKindOf(classid::kElemList) ? child->DeepClone() : child->Clone()));
            }
            // Sets the context on nested members too. ItemAdded, ItemRemoved and WithdrawElements
            // tell this document's elements from others by that context.
            OwnTree(made.get(), copy.get());
            // The parent is the layer, although the element is listed in the layer element and not
            // in the layer itself. RestoreElements enters it there when it is missing.
            made->SetParent(layer);
            into->InsertInLayerOrder(made.get(), layer);
        }
    }
    copy->ParkLayerSymbols();
    return copy;
}

// Copies the master page into another document, matching layers by name. Nested symbols are
// instantiated through the shared cache. The answer is empty without a page or a target block, and
// the copy is parked on success and on failure alike.
OPtr<MasterPageDocMan> MasterPageDocMan::CopyToDocument(InstantiateCache& cache, DocMan* target,
                                                        Block* sourceBlock) {
    using namespace masterpagedocman_detail;
    Block* targetBlock = target ? target->AccessBlock() : nullptr;
    if (!page_ || !targetBlock)
        return {};
    // A given source block supplies the layers; without one they come from this document.
    MList* layers = sourceBlock ? sourceBlock->GetLayerList() : GetLayers();
    DocMan* source = GetMainDocMan();
    OPtr<MasterPageDocMan> copy(NewMasterPageDocMan(target, page_.get()));
    if (!copy)
        return {};
    try {
        for (int32_t i = 0; layers && i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            MasterPageLayerElement* art = nullptr;
            if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || !GetLayerSymbol(layer, false, &art) ||
                !art || art->ChildCount() == 0)
                continue;
            // Several source layers can land on one target layer, for example two unnamed ones on
            // the default layer. The second then finds the symbol made for the first and adds its
            // artwork to it.
            Layer* onto = LayerNamedLike(target, layer, cache.newLayers);
            MasterPageLayerElement* into = nullptr;
            if (onto) {
                CurrentDocContextScope scope(target);
                copy->GetLayerSymbol(onto, true, &into);
            }
            if (!into)
                continue;
            for (int32_t k = 0; k < art->ChildCount(); ++k) {
                auto* child = ObjectCast<Element>(art->GetChildren()->At(k));
                if (!child)
                    continue;
                OPtr<Element> made;
                {
                    // Holds for the duplication alone: the earlier setting is back before
                    // InstantiateNested runs.
                    NoNestedSymbols flat;
                    CurrentDocContextScope scope(copy.get());
                    made = OPtr<Element>(ObjectCast<Element>(child->Duplicate(copy.get(), targetBlock, nullptr, target)));
                }
                if (!made)
                    continue;
                // Runs before OwnTree, so that whatever it puts into the tree also gets the copy's
                // context.
                InstantiateNested(made.get(), cache, sourceBlock, targetBlock, source, target);
                OwnTree(made.get(), copy.get());
                made->SetParent(onto);
                into->InsertInLayerOrder(made.get(), onto);
            }
        }
    } catch (...) {
        // The layers' dictionaries are keyed by the copy's address. Parking before the exception
        // goes on keeps entries for a destroyed document out of the target's layers.
        copy->ParkLayerSymbols();
        throw;
    }
    // Out of the target's layers until the new master page is attached.
    copy->ParkLayerSymbols();
    return copy;
}

// Makes a document around a clone of the page, so the page itself is not changed by the resets
// below. No edited object is given yet, and a null main document or page answers null.
MasterPageDocMan* MasterPageDocMan::NewMasterPageDocMan(DocMan* main, Object* page) {
    if (!main || !page)
        return nullptr;
    OPtr<Object> record;
    {
        CurrentDocContextScope scope(main);
        record = OPtr<Object>(page->Clone());
    }
    // A page at (100, 200) gives a record at (0, 0). BuildLayerInstances and ItemAdded rely on
    // this when they move artwork by a page's position alone.
    for (TagId id : masterpagedocman_detail::kResetToOrigin)
        PutTagFixed(record.get(), id, 0);
    // The guides and the page element stay with the page.
    for (TagId id : {tag::kPageGuideGroup, tag::kPageGuides, tag::kPageElement, tag::kPageBleedStrips,
                     tag::kPageShadowStrips})
        PutTagObject(record.get(), id, nullptr);
    // The guard owns the document while it is being initialised, so an exception there does not
    // leak it. Hand passes it on to the caller.
    NewGuard<MasterPageDocMan> made(Create(main, nullptr, record.get()));
    made->EnsureInitialised();
    return made.Hand();
}

// Connects this document to the main document's content and sets up its page element and observer,
// once. Without a separate main document it returns with initialised_ still false, so
// ReconnectToMain can finish the work later.
void MasterPageDocMan::EnsureInitialised() {
    DocMan* main = GetMainDocMan();
    if (initialised_ || !main || main == this)
        return;
    // Set before the work, so that a call coming back in here while it runs returns at once.
    initialised_ = true;
    // One content for both documents: the master page's artwork lies in the
    // main document's layers.
    if (Block* block = main->AccessBlock()) {
        ReplaceBlock(block);
        SetValue("Block", block);
        SetValue("LayerList", block->GetLayerList());
        SetValue("ColorList", block->GetColorList());
        SetValue("StyleList", block->GetStyleList());
        SetValue("DashPatterns", block->GetDashPatterns());
        SetValue("Arrowheads", block->GetArrowheads());
        Object* layer = main->GetValue("CurrentLayer");
        // Falls back to the block's default layer, so new artwork has a layer even when the main
        // document has no current one.
        SetValue("CurrentLayer", layer ? layer : block->GetDefaultLayer());
    }
    if (Object* document = main->GetValue("Document"))
        SetValue("Document", document);
    // One view list with the main document: the idle pass of the master
    // page's window (the active one while it is edited) draws what its edit
    // changed on the pages in the main document's views too.
    if (Object* views = main->GetValue("DocViewList"))
        SetValue("DocViewList", views);
    if (page_) {
        CurrentDocContextScope scope(this);
        // Made with this document current, since the page element stands for the master page's
        // page and not for one of the main document's.
        pageElem_ = OPtr<PageElem>(NewPageElem(nullptr, page_.get()));
        // Its page list, holding only its page, is what its views show (the
        // page painted white on the grey pasteboard).
        SetValue("PageList", GetPageList());
        SetValue("CurrentPage", page_.get());
    }
    // The whole drawing area is the master page's pasteboard: its page sits
    // at the origin, which the main document's pasteboard need not hold.
    constexpr Fixed kDrawingArea = 16128 * kFixedOne;
    SetBounds(FixedRect{-kDrawingArea, -kDrawingArea, kDrawingArea, kDrawingArea});
    // The observer points back to this document. Setting that value to null mutes it, which the
    // methods below use for quiet changes.
    itemObserver_ = OPtr<ItemChangesAction>(new ItemChangesAction(this));
    Register(itemObserver_.get());
}

void MasterPageDocMan::Activate() {
    BaseDocMan::Activate();
    // Set after the base class has activated, so this document ends up as the current context
    // whatever the base call did.
    SetCurrentDocContext(this);
}

void MasterPageDocMan::Deactivate() {
    // Another document may have become current in the meantime, and its place is left alone.
    if (GetCurrentDocContext() == this)
        SetCurrentDocContext(nullptr);
    BaseDocMan::Deactivate();
}

// There is one page here, so the argument does not matter. The answer is null until
// EnsureInitialised has made the page element.
PageElem* MasterPageDocMan::FindPageElem(Object*) {
    return pageElem_.get();
}

void MasterPageDocMan::DrawBackground(DocumentView* view, bool mask, DrawInfo* info) {
    DocMan::DrawBackground(view, mask, info);
    if (!pageElem_ || !info)
        return;
    // The frame and shadow strips of the page alone (its list holds only
    // it), made when first drawn.
    if (page_ && !GetTagObject(page_.get(), tag::kPageShadowStrips))
        if (MList* pages = GetPageList())
            ComputeBleedStrips(pages);
    CurrentDocContextScope scope(this);
    pageElem_->Draw(*info);
}

// Climbs from the object itself through its parents to the layer holding it. The limit of 256
// steps ends the climb even if the parents form a ring. Objects that are not Fileable have no
// parent to ask, so they end it with null.
Layer* MasterPageDocMan::LayerOf(Object* element) {
    for (int depth = 0; element && depth < 256; ++depth) {
        if (auto* layer = ObjectCast<Layer>(element))
            return layer;
        auto* fileable = dynamic_cast<Fileable*>(element);
        element = fileable ? fileable->GetParent() : nullptr;
    }
    return nullptr;
}

// Takes an element of this document into the symbol of its layer, making the symbol if it is the
// first artwork there. Layer instances are kept out: they show the artwork on pages and are no
// part of it.
void MasterPageDocMan::ItemAdded(Object* object) {
    auto* element = ObjectCast<Element>(object);
    if (!element || element->GetDocContext() != this || element->IsKindOf(classid::kMasterPageLayerInstance))
        return;
    DocMan* main = GetMainDocMan();
    Layer* layer = LayerOf(element->GetParent());
    if (!layer || !main || main == this)
        return;
    // New symbols and instances belong to the main document, although the edit runs in this one.
    CurrentDocContextScope scope(main);
    MasterPageLayerElement* layerElement = nullptr;
    bool created = false;
    SymbolClass* symbol = GetLayerSymbol(layer, true, &layerElement, &created);
    if (!symbol)
        return;
    // An element added inside a group is already covered by the group, so only direct children of
    // the layer are listed. LayerOf still finds the layer for the nested one, so the pages are
    // redrawn for it.
    if (element->GetParent() == layer && layerElement)
        layerElement->InsertInLayerOrder(element, layer);
    if (created) {
        // A layer the master page had no artwork on: every page using the
        // master page gets a layer instance of it at the bottom.
        auto* master = ObjectCast<MasterPageSymbolClass>(GetEditedObject());
        MList* users = master ? master->GetInstances() : nullptr;
        for (int32_t i = 0; users && i < users->Count(); ++i) {
            auto* use = ObjectCast<MasterPageSymbolInstance>(users->At(i));
            Object* page = use ? use->GetPage() : nullptr;
            if (!page)
                continue;
            FixedMatrix move;
            MtxSetTranslate(move, GetTagFixed(page, tag::kPageX), GetTagFixed(page, tag::kPageY));
            OPtr<MasterPageLayerInstance> instance(NewMasterPageLayerInstance(symbol, move, page));
            main->InsertElement(instance.get(), layer, 0);
        }
    }
    InvalidateLayerUsers(symbol, false);
    InvalidateLayerUsers(symbol, true);
}

// The reverse of ItemAdded, for direct children of a layer. The layer is read from the element's
// parent, so the parent must still be set when the removal is reported.
void MasterPageDocMan::ItemRemoved(Object* object) {
    auto* element = ObjectCast<Element>(object);
    if (!element || element->GetDocContext() != this)
        return;
    auto* layer = ObjectCast<Layer>(element->GetParent());
    MasterPageLayerElement* layerElement = nullptr;
    SymbolClass* symbol = layer ? GetLayerSymbol(layer, false, &layerElement) : nullptr;
    if (!symbol || !layerElement)
        return;
    // The users are invalidated once before the child goes and once after, so the area with the
    // element and the area without it are both redrawn.
    InvalidateLayerUsers(symbol, false);
    layerElement->RemoveChild(element);
    InvalidateLayerUsers(symbol, true);
}

// Finds the layer through any groups around the element, so a change deep inside a group also
// redraws the pages.
void MasterPageDocMan::ItemChanged(Object* object) {
    auto* element = ObjectCast<Element>(object);
    Layer* layer = element ? LayerOf(element->GetParent()) : nullptr;
    MasterPageLayerElement* layerElement = nullptr;
    if (SymbolClass* symbol = layer ? GetLayerSymbol(layer, false, &layerElement) : nullptr) {
        // A moved or reshaped element changes the layer artwork's box.
        if (layerElement)
            layerElement->InvalidateBBox();
        InvalidateLayerUsers(symbol, false);
        InvalidateLayerUsers(symbol, true);
    }
}

// Tells the symbol's users and, in addition, the main document's views that the artwork has
// changed. Callers pass false and then true for after, around a change or once it is done.
void MasterPageDocMan::InvalidateLayerUsers(SymbolClass* symbol, bool after) {
    if (!symbol)
        return;
    symbol->InvalidateUsers(after);
    // Whichever document runs the edit, the main document's views are told
    // the pages' areas: the artwork is clipped to them.
    DocMan* main = GetMainDocMan();
    MList* instances = symbol->GetInstances();
    for (int32_t k = 0; main && main != this && instances && k < instances->Count(); ++k)
        if (auto* instance = ObjectCast<MasterPageLayerInstance>(instances->At(k))) {
            const FixedRect box = instance->PageBleedRect();
            // A box whose left edge lies right of its right edge is empty and has nothing to
            // redraw.
            if (box.x0 <= box.x1)
                main->InvalidateRect(box);
        }
}

void MasterPageDocMan::InvalidateAllUsers(bool after) {
    MList* layers = GetLayers();
    // Layers without a symbol need no test here, since InvalidateLayerUsers accepts null.
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        InvalidateLayerUsers(GetLayerSymbol(ObjectCast<Layer>(layers->At(i)), false), after);
}

// Drops the symbols whose artwork is gone, together with the instances on the pages. Symbols that
// still have children are left alone.
void MasterPageDocMan::PruneLayerSymbols() {
    DocMan* main = GetMainDocMan();
    MList* layers = main ? main->GetLayers() : nullptr;
    MName* key = PropKey(Key::kLayerSymbolClassDict);
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        MasterPageLayerElement* layerElement = nullptr;
        SymbolClass* symbol = GetLayerSymbol(layer, false, &layerElement);
        if (!symbol || (layerElement && layerElement->ChildCount() > 0))
            continue;
        // Keeps the symbol alive while its instances and its dictionary entry, which may hold the
        // last references, are removed.
        OPtr<SymbolClass> hold(symbol);
        // Removing an instance can change the symbol's list, so the loop works on a copy that also
        // holds each instance.
        std::vector<OPtr<Element>> instances;
        for (int32_t k = 0; symbol->GetInstances() && k < symbol->GetInstances()->Count(); ++k)
            if (auto* instance = ObjectCast<Element>(symbol->GetInstances()->At(k)))
                instances.emplace_back(instance);
        for (auto it = instances.rbegin(); it != instances.rend(); ++it)
            if ((*it)->GetParentElement())
                main->RemoveElement(it->get(), true, true);
        auto* dict = ObjectCast<MQuickDict>(layer->GetAttr(key));
        if (dict) {
            dict->Remove(this);
            if (dict->Count() == 0)
                layer->RemoveAttr(key);
        }
    }
}

// Cuts the ties to the main document before it goes: the entries on its layers and the observer's
// way back. Removing the entries may release the last reference to this document, hence the hold.
void MasterPageDocMan::MainDocumentGoing() {
    OPtr<MasterPageDocMan> hold(this);
    MList* layers = GetLayers();
    MName* key = PropKey(Key::kLayerSymbolClassDict);
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            if (auto* dict = ObjectCast<MQuickDict>(layer->GetAttr(key))) {
                dict->Remove(this);
                if (dict->Count() == 0)
                    layer->RemoveAttr(key);
            }
    if (itemObserver_)
        itemObserver_->SetValue(nullptr);
}

// Brings the main document up to date after an edit. Empty symbols are pruned first, so the
// invalidation that follows deals with the symbols that remain.
void MasterPageDocMan::UpdateAll() {
    PruneLayerSymbols();
    InvalidateAllUsers(false);
    InvalidateAllUsers(true);
    if (DocMan* main = GetMainDocMan(); main && main != this)
        main->UpdateAfterChange(false, true);
    // Whatever shows the master page (the Library panel's preview, through
    // its library) hears that its artwork changed in place.
    if (auto* master = ObjectCast<MasterPageSymbolClass>(GetEditedObject()))
        master->SymbolEvents::SymbolChanged(master);
}

void MasterPageDocMan::RunCommand(Command* command, int32_t mode) {
    // The command may drop the last outside reference to this document, which is still needed for
    // the update afterwards.
    OPtr<MasterPageDocMan> hold(this);
    DocMan::RunCommand(command, mode);
    if (initialised_)
        UpdateAll();
}

// Puts the artwork kept by the layer elements back into the layers, undoing WithdrawElements.
// Children already in their layer are skipped, so a second call adds no duplicates.
void MasterPageDocMan::RestoreElements() {
    MList* layers = GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        MasterPageLayerElement* layerElement = nullptr;
        if (!GetLayerSymbol(layer, false, &layerElement) || !layerElement)
            continue;
        for (int32_t k = 0; k < layerElement->ChildCount(); ++k)
            if (auto* child = ObjectCast<Element>(layerElement->GetChildren()->At(k));
                child && layer->IndexOfChild(child) < 0)
                layer->InsertElem(child, kAppendIndex);
    }
    ShowPageGuides();
}

// Enters the page's guide group into the main document's guides layer. The page and context are
// set even when the group is already there, and without guides or a guides layer nothing happens.
void MasterPageDocMan::ShowPageGuides() {
    DocMan* main = GetMainDocMan();
    auto* group = page_ ? ObjectCast<Element>(PageGetGuideGroup(page_.get())) : nullptr;
    Layer* guides = main && main != this ? main->GetGuidesLayer() : nullptr;
    if (!group || !guides)
        return;
    // The group is this document's: the master page's window draws and
    // picks it, the main document's views pass it by, and a withdrawal of
    // the master page takes it out with the artwork.
    SetGuidesPage(group, page_.get());
    ElemTraversal walk(kTraverseMembers | kTraverseContents);
    walk.Push(group);
    while (walk.depth > 0)
        if (walk.current->TraverseStep(walk))
            walk.current->SetDocContext(this);
    if (guides->IndexOfChild(group) >= 0)
        return;
    // Entered quietly: guides are no artwork of the master page's layers.
    OPtr<ItemChangesAction> observer = itemObserver_;
    // While muted, the insertion is not reported to ItemAdded, which would list the guides as
    // artwork. The local reference keeps the observer at hand until it is switched on again.
    if (observer)
        observer->SetValue(nullptr);
    guides->InsertElem(group, kAppendIndex);
    if (observer)
        observer->SetValue(this);
    group->InvalidateBBox();
}

// Takes this document's elements out of the shared layers, telling them from the main document's
// by their context.
void MasterPageDocMan::WithdrawElements() {
    MList* layers = GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // Taken out quietly: the layer element keeps them for a restore.
        AcceptAllScope quiet(nullptr);
        // Runs from the top down, as each removal shifts the elements above it: after taking out
        // index 2 of 0 to 3, index 1 is still the next to look at.
        for (int16_t k = layer ? static_cast<int16_t>(layer->GetCount() - 1) : -1; k >= 0; --k) {
            Element* element = layer->GetElem(k);
            if (element && element->GetDocContext() == this) {
                OPtr<Element> held(element);
                OPtr<ItemChangesAction> observer = itemObserver_;
                // Were ItemRemoved to hear of this, it would take the element out of the layer
                // element too, and RestoreElements would have nothing to put back.
                if (observer)
                    observer->SetValue(nullptr);
                layer->RemoveElem(element);
                if (observer)
                    observer->SetValue(this);
            }
        }
    }
}

// Attaches a document that has not been initialised to its main document and master page. A
// document already initialised, or one that is a subdocument, is left as it is.
void MasterPageDocMan::ReconnectToMain(DocMan* main, Object* masterPage) {
    if (!main || main == this || IsSubDocument() || initialised_)
        return;
    // The main document has to be set first, since EnsureInitialised and Reconnect both ask for
    // it.
    SetMainDocument(main);
    SetEditedObject(masterPage);
    if (MList* pages = GetPageList(); pages && page_ && pages->IndexOf(page_.get()) < 0)
        pages->Append(page_.get());
    EnsureInitialised();
    Reconnect();
}

// Rebuilds the links not carried by the elements: their context, the guide group, and the master
// page known to each page element. Elements get their context before pruning and the guides, and
// the page elements come last.
void MasterPageDocMan::Reconnect() {
    MList* layers = GetLayers();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        MasterPageLayerElement* layerElement = nullptr;
        if (!GetLayerSymbol(ObjectCast<Layer>(layers->At(i)), false, &layerElement) || !layerElement)
            continue;
        for (int32_t k = 0; k < layerElement->ChildCount(); ++k)
            if (auto* child = ObjectCast<Element>(layerElement->GetChildren()->At(k))) {
                ElemTraversal walk(kTraverseMembers | kTraverseContents);
                walk.Push(child);
                while (walk.depth > 0)
                    if (walk.current->TraverseStep(walk))
                        walk.current->SetDocContext(this);
            }
    }
    PruneLayerSymbols();
    ShowPageGuides();
    DocMan* main = GetMainDocMan();
    auto* master = ObjectCast<MasterPageSymbolClass>(GetEditedObject());
    MList* users = master ? master->GetInstances() : nullptr;
    for (int32_t i = 0; main && users && i < users->Count(); ++i)
        if (auto* use = ObjectCast<MasterPageSymbolInstance>(users->At(i)))
            if (PageElem* element = main->FindPageElem(use->GetPage()))
                element->SetMasterPage(master);
}

}  // namespace iw
