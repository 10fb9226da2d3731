/*
 * Runs the tints panel: a base colour, a row of wells in fixed steps, and a custom well driven by
 * a percentage field and bar. The manager subscribes to document keys and keeps the shown colour;
 * its aide owns the sheet and paints the wells. Colours arrive through SetColor from the manager,
 * the mixer or a drop, and leave as tints by drag, double click or the add command. One shared
 * state names the live aide, and the hooked window procedures check it before they call into that
 * aide, so it must be set before the sheet gets events and cleared before teardown.
 */
#include "Win/Panels/TintsPanel.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include "Core/Command/ColorCmd.h"
#include "Core/Command/ColorNaming.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/ColorMixer.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/ListSheet.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/PanelGroups.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(TintMgr);
IW_REGISTER_CLASS(TintMgrAide);

namespace tints_detail {

// Shared by the panel and outlives each aide: lastWell and lastBase carry over to the next panel,
// while aide, sheet and dragging are reset when the live aide goes.
struct State {
    TintMgrAide* aide = nullptr;
    plat::WindowId sheet = 0;
    uint32_t lastWell = kTintBaseWell;
    Object* lastBase = nullptr;  // retained: handed to the next panel
    // Set for the length of a drag that starts in a well; SetColor and RepaintWells return at once
    // while it is set.
    bool dragging = false;
    NewTintAnswer answer = nullptr;
};
State& S() {
    static State state;
    return state;
}

// Retains the new colour before the old one is released, so passing the colour already held cannot
// free it in between.
void Remember(Object* color) {
    if (color)
        RetainObj(color);
    ReleaseObj(std::exchange(S().lastBase, color));
}

// A new tint of the base (retained by the caller's OPtr).
TintColor6* MakeTint(Color6* base, uint16_t value) {
    TintColor6* tint = NewTintColor6();
    if (!tint)
        throw ExceptionRec(err::kMemory);
    // Until Init has succeeded nothing else owns the new tint, so it is deleted here before the
    // error travels on.
    try {
        tint->Init(base, value);
    } catch (...) {
        delete tint;
        throw;
    }
    return tint;
}

MList* ColorListOf(DocMan* document) {
    return document ? ObjectCast<MList>(document->GetValue("ColorList")) : nullptr;
}

plat::WindowId FrameWindowHandle() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

bool Split() { return GetPrefBool("SplitColorWell"); }

// The wells a drop or a press may reach: 100 to 200, 210 while split.
bool IsDropWell(uint32_t id) { return (id >= kTintBaseWell && id <= kTintCustomWell) || (id == kTintSplitWell && Split()); }

// A whole number with optional sign and surrounding blanks.
bool ParseWholeNumber(const std::string& text, int32_t* value) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return false;
    size_t end = text.find_last_not_of(" \t") + 1;
    const char* first = text.data() + i;
    if (*first == '+')
        ++first;
    int64_t v = 0;
    // The number must reach the end of the trimmed text: " 42 " gives 42, while "5%", "1 2" and a
    // lone "+" fail and leave the value untouched. Beyond 64 bits it fails as well; between 32 and
    // 64 bits it is clamped.
    auto [ptr, ec] = std::from_chars(first, text.data() + end, v);
    if (ec != std::errc() || ptr != text.data() + end)
        return false;
    *value = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

// Gives 0 when the bar is missing or its position cannot be read.
int32_t BarPos(plat::WindowId bar) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    return bar && plat::scrollInfo(bar, plat::SB_CTL, info) ? info.pos : 0;
}

// The range 0 to 100 is written only with withRange, which the sheet's set-up asks for; later
// calls move the position alone.
void SetBar(plat::WindowId bar, int32_t pos, bool withRange) {
    if (!bar)
        return;
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS | (withRange ? plat::SIF_RANGE : 0u);
    info.min = 0;
    info.max = 100;
    info.pos = pos;
    plat::setScroll(bar, plat::SB_CTL, info, true);
}

}  // namespace tints_detail

namespace td = tints_detail;

// Maps a well to its 16 bit tint value: the base well is full strength, wells 110 to 190 are their
// number less 100 in per cent, and 200 and above use the custom percentage. Well 110 gives (10 x
// 65536 + 99) / 100 = 6554, which reads back as 10 both ways.
uint16_t TintWellValue(uint32_t well, int32_t customPercent) {
    if (well <= kTintBaseWell)
        return 65535;
    // The smallest value that reads back as the same whole percentage,
    // both where it is rounded (field 701) and where it is cut at 1/65536
    // steps (colour names): p x 65535 / 100 cut off would name a 14 % tint
    // "13%".
    const uint32_t percent = well < kTintCustomWell ? well - 100 : uint32_t(std::clamp(customPercent, 0, 100));
    // 100 % works out as 65536, one more than 16 bits hold, so the minimum has to come before the
    // cast or full strength would wrap to 0.
    return uint16_t(std::min<uint32_t>(65535, (percent * 65536 + 99) / 100));
}

TintMgrAide* OpenTintsAide() { return td::S().aide; }
uint32_t LastPressedTintWell() { return td::S().lastWell; }
void SetLastPressedTintWellForTesting(uint32_t well) { td::S().lastWell = well; }
// While an answer is set, RunNewTintDialog calls it instead of opening the dialog; null brings the
// dialog back.
void SetNewTintAnswerForTesting(NewTintAnswer answer) { td::S().answer = answer; }

// ---- adding tints to the colour list

TintColor6* AddTintToColorList(DocMan* document, TintColor6* tint, const std::string& name, bool spot) {
    // Works on a clone of the tint and gathers the new entries first, so the list stays as it was
    // if anything throws before the command runs. The base must be in the list, or go in with the
    // tint, since the added tint refers to it.
    MList* list = td::ColorListOf(document);
    Color6* base = tint ? tint->GetBase() : nullptr;
    if (!list || !base)
        throw ExceptionRec(err::kMemory);
    OPtr<MList> entries = NewMList(classid::kColor6);
    OPtr<TintColor6> added(ObjectCast<TintColor6>(tint->Clone()));
    if (!added)
        throw ExceptionRec(err::kMemory);
    // A base already listed under the same name is used as it is, and the spot argument then has
    // no effect, not even on the preference. A base without a name is never matched.
    Color6* listedBase = base->GetName() ? FindColorByName(list, base->GetName()) : nullptr;
    if (listedBase) {
        added->SetBaseColor(listedBase);
    } else {
        // The base joins the list first: under its own name when it has
        // one (not in the list, or it would have been found), else under
        // its display name made free.
        OPtr<UString> baseName;
        if (const std::string own = base->GetNameText(); !own.empty())
            baseName = NewUString(own.c_str());
        else
            baseName = MakeColorName(list, base, std::string(), nullptr);
        if (!baseName)
            throw ExceptionRec(err::kMemory);
        if (FindColorByName(list, baseName.get()))
            baseName = MakeUniqueColorName(list, baseName->GetString());
        SetPrefByName("SpotColor", spot ? "Yes" : "No");
        OPtr<Color6> copy(spot ? base->ToSpotCopy() : base->ToProcessCopy());
        if (!copy || !baseName)
            throw ExceptionRec(err::kMemory);
        copy->SetName(baseName.get());
        // The base is appended before its tint, so the two enter the list in that order.
        entries->Append(copy.get());
        added->SetBaseColor(copy.get());
    }
    const std::string text = name.substr(0, 128);
    OPtr<UString> tintName(NewUString(text.c_str()));
    if (!tintName)
        throw ExceptionRec(err::kMemory);
    // The name has to be free in the list and also among the pending entries, because a base added
    // above is not in the list yet.
    bool taken = FindColorByName(list, tintName.get()) != nullptr;
    for (int32_t i = 0; !taken && i < entries->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(entries->At(i)); c && c->GetNameText() == text)
            taken = true;
    if (taken) {
        // MakeUniqueColorName knows the list only; a pending base of the
        // same name is skipped past by hand.
        int32_t n = 1;
        // Tries "Name-1", "Name-2" and so on until neither the list nor the pending entries have
        // it: with "Sky" and "Sky-1" taken, the tint becomes "Sky-2". The search gives up with an
        // error after 100000 tries.
        for (;; ++n) {
            const std::string candidate = text + "-" + std::to_string(n);
            OPtr<UString> probe(NewUString(candidate.c_str()));
            bool used = FindColorByName(list, probe.get()) != nullptr;
            for (int32_t i = 0; !used && i < entries->Count(); ++i)
                if (auto* c = ObjectCast<Color6>(entries->At(i)); c && c->GetNameText() == candidate)
                    used = true;
            if (!used) {
                tintName = probe;
                break;
            }
            if (n > 100000)
                throw ExceptionRec(err::kMemory);
        }
    }
    added->SetName(tintName.get());
    entries->Append(added.get());
    // One command adds base and tint together at the end of the list, so they are done as a single
    // step.
    OPtr<AddColorsCmd> command = AddColorsCmd::Create(document, GetCommandName(63), list, entries.get(), list->Count());
    command->SetResultColor(added.get());
    document->DoCommand(command.get());
    // The result is a plain pointer, and the local OPtr lets go of it on return; a caller that
    // goes on using it takes its own hold, as RunNewTintDialog does.
    return added.get();
}

// Adds without asking, under the generated name and with the spot preference. A plain colour is
// wrapped as a full strength tint of itself. Gives null without a document list or a colour, and
// also after an error, which has then been posted.
TintColor6* AddTintWithItsName(Object* color) {
    DocMan* document = GetCurrentDocMan();
    MList* list = td::ColorListOf(document);
    auto* c = color ? ObjectCast<Color6>(color) : nullptr;
    if (!list || !c)
        return nullptr;
    try {
        OPtr<TintColor6> tint;
        if (auto* t = ObjectCast<TintColor6>(c))
            tint = t;
        else
            tint = OPtr<TintColor6>(td::MakeTint(c, 65535));
        OPtr<UString> name(MakeColorName(list, tint.get(), std::string(), nullptr));
        return AddTintToColorList(document, tint.get(), name ? name->GetString() : std::string(),
                                  GetPrefBool("SpotColor"));
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, GetCommandName(63));
        return nullptr;
    }
}

// Gets a name and the spot choice, from the dialog or the test answer, and then adds the tint.
// True only when the tint really was added; a cancel and a posted error both give false.
bool RunNewTintDialog(plat::WindowId owner, TintColor6* tint) {
    DocMan* document = GetCurrentDocMan();
    MList* list = td::ColorListOf(document);
    if (!tint || !list)
        return false;
    std::string name;
    bool spot = false;
    bool ok = false;
    if (NewTintAnswer answer = td::S().answer) {
        OPtr<UString> offered(MakeColorName(list, tint, std::string(), nullptr));
        name = offered ? offered->GetString() : std::string();
        spot = GetPrefBool("SpotColor");
        ok = answer(tint, &name, &spot);
    } else {
        ok = RunResourceDialog(kNewTintDialog, owner ? owner : td::FrameWindowHandle(), 0,
                               [&](plat::Event& e) -> intptr_t {
                                   switch (e.kind) {
                                   case plat::Ev::InitDialog: {
                                       CentreChildHorizontally(td::FrameWindowHandle(), e.window);
                                       // The well receives the colour as a bare integer, so the
                                       // pointer is turned into an Object* first; no pointer
                                       // adjustment could happen on the receiving side.
                                       plat::sendDlgItem(e.window, kAddColorWell, plat::Ev::User,
                                                         kMsgSetColorSilently, 0,
                                                         reinterpret_cast<intptr_t>(static_cast<Object*>(tint)));
                                       Color6* base = tint->GetBase();
                                       Color6* listed =
                                           base && base->GetName() ? FindColorByName(list, base->GetName()) : nullptr;
                                       // A listed base already settles spot or process, so the
                                       // buttons show its kind and are disabled below; for a new
                                       // base the preference is the starting choice.
                                       const bool isSpot = listed ? listed->IsSpot(nullptr) : GetPrefBool("SpotColor");
                                       CheckDlgItem(e.window, kAddColorSpot, isSpot);
                                       CheckDlgItem(e.window, kAddColorProcess, !isSpot);
                                       if (listed) {
                                           plat::enable(plat::dlgItem(e.window, kAddColorSpot), false);
                                           plat::enable(plat::dlgItem(e.window, kAddColorProcess), false);
                                       }
                                       OPtr<UString> offered(MakeColorName(list, tint, std::string(), nullptr));
                                       std::string text = offered ? offered->GetString() : std::string();
                                       plat::setDlgItemText(e.window, kAddColorName, text.substr(0, 128));
                                       plat::setFocus(plat::dlgItem(e.window, kAddColorName));
                                       return 0;
                                   }
                                   case plat::Ev::Command:
                                       if (e.code == plat::IDOK) {
                                           // Name and choice are read before endDialog, while the
                                           // controls still exist. The name is cut to the same 128
                                           // characters that AddTintToColorList allows.
                                           name = plat::dlgItemText(e.window, kAddColorName).substr(0, 128);
                                           spot = IsDlgItemChecked(e.window, kAddColorSpot);
                                           plat::endDialog(e.window, 1);
                                           return 1;
                                       }
                                       if (e.code == plat::IDCANCEL) {
                                           plat::endDialog(e.window, 0);
                                           return 1;
                                       }
                                       return 0;
                                   default:
                                       return 0;
                                   }
                               }) == 1;
    }
    if (!ok)
        return false;
    try {
        TintColor6* added = AddTintToColorList(document, tint, name, spot);
        // Keeps the tint, and through it the base, alive while the mixer and the panel swap their
        // colours.
        OPtr<TintColor6> hold(added);
        // Mixer and panel move to the added tint's base, which is now the list's own colour, in
        // place of the loose one the dialog started from.
        SetMixerColor(added->GetBase());
        if (TintMgrAide* aide = td::S().aide)
            aide->SetColor(added->GetBase(), true);
        return true;
    } catch (const ExceptionRec& x) {
        // Nothing was added: say why instead of dropping the tint quietly.
        PostError(x.code(), 0, GetCommandName(63));
        return false;
    }
}

// ---- TintMgr

TintMgr* NewTintMgr() {
    TintMgr* manager = NewObject<TintMgr>();
    if (!manager)
        throw ExceptionRec(err::kMemory);
    manager->Init(classid::kTintMgr);
    return manager;
}

TintMgr::~TintMgr() { ReleaseObj(std::exchange(shown_, nullptr)); }

Object* TintMgr::CreateAide() { return MakePageAide<TintMgrAide>(this, 424); }

void TintMgr::AttachDocument() {
    DocPanel::AttachDocument();
    Subscribe(MNameIntern("ColorList"), 1, true);
    Subscribe(MNameIntern("DocMan"), 1, true);
    Subscribe(MNameIntern("ColorChanged"), 1, false);
}

// Follows three keys: a changed colour list makes the shown colour be looked up again, an edited
// colour repaints the wells if it is the one shown, and a document change enables or disables the
// panel.
void TintMgr::Notify(Object* key, Object* value) {
    DocPanel::Notify(key, value);
    auto* aide = dynamic_cast<TintMgrAide*>(PeekAide());
    if (key == MNameIntern("ColorList")) {
        RefindShownColor(ObjectCast<MList>(value));
    } else if (key == MNameIntern("ColorChanged")) {
        // Compares the object itself, so an edit to another colour that merely looks the same does
        // nothing here.
        if (value && value == shown_ && aide) {
            aide->SetColor(shown_, false);
            aide->RepaintWells(kTintBaseWell, kTintSplitWell);
        }
    } else if (key == MNameIntern("DocMan")) {
        if (aide)
            aide->Enable(value != nullptr && DocManFromManager(this) != nullptr);
    }
}

// Objects that are not colours are ignored and the last colour stays. The new colour is retained
// before the old is released, because RefindShownColor may pass the very object already shown.
void TintMgr::ShowColor(Object* color) {
    auto* c = color ? ObjectCast<Color6>(color) : nullptr;
    if (!c)
        return;
    RetainObj(color);
    ReleaseObj(std::exchange(shown_, color));
    // Without notify, as SetColor would otherwise call back into ShowColor.
    if (auto* aide = dynamic_cast<TintMgrAide*>(PeekAide()))
        aide->SetColor(color, false);
}

// Looks the shown colour up by name in the new list, so the panel moves to that list's object.
// When it is not there, the panel keeps showing an equal copy without a name.
void TintMgr::RefindShownColor(MList* list) {
    auto* shown = shown_ ? ObjectCast<Color6>(shown_) : nullptr;
    if (!list || !shown)
        return;
    Color6* found = shown->GetName() ? FindColorByName(list, shown->GetName()) : nullptr;
    if (found) {
        ShowColor(found);
        return;
    }
    OPtr<Color6> copy(ObjectCast<Color6>(shown->Clone()));
    if (!copy)
        return;
    // With the name gone, a later list that holds some other colour of that name can no longer
    // take its place.
    copy->SetName(nullptr);
    ShowColor(copy.get());
}

// ---- TintMgrAide

TintMgrAide::~TintMgrAide() {
    td::State& s = td::S();
    if (s.aide == this) {
        s.aide = nullptr;
        s.sheet = 0;
        s.dragging = false;
    }
    // The sheet is detached from the aide before it is taken apart. It leaves its tab panel first,
    // then goes by way of its window if that still exists, and is deleted directly only when there
    // is no window.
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
    ReleaseObj(std::exchange(custom_, nullptr));
    ReleaseObj(std::exchange(base_, nullptr));
}

// Starts from the colour remembered by the previous panel, or from pure black (K at 65535) the
// first time, so that there is a base before any well paints.
VeltoAide* TintMgrAide::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    td::State& s = td::S();
    if (auto* last = s.lastBase ? ObjectCast<Color6>(s.lastBase) : nullptr) {
        SetBase(last);
    } else {
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        SetBase(black.get());
    }
    // Set before the sheet is loaded and hooked, since the hook below lets events through to the
    // registered aide only.
    s.aide = this;
    KUITabPanel* panel = LoadPanelSheet(kTintsSheet, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    if (!panel || !sheet) {
        s.aide = nullptr;
        Raise(-108);
    }
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kTintMgr);
    plat::WndProc groups = sheet->GetSheetWndProc();
    TintMgrAide* self = this;
    // The panel sees each event first; a result other than 0 ends it there, and 0 hands it on to
    // the sheet's former procedure.
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self) && td::S().aide == self)
            if (intptr_t own = self->SheetEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    // The sheet window was made before the hook was in place, so its set-up event is delivered by
    // hand. Enable has to follow, as it needs the dialog window stored during that set-up.
    if (plat::WindowId w = sheet->GetHandle()) {
        plat::Event init{};
        init.window = w;
        init.kind = plat::Ev::InitDialog;
        SheetEvent(init);
    }
    Enable(GetCurrentDocMan() != nullptr);
    return this;
}

// Retain comes before release here too: SetColor can be given the base already held.
void TintMgrAide::SetBase(Color6* base) {
    if (base)
        RetainObj(base);
    ReleaseObj(std::exchange(base_, base));
}

// The field wins and the bar steps in when the text is no number, for instance while the field is
// empty. The result is kept within 0 to 100, so "250" counts as 100; without a window it is 0.
int32_t TintMgrAide::CustomPercent() const {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return 0;
    int32_t value = 0;
    if (!td::ParseWholeNumber(plat::dlgItemText(w, kTintPercentField), &value))
        value = td::BarPos(plat::dlgItem(w, kTintPercentBar));
    return std::clamp(value, 0, 100);
}

// The one place that brings field, bar and the wells depending on the percentage into step.
// Callers may pass values out of range, as the scroll code does; they are clamped here.
void TintMgrAide::WritePercent(int32_t percent) {
    plat::WindowId w = GetDialogWindow();
    if (!w)
        return;
    percent = std::clamp(percent, 0, 100);
    plat::setDlgItemText(w, kTintPercentField, std::to_string(percent));
    td::SetBar(plat::dlgItem(w, kTintPercentBar), percent, false);
    RepaintWells(kTintCustomWell, kTintSplitWell);
}

// The colour of the last pressed well: the base itself for the base well and for the split well
// while split, otherwise a fresh tint. The aide holds that tint only until the next call makes
// another, so a caller needing it longer must retain it.
Object* TintMgrAide::CurrentColor() {
    if (!base_)
        return nullptr;
    const uint32_t well = td::S().lastWell;
    if (well == kTintBaseWell || (well == kTintSplitWell && td::Split()))
        return base_;
    OPtr<TintColor6> tint(td::MakeTint(base_, TintWellValue(well, CustomPercent())));
    if (well == kTintCustomWell || well == kTintSplitWell) {
        RetainObj(tint.get());
        ReleaseObj(std::exchange(custom_, tint.get()));
        return custom_;
    }
    // The tint lives as long as the next one made.
    RetainObj(tint.get());
    ReleaseObj(std::exchange(custom_, tint.get()));
    return custom_;
}

// Takes a tint apart into base and percentage, while a plain colour becomes the base and leaves
// the percentage alone. Null, invalid objects and other types are ignored. With notify, a changed
// base is passed to the manager.
void TintMgrAide::SetColor(Object* color, bool notify) {
    td::State& s = td::S();
    auto* c = color && IsValidObject(color) ? ObjectCast<Color6>(color) : nullptr;
    if (s.dragging || !c)
        return;
    bool changed = false;
    if (auto* tint = ObjectCast<TintColor6>(c)) {
        Color6* base = tint->GetBase();
        // The tint's base is compared by content, so a tint of an equal base moves only the
        // percentage and keeps the present base object.
        if (base && (!base_ || CompareObjects(base, base_) != 0)) {
            SetBase(base);
            changed = true;
            td::Remember(base);
        } else {
            td::Remember(tint);
        }
        // Rounds to the nearest whole per cent: 6554 gives (655400 + 32767) / 65535 = 10. A full
        // strength tint of the same base keeps the present percentage, while one of a new base
        // sets 100.
        if (tint->GetOwnTint() != 65535 || changed)
            WritePercent(int32_t((uint32_t(tint->GetOwnTint()) * 100 + 32767) / 65535));
        else
            WritePercent(CustomPercent());
    } else {
        changed = c != base_;
        SetBase(c);
        td::Remember(c);
        WritePercent(CustomPercent());
    }
    if (changed && notify)
        if (auto* manager = ObjectCast<TintMgr>(GetManager()))
            if (manager->GetShownColor() != base_)
                manager->ShowColor(base_);
    RepaintWells(kTintBaseWell, kTintSplitWell);
}

// The fraction has 65536 as its whole: 32768 gives 50. The product is taken in 64 bits so that a
// large fraction cannot overflow before WritePercent clamps it.
void TintMgrAide::SetPercentage(int32_t fraction) { WritePercent(int32_t((int64_t(fraction) * 100) >> 16)); }

void TintMgrAide::Enable(bool flag) {
    DialogAide::Enable(flag);
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        // The sheet window itself is enabled again after its tree, so that only the controls
        // inside are disabled when there is no document.
        plat::enable(w, true);
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
    }
}

void TintMgrAide::RepaintWells(uint32_t from, uint32_t to) {
    plat::WindowId w = GetDialogWindow();
    if (!w || td::S().dragging)
        return;
    // Well numbers go in tens, so from has to be a well's own number; numbers without a control
    // are skipped.
    for (uint32_t id = from; id <= to; id += 10)
        if (plat::WindowId well = plat::dlgItem(w, id))
            plat::invalidate(well, static_cast<const plat::Rect*>(nullptr), false);
}

// Adds the custom percentage of the base, whichever well was pressed last. Immediately means
// without the dialog, under the generated name.
void TintMgrAide::RunAdd(bool immediately) {
    if (!base_)
        return;
    OPtr<TintColor6> tint(td::MakeTint(base_, TintWellValue(kTintCustomWell, CustomPercent())));
    if (immediately)
        OPtr<TintColor6>(AddTintWithItsName(tint.get()));
    else
        RunNewTintDialog(GetDialogWindow(), tint.get());
}

intptr_t TintMgrAide::WellEvent(plat::Event& e, uint32_t well, const plat::WndProc& old) {
    td::State& s = td::S();
    switch (e.kind) {
    case plat::Ev::Paint: {
        plat::Rect area;
        bool erase = false;
        std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase);
        if (!dc)
            return 0;
        Object* shown = base_;
        OPtr<TintColor6> tint;
        // The same choice as in CurrentColor, but for the well being painted; the local OPtr keeps
        // the tint alive until the fill is done.
        if (base_ && well != kTintBaseWell && !(well == kTintSplitWell && td::Split())) {
            tint = OPtr<TintColor6>(td::MakeTint(base_, TintWellValue(well, CustomPercent())));
            shown = tint.get();
        }
        const plat::Rect c = plat::clientRect(e.window);
        // The whole area is filled in the shadow colour and the swatch laid one pixel inside,
        // which leaves a one pixel frame.
        dc->fillRect(c, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW)));
        dc->fillRect({1, 1, c.right - 1, c.bottom - 1}, plat::Brush::solid(SwatchColor(shown)));
        return 0;
    }
    case plat::Ev::EraseBkgnd:
        // Paint covers the whole area, so erasing is reported as done, which avoids a flicker.
        return 1;
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_RBUTTON) {
            if (well == kTintSplitWell && td::Split())
                return 0;
            // Noted before the menu opens, because CurrentColor below reads it: a right click on
            // well 130 adds a 30 % tint.
            s.lastWell = well;
            plat::MenuId menu = plat::createPopupMenu();
            if (!menu)
                return 0;
            plat::appendMenu(menu, plat::MF_STRING, 1, LoadLanguageListString(27003, 1));
            const uint32_t chosen = plat::trackPopup(menu, plat::TPM_RETURNCMD | plat::TPM_RIGHTBUTTON,
                                                     plat::toScreen(e.window, plat::pointOf(e.lparam)), e.window);
            plat::destroyMenu(menu);
            if (chosen == 1)
                OPtr<TintColor6>(AddTintWithItsName(CurrentColor()));
            return 0;
        }
        if (e.code == plat::VK_LBUTTON && plat::isEnabled(e.window)) {
            const plat::Point at = plat::pointOf(e.lparam);
            const plat::Rect c = plat::clientRect(e.window);
            // A press on the one pixel frame does not count: in a well 20 pixels wide, x from 1 to
            // 18 starts a drag.
            if (at.x <= c.left || at.y <= c.top || at.x >= c.right - 1 || at.y >= c.bottom - 1)
                return 0;
            s.lastWell = well;
            Object* color = CurrentColor();
            if (!color)
                return 0;
            // The drag may run long enough for another CurrentColor call to replace the aide's
            // tint, so the dragged colour is held here.
            OPtr<Object> hold(color);
            s.dragging = true;
            try {
                DragPanelItem(e.window, SwatchColor(color) | (1u << 28), color);
            } catch (...) {
                // Were the flag left set after an error, the panel would ignore every later colour
                // and repaint.
                s.dragging = false;
                throw;
            }
            s.dragging = false;
        }
        return 0;
    case plat::Ev::ButtonDblClk:
        s.lastWell = well;
        ShowColorPanels(CurrentColor(), 2);
        return 0;
    case plat::Ev::User:
        if (e.code == kMsgColorDrop && e.lparam) {
            const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
            // Anything but a colour is dropped without effect, though the message still counts as
            // handled. While a drag from this panel is running SetColor returns at once, and only
            // the mixer takes the colour.
            if (td::IsDropWell(well) && drop->object && ObjectCast<Color6>(drop->object)) {
                SetColor(drop->object, true);
                SetMixerColor(drop->object);
            }
            return 1;
        }
        break;
    default:
        break;
    }
    return old ? old(e) : plat::defaultProc(e);
}

// Returns 0 for what it does not finish, and also after an ExceptionRec, so the hook in InitAide
// then passes the event on to the former procedure.
intptr_t TintMgrAide::SheetEvent(plat::Event& e) {
    td::State& s = td::S();
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            SetWindowObject(e.window, this);
            // Stored before the controls are filled, since CustomPercent, WritePercent and
            // RepaintWells do nothing without it.
            SetDialogWindow(e.window);
            s.sheet = e.window;
            plat::WindowId bar = plat::dlgItem(e.window, kTintPercentBar);
            td::SetBar(bar, 0, true);
            plat::setDlgItemText(e.window, kTintPercentField, "0");
            TintMgrAide* self = this;
            for (uint32_t id = kTintBaseWell; id <= kTintSplitWell; id += 10) {
                plat::WindowId well = plat::dlgItem(e.window, id);
                if (!well)
                    continue;
                plat::WndProc old = plat::proc(well);
                // Each well keeps its own former procedure for the events WellEvent leaves alone.
                // Once the aide is gone or replaced, the hook uses that procedure alone. An
                // ExceptionRec is stopped here and does not reach the window code.
                plat::setProc(well, [self, id, old](plat::Event& ev) -> intptr_t {
                    try {
                        if (IsValidObject(self) && td::S().aide == self)
                            return self->WellEvent(ev, id, old);
                    } catch (const ExceptionRec&) {
                        return 0;
                    }
                    return old ? old(ev) : plat::defaultProc(ev);
                });
            }
            return 0;
        }
        case plat::Ev::ShowWindow:
            // A panel that appears takes over the mixer's present colour, without telling the
            // manager.
            if (e.wparam && e.window == GetDialogWindow())
                if (Object* mixer = GetMixerColor())
                    SetColor(mixer, false);
            return 0;
        case plat::Ev::Command: {
            const uint32_t id = e.code, note = plat::hiWord(uint32_t(e.wparam));
            if (id == kTintPercentField) {
                plat::WindowId field = plat::dlgItem(e.window, kTintPercentField);
                if (note == plat::EN_SETFOCUS) {
                    // Selects the first three characters, enough for "100", so that typing
                    // replaces the number.
                    plat::sendDlgItem(e.window, kTintPercentField, plat::Ev::Control, plat::EM_SETSEL, 0, 3);
                } else if (note == plat::EN_KILLFOCUS) {
                    // Leaving the field tidies it: text that is no number is replaced by the bar's
                    // position.
                    WritePercent(CustomPercent());
                } else if (note == plat::EN_CHANGE && field) {
                    int32_t value = 0;
                    const std::string text = plat::dlgItemText(e.window, kTintPercentField);
                    if (td::ParseWholeNumber(text, &value)) {
                        const int32_t clamped = std::clamp(value, 0, 100);
                        // Rewritten only when the number was out of range, so the caret stays put
                        // during normal typing. Typing "250" turns into "100" at once; an empty
                        // field or a lone "-" is left until the focus goes.
                        if (clamped != value)
                            plat::setDlgItemText(e.window, kTintPercentField, std::to_string(clamped));
                        td::SetBar(plat::dlgItem(e.window, kTintPercentBar), clamped, false);
                        RepaintWells(kTintCustomWell, kTintSplitWell);
                    }
                }
                return 1;
            }
            if (id == kTintAddButton) {
                // A negative key state means that Ctrl is held down, which adds the tint without
                // the dialog.
                RunAdd(plat::keyState(plat::VK_CONTROL) < 0);
                plat::invalidate(plat::dlgItem(e.window, kTintAddButton), static_cast<const plat::Rect*>(nullptr),
                                 false);
                return 1;
            }
            if (id == plat::IDOK) {
                ActivateFrameWindow();
                return 1;
            }
            return 0;
        }
        case plat::Ev::HScroll:
        case plat::Ev::VScroll: {
            plat::WindowId bar = plat::dlgItem(e.window, kTintPercentBar);
            // Messages from any other scroll bar are left to the former procedure.
            if (!bar || plat::WindowId(e.lparam) != bar)
                return 0;
            int32_t pos = td::BarPos(bar);
            switch (plat::loWord(uint32_t(e.wparam))) {
            case plat::SB_LINEUP: pos -= 1; break;
            case plat::SB_LINEDOWN: pos += 1; break;
            case plat::SB_PAGEUP: pos -= 10; break;
            case plat::SB_PAGEDOWN: pos += 10; break;
            case plat::SB_THUMBPOSITION:
            case plat::SB_THUMBTRACK: pos = int32_t(plat::hiWord(uint32_t(e.wparam))); break;
            default: break;
            }
            // The position may lie outside the range by now, such as 95 plus a page of 10;
            // WritePercent clamps it to 100.
            WritePercent(pos);
            return 1;
        }
        case plat::Ev::User:
            if (e.code == kMsgColorDrop && e.lparam) {
                const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
                for (uint32_t id = kTintBaseWell; id <= kTintSplitWell; id += 10) {
                    plat::WindowId well = plat::dlgItem(e.window, id);
                    // The drop point is compared with screen rectangles. A missing well gets an
                    // empty rectangle, which no point can lie in, and the right and bottom edges
                    // are excluded, so adjoining wells never both match.
                    const plat::Rect r = well ? plat::windowRect(well) : plat::Rect{};
                    if (td::IsDropWell(id) && drop->x >= r.left && drop->x < r.right && drop->y >= r.top &&
                        drop->y < r.bottom && drop->object && ObjectCast<Color6>(drop->object)) {
                        SetColor(drop->object, true);
                        SetMixerColor(drop->object);
                        break;
                    }
                }
                return 1;
            }
            if (e.code == kMsgPanelHelpRequest) {
                ShowHelpTopic(kTintsHelpTopic);
                return 1;
            }
            if (e.code == kMsgSheetGroupMenu) {
                TrackSheetGroupMenu(GetSheet(), e.window, 0, plat::cursorPos());
                return 1;
            }
            if (e.code == kMsgSheetWarning) {
                ShowSheetWarning(GetSheet());
                return 1;
            }
            return 0;
        case plat::Ev::Destroy:
            // Forgets the window only if it is the one going away; afterwards the methods that
            // need a window return early.
            if (s.sheet == e.window)
                s.sheet = 0;
            if (GetDialogWindow() == e.window)
                SetDialogWindow(0);
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace iw
