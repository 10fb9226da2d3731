/*
 * Runs the modal print setup dialog and its three panels for separations, imaging and paper.
 * RunPrintSetup passes a request to SetupProc, which makes a CPrintSetup; its Open takes a
 * snapshot of the settings' tags and then creates the panels as child dialogs. Panels write
 * straight into the shared settings and send kPrintPanelChanged up, upon which the dialog updates
 * the preset selection and the preview; sent down to a panel, the same code makes it read the
 * settings again. OK therefore only has to pass the settings on to the preferences and the
 * document, while Cancel puts the snapshot back.
 */
#include "Win/Panels/PrintSetupDialog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <filesystem>
#include <cctype>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Panels/PrintDialog.h"
#include "Win/Panels/PrintDialogClasses.h"
#include "Win/Panels/PrintOptions.h"
#include "Win/Panels/PrintSetupPreview.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"

namespace iw {

namespace printsetup_detail {

using namespace printtag;

constexpr TagId kLandscape = 15290;
constexpr int32_t kScreenTexts = 20776;     // 13 the custom screen entry
constexpr int32_t kAngleEntries = 20774;    // field 106
// The user PostScript include file: combo 306 and its tag.
constexpr uint32_t kIncludeFile = 306;
constexpr TagId kUserIncludeTag = 15569;
constexpr int32_t kOutputModes = 20775;     // combo 116
constexpr int32_t kSetupCounts = 20778;     // combo 114
constexpr int32_t kFlatnessEntries = 20779; // combo 115
constexpr int32_t kTransferTexts = 20744, kTransferNames = 20745;
constexpr int32_t kPaperTexts = 20770;      // 23 the custom paper
constexpr Fixed kMaxPaper = 16128 * kFixedOne;
// Posted by the setup dialog to itself as it opens.
constexpr uint32_t kShowTabAgain = kPrintPanelChanged + 1;

// Lives in the Runtime, so the chosen tab outlasts the dialog and is used at the next opening.
// ShowTab writes it.
struct Memory : RuntimeState {
    uint32_t tab = setupdlg::kSeparationsTab;
};

Memory& TheMemory() {
    return Runtime::Get().State<Memory>();
}

// Reads strings 1 to 63 and stops at the first empty one, so a gap in the middle hides everything
// behind it. String n lands at index n - 1, which is what the combo indices refer to.
std::vector<std::string> ListTexts(int32_t list) {
    std::vector<std::string> out;
    for (int32_t i = 1; i < 64; ++i) {
        std::string t = LoadLanguageListString(list, i);
        if (t.empty())
            break;
        out.push_back(t);
    }
    return out;
}

// An absent tag and a tag holding something other than a string both give an empty text.
std::string TagTextOf(const Object* settings, TagId id) {
    const auto* text = ObjectCast<MString>(GetTagObject(settings, id));
    return text ? text->GetString() : std::string();
}

// Text that starts with no number gives 0, and so do infinity and NaN. The panels depend on this:
// a word picked as a list's first entry is stored as 0, and 0 is shown as that entry again.
double NumberOf(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), v);
    (void)end;
    return ec == std::errc() && std::isfinite(v) ? v : 0;
}

// Always writes four decimals first, so the zeros stripped are behind the point: 10 becomes
// "10.0000" and then "10". A leading zero before the point is dropped as well, so 0.25 gives
// ".25", while 0 itself stays "0" because the text is then one character long.
std::string FourDecimals(double v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
    (void)ec;
    std::string s(buffer, end);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s.size() > 1 && s[0] == '0' && s[1] == '.')
        s.erase(0, 1);
    return s;
}

// Null without settings, without a document, or when the document's "Units" value is not a
// UnitHandler.
const UnitHandler* UnitsOf(PrintDoc* settings) {
    DocMan* doc = settings ? settings->GetDocument() : nullptr;
    return doc ? ObjectCast<UnitHandler>(doc->GetValue("Units")) : nullptr;
}

// Without a document or pages the result is 612 by 792 points, the US Letter size, so callers
// always have a usable width and height.
FixedRect FirstPageRect(PrintDoc* settings) {
    DocMan* doc = settings ? settings->GetDocument() : nullptr;
    MList* pages = doc ? doc->GetPageList() : nullptr;
    return pages && pages->Count() > 0 ? PageGetRect(pages->At(0)) : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
}

// A panel: a modeless child of the setup dialog over the same settings.
class CPrintPanel : public CPrintDialog {
public:
    CPrintPanel(plat::WindowId window, PrintDoc* settings) : CPrintDialog(window, false), settings_(settings) {}
    virtual void ShowSettings() = 0;
    virtual void Command(uint32_t id, uint32_t note) = 0;
    // Tells the setup dialog of a change.
    void Changed() const { plat::send(plat::parent(GetWindow()), plat::Ev::User, kPrintPanelChanged, 0, 0); }

protected:
    // Not owned. The panel shares this object with the setup dialog and the other panels, so a
    // change made here is visible to them at once.
    PrintDoc* settings_;
    // Set while the panel writes to its own controls. Those writes can send notifications back to
    // Command, which would otherwise store half-filled values and report changes nobody made.
    bool filling_ = false;
};

// The combo indices tie this panel to the printer description: entry i of combo 105 is
// ppd->Screens()[i], with the custom entry behind them if it is not among them yet. Refreshing
// also repairs settings, since a screen choice that matches nothing is replaced by the first
// screen.
class CSeparationsPanel : public CPrintPanel {
public:
    using CPrintPanel::CPrintPanel;
    void ShowSettings() override {
        filling_ = true;
        const bool separate = GetTagBool(settings_, kSeparations);
        // SetCheck takes the item to check and the item to clear, with 0 for none. The single
        // boxes below use it with one side 0.
        SetCheck(separate ? 103 : 101, separate ? 101 : 103);
        SetCheck(GetTagBool(settings_, kSpotsAsProcess) ? 102 : 0, GetTagBool(settings_, kSpotsAsProcess) ? 0 : 102);
        SetCheck(GetTagBool(settings_, kIgnoreHalftones) ? 104 : 0, GetTagBool(settings_, kIgnoreHalftones) ? 0 : 104);
        PPDParser* ppd = settings_->GetPrinterDescription();
        std::vector<std::string> screens;
        if (ppd)
            for (const PPDScreen& s : ppd->Screens())
                screens.push_back(s.displayName.empty() ? s.name : s.displayName);
        const std::string custom = LoadLanguageListString(kScreenTexts, 13);
        // The custom entry is added only if no listed screen already shows that text, so it does
        // not appear twice once a custom screen has been defined.
        if (ppd && std::find(screens.begin(), screens.end(), custom) == screens.end())
            screens.push_back(custom);
        FillCombo(105, screens);
        Enable(105, ppd != nullptr);
        Enable(108, ppd != nullptr);
        if (ppd) {
            const std::string chosen = TagTextOf(settings_, kScreenChoice);
            int32_t at = -1;
            for (size_t i = 0; i < ppd->Screens().size(); ++i)
                if (ppd->Screens()[i].name == chosen)
                    at = static_cast<int32_t>(i);
            // The fallback is stored as well as shown; otherwise the combo would display a screen
            // that the settings do not name.
            if (at < 0 && !ppd->Screens().empty()) {
                at = 0;
                PutTagString(settings_, kScreenChoice, ppd->Screens()[0].name);
            }
            Send(105, plat::CB_SETCURSEL, static_cast<uintptr_t>(std::max(at, 0)), 0);
        }
        const std::vector<std::string> texts = ListTexts(kTransferTexts);
        FillCombo(108, texts);
        // Two parallel lists: the combo shows the texts while the tag stores the name at the same
        // index. A name that is not in the list selects entry 0.
        const std::string transfer = TagTextOf(settings_, kTransferName);
        const std::vector<std::string> names = ListTexts(kTransferNames);
        int32_t item = 0;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == transfer)
                item = static_cast<int32_t>(i);
        Send(108, plat::CB_SETCURSEL, static_cast<uintptr_t>(item), 0);
        // Filled only while empty. ShowSettings runs many times in one dialog, and adding again
        // would double the entries.
        if (Send(106, plat::CB_GETCOUNT, 0, 0) == 0)
            for (const std::string& t : ListTexts(kAngleEntries))
                Send(106, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(t.c_str()));
        const Fixed angle = GetTagFixed(settings_, kEmitter400);
        ShowValue(FixedToDouble(angle));
        // The plate list, made on first use; plates without an angle get
        // the screen's.
        SetPlateScreenAngles(settings_, false);
        if (!plateList_)
            plateList_ = PrintOptions::Create(GetWindow());
        // Handed over on each refresh, because a preset may have put another list under the tag.
        // It follows the angle update above, so the repaint shows the new angles.
        plateList_->SetPlates(ObjectCast<MList>(GetTagObject(settings_, kPlateList)), true);
        filling_ = false;
    }
    PrintOptions* GetPlateList() const { return plateList_.get(); }
    // Field 106: 0 as the list's first entry ("None"), chosen in the list
    // so that the field's edit shows it.
    void ShowValue(double value) {
        if (value == 0)
            Send(106, plat::CB_SETCURSEL, 0, 0);
        else
            SetText(106, FourDecimals(value));
    }
    // A case that ends in break changed the settings and goes on to Changed; one that returns
    // reports nothing. A new case has to choose between the two.
    void Command(uint32_t id, uint32_t note) override {
        if (filling_)
            return;
        switch (id) {
        case 101:
        // Both radio buttons lead here, and the state of 103 alone decides the value.
        case 103: PutTagBool(settings_, kSeparations, GetCheck(103)); break;
        case 102:
            PutTagBool(settings_, kSpotsAsProcess, GetCheck(102));
            // Called before ShowSettings, so that the panel shows the settings as this call leaves
            // them.
            settings_->EnablePlates();
            ShowSettings();
            break;
        case 104: PutTagBool(settings_, kIgnoreHalftones, GetCheck(104)); break;
        case 105:
            if (note != plat::CBN_SELCHANGE)
                return;
            ChooseScreen();
            break;
        case 106:
            if (note != plat::CBN_SELCHANGE && note != plat::CBN_KILLFOCUS)
                return;
            // In Win32 the edit part of a combo box still holds the old text when CBN_SELCHANGE
            // arrives, so the text is taken from the chosen entry. On loss of focus the edit holds
            // what was typed.
            StoreAngle(note == plat::CBN_SELCHANGE ? ComboText(106) : Text(106));
            break;
        case 108:
            if (note != plat::CBN_SELCHANGE)
                return;
            {
                const std::vector<std::string> names = ListTexts(kTransferNames);
                const int32_t at = ComboIndex(108);
                if (at >= 0 && static_cast<size_t>(at) < names.size())
                    PutTagString(settings_, kTransferName, names[static_cast<size_t>(at)]);
            }
            break;
        default: return;
        }
        Changed();
    }
    // Field 106: a number from 0 to 36.
    void StoreAngle(const std::string& text) {
        // "50" is stored as 36 and unreadable text as 0. The limited value is then written back to
        // the field, with filling_ set so that the write does not come back as a new edit.
        const double value = std::clamp(NumberOf(text), 0.0, 36.0);
        PutTagFixed(settings_, kEmitter400, DoubleToFixed(value));
        filling_ = true;
        ShowValue(value);
        filling_ = false;
    }

private:
    // A listed screen that is not custom is stored by name straight away. Other selections lead to
    // the custom screen dialog, which asks for a frequency and a resolution.
    void ChooseScreen() {
        PPDParser* ppd = settings_->GetPrinterDescription();
        if (!ppd)
            return;
        const int32_t at = ComboIndex(105);
        if (at >= 0 && static_cast<size_t>(at) < ppd->Screens().size() &&
            !ppd->Screens()[static_cast<size_t>(at)].custom) {
            PutTagString(settings_, kScreenChoice, ppd->Screens()[static_cast<size_t>(at)].name);
            // Overwrites the plates' angles, since they belong to the screen chosen before; the
            // name must already be stored, because the function reads it from the settings.
            SetPlateScreenAngles(settings_, true);
            ShowSettings();
            return;
        }
        Fixed frequency = 0;
        int32_t dpi = 0;
        ppd->GetScreenInfo(TagTextOf(settings_, kScreenChoice), &frequency, &dpi);
        struct Values {
            // Starts from the current screen's values; a frequency or resolution that is not
            // positive is replaced by 60 or 300.
            Fixed frequency;
            int32_t dpi;
        } values{frequency > 0 ? frequency : 60 * kFixedOne, dpi > 0 ? dpi : 300};
        const intptr_t answer = RunResourceDialog(
            kCustomScreenDialog, GetWindow(), reinterpret_cast<intptr_t>(&values), [](plat::Event& e) -> intptr_t {
                // The procedure captures nothing, so it gets the values through the dialog
                // parameter and a window property. They live on the stack of ChooseScreen, which
                // waits until the modal dialog has ended.
                auto* v = reinterpret_cast<Values*>(plat::prop(e.window, "CustomScreen"));
                if (e.kind == plat::Ev::InitDialog) {
                    v = reinterpret_cast<Values*>(e.lparam);
                    plat::setProp(e.window, "CustomScreen", e.lparam);
                    SetDlgItemFixed(e.window, 100, v->frequency, 4);
                    SetDlgItemLong(e.window, 101, v->dpi);
                    CenterWindowOnFrame(e.window);
                    return 1;
                }
                if (e.kind == plat::Ev::Command && v) {
                    const uint32_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code;
                    if (id == plat::IDOK) {
                        GetDlgItemFixedInRange(e.window, 100, &v->frequency, kFixedOne, 1000 * kFixedOne, true);
                        GetDlgItemLongInRange(e.window, 101, &v->dpi, 72, 8000);
                        EndModalDialog(e.window, plat::IDOK);
                        return 1;
                    }
                    if (id == plat::IDCANCEL) {
                        EndModalDialog(e.window, plat::IDCANCEL);
                        return 1;
                    }
                }
                if (e.kind == plat::Ev::Destroy)
                    plat::removeProp(e.window, "CustomScreen");
                return 0;
            });
        if (answer == plat::IDOK) {
            // The parser must know the custom screen before its name can be asked for; that name
            // is what ShowSettings later looks up in the screen list.
            ppd->SetCustomScreen(values.dpi, values.frequency);
            if (const PPDScreen* custom = ppd->CustomScreen())
                PutTagString(settings_, kScreenChoice, custom->name);
            PutTagInt(settings_, kResolution, values.dpi);
            PutTagFixed(settings_, kScreenFrequency, values.frequency);
        }
        SetPlateScreenAngles(settings_, true);
        // Also reached after Cancel. The combo still shows the custom entry at that point, and
        // this sets it back to the stored choice.
        ShowSettings();
    }
    OPtr<PrintOptions> plateList_;
};

// Check boxes are driven by the table below; the radio pairs and the three combos are handled one
// by one. Combos 114 and 115 show their first entry in place of the number 0.
class CImagingPanel : public CPrintPanel {
public:
    using CPrintPanel::CPrintPanel;
    // Ties a check box to the tag it edits. For an inverted entry the box is checked while the tag
    // is false; comparing with != converts in both directions, so reading and storing use the same
    // expression.
    struct Box {
        uint32_t item;
        TagId tag;
        bool inverted;
    };
    static constexpr Box kBoxes[] = {{101, 15394, false}, {102, 15434, false}, {103, 15226, false},
                                     {104, 15202, false}, {110, 15362, false}, {111, 15402, false},
                                     {112, 15578, false}, {113, 15498, true}};
    void ShowSettings() override {
        filling_ = true;
        for (const Box& b : kBoxes) {
            const bool on = GetTagBool(settings_, b.tag) != b.inverted;
            SetCheck(on ? b.item : 0, on ? 0 : b.item);
        }
        const bool mirrored = GetTagBool(settings_, kMirrored), negative = GetTagBool(settings_, kNegative);
        SetCheck(mirrored ? 105 : 100, mirrored ? 100 : 105);
        SetCheck(negative ? 107 : 106, negative ? 106 : 107);
        FillOnce(114, kSetupCounts);
        FillOnce(115, kFlatnessEntries);
        FillOnce(116, kOutputModes);
        ShowNumber(114, GetTagInt(settings_, kSetupCount));
        ShowNumber(115, GetTagInt(settings_, kFlatness));
        // The combo's four entries are spread over three tags. With kEmitter4 off the mode is 3,
        // whatever the others hold. With it on, kEmitter100Old off gives 0; on, kEmitter800000
        // decides between 1 and 2.
        int32_t mode = 3;
        if (GetTagBool(settings_, kEmitter4))
            mode = !GetTagBool(settings_, kEmitter100Old) ? 0 : !GetTagBool(settings_, kEmitter800000) ? 1 : 2;
        Send(116, plat::CB_SETCURSEL, static_cast<uintptr_t>(mode), 0);
        filling_ = false;
    }
    void Command(uint32_t id, uint32_t note) override {
        if (filling_)
            return;
        for (const Box& b : kBoxes)
            if (b.item == id) {
                PutTagBool(settings_, b.tag, GetCheck(id) != b.inverted);
                Changed();
                return;
            }
        switch (id) {
        case 100:
        case 105: PutTagBool(settings_, kMirrored, GetCheck(105)); break;
        case 106:
        case 107: PutTagBool(settings_, kNegative, GetCheck(107)); break;
        case 114:
        case 115: {
            if (note != plat::CBN_SELCHANGE && note != plat::CBN_KILLFOCUS)
                return;
            const std::string text = note == plat::CBN_SELCHANGE ? ComboText(id) : Text(id);
            const int32_t high = id == 114 ? 600 : 100;
            // The fraction is cut off, not rounded: "12.7" is stored as 12. Item 114 goes up to
            // 600 and 115 up to 100, so "250" stays 250 in the first and becomes 100 in the
            // second.
            const int32_t value = std::clamp(static_cast<int32_t>(NumberOf(text)), 0, high);
            PutTagInt(settings_, id == 114 ? kSetupCount : kFlatness, value);
            filling_ = true;
            ShowNumber(id, value);
            filling_ = false;
            break;
        }
        case 116: {
            if (note != plat::CBN_SELCHANGE)
                return;
            const int32_t mode = ComboIndex(116);
            // The reverse of the reading in ShowSettings. Modes 0 and 3 leave the tags that do not
            // matter to them as they were.
            PutTagBool(settings_, kEmitter4, mode != 3);
            if (mode == 0) {
                PutTagBool(settings_, kEmitter100Old, false);
            } else if (mode == 1) {
                PutTagBool(settings_, kEmitter100Old, true);
                PutTagBool(settings_, kEmitter800000, false);
            } else if (mode == 2) {
                PutTagBool(settings_, kEmitter100Old, true);
                PutTagBool(settings_, kEmitter800000, true);
            }
            break;
        }
        default: return;
        }
        Changed();
    }

private:
    // Adds the entries only to an empty combo, so that repeated refreshes neither double them nor
    // disturb the typed text.
    void FillOnce(uint32_t item, int32_t list) {
        if (Send(item, plat::CB_GETCOUNT, 0, 0) == 0)
            for (const std::string& t : ListTexts(list))
                Send(item, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(t.c_str()));
    }
    void ShowNumber(uint32_t item, int32_t value) {
        SetText(item, value == 0 ? EntryText(item, 0) : std::to_string(value));
    }
};

// Works in two states. With a printer description it offers that printer's papers, plus a custom
// entry if the printer takes variable sizes; without one it shows the first page's size and
// disables the controls. ChoosePaper does the storing for a selection, and ShowSettings ends with
// it so that the size fields and enabled states follow.
class CPaperSetupPanel : public CPrintPanel {
public:
    using CPrintPanel::CPrintPanel;
    void ShowSettings() override {
        filling_ = true;
        const bool landscape = GetTagBool(settings_, kLandscape);
        SetCheck(landscape ? 104 : 103, landscape ? 103 : 104);
        const bool autoTurn = GetTagBool(settings_, kAutoOrientation);
        SetCheck(autoTurn ? 903 : 0, autoTurn ? 0 : 903);
        PPDParser* ppd = settings_->GetPrinterDescription();
        const UnitHandler* units = UnitsOf(settings_);
        int32_t unit = units ? units->GetUnits() : 0;
        // The unit picks the string one above its number: unit 2 reads string 3. Unit 8 is treated
        // like 0, as is a missing unit handler, and reads string 1.
        SetText(106, LoadLanguageListString(20160, (unit == 8 ? 0 : unit) + 1));
        if (ppd) {
            std::vector<std::string> papers;
            for (const PPDPaper& p : ppd->Papers())
                papers.push_back(p.displayName.empty() ? p.name : p.displayName);
            // The custom entry comes last, so its index equals the number of listed papers;
            // IsCustom tests for exactly that. A printer without variable paper loses any custom
            // size kept from another one.
            if (ppd->HasVariablePaper())
                papers.push_back(LoadLanguageListString(kPaperTexts, 23));
            else
                PutTagObject(settings_, kCustomPaper, nullptr);
            FillCombo(102, papers);
            // A stored name that this printer does not know leaves the first paper selected, and
            // ChoosePaper below then stores that paper's name.
            int32_t at = 0;
            if (GetTagObject(settings_, kCustomPaper) && ppd->HasVariablePaper()) {
                at = static_cast<int32_t>(papers.size()) - 1;
            } else {
                const std::string name = TagTextOf(settings_, kPaperName);
                for (size_t i = 0; i < ppd->Papers().size(); ++i)
                    if (ppd->Papers()[i].name == name)
                        at = static_cast<int32_t>(i);
            }
            Send(102, plat::CB_SETCURSEL, static_cast<uintptr_t>(at), 0);
            SetCheck(GetTagBool(settings_, kTransverse) ? 109 : 0, GetTagBool(settings_, kTransverse) ? 0 : 109);
            for (uint32_t id : {102u, 100u, 101u})
                Enable(id, true);
            // Cleared before ChoosePaper writes the size fields. That does no harm, because
            // Command acts on those two fields only when they lose the focus.
            filling_ = false;
            ChoosePaper();
            return;
        }
        const FixedRect first = FirstPageRect(settings_);
        SetDlgItemCoord(GetWindow(), 107, first.x1 - first.x0, units);
        SetDlgItemCoord(GetWindow(), 108, first.y1 - first.y0, units);
        FillCombo(102, {});
        for (uint32_t id : {102u, 100u, 101u, 103u, 104u, 107u, 108u, 109u})
            Enable(id, false);
        filling_ = false;
    }
    void Command(uint32_t id, uint32_t note) override {
        if (filling_)
            return;
        switch (id) {
        case 102:
            if (note != plat::CBN_SELCHANGE)
                return;
            ChoosePaper();
            break;
        case 103:
        case 104:
            // Choosing an orientation by hand turns the automatic one off, or the choice would
            // have no effect and ShowSettings would disable the buttons again.
            PutTagBool(settings_, kAutoOrientation, false);
            PutTagBool(settings_, kLandscape, id == 104);
            ShowSettings();
            break;
        case 107:
        case 108:
            // The size fields are shown for listed papers too, so a size is stored only while the
            // custom entry is selected, and only once the field has lost the focus.
            if (note != plat::EN_KILLFOCUS || !IsCustom())
                return;
            StoreCustomSize();
            break;
        case 109:
            PutTagBool(settings_, kTransverse, GetCheck(109));
            ShowSettings();
            break;
        case 903:
            PutTagBool(settings_, kAutoOrientation, GetCheck(903));
            ShowSettings();
            break;
        default: return;
        }
        Changed();
    }

private:
    // Needs a printer description with variable paper and the selection on the entry behind the
    // last listed paper: with 12 papers that is index 12.
    bool IsCustom() const {
        PPDParser* ppd = settings_->GetPrinterDescription();
        return ppd && ppd->HasVariablePaper() && ComboIndex(102) == static_cast<int32_t>(ppd->Papers().size());
    }
    void ChoosePaper() {
        PPDParser* ppd = settings_->GetPrinterDescription();
        if (!ppd)
            return;
        const int32_t at = ComboIndex(102);
        const UnitHandler* units = UnitsOf(settings_);
        if (!IsCustom() && at >= 0 && static_cast<size_t>(at) < ppd->Papers().size()) {
            const PPDPaper& paper = ppd->Papers()[static_cast<size_t>(at)];
            // The custom record goes when a listed paper is chosen. Its presence is what makes
            // ShowSettings select the custom entry, so leaving it would bring the custom paper
            // back at the next refresh.
            PutTagObject(settings_, kCustomPaper, nullptr);
            PutTagString(settings_, kPaperName, paper.name);
            for (uint32_t id : {107u, 108u, 109u})
                Enable(id, false);
            // The two orientation buttons are usable only while automatic orientation is off. For
            // a custom paper they are disabled further down in either case.
            const bool autoTurn = GetTagBool(settings_, kAutoOrientation);
            Enable(103, !autoTurn);
            Enable(104, !autoTurn);
            SetDlgItemCoord(GetWindow(), 107, paper.width, units);
            SetDlgItemCoord(GetWindow(), 108, paper.height, units);
            return;
        }
        Object* custom = GetTagObject(settings_, kCustomPaper);
        FixedRect size = FirstPageRect(settings_);
        // An existing custom record supplies the size. If there is none, one is made from the
        // first page, so that the settings hold a custom paper as soon as the entry is chosen.
        if (custom) {
            size = FixedRect{0, 0, GetTagFixed(custom, tag::kPageWidth), GetTagFixed(custom, tag::kPageHeight)};
        } else {
            StoreSize(size.x1 - size.x0, size.y1 - size.y0);
        }
        for (uint32_t id : {107u, 108u, 109u})
            Enable(id, true);
        Enable(103, false);
        Enable(104, false);
        // Limited in the same way as StoreSize does, so the fields agree with what is stored even
        // when the first page is larger than the limit.
        SetDlgItemCoord(GetWindow(), 107, std::clamp<Fixed>(size.x1 - size.x0, kFixedOne, kMaxPaper), units);
        SetDlgItemCoord(GetWindow(), 108, std::clamp<Fixed>(size.y1 - size.y0, kFixedOne, kMaxPaper), units);
    }
    // Builds a fresh record at origin 0, 0 and puts it in place of the old one. Width and height
    // are limited to 1 through 16128, so neither can be zero or negative.
    void StoreSize(Fixed width, Fixed height) {
        OPtr<VMpObj> record(NewVMpObj());
        PutTagFixed(record.get(), tag::kPageX, 0);
        PutTagFixed(record.get(), tag::kPageY, 0);
        PutTagFixed(record.get(), tag::kPageWidth, std::clamp<Fixed>(width, kFixedOne, kMaxPaper));
        PutTagFixed(record.get(), tag::kPageHeight, std::clamp<Fixed>(height, kFixedOne, kMaxPaper));
        PutTagObject(settings_, kCustomPaper, record.get());
    }
    void StoreCustomSize() {
        const UnitHandler* units = UnitsOf(settings_);
        Fixed w = 0, h = 0;
        // Both fields must be readable before anything is stored; otherwise the earlier custom
        // size stays in the settings.
        if (!ParseDlgItemCoord(GetWindow(), 107, &w, units) || !ParseDlgItemCoord(GetWindow(), 108, &h, units))
            return;
        StoreSize(w, h);
    }
};

// Messages that arrive before Attach find no panel and are passed over. ExceptionRec is caught
// here, since a C++ exception must not travel through the window system's message dispatch.
intptr_t PanelProc(plat::Event& e) {
    auto* panel = static_cast<CPrintPanel*>(CWnd::FromWindow(e.window));
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: return 1;
        case plat::Ev::Command:
            if (panel) {
                const uint32_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code;
                // Ids of OK and Cancel are swallowed, because ending the dialog is the setup
                // dialog's business, not a panel's.
                if (id == plat::IDOK || id == plat::IDCANCEL)
                    return 1;
                panel->Command(id, plat::hiWord(e.wparam));
            }
            return 1;
        case plat::Ev::User:
            // Coming from the setup dialog this code means that the settings were changed
            // elsewhere. ShowSettings does not call Changed, so the message does not bounce back.
            if (e.code == kPrintPanelChanged && panel) {
                panel->ShowSettings();
                return 1;
            }
            return 0;
        case plat::Ev::NcDestroy:
            // The window owns its panel object from the moment Open releases it, and this is the
            // last message the window gets.
            delete panel;
            return 0;
        default: return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// Lives on the stack of RunPrintSetup for as long as the modal dialog runs; CPrintSetup keeps just
// a pointer to it.
struct SetupRequest {
    PrintDoc* settings = nullptr;
    bool printArea = false;
    // The print dialog's copy of the preset's saved settings.
    OPtr<PrintDoc>* presetCopy = nullptr;
};

OPtr<PrintDoc> SettingsCopy(const PrintDoc* settings) {
    if (!settings)
        return {};
    OPtr<PrintDoc> copy(PrintDoc::Create(nullptr, nullptr, false, false, false));
    copy->MergeTags(*settings);
    return copy;
}

// Coordinates the panels, the preset controls and the preview, which all work on
// request_->settings. Notifications are ignored until Open has finished, and the object then
// belongs to its window, which deletes it in SetupProc.
class CPrintSetup : public CPrintDialog {
public:
    // The settings are handed to the preset controls as a function, so they are looked up at each
    // use. When the caller passes no preset copy, a private one serves instead, and Cancel has
    // nothing to give back.
    CPrintSetup(plat::WindowId window, SetupRequest* request)
        : CPrintDialog(window), request_(request),
          presets_(*this, [this] { return request_->settings; },
                   request_->presetCopy ? request_->presetCopy : &ownPreset_, [this] { ShowPresetSettings(); }) {}
    // When the dialog closes normally, its child windows may be gone already, hence the test.
    // After a failed Open this is what removes the panels made so far.
    ~CPrintSetup() override {
        for (plat::WindowId p : panels_)
            if (plat::isWindow(p))
                plat::destroy(p);
    }
    void Open() {
        PrintDoc* settings = request_->settings;
        // Must come before the panels are made. Their first ShowSettings can already write to the
        // settings, for example a default screen or paper name, and Cancel has to undo that as
        // well.
        opening_ = NewVDict();
        opening_->MergeTags(*settings);
        if (request_->presetCopy)
            presetAtOpening_ = SettingsCopy(request_->presetCopy->get());
        // The panels take the place of control 210 (8, 22 in dialog units
        // in template 1001), in the size of their own templates.
        const plat::Rect place = plat::dialogUnitsToPixels(plat::Rect{8, 22, 220, 232});
        const plat::Point at{place.left, place.top};
        const int32_t ids[] = {kSeparationsPanel, kImagingPanel, kPaperPanel};
        for (int32_t i = 0; i < 3; ++i) {
            const plat::WindowId w = CreateResourceDialog(ids[i], GetWindow(), 0, PanelProc);
            if (!w)
                throw ExceptionRec(0);
            plat::setPos(w, 0, plat::Rect{at.x, at.y, at.x, at.y}, plat::SWP_NOZORDER | plat::SWP_NOSIZE);
            std::unique_ptr<CPrintPanel> panel;
            if (i == 0)
                panel = std::make_unique<CSeparationsPanel>(w, settings);
            else if (i == 1)
                panel = std::make_unique<CImagingPanel>(w, settings);
            else
                panel = std::make_unique<CPaperSetupPanel>(w, settings);
            // Attach ties the object to its window before ShowSettings fills the controls. Until
            // then the unique_ptr owns the panel; after the release PanelProc deletes it with its
            // window.
            panel->Attach();
            panel->ShowSettings();
            panel.release();
            panels_.push_back(w);
        }
        ShowTab(TheMemory().tab);
        // A child shown while the dialog itself is still hidden stays
        // hidden on some window systems: the tab is shown again once the
        // dialog is up.
        plat::post(GetWindow(), plat::Ev::User, kShowTabAgain, 0, 0);
        InitPrintPreviewControls(GetWindow(), settings, request_->printArea);
        CheckDlgItem(GetWindow(), setupdlg::kAutoOrientation, GetTagBool(settings, kAutoOrientation));
        FillIncludeFiles();
        ShowPresetControls();
        UpdatePrintPreview(GetWindow(), settings);
        // Set last, so that notifications sent while the controls were being filled do not reach
        // the settings or redraw the preview.
        opened_ = true;
    }
    // The preset combo, the PPD's name and its switch, as the print dialog
    // shows them.
    void ShowPresetControls() {
        PrintDoc* settings = request_->settings;
        filling_ = true;
        presets_.Fill();
        // The switch cannot stay on without a description to use, so the setting itself is
        // corrected here and not just the box.
        if (!settings->GetPrinterDescription())
            PutTagBool(settings, printtag::kUseDescription, false);
        const bool use = GetTagBool(settings, printtag::kUseDescription);
        SetCheck(use ? printdlg::kUsePPD : 0, use ? 0 : printdlg::kUsePPD);
        Enable(printdlg::kChoosePPD, use);
        Enable(printdlg::kPPDName, use);
        presets_.ShowPPDName();
        filling_ = false;
        presets_.Select();
    }
    // After the settings were replaced (a preset, a PPD): the controls, the
    // panels and the preview show them again.
    void ShowPresetSettings() {
        ShowPresetControls();
        FillIncludeFiles();
        // Sent, not posted, so the panels have finished reading the new settings, and correcting
        // them where needed, before the preview is drawn.
        for (plat::WindowId p : panels_)
            plat::send(p, plat::Ev::User, kPrintPanelChanged, 0, 0);
        UpdatePrintPreview(GetWindow(), request_->settings);
    }
    // Combo 306: the none-entry, then the ".prp" files of the PostScript
    // include folder (names lower-cased); tag 15569's file is selected, or
    // the none-entry with the tag cleared when the file is not there.
    void FillIncludeFiles() {
        PrintDoc* settings = request_->settings;
        std::vector<std::string> names{LoadLanguageListString(20776, 2)};
        std::vector<std::string> files;
        // With an error code the iterator does not throw on opening: a missing folder simply gives
        // no files, and the combo then holds the none-entry alone.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(GetAppFolderPath(5), ec)) {
            std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec))
                continue;
            // Lower-cased before the extension test, so "Extra.PRP" is accepted and listed as
            // "extra.prp". The stored name is lowered in the same way further down, which makes
            // the comparison ignore case.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name.size() > 4 && name.ends_with(".prp"))
                files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        // Removes neighbours only, so it needs the sort before it. Duplicates can arise on a
        // case-sensitive file system, where "A.prp" and "a.prp" both become "a.prp".
        files.erase(std::unique(files.begin(), files.end()), files.end());
        names.insert(names.end(), files.begin(), files.end());
        FillCombo(kIncludeFile, names);
        std::string chosen = printsetup_detail::TagTextOf(settings, kUserIncludeTag);
        std::transform(chosen.begin(), chosen.end(), chosen.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto at = std::find(files.begin(), files.end(), chosen);
        if (chosen.empty() || at == files.end()) {
            if (!chosen.empty())
                PutTagString(settings, kUserIncludeTag, "");
            Send(kIncludeFile, plat::CB_SETCURSEL, 0, 0);
        } else {
            // The 1 skips the none-entry: the file at index 1 of the sorted list is entry 2 of the
            // combo.
            Send(kIncludeFile, plat::CB_SETCURSEL, static_cast<uintptr_t>(1 + (at - files.begin())), 0);
        }
    }
    void ShowTab(uint32_t tab) {
        // The order must match the one in which Open creates the panels, because both are
        // addressed by the same index.
        const uint32_t tabs[] = {setupdlg::kSeparationsTab, setupdlg::kImagingTab, setupdlg::kPaperTab};
        const plat::Rect place = plat::dialogUnitsToPixels(plat::Rect{8, 22, 220, 232});
        for (size_t i = 0; i < 3 && i < panels_.size(); ++i) {
            if (tabs[i] == tab)
                plat::setPos(panels_[i], 0, place, plat::SWP_NOSIZE | plat::SWP_SHOWWINDOW);
            else
                plat::show(panels_[i], plat::SW_HIDE);
            // The current tab's button is disabled and the other two are enabled, so the disabled
            // button marks the open tab.
            Enable(tabs[i], tabs[i] != tab);
        }
        TheMemory().tab = tab;
    }
    // Selects the preset entry anew, since the edited settings may no longer agree with the one
    // shown, and then redraws the preview. Changes reported while Open is still running are
    // dropped.
    void PanelChanged() {
        if (!opened_)
            return;
        presets_.Select();
        UpdatePrintPreview(GetWindow(), request_->settings);
    }
    void Command(uint32_t id, uint32_t note) {
        if (!opened_)
            return;
        PrintDoc* settings = request_->settings;
        DocMan* document = settings->GetDocument();
        switch (id) {
        case setupdlg::kSeparationsTab:
        case setupdlg::kImagingTab:
        case setupdlg::kPaperTab: ShowTab(id); break;
        case setupdlg::kPreviewPage:
            if (note == plat::CBN_SELCHANGE)
                UpdatePrintPreview(GetWindow(), settings);
            break;
        case setupdlg::kPreviewMode:
            if (note == plat::CBN_SELCHANGE) {
                const int32_t at = ComboIndex(setupdlg::kPreviewMode);
                // Entries 1 and 2 are stored as 1 and 2; entry 0, or no selection, is stored as 4.
                PutTagInt(settings, 15643, at == 1 ? 1 : at == 2 ? 2 : 4);
                UpdatePrintPreview(GetWindow(), settings);
            }
            break;
        case setupdlg::kAutoOrientation:
            PutTagBool(settings, kAutoOrientation, GetCheck(setupdlg::kAutoOrientation));
            // The paper panel shows the same setting in its own box and enables its orientation
            // buttons by it, so the panels have to read it again.
            for (plat::WindowId p : panels_)
                plat::send(p, plat::Ev::User, kPrintPanelChanged, 0, 0);
            UpdatePrintPreview(GetWindow(), settings);
            break;
        case setupdlg::kPreviousPage:
        case setupdlg::kNextPage: {
            const int32_t count = static_cast<int32_t>(Send(setupdlg::kPreviewPage, plat::CB_GETCOUNT, 0, 0));
            const int32_t at = ComboIndex(setupdlg::kPreviewPage) + (id == setupdlg::kNextPage ? 1 : -1);
            // Keeps the selection in range: on the last of 5 pages, "next" gives index 5, which is
            // brought back to 4. An empty combo gives 0. In Win32 a selection set by message sends
            // no CBN_SELCHANGE, so the preview is updated directly.
            Send(setupdlg::kPreviewPage, plat::CB_SETCURSEL, static_cast<uintptr_t>(std::clamp(at, 0, std::max(count - 1, 0))), 0);
            UpdatePrintPreview(GetWindow(), settings);
            break;
        }
        case kIncludeFile:
            // The folder is read again each time the list drops down, so files added while the
            // dialog is open show up.
            if (note == plat::CBN_DROPDOWN) {
                FillIncludeFiles();
            } else if (note == plat::CBN_SELCHANGE) {
                const int32_t at = ComboIndex(kIncludeFile);
                PutTagString(settings, kUserIncludeTag, at > 0 ? ComboText(kIncludeFile) : std::string());
            }
            break;
        case printdlg::kChoosePPD:
            presets_.ChoosePPD();
            presets_.Select();
            break;
        case printdlg::kPreset:
            if (note == plat::CBN_SELENDOK && !filling_) {
                // An exception with code 0 is taken as a quiet stop, and the combo is then set
                // again by Select. Other codes pass on to SetupProc, skipping that step.
                try {
                    presets_.Apply();
                } catch (const ExceptionRec& e) {
                    if (e.code() != 0)
                        throw;
                }
                presets_.Select();
            }
            break;
        case printdlg::kUsePPD:
            presets_.UsePPD();
            presets_.Select();
            break;
        case setupdlg::kLoadPreset: presets_.LoadFromFile(); break;
        case 300: ShowHelpTopic(kPrintDialogHelpTopic); break;
        case plat::IDOK:
            // The settings already hold the changes, so OK only passes them on: two values to the
            // preferences, and the settings to the document's header if there is a document.
            SetPrefByName("PrintPreviewMode", std::to_string(GetTagInt(settings, 15643)));
            SetPrefByName("UserPSIncludeFile", printsetup_detail::TagTextOf(settings, kUserIncludeTag));
            if (IWDocHeader* header = document ? document->GetHeader() : nullptr)
                header->ImportSettings(settings);
            // Marked in any case, without comparing the settings with those at opening.
            if (document)
                document->SetModified(true);
            CommitPagePlacement(document);
            ReleasePrintPreview();
            EndModalDialog(GetWindow(), plat::IDOK);
            break;
        case plat::IDCANCEL:
            // Cancel undoes three things: the page placement made in the preview, the settings'
            // tags, and the caller's preset copy. The copy is moved back, which leaves
            // presetAtOpening_ without it; the dialog ends right after.
            RevertPagePlacement(document);
            RestoreSettingsTags(settings, opening_.get());
            if (request_->presetCopy)
                *request_->presetCopy = std::move(presetAtOpening_);
            ReleasePrintPreview();
            EndModalDialog(GetWindow(), plat::IDCANCEL);
            break;
        default: break;
        }
    }

private:
    SetupRequest* request_;
    // The settings' tags at opening, for Cancel.
    OPtr<VDict> opening_;
    // In tab order: separations, imaging, paper. ShowTab relies on that order.
    std::vector<plat::WindowId> panels_;
    bool opened_ = false;
    bool filling_ = false;
    // Declared before presets_, which receives its address in the constructor. Members are
    // destroyed in reverse order, so it also outlives the preset controls.
    OPtr<PrintDoc> ownPreset_;
    OPtr<PrintDoc> presetAtOpening_;
    CPresetControls presets_;
};

// Creates the CPrintSetup on InitDialog, passes later messages to it and deletes it with the
// window. As in PanelProc, an ExceptionRec stops here.
intptr_t SetupProc(plat::Event& e) {
    auto* dialog = static_cast<CPrintSetup*>(CWnd::FromWindow(e.window));
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            auto made = std::make_unique<CPrintSetup>(e.window, reinterpret_cast<SetupRequest*>(e.lparam));
            made->Attach();
            try {
                made->Open();
            } catch (const ExceptionRec&) {
                // A failed Open is cleaned up first, object and panels before the preview, and
                // then the dialog ends with 0. RunPrintSetup reports that as false, just like
                // Cancel.
                made.reset();
                ReleasePrintPreview();
                plat::endDialog(e.window, 0);
                return 1;
            }
            // From here on the window owns the object, and NcDestroy deletes it.
            made.release();
            return 1;
        }
        case plat::Ev::Command:
            if (dialog)
                dialog->Command(plat::loWord(e.wparam) ? plat::loWord(e.wparam) : e.code, plat::hiWord(e.wparam));
            return 1;
        case plat::Ev::User:
            if (e.code == kPrintPanelChanged && dialog) {
                dialog->PanelChanged();
                return 1;
            }
            if (e.code == kShowTabAgain && dialog) {
                // Reads the remembered tab when the posted message arrives, so a tab chosen in the
                // meantime is kept.
                dialog->ShowTab(RememberedSetupTab());
                return 1;
            }
            return 0;
        case plat::Ev::NcDestroy:
            delete dialog;
            return 0;
        default: return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace printsetup_detail

// The screen angle of every plate of the dialog's plate list, by plate
// number: the names "Black", "Process Cyan", "Process Magenta", "Process
// Yellow", "Process Orange" and "Process Green" (list 20163) are plates 1,
// 2, 3, 4, 6 and 7, any other takes 1, 2 and 3 in turn. A plate gets the
// PPD's angle for the chosen screen and its number, else the built-in one,
// when asked to overwrite or when its angle is unset.
void SetPlateScreenAngles(PrintDoc* settings, bool overwrite) {
    auto* plates = settings ? ObjectCast<MList>(GetTagObject(settings, printtag::kPlateList)) : nullptr;
    if (!plates)
        return;
    struct Named {
        int32_t item, plate;
    };
    static constexpr Named kNamed[] = {{5, 1}, {1, 2}, {2, 3}, {3, 4}, {63, 6}, {64, 7}};
    std::vector<std::pair<std::string, int32_t>> names;
    for (const Named& n : kNamed)
        names.emplace_back(LoadLanguageListString(20163, n.item), n.plate);
    PPDParser* ppd = settings->GetPrinterDescription();
    const std::string screen = printsetup_detail::TagTextOf(settings, printtag::kScreenChoice);
    int32_t other = 0;
    for (int32_t i = 0; i < plates->Count(); ++i) {
        auto* color = ObjectCast<Color6>(plates->At(i));
        SpotRecord record;
        // Colours without a spot record are passed over before the counting below, so they do not
        // use up a turn.
        if (!color || !color->IsSpot(&record))
            continue;
        const std::string name = color->GetNameText();
        int32_t number = 0;
        for (const auto& [text, plate] : names)
            if (!text.empty() && text == name)
                number = plate;
        // Unnamed plates get 1, 2, 3 and then 1 again. The count moves on before the overwrite
        // test below, so a plate's number does not depend on whether the plates before it already
        // had an angle.
        if (number == 0)
            number = 1 + (other++ % 3);
        if (!overwrite && record.angle != kScreenAngleUnset)
            continue;
        Fixed angle = 0;
        if (ppd) {
            angle = ppd->GetScreenAngle(screen, number);
        } else {
            // Indexed by plate number and given in whole degrees: plate 1 gets 45, plate 2 gets 15
            // and plate 3 gets 75. The multiplication turns them into fixed point.
            static constexpr int32_t kBuiltIn[8] = {45, 45, 15, 75, 0, 0, 0, 100};
            angle = kBuiltIn[std::clamp(number, 0, 7)] * kFixedOne;
        }
        record.angle = angle;
        // IsSpot filled the whole record, so writing it back changes the angle and keeps the
        // plate's flags and threshold.
        color->AccessScreen(&record, false);
    }
}


// Empties the settings before merging, because a merge alone would leave tags that were added
// after the snapshot. Tags are removed from the end, so the remaining indices stay valid. Without
// settings or a snapshot nothing is touched.
void RestoreSettingsTags(PrintDoc* settings, const VDict* snapshot) {
    if (!settings || !snapshot)
        return;
    while (settings->Count() > 0)
        settings->RemoveTagAt(settings->Count() - 1);
    settings->MergeTags(*snapshot);
}

uint32_t RememberedSetupTab() {
    return printsetup_detail::TheMemory().tab;
}

// True for OK only; missing settings, Cancel and a dialog that failed to open all give false. The
// settings are edited in place while the dialog runs, so they must stay alive until this returns.
bool RunPrintSetup(plat::WindowId owner, PrintDoc* settings, bool printArea, OPtr<PrintDoc>* presetCopy) {
    if (!settings)
        return false;
    printsetup_detail::SetupRequest request{settings, printArea, presetCopy};
    return RunResourceDialog(kPrintSetupDialog, owner, reinterpret_cast<intptr_t>(&request),
                             printsetup_detail::SetupProc) == plat::IDOK;
}

}  // namespace iw
