/*
 * Runs the symbol library panel: a tree of symbols and folders with a preview, a name line,
 * buttons and an options menu, all showing the library of the current document. The panel object
 * hears of document and selection changes and passes them to its aide, which owns the controls.
 * Window events reach the aide through procedures it wraps around the sheet, the buttons, the icon
 * and the preview, and commands end in tree calls or in document commands. The tree's selection is
 * the state that painting, dragging, menus and deletion all read. The sheet window has to be set
 * up by InitSheet before the other window work has an effect, as those methods look the window up
 * first.
 */
#include "Win/Panels/SymbolLibraryPanel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "symbols/Brush.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PanelMenus.h"
#include "Win/View/ViewCommands.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dnd.h"
#include "platform/resources.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(SymbolLibraryPanel);
IW_REGISTER_CLASS(SymbolLibraryPanelAide);

namespace symbol_library_panel_detail {

// The string list whose first item is the question DeleteSelected asks when a selected item is in
// use.
constexpr int32_t kInUseQuestionList = 25388;
constexpr int32_t kStyleBrushWarning = 29;
constexpr uint32_t kInUseAlertFlags = 2097170;
// In pixels. Layout takes 9/16 of the panel width up to this cap: a width of 142 gives 79, and
// from 143 on the height stays 80.
constexpr int32_t kPreviewMaxHeight = 80;

// A preference that was never stored counts as yes, so the view options read through here start
// switched on. The tool tip preference in InitSheet is tested separately, and there a missing
// value means off.
bool PrefYes(const char* name) {
    MString* value = GetPrefValue(name);
    return !value || MStringIsYes(value);
}

// A symbol's own document works on its main document's library, which the
// panel keeps showing while the symbol is edited.
SymbolLibrary* DocumentLibrary(DocMan* document) {
    // The step to the main document comes before the block is read, so both kinds of document end
    // at the same library pointer. SetLibrary relies on that to see that nothing changed. A null
    // document, or one without a block, gives null.
    if (document && document->IsSubDocument())
        document = document->GetMainDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<SymbolLibrary>(block->GetSymbolLibrary()) : nullptr;
}

// A symbol in use: instances or brush uses; a folder holding one.
bool InUse(Object* item) {
    // The first match ends the search at any depth, so a folder counts as used as soon as one
    // nested symbol has a use count above zero. An empty folder is not in use.
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        return symbol->GetUseCount() > 0;
    if (auto* library = ObjectCast<SymbolLibrary>(item))
        for (int32_t i = 0; i < library->Count(); ++i)
            if (InUse(library->At(i)))
                return true;
    return false;
}

// Folders themselves are not added, just the symbols below them, in tree order. A symbol picked
// together with its folder is added twice, which does no harm to the membership test this feeds.
void CollectSymbols(Object* item, std::vector<Object*>& out) {
    if (ObjectCast<SymbolClass>(item))
        out.push_back(item);
    else if (auto* library = ObjectCast<SymbolLibrary>(item))
        for (int32_t i = 0; i < library->Count(); ++i)
            CollectSymbols(library->At(i), out);
}

// Whether a symbol of the items (folders searched through) is a tip of a
// brush that one of the document's styles strokes with.
bool UsedByStyleBrush(DocMan* document, const std::vector<Object*>& items) {
    // Works in three passes: flatten the items to symbols, find the brushes with one of those
    // symbols as a tip, then look for a style whose stroke holds one of these brushes. A document
    // without brushes or styles answers false before any of that work.
    Block* block = document ? document->AccessBlock() : nullptr;
    auto* brushes = block ? ObjectCast<MList>(block->GetBrushList()) : nullptr;
    MList* styles = block ? block->GetStyleList() : nullptr;
    if (!brushes || !styles || styles->Count() == 0)
        return false;
    std::vector<Object*> symbols;
    for (Object* item : items)
        CollectSymbols(item, symbols);
    // Brushes that draw with at least one of the symbols. The inner loop stops at the first
    // matching tip, so a brush with three matching tips is still entered once.
    std::vector<Object*> used;
    for (int32_t i = 0; i < brushes->Count(); ++i)
        if (auto* brush = ObjectCast<Brush>(brushes->At(i)))
            for (int32_t t = 0; t < brush->TipCount(); ++t)
                if (BrushTip* tip = brush->TipAt(t);
                    tip && std::find(symbols.begin(), symbols.end(), tip->GetSymbol()) != symbols.end()) {
                    used.push_back(brush);
                    break;
                }
    if (used.empty())
        return false;
    // List entries that are not property lists, and styles whose stroke is not a brush stroke,
    // fail the casts and are passed over.
    for (int32_t i = 0; i < styles->Count(); ++i)
        if (auto* style = ObjectCast<PropLst>(styles->At(i)))
            if (auto* stroke = ObjectCast<BrushStroke>(style->Get(PropKey(Key::kStroke))))
                if (std::find(used.begin(), used.end(), stroke->GetBrush()) != used.end())
                    return true;
    return false;
}

// Elements for which this is true do not count as convertible in FollowSelection. It takes a text
// formatter carrying either of the two tags; other kinds of element give false whatever tags they
// have.
bool LinkedText(Element* element) {
    if (!element || !element->IsKindOf(classid::kTextFormatter))
        return false;
    return GetTagObject(element, 4977) || GetTagObject(element, 5025);
}

// The panel's icons (16 by 16) from the language module, loaded once.
struct PanelIcons {
    // Indexed by the same numbers as the image list. A zero entry means the icon could not be
    // loaded, and the paint methods test for it before drawing.
    plat::IconId icons[kSymbolLibIconCount] = {};
    plat::ImageListId list = 0;
};

PanelIcons& Icons() {
    static PanelIcons icons;
    // The image list doubles as the loaded mark. While the language module is not available it
    // stays 0, so a later call tries again instead of keeping an empty set for good.
    if (icons.list)
        return icons;
    const plat::Module* module = GetLanguageModule();
    if (!module)
        return icons;
    icons.list = plat::createImageList(16, 16);
    for (int32_t i = 0; i < kSymbolLibIconCount; ++i) {
        plat::Bitmap image = module->icon(plat::ResId(uint32_t(kSymbolLibIconBase + i)), 16);
        if (image.empty()) {
            // A blank picture takes the place of a missing icon. Without it the later images would
            // move down one index and the tree would show the wrong icon for its items.
            image = plat::Bitmap::create(16, 16, 32);
        } else {
            icons.icons[i] = plat::createIcon(image);
        }
        plat::addImage(icons.list, image);
    }
    return icons;
}

// Control ids of the buttons with tool tips and their items of list 25390.
constexpr std::pair<uint32_t, int32_t> kButtonTips[] = {
    {kSymbolLibNewFolder, 1}, {kSymbolLibDelete, 2}, {kSymbolLibNewSymbol, 3}, {kSymbolLibSortMode, 7}};
// The icon each owner-drawn button shows.
int32_t ButtonIcon(uint32_t id, bool sorted) {
    // Indexes into PanelIcons. The sort button has two pictures, 5 when sorted and 4 when not, and
    // PaintButton also tests for 5 to draw its frame. An unknown id gives -1, which PaintButton
    // treats as no icon.
    switch (id) {
    case kSymbolLibNewSymbol: return 2;
    case kSymbolLibNewFolder: return 6;
    case kSymbolLibDelete: return 3;
    case kSymbolLibSortMode: return sorted ? 5 : 4;
    default: return -1;
    }
}

}  // namespace symbol_library_panel_detail

namespace slp = symbol_library_panel_detail;

// Accepts a symbol, whose contents are drawn, or a plain element, which is drawn itself. The
// result is an empty bitmap when there is nothing to draw, the size is not positive or no bounding
// box can be had, so callers must test for empty.
plat::Bitmap SymbolPreviewPicture(Object* object, int32_t width, int32_t height) {
    Element* contents = nullptr;
    if (auto* symbol = ObjectCast<SymbolClass>(object))
        contents = symbol->GetContents();
    else
        contents = ObjectCast<Element>(object);
    FixedRect box{};
    if (!contents || width <= 0 || height <= 0 || !contents->GetBBox(3, &box))
        return {};
    // At least one point each way; the box fitted and centred.
    double bw = std::max(1.0, FixedToDouble(box.x1 - box.x0)), bh = std::max(1.0, FixedToDouble(box.y1 - box.y0));
    // The smaller ratio wins, so the whole box fits. A box of 100 by 50 points in 200 by 80 pixels
    // gives min(2, 1.6) = 1.6. The area below then spans 200/1.6 = 125 by 80/1.6 = 50 points
    // around the box centre, leaving even margins left and right.
    double scale = std::min(double(width) / bw, double(height) / bh);
    double cx = FixedToDouble(box.x0 + (box.x1 - box.x0) / 2), cy = FixedToDouble(box.y0 + (box.y1 - box.y0) / 2);
    FixedRect area{DoubleToFixed(cx - width / (2 * scale)), DoubleToFixed(cy - height / (2 * scale)),
                   DoubleToFixed(cx + width / (2 * scale)), DoubleToFixed(cy + height / (2 * scale))};
    try {
        return DrawElementsToBitmap(contents, area, DoubleToFixed(scale), width, height);
    } catch (...) {
        // Artwork that cannot be drawn leaves the preview empty.
        return {};
    }
}

// An empty picture leaves the target as it is, so the caller has to paint the background first, as
// PaintPreview does.
void DrawSymbolPreview(plat::DC& target, const plat::Rect& rect, Object* object) {
    plat::Bitmap picture = SymbolPreviewPicture(object, rect.width(), rect.height());
    if (!picture.empty())
        target.stretchDib(rect, picture, {0, 0, picture.width(), picture.height()}, plat::SRCCOPY);
}

// Gives null when construction or Init raises an ExceptionRec, so callers must check the result.
SymbolLibraryPanel* NewSymbolLibraryPanel() {
    try {
        auto* panel = new SymbolLibraryPanel();
        panel->Init(classid::kSymbolLibraryPanel);
        return panel;
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

// ---- SymbolLibraryPanel

void SymbolLibraryPanel::AttachDocument() {
    // The two names subscribed to here are the keys Notify compares with. A key added in one place
    // needs its counterpart in the other.
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern("Selection"), 1, true);
}

void SymbolLibraryPanel::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    auto* aide = ObjectCast<SymbolLibraryPanelAide>(PeekAide());
    // Changes can arrive while there is no aide. Nothing is lost for the document, since InitSheet
    // asks the manager for it and loads the library itself.
    if (!aide)
        return;
    if (key == MNameIntern("DocMan")) {
        auto* document = ObjectCast<DocMan>(value);
        // A null document is passed on too: the controls go grey and the tree is emptied through a
        // null library.
        aide->Enable(document != nullptr);
        aide->SetLibrary(slp::DocumentLibrary(document));
    } else if (key == MNameIntern("Selection")) {
        FollowSelection(value);
    }
}

Object* SymbolLibraryPanel::CreateAide() {
    return MakePageAide<SymbolLibraryPanelAide>(this, classid::kSymbolLibraryPanelAide);
}

// Turns the page selection into a tree selection and decides whether New Symbol is available. A
// null or empty list leaves the tree alone but still switches New Symbol off.
void SymbolLibraryPanel::FollowSelection(Object* elements) {
    auto* aide = ObjectCast<SymbolLibraryPanelAide>(PeekAide());
    auto* list = ObjectCast<List>(elements);
    if (!aide)
        return;
    std::vector<Object*> symbols;
    bool convertible = false;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* element = ObjectCast<Element>(list->At(i));
        if (!element)
            continue;
        // Each symbol is taken once, so five selected instances of the same symbol select one item
        // in the tree.
        if (auto* instance = ObjectCast<SymbolInstance>(element))
            if (Object* s = instance->GetSymbol(); s && std::find(symbols.begin(), symbols.end(), s) == symbols.end())
                symbols.push_back(s);
        // One element that is neither locked nor linked text is enough to make the selection
        // convertible; the others do not take that back.
        convertible = convertible || (!element->IsLocked() && !slp::LinkedText(element));
    }
    // A selection without instances keeps the user's choice in the tree. When the one symbol found
    // is already the selected item the call is skipped, which avoids selecting it and repainting
    // the name and preview again.
    if (!symbols.empty() && !(symbols.size() == 1 && aide->Tree().GetSelectedItem() == symbols.front()))
        aide->SelectSymbols(symbols);
    aide->EnableNewSymbol(convertible);
}

// ---- SymbolLibraryPanelAide

SymbolLibraryPanelAide::~SymbolLibraryPanelAide() {
    // Drops the dragged master page and the temporary instance first, so that neither outlives the
    // aide that set them.
    EndDrag();
    if (tips_ && plat::isWindow(tips_))
        plat::destroy(tips_);
    tips_ = 0;
    // The tree lets go of its window and library while the sheet still exists, because the sheet's
    // window and its children are destroyed further down.
    tree_.Detach();
    tree_.SetLibrary(nullptr);
    if (menu_)
        FreePanelMenu(menu_);
    menu_ = 0;
    // The sheet pointer is kept locally and cleared in the aide before teardown. The sheet then
    // leaves its tab panel before it goes away. One with a live window is taken down through that
    // window, and one without is deleted directly.
    KUISheet* sheet = GetSheet();
    SetSheet(nullptr);
    if (sheet && KUISheetIsLive(sheet)) {
        if (KUITabPanel* panel = sheet->GetKUITabPanel())
            panel->RemovePanelSheet(sheet);
        if (plat::WindowId w = sheet->GetHandle(); w && plat::isWindow(w))
            plat::destroy(w);
        else
            delete sheet;
    }
    SetDialogWindow(0);
}

VeltoAide* SymbolLibraryPanelAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    KUITabPanel* panel = LoadPanelSheet(kSymbolLibrarySheet, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    // Without a panel or sheet the aide is still returned, but with no window. Methods that look
    // up the dialog window then do nothing.
    if (!panel || !sheet)
        return this;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kSymbolLibraryPanel);
    plat::WndProc groups = sheet->GetSheetWndProc();
    SymbolLibraryPanelAide* self = this;
    // The aide sees each sheet event first, and a non-zero result ends it there. A zero passes the
    // event on to the procedure the sheet had before. The validity test is needed because the
    // window can still send events when the aide is gone.
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self))
            if (intptr_t own = self->SheetEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    // The window may exist already or may come later with InitDialog. SheetEvent makes the same
    // comparison, so whichever happens first does the setup and the other leaves it alone.
    if (plat::WindowId w = sheet->GetHandle(); w && GetDialogWindow() != w)
        InitSheet(w);
    return this;
}

// Binds the aide to its window. The dialog window is stored first because Enable, SetLibrary and
// Layout find their controls through it, and the preferences are read before Layout, which depends
// on showPreview_.
void SymbolLibraryPanelAide::InitSheet(plat::WindowId w) {
    SetWindowObject(w, this);
    SetDialogWindow(w);
    images_ = slp::Icons().list;
    tree_.Attach(plat::dlgItem(w, kSymbolLibTree), SymbolPanelClipFormat(), plat::dlgItem(w, kSymbolLibVScroll),
                 plat::dlgItem(w, kSymbolLibHScroll), images_);
    menu_ = LoadPanelMenu(w, kSymbolLibOptions, kSymbolLibraryMenu);
    if (MString* tips = GetPrefValue("ShowToolTips"); tips && MStringIsYes(tips)) {
        plat::CreateSpec tip;
        tip.cls = "tooltips_class32";
        tip.style = plat::WS_POPUP;
        tip.parent = w;
        tips_ = plat::create(tip);
        for (auto [id, item] : slp::kButtonTips) {
            const std::string text = LoadLanguageListString(kSymbolTipList, item);
            plat::ToolInfo tool;
            // The first flag says that the tool id is a window handle rather than a number, the
            // second lets the tool tip watch the button's mouse messages itself. A button missing
            // from the sheet has handle 0 and is not added.
            tool.flags = plat::TTF_IDISHWND | plat::TTF_SUBCLASS;
            tool.window = w;
            tool.id = uintptr_t(plat::dlgItem(w, id));
            tool.text = text.c_str();
            if (tips_ && tool.id)
                plat::send(tips_, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
        }
        tree_.SetTooltipsActive(true);
    } else {
        tree_.SetTooltipsActive(false);
    }
    SymbolLibraryPanelAide* me = this;
    for (uint32_t id : {kSymbolLibNewSymbol, kSymbolLibNewFolder, kSymbolLibDelete, kSymbolLibSortMode})
        if (plat::WindowId button = plat::dlgItem(w, id)) {
            plat::setText(button, "");
            plat::WndProc old = plat::proc(button);
            // Replaces just the painting; other events go to the button's former procedure, so
            // clicks still arrive as commands. The sort state is read at paint time, so
            // invalidating the button is enough to change its picture.
            plat::setProc(button, [me, old, id](plat::Event& ev) -> intptr_t {
                if (ev.kind == plat::Ev::Paint && IsValidObject(me)) {
                    me->PaintButton(ev.window, slp::ButtonIcon(id, me->tree_.IsSorted()));
                    return 0;
                }
                return old ? old(ev) : plat::defaultProc(ev);
            });
        }
    if (plat::WindowId icon = plat::dlgItem(w, kSymbolLibIcon)) {
        plat::WndProc old = plat::proc(icon);
        plat::setProc(icon, [me, old](plat::Event& ev) -> intptr_t {
            if (ev.kind == plat::Ev::Paint && IsValidObject(me)) {
                me->PaintIcon(ev.window);
                return 0;
            }
            return old ? old(ev) : plat::defaultProc(ev);
        });
    }
    showPreview_ = slp::PrefYes("SymbolLibPanelViewMode");
    showGraphics_ = slp::PrefYes("SymbolLibPanelShowGraphics");
    showMasterPages_ = slp::PrefYes("SymbolLibPanelShowMasterPages");
    if (plat::WindowId preview = plat::dlgItem(w, kSymbolLibPreview)) {
        plat::WndProc old = plat::proc(preview);
        SymbolLibraryPanelAide* self = this;
        plat::setProc(preview, [self, old](plat::Event& ev) -> intptr_t {
            if (!IsValidObject(self))
                return old ? old(ev) : plat::defaultProc(ev);
            return self->PreviewEvent(ev, old);
        });
    }
    // Loads the current document now, as its change notice may have come before this aide had a
    // window.
    if (auto* panel = ObjectCast<SymbolLibraryPanel>(GetManager())) {
        DocMan* document = DocManFromManager(panel);
        Enable(document != nullptr);
        SetLibrary(slp::DocumentLibrary(document));
    }
    Layout();
}

// Greys or restores the controls while the sheet window itself stays enabled. Enabling the whole
// tree would also switch on New Symbol, so that button is set again afterwards from the state
// FollowSelection last stored.
void SymbolLibraryPanelAide::Enable(bool flag) {
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        plat::enable(w, true);
        if (flag)
            plat::enable(plat::dlgItem(w, kSymbolLibNewSymbol), newSymbolEnabled_);
    }
}

void SymbolLibraryPanelAide::SetLibrary(SymbolLibrary* library) {
    // Setting the same library again would be wasted work, and document notices can name one that
    // is already shown. Null is let through each time, so clearing takes effect. Menu commands
    // that need a rebuild of the same library call the tree directly.
    if (library && library == tree_.GetLibrary())
        return;
    tree_.SetLibrary(library);
    UpdateName();
}

void SymbolLibraryPanelAide::SelectSymbols(const std::vector<Object*>& symbols) {
    tree_.SelectItems(symbols);
    UpdateName();
}

void SymbolLibraryPanelAide::EnableNewSymbol(bool flag) {
    // Stored even when there is no window yet. Enable, PrepareMenu and RunCommand read it later.
    newSymbolEnabled_ = flag;
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w))
        plat::enable(plat::dlgItem(w, kSymbolLibNewSymbol), flag);
}

void SymbolLibraryPanelAide::UpdateName() {
    plat::WindowId w = GetDialogWindow();
    // While a preview is being drawn the request is dropped. Otherwise drawing that led back here
    // would invalidate the control in the middle of its own painting.
    if (!w || !plat::isWindow(w) || drawingPreview_)
        return;
    plat::setDlgItemText(w, kSymbolLibName, SymbolItemName(tree_.GetSelectedItem()));
    plat::invalidate(plat::dlgItem(w, kSymbolLibPreview), static_cast<const plat::Rect*>(nullptr), true);
    plat::invalidate(plat::dlgItem(w, kSymbolLibIcon), static_cast<const plat::Rect*>(nullptr), true);
}

plat::Bitmap SymbolLibraryPanelAide::PreviewPicture(int32_t width, int32_t height) {
    // A selected folder fails the cast, so the picture comes back empty.
    auto* symbol = ObjectCast<SymbolClass>(tree_.GetSelectedItem());
    drawingPreview_ = true;
    plat::Bitmap picture = SymbolPreviewPicture(symbol, width, height);
    drawingPreview_ = false;
    return picture;
}

void SymbolLibraryPanelAide::PaintPreview(plat::WindowId w) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(w, area, erase);
    if (!dc)
        return;
    plat::Rect r = plat::clientRect(w);
    dc->fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    dc->frameRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW)));
    // Leaves three pixels on each side for the frame and a margin: a control of 100 by 60 gives
    // the picture 94 by 54.
    plat::Rect in{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    if (auto* symbol = ObjectCast<SymbolClass>(tree_.GetSelectedItem())) {
        drawingPreview_ = true;
        DrawSymbolPreview(*dc, in, symbol);
        drawingPreview_ = false;
    }
}

void SymbolLibraryPanelAide::PaintIcon(plat::WindowId w) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(w, area, erase);
    if (!dc)
        return;
    dc->fillRect(plat::clientRect(w), plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    Object* item = tree_.GetSelectedItem();
    // The master page test stands before the general symbol test, so an item that passes both gets
    // icon 7 and not 0. With -1 just the background is painted, which wipes the icon of an earlier
    // selection.
    const int32_t icon = ObjectCast<SymbolLibrary>(item)                         ? 1
                         : item && item->IsKindOf(classid::kMasterPageSymbolClass) ? 7
                         : ObjectCast<SymbolClass>(item)                          ? 0
                                                                                  : -1;
    if (icon >= 0 && slp::Icons().icons[icon])
        plat::drawIconMode(*dc, {0, 0}, slp::Icons().icons[icon], plat::IconMode::Normal);
}

void SymbolLibraryPanelAide::PaintButton(plat::WindowId w, int32_t icon) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(w, area, erase);
    if (!dc)
        return;
    const plat::Rect r = plat::clientRect(w);
    const bool pressed = (plat::send(w, plat::Ev::Control, plat::BM_GETSTATE, 0, 0) & plat::BST_PUSHED) != 0;
    dc->fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    // A sorted tree keeps the sort button framed even when it is not held down, so it reads as a
    // switch that is on.
    if (pressed || icon == 5)
        dc->frameRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW)));
    plat::IconId id = icon >= 0 ? slp::Icons().icons[icon] : 0;
    if (!id)
        return;
    const plat::IconMode mode = !plat::isEnabled(w) ? plat::IconMode::Disabled
                                : pressed           ? plat::IconMode::Selected
                                                    : plat::IconMode::Normal;
    // Centres the 16 pixel icon and moves it one pixel right and down while pressed. In a button
    // 20 wide it starts at x = 2, or at 3 when pressed.
    plat::drawIconMode(*dc, {(r.width() - 16) / 2 + (pressed ? 1 : 0), (r.height() - 16) / 2 + (pressed ? 1 : 0)}, id,
                       mode);
}

// A press arms a possible drag, and then movement, release, another button, Escape or a double
// click ends the wait. previewPressed_ and the mouse capture are set together and have to be
// dropped together, or the control would keep taking mouse events meant for others.
intptr_t SymbolLibraryPanelAide::PreviewEvent(plat::Event& ev, const plat::WndProc& old) {
    switch (ev.kind) {
    case plat::Ev::Paint: PaintPreview(ev.window); return 0;
    // Reports the background as done, because PaintPreview fills the whole control. Erasing first
    // would make it flicker.
    case plat::Ev::EraseBkgnd: return 1;
    case plat::Ev::ButtonDblClk:
        previewPressed_ = false;
        if (plat::capture() == ev.window)
            plat::releaseCapture();
        if (showPreview_ && tree_.GetSelectionCount() > 0)
            tree_.EditSelected();
        return 0;
    case plat::Ev::ButtonDown:
        if (previewPressed_) {
            // Another button ends the wait without a drag.
            previewPressed_ = false;
            plat::releaseCapture();
            return 0;
        }
        if (ev.code == plat::VK_LBUTTON && showPreview_) {
            previewPressed_ = true;
            // The signed 16 bit casts matter once the mouse is captured: left of or above the
            // control the coordinates are negative, and 0xFFFE has to read as -2, not 65534.
            pressAt_ = {int16_t(ev.lparam & 0xFFFF), int16_t((ev.lparam >> 16) & 0xFFFF)};
            plat::setCapture(ev.window);
        }
        return 0;
    case plat::Ev::MouseMove:
        if (previewPressed_) {
            const plat::Point p{int16_t(ev.lparam & 0xFFFF), int16_t((ev.lparam >> 16) & 0xFFFF)};
            // Small jitter during a click is no drag. From a press at x = 10, moving to 12 does
            // nothing and 13 starts the drag. The pressed state and the capture are cleared before
            // StartDrag, so that further moves cannot start a second one.
            if (std::abs(p.x - pressAt_.x) > 2 || std::abs(p.y - pressAt_.y) > 2) {
                previewPressed_ = false;
                plat::releaseCapture();
                StartDrag();
            }
        }
        return 0;
    case plat::Ev::ButtonUp:
        if (previewPressed_) {
            previewPressed_ = false;
            plat::releaseCapture();
        }
        return 0;
    case plat::Ev::KeyDown:
        if (previewPressed_ && ev.wparam == plat::VK_ESCAPE) {
            previewPressed_ = false;
            plat::releaseCapture();
            return 0;
        }
        break;
    default: break;
    }
    return old ? old(ev) : plat::defaultProc(ev);
}

void SymbolLibraryPanelAide::PrepareDrag(Object* item) {
    // The old instance goes first, so a folder, which gets none, does not inherit the symbol of
    // the drag before it.
    dragInstance_.reset();
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        dragInstance_ = NewSymbolInstance(symbol);
}

void SymbolLibraryPanelAide::EndDrag() {
    SetDraggedMasterPage(nullptr);
    dragInstance_.reset();
}

// Called back by the drag when a target asks for data in one of the offered formats; false means
// there is none to give. Symbols are rendered from the temporary instance made by PrepareDrag, so
// the document's own elements are not touched.
bool SymbolLibraryPanelAide::RenderDrag(uint32_t format, std::vector<uint8_t>& out) {
    if (format == SymbolPanelClipFormat()) {
        // The items themselves stay with the panel; the format only marks
        // the drag as one of ours.
        out.assign({'S', 'Y', 'M', 'B'});
        return true;
    }
    if (!dragInstance_)
        return false;
    Object* symbol = dragInstance_->GetSymbol();
    // A master page travels by pointer instead of as data: it is noted as the dragged master page
    // and the request is answered with false. EndDrag clears the note once the drag is over.
    if (symbol && symbol->IsKindOf(classid::kMasterPageSymbolClass)) {
        SetDraggedMasterPage(symbol);
        return false;
    }
    const SymbolDragHooks& hooks = GetSymbolDragHooks();
    DocMan* document = GetCurrentDocMan();
    if (document && document->IsSubDocument())
        document = document->GetMainDocMan();
    if (!hooks.renderElements || !document)
        return false;
    // The renderer takes a list of elements, so the single instance is wrapped in one that lasts
    // for this call.
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(dragInstance_.get());
    return hooks.renderElements(document, list.get(), format, out);
}

uint32_t SymbolLibraryPanelAide::StartDrag() {
    Object* item = tree_.GetSelectedItem();
    // With several items selected there may be no single selected one, and the first of them is
    // then dragged.
    if (!item) {
        std::vector<Object*> items = tree_.GetSelectedItems();
        item = items.empty() ? nullptr : items.front();
    }
    plat::WindowId w = GetDialogWindow();
    if (!item || !w)
        return 0;
    // Has to come before the formats are gathered, since an element format is offered just when a
    // symbol instance exists. A folder is dragged with the panel's own format alone.
    PrepareDrag(item);
    plat::DragSpec spec;
    spec.formats.push_back(SymbolPanelClipFormat());
    const SymbolDragHooks& hooks = GetSymbolDragHooks();
    if (dragInstance_ && hooks.elementFormats) {
        std::vector<uint32_t> formats = hooks.elementFormats();
        if (!formats.empty())
            spec.formats.push_back(formats.front());
    }
    spec.allowed = 1 | 2 | 4;
    SymbolLibraryPanelAide* self = this;
    spec.render = [self](uint32_t format, std::vector<uint8_t>& out) {
        return IsValidObject(self) && self->RenderDrag(format, out);
    };
    // The drag runs its own event handling until the drop, and EndDrag still works on this object
    // afterwards, so the aide is held for that time. An exception counts as no effect and still
    // reaches EndDrag.
    OPtr<SymbolLibraryPanelAide> keep(this);
    uint32_t effect = 0;
    try {
        effect = plat::doDragDrop(w, spec);
    } catch (const ExceptionRec&) {
        effect = 0;
    }
    EndDrag();
    return effect;
}

// The scroll bars are separate controls beside the tree, so their messages have to be carried over
// to it. The bar's handle comes in lparam and tells vertical from horizontal.
void SymbolLibraryPanelAide::Scroll(plat::Event& e) {
    plat::WindowId bar = plat::WindowId(e.lparam);
    plat::WindowId tree = tree_.Window();
    plat::WindowId w = GetDialogWindow();
    if (!bar || !tree || !w)
        return;
    const bool vertical = bar == plat::dlgItem(w, kSymbolLibVScroll);
    const uint32_t action = plat::loWord(e.wparam);
    plat::ScrollInfo si;
    si.mask = plat::SIF_ALL;
    plat::scrollInfo(bar, plat::SB_CTL, si);
    if (action == plat::SB_THUMBTRACK || action == plat::SB_THUMBPOSITION) {
        // While the thumb is being dragged the position is taken from the scroll info, which is
        // not limited to the 16 bits of the message. The final position comes from the message's
        // high word.
        const int32_t pos = action == plat::SB_THUMBTRACK ? si.trackPos : int16_t(plat::hiWord(e.wparam));
        // With the mask cut down to the position, the range and page size of the bar stay as they
        // are.
        si.mask = plat::SIF_POS;
        si.pos = pos;
        plat::setScroll(bar, plat::SB_CTL, si, true);
        if (vertical)
            tree_.ScrollTo(pos);
        else
            tree_.HScrollTo(pos);
        return;
    }
    if (vertical) {
        // The tree does vertical steps itself. The zero lparam marks the message as coming from no
        // separate scroll bar.
        plat::send(tree, plat::Ev::VScroll, 0, e.wparam & 0xFFFF, 0);
    } else {
        // Horizontal steps are worked out here from the tree's present offset: 8 pixels a line and
        // the visible width a page. From offset 40, one line right asks for 48.
        const auto now = int32_t(plat::send(tree, plat::Ev::Control, plat::TVM_GETHOFFSET, 0, 0));
        const int32_t page = plat::clientRect(tree).width();
        int32_t x = now;
        switch (action) {
        case plat::SB_LINELEFT: x -= 8; break;
        case plat::SB_LINERIGHT: x += 8; break;
        case plat::SB_PAGELEFT: x -= page; break;
        case plat::SB_PAGERIGHT: x += page; break;
        case plat::SB_LEFT: x = 0; break;
        case plat::SB_RIGHT: x = si.max; break;
        default: break;
        }
        tree_.HScrollTo(x);
    }
    // Line and page steps change the tree without moving the separate bars, so these are brought
    // up to date here. The thumb branch has already set its bar and returns earlier.
    tree_.UpdateScrollBars();
}

// Stacks the options button, the preview with its icon and name, the tree and the bottom row. For
// a client area of 200 by 300 with an options button 16 high, y0 is 21, the preview is 80 high,
// its text line is at 104 and the tree runs from 123 to 284. With the preview hidden the tree
// starts at 21.
void SymbolLibraryPanelAide::Layout() {
    plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w))
        return;
    const plat::Rect client = plat::clientRect(w);
    const int32_t cw = client.width(), ch = client.height();
    plat::WindowId options = plat::dlgItem(w, kSymbolLibOptions);
    int32_t y0 = 3;
    if (options) {
        plat::Rect o = plat::windowRect(options);
        const int32_t ow = o.width(), oh = o.height();
        plat::move(options, {(cw - ow) / 2, 2, (cw - ow) / 2 + ow, 2 + oh});
        y0 = 2 + oh + 3;
    }
    int32_t treeTop = y0;
    for (uint32_t id : {kSymbolLibPreview, kSymbolLibIcon, kSymbolLibName})
        plat::show(plat::dlgItem(w, id), showPreview_ ? plat::SW_SHOW : plat::SW_HIDE);
    if (showPreview_) {
        const int32_t ph = std::min(cw * 9 / 16, slp::kPreviewMaxHeight);
        plat::move(plat::dlgItem(w, kSymbolLibPreview), {0, y0, cw, y0 + ph});
        const int32_t line = y0 + ph + 3;
        plat::move(plat::dlgItem(w, kSymbolLibIcon), {3, line, 19, line + 16});
        plat::move(plat::dlgItem(w, kSymbolLibName), {22, line, 22 + std::max(0, cw - 19), line + 16});
        treeTop = line + 19;
    }
    // Keeps 16 pixels for the bottom row. In a very low panel the tree shrinks to no height
    // instead of ending above its own top.
    const int32_t treeBottom = std::max(treeTop, ch - 16);
    // The right edge falls at cw - 16, where the vertical bar begins: with cw = 200 that is 3 +
    // 181 = 184. A width below 19 gives the tree no width at all.
    plat::move(plat::dlgItem(w, kSymbolLibTree), {3, treeTop, 3 + std::max(0, cw - 19), treeBottom});
    plat::move(plat::dlgItem(w, kSymbolLibNewSymbol), {3, treeBottom, 19, treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibNewFolder), {19, treeBottom, 35, treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibDelete), {45, treeBottom, 61, treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibHScroll), {71, treeBottom, 71 + std::max(0, cw - 87), treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibSortMode), {cw - 16, treeTop, cw, treeTop + 16});
    plat::move(plat::dlgItem(w, kSymbolLibVScroll), {cw - 16, treeTop + 16, cw, treeBottom});
}

void SymbolLibraryPanelAide::PrepareMenu(plat::MenuId menu) {
    // The items sit in the first submenu, so ticks and greying are applied there. They are worked
    // out again each time the menu is about to open.
    plat::MenuId sub = menu ? plat::subMenu(menu, 0) : 0;
    if (!sub)
        return;
    const int32_t count = tree_.GetSelectionCount();
    bool symbolSelected = false;
    for (Object* item : tree_.GetSelectedItems())
        symbolSelected = symbolSelected || ObjectCast<SymbolClass>(item) != nullptr;
    auto check = [&](uint32_t id, bool on) { plat::checkMenuItem(sub, id, on ? plat::MF_CHECKED : plat::MF_UNCHECKED); };
    auto grey = [&](uint32_t id, bool off) { plat::enableMenuItem(sub, id, off ? plat::MF_GRAYED : plat::MF_ENABLED); };
    check(kSymbolLibMenuPreview, showPreview_);
    check(kSymbolLibMenuGraphics, showGraphics_);
    check(kSymbolLibMenuMasterPages, showMasterPages_);
    grey(kSymbolLibMenuDelete, count == 0);
    grey(kSymbolLibMenuDuplicate, count != 1);
    grey(kSymbolLibMenuRename, count != 1);
    // One symbol among the selected items is enough for Edit, while Rename and Duplicate need
    // exactly one item of either kind.
    grey(kSymbolLibMenuEdit, !symbolSelected);
    grey(kSymbolLibMenuNewSymbol, !newSymbolEnabled_);
    DocMan* document = GetCurrentDocMan();
    // Comes after the tests on the selection count, because the last setting wins: with a symbol's
    // own document current, Delete and Rename stay grey even when an item is selected.
    if (document && document->IsKindOf(classid::kSymbolDocMan)) {
        grey(kSymbolLibMenuDelete, true);
        grey(kSymbolLibMenuRename, true);
    }
    if (!tree_.GetLibrary())
        for (uint32_t id : {kSymbolLibMenuNewFolder, kSymbolLibMenuNewSymbol, kSymbolLibMenuImport, kSymbolLibMenuExport})
            grey(id, true);
}

// The checks cover the whole selection before anything is deleted, so one symbol that a style
// needs keeps the others in place as well. Brushes and styles are looked up in the main document,
// while the command gets the current one.
void SymbolLibraryPanelAide::DeleteSelected() {
    DocMan* document = GetCurrentDocMan();
    std::vector<Object*> items = tree_.GetSelectedItems();
    if (!document || items.empty())
        return;
    // A style's stroke needs the brush these symbols make: nothing goes.
    if (slp::UsedByStyleBrush(document->IsSubDocument() ? document->GetMainDocMan() : document, items)) {
        ShowWarning(slp::kStyleBrushWarning, 0);
        return;
    }
    OPtr<MList> list(tree_.GetSelectedList());
    bool inUse = false;
    for (Object* item : items)
        inUse = inUse || slp::InUse(item);
    bool release = true;
    // Asked once for all the items together. Cancel deletes nothing; Yes and No both delete and
    // differ in the release flag handed to the command. When nothing is in use there is no
    // question and the flag stays true.
    if (inUse) {
        const int32_t answer =
            ShowAlertDialog(LoadLanguageListString(slp::kInUseQuestionList, 1), slp::kInUseAlertFlags, 0);
        if (answer == plat::IDCANCEL)
            return;
        release = answer == plat::IDYES;
    }
    DeleteSymbolItems(document, list.get(), release);
}

// Buttons and menu items with the same task share a case. A known id gives true even when its
// conditions fail and nothing happens; false is kept for unknown ids, which SheetEvent then lets
// the sheet's earlier procedure handle.
bool SymbolLibraryPanelAide::RunCommand(uint32_t id) {
    DocMan* document = GetCurrentDocMan();
    SymbolLibrary* shown = tree_.GetLibrary();
    plat::WindowId w = GetDialogWindow();
    // Changes the flag and stores it at once, under the same key InitSheet reads, so the choice is
    // there when the panel is next set up.
    auto flip = [&](bool& flag, const char* key) {
        flag = !flag;
        SetPrefByName(key, flag ? "Yes" : "No");
    };
    switch (id) {
    case kSymbolLibOptions:
        if (menu_) {
            PrepareMenu(menu_);
            TrackPanelMenu(w, kSymbolLibOptions, menu_, 0);
        }
        return true;
    case kSymbolLibNewSymbol:
    case kSymbolLibMenuNewSymbol:
        // The flag is tested here too, not just when the menu item is greyed, so the command has
        // no effect without a convertible selection.
        if (document && newSymbolEnabled_)
            NewSymbolFromSelection(document, false, tree_.GetSelectedLibrary());
        return true;
    case kSymbolLibNewFolder:
    case kSymbolLibMenuNewFolder:
        if (document && shown)
            NewSymbolLibraryCmd(document, shown, tree_.GetSelectedLibrary());
        return true;
    case kSymbolLibDelete:
    case kSymbolLibMenuDelete:
        DeleteSelected();
        return true;
    case kSymbolLibSortMode:
        tree_.SetSorted(!tree_.IsSorted());
        if (w)
            plat::invalidate(plat::dlgItem(w, kSymbolLibSortMode), static_cast<const plat::Rect*>(nullptr), true);
        return true;
    case kSymbolLibMenuRename:
        if (tree_.GetSelectionCount() == 1)
            tree_.BeginRename(false);
        return true;
    case kSymbolLibMenuDuplicate:
        if (document && shown && tree_.GetSelectionCount() == 1) {
            OPtr<MList> list(tree_.GetSelectedList());
            DuplicateSymbolItems(document, shown, nullptr, list.get());
        }
        return true;
    case kSymbolLibMenuPreview:
        flip(showPreview_, "SymbolLibPanelViewMode");
        // The controls are shown, hidden and moved by Layout according to the flag, so it has to
        // run after the flip.
        Layout();
        return true;
    case kSymbolLibMenuImport:
        if (document && GetDocumentDialogHooks().importSymbols)
            GetDocumentDialogHooks().importSymbols(document, w);
        return true;
    case kSymbolLibMenuExport:
        if (document && GetDocumentDialogHooks().exportSymbols)
            GetDocumentDialogHooks().exportSymbols(document, w);
        return true;
    case kSymbolLibMenuEdit:
        tree_.EditSelected();
        return true;
    case kSymbolLibMenuMasterPage:
        if (document && shown)
            NewMasterPageFromCurrentPage(document, tree_.GetSelectedLibrary());
        return true;
    case kSymbolLibMenuGraphics:
    case kSymbolLibMenuMasterPages: {
        const bool graphics = id == kSymbolLibMenuGraphics;
        flip(graphics ? showGraphics_ : showMasterPages_,
             graphics ? "SymbolLibPanelShowGraphics" : "SymbolLibPanelShowMasterPages");
        if (w)
            if (plat::WindowId c = plat::dlgItem(w, id))
                plat::show(c, (graphics ? showGraphics_ : showMasterPages_) ? plat::SW_SHOW : plat::SW_HIDE);
        // Goes straight to the tree to have it take the library again under the new option. The
        // aide's own SetLibrary would return at once, because the library is the same.
        tree_.SetLibrary(shown);
        UpdateName();
        return true;
    }
    default:
        return false;
    }
}

// A non-zero result means the event is dealt with; zero sends it on to the procedure InitAide
// saved. Both notes about a changed selection, by command and by notification, lead to UpdateName.
intptr_t SymbolLibraryPanelAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            if (GetDialogWindow() != e.window)
                InitSheet(e.window);
            return 0;
        case plat::Ev::Size:
            Layout();
            // Follows Layout because the range of the bars depends on the size the tree has just
            // been given.
            tree_.UpdateScrollBars();
            return 0;
        case plat::Ev::VScroll:
        case plat::Ev::HScroll:
            // A scroll message without a control handle does not come from one of the panel's
            // bars, so it is left to the earlier procedure.
            if (e.lparam) {
                Scroll(e);
                return 1;
            }
            return 0;
        case plat::Ev::Command: {
            const uint32_t note = plat::hiWord(e.wparam);
            if (e.code == kSymbolLibTree) {
                if (note == kSymbolTreeSelectionNote)
                    UpdateName();
                return 1;
            }
            // Notes from the preview parts are not commands and stop here, before RunCommand sees
            // their ids.
            if (e.code == kSymbolLibPreview || e.code == kSymbolLibIcon || e.code == kSymbolLibName)
                return 0;
            return RunCommand(e.code) ? 1 : 0;
        }
        case plat::Ev::Notify: {
            const auto* hdr = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
            if (!hdr || e.code != kSymbolLibTree)
                return 0;
            const auto code = int32_t(hdr->code);
            if (code == plat::TVN_SELCHANGED) {
                UpdateName();
                return 1;
            }
            if (code == plat::TVN_BEGINDRAG) {
                StartDrag();
                return 1;
            }
            if (code == plat::NM_DBLCLK) {
                // A double click on a symbol opens it; on a folder the
                // control opens or closes it.
                std::vector<Object*> items = tree_.GetSelectedItems();
                bool symbols = false;
                for (Object* item : items)
                    symbols = symbols || ObjectCast<SymbolClass>(item) != nullptr;
                // Zero leaves the double click unhandled, which the tree control needs in order to
                // open or close the folder. A mixed selection with at least one symbol goes to
                // EditSelected.
                if (!symbols)
                    return 0;
                tree_.EditSelected();
                return 1;
            }
            return tree_.OnNotify(uint32_t(hdr->code), e.lparam) ? 1 : 0;
        }
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        // An ExceptionRec raised by a command or by the tree ends here instead of passing through
        // the window procedure. The event then counts as unhandled.
        return 0;
    }
}

}  // namespace iw
