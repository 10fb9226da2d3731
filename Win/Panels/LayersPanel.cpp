/*
 * Shows a document's layers as list rows, topmost first, and turns clicks, column drags, name
 * edits and menu choices into changes of that document. User input enters through the aide's
 * SheetEvent and RowEvent, often passes through RunCommand, and reaches the manager, which calls
 * the document or hands it a command. The answer comes back as published values such as
 * "CurrentLayer" and "LayerList", on which the manager's Notify redraws, refills or reselects rows
 * through the aide. Rows count down from the top while the layer list counts up from the bottom,
 * so RowOfLayer and LayerAtRow stand between the two. Icons, menus, the name edit and the column
 * drag live in one static record, and a drag begun by StartTracking is committed by
 * FinishLayerRowTracking.
 */
#include "Win/Panels/LayersPanel.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "Core/Command/LayerCmd.h"
#include "Core/Command/GroupCmd.h"
#include "Core/Command/LockCmd.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/CopyElementsCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/DrawUtilities.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/PanelSheets.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ListPanel.h"
#include "Win/Panels/ListSheet.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PanelMenus.h"
#include "panel-library/kui32.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(LayerMgr);
IW_REGISTER_CLASS(LayerMgrAide);

namespace layerspanel_detail {

// UpdateMenus greys the layer commands for a document of this class.
constexpr int32_t kSymbolDocManClass = 503;
// Entries of the standard names list: the format for a new layer's name and the prefix for a
// copy's name.
constexpr int32_t kNewLayerFormatItem = 10, kCopyPrefixItem = 11;
constexpr int32_t kLayersHelpTopic = 126;
constexpr int32_t kIconVisible = 30049, kIconKeyline = 31049, kIconPreview = 31050, kIconLocked = 30047,
                  kIconUnlocked = 30048, kIconCurrent = 31051;
constexpr int32_t kGuidesShowText = 277, kGuidesLockText = 289;

// The parts of a row that react differently to the mouse. A value travels through StartTracking as
// a plain integer and is cast back there.
enum class Column { kNone, kVisible, kKeyline, kLock, kSwatch, kName };

// What the one layers panel shares.
struct LayersState : ListSheetState {
    // Indexed by IconIndex. A slot left at zero has no icon, and DrawIconAt then draws nothing.
    plat::IconId icons[6] = {};
    // Records that loading was tried, not that it succeeded.
    bool iconsLoaded = false;
    // True from StartTracking until FinishLayerRowTracking or the aide's destructor.
    bool tracking = false;
    Column trackColumn = Column::kNone;
    // The value the first row took; the drag gives the same value to the rows it passes and does
    // not toggle each one.
    bool trackValue = false;
    // The row up to which the drag has been applied, or -1 when there is none.
    int32_t lastTrackedRow = -1;
};

// One static record, built on first use. It outlives an aide, so the aide's destructor has to put
// back what it left there.
LayersState& TheState() {
    static LayersState state;
    return state;
}

// Interned names are shared, which is why Notify can compare keys by pointer instead of by text.
MName* Key(const char* name) {
    return MNameIntern(name);
}

// The View menu's guide items (menu paths 277 and 289) follow the guides
// layer's row.
constexpr int32_t kShowGuidesMenuItem = 277, kLockGuidesMenuItem = 289;

// Does nothing while there is no menu bar.
void CheckViewMenuItem(int32_t id, bool on) {
    if (IWMenu* bar = GetCurrentMenuBar())
        bar->CheckItem(MenuItemPath(id), on ? 1 : 0, id);
}

// An ordinary layer, neither the pages nor the guides layer. Null answers false, so a failed
// lookup can be passed in without a test of its own.
bool IsNormal(Layer* layer) {
    return layer && !layer->IsPagesLayer() && !layer->IsGuidesLayer();
}

// Takes x relative to the row's left edge. The gaps at 11, 23, 35, 48 and 49 belong to no column:
// with a row starting at 4, a click at 30 gives 26, the lock column, while a click at 27 gives 23
// and no column.
Column ColumnAt(int32_t x) {
    if (x >= 1 && x <= 10)
        return Column::kVisible;
    if (x >= 12 && x <= 22)
        return Column::kKeyline;
    if (x >= 24 && x <= 34)
        return Column::kLock;
    if (x >= 36 && x <= 47)
        return Column::kSwatch;
    if (x > 49)
        return Column::kName;
    return Column::kNone;
}

// Maps a resource id to its slot in the icon array. The current-layer icon has no case of its own
// and takes slot 5 through the default.
int32_t IconIndex(int32_t id) {
    switch (id) {
    case kIconVisible: return 0;
    case kIconKeyline: return 1;
    case kIconPreview: return 2;
    case kIconLocked: return 3;
    case kIconUnlocked: return 4;
    default: return 5;
    }
}

// Loads the icons once for the process, before the first sheet draws its rows.
void LoadIcons() {
    LayersState& st = TheState();
    if (st.iconsLoaded)
        return;
    // Set before the work, so a missing module or image is not looked for again at each new sheet.
    st.iconsLoaded = true;
    const plat::Module* module = GetScriptModule();
    for (int32_t id : {kIconVisible, kIconKeyline, kIconPreview, kIconLocked, kIconUnlocked, kIconCurrent}) {
        if (!module)
            break;
        // An image without width leaves its slot at zero, and the other icons are still loaded.
        plat::Bitmap image = module->icon(plat::ResId(uint32_t(id)), 16);
        if (image.width() > 0)
            st.icons[IconIndex(id)] = plat::createIcon(image);
    }
}

void DrawIconAt(plat::DC& dc, int32_t id, int32_t x, int32_t y) {
    if (plat::IconId icon = TheState().icons[IconIndex(id)])
        plat::drawIcon(dc, {x, y}, icon);
}

// The display colour of a layer's colour as a swatch value.
uint32_t LayerColorValue(Layer* layer) {
    // Null for a missing layer as well as for a layer without a colour; both give the "no colour"
    // swatch.
    Color6* color = layer ? layer->GetEditColor() : nullptr;
    if (!color)
        return kSwatchNoColor;
    uint16_t rgb[3] = {};
    color->GetDrawRGB(rgb, 2);
    return ColorRefFromRGB48(rgb);
}

// Whether y lies strictly inside the row (more than one pixel from its
// top and bottom).
bool InsideRow(const plat::Rect& r, int32_t y) {
    // For a row from top 20 to bottom 33 this accepts y from 22 to 31.
    return y > r.top + 1 && y < r.bottom - 1;
}

}  // namespace layerspanel_detail

namespace lyd = layerspanel_detail;

// ---- LayerMgr

LayerMgr::~LayerMgr() {
    // Drops the reference that SetPendingItem took.
    SetPendingItem(nullptr);
}

LayerMgr* NewLayerMgr() { return NewObject<LayerMgr>(); }

DocMan* LayerMgr::GetDocument() {
    return DocManFromManager(this);
}

// Looks at the aide without asking for a new one, so the answer is null while the panel has none,
// and callers have to test it.
LayerMgrAide* LayerMgr::GetLayerAide() {
    return dynamic_cast<LayerMgrAide*>(PeekAide());
}

Object* LayerMgr::CreateAide() { return MakeListSheetAide<LayerMgrAide>(this, classid::kLayerMgrAide); }

// The rows can only be filled once the manager holds its aide, because Fill looks the aide up
// again. The first call that yields an aide therefore fills and enables the sheet, and later calls
// just return it.
Object* LayerMgr::GetAide() {
    const bool had = PeekAide() != nullptr;
    Object* aide = DocPanel::GetAide();
    if (!had && aide) {
        Refill();
        if (LayerMgrAide* layersAide = GetLayerAide())
            layersAide->Enable(GetDocument() != nullptr);
    }
    return aide;
}

// Holds the layer that NewItem or DuplicateItem is inserting until it becomes the current layer or
// the insertion fails. An object that is not a layer counts as null and clears the record.
void LayerMgr::SetPendingItem(Object* layer) {
    auto* l = ObjectCast<Layer>(layer);
    if (l == pending_)
        return;
    // The new layer is retained and stored before the old one is released, so anything the release
    // sets off already finds the new value in place.
    RetainObj(l);
    ReleaseObj(std::exchange(pending_, l));
}

// Prefers the published value and falls back to the document's own list. Null means that there is
// neither a published list nor a document.
MList* LayerMgr::GetLayerList() {
    if (auto* list = ObjectCast<MList>(GetValue(lyd::Key("LayerList"))))
        return list;
    // A document whose layer list has not been published yet.
    DocMan* doc = GetDocument();
    return doc ? doc->GetLayers() : nullptr;
}

// Turns a list position into a row: with five layers, index 1 gives 5 - 1 - 1 = row 3. A null
// layer, a missing list or a layer not in the list gives -1.
int32_t LayerMgr::RowOfLayer(Object* layer) {
    MList* list = GetLayerList();
    const int32_t index = list && layer ? list->IndexOf(layer) : -1;
    return index < 0 ? -1 : list->Count() - index - 1;
}

// The reverse of RowOfLayer: with five layers, row 3 gives index 1. Rows out of range are clamped,
// so -1 yields the top layer and not null; a caller for which a negative row means "no row" has to
// test it first.
Layer* LayerMgr::LayerAtRow(int32_t row) {
    MList* list = GetLayerList();
    if (!list || list->Count() == 0)
        return nullptr;
    const int32_t n = list->Count();
    row = std::clamp(row, 0, n - 1);
    return ObjectCast<Layer>(list->At(n - row - 1));
}

// The first test keeps null from matching when no current layer is published.
bool LayerMgr::IsCurrentLayer(Object* layer) {
    return layer && layer == GetValue(lyd::Key("CurrentLayer"));
}

// Searches from the bottom layer up and returns the first match, or null when the name is free,
// the name is null or there is no list.
Layer* LayerMgr::FindLayerNamed(Object* name) {
    MList* list = GetLayerList();
    for (int32_t i = 0; list && name && i < list->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(list->At(i)); layer && CompareObjects(layer->GetName(), name) == 0)
            return layer;
    return nullptr;
}

// Supplies the prefix, the layer's present name and a test for names already taken; the helper
// chooses among the candidates by calling that test.
std::string LayerMgr::MakeCopyName(Layer* layer) {
    const std::string prefix = LoadListString(kStandardNamesList, lyd::kCopyPrefixItem);
    return MakeCopyNameAmong(prefix, ItemNameText(layer), [this](const std::string& candidate) {
        OPtr<UString> name(NewUString(candidate.c_str()));
        return FindLayerNamed(name.get()) != nullptr;
    });
}

std::string LayerMgr::MakeNewLayerName() {
    std::string format = LoadListString(kStandardNamesList, lyd::kNewLayerFormatItem);
    // The format takes one number; anything else is not used as a format.
    const size_t at = format.find("%d");
    if (at == std::string::npos || format.find('%', at + 2) != std::string::npos ||
        format.find('%') != at)
        format = "Layer %d";
    // Counts from 1 and takes the first free number, so gaps are filled: with "Layer 1" and "Layer
    // 3" present and the format "Layer %d", the result is "Layer 2".
    for (int32_t i = 1;; ++i) {
        std::string candidate = format.substr(0, at == std::string::npos ? 6 : at) + std::to_string(i) +
                                format.substr((at == std::string::npos ? 6 : at) + 2);
        OPtr<UString> name(NewUString(candidate.c_str()));
        // The test for the largest number ends the search before the counter could overflow, even
        // if that name is taken.
        if (!FindLayerNamed(name.get()) || i == 0x7fffffff)
            return candidate;
    }
}

// Enters an element in the contents a master page keeps for this layer. Nothing happens when an
// argument is null or the master page yields no contents.
void TrackMasterPageLayerElement(MasterPageDocMan* master, Layer* layer, Element* element) {
    if (!master || !layer || !element)
        return;
    MasterPageLayerElement* contents = nullptr;
    master->GetLayerSymbol(layer, true, &contents);
    if (contents)
        contents->InsertInLayerOrder(element, layer);
}

// Makes a copied layer fit for insertion: per-layer data that belongs to the original is dropped,
// and copied master page artwork is made known to its master page. DuplicateItem calls it after
// adding the elements and before inserting the layer.
void LayerMgr::PrepareDuplicatedLayer(Layer* copy) {
    if (!copy)
        return;
    copy->RemoveAttr(lyd::Key("LayerSymbolClassDict"));
    // The master pages' layer instances belong to the pages, not the copy;
    // the copies of a master page's own artwork are that master page's.
    MList* members = copy->GetElems();
    std::vector<std::pair<OPtr<MasterPageDocMan>, OPtr<Element>>> tracked;
    // Runs from the end, so that RemoveAt does not shift members still to be visited. Without a
    // member list it starts at -1 and does nothing.
    for (int32_t i = members ? members->Count() - 1 : -1; i >= 0; --i) {
        Object* m = members->At(i);
        if (m && m->IsKindOf(classid::kMasterPageLayerInstance)) {
            members->RemoveAt(i);
            continue;
        }
        auto* element = ObjectCast<Element>(m);
        if (auto* master = element ? dynamic_cast<MasterPageDocMan*>(element->GetDocContext()) : nullptr)
            tracked.emplace_back(master, element);
    }
    // The walk above gathered the elements last to first; going through them backwards enters them
    // in the layer's own order. With members 0, 1 and 3 gathered as 3, 1, 0, they are entered as
    // 0, 1, 3.
    for (auto it = tracked.rbegin(); it != tracked.rend(); ++it)
        TrackMasterPageLayerElement(it->first.get(), copy, it->second.get());
}

// Receives the six values that AttachDocument subscribes to. The panel can be without an aide, so
// display work is guarded while the pending layer is still looked after.
void LayerMgr::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    LayerMgrAide* aide = GetLayerAide();
    if (key == lyd::Key("DocMan")) {
        if (aide)
            aide->Enable(value != nullptr && value->IsKindOf(classid::kDocMan));
    } else if (key == lyd::Key("CurrentLayer")) {
        // Gives -1 when there is no current layer or it is not in the list yet, and then no row is
        // touched.
        const int32_t row = RowOfLayer(value);
        if (row >= 0 && aide) {
            aide->MarkCurrentRow(row, value == pending_);
            // The highlighted row follows the current layer unless several
            // rows are chosen.
            ListView* view = aide->GetListView();
            if (view && view->GetCurrentRow() != row && view->GetSelectionCount() <= 1)
                aide->SelectRow(row);
        }
        // The inserted layer has become current, so the extra reference has served its purpose.
        // This comes after the row is marked, because that call still compares the value with it.
        if (value && value == pending_)
            SetPendingItem(nullptr);
    } else if (key == lyd::Key("CurrentLayerIsAboutToChange")) {
        // The row of the layer named here is drawn with its marker suppressed, since
        // "CurrentLayer" may still hold that layer at this moment.
        const int32_t row = RowOfLayer(value);
        if (row >= 0 && aide)
            aide->RedrawWithoutMarker(row);
    } else if (key == lyd::Key("LayerChanged")) {
        // One layer changed, so its row alone is set again and the rest of the list stays.
        const int32_t row = RowOfLayer(value);
        if (row >= 0 && aide)
            aide->SetItem(row, value);
    } else if (key == lyd::Key("LayerList")) {
        // A value that is not a list arrives in Fill as null, and Fill then fetches the list
        // itself.
        Fill(ObjectCast<MList>(value));
    } else if (key == lyd::Key("SelectedLayers")) {
        if (aide) {
            auto* list = ObjectCast<MList>(value);
            if (list)
                aide->ShowSelectedLayers(list);
            else
                aide->SelectRow(-1);
        }
    }
}

// The keys here and the branches in Notify have to be kept in step: a key missing here never
// reaches its branch.
void LayerMgr::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(lyd::Key("LayerList"), 1, true);
    Subscribe(lyd::Key("SelectedLayers"), 1, true);
    Subscribe(lyd::Key("CurrentLayer"), 1, true);
    Subscribe(lyd::Key("LayerChanged"), 1, false);
    Subscribe(lyd::Key("DocMan"), 1, true);
    Subscribe(lyd::Key("CurrentLayerIsAboutToChange"), 1, true);
}

// Rebuilds the rows from the list and then restores the current layer's marker and highlight. Null
// stands for the present layer list. It returns at once while there is no aide.
void LayerMgr::Fill(MList* layers) {
    LayerMgrAide* aide = GetLayerAide();
    if (!aide)
        return;
    if (!layers)
        layers = GetLayerList();
    // Without a document the sheet is emptied, even if a list is still at hand.
    const int32_t count = layers && GetDocument() ? layers->Count() : 0;
    aide->ResetRows(count);
    // The last list entry goes to the top: with four layers, row 0 takes index 3 and row 3 takes
    // index 0.
    for (int32_t i = 0; i < count; ++i)
        aide->SetItem(i, layers->At(count - i - 1));
    const int32_t current = RowOfLayer(GetValue(lyd::Key("CurrentLayer")));
    aide->ShowCurrent(current);
    // Only a list without a current row gets one here, so a row that is already current is not
    // overridden.
    if (ListView* view = aide->GetListView(); view && view->GetCurrentRow() < 0 && current >= 0)
        aide->SelectRow(current);
}

void LayerMgr::Refill() {
    Fill(GetLayerList());
}

// Runs the undoable insertion. A null source layer together with a target layer means "add" to the
// command; RemoveItems passes the two the other way round. The document is not tested here, so
// callers have to do that first.
void LayerMgr::InsertLayer(Layer* layer, int32_t undoName) {
    DocMan* doc = GetDocument();
    MName* name = CommandName(undoName);
    try {
        OPtr<LayerCmd> command(NewLayerCmd(doc, name, nullptr, layer, doc->GetSelection(), layer, nullptr));
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        // The layer will not become current now, so it is no longer waited for.
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), name);
    }
}

void LayerMgr::NewItem() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    try {
        OPtr<UString> name(NewUString(MakeNewLayerName().c_str()));
        OPtr<Layer> layer(Layer::Create(kLayerVisible | kLayerForeground, name.get()));
        // Recorded before the command runs, because Notify compares the new current layer with it
        // and may be called during the command.
        SetPendingItem(layer.get());
        InsertLayer(layer.get(), kUndoNewLayer);
    } catch (const ExceptionRec& e) {
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), CommandName(kUndoNewLayer));
    }
}

// Copies the current layer, not the selected rows. The copy is built completely before it enters
// the document, so the insertion is the one command run for it.
void LayerMgr::DuplicateItem() {
    DocMan* doc = GetDocument();
    auto* current = ObjectCast<Layer>(GetValue(lyd::Key("CurrentLayer")));
    if (!doc || !current)
        return;
    try {
        // A new layer like the current one, holding copies of its elements
        // (a layer's own clone would share its members).
        OPtr<UString> name(NewUString(MakeCopyName(current).c_str()));
        OPtr<Layer> copy(Layer::Create(current->GetLayerFlags(), name.get()));
        // The colour is an attribute of its own, not part of the flags given at creation. A layer
        // without a colour leaves the copy without one.
        if (Color6* color = current->GetEditColor())
            copy->SetAttr(lyd::Key("LayerEditColor"), color);
        copy->SetKeyline(current->IsKeyline());
        OPtr<MList> members(NewMList(classid::kElement));
        for (int16_t k = 0; k < current->GetCount(); ++k)
            if (Element* e = current->GetElem(k))
                members->Append(e);
        // The elements are copied in one call rather than one at a time. The result may be null,
        // which gives an empty layer.
        OPtr<MList> copies(CopyElementsCmd(members.get(), doc, nullptr));
        for (int32_t i = 0; copies && i < copies->Count(); ++i)
            if (auto* e = ObjectCast<Element>(copies->At(i)))
                copy->AddElem(e, true);
        copies = nullptr;
        // Has to come before the insertion, so that the document does not receive the original's
        // master page instances along with the copy.
        PrepareDuplicatedLayer(copy.get());
        SetPendingItem(copy.get());
        InsertLayer(copy.get(), kUndoDuplicateLayer);
    } catch (const ExceptionRec& e) {
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), CommandName(kUndoDuplicateLayer));
    }
}

// Changes a layer's place in the stack. Both rows are turned into list indices: with six layers, a
// move from row 1 to row 4 becomes one from index 4 to index 1.
void LayerMgr::MoveItem(int32_t fromRow, int32_t toRow) {
    DocMan* doc = GetDocument();
    MList* list = GetLayerList();
    if (!doc || !list)
        return;
    const int32_t n = list->Count();
    MName* name = CommandName(kUndoMoveLayer);
    try {
        OPtr<MoveItemCmd> command(MoveItemCmd::Create(doc, name, list, n - fromRow - 1, n - toRow - 1));
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
        // The rows are set again from the list, which puts the display back in the layers' real
        // order after a failed move.
        Refill();
    }
}

// Gives the layer in this row a new name as an undoable step. The row has to be valid, since
// LayerAtRow would clamp a wrong one to another layer.
void LayerMgr::RenameItem(int32_t row, const std::string& text) {
    DocMan* doc = GetDocument();
    Layer* layer = doc ? LayerAtRow(row) : nullptr;
    if (!layer)
        return;
    OPtr<UString> name(NewUString(text.c_str()));
    // An unchanged name leaves no undo step behind.
    if (CompareObjects(name.get(), layer->GetName()) == 0)
        return;
    // Names have to be unique among the layers. A name held by another layer brings a warning, and
    // the old name stays.
    if (Layer* other = FindLayerNamed(name.get()); other && other != layer) {
        ListPanelWarning(5, text);
        return;
    }
    MName* undo = CommandName(kUndoRenameLayer);
    try {
        OPtr<NameItemCmd> command(NameItemCmd::Create(doc, undo, layer, name.get()));
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), undo);
    }
}

// Makes an unlocked normal layer current and highlights its row. A locked one is highlighted
// without becoming current; for the pages or guides layer the highlight goes back to the current
// layer's row.
void LayerMgr::SelectItem(int32_t row) {
    DocMan* doc = GetDocument();
    if (row < 0 || !doc)
        return;
    Layer* layer = LayerAtRow(row);
    LayerMgrAide* aide = GetLayerAide();
    try {
        if (lyd::IsNormal(layer)) {
            if (!layer->IsLocked())
                doc->SetCurrent("CurrentLayer", layer);
            if (aide)
                aide->SelectRow(row);
        } else if (aide) {
            aide->SelectRow(RowOfLayer(GetValue(lyd::Key("CurrentLayer"))));
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), nullptr);
    }
}

void LayerMgr::SetLayerColor(int32_t row, Object* color) {
    auto* c = ObjectCast<Color6>(color);
    DocMan* doc = GetDocument();
    // A negative row is refused here because LayerAtRow would turn it into the top layer.
    Layer* layer = doc && row >= 0 ? LayerAtRow(row) : nullptr;
    if (!c || !lyd::IsNormal(layer))
        return;
    // The colour is set directly and not through a command, so the redraw and the modified mark
    // have to be requested here.
    layer->SetAttr(lyd::Key("LayerEditColor"), c);
    doc->SetValue("RedrawSelection", nullptr);
    doc->SetModified(true);
}

namespace {

// A layer flag from a click in its column: at once through the document
// (every layer for no row), or, while a drag along the column goes on, on
// the row's layer alone, marked transient until the drag ends. False when
// the layer is the pages layer or holds the value already.
template <class Now, class Is, class Set>
bool SetRowFlag(Layer* layer, bool value, bool immediate, Now now, Is is, Set set) {
    // A null layer stands for every layer and takes the document's route even in the middle of a
    // drag.
    if (immediate || !layer) {
        now(layer);
        return true;
    }
    // The comparison is needed as well as quick: the visibility setter toggles, so calling it on a
    // layer that already has the wanted value would turn it the wrong way.
    if (layer->IsPagesLayer() || is(layer) == value)
        return false;
    set(layer);
    // Marks the change as not yet committed; FinishLayerRowTracking has the document flush such
    // changes.
    layer->SetTransient(1);
    return true;
}

}  // namespace

// A negative row means every layer. It is turned into a null layer before LayerAtRow could clamp
// it to the top one.
void LayerMgr::SetLayerVisible(int32_t row, bool visible, bool immediate) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    SetRowFlag(
        row < 0 ? nullptr : LayerAtRow(row), visible, immediate, [&](Layer* l) { doc->SetLayersVisible(l, visible); },
        [](Layer* l) { return l->IsVisible(); }, [&](Layer* l) { l->ToggleVisible(doc); });
}

// When something changed, the selection is written back unchanged. The write itself is the point,
// as it lets whatever follows that value react to the new drawing mode.
void LayerMgr::SetLayerKeyline(int32_t row, bool keyline, bool immediate) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    if (SetRowFlag(
            row < 0 ? nullptr : LayerAtRow(row), keyline, immediate,
            [&](Layer* l) { doc->SetLayersKeyline(l, keyline); }, [](Layer* l) { return l->IsKeyline(); },
            [&](Layer* l) { l->SetKeyline(keyline); }))
        doc->SetValue("Selection", doc->GetValue("Selection"));
}

void LayerMgr::SetLayerLocked(int32_t row, bool locked, bool immediate) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    SetRowFlag(
        row < 0 ? nullptr : LayerAtRow(row), locked, immediate, [&](Layer* l) { doc->SetLayersLocked(l, locked); },
        [](Layer* l) { return l->IsLocked(); }, [&](Layer* l) { l->SetLocked(locked); });
}

// The null layer stands for every layer.
void LayerMgr::ShowAll() {
    if (DocMan* doc = GetDocument())
        doc->SetLayersVisible(nullptr, true);
}

void LayerMgr::HideAll() {
    if (DocMan* doc = GetDocument())
        doc->SetLayersVisible(nullptr, false);
}

// Moves the selected elements to the given layer, or to the current one for null. Without a
// document, a layer or a selection nothing happens.
void LayerMgr::MoveSelectionToLayer(Layer* layer) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    if (!layer)
        layer = ObjectCast<Layer>(GetValue(lyd::Key("CurrentLayer")));
    if (!layer)
        return;
    MList* selection = doc->GetSelection();
    if (!selection || selection->Count() == 0)
        return;
    Object* first = selection->At(0);
    // The first element decides: a selection that begins with a page is not moved to a layer.
    if (!first || first->IsKindOf(classid::kPageElem))
        return;
    MName* name = CommandName(kUndoMoveToLayer);
    try {
        OPtr<LayerCmd> command(NewLayerCmd(doc, name, layer, layer, selection, layer, nullptr));
        // The command works out its moves when it is built. If there are none, it is dropped, so
        // no empty undo step appears.
        if (command->Moves().empty())
            return;
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
        Refill();
    }
}

// Replaces the document's selection with the elements of the normal layers whose rows are
// highlighted. Locked layers are not left out here.
void LayerMgr::SelectElementsOfSelectedLayers() {
    DocMan* doc = GetDocument();
    LayerMgrAide* aide = GetLayerAide();
    MList* layers = GetLayerList();
    if (!doc || !aide || !layers)
        return;
    try {
        OPtr<List> list(NewList(classid::kElement));
        for (int32_t i = 0; i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!lyd::IsNormal(layer) || !aide->IsRowSelected(RowOfLayer(layer)))
                continue;
            for (int16_t k = 0; k < layer->GetCount(); ++k)
                if (Element* e = layer->GetElem(k))
                    list->Append(e);
        }
        // Changing the selection can publish new "SelectedLayers", and Notify would then rearrange
        // the very rows this started from. The panel stops listening meanwhile, and both ways out
        // subscribe again.
        Unsubscribe(lyd::Key("SelectedLayers"));
        // The old selection's marks have to be taken off before the selection is replaced; the new
        // ones are drawn after it.
        doc->SetValue("UndrawSelection", nullptr);
        doc->SetSelection(list.get(), false);
        doc->SetValue("RedrawSelection", nullptr);
        doc->SnapshotSelection(true, true);
        Subscribe(lyd::Key("SelectedLayers"), 1, false);
    } catch (const ExceptionRec& e) {
        Subscribe(lyd::Key("SelectedLayers"), 1, false);
        PostError(e.code(), e.context(), nullptr);
    }
}

// Moves the elements of the given layers into the target and removes the emptied layers as one
// undo step. A target that is also in the list is passed over.
void LayerMgr::MergeLayers(MList* layers, Layer* target) {
    DocMan* doc = GetDocument();
    if (!doc || !layers || !target || layers->Count() == 0)
        return;
    try {
        OPtr<MultiCmd> multi(MultiCmd::Create(doc, CommandName(kUndoMergeLayers)));
        // Runs from the last entry to the first. MergeInto lists layers top down, so the elements
        // of the lower layers arrive in the target first.
        for (int32_t i = layers->Count() - 1; i >= 0; --i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!layer || layer == target)
                continue;
            OPtr<MList> elements(NewMList(classid::kElement));
            for (int16_t k = 0; k < layer->GetCount(); ++k)
                if (Element* e = layer->GetElem(k))
                    elements->Append(e);
            // An empty layer needs no move and is just removed.
            if (elements->Count() > 0) {
                OPtr<LayerCmd> move(NewLayerCmd(doc, CommandName(kUndoMoveToLayer), target, target,
                                                doc->GetSelection(), target, elements.get()));
                multi->Add(move.get());
                // Run at once and not when the whole is finished, so that the removal below is
                // built with the elements already gone from the layer.
                move->Do();
            }
            OPtr<LayerCmd> remove(
                NewLayerCmd(doc, CommandName(kUndoRemoveLayer), layer, nullptr, doc->GetSelection(), target, nullptr));
            multi->Add(remove.get());
            // Index 0 is visited last, so its removal is the final part and the one marked as not
            // nested.
            if (i == 0)
                remove->SetNested(false);
            remove->Do();
        }
        if (multi->HasParts())
            doc->DoCommand(multi.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), nullptr);
        Refill();
    }
}

// Removes layers as one undo step and edits the caller's list on the way. Removed layers are taken
// out of it, as are layers that cannot be removed; what remains are layers still in place, which
// RunCommand highlights again. The list must therefore be one the caller can afford to have
// changed.
void LayerMgr::RemoveItems(MList* layersIn) {
    DocMan* doc = GetDocument();
    if (!doc || !layersIn || !layersIn->IsKindOf(classid::kMList))
        return;
    MList* layers = layersIn;
    bool anyLayer = false, anyContents = false;
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i))) {
            anyLayer = true;
            // Only layers that could really be removed count here, so a full but locked layer
            // raises no question.
            anyContents = anyContents || (lyd::IsNormal(layer) && !layer->IsLocked() && layer->GetCount() > 0);
        }
    if (!anyLayer)
        return;
    bool withContents = true;
    if (anyContents) {
        if (layers->Count() == 1) {
            // A "no" for a single layer keeps it, as it is not empty.
            withContents = ListPanelAskYesNo(0, ItemNameText(layers->At(0)));
        } else {
            LayerMgrAide* aide = GetLayerAide();
            const int32_t answer = aide ? aide->AskRemoveWithContents() : ListPanelAskThree(21001);
            // Answer 2 cancels everything, 1 removes the layers with their contents, and any other
            // answer removes just the empty ones.
            if (answer == 2)
                return;
            withContents = answer == 1;
        }
    }
    MName* name = CommandName(kUndoRemoveLayer);
    try {
        OPtr<MultiCmd> multi(MultiCmd::Create(doc, name));
        // The layers still to visit, in order.
        std::vector<OPtr<Layer>> visit;
        // A separate list to walk, because entries are taken out of the caller's list during the
        // loop.
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)))
                visit.emplace_back(layer);
        int32_t lastToRemove = -1;
        for (int32_t i = 0; i < int32_t(visit.size()); ++i)
            lastToRemove = i;
        for (int32_t i = 0; i < int32_t(visit.size()); ++i) {
            Layer* layer = visit[size_t(i)].get();
            if (!lyd::IsNormal(layer) || layer->IsLocked()) {
                // Locked layers and the pages and guides layers cannot be removed, so they are
                // taken off the list as dealt with.
                layers->Remove(layer);
                continue;
            }
            if (layer->GetCount() > 0 && !withContents)
                continue;
            // Fetched again for each layer, since the removals already run have shortened it.
            MList* all = GetLayerList();
            // A list of three or fewer entries is not shortened further. The layers not yet
            // visited stay in the caller's list and keep their highlight.
            if (!all || all->Count() <= 3) {
                ListPanelWarning(1, "");
                break;
            }
            // The successor: the next row down, wrapping, passing over the
            // guides and pages layers.
            const int32_t n = all->Count();
            const int32_t row = RowOfLayer(layer);
            Layer* successor = nullptr;
            for (int32_t step = 1; step <= n; ++step) {
                // With five rows and row 3 going, the candidates are rows 4, 0, 1 and 2; meeting
                // row 3 again ends the search.
                Layer* candidate = LayerAtRow((row + step) % n);
                if (candidate == layer)
                    break;
                if (lyd::IsNormal(candidate)) {
                    successor = candidate;
                    break;
                }
            }
            if (!successor)
                return;
            OPtr<LayerCmd> remove(NewLayerCmd(doc, name, layer, nullptr, doc->GetSelection(), successor, nullptr));
            multi->Add(remove.get());
            if (i == lastToRemove)
                remove->SetNested(false);
            doc->SetValue("CmdBegin", nullptr);
            remove->Do();
            doc->SetValue("CmdEnd", nullptr);
            layers->Remove(layer);
        }
        // If every layer was passed over, no undo step is made.
        if (multi->HasParts())
            doc->DoCommand(multi.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
        Refill();
    }
}

// ---- LayerMgrAide

LayerMgrAide::~LayerMgrAide() {
    lyd::LayersState& st = lyd::TheState();
    // The list view keeps the tracking aide in static state, so a drag still under way must be cut
    // off before this object goes.
    if (st.tracking)
        ListView::SetLayerTracking(nullptr);
    st.tracking = false;
    CloseListSheet(*this, st, nameEditor_);
}

LayerMgr* LayerMgrAide::GetLayerMgr() const {
    return ObjectCast<LayerMgr>(GetManager());
}

plat::MenuId LayerMgrAide::GetPanelMenu() const { return lyd::TheState().panelMenu; }
plat::MenuId LayerMgrAide::GetContextMenu() const { return lyd::TheState().contextMenu; }
bool LayerMgrAide::IsEditingName() const { return lyd::TheState().editing; }
bool LayerMgrAide::IsTracking() const { return lyd::TheState().tracking; }

// The sheet's two callbacks hold this aide's address: one handles its events and the other sets up
// its window.
VeltoAide* LayerMgrAide::InitAide(int32_t classId) {
    ListPanelAide::InitAide(classId);
    OpenListSheet(
        *this, kLayersSheet, classid::kLayerMgr, [this](plat::Event& e) { return SheetEvent(e); },
        [this](plat::WindowId w) { InitSheetWindow(w); });
    return this;
}

// Order matters here: icons and window come before the list view, and the list view before the
// rows. SheetEvent calls this as well, but only while there is no list view, so the setup is not
// repeated.
void LayerMgrAide::InitSheetWindow(plat::WindowId dialog) {
    lyd::LayersState& st = lyd::TheState();
    lyd::LoadIcons();
    BindListSheetWindow(*this, st, dialog, kLayersMenuButton, kLayersSheet, kLayersContextMenu);
    const int16_t h = ListSheetRowHeight();
    SetListView(NewListView(this, dialog, kLayersListItem, h, h), true);
    SetListSheetMinimumSize(*this, st, 71, h);
    if (LayerMgr* manager = GetLayerMgr()) {
        // If the manager does not hold this aide yet, Fill finds none and returns; GetAide then
        // fills the rows after creation.
        manager->Refill();
        Enable(manager->GetDocument() != nullptr);
    }
}

void LayerMgrAide::Enable(bool flag) {
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        // The controls are switched off, but the dialog itself stays enabled.
        plat::enable(w, true);
    }
}

// Puts a layer into a row and draws it. Objects that are not layers are ignored.
void LayerMgrAide::AddRow(Object* layerObject, int32_t index) {
    ListView* view = GetListView();
    auto* layer = ObjectCast<Layer>(layerObject);
    if (!view || !layer)
        return;
    ListElement* element = NewListElement(layer, 0);
    // These bits later decide whether a row can be dragged, renamed, made current or removed. A
    // normal layer gets the lowest four bits, 15; the pages and guides layers get just the bit
    // worth 4.
    element->SetFlags(lyd::IsNormal(layer) ? 15 : 4);
    view->SetRow(element, index);
    DrawRow(index, kRowDrawNormal);
}

// Just redraws the row; DrawRow finds out for itself whether the marker belongs there.
void LayerMgrAide::MarkCurrentRow(int32_t row, bool pending) {
    (void)pending;
    DrawRow(row, 0);
}

void LayerMgrAide::RedrawWithoutMarker(int32_t row) {
    // Lowered for this one drawing only, so that the next ordinary redraw shows the marker again.
    showCurrentMarker_ = false;
    DrawRow(row, 0);
    showCurrentMarker_ = true;
}

// Paints one row in the same columns that ColumnAt tests, so a change to the positions here has to
// be matched there.
void LayerMgrAide::DrawRow(int32_t index, int32_t mode) {
    (void)mode;
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    if (!view || !manager || !IsDrawingEnabled() || index < 0 || index >= view->GetRowCount())
        return;
    // The edit box lies over this row's name, and painting would draw across it. ActivateRow draws
    // the row once the edit is over.
    if (IsEditingName() && lyd::TheState().editedRow == index)
        return;
    ListElement* element = view->GetRow(index);
    if (!element || element->HasFlags(256))
        return;
    auto* layer = ObjectCast<Layer>(element->GetObject());
    if (!layer)
        return;
    // Through the list view, which lends the drawing context.
    if (!view->GetDrawDC()) {
        // Nothing is painted on this pass; the code below needs a drawing context from the list
        // view.
        view->DrawRow(index, kRowDrawNormal);
        return;
    }
    plat::DC& dc = *view->GetDrawDC();
    plat::Rect r;
    if (view->GetRowRect(index, &r) < 0)
        return;
    plat::Rect fill = r;
    fill.bottom += 1;
    dc.fillRect(fill, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    if (layer->IsPagesLayer()) {
        // The pages layer is a raised bar without icons or name. For a row at left 0, top 20,
        // right 100, bottom 33 the bar runs from -1, 22 to 100, 30 and its face from 1, 24 to 98,
        // 28. The order of the fills makes the edges: each covers part of the one before, and the
        // frame goes on last.
        plat::Rect bar{r.left - 1, r.top + 2, r.right, r.bottom - 3};
        dc.fillRect(bar, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNHIGHLIGHT)));
        plat::Rect shadow{bar.left + 2, bar.top + 2, bar.right, bar.bottom};
        dc.fillRect(shadow, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW)));
        plat::Rect face{bar.left + 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
        dc.fillRect(face, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
        dc.frameRect(bar, plat::Brush::solid(plat::rgb(0, 0, 0)));
        return;
    }
    if (layer->IsVisible())
        lyd::DrawIconAt(dc, lyd::kIconVisible, r.left + 2, r.top + 3);
    lyd::DrawIconAt(dc, layer->IsKeyline() ? lyd::kIconKeyline : lyd::kIconPreview, r.left + 11, r.top + 3);
    lyd::DrawIconAt(dc, layer->IsLocked() ? lyd::kIconLocked : lyd::kIconUnlocked, r.left + 11, r.top - 8);
    // The guides layer shows no swatch, and SetLayerColor refuses it a colour too.
    if (!layer->IsGuidesLayer()) {
        SwatchRequest swatch;
        swatch.rect = {r.left + 35, r.top + 1, r.left + 48, r.bottom};
        swatch.dc = &dc;
        swatch.color = lyd::LayerColorValue(layer);
        swatch.edges = kSwatchAllEdges;
        DrawColorSwatch(swatch);
    }
    // The name starts 50 pixels in, where ColumnAt begins the name column and StartNameEdit places
    // its box.
    plat::Rect text{r.left + 50, r.top, r.right, r.bottom};
    if (showCurrentMarker_ && manager->IsCurrentLayer(layer)) {
        lyd::DrawIconAt(dc, lyd::kIconCurrent, r.right - 16, r.top);
        // Leaves room for the marker, so that a long name is shortened before it instead of
        // running beneath it.
        text.right -= 16;
    }
    const bool selected = element->HasFlags(kListRowSelected);
    // The highlight covers the name only; the icons and the swatch keep the window colour behind
    // them.
    if (selected)
        dc.fillRect(text, plat::Brush::solid(plat::sysColor(plat::COLOR_HIGHLIGHT)));
    dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
    dc.setBkMode(plat::TRANSPARENT);
    dc.setFont(GetDialogFont(1));
    std::string name = ItemNameText(layer);
    if (name.size() > 260)
        name.resize(260);
    plat::drawText(dc, name, text, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX);
}

// Begins a drag along a column after RowEvent has changed the first row. The value is the one that
// row now holds, and it is what the passed rows will get.
void LayerMgrAide::StartTracking(int32_t row, int32_t column, bool value) {
    lyd::LayersState& st = lyd::TheState();
    st.tracking = true;
    st.trackColumn = static_cast<lyd::Column>(column);
    st.trackValue = value;
    st.lastTrackedRow = row;
    // From here the list view knows this aide as the one following the drag.
    ListView::SetLayerTracking(this);
    if (ListView* view = GetListView())
        view->BeginRowDrag(row);
}

// Gives one passed row the drag's value and redraws it. A column that cannot be dragged along
// changes nothing and skips the redraw.
void LayerMgrAide::ApplyTracked(int32_t row) {
    lyd::LayersState& st = lyd::TheState();
    LayerMgr* manager = GetLayerMgr();
    if (!manager)
        return;
    switch (st.trackColumn) {
    case lyd::Column::kVisible: manager->SetLayerVisible(row, st.trackValue, false); break;
    case lyd::Column::kKeyline: manager->SetLayerKeyline(row, st.trackValue, false); break;
    // The rows passed while dragging are committed once, at the release.
    case lyd::Column::kLock: manager->SetLayerLocked(row, st.trackValue, false); break;
    default: return;
    }
    DrawRow(row, kRowDrawNormal);
}

void LayerMgrAide::TrackLayerRow(ListView* view, int32_t row) {
    lyd::LayersState& st = lyd::TheState();
    if (!st.tracking || !view)
        return;
    // Every row between the last one and this one is passed.
    const int32_t from = st.lastTrackedRow < 0 ? row : st.lastTrackedRow;
    // A fast mouse can skip rows, so the gap is filled in: from row 2 to row 5 the loop handles 3,
    // 4 and 5, and back from 5 to 3 it handles 4 and 3. When the row is unchanged it does not run,
    // as the first row was set before the drag.
    const int32_t step = row >= from ? 1 : -1;
    for (int32_t r = from + step; r != row + step; r += step)
        ApplyTracked(r);
    st.lastTrackedRow = row;
}

// Ends the drag and commits its transient changes. The record is cleared first, so the tracking is
// over by the time the document acts.
void LayerMgrAide::FinishLayerRowTracking(ListView* view) {
    (void)view;
    lyd::LayersState& st = lyd::TheState();
    const bool was = st.tracking;
    st.tracking = false;
    st.trackColumn = lyd::Column::kNone;
    st.lastTrackedRow = -1;
    ListView::SetLayerTracking(nullptr);
    // Without a drag there is nothing to commit, and the document is left alone.
    if (!was)
        return;
    if (LayerMgr* manager = GetLayerMgr())
        if (DocMan* doc = manager->GetDocument())
            doc->FlushLayerChanges();
    // The whole list is repainted, not just the rows passed.
    if (ListView* v = GetListView())
        plat::invalidate(v->GetWindow(), static_cast<const plat::Rect*>(nullptr), true);
}

void LayerMgrAide::CancelNameEdit() { CancelListNameEdit(*this, lyd::TheState(), nameEditor_); }

// Opens the edit box over the name: in a row 200 pixels wide it starts 50 pixels in and is 150
// wide.
void LayerMgrAide::StartNameEdit(int32_t row) {
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    if (!view || !manager)
        return;
    plat::Rect r;
    if (view->GetRowRect(row, &r) < 0)
        return;
    StartListNameEdit(*this, lyd::TheState(), nameEditor_, row, r.left + 50, r.top, r.right - r.left - 50, 13,
                      ItemNameText(manager->LayerAtRow(row)));
}

// Takes over the text of a name edit, if one is open, and renames the layer. The row to use is the
// one the edit reports, which need not be the row passed in.
void LayerMgrAide::ActivateRow(int32_t row) {
    std::string text;
    int32_t edited = row;
    if (!TakeListNameEdit(lyd::TheState(), nameEditor_, row, &text, &edited))
        return;
    if (LayerMgr* manager = GetLayerMgr())
        manager->RenameItem(edited, text);
    // Needed even if the name was refused, because DrawRow leaves a row alone while it is being
    // edited.
    DrawRow(edited, kRowDrawNormal);
}

// Decides by column and row flags what a mouse event on a row does. It answers true where the
// event has been dealt with here and false where it is left to the caller.
bool LayerMgrAide::RowEvent(int32_t row, int32_t event, int32_t x, int32_t y) {
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    DocMan* doc = manager ? manager->GetDocument() : nullptr;
    if (row < 0 || !view || !manager || !doc)
        return false;
    lyd::LayersState& st = lyd::TheState();
    Layer* layer = manager->LayerAtRow(row);
    ListElement* element = view->GetRow(row);
    if (!layer || !element)
        return false;
    const uint16_t flags = element->GetFlags();
    const bool normal = lyd::IsNormal(layer);
    plat::Rect r;
    view->GetRowRect(row, &r);
    const lyd::Column column = lyd::ColumnAt(x - r.left);
    try {
        switch (event) {
        case kListLeftDown: {
            // A click during a name edit only ends the edit; it does not act on the row as well.
            if (st.editing) {
                CancelNameEdit();
                return true;
            }
            if (layer->IsPagesLayer() || column == lyd::Column::kName || column == lyd::Column::kNone) {
                // A row can be dragged to a new place by its name, or anywhere on the pages
                // layer's bar, but not while several rows are chosen.
                if ((flags & kLayerRowDrag) && !view->HasMultipleSelection() &&
                    (layer->IsPagesLayer() || x - r.left > 49)) {
                    view->BeginRowDrag(row);
                    return true;
                }
                return false;
            }
            switch (column) {
            case lyd::Column::kVisible:
                // Left transient, because a drag may follow; the release commits this row together
                // with the others.
                manager->SetLayerVisible(row, !layer->IsVisible(), false);
                // The View menu has its own item for the guides, so its check mark has to follow
                // the row.
                if (layer->IsGuidesLayer())
                    lyd::CheckViewMenuItem(lyd::kShowGuidesMenuItem, layer->IsVisible());
                DrawRow(row, kRowDrawNormal);
                // The value is read back from the layer, so the drag spreads what the first row
                // really holds now.
                StartTracking(row, int32_t(lyd::Column::kVisible), layer->IsVisible());
                return true;
            case lyd::Column::kKeyline:
                manager->SetLayerKeyline(row, !layer->IsKeyline(), false);
                DrawRow(row, kRowDrawNormal);
                StartTracking(row, int32_t(lyd::Column::kKeyline), layer->IsKeyline());
                return true;
            case lyd::Column::kLock:
                // Unlike the two columns before, the first row's lock goes through the document at
                // once; only the rows passed later wait for the release.
                manager->SetLayerLocked(row, !layer->IsLocked(), true);
                if (layer->IsGuidesLayer())
                    lyd::CheckViewMenuItem(lyd::kLockGuidesMenuItem, layer->IsLocked());
                DrawRow(row, kRowDrawNormal);
                StartTracking(row, int32_t(lyd::Column::kLock), layer->IsLocked());
                return true;
            case lyd::Column::kSwatch:
                if (lyd::InsideRow(r, y))
                    DragRowOut(row);
                return true;
            default:
                return false;
            }
        }
        case kListDoubleClick:
            if (column == lyd::Column::kSwatch && lyd::InsideRow(r, y) && normal) {
                if (Color6* color = layer->GetEditColor())
                    ShowColorPanels(color, 1);
                return true;
            }
            // Renaming needs the row to be current already, to carry the rename flag and to be
            // unlocked.
            if (x - r.left > 49 && row == view->GetCurrentRow() && (flags & kLayerRowRename) && !layer->IsLocked()) {
                StartNameEdit(row);
                return true;
            }
            return true;
        case kListRightDown:
            if (st.editing)
                CancelNameEdit();
            return true;
        case kListRightUp:
            if (!st.editing && normal && st.contextMenu) {
                // Keeps the row under the pointer for the menu's move command, which RunCommand
                // carries out later.
                st.editedRow = row;
                if (plat::MenuId popup = plat::subMenu(st.contextMenu, 0)) {
                    // Comes before the menu opens, so that its items are greyed according to the
                    // present state.
                    UpdateMenus();
                    plat::trackPopup(popup, plat::TPM_LEFTALIGN | plat::TPM_RIGHTBUTTON, plat::cursorPos(),
                                     GetDialogWindow());
                }
            }
            return true;
        case kListCancel:
            if (st.editing)
                CancelNameEdit();
            return true;
        // With Control held, a click in the first three columns acts on every layer, and the
        // clicked layer's present state decides the direction.
        case kListControlDown:
            if (st.editing)
                CancelNameEdit();
            if (layer->IsPagesLayer())
                return false;
            switch (column) {
            case lyd::Column::kVisible:
                RunCommand(layer->IsVisible() ? kLayerHideAllCommand : kLayerShowAllCommand);
                break;
            case lyd::Column::kLock:
                doc->SetLayersLocked(nullptr, !layer->IsLocked());
                plat::invalidate(view->GetWindow(), static_cast<const plat::Rect*>(nullptr), true);
                plat::update(view->GetWindow());
                break;
            case lyd::Column::kKeyline:
                // The row -1 stands for every layer, where LayerAtRow would have clamped it.
                manager->SetLayerKeyline(-1, !layer->IsKeyline(), true);
                break;
            case lyd::Column::kSwatch:
                if (normal && lyd::InsideRow(r, y))
                    if (Color6* color = layer->GetEditColor())
                        ShowColorPanels(color, 1);
                break;
            default:
                break;
            }
            return true;
        case kListLeftUp:
            if (st.editing || x - r.left <= 50)
                return false;
            if (!layer->IsPagesLayer() && (flags & kLayerRowCurrent)) {
                Object* current = doc->GetValue("CurrentLayer");
                // Noted before the selection changes, so that a click on a locked layer can go
                // back to it. With no current layer it is -1, and SelectItem then does nothing.
                const int32_t previous = current ? manager->RowOfLayer(current) : -1;
                manager->SelectItem(row);
                MList* selection = doc->GetSelection();
                // Alt turns the click into "select what is on this layer" and rules out moving the
                // selection.
                if (plat::keyState(plat::VK_MENU) < 0) {
                    manager->SelectElementsOfSelectedLayers();
                } else if (!layer->IsLocked() && selection && selection->Count() > 0 &&
                           GetPrefBool("LayerClickMovesSelection")) {
                    // SelectItem has just made the clicked layer current, so this is where the
                    // elements go.
                    manager->MoveSelectionToLayer(ObjectCast<Layer>(doc->GetValue("CurrentLayer")));
                } else if (layer->IsLocked()) {
                    manager->SelectItem(previous);
                }
                UpdateMenus();
                return true;
            }
            if (layer->IsGuidesLayer()) {
                // A click on the guides layer's name turns the selected
                // paths into guides of the current page, one undo step.
                MList* selection = doc->GetSelection();
                if (selection && selection->Count() > 0) {
                    OPtr<AssocCmd> command(MakeGuidesFromElements(doc, CommandName(kUndoMakeGuides), selection));
                    DoCommandUnlessEmpty(doc, command.get());
                }
                return true;
            }
            return false;
        case kListShiftUp:
        case kListControlUp:
            if (!st.editing && x - r.left > 50 && plat::keyState(plat::VK_MENU) < 0)
                manager->SelectElementsOfSelectedLayers();
            return false;
        default:
            return false;
        }
    } catch (const ExceptionRec& e) {
        // The error is reported here and the event counts as used up.
        PostError(e.code(), e.context(), nullptr);
        return true;
    }
}

void LayerMgrAide::DropOnRow(int32_t row, int32_t x, int32_t y, Object* object) {
    (void)x;
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    if (!view || !manager || !object || row < 0 || row >= view->GetRowCount())
        return;
    plat::Rect r;
    // A drop close to the border between two rows is ignored, so it cannot colour the wrong layer.
    if (view->GetRowRect(row, &r) < 0 || !lyd::InsideRow(r, y))
        return;
    // Objects that are not colours and layers that take none are turned away there.
    manager->SetLayerColor(row, object);
    DrawRow(row, kRowDrawNormal);
}

// The removal goes through the panel's slots and not straight to the manager. A row without the
// remove flag stays, but the menus are brought up to date either way.
void LayerMgrAide::RemoveCurrentRow() {
    ListView* view = GetListView();
    ListElement* element = view ? view->GetRow(view->GetCurrentRow()) : nullptr;
    if (element && element->HasFlags(kLayerRowRemove))
        if (ListPanelSlots* slots = GetSlots())
            slots->RemoveCurrentItem();
    UpdateMenus();
}

// Starts dragging the layer's colour itself, not the layer; a layer without a colour starts
// nothing.
void LayerMgrAide::DragRowOut(int32_t row) {
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    Layer* layer = manager ? manager->LayerAtRow(row) : nullptr;
    if (!view || !lyd::IsNormal(layer))
        return;
    if (Color6* color = layer->GetEditColor())
        DragPanelItem(view->GetWindow(), lyd::LayerColorValue(layer), color);
}

// A negative row means the current layer's row. If that is not found either, the list ends up
// without a current row.
void LayerMgrAide::SelectRow(int32_t row) {
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    if (!view)
        return;
    if (row < 0 && manager)
        row = manager->RowOfLayer(manager->GetValue(lyd::Key("CurrentLayer")));
    // Cleared first, so that the row is set afresh even if it was current already.
    view->SetCurrentRow(-1, true);
    view->SetCurrentRow(row, true);
}

// Highlights the rows of the given layers. An empty or missing list falls back to the current
// layer's row.
void LayerMgrAide::ShowSelectedLayers(MList* layers) {
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    if (!view || !manager)
        return;
    if (!layers || layers->Count() == 0) {
        SelectRow(-1);
        return;
    }
    view->SetCurrentRow(-1, false);
    bool first = true;
    for (int32_t i = 0; i < layers->Count(); ++i) {
        const int32_t row = manager->RowOfLayer(layers->At(i));
        if (row < 0)
            continue;
        if (first && view->GetCurrentRow() < 0)
            view->SetCurrentRow(row, true);
        else if (!view->IsRowSelected(row))
            view->ToggleRowSelection(row);
        first = false;
    }
    EndUpdate(true);
    UpdateMenus();
}

bool LayerMgrAide::IsRowSelected(int32_t row) const {
    ListView* view = GetListView();
    return view && view->IsRowSelected(row);
}

void LayerMgrAide::ClearSelection() {
    if (ListView* view = GetListView())
        view->SetCurrentRow(-1, false);
}

void LayerMgrAide::ReselectCurrent(int32_t row) {
    ListView* view = GetListView();
    LayerMgr* manager = GetLayerMgr();
    if (!view)
        return;
    if (row < 0 && manager)
        row = manager->RowOfLayer(manager->GetValue(lyd::Key("CurrentLayer")));
    view->SetCurrentRow(-1, false);
    view->SetCurrentRow(row, false);
}

int32_t LayerMgrAide::AskRemoveWithContents() {
    return ListPanelAskThree(21001);
}

// Expects at least two layers, listed top down as RunCommand gathers them. For rows 1, 2 and 4,
// row 4 is the target and rows 1 and 2 are merged into it.
void LayerMgrAide::MergeInto(MList* layers) {
    LayerMgr* manager = GetLayerMgr();
    if (!manager || !layers || layers->Count() < 2)
        return;
    // The list runs from the top layer down: the last is the lowest.
    auto* target = ObjectCast<Layer>(layers->At(layers->Count() - 1));
    OPtr<MList> others(NewMList(classid::kLayer));
    for (int32_t i = 0; i < layers->Count() - 1; ++i)
        others->Append(layers->At(i));
    manager->MergeLayers(others.get(), target);
}

void LayerMgrAide::RunCommand(uint32_t command) {
    LayerMgr* manager = GetLayerMgr();
    ListView* view = GetListView();
    if (!manager)
        return;
    lyd::LayersState& st = lyd::TheState();
    // Commits an open name edit before a command changes the rows, as the remembered row number
    // could then mean another layer.
    auto endEdit = [this, &st] {
        if (st.editing)
            ActivateRow(st.editedRow);
    };
    switch (command) {
    case kLayersMenuButton:
        UpdateMenus();
        TrackPanelMenu(GetDialogWindow(), kLayersMenuButton, st.panelMenu, 0);
        return;
    case kLayerNewCommand:
    case kLayerDuplicateCommand:
        endEdit();
        BeginUpdate();
        if (command == kLayerNewCommand)
            manager->NewItem();
        else
            manager->DuplicateItem();
        EndUpdate(true);
        UpdateMenus();
        return;
    case kLayerRemoveCommand: {
        endEdit();
        BeginUpdate();
        if (view && view->GetSelectionCount() > 0) {
            // A copy, because RemoveItems takes entries out of the list it is given.
            OPtr<MList> selected(view->CopySelection());
            manager->RemoveItems(selected.get());
            if (selected && selected->Count() > 0) {
                // What is left in the list are layers that stayed. Their rows are looked up anew,
                // since removals have moved them.
                view->SetCurrentRow(-1, false);
                for (int32_t i = 0; i < selected->Count(); ++i) {
                    const int32_t row = manager->RowOfLayer(selected->At(i));
                    if (row >= 0 && !view->IsRowSelected(row))
                        view->ToggleRowSelection(row);
                }
            }
        }
        EndUpdate(true);
        UpdateMenus();
        return;
    }
    case kLayerShowAllCommand:
    case kLayerHideAllCommand:
        endEdit();
        BeginUpdate();
        if (command == kLayerShowAllCommand)
            manager->ShowAll();
        else
            manager->HideAll();
        EndUpdate(true);
        return;
    case kLayerMergeSelectedCommand:
    case kLayerMergeForegroundCommand: {
        MList* all = manager->GetLayerList();
        OPtr<MList> layers(NewMList(classid::kLayer));
        // Walks the rows downwards, which gives the top-down order MergeInto relies on.
        for (int32_t row = 0; all && row < all->Count(); ++row) {
            Layer* layer = manager->LayerAtRow(row);
            if (!lyd::IsNormal(layer))
                continue;
            if (command == kLayerMergeSelectedCommand ? IsRowSelected(row) : layer->IsForeground())
                layers->Append(layer);
        }
        BeginUpdate();
        MergeInto(layers.get());
        EndUpdate(true);
        UpdateMenus();
        return;
    }
    case kLayerContextMoveCommand:
        // Uses the row stored by the right click that opened the context menu. A locked layer
        // receives nothing.
        if (Layer* layer = manager->LayerAtRow(st.editedRow); layer && !layer->IsLocked())
            manager->MoveSelectionToLayer(layer);
        return;
    case kLayerMoveSelectionCommand:
        manager->MoveSelectionToLayer(nullptr);
        return;
    default:
        return;
    }
}

// Enables or greys the items of both menus from the document, the current row and the number of
// rows chosen. Without a document or list view the items keep their last state.
void LayerMgrAide::UpdateMenus() {
    lyd::LayersState& st = lyd::TheState();
    LayerMgr* manager = GetLayerMgr();
    ListView* view = GetListView();
    DocMan* doc = manager ? manager->GetDocument() : nullptr;
    plat::MenuId panel = st.panelMenu ? plat::subMenu(st.panelMenu, 0) : 0;
    plat::MenuId context = st.contextMenu ? plat::subMenu(st.contextMenu, 0) : 0;
    auto set = [](plat::MenuId menu, uint32_t item, bool on) {
        if (menu)
            plat::enableMenuItem(menu, item, plat::MF_BYCOMMAND | (on ? plat::MF_ENABLED : plat::MF_GRAYED));
    };
    if (!doc || !view)
        return;
    if (doc->IsKindOf(lyd::kSymbolDocManClass)) {
        for (uint32_t item : {205u, 206u, 207u, 211u, 212u, 214u})
            set(panel, item, false);
        set(context, 206, false);
        return;
    }
    ListElement* current = view->GetRow(view->GetCurrentRow());
    // Without a current row, the items that work on a row are greyed.
    if (!current) {
        for (uint32_t item : {206u, 207u, 211u})
            set(panel, item, false);
        set(context, 206, false);
        return;
    }
    const uint16_t f = current->GetFlags();
    const bool many = view->GetSelectionCount() > 1;
    // Counts the normal foreground layers; item 212 needs two of them, so one foreground layer
    // beside any number of background ones leaves it grey.
    int32_t foreground = 0;
    MList* all = manager->GetLayerList();
    for (int32_t i = 0; all && i < all->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(all->At(i)); lyd::IsNormal(layer) && layer->IsForeground())
            ++foreground;
    set(panel, 205, true);
    set(panel, 214, true);
    set(panel, 207, many || (f & kLayerRowRemove));
    set(panel, 206, !many && (f & kLayerRowCurrent));
    set(panel, 211, many);
    set(panel, 212, foreground >= 2);
    set(context, 206, many);
}

// The sheet's event handler. Errors are reported here and answered with 0, so none of these
// exceptions passes into the window code that called it.
intptr_t LayerMgrAide::SheetEvent(plat::Event& e) {
    lyd::LayersState& st = lyd::TheState();
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            if (!GetListView())
                InitSheetWindow(e.window);
            return 0;
        case plat::Ev::Size:
            // Skips the fitting while the shared record says the sheet is already being sized.
            if (!st.sizing)
                if (ListView* view = GetListView()) {
                    view->FitToDialog(0, true, true);
                    if (plat::WindowId button = plat::dlgItem(e.window, kLayersMenuButton))
                        CentreChildHorizontally(e.window, button);
                }
            return 0;
        case plat::Ev::Command: {
            const uint32_t id = e.code;
            // Buttons shared by the list sheets are tried first; only what they leave reaches
            // RunCommand.
            if (ForwardListSheetButton(*this, id))
                return 1;
            if (id == 512)
                return 0;
            if (id == kLayersMenuButton || (id >= 205 && id <= 214)) {
                RunCommand(id);
                return 1;
            }
            return 0;
        }
        default: {
            ListSheetMessages messages;
            messages.aideClass = classid::kLayerMgrAide;
            messages.helpTopic = lyd::kLayersHelpTopic;
            // Offers the menu only while the manager has a document.
            messages.withMenu = [this] { return GetLayerMgr() && GetLayerMgr()->GetDocument(); };
            intptr_t answer = 0;
            ListSheetCommonEvent(*this, st, nameEditor_, messages, e, &answer);
            return answer;
        }
        }
    } catch (const ExceptionRec& ex) {
        PostError(ex.code(), ex.context(), nullptr);
        return 0;
    }
}

}  // namespace iw
