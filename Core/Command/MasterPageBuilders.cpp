#include "Core/Command/MasterPageBuilders.h"

#include <memory>
#include <utility>
#include <vector>

#include "Core/Command/PageCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Command/SymbolImportCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace masterpage_builders_detail {

// The master page entering its library (and the document) on do, leaving
// on undo; with openWindow its window opens on do and closes on undo.
class AddMasterPageCommand : public SymbolSubCommand {
public:
    AddMasterPageCommand(Object* library, MasterPageSymbolClass* master, bool openWindow)
        : library_(library), master_(master), openWindow_(openWindow) {}
    void Do(DocMan* document) override {
        DocMan* main = document ? document->GetMainDocMan() : nullptr;
        if (auto* library = ObjectCast<SymbolLibrary>(library_.get()))
            library->AppendItem(master_.get());
        master_->AttachMasterToDocument(main);
        if (openWindow_ && first_)
            if (MasterPageDocMan* docMan = master_->GetDocMan())
                docMan->ShowEditWindow();
        first_ = false;
    }
    void Undo(DocMan* document) override {
        DocMan* main = document ? document->GetMainDocMan() : nullptr;
        OPtr<MasterPageSymbolClass> hold(master_);
        master_->DetachMasterFromDocument(main);
        if (auto* library = ObjectCast<SymbolLibrary>(library_.get()))
            if (const int32_t at = library->IndexOf(master_.get()); at >= 0)
                library->RemoveAt(at);
    }

private:
    OPtr<Object> library_;
    OPtr<MasterPageSymbolClass> master_;
    bool openWindow_;
    bool first_ = true;  // a redo brings the master page back, not its window
};

// The PageElems of the pages read their records again (sizes exchanged).
class RefreshPagesStep : public SymbolSubCommand {
public:
    explicit RefreshPagesStep(std::vector<OPtr<Object>> pages) : pages_(std::move(pages)) {}
    void Do(DocMan* document) override {
        DocMan* main = document ? document->GetMainDocMan() : nullptr;
        for (const OPtr<Object>& page : pages_)
            if (PageElem* element = main ? FindPageElemOf(main, page.get()) : nullptr) {
                element->RefreshFromPage();
                element->InvalidateBBox();
            }
    }
    void Undo(DocMan* document) override { Do(document); }

private:
    std::vector<OPtr<Object>> pages_;
};

SymbolLibrary* LibraryOf(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<SymbolLibrary>(block->GetSymbolLibrary()) : nullptr;
}

// Runs the command; an error is posted with its name and the views shown
// the current page again.
bool Run(DocMan* document, MasterPageCmd* command) {
    try {
        document->DoCommand(command);
        return true;
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, command ? command->GetName() : nullptr);
        document->SetValue("CurrentPage", document->GetValue("CurrentPage"));
        return false;
    }
}

void PostFailure(DocMan* document, int32_t code, int32_t item) {
    PostError(code, 0, CommandName(item));
    document->SetValue("CurrentPage", document->GetValue("CurrentPage"));
}


// Linked text: the block continues into another (4977) or from one (5025).
constexpr TagId kTextNextLink = 4977;
constexpr TagId kTextPreviousLink = 5025;

// Whether a linked text block lies anywhere inside the element: such
// artwork stays on the page, since its chain runs through other blocks.
bool HoldsLinkedText(Element* element) {
    ElemTraversal walk(kTraverseMembers | kTraverseContents);
    walk.Push(element);
    while (walk.depth > 0)
        if (walk.current->TraverseStep(walk) && walk.current->IsKindOf(classid::kTextFormatter) &&
            (GetTagObject(walk.current, kTextNextLink) || GetTagObject(walk.current, kTextPreviousLink) ||
             GetTagInt(walk.current, kTextNextLink) != 0 || GetTagInt(walk.current, kTextPreviousLink) != 0))
            return true;
    return false;
}

// Every element of the tree belongs to the context.
void OwnTree(Element* element, DocumentContext* context) {
    ElemTraversal walk(kTraverseMembers | kTraverseContents);
    walk.Push(element);
    while (walk.depth > 0)
        if (walk.current->TraverseStep(walk))
            walk.current->SetDocContext(context);
}

// The artwork a converted page hands to its new master page: the copies
// join the master page's layer symbols (made on the first do, the very
// same ones entered again on redo) before the master page enters the
// document, which puts them into the layers; undo takes the layer symbols
// out of the layers' dictionaries again (the dictionary with its last
// entry).
class ConvertArtworkStep : public SymbolSubCommand {
public:
    ConvertArtworkStep(MasterPageDocMan* docMan, std::vector<std::pair<OPtr<Layer>, OPtr<Element>>> copies)
        : docMan_(docMan), copies_(std::move(copies)) {}
    void Do(DocMan* document) override {
        DocMan* main = document ? document->GetMainDocMan() : nullptr;
        CurrentDocContextScope scope(main);
        MName* key = PropKey(Key::kLayerSymbolClassDict);
        if (!built_) {
            for (const auto& [layer, copy] : copies_) {
                MasterPageLayerElement* layerElement = nullptr;
                SymbolClass* symbol = docMan_->GetLayerSymbol(layer.get(), true, &layerElement);
                if (layerElement)
                    layerElement->InsertInLayerOrder(copy.get(), layer.get());
                bool known = false;
                for (const auto& entry : symbols_)
                    known = known || entry.first.get() == layer.get();
                if (symbol && !known)
                    symbols_.emplace_back(layer, OPtr<SymbolClass>(symbol));
            }
            built_ = true;
            return;
        }
        for (const auto& [layer, symbol] : symbols_) {
            auto* dict = ObjectCast<MQuickDict>(layer->GetAttr(key));
            if (!dict) {
                OPtr<MQuickDict> made(NewMQuickDict(true));
                layer->SetAttr(key, made.get());
                dict = made.get();
            }
            dict->Set(docMan_.get(), symbol.get());
        }
    }
    void Undo(DocMan*) override {
        MName* key = PropKey(Key::kLayerSymbolClassDict);
        for (auto it = symbols_.rbegin(); it != symbols_.rend(); ++it)
            if (auto* dict = ObjectCast<MQuickDict>(it->first->GetAttr(key))) {
                dict->Remove(docMan_.get());
                if (dict->Count() == 0)
                    it->first->RemoveAttr(key);
            }
    }

private:
    OPtr<MasterPageDocMan> docMan_;
    std::vector<std::pair<OPtr<Layer>, OPtr<Element>>> copies_;
    std::vector<std::pair<OPtr<Layer>, OPtr<SymbolClass>>> symbols_;
    bool built_ = false;
};


// The steps of applying master (null: none) to the pages, with release the
// old master page's artwork and guides left on them.
void AddApplySteps(MasterPageCmd* command, DocMan* main, MList* pages, MasterPageSymbolClass* master, bool release) {
    command->DetachPageMasters(main, pages);
    // The layer instances of the old master pages are read before any
    // step changes what the pages' elements name.
    command->AddLayerInstances(pages, master, true);
    command->SetPagesMaster(main, pages, master, release);
    command->AddPageSegments();
    command->RecordDocValue(MNameIntern("CurrentPage"), pages->At(0));
}

}  // namespace masterpage_builders_detail

// --- MasterPageCmd construction steps

bool MasterPageCmd::AddMasterPage(Object* library, MasterPageSymbolClass* master, bool openWindow) {
    if (!master || !library || !(library->IsKindOf(classid::kSymbolLibrary) || library->IsKindOf(classid::kSymbolClass)))
        return false;
    AppendSubCommand(std::make_shared<masterpage_builders_detail::AddMasterPageCommand>(library, master, openWindow));
    return true;
}

MasterPageSymbolClass* MasterPageCmd::NewMasterPage(SymbolLibrary* library, Object* page, int32_t index,
                                                     bool openWindow) {
    DocMan* main = GetDocMan() ? GetDocMan()->GetMainDocMan() : nullptr;
    if (!main || !page)
        return nullptr;
    if (!library)
        library = masterpage_builders_detail::LibraryOf(main);
    if (!library)
        return nullptr;
    OPtr<MasterPageDocMan> docMan(MasterPageDocMan::NewMasterPageDocMan(main, page));
    OPtr<MasterPageSymbolClass> master;
    {
        CurrentDocContextScope scope(main);
        OPtr<MasterPageElement> contents(NewMasterPageElement(docMan.get()));
        OPtr<Object> name = SymbolLibrary::MakeUniqueName(library, classid::kMasterPageSymbolClass, index);
        master = NewMasterPageSymbolClass(name.get(), contents.get());
    }
    AddMasterPage(library, master.get(), openWindow);
    return master.get();
}

void SymbolCmd::SetPagesMaster(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool release) {
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    Object* templatePage = master && master->GetDocMan() ? master->GetDocMan()->GetPage() : nullptr;
    std::vector<OPtr<Object>> changed;
    std::vector<OPtr<MasterPageLayerInstance>> released;
    // The pages released from a master page, with that master page's record.
    std::vector<std::pair<Object*, OPtr<Object>>> releasedGuides;
    for (int32_t i = 0; main && pages && i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        if (!page)
            continue;
        if (templatePage) {
            // The master page's size and bleed, the page's own place, ruler
            // origin and guides; the record's contents are exchanged so that
            // everything referring to the page keeps doing so.
            OPtr<Object> replacement(templatePage->Clone());
            for (TagId id : {tag::kPageX, tag::kPageY, tag::kPagePlacedX, tag::kPagePlacedY, tag::kPagePrintX,
                             tag::kPagePrintY})
                PutTagFixed(replacement.get(), id, GetTagFixed(page, id));
            PutTagObject(replacement.get(), tag::kPageGuideGroup, PageGetGuideGroup(page));
            PutTagObject(replacement.get(), tag::kPageGuides, PageGetGuides(page));
            PutTagObject(replacement.get(), tag::kPageElement, GetTagObject(page, tag::kPageElement));
            Associate(page, replacement.get());
            RefitPageGuides(this, replacement.get());
            changed.emplace_back(page);
        }
        if (release)
            if (MasterPageSymbolClass* old = PageMasterPage(main, page))
                if (MasterPageDocMan* oldDoc = old->GetDocMan()) {
                    OPtr<MList> found(NewMList(classid::kMasterPageLayerInstance));
                    oldDoc->CollectLayerInstances(page, found.get());
                    for (int32_t k = 0; k < found->Count(); ++k)
                        released.emplace_back(ObjectCast<MasterPageLayerInstance>(found->At(k)));
                    if (Object* record = oldDoc->GetPage())
                        releasedGuides.emplace_back(page, OPtr<Object>(record));
                }
        if (master)
            AttachPageMaster(master, page);
    }
    // Released artwork becomes the page's own, right above the instance it
    // stood for (which leaves with the layer instances).
    Layer* guides = main ? main->GetGuidesLayer() : nullptr;
    for (const OPtr<MasterPageLayerInstance>& instance : released) {
        Element* layer = instance ? instance->GetParentElement() : nullptr;
        if (!layer || layer == guides)
            continue;
        OPtr<Element> artwork;
        {
            CurrentDocContextScope scope(main);
            artwork = instance->GetArtwork();
        }
        if (!artwork)
            continue;
        // Released, the artwork is the page's own: the main document owns
        // every element of it.
        ElemTraversal walk(kTraverseMembers | kTraverseContents);
        walk.Push(artwork.get());
        while (walk.depth > 0)
            if (walk.current->TraverseStep(walk))
                walk.current->SetDocContext(main);
        artwork->SetParent(layer);
        AddInsertion(instance.get(), artwork.get());
    }
    // The released master page's guides become the page's own: each figure
    // of its guide group copied into the page's group at the page's place,
    // each horizontal or vertical one also a guide of the page's guides.
    for (const auto& [page, record] : releasedGuides) {
        auto* from = ObjectCast<Element>(PageGetGuideGroup(record.get()));
        auto* to = ObjectCast<Element>(PageGetGuideGroup(page));
        if (!from || !to || from == to)
            continue;
        auto* guides = ObjectCast<Guides>(PageGetGuides(page));
        TransformRecord move;
        MtxSetTranslate(move.matrix, GetTagFixed(page, tag::kPageX), GetTagFixed(page, tag::kPageY));
        // Each copy goes in front of the group: the last figure first keeps
        // the figures' order.
        for (int32_t k = from->GetCount() - 1; k >= 0; --k) {
            Element* figure = from->GetElem(static_cast<int16_t>(k));
            if (!figure)
                continue;
            OPtr<Element> copy;
            {
                CurrentDocContextScope scope(main);
                copy = OPtr<Element>(static_cast<Element*>(figure->Clone()));
            }
            copy->SetDocContext(main);
            copy->Transform(move, kPartWhole, 0);
            copy->SetParent(to);
            AddInsertion(nullptr, copy.get());
            int32_t type = -1;
            Fixed position = 0;
            GetGuideInfo(copy.get(), nullptr, &position, nullptr, &type);
            if (guides && (type == 0 || type == 1))
                guides->AddGuideCmd(this, position, type == 0);
        }
    }
    if (!changed.empty())
        AppendSubCommand(std::make_shared<masterpage_builders_detail::RefreshPagesStep>(std::move(changed)));
}

// --- Builders

MasterPageSymbolClass* NewMasterPageFromCurrentPage(DocMan* document, SymbolLibrary* library) {
    using namespace masterpage_builders_detail;
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    Object* page = main ? main->GetValue("CurrentPage") : nullptr;
    if (!page)
        return nullptr;
    try {
        OPtr<MasterPageCmd> command(NewMasterPageCmd(main, CommandName(kNewMasterPageItem)));
        OPtr<MasterPageSymbolClass> master(command->NewMasterPage(library, page, 0, true));
        if (!master || !Run(main, command.get()))
            return nullptr;
        return master.get();
    } catch (const ExceptionRec& e) {
        PostFailure(main, e.code(), kNewMasterPageItem);
        return nullptr;
    }
}

bool ApplyMasterPageToPages(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool release) {
    using namespace masterpage_builders_detail;
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    if (!main || !pages || pages->Count() == 0)
        return false;
    const int32_t item = release ? kReleaseMasterPageItem : kApplyMasterPageItem;
    if (master && MasterPagePagesFit(main, pages, master, nullptr)) {
        PostFailure(main, errpage::kPageOverlaps, item);
        return false;
    }
    try {
        OPtr<MasterPageCmd> command(NewMasterPageCmd(main, CommandName(item)));
        AddApplySteps(command.get(), main, pages, master, release);
        return Run(main, command.get());
    } catch (const ExceptionRec& e) {
        PostFailure(main, e.code(), item);
        return false;
    }
}

bool ApplyMasterPageToPage(DocMan* document, Object* page, MasterPageSymbolClass* master) {
    using namespace masterpage_builders_detail;
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    if (!main || !page)
        return false;
    OPtr<MList> pages(NewMList(classid::kObject));
    pages->Append(page);
    MasterPageDocMan* masterDoc = master ? master->GetDocMan() : nullptr;
    const bool foreign = masterDoc && masterDoc->GetMainDocMan() != main;
    if (foreign) {
        // A master page of another document: the target's master page of
        // that name when it has one, else a copy made with the command.
        SymbolLibrary* library = LibraryOf(main);
        auto* same = ObjectCast<MasterPageSymbolClass>(
            library ? SymbolLibrary::FindByName(library, master->GetName(), true) : nullptr);
        if (same)
            return ApplyMasterPageToPage(main, page, same);
    }
    if (!foreign && PageMasterPage(main, page) == master)
        return false;
    if (master && MasterPagePagesFit(main, pages.get(), master, nullptr)) {
        PostFailure(main, errpage::kPageOverlaps, kApplyMasterPageItem);
        return false;
    }
    if (!foreign)
        return ApplyMasterPageToPages(main, pages.get(), master, false);
    try {
        // The copy is imported as the library's Import would (its artwork on
        // the layers of the same names, the symbols it uses along with it),
        // made now so that the apply steps can name it.
        OPtr<MasterPageCmd> command(NewMasterPageCmd(main, CommandName(kApplyMasterPageItem)));
        const std::vector<SymbolClass*> copies =
            AppendImportSymbols(command.get(), main, {master}, nullptr, masterDoc->GetMainDocMan());
        OPtr<MasterPageSymbolClass> copy(
            copies.empty() ? nullptr : ObjectCast<MasterPageSymbolClass>(copies.front()));
        if (!copy)
            return false;
        AddApplySteps(command.get(), main, pages.get(), copy.get(), false);
        return Run(main, command.get());
    } catch (const ExceptionRec& e) {
        PostFailure(main, e.code(), kApplyMasterPageItem);
        return false;
    }
}

bool ConvertPagesToMasterPages(DocMan* document, MList* pages) {
    using namespace masterpage_builders_detail;
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    if (!main || !pages || pages->Count() == 0)
        return false;
    MList* layers = main->GetLayers();
    MList* allPages = main->GetPageList();
    try {
        OPtr<MasterPageCmd> command(NewMasterPageCmd(main, CommandName(kConvertToMasterPagesItem)));
        for (int32_t i = 0; i < pages->Count(); ++i) {
            Object* page = pages->At(i);
            if (!page)
                continue;
            MasterPageSymbolClass* master = command->NewMasterPage(nullptr, page, i, false);
            MasterPageDocMan* docMan = master ? master->GetDocMan() : nullptr;
            if (!docMan)
                continue;
            FixedRect bleed{};
            PageGetBleedRect(page, &bleed);
            std::vector<FixedRect> others;
            for (int32_t k = 0; allPages && k < allPages->Count(); ++k)
                if (Object* other = allPages->At(k); other && other != page) {
                    FixedRect box{};
                    PageGetBleedRect(other, &box);
                    others.push_back(box);
                }
            TransformRecord toOrigin;
            MtxSetTranslate(toOrigin.matrix, -GetTagFixed(page, tag::kPageX), -GetTagFixed(page, tag::kPageY));
            // The page's artwork: what meets its bleed and no other page's,
            // on every layer but the pages and guides layers, linked text
            // left out. Each piece is copied into the master page at the
            // origin and leaves the page.
            std::vector<std::pair<OPtr<Layer>, OPtr<Element>>> copies;
            for (int32_t l = 0; layers && l < layers->Count(); ++l) {
                auto* layer = ObjectCast<Layer>(layers->At(l));
                if (!layer || layer->IsPagesLayer() || layer->IsGuidesLayer())
                    continue;
                for (int16_t k = 0; k < layer->GetCount(); ++k) {
                    Element* element = layer->GetElem(k);
                    // The main document's own (an element that names no
                    // document is the main document's too).
                    if (!element || !main->OwnsElement(element) ||
                        element->IsKindOf(classid::kMasterPageLayerInstance))
                        continue;
                    FixedRect box{};
                    element->GetBBox(2, &box);
                    if (!RectsOverlap(box, bleed) || HoldsLinkedText(element))
                        continue;
                    bool elsewhere = false;
                    for (const FixedRect& other : others)
                        elsewhere = elsewhere || RectsOverlap(box, other);
                    if (elsewhere)
                        continue;
                    OPtr<Element> copy;
                    {
                        CurrentDocContextScope scope(docMan);
                        Object* made = element->IsKindOf(classid::kElemList) ? element->DeepClone() : element->Clone();
                        copy = OPtr<Element>(static_cast<Element*>(made));
                    }
                    OwnTree(copy.get(), docMan);
                    copy->Transform(toOrigin, kPartWhole, 0);
                    copy->SetParent(layer);
                    copies.emplace_back(OPtr<Layer>(layer), copy);
                    command->AddEntry(element, nullptr, 1, 1);
                }
            }
            command->AppendBeforeSubCommand(std::make_shared<ConvertArtworkStep>(docMan, std::move(copies)));
            // The page's guides move to the master page: its figures copied
            // into the master page's own guide group at the origin, its
            // horizontal and vertical guides taken from the page and given
            // to the master page's guides. Recorded before the page's record
            // changes, whose refit of the guides would claim the figures.
            Object* record = docMan->GetPage();
            auto* from = ObjectCast<Element>(PageGetGuideGroup(page));
            if (record && from && from->GetCount() > 0) {
                OPtr<Group> group(NewGuideGroup());
                OPtr<Guides> guides(NewGuides());
                SetGuidesPage(group.get(), record);
                PageSetGuideGroup(record, group.get());
                PageSetGuides(record, guides.get());
                auto* pageGuides = ObjectCast<Guides>(PageGetGuides(page));
                for (int16_t k = 0; k < from->GetCount(); ++k) {
                    Element* figure = from->GetElem(k);
                    if (!figure)
                        continue;
                    OPtr<Element> copy;
                    {
                        CurrentDocContextScope scope(docMan);
                        copy = OPtr<Element>(static_cast<Element*>(figure->Clone()));
                    }
                    copy->SetDocContext(docMan);
                    copy->Transform(toOrigin, kPartWhole, 0);
                    group->InsertElem(copy.get(), kAppendIndex);
                    int32_t type = -1;
                    Fixed position = 0;
                    GetGuideInfo(figure, nullptr, &position, nullptr, &type);
                    if (type == 0 || type == 1) {
                        const Fixed origin = GetTagFixed(page, type == 0 ? tag::kPageX : tag::kPageY);
                        if (type == 0)
                            guides->InsertSorted(position - origin, kGuideNone);
                        else
                            guides->InsertSorted(kGuideNone, position - origin);
                        if (pageGuides)
                            pageGuides->RemoveGuideCmd(command.get(), position, type == 0);
                    }
                    command->AddEntry(figure, nullptr, 1, 1);
                }
            }
            OPtr<MList> one(NewMList(classid::kObject));
            one->Append(page);
            command->DetachPageMasters(main, one.get());
            command->AddLayerInstances(one.get(), master, true);
            command->SetPagesMaster(main, one.get(), master, false);
        }
        command->AddPageSegments();
        command->RecordDocValue(MNameIntern("CurrentPage"), pages->At(0));
        return Run(main, command.get());
    } catch (const ExceptionRec& e) {
        PostFailure(main, e.code(), kConvertToMasterPagesItem);
        return false;
    }
}

MList* MasterPageTargetPages(DocMan* document) {
    MList* pages = NewMList(classid::kObject);
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    if (Object* page = main ? main->GetValue("CurrentPage") : nullptr)
        pages->Append(page);
    return pages;
}

MList* DocumentMasterPages(DocMan* document) {
    MList* out = NewMList(classid::kObject);
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    Block* block = main ? main->AccessBlock() : nullptr;
    if (auto* library = block ? ObjectCast<SymbolLibrary>(block->PeekSymbolLibrary()) : nullptr)
        SymbolLibrary::CollectMasterPages(library, out);
    return out;
}

}  // namespace iw
