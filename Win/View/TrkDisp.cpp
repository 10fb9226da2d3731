/*
 * Turns the tools' tracking reports into text for the toolbar's status controls. TrkDisp listens
 * on the window's board; when a tracking update arrives it passes itself to the tool, which calls
 * back one of the Show methods. Those forward to the aide, which formats the values, fills a
 * template from the string list and writes the result. The display and its aide each hold their
 * own reference to the unit handler. Reports are dropped while there is no aide of the expected
 * class.
 */
#include "Win/View/TrkDisp.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/StatusText.h"
#include "Win/View/ToolSource.h"
#include "Core/Resources/ErrorTexts.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(TrkDisp);
IW_REGISTER_CLASS(TrkDispAide);

namespace trkdisp_detail {

// Interned names are shared objects, which is what lets Notify compare keys by address.
MName* Key(std::string_view name) {
    return MNameIntern(name);
}

// Writes the text into every status control 654 (floating or docked
// toolbars) that shows another text.
void WritePositionControls(const std::string& text) {
    SetToolbarControlText(kTrackPositionControl, text);
}

// At most 259 characters, like every value text of the display.
std::string Cut(std::string text) {
    if (text.size() > kMaxStatusText)
        text.resize(kMaxStatusText);
    return text;
}

}  // namespace trkdisp_detail

// --- TrkDispAide

TrkDispAide::~TrkDispAide() {
    ReleaseObj(std::exchange(units_, nullptr));
}

VeltoAide* TrkDispAide::InitAide(int32_t classId) {
    return APAide::InitAide(classId);
}

void TrkDispAide::SetUnits(UnitHandler* handler) {
    RetainObj(handler);
    // The new handler is retained before the old one is released, so setting the handler that is
    // already held cannot free it in between.
    ReleaseObj(std::exchange(units_, handler));
    DisplayHook();
}

// Coordinates and distances go through the unit handler when there is one, and its text is
// returned directly, only cut to length. Texts made here instead pass through the decimal
// separator step at the end. Angles use unit code 0 whatever handler is set, because they are not
// lengths.
std::string TrkDispAide::FormatValue(TrackValue kind, Fixed value) const {
    std::string text;
    switch (kind) {
    case TrackValue::kX:
    case TrackValue::kY:
        if (units_)
            return trkdisp_detail::Cut(units_->FormatCoord(kind == TrackValue::kX ? 0 : 1, value, true));
        text = FormatInUnits(value, 0);
        break;
    case TrackValue::kDistance:
        if (units_)
            return trkdisp_detail::Cut(units_->FormatValue(value, true));
        text = FormatInUnits(value, 0);
        break;
    case TrackValue::kAngle:
        text = FormatInUnits(value, 0);
        break;
    case TrackValue::kScale:
        text = FixedToText(value);
        break;
    case TrackValue::kNumber:
        // This kind takes a plain integer in the Fixed parameter and prints it unscaled: 5 gives
        // "5". kDecimal converts from fixed point first, so the fixed-point value five gives
        // "5.00".
        text = std::to_string(value);
        break;
    case TrackValue::kDecimal: {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%1.2f", FixedToDouble(value));
        text = buffer;
        break;
    }
    }
    ToLocaleDecimalPoint(text);
    return trkdisp_detail::Cut(std::move(text));
}

// The views in args point at temporary strings of the caller, which live only until the calling
// statement ends. They may be used here but must not be stored.
void TrkDispAide::ShowLine(int32_t item, std::initializer_list<std::string_view> args) {
    const std::string format = LoadListString(kTrackDisplayList, item);
    status_ = StatusLineText(FillMessageTemplate(format, args));
    SetToolbarStatusText(status_);
}

void TrkDispAide::WritePosition(const std::string& text) {
    position_ = StatusLineText(text);
    trkdisp_detail::WritePositionControls(position_);
}

void TrkDispAide::ShowPosition(Fixed x, Fixed y) {
    const std::string format = LoadListString(kTrackDisplayList, 2);
    WritePosition(FillMessageTemplate(
        format, {FormatValue(TrackValue::kX, x), FormatValue(TrackValue::kY, y)}));
}

// The offsets dx and dy are formatted as distances, not as coordinates, since they belong to no
// place on the page.
void TrkDispAide::ShowMove(Fixed dx, Fixed dy, Fixed length, Fixed angle) {
    ShowLine(3, {FormatValue(TrackValue::kDistance, dx), FormatValue(TrackValue::kDistance, dy),
                 FormatValue(TrackValue::kDistance, length), FormatValue(TrackValue::kAngle, angle)});
}

void TrkDispAide::ShowSize(Fixed width, Fixed height) {
    ShowLine(4, {FormatValue(TrackValue::kDistance, width), FormatValue(TrackValue::kDistance, height)});
}

void TrkDispAide::ShowPointAngle(Fixed x, Fixed y, Fixed angle) {
    ShowLine(8, {FormatValue(TrackValue::kX, x), FormatValue(TrackValue::kY, y), FormatValue(TrackValue::kAngle, angle)});
}

void TrkDispAide::ShowPointAngles(Fixed x, Fixed y, Fixed angle1, Fixed angle2) {
    ShowLine(9, {FormatValue(TrackValue::kX, x), FormatValue(TrackValue::kY, y),
                 FormatValue(TrackValue::kAngle, angle1), FormatValue(TrackValue::kAngle, angle2)});
}

void TrkDispAide::ShowPointScale(Fixed x, Fixed y, Fixed scale, Fixed distance, int32_t number) {
    ShowLine(7, {FormatValue(TrackValue::kX, x), FormatValue(TrackValue::kY, y), FormatValue(TrackValue::kScale, scale),
                 FormatValue(TrackValue::kDistance, distance), std::to_string(number)});
}

void TrkDispAide::ShowName(std::string_view name) {
    // The name without its extension: cut before the last ".".
    const size_t dot = name.rfind('.');
    // For example "a.b.txt" is shown as "a.b", a name without a dot is shown whole, and ".txt"
    // leaves an empty text.
    ShowLine(6, {trkdisp_detail::Cut(std::string(dot == std::string_view::npos ? name : name.substr(0, dot)))});
}

void TrkDispAide::ShowDistance(Fixed distance) {
    ShowLine(5, {FormatValue(TrackValue::kDistance, distance)});
}

// Differs from ShowDistance only in the template, item 10 instead of 5. Both write the same status
// line, so the later call replaces the earlier text.
void TrkDispAide::ShowOtherDistance(Fixed distance) {
    ShowLine(10, {FormatValue(TrackValue::kDistance, distance)});
}

void TrkDispAide::ShowPointWidth(Fixed x, Fixed y, Fixed width) {
    ShowLine(11, {FormatValue(TrackValue::kX, x), FormatValue(TrackValue::kY, y),
                  FormatValue(TrackValue::kDistance, width)});
}

void TrkDispAide::Clear() {
    WritePosition("");
    // The stored line is emptied along with its control, so that GetStatusText does not go on
    // answering the values of a finished drag.
    status_.clear();
    SetToolbarStatusText("");
}

// --- TrkDisp

TrkDisp::~TrkDisp() {
    // Gives up the display's own reference; the aide releases its reference separately.
    ReleaseObj(std::exchange(units_, nullptr));
}

TrkDisp* NewTrkDisp(BlackBoard* board) {
    return NewObjectInitWith<TrkDisp>([board](TrkDisp& d) { d.InitWithBoard(TrkDisp::kClassId, board); });
}

Object* TrkDisp::CreateAide() {
    return NewObjectInitWith<TrkDispAide>([](TrkDispAide& a) { a.InitAide(TrkDispAide::kClassId); });
}

TrkDispAide* TrkDisp::GetTrackAide() {
    Object* aide = GetAide();
    // The id must match exactly before the cast: an aide with any other class id, even a derived
    // one, is answered as null. Callers therefore test the result.
    return aide && aide->GetClassId() == kTrkDispAideClass ? static_cast<TrkDispAide*>(aide) : nullptr;
}

void TrkDisp::AttachWindow(VeltoManager*) {
    using trkdisp_detail::Key;
    if (TrkDispAide* aide = GetTrackAide())
        aide->ViewHook(0, 0);
    // The last argument asks for delivery at once, so Notify can run inside this call, before the
    // two closing keys are subscribed.
    Subscribe(Key("ChangedFlags"), selector::kNotify, true);
    Subscribe(Key("ViewClosing"), selector::kNotify, false);
    Subscribe(Key("DocClosing"), selector::kNotify, false);
}

void TrkDisp::Notify(Object* key, Object* value) {
    using trkdisp_detail::Key;
    if (key == Key("ChangedFlags")) {
        if (TrkDispAide* aide = GetTrackAide())
            aide->ChangeHook();
        // The remaining keys are subscribed once, on the first ChangedFlags. The flag is set
        // before the calls because two of them deliver at once and can enter Notify again.
        // TrackUpdateInfo uses another selector and arrives in OnSelector20 instead.
        if (!announced_) {
            announced_ = true;
            Subscribe(Key("Units"), selector::kNotify, true);
            Subscribe(Key("Selection"), selector::kNotify, true);
            Subscribe(Key("TrackUpdateInfo"), selector::kTracking, false);
        }
        return;
    }
    if (key == Key("Units")) {
        // A value of any other class counts as no handler, which puts the display back on its
        // default units.
        auto* handler = value && value->GetClassId() == classid::kUnitHandler ? static_cast<UnitHandler*>(value) : nullptr;
        RetainObj(handler);
        ReleaseObj(std::exchange(units_, handler));
        if (TrkDispAide* aide = GetTrackAide())
            aide->SetUnits(handler);
        return;
    }
    if (key == Key("Selection")) {
        auto* list = ObjectCast<MList>(value);
        // Starts as true only for a list with entries, so an empty or missing selection is not
        // reported as locked. One unlocked element is enough to make it false, while one keyline
        // element is enough to set the other flag.
        bool allLocked = list && list->Count() > 0;
        bool someKeyline = false;
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            auto* element = ObjectCast<Element>(list->At(i));
            if (!element)
                continue;
            allLocked = allLocked && element->IsLocked();
            someKeyline = someKeyline || element->IsKeyline();
        }
        if (TrkDispAide* aide = GetTrackAide())
            aide->SelectionHook(allLocked, someKeyline);
        return;
    }
    if (key == Key("ViewClosing") || key == Key("DocClosing"))
        Forget();
}

// The value is the tool that is tracking. The hook hands it this display, and the tool decides
// which Show method fits its drag. Nothing is shown while no hook is installed.
void TrkDisp::OnSelector20(Object*, Object* value) {
    // The tracking tool shows what its drag means.
    if (auto show = GetViewToolHooks().updateTrackDisplay; show && value)
        show(value, this);
}

void TrkDisp::Forget() {
    // The window's board may hold the last reference.
    OPtr<TrkDisp> keep(this);
    // The subscriptions are dropped while the board is still set, and the reference above keeps
    // the object alive until the aide has been released too.
    Unsubscribe(nullptr);
    SetBoard(nullptr);
    ReleaseAide();
}

void TrkDisp::ShowPoint(Fixed x, Fixed y) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowPosition(x, y);
}

// The vector runs from the reference to the point: reference (10, 20) and point (13, 24) give dx
// 3, dy 4 and length 5.
void TrkDisp::ShowDragVector(Fixed x, Fixed y, Fixed referenceX, Fixed referenceY) {
    const Fixed dx = x - referenceX;
    const Fixed dy = y - referenceY;
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowMove(dx, dy, FixedVectorLength(dx, dy), FixedVectorAngle(dx, dy));
}

void TrkDisp::ShowRect(Fixed x, Fixed y, Fixed width, Fixed height) {
    if (TrkDispAide* aide = GetTrackAide()) {
        // Position and size go to different controls, so the second call does not overwrite the
        // first.
        aide->ShowPosition(x, y);
        aide->ShowSize(width, height);
    }
}

void TrkDisp::ShowPointAngle(Fixed x, Fixed y, Fixed angle) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowPointAngle(x, y, angle);
}

void TrkDisp::ShowPointAngles(Fixed x, Fixed y, Fixed angle1, Fixed angle2) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowPointAngles(x, y, angle1, angle2);
}

void TrkDisp::ShowPointScale(Fixed x, Fixed y, Fixed scale, Fixed distance, int32_t number) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowPointScale(x, y, scale, distance, number);
}

void TrkDisp::ShowName(std::string_view name) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowName(name);
}

void TrkDisp::ShowDistance(Fixed distance) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowDistance(distance);
}

void TrkDisp::ShowOtherDistance(Fixed distance) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowOtherDistance(distance);
}

void TrkDisp::ShowPointWidth(Fixed x, Fixed y, Fixed width) {
    if (TrkDispAide* aide = GetTrackAide())
        aide->ShowPointWidth(x, y, width);
}

// Only the texts are cleared. Subscriptions and unit handler stay, so the next drag can report
// without any new setup.
void TrkDisp::Clear() {
    if (TrkDispAide* aide = GetTrackAide())
        aide->Clear();
}

}  // namespace iw
