/*
 * Shows a path's flags, flatness, count and selected points on the inspector page and writes the
 * page's values back into a command's copy of the path. PathEd handles the element's properties,
 * while PathEdAide handles the controls, the remembered radio and the pending retract requests.
 * User actions that change something go through PathEdAide::Apply, and PathEd::ApplyToCopy then
 * pulls the values through the aide's Get methods. The aide remembers the text it last put into
 * the flatness, x and y fields and the exact location behind x and y, so code that sets one of
 * these texts must call NoteShown afterwards, or the field counts as edited.
 */
#include "Win/Panels/PathPage.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Panels/PageAides.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(PathEd);
IW_REGISTER_CLASS(PathEdAide);

namespace path_page_detail {

MName* P(Prop prop) { return PropName(prop); }

constexpr uint32_t kPointControls[] = {PathEdAide::kTypeCaption, PathEdAide::kCurve,       PathEdAide::kCorner,
                                       PathEdAide::kConnector,   PathEdAide::kHandleCaption, PathEdAide::kRetractIn,
                                       PathEdAide::kRetractOut,  PathEdAide::kAutomatic};
constexpr uint32_t kLocationControls[] = {PathEdAide::kLocationCaption, PathEdAide::kXCaption, PathEdAide::kX,
                                          PathEdAide::kYCaption, PathEdAide::kY};

void ShowItems(plat::WindowId w, const uint32_t* ids, size_t n, bool show) {
    for (size_t i = 0; i < n; ++i)
        if (plat::WindowId item = plat::dlgItem(w, ids[i]))
            plat::show(item, show ? plat::SW_SHOW : plat::SW_HIDE);
}

// Maps a field to its index in shown_. Any id other than flatness and x lands in slot 2, so call
// it with kFlatness, kX or kY alone.
size_t ShownSlot(uint32_t id) {
    return id == PathEdAide::kFlatness ? 0 : id == PathEdAide::kX ? 1 : 2;
}

}  // namespace path_page_detail

namespace pathpgd = path_page_detail;

// ---- PathEd

void PathEd::SetElement(Element* element) {
    // The base class gets the element even when it is null; the rest of the method needs an
    // element and an aide of this page's own class.
    ElemEd::SetElement(element);
    auto* aide = ObjectCast<PathEdAide>(GetAide());
    if (!element || !aide)
        return;
    aide->ShowPathValues(element->GetShortProp(pathpgd::P(Prop::kClosed), -1) ? 1 : 0,
                         element->GetShortProp(pathpgd::P(Prop::kEvenOdd), -1) ? 1 : 0,
                         element->GetShortProp(pathpgd::P(Prop::kFlatness), -1));
    aide->ShowPointCount(element->GetShortProp(pathpgd::P(Prop::kCount), -1));
    // The count tag decides which controls appear: below 1 no point controls, from 1 on the point
    // controls, and at exactly 1 the location too.
    const int32_t selected = GetTagInt(element, kPathSelectedCountTag);
    if (selected < 1) {
        aide->HidePointControls();
    } else {
        int16_t type = 0;
        bool first = true, allAutomatic = true;
        // A guard of one step per point keeps a path that answers its
        // selection in a circle from holding the page.
        const int32_t count = element->GetShortProp(pathpgd::P(Prop::kCount), -1);
        // Asking for kNextSelected at index -1 starts the walk, and a negative answer ends it.
        // ApplyToCopy walks the selection the same way.
        int16_t i = element->GetShortProp(pathpgd::P(Prop::kNextSelected), -1);
        for (int32_t step = 0; i >= 0 && step <= count; ++step) {
            const int16_t kind = element->GetShortProp(pathpgd::P(Prop::kPointType), i);
            // Folds the point types into one value. Types 2, 2, 0 give 2, 2 and then -1, and -1
            // stays because it differs from the types that follow. The page then checks no radio.
            if (first)
                type = kind;
            else if (kind != type)
                type = -1;
            first = false;
            // One point without automatic curvature is enough to leave the box unchecked.
            if (element->GetShortProp(pathpgd::P(Prop::kAutocurvature), i) == 0)
                allAutomatic = false;
            i = element->GetShortProp(pathpgd::P(Prop::kNextSelected), i);
        }
        aide->ShowPointValues(type, allAutomatic);
    }
    if (selected == 1) {
        FixedPoint at{};
        element->GetPointProp(pathpgd::P(Prop::kLocation), element->GetShortProp(pathpgd::P(Prop::kNextSelected), -1), &at);
        aide->ShowLocation(at.x, at.y);
    } else {
        aide->HideLocation();
    }
}

void PathEd::ApplyToCopy(Element* copy) {
    auto* aide = ObjectCast<PathEdAide>(GetAide());
    if (!copy || !aide)
        return;
    int16_t closed = 1, evenOdd = 0, flatness = 0;
    aide->GetPathValues(&closed, &evenOdd, &flatness);
    // Index -1 addresses the path as a whole; the point properties further down take a point's
    // index.
    SetShortPropIfChanged(copy, pathpgd::P(Prop::kClosed), -1, closed);
    SetShortPropIfChanged(copy, pathpgd::P(Prop::kEvenOdd), -1, evenOdd);
    SetShortPropIfChanged(copy, pathpgd::P(Prop::kFlatness), -1, flatness);
    const int32_t selected = GetTagInt(copy, kPathSelectedCountTag);
    // The location is written before the handles below, because retraction reads the point's place
    // back from the copy and must find the new one.
    if (selected == 1) {
        Fixed x = 0, y = 0;
        if (aide->GetLocation(&x, &y))
            SetPointPropIfChanged(copy, pathpgd::P(Prop::kLocation), copy->GetShortProp(pathpgd::P(Prop::kNextSelected), -1),
                                  x, y);
    }
    if (selected < 1)
        return;
    int16_t type = -1, automatic = 0;
    bool retractIn = false, retractOut = false;
    aide->GetPointValues(&type, &automatic, &retractIn, &retractOut);
    const int32_t count = copy->GetShortProp(pathpgd::P(Prop::kCount), -1);
    int16_t i = copy->GetShortProp(pathpgd::P(Prop::kNextSelected), -1);
    for (int32_t step = 0; i >= 0 && step <= count; ++step) {
        // With a mixed selection the aide answers -1, and the points keep their own types.
        if (type >= 0)
            SetShortPropIfChanged(copy, pathpgd::P(Prop::kPointType), i, type);
        SetShortPropIfChanged(copy, pathpgd::P(Prop::kAutocurvature), i, automatic);
        // A handle is retracted by putting it exactly on its point: kBcp1Location for the incoming
        // one, kBcp2Location for the outgoing one. Both can happen in one pass.
        if (retractIn || retractOut) {
            FixedPoint at{};
            copy->GetPointProp(pathpgd::P(Prop::kLocation), i, &at);
            if (retractIn)
                copy->SetPointProp(pathpgd::P(Prop::kBcp1Location), i, at.x, at.y);
            if (retractOut)
                copy->SetPointProp(pathpgd::P(Prop::kBcp2Location), i, at.x, at.y);
        }
        i = copy->GetShortProp(pathpgd::P(Prop::kNextSelected), i);
    }
}

Object* PathEd::CreateAide() { return MakePageAide<PathEdAide>(this, classid::kPathEdAide); }

PathEd* NewPathEd() { return NewObject<PathEd>(); }

// ---- PathEdAide

VeltoAide* PathEdAide::InitAide(int32_t classId) {
    ElemEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kElement, kTemplate);
    return this;
}

int16_t PathEdAide::FlatnessOfText(const std::string& text) {
    const double value = EvalSumExpression(text);
    // Written as a negated comparison so that a NaN also gives 0. "3-5" gives 0, "12.9" gives 12,
    // and "50+60" is held to 100 before the cast, which keeps large sums within int16_t.
    if (!(value > 0))
        return 0;
    return static_cast<int16_t>(std::min(value, 100.0));
}

void PathEdAide::GetPathValues(int16_t* closed, int16_t* evenOdd, int16_t* flatness) {
    plat::WindowId w = Window();
    if (!w) {
        *closed = 1, *evenOdd = 0, *flatness = 0;
        return;
    }
    *closed = IsDlgItemChecked(w, kClosed) ? 1 : 0;
    *evenOdd = IsDlgItemChecked(w, kEvenOdd) ? 1 : 0;
    *flatness = FlatnessOfText(plat::dlgItemText(w, kFlatness));
}

void PathEdAide::GetPointValues(int16_t* type, int16_t* automatic, bool* retractIn, bool* retractOut) {
    *type = radio_ == kCurve ? 2 : radio_ == kCorner ? 0 : radio_ == kConnector ? 1 : -1;
    plat::WindowId w = Window();
    *automatic = w && IsDlgItemChecked(w, kAutomatic) ? 1 : 0;
    *retractIn = retractIn_;
    *retractOut = retractOut_;
    // A retract button is a single request, not a state. Without this reset, the next apply for
    // any other control would retract the handles again.
    retractIn_ = retractOut_ = false;
}

bool PathEdAide::GetLocation(Fixed* x, Fixed* y) {
    plat::WindowId w = Window();
    if (!w)
        return false;
    *x = ChangedSinceShown(kX) ? GetDlgItemMeasure(w, kX, Units(), 0) : shownLocation_[0];
    *y = ChangedSinceShown(kY) ? GetDlgItemMeasure(w, kY, Units(), 1) : shownLocation_[1];
    return true;
}

void PathEdAide::HidePointControls() {
    if (plat::WindowId w = Window())
        pathpgd::ShowItems(w, pathpgd::kPointControls, std::size(pathpgd::kPointControls), false);
}

void PathEdAide::HideLocation() {
    if (plat::WindowId w = Window())
        pathpgd::ShowItems(w, pathpgd::kLocationControls, std::size(pathpgd::kLocationControls), false);
}

// The flatness text is noted right after it is set, so that filling the page does not look like
// typing. The two check boxes need no note, since they apply on a click.
void PathEdAide::ShowPathValues(int16_t closed, int16_t evenOdd, int16_t flatness) {
    plat::WindowId w = Window();
    if (!w)
        return;
    CheckDlgItem(w, kClosed, closed != 0);
    CheckDlgItem(w, kEvenOdd, evenOdd != 0);
    SetDlgItemShort(w, kFlatness, flatness);
    NoteShown(kFlatness);
}

void PathEdAide::ShowPointCount(int16_t count) {
    if (plat::WindowId w = Window())
        plat::setDlgItemText(w, kCount, std::to_string(count));
}

void PathEdAide::ShowPointValues(int16_t type, bool allAutomatic) {
    // The radio is remembered before the window is looked for, so RememberedRadio and
    // GetPointValues answer correctly without a window. The control ids, up to 30022 here, fit in
    // int16_t.
    radio_ = static_cast<int16_t>(type == 0 ? kCorner : type == 1 ? kConnector : type == 2 ? kCurve : -1);
    plat::WindowId w = Window();
    if (!w)
        return;
    for (uint32_t id : {kCurve, kCorner, kConnector})
        CheckDlgItem(w, id, static_cast<int32_t>(id) == radio_);
    pathpgd::ShowItems(w, pathpgd::kPointControls, std::size(pathpgd::kPointControls), true);
    CheckDlgItem(w, kAutomatic, allAutomatic);
}

void PathEdAide::ShowLocation(Fixed x, Fixed y) {
    plat::WindowId w = Window();
    if (!w)
        return;
    pathpgd::ShowItems(w, pathpgd::kLocationControls, std::size(pathpgd::kLocationControls), true);
    if (!GetTarget())
        return;
    SetDlgItemMeasure(w, kX, x, Units(), 0);
    SetDlgItemMeasure(w, kY, y, Units(), 1);
    NoteShown(kX);
    NoteShown(kY);
    // The exact values are kept beside the noted texts, because GetLocation hands them back for a
    // field that was not edited.
    shownLocation_[0] = x;
    shownLocation_[1] = y;
}

// Rewrites x and y when the units change. The old unit handler is fetched first, and the base
// class takes the new target last, so edited texts are still read in the units they were typed in.
void PathEdAide::SetTarget(Object* units) {
    plat::WindowId w = Window();
    if (w && units != GetTarget()) {
        UnitHandler* before = Units();
        auto* after = units ? ObjectCast<UnitHandler>(units) : nullptr;
        for (int32_t axis = 0; axis < 2; ++axis) {
            const uint32_t id = axis == 0 ? kX : kY;
            if (IsDlgItemEmpty(w, id))
                continue;
            // An unedited field is converted from its stored value and not from its rounded text,
            // so switching units back and forth does not make the location drift.
            const Fixed value =
                ChangedSinceShown(id) ? GetDlgItemMeasure(w, id, before, axis) : shownLocation_[axis];
            SetDlgItemMeasure(w, id, value, after, axis);
            NoteShown(id);
            shownLocation_[axis] = value;
        }
    }
    ElemEdAide::SetTarget(units);
}

void PathEdAide::NoteShown(uint32_t id) {
    if (plat::WindowId w = Window())
        shown_[pathpgd::ShownSlot(id)] = plat::dlgItemText(w, id);
}

bool PathEdAide::ChangedSinceShown(uint32_t id) {
    plat::WindowId w = Window();
    return w && plat::dlgItemText(w, id) != shown_[pathpgd::ShownSlot(id)];
}

// Nothing is selected yet when the sheet opens; SetElement brings the groups back as the selection
// calls for them.
void PathEdAide::OnSheetInit() {
    HideLocation();
    HidePointControls();
}

void PathEdAide::Apply() {
    OPtr<DocPanel> page(GetPage());
    if (auto* editor = ObjectCast<ElemEd>(page.get()))
        editor->Apply();
    // What was applied counts as shown: the field that loses the focus
    // next (Enter takes the activation away from it) applies nothing again.
    Fixed x = 0, y = 0;
    // The location must be read before the fields are noted. GetLocation parses the fields that
    // changed since they were shown, and after NoteShown it would return the old stored values
    // instead.
    const bool located = GetLocation(&x, &y);
    for (uint32_t id : {kFlatness, kX, kY})
        NoteShown(id);
    if (located)
        shownLocation_[0] = x, shownLocation_[1] = y;
}

intptr_t PathEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    switch (id) {
    case plat::IDOK:
        Apply();
        ActivateFrameWindow();
        return 1;
    case kEvenOdd: case kClosed: case kAutomatic:
        if (note != plat::BN_CLICKED)
            return 0;
        Apply();
        return 1;
    case kCurve: case kCorner: case kConnector:
        if (note != plat::BN_CLICKED)
            return 0;
        // The radio is stored before Apply, since GetPointValues reads radio_ and not the buttons
        // themselves.
        radio_ = static_cast<int16_t>(id);
        Apply();
        return 1;
    case kRetractIn: case kRetractOut:
        if (note != plat::BN_CLICKED)
            return 0;
        (id == kRetractIn ? retractIn_ : retractOut_) = true;
        Apply();
        return 1;
    case kFlatness: case kX: case kY:
        // Leaving a field applies if its text differs from the noted one. After Enter, Apply has
        // noted the texts, so the focus loss that follows finds no change.
        if (note != plat::EN_KILLFOCUS || !ChangedSinceShown(id))
            return 0;
        Apply();
        return 1;
    default:
        return 0;
    }
}

intptr_t PathEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam, (void)lparam;
    if (code != kPageHelpMessage)
        return 0;
    ShowHelpTopic(kHelpTopic);
    return 0;
}

}  // namespace iw
