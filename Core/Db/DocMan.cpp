/*
 * Runs one open document: it builds the content and the board of named values, executes, undoes
 * and redoes commands, and tells listeners what changed. A command goes from DoCommand to
 * RunCommand, which drains the queues of dependent and touched elements. NotifyChanges then either
 * publishes at once or queues the document for the idle pass, where PublishChanges writes the
 * collected changes to the board. A main document and its sub-documents form a family, and many
 * values are broadcast to every member. The publication queue, its timer and the save hook are
 * shared by all documents of the runtime. The board holds its document, so Close has to break that
 * tie before the last reference can go.
 */
#include "Core/Db/DocMan.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocManSnap.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Core/Props/AssocTable.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocWatchers.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Pages.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MListIndex.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/ShowCaseCmd.h"
#include "Core/Db/CommandStack.h"
#include "Core/Object/ClassIds.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "platform/window.h"

namespace iw {

namespace doc_man_detail {

// The views one document can show at once.
constexpr int32_t kDocViewSlots = 16;

// Shared by all documents. The queued pointers hold no reference, so a document must take itself
// out with ForgetPendingDocChanges before it is destroyed, as Close and the destructor do.
struct DocManState : RuntimeState {
    ~DocManState() override {
        if (idleTimer)
            plat::killTimer(0, idleTimer);
    }
    // A timer without window that wakes the event loop while documents
    // wait for publication, so that the idle pass runs.
    uint32_t idleTimer = 0;
    DocMan::SaveHook save = nullptr;
    // The documents waiting for publication at idle, with their publish-all
    // flags, in queue order.
    std::vector<DocMan*> pending;
    // Runs parallel to pending: every push, erase, swap and clear has to be done on both vectors,
    // or the flags slip to other documents.
    std::vector<bool> pendingAll;
    // Depth of nested BeginSyncChangeNotify calls. While it is above zero, NotifyChanges publishes
    // immediately.
    int32_t syncCount = 0;
};

DocManState& TheDocManState() {
    return Runtime::Get().State<DocManState>();
}

// Board keys are interned, so OnSelector8 can tell them apart by comparing pointers.
MName* DocKey(std::string_view name) {
    return MNameIntern(name);
}

// The command names that run on the main document of a family.
constexpr int32_t kGlobalCommandItems[] = {22, 63, 65, 105, 117};
// Kept out of the list above because DoCommand makes an exception for it: a command of this name
// is left unwrapped when it is a kDuplicateCmd.
constexpr int32_t kBrushChangeItem = 33;
// Also in the list above. It is named separately because DoCommand does not move such a command to
// the main document, although it wraps it like the others.
constexpr int32_t kSymbolChangeItem = 105;
// Flag 0x20 of the header's view and snap flag word: the grid is drawn.
constexpr int32_t kDrawGridFlag = 0x20;


}  // namespace doc_man_detail

MName* CommandName(int32_t item) {
    if (MName* name = GetCommandName(item))
        return name;
    // Without the language resources each item still gets a name of its own.
    std::string text = "Command ";
    // Item 33 becomes "Command 33". Distinct names matter because DoCommand recognises the
    // document-wide commands by comparing name pointers.
    text += std::to_string(item);
    return MNameIntern(text);
}

// --- Creation and lifecycle

DocMan::DocMan() : bounds_(kDefaultDocBounds) {
    CreateDocument(nullptr);
}

// The link to the main document is made after the constructor has finished, so CreateDocument
// cannot rely on it. The main document's list takes the new one in, while mainDoc_ is a plain back
// pointer that the main document's destructor clears.
DocMan* DocMan::Create(DocMan* main) {
    auto* doc = new DocMan();
    if (main && main != doc) {
        doc->mainDoc_ = main;
        main->AddSubDocument(doc);
    }
    return doc;
}

// The order matters: the block comes first because CreateDocBoard declares the block's lists as
// starting values, and the board comes before the selection, the watchers and the subscriptions,
// which all use it.
void DocMan::CreateDocument(DocMan*) {
    VeltoManager::InitWithBoard(classid::kDocMan, nullptr);
    editWindows_ = static_cast<MList*>(RetainObj(NewMList(138)));
    subDocs_ = static_cast<MList*>(RetainObj(NewMList(classid::kDocMan)));
    commandStack_ = static_cast<CommandStack*>(RetainObj(CommandStack::Create(UndoCountDepth())));

    // Open on new content.
    ResetDirtyRect();
    CurrentDocContextScope scope(this);
    block_ = static_cast<Block*>(RetainObj(NewBlock()));
    OPtr<Layer> layer(NewLayer(kLayerForeground | kLayerVisible, nullptr));
    block_->GetLayerList()->Append(layer.get());
    block_->SetDefaultLayer(layer.get());
    block_->EnsureDashPatternList();
    CreateDocBoard();
    selection_ = static_cast<List*>(RetainObj(GetValue(doc_man_detail::DocKey("Selection"))));
    // When the board offers no selection, an empty element list is made and declared, so the key
    // and selection_ start out as the same object.
    if (!selection_) {
        selection_ = static_cast<List*>(RetainObj(NewList(classid::kElement)));
        GetBoard()->Declare(doc_man_detail::DocKey("Selection"), selection_);
    }
    changedSelection_ = static_cast<List*>(RetainObj(NewList(classid::kElement)));
    orderList_ = static_cast<OrderList*>(RetainObj(NewOrderList(this)));
    // A default record with options 8 is the state every reset of the transform memory returns to;
    // SetSelection, ChangeSelection and RecordTransform build the same one.
    accumulated_ = TransformRecord{};
    accumulated_.options = 8;
    last_ = accumulated_;
    accumulate_ = false;
    snapKind_ = -1;
    lastSnap_ = FixedPoint{32767 * kFixedOne, 32767 * kFixedOne};
    // Makes the first PublishChanges send the selection although no change to it has been
    // recorded.
    staleBits_ |= kStaleSelection;
    SetValue(doc_man_detail::DocKey("CurrentSelection"), nullptr);
    GetBoard()->Declare(doc_man_detail::DocKey("DocMan"), this);  // the board holds the open document until Close
    // The document's watchers: the run-around watcher, the link manager
    // (also "LinkManager"), then the symbol watcher. They hold the board;
    // destruction takes them off it again.
    if (auto* watchers = ObjectCast<MList>(GetValue(doc_man_detail::DocKey("Watchers")))) {
        watchers_ = static_cast<MList*>(RetainObj(watchers));
        // The run-around watcher comes first, so it is called last.
        if (OPtr<Watcher> runaround(NewRunaroundWatcherFor(GetBoard())); runaround)
            watchers->Append(runaround.get());
        OPtr<LinkMgr> links(CreateLinkManager(GetBoard()));
        watchers->Append(links.get());
        VeltoManager::SetValue(doc_man_detail::DocKey("LinkManager"), links.get());
        OPtr<SymbolWatcher> symbols(NewSymbolWatcher(this));
        watchers->Append(symbols.get());
    }
    UpdateAfterChange(true, true);
    // The keys of this loop and the next are the ones OnSelector8 branches on. A key added here
    // needs a branch there to have an effect.
    for (const char* key : {"CurrentPage", "SnapSoundsEnabled", "SnapSoundsWithMouseUp", "SnapDistance", "PickDistance"})
        Subscribe(doc_man_detail::DocKey(key), selector::kManagers, true);
    for (const char* key : {"ItemChange", "DocAlterStatus", "AppIdle"})
        Subscribe(doc_man_detail::DocKey(key), selector::kManagers, false);
    selectManager_ = static_cast<SelectManager*>(RetainObj(SelectManager::Create(this)));
    NoteDocumentOpened(this);
}

void DocMan::DeclareKey(std::string_view key, Object* value) {
    GetBoard()->Declare(doc_man_detail::DocKey(key), value);
}

// Makes the board and declares the document's keys on it with their first values. The local
// handles are dropped at the end, and from then on the board keeps the tables and lists alive.
void DocMan::CreateDocBoard() {
    OPtr<BlackBoard> board(NewBlackBoard());
    SetBoard(board.get());
    Object* no = MStringFromBool(false);
    OPtr<AssocTable> table(NewAssocTable());
    OPtr<MList> writeTypes(NewMList(classid::kMName));
    OPtr<MList> watchers(NewMList(classid::kVeltoManager));
    // The document's views: a window's view takes the first free slot.
    OPtr<DocViewList> views(NewDocViewList(doc_man_detail::kDocViewSlots));
    OPtr<List> windows(NewList());
    // The default style is reached as the parent of the block's attribute list; without such a
    // list "CurrentStyle" starts as null.
    Object* defaultStyle = block_->GetAttrList() ? block_->GetAttrList()->GetParent() : nullptr;
    struct Decl {
        const char* key;
        Object* value;
    };
    // Entries with a null value are not superfluous: they make the key exist on this document's
    // own board from the start.
    const Decl decls[] = {
        {"ActiveTextView", nullptr}, {"AssocTable", table.get()}, {"Block", block_}, {"Document", nullptr},
        {"DocIdle", nullptr}, {"DocViewList", views.get()}, {"ChangedFlags", nullptr}, {"CmdBegin", nullptr},
        {"CmdEnd", nullptr}, {"ColorChanged", nullptr}, {"ColorList", block_->GetColorList()},
        {"ConstrainAngle", nullptr}, {"CurrentColor", nullptr}, {"CurrentHalftone", nullptr},
        {"FillProc", nullptr}, {"CurrentLayer", nullptr}, {"CurrentLayerIsAboutToChange", nullptr},
        {"CurrentPage", nullptr}, {"StrokeProc", nullptr}, {"CurrentStyle", defaultStyle},
        {"DashPatterns", block_->GetDashPatterns()}, {"DocActive", no}, {"DocAlterStatus", no},
        {"DocClosing", nullptr}, {"DocMan", nullptr}, {"DoneCmd", nullptr}, {"DrawChgSelection", nullptr},
        {"DrawGrid", no}, {"ItemChange", nullptr}, {"LinkManager", nullptr}, {"ModalStyle", nullptr},
        {"OSMgr", nullptr}, {"RedrawSelection", nullptr}, {"SelectedLayers", nullptr}, {"Selection", nullptr},
        {"SelectionInfo", nullptr}, {"LayerChanged", nullptr}, {"LayerList", block_->GetLayerList()},
        {"PageList", nullptr}, {"SelWriteTypes", writeTypes.get()}, {"RelativeGrid", no}, {"SnapToGrid", no},
        {"SnapToGuides", no}, {"SnapToPoints", no}, {"StyleChanged", nullptr},
        {"StyleList", block_->GetStyleList()}, {"TargetResolution", nullptr}, {"TextAttrsCur", nullptr},
        {"TextAttrsDflts", nullptr}, {"TrackBegin", nullptr}, {"TrackEnd", nullptr}, {"TrackEndSetup", nullptr},
        {"TrackMoved", nullptr}, {"TrackMovedSetup", nullptr}, {"TrackUpdateInfo", nullptr},
        {"UndrawSelection", nullptr}, {"Watchers", watchers.get()}, {"WindowList", windows.get()},
        {"Units", nullptr}, {"UpdateInProgress", nullptr}, {"Arrowheads", block_->GetArrowheads()},
        {"UndoneCmd", nullptr}, {"CustomViewsChanged", no}, {"PreviousCustomView", nullptr},
        {"CurrentCustomView", nullptr}, {"DoingPrintArea", no},
    };
    for (const Decl& d : decls)
        DeclareKey(d.key, d.value);
    // The table above declared this key with null; the second declaration gives it the text "0",
    // which Activate later turns into the constrain rotation.
    OPtr<MString> angle(NewMString("0"));
    DeclareKey("ConstrainAngle", angle.get());
    // The application's board becomes the parent only after the keys of the table have been
    // declared on the document's own board.
    board->SetParent(GetAppBoard());
    DeclareKey("TrackDisplay", nullptr);
    DeclareKey("RulerMgr", nullptr);
    // The zoom of the document's view, as the text the remembered view is
    // stored in: the view sets it at every change of its zoom, so that
    // whoever watches the document (a plug-in's key monitor) hears a zoom.
    DeclareKey("LastDocViewScale", nullptr);
}

// Leaves the publication queue first, so that no idle pass can reach a half-destroyed document.
// Deactivation follows while the board and the selection still exist, and the members are released
// last.
DocMan::~DocMan() {
    ForgetPendingDocChanges(this);
    ForgetBrushGenerationDocument(this);
    if (GetBoard() && GetBool(doc_man_detail::DocKey("DocActive")))
        Deactivate();
    NoteDocumentClosed(this);
    // Sub-documents can outlive their main document, so each one loses its back pointer here.
    for (int32_t i = subDocs_ ? subDocs_->Count() - 1 : -1; i >= 0; --i)
        if (auto* sub = static_cast<DocMan*>(subDocs_->At(i))) {
            sub->mainDoc_ = nullptr;
            // A master page's document shares this content; the content
            // holds that document in turn (its layer symbols, its master
            // page): the ring is broken here.
            sub->MainDocumentGoing();
            // A sub-document that shows the same block gets its content keys nulled before its own
            // reference to the block is dropped, so its board does not go on offering lists of
            // content that is going away.
            if (sub->block_ == block_ && block_) {
                for (const char* key : {"Block", "LayerList", "ColorList", "StyleList", "DashPatterns", "Arrowheads",
                                        "CurrentLayer", "CurrentPage", "Document", "Selection"})
                    if (sub->GetBoard())
                        sub->VeltoManager::SetValue(doc_man_detail::DocKey(key), nullptr);
                sub->ReplaceBlock(nullptr);
            }
        }
    if (mainDoc_)
        mainDoc_->RemoveSubDocument(this);
    if (BlackBoard* board = GetBoard()) {
        // The board's "DocMan" holds this document: dropping it must not
        // destroy the document a second time.
        Retain();
        // The qualified calls use the plain dictionary's Set and bypass any Set that BlackBoard
        // defines itself.
        board->MQuickDict::Set(doc_man_detail::DocKey("DocMan"), nullptr);
        board->MQuickDict::Set(doc_man_detail::DocKey("SelectionInfo"), nullptr);
        board->MQuickDict::Set(doc_man_detail::DocKey("UndoneCmd"), nullptr);
        board->MQuickDict::Set(doc_man_detail::DocKey("DoneCmd"), nullptr);
    }
    // The watchers this document registered hold its board: they let go of
    // it, whatever the board's keys have become.
    if (watchers_) {
        for (int32_t i = watchers_->Count() - 1; i >= 0; --i)
            if (auto* w = ObjectCast<Watcher>(watchers_->At(i)))
                w->SetBoard(nullptr);
        watchers_->RemoveAll();
    }
    ReleaseObj(std::exchange(watchers_, nullptr));
    ReleaseObj(editWindows_);
    ReleaseObj(subDocs_);
    ReleaseObj(depQueue_);
    ReleaseObj(commandStack_);
    ReleaseObj(touched_);
    ReleaseObj(orderList_);
    ReleaseObj(selection_);
    ReleaseObj(changedSelection_);
    // Detached before the release, because another holder may keep the manager alive longer than
    // the document.
    if (selectManager_)
        selectManager_->Detach();
    ReleaseObj(selectManager_);
    ReleaseObj(block_);
    ReleaseObj(building_);
}

// Takes the document out of use while references to it may remain. Listeners hear "DocWillClose"
// while everything still works and "DocClosing" after deactivation. A second call returns at once.
void DocMan::Close() {
    if (closed_)
        return;
    closed_ = true;
    // The board's "DocMan" entry may be the last other reference. This one keeps the object alive
    // until the function returns.
    OPtr<DocMan> hold(this);
    // The windows are taken from the main document's list, so closing a sub-document closes the
    // edit windows registered there too.
    GetMainDocMan()->CloseEditWindows();
    if (BlackBoard* board = GetBoard())
        board->NotifyKey(doc_man_detail::DocKey("DocWillClose"), board);
    if (GetBool(doc_man_detail::DocKey("DocActive")))
        Deactivate();
    // Told, not stored: the board must not hold itself.
    if (BlackBoard* board = GetBoard())
        board->NotifyKey(doc_man_detail::DocKey("DocClosing"), board);
    SetValue(doc_man_detail::DocKey("UndoneCmd"), nullptr);
    SetValue(doc_man_detail::DocKey("DoneCmd"), nullptr);
    // The on-screen editor a view left on the board holds this document
    // (and its edited text): kept, the two would keep each other alive.
    SetValue(doc_man_detail::DocKey("OSMgr"), nullptr);
    ReleaseObj(std::exchange(commandStack_, nullptr));
    // The sub-documents still open (master pages never shown in a window)
    // close with their main document: each one's board then lets go of the
    // sub-document and of the commands it showed.
    for (int32_t i = subDocs_ ? subDocs_->Count() - 1 : -1; i >= 0; --i) {
        // Closing one sub-document can shorten the list by more than one entry, so the index is
        // checked again before use.
        if (i >= subDocs_->Count())
            continue;
        OPtr<DocMan> sub(static_cast<DocMan*>(subDocs_->At(i)));
        if (sub && !sub->IsClosed())
            sub->Close();
    }
    NoteDocumentClosed(this);
    ForgetPendingDocChanges(this);
    Unsubscribe(nullptr);
    // The board drops the document last, because the steps before it still set and notify keys on
    // that board.
    if (BlackBoard* board = GetBoard())
        board->Set(doc_man_detail::DocKey("DocMan"), nullptr);
}

// Makes this the current document: its selection and board become the current ones, the print area
// is applied, and only then is "DocActive" set to yes. Deactivate takes the selection, board and
// active state back.
void DocMan::Activate() {
    VeltoManager::SetValue(doc_man_detail::DocKey("CurrentSelection"), selection_);
    VeltoManager::SetValue(doc_man_detail::DocKey("CurrentDocBB"), GetBoard());
    // --- print area on activation (window)
    // With the print-area tool active and a print area set, the selection
    // gives way to the area; the area is then shown again in any case.
    if (PrintAreaToolActive()) {
        FixedRect area;
        GetPrintArea(&area, true);
        if (area.x0 < area.x1 && area.y0 < area.y1)
            SelectAllOrNone(false);
    }
    ApplyPrintArea();
    // --- end print area on activation
    NotifyChanges(false);
    SetValue(doc_man_detail::DocKey("DocActive"), MStringFromBool(true));
    SetCurrentDocMan(this);
    SetConstrainRotation(ConstrainAngleOf(GetValue("ConstrainAngle")));
}

void DocMan::Deactivate() {
    // Another document may have become current already, and in that case its place must not be
    // cleared.
    if (GetCurrentDocMan() == this)
        SetCurrentDocMan(nullptr);
    SetValue(doc_man_detail::DocKey("DocActive"), MStringFromBool(false));
    VeltoManager::SetValue(doc_man_detail::DocKey("CurrentDocBB"),
                           VeltoManager::GetValue(doc_man_detail::DocKey("DefaultDocBB")));
    VeltoManager::SetValue(doc_man_detail::DocKey("CurrentSelection"), nullptr);
}

// Receives the keys subscribed to in CreateDocument and passes each to its handler or caches its
// value in a member.
void DocMan::OnSelector8(Object* key, Object* value) {
    if (key == doc_man_detail::DocKey("AppIdle")) {
        FlushPendingDocChanges();
    } else if (key == doc_man_detail::DocKey("ItemChange")) {
        PageItemChanged(value);
    } else if (key == doc_man_detail::DocKey("CurrentPage")) {
        RebuildUnits(value);
    } else if (key == doc_man_detail::DocKey("DocAlterStatus")) {
        // PublishChanges empties the change record before it sends the status, and this puts the
        // sent value back. UpdateModified can therefore read the last published state from
        // changes_.
        changes_.alterStatus = value;
    } else if (key == doc_man_detail::DocKey("SnapSoundsEnabled")) {
        snapSounds_ = MStringIsYes(ObjectCast<MString>(value));
    } else if (key == doc_man_detail::DocKey("SnapSoundsWithMouseUp")) {
        snapSoundsOnMouseUp_ = MStringIsYes(ObjectCast<MString>(value));
    } else if (key == doc_man_detail::DocKey("SnapDistance")) {
        // A value that is not text leaves the distance as it was.
        if (auto* text = ObjectCast<MString>(value))
            snapDistance_ = MStringToShort(text);
    } else if (key == doc_man_detail::DocKey("PickDistance")) {
        if (auto* text = ObjectCast<MString>(value))
            pickDistance_ = MStringToShort(text);
    }
}

// Reacts only to the page list and the current page. A changed list is sorted and its bleed strips
// computed again; a changed current page needs the strips and, with the grid drawn, a redraw of
// its area.
void DocMan::PageItemChanged(Object* item) {
    if (!item)
        return;
    auto* pages = ObjectCast<MList>(GetValue(doc_man_detail::DocKey("PageList")));
    if (!pages)
        pages = GetHeader()->GetPageList();
    Object* current = GetValue(doc_man_detail::DocKey("CurrentPage"));
    if (item == pages) {
        SortPagesForReading(pages);
        ComputeBleedStrips(pages);
    } else if (item == current && pages) {
        ComputeBleedStrips(pages);
        if (GetSnapSwitches() & doc_man_detail::kDrawGridFlag)
            InvalidateRect(PageGetRect(item));
    } else {
        return;
    }
    // The listeners of the page keys learn that their object changed.
    OPtr<Object> hold(item);
    // Storing the same object again serves as the notification. For "CurrentPage" it also leads
    // back into OnSelector8 and so to RebuildUnits.
    if (GetValue(doc_man_detail::DocKey("CurrentPage")) == item)
        VeltoManager::SetValue(doc_man_detail::DocKey("CurrentPage"), item);
    if (GetValue(doc_man_detail::DocKey("PageList")) == item)
        VeltoManager::SetValue(doc_man_detail::DocKey("PageList"), item);
}

// Makes a new unit handler from the header's unit code, the page's placed position as the origin
// and the grid spacing, and puts it on the board as "Units".
void DocMan::RebuildUnits(Object* page) {
    // A document without pages (not opened on a file binding) keeps its
    // units.
    if (!page)
        return;
    IWDocHeader* header = GetHeader();
    OPtr<UnitHandler> units;
    // Unit code 8: the header keeps a unit object of its own.
    if (auto* own = ObjectCast<UnitHandler>(header->GetColourProfile()); own && header->colourMode == 8)
        units = static_cast<UnitHandler*>(own->Clone());
    else
        units = NewUnitHandler();
    if (header->colourMode != 8)
        units->SetUnits(static_cast<int16_t>(header->colourMode));
    TagValue x, y;
    page->GetTag(tag::kPagePlacedX, &x);
    page->GetTag(tag::kPagePlacedY, &y);
    units->SetOrigin(x.AsFixed(), y.AsFixed());
    Fixed numerator = 0, denominator = 0;
    GetGridSpacing(&numerator, &denominator);
    units->SetGrid(FixedToInt(numerator), FixedToInt(denominator));
    SetValue("Units", units.get());
    if (PerspectiveGridShown()) {
        InvalidateRect(bounds_);
        UpdateSelection(false);
    }
}

// Centres an area of the given size on the rectangle that encloses all pages. Pages spanning 0 to
// 600 with a width of 1000 give dx = 200 and bounds from -200 to 800. A size smaller than the
// pages makes dx negative, and the bounds end up inside them. Without pages the bounds stay as
// they are.
void DocMan::SetDocumentBounds(Fixed width, Fixed height) {
    MList* pages = GetHeader()->GetPageList();
    if (!pages || pages->Count() == 0)
        return;
    FixedRect all = PageGetRect(pages->At(0));
    for (int32_t i = 1; i < pages->Count(); ++i) {
        const FixedRect r = PageGetRect(pages->At(i));
        all.x0 = std::min(all.x0, r.x0);
        all.y0 = std::min(all.y0, r.y0);
        all.x1 = std::max(all.x1, r.x1);
        all.y1 = std::max(all.y1, r.y1);
    }
    // Integer division truncates towards zero, as the halves must.
    const Fixed dx = (width - (all.x1 - all.x0)) / 2;
    const Fixed dy = (height - (all.y1 - all.y0)) / 2;
    bounds_ = FixedRect{all.x0 - dx, all.y0 - dy, all.x1 + dx, all.y1 + dy};
}

// The new block is retained before the old one is released, in case the old one holds the last
// other reference to it. The board keys that show the block's lists are not touched; the caller
// has to set them.
void DocMan::ReplaceBlock(Block* block) {
    if (block == block_)
        return;
    RetainObj(block);
    ReleaseObj(std::exchange(block_, block));
}

Layer* DocMan::GetDefaultLayer() const {
    return block_ ? block_->GetDefaultLayer() : nullptr;
}

Object* DocMan::GetDefaultContainer() {
    return GetDefaultLayer();
}

MList* DocMan::GetLayers() {
    return block_ ? block_->GetLayerList() : nullptr;
}

// Puts the document bounds back to the default size. No redraw is requested.
void DocMan::ResetDirtyRect() {
    bounds_ = kDefaultDocBounds;
}

Layer* DocMan::GetGuidesLayer() {
    return block_ ? block_->FindGuidesLayer() : nullptr;
}

// Makes and declares an empty table when the board has none. The returned pointer is borrowed and
// stays valid because the board holds the table.
AssocTable* DocMan::GetAssocTable() {
    auto* table = ObjectCast<AssocTable>(GetValue(doc_man_detail::DocKey("AssocTable")));
    if (!table) {
        OPtr<AssocTable> made(NewAssocTable());
        DeclareKey("AssocTable", made.get());
        table = made.get();
    }
    return table;
}

// --- Windows

MList* DocMan::GetWindowList() const {
    return ObjectCast<MList>(GetValue("WindowList"));
}

void DocMan::AddWindow(Object* window) {
    if (MList* list = GetWindowList(); list && window) {
        list->Append(window);
        // The list was changed in place, so it is stored again to tell those who watch
        // "WindowList".
        VeltoManager::SetValue(doc_man_detail::DocKey("WindowList"), list);
    }
}

void DocMan::RemoveWindow(Object* window) {
    if (MList* list = GetWindowList(); list && window) {
        list->Remove(window);
        VeltoManager::SetValue(doc_man_detail::DocKey("WindowList"), list);
    }
}

void DocMan::AddEditWindow(Object* window) {
    // A window is entered once however often it is added, so one RemoveEditWindow takes it out
    // completely.
    if (window && editWindows_->IndexOf(window) < 0)
        editWindows_->Append(window);
}

void DocMan::RemoveEditWindow(Object* window) {
    editWindows_->Remove(window);
}

void DocMan::CloseEditWindows() {
    for (int32_t i = editWindows_->Count() - 1; i >= 0; --i) {
        // Closing a window can take it, and others with it, off this list, so the index is tested
        // again on each pass. The handle below keeps the window alive during its own CloseWindow.
        if (i >= editWindows_->Count())
            continue;
        OPtr<Object> window(editWindows_->At(i));
        if (auto* w = ObjectCast<VeltoWindow>(window.get()))
            w->CloseWindow();
    }
}

// Writes two upper-case digits per byte, so 0x3F becomes "3F", and returns the position after the
// last digit. No NUL is added, and the caller must provide 2 * count characters.
char* HexEncodeBytes(const uint8_t* bytes, int32_t count, char* out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0xF];
    }
    return out;
}

// --- Family

void DocMan::AddSubDocument(DocMan* document) {
    // A duplicate would make DocManIterator return the document twice, and every broadcast would
    // then reach it twice.
    if (!document || document == this || subDocs_->IndexOf(document) >= 0)
        return;
    subDocs_->Append(document);
}

void DocMan::RemoveSubDocument(DocMan* document) {
    if (subDocs_)
        subDocs_->Remove(document);
}

// Counts the start or end of a command in the other members of the family. At the end,
// sub-documents also refresh the undo and redo commands they show.
void DocMan::BroadcastToOthers(bool begin, Command* command) {
    DocManIterator it(this);
    while (DocMan* doc = it.Next()) {
        if (doc == this)
            continue;
        if (begin)
            ++doc->globalBegins_;
        else
            ++doc->globalEnds_;
        if (!begin && doc->IsSubDocument())
            doc->PublishUndoState();
        (void)command;
    }
}

DocManIterator::DocManIterator(DocMan* doc) : main_(doc ? doc->GetMainDocMan() : nullptr) {}

// Returns the sub-documents in list order, then the main document once, then null. The list is
// read afresh on every call, so removing an entry already passed during a walk makes the walk skip
// one.
DocMan* DocManIterator::Next() {
    if (!main_)
        return nullptr;
    MList* subs = main_->GetSubDocuments();
    if (subs && index_ < subs->Count())
        return static_cast<DocMan*>(subs->At(index_++));
    if (mainDone_)
        return nullptr;
    mainDone_ = true;
    return main_;
}

// A current context that is not a DocMan is returned unchanged.
DocumentContext* GetCurrentMainContext() {
    DocumentContext* context = GetCurrentDocContext();
    if (auto* doc = dynamic_cast<DocMan*>(context))
        return doc->GetMainDocMan();
    return context;
}

DocMan* DocManFromManager(VeltoManager* manager) {
    if (!manager)
        return nullptr;
    Object* value = manager->GetValue(doc_man_detail::DocKey("DocMan"));
    return value && value->IsKindOf(classid::kDocMan) ? static_cast<DocMan*>(value) : nullptr;
}

// --- Board values

Object* DocMan::GetValue(std::string_view key) const {
    return VeltoManager::GetValue(doc_man_detail::DocKey(key));
}

// Declares an unknown key before storing, unlike the direct calls of VeltoManager::SetValue
// elsewhere. Without a board the value is dropped silently.
void DocMan::SetValue(std::string_view key, Object* value) {
    BlackBoard* board = GetBoard();
    if (!board)
        return;
    MName* name = doc_man_detail::DocKey(key);
    if (!board->DeclaringBoard(name))
        board->Declare(name, nullptr);
    board->Set(name, value);
}

// Sets the value on the board of every family member, the main document last because that is the
// iterator's order.
void DocMan::BroadcastValue(Object* key, Object* value) {
    DocManIterator it(this);
    while (DocMan* doc = it.Next())
        doc->VeltoManager::SetValue(key, value);
}

void DocMan::BroadcastValue(std::string_view key, Object* value) {
    BroadcastValue(doc_man_detail::DocKey(key), value);
}

// Stores the given values and returns a dictionary of those they replaced. Passing the result back
// in restores the earlier state, nulls included. Null is returned when there is nothing to swap.
MQuickDict* DocMan::SwapValues(MQuickDict* values) {
    if (!values || values->Count() == 0)
        return nullptr;
    MQuickDict* previous = NewMQuickDict(true);
    for (int32_t i = 0; i < values->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        values->GetAt(i, &key, &value);
        previous->Set(key, VeltoManager::GetValue(key));
        VeltoManager::SetValue(key, value);
    }
    return previous;
}

// The settings live in the header's property list, which the document's
// file keeps; a header without one keeps them for the session only.
Object* DocMan::GetDocPropValue(std::string_view key) const {
    MName* name = doc_man_detail::DocKey(key);
    if (auto* list = ObjectCast<Fileable>(const_cast<DocMan*>(this)->GetHeader()->GetPropDict()))
        return list->Lookup(name);
    return docProps_ ? docProps_->Lookup(name) : nullptr;
}

// A null value removes the entry from the header's list, while the session dictionary stores the
// null. A later read gives null from that dictionary.
void DocMan::SetDocPropValue(std::string_view key, Object* value) {
    MName* name = doc_man_detail::DocKey(key);
    if (auto* list = ObjectCast<Fileable>(GetHeader()->GetPropDict())) {
        // Held for the call: a list that inherits an equal value keeps no
        // entry of its own.
        const OPtr<Object> held(value);
        if (value)
            list->Set(name, value);
        else
            list->Remove(name);
        return;
    }
    if (!docProps_)
        docProps_ = NewMQuickDict(true);
    docProps_->Set(name, value);
}

// --- Command cycle

int32_t DocMan::DoCommand(Command* command) {
    // Returns 1 once the command has run and 0 for a null command; a failure leaves as an
    // exception.
    if (!command)
        return 0;
    OPtr<Command> hold(command);
    // Document-wide commands run on the main document, wrapped.
    if (!command->IsKindOf(classid::kCommandState) && command->GetName()) {
        // A CommandState is excluded by the condition above, which ends the recursion: the wrapper
        // made below enters DoCommand again and takes the ordinary path.
        MName* name = command->GetName();
        bool global = false;
        for (int32_t item : doc_man_detail::kGlobalCommandItems)
            global = global || name == CommandName(item);
        if (name == CommandName(doc_man_detail::kBrushChangeItem) && !command->IsKindOf(classid::kDuplicateCmd))
            global = true;
        if (global) {
            DocMan* main = GetMainDocMan();
            if (name != CommandName(doc_man_detail::kSymbolChangeItem))
                command->SetDocMan(main);
            OPtr<CommandState> state(CommandState::Create(main, name, command));
            return main->DoCommand(state.get());
        }
    }
    CommandStack* stack = GetCommandStack();
    // The redo entries the push discards are held until the command has
    // run, for a command that fails to give them back.
    std::vector<OPtr<Command>> discarded;
    // Pushed before it runs, so the command is already on the stack while Do executes. A command
    // that cannot be undone does not enter the stack.
    if (stack && command->IsUndoable())
        stack->Push(command, &discarded);
    // The command runs on the document it names, which may differ from the one that received the
    // call; the stack used is the receiver's.
    DocMan* owner = command->GetDocument() ? command->GetDocument() : this;
    try {
        owner->RunCommand(command, kRunDo);
    } catch (...) {
        // A command that failed is not left to be undone: nothing it did is
        // recorded, and no saved state is claimed for the document. One
        // that refused (a paste of attributes that changes nothing) leaves
        // the commands undone before it to be redone.
        if (stack) {
            stack->TakeOffTop(command, &discarded);
            stack->GetCounter().MarkDirty();
        }
        UpdateModified(false);
        owner->drawingWord_ = 0;
        throw;
    }
    owner->drawingWord_ = 0;
    return 1;
}

// Starting gives a new, empty list of touched elements; stopping releases it. The list therefore
// exists only during a run, and a nested run replaces the outer one's list.
void DocMan::SetCommandRunning(bool on) {
    MList* fresh = on ? static_cast<MList*>(RetainObj(NewList(classid::kElement))) : nullptr;
    ReleaseObj(std::exchange(touched_, fresh));
}

// Brackets one do, undo or redo with "CmdBegin" and "CmdEnd" for the whole family. A null command
// still passes through the bracket and the update, without anything being executed.
void DocMan::RunCommand(Command* command, int32_t mode) {
    SetCommandRunning(true);
    try {
        BroadcastValue("CmdBegin", nullptr);
        if (command) {
            if (mode == kRunDo) {
                // Counted after Do returns, so a command that throws does not change the modified
                // counter here.
                command->Do();
                CountDone();
            } else if (mode == kRunRedo) {
                command->Redo();
                CountRedone();
            } else if (mode == kRunUndo) {
                // An undo gives back the elements as they were: an element
                // that had no serial number gets none now (the exchange of
                // edited copies would otherwise number the restored one).
                struct HoldNumbering {
                    bool& held;
                    bool was;
                    // Restores the earlier value, not false, so nested undos keep numbering held,
                    // and it does so on an exception too.
                    ~HoldNumbering() { held = was; }
                } hold{numberingHeld_, std::exchange(numberingHeld_, true)};
                command->Undo();
                CountUndone();
            }
            // The document values the command recorded take their new (or,
            // undone, their old) values.
            command->SwapDocValues();
            // drag (exact undo): the block's serial counter follows the run.
            command->KeepSerialCounter(AccessBlock(), mode);
        }
        // Has to run while the touched list still exists, since SetCommandRunning(false) discards
        // it, and before "CmdEnd", so that listeners find dependent elements up to date.
        UpdateAfterChange(true, true);
        BroadcastValue("CmdEnd", nullptr);
    } catch (...) {
        SetCommandRunning(false);
        // Updates queued by the failed run are thrown away, so that a later command does not
        // process them.
        ReleaseObj(std::exchange(depQueue_, nullptr));
        throw;
    }
    SetCommandRunning(false);
    NotifyChanges(false);
    AfterCommand(false);
}

// Runs a second update for changes made by listeners of the command's end, then refreshes the undo
// and redo commands shown by the whole family, since sub-documents reach the main document's
// stack.
void DocMan::AfterCommand(bool) {
    UpdateAfterChange(false, false);
    NotifyChanges(false);
    DocManIterator it(this);
    while (DocMan* doc = it.Next())
        doc->PublishUndoState();
}

void DocMan::PublishUndoState() {
    Command* undo = nullptr;
    Command* redo = nullptr;
    // A closed document shows no commands (a closed sub-document still
    // reaches its main document's stack).
    if (CommandStack* stack = closed_ ? nullptr : GetCommandStack())
        stack->PeekBoth(&undo, &redo);
    // The command that undo would take goes under "UndoneCmd", and the one that redo would take
    // goes under "DoneCmd".
    VeltoManager::SetValue(doc_man_detail::DocKey("UndoneCmd"), undo);
    VeltoManager::SetValue(doc_man_detail::DocKey("DoneCmd"), redo);
}

Command* DocMan::UndoCommand() {
    CommandStack* stack = GetCommandStack();
    Command* command = stack ? stack->PopUndo() : nullptr;
    if (!command)
        return nullptr;
    DocMan* owner = command->GetDocument() ? command->GetDocument() : this;
    owner->RunCommand(command, kRunUndo);
    // RunCommand has done this for the owner already. It is repeated here when the stack belongs
    // to a different document than the command.
    if (owner != this)
        AfterCommand(false);
    return command;
}

Command* DocMan::RedoCommand() {
    CommandStack* stack = GetCommandStack();
    Command* command = stack ? stack->NextRedo() : nullptr;
    if (!command)
        return nullptr;
    DocMan* owner = command->GetDocument() ? command->GetDocument() : this;
    owner->RunCommand(command, kRunRedo);
    if (owner != this)
        AfterCommand(false);
    return command;
}

// Unlike DoCommand, this does not go through RunCommand: no "CmdBegin" or "CmdEnd" is sent, and no
// touched list is started for the command.
void DocMan::DoMergingCommand(Command* command) {
    if (!command)
        return;
    OPtr<Command> hold(command);
    // A command that folds into the one on top (typing into the same text)
    // leaves the stack and its counter alone, but the document now differs
    // from what was saved.
    CommandStack* stack = GetCommandStack();
    if (stack && command->Merge(stack->Top())) {
        UpdateAfterChange(false, true);
        NotifyChanges(false);
        if (!IsModified())
            SetModified(true);
        return;
    }
    if (stack)
        stack->Push(command);
    // A text edit command applies its change (it shows it without moving
    // the view); any other command runs as usual.
    if (command->GetClassId() == classid::kTextEditCmd)
        static_cast<ShowCaseCmd*>(command)->Apply();
    else
        command->Do();
    CountDone();
    AfterCommand(true);
}

void DocMan::SetBuildingMultiCmd(MultiCmd* command) {
    // Retained before the old one is released, so setting the same command again cannot destroy
    // it. Null ends the building.
    RetainObj(command);
    ReleaseObj(std::exchange(building_, command));
}

// Processes a queue from the front until it is empty or the pass limit is reached. The queue is
// taken by reference because the work on an element may replace or release the member itself, so
// every pass tests it again.
void DocMan::DrainQueue(MList*& queue, bool touched) {
    if (!queue)
        return;
    OPtr<MList> hold(queue);
    // Elements may queue each other again without end, so the number of passes is tied to the
    // count at the start. Whatever is left at the limit stays in the queue.
    const int32_t limit = kDrainPassesPerElement * queue->Count();
    for (int32_t pass = 0; pass < limit && queue && queue->Count() > 0; ++pass) {
        OPtr<Object> first(queue->At(0));
        // The index over the dependency queue needs the revision from before the removal to follow
        // the change, so it is read first.
        const uint64_t before = queue->Revision();
        queue->RemoveAt(0);
        if (queue == depQueue_ && depIndex_)
            depIndex_->NoteRemoved(queue, before, first.get());
        auto* element = ObjectCast<Element>(first.get());
        if (!element)
            continue;
        if (touched) {
            // The element's pending change: its cached box is recomputed and
            // its area redrawn; a blend whose keys changed is rebuilt from
            // them now that the command has made all its changes.
            element->InvalidateBBox();
            if (auto* blend = ObjectCast<NewBlend>(element))
                blend->ApplyPendingChange(this);
            if (orderList_)
                orderList_->NoteChanged(element);
        } else {
            // Entries of the dependency queue update what is associated with them; they do not get
            // the box and blend treatment of touched elements.
            element->UpdateAssoc(this);
        }
    }
}

// Brings the document up to date after a change: dependent elements first, then touched ones, then
// the views and finally the selection copy. The dependency pass comes first so that elements it
// touches are handled in the same call.
void DocMan::UpdateAfterChange(bool reselect, bool views) {
    const bool wasChanged = selectionChanged_;
    // Cleared before the queues are drained, so a selection change flagged during the draining is
    // kept for the next call.
    if (reselect)
        selectionChanged_ = false;
    // Read before the queues run, because their work can record a selection change of its own.
    const bool selectionPending = changes_.selection.get() != nullptr;
    DrainQueue(depQueue_, false);
    if (depQueue_ && depQueue_->Count() == 0)
        ReleaseObj(std::exchange(depQueue_, nullptr));
    DrainQueue(touched_, true);
    if (views)
        UpdateViewFlags(selectionPending);
    if (wasChanged && reselect && orderList_) {
        OPtr<List> copy(orderList_->CloneSelection());
        ReleaseObj(std::exchange(selection_, static_cast<List*>(RetainObj(copy.get()))));
        changes_.selection = selection_;
    }
}

// --- Publication

void BeginSyncChangeNotify() {
    // Calls may nest; each needs its own EndSyncChangeNotify before publication is deferred again.
    ++doc_man_detail::TheDocManState().syncCount;
}

void EndSyncChangeNotify() {
    int32_t& count = doc_man_detail::TheDocManState().syncCount;
    // An end without a matching begin is ignored, so the count does not go below zero.
    if (count > 0)
        --count;
}

int32_t SyncChangeNotifyCount() {
    return doc_man_detail::TheDocManState().syncCount;
}

int32_t PendingDocChangeCount() {
    return static_cast<int32_t>(doc_man_detail::TheDocManState().pending.size());
}

void ForgetPendingDocChanges(DocMan* doc) {
    // Asks for the state without creating it, since a document may be destroyed when no such state
    // exists.
    auto* state = Runtime::Get().StateIfPresent<doc_man_detail::DocManState>();
    if (!state)
        return;
    // Counting down lets entries be erased without shifting those still to be looked at.
    for (size_t i = state->pending.size(); i-- > 0;)
        if (state->pending[i] == doc) {
            state->pending.erase(state->pending.begin() + static_cast<std::ptrdiff_t>(i));
            state->pendingAll.erase(state->pendingAll.begin() + static_cast<std::ptrdiff_t>(i));
        }
    if (state->pending.empty() && state->idleTimer) {
        plat::killTimer(0, state->idleTimer);
        state->idleTimer = 0;
    }
}

void FlushPendingDocChanges() {
    doc_man_detail::DocManState& state = doc_man_detail::TheDocManState();
    std::vector<DocMan*> docs;
    std::vector<bool> all;
    // The queue is emptied before anything is published. A document that changes again in response
    // enters the new queue and waits for the next idle pass, so the loop below cannot run on
    // endlessly.
    docs.swap(state.pending);
    all.swap(state.pendingAll);
    if (state.idleTimer) {
        plat::killTimer(0, state.idleTimer);
        state.idleTimer = 0;
    }
    for (size_t i = 0; i < docs.size(); ++i) {
        OPtr<DocMan> hold(docs[i]);
        docs[i]->PublishChanges(all[i]);
    }
}

// With force or inside a sync bracket the changes go out before this returns. Otherwise the
// document joins the queue unless it is already there, and one timer serves the whole queue.
void DocMan::NotifyChanges(bool force) {
    doc_man_detail::DocManState& state = doc_man_detail::TheDocManState();
    if (state.syncCount > 0 || force) {
        PublishChanges(force);
        state.pending.clear();
        state.pendingAll.clear();
    } else if (std::find(state.pending.begin(), state.pending.end(), this) == state.pending.end()) {
        state.pending.push_back(this);
        state.pendingAll.push_back(false);
    }
    RequestIdleUpdate();
    if (!state.pending.empty() && !state.idleTimer)
        state.idleTimer = plat::setTimer(0, 0, 10);
}

void DocMan::PublishChanges(bool all) {
    // The record is taken out and reset first: listeners may cause new changes while it is being
    // sent, and those belong to the next publication.
    DocChangeRecord c = std::move(changes_);
    changes_ = DocChangeRecord{};
    // A stale selection is sent from selection_, whatever the record holds.
    if (staleBits_ & kStaleSelection)
        c.selection = selection_ ? static_cast<Object*>(selection_) : nullptr;
    staleBits_ = 0;
    const bool sub = IsSubDocument();
    auto local = [this](const char* key, Object* value) { VeltoManager::SetValue(doc_man_detail::DocKey(key), value); };
    auto family = [this](const char* key, Object* value) { BroadcastValue(doc_man_detail::DocKey(key), value); };
    // Set to yes before the other values and to no after them, so a listener can wait for the end
    // instead of reacting to a half-updated board.
    family("UpdateInProgress", MStringFromBool(true));
    if (all && block_) {
        family("Block", block_);
        family("ColorList", block_->GetColorList());
        family("DashPatterns", block_->GetDashPatterns());
        // A sub-document's layers are its own affair, so its layer list and current layer stay on
        // its board, while a main document's go to the whole family.
        if (sub)
            local("LayerList", block_->GetLayerList());
        else
            family("LayerList", block_->GetLayerList());
        family("Arrowheads", block_->GetArrowheads());
        family("StyleList", block_->GetStyleList());
        // These lists have just been sent from the block. Clearing them keeps the code below from
        // sending them a second time.
        c.colorList = nullptr;
        c.layerList = nullptr;
        c.styleList = nullptr;
        c.dashPatterns = nullptr;
        c.arrowheads = nullptr;
    }
    if (c.alterStatus)
        family("DocAlterStatus", c.alterStatus.get());
    if (c.flagsChanged)
        local("ChangedFlags", nullptr);
    if (c.colorList)
        family("ColorList", c.colorList.get());
    for (int32_t i = 0; c.changedColors && i < c.changedColors->Count(); ++i)
        family("ColorChanged", c.changedColors->At(i));
    if (c.currentLayer)
        sub ? local("CurrentLayer", c.currentLayer.get()) : family("CurrentLayer", c.currentLayer.get());
    if (c.layerList)
        sub ? local("LayerList", c.layerList.get()) : family("LayerList", c.layerList.get());
    if (c.changedLayer)
        family("LayerChanged", c.changedLayer.get());
    if (c.selection) {
        // The selection belongs to one document and is set on its own board only.
        local("CurrentSelection", c.selection.get());
        local("Selection", c.selection.get());
    }
    if (c.styleList)
        family("StyleList", c.styleList.get());
    if (c.changedStyle)
        family("StyleChanged", c.changedStyle.get());
    if (c.units)
        family("Units", c.units.get());
    if (c.dashPatterns)
        family("DashPatterns", c.dashPatterns.get());
    if (c.arrowheads)
        family("Arrowheads", c.arrowheads.get());
    family("UpdateInProgress", MStringFromBool(false));
}

// --- Modified state

bool DocMan::IsModified() {
    // A sub-document also counts as modified when its main document is.
    if (CommandStack* stack = GetCommandStack(); stack && stack->IsModified())
        return true;
    return mainDoc_ ? mainDoc_->IsModified() : false;
}

// Counts on the stack's counter, then lets UpdateModified record a new status if the answer to
// IsModified has changed. CountRedone and CountUndone work the same way.
void DocMan::CountDone() {
    CommandStack* stack = GetCommandStack();
    if (!stack)
        return;
    stack->GetCounter().CountDo();
    UpdateModified(false);
}

void DocMan::CountRedone() {
    CommandStack* stack = GetCommandStack();
    if (!stack)
        return;
    stack->GetCounter().CountRedo();
    UpdateModified(false);
}

void DocMan::CountUndone() {
    CommandStack* stack = GetCommandStack();
    if (!stack)
        return;
    stack->GetCounter().CountUndo();
    UpdateModified(false);
}

void DocMan::SetModified(bool on) {
    if (on) {
        // Read before MarkDirty, which would hide whether the document was unmodified until now.
        const bool was = IsModified();
        if (CommandStack* stack = GetCommandStack())
            stack->GetCounter().MarkDirty();
        if (!was)
            UpdateModified(true);
    } else if (IsModified()) {
        MarkSaved();
    }
}

void DocMan::MarkSaved() {
    if (CommandStack* stack = GetCommandStack())
        stack->GetCounter().Reset();
    UpdateModified(false);
}

// Records a changed modified status for the next publication; it does not publish by itself. With
// force it records yes without consulting IsModified, so the counter has to be marked dirty first,
// as SetModified does.
void DocMan::UpdateModified(bool force) {
    const bool modified = IsModified();
    // The entry shows the state last published: publication hands the
    // value back through the board ("DocAlterStatus").
    const bool shown = changes_.alterStatus.get() == SharedYes();
    if (!force && shown == modified)
        return;
    // Without force this is reached only when shown and actual state differ, so the opposite of
    // shown is the right value.
    changes_.alterStatus = (force || !shown) ? static_cast<Object*>(SharedYes()) : SharedNo();
    // Storing the same "Document" value again tells listeners across the family to look at the
    // status.
    BroadcastValue(doc_man_detail::DocKey("Document"), GetValue(doc_man_detail::DocKey("Document")));
}

bool DocMan::Save() {
    // A hook installed by a test takes the save over; otherwise the
    // document files save.
    DocMan::SaveHook hook = doc_man_detail::TheDocManState().save;
    if (!hook)
        return SaveDocument();
    // A hook that returns false leaves the document marked as modified.
    if (!hook(this))
        return false;
    MarkSaved();
    return true;
}

void DocMan::SetSaveHookForTesting(SaveHook hook) {
    doc_man_detail::TheDocManState().save = hook;
}

// --- Selection

void DocMan::MarkSelectionStale(bool on) {
    // The bit makes the next PublishChanges send selection_ even if no selection change was
    // recorded; publishing clears it.
    if (on)
        staleBits_ |= kStaleSelection;
    else
        staleBits_ &= static_cast<uint16_t>(~kStaleSelection);
}

void DocMan::SnapshotSelection(bool rebuild, bool publish) {
    if (!orderList_)
        return;
    if (rebuild)
        orderList_->Rebuild(nullptr);
    // Listeners get a copy, so later edits of the order list do not alter a selection they still
    // hold.
    OPtr<List> copy(orderList_->CloneSelection());
    ReleaseObj(std::exchange(selection_, static_cast<List*>(RetainObj(copy.get()))));
    if (publish)
        changes_.selection = selection_;
    selectionChanged_ = false;
}

void DocMan::SetSelection(MList* list, bool reset) {
    if (!orderList_)
        return;
    OPtr<List> fresh(NewList(classid::kElement));
    // Elements that this document does not own are left out. A null list gives an empty selection.
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* element = ObjectCast<Element>(list->At(i)); element && OwnsElement(element))
            fresh->Append(element);
    VeltoManager::SetValue(doc_man_detail::DocKey("UndrawSelection"), nullptr);
    orderList_->ReplaceList(fresh.get());
    if (reset) {
        accumulated_ = TransformRecord{};
        accumulated_.options = 8;
        accumulate_ = false;
    }
    SnapshotSelection(false, true);
    NotifyChanges(false);
    VeltoManager::SetValue(doc_man_detail::DocKey("RedrawSelection"), nullptr);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture; flag carries their one
// argument. The transform memory is reset even when the change turns out to do nothing.
bool DocMan::ChangeSelection(bool (*change)(OrderList& list, bool flag), bool flag) {
    if (!orderList_)
        return false;
    accumulated_ = TransformRecord{};
    accumulated_.options = 8;
    accumulate_ = false;
    // The views take the old marks off before the selection changes and
    // draw the new ones after, as every other selection change does.
    VeltoManager::SetValue(doc_man_detail::DocKey("UndrawSelection"), nullptr);
    const bool changed = change(*orderList_, flag);
    if (changed) {
        SnapshotSelection(false, true);
        NotifyChanges(false);
    }
    // Sent even if nothing changed, because the marks have already been taken off above.
    VeltoManager::SetValue(doc_man_detail::DocKey("RedrawSelection"), nullptr);
    return changed;
}

bool DocMan::SelectAllOrNone(bool select) {
    return ChangeSelection([](OrderList& list, bool flag) { return list.SelectAll(flag); }, select);
}

bool DocMan::InvertSelection() {
    return ChangeSelection([](OrderList& list, bool) { return list.InvertSelection(); }, false);
}

void DocMan::UpdateSelection(bool reselect) {
    UpdateAfterChange(reselect, true);
    NotifyChanges(false);
}

void DocMan::GetSelectionInfo(SelectionSummary* out) {
    if (selectManager_)
        selectManager_->CopySummary(out);
    else if (out)
        *out = SelectionSummary{};
}

// Gives the elements touched so far by the running command, and an empty vector outside a run. The
// pointers are borrowed from the list, so they should not be kept beyond the command.
std::vector<Element*> DocMan::Affected() const {
    std::vector<Element*> out;
    for (int32_t i = 0; touched_ && i < touched_->Count(); ++i)
        out.push_back(static_cast<Element*>(touched_->At(i)));
    return out;
}

// --- Transform memory

bool DocMan::GetTransformMemory(TransformRecord* accumulated, TransformRecord* last) const {
    if (accumulated)
        *accumulated = accumulated_;
    if (last)
        *last = last_;
    // The return value tells whether further transforms are being combined, not whether the
    // records were filled.
    return accumulate_;
}

void DocMan::SetTransformMemory(const TransformRecord& accumulated, const TransformRecord& last) {
    // Replaces both records but leaves the accumulate_ flag as it is.
    accumulated_ = accumulated;
    last_ = last;
}

void DocMan::RecordTransform(const TransformRecord& transform, bool reset) {
    if (reset) {
        accumulated_ = TransformRecord{};
        accumulated_.options = 8;
        last_ = accumulated_;
        return;
    }
    last_ = transform;
    // Without accumulation the new transform replaces the sum. With it the matrices are combined:
    // scaling by 2 and then by 3 leaves 6 in accumulated_ and 3 in last_, and the options come
    // from the newest transform.
    if (!accumulate_) {
        accumulated_ = transform;
    } else {
        FixedMatrix m = accumulated_.matrix;
        MtxConcat(transform.matrix, m);
        accumulated_.matrix = m;
        accumulated_.options = transform.options;
    }
}

}  // namespace iw
