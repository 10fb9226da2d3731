// The document view's commands for drops (files, dragged objects, styles),
// colours, stroke widths, the text editor window, the document dialogs,
// symbol editing, alignment and transform handles.
#include <algorithm>
#include <functional>
#include <string>

#include "Core/Command/AlignCmd.h"
#include "Core/Command/ColorBuilders.h"
#include "Core/Command/ColorCmd.h"
#include "Core/Command/ColorNaming.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/UString.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/TextWndw.h"
#include "Win/View/ToolSource.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "symbols/SymbolEditDocs.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace grafview_drop_detail {

// Command names (items of the command-name list).
constexpr int32_t kStrokeWidthItem = 26;
// This one name serves placed files, dropped objects and attached master pages alike.
constexpr int32_t kPlaceItem = 50;
constexpr int32_t kAddColorItem = 63;
constexpr int32_t kDropStyleItem = 64;
// Placement at natural size with the lower-left corner at the point;
// dropped objects centred on the point.
constexpr int16_t kPlaceAtPoint = 1;
constexpr int16_t kPlaceCentred = 1;
// Snap to the grid, guides and points.
constexpr int32_t kPlaceSnapKinds = 7;
// A file that gives no content.
constexpr int32_t kNothingToPlace = 14;
// The text editor window; the document set-up dialogs.
constexpr int32_t kTextEditorPanel = 416;
constexpr int32_t kDocumentDialogFirst = 30001;
constexpr int32_t kDocumentDialogSecond = 30002;
// The element kind of a style drop's hit test.
constexpr int16_t kElementAtKind = 3;

// Runs the operation at once and turns an ExceptionRec into a posted error; other exception types
// pass through. Item 0 posts the error without a command name. A return inside the operation ends
// only the operation, and after a posted error control comes back to the caller normally, so
// clean-up written after the call still runs.
void Posting(int32_t item, const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, item ? GetCommandName(item) : nullptr);
    }
}

// Kept in the runtime's state rather than in a view, so the views share one pending master page.
// Null means that none is waiting.
struct PendingMasterState : RuntimeState {
    OPtr<Object> masterPage;
};

PendingMasterState& ThePendingMaster() {
    return Runtime::Get().State<PendingMasterState>();
}

// The element that holds text: the element, or a clip group's first member.
Element* TextHolder(Element* e) {
    if (!e)
        return nullptr;
    // Only one level is entered: a clip group that is itself the first member is not opened
    // further. An empty clip group is tested as it stands, and the null check below covers a
    // missing first member.
    if (e->IsKindOf(classid::kClipGroup) && e->GetCount() > 0)
        e = e->GetElem(0);
    return e && GetTagObject(e, tag::kText) ? e : nullptr;
}

}  // namespace grafview_drop_detail

// Passing null empties the slot, which is how DropAt marks the master page as used.
void SetPendingMasterPage(Object* masterPage) {
    grafview_drop_detail::ThePendingMaster().masterPage = masterPage;
}

// Returns a bare pointer while the slot keeps its reference, so a caller that empties the slot
// must hold the object itself first.
Object* GetPendingMasterPage() {
    return grafview_drop_detail::ThePendingMaster().masterPage.get();
}

// The command carries the stroke width name, but an error is posted without one because Posting
// gets item 0.
void GrafView::StepStrokeWidth(Fixed delta, bool relative) {
    using namespace grafview_drop_detail;
    Posting(0, [&] {
        if (DocMan* doc = GetDocMan())
            SetStrokeWidthOfSelection(doc, GetCommandName(kStrokeWidthItem), delta, relative);
    });
}

// Does nothing unless the object is a Color6 and the document has a colour list. Unlike the
// neighbouring commands it catches nothing, so a failure reaches the caller.
void GrafView::AddColor(Object* color) {
    using namespace grafview_drop_detail;
    auto* source = ObjectCast<Color6>(color);
    DocMan* doc = GetDocMan();
    auto* list = doc ? ObjectCast<MList>(doc->GetValue("ColorList")) : nullptr;
    if (!source || !doc || !list)
        return;
    // The copy gets the new name and goes into the document; the colour passed in keeps its own
    // name.
    OPtr<Color6> clone(static_cast<Color6*>(source->Clone()));
    OPtr<UString> name(MakeColorName(list, clone.get(), "", nullptr));
    if (!clone || !name)
        Raise(-108);
    clone->SetName(name.get());
    OPtr<MList> added(NewMList(classid::kColor6));
    added->Append(clone.get());
    // The colour list's present count goes in as the last argument: with 12 colours in the list
    // that is 12, the zero-based index just past the last one.
    OPtr<AddColorsCmd> command(
        AddColorsCmd::Create(doc, GetCommandName(kAddColorItem), list, added.get(), list->Count()));
    command->SetResultColor(clone.get());
    doc->DoCommand(command.get());
}

// Has its own try block instead of using Posting, because the posted error also carries the
// exception's context.
void GrafView::PlaceFileAt(const std::string& path, Fixed x, Fixed y) {
    using namespace grafview_drop_detail;
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    MName* name = GetCommandName(kPlaceItem);
    try {
        OPtr<IWFile> file = OpenIWFileAtPath(path);
        if (!file)
            Raise(err::kFileFailed);
        // The root object is used through a bare pointer, so the binding must live until
        // PlaceFileCmd returns. Being declared after the file, it is also released before it.
        OPtr<IWDoc> binding(IWDoc::Create(file.get(), nullptr));
        binding->OpenContent(nullptr);
        Object* header = binding->GetRoot();
        if (!header)
            Raise(kNothingToPlace);
        FixedPoint snapped{x, y};
        // Snapping changes the point in place, and the placement then uses the snapped point for
        // both the position and the rectangle. That rectangle has no extent: a point snapped to
        // 100, 200 gives 100, 200, 100, 200.
        doc->SnapPoint(&snapped, GetPixelSize(), kPlaceSnapKinds);
        PlaceFileCmd(doc, name, header, kPlaceAtPoint, snapped, FixedRect{snapped.x, snapped.y, snapped.x, snapped.y},
                     false);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// A pending master page takes precedence over the dropped objects, which may then be null. In that
// case nothing is pasted, even when no page lies under the point.
void GrafView::DropAt(Object* objects, Fixed x, Fixed y) {
    using namespace grafview_drop_detail;
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    Posting(kPlaceItem, [&] {
        CurrentDocContextScope context(doc);
        // A master page dragged from the master-page list goes to the page
        // under the point (not in a master-page document itself).
        if (Object* master = GetPendingMasterPage(); master && !doc->IsKindOf(classid::kMasterPageDocMan)) {
            Object* page = FindPageAt(doc->GetPageList(), FixedPoint{x, y}, true);
            if (!page)
                return;
            // Keeps the master page alive on its own account, since the shared slot is emptied
            // before the command runs.
            OPtr<Object> holdMaster(master);
            OPtr<MList> pages(NewMList());
            pages->Append(page);
            OPtr<MasterPageCmd> command(NewMasterPageCmd(doc, GetCommandName(kPlaceItem)));
            // The page's present master is detached before the new one is attached. Both steps are
            // recorded in one command, so a single DoCommand carries out the exchange.
            command->DetachPageMasters(doc, pages.get());
            command->AttachPageMaster(ObjectCast<MasterPageSymbolClass>(master), page);
            // Emptied before the command runs, so a command that fails does not leave the master
            // page waiting for the next drop.
            SetPendingMasterPage(nullptr);
            doc->DoCommand(command.get());
            return;
        }
        if (!objects)
            return;
        PasteAtPoint(doc, GetCommandName(kPlaceItem), objects, kPlaceCentred, FixedPoint{x, y});
        // What was dropped is the new selection; the area it covers around
        // the point is drawn again.
        FixedRect b{};
        if (List* selection = doc->GetSelection(); selection && selection->Count() > 0)
            selection->GetBounds(false, &b);
        // Half the selection's size plus one unit on each side. Bounds from 10 to 110 give a half
        // width of 51, so a drop at x = 200 redraws from 149 to 251. With nothing selected the
        // bounds are zero and the area shrinks to one unit around the point.
        const Fixed halfW = (b.x1 - b.x0) / 2 + kFixedOne, halfH = (b.y1 - b.y0) / 2 + kFixedOne;
        const FixedRect area{x - halfW, y - halfH, x + halfW, y + halfH};
        DrawRects(&area, 1);
    });
}

void GrafView::DropStyleAt(Object* style, Fixed x, Fixed y) {
    using namespace grafview_drop_detail;
    DocMan* doc = GetDocMan();
    auto* styles = ObjectCast<PropLst>(style);
    if (!doc || !styles)
        return;
    // Feedback stays open across the hit test and the style command. The catch lies inside this
    // pair, so a posted error still reaches the closing call.
    SetFeedbackOpen(true);
    try {
        // A text style goes to the text under the point (at the character
        // there), any other style to the element under the point.
        Element* target = styles->IsTextStyle() ? doc->FindNearPoint(x, y, false)
                                                : doc->PickAt(kElementAtKind, x, y, false, false, false);
        // A drop that hits nothing ends quietly, without a command or an error.
        if (target) {
            OPtr<Element> hold(target);
            ApplyStyleFromView(doc, GetCommandName(kDropStyleItem), target, styles, FixedPoint{x, y});
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kDropStyleItem));
    }
    SetFeedbackOpen(false);
}

// Takes the first selected element that holds text and ignores the rest. When there is none, or no
// document, Raise(0) leaves the operation and Posting reports code 0 without a name.
void GrafView::EditText() {
    using namespace grafview_drop_detail;
    Posting(0, [&] {
        DocMan* doc = GetDocMan();
        List* selection = doc ? doc->GetSelection() : nullptr;
        Element* holder = nullptr;
        for (int32_t i = 0; selection && i < selection->Count() && !holder; ++i)
            holder = TextHolder(ObjectCast<Element>(selection->At(i)));
        if (!holder)
            Raise(0);
        OPtr<Element> hold(holder);
        auto* window = ObjectCast<TextWndw>(ShowAppPanel(kTextEditorPanel, true, false, true));
        // Only a window that is not yet open is given the text and its holder here.
        if (window && !window->IsOpen())
            window->Open(doc, ObjectCast<TString>(GetTagObject(holder, tag::kText)), holder, nullptr);
    });
}

void GrafView::RunDocumentDialogs() {
    using namespace grafview_drop_detail;
    Posting(0, [&] {
        DocMan* doc = GetDocMan();
        if (!doc)
            return;
        CurrentDocContextScope scope(doc);
        // Without a current application object the dialogs get an empty owner id.
        MApp* app = GetCurrentAide();
        const plat::WindowId owner = app ? app->GetFrameWindow() : plat::WindowId{};
        // Both dialogs end with their OK or Cancel button.
        const auto closeOnButton = [](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::InitDialog) {
                CenterWindowOnFrame(e.window);
                ModalDisableWindows(e.window, true);
                return 1;
            }
            if (e.kind == plat::Ev::Command && (e.code == plat::IDOK || e.code == plat::IDCANCEL)) {
                // The button's code becomes the dialog's result, which the calls below compare
                // with IDOK.
                EndModalDialog(e.window, e.code);
                return 1;
            }
            return 0;
        };
        if (RunResourceDialog(kDocumentDialogFirst, owner, 0, closeOnButton) != plat::IDOK)
            return;
        // The second dialog works on the settings the first confirmed.
        OPtr<VDict> settings(NewVDict());
        if (RunResourceDialog(kDocumentDialogSecond, owner, reinterpret_cast<intptr_t>(settings.get()),
                              closeOnButton) != plat::IDOK)
            return;
        // Reached only when both dialogs ended with OK; Cancel in either one returns before it.
        doc->NotifyChanges(false);
    });
}

// Gathers each symbol once, in selection order, before opening any editing document. Three
// selected instances of one symbol and one of another open two documents; elements that are not
// symbol instances are passed over.
void GrafView::EditSelectedSymbols() {
    try {
        DocMan* doc = GetDocMan();
        List* selection = doc ? doc->GetSelection() : nullptr;
        std::vector<SymbolClass*> symbols;
        for (int32_t i = 0; selection && i < selection->Count(); ++i)
            if (auto* instance = ObjectCast<SymbolInstance>(selection->At(i)))
                if (SymbolClass* s = instance->GetSymbol(); s && std::find(symbols.begin(), symbols.end(), s) == symbols.end())
                    symbols.push_back(s);
        // The editing documents belong to this view's document.
        CurrentDocContextScope scope(doc);
        for (SymbolClass* s : symbols)
            GetEditDocMan(s, 0);
    } catch (const ExceptionRec&) {
    }
}

void GrafView::RepeatAlignment() {
    if (DocMan* doc = GetDocMan())
        grafview_drop_detail::Posting(0, [&] { RepeatAlign(doc); });
}

// Does nothing without a selection, when the handle tool is already current, or when no hook is
// installed. Feedback is opened only after these checks, so the early returns have nothing to
// close, and Posting catches a failed hook so that the closing call is reached.
void GrafView::ShowTransformHandles() {
    DocMan* doc = GetDocMan();
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->Count() == 0)
        return;
    Object* current = doc->GetValue("CurrentTool");
    if (current && current->IsKindOf(classid::kHandleTool))
        return;
    auto enter = GetViewToolHooks().enterTransformHandles;
    if (!enter)
        return;
    SetFeedbackOpen(true);
    grafview_drop_detail::Posting(0, [&] { enter(doc); });
    SetFeedbackOpen(false);
}

// Maps the eight menu ids 709 to 716 through the table and gives -1 for others. Id 712 reads entry
// 3 and gives 10. Id 715 gives 0, which is a valid index, so callers must test for -1 and not for
// zero. The range check and the table's length have to change together.
int32_t GrafView::ToolOptionIndexForCommand(int32_t menuId) {
    constexpr int32_t kOptionIndex[] = {2, 3, 6, 10, 8, 18, 0, 16};
    return menuId >= 709 && menuId <= 716 ? kOptionIndex[menuId - 709] : -1;
}

}  // namespace iw
