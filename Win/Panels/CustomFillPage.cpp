/*
 * Edits a procedural fill on a panel page. CFillEd keeps a working copy, and CFillEdAide puts its
 * parameters into the sheet's controls and reads them back; one table of control ids, parameter
 * indexes and rules drives both directions. An attribute reaches the sheet through SetAttribute
 * and ShowCustomFill, while BuildAttribute goes the other way, reading the controls into the
 * working copy and handing out a clone. The type last chosen is shared by all pages. filling_ is
 * set while code writes the fields, so that OnSheetCommand does not take the resulting
 * notifications for the user's edits.
 */
#include "Win/Panels/CustomFillPage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/GradientFillPage.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PageAides.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(CFillEd);
IW_REGISTER_CLASS(CFillEdAide);

namespace custom_page_detail {

// The position in this list is the type number, and ControlsOf keeps its table in the same order.
// CustomFillTypeOf finds the type by comparing these names with the fill's own, so changing a
// spelling here makes such fills come out as -1.
constexpr const char* kNames[kCustomFillTypes] = {"Bricks", "Tiger teeth", "Hatch", "Noise", "Black & white noise",
                                                  "Top noise", "Squares", "Circles", "Random leaves", "Random grass"};

// How a field is read and shown.
enum class Rule { kLength, kWhole, kAngle, kCheck, kAboveLow, kPercentWhole };
// Ties one control to one parameter of the fill. A field is passed over when the fill has no such
// parameter or its type code differs, since the code decides the variable that GetParam and
// SetParam are given: int16_t for a count, uint8_t for a check, 32 bits for the rest.
struct Field {
    uint32_t id;
    int16_t param;
    uint8_t code;  // the parameter's type code
    Rule rule;
    double low, high;
};
struct TypeControls {
    uint32_t wells[2];  // 0 for none; the second carries colour parameter 1
    std::vector<Field> fields;
    std::vector<std::pair<uint32_t, uint32_t>> shown;  // id ranges
};

// Colour parameters come before the fields: type 0 has parameters 0 and 1 in wells 203 and 206,
// and 2 to 4 in its fields. A type number outside the table gets the empty entry, so callers may
// pass -1 and find no wells, fields or ranges.
const TypeControls& ControlsOf(int16_t type) {
    static const TypeControls table[kCustomFillTypes] = {
        {{203, 206},
         {{209, 2, kCustomLength, Rule::kLength, 0, 1000},
          {211, 3, kCustomLength, Rule::kLength, 0, 1000},
          {213, 4, kCustomAngle, Rule::kAngle, 0, 360}},
         {{202, 213}, {253, 253}}},
        {{242, 245},
         {{248, 2, kCustomCount, Rule::kWhole, 1, 700}, {250, 3, kCustomAngle, Rule::kAngle, 0, 360}},
         {{241, 250}, {259, 259}}},
        {{261, 0},
         {{225, 1, kCustomAngle, Rule::kAngle, 0, 360},
          {227, 2, kCustomAngle, Rule::kAngle, 0, 360},
          {229, 3, kCustomLength, Rule::kLength, 0.001, 1000},
          {231, 4, kCustomWidth, Rule::kLength, 0, 1000},
          {232, 5, kCustomBool, Rule::kCheck, 0, 1}},
         {{224, 232}, {255, 256}, {261, 262}}},
        {{0, 0},
         {{234, 0, kCustomPercent, Rule::kWhole, 0, 100}, {236, 1, kCustomPercent, Rule::kAboveLow, 0, 100}},
         {{233, 236}, {257, 258}, {263, 263}}},
        {{0, 0}, {}, {}},
        {{0, 0}, {{252, 0, kCustomPercent, Rule::kPercentWhole, 0, 100}}, {{251, 252}, {260, 260}}},
        {{273, 0},
         {{265, 1, kCustomLength, Rule::kLength, 0.001, 1000},
          {267, 2, kCustomLength, Rule::kLength, 0.001, 1000},
          {269, 3, kCustomAngle, Rule::kAngle, 0, 360},
          {271, 4, kCustomWidth, Rule::kLength, 0, 1000}},
         {{264, 274}}},
        {{214, 0},
         {{217, 1, kCustomLength, Rule::kLength, 0.001, 1000},
          {219, 2, kCustomLength, Rule::kLength, 0.001, 1000},
          {221, 3, kCustomAngle, Rule::kAngle, 0, 360},
          {223, 4, kCustomWidth, Rule::kLength, 0, 1000}},
         {{214, 223}, {254, 254}}},
        {{0, 0}, {{240, 0, kCustomCount, Rule::kWhole, 1, 1000}}, {{239, 240}}},
        {{0, 0}, {{238, 0, kCustomCount, Rule::kWhole, 1, 1000}}, {{237, 238}}},
    };
    static const TypeControls none{{0, 0}, {}, {}};
    return type >= 0 && type < kCustomFillTypes ? table[type] : none;
}

// One value for all pages, starting at 4, "Black & white noise". Returning a reference lets
// GetChosenType and OnSheetCommand write it.
int16_t& Recorded() {
    static int16_t type = 4;
    return type;
}

MName* Prop(const char* name) { return MNameIntern(name); }

MpObject* AsProcedure(Object* value) {
    return value && value->IsKindOf(classid::kMpObject) ? static_cast<MpObject*>(value) : nullptr;
}

// Converts to 16.16 fixed point: 0.001 becomes 66 and 1000 becomes 65536000. The clamp to 32767
// comes first because 32768 * 65536 no longer fits in a signed 32-bit value.
Fixed ToFixed(double v) { return Fixed(std::lround(std::clamp(v, -32767.0, 32767.0) * 65536.0)); }

}  // namespace custom_page_detail

namespace cpd = custom_page_detail;

const char* CustomFillTypeName(int16_t type) {
    return type >= 0 && type < kCustomFillTypes ? cpd::kNames[type] : "";
}

int16_t CustomFillTypeOf(const CustomProc* fill) {
    if (!fill)
        return -1;
    const std::string name = fill->GetNameText();
    for (int16_t i = 0; i < kCustomFillTypes; ++i)
        if (name == cpd::kNames[i])
            return i;
    return -1;
}

int16_t RecordedCustomFillType() { return cpd::Recorded(); }

// ---- CFillEd

CFillEd::~CFillEd() { ReleaseObj(std::exchange(working_, nullptr)); }

void CFillEd::SetWorking(CustomProc* fill) {
    RetainObj(fill);
    ReleaseObj(std::exchange(working_, fill));
}

// Each colour is looked up on its own, first in the given fill when that is a procedure. Failing
// that, the first colour is the selection's fill colour or the default, and the second is the
// block's colour of kind 1. A colour found nowhere is left as NewCustomFill made it.
OPtr<CustomProc> CFillEd::MakeDefaultCustomFill(Object* fill, int16_t type) {
    OPtr<CustomProc> made(NewCustomFill(type));
    Object* color = nullptr;
    Object* color2 = nullptr;
    if (fill && fill != MultiValuedMarker())
        if (MpObject* proc = cpd::AsProcedure(fill)) {
            color = proc->GetObjectProp(cpd::Prop("color"), 0);
            color2 = proc->GetObjectProp(cpd::Prop("color2"), 0);
        }
    if (!color)
        color = SelectionFillColorOrDefault(this);
    if (!color2)
        if (auto* block = ObjectCast<Block>(PageValue(this, "Block")))
            color2 = block->FindColorOfKind(1);
    if (color)
        made->SetObjectProp(cpd::Prop("color"), 0, color);
    if (color2)
        made->SetObjectProp(cpd::Prop("color2"), 0, color2);
    return made;
}

void CFillEd::SetAttribute(Object* fill) {
    auto* aide = ObjectCast<CFillEdAide>(GetAide());
    auto* proc = fill ? ObjectCast<CustomProc>(fill) : nullptr;
    if (proc && proc->GetEditorId() == classid::kCFillEd) {
        // The working fill is a clone, so reading the controls into it does not set parameters on
        // the object passed in. The local pointer holds the clone until SetWorking has retained
        // it.
        OPtr<CustomProc> copy(static_cast<CustomProc*>(proc->Clone()));
        SetWorking(copy.get());
    } else {
        const int16_t type = aide ? aide->GetChosenType() : cpd::Recorded();
        OPtr<CustomProc> made = MakeDefaultCustomFill(fill, type);
        SetWorking(made.get());
    }
    if (aide)
        aide->ShowCustomFill(working_);
}

void CFillEd::ChangeCustomFillType(int16_t type) {
    // The colours come from the page's "FillProc" value, not from working_. Only the working copy
    // and the sheet change here; OnSheetCommand runs Apply afterwards.
    OPtr<CustomProc> made = MakeDefaultCustomFill(PageValue(this, "FillProc"), type);
    SetWorking(made.get());
    if (auto* aide = ObjectCast<CFillEdAide>(GetAide()))
        aide->ShowCustomFill(working_);
}

OPtr<Object> CFillEd::BuildAttribute() {
    if (!working_)
        return {};
    // The controls are read at this point, so text typed without a command of its own is picked up
    // here.
    if (auto* aide = ObjectCast<CFillEdAide>(GetAide()))
        aide->ReadCustomFill(working_);
    OPtr<Object> copy(working_->Clone());
    return copy;
}

void CFillEd::Notify(Object* key, Object* value) {
    FillEd::Notify(key, value);
    if (IsKey(key, "Units"))
        if (auto* aide = ObjectCast<CFillEdAide>(PeekAide()))
            aide->ShowCustomFill(working_);
}

Object* CFillEd::CreateAide() { return MakePageAide<CFillEdAide>(this, classid::kCFillEdAide); }

CFillEd* NewCFillEd() { return NewObject<CFillEd>(); }

// ---- CFillEdAide

CFillEdAide::~CFillEdAide() { ReleaseObj(std::exchange(shown_, nullptr)); }

VeltoAide* CFillEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    // -1 stands for no type yet: GetChosenType turns it into 4, and OnSheetInit shows no group of
    // controls for it.
    type_ = -1;
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

void CFillEdAide::SetShown(CustomProc* fill) {
    RetainObj(fill);
    ReleaseObj(std::exchange(shown_, fill));
}

int16_t CFillEdAide::GetChosenType() {
    cpd::Recorded() = type_ < 0 ? 4 : type_;
    return cpd::Recorded();
}

void CFillEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    if (!w)
        return;
    filling_ = true;
    // An already filled list is left alone, or a second call would add each type twice.
    if (plat::sendDlgItem(w, kType, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0) <= 0) {
        auto add = [&](int32_t item) {
            const std::string text = LoadLanguageListString(kTypeList, item);
            const intptr_t at = plat::sendDlgItem(w, kType, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                                                  reinterpret_cast<intptr_t>(text.c_str()));
            // The type goes into the item's data because the position does not give it: strings 2
            // and up are added first and string 1, which is type 0, last. The first entry added
            // therefore carries type 1. OnSheetCommand reads this data back.
            plat::sendDlgItem(w, kType, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), item - 1);
        };
        for (int32_t item = 2; item <= kCustomFillTypes; ++item)
            add(item);
        add(1);
    }
    for (uint32_t id = kFirstControl; id <= kLastControl; ++id)
        if (plat::WindowId item = plat::dlgItem(w, id))
            plat::show(item, plat::SW_HIDE);
    filling_ = false;
    const int16_t shownType = type_;
    type_ = -1;
    // Passing -1 as the type before gets past the early return for equal types, so the group is
    // shown again after everything was hidden.
    if (shownType >= 0)
        ShowTypeControls(-1, shownType);
    type_ = shownType;
}

void CFillEdAide::ShowTypeControls(int16_t before, int16_t after) {
    plat::WindowId w = Window();
    if (!w || before == after)
        return;
    // Hiding the whole id range first means the old type's ranges need not be looked up. For type
    // 5, only 251, 252 and 260 are then shown; ids without a control are skipped.
    for (uint32_t id = kFirstControl; id <= kLastControl; ++id)
        if (plat::WindowId item = plat::dlgItem(w, id))
            plat::show(item, plat::SW_HIDE);
    for (const auto& [from, to] : cpd::ControlsOf(after).shown)
        for (uint32_t id = from; id <= to; ++id)
            if (plat::WindowId item = plat::dlgItem(w, id))
                plat::show(item, plat::SW_SHOW);
}

void CFillEdAide::ShowCustomFill(CustomProc* fill) {
    plat::WindowId w = Window();
    if (!w || !fill || fill == shown_)
        return;
    const int16_t type = CustomFillTypeOf(fill);
    SetShown(fill);
    const int16_t before = type_;
    type_ = type;
    // shown_ and type_ must both be set by now, since the wells are looked up by type_ and take
    // their colours from shown_.
    RefreshCustomFillWells();
    filling_ = true;
    SelectDlgComboByData(w, kType, type);
    UnitHandler* units = Units();
    for (const cpd::Field& f : cpd::ControlsOf(type).fields) {
        if (f.param >= fill->GetParamCount() || fill->Params()[f.param].type != f.code)
            continue;
        switch (f.rule) {
        case cpd::Rule::kLength: {
            int32_t v = 0;
            fill->GetParam(f.param, f.code, &v);
            SetDlgItemMeasure(w, f.id, v, units, 2);
            break;
        }
        case cpd::Rule::kAngle: {
            int32_t v = 0;
            fill->GetParam(f.param, f.code, &v);
            plat::setDlgItemText(w, f.id, FixedToText(v));
            break;
        }
        case cpd::Rule::kCheck: {
            uint8_t v = 0;
            fill->GetParam(f.param, f.code, &v);
            CheckDlgItem(w, f.id, v != 0);
            break;
        }
        case cpd::Rule::kWhole:
        case cpd::Rule::kAboveLow:
        case cpd::Rule::kPercentWhole:
            if (f.code == kCustomCount) {
                int16_t v = 0;
                fill->GetParam(f.param, f.code, &v);
                SetDlgItemLong(w, f.id, v);
            } else {
                int32_t v = 0;
                fill->GetParam(f.param, f.code, &v);
                if (f.rule == cpd::Rule::kPercentWhole)
                    plat::setDlgItemText(w, f.id, FormatFixedDecimals(v, 4));
                else
                    plat::setDlgItemText(w, f.id, FixedToText(v));
            }
            break;
        }
    }
    filling_ = false;
    if (type != before)
        ShowTypeControls(before, type);
}

void CFillEdAide::ReadCustomFill(CustomProc* fill) {
    plat::WindowId w = Window();
    if (!w || !fill)
        return;
    const int16_t type = CustomFillTypeOf(fill);
    type_ = type;
    // Colours come from the fill shown before.
    if (shown_ && shown_ != fill)
        for (int16_t i = 0; i < std::min(shown_->GetParamCount(), fill->GetParamCount()); ++i)
            if (shown_->Params()[i].type == kCustomColor && fill->Params()[i].type == kCustomColor) {
                // Colours have no entry in the field table, so the loop below would miss them. A
                // colour that OnSheetCommand put into shown_ reaches a different fill this way.
                Object* c = shown_->Params()[i].object;
                fill->SetParam(i, kCustomColor, &c);
            }
    UnitHandler* units = Units();
    // Carries the value of field 234 to field 236, the kAboveLow one, so 234 must stand before it
    // in the table.
    double low = 0;
    filling_ = true;
    for (const cpd::Field& f : cpd::ControlsOf(type).fields) {
        if (f.param >= fill->GetParamCount() || fill->Params()[f.param].type != f.code)
            continue;
        switch (f.rule) {
        case cpd::Rule::kLength: {
            Fixed v = GetDlgItemMeasure(w, f.id, units, 2);
            v = std::clamp(v, cpd::ToFixed(f.low), cpd::ToFixed(f.high));
            SetDlgItemMeasure(w, f.id, v, units, 2);
            fill->SetParam(f.param, f.code, &v);
            break;
        }
        case cpd::Rule::kAngle: {
            Fixed v = GetDlgItemAngle(w, f.id);
            plat::setDlgItemText(w, f.id, FixedToText(v));
            fill->SetParam(f.param, f.code, &v);
            break;
        }
        case cpd::Rule::kCheck: {
            const uint8_t v = IsDlgItemChecked(w, f.id) ? 1 : 0;
            fill->SetParam(f.param, f.code, &v);
            break;
        }
        case cpd::Rule::kWhole:
        case cpd::Rule::kAboveLow:
        case cpd::Rule::kPercentWhole: {
            int32_t typed = 0;
            if (!GetDlgItemLong(w, f.id, &typed)) {
                // A field without a number keeps the parameter's value.
                if (f.code == kCustomCount) {
                    int16_t v = 0;
                    fill->GetParam(f.param, f.code, &v);
                    typed = v;
                } else {
                    int32_t v = 0;
                    fill->GetParam(f.param, f.code, &v);
                    // Undoes the 16.16 scaling used when storing: 1966080 / 65536 gives 30.
                    typed = int32_t(std::lround(v / 65536.0));
                }
            }
            // With 30 in field 234 and 20 typed in 236, the second becomes 30. Field 234 is itself
            // held to 0 to 100, so the lower limit cannot pass the upper one, which std::clamp
            // requires.
            const double lo = f.rule == cpd::Rule::kAboveLow ? low : f.low;
            const int32_t value = int32_t(std::clamp(double(typed), lo, f.high));
            if (f.rule == cpd::Rule::kWhole && f.id == 234)
                low = value;
            SetDlgItemLong(w, f.id, value);
            if (f.code == kCustomCount) {
                const int16_t v = int16_t(value);
                fill->SetParam(f.param, f.code, &v);
            } else {
                const int32_t v = value * 65536;
                fill->SetParam(f.param, f.code, &v);
            }
            break;
        }
        }
    }
    filling_ = false;
    SetShown(fill);
    RefreshCustomFillWells();
}

void CFillEdAide::RefreshCustomFillWells() {
    plat::WindowId w = Window();
    if (!w || !shown_)
        return;
    const cpd::TypeControls& controls = cpd::ControlsOf(type_);
    for (int16_t k = 0; k < 2; ++k) {
        if (!controls.wells[k] || k >= shown_->GetParamCount() || shown_->Params()[k].type != kCustomColor)
            continue;
        plat::sendDlgItem(w, controls.wells[k], plat::Ev::User, kMsgSetColorSilently, 0,
                          reinterpret_cast<intptr_t>(shown_->Params()[k].object));
    }
}

void CFillEdAide::OnColorChanged(Object* color) {
    (void)color;
    RefreshCustomFillWells();
}

intptr_t CFillEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    auto* page = ObjectCast<CFillEd>(GetPage());
    if (!w || !page || filling_)
        return 0;
    // Keeps the page alive to the end of the handler, whatever its changes and Apply let go of.
    OPtr<CFillEd> hold(page);
    if (id == kType) {
        if (note != plat::CBN_SELCHANGE)
            return 1;
        const auto type = int16_t(GetDlgComboItemData(w, kType));
        if (type != type_) {
            cpd::Recorded() = type < 0 ? 4 : type;
            // This replaces working_ and, through ShowCustomFill, type_ and the controls. Apply
            // has to follow it, or it would run while the page still held the old type.
            page->ChangeCustomFillType(type);
            page->Apply();
        }
        return 1;
    }
    if (id == plat::IDOK) {
        ApplyAndActivate();
        return 1;
    }
    const cpd::TypeControls& controls = cpd::ControlsOf(type_);
    for (int16_t k = 0; k < 2; ++k) {
        if (!controls.wells[k] || controls.wells[k] != id)
            continue;
        if (note != kNotifyColorChanged || !shown_)
            return 1;
        auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(w, id, plat::Ev::User, kMsgGetColor, 0, 0));
        // 206 and 245 are the second wells of types 0 and 1; a further type with two colours would
        // need its second well's id here too.
        const int16_t param = (id == 206 || id == 245) ? 1 : 0;
        if (!color || !IsValidObject(color) || param >= shown_->GetParamCount() ||
            shown_->Params()[param].type != kCustomColor)
            return 1;
        if (shown_->Params()[param].object == color)
            return 1;
        // The colour goes into the fill on show; if that is not the working copy, ReadCustomFill
        // copies it across.
        shown_->SetParam(param, kCustomColor, &color);
        RefreshCustomFillWells();
        page->Apply();
        return 1;
    }
    // The check box of type 2 applies at once. The text fields have no case of their own here, and
    // ReadCustomFill picks them up with the rest.
    if (id == 232 && type_ == 2) {
        page->Apply();
        return 1;
    }
    return 0;
}

}  // namespace iw
