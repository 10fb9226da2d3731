#include "Win/View/ViewCommands.h"
#include "Win/View/TextCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "Core/Command/BrushCmd.h"
#include "Core/Db/SymbolLibrary.h"
#include "symbols/SymbolFiles.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/Element.h"
#include "Core/Object/ClassIds.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PathOps.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Command/ViewCmd.h"
#include "Win/Framework/Alerts.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Db/CustomViews.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawInfo.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Core/Props/Prefs.h"
#include "Win/View/IWWindow.h"
#include "Win/View/RunaroundDialog.h"
#include "Win/View/ScrollView.h"
#include "Core/Db/DocPrinter.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "Core/Db/DocPrintJob.h"
#include "Win/View/ToolSource.h"
#include "Win/View/ViewDialogs.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/print.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/DialogAide.h"
#include "Core/Command/SymbolLibraryCmds.h"
#include "symbols/SymbolEditDocs.h"
#include "Core/Command/MasterPageBuilders.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Win/View/MasterPageChooser.h"

namespace iw {

namespace viewcommands_detail {

void SaveAsDocument(DocMan* doc) {
    if (const auto saveAs = GetViewFileCommandHooks().saveAs)
        saveAs(doc);
}

void RevertDocument(DocMan* doc) {
    if (const auto revert = GetViewFileCommandHooks().revert)
        revert(doc);
}

void ExportDocument(DocMan* doc, int32_t mode, bool again) {
    if (const auto exportDocument = GetViewFileCommandHooks().exportDocument)
        exportDocument(doc, mode, again);
}

// Whether the document has a printer: its stored printer, else the
// desktop's default queue.
bool DocumentHasPrinter(DocMan* doc) {
    if (!doc)
        return false;
    Object* found = nullptr;
    if (GetDocumentPrinter(doc, &found) != kFontResultOk || !found)
        return false;
    ReleaseObj(found);
    return true;
}

// The document printer's options dialog; on OK the chosen option set is the
// printer's device mode (CIwPrinter::EditDocumentProperties).
void EditDocumentPrinterOptions(DocMan* doc) {
    Object* found = nullptr;
    if (!doc || GetDocumentPrinter(doc, &found) != kFontResultOk || !found)
        return;
    OPtr<CIwPrinter> printer(static_cast<CIwPrinter*>(found));
    ReleaseObj(found);
    printer->EditDocumentProperties();
}

constexpr int32_t kFirstViewCommand = 259;
constexpr int32_t kLastViewCommand = 830;
// The custom-view name prefix and the command names of the custom-view
// commands.
constexpr int32_t kCustomViewPrefixList = 25112;
constexpr int32_t kNewCustomViewName = 93;

// Every id of the view's command table.
constexpr std::pair<int32_t, int32_t> kViewCommandRanges[] = {
    {259, 261}, {263, 265}, {268, 268}, {270, 273}, {275, 287}, {289, 291}, {295, 297}, {299, 301},
    {304, 306}, {309, 311}, {314, 321}, {324, 330}, {336, 337}, {339, 340}, {342, 344}, {388, 393},
    {412, 426}, {428, 429}, {432, 445}, {454, 465}, {468, 470}, {493, 493}, {495, 505}, {508, 510},
    {519, 519}, {521, 522}, {532, 533}, {535, 535}, {537, 537}, {544, 546}, {548, 553}, {556, 557},
    {567, 567}, {569, 577}, {585, 585}, {590, 593}, {604, 609}, {621, 641}, {658, 658}, {660, 661},
    {664, 667}, {668, 676}, {678, 678}, {680, 683}, {693, 699}, {701, 709}, {710, 728}, {730, 739},
    {746, 755}, {762, 775}, {782, 784}, {788, 791}, {794, 805}, {817, 818}, {820, 820}, {823, 824},
    {829, 830},  // the symbol files
};

struct WebToggleState : RuntimeState {
    int16_t saved = kDrawPreview;
};
WebToggleState& TheWebToggleState() {
    return Runtime::Get().State<WebToggleState>();
}

struct ResolverState : RuntimeState {
    AideViewResolver resolver = nullptr;
};
ResolverState& TheResolverState() {
    return Runtime::Get().State<ResolverState>();
}

struct DocumentDialogState : RuntimeState {
    DocumentDialogHooks hooks;
};

Object* AppValue(std::string_view key) {
    BlackBoard* board = GetAppBoard();
    return board ? board->Lookup(MNameIntern(key)) : nullptr;
}

void SetAppValue(std::string_view key, Object* value) {
    if (VeltoApp* app = PeekAppObject())
        app->SetValue(MNameIntern(key), value);
    else if (BlackBoard* board = GetAppBoard())
        board->Set(MNameIntern(key), value);
}

// The menu item of an id: found by its path, with its menu and position.
bool FindItem(int32_t id, MenuPathHit* hit) {
    IWMenu* bar = GetCurrentMenuBar();
    return bar && FindMenuItemByPath(bar->GetHMENU(), MenuItemPath(id), id, *hit) && hit->position >= 0;
}

bool ItemChecked(int32_t id) {
    MenuPathHit hit;
    if (!FindItem(id, &hit))
        return false;
    const uint32_t state = plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION);
    return state != 0xFFFFFFFFu && (state & plat::MF_CHECKED) != 0;
}

void SetItemChecked(int32_t id, bool on) {
    if (IWMenu* bar = GetCurrentMenuBar())
        bar->CheckItem(MenuItemPath(id), on ? 1 : 0, id);
}

// Inverts the check of an item; the new state.
bool ToggleItem(int32_t id) {
    const bool on = !ItemChecked(id);
    SetItemChecked(id, on);
    return on;
}

// The position of the item with that id in the submenu, searched from the
// last item back; -1 when absent.
int32_t PositionInSubmenu(plat::MenuId submenu, int32_t id) {
    for (int32_t pos = plat::menuItemCount(submenu) - 1; pos >= 0; --pos)
        if (int32_t(plat::menuItemId(submenu, pos)) == id)
            return pos;
    return -1;
}

plat::MenuId SubmenuOfItem(int32_t pathId) {
    MenuPathHit hit;
    return FindItem(pathId, &hit) ? hit.menu : 0;
}

plat::MenuId SubmenuNamed(int32_t pathId) {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar)
        return 0;
    const plat::MenuId menu = FindSubMenuByPath(bar->GetHMENU(), MenuItemPath(pathId), 0);
    return menu == bar->GetHMENU() ? 0 : menu;
}

bool RectEmpty(const FixedRect& r) {
    return !(r.x0 < r.x1 && r.y0 < r.y1);
}

// The path operation of each Combine menu id.
constexpr std::array<std::pair<int32_t, int16_t>, 12> kPathOperationKinds{{
    {419, kPathOpCorrectDirection},
    {412, kPathOpIntersect},
    {422, kPathOpReverseDirection},
    {415, kPathOpRemoveOverlap},
    {414, kPathOpSimplify},
    {420, kPathOpPunch},
    {413, kPathOpUnion},
    {423, kPathOpTransparency},
    {421, kPathOpInsetPath},
    {416, kPathOpExpandStroke},
    {557, kPathOpClip},
    {658, kPathOpDivide},
}};

// The unit code of each Document Units menu id, in the submenu's order.
constexpr std::array<std::pair<int32_t, int16_t>, 8> kDocumentUnits{{
    {717, kUnitPoints},
    {718, kUnitWholePoints},
    {719, kUnitCentimetres},
    {720, kUnitPicas},
    {721, kUnitInches},
    {722, kUnitDecimalInches},
    {723, kUnitMillimetres},
    {800, kUnitKyu},
}};

// The centre of the selection, else of the current page; false when
// neither gives a point.
// The zooms centre on the selection's centre (the transform builders'
// rule).

bool SelectionCentre(DocMan* doc, FixedPoint* out) {
    return SelectionCenter(doc, out);
}

// Whether the selection holds an unlocked text column (a clip group
// stands for its members), what Text > Columns works on.
bool SelectionHasTextColumn(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection->At(i));
        if (!e || e->IsLocked())
            continue;
        if (e->IsClass(classid::kTextColumn))
            return true;
        if (e->IsKindOf(classid::kClipGroup))
            for (int16_t k = 0; k < e->GetCount(); ++k)
                if (Element* member = e->GetElem(k); member && member->IsClass(classid::kTextColumn))
                    return true;
    }
    return false;
}

std::string NameText(Object* value) {
    if (auto* s = ObjectCast<MString>(value))
        return std::string(s->GetText());
    return {};
}

}  // namespace viewcommands_detail

// --- Free functions

Fixed MagnificationForCommand(int32_t id) {
    if (id <= 432 || id > 445)
        return 0;
    return Fixed(kFixedOne / 16) << (id - 433);
}

int16_t KeylineToggledMode(int16_t mode) {
    switch (mode) {
        case kDrawFastKeyline: return kDrawFastPreview;
        case kDrawFastPreview: return kDrawFastKeyline;
        case kDrawKeyline: return kDrawPreview;
        default: return kDrawKeyline;
    }
}

int16_t FastToggledMode(int16_t mode) {
    switch (mode) {
        case kDrawPreview: return kDrawFastPreview;
        case kDrawFastPreview: return kDrawPreview;
        case kDrawKeyline: return kDrawFastKeyline;
        default: return kDrawKeyline;
    }
}

int16_t WebToggledMode(int16_t mode) {
    viewcommands_detail::WebToggleState& st = viewcommands_detail::TheWebToggleState();
    if (mode == kDrawWeb)
        return st.saved;
    st.saved = mode;
    return kDrawWeb;
}

std::string CommandTextFromMenuText(std::string_view text) {
    const size_t end = std::min(text.find('\t'), text.find('.'));
    text = text.substr(0, end);
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) || c == ' ' || u >= 0x80)
            out.push_back(c);
    }
    return out;
}

MName* CommandNameFromMenu(int32_t menuId) {
    std::string text;
    if (IWMenu* bar = GetCurrentMenuBar())
        text = bar->GetItemText(MenuItemPath(menuId).substr(0, 256), menuId);
    return MNameIntern(CommandTextFromMenuText(text));
}

bool IsViewCommandId(int32_t id) {
    for (const auto& [first, last] : viewcommands_detail::kViewCommandRanges)
        if (id >= first && id <= last)
            return true;
    return false;
}

std::string NewCustomViewName(DocMan* document) {
    const std::string prefix = LoadListString(viewcommands_detail::kCustomViewPrefixList, 1);
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* views = block ? block->GetCustomViews() : nullptr;
    for (int32_t n = (views ? views->Count() : 0) + 1;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (!FindCustomView(document, name))
            return name;
    }
}

void SetDocumentDialogHooks(const DocumentDialogHooks& hooks) {
    Runtime::Get().State<viewcommands_detail::DocumentDialogState>().hooks = hooks;
}

const DocumentDialogHooks& GetDocumentDialogHooks() {
    return Runtime::Get().State<viewcommands_detail::DocumentDialogState>().hooks;
}

void SetAideViewResolver(AideViewResolver resolver) {
    viewcommands_detail::TheResolverState().resolver = resolver;
}

GrafView* ResolveAideView(GrafViewAide* aide) {
    if (AideViewResolver r = viewcommands_detail::TheResolverState().resolver)
        return r(aide);
    if (!aide)
        return nullptr;
    if (auto* view = dynamic_cast<GrafView*>(aide->GetManager()))
        return view;
    auto* active = ObjectCast<GrafView>(viewcommands_detail::AppValue("ActiveView"));
    return active && active->PeekAide() == aide ? active : nullptr;
}

// --- The dispatcher

ViewCommands::ViewCommands(GrafView* view, GrafViewAide* aide) : view_(view), aide_(aide) {}

ViewCommands::~ViewCommands() = default;

DocMan* ViewCommands::GetDocument() const {
    return view_ ? view_->GetDocMan() : nullptr;
}

bool ViewCommands::ObeyCommand(int32_t itemId, Object* context, bool hasCommandId, int32_t command) {
    using namespace viewcommands_detail;
    const int32_t id = hasCommandId ? command : itemId;
    if (id < kFirstViewCommand || id > kLastViewCommand || !IsViewCommandId(id))
        return false;
    // The trace tool's feedback ends before any command but the two fits.
    if (id != 275 && id != 388) {
        Object* tool = AppValue("CurrentTool");
        if (tool && tool->IsKindOf(classid::kTraceTool) && ObjectCast<GrafView>(AppValue("ActiveView")))
            EndTraceFeedback();
    }
    if (id == 503 || id == 505 || id == 533) {
        LeavePrintAreaMode(context);
        return false;
    }
    try {
        return Dispatch(id, itemId, context, true);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), nullptr);
        return true;
    }
}

bool ViewCommands::HasCommand(int32_t itemId, bool hasCommandId, int32_t command) {
    using namespace viewcommands_detail;
    const int32_t id = hasCommandId ? command : itemId;
    if (id < kFirstViewCommand || id > kLastViewCommand || !IsViewCommandId(id) || id == 503 || id == 505 || id == 533)
        return false;
    return Dispatch(id, itemId, nullptr, false);
}

bool ViewCommands::LeavePrintAreaMode(Object* context) {
    using namespace viewcommands_detail;
    DocMan* doc = GetDocument();
    if (!doc)
        return false;
    Object* active = AppValue("ActiveTool");
    Object* selected = AppValue("SelectedTool");
    const bool pointerActive = active && (active == SharedPointerTool() || active->IsKindOf(classid::kSelectTool));
    if (doc->PrintAreaToolActive() || (pointerActive && selected && selected->IsKindOf(classid::kPrintAreaTool))) {
        ChooseToolCommand(context, 621);
        return true;
    }
    return false;
}

bool ViewCommands::Dispatch(int32_t id, int32_t itemId, Object* context, bool run) {
    using namespace viewcommands_detail;
    GrafView* v = view_;
    // Each command answers whether it has a handler; the handler runs only
    // when the command is carried out, not when the menus only ask.
    auto act = [run](auto&& fn) {
        if (run)
            fn();
        return true;
    };
    // A command whose service comes from a higher part of the program is
    // offered only once that service is installed; carried out (a shortcut,
    // a derived command set that replaces it) it runs its operation, which
    // does nothing without the service.
    auto actIf = [run](bool built, auto&& fn) {
        if (!run)
            return built;
        fn();
        return true;
    };
    const ViewFileCommandHooks& files = GetViewFileCommandHooks();
    const DocumentDialogHooks& dialogs = GetDocumentDialogHooks();
    DocMan* fileDoc = v ? v->GetDocMan() : GetCurrentDocMan();
    if (id >= 432 && id <= 445)
        return act([&] { ZoomToTableEntry(context, itemId); });
    if ((id >= 621 && id <= 641) || (id >= 801 && id <= 803))
        return actIf(ToolForCommand(id) != nullptr, [&] { ChooseToolCommand(context, id); });
    if (id >= 709 && id <= 716) {
        // The tool option commands, by their tool's toolbox index.
        auto options = GetViewToolHooks().toolOptionCommand;
        return actIf(options != nullptr, [&] {
            if (options)
                options(GrafView::ToolOptionIndexForCommand(id));
        });
    }
    // Text commands (fonts, sizes, styles, leading, alignment, effects,
    // case, special characters).
    if (ObeyTextCommand(*this, id, itemId, context, run))
        return true;
    switch (id) {
        // Editing that runs one builder through the view.
        case 263: return act([&] { if (v) v->EmptySelected(); });
        case 264: return act([&] { if (v) v->Duplicate(); });
        case 265: return act([&] { if (v) v->CloneCommand(); });
        case 304: return act([&] { if (v) v->Redo(); });
        case 342: return act([&] { if (v) v->Undo(); });
        case 268: return act([&] { if (v) v->Arrange(1); });
        case 278: return act([&] { if (v) v->Arrange(0); });
        case 336: return act([&] { if (v) v->Arrange(2); });
        case 337: return act([&] { if (v) v->Arrange(3); });
        case 279: return act([&] { if (v) v->GroupSelection(true); });
        case 344: return act([&] { if (v) v->GroupSelection(false); });
        case 290: return act([&] { if (v) v->LockSelection(true); });
        case 343: return act([&] { if (v) v->LockSelection(false); });
        case 424: return act([&] { if (v) v->ToggleRemoveOriginalPaths(); });
        case 270: return act([&] { if (v) v->BlendSelection(); });
        case 567: return act([&] { if (v) v->AttachBlendToPath(); });
        // Launch and edit of the selected placed image (tools/LaunchAndEdit.cpp).
        case 585: return act([&] { if (v) v->LaunchAndEdit(); });
        case 291: return act([&] { if (v) v->PathOperation(); });
        case 327: return act([&] { if (v) v->Split(); });
        case 419:
        case 412:
        case 422:
        case 415:
        case 414:
        case 420:
        case 413:
        case 423:
        case 421:
        case 416:
        case 557:
        case 658: return act([&] { PathOperation(id); });
        case 295: return act([&] { if (v) v->Save(); });
        // --- document files: Save As, Revert, Export, Export Again
        // The view runs them on its document; without a view, on the
        // current document through the application's file commands.
        case 296:
            return actIf(files.saveAs != nullptr, [&] {
                if (v)
                    v->SaveAs();
                else
                    SaveAsDocument(fileDoc);
            });
        case 297:
            return actIf(files.revert != nullptr, [&] {
                if (v)
                    v->Revert();
                else
                    RevertDocument(fileDoc);
            });
        case 389:
        case 574:
        case 675:
            return actIf(files.exportDocument != nullptr, [&] {
                // Export, Export in the second kind, Export Again.
                const int32_t kind = id == 574 ? 1 : 0;
                if (v)
                    v->Export(kind, id == 675);
                else
                    ExportDocument(fileDoc, kind, id == 675);
            });
        // File > Print: the document's job goes to its printer (the job the
        // start-up installs); a failed job raises, and the command's caller
        // reports it.
        case 301: return actIf(fileDoc != nullptr && CanPrintDocuments(), [&] { PrintDocument(fileDoc); });
        // File > Print Setup: the options of the document's printer (paper
        // and the queue's own options) in the print options dialog; what is
        // accepted stays the printer's device mode, which the next print job
        // sends with the job. Grey without a document or without a printer.
        case 575: return actIf(DocumentHasPrinter(fileDoc), [&] { EditDocumentPrinterOptions(fileDoc); });
        // File > Output Options: the modal dialog of the language module.
        case 299: return actIf(dialogs.outputOptions != nullptr, [&] { dialogs.outputOptions(); });
        // Text > Columns and Text > Column Options, each under its name.
        // Offered while an unlocked text column is selected.
        case 321: return actIf(SelectionHasTextColumn(fileDoc), [&] { if (v) v->TextColumnCommand(70); });
        case 556: return actIf(SelectionHasTextColumn(fileDoc), [&] { if (v) v->TextColumnCommand(109); });
        // --- end of document files
        // The printer the document is set up for, chosen in the document
        // window's scroll view.
        // The printer choice lists the desktop's printers: without one
        // there is nothing to choose and the item is grey.
        case 300:
            return actIf(GetDocPrinterHooks().choosePrinter != nullptr && !plat::printers().empty(),
                         [&] { ChooseDocumentPrinter(); });
        // Selection.
        case 310:
            return act([&] {
                LeavePrintAreaMode(context);
                if (v)
                    v->SelectAll();
            });
        case 417:
            return act([&] {
                LeavePrintAreaMode(context);
                // With the layer-only check the current layer's share of the
                // page; otherwise the view selects the whole page.
                if (v && !ItemChecked(682))
                    v->SelectAllOnPage();
                else
                    SelectAllOnLayerOrPage();
            });
        case 532:
            return act([&] {
                LeavePrintAreaMode(context);
                DeselectCommand();
            });
        case 681:
            return act([&] {
                if (LeavePrintAreaMode(context))
                    SelectAllOnLayerOrPage();
                else
                    SelectAllOnPage();
            });
        case 678:
            return act([&] {
                LeavePrintAreaMode(context);
                if (DocMan* doc = GetDocument())
                    doc->InvertSelection();
            });
        case 784:
            // Pasting ends print-area editing first; the paste in chosen
            // formats comes with the Paste Special dialog, which is not
            // there yet: the command goes on unhandled.
            if (run)
                LeavePrintAreaMode(context);
            return false;
        case 682: return act([&] { ToggleLayerOnlySelection(); });
        // Editing, clipboard, points and alignment (EditingCommands.cpp).
        case 259: return act([&] { CutCommand(); });
        case 260: return act([&] { CopyCommand(); });
        case 261: return act([&] { ClearCommand(); });
        case 305:
            return act([&] {
                LeavePrintAreaMode(context);
                PasteCommand();
            });
        case 306: return act([&] { PasteInFrontCommand(); });
        case 674: return act([&] { PasteBehindCommand(); });
        case 309: return act([&] { PasteInsideCommand(); });
        case 428: return act([&] { CopyAttributesCommand(); });
        case 429: return act([&] { PasteAttributesCommand(); });
        case 569:
        case 570:
        case 571: return act([&] { SetPointType(context, itemId); });
        case 572:
        case 573: return act([&] { SetPathsClosed(context, itemId); });
        case 425: return act([&] { if (v) v->StepStrokeWidth(-kFixedOne, true); });
        case 426: return act([&] { if (v) v->StepStrokeWidth(kFixedOne, true); });
        case 339: return act([&] { TransformAgainCommand(); });
        case 680: return act([&] { SelectMembersCommand(); });
        case 604:
        case 605:
        case 606:
        case 607:
        case 608:
        case 609: return act([&] { AlignSelection(context, itemId); });
        case 544: return act([&] { if (v) v->RepeatAlignment(); });
        case 693:
        case 694:
        case 695:
        case 696:
        case 697:
        case 698:
        case 699:
        case 788:
        case 797:
        case 798: return act([&] { EnvelopeCommand(id); });
        case 704:
        case 705:
        case 724:
        case 725:
        case 726:
        case 727:
        case 728: return act([&] { ViewPointCommand(id); });
        // End of editing, clipboard, points and alignment.
        // View and display.
        case 275: return act([&] { FitPage(context, itemId); });
        case 388: return act([&] { FitAll(context, itemId); });
        case 537: return act([&] { ZoomToSelection(); });
        case 311: return act([&] { ToggleKeyline(); });
        case 577: return act([&] { ToggleFastDisplay(); });
        case 702: return act([&] { ToggleWebDisplay(); });
        case 314: return act([&] { ToggleRulers(); });
        case 319: return act([&] { ToggleTextRulers(); });
        case 276: return act([&] { ToggleGridDisplay(); });
        case 326: return act([&] { ToggleSnapToGrid(); });
        case 325: return act([&] { ToggleSnapToGuides(); });
        case 324: return act([&] { ToggleSnapToPoints(); });
        case 277: return act([&] { ToggleLayersShown(); });
        case 289: return act([&] { ToggleLayersLocked(); });
        case 329: return act([&] { NextPage(); });
        case 497: return act([&] { PreviousPage(); });
        case 493: return act([&] { NewWindow(); });
        // The page commands let their errors reach ObeyCommand, which posts
        // them without a command name.
        case 706: return act([&] { if (v) v->AddPageLikeCurrent(); });
        case 707: return act([&] { if (v) v->DeleteCurrentPage(); });
        case 708: return act([&] { if (v) v->AddPageAtCorner(); });
        case 717:
        case 718:
        case 719:
        case 720:
        case 721:
        case 722:
        case 723:
        case 800: return act([&] { if (v) v->SetUnits(DocumentUnitsCode(id)); });
        case 545: return actIf(dialogs.constrain != nullptr && fileDoc != nullptr, [&] { dialogs.constrain(fileDoc); });
        case 535: return actIf(dialogs.editGrid != nullptr && fileDoc != nullptr, [&] { dialogs.editGrid(fileDoc); });
        case 496: return actIf(dialogs.editGuides != nullptr && fileDoc != nullptr, [&] { dialogs.editGuides(v, nullptr); });
        case 664: return act([&] { NewCustomView(); });
        case 665: return act([&] { EditViews(); });
        case 683: return actIf(dialogs.editUnits != nullptr, [&] { EditUnits(); });
        case 666: return act([&] { PreviousCustomView(); });
        case 667: return act([&] { ChooseCustomView(context, itemId); });
        case 794: return act([&] { ToggleGridShown(); });
        case 795: return actIf(dialogs.defineGrids != nullptr, [&] { DefineGrids(); });
        case 796: return act([&] { SwapGrids(); });
        case 799: return act([&] { ChooseGrid(context, itemId); });
        // Dialogs and documents.
        case 328: return actIf(HasRunaroundDialogRunner(), [&] { if (v) v->EditTagValues(); });
        case 495: return actIf(dialogs.documentReport != nullptr && fileDoc != nullptr, [&] { dialogs.documentReport(); });
        case 504: return act([&] { if (v) v->EditText(); });
        case 701: return act([&] { if (v) v->ShowTransformHandles(); });
        case 703: {
            // The mixer's colour joins the document's colours under a name
            // of its own; before the mixer has one, the colour the colour
            // panel shows (the document's current colour); without either
            // the command is grey.
            DocMan* doc = v ? v->GetDocMan() : nullptr;
            Object* color = GetDocumentDialogHooks().mixerColor ? GetDocumentDialogHooks().mixerColor() : nullptr;
            if (!color)
                color = doc ? doc->GetValue("CurrentColor") : nullptr;
            if (!doc)
                color = nullptr;
            return actIf(color != nullptr, [&] { if (v) v->AddColor(color); });
        }
        case 820: return actIf(HasSymbolEditDocMaker(), [&] { if (v) v->EditSelectedSymbols(); });
        case 789:
        case 790:
        case 791: return act([&] { if (v) RunSymbolLibraryCommand(v->GetDocMan(), id); });
        case 804: return actIf(dialogs.newBrushFromSelection != nullptr, [&] { dialogs.newBrushFromSelection(); });
        case 805: return act([&] { if (v) ReleaseSelectedBrushes(v->GetDocMan()); });
        case 817: {
            DocMan* doc = GetDocument();
            return actIf(doc && doc->GetMainDocMan()->GetValue("CurrentPage"), [&] { MasterPageMenuCommand(); });
        }
        case 818: return actIf(CanConvertToMasterPage(), [&] { ConvertToMasterPageCommand(); });
        case 823: return actIf(CanApplyMasterPage(), [&] { ApplyMasterPageCommand(); });
        case 824: return actIf(CanReleaseMasterPage(), [&] { ReleaseMasterPageCommand(); });
        case 676: return act([&] { RasterizeCommand(); });
        case 782: return act([&] { EditCursorDistance(); });
        case 519: return actIf(dialogs.showLinks != nullptr, [&] { ShowLinksDialog(); });
        case 829: return actIf(dialogs.importSymbols != nullptr, [&] { ImportSymbols(); });
        case 830: {
            // Offered when the document has a symbol to export.
            DocMan* doc = GetCurrentDocMan() ? GetCurrentDocMan() : GetDocument();
            Block* block = doc ? doc->AccessBlock() : nullptr;
            auto* library = block ? ObjectCast<SymbolLibrary>(block->PeekSymbolLibrary()) : nullptr;
            return actIf(dialogs.exportSymbols != nullptr && !SymbolsOfTree(library).empty(),
                         [&] { ExportSymbols(); });
        }
        case 521: return actIf(files.mailDocuments != nullptr, [&] { MailDocument(); });
        case 522: return actIf(files.mailDocuments != nullptr, [&] { MailAllDocuments(); });
        default:
            // The commands of the view's table whose services come with
            // other parts of the program (printing, reports and output
            // options, the grid and guide dialogs, find and replace, text
            // dialogs, symbols, brushes, plug-ins): not handled, so that the
            // menus show them grey and a shortcut passes them on.
            return false;
    }
}

// --- Path operations

int16_t PathOperationKind(int32_t id) {
    for (const auto& [menuId, kind] : viewcommands_detail::kPathOperationKinds)
        if (menuId == id)
            return kind;
    return 0;
}

int16_t DocumentUnitsCode(int32_t id) {
    for (const auto& [menuId, code] : viewcommands_detail::kDocumentUnits)
        if (menuId == id)
            return code;
    return kUnitPoints;
}

void ViewCommands::PathOperation(int32_t id) {
    const int16_t kind = PathOperationKind(id);
    DocMan* doc = GetDocument();
    if (!doc || kind == 0)
        return;
    MName* name = CommandNameFromMenu(id);
    try {
        RunPathOperation(PathOpContextFor(doc, name), kind, false);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, name);
    }
}

// --- Magnification

void ViewCommands::ZoomToTableEntry(Object*, int32_t itemId) {
    if (!view_)
        return;
    const Fixed zoom = MagnificationForCommand(itemId);
    FixedPoint centre{};
    const bool haveCentre = viewcommands_detail::SelectionCentre(GetDocument(), &centre);
    // The view's window side zooms: through the view's link when it has
    // one, else through the aide.
    GrafViewAideLink* link = view_->GetAideLink();
    if (!link && aide_) {
        aide_->ZoomAtPoint(zoom, haveCentre ? &centre : nullptr);
        return;
    }
    if (!haveCentre)
        view_->GetVisibleCenter(centre);
    if (zoom == 0)
        view_->ZoomTo(false, FixedRect{}, centre, 0);
    else if (link)
        link->ZoomAtPoint(zoom, centre);
}

namespace viewcommands_detail {

// Puts the magnification submenu's radio check on the item at the
// position, or clears every check when the position is outside the submenu
// (0xffff, or -1).
void CheckMagnificationAt(plat::MenuId submenu, int32_t pos) {
    const int32_t count = plat::menuItemCount(submenu);
    for (int32_t i = 0; i < count; ++i)
        plat::checkMenuItem(submenu, uint32_t(i), plat::MF_BYPOSITION | plat::MF_UNCHECKED);
    if (pos >= 0 && pos < count)
        plat::checkMenuRadioItem(submenu, uint32_t(pos), uint32_t(pos), uint32_t(pos), plat::MF_BYPOSITION);
}

// Moves the magnification submenu's radio check to the item of the command,
// or clears every check when the submenu does not hold it.
void CheckMagnification(int32_t command) {
    if (const plat::MenuId submenu = SubmenuOfItem(432))
        CheckMagnificationAt(submenu, PositionInSubmenu(submenu, command));
}

// The scroll views' mark of the zoom they show, after every scroll and
// zoom: the item at the position (one of the fixed zooms), or none.
void CheckMagnificationItem(uint16_t position) {
    if (const plat::MenuId submenu = SubmenuOfItem(432))
        CheckMagnificationAt(submenu, position == 0xffff ? -1 : int32_t(position));
}

}  // namespace viewcommands_detail

void InstallMagnificationCheck() {
    SetMagnificationCheckHook(&viewcommands_detail::CheckMagnificationItem);
}

namespace viewcommands_detail {

// The hooks live outside the runtime state: they are the application's,
// installed once, and survive a reset of the runtime.
ViewFileCommandHooks& FileCommandHooks() {
    static ViewFileCommandHooks hooks;
    return hooks;
}

}  // namespace viewcommands_detail

void SetViewFileCommandHooks(const ViewFileCommandHooks& hooks) {
    viewcommands_detail::FileCommandHooks() = hooks;
}

const ViewFileCommandHooks& GetViewFileCommandHooks() {
    return viewcommands_detail::FileCommandHooks();
}

void ViewCommands::FitPage(Object*, int32_t) {
    // Fit Page fits the page the user is on; the view's ZoomToPage (the
    // plug-in interface's) fits every page.
    if (view_)
        view_->ZoomToObject(nullptr);
    viewcommands_detail::CheckMagnification(275);
}

void ViewCommands::FitAll(Object*, int32_t) {
    if (view_)
        view_->ZoomToFitAll();
    viewcommands_detail::CheckMagnification(388);
}

void ViewCommands::ZoomToSelection() {
    DocMan* doc = GetDocument();
    // While text is edited, a selected range is what the user fits.
    if (view_ && doc && !view_->ZoomToTextSelection())
        view_->ZoomToBounds(doc->GetValue("CurrentSelection"));
}

// --- Display

void CheckDrawModeItems(int16_t mode) {
    viewcommands_detail::SetItemChecked(311, mode == kDrawKeyline || mode == kDrawFastKeyline);
    viewcommands_detail::SetItemChecked(702, mode == kDrawWeb);
    viewcommands_detail::SetItemChecked(577, mode == kDrawFastKeyline || mode == kDrawFastPreview);
}

void ViewCommands::DrawModeChanged(int16_t mode) {
    CheckDrawModeItems(mode);
}

void ViewCommands::SetMode(int16_t mode) {
    if (!view_)
        return;
    view_->SetDisplayMode(mode);
    view_->SetDrawMode(mode, true);
    DrawModeChanged(mode);
}

void ViewCommands::ToggleKeyline() {
    if (view_)
        SetMode(KeylineToggledMode(view_->GetDrawFlags()));
}

void ViewCommands::ToggleFastDisplay() {
    if (view_)
        SetMode(FastToggledMode(view_->GetDrawFlags()));
}

void ViewCommands::ToggleWebDisplay() {
    if (view_)
        SetMode(WebToggledMode(view_->GetDrawFlags()));
}

void ViewCommands::ToggleRulers() {
    if (view_)
        view_->ToggleRulers();
}

void ViewCommands::ToggleTextRulers() {
    viewcommands_detail::SetItemChecked(319, !GetPrefBool("TextRulersVisible"));
    if (view_)
        view_->ToggleTextRulers();
}

namespace viewcommands_detail {

void ToggleDocumentSetting(DocMan* doc, int32_t item, std::string_view key) {
    const bool on = ToggleItem(item);
    if (!doc)
        return;
    if (key == "DrawGrid")
        doc->SetDrawGridOnFamily(on);
    else
        doc->SetCurrentOnFamily(key, MStringFromBool(on));
}

}  // namespace viewcommands_detail

void ViewCommands::ToggleGridDisplay() {
    viewcommands_detail::ToggleDocumentSetting(GetDocument(), 276, "DrawGrid");
}

void ViewCommands::ToggleSnapToGrid() {
    viewcommands_detail::ToggleDocumentSetting(GetDocument(), 326, "SnapToGrid");
}

void ViewCommands::ToggleSnapToGuides() {
    viewcommands_detail::ToggleDocumentSetting(GetDocument(), 325, "SnapToGuides");
}

void ViewCommands::ToggleSnapToPoints() {
    viewcommands_detail::ToggleDocumentSetting(GetDocument(), 324, "SnapToPoints");
}

// Guides > Show and Guides > Lock: the items stand for the guides layer
// (the menu checks them by its state), never for the artwork's layers.
void ViewCommands::ToggleLayersShown() {
    const bool on = viewcommands_detail::ToggleItem(277);
    if (DocMan* doc = GetDocument())
        if (Layer* guides = doc->GetGuidesLayer())
            doc->SetLayersVisible(guides, on);
}

void ViewCommands::ToggleLayersLocked() {
    const bool on = viewcommands_detail::ToggleItem(289);
    if (DocMan* doc = GetDocument())
        if (Layer* guides = doc->GetGuidesLayer())
            doc->SetLayersLocked(guides, on);
}

// --- Pages

void ViewCommands::NextPage() {
    if (view_)
        view_->NextPage();
}

void ViewCommands::PreviousPage() {
    if (view_)
        view_->PreviousPage();
}

// --- Custom views

void ViewCommands::ApplyCustomView(std::string_view name) {
    DocMan* doc = GetDocument();
    if (!doc || !view_)
        return;
    int16_t mode = 0;
    Fixed zoom = 0;
    FixedPoint centre{};
    if (!ParseCustomViewRecord(FindCustomView(doc, name), &mode, &zoom, &centre, nullptr))
        return;
    view_->SetDrawMode(mode, false);
    if (GrafViewAideLink* link = view_->GetAideLink())
        link->ZoomAtPoint(zoom, centre);
    else if (aide_)
        aide_->ZoomAtPoint(zoom, &centre);
    Object* current = doc->GetValue("CurrentCustomView");
    if (viewcommands_detail::NameText(current) != name)
        doc->SetValue("PreviousCustomView", current);
    OPtr<MString> text(NewMString(name));
    doc->SetValue("CurrentCustomView", text.get());
}

void ViewCommands::ChooseCustomView(Object*, int32_t itemId) {
    const plat::MenuId submenu = viewcommands_detail::SubmenuNamed(kCustomViewsMenuPath);
    if (!submenu)
        return;
    std::string text = NameOfMenuText(plat::menuString(submenu, uint32_t(itemId), plat::MF_BYCOMMAND));
    if (text.size() > kMaxCustomViewName)
        text.resize(kMaxCustomViewName);
    ApplyCustomView(text);
}

void ViewCommands::PreviousCustomView() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    const std::string name = viewcommands_detail::NameText(doc->GetValue("PreviousCustomView"));
    if (!name.empty())
        ApplyCustomView(name);
}

void ViewCommands::NewCustomView() {
    DocMan* doc = GetDocument();
    if (!doc || !view_)
        return;
    std::string name;
    if (auto ask = GetDocumentDialogHooks().askCustomViewName) {
        if (!ask(doc, &name) || name.empty())
            return;
    } else {
        name = NewCustomViewName(doc);
    }
    ViewEditRecord record;
    record.zoom = view_->GetZoom();
    FixedPoint centre{};
    view_->GetVisibleCenter(centre);
    record.x = centre.x;
    record.y = centre.y;
    record.drawMode = view_->GetDrawFlags();
    record.name = NewMString(name);
    record.operation = kViewEditAdd;
    OPtr<ViewCmd> command(
        ViewCmd::Create(doc, GetCommandName(viewcommands_detail::kNewCustomViewName), &record, 1));
    doc->DoCommand(command.get());
    ApplyCustomView(name);
}

void ViewCommands::EditViews() {
    if (DocMan* doc = GetDocument())
        RunEditViewsDialog(doc, view_);
}

void ViewCommands::EditUnits() {
    if (DocMan* doc = GetDocument())
        if (auto edit = GetDocumentDialogHooks().editUnits)
            edit(doc);
}

// --- Perspective grids

void ViewCommands::RedrawGrids(Object* first, Object* second) {
    DocMan* doc = GetDocument();
    if (!view_ || !doc)
        return;
    Object* page = doc->GetValue("CurrentPage");
    const FixedRect pageRect = page && page->IsKindOf(classid::kVMpObj) ? PageGetRect(page) : FixedRect{};
    FixedRect area = kDrawEmptyRect;
    for (Object* o : {first, second})
        if (auto* grid = ObjectCast<PerspectiveGrid>(o)) {
            FixedRect b{};
            grid->GetDrawBounds(pageRect, view_->GetPixelSize(), &b);
            area.x0 = std::min(area.x0, b.x0);
            area.y0 = std::min(area.y0, b.y0);
            area.x1 = std::max(area.x1, b.x1);
            area.y1 = std::max(area.y1, b.y1);
        }
    if (!viewcommands_detail::RectEmpty(area))
        view_->DrawRects(&area, 1);
}

void ViewCommands::ToggleGridShown() {
    const bool on = viewcommands_detail::ToggleItem(794);
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    doc->ShowPerspectiveGrid(on);
    FixedRect interior;
    if (view_ && view_->GetVisibleDocRect(interior))
        view_->DrawRects(&interior, 1);
}

void ViewCommands::ChooseGrid(Object*, int32_t itemId) {
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    const plat::MenuId submenu = viewcommands_detail::SubmenuNamed(kPerspectiveGridMenuPath);
    if (!block || !submenu)
        return;
    const int32_t index = std::max(0, viewcommands_detail::PositionInSubmenu(submenu, itemId) -
                                          kPerspectiveGridFixedItems);
    MList* grids = block->GetPerspectiveGrids(doc);
    if (!grids || index >= grids->Count())
        return;
    auto* chosen = ObjectCast<PerspectiveGrid>(grids->At(index));
    PerspectiveGrid* current = block->GetFirstPerspectiveGrid(doc);
    if (!chosen || chosen == current)
        return;
    block->SetActivePerspectiveGrid(current);
    block->SetFirstPerspectiveGrid(chosen);
    RedrawGrids(current, chosen);
    RebuildPerspectiveGridMenu(doc, block);
}

void ViewCommands::SwapGrids() {
    DocMan* doc = GetDocument();
    Block* block = doc ? doc->AccessBlock() : nullptr;
    if (!block)
        return;
    PerspectiveGrid* current = block->GetFirstPerspectiveGrid(doc);
    PerspectiveGrid* previous = block->GetActivePerspectiveGrid(doc);
    block->SetFirstPerspectiveGrid(previous);
    block->SetActivePerspectiveGrid(current);
    RedrawGrids(current, previous);
    RebuildPerspectiveGridMenu(doc, block);
}

void ViewCommands::DefineGrids() {
    if (DocMan* doc = GetDocument())
        if (auto define = GetDocumentDialogHooks().defineGrids) {
            MApp* app = GetCurrentAide();
            define(doc, app ? app->GetFrameWindow() : 0);
        }
}

// --- Tools

void ViewCommands::ChooseToolCommand(Object*, int32_t itemId) {
    using namespace viewcommands_detail;
    if (DocMan* doc = GetDocument()) {
        Object* selected = AppValue("SelectedTool");
        if (selected && selected->IsKindOf(classid::kPrintAreaTool) && itemId != 801) {
            doc->SelectAllOrNone(false);
            doc->ApplyPrintArea();
        } else if (!(selected && selected->IsKindOf(classid::kPrintAreaTool)) && itemId == 801) {
            FixedRect area{};
            doc->GetPrintArea(&area, true);
            if (area.x0 < area.x1 && area.y0 < area.y1)
                doc->SelectAllOrNone(false);
            doc->ApplyPrintArea();
        }
    }
    Object* tool = ToolForCommand(itemId);
    if (!tool)
        return;
    if (itemId == 622) {
        if (auto setSticky = GetViewToolHooks().setSticky)
            setSticky(tool, GetPrefBool("StickyText"));
        SetAppValue("OverrideStickyText", MStringFromBool(true));
    }
    SetAppValue("SelectedTool", tool);
}

// --- Selection

void ViewCommands::ToggleLayerOnlySelection() {
    const bool on = viewcommands_detail::ToggleItem(682);
    if (MApp* app = GetCurrentAide())
        app->SetViewToggleButton(on);
    // Turned on, the selection is cut down to the current layer.
    if (on)
        if (DocMan* doc = GetDocument())
            doc->SelectOnPage(0);
}

void ViewCommands::SelectAllOnLayerOrPage() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    // With the layer-only check, every element of the current layer;
    // otherwise every element of the current page.
    if (viewcommands_detail::ItemChecked(682))
        doc->SelectOnPage(1);
    else
        doc->SelectOnCurrentPage(1);
}

void ViewCommands::SelectAllOnPage() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    // All layers (the view's Select All on Page) unless the layer-only
    // check restricts it to the current layer.
    if (view_ && !viewcommands_detail::ItemChecked(682))
        view_->SelectAllOnPage();
    else
        doc->SelectOnCurrentPage(viewcommands_detail::ItemChecked(682) ? 0 : 1);
}

void ViewCommands::DeselectCommand() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    if (viewcommands_detail::ItemChecked(682))
        doc->SelectOnPage(2);
    else
        doc->SelectAllOrNone(false);
}

// --- Dialogs and documents

void ViewCommands::RasterizeCommand() {
    if (DocMan* doc = GetDocument())
        RunRasterizeCommand(doc);
}

void ViewCommands::EditCursorDistance() {
    if (DocMan* doc = GetCurrentDocMan())
        RunCursorDistanceDialog(doc);
    else if (DocMan* own = GetDocument())
        RunCursorDistanceDialog(own);
}

void ViewCommands::ShowLinksDialog() {
    if (auto show = GetDocumentDialogHooks().showLinks) {
        MApp* app = GetCurrentAide();
        show(app ? app->GetFrameWindow() : 0);
    }
}

void ViewCommands::ExportSymbols() {
    if (auto run = GetDocumentDialogHooks().exportSymbols) {
        MApp* app = GetCurrentAide();
        DocMan* doc = GetCurrentDocMan() ? GetCurrentDocMan() : GetDocument();
        run(doc, app ? app->GetFrameWindow() : 0);
    }
}

namespace viewcommands_detail {

// The master page the current page of the document's main document uses.
MasterPageSymbolClass* CurrentPageMaster(DocMan* doc) {
    DocMan* main = doc ? doc->GetMainDocMan() : nullptr;
    return main ? PageMasterPage(main, main->GetValue("CurrentPage")) : nullptr;
}

}  // namespace viewcommands_detail

void ViewCommands::MasterPageMenuCommand() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    if (MasterPageSymbolClass* master = viewcommands_detail::CurrentPageMaster(doc)) {
        if (MasterPageDocMan* docMan = master->GetDocMan())
            docMan->ShowEditWindow();
        return;
    }
    NewMasterPageFromCurrentPage(doc->GetMainDocMan(), nullptr);
}

bool ViewCommands::CanApplyMasterPage() {
    DocMan* doc = GetDocument();
    DocMan* main = doc ? doc->GetMainDocMan() : nullptr;
    if (!main || !main->GetValue("CurrentPage"))
        return false;
    // Grey when the only master page there is is the page's already.
    const std::vector<MasterPageChoice> choices = MasterPageChoices(main);
    if (choices.empty())
        return false;
    return choices.size() > 1 || choices[0].owner != main || viewcommands_detail::CurrentPageMaster(doc) != choices[0].master;
}

void ViewCommands::ApplyMasterPageCommand() {
    if (DocMan* doc = GetDocument())
        ApplyChosenMasterPage(doc);
}

bool ViewCommands::CanReleaseMasterPage() {
    return viewcommands_detail::CurrentPageMaster(GetDocument()) != nullptr;
}

void ViewCommands::ReleaseMasterPageCommand() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    OPtr<MList> pages(MasterPageTargetPages(doc));
    ApplyMasterPageToPages(doc->GetMainDocMan(), pages.get(), nullptr, true);
}

bool ViewCommands::CanConvertToMasterPage() {
    DocMan* doc = GetDocument();
    return doc && doc->GetMainDocMan() == doc && doc->GetValue("CurrentPage") &&
           !viewcommands_detail::CurrentPageMaster(doc);
}

void ViewCommands::ConvertToMasterPageCommand() {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    OPtr<MList> pages(MasterPageTargetPages(doc));
    ConvertPagesToMasterPages(doc->GetMainDocMan(), pages.get());
}

void ViewCommands::ImportSymbols() {
    if (auto run = GetDocumentDialogHooks().importSymbols) {
        MApp* app = GetCurrentAide();
        DocMan* doc = GetCurrentDocMan() ? GetCurrentDocMan() : GetDocument();
        run(doc, app ? app->GetFrameWindow() : 0);
    }
}

void ViewCommands::MailDocument() {
    if (const auto mail = GetViewFileCommandHooks().mailDocuments)
        mail(false);
}

void ViewCommands::MailAllDocuments() {
    if (const auto mail = GetViewFileCommandHooks().mailDocuments)
        mail(true);
}

void ViewCommands::NewWindow() {
    if (view_)
        view_->NewWindow();
}

void ViewCommands::ChooseDocumentPrinter() {
    DocMan* doc = GetDocument();
    MList* windows = doc ? doc->GetWindowList() : nullptr;
    for (int32_t i = 0; windows && i < windows->Count(); ++i) {
        auto* window = ObjectCast<IWWindow>(windows->At(i));
        if (!window || GetWindowDocumentView(window) != view_)
            continue;
        if (IWWindowAide* aide = window->GetWindowAide())
            if (IWScrollView* scroll = aide->GetScrollView())
                scroll->ChooseDocumentPrinter();
        return;
    }
}

void ViewCommands::NotImplemented() {
    MApp* app = GetCurrentAide();
    // The alert box has no caption of its own: the text stands alone.
    ShowAlertDialog("Menu option under development!", kAlertWarning, app ? app->GetFrameWindow() : 0);
}

void ViewCommands::EndTraceFeedback() {
    if (aide_)
        aide_->RefreshTraceFeedback(0, 4);
}

// --- The aide's entry

bool GrafViewAide::ObeyCommand(int32_t itemId, Object* menu, bool useCommand, int32_t command) {
    ViewCommands commands(ResolveAideView(this), this);
    return commands.ObeyCommand(itemId, menu, useCommand, command);
}

bool GrafViewAide::CanObeyCommand(int32_t itemId, bool useCommand, int32_t command) {
    ViewCommands commands(ResolveAideView(this), this);
    return commands.HasCommand(itemId, useCommand, command);
}

}  // namespace iw
