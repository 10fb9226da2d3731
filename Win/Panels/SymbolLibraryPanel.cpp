#include "Win/Panels/SymbolLibraryPanel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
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
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(SymbolLibraryPanel);
IW_REGISTER_CLASS(SymbolLibraryPanelAide);

namespace symbol_library_panel_detail {

constexpr int32_t kInUseQuestionList = 25388;
constexpr uint32_t kInUseAlertFlags = 2097170;
constexpr int32_t kPreviewMaxHeight = 80;

bool PrefYes(const char* name) {
    MString* value = GetPrefValue(name);
    return !value || MStringIsYes(value);
}

// A symbol's own document works on its main document's library, which the
// panel keeps showing while the symbol is edited.
SymbolLibrary* DocumentLibrary(DocMan* document) {
    if (document && document->IsSubDocument())
        document = document->GetMainDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<SymbolLibrary>(block->GetSymbolLibrary()) : nullptr;
}

// A symbol in use: instances or brush uses; a folder holding one.
bool InUse(Object* item) {
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        return symbol->GetUseCount() > 0;
    if (auto* library = ObjectCast<SymbolLibrary>(item))
        for (int32_t i = 0; i < library->Count(); ++i)
            if (InUse(library->At(i)))
                return true;
    return false;
}

bool LinkedText(Element* element) {
    if (!element || !element->IsKindOf(classid::kTextFormatter))
        return false;
    return GetTagObject(element, 4977) || GetTagObject(element, 5025);
}

}  // namespace symbol_library_panel_detail

namespace slp = symbol_library_panel_detail;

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
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern("Selection"), 1, true);
}

void SymbolLibraryPanel::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    auto* aide = ObjectCast<SymbolLibraryPanelAide>(PeekAide());
    if (!aide)
        return;
    if (key == MNameIntern("DocMan")) {
        auto* document = ObjectCast<DocMan>(value);
        aide->Enable(document != nullptr);
        aide->SetLibrary(slp::DocumentLibrary(document));
    } else if (key == MNameIntern("Selection")) {
        FollowSelection(value);
    }
}

Object* SymbolLibraryPanel::CreateAide() {
    return MakePageAide<SymbolLibraryPanelAide>(this, classid::kSymbolLibraryPanelAide);
}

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
        if (auto* instance = ObjectCast<SymbolInstance>(element))
            if (Object* s = instance->GetSymbol(); s && std::find(symbols.begin(), symbols.end(), s) == symbols.end())
                symbols.push_back(s);
        convertible = convertible || (!element->IsLocked() && !slp::LinkedText(element));
    }
    if (!symbols.empty() && !(symbols.size() == 1 && aide->Tree().GetSelectedItem() == symbols.front()))
        aide->SelectSymbols(symbols);
    aide->EnableNewSymbol(convertible);
}

// ---- SymbolLibraryPanelAide

SymbolLibraryPanelAide::~SymbolLibraryPanelAide() {
    tree_.Detach();
    tree_.SetLibrary(nullptr);
    if (menu_)
        FreePanelMenu(menu_);
    menu_ = 0;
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
    if (!panel || !sheet)
        return this;
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kSymbolLibraryPanel);
    plat::WndProc groups = sheet->GetSheetWndProc();
    SymbolLibraryPanelAide* self = this;
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self))
            if (intptr_t own = self->SheetEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    if (plat::WindowId w = sheet->GetHandle(); w && GetDialogWindow() != w)
        InitSheet(w);
    return this;
}

void SymbolLibraryPanelAide::InitSheet(plat::WindowId w) {
    SetWindowObject(w, this);
    SetDialogWindow(w);
    tree_.Attach(plat::dlgItem(w, kSymbolLibTree));
    menu_ = LoadPanelMenu(w, kSymbolLibOptions, kSymbolLibraryMenu);
    showPreview_ = slp::PrefYes("SymbolLibPanelViewMode");
    showGraphics_ = slp::PrefYes("SymbolLibPanelShowGraphics");
    showMasterPages_ = slp::PrefYes("SymbolLibPanelShowMasterPages");
    if (plat::WindowId preview = plat::dlgItem(w, kSymbolLibPreview)) {
        plat::WndProc old = plat::proc(preview);
        SymbolLibraryPanelAide* self = this;
        plat::setProc(preview, [self, old](plat::Event& ev) -> intptr_t {
            if (!IsValidObject(self))
                return old ? old(ev) : plat::defaultProc(ev);
            switch (ev.kind) {
            case plat::Ev::Paint: self->PaintPreview(ev.window); return 0;
            case plat::Ev::EraseBkgnd: return 1;
            case plat::Ev::ButtonDblClk:
                if (self->showPreview_ && self->tree_.GetSelectionCount() > 0)
                    self->tree_.EditSelected();
                return 0;
            default: return old ? old(ev) : plat::defaultProc(ev);
            }
        });
    }
    if (auto* panel = ObjectCast<SymbolLibraryPanel>(GetManager())) {
        DocMan* document = DocManFromManager(panel);
        Enable(document != nullptr);
        SetLibrary(slp::DocumentLibrary(document));
    }
    Layout();
}

void SymbolLibraryPanelAide::Enable(bool flag) {
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        plat::enable(w, true);
        if (flag)
            plat::enable(plat::dlgItem(w, kSymbolLibNewSymbol), newSymbolEnabled_);
    }
}

void SymbolLibraryPanelAide::SetLibrary(SymbolLibrary* library) {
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
    newSymbolEnabled_ = flag;
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w))
        plat::enable(plat::dlgItem(w, kSymbolLibNewSymbol), flag);
}

void SymbolLibraryPanelAide::UpdateName() {
    plat::WindowId w = GetDialogWindow();
    if (!w || !plat::isWindow(w) || drawingPreview_)
        return;
    plat::setDlgItemText(w, kSymbolLibName, SymbolItemName(tree_.GetSelectedItem()));
    plat::invalidate(plat::dlgItem(w, kSymbolLibPreview), static_cast<const plat::Rect*>(nullptr), true);
    plat::invalidate(plat::dlgItem(w, kSymbolLibIcon), static_cast<const plat::Rect*>(nullptr), true);
}

plat::Bitmap SymbolLibraryPanelAide::PreviewPicture(int32_t width, int32_t height) {
    auto* symbol = ObjectCast<SymbolClass>(tree_.GetSelectedItem());
    Element* contents = symbol ? symbol->GetContents() : nullptr;
    FixedRect box{};
    if (!contents || width <= 0 || height <= 0 || !contents->GetBBox(3, &box))
        return {};
    // At least one point each way; the box fitted and centred.
    double bw = std::max(1.0, FixedToDouble(box.x1 - box.x0)), bh = std::max(1.0, FixedToDouble(box.y1 - box.y0));
    double scale = std::min(double(width) / bw, double(height) / bh);
    double cx = FixedToDouble(box.x0 + (box.x1 - box.x0) / 2), cy = FixedToDouble(box.y0 + (box.y1 - box.y0) / 2);
    FixedRect area{DoubleToFixed(cx - width / (2 * scale)), DoubleToFixed(cy - height / (2 * scale)),
                   DoubleToFixed(cx + width / (2 * scale)), DoubleToFixed(cy + height / (2 * scale))};
    drawingPreview_ = true;
    plat::Bitmap picture;
    try {
        picture = DrawElementsToBitmap(contents, area, DoubleToFixed(scale), width, height);
    } catch (...) {
        // Artwork that cannot be drawn leaves the preview empty.
        picture = plat::Bitmap();
    }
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
    plat::Rect in{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    plat::Bitmap picture = PreviewPicture(in.width(), in.height());
    if (!picture.empty())
        dc->stretchDib(in, picture, {0, 0, picture.width(), picture.height()}, plat::SRCCOPY);
}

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
    const int32_t treeBottom = std::max(treeTop, ch - 16);
    plat::move(plat::dlgItem(w, kSymbolLibTree), {3, treeTop, 3 + std::max(0, cw - 19), treeBottom});
    plat::move(plat::dlgItem(w, kSymbolLibNewSymbol), {3, treeBottom, 19, treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibNewFolder), {19, treeBottom, 35, treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibDelete), {45, treeBottom, 61, treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibHScroll), {71, treeBottom, 71 + std::max(0, cw - 87), treeBottom + 16});
    plat::move(plat::dlgItem(w, kSymbolLibSortMode), {cw - 16, treeTop, cw, treeTop + 16});
    plat::move(plat::dlgItem(w, kSymbolLibVScroll), {cw - 16, treeTop + 16, cw, treeBottom});
}

void SymbolLibraryPanelAide::PrepareMenu(plat::MenuId menu) {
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
    grey(kSymbolLibMenuEdit, !symbolSelected);
    grey(kSymbolLibMenuNewSymbol, !newSymbolEnabled_);
    // New master pages come with the master-page commands.
    grey(kSymbolLibMenuMasterPage, true);
    DocMan* document = GetCurrentDocMan();
    if (document && document->IsKindOf(classid::kSymbolDocMan)) {
        grey(kSymbolLibMenuDelete, true);
        grey(kSymbolLibMenuRename, true);
    }
    if (!tree_.GetLibrary())
        for (uint32_t id : {kSymbolLibMenuNewFolder, kSymbolLibMenuNewSymbol, kSymbolLibMenuImport, kSymbolLibMenuExport})
            grey(id, true);
}

void SymbolLibraryPanelAide::DeleteSelected() {
    DocMan* document = GetCurrentDocMan();
    std::vector<Object*> items = tree_.GetSelectedItems();
    if (!document || items.empty())
        return;
    OPtr<MList> list(tree_.GetSelectedList());
    bool inUse = false;
    for (Object* item : items)
        inUse = inUse || slp::InUse(item);
    bool release = true;
    if (inUse) {
        const int32_t answer =
            ShowAlertDialog(LoadLanguageListString(slp::kInUseQuestionList, 1), slp::kInUseAlertFlags, 0);
        if (answer == plat::IDCANCEL)
            return;
        release = answer == plat::IDYES;
    }
    DeleteSymbolItems(document, list.get(), release);
}

bool SymbolLibraryPanelAide::RunCommand(uint32_t id) {
    DocMan* document = GetCurrentDocMan();
    SymbolLibrary* shown = tree_.GetLibrary();
    plat::WindowId w = GetDialogWindow();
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
    case kSymbolLibMenuGraphics:
    case kSymbolLibMenuMasterPages: {
        const bool graphics = id == kSymbolLibMenuGraphics;
        flip(graphics ? showGraphics_ : showMasterPages_,
             graphics ? "SymbolLibPanelShowGraphics" : "SymbolLibPanelShowMasterPages");
        if (w)
            if (plat::WindowId c = plat::dlgItem(w, id))
                plat::show(c, (graphics ? showGraphics_ : showMasterPages_) ? plat::SW_SHOW : plat::SW_HIDE);
        tree_.SetLibrary(shown);
        UpdateName();
        return true;
    }
    default:
        return false;
    }
}

intptr_t SymbolLibraryPanelAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            if (GetDialogWindow() != e.window)
                InitSheet(e.window);
            return 0;
        case plat::Ev::Size:
            Layout();
            return 0;
        case plat::Ev::Command: {
            const uint32_t note = plat::hiWord(e.wparam);
            if (e.code == kSymbolLibTree) {
                if (note == kSymbolTreeSelectionNote)
                    UpdateName();
                return 1;
            }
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
            if (code == plat::NM_DBLCLK) {
                // A double click on a symbol opens it; on a folder the
                // control opens or closes it.
                std::vector<Object*> items = tree_.GetSelectedItems();
                bool symbols = false;
                for (Object* item : items)
                    symbols = symbols || ObjectCast<SymbolClass>(item) != nullptr;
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
        return 0;
    }
}

}  // namespace iw
