// The editing commands of the document view: the clipboard commands (which
// a text box of the active panel takes first), the paste variants, the
// point-type and open/closed commands built as association commands, the
// stroke-width steps, transform again, the selection of group members and
// the envelope commands.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Command/EnvelopeCmd.h"
#include "Core/Db/EnvelopePresetNew.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Command/AlignCmd.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/CAttrCmd.h"
#include "Core/Command/ColorBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/PAttrCmd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/DialogAide.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/IWWindow.h"
#include "Win/Framework/MApp.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "text/composition/TextBlock.h"
#include "Win/View/ToolSource.h"
#include "Win/View/ViewCommands.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace editing_commands_detail {

// Command names (items of string list 20100).
constexpr int32_t kMoveName = 30;
constexpr int32_t kTransformAgainName = 32;
constexpr int32_t kClearName = 38;
constexpr int32_t kPointEditName = 44;
constexpr int32_t kCutName = 48;
constexpr int32_t kCopyName = 49;
constexpr int32_t kPasteName = 50;
constexpr int32_t kPasteInsideName = 51;
constexpr int32_t kPasteInFrontName = 53;
constexpr int32_t kDeleteName = 78;
constexpr int32_t kPasteAttributesName = 87;
constexpr int32_t kPasteBehindName = 92;

// The text field of the modal text dialog.
constexpr uint32_t kModalTextField = 104;

// An in-place text editor ends its edit of the current text (code 0); its
// errors are posted.
void EndTextEdit(DocMan* document) {
    auto* text = ObjectCast<OnscreenTextMgr>(document ? document->GetValue("OSMgr") : nullptr);
    if (!text)
        return;
    OPtr<OnscreenTextMgr> hold(text);
    try {
        text->TextCommand(0);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The window of the active panel that holds the keyboard focus (0: none).
plat::WindowId FocusInActivePanel() {
    const plat::WindowId panel = GetActiveModelessWindow();
    if (!panel || !plat::isWindow(panel))
        return 0;
    const plat::WindowId focus = plat::focus();
    if (!focus || (focus != panel && !plat::isChild(panel, focus)))
        return 0;
    return focus;
}

// Without an active panel, the modal text dialog's text field takes the
// focus (unless it has it).
void FocusModalTextField(DocMan* document) {
    if (GetActiveModelessWindow())
        return;
    auto* dialog = dynamic_cast<DialogAide*>(document ? document->GetValue("ModalTextDialog") : nullptr);
    const plat::WindowId window = dialog ? dialog->GetDialogWindow() : 0;
    if (!window || !plat::isWindow(window))
        return;
    const plat::WindowId field = plat::child(window, kModalTextField);
    if (field && plat::focus() != field)
        plat::setFocus(field);
}

// Runs the builder; an ExceptionRec is posted with the command name and
// goes no further.
template <class F>
void PostingWithName(int32_t item, F&& operation) {
    try {
        operation();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(item));
    }
}

// The element a path command works on: a clip group stands for its first
// member.
Element* PathCandidate(Element* element) {
    if (auto* clip = ObjectCast<ClipGroup>(element))
        return clip->GetCount() > 0 ? clip->GetElem(0) : nullptr;
    return element;
}

// The association command of the point commands: built over the
// document's selection by the edit, run, and posted with name item 44 when
// it fails. A command that recorded nothing is dropped: the edits copy a
// path only for a point they really change, so an empty command would be
// an undo step that changes nothing.
template <class Edit>
void RunPointCommand(DocMan* document, Edit&& edit) {
    List* selection = document ? document->GetSelection() : nullptr;
    if (!document || !selection)
        return;
    try {
        OPtr<AssocCmd> command(AssocCmd::Create(document, GetCommandName(kPointEditName)));
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* path = ObjectCast<Path>(PathCandidate(ObjectCast<Element>(selection->At(i)))))
                edit(command.get(), path);
        DoCommandUnlessEmpty(document, command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(kPointEditName));
    }
}

}  // namespace editing_commands_detail

bool ViewCommands::RedirectToPanelText(uint32_t message) {
    using namespace editing_commands_detail;
    FocusModalTextField(GetDocument());
    const plat::WindowId focus = FocusInActivePanel();
    if (!focus)
        return false;
    const std::string kind = plat::className(focus);
    if (!SameTextIgnoringCase(kind, "EDIT") && !SameTextIgnoringCase(kind, "RICHEDIT"))
        return false;
    plat::send(focus, plat::Ev::Control, message, 0, 0);
    return true;
}

void ViewCommands::CutCommand() {
    using namespace editing_commands_detail;
    if (RedirectToPanelText(plat::WM_CUT))
        return;
    if (view_)
        view_->Cut();
}

void ViewCommands::CopyCommand() {
    using namespace editing_commands_detail;
    if (RedirectToPanelText(plat::WM_COPY))
        return;
    if (view_)
        view_->Copy();
}

void ViewCommands::PasteCommand() {
    using namespace editing_commands_detail;
    if (RedirectToPanelText(plat::WM_PASTE))
        return;
    if (view_)
        view_->Paste(nullptr);
}

void ViewCommands::ClearCommand() {
    using namespace editing_commands_detail;
    if (const plat::WindowId focus = FocusInActivePanel()) {
        plat::send(focus, plat::Ev::Control, plat::WM_CLEAR, 0, 0);
        return;
    }
    if (view_)
        view_->Clear();
}

void ViewCommands::PasteInFrontCommand() {
    if (view_)
        view_->PasteWithPlacement(false);
}

void ViewCommands::PasteBehindCommand() {
    if (view_)
        view_->PasteWithPlacement(true);
}

void ViewCommands::PasteInsideCommand() {
    if (view_)
        view_->PasteInside();
}

void ViewCommands::CopyAttributesCommand() {
    if (view_)
        view_->CopyAttributes();
}

void ViewCommands::PasteAttributesCommand() {
    if (view_)
        view_->PasteAttributes();
}

namespace editing_commands_detail {

// Every selected point of the selected paths gets the point type.
void SetSelectedPointTypes(DocMan* document, int16_t type) {
    MName* pointType = PropName(Prop::kPointType);
    MName* nextSelected = PropName(Prop::kNextSelected);
    RunPointCommand(document, [&](AssocCmd* command, Path* path) {
        TagValue count;
        path->GetTag(kPathSelectedCountTag, &count);
        if (count.AsInt() <= 0)
            return;
        Path* copy = nullptr;
        for (int32_t point = path->GetShortProp(nextSelected, -1); point >= 0;
             point = path->GetShortProp(nextSelected, point)) {
            if (path->GetShortProp(pointType, point) == type)
                continue;
            if (!copy)
                copy = ObjectCast<Path>(command->GetCopy(path));
            if (!copy)
                return;
            copy->SetShortProp(pointType, point, type);
        }
        if (copy)
            copy->InvalidateBBox();
    });
}

// Opens (0) or closes (1) every selected path, as one point-edit command.
// A locked path (or one inside a locked group or clip group) keeps its
// shape: Select All takes locked elements too, and locking protects an
// element from edits.
void SetSelectedPathsClosed(DocMan* document, int16_t closed) {
    MName* closedName = PropName(Prop::kClosed);
    RunPointCommand(document, [&](AssocCmd* command, Path* path) {
        if (path->IsLocked() || path->GetShortProp(closedName, 0) == closed)
            return;
        auto* copy = ObjectCast<Path>(command->GetCopy(path));
        if (!copy)
            return;
        copy->SetShortProp(closedName, 0, closed);
        // A path that cannot be opened (an envelope) is left out.
        if (copy->GetShortProp(closedName, 0) != closed) {
            command->DropCopy(path);
            return;
        }
        copy->InvalidateBBox();
    });
}

}  // namespace editing_commands_detail

void ViewCommands::SetPointType(Object*, int32_t itemId) {
    editing_commands_detail::SetSelectedPointTypes(GetCurrentDocMan(), itemId == 570 ? 2 : itemId == 571 ? 1 : 0);
}

void RetractSelectedHandles(DocMan* document, bool first) {
    using namespace editing_commands_detail;
    RunPointCommand(document, [&](AssocCmd* command, Path* path) {
        Path* copy = nullptr;
        for (int16_t point = path->NextSelectedPoint(-1); point >= 0; point = path->NextSelectedPoint(point)) {
            // A handle already on its anchor is retracted: the path is
            // copied only for a handle that moves.
            const PathPoint& now = path->Points()[point];
            if ((first ? now.in : now.out) == now.anchor)
                continue;
            if (!copy)
                copy = ObjectCast<Path>(command->GetCopy(path));
            if (!copy || point >= copy->GetPointCount())
                return;
            copy->SetHandle(point, first, copy->Points()[point].anchor);
        }
        if (copy)
            copy->InvalidateBBox();
    });
}

void SetSelectionPointTypes(DocMan* document, int16_t type) {
    editing_commands_detail::SetSelectedPointTypes(document, type);
}

void SetSelectionPathsClosed(DocMan* document, bool closed) {
    editing_commands_detail::SetSelectedPathsClosed(document, closed ? 1 : 0);
}

void ViewCommands::ViewPointCommand(int32_t id) {
    DocMan* document = GetDocument();
    // The view's own operations when there is a view (the point type, the
    // open or closed paths, the handle retraction), else the same edits on
    // the current document.
    if (id >= 724 && id <= 726) {
        const int16_t type = id == 725 ? 2 : id == 726 ? 1 : 0;
        if (view_)
            view_->AssocSelection(type);
        else
            SetSelectionPointTypes(document, type);
        return;
    }
    if (id == 704 || id == 705) {
        if (view_)
            view_->SetPathsClosed(id == 704);
        else
            SetSelectionPathsClosed(document, id == 704);
        return;
    }
    // 727 and 728: the first (incoming) or second (outgoing) handle.
    if (view_)
        view_->RetractHandle(id == 727);
    else
        RetractSelectedHandles(document, id == 727);
}

void ViewCommands::SetPathsClosed(Object*, int32_t itemId) {
    editing_commands_detail::SetSelectedPathsClosed(GetCurrentDocMan(), itemId == 573 ? 1 : 0);
}

void ViewCommands::AlignSelection(Object*, int32_t itemId) {
    // The (horizontal, vertical) choices of the six align items.
    int32_t horizontal = 0, vertical = 0;
    switch (itemId) {
        case 604: vertical = 1; break;
        case 605: horizontal = 3; break;
        case 606: vertical = 2; break;
        case 607: horizontal = 2; break;
        case 608: vertical = 3; break;
        case 609: horizontal = 1; break;
        default: return;
    }
    if (DocMan* document = GetDocument())
        RunAlign(document, horizontal, vertical, false);
    SetAlignChoices(horizontal, vertical, false);
}

// The older names of the view's own operations.
void ViewCommands::RepeatAlign() {
    if (view_)
        view_->RepeatAlignment();
}

void ViewCommands::IncreaseStrokeWidth() {
    if (view_)
        view_->StepStrokeWidth(kFixedOne, true);
}

void ViewCommands::DecreaseStrokeWidth() {
    if (view_)
        view_->StepStrokeWidth(-kFixedOne, true);
}

void ViewCommands::TransformAgainCommand() {
    if (view_)
        view_->TransformAgain();
}

void ViewCommands::SelectMembersCommand() {
    if (DocMan* document = GetDocument())
        document->SelectGroupMembers();
}

void ViewCommands::EnvelopeCommand(int32_t id) {
    if (id == menu::kEnvelopeDeletePreset) {
        DeleteEnvelopePreset();
        return;
    }
    DocMan* document = GetDocument();
    if (!document)
        return;
    // A shortcut or a menu not yet updated can still send a command that
    // cannot act on the selection: the menu's own test keeps it from
    // running (an envelope command that changes nothing would still be an
    // undo step).
    const std::vector<Element*> selection = DocumentSelection(document);
    if (!EnvelopeCommandEnabled(selection, id))
        return;
    switch (id) {
        case menu::kEnvelopeFromPreset: CreateEnvelopeFromPreset(document, selection); break;
        case menu::kEnvelopeNewPreset: NewEnvelopePreset(ObjectCast<Envelope>(selection.front())); break;
        case menu::kEnvelopeCopyShape: CopyEnvelopeShape(document, selection); break;
        case menu::kEnvelopePaste: PasteAsEnvelope(document, selection); break;
        case menu::kEnvelopeRelease:
        case menu::kEnvelopeReleaseAlt: ReleaseEnvelope(document, selection); break;
        case menu::kEnvelopeRemove:
        case menu::kEnvelopeRemoveAlt: RemoveEnvelope(document, selection); break;
        case menu::kEnvelopeGrid: ToggleEnvelopeGrid(document, selection); break;
        default: break;
    }
}

}  // namespace iw

namespace iw {

bool GrafView::GetTextSelectionBounds(FixedRect* out) {
    if (!out)
        return false;
    auto* manager = ObjectCast<OnscreenTextMgr>(GetValue(MNameIntern("OSMgr")));
    TextPresenter* presenter = manager ? manager->GetPresenter() : nullptr;
    MList* blocks = presenter ? presenter->GetBlocks() : nullptr;
    int32_t start = 0, length = 0;
    if (!blocks || !presenter->GetText() || !presenter->GetSelection(&start, &length) || length <= 0)
        return false;
    // A range may run on through linked blocks: every block showing part of
    // it adds the highlight it draws there.
    bool any = false;
    FixedRect bounds{};
    for (int32_t i = 0; i < blocks->Count(); ++i) {
        auto* block = ObjectCast<TextBlock>(blocks->At(i));
        if (!block)
            continue;
        FixedRect r{};
        block->GetSelectionBounds(&r, start, length);
        if (r.x0 >= r.x1 && r.y0 >= r.y1)
            continue;
        if (!any)
            bounds = r;
        else
            FixedRectUnion(bounds, r, bounds);
        any = true;
    }
    if (any)
        *out = bounds;
    return any;
}

bool GrafView::GetSelectionBounds(FixedRect* out) {
    if (GetTextSelectionBounds(out))
        return true;
    DocMan* document = GetDocMan();
    List* selection = document ? document->GetSelection() : nullptr;
    if (!selection || selection->Count() == 0 || !out)
        return false;
    selection->GetBounds(false, out);
    return true;
}

bool GrafView::ZoomToTextSelection() {
    FixedRect bounds{};
    if (!GetTextSelectionBounds(&bounds))
        return false;
    // The same twentieth on each side as the fit of selected elements.
    const Fixed dx = (bounds.x1 - bounds.x0) / 20, dy = (bounds.y1 - bounds.y0) / 20;
    ZoomTo(true, FixedRect{bounds.x0 - dx, bounds.y0 - dy, bounds.x1 + dx, bounds.y1 + dy}, FixedPoint{0, 0}, 1);
    return true;
}

void GrafView::NudgeSelection(Fixed dx, Fixed dy) {
    iw::NudgeSelection(GetCommandName(editing_commands_detail::kMoveName), GetDocMan(), dx, dy);
}

void GrafView::ViewKey(int32_t code) {
    DocMan* document = GetDocMan();
    if (!document)
        return;
    const bool arrow = code == kTextLeft || code == kTextRight || code == kTextUp || code == kTextDown;
    using namespace editing_commands_detail;
    if (arrow) {
        MApp* frame = GetFrameAide();
        const Fixed d = GetNudgeDistance(document, frame && (frame->GetKeyState() & kModShift));
        const Fixed dx = code == kTextLeft ? -d : code == kTextRight ? d : 0;
        const Fixed dy = code == kTextUp ? d : code == kTextDown ? -d : 0;
        PostingWithName(kMoveName, [&] { NudgeSelection(dx, dy); });
    } else if (code == kTextDelete || code == kTextBackspace) {
        PostingWithName(kClearName, [&] { ClearSelection(document, GetCommandName(kDeleteName)); });
    } else if (code == kTextTab) {
        try {
            if (document->PrintAreaToolActive()) {
                SetSelectedTool(SharedPointerTool());
                document->ApplyPrintArea();
            }
            document->SelectAllOrNone(false);
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
    } else if (code == kSelectParentsKey || code == kSelectParentGroupKey) {
        // Subselected members give way to the groups that hold them.
        try {
            document->SelectEnclosingGroups();
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
    } else {
        // Every other key goes to the application's tool keys.
        if (auto handle = GetViewToolHooks().handleToolKey)
            handle(code);
    }
}

}  // namespace iw
