#include "Core/Command/MasterPageBuilders.h"

#include <memory>
#include <utility>
#include <vector>

#include "Core/Command/PageCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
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

void MasterPageCmd::SetPagesMaster(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool release) {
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
        command->DetachPageMasters(main, pages);
        // The layer instances of the old master pages are read before any
        // step changes what the pages' elements name.
        command->AddLayerInstances(pages, master, true);
        command->SetPagesMaster(main, pages, master, release);
        command->AddPageSegments();
        command->RecordDocValue(MNameIntern("CurrentPage"), pages->At(0));
        return Run(main, command.get());
    } catch (const ExceptionRec& e) {
        PostFailure(main, e.code(), item);
        return false;
    }
}

bool ApplyMasterPageToPage(DocMan* document, Object* page, MasterPageSymbolClass* master) {
    DocMan* main = document ? document->GetMainDocMan() : nullptr;
    if (!main || !page || PageMasterPage(main, page) == master)
        return false;
    OPtr<MList> pages(NewMList(classid::kObject));
    pages->Append(page);
    return ApplyMasterPageToPages(main, pages.get(), master, false);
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
