/*
 * Runs and reverses the steps of a symbol command, and fills such a command with the steps that
 * keep pages and master pages in line. The recording methods look up or make the objects involved
 * and append steps; the steps do their work later, when Apply runs them, and reach pages and
 * layers through the main document. Record changes go into the inherited table of pairs instead,
 * so several steps rely on the pairs having been exchanged before they run. The two fit tests at
 * the end stand apart: they record nothing and only measure page rectangles.
 */
#include "Core/Command/SymbolCmd.h"

#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Db/Command.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Command/PageCmd.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(SymbolCmd);

SymbolCmd::~SymbolCmd() = default;

SymbolCmd* SymbolCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<SymbolCmd>(document, name);
}

// A null step is dropped here, so the loops in Apply and Revert call through each entry without a
// test.
void SymbolCmd::AppendSubCommand(std::shared_ptr<SymbolSubCommand> step) {
    if (step)
        steps_.push_back(std::move(step));
}

void SymbolCmd::AppendBeforeSubCommand(std::shared_ptr<SymbolSubCommand> step) {
    if (step)
        before_.push_back(std::move(step));
}

void SymbolCmd::Apply() {
    // Read once before anything runs, so that both lists of one run take the same path, Do or
    // Redo.
    const bool redo = applied_;
    auto run = [&](const std::vector<std::shared_ptr<SymbolSubCommand>>& list) {
        for (const auto& step : list) {
            if (redo)
                step->Redo(GetDocMan());
            else
                step->Do(GetDocMan());
        }
    };
    run(before_);
    AssocCmd::Apply();
    // The cast is unchecked: whatever is stored in nested_ must derive from AssocCmd.
    if (nested_)
        static_cast<AssocCmd*>(nested_.get())->Apply();
    run(steps_);
    // Revert leaves this set, so each Apply after the first calls Redo. A step that doesn't
    // override Redo simply runs its Do again.
    applied_ = true;
}

void SymbolCmd::Revert() {
    // The pairs go back first, not last as a strict mirror of Apply would have it. Steps such as
    // the page refresh and the bleed strip computation repeat their Do on undo and read the page
    // records, so the old contents must already be in place when they run.
    AssocCmd::Revert();
    if (nested_)
        static_cast<AssocCmd*>(nested_.get())->Revert();
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
        (*it)->Undo(GetDocMan());
    for (auto it = before_.rbegin(); it != before_.rend(); ++it)
        (*it)->Undo(GetDocMan());
}

void SymbolCmd::SwapMembers(Object& other) {
    AssocCmd::SwapMembers(other);
    auto& o = static_cast<SymbolCmd&>(other);
    // The lists, the nested command and the flag move together; a flag left behind would make the
    // other command's steps start with the wrong one of Do and Redo.
    std::swap(steps_, o.steps_);
    std::swap(before_, o.before_);
    std::swap(nested_, o.nested_);
    std::swap(applied_, o.applied_);
}

// This has to happen in the derived destructor, while the base class still holds the table of
// pairs and the steps.
MasterPageCmd::~MasterPageCmd() {
    ReleasePagesOnlyHeldBy(*this);
}

MasterPageCmd* NewMasterPageCmd(DocMan* document, MName* name) {
    return CreateCommand<MasterPageCmd>(document, name);
}

bool PageUsesMasterPage(DocMan* document, Object* page) {
    return PageMasterPage(document, page) != nullptr;
}

namespace symbol_cmd_detail {

// The margin that pages keep from the edges of the drawing area.
constexpr Fixed kPasteboardMargin = 36 * kFixedOne;

// The main document, where the pages and their PageElems are.
DocMan* MainOf(DocMan* document) {
    return document ? document->GetMainDocMan() : nullptr;
}

// A page's master-page instance entering (attach) or leaving the document.
class MasterInstanceStep : public SymbolSubCommand {
public:
    MasterInstanceStep(MasterPageSymbolInstance* instance, bool attach) : instance_(instance), attach_(attach) {}
    void Do(DocMan* document) override { Run(document, attach_); }
    void Undo(DocMan* document) override { Run(document, !attach_); }

private:
    // The step holds its own reference to the instance, which keeps it alive while it is out of
    // the document, before the first do or after an undo.
    void Run(DocMan* document, bool attach) {
        if (attach)
            instance_->AttachToDocument(MainOf(document));
        else
            instance_->DetachFromDocument(MainOf(document));
    }
    OPtr<MasterPageSymbolInstance> instance_;
    bool attach_;
};

// The PageElems of the pages read their records again after the records'
// contents were exchanged, on do and undo alike.
class RefreshPageElemsStep : public SymbolSubCommand {
public:
    explicit RefreshPageElemsStep(std::vector<OPtr<Object>> pages) : pages_(std::move(pages)) {}
    void Do(DocMan* document) override {
        for (const OPtr<Object>& page : pages_)
            if (PageElem* element = FindPageElemOf(MainOf(document), page.get())) {
                element->RefreshFromPage();
                element->InvalidateBBox();
            }
    }
    void Undo(DocMan* document) override { Do(document); }

private:
    std::vector<OPtr<Object>> pages_;
};

// Edges that only touch don't count: spans 0 to 100 and 100 to 200 give 100 < 100, which is false,
// so pages may lie side by side.
bool StrictlyOverlap(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace symbol_cmd_detail

// --- AddLayerInstanceCommand

// One layer instance with the layer it stands on and its index there when
// it was last taken out (-1: never placed yet).
struct AddLayerInstanceCommand::Placed {
    OPtr<Element> instance;
    OPtr<Element> layer;
    int16_t index = -1;
};

// Constructor and destructor are defined here because the header only declares Placed, and the
// vectors of it need the complete type.
AddLayerInstanceCommand::AddLayerInstanceCommand() = default;
AddLayerInstanceCommand::~AddLayerInstanceCommand() = default;

// Fills three parallel vectors, one entry per page at the same index. The old master page is read
// now, at recording time, so it stays known whatever the PageElem names when the step runs. A null
// list records nothing.
void AddLayerInstanceCommand::Init(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool fromPages) {
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        Object* page = pages->At(i);
        pages_.push_back(page);
        oldMasters_.push_back(fromPages ? PageMasterPage(symbol_cmd_detail::MainOf(document), page) : nullptr);
        newMasters_.push_back(master);
    }
}

namespace symbol_cmd_detail {

// With build the master page's document makes new layer instances for the page, otherwise it
// gathers those already there. The parent of each is noted as its layer, the place Exchange will
// use. A null master page, or one without a document, adds nothing.
void CollectPlaced(MasterPageSymbolClass* master, Object* page, bool build,
                   std::vector<AddLayerInstanceCommand::Placed>* out) {
    MasterPageDocMan* docMan = master ? master->GetDocMan() : nullptr;
    if (!docMan)
        return;
    OPtr<MList> found(NewMList(classid::kMasterPageLayerInstance));
    if (build)
        docMan->BuildLayerInstances(page, found.get());
    else
        docMan->CollectLayerInstances(page, found.get());
    for (int32_t k = 0; k < found->Count(); ++k) {
        auto* instance = ObjectCast<Element>(found->At(k));
        out->push_back({instance, instance->GetParentElement(), -1});
    }
}

}  // namespace symbol_cmd_detail

void AddLayerInstanceCommand::Exchange(DocMan* document, bool forward) {
    using namespace symbol_cmd_detail;
    DocMan* main = MainOf(document);
    if (!main)
        return;
    // Instances are gathered or made once, on the first run with a main document. Later runs move
    // the same objects, so undo and redo need no new ones.
    if (!built_) {
        for (size_t i = 0; i < pages_.size(); ++i) {
            CollectPlaced(oldMasters_[i].get(), pages_[i].get(), false, &oldInstances_);
            CollectPlaced(newMasters_[i].get(), pages_[i].get(), true, &newInstances_);
        }
        built_ = true;
    }
    std::vector<Placed>& leaving = forward ? oldInstances_ : newInstances_;
    std::vector<Placed>& entering = forward ? newInstances_ : oldInstances_;
    for (Placed& placed : leaving) {
        auto* instance = static_cast<SymbolInstance*>(placed.instance.get());
        // An instance that is no longer on its recorded layer is left alone and keeps the index
        // stored earlier.
        if (instance->GetParentElement() != placed.layer.get())
            continue;
        // The index counts the removals made so far. With A at 0 and B at 1 both leaving, A stores
        // 0, and B, moved down by then, stores 0 too. Coming back in reverse, B enters at 0, then
        // A at 0, which restores A below B.
        placed.index = placed.layer->IndexOfChild(instance);
        main->RemoveElement(instance, true, true);
    }
    // Instances taken out before come back at their places, the last taken
    // first; new ones enter at the bottom of their layers.
    for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
        auto* instance = static_cast<SymbolInstance*>(it->instance.get());
        const int16_t index = it->index >= 0 ? it->index : 0;
        // A newly built instance already names its layer as parent, which is how CollectPlaced
        // learned it, so the link is cleared before the insertion.
        instance->SetParent(nullptr);
        main->InsertElement(instance, it->layer.get(), index);
    }
}

void AddLayerInstanceCommand::Do(DocMan* document) {
    Exchange(document, true);
}

void AddLayerInstanceCommand::Undo(DocMan* document) {
    Exchange(document, false);
}

// Works from the page list as it stands at the time of the run and stores nothing, which is why
// undo can use the same code.
void CalPageSegmentCommand::Do(DocMan* document) {
    DocMan* main = symbol_cmd_detail::MainOf(document);
    if (MList* pages = main ? main->GetPageList() : nullptr)
        ComputeBleedStrips(pages);
}

// --- MasterPageCmd bookkeeping

void SymbolCmd::AddLayerInstances(MList* pages, MasterPageSymbolClass* master, bool fromPages) {
    auto step = std::make_shared<AddLayerInstanceCommand>();
    step->Init(GetDocMan(), pages, master, fromPages);
    AppendSubCommand(std::move(step));
}

// Each instance is looked up at recording time and gets a step of its own; pages without a master
// page or without an instance of it are skipped.
void SymbolCmd::DetachPageMasters(DocMan* document, MList* pages) {
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        MasterPageSymbolClass* master = PageMasterPage(symbol_cmd_detail::MainOf(document), pages->At(i));
        if (MasterPageSymbolInstance* instance = master ? master->FindInstanceForPage(pages->At(i)) : nullptr)
            AppendSubCommand(std::make_shared<symbol_cmd_detail::MasterInstanceStep>(instance, false));
    }
}

void SymbolCmd::AttachPageMaster(MasterPageSymbolClass* master, Object* page) {
    if (!master || !page)
        return;
    // The instance is made now but enters the document only when the step runs. The local
    // reference ends with this method and the step's own takes over.
    OPtr<MasterPageSymbolInstance> instance(NewMasterPageSymbolInstance(master, page));
    AppendSubCommand(std::make_shared<symbol_cmd_detail::MasterInstanceStep>(instance.get(), true));
}

void SymbolCmd::AddPageSegments() {
    AppendSubCommand(std::make_shared<CalPageSegmentCommand>());
}

// Finds the pages through the instances of the master page being edited, and records for each an
// exchange with an adjusted clone of the template. Without a template or instances nothing is
// recorded, and without any page no steps are appended.
void MasterPageCmd::ResizePagesToMaster(MasterPageDocMan* masterDocMan, Object* pageTemplate) {
    auto* master = masterDocMan ? ObjectCast<MasterPageSymbolClass>(masterDocMan->GetEditedObject()) : nullptr;
    MList* instances = master ? master->GetInstances() : nullptr;
    if (!pageTemplate || !instances)
        return;
    std::vector<OPtr<Object>> resized;
    for (int32_t i = 0; i < instances->Count(); ++i) {
        auto* instance = ObjectCast<MasterPageSymbolInstance>(instances->At(i));
        Object* page = instance ? instance->GetPage() : nullptr;
        if (!page)
            continue;
        // The template's attributes with the page's own place, ruler origin
        // and guides; the contents are exchanged so that everything that
        // refers to the page keeps doing so.
        OPtr<Object> replacement(pageTemplate->Clone());
        for (TagId id : {tag::kPageX, tag::kPageY, tag::kPagePlacedX, tag::kPagePlacedY})
            PutTagFixed(replacement.get(), id, GetTagFixed(page, id));
        PutTagObject(replacement.get(), tag::kPageGuideGroup, PageGetGuideGroup(page));
        PutTagObject(replacement.get(), tag::kPageGuides, PageGetGuides(page));
        // The clone carries the template's value here, so the page's own is put back to keep its
        // link through the exchange.
        PutTagObject(replacement.get(), tag::kPageElement, GetTagObject(page, tag::kPageElement));
        Associate(page, replacement.get());
        RefitPageGuides(this, replacement.get());
        resized.emplace_back(page);
    }
    if (resized.empty())
        return;
    // Both steps run after the pairs are exchanged, so they see the new sizes.
    AppendSubCommand(std::make_shared<symbol_cmd_detail::RefreshPageElemsStep>(std::move(resized)));
    AddPageSegments();
}

// True means that the size does not fit: a page would leave the pasteboard or overlap another.
// False means that no conflict was found, or that there was no template, document or page list to
// test.
bool MasterPagePagesFit(DocMan* document, MList* pages, MasterPageSymbolClass* master, Object* pageTemplate) {
    using namespace symbol_cmd_detail;
    if (!pageTemplate && master && master->GetDocMan())
        pageTemplate = master->GetDocMan()->GetPage();
    DocMan* main = MainOf(document);
    if (!pageTemplate || !main || !pages)
        return false;
    const FixedRect size = PageGetRect(pageTemplate);
    const Fixed width = size.x1 - size.x0;
    const Fixed height = size.y1 - size.y0;
    FixedRect limit;
    main->GetBounds(&limit);
    // With bounds from 0 to 1000 points the limits are 36 and 964, so a page at x = 400 that
    // becomes 600 wide would end at 1000 and is refused.
    limit = FixedRect{limit.x0 + kPasteboardMargin, limit.y0 + kPasteboardMargin, limit.x1 - kPasteboardMargin,
                      limit.y1 - kPasteboardMargin};
    std::vector<FixedRect> rects;
    for (int32_t i = 0; i < pages->Count(); ++i) {
        const Fixed x = GetTagFixed(pages->At(i), tag::kPageX);
        const Fixed y = GetTagFixed(pages->At(i), tag::kPageY);
        const FixedRect rect{x, y, static_cast<Fixed>(int64_t{x} + width), static_cast<Fixed>(int64_t{y} + height)};
        // The far edges are compared as 64-bit sums first, because the narrowed values in rect
        // could have wrapped; rect is looked at only once the sums are within the limit.
        if (int64_t{x} + width > limit.x1 || int64_t{y} + height > limit.y1 || !FixedRectContainsRect(limit, rect))
            return true;
        rects.push_back(rect);
    }
    // Entries below this count have the new size; those added after it are the document's other
    // pages with their present rectangles.
    const size_t listed = rects.size();
    MList* all = main->GetPageList();
    if (all && all->Count() > 1)
        for (int32_t i = 0; i < all->Count(); ++i)
            if (pages->IndexOf(all->At(i)) < 0)
                rects.push_back(PageGetRect(all->At(i)));
    // Each pair with at least one resized page is tested once. With 2 listed pages out of 4, the
    // pairs are 0-1, 0-2, 0-3, 1-2 and 1-3; 2-3 is left out, since neither of those pages changes.
    for (size_t i = 0; i < listed; ++i)
        for (size_t k = i + 1; k < rects.size(); ++k)
            if (StrictlyOverlap(rects[i], rects[k]))
                return true;
    return false;
}

// Gathers the pages from the master page's instances and passes on the result of
// MasterPagePagesFit, so true again means a conflict. Without a master page or an instance list
// the answer is false.
bool MasterPageUsersFit(MasterPageDocMan* masterDocMan, Object* pageTemplate) {
    auto* master = masterDocMan ? ObjectCast<MasterPageSymbolClass>(masterDocMan->GetEditedObject()) : nullptr;
    MList* instances = master ? master->GetInstances() : nullptr;
    if (!instances)
        return false;
    OPtr<MList> pages(NewMList(classid::kObject));
    for (int32_t i = 0; i < instances->Count(); ++i)
        if (auto* instance = ObjectCast<MasterPageSymbolInstance>(instances->At(i)); instance && instance->GetPage())
            pages->Append(instance->GetPage());
    return MasterPagePagesFit(masterDocMan->GetMainDocMan(), pages.get(), master, pageTemplate);
}

}  // namespace iw
