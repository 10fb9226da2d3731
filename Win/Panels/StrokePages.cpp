/*
 * Runs two stroke pages, one for plain lines (dash, cap, join, miter, overprint, arrowheads) and
 * one for effect strokes with a length and a spacing. In both, SetAttribute unpacks a stroke's
 * properties into the aide, which shows them in its controls; a user command updates the aide and
 * calls the page's Apply; BuildAttribute makes a new stroke from what the aide reports. The plain
 * page also subscribes to the document's dash and arrowhead lists, which reach the aide through
 * Notify and fill its combos. New patterns and arrowheads are interned and put in the document's
 * list by a command before the aide keeps them.
 */
#include "Win/Panels/StrokePages.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Core/Command/ColorCmd.h"
#include "Core/Command/LinePatCmd.h"
#include "Core/Db/ArrowPath.h"
#include "Win/Panels/ArrowheadEditor.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/LinePat.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Panels/BasicFillPage.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"

namespace iw {

IW_REGISTER_CLASS(BasLnEd);
IW_REGISTER_CLASS(BasLnEdAide);
IW_REGISTER_CLASS(BdrLnEd);
IW_REGISTER_CLASS(BdrLnEdAide);

namespace stroke_pages_detail {

MName* Prop(const char* name) {
    return MNameIntern(name);
}

// Null for a null value and for an object of another class alike, so the SetAttribute methods fall
// back to their defaults in both cases.
MpObject* AsProcedure(Object* value) {
    return value && value->IsKindOf(classid::kMpObject) ? static_cast<MpObject*>(value) : nullptr;
}

// Retains the new value before releasing the old one: when both are the same object, the reverse
// order could destroy it in between. A null value empties the slot.
void Hold(Object*& slot, Object* value) {
    RetainObj(value);
    ReleaseObj(std::exchange(slot, value));
}

MList* AsList(Object* value) {
    return value ? ObjectCast<MList>(value) : nullptr;
}

// A hook that tests false, as it does until one is set, means the real editor runs.
ArrowheadEditorHook& EditorHook() {
    static ArrowheadEditorHook hook;
    return hook;
}

// The manager is set before InitAide so that the initialisation already has its page. If either
// call throws, the half-made aide is deleted here and the exception goes on to the caller, who
// never sees the pointer.
template <class Aide, class Page>
Aide* MakeAide(Page* page, int32_t classId) {
    auto* aide = new Aide();
    try {
        aide->SetManager(page);
        aide->InitAide(classId);
    } catch (...) {
        delete aide;
        throw;
    }
    return aide;
}

// Gives the combo text of a dash. Null, or an object that is not a LinePat, takes the list's third
// text, the one used for the entry without a dash; the spaces FormatDashes leaves at the end are
// trimmed.
std::string DashText(Object* dash) {
    auto* pattern = dash ? ObjectCast<LinePat>(dash) : nullptr;
    if (!pattern)
        return LoadLanguageListString(kStrokeEntryTexts, 3);
    std::string text = pattern->FormatDashes();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace stroke_pages_detail

namespace spd = stroke_pages_detail;

// Counts the lengths before the first zero, so a zero ends the pattern and later lengths are
// dropped: 4, 2, 0, 3 gives 2. Without a zero the result is the full count.
int16_t LeadingDashCount(const Fixed* lengths, int16_t count) {
    int16_t n = 0;
    while (n < count && lengths[n] != 0)
        ++n;
    return n;
}

// Returns the interned pattern, which need not be the object passed in, so callers must go on with
// the result. The command runs only when the document's list lacks that pattern, and a missing
// list counts as lacking it. Without a document the pattern is interned and nothing is recorded.
LinePat* AddDashPatternToDocument(DocMan* document, LinePat* pattern) {
    if (!pattern)
        return nullptr;
    LinePat* shared = pattern->Intern();
    if (!document)
        return shared;
    MList* list = spd::AsList(document->GetValue("DashPatterns"));
    if (!list || list->IndexOf(shared) < 0) {
        OPtr<LinePatCmd> command(NewLinePatCmd(document, GetCommandName(kDashUndoItem), shared));
        document->DoCommand(command.get());
    }
    return shared;
}

// Works as the dash version does, except that an object that is not an ArrowPath comes back
// unchanged and is never added to the document.
Object* AddArrowheadToDocument(DocMan* document, Object* arrowhead) {
    auto* path = arrowhead ? ObjectCast<ArrowPath>(arrowhead) : nullptr;
    if (!path)
        return arrowhead;
    ArrowPath* shared = path->Intern();
    if (!document)
        return shared;
    MList* list = spd::AsList(document->GetValue("Arrowheads"));
    if (!list || list->IndexOf(shared) < 0) {
        OPtr<AddArrowHeadCmd> command(AddArrowHeadCmd::Create(document, nullptr, shared, nullptr));
        document->DoCommand(command.get());
    }
    return shared;
}

void SetArrowheadEditorHookForTesting(ArrowheadEditorHook hook) {
    spd::EditorHook() = std::move(hook);
}

// The answer carries both the outcome and the side: 1 accepted and 0 cancelled for the end, 1001
// and 1000 for the start. Without an ArrowPath to edit, it returns the cancelled answer of the
// requested side without opening anything. An installed hook gets the arguments before these
// checks.
int32_t OpenArrowheadEditor(Object* arrowhead, Object* copyFrom, bool start) {
    if (spd::EditorHook())
        return spd::EditorHook()(arrowhead, copyFrom, start);
    ArrowEditRecord record;
    record.arrowhead = arrowhead ? ObjectCast<ArrowPath>(arrowhead) : nullptr;
    record.source = copyFrom ? ObjectCast<ArrowPath>(copyFrom) : nullptr;
    record.side = start;
    if (!record.arrowhead)
        return start ? 1000 : 0;
    return RunArrowheadEditor(&record);
}

// ---- BasLnEd

void BasLnEd::Notify(Object* key, Object* value) {
    LineEd::Notify(key, value);
    // Works on an aide that already exists; without one the new list is not passed on.
    auto* aide = ObjectCast<BasLnEdAide>(PeekAide());
    if (!aide)
        return;
    if (IsKey(key, "DashPatterns"))
        aide->SetDashList(value);
    else if (IsKey(key, "Arrowheads"))
        aide->SetArrowheadList(value);
}

// These two names must stay the same as the keys Notify tests, or the combos would no longer
// follow the document.
void BasLnEd::AttachDocument() {
    LineEd::AttachDocument();
    Subscribe(MNameIntern("DashPatterns"), 1, true);
    Subscribe(MNameIntern("Arrowheads"), 1, true);
}

// A null stroke or one that is no procedure shows the default values with a width of one. A
// procedure of another kind than a basic line hands over only its colour and width, while the cap,
// join, miter, dash and arrowheads keep the defaults of Values.
void BasLnEd::SetAttribute(Object* stroke) {
    BasLnEdAide::Values values;
    Object* color = nullptr;
    Fixed width = kFixedOne;
    MpObject* proc = spd::AsProcedure(stroke);
    if (proc) {
        color = proc->GetObjectProp(spd::Prop("color"), 0);
        width = proc->GetIntProp(spd::Prop("width"), 0);
        if (proc->IsKindOf(classid::kBasicLine)) {
            values.overprint = proc->GetShortProp(spd::Prop("overprint"), 0) != 0;
            values.cap = proc->GetShortProp(spd::Prop("linecap"), 0);
            values.join = proc->GetShortProp(spd::Prop("linejoin"), 0);
            values.miter = proc->GetIntProp(spd::Prop("miterlimit"), 0);
            values.dash = proc->GetObjectProp(spd::Prop("dash"), 0);
            values.arrow1 = proc->GetObjectProp(spd::Prop("arrow1"), 0);
            values.arrow2 = proc->GetObjectProp(spd::Prop("arrow2"), 0);
        }
    }
    if (!color)
        color = GetSummaryColor(this, false);
    // Colour and width go in first because ShowStrokeValues ends by refreshing the colour well and
    // the overprint box from the aide's current colour.
    if (auto* aide = ObjectCast<BasLnEdAide>(GetAide())) {
        aide->SetColorAndWidth(color, width);
        aide->ShowStrokeValues(values);
    }
}

// Still returns a line when there is no aide: one with no colour, zero width and the default
// Values. The dash and arrowheads in values are plain pointers to objects the aide holds.
OPtr<Object> BasLnEd::BuildAttribute() {
    auto* aide = ObjectCast<BasLnEdAide>(GetAide());
    Object* color = nullptr;
    Fixed width = 0;
    BasLnEdAide::Values values;
    if (aide) {
        aide->GetColorAndWidth(&color, &width);
        values = aide->GetStrokeValues();
    }
    OPtr<BasicLine> line(NewBasicLine());
    // Reset comes before the setters so that the page's values are the last ones written.
    line->Reset();
    line->SetObjectProp(spd::Prop("color"), 0, color);
    line->SetShortProp(spd::Prop("overprint"), 0, values.overprint ? 1 : 0);
    line->SetIntProp(spd::Prop("width"), 0, width);
    line->SetShortProp(spd::Prop("linecap"), 0, values.cap);
    line->SetShortProp(spd::Prop("linejoin"), 0, values.join);
    line->SetIntProp(spd::Prop("miterlimit"), 0, values.miter);
    line->SetObjectProp(spd::Prop("dash"), 0, values.dash);
    line->SetObjectProp(spd::Prop("arrow1"), 0, values.arrow1);
    line->SetObjectProp(spd::Prop("arrow2"), 0, values.arrow2);
    return OPtr<Object>(line.get());
}

Object* BasLnEd::CreateAide() {
    return spd::MakeAide<BasLnEdAide>(this, classid::kBasLnEdAide);
}

// ---- BasLnEdAide

BasLnEdAide::~BasLnEdAide() {
    // Each of the five slots owns a reference taken by Hold. A slot is emptied before its object
    // is released, so nothing run by the release finds a stale pointer in it.
    for (Object** slot : {&dash_, &arrow1_, &arrow2_, &arrowList_, &dashList_})
        ReleaseObj(std::exchange(*slot, nullptr));
}

VeltoAide* BasLnEdAide::InitAide(int32_t classId) {
    LineEdAide::InitAide(classId);
    // A style host window calls for the style variant of the sheet; both variants must offer the
    // control ids used below.
    LoadNestedSheet(PageFamily::kStroke, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

// Mixes two sources: cap, join, dash and arrowheads come from the fields that the commands keep up
// to date, while the miter limit and the overprint box are read from the controls at this moment.
// Without a window the values last shown are returned as they are.
BasLnEdAide::Values BasLnEdAide::GetStrokeValues() {
    Values v;
    v.cap = cap_;
    v.join = join_;
    v.dash = dash_;
    v.arrow1 = arrow1_;
    v.arrow2 = arrow2_;
    v.overprint = shownOverprint_;
    v.miter = shownMiter_;
    if (plat::WindowId w = Window()) {
        Fixed miter = 0;
        // The miter text is parsed only when it differs from the text last shown. That text has
        // four decimals, so parsing it untouched could round a finer stored limit and change the
        // stroke. Text that does not parse falls back to the shown limit, and the result is
        // clamped in both branches.
        if (plat::dlgItemText(w, kMiter) != shownMiterText_ && ParseDlgItemFixed(w, kMiter, &miter))
            v.miter = std::clamp(miter, kMinMiterLimit, kMaxMiterLimit);
        else
            v.miter = std::clamp(shownMiter_, kMinMiterLimit, kMaxMiterLimit);
        v.overprint = IsDlgItemChecked(w, kOverprint);
    }
    return v;
}

void BasLnEdAide::ShowStrokeValues(const Values& v) {
    plat::WindowId w = Window();
    // Without a window the call returns before any field changes, so the aide keeps its earlier
    // values.
    if (!w)
        return;
    cap_ = v.cap;
    join_ = v.join;
    spd::Hold(dash_, v.dash);
    spd::Hold(arrow1_, v.arrow1);
    spd::Hold(arrow2_, v.arrow2);
    shownOverprint_ = v.overprint;
    shownMiter_ = v.miter;
    // A value outside 0 ... 2 checks no button of its group.
    const uint32_t caps[] = {kCapButt, kCapRound, kCapSquare};
    const uint32_t joins[] = {kJoinMiter, kJoinRound, kJoinBevel};
    // The loop index is the stored value, so the order of both arrays matters: 0, 1 and 2 are
    // butt, round and square for caps, and miter, round and bevel for joins.
    for (int16_t i = 0; i < 3; ++i) {
        CheckDlgItem(w, caps[i], v.cap == i);
        CheckDlgItem(w, joins[i], v.join == i);
    }
    // GetStrokeValues compares the field with this text to tell whether the user has edited the
    // limit.
    shownMiterText_ = FormatFixedDecimals(v.miter, 4);
    plat::setDlgItemText(w, kMiter, shownMiterText_);
    CheckDlgItem(w, kOverprint, v.overprint);
    // The combos are filled after the dash and arrowheads have been stored, since they choose
    // their selected entries from those fields.
    FillDashCombo();
    FillArrowCombos();
    RefreshColor();
}

MList* BasLnEdAide::GetDashList() const {
    return spd::AsList(dashList_);
}

// Only stores the dash; refilling the combo and applying the stroke are left to the caller.
void BasLnEdAide::SetDash(Object* dash) {
    spd::Hold(dash_, dash);
}

void BasLnEdAide::FillDashCombo() {
    plat::WindowId w = Window();
    if (!w)
        return;
    fillingDash_ = true;
    // Lowers the flag on every way out of the method, an exception included. A flag left up would
    // keep the dash command from applying the user's later choices.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{fillingDash_};
    plat::sendDlgItem(w, kDash, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    auto add = [&](Object* dash) {
        const std::string text = spd::DashText(dash);
        plat::sendDlgItem(w, kDash, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    };
    add(nullptr);
    MList* list = GetDashList();
    // Entry 0 is the line without a dash, so a pattern at list index 2 is entry 3. Patterns are
    // compared by identity; one missing from the list leaves entry 0 selected while dash_ stays as
    // it is.
    int32_t selected = 0;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        add(list->At(i));
        if (dash_ && list->At(i) == dash_)
            selected = i + 1;
    }
    SetDlgComboSel(w, kDash, selected);
}

void BasLnEdAide::FillArrowCombos() {
    plat::WindowId w = Window();
    if (!w)
        return;
    MList* list = spd::AsList(arrowList_);
    for (uint32_t id : {kArrow1, kArrow2}) {
        plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
        // Two fixed entries come ahead of the arrowheads, so list index 0 is entry 2 and carries
        // the number 1 in its text. OnSheetCommand subtracts the same 2 when it reads a choice.
        for (int32_t item : {1, 2}) {
            const std::string text = LoadLanguageListString(kStrokeEntryTexts, item);
            plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        }
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            const std::string text = LoadLanguageListString(kStrokeEntryTexts, 4) + " " + std::to_string(i + 1);
            const intptr_t at =
                plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
            // The item data is a bare pointer for which the combo takes no reference. It goes on
            // the row that the add call returned.
            plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at),
                              reinterpret_cast<intptr_t>(list->At(i)));
        }
        Object* current = id == kArrow1 ? arrow1_ : arrow2_;
        const int32_t index = list && current ? list->IndexOf(current) : -1;
        SetDlgComboSel(w, id, index >= 0 ? index + 2 : 0);
    }
}

void BasLnEdAide::SetDashList(Object* list) {
    spd::Hold(dashList_, list);
    FillDashCombo();
}

void BasLnEdAide::SetArrowheadList(Object* list) {
    MList* before = spd::AsList(arrowList_);
    MList* after = spd::AsList(list);
    // The counts are compared before Hold, which may release the last reference to the old list
    // and leave before dangling.
    const bool same = before && after && before->Count() == after->Count();
    spd::Hold(arrowList_, list);
    if (!same)
        FillArrowCombos();
}

void BasLnEdAide::RefreshColor() {
    plat::WindowId w = Window();
    if (!w)
        return;
    // The overprint box can be used only with a colour that is able to overprint, so this runs
    // after each change of colour.
    plat::enable(plat::dlgItem(w, kOverprint), ColorCanOverprint(GetColor()));
    plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(GetColor()));
    plat::invalidate(plat::dlgItem(w, kWell), static_cast<const plat::Rect*>(nullptr), false);
}

void BasLnEdAide::OnColorChanged(Object* color) {
    // Reacts only when the changed colour is the very object the page shows; changes to other
    // colours leave the page alone.
    if (color && color == GetColor()) {
        SetColor(color);
        RefreshColor();
    }
}

void BasLnEdAide::ReadWidthBack() {
    SetWidth(GetWidth());
}

void BasLnEdAide::OnSheetInit() {
    FillStockWeights(this, kWidth, true);
}

void BasLnEdAide::ArrowheadEdited(int32_t result, Object* arrowhead) {
    // Only an accepted shape (1, or 1001 for the start) joins the list: -1
    // (the editor did not open) and the cancelled answers leave it.
    if ((result != 1 && result != 1001) || !arrowhead)
        return;
    // An accepted editor with nothing selected leaves the arrowhead empty.
    if (auto* path = ObjectCast<ArrowPath>(arrowhead); path && path->GetPointCount() == 0)
        return;
    auto* page = ObjectCast<LineEd>(GetPage());
    DocMan* doc = page ? DocManFromManager(page) : nullptr;
    // The shared object may be an equal arrowhead that existed before, so it is the one kept in
    // the slot, not the edited path.
    Object* shared = AddArrowheadToDocument(doc, arrowhead);
    // Only 1 and 1001 get this far, so a result above 1000 means the start arrowhead.
    const bool start = result > 1000;
    if (start)
        spd::Hold(arrow1_, shared);
    else
        spd::Hold(arrow2_, shared);
    if (plat::WindowId w = Window()) {
        // The refill follows the change of slot, so the combo selects the new arrowhead.
        FillArrowCombos();
        plat::setFocus(plat::dlgItem(w, start ? kArrow1 : kArrow2));
    }
    if (page)
        page->Apply();
}

// True when the dialog ends with OK. By then the dialog procedure has already stored the new
// pattern and applied the stroke, so the caller has nothing more to do.
bool BasLnEdAide::EditDashPattern() {
    MApp* app = GetCurrentAide();
    plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    return RunResourceDialog(kDashDialog, frame, 0, DashDialogProc(this)) == plat::IDOK;
}

// Returns 1 for a command it has dealt with and 0 for the rest, including combo notices that need
// no action and calls made without a window or page.
intptr_t BasLnEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    auto* page = ObjectCast<LineEd>(GetPage());
    if (!w || !page)
        return 0;
    // Keeps the page alive to the end of the command, whatever Apply or a modal editor sets off.
    OPtr<LineEd> hold(page);
    switch (id) {
    case kWell: {
        if (note != kNotifyColorChanged)
            return 0;
        auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgGetColor, 0, 0));
        // The well answers with a pointer packed into an integer, so it is checked before use.
        // With no valid colour the command counts as handled and the stroke stays unchanged.
        if (!color || !IsValidObject(color))
            return 1;
        SetColor(color);
        RefreshColor();
        page->Apply();
        return 1;
    }
    case kOverprint:
        // The new state of the box is not stored here: GetStrokeValues reads it from the control.
        ReadWidthBack();
        page->Apply();
        return 1;
    case kWidth:
        if (note == plat::CBN_SELENDOK)
            ApplyStockWeight(this, kWidth);
        return note == plat::CBN_SELENDOK ? 1 : 0;
    case kCapSquare: case kCapRound: case kCapButt:
        cap_ = id == kCapSquare ? 2 : id == kCapRound ? 1 : 0;
        page->Apply();
        return 1;
    case kJoinMiter: case kJoinRound: case kJoinBevel:
        // Relies on the ids for miter, round and bevel being consecutive and in this order, which
        // yields the values 0, 1 and 2 that ShowStrokeValues expects.
        join_ = int16_t(id - kJoinMiter);
        page->Apply();
        return 1;
    case kDash: {
        if (note != plat::CBN_SELCHANGE)
            return 0;
        const int32_t entry = GetDlgComboSel(w, kDash);
        MList* list = GetDashList();
        // Entry 0, or an entry beyond the list, means no dash; entry 3 takes the pattern at index
        // 2.
        SetDash(entry > 0 && list && entry - 1 < list->Count() ? list->At(entry - 1) : nullptr);
        // Choosing a pattern with Alt held down opens the dash editor. The pattern has been stored
        // just before, so the dialog starts with its lengths, and its OK button does the applying.
        if (entry > 0 && plat::keyState(plat::VK_MENU) < 0) {
            EditDashPattern();
            return 1;
        }
        // Only the user's choice applies, never the list's own refill.
        if (!fillingDash_)
            page->Apply();
        return 1;
    }
    case kArrow1: case kArrow2: {
        if (note != plat::CBN_CLOSEUP && note != plat::CBN_SELENDOK)
            return 0;
        const bool start = id == kArrow1;
        const int32_t entry = GetDlgComboSel(w, id);
        MList* list = spd::AsList(arrowList_);
        // Entries 0 and 1 stand for no arrowhead of the list; entry 5 takes the one at index 3.
        Object* chosen = entry >= 2 && list && entry - 2 < list->Count() ? list->At(entry - 2) : nullptr;
        // Entry 1 opens the editor with nothing to copy from, and Alt with a listed arrowhead
        // opens it with that one as the source. In both cases a fresh path takes the edit, and the
        // listed arrowhead is only passed along to copy.
        if (entry == 1 || (entry >= 2 && plat::keyState(plat::VK_MENU) < 0)) {
            OPtr<ArrowPath> fresh(NewArrowPath());
            const int32_t result = OpenArrowheadEditor(fresh.get(), chosen, start);
            ArrowheadEdited(result, fresh.get());
            // After a cancelled or failed edit the combo still shows the entry that opened the
            // editor; the refill selects the arrowhead in use again.
            if (result != 1 && result != 1001)
                FillArrowCombos();
            return 1;
        }
        // With no entry selected, the current arrowhead stays.
        if (entry < 0)
            return 1;
        spd::Hold(start ? arrow1_ : arrow2_, chosen);
        page->Apply();
        return 1;
    }
    case plat::IDOK:
        ReadWidthBack();
        ApplyAndActivate();
        return 1;
    default:
        return 0;
    }
}

// The procedure captures a bare aide pointer and takes no reference, hence the validity check at
// each event before the aide is touched. The eight lengths belong to the controls 101 to 108.
plat::WndProc DashDialogProc(BasLnEdAide* aide) {
    return [aide](plat::Event& e) -> intptr_t {
        if (!IsValidObject(aide))
            return 0;
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            // The current pattern's lengths in the current units; a copy
            // takes the edit.
            Fixed lengths[8] = {};
            // Without a current pattern the lengths stay zero, and the dialog opens with eight
            // zero fields.
            if (auto* pattern = aide->GetDash() ? ObjectCast<LinePat>(aide->GetDash()) : nullptr)
                pattern->GetDashes(8, lengths);
            for (uint32_t i = 0; i < 8; ++i)
                SetDlgItemMeasure(e.window, 101 + i, lengths[i], aide->Units(), 2);
            ModalDisableWindows(e.window, true);
            return 1;
        }
        case plat::Ev::Command:
            if (e.code == plat::IDOK) {
                Fixed lengths[8] = {};
                for (uint32_t i = 0; i < 8; ++i)
                    lengths[i] = std::max(GetDlgItemMeasure(e.window, 101 + i, aide->Units(), 2), Fixed(0));
                const int16_t count = LeadingDashCount(lengths, 8);
                OPtr<LinePat> pattern(NewObject<LinePat>());
                pattern->Init(0, count, lengths);
                auto* page = ObjectCast<LineEd>(aide->GetPage());
                DocMan* doc = page ? DocManFromManager(page) : nullptr;
                // The dash must be set before Apply, because the stroke is built from the aide's
                // stored dash. Without a page the pattern is still interned and stored, but no
                // document receives it.
                aide->SetDash(AddDashPatternToDocument(doc, pattern.get()));
                if (page)
                    page->Apply();
                EndModalDialog(e.window, plat::IDOK);
                return 1;
            }
            if (e.code == plat::IDCANCEL) {
                EndModalDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            return 0;
        default:
            return 0;
        }
    };
}

// ---- BdrLnEd

void BdrLnEd::SetAttribute(Object* stroke) {
    Object* color = nullptr;
    // These starting values are for the case without a stroke procedure; a procedure replaces the
    // width and clears the length and spacing before its own are read.
    Fixed width = 20 * kFixedOne, length = 20 * kFixedOne, spacing = 0;
    int16_t effect = 0;
    if (MpObject* proc = spd::AsProcedure(stroke)) {
        color = proc->GetObjectProp(spd::Prop("color"), 0);
        width = proc->GetIntProp(spd::Prop("width"), 0);
        length = spacing = 0;
        if (proc->IsKindOf(classid::kCustomProc)) {
            effect = proc->GetShortProp(spd::Prop("procid"), 0);
            length = proc->GetIntProp(spd::Prop("length"), 0);
            spacing = proc->GetIntProp(spd::Prop("spacing"), 0);
            // A neon stroke has only a width: no colour, length or
            // spacing among its properties.
            if (!color && length == 0 && spacing == 0 && width != 0)
                effect = kNeonEffect;
        }
        if (length == 0)
            length = width;
    }
    if (!color)
        color = GetSummaryColor(this, false);
    if (auto* aide = ObjectCast<BdrLnEdAide>(GetAide())) {
        aide->SetColorAndWidth(color, width);
        aide->ShowCustomStrokeValues(effect, length, spacing);
    }
}

// Unlike the plain page, this one returns an empty result when there is no aide.
OPtr<Object> BdrLnEd::BuildAttribute() {
    auto* aide = ObjectCast<BdrLnEdAide>(GetAide());
    if (!aide)
        return {};
    Object* color = nullptr;
    Fixed width = 0;
    aide->GetColorAndWidth(&color, &width);
    const BdrLnEdAide::Values v = aide->GetCustomStrokeValues();
    // kNeonEffect is a marker used within the page. The stroke itself gets effect 0, and family 4
    // instead of 3 tells neon from the other effects.
    OPtr<CustomProc> stroke(NewCustomStroke(v.effect == kNeonEffect ? 0 : v.effect, v.family, color, width, v.length,
                                            v.spacing));
    return OPtr<Object>(stroke.get());
}

Object* BdrLnEd::CreateAide() {
    return spd::MakeAide<BdrLnEdAide>(this, classid::kBdrLnEdAide);
}

// ---- BdrLnEdAide

VeltoAide* BdrLnEdAide::InitAide(int32_t classId) {
    LineEdAide::InitAide(classId);
    effect_ = previous_ = -1;
    LoadNestedSheet(PageFamily::kStroke, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

void BdrLnEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    FillStockWeights(this, kWidth, true);
    // Items 2 ... 23 carry effects 1 ... 21 and "Neon"; item 1 goes last.
    auto add = [&](int32_t item, intptr_t data) {
        const std::string text = LoadLanguageListString(kEffectList, item);
        // The effect number is tied to the row the add call returned and is later read and
        // selected by this data. Positions in the combo therefore carry no meaning: text 5 stands
        // for effect 4 wherever it sits.
        const intptr_t at =
            plat::sendDlgItem(w, kEffect, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        plat::sendDlgItem(w, kEffect, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), data);
    };
    for (int32_t item = 2; item <= 23; ++item)
        add(item, item == 23 ? kNeonEffect : item - 1);
    add(1, 0);
}

BdrLnEdAide::Values BdrLnEdAide::GetCustomStrokeValues() {
    Values v;
    // A negative effect, such as the -1 set by InitAide before anything is shown, counts as 0,
    // while kNeonEffect passes whatever its sign.
    v.effect = effect_ < 0 && effect_ != kNeonEffect ? 0 : effect_;
    v.length = shownLength_;
    v.spacing = shownSpacing_;
    plat::WindowId w = Window();
    if (w)
        if (GetDlgComboSel(w, kEffect) >= 0)
            v.effect = int16_t(GetDlgComboItemData(w, kEffect));
    if (v.effect == kNeonEffect) {
        v.family = 4;
        // Neon leaves before the measure fields are read, since they are disabled for it and may
        // still show the numbers of an earlier effect.
        v.length = v.spacing = 0;
        return v;
    }
    v.family = 3;
    if (w) {
        v.length = std::clamp(GetDlgItemMeasure(w, kLength, Units(), 2), kMinEffectLength, kMaxEffectLength);
        v.spacing = std::clamp(GetDlgItemMeasure(w, kSpacing, Units(), 2), Fixed(0), kMaxEffectLength);
        // Writes the clamped values back, so calling this method can change the visible fields: a
        // negative spacing turns into 0 on screen as well as in the stroke.
        SetDlgItemMeasure(w, kLength, v.length, Units(), 2);
        SetDlgItemMeasure(w, kSpacing, v.spacing, Units(), 2);
    }
    return v;
}

void BdrLnEdAide::EnableLengthFields(bool enable) {
    plat::WindowId w = Window();
    // The colour well is switched together with the measures because a neon stroke uses none of
    // them.
    for (uint32_t id : {kLength, kSpacing, 209u, 208u, kWell, 202u})
        plat::enable(plat::dlgItem(w, id), enable);
}

void BdrLnEdAide::ShowCustomStrokeValues(int16_t effect, Fixed length, Fixed spacing) {
    // The fields are stored before the window is checked, so these values are kept even when there
    // is no window to show them.
    previous_ = effect_;
    effect_ = effect;
    shownLength_ = std::clamp(length, kMinEffectLength, kMaxEffectLength);
    shownSpacing_ = std::clamp(spacing, Fixed(0), kMaxEffectLength);
    plat::WindowId w = Window();
    if (!w)
        return;
    if (effect == kNeonEffect) {
        EnableLengthFields(false);
    } else {
        EnableLengthFields(true);
        SetDlgItemMeasure(w, kLength, shownLength_, Units(), 2);
        SetDlgItemMeasure(w, kSpacing, shownSpacing_, Units(), 2);
    }
    SelectDlgComboByData(w, kEffect, effect);
    plat::invalidate(plat::dlgItem(w, kPreview), static_cast<const plat::Rect*>(nullptr), true);
    RefreshColor();
}

void BdrLnEdAide::RefreshColor() {
    if (plat::WindowId w = Window())
        plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(GetColor()));
}

void BdrLnEdAide::OnColorChanged(Object* color) {
    (void)color;
    RefreshColor();
}

// Both measures are read in the old units and written in the new ones, so the length stays the
// same while its number changes: 1 inch becomes 72 in points. This has to precede the base call,
// after which Units() would no longer give the old units for reading. Disabled fields, as under
// neon, are left alone.
void BdrLnEdAide::SetTarget(Object* units) {
    plat::WindowId w = Window();
    if (w && units != GetTarget() && plat::isEnabled(plat::dlgItem(w, kLength))) {
        auto* after = units ? ObjectCast<UnitHandler>(units) : nullptr;
        for (uint32_t id : {kLength, kSpacing}) {
            const Fixed value = GetDlgItemMeasure(w, id, Units(), 2);
            SetDlgItemMeasure(w, id, value, after, 2);
        }
    }
    LineEdAide::SetTarget(units);
}

intptr_t BdrLnEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    auto* page = ObjectCast<LineEd>(GetPage());
    if (!w || !page)
        return 0;
    OPtr<LineEd> hold(page);
    switch (id) {
    case kWell: {
        if (note != kNotifyColorChanged)
            return 0;
        auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, kWell, plat::Ev::User, kMsgGetColor, 0, 0));
        if (color && IsValidObject(color)) {
            SetColor(color);
            RefreshColor();
            page->Apply();
        }
        return 1;
    }
    case kEffect: {
        if (note != plat::CBN_SELCHANGE)
            return 0;
        const auto chosen = int16_t(GetDlgComboItemData(w, kEffect));
        previous_ = effect_;
        effect_ = chosen;
        // Picking the current effect again ends here, so no stroke is built or applied for it.
        if (effect_ == previous_)
            return 1;
        EnableLengthFields(chosen != kNeonEffect);
        plat::invalidate(plat::dlgItem(w, kPreview), static_cast<const plat::Rect*>(nullptr), true);
        page->Apply();
        return 1;
    }
    case kWidth:
        // Only a confirmed choice applies a stock weight; other notices from the combo are
        // reported as not handled.
        if (note == plat::CBN_SELENDOK)
            ApplyStockWeight(this, kWidth);
        return note == plat::CBN_SELENDOK ? 1 : 0;
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    default:
        return 0;
    }
}

BasLnEd* NewBasLnEd() { return NewObject<BasLnEd>(); }
BdrLnEd* NewBdrLnEd() { return NewObject<BdrLnEd>(); }

}  // namespace iw
