/*
 * Runs the modal arrowhead editor: RunArrowheadEditor opens a dialog whose canvas shows a private
 * document, and on OK the selected path is written back into the record's arrowhead. One
 * heap-allocated Session, reached through TheSession, holds the state shared by the dialog
 * procedure, the zoom hooks and the board listener. Data goes from a stored ArrowPath through
 * ArrowheadToEditPath into the document, and back through StoreArrowShape, with the two point
 * conversions mirroring each other. Control goes from dialog events to OnCommand, which issues
 * document commands, while OnBoardChange brings the controls back in line with the selection.
 * CloseEditDocument must run before ForgetSession, since the window's listener points into the
 * Session and the application's settings are restored from values kept in the window.
 */
#include "Win/Panels/ArrowheadEditor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Command/ApplyPaint.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Block.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/MenuManager.h"
#include "platform/resources.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/MApp.h"
#include "Win/View/ArrowEditWindow.h"
#include "Win/View/IWWindow.h"
#include "Win/View/ScrollView.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "tools/ArrowEditTools.h"
#include "tools/ToolInstances.h"

namespace iw {

namespace arrowhead_editor_detail {

using namespace arrowedit;

// Command names (string list 20100).
constexpr int32_t kFillName = 12, kStrokeName = 13, kClearName = 38, kClosedName = 44, kCopyName = 49,
                  kPasteName = 50;
// Class ids of the shapes a paste takes: the oval and the rectangle
// become paths, a path is cloned.
constexpr int32_t kOvalClass = 280, kRectangleClass = 351, kPathClass = 313;
// The reference line's flag bytes: the first point's and the second's.
constexpr uint8_t kReferenceFirstModes = 0, kReferenceSecondModes = 27;
constexpr int32_t kIconSize = 16;

// Lives from OnInitDialog to ForgetSession. The record is borrowed from the caller of
// RunArrowheadEditor, while the document and window are held by reference.
struct Session {
    ArrowEditRecord* record = nullptr;
    plat::WindowId dialog = 0;
    OPtr<DocMan> doc;
    OPtr<ArrowEditWindow> window;
    OPtr<DocMan> previous;  // the document current before the editor
    // Canvas point where the arrowhead's stored origin (0, 0) lies; both point conversions and the
    // end of the reference line use it.
    FixedPoint centre{};
    // The cap and join choices are remembered here because ReadControls takes them from these
    // fields, not from the buttons' checked state.
    uint32_t capButton = kCapButt;
    uint32_t joinButton = kJoinMiter;
    uint32_t toolButton = kSelectTool;
    // Set at the start of CloseEditor, so that board changes caused by the teardown no longer
    // update the controls.
    bool closing = false;
};

// Returned by reference so that callers can fill or reset the slot. An empty slot means that no
// editor is running, which RunArrowheadEditor tests before opening another.
std::unique_ptr<Session>& TheSession() {
    static std::unique_ptr<Session> session;
    return session;
}

MName* Prop(const char* name) {
    return MNameIntern(name);
}

bool Live(plat::WindowId w) {
    return w && plat::isWindow(w);
}

bool Checked(plat::WindowId dialog, uint32_t id) {
    return plat::isDlgButtonChecked(dialog, id) == plat::BST_CHECKED;
}

void Check(plat::WindowId dialog, uint32_t id, bool on) {
    plat::checkDlgButton(dialog, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

// An id with no control in the dialog is passed over silently.
void Enable(plat::WindowId dialog, uint32_t id, bool on) {
    if (plat::WindowId item = plat::dlgItem(dialog, id))
        plat::enable(item, on);
}

// A plain black fill and a plain black stroke of the given line settings.
OPtr<Object> BlackFill() {
    OPtr<BasicFill> fill(NewBasicFill());
    OPtr<Color6> color(NewColor6());
    fill->SetObjectProp(Prop("color"), 0, color.get());
    return OPtr<Object>(fill.get());
}

// Cap is 0 butt, 1 round, 2 square; join is 0 miter, 1 round, 2 bevel, the same codes that
// ReadControls and ShowAttributes translate. No line width is set here, so the new stroke keeps
// the one it was created with.
OPtr<Object> BlackStroke(uint8_t cap, uint8_t join, Fixed miterLimit) {
    OPtr<BasicLine> stroke(NewBasicLine());
    OPtr<Color6> color(NewColor6());
    stroke->SetObjectProp(Prop("color"), 0, color.get());
    stroke->SetShortProp(Prop("linecap"), 0, cap);
    stroke->SetShortProp(Prop("linejoin"), 0, join);
    stroke->SetIntProp(Prop("miterlimit"), 0, miterLimit);
    return OPtr<Object>(stroke.get());
}

// std::to_chars ignores the locale, so the text has a decimal point that ParseMiter can read back:
// 4 is shown as "4.0000".
std::string FormatMiter(Fixed miter) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, FixedToDouble(miter), std::chars_format::fixed, 4);
    return std::string(buffer, end.ptr);
}

// The miter limit of edit 119: clamped to 1 ... 57, 1.0 for a text that is
// no number.
Fixed ParseMiter(const std::string& text) {
    // std::from_chars does not skip leading blanks, so they are stepped over here. It stops at the
    // first character that does not fit: "12abc" gives 12, whereas "abc", "+3" or an empty field
    // gives 1.0. A value such as 80 is then clamped to 57.
    size_t start = text.find_first_not_of(" \t");
    double value = 1.0;
    if (start != std::string::npos) {
        const char* first = text.data() + start;
        const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
        if (ec != std::errc() || ptr == first)
            value = 1.0;
    }
    return std::clamp(DoubleToFixed(value), kArrowMinMiter, kArrowMaxMiter);
}

// Null when there is no document, no selection, an empty selection or a first item that is not an
// Element. The editor's attribute controls look at this one element, even if more are selected.
Element* FirstSelected(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    return selection && selection->Count() > 0 ? ObjectCast<Element>(selection->At(0)) : nullptr;
}

int32_t SelectionCount(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    return selection ? selection->Count() : 0;
}

Object* ElementAttr(Element* element, Key key) {
    return element ? element->GetAttr(PropKey(key)) : nullptr;
}

// The idle pass the main loop would run: the document's changes published
// and the pending errors shown; never during a mouse drag.
void RunIdleNow() {
    if ((IdleUpdateRequested() || PendingErrorCount() > 0) && !ViewToolTracking())
        RunAppIdle();
}

// Reading has a side effect: the miter field is rewritten with the value really used, so a typed
// "80" turns into "57.0000".
ArrowLineControls ReadControls(Session& s) {
    ArrowLineControls c;
    const plat::WindowId d = s.dialog;
    c.closed = Checked(d, kClosed);
    c.filled = Checked(d, kFilled);
    c.stroked = Checked(d, kStroked);
    c.miterLimit = ParseMiter(plat::dlgItemText(d, kMiter));
    plat::setDlgItemText(d, kMiter, FormatMiter(c.miterLimit));
    // Miter and butt are the fallbacks, code 0. ShowAttributes holds the reverse mapping, and the
    // two must change together.
    c.join = s.joinButton == kJoinRound ? 1 : s.joinButton == kJoinBevel ? 2 : 0;
    c.cap = s.capButton == kCapSquare ? 2 : s.capButton == kCapRound ? 1 : 0;
    return c;
}

// Acts as a radio group over a numeric range of ids. The group's ids must be consecutive and first
// must not exceed last, otherwise buttons are missed or foreign ones are cleared.
void PressButton(plat::WindowId dialog, uint32_t first, uint32_t last, uint32_t pressed) {
    for (uint32_t id = first; id <= last; ++id)
        Check(dialog, id, id == pressed);
}

// The Stroked box itself is not in this list, so it stays usable for turning the stroke on again.
void EnableStrokeGroup(Session& s, bool on) {
    for (uint32_t id : {kMiter, kStrokeGroup, kApplyStroke1, kApplyStroke2, kCapSquare, kCapRound, kCapButt,
                        kJoinMiter, kJoinRound, kJoinBevel})
        Enable(s.dialog, id, on);
}

// Copies the first selected element's state into the controls and never the other way. With no
// stroke to show, the cap and join fields of the session keep their last values, so turning the
// stroke on again uses them.
void ShowAttributes(Session& s) {
    const plat::WindowId d = s.dialog;
    if (!Live(d))
        return;
    Element* first = FirstSelected(s.doc.get());
    auto* path = ObjectCast<Path>(first);
    // An element that is not a Path counts as open, which also disables the Filled box below.
    const bool closed = path && path->IsClosed();
    Enable(d, kClosed, first != nullptr);
    Check(d, kClosed, closed);
    Enable(d, kFilled, closed);
    // A fill needs a closed path. The last check of this function applies the same rule, so an
    // open path that carries a fill attribute still shows as unfilled.
    if (!closed)
        Check(d, kFilled, false);
    auto* stroke = ObjectCast<MpObject>(ElementAttr(first, Key::kStroke));
    if (stroke) {
        Check(d, kStroked, true);
        EnableStrokeGroup(s, true);
        plat::setDlgItemText(d, kMiter, FormatMiter(stroke->GetIntProp(Prop("miterlimit"), 0)));
        const int16_t join = stroke->GetShortProp(Prop("linejoin"), 0);
        const int16_t cap = stroke->GetShortProp(Prop("linecap"), 0);
        s.joinButton = join == 1 ? kJoinRound : join == 2 ? kJoinBevel : kJoinMiter;
        s.capButton = cap == 1 ? kCapRound : cap == 2 ? kCapSquare : kCapButt;
        PressButton(d, kJoinMiter, kJoinBevel, s.joinButton);
        PressButton(d, kCapSquare, kCapButt, s.capButton);
    } else {
        Check(d, kStroked, false);
        EnableStrokeGroup(s, false);
    }
    Check(d, kFilled, closed && ElementAttr(first, Key::kFill) != nullptr);
}

// A failed command: its error posted with its name, the controls shown
// again from the selection.
template <class Body>
void RunCommand(Session& s, int32_t nameItem, Body body) {
    // Catches ExceptionRec alone; any other exception travels on to the dialog procedure. By the
    // time of a failure the user's click has already changed a checkbox or button, hence
    // ShowAttributes to bring the controls back to what the selection really has.
    try {
        body();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, GetCommandName(nameItem));
        ShowAttributes(s);
    }
}

void ApplyFillFromControls(Session& s) {
    RunCommand(s, kFillName, [&] {
        // An unchecked box hands a null fill to ApplyFill.
        OPtr<Object> fill = Checked(s.dialog, kFilled) ? BlackFill() : OPtr<Object>();
        ApplyFill(s.doc.get(), GetCommandName(kFillName), fill.get());
    });
}

void ApplyStrokeFromControls(Session& s) {
    RunCommand(s, kStrokeName, [&] {
        // Read inside the guarded body, after the caller has updated the session's cap or join
        // field. An unchecked Stroked box results in a null stroke.
        const ArrowLineControls c = ReadControls(s);
        OPtr<Object> stroke = c.stroked ? BlackStroke(c.cap, c.join, c.miterLimit) : OPtr<Object>();
        ApplyStroke(s.doc.get(), GetCommandName(kStrokeName), stroke.get());
    });
}

void ApplyClosedFromControls(Session& s) {
    auto* path = ObjectCast<Path>(FirstSelected(s.doc.get()));
    if (!path)
        return;
    const bool closed = Checked(s.dialog, kClosed);
    // Without this test, a box that already agrees with the path would still issue a command.
    if (path->IsClosed() == closed)
        return;
    RunCommand(s, kClosedName, [&] {
        OPtr<Object> copy;
        {
            CurrentDocContextScope scope(s.doc.get());
            copy = OPtr<Object>(path->Clone());
        }
        auto* clone = ObjectCast<Path>(copy.get());
        // A clone that is missing or is not a Path ends here as a memory error, before the
        // document has been touched.
        if (!clone)
            Raise(err::kMemory);
        // The change is made on the clone, which then replaces the original through a command; the
        // original path itself is left unaltered.
        clone->SetClosed(closed, true);
        ReplaceElementsCmd(GetCommandName(kClosedName), s.doc.get(), path, clone);
        // The former selection referred to the replaced path. The clone is selected instead, so
        // that the controls and the next command work on the element now in the document.
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(clone);
        s.doc->SetSelection(selection.get(), false);
    });
}

// Elements of every layer of the clipboard's contents (a document, or the
// header of the document a copy made) except the pages and guides layers.
std::vector<Element*> PastedElements(Object* contents) {
    // Contents that are neither a document nor a header with a block lead to an empty list, which
    // PasteShape refuses like any count other than one.
    std::vector<Element*> found;
    MList* layers = nullptr;
    if (auto* doc = ObjectCast<DocMan>(contents))
        layers = doc->GetLayers();
    else if (auto* header = ObjectCast<IWDocHeader>(contents))
        if (auto* block = ObjectCast<Block>(header->GetBlock()))
            layers = block->GetLayerList();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // Pages and guides are skipped so that their elements do not count towards the single
        // shape a paste needs.
        if (!layer || (layer->GetLayerFlags() & (kLayerPages | kLayerGuides)))
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            if (Element* element = layer->GetElem(k))
                found.push_back(element);
    }
    return found;
}

void PasteShape(Session& s) {
    RunCommand(s, kPasteName, [&] {
        // Accepts exactly one shape, turns it into a path in plain black, lets that path stand in
        // for the clipboard's element during the paste, and then restores the clipboard. Errors
        // raised along the way reach RunCommand, which posts them under the Paste name.
        PasteBd& board = PasteBd::Get();
        Object* contents = board.GetContents(true, nullptr);
        const std::vector<Element*> elements = PastedElements(contents);
        // An empty clipboard and one with two shapes both end here with the same error.
        if (elements.size() != 1)
            Raise(kArrowPasteError);
        Element* pasted = elements.front();
        OPtr<Element> shape;
        {
            CurrentDocContextScope scope(s.doc.get());
            const int32_t id = pasted->GetClassId();
            // Any class other than these three leaves shape null, so the Path test below raises
            // the paste error.
            if (id == kOvalClass || id == kRectangleClass)
                shape = OPtr<Element>(ObjectCast<Element>(pasted->ConvertToPath(nullptr)));
            else if (id == kPathClass)
                shape = OPtr<Element>(ObjectCast<Element>(pasted->Clone()));
        }
        auto* path = ObjectCast<Path>(shape.get());
        if (!path)
            Raise(kArrowPasteError);
        // Only a fill that exists is replaced: a shape without a fill stays without one.
        if (ElementAttr(path, Key::kFill)) {
            OPtr<Object> fill = BlackFill();
            path->SetAttr(PropKey(Key::kFill), fill.get());
        }
        // Cap, join and miter limit are carried over into the new black stroke; the old stroke's
        // other properties are not read.
        if (auto* old = ObjectCast<MpObject>(ElementAttr(path, Key::kStroke))) {
            OPtr<Object> stroke =
                BlackStroke(uint8_t(old->GetShortProp(Prop("linecap"), 0)), uint8_t(old->GetShortProp(Prop("linejoin"), 0)),
                            old->GetIntProp(Prop("miterlimit"), 0));
            path->SetAttr(PropKey(Key::kStroke), stroke.get());
            path->SetEvenOdd(false);
        }
        // The converted shape stands in the clipboard's document for the
        // paste, then the clipboard's own element is put back.
        auto* layer = ObjectCast<ElemList>(pasted->GetParent());
        // The swap below works by position in the parent's element list, so an element whose
        // parent is not an ElemList cannot be pasted.
        if (!layer)
            Raise(kArrowPasteError);
        const int16_t index = layer->IndexOfChild(pasted);
        // These references keep both elements alive while either one is outside the layer.
        OPtr<Element> original(pasted);
        OPtr<Element> standIn(path);
        layer->RemoveElem(pasted);
        layer->InsertElem(path, index);
        // The destructor does the restoring, so it happens both when PasteSelection returns and
        // when it throws. As putBack is declared after original and standIn, it is destroyed
        // before them, while their references are still held.
        struct PutBack {
            ElemList* layer;
            int16_t index;
            Element* standIn;
            Element* original;
            ~PutBack() {
                layer->RemoveElem(standIn);
                layer->InsertElem(original, index);
            }
        } putBack{layer, index, standIn.get(), original.get()};
        PasteSelection(s.doc.get(), GetCommandName(kPasteName), &board, nullptr);
    });
}

void CopyShape(Session& s) {
    RunCommand(s, kCopyName,
               [&] { CopySelection(s.doc.get(), GetCommandName(kCopyName), &PasteBd::Get(), nullptr, nullptr); });
}

void ClearShape(Session& s) {
    RunCommand(s, kClearName, [&] { ClearSelection(s.doc.get(), GetCommandName(kClearName)); });
}

// Selecting a tool has three effects: the button shows as pressed, the application's selected tool
// changes, and the editor's view is given the tool directly.
void ChooseTool(Session& s, uint32_t id) {
    s.toolButton = id;
    for (uint32_t t : {kSelectTool, kPenTool, kRotateTool, kReflectTool, kScaleTool, kSkewTool})
        Check(s.dialog, t, t == id);
    Object* tool = nullptr;
    if (id == kSelectTool)
        tool = GetArrowEditSelectTool(s.window.get());
    else if (id == kPenTool)
        tool = GetArrowEditBezierTool(s.window.get());
    else
        // The transform tools' commands are the button ids less one.
        tool = GetToolForCommand(int32_t(id) - 1);
    if (tool)
        SetSelectedTool(tool);
    // The view takes the tool at once (it follows "ActiveTool" only while
    // it is the active view).
    if (ArrowEditView* view = s.window ? s.window->GetView() : nullptr; view && tool && view->GetTool() != tool)
        view->SetTool(tool, false, false);
}

// Undo and Redo follow the editing document's own stack (the keys'
// values may come from the board chain above it).
void RefreshUndoButtons(Session& s) {
    // Without a document or a stack both commands stay null, and both buttons are disabled.
    CommandStack* stack = s.doc ? s.doc->GetCommandStack() : nullptr;
    Command* undo = nullptr;
    Command* redo = nullptr;
    if (stack)
        stack->PeekBoth(&undo, &redo);
    Enable(s.dialog, kUndo, undo != nullptr);
    Enable(s.dialog, kRedo, redo != nullptr);
}

// The window's listener calls this with each key it reports; OnInitDialog also calls it once by
// hand. Names are interned, so comparing the pointers is enough to tell the keys apart.
void OnBoardChange(Session& s, Object* key, Object* value) {
    const plat::WindowId d = s.dialog;
    if (!Live(d) || s.closing)
        return;
    if (key == MNameIntern("Selection")) {
        ShowAttributes(s);
        Element* first = FirstSelected(s.doc.get());
        // OK needs a shape of at least two points. A selected path with a single point leaves it
        // disabled, as does an empty selection.
        Enable(d, kOk, first && first->GetPointCount() > 1);
    } else if (key == MNameIntern("UndoneCmd") || key == MNameIntern("DoneCmd")) {
        (void)value;
        RefreshUndoButtons(s);
    } else if (key == MNameIntern("SelectionInfo")) {
        const int32_t selected = SelectionCount(s.doc.get());
        Enable(d, kCopy, selected > 0);
        Enable(d, kClear, selected > 0);
        // Paste requires an empty selection, the same condition that OnCommand tests before it
        // calls PasteShape.
        Enable(d, kPaste, selected == 0 && PasteBd::Get().Contents() != nullptr);
    }
}

// The reference line on the last visible layer that does not print (one
// made below the artwork when there is none), which is then locked.
void AddReferenceLine(Session& s, const FixedRect& bounds) {
    DocMan* doc = s.doc.get();
    MList* layers = doc->GetLayers();
    Layer* target = nullptr;
    // The loop has no early exit on purpose of the search: a later match overwrites an earlier
    // one, so target ends as the last suitable layer.
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)))
            if (layer->IsVisible() && !(layer->GetLayerFlags() & (kLayerForeground | kLayerPages | kLayerGuides)))
                target = layer;
    CurrentDocContextScope scope(doc);
    if (!target) {
        // The local reference ends with this block, so target relies on the document holding the
        // layer after InsertElement.
        OPtr<Layer> made(NewLayer(kLayerVisible, nullptr));
        doc->InsertElement(made.get(), nullptr, 0, false);
        target = made.get();
    }
    OPtr<Path> line(NewPath());
    OPtr<Object> stroke = BlackStroke(0, 0, 253212);
    line->SetupTrack(nullptr, stroke.get(), nullptr, false, 0, nullptr);
    line->SetEvenOdd(false);
    const Fixed y = s.centre.y;
    // The line runs from one edge of the canvas to the centre, on the side where the arrowhead's
    // own line would come in. With bounds from 0 to 200 and a centre of 100, it goes from 0 to
    // 100, or from 200 to 100 when side is set.
    const Fixed x0 = s.record->side ? bounds.x1 : bounds.x0;
    PathPoint a;
    // Both handles coincide with the anchor, which makes the segment straight. The second point is
    // built the same way.
    a.anchor = a.in = a.out = FixedPoint{x0, y};
    a.handleModes = kReferenceFirstModes;
    PathPoint b;
    b.anchor = b.in = b.out = s.centre;
    b.handleModes = kReferenceSecondModes;
    line->AppendPoint(a);
    line->AppendPoint(b);
    doc->InsertElement(line.get(), target, kAppendIndex, true);
    target->SetLocked(true);
}

// Destroys the Session, so a Session reference held by a caller is dangling afterwards.
// CloseEditor copies what it still needs beforehand.
void ForgetSession() {
    TheSession().reset();
}

// The editing document goes: the window leaves it (the document closes
// with its last window), the application's settings come back.
void CloseEditDocument(Session& s) {
    // Also called for a session that was only partly opened, hence the tests on window, document
    // and previous before each is used.
    if (s.window) {
        // The listener holds a plain pointer to the Session. It is cut off before anything closes,
        // so that no change made by the teardown can reach the session through it.
        s.window->ListenToEditorKeys(false);
        s.window->SetListener(nullptr);
        // The user's preference and tool were parked in the window by OpenEditDocument, so they
        // must be read back before the window is let go.
        SetPrefByName("TransformLines", s.window->GetSavedTransformLines() ? "Yes" : "No");
        if (Object* tool = s.window->GetSavedTool())
            SetSelectedTool(tool);
        ForgetArrowEditWindow(s.window.get());
        // The local reference keeps the window alive until Close has returned, although the
        // session has already given it up.
        OPtr<ArrowEditWindow> window = std::move(s.window);
        window->Close();
    }
    // Closing the window may already have closed the document, in which case a second Close is
    // avoided.
    if (s.doc && !s.doc->IsClosed())
        s.doc->Close();
    s.doc.reset();
    SetArrowheadEditorRunning(false);
    // The document current before is current again.
    if (s.previous && !s.previous->IsClosed()) {
        // The first window in the list stands for the document. If there is none, or it has no
        // aide to select, the document itself is activated instead.
        MList* windows = s.previous->GetWindowList();
        auto* window = windows && windows->Count() > 0 ? ObjectCast<IWWindow>(windows->At(0)) : nullptr;
        if (IWWindowAide* aide = window ? window->GetWindowAide() : nullptr) {
            // Its view was never told it stopped being the active view:
            // it is, so that activating it publishes it again ("ActiveView",
            // which the menus follow).
            if (VeltoManager* view = GetWindowDocumentView(window))
                view->Deactivate();
            aide->Select();
            // The editing window was the active window until it went: the
            // commands (and the menus that offer them) go to this one again.
            if (MApp* app = GetCurrentAide(); app && GetActiveWindowAide() != aide)
                app->SetActiveWindowAide(aide);
        } else
            s.previous->Activate();
    }
    s.previous.reset();
}

// The zoom combo of the editor's scroll view. Its choices are Fit All and
// the magnifications of commands 436 to 443 (50 % to 6400 %): the entries
// the shared list has below the editor's floor and the Fit Selection entry
// are taken out, so that every entry does what it reads. It stands in the
// dialog's free place below Undo and Redo (dialog units).
constexpr int32_t kZoomEntriesBelowFloor = 4;  // "Fit Selection", "6%", "12%", "25%"
constexpr plat::Rect kZoomComboPlace{216, 158, 328, 170};

// Hook that tells the shared zoom combo code whether a parent window is this editor. A zero window
// is refused explicitly, since a fresh Session also has a zero dialog.
bool IsEditorDialog(plat::WindowId parent) {
    const Session* s = TheSession().get();
    return s && parent && s->dialog == parent;
}

ArrowEditView* EditorView() {
    Session* s = TheSession().get();
    return s && s->window ? s->window->GetView() : nullptr;
}

// The hooks ignore the scroll view they are given and find the view through the session, so they
// do nothing when no editor is open.
void EditorZoomFitAll(ScrollView*) {
    if (ArrowEditView* view = EditorView())
        view->ZoomToFitAll();
}

// Command 433 + i is the zoom 2 to the power i - 4.
void EditorZoomToCommand(ScrollView*, int32_t command) {
    ArrowEditView* view = EditorView();
    // Command 437 is 100 %: 436 gives power -1, half of kFixedOne or 50 %, and 443 gives power 6,
    // which is 64 times or 6400 %. The range test keeps both shifts small; commands outside 433 to
    // 447 are ignored.
    const int32_t power = command - 437;
    if (!view || power < -4 || power > 10)
        return;
    view->ZoomAtCentre(power >= 0 ? kFixedOne << power : kFixedOne >> -power);
}

void AddZoomCombo(Session& s) {
    // Installed before the combo is created. The hooks hold no state of their own, so setting them
    // again at each opening does no harm.
    SetZoomComboHooks(ZoomComboHooks{IsEditorDialog, EditorZoomFitAll, EditorZoomToCommand});
    IWWindowAide* aide = s.window ? s.window->GetWindowAide() : nullptr;
    IWScrollView* scroll = aide ? aide->GetScrollView() : nullptr;
    if (!scroll)
        return;
    scroll->SetImmediateRedraw(true);
    const plat::WindowId combo = scroll->CreateZoomCombo();
    if (!combo)
        return;
    // Index 1 is deleted each time because the following entry moves up into it. Index 0, Fit All,
    // is thereby kept.
    for (int32_t i = 0; i < kZoomEntriesBelowFloor; ++i)
        plat::send(combo, plat::Ev::Control, plat::CB_DELETESTRING, 1, 0);
    const plat::Rect place = plat::dialogUnitsToPixels(kZoomComboPlace);
    // The combo keeps the height it was created with, so the bottom edge of kZoomComboPlace plays
    // no part in the result.
    const int32_t listHeight = plat::windowRect(combo).height();
    plat::setPos(combo, plat::kZTop, {place.left, place.top, place.right, place.top + listHeight},
                 plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    plat::show(combo, plat::SW_SHOW);
}

// The opening: the private document with its window, view, reference line
// and the editor's tool. A failure releases what was made and restores the
// settings before the error passes on.
void OpenEditDocument(Session& s, int32_t widthPx, int32_t heightPx) {
    // The tool, the preference and the current document are read before anything is created or
    // changed, because closing the editor puts these values back.
    Object* savedTool = GetSelectedTool();
    const bool savedLines = GetPrefBool("TransformLines");
    s.previous = OPtr<DocMan>(GetCurrentDocMan());
    try {
        s.doc = OPtr<DocMan>(DocMan::Create());
        s.doc->UpdateSelection(false);
        const FixedRect bounds = ArrowEditBounds(s.doc.get(), widthPx, heightPx);
        s.doc->SetBounds(bounds);
        // Half the extent is added to the low edge, which avoids summing two large coordinates.
        // Bounds from 0 to 200 give 100.
        s.centre = FixedPoint{bounds.x0 + (bounds.x1 - bounds.x0) / 2, bounds.y0 + (bounds.y1 - bounds.y0) / 2};
        // The board is listed once at most: it is appended only if the list does not hold it yet.
        if (VeltoApp* app = PeekAppObject())
            if (auto* list = ObjectCast<MList>(app->GetValue(MNameIntern("DocList"))))
                if (list->IndexOf(s.doc->GetDocBoard()) < 0)
                    list->Append(s.doc->GetDocBoard());
        s.window = OPtr<ArrowEditWindow>(NewArrowEditWindow(s.doc.get(), s.dialog, kPlaceholder));
        // The OPtr holds a reference of its own, so the one that came with the new window is given
        // up here.
        s.window->Release();
        s.window->SetSide(s.record->side);
        // The saved values must be in the window before the preference and the tool are changed
        // below, since CloseEditDocument restores them from there.
        s.window->SetSavedTransformLines(savedLines);
        s.window->SetSavedTool(savedTool);
        s.window->SetScaleOnStore(true);
        // The handler found may belong to a board further up the chain, so a clone is altered and
        // set on this document alone. Changing the found one directly could alter the units of
        // other documents.
        if (auto* units = ObjectCast<UnitHandler>(s.doc->GetValue("Units"))) {
            OPtr<UnitHandler> copy(static_cast<UnitHandler*>(units->Clone()));
            copy->SetUnits(4);
            s.doc->SetCurrent("Units", copy.get());
        }
        AddReferenceLine(s, bounds);
        SetArrowheadEditorRunning(true);
        SetPrefByName("TransformLines", "No");
        SetSelectedTool(GetArrowEditSelectTool(s.window.get()));
        if (ArrowEditView* view = s.window->GetView())
            view->SetEditorSelectTool(GetArrowEditSelectTool(s.window.get()));
        AddZoomCombo(s);
        if (IWWindowAide* aide = s.window->GetWindowAide()) {
            aide->Show();
            aide->Select();
        }
        ShowAttributes(s);
        s.toolButton = kSelectTool;
        RefreshUndoButtons(s);
        // The lambda keeps a plain pointer. It stays good because the Session is on the heap and
        // the listener is removed in CloseEditDocument before the Session is freed.
        Session* session = &s;
        s.window->SetListener([session](Object* key, Object* value) { OnBoardChange(*session, key, value); });
        // Listening starts last, when the window, tools and controls that OnBoardChange touches
        // are in place.
        s.window->ListenToEditorKeys(true);
    } catch (...) {
        // The failure may have come before the saved values were given to the window, so they are
        // set again for CloseEditDocument to restore. Without a window nothing would restore them,
        // so that is done here directly.
        if (s.window) {
            s.window->SetSavedTool(savedTool);
            s.window->SetSavedTransformLines(savedLines);
        } else {
            SetPrefByName("TransformLines", savedLines ? "Yes" : "No");
            if (savedTool)
                SetSelectedTool(savedTool);
        }
        CloseEditDocument(s);
        throw;
    }
}

// Places the source shape for editing (a copy in editing coordinates at the
// end of the default layer), nothing selected.
void PlaceArrowheadForEditing(Session& s) {
    // With no source the canvas starts empty, and the scale-on-store setting keeps the true that
    // OpenEditDocument gave it.
    ArrowPath* source = s.record->source;
    if (!source)
        return;
    bool scaleOnStore = true;
    OPtr<Path> path;
    {
        CurrentDocContextScope scope(s.doc.get());
        path = ArrowheadToEditPath(source, s.centre, s.record->side, &scaleOnStore);
    }
    // An existing arrowhead keeps its own scaling mode, so that storing it undoes exactly the
    // scaling applied when it was placed.
    s.window->SetScaleOnStore(scaleOnStore);
    s.doc->InsertElement(path.get(), s.doc->GetDefaultLayer(), kAppendIndex, true);
    s.doc->SelectAllOrNone(false);
}

void SetButtonIcons(plat::WindowId dialog) {
    struct IconRow {
        uint32_t button;
        uint32_t icon;
        const char* theme;
    };
    static const IconRow rows[] = {
        {kCapButt, kCapButt, "stroke-cap-butt"},        {kCapRound, kCapRound, "stroke-cap-round"},
        {kCapSquare, kCapSquare, "stroke-cap-square"},  {kJoinMiter, kJoinMiter, "stroke-join-miter"},
        {kJoinRound, kJoinRound, "stroke-join-round"},  {kJoinBevel, kJoinBevel, "stroke-join-bevel"},
        {kSelectTool, 621, "tool-pointer"},             {kPenTool, 628, "draw-bezier-curves"},
        {kRotateTool, 633, "transform-rotate"},         {kReflectTool, 634, "object-flip-horizontal"},
        {kScaleTool, 635, "transform-scale"},           {kSkewTool, 636, "transform-shear-right"},
    };
    // The icons are kept for the life of the process and shared by later openings of the dialog,
    // so they must not be destroyed with it.
    static plat::IconId icons[std::size(rows)] = {};
    static bool loaded = false;
    if (!loaded) {
        // Set before the loading, so an icon that cannot be found is not searched for again at
        // each opening.
        loaded = true;
        const plat::Module* module = GetScriptModule();
        for (size_t i = 0; i < std::size(rows); ++i) {
            if (module) {
                plat::Bitmap image = module->icon(plat::ResId(rows[i].icon), kIconSize);
                if (image.width() > 0)
                    icons[i] = plat::createIcon(image);
            }
            // The theme icon is the fallback for a missing module as well as for a single icon
            // that the module lacks.
            if (!icons[i])
                icons[i] = plat::themeIcon(rows[i].theme, kIconSize);
        }
    }
    for (size_t i = 0; i < std::size(rows); ++i)
        if (plat::WindowId button = plat::dlgItem(dialog, rows[i].button); button && icons[i])
            plat::send(button, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, static_cast<intptr_t>(icons[i]));
}

void CentreOnFrame(plat::WindowId dialog) {
    MApp* app = GetCurrentAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    if (!Live(frame))
        return;
    const plat::Rect f = plat::windowRect(frame), d = plat::windowRect(dialog);
    // With a frame at 100 that is 1000 wide and a dialog 400 wide, x is 100 + 300 = 400. A dialog
    // wider than the frame sticks out equally on both sides.
    const int32_t x = f.left + (f.width() - d.width()) / 2, y = f.top + (f.height() - d.height()) / 2;
    plat::setPos(dialog, plat::kZTop, {x, y, x + d.width(), y + d.height()}, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
}

// Order matters here: the document must be open before the source shape can be placed, and the
// window must exist before ChooseTool can hand its view a tool.
intptr_t OnInitDialog(ArrowEditRecord* record, plat::WindowId dialog) {
    auto& slot = TheSession();
    // The session is stored before the document is opened because the zoom hooks look it up
    // through TheSession while the combo is being made.
    slot = std::make_unique<Session>();
    Session& s = *slot;
    s.record = record;
    s.dialog = dialog;
    SetButtonIcons(dialog);
    CentreOnFrame(dialog);
    const plat::WindowId holder = plat::dlgItem(dialog, kPlaceholder);
    const plat::Rect area = holder ? plat::clientRect(holder) : plat::Rect{0, 0, 200, 200};
    try {
        OpenEditDocument(s, area.width(), area.height());
        record->editingDocument = s.doc.get();
        PlaceArrowheadForEditing(s);
        if (ArrowEditView* view = s.window->GetView())
            view->ZoomToFitAll();
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        ForgetSession();
        EndModalDialog(dialog, kCancel);
        return 0;
    }
    PressButton(dialog, kCapSquare, kCapButt, s.capButton);
    PressButton(dialog, kJoinMiter, kJoinBevel, s.joinButton);
    ChooseTool(s, kSelectTool);
    // Nothing is selected after the opening, so OK stays off until OnBoardChange sees a shape with
    // two points or more.
    Enable(dialog, kOk, false);
    // No key has changed yet at this point, so the call is made by hand to give Copy, Clear and
    // Paste their starting state.
    OnBoardChange(s, MNameIntern("SelectionInfo"), nullptr);
    if (plat::WindowId select = plat::dlgItem(dialog, kSelectTool))
        plat::setFocus(select);
    ModalDisableWindows(dialog, true);
    return 0;
}

void CloseEditor(Session& s, bool accepted) {
    s.closing = true;
    // Record and dialog are copied out because the Session no longer exists when the dialog is
    // ended below.
    ArrowEditRecord* record = s.record;
    const plat::WindowId dialog = s.dialog;
    int16_t result = 0;
    if (accepted) {
        // Storing has to come before CloseEditDocument, as the path, the scaling mode and the
        // controls are all read from the open session.
        try {
            if (auto* path = ObjectCast<Path>(FirstSelected(s.doc.get())))
                StoreArrowShape(path, record->arrowhead, s.centre, record->side, s.window->GetScaleOnStore(),
                                ReadControls(s));
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
        result = 1;
    }
    // The side is coded into the result: 1 for accepted and 0 for cancelled, or 1001 and 1000 when
    // side is set.
    record->result = int16_t(result + (record->side ? 1000 : 0));
    CloseEditDocument(s);
    // Both pointers are cleared so that the record does not refer to the closed document or to the
    // source any longer.
    record->source = nullptr;
    record->editingDocument = nullptr;
    ForgetSession();
    EndModalDialog(dialog, accepted ? kOk : kCancel);
}

// Returns 1 for a command that was dealt with and 0 for the zoom combo and unknown ids. After
// CloseEditor the Session is gone, so those cases must return without touching s again.
intptr_t OnCommand(Session& s, uint32_t id, uint32_t note) {
    const plat::WindowId d = s.dialog;
    switch (id) {
        case kZoomComboId:
            // The combo tells the dialog of a choice.
            if (note == plat::CBN_SELCHANGE) {
                IWWindowAide* aide = s.window ? s.window->GetWindowAide() : nullptr;
                const plat::WindowId combo = plat::dlgItem(d, kZoomComboId);
                const intptr_t index = plat::send(combo, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
                // The index is negative when the combo has no current choice.
                if (aide && aide->GetScrollView() && index >= 0)
                    ZoomComboChosen(aide->GetScrollView(), combo, int32_t(index));
            }
            return 0;
        case kOk:
        case plat::IDOK:
            // Enter in the miter field applies the stroke and keeps the
            // dialog.
            if (plat::focus() == plat::dlgItem(d, kMiter)) {
                ApplyStrokeFromControls(s);
                return 1;
            }
            CloseEditor(s, true);
            return 1;
        case kCancel:
        case plat::IDCANCEL:
            CloseEditor(s, false);
            return 1;
        case kFilled:
            ApplyFillFromControls(s);
            return 1;
        case kStroked:
            // The group is switched first for an immediate response; if the command then fails,
            // RunCommand sets it again from the selection.
            EnableStrokeGroup(s, Checked(d, kStroked));
            ApplyStrokeFromControls(s);
            return 1;
        case kApplyStroke1:
        case kApplyStroke2:
            ApplyStrokeFromControls(s);
            return 1;
        case kCapSquare:
        case kCapRound:
        case kCapButt:
            // The field must be set before ApplyStrokeFromControls, because ReadControls takes the
            // cap from it. The join buttons below follow the same order.
            s.capButton = id;
            PressButton(d, kCapSquare, kCapButt, id);
            ApplyStrokeFromControls(s);
            return 1;
        case kJoinMiter:
        case kJoinRound:
        case kJoinBevel:
            s.joinButton = id;
            PressButton(d, kJoinMiter, kJoinBevel, id);
            ApplyStrokeFromControls(s);
            return 1;
        case kClosed:
            ApplyClosedFromControls(s);
            return 1;
        case kGrid:
            if (ArrowEditView* view = s.window ? s.window->GetView() : nullptr)
                view->SetGridShown(Checked(d, kGrid));
            return 1;
        case kPaste:
            if (SelectionCount(s.doc.get()) == 0)
                PasteShape(s);
            return 1;
        case kCopy:
            CopyShape(s);
            return 1;
        case kClear:
            ClearShape(s);
            return 1;
        case kUndo:
            RunCommand(s, 0, [&] { UndoLastCommand(s.doc.get()); });
            return 1;
        case kRedo:
            RunCommand(s, 0, [&] { RedoLastCommand(s.doc.get()); });
            return 1;
        case kSelectTool:
        case kPenTool:
        case kRotateTool:
        case kReflectTool:
        case kScaleTool:
        case kSkewTool:
            ChooseTool(s, id);
            return 1;
        default:
            (void)note;
            return 0;
    }
}

}  // namespace arrowhead_editor_detail

namespace aed = arrowhead_editor_detail;

// Turns the point by half a turn for side, enlarges it five times if scaled, then moves it to the
// centre. With centre (100, 100) and scaling, (10, -2) becomes (150, 90), or (50, 110) with side
// set.
FixedPoint ArrowPointToEditing(FixedPoint p, FixedPoint centre, bool side, bool scaled) {
    if (side)
        p = FixedPoint{-p.x, -p.y};
    if (scaled)
        p = FixedPoint{FixedMul(p.x, 5 * kFixedOne), FixedMul(p.y, 5 * kFixedOne)};
    return FixedPoint{p.x + centre.x, p.y + centre.y};
}

// Undoes ArrowPointToEditing, so the centre is subtracted first, before turning and scaling. For a
// round trip, side and scaled must be the values used on the way in, and kArrowStoreScale has to
// match the factor 5 there.
FixedPoint ArrowPointToStored(FixedPoint p, FixedPoint centre, bool side, bool scaled) {
    p = FixedPoint{p.x - centre.x, p.y - centre.y};
    if (side)
        p = FixedPoint{-p.x, -p.y};
    if (scaled)
        p = FixedPoint{FixedMul(p.x, kArrowStoreScale), FixedMul(p.y, kArrowStoreScale)};
    return p;
}

FixedRect ArrowEditBounds(DocMan* document, int32_t widthPx, int32_t heightPx) {
    // A size of zero or less counts as one pixel, so the bounds are never empty. One pixel
    // corresponds to one whole unit.
    const Fixed w = std::max(widthPx, 1) * kFixedOne, h = std::max(heightPx, 1) * kFixedOne;
    MList* pages = document ? ObjectCast<MList>(document->GetValue("PageList")) : nullptr;
    // With pages and a header the size is set on the document and its bounds are read back, as
    // these are what the document really uses. Otherwise a plain rectangle from the origin serves.
    if (pages && pages->Count() > 0 && document->GetHeader()) {
        document->SetDocumentBounds(w, h);
        FixedRect bounds{};
        document->GetBounds(&bounds);
        return bounds;
    }
    return FixedRect{0, 0, w, h};
}

OPtr<Path> ArrowheadToEditPath(ArrowPath* source, FixedPoint centre, bool side, bool* scaleOnStore) {
    uint8_t cap = 0, join = 0;
    Fixed miter = 0;
    uint16_t flags = 0;
    // The last argument selects the direction: true reads the parameters into these variables,
    // while StoreArrowShape passes false to write them.
    source->AccessLineParams(&cap, &join, &miter, &flags, true);
    OPtr<Path> path(NewPath());
    OPtr<Object> fill = (flags & kArrowFill) ? aed::BlackFill() : OPtr<Object>();
    OPtr<Object> stroke = (flags & kArrowStroke) ? aed::BlackStroke(cap, join, miter) : OPtr<Object>();
    // A filled arrowhead is opened as a closed path even if its outline is marked open, in keeping
    // with the rule that only closed shapes show a fill.
    const bool closed = source->IsClosed() || (flags & kArrowFill);
    path->SetupTrack(fill.get(), stroke.get(), nullptr, closed, 0, nullptr);
    path->SetEvenOdd(false);
    const bool scaled = (flags & kArrowScaleFromMinimum) != 0;
    if (scaleOnStore)
        *scaleOnStore = scaled;
    // Anchor and handles are converted alike, since all three are absolute positions and would
    // lose their relation if one were left out.
    for (int16_t i = 0; i < source->GetPointCount(); ++i) {
        PathPoint point;
        source->AccessPoint(i, &point, true);
        point.anchor = ArrowPointToEditing(point.anchor, centre, side, scaled);
        point.in = ArrowPointToEditing(point.in, centre, side, scaled);
        point.out = ArrowPointToEditing(point.out, centre, side, scaled);
        point.marks = 0;
        path->AppendPoint(point);
    }
    path->SetClosed(closed, true);
    return path;
}

void StoreArrowShape(Path* element, ArrowPath* arrowhead, FixedPoint centre, bool side, bool scaleOnStore,
                     const ArrowLineControls& controls) {
    // With either one missing, the stored arrowhead stays exactly as it was.
    if (!element || !arrowhead)
        return;
    // The old points are dropped first; otherwise the new ones would be appended behind them.
    arrowhead->Reset(0);
    for (int16_t i = 0; i < element->GetPointCount(); ++i) {
        PathPoint point;
        element->AccessPoint(i, &point, true);
        point.anchor = ArrowPointToStored(point.anchor, centre, side, scaleOnStore);
        point.in = ArrowPointToStored(point.in, centre, side, scaleOnStore);
        point.out = ArrowPointToStored(point.out, centre, side, scaleOnStore);
        point.marks = 0;
        arrowhead->AppendPoint(point);
    }
    arrowhead->SetClosed(controls.closed, false);
    uint16_t flags = scaleOnStore ? kArrowScaleFromMinimum : 0;
    // A checked Filled box is ignored for an open shape, so the fill flag is never stored without
    // the closed state.
    if (controls.filled && controls.closed)
        flags |= kArrowFill;
    if (controls.stroked)
        flags |= kArrowStroke;
    uint8_t cap = controls.cap, join = controls.join;
    Fixed miter = controls.miterLimit;
    arrowhead->AccessLineParams(&cap, &join, &miter, &flags, false);
}

// The returned procedure captures the record pointer, so the record must outlive the dialog.
// RunArrowheadEditor meets this by waiting for the modal dialog to end.
plat::WndProc ArrowheadEditorDialogProc(ArrowEditRecord* record) {
    return [record](plat::Event& e) -> intptr_t {
        // No exception leaves the procedure: whatever RunCommand and the other handlers let
        // through ends in the catch below, and the event counts as not handled.
        try {
            intptr_t answer = 0;
            switch (e.kind) {
                case plat::Ev::InitDialog:
                    return aed::OnInitDialog(record, e.window);
                case plat::Ev::Command:
                    // The dialog can receive events before its session exists or after it is gone,
                    // so both the session and its window are checked.
                    if (aed::Session* s = aed::TheSession().get(); s && s->dialog == e.window)
                        answer = aed::OnCommand(*s, e.code, plat::hiWord(e.wparam));
                    break;
                case plat::Ev::Close:
                    if (aed::Session* s = aed::TheSession().get(); s && s->dialog == e.window) {
                        aed::CloseEditor(*s, false);
                        answer = 1;
                    }
                    break;
                default:
                    break;
            }
            // The event may have closed the editor, so the session is looked up afresh, and once
            // more after the idle work, which may also have ended it.
            if (aed::TheSession()) {
                aed::RunIdleNow();
                if (aed::Session* s = aed::TheSession().get())
                    aed::RefreshUndoButtons(*s);
            }
            return answer;
        } catch (...) {
            return 0;
        }
    };
}

// Returns 0 for a record without an arrowhead, -1 when the editor cannot open now, and otherwise
// the result that CloseEditor coded. It blocks until the dialog has ended.
int16_t RunArrowheadEditor(ArrowEditRecord* record) {
    using aed::Live;
    if (!record || !record->arrowhead)
        return 0;
    if (aed::TheSession())
        return -1;
    // While the text editing window is open the editor does not open: the
    // window gets the keyboard focus, the record stays as it was.
    if (DocMan* current = GetCurrentDocMan())
        if (Object* textWindow = current->GetValue("ModalTextDialog")) {
            if (auto* panel = ObjectCast<VeltoManager>(textWindow))
                if (auto* dialogAide = ObjectCast<DialogAide>(panel->PeekAide()))
                    if (plat::WindowId w = dialogAide->GetDialogWindow(); Live(w))
                        plat::setFocus(w);
            return -1;
        }
    // Done before the dialog opens, so the arrowhead's line parameters are reset even if the edit
    // is cancelled.
    record->arrowhead->SetLineParams(false, false, 0, 0, 0, nullptr);
    // This value remains if the dialog ends without passing through CloseEditor, so such an ending
    // reads as cancelled.
    record->result = 0;
    MApp* app = GetCurrentAide();
    plat::WindowId owner = plat::activeWindow();
    if (!owner && app)
        owner = app->GetFrameWindow();
    // A field being edited (the stroke page's width) applies what it holds
    // when it loses the focus: it does so now, to the document current
    // before the editor, not later to the editor's private document.
    if (plat::WindowId focused = plat::focus(); focused && owner && focused != owner)
        plat::setFocus(owner);
    // The inspector's switchers and the text attributes panel would follow
    // the private document while it is current: they are hidden meanwhile.
    std::vector<OPtr<VeltoPanel>> hidden;
    if (VeltoApp* app = PeekAppObject())
        if (auto* panels = ObjectCast<MList>(app->GetValue(MNameIntern("AppPanels"))))
            for (int32_t id : {classid::kElemSw, classid::kFillSw, classid::kLineSw, classid::kTxtAtPnl})
                for (int32_t i = 0; i < panels->Count(); ++i)
                    if (auto* panel = ObjectCast<VeltoPanel>(panels->At(i));
                        panel && panel->GetClassId() == id && panel->PeekAide()) {
                        // The reference keeps the panel's object while the dialog runs. The break
                        // limits the hiding to the first panel of each class that has an aide.
                        hidden.emplace_back(panel);
                        panel->Hide();
                        break;
                    }
    RunResourceDialog(kArrowEditorDialog, owner, 0, ArrowheadEditorDialogProc(record));
    // Only panels hidden above are shown again, and each is tested first because it may have
    // become invalid while the dialog ran.
    for (OPtr<VeltoPanel>& panel : hidden)
        if (IsValidObject(panel.get()))
            panel->Show();
    // A dialog that ended without its own closing (destroyed with the
    // frame) still gives the document and the settings back.
    if (aed::Session* s = aed::TheSession().get()) {
        aed::CloseEditDocument(*s);
        aed::ForgetSession();
    }
    // The menus are given back as they were when the dialog began (the
    // private document's): they follow the document current now.
    if (VeltoApp* app = PeekAppObject())
        if (auto* menus = ObjectCast<MenuMgr>(app->GetValue(MNameIntern("MenuManager"))))
            menus->UpdateEnabling();
    return record->result;
}

// Null while no editor is open, and also during the short time when the session exists but its
// document has not been created.
DocMan* ArrowheadEditorDocument() {
    aed::Session* s = aed::TheSession().get();
    return s ? s->doc.get() : nullptr;
}

plat::WindowId ArrowheadEditorDialog() {
    aed::Session* s = aed::TheSession().get();
    return s ? s->dialog : 0;
}

}  // namespace iw
