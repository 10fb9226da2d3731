/*
 * Edits gradient fills on a dialog page: linear (kind 0), radial (1) and contour (2). The page
 * turns a fill into plain values and a colour list, the aide shows them and keeps its own working
 * clone, and the page builds a new fill from the aide's values. The key of a stop in that list is
 * the id of the window showing it, which is how a note from a stop finds its colour. Commands that
 * arrive while values are being shown are ignored, and a stop dragged away is applied later, from
 * a paint.
 */
#include "Win/Panels/GradientFillPage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PageAides.h"
#include "Core/Object/ExceptionRec.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(MCFlEd);
IW_REGISTER_CLASS(MCFlEdAide);

namespace gradient_page_detail {

MName* Prop(const char* name) { return MNameIntern(name); }

MpObject* AsProcedure(Object* value) {
    return value && value->IsKindOf(classid::kMpObject) ? static_cast<MpObject*>(value) : nullptr;
}

// Stop windows get ids from one counter that never repeats within a run.
uint32_t NextStopId() {
    static uint32_t next = 1;
    return next++;
}

// A square ramp counts as vertical. DrawColorRamp makes the same comparison itself, so both must
// change together or the drawing and the stops would follow different axes.
bool IsHorizontal(plat::WindowId ramp) {
    const plat::Rect r = plat::clientRect(ramp);
    return r.width() > r.height();
}

// The aide bound to a sheet item's dialog.
MCFlEdAide* AideOf(plat::WindowId item) {
    Object* object = GetWindowObject(plat::parent(item));
    return object && IsValidObject(object) ? ObjectCast<MCFlEdAide>(object) : nullptr;
}

// The centre drag in progress (one at a time).
bool& CenterTracking() {
    static bool tracking = false;
    return tracking;
}

}  // namespace gradient_page_detail

namespace gpd = gradient_page_detail;

// ---- drawing

void FillGradientStrip(plat::DC& dc, const plat::Rect& rect, plat::Color a, plat::Color b, int32_t n,
                       bool logarithmic, bool horizontal) {
    const int32_t length = horizontal ? rect.width() : rect.height();
    if (length <= 0)
        return;
    // At least two bands, since the linear mix divides by n - 1, and otherwise no more bands than
    // pixels. A strip one pixel long still gets n = 2: its first band is empty and the second
    // paints the pixel.
    n = std::clamp(n, int32_t(2), std::max(int32_t(2), length));
    const int32_t ca[3] = {plat::redOf(a), plat::greenOf(a), plat::blueOf(a)};
    const int32_t cb[3] = {plat::redOf(b), plat::greenOf(b), plat::blueOf(b)};
    for (int32_t m = 0; m < n; ++m) {
        int32_t c[3];
        if (logarithmic) {
            // The share of b rises fast and then flattens: with n = 10, band 1 gets log10(1.9),
            // about 0.28, where the linear mix gives 1/9. Band 0 gets log10(1) = 0 and is pure a.
            const double r = std::log10(1.0 + 9.0 * m / n);
            for (int i = 0; i < 3; ++i)
                c[i] = int32_t(std::lround(r * cb[i] + (1.0 - r) * ca[i]));
        } else {
            for (int i = 0; i < 3; ++i)
                c[i] = (m * cb[i] + (n - 1 - m) * ca[i]) / (n - 1);
        }
        // Each band starts where the one before ended, so rounding leaves no gaps: 10 pixels in 4
        // bands split at 0, 2, 5, 7 and 10.
        const int32_t from = int32_t(int64_t(length) * m / n);
        const int32_t to = int32_t(int64_t(length) * (m + 1) / n);
        if (to <= from)
            continue;
        plat::Rect step = horizontal ? plat::Rect{rect.left + from, rect.top, rect.left + to, rect.bottom}
                                     : plat::Rect{rect.left, rect.top + from, rect.right, rect.top + to};
        dc.fillRect(step, plat::Brush::solid(plat::rgb(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]))));
    }
}

// Paints the colour segments between neighbouring stops, a tick at each stop, and the border last
// so that the colours do not cover it. A null list, or one with fewer than two stops, leaves just
// the background and the border.
void DrawColorRamp(plat::DC& dc, const plat::Rect& client, MultiColorList* list, bool logarithmic) {
    dc.fillRect(client, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    const bool horizontal = client.width() > client.height();
    plat::Rect ramp = client;
    if (horizontal) {
        ramp.top += 1;
        ramp.bottom -= 3 + 1;
    } else {
        ramp.right -= 3 + 1;
        ramp.top += 1;
    }
    const int32_t length = horizontal ? ramp.width() : ramp.height();
    const plat::Brush black = plat::Brush::solid(plat::rgb(0, 0, 0));
    auto tick = [&](int32_t at) {
        if (horizontal)
            dc.fillRect({ramp.left + at, ramp.bottom, ramp.left + at + 2, ramp.bottom + 4}, black);
        else
            dc.fillRect({ramp.right, ramp.top + at, ramp.right + 4, ramp.top + at + 2}, black);
    };
    const int16_t count = list ? list->GetCount() : 0;
    for (int16_t i = 0; i + 1 < count; ++i) {
        const int32_t from = int32_t(int64_t(list->GetPosition(i)) * length / kFixedOne);
        const int32_t to = int32_t(int64_t(list->GetPosition(i + 1)) * length / kFixedOne);
        if (to > from) {
            plat::Rect segment = horizontal ? plat::Rect{ramp.left + from, ramp.top, ramp.left + to, ramp.bottom}
                                            : plat::Rect{ramp.left, ramp.top + from, ramp.right, ramp.top + to};
            FillGradientStrip(dc, segment, SwatchColor(list->GetColor(i)),
                              SwatchColor(list->GetColor(i + 1)), std::max(2, to - from), logarithmic,
                              horizontal);
        }
        // Every segment ticks its start and only the last one its end, so no stop is ticked twice.
        // A tick is two pixels wide, so on a 200 pixel ramp the tick for a stop at the very end
        // moves from 200 to 198 to stay inside.
        tick(std::min(from, length - 2));
        if (i + 2 == count)
            tick(std::min(to, length - 2));
    }
    // The sunken border.
    const plat::Brush shadow = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW));
    const plat::Brush light = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
    dc.fillRect({ramp.left, ramp.top, ramp.right, ramp.top + 1}, shadow);
    dc.fillRect({ramp.left, ramp.top, ramp.left + 1, ramp.bottom}, shadow);
    dc.fillRect({ramp.left, ramp.bottom - 1, ramp.right, ramp.bottom}, light);
    dc.fillRect({ramp.right - 1, ramp.top, ramp.right, ramp.bottom}, light);
}

Object* SelectionFillColorOrDefault(VeltoManager* page) {
    if (Object* color = GetSummaryColor(page, true))
        return color;
    // A document whose current colour was never set: its standard colour
    // of kind 2, the colour a reverted document takes as current.
    auto* block = ObjectCast<Block>(PageValue(page, "Block"));
    return block ? block->FindColorOfKind(2) : nullptr;
}

// ---- MCFlEd

void MCFlEd::SetAttribute(Object* fill) {
    // These values stand for whatever the fill does not carry, so a null fill shows as a linear
    // gradient at 270 degrees.
    Fixed angle = 270 * kFixedOne, centerX = kFixedOne / 2, centerY = kFixedOne / 2;
    int16_t linearTaper = 1, contourTaper = 50, kind = 0;
    bool overprint = false;
    Object* color = nullptr;
    Object* color2 = nullptr;
    MultiColorList* list = nullptr;
    if (MpObject* proc = gpd::AsProcedure(fill)) {
        color = proc->GetObjectProp(gpd::Prop("color"), 0);
        color2 = proc->GetObjectProp(gpd::Prop("color2"), 0);
        if (proc->IsKindOf(classid::kTaperedFill)) {
            linearTaper = proc->GetShortProp(gpd::Prop("taper"), 0);
            angle = proc->GetIntProp(gpd::Prop("angle"), 0);
        }
        // These are separate tests, not alternatives: an object that is both radial and contour
        // has its centre read here and then ends as kind 2 below.
        if (proc->IsKindOf(classid::kRadialFill)) {
            centerX = proc->GetIntProp(gpd::Prop("centerx"), 0);
            centerY = proc->GetIntProp(gpd::Prop("centery"), 0);
            kind = 1;
        }
        if (proc->IsKindOf(classid::kContourFill)) {
            contourTaper = proc->GetShortProp(gpd::Prop("taper"), 0);
            kind = 2;
        }
        overprint = proc->GetShortProp(gpd::Prop("overprint"), 0) != 0;
        list = UsableList(proc->GetObjectProp(gpd::Prop("colorlist"), 0));
    }
    if (!color)
        color = SelectionFillColorOrDefault(this);
    if (!color2)
        if (auto* block = ObjectCast<Block>(PageValue(this, "Block")))
            color2 = block->FindColorOfKind(1);
    // Declared outside the branch because list borrows from it: the object has to live until
    // ShowGradientValues has cloned the list. A fill without a usable list becomes two stops,
    // color at 0 and color2 at kFixedOne.
    OPtr<MultiColorList> made;
    if (!list) {
        made = NewMultiColorList();
        made->InsertStop(color, 0, 0);
        made->InsertStop(color2, kFixedOne, 0);
        list = made.get();
    }
    // The combo box is set to linearTaper - 1, and an index of -1 would clear its selection.
    if (linearTaper < 1)
        linearTaper = 1;
    if (auto* aide = ObjectCast<MCFlEdAide>(GetAide()))
        aide->ShowGradientValues(list, angle, linearTaper, centerX, centerY, overprint, contourTaper, kind);
}

// Builds a new fill from the aide's current values, and gives nothing when there is no aide or no
// list. The fill gets a clone of the working list, so later edits in the aide do not reach a fill
// already handed out.
OPtr<Object> MCFlEd::BuildAttribute() {
    auto* aide = ObjectCast<MCFlEdAide>(GetAide());
    if (!aide || !aide->GetWorkingList())
        return {};
    const MCFlEdAide::Values v = aide->GetGradientValues();
    OPtr<MultiColorList> copy(static_cast<MultiColorList*>(v.list->Clone()));
    // The simple linear and radial fills serve two stops without overprint; a third stop or
    // overprint selects the X classes, which also get the list. A contour fill gets the list in
    // any case.
    const bool many = v.overprint || copy->GetCount() > 2;
    OPtr<Procedure> fill;
    if (v.kind == 2)
        fill = NewContourFill();
    else if (v.kind == 1)
        fill = many ? static_cast<Procedure*>(NewRadialFillX()) : static_cast<Procedure*>(NewRadialFill());
    else
        fill = many ? static_cast<Procedure*>(NewTaperedFillX()) : static_cast<Procedure*>(NewTaperedFill());
    fill->Reset();
    if (v.kind == 2 || many)
        fill->SetObjectProp(gpd::Prop("colorlist"), 0, copy.get());
    // color and color2 repeat the first and last stops, so SetAttribute can rebuild a two-stop
    // gradient from a fill that has no list.
    const int16_t last = int16_t(copy->GetCount() - 1);
    fill->SetObjectProp(gpd::Prop("color"), 0, copy->GetColor(0));
    fill->SetObjectProp(gpd::Prop("color2"), 0, copy->GetColor(std::max<int16_t>(last, 0)));
    if (v.kind != 0) {
        fill->SetIntProp(gpd::Prop("centerx"), 0, v.centerX);
        fill->SetIntProp(gpd::Prop("centery"), 0, v.centerY);
        fill->SetShortProp(gpd::Prop("overprint"), 0, v.overprint ? 1 : 0);
        if (v.kind == 2)
            fill->SetShortProp(gpd::Prop("taper"), 0, v.contourTaper);
    } else {
        fill->SetShortProp(gpd::Prop("taper"), 0, v.linearTaper);
        fill->SetIntProp(gpd::Prop("angle"), 0, v.angle);
        fill->SetShortProp(gpd::Prop("overprint"), 0, v.overprint ? 1 : 0);
    }
    return OPtr<Object>(fill.get());
}

Object* MCFlEd::CreateAide() { return MakePageAide<MCFlEdAide>(this, classid::kMCFlEdAide); }

MCFlEd* NewMCFlEd() { return NewObject<MCFlEd>(); }

// ---- MCFlEdAide

MCFlEdAide::~MCFlEdAide() {
    *token_ = nullptr;
    // The token cleared above is shared with the ramp, strip and centre procedures that
    // OnSheetInit installs; should they outlive the aide, they pass their events to the old
    // procedure. Windows still in retired_ after this call are destroyed below even if one holds
    // the mouse.
    DestroyStopWindows();
    for (plat::WindowId w : retired_)
        if (plat::isWindow(w))
            plat::destroy(w);
}

VeltoAide* MCFlEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    pendingApply_ = false;
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

// Readies the sheet: fills the taper names, puts handlers in front of the items' own procedures,
// sizes the wells' swatches and sets the contour controls to 50, then shows the linear kind. Does
// nothing without a window.
void MCFlEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    if (!w)
        return;
    // Filled only when the box has neither a selection nor entries, so a second run does not
    // double the names. Reading stops at the first empty string, or after 16 names.
    if (GetDlgComboSel(w, kTaper) < 0 &&
        plat::sendDlgItem(w, kTaper, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0) <= 0) {
        for (int32_t i = 1; i <= 16; ++i) {
            const std::string text = LoadLanguageListString(kTaperList, i);
            if (text.empty())
                break;
            plat::sendDlgItem(w, kTaper, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                              reinterpret_cast<intptr_t>(text.c_str()));
        }
    }
    std::shared_ptr<MCFlEdAide*> token = token_;
    // A handler answers -1 for events it leaves alone, and those go on to the item's old
    // procedure; any other value is the final answer. An ExceptionRec thrown by a handler ends
    // here and counts as 0, so it does not unwind through the platform's event dispatch.
    auto bind = [&](uint32_t id, std::function<intptr_t(plat::Event&)> handler) {
        plat::WindowId item = plat::dlgItem(w, id);
        if (!item)
            return;
        plat::WndProc old = plat::proc(item);
        plat::setProc(item, [handler, old](plat::Event& e) -> intptr_t {
            try {
                const intptr_t handled = handler(e);
                if (handled != -1)
                    return handled;
            } catch (const ExceptionRec&) {
                return 0;
            }
            return old ? old(e) : plat::defaultProc(e);
        });
    };
    bind(kDial, [](plat::Event& e) -> intptr_t { return AngleDialProc(e); });
    auto rampLike = [token](bool strip) {
        return [token, strip](plat::Event& e) -> intptr_t {
            MCFlEdAide* self = *token;
            if (!self)
                return -1;
            switch (e.kind) {
            case plat::Ev::Paint:
                if (strip)
                    self->PaintStrip(e.window);
                else
                    self->PaintRamp(e.window);
                return 0;
            case plat::Ev::EraseBkgnd:
                return 1;
            case plat::Ev::User:
                if (e.code == kMsgColorDrop && e.lparam) {
                    return self->DropColor(*reinterpret_cast<const DropRecord*>(e.lparam)) ? 1 : 0;
                }
                return -1;
            // Stops created by the aide are children of the strip, so their notes arrive here and
            // not at the sheet. When a note carries no window, the stop is looked up by the id in
            // the low word.
            case plat::Ev::Command: {
                const uint16_t note = plat::hiWord(e.wparam);
                plat::WindowId stop = plat::WindowId(e.lparam);
                if (!stop)
                    stop = plat::dlgItem(e.window, plat::loWord(e.wparam));
                if (note == kSelectorDragBegins)
                    self->StopDragBegins(stop);
                else if (note == kSelectorColorChanged)
                    self->StopRecolored(stop);
                return 0;
            }
            default:
                return -1;
            }
        };
    };
    bind(kRamp, rampLike(false));
    bind(kStrip, rampLike(true));
    bind(kCenter, [token](plat::Event& e) -> intptr_t { return *token ? (*token)->CenterEvent(e) : -1; });
    // The wells' inner swatches are squares of the stop side.
    if (plat::WindowId sideItem = plat::dlgItem(w, kSwatchSide)) {
        const int32_t side = std::max(8, plat::clientRect(sideItem).width());
        for (uint32_t id : {kStartWell, kEndWell})
            if (plat::WindowId pit = plat::dlgItem(plat::dlgItem(w, id), kWellPitId))
                plat::setPos(pit, plat::kZTop, {0, 0, side, side}, plat::SWP_NOZORDER | plat::SWP_NOMOVE);
    }
    ShowLayout();
    plat::setDlgItemText(w, kContourField, "50");
    if (plat::WindowId bar = plat::dlgItem(w, kContourBar)) {
        plat::ScrollInfo info;
        info.mask = plat::SIF_RANGE | plat::SIF_POS;
        info.min = 0;
        info.max = 100;
        info.pos = 50;
        plat::setScroll(bar, plat::SB_CTL, info);
    }
    ShowKindControls(0);
}

// Reads taper and angle straight from the controls, so an angle typed but not yet applied counts.
// The list is lent, not copied; BuildAttribute clones it. Without a window, taper and angle keep
// the defaults of Values.
MCFlEdAide::Values MCFlEdAide::GetGradientValues() {
    Values v;
    v.list = list_;
    v.centerX = centerX_;
    v.centerY = centerY_;
    v.overprint = overprint_;
    v.contourTaper = contourTaper_;
    v.kind = kind_;
    if (plat::WindowId w = Window()) {
        // The first entry is taper 1; with no selection, -1 is raised to 0 and also gives 1.
        v.linearTaper = int16_t(std::max(0, GetDlgComboSel(w, kTaper)) + 1);
        v.angle = GetDlgItemAngle(w, kAngle);
    }
    return v;
}

// Shows a fill's values without taking them for user changes: while showing_ is set, commands from
// the controls are ignored and a waiting apply is held back. SetColorList clones the list, so the
// caller keeps its own.
void MCFlEdAide::ShowGradientValues(MultiColorList* list, Fixed angle, int16_t linearTaper, Fixed centerX,
                                    Fixed centerY, bool overprint, int16_t contourTaper, int16_t kind) {
    showing_ = true;
    SetColorList(list);
    // New values end a centre drag; a mouse move that follows must not overwrite the centre set
    // here.
    gpd::CenterTracking() = false;
    centerX_ = centerX;
    centerY_ = centerY;
    overprint_ = overprint;
    contourTaper_ = contourTaper;
    if (plat::WindowId w = Window()) {
        CheckDlgItem(w, kOverprint, overprint);
        if (kind == 2) {
            int32_t shown = 0;
            if (!GetDlgItemLong(w, kContourField, &shown) || shown != contourTaper) {
                SetDlgItemShort(w, kContourField, contourTaper);
                SetScrollPosFixed(plat::dlgItem(w, kContourBar), Fixed(contourTaper) * kFixedOne);
                plat::ScrollInfo info;
                info.mask = plat::SIF_POS;
                info.pos = contourTaper;
                plat::setScroll(plat::dlgItem(w, kContourBar), plat::SB_CTL, info);
            }
        } else {
            SetDlgComboSel(w, kTaper, linearTaper - 1);
        }
        plat::setDlgItemText(w, kAngle, angle < 0 ? std::string() : FixedToText(angle));
        for (uint32_t id : {kDial, kRamp, kStrip, kCenter, kLinear, kRadial, kContour})
            plat::invalidate(plat::dlgItem(w, id), static_cast<const plat::Rect*>(nullptr), true);
    }
    ShowKindControls(kind);
    showing_ = false;
}

// Only the linear kind uses taper and angle, and only contour the 0 to 100 field and its bar;
// radial and contour share the centre picker. The kind is stored before the window test, so it
// holds even without a sheet.
void MCFlEdAide::ShowKindControls(int16_t kind) {
    kind_ = kind;
    plat::WindowId w = Window();
    if (!w)
        return;
    auto show = [w](uint32_t id, bool on) {
        if (plat::WindowId item = plat::dlgItem(w, id))
            plat::show(item, on ? plat::SW_SHOW : plat::SW_HIDE);
    };
    for (uint32_t id : {kTaper, kTaperLabel, kTaperLabel2, kDial, kAngle})
        show(id, kind == 0);
    show(kCenter, kind != 0);
    for (uint32_t id : {kContourLabel, kContourField, kContourBar})
        show(id, kind == 2);
    const uint32_t buttons[] = {kLinear, kRadial, kContour};
    for (int16_t i = 0; i < 3; ++i)
        CheckDlgItem(w, buttons[i], i == kind);
}

// Replaces the working list and its stop windows. The old windows must go first, because their ids
// are found only as keys of the old list. A null list leaves the aide without one, and
// BuildAttribute then gives nothing.
void MCFlEdAide::SetColorList(MultiColorList* list) {
    DestroyStopWindows();
    ShowLayout();
    if (list) {
        // The window ids are written into the clone, so the caller's list keeps its own keys.
        // DestroyStopWindows releases the reference taken here.
        list_ = static_cast<MultiColorList*>(list->Clone());
        list_->Retain();
        for (int16_t i = 0; i < list_->GetCount(); ++i)
            list_->SetKey(i, intptr_t(CreateStopWindow(list_->GetPosition(i), list_->GetColor(i))));
    }
    if (plat::WindowId w = Window()) {
        plat::invalidate(plat::dlgItem(w, kRamp), static_cast<const plat::Rect*>(nullptr), true);
        plat::invalidate(plat::dlgItem(w, kStrip), static_cast<const plat::Rect*>(nullptr), true);
    }
}

// Removes the stop windows and releases the list. The two wells belong to the sheet and are
// skipped, since they serve the next list as well.
void MCFlEdAide::DestroyStopWindows() {
    if (list_) {
        const plat::WindowId dragging = plat::capture();
        for (int16_t i = 0; i < list_->GetCount(); ++i) {
            auto w = plat::WindowId(list_->GetKey(i));
            if (!w || !plat::isWindow(w) || IsEndWell(w))
                continue;
            if (w == dragging) {
                // The drag loop still runs on it: hidden now, destroyed later.
                plat::show(w, plat::SW_HIDE);
                retired_.push_back(w);
            } else {
                plat::destroy(w);
            }
        }
        ReleaseObj(std::exchange(list_, nullptr));
    }
    // Windows retired earlier are tidied up now: those already gone are forgotten, one that still
    // holds the mouse stays for a later call, and the others are destroyed.
    std::erase_if(retired_, [](plat::WindowId w) {
        if (!plat::isWindow(w))
            return true;
        if (plat::capture() == w)
            return false;
        plat::destroy(w);
        return true;
    });
}

bool MCFlEdAide::IsEndWell(plat::WindowId stop) const {
    plat::WindowId w = Window();
    return w && stop && (stop == plat::dlgItem(w, kStartWell) || stop == plat::dlgItem(w, kEndWell));
}

void MCFlEdAide::ShowLayout() {
    plat::WindowId w = Window();
    plat::WindowId ramp = w ? plat::dlgItem(w, kRamp) : 0;
    if (!ramp)
        return;
    // The vertical layout shows its end stops in the two wells.
    const int show = gpd::IsHorizontal(ramp) ? plat::SW_HIDE : plat::SW_SHOW;
    for (uint32_t id : {kStartWell, kEndWell})
        if (plat::WindowId well = plat::dlgItem(w, id))
            plat::show(well, show);
}

// Gives the window for one stop, with its colour sent to it, or 0 when the sheet, strip or ramp is
// missing. The caller stores the answer as the stop's key. In the vertical layout a position of
// exactly 0 or kFixedOne gives a well rather than a new window.
plat::WindowId MCFlEdAide::CreateStopWindow(Fixed position, Object* color) {
    plat::WindowId w = Window();
    plat::WindowId strip = w ? plat::dlgItem(w, kStrip) : 0;
    plat::WindowId ramp = w ? plat::dlgItem(w, kRamp) : 0;
    if (!strip || !ramp)
        return 0;
    const plat::WindowId sideItem = plat::dlgItem(w, kSwatchSide);
    const int32_t side = std::max(8, sideItem ? plat::clientRect(sideItem).width() : 12);
    const plat::Rect rampOnScreen = plat::windowRect(ramp);
    const plat::Point stripAt = plat::toScreen(strip, {0, 0});
    const bool horizontal = gpd::IsHorizontal(ramp);
    plat::WindowId stop = 0;
    if (!horizontal && (position == 0 || position == kFixedOne)) {
        // The vertical layout's end stops are the page's wells.
        stop = plat::dlgItem(w, position == 0 ? kStartWell : kEndWell);
    } else {
        plat::CreateSpec spec;
        spec.cls = horizontal ? kPopupColorSelectorClass : kColorPitClass;
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
        spec.parent = strip;
        spec.id = gpd::NextStopId();
        if (horizontal) {
            // DropColor divides by the same width less 3, so a stop appears where it was dropped.
            // On a ramp 203 pixels wide, a stop at a quarter is centred 50 pixels from the ramp's
            // left edge; with a side of 12 its window starts at 44.
            const int32_t width = plat::clientRect(ramp).width() - 3;
            const int32_t x = rampOnScreen.left - stripAt.x + int32_t(int64_t(position) * width / kFixedOne) - side / 2;
            spec.rect = {x, 0, x + side, side};
        } else {
            const int32_t height = plat::clientRect(ramp).height() - 4;
            const int32_t y =
                rampOnScreen.top - stripAt.y + 1 + int32_t(int64_t(position) * height / kFixedOne) - side / 2;
            spec.rect = {0, y, side, y + side};
        }
        stop = plat::create(spec);
    }
    if (stop)
        plat::send(stop, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color));
    return stop;
}

std::vector<plat::WindowId> MCFlEdAide::StopWindows() const {
    std::vector<plat::WindowId> out;
    for (int16_t i = 0; list_ && i < list_->GetCount(); ++i)
        out.push_back(plat::WindowId(list_->GetKey(i)));
    return out;
}

// Clears the waiting flag first, so that a paint caused by the apply does not apply again. The
// page is held for the length of the call in case applying lets go of it.
void MCFlEdAide::Apply() {
    pendingApply_ = false;
    if (auto* page = ObjectCast<FillEd>(GetPage())) {
        OPtr<FillEd> hold(page);
        page->Apply();
    }
}

// Adds a stop for a dropped colour and applies at once. Answers false, changing nothing, for an
// object that is not a colour, a full or missing list, or a point outside the ramp's range.
bool MCFlEdAide::DropColor(const DropRecord& drop) {
    plat::WindowId w = Window();
    plat::WindowId ramp = w ? plat::dlgItem(w, kRamp) : 0;
    if (!ramp || !drop.object || !IsValidObject(drop.object) || !drop.object->IsKindOf(classid::kColor6))
        return false;
    if (!list_ || list_->GetCount() >= kMaxGradientStops)
        return false;
    const plat::Point at = plat::fromScreen(ramp, {drop.x, drop.y});
    const plat::Rect client = plat::clientRect(ramp);
    Fixed position = 0;
    if (gpd::IsHorizontal(ramp)) {
        const int32_t width = client.width() - 3;
        if (width <= 0)
            return false;
        position = Fixed(int64_t(at.x) * kFixedOne / width);
    } else {
        const int32_t height = client.height() - 4;
        if (height <= 0)
            return false;
        position = Fixed(int64_t(at.y - 1) * kFixedOne / height);
    }
    // Both ends are excluded, so a drop adds only inner stops and cannot take the place of the
    // first or last colour.
    if (at.x < 0 || at.y < 0 || position <= 0 || position >= kFixedOne)
        return false;
    plat::WindowId stop = CreateStopWindow(position, drop.object);
    list_->InsertStop(drop.object, position, intptr_t(stop));
    RedrawRamps();
    Apply();
    return true;
}

// A drag takes an inner stop out of the gradient. With Alt down, or from an end stop, the stop
// stays and the copy cursor is shown instead, so the gradient keeps both its ends.
void MCFlEdAide::StopDragBegins(plat::WindowId stop) {
    if (!list_ || !stop)
        return;
    const bool alt = plat::keyState(plat::VK_MENU, true) < 0;
    if (!alt && !list_->IsEndKey(intptr_t(stop))) {
        list_->RemoveStopByKey(intptr_t(stop));
        // The drag still runs on the window: hidden now, destroyed when it
        // no longer holds the mouse.
        plat::show(stop, plat::SW_HIDE);
        retired_.push_back(stop);
        // Not applied here, in the middle of the drag: a later paint of the ramp or strip does it.
        // If the stop is dropped back on the ramp before that, DropColor applies once and clears
        // the flag, making the move one change.
        pendingApply_ = true;
        if (plat::WindowId w = Window()) {
            plat::invalidate(plat::dlgItem(w, kRamp), static_cast<const plat::Rect*>(nullptr), true);
            plat::invalidate(plat::dlgItem(w, kStrip), static_cast<const plat::Rect*>(nullptr), true);
        }
    } else {
        static MCursor* quickCopy = [] {
            MCursor* c = LoadMCursor(0, "quickcopy");
            if (c)
                c->Retain();
            return c;
        }();
        if (quickCopy && quickCopy->GetHandle())
            plat::setCursor(quickCopy->GetHandle());
    }
}

void MCFlEdAide::StopRecolored(plat::WindowId stop) {
    if (!list_ || !stop)
        return;
    auto* color = reinterpret_cast<Object*>(plat::send(stop, plat::Ev::User, kMsgGetColor, 0, 0));
    if (!color || !IsValidObject(color))
        return;
    // A stop that StopDragBegins has taken out is no longer a key of the list, so a colour change
    // from its hidden window is ignored.
    bool found = false;
    for (int16_t i = 0; i < list_->GetCount(); ++i)
        found = found || list_->GetKey(i) == intptr_t(stop);
    if (!found)
        return;
    list_->ReplaceColorByKey(intptr_t(stop), color);
    RedrawRamps();
    Apply();
}

// Repaints both items at once. PaintRamp and PaintStrip end by carrying out a waiting apply, so
// the flag is set aside during the forced paint and put back after it; otherwise the callers,
// which apply right afterwards, could apply twice.
void MCFlEdAide::RedrawRamps() {
    const bool pending = pendingApply_;
    pendingApply_ = false;
    if (plat::WindowId w = Window()) {
        for (uint32_t id : {kRamp, kStrip}) {
            plat::WindowId item = plat::dlgItem(w, id);
            plat::invalidate(item, static_cast<const plat::Rect*>(nullptr), true);
            plat::update(item);
        }
    }
    pendingApply_ = pending;
}

// While values are being shown the flag is kept, and a later paint tries again.
void MCFlEdAide::CarryOutPendingApply() {
    if (pendingApply_ && !showing_)
        Apply();
}

void MCFlEdAide::PaintRamp(plat::WindowId ramp) {
    plat::Rect area;
    bool erase = false;
    {
        std::unique_ptr<plat::DC> dc = plat::DC::paint(ramp, area, erase);
        if (!dc)
            return;
        const plat::Rect client = plat::clientRect(ramp);
        std::unique_ptr<plat::DC> memory = plat::DC::memory(dc.get());
        memory->select(plat::Bitmap::create(client.width(), client.height(), 32));
        plat::WindowId w = Window();
        // Index 1 of the taper box is the logarithmic blend, and it counts only for the linear
        // kind; radial and contour ramps are drawn evenly.
        const bool logarithmic = kind_ == 0 && w && GetDlgComboSel(w, kTaper) == 1;
        DrawColorRamp(*memory, client, list_, logarithmic);
        dc->bitBlt(client, memory.get(), {0, 0}, plat::SRCCOPY);
    }
    // The block above has closed the paint before this call, so whatever the apply redraws does
    // not meet an open paint on the ramp.
    CarryOutPendingApply();
}

// Paints only the background, since the stops on it are child windows of their own.
void MCFlEdAide::PaintStrip(plat::WindowId strip) {
    plat::Rect area;
    bool erase = false;
    {
        std::unique_ptr<plat::DC> dc = plat::DC::paint(strip, area, erase);
        if (!dc)
            return;
        dc->fillRect(plat::clientRect(strip), plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    }
    CarryOutPendingApply();
}

void MCFlEdAide::PaintCenter(plat::WindowId picker) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(picker, area, erase);
    if (!dc)
        return;
    const plat::Rect c = plat::clientRect(picker);
    std::unique_ptr<plat::DC> memory = plat::DC::memory(dc.get());
    memory->select(plat::Bitmap::create(c.width(), c.height(), 32));
    memory->fillRect(c, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    const plat::Brush shadow = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW));
    const plat::Brush light = plat::Brush::solid(plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
    memory->fillRect({0, 0, c.right, 1}, shadow);
    memory->fillRect({0, 0, 1, c.bottom}, shadow);
    memory->fillRect({0, c.bottom - 1, c.right, c.bottom}, light);
    memory->fillRect({c.right - 1, 0, c.right, c.bottom}, light);
    int32_t x = int32_t(int64_t(centerX_) * c.width() / kFixedOne);
    // centerY_ counts upwards from the bottom while pixels count downwards: on a picker 100 pixels
    // high, a quarter lands at y = 75.
    int32_t y = c.bottom - int32_t(int64_t(centerY_) * c.height() / kFixedOne);
    // Keeps the 10 pixel knob inside the border; only the drawing moves, not the stored centre.
    // The inner max keeps the clamp's range valid on a very small picker.
    x = std::clamp(x, 6, std::max(6, c.right - 6));
    y = std::clamp(y, 6, std::max(6, c.bottom - 6));
    const plat::Rect knob{x - 5, y - 5, x + 5, y + 5};
    memory->fillRect(knob, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    memory->fillRect({knob.left, knob.top, knob.right, knob.top + 1}, light);
    memory->fillRect({knob.left, knob.top, knob.left + 1, knob.bottom}, light);
    memory->fillRect({knob.left, knob.bottom - 1, knob.right, knob.bottom}, shadow);
    memory->fillRect({knob.right - 1, knob.top, knob.right, knob.bottom}, shadow);
    dc->bitBlt(c, memory.get(), {0, 0}, plat::SRCCOPY);
}

// Turns a mouse point into the centre and repaints at once, without applying. With the mouse
// captured the point may lie outside the picker, and each axis then stops at 0 or kFixedOne.
void MCFlEdAide::TrackCenter(plat::WindowId picker, plat::Point at) {
    const plat::Rect c = plat::clientRect(picker);
    auto fraction = [](int32_t v, int32_t size) -> Fixed {
        if (v <= 0)
            return 0;
        if (v >= size)
            return kFixedOne;
        return Fixed(int64_t(0xFFFF) * v / size);
    };
    centerX_ = fraction(at.x, c.width());
    centerY_ = fraction(c.bottom - at.y, c.height());
    plat::invalidate(picker, static_cast<const plat::Rect*>(nullptr), false);
    plat::update(picker);
}

// Follows a drag of the centre: a press captures the mouse, moves update the picture, and the
// release applies, so a drag makes one change. A press with Shift, or a double click, puts the
// centre back in the middle, which the release that follows applies.
intptr_t MCFlEdAide::CenterEvent(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::Paint:
        PaintCenter(e.window);
        return 0;
    case plat::Ev::EraseBkgnd:
        return 1;
    case plat::Ev::ButtonDown:
        if (e.wparam & plat::MK_SHIFT) {
            centerX_ = centerY_ = kFixedOne / 2;
            plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
            plat::update(e.window);
        } else {
            plat::setCapture(e.window);
            gpd::CenterTracking() = true;
            TrackCenter(e.window, plat::pointOf(e.lparam));
        }
        return 0;
    case plat::Ev::MouseMove:
        // Both tests are needed: ShowGradientValues can end the drag while the mouse is still
        // captured, and the capture can be lost while the flag is still set.
        if (gpd::CenterTracking() && plat::capture() == e.window)
            TrackCenter(e.window, plat::pointOf(e.lparam));
        return 0;
    case plat::Ev::ButtonUp:
        if (plat::capture() == e.window)
            plat::releaseCapture();
        gpd::CenterTracking() = false;
        Apply();
        return 0;
    case plat::Ev::ButtonDblClk:
        centerX_ = centerY_ = kFixedOne / 2;
        plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        return 0;
    default:
        return -1;
    }
}

// Reads the typed taper, keeps it within 0..100 and moves the bar along. It does not apply; the
// value waits in contourTaper_ for the next apply.
void MCFlEdAide::ContourFieldChanged() {
    plat::WindowId w = Window();
    if (!w || showing_)
        return;
    const std::string text = plat::dlgItemText(w, kContourField);
    int32_t value = 0;
    const bool number = GetDlgItemLong(w, kContourField, &value);
    const int32_t clamped = std::clamp(number ? value : 0, 0, 100);
    // 150 is written back as 100 and -5 as 0; text that does not read as a number also becomes 0.
    // An empty field counts as 0 but stays empty, so the user can clear it and type a new number.
    if ((number && clamped != value) || (clamped == 0 && text != "0" && !text.empty()))
        SetDlgItemShort(w, kContourField, int16_t(clamped));
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    info.pos = clamped;
    plat::setScroll(plat::dlgItem(w, kContourBar), plat::SB_CTL, info);
    contourTaper_ = int16_t(clamped);
}

// Moves the taper by 1 for a line, by 10 for a page, or to the thumb's position. Each step updates
// the field, the bar and contourTaper_, and the apply comes only with the end of scrolling, so a
// thumb drag makes one change.
void MCFlEdAide::ContourScroll(uint32_t request, int32_t position) {
    plat::WindowId w = Window();
    plat::WindowId bar = w ? plat::dlgItem(w, kContourBar) : 0;
    if (!bar)
        return;
    plat::ScrollInfo info;
    info.mask = plat::SIF_ALL;
    plat::scrollInfo(bar, plat::SB_CTL, info);
    int32_t pos = info.pos;
    switch (request) {
    case plat::SB_LINEUP: pos -= 1; break;
    case plat::SB_LINEDOWN: pos += 1; break;
    case plat::SB_PAGEUP: pos -= 10; break;
    case plat::SB_PAGEDOWN: pos += 10; break;
    case plat::SB_THUMBPOSITION:
    case plat::SB_THUMBTRACK: pos = position; break;
    case plat::SB_ENDSCROLL: Apply(); return;
    default: return;
    }
    // A page down from 95 gives 105 and is kept at the bar's maximum of 100.
    pos = std::clamp(pos, info.min, info.max);
    SetDlgItemShort(w, kContourField, int16_t(pos));
    info.mask = plat::SIF_POS;
    info.pos = pos;
    plat::setScroll(bar, plat::SB_CTL, info);
    contourTaper_ = int16_t(pos);
}

intptr_t MCFlEdAide::OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    (void)wparam;
    // A drop lands on the sheet when the point's item passes hit tests on
    // to its parent (plain static items do): the ramp and the strip take it.
    plat::WindowId w = Window();
    if (code != kMsgColorDrop || !lparam || !w)
        return 0;
    const auto& drop = *reinterpret_cast<const DropRecord*>(lparam);
    // The record holds a screen point, so it is compared with the items' screen rectangles.
    // DropColor measures along the ramp whichever item was hit, and may still refuse the drop.
    for (uint32_t id : {kRamp, kStrip}) {
        const plat::Rect r = plat::windowRect(plat::dlgItem(w, id));
        if (drop.x >= r.left && drop.x < r.right && drop.y >= r.top && drop.y < r.bottom)
            return DropColor(drop) ? 1 : 0;
    }
    return 0;
}

// A scroll bar control sends its window in lparam, which tells the contour bar from any other; 1
// means handled.
intptr_t MCFlEdAide::OnSheetOther(plat::Event& e) {
    if (e.kind == plat::Ev::HScroll || e.kind == plat::Ev::VScroll) {
        plat::WindowId w = Window();
        if (w && plat::WindowId(e.lparam) == plat::dlgItem(w, kContourBar)) {
            ContourScroll(e.code, int32_t(plat::hiWord(e.wparam)));
            return 1;
        }
    }
    return 0;
}

// Commands that arrive while values are being shown come from the program's own updates and are
// dropped, which keeps showing a fill from applying it again.
intptr_t MCFlEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    plat::WindowId w = Window();
    if (!w || showing_)
        return 0;
    switch (id) {
    case kLinear:
    case kRadial:
    case kContour: {
        const int16_t kind = id == kLinear ? 0 : id == kRadial ? 1 : 2;
        // Compared before ShowKindControls overwrites kind_. Choosing the kind already shown sets
        // the buttons again but applies nothing.
        const bool changed = kind != kind_;
        ShowKindControls(kind);
        if (changed)
            Apply();
        return 1;
    }
    case kDial:
        Apply();
        return 1;
    case kAngle:
        // Typing an angle only redraws the dial; the number itself is read from the field at the
        // next apply. The focus test passes over text set while the user is elsewhere.
        if (note == plat::EN_CHANGE && plat::focus() == plat::dlgItem(w, kAngle))
            plat::invalidate(plat::dlgItem(w, kDial), static_cast<const plat::Rect*>(nullptr), true);
        return 1;
    case kOverprint:
        overprint_ = IsDlgItemChecked(w, kOverprint);
        Apply();
        return 1;
    case kTaper:
        if (note == plat::CBN_SELCHANGE && plat::focus() == plat::dlgItem(w, kTaper)) {
            // The ramp is redrawn as well, since the logarithmic blend shows in it.
            plat::invalidate(plat::dlgItem(w, kRamp), static_cast<const plat::Rect*>(nullptr), true);
            Apply();
        }
        return 1;
    case kContourField:
        ContourFieldChanged();
        return 1;
    case kStartWell:
    case kEndWell:
        // The vertical layout's end stops recolour from their wells.
        if (note == kSelectorColorChanged && !gpd::IsHorizontal(plat::dlgItem(w, kRamp)))
            StopRecolored(plat::dlgItem(w, id));
        return 1;
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    default:
        (void)lparam;
        return 0;
    }
}

}  // namespace iw
