#include "Core/Command/PageCmd.h"

#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DuplicateCmd.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {

IW_REGISTER_CLASS(PageCmd);

namespace page_cmd_detail {

// The move-page command name (item 85 of string list 20100).
constexpr int32_t kMovePageItem = 85;

struct PageCmdState : RuntimeState {
    RunaroundWatcherSwitch runaround = nullptr;
};

PageCmdState& ThePageCmdState() {
    return Runtime::Get().State<PageCmdState>();
}

bool IsYesValue(Object* value) {
    return value && (value == SharedYes() || MStringIsYes(ObjectCast<MString>(value)));
}

// Master pages and symbols are edited in sub-documents, which have no page
// list of their own to change.
bool IsBaseDocument(DocMan* document) {
    return document->IsKindOf(classid::kBaseDocMan) || document->IsSubDocument() ||
           document->IsMasterPageDocument();
}

// Attaching an element list gives it a new, empty member list: a guide
// holder that already holds guide figures (the copies in a duplicated
// page's holder) keeps them.
void AttachGuideHolder(Element* holder, Object* parent) {
    auto* list = ObjectCast<ElemList>(holder);
    OPtr<MList> members(list ? list->GetElems() : nullptr);
    holder->Attach(parent, holder->GetAttrList());
    if (members)
        list->ReplaceMemberList(members.get());
}

Layer* LastLayerWith(DocMan* document, bool pages) {
    MList* layers = document->GetLayers();
    for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            if (pages ? layer->IsPagesLayer() : layer->IsGuidesLayer())
                return layer;
    return {};
}

// The page command of the builders: a master-page command (with an empty
// show list) when the page uses a master page, so that its master page
// follows it; a PageCmd otherwise.
OPtr<AssocCmd> ChoosePageCommand(DocMan* document, MName* name, bool usesMaster) {
    if (!usesMaster)
        return OPtr<AssocCmd>(PageCmd::Create(document, name));
    OPtr<AssocCmd> command(NewMasterPageCmd(document, name));
    OPtr<List> empty(NewList(classid::kElement));
    command->SetShowList(empty.get());
    return command;
}

// The top-level elements of the ordinary layers whose boxes meet the page's
// bleed rectangle, without master-page layer instances and exclude.
OPtr<List> ElementsOnPage(DocMan* document, Object* page, Element* exclude) {
    FixedRect bleed;
    PageGetBleedRect(page, &bleed);
    OrderList* order = document->GetOrderList();
    OPtr<List> found(order ? order->HitTest(bleed, false, false, false, false, true, nullptr) : NewList(classid::kElement));
    if (!found)
        found = NewList(classid::kElement);
    if (exclude)
        while (found->IndexOf(exclude) >= 0)
            found->Remove(exclude);
    DropMasterLayerInstances(found.get());
    return found;
}

TransformRecord Translation(Fixed dx, Fixed dy) {
    TransformRecord move;
    MtxSetTranslate(move.matrix, dx, dy);
    move.options = 15;
    return move;
}

// A page record and its guide group refer to each other; a record that
// never reaches the document lets go of its group so that both can go.
void BreakGuideRing(Object* page) {
    if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page))) {
        SetGuidesPage(group, nullptr);
        PageSetGuideGroup(page, nullptr);
    }
}

void MoveTag(Object* page, TagId id, Fixed by) {
    PutTagFixed(page, id, GetTagFixed(page, id) + by);
}

// --- Master-page steps of the page builders
// A page that uses a master page keeps it when it moves, is duplicated or
// changes, and gives it up when it is deleted: its master-page instance and
// its layer instances are exchanged through the master-page command, and
// the page neighbourhoods are recomputed after do and undo alike.

// The command as a master-page command; null for any other.
MasterPageCmd* MasterCommandOf(AssocCmd* command) {
    return dynamic_cast<MasterPageCmd*>(command);
}

OPtr<MList> OnePage(Object* page) {
    OPtr<MList> list(NewMList(classid::kObject));
    list->Append(page);
    return list;
}

// A new page record for a page that uses the master page: a copy of the
// master page's own record with guides of its own; null without one.
OPtr<VMpObj> MasterPageRecordCopy(MasterPageSymbolClass* master) {
    MasterPageDocMan* docMan = master ? master->GetDocMan() : nullptr;
    auto* record = ObjectCast<VMpObj>(docMan ? docMan->GetPage() : nullptr);
    if (!record)
        return {};
    OPtr<VMpObj> copy(static_cast<VMpObj*>(record->Clone()));
    PutTagObject(copy.get(), tag::kPageElement, nullptr);
    PutTagObject(copy.get(), tag::kPageGuideGroup, nullptr);
    PutTagObject(copy.get(), tag::kPageGuides, nullptr);
    PageCreateGuides(copy.get());
    return copy;
}

// A deleted page gives up its master page's instance and layer instances.
void MasterStepsForDeletedPage(DocMan* document, AssocCmd* command, Object* page) {
    if (MasterPageCmd* master = MasterCommandOf(command)) {
        OPtr<MList> pages = OnePage(page);
        master->DetachPageMasters(document, pages.get());
        master->AddLayerInstances(pages.get(), nullptr, true);
        master->AddPageSegments();
    }
}

// A moved or changed page gets its layer instances anew, at its new place.
void MasterStepsForChangedPage(DocMan* document, AssocCmd* command, Object* page) {
    if (MasterPageCmd* master = MasterCommandOf(command)) {
        OPtr<MList> pages = OnePage(page);
        master->AddLayerInstances(pages.get(), PageMasterPage(document, page), true);
        master->AddPageSegments();
    }
}

// New pages (added or duplicated) that use the master page (their
// master-page instances made by AddPageToCommand) get its layer instances.
void MasterStepsForNewPages(AssocCmd* command, MList* pages, MasterPageSymbolClass* masterPage) {
    MasterPageCmd* master = MasterCommandOf(command);
    if (master && masterPage && pages && pages->Count() > 0) {
        master->AddLayerInstances(pages, masterPage, false);
        master->AddPageSegments();
    }
}

// --- End of the master-page steps

}  // namespace page_cmd_detail

PageCmd::~PageCmd() {
    ReleasePagesOnlyHeldBy(*this);
}

namespace page_cmd_detail {

// Whether the command brings the page into the document or takes it out:
// it inserts or deletes the page's PageElem. A command that only moves or
// changes a page keeps it in both of its states.
bool AddsOrRemovesPage(const AssocCmd& command, Object* page) {
    for (int32_t i = 0; i < command.Count(); ++i) {
        const AssocCmd::Entry& entry = command.GetEntry(i);
        Object* only = !entry.target ? entry.replacement.get() : !entry.replacement ? entry.target.get() : nullptr;
        if (auto* element = ObjectCast<PageElem>(only); element && element->GetPage() == page)
            return true;
    }
    return false;
}

}  // namespace page_cmd_detail

void ReleasePagesOnlyHeldBy(AssocCmd& command) {
    // The page list the document shows is the entry's target (its contents
    // are exchanged in place); the replacement holds the command's other
    // state. A page there and not in the document is held by this command
    // only when the command itself added or deleted it (an added page after
    // undo, a deleted one after do). A page the command merely moved may be
    // out of the document because a later command deleted it: that command
    // still needs the page's guide group to bring it back.
    for (int32_t i = 0; i < command.Count(); ++i) {
        const AssocCmd::Entry& entry = command.GetEntry(i);
        auto* live = ObjectCast<MList>(entry.target.get());
        auto* other = ObjectCast<MList>(entry.replacement.get());
        for (int32_t k = 0; live && other && k < other->Count(); ++k)
            if (Object* page = other->At(k);
                page && live->IndexOf(page) < 0 && page_cmd_detail::AddsOrRemovesPage(command, page))
                page_cmd_detail::BreakGuideRing(page);
    }
}

PageCmd* PageCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<PageCmd>(document, name);
}

void PageCmd::Init(DocMan* document, MName* name) {
    AssocCmd::Init(document, name);
    OPtr<List> empty(NewList(classid::kElement));
    SetShowList(empty.get());
}

void SetRunaroundWatcherSwitch(RunaroundWatcherSwitch hook) {
    page_cmd_detail::ThePageCmdState().runaround = hook;
}

void PageCmd::Apply() {
    using namespace page_cmd_detail;
    const RunaroundWatcherSwitch runaround = ThePageCmdState().runaround;
    if (!runaround || GetName() != GetCommandName(kMovePageItem)) {
        AssocCmd::Apply();
        return;
    }
    runaround(GetDocMan(), false);
    try {
        AssocCmd::Apply();
    } catch (...) {
        runaround(GetDocMan(), true);
        throw;
    }
    runaround(GetDocMan(), true);
}

void PageCmd::Revert() {
    using namespace page_cmd_detail;
    const RunaroundWatcherSwitch runaround = ThePageCmdState().runaround;
    if (!runaround || GetName() != GetCommandName(kMovePageItem)) {
        AssocCmd::Revert();
        return;
    }
    runaround(GetDocMan(), false);
    try {
        AssocCmd::Revert();
    } catch (...) {
        runaround(GetDocMan(), true);
        throw;
    }
    runaround(GetDocMan(), true);
}

// --- Services

PageElem* FindPageElemOf(DocMan* document, Object* page) {
    return document ? document->FindPageElem(page) : nullptr;
}

MList* PageListCopy(DocMan* document, AssocCmd* command) {
    MList* pages = document ? document->GetPageList() : nullptr;
    return pages ? ObjectCast<MList>(command->GetCopy(pages)) : nullptr;
}

void DropMasterLayerInstances(MList* list) {
    for (int32_t i = list ? list->Count() - 1 : -1; i >= 0; --i)
        if (list->At(i) && list->At(i)->IsKindOf(classid::kMasterPageLayerInstance))
            list->RemoveAt(i);
}

void AddPageToCommand(DocMan* document, AssocCmd* command, Object* page, Object* masterPage, bool makeInstance) {
    using namespace page_cmd_detail;
    if (!document || !command || !page)
        return;
    Layer* guidesLayer = LastLayerWith(document, false);
    Layer* pagesLayer = LastLayerWith(document, true);
    MList* pages = PageListCopy(document, command);
    if (!guidesLayer || !pagesLayer || !pages)
        return;
    pages->Append(page);
    if (auto* holder = ObjectCast<Element>(PageGetGuideGroup(page))) {
        AttachGuideHolder(holder, guidesLayer);
        command->Associate(nullptr, holder);
    }
    OPtr<PageElem> element;
    {
        CurrentDocContextScope scope(document);
        element = NewPageElem(pagesLayer, page);
    }
    if (PropLst* list = element->GetAttrList())
        if (Block* block = document->AccessBlock(); block && block->GetDefaultStyle())
            list->SetParent(block->GetDefaultStyle());
    command->Associate(nullptr, element.get());
    // Master-page step: the page uses the master page from the moment its
    // master-page instance enters the document.
    if (makeInstance)
        if (MasterPageCmd* master = MasterCommandOf(command))
            master->AttachPageMaster(ObjectCast<MasterPageSymbolClass>(masterPage), page);
}

void RefitPageGuides(AssocCmd* command, Object* page) {
    auto* holder = ObjectCast<Element>(page ? PageGetGuideGroup(page) : nullptr);
    if (!command || !holder)
        return;
    const FixedRect rect = PageGetRect(page);
    for (int16_t i = 0; i < holder->GetCount(); ++i) {
        Element* figure = holder->GetElem(i);
        Object* color = nullptr;
        Fixed position = 0;
        Fixed scale = 0;
        int32_t type = -1;
        GetGuideInfo(figure, &color, &position, &scale, &type);
        if (type == 0 || type == 1)
            MoveGuideCmd(command, figure, rect, position, scale, type);
    }
}

// --- Builders

void AddPagesCmd(DocMan* document, MName* name, int32_t count, int32_t kind, Fixed width, Fixed height,
                 Fixed bleed, bool landscape, FixedRect* area, Object* masterClass, Object* customPaper) {
    using namespace page_cmd_detail;
    if (!document || count <= 0 || IsBaseDocument(document))
        return;
    auto* master = ObjectCast<MasterPageSymbolClass>(masterClass);
    OPtr<AssocCmd> command = ChoosePageCommand(document, name, master != nullptr);
    MList* pages = PageListCopy(document, command.get());
    if (!pages)
        return;
    OPtr<MList> added(NewMList(classid::kObject));
    FixedRect drawing;
    document->GetBounds(&drawing);
    for (int32_t i = 0; i < count; ++i) {
        OPtr<VMpObj> page = MasterPageRecordCopy(master);
        if (!page)
            page = NewPageRecord(kind, bleed, landscape, width, height, customPaper);
        if (i == 0)
            command->RecordDocValue(MNameIntern("CurrentPage"), page.get());
        bool placed = PlacePage(pages, page.get(), false, area);
        if (!placed && area) {
            area->y1 = drawing.y1;
            area->x1 = drawing.x1;
            placed = PlacePage(pages, page.get(), false, area) || PlacePage(pages, page.get(), false, nullptr);
        }
        if (!placed) {
            BreakGuideRing(page.get());
            Raise(errpage::kNoPagePlace);
        }
        AddPageToCommand(document, command.get(), page.get(), masterClass, master != nullptr);
        added->Append(page.get());
    }
    MasterStepsForNewPages(command.get(), added.get(), master);
    DoCommandUnlessEmpty(document, command.get());
}

OPtr<AssocCmd> DeletePageCmd(DocMan* document, MName* name, Object* page, bool withElements) {
    using namespace page_cmd_detail;
    if (!document || !page)
        return {};
    PageElem* element = FindPageElemOf(document, page);
    OPtr<AssocCmd> command = ChoosePageCommand(document, name, PageUsesMasterPage(document, page));
    if (IsBaseDocument(document))
        return command;
    MList* list = document->GetPageList();
    Object* current = nullptr;
    if (list && list->Count() > 0)
        current = list->At(0) == page ? (list->Count() > 1 ? list->At(1) : nullptr) : list->At(0);
    command->RecordDocValue(MNameIntern("CurrentPage"), current);
    if (withElements) {
        OPtr<List> on = ElementsOnPage(document, page, nullptr);
        if (on->Count() > 0)
            DeleteElementsCmd(document, command.get(), on.get());
    }
    if (element) {
        if (MList* pages = PageListCopy(document, command.get()))
            pages->Remove(page);
        element->AssocDelete(command.get(), false);
        if (auto* holder = ObjectCast<Element>(PageGetGuideGroup(page)); holder && holder->GetParentElement())
            holder->AssocDelete(command.get(), false);
        MasterStepsForDeletedPage(document, command.get(), page);
    }
    return command;
}

OPtr<AssocCmd> MovePageCmd(DocMan* document, MName* name, Object* page, Fixed dx, Fixed dy, bool withElements,
                      Element* exclude) {
    using namespace page_cmd_detail;
    if (!document || !page)
        return {};
    if (IsYesValue(document->GetValue("IW4CompatPagePlacement"))) {
        const FixedRect rect = PageGetRect(page);
        const bool outside = int64_t{rect.x1} + dx > kOldPageArea || int64_t{rect.y1} + dy > kOldPageArea;
        IWDocHeader* header = document->GetHeader();
        const int32_t flags = header ? GetTagInt(header, tag::kHeaderViewFlags) : 0;
        if (outside && header && !(flags & kViewFlagPagePlacementWarned)) {
            ShowWarning(kWarnPageOutsideOldArea, 0);
            PutTagInt(header, tag::kHeaderViewFlags, flags | kViewFlagPagePlacementWarned);
        }
    }
    OPtr<AssocCmd> command = ChoosePageCommand(document, name, PageUsesMasterPage(document, page));
    command->RecordDocValue(MNameIntern("CurrentPage"), page);
    const TransformRecord move = Translation(dx, dy);
    if (withElements) {
        OPtr<List> on = ElementsOnPage(document, page, exclude);
        if (on->Count() > 0)
            TransformElements(command.get(), on.get(), move, -1, 0);
    }
    if (PageElem* element = FindPageElemOf(document, page)) {
        if (auto* holder = ObjectCast<Element>(PageGetGuideGroup(page)); holder && holder->GetParentElement())
            holder->TransformCopy(command.get(), move, kPartWhole, 0);
        Object* copy = command->GetCopy(page);
        for (TagId id : {tag::kPageX, tag::kPagePrintX, tag::kPagePlacedX})
            MoveTag(copy, id, dx);
        for (TagId id : {tag::kPageY, tag::kPagePrintY, tag::kPagePlacedY})
            MoveTag(copy, id, dy);
        if (auto* elementCopy = ObjectCast<PageElem>(command->GetCopy(element))) {
            elementCopy->MoveBy(dx, dy);
            elementCopy->InvalidateBBox();
        }
        MasterStepsForChangedPage(document, command.get(), page);
    }
    PageListCopy(document, command.get());
    return command;
}

namespace page_cmd_detail {

// A copy of the page record moved by (dx, dy) with its ruler origin, its
// own guides and a moved copy of its guide holder.
OPtr<VMpObj> MovedPageCopy(Object* page, Fixed dx, Fixed dy) {
    OPtr<VMpObj> copy(static_cast<VMpObj*>(page->Clone()));
    for (TagId id : {tag::kPageX, tag::kPagePlacedX})
        MoveTag(copy.get(), id, dx);
    for (TagId id : {tag::kPageY, tag::kPagePlacedY})
        MoveTag(copy.get(), id, dy);
    PutTagObject(copy.get(), tag::kPageElement, nullptr);
    PutTagObject(copy.get(), tag::kPageGuideGroup, nullptr);
    if (Object* guides = PageGetGuides(page)) {
        OPtr<Object> own(guides->Clone());
        // The guide positions are document coordinates: they move with the
        // copy, or its guides would lie on the source page.
        if (auto* runs = ObjectCast<Guides>(own.get()))
            runs->Transform(Translation(dx, dy), kPartWhole, 0);
        PageSetGuides(copy.get(), own.get());
        SetGuidesOwnerPage(own.get(), copy.get());
    }
    if (auto* holder = ObjectCast<Element>(PageGetGuideGroup(page))) {
        OPtr<Element> moved(static_cast<Element*>(holder->DeepClone()));
        AttachGuideHolder(moved.get(), nullptr);
        moved->Transform(Translation(dx, dy), kPartWhole, 0);
        SetGuidesPage(moved.get(), copy.get());
        PageSetGuideGroup(copy.get(), moved.get());
    }
    return copy;
}

}  // namespace page_cmd_detail

OPtr<Command> DuplicatePageBy(DocMan* document, MName* name, Object* page, Fixed dx, Fixed dy, bool withElements,
                         Element* exclude) {
    using namespace page_cmd_detail;
    if (!document || !page)
        return {};
    OPtr<VMpObj> copy = MovedPageCopy(page, dx, dy);
    MasterPageSymbolClass* master = PageMasterPage(document, page);
    OPtr<AssocCmd> command = ChoosePageCommand(document, name, master != nullptr);
    AddPageToCommand(document, command.get(), copy.get(), master, master != nullptr);
    MasterStepsForNewPages(command.get(), OnePage(copy.get()).get(), master);
    OPtr<Command> result(command.get());
    if (withElements) {
        OPtr<List> on = ElementsOnPage(document, page, exclude);
        if (on->Count() > 0) {
            const TransformRecord move = Translation(dx, dy);
            result = OPtr<Command>(DuplicateCmd::CreateDuplicate(document, name, on.get(), &move, command.get()));
        }
    }
    result->RecordDocValue(MNameIntern("CurrentPage"), copy.get());
    return result;
}

void DuplicatePageAt(DocMan* document, MName* name, Object* page, const FixedRect* area) {
    using namespace page_cmd_detail;
    if (!document || !page || IsBaseDocument(document))
        return;
    OPtr<VMpObj> probe(static_cast<VMpObj*>(page->Clone()));
    MList* pages = document->GetPageList();
    if (!PlacePage(pages, probe.get(), false, area) && !(area && PlacePage(pages, probe.get(), false, nullptr)))
        Raise(errpage::kNoPagePlace);
    const Fixed dx = GetTagFixed(probe.get(), tag::kPageX) - GetTagFixed(page, tag::kPageX);
    const Fixed dy = GetTagFixed(probe.get(), tag::kPageY) - GetTagFixed(page, tag::kPageY);
    OPtr<Command> command = DuplicatePageBy(document, name, page, dx, dy, true, nullptr);
    document->DoCommand(command.get());
}

OPtr<AssocCmd> ModifyPageCmd(DocMan* document, MName* name, Object* oldPage, Object* newPage, bool ignoreMaster) {
    using namespace page_cmd_detail;
    if (!document || !oldPage || !newPage)
        return {};
    MList* pages = document->GetPageList();
    if (pages && FindOverlappingPage(pages, newPage, oldPage, false) != nullptr)
        Raise(errpage::kPageOverlaps);
    // A master page's own page may take a new size only when every page
    // that uses the master page still fits with it.
    auto* masterDoc = ObjectCast<MasterPageDocMan>(document);
    const bool usesMaster = PageUsesMasterPage(document, oldPage);
    if (masterDoc && !usesMaster && MasterPageUsersFit(masterDoc, newPage))
        Raise(errpage::kPageOverlaps);
    // In a master-page document and for a page that uses a master page
    // (unless told to ignore it) the change goes into a master-page command.
    OPtr<AssocCmd> command;
    if (masterDoc || (!ignoreMaster && usesMaster))
        command = OPtr<AssocCmd>(NewMasterPageCmd(document, name));
    else
        command = OPtr<AssocCmd>(AssocCmd::Create(document, name));
    // The new record takes the old one's place by exchanging contents, so
    // that everything that refers to the page keeps doing so.
    OPtr<Object> replacement(newPage->Clone());
    PutTagObject(replacement.get(), tag::kPageGuideGroup, PageGetGuideGroup(oldPage));
    PutTagObject(replacement.get(), tag::kPageGuides, PageGetGuides(oldPage));
    PutTagObject(replacement.get(), tag::kPageElement, GetTagObject(oldPage, tag::kPageElement));
    command->Associate(oldPage, replacement.get());
    if (PageElem* element = FindPageElemOf(document, oldPage))
        if (auto* elementCopy = ObjectCast<PageElem>(command->GetCopy(element))) {
            // -- pages: the copy reads the new position and size; after the
            // exchange it refers to the same (exchanged) record, so it is
            // pointed there without reading the old contents again.
            elementCopy->SetPage(replacement.get());
            elementCopy->RepointPage(oldPage);
            elementCopy->InvalidateBBox();
            // -- end pages
        }
    RefitPageGuides(command.get(), replacement.get());
    if (masterDoc && !usesMaster)
        if (MasterPageCmd* master = MasterCommandOf(command.get()))
            master->ResizePagesToMaster(masterDoc, newPage);
    if (!ignoreMaster && usesMaster)
        MasterStepsForChangedPage(document, command.get(), oldPage);
    return command;
}

void SetPageRulerOrigin(DocMan* document, MName* name, Object* target, FixedPoint point) {
    if (!document || !target)
        return;
    FixedRect drawing;
    document->GetBounds(&drawing);
    if (point.x < drawing.x0 || point.x > drawing.x1 || point.y < drawing.y0 || point.y > drawing.y1)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    Object* copy = command->GetCopy(target);
    PutTagFixed(copy, tag::kPagePlacedX, point.x);
    PutTagFixed(copy, tag::kPagePlacedY, point.y);
    DoCommandUnlessEmpty(document, command.get());
}

namespace page_cmd_detail {

// Whether every member at any depth is a figure or a group and none is a
// clip group.
bool OnlyFiguresAndGroups(Element* group) {
    for (int16_t i = 0; i < group->GetCount(); ++i) {
        Element* member = group->GetElem(i);
        if (member->IsKindOf(classid::kClipGroup) || member->IsKindOf(classid::kEnvelope))
            return false;
        if (member->IsKindOf(classid::kGroup)) {
            if (!OnlyFiguresAndGroups(member))
                return false;
        } else if (!member->IsKindOf(classid::kFigure)) {
            return false;
        }
    }
    return true;
}

void ConvertFigures(AssocCmd* command, Element* group, Element* holder) {
    for (int16_t i = group->GetCount() - 1; i >= 0; --i) {
        Element* member = group->GetElem(i);
        if (member->IsKindOf(classid::kGroup))
            ConvertFigures(command, member, holder);
        else
            ConvertToGuideCmd(command, member, holder);
    }
}

// The guide flag and guide properties removed from the element and every
// member below it.
void ClearGuideMarks(Element* element) {
    element->SetFlags(static_cast<uint16_t>(element->GetFlags() & ~kElemGuide));
    element->RemoveAttr(PropKey(Key::kGuideFigType));
    element->RemoveAttr(PropKey(Key::kGuideFigScale));
    if (!element->IsKindOf(classid::kCollector))
        return;
    for (int16_t i = 0; i < element->GetCount(); ++i)
        if (Element* member = element->GetElem(i))
            ClearGuideMarks(member);
}

}  // namespace page_cmd_detail

OPtr<AssocCmd> MakeGuidesFromElements(DocMan* document, MName* name, MList* list) {
    using namespace page_cmd_detail;
    if (!document)
        return {};
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    Object* page = document->GetValue("CurrentPage");
    auto* holder = ObjectCast<Element>(page ? PageGetGuideGroup(page) : nullptr);
    if (!holder)
        Raise(err::kMemory);
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* element = ObjectCast<Element>(list->At(i));
        if (!element || element->IsLocked() || !ObjectCast<Layer>(element->GetParentElement()) ||
            element->IsKindOf(classid::kEnvelope))
            continue;
        if (element->IsKindOf(classid::kFigure)) {
            ConvertToGuideCmd(command.get(), element, holder);
        } else if (element->IsKindOf(classid::kGroup) && !element->IsKindOf(classid::kClipGroup) &&
                   OnlyFiguresAndGroups(element)) {
            ConvertFigures(command.get(), element, holder);
            command->Associate(element, nullptr);
        }
    }
    OPtr<List> empty(NewList(classid::kElement));
    command->SetShowList(empty.get());
    return command;
}

OPtr<AssocCmd> MakeElementsFromGuides(DocMan* document, Element* guide, MName* name) {
    if (!document || !guide)
        return {};
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    MList* pages = document->GetPageList();
    for (int32_t i = 0; pages && i < pages->Count(); ++i) {
        auto* holder = ObjectCast<Element>(PageGetGuideGroup(pages->At(i)));
        if (!holder || holder->IndexOfChild(guide) < 0)
            continue;
        auto* layer = ObjectCast<Layer>(document->GetValue("CurrentLayer"));
        if (!layer)
            layer = document->GetDefaultLayer();
        // The guide leaves the holder; an ordinary copy of it enters the
        // top of the current layer.
        OPtr<Element> moved(static_cast<Element*>(guide->IsKindOf(classid::kCollector) ? guide->DeepClone()
                                                                                       : guide->Clone()));
        page_cmd_detail::ClearGuideMarks(moved.get());
        moved->SetParent(layer);
        command->Associate(guide, nullptr);
        command->Associate(nullptr, moved.get());
        OPtr<List> show(NewList(classid::kElement));
        show->Append(moved.get());
        command->SetShowList(show.get());
        break;
    }
    return command;
}

}  // namespace iw
