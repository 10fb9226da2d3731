/*
 * Runs the dialog that edits a text style. FillTextStyleControls shows an attribute set in the
 * controls and puts what they can't hold into one shared EditorState, with a working copy of
 * indents and tabs that the ruler changes. ReadTextStyleControls gathers controls, state and
 * working copy again and writes them as tags, where an empty field removes its tag. The dialog
 * procedure handles the commands between the two and marks the style modified; the ruler and the
 * colour well have procedures of their own that act on the same state.
 */
#include "Win/Panels/TextStyleEditor.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Core/Command/TextEffects.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/CIwFont.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/PanelMenus.h"
#include "Win/Panels/StyleDialogs.h"
#include "Win/Panels/StyleListPanel.h"
#include "Win/Panels/TextAttrPanel.h"
#include "Win/Panels/TextDialogs.h"
#include "fonts/CIwFontFamily.h"
#include "text/content/TEffect.h"
#include "text/content/TabTable.h"
#include "text/content/TagSets.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace textstyleeditor_detail {

namespace pf = pagefields;

// The text attribute tags the editor edits.
constexpr TagId kFont = 5825, kFamilyName = 5945, kFontStyle = 5955, kFontSize = 5940, kAlign = 5603,
                kLeadMode = 5859, kLeading = 5852, kIndentLeftTag = 5772, kIndentRightTag = 5764,
                kBaselineTag = 5788, kScaleTag = 5844, kBeforeTag = 5868, kWordMinTag = 5692, kWordOptTag = 5716,
                kWordMaxTag = 5668, kLetterMinTag = 5684, kLetterOptTag = 5708, kLetterMaxTag = 5660,
                kLeftIndent = 5652, kRightIndent = 5732, kFirstIndent = 5636, kTabs = 5777, kTabText = 5929,
                kStyleNameTag = 5961, kNameTag = 801, kEffectTag = 5809, kTextFill = 5817, kTextStroke = 5873,
                kHangingTag = 5625, kRuleFlagsTag = 5739, kRuleAmountTag = 5748, kVerticalScaleTag = 6060,
                kCharMinTag = 5892, kCharOptTag = 5908, kCharMaxTag = 5900, kVerticalRunTag = 5978;

// Whole percents in fixed point, the form in which the percent fields are read and limited before
// they are turned into stored fractions.
constexpr Fixed Pct(int32_t v) { return v * kFixedOne; }

// What the dialog must remember between messages because no control holds it. The state outlives
// the window: Destroy drops the handles and the objects, while plain values such as the alignment
// stay until FillTextStyleControls sets them again.
struct EditorState {
    plat::WindowId window = 0;
    OPtr<VDict> working;       // the copy the ruler edits
    int32_t alignment = -1;    // -1 none, 0 to 3
    int32_t leadingMethod = -1;  // the 115 index remembered
    // The ruler position at the control's left edge. Adding it to a pixel x gives a position, and
    // taking it from a position gives the pixel.
    int32_t rulerOffset = 0;
    // The procedure the ruler had before TextStyleRulerProc took its place; messages the new one
    // doesn't use are passed on to it.
    plat::WndProc rulerPrevious;
    // The marker being dragged: kind (tab alignment 0-5, 6 first-line, 7
    // left, 8 right indent; -1 none), where it started and where it is.
    int32_t dragKind = -1;
    // Ruler positions, not pixels. On release dragFrom finds the stop in the tab table, while
    // dragAt has followed the pointer.
    Fixed dragFrom = 0, dragAt = 0;
    // True while a dragged tab is off the ruler. The drag line is hidden then, and a release
    // removes the stop instead of moving it.
    bool dragGone = false;
    OPtr<Color6> color;      // the text colour shown
    std::function<bool(int16_t*, Fixed*, uint16_t*)> tabDialog;  // tests answer the tab dialog
    // The font style, 0 to 3, that was chosen when the style list was opened; negative when none
    // was. A choice the family lacks falls back to it.
    int32_t lastFontStyle = 0;
    // The text effect: kind -1 leaves the style's as it is, 2 none, 3 to 8
    // the kinds of list 20300 (item = kind + 1).
    int32_t effectKind = -1;
    // Not used while effectKind is 2: the tag is then written with a null object, which says "no
    // effect" and differs from the removed tag of kind -1.
    OPtr<Object> effect;
    // The paragraph rule: the popup's state (-1 none, 2 no rule, 3 column
    // width, 4 text width), the sub-dialog's amount (0 none, else 0.01 to
    // 1.0) and choice (-1 none, 0 above, 1 below).
    int32_t ruleState = -1;
    Fixed ruleAmount = 0;
    int32_t ruleChoice = -1;
    std::function<bool(Fixed*, int32_t*)> ruleDialog;  // tests answer the sub-dialog
    // The hanging punctuation settings the double-byte editions edit.
    OPtr<Object> hanging;
    plat::MenuId optionsMenu = 0;
    plat::WndProc wellPrevious;
};

// One instance for the whole program, made on first use. The three window procedures and the
// functions called from outside meet here, so the code relies on one editor window at a time.
EditorState& State() {
    static EditorState state;
    return state;
}

MName* Key(const char* name) { return MNameIntern(name); }

// Looked up anew on each call instead of being kept, so the fields follow the manager's present
// units. Null without an edited style manager.
UnitHandler* Units() {
    StyleLP* manager = EditedStyleManager();
    return manager ? ObjectCast<UnitHandler>(manager->GetValue(Key("Units"))) : nullptr;
}

bool Has(VDict* set, TagId id) { return set && HasTag(set, id); }

// Stores the number as it stands. ReadTextStyleControls also sends plain codes through here, such
// as alignment 2, without scaling them by kFixedOne, and FillTextStyleControls reads those with
// GetTagInt.
void PutFixed(VDict* set, TagId id, Fixed v) {
    const TagValue value = TagValue::Fixed(v);
    set->PutTag(id, &value);
}
// The object may be null. The tag is then present but empty, which for effect, stroke and hanging
// punctuation says "none", whereas an absent tag leaves the matter open.
void PutObject(VDict* set, TagId id, Object* o) {
    const TagValue value = TagValue::Obj(o);
    set->PutTag(id, &value);
}

// Adds an entry with a number attached. The number goes to the index that CB_ADDSTRING returned,
// since a sorted list may put the entry somewhere other than at the end; a negative index means
// that nothing was added.
void AddString(plat::WindowId w, uint32_t id, const std::string& text, intptr_t data) {
    const intptr_t at = plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                                          reinterpret_cast<intptr_t>(text.c_str()));
    if (at >= 0)
        plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), data);
}

// Fills a combo from a string list counted from 1, with the zero-based item as data. An empty
// string at position 1 or 2 is added all the same, because the dialog counts items from fixed
// positions; from the third on it ends the list. Without an empty string the loop stops after 65
// entries.
void FillFromList(plat::WindowId w, uint32_t id, int32_t list) {
    for (int32_t i = 1;; ++i) {
        std::string text = LoadListString(list, i);
        if (text.empty() && i > 2)
            break;
        AddString(w, id, text, i - 1);
        if (i > 64)
            break;
    }
}

// Gathers the names before adding them, because the manager may report a name more than once. The
// sort must come before std::unique, which removes only equal neighbours. The iterator is released
// by hand, after the last value has been read.
void FillFamilies(plat::WindowId w) {
    IDklIterator* it = nullptr;
    std::vector<std::string> names;
    if (GetFontMgr()->EnumFamilies(&it) == kFontResultOk && it) {
        Object* value = nullptr;
        for (int32_t r = it->First(&value); r == kFontResultOk && value; r = it->Next(&value))
            names.push_back(static_cast<CIwFontFamily*>(value)->NameText());
        it->Release();
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names)
        AddString(w, tse::kFamily, name, 0);
}

// Empty when nothing is chosen, which ReadTextStyleControls takes as an unknown family.
std::string ComboText(plat::WindowId w, uint32_t id) {
    if (GetDlgComboSel(w, id) < 0)
        return {};
    std::string text;
    GetDlgComboText(w, id, &text, 260);
    return text;
}

// CB_FINDSTRINGEXACT answers -1 for a name that isn't in the list, and passing that on clears the
// selection. A family missing from the list therefore shows as no choice, just like an empty name.
void SelectFamily(plat::WindowId w, const std::string& family) {
    const intptr_t at = family.empty() ? -1
                                       : plat::sendDlgItem(w, tse::kFamily, plat::Ev::Control, plat::CB_FINDSTRINGEXACT,
                                                           uintptr_t(-1), reinterpret_cast<intptr_t>(family.c_str()));
    SetDlgComboSel(w, tse::kFamily, int32_t(at));
}

// A percent field: the tag's fraction x 100 (spacing fields show value - 1).
void ShowPercent(plat::WindowId w, uint32_t id, VDict* set, TagId tag, bool spacing) {
    // An absent tag empties the field instead of showing 0, because the two differ when read back:
    // an empty field removes the tag, while a 0 is a number and is stored within the field's
    // limits.
    if (!Has(set, tag)) {
        plat::setDlgItemText(w, id, "");
        return;
    }
    const Fixed v = GetTagFixed(set, tag);
    // A stored 1.25 shows as 25 in a spacing field and as 125 in a plain one.
    pf::ShowNumber(w, id, spacing ? pf::SpacingToPercent(v) : pf::FractionToPercent(v), 2);
}

void ShowDistance(plat::WindowId w, uint32_t id, VDict* set, TagId tag) {
    if (!Has(set, tag))
        plat::setDlgItemText(w, id, "");
    else
        pf::ShowMeasure(w, id, GetTagFixed(set, tag), Units());
}

// Takes the stored method, 0 to 2, which is the combo's item less 2. Method 2 keeps a factor of
// the font size and is shown in percent; the other two keep an amount that is shown as it is.
void ShowLeadingAmount(plat::WindowId w, int32_t method, Fixed amount) {
    if (method == 2)
        pf::ShowNumber(w, tse::kLeadAmount, pf::FractionToPercent(amount), 2);
    else
        pf::ShowNumber(w, tse::kLeadAmount, amount, 4);
}

// One range of three percent fields: the lower bound of the other two is
// the lower field's value (`floor` when it is empty), the middle field is
// kept under the upper one (1000 % when that is empty).
void ReadRange(plat::WindowId w, VDict* set, const uint32_t ids[3], const TagId tags[3], Fixed floor, bool spacing) {
    // Reads, limits and stores one field. Without a number it removes the tag and returns false,
    // so the caller keeps its default bound. The limited percent is handed out before the
    // conversion, because the bounds for the next field are in percent too.
    auto store = [&](uint32_t id, TagId tag, Fixed low, Fixed high, Fixed* shown) {
        Fixed percent = 0;
        if (!pf::ReadNumber(w, id, &percent)) {
            set->RemoveTag(tag);
            return false;
        }
        percent = std::clamp(percent, low, high);
        *shown = percent;
        PutFixed(set, tag, spacing ? pf::PercentToSpacing(percent, low, high) : pf::PercentToFraction(percent, low, high));
        return true;
    };
    // The order matters: lower field, upper field, then the middle one, which needs both results
    // as its limits. With 80, 50 and 60 in the fields and a floor of 0, the lower stores 80, the
    // upper is raised to 80 and the middle ends at 80. Since the upper can't fall below the lower,
    // std::clamp gets its limits in the right order.
    Fixed lower = floor, upper = Pct(1000), middle = 0;
    Fixed low = floor;
    if (store(ids[0], tags[0], floor, Pct(1000), &lower))
        low = lower;
    Fixed high = Pct(1000);
    if (store(ids[2], tags[2], low, Pct(1000), &upper))
        high = upper;
    store(ids[1], tags[1], low, high, &middle);
}

// The position fixes the numbers used elsewhere: index i is effect kind i + 3 and popup item i +
// 4. Reordering the names would change what the popup's items make.
const char* const kEffectKinds[] = {"HighlightEffect", "InlineEffect", "ShadowEffect", "StrikethroughEffect",
                                    "UnderlineEffect", "ZoomEffect"};

// Interned names are equal when their pointers are, so no text is compared. A null effect and one
// of a kind not listed here both give 2.
int32_t EffectKindOf(Object* effect) {
    auto* e = ObjectCast<TEffect>(effect);
    MName* kind = e ? e->GetKind() : nullptr;
    for (int32_t i = 0; kind && i < 6; ++i)
        if (kind == MNameIntern(kEffectKinds[i]))
            return i + 3;
    return 2;
}

// Kind 5, the ShadowEffect, is left out, so the popup's options item opens nothing for it.
bool EffectHasOptions(int32_t kind) { return kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8; }

void ShowEffect(plat::WindowId w) {
    const EditorState& st = State();
    SetDlgComboSel(w, tse::kEffect, st.effectKind < 0 ? -1 : st.effectKind + 1);
}

// 203 (overprint) is usable only for a colour that can overprint, while
// 232 (text colour) is checked.
void EnableColorControls(plat::WindowId w) {
    const bool on = plat::isDlgButtonChecked(w, tse::kTextColor) == plat::BST_CHECKED;
    const EditorState& st = State();
    plat::enable(plat::dlgItem(w, tse::kOverprint), on && st.color && st.color->CanOverprint());
}

// The state holds the alignment and the buttons only mirror it. They are cleared first and one is
// checked again; a value outside 0 to 3 checks the button for none.
void RepaintAlignment(plat::WindowId w) {
    for (uint32_t id : {tse::kAlignLeft, tse::kAlignRight, tse::kAlignCentre, tse::kAlignJustify, tse::kAlignNone})
        plat::checkDlgButton(w, id, plat::BST_UNCHECKED);
    const EditorState& st = State();
    const uint32_t pressed = st.alignment == 0   ? tse::kAlignLeft
                             : st.alignment == 1 ? tse::kAlignRight
                             : st.alignment == 2 ? tse::kAlignCentre
                             : st.alignment == 3 ? tse::kAlignJustify
                                                 : tse::kAlignNone;
    plat::checkDlgButton(w, pressed, plat::BST_CHECKED);
}

// Null stands for the whole control, and the repaint comes later through Paint. Changes to the
// working set, the offset or the drag must call this, because the ruler draws from them and isn't
// told otherwise.
void RepaintRuler(plat::WindowId w) {
    if (plat::WindowId ruler = plat::dlgItem(w, tse::kRuler))
        plat::invalidate(ruler, static_cast<const plat::Rect*>(nullptr), true);
}

// Lists the text styles among the manager's items. The entry's data is the index in the manager's
// full list, which differs from the position in the combo as soon as other kinds of style are
// skipped.
void FillStyleNames(plat::WindowId w, VDict* set) {
    plat::sendDlgItem(w, tse::kStyleName, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    StyleLP* manager = EditedStyleManager();
    MList* list = manager ? manager->GetList() : nullptr;
    if (!list)
        return;
    std::string named;
    if (auto* name = ObjectCast<UString>(GetTagObject(set, kStyleNameTag)))
        named = name->GetString();
    int32_t chosen = -1;
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* style = ObjectCast<PropLst>(list->At(i));
        if (!style || !style->IsTextStyle())
            continue;
        const std::string name = ItemNameText(style);
        AddString(w, tse::kStyleName, name, i);
        // The style named in the set wins, and the edited style is the fallback. With the edited
        // style at index 2 and the named one at 5, chosen becomes 2 and then 5; with the places
        // exchanged it becomes 2 and stays there, because the last test needs chosen to be
        // negative.
        if ((!named.empty() && name == named) || (named.empty() && i == EditedStyleIndex()) ||
            (chosen < 0 && i == EditedStyleIndex()))
            chosen = i;
    }
    SelectDlgComboByData(w, tse::kStyleName, chosen);
}

// The document of the style being edited.
DocMan* EditedDocument() {
    StyleLP* manager = EditedStyleManager();
    return manager ? manager->GetDocument() : nullptr;
}

// The document's shared hanging punctuation settings, made when it has none.
Object* DocumentHanging() {
    DocMan* doc = EditedDocument();
    if (!doc)
        return nullptr;
    if (Object* stored = doc->GetValue("HangingPunctuation"))
        return stored;
    OPtr<VDict> made(NewHangingPunctuation());
    doc->SetValue("HangingPunctuation", made.get());
    // Fetched again from the document, because the reference in made ends with this function and
    // the caller gets a plain pointer.
    return doc->GetValue("HangingPunctuation");
}

// The well, label and overprint box follow the text colour box; overprint
// only for a colour that can overprint.
void EnableColorWell(plat::WindowId w) {
    const bool on = plat::isDlgButtonChecked(w, tse::kTextColor) == plat::BST_CHECKED;
    plat::enable(plat::dlgItem(w, tse::kColorWell), on);
    plat::enable(plat::dlgItem(w, tse::kColorLabel), on);
    // TextColorWellProc paints the colour only while the well is enabled, so a change of that
    // state needs a repaint.
    if (plat::WindowId well = plat::dlgItem(w, tse::kColorWell))
        plat::invalidate(well, static_cast<const plat::Rect*>(nullptr), true);
}

// A popup acts on its choice once its list has closed, so that a dialog it
// opens is not covered by the list; chosen with the keys while closed, at
// once.
bool PopupChoiceMade(plat::WindowId w, uint32_t id, uint16_t note) {
    // CBN_CLOSEUP also comes when the list closes without a new choice, so callers compare the
    // item with the one shown before. A CBN_SELCHANGE that arrives while the list is still open is
    // passed over; otherwise one choice would be handled twice.
    if (note == plat::CBN_CLOSEUP)
        return true;
    return note == plat::CBN_SELCHANGE &&
           plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_GETDROPPEDSTATE, 0, 0) == 0;
}

// The rule popup shows the state's item (state + 1), or none.
void ShowRule(plat::WindowId w) {
    const EditorState& st = State();
    SetDlgComboSel(w, tse::kRule, st.ruleState >= 2 && st.ruleState <= 4 ? st.ruleState + 1 : -1);
}

// The rule sub-dialog: the width in percent (1 to 100) and the option.
bool RunRuleOptions(Fixed* amount, int32_t* choice) {
    // The procedure refers to ok and the parameters on this stack frame, so the dialog has to be
    // over when RunResourceDialog returns. Amount and choice are written only on OK; a cancel
    // leaves the caller's values alone.
    bool ok = false;
    auto proc = [&](plat::Event& e) -> intptr_t {
        const plat::WindowId d = e.window;
        try {
            switch (e.kind) {
            case plat::Ev::InitDialog:
                CenterWindowOnFrame(d);
                FillFromList(d, tse::kRuleOption, textpanel::kRuleOptionList);
                SetDlgComboSel(d, tse::kRuleOption, *choice);
                // An amount of 0 means that none is set, so the field stays empty instead of
                // showing a width.
                if (*amount > 0)
                    pagefields::ShowNumber(d, tse::kRuleWidth, pagefields::FractionToPercent(*amount), 2);
                plat::setFocus(plat::dlgItem(d, tse::kRuleWidth));
                return 0;
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    Fixed v = 0;
                    // Without a readable number the former amount is kept, and the dialog still
                    // closes with OK.
                    if (pagefields::ReadNumber(d, tse::kRuleWidth, &v))
                        *amount = pagefields::PercentToFraction(v, kFixedOne, Pct(100));
                    *choice = GetDlgComboSel(d, tse::kRuleOption);
                    ok = true;
                    plat::endDialog(d, 1);
                    return 1;
                }
                if (e.code == plat::IDCANCEL) {
                    plat::endDialog(d, 2);
                    return 1;
                }
                return 0;
            default:
                return 0;
            }
        } catch (const ExceptionRec&) {
            return 0;
        }
    };
    RunResourceDialog(kTextStyleRuleDialog, FrameOfProgram(), 0, proc);
    return ok;
}

// The leader stored for the explicit stop at the position (-1 none).
int32_t LeaderAt(VDict* set, Fixed position) {
    // Character n of the leader string belongs to stop n of the table. The answer is -1 without a
    // table or string, with no stop at the position, when the string ends before the stop's index,
    // and for the characters 0xFFFF and 255, which both say "no leader".
    auto* tabs = ObjectCast<TabTable>(GetTagObject(set, kTabs));
    auto* marks = ObjectCast<UString>(GetTagObject(set, kTabText));
    if (!tabs || !marks || tabs->FindTabKind(position) == TabTable::kNoStop)
        return -1;
    const int32_t at = tabs->TabIndexAt(position);
    const std::u16string_view chars = marks->GetWText();
    if (at < 0 || size_t(at) >= chars.size())
        return -1;
    const char16_t c = chars[size_t(at)];
    return c == 0xFFFF || c == 255 ? -1 : c;
}

// Moves a stop of the working set's table with its leader (0 keeps it).
void MoveTabInSet(VDict* set, int32_t kind, Fixed from, Fixed to, int32_t leader) {
    // Moves, adds or removes: RulerMouse passes kNoPosition as the start for a new stop and as the
    // target for one to be removed. Table and leaders must change together, or the characters
    // would belong to the wrong stops. The table is changed in place, which is possible because
    // FillTextStyleControls gave the working set its own clone.
    auto* tabs = ObjectCast<TabTable>(GetTagObject(set, kTabs));
    if (!tabs)
        return;
    std::u16string leaders;
    if (auto* marks = ObjectCast<UString>(GetTagObject(set, kTabText)))
        leaders = std::u16string(marks->GetWText());
    MoveTabWithLeader(*tabs, leaders, kind, from, to, leader);
    // The leaders go back as a new string object, so whoever still holds the old one doesn't see
    // it change.
    OPtr<UString> marks(NewUString());
    marks->SetChars(leaders);
    PutObject(set, kTabText, marks.get());
}

// The style combo's entries: a style the chosen family lacks is drawn
// grey.
void DrawStyleItem(plat::WindowId w, const plat::DrawItemStruct& item) {
    // Windows asks with a negative item when there is no entry to draw, for instance when an empty
    // list gets the focus.
    if (!item.dc || item.itemId < 0)
        return;
    plat::DC& dc = *item.dc;
    std::string text(260, '\0');
    const intptr_t n = plat::sendDlgItem(w, tse::kStyle, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(item.itemId),
                                         reinterpret_cast<intptr_t>(text.data()));
    // CB_GETLBTEXT answers with the length, or with a negative number on failure, which gives an
    // empty text here. The rest of the buffer is cut off so that no zero characters are drawn.
    text.resize(n > 0 ? std::min<size_t>(size_t(n), text.size()) : 0);
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    // Items 0 and 1 aren't font styles; they come out negative and count as available. A mask of 0
    // greys nothing. With a mask of 5, bits 0 and 2 are set, so items 2 and 4 are drawn normally
    // and items 3 and 5 grey.
    const int32_t style = item.itemId - 2;
    const uint32_t mask = pagefields::FamilyStyleMask(ComboText(w, tse::kFamily));
    const bool available = style < 0 || style > 3 || mask == 0 || (mask & (1u << style)) != 0;
    const bool selected = (item.itemState & plat::ODS_SELECTED) != 0;
    const bool disabled = !available || (item.itemState & plat::ODS_DISABLED);
    const plat::Color back = plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW);
    // Grey is tested before the selection, so a style the family lacks stays grey under the
    // highlight too.
    const plat::Color fore = disabled   ? plat::sysColor(plat::COLOR_GRAYTEXT)
                             : selected ? plat::sysColor(plat::COLOR_HIGHLIGHTTEXT)
                                        : plat::sysColor(plat::COLOR_WINDOWTEXT);
    if (const int edition = GetEditionCode(); edition >= 2 && edition <= 4)
        dc.setFont(GetDialogFont(1));
    dc.setTextColor(fore);
    dc.setBkColor(back);
    dc.setBkMode(plat::OPAQUE);
    // ETO_OPAQUE fills the whole item with the back colour, so the former highlight is covered
    // without a separate erase. The focus frame has to come after this, or it would be painted
    // over.
    dc.extTextOut({item.rect.left + 2, item.rect.top}, plat::ETO_CLIPPED | plat::ETO_OPAQUE, &item.rect, text);
    if (item.itemState & plat::ODS_FOCUS)
        plat::drawFocusRect(dc, item.rect);
}

// In the CJK editions the style combo's entries take the size field's item
// heights; in the Chinese and Korean editions (2 to 4) it also takes the
// normal dialog font.
void FitStyleCombo(plat::WindowId w) {
    if (!IsCJKEdition() && GetEditionCode() == 0)
        return;
    const plat::WindowId size = plat::dlgItem(w, tse::kSize), style = plat::dlgItem(w, tse::kStyle);
    if (!size || !style)
        return;
    const int edition = GetEditionCode();
    if (edition >= 2 && edition <= 4) {
        const plat::Font font = GetDialogFont(1);
        plat::send(style, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 1);
    }
    // Windows takes item -1 for the closed combo's field and item 0 for the entries in the list,
    // so the two heights are fetched and set separately. A height that isn't positive is not
    // passed on.
    const intptr_t field = plat::send(size, plat::Ev::Control, plat::CB_GETITEMHEIGHT, uintptr_t(-1), 0);
    const intptr_t entries = plat::send(size, plat::Ev::Control, plat::CB_GETITEMHEIGHT, 0, 0);
    if (field > 0)
        plat::send(style, plat::Ev::Control, plat::CB_SETITEMHEIGHT, uintptr_t(-1), field);
    if (entries > 0)
        plat::send(style, plat::Ev::Control, plat::CB_SETITEMHEIGHT, 0, entries);
}

// The double-byte editions' controls show only there.
void ShowDoubleByteControls(plat::WindowId w) {
    const bool on = IsDoubleByteMode();
    for (uint32_t id : {tse::kVerticalScale, tse::kCharMin, tse::kCharOpt, tse::kCharMax, tse::kVerticalRun,
                        tse::kHangingButton, 1016u, 1017u})
        plat::show(plat::dlgItem(w, id), on ? plat::SW_SHOW : plat::SW_HIDE);
}

// The ruler's geometry in pixels of the control (one point each): the
// strip's bottom edge, the text width and where the markers sit.
constexpr int32_t kStripHeight = 43, kMarkerLift = 14, kTabBand = 23, kHitSlop = 4;

struct RulerMarks {
    int32_t left = 0, first = 0, end = 0, textWidth = 0;
};

// Turns the stored indents into ruler positions. The first-line indent is relative to the left
// one: left 36 and first -18 put the marker at 18. The right indent counts back from the text's
// right edge: width 302, offset 0 and right indent 20 give 0 + 300 - 20 = 280. Because that edge
// is taken from the control, only end depends on the offset.
RulerMarks MarksOf(VDict* set, int32_t width, int32_t o) {
    RulerMarks m;
    m.textWidth = width - 2;
    m.left = FixedToInt(GetTagFixed(set, kLeftIndent));
    m.first = m.left + FixedToInt(GetTagFixed(set, kFirstIndent));
    m.end = o + m.textWidth - FixedToInt(GetTagFixed(set, kRightIndent));
    return m;
}

// The marker under a point of the ruler (x in ruler positions): tab stops
// first, then the indents; -1 for none.
int32_t MarkerAt(VDict* set, int32_t width, int32_t o, int32_t x, Fixed* position) {
    // Both x and the markers are ruler positions, and up to 4 points between them count as a hit.
    // A tab lying on an indent is picked before it. Where first-line and left indent coincide, the
    // first-line one is picked, so it has to be moved away to reach the other. With -1 the
    // position isn't written.
    const RulerMarks m = MarksOf(set, width, o);
    if (auto* tabs = ObjectCast<TabTable>(GetTagObject(set, kTabs)))
        for (int32_t i = 0; i < tabs->ExplicitCount(); ++i) {
            Fixed at = 0;
            const int32_t kind = tabs->GetTab(i, &at);
            // The comparison uses whole points, but the stop's exact position is handed out, since
            // the table is later searched by it. The indents below give whole points only.
            if (std::abs(FixedToInt(at) - x) <= kHitSlop) {
                *position = at;
                return kind;
            }
        }
    for (auto [kind, at] : {std::pair{6, m.first}, std::pair{7, m.left}, std::pair{8, m.end}})
        if (std::abs(at - x) <= kHitSlop) {
            *position = at * kFixedOne;
            return kind;
        }
    return -1;
}

}  // namespace textstyleeditor_detail

namespace tsd = textstyleeditor_detail;

plat::WindowId ShownTextStyleEditor() { return tsd::State().window; }
int32_t TextStyleRulerOffset() { return tsd::State().rulerOffset; }
int32_t TextStyleRememberedLeading() { return tsd::State().leadingMethod; }
void SetRulerTabDialogForTesting(std::function<bool(int16_t*, Fixed*, uint16_t*)> dialog) {
    tsd::State().tabDialog = std::move(dialog);
}
Object* TextStyleEditorColor() { return tsd::State().color.get(); }
int32_t TextStyleRuleState() { return tsd::State().ruleState; }
Fixed TextStyleRuleAmount() { return tsd::State().ruleAmount; }
int32_t TextStyleRuleChoice() { return tsd::State().ruleChoice; }
void SetRuleDialogForTesting(std::function<bool(Fixed*, int32_t*)> dialog) {
    tsd::State().ruleDialog = std::move(dialog);
}
plat::MenuId TextStyleOptionsMenu() { return tsd::State().optionsMenu; }

// Drops on the well, drops on the dialog and the well's change notification end here. Anything but
// a Color6 is ignored. Overprint is cleared, as that choice was made for the former colour, and
// the box is unchecked before the controls are enabled for the new one. The text colour box itself
// keeps its state.
void TakeTextStyleColor(plat::WindowId w, Object* color) {
    auto* c = ObjectCast<Color6>(color);
    if (!c)
        return;
    tsd::EditorState& st = tsd::State();
    st.color = OPtr<Color6>(c);
    plat::checkDlgButton(w, tse::kOverprint, plat::BST_UNCHECKED);
    tsd::EnableColorControls(w);
    tsd::EnableColorWell(w);
    SetEditedStyleModified(true);
}

// Rebuilds both the controls and the state from the set, so a missing tag must be handled as well
// as a present one; otherwise a value of the style shown before would remain. The modified flag is
// left to the callers: loading clears it afterwards, while clear, revert and defaults set it.
void FillTextStyleControls(plat::WindowId w, VDict* set) {
    namespace pf = pagefields;
    tsd::EditorState& st = tsd::State();
    st.working = set ? OPtr<VDict>(static_cast<VDict*>(set->Clone())) : OPtr<VDict>(NewObject<VDict>());
    // Ends a drag that is under way, since its start position belongs to the table just replaced.
    st.dragKind = -1;
    // The ruler edits copies: the style keeps its own table until a commit.
    for (TagId id : {tsd::kTabs, tsd::kTabText})
        if (Object* held = GetTagObject(st.working.get(), id)) {
            // Cloning the set isn't relied on to clone the objects inside it, so table and leader
            // string are cloned one by one and put in place of the shared ones.
            OPtr<Object> copy(held->Clone());
            tsd::PutObject(st.working.get(), id, copy.get());
        }
    // Font: a font reference, else its separate parts.
    std::string family;
    // Style and size start with values that fail the tests below. A part found neither in a font
    // object nor in its own tag thus leaves its control empty.
    int32_t style = -3;
    Fixed size = -kFixedOne;
    if (auto* font = ObjectCast<KVXFont>(GetTagObject(set, tsd::kFont))) {
        family = font->GetFamilyText();
        // The mask keeps the two low bits, so the style is 0 to 3.
        style = font->GetStyle() & 3;
        size = font->GetSize();
    } else {
        if (tsd::Has(set, tsd::kFontStyle))
            style = GetTagInt(set, tsd::kFontStyle);
        if (tsd::Has(set, tsd::kFontSize))
            size = GetTagFixed(set, tsd::kFontSize);
        if (auto* name = ObjectCast<UString>(GetTagObject(set, tsd::kFamilyName)))
            family = name->GetString();
    }
    if (size > 0)
        pf::ShowNumber(w, tse::kSize, size, 2);
    else
        plat::setDlgItemText(w, tse::kSize, "");
    tsd::SelectFamily(w, family);
    // Styles start at the combo's item 2, so style 1 selects item 3. A value outside 0 to 3
    // selects nothing.
    SetDlgComboSel(w, tse::kStyle, style >= 0 && style <= 3 ? style + 2 : -1);
    // Alignment.
    st.alignment = tsd::Has(set, tsd::kAlign) ? std::clamp(GetTagInt(set, tsd::kAlign), -1, 3) : -1;
    tsd::RepaintAlignment(w);
    tsd::RepaintRuler(w);
    // Leading.
    if (tsd::Has(set, tsd::kLeadMode)) {
        // Item 2 is method 0. The item is also remembered in leadingMethod, because once the user
        // has chosen another, the combo no longer tells which method the amount was meant for.
        const int32_t method = std::clamp(GetTagInt(set, tsd::kLeadMode), 0, 2);
        SetDlgComboSel(w, tse::kLeadMethod, method + 2);
        st.leadingMethod = method + 2;
        if (tsd::Has(set, tsd::kLeading))
            tsd::ShowLeadingAmount(w, method, GetTagFixed(set, tsd::kLeading));
        else
            plat::setDlgItemText(w, tse::kLeadAmount, "");
    } else {
        SetDlgComboSel(w, tse::kLeadMethod, -1);
        st.leadingMethod = -1;
        plat::setDlgItemText(w, tse::kLeadAmount, "");
    }
    tsd::ShowDistance(w, tse::kLeftIndentField, set, tsd::kIndentLeftTag);
    tsd::ShowDistance(w, tse::kRightIndentField, set, tsd::kIndentRightTag);
    tsd::ShowDistance(w, tse::kBaseline, set, tsd::kBaselineTag);
    tsd::ShowPercent(w, tse::kScale, set, tsd::kScaleTag, false);
    tsd::ShowPercent(w, tse::kSpaceBefore, set, tsd::kBeforeTag, false);
    tsd::ShowPercent(w, tse::kWordMin, set, tsd::kWordMinTag, false);
    tsd::ShowPercent(w, tse::kWordOpt, set, tsd::kWordOptTag, false);
    tsd::ShowPercent(w, tse::kWordMax, set, tsd::kWordMaxTag, false);
    tsd::ShowPercent(w, tse::kLetterMin, set, tsd::kLetterMinTag, true);
    tsd::ShowPercent(w, tse::kLetterOpt, set, tsd::kLetterOptTag, true);
    tsd::ShowPercent(w, tse::kLetterMax, set, tsd::kLetterMaxTag, true);
    // The box goes by the tab table alone, yet when it is read back checked the three indents are
    // removed along with the tabs.
    plat::checkDlgButton(w, tse::kNoTabs, tsd::Has(set, tsd::kTabs) ? plat::BST_UNCHECKED : plat::BST_CHECKED);
    tsd::FillStyleNames(w, set);
    // Text colour: the fill's colour and overprint; without one, black
    // process ink that overprints.
    auto* fill = ObjectCast<BasicFill>(GetTagObject(set, tsd::kTextFill));
    auto* color = fill ? ObjectCast<Color6>(fill->GetColor()) : nullptr;
    bool overprint = fill && fill->Overprints();
    if (color) {
        st.color = OPtr<Color6>(color);
    } else {
        // This black is only held ready. Without a fill the text colour box is unchecked below,
        // and the colour isn't written until the user checks it.
        st.color = OPtr<Color6>(NewColor6());
        st.color->SetCMYK(0, 0, 0, 65535);
        overprint = true;
    }
    plat::checkDlgButton(w, tse::kTextColor, fill ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    plat::checkDlgButton(w, tse::kOverprint, overprint ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    // These must come after the two boxes are set, because both functions read the text colour box
    // to decide what to enable.
    tsd::EnableColorControls(w);
    tsd::EnableColorWell(w);
    // Paragraph rule: bit 1 on, bit 4 the column width; bit 2 the choice.
    if (tsd::Has(set, tsd::kRuleFlagsTag)) {
        const int32_t flags = GetTagInt(set, tsd::kRuleFlagsTag);
        // Flags 5 give state 3, flags 1 give state 4, and flags 4 give state 2, because the width
        // bit doesn't count while bit 1 is off.
        st.ruleState = !(flags & 1) ? 2 : (flags & 4) ? 3 : 4;
        st.ruleChoice = (flags & 2) ? 1 : 0;
    } else {
        st.ruleState = -1;
        st.ruleChoice = -1;
    }
    // The lower limit keeps a small stored amount from becoming 0, which in the state means that
    // no amount is set.
    st.ruleAmount = tsd::Has(set, tsd::kRuleAmountTag)
                        ? std::clamp<Fixed>(GetTagFixed(set, tsd::kRuleAmountTag), 655, kFixedOne)
                        : 0;
    tsd::ShowRule(w);
    // Hanging punctuation: checked with settings, unchecked with none,
    // indeterminate without the tag.
    Object* hanging = GetTagObject(set, tsd::kHangingTag);
    plat::checkDlgButton(w, tse::kHanging,
                         !tsd::Has(set, tsd::kHangingTag) ? plat::BST_INDETERMINATE
                         : hanging                        ? plat::BST_CHECKED
                                                          : plat::BST_UNCHECKED);
    if (IsDoubleByteMode()) {
        // The state takes the document's settings when the set has none, so that checking the box
        // later has something to store. The button for them starts enabled only if the set brings
        // its own.
        st.hanging = OPtr<Object>(hanging ? hanging : tsd::DocumentHanging());
        plat::enable(plat::dlgItem(w, tse::kHangingButton), hanging != nullptr);
        // Vertical scale, character spacing and the vertical run.
        tsd::ShowPercent(w, tse::kVerticalScale, set, tsd::kVerticalScaleTag, false);
        tsd::ShowPercent(w, tse::kCharMin, set, tsd::kCharMinTag, true);
        tsd::ShowPercent(w, tse::kCharOpt, set, tsd::kCharOptTag, true);
        tsd::ShowPercent(w, tse::kCharMax, set, tsd::kCharMaxTag, true);
        plat::checkDlgButton(w, tse::kVerticalRun,
                             GetTagBool(set, tsd::kVerticalRunTag) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    } else {
        st.hanging = nullptr;
    }
    // Effect.
    if (tsd::Has(set, tsd::kEffectTag)) {
        Object* effect = GetTagObject(set, tsd::kEffectTag);
        st.effect = OPtr<Object>(effect);
        // A tag that holds null gives kind 2, no effect, while a missing tag gives -1 below.
        // ReadTextStyleControls restores the same difference.
        st.effectKind = tsd::EffectKindOf(effect);
    } else {
        st.effect = nullptr;
        st.effectKind = -1;
    }
    tsd::ShowEffect(w);
}

// Writes the dialog into the set; tags the editor doesn't know stay as they are. A control without
// a value removes its tag, so that nothing the style held before lingers. Alignment, colour,
// effect, rule, hanging settings and indents come from the shared state, so FillTextStyleControls
// must have run before. A null set is ignored.
void ReadTextStyleControls(plat::WindowId w, VDict* set) {
    namespace pf = pagefields;
    if (!set)
        return;
    tsd::EditorState& st = tsd::State();
    // 1. Alignment.
    if (st.alignment >= 0 && st.alignment <= 3)
        tsd::PutFixed(set, tsd::kAlign, st.alignment);
    else
        set->RemoveTag(tsd::kAlign);
    // 2. Font: one reference when every part is known, else each part alone.
    for (TagId id : {tsd::kFont, tsd::kFontStyle, tsd::kFontSize, tsd::kFamilyName})
        set->RemoveTag(id);
    // The four font tags were removed first because a font object and loose parts must not stand
    // side by side: FillTextStyleControls takes the object and doesn't look at the parts.
    const std::string family = tsd::ComboText(w, tse::kFamily);
    const int32_t styleItem = GetDlgComboSel(w, tse::kStyle);
    const int32_t style = styleItem >= 2 && styleItem <= 5 ? styleItem - 2 : -1;
    Fixed size = 0;
    // A size that can't be read, is zero or is negative becomes 0, which below means unknown.
    // Larger sizes are held at 32000.
    if (!pf::ReadNumber(w, tse::kSize, &size) || size <= 0)
        size = 0;
    size = std::min(size, 32000 * kFixedOne);
    // With a family, a style and a size there is one font object. If only the style is missing,
    // size and family go under their own tags and the style tag stays absent, so the style leaves
    // that part open.
    if (!family.empty() && style >= 0 && size > 0) {
        OPtr<UString> name(NewUString(family.c_str()));
        OPtr<KVXFont> font(CreateKVXFont(0, name.get(), style, size));
        tsd::PutObject(set, tsd::kFont, font.get());
    } else {
        if (size > 0)
            tsd::PutFixed(set, tsd::kFontSize, size);
        if (style >= 0)
            tsd::PutFixed(set, tsd::kFontStyle, style);
        if (!family.empty()) {
            OPtr<UString> name(NewUString(family.c_str()));
            tsd::PutObject(set, tsd::kFamilyName, name.get());
        }
    }
    // 3. Leading.
    const int32_t methodItem = GetDlgComboSel(w, tse::kLeadMethod);
    Fixed amount = 0;
    // Method and amount are stored or removed together, because an amount means nothing without
    // its method. Items below 2 name no method, and neither does a combo without a choice.
    if (methodItem < 2 || !pf::ReadNumber(w, tse::kLeadAmount, &amount)) {
        set->RemoveTag(tsd::kLeadMode);
        set->RemoveTag(tsd::kLeading);
    } else {
        const int32_t method = std::min(methodItem - 2, 2);
        tsd::PutFixed(set, tsd::kLeadMode, method);
        // The same number means different things by method: 120 is a percentage under method 2 and
        // a plain amount under the others. The method is therefore settled before the field is
        // converted.
        tsd::PutFixed(set, tsd::kLeading, pf::LeadingFromField(amount, method));
    }
    // Distances and percents.
    auto distance = [&](uint32_t id, TagId tag, Fixed low, Fixed high) {
        // The limits apply to the stored value, after the field has been read in the document's
        // units, so they are the same whatever units are shown.
        Fixed v = 0;
        if (pf::ReadMeasure(w, id, tsd::Units(), &v))
            tsd::PutFixed(set, tag, std::clamp(v, low, high));
        else
            set->RemoveTag(tag);
    };
    const Fixed wide = 32000 * kFixedOne;
    distance(tse::kLeftIndentField, tsd::kIndentLeftTag, -wide, wide);
    distance(tse::kRightIndentField, tsd::kIndentRightTag, -wide, wide);
    distance(tse::kBaseline, tsd::kBaselineTag, -1000 * kFixedOne, 1000 * kFixedOne);
    auto percent = [&](uint32_t id, TagId tag, Fixed low, Fixed high) {
        Fixed v = 0;
        if (pf::ReadNumber(w, id, &v))
            tsd::PutFixed(set, tag, pf::PercentToFraction(v, low, high));
        else
            set->RemoveTag(tag);
    };
    percent(tse::kScale, tsd::kScaleTag, tsd::Pct(10), tsd::Pct(1000));
    percent(tse::kSpaceBefore, tsd::kBeforeTag, tsd::Pct(-200), tsd::Pct(1000));
    const uint32_t words[3] = {tse::kWordMin, tse::kWordOpt, tse::kWordMax};
    const TagId wordTags[3] = {tsd::kWordMinTag, tsd::kWordOptTag, tsd::kWordMaxTag};
    tsd::ReadRange(w, set, words, wordTags, 0, false);
    const uint32_t letters[3] = {tse::kLetterMin, tse::kLetterOpt, tse::kLetterMax};
    const TagId letterTags[3] = {tsd::kLetterMinTag, tsd::kLetterOptTag, tsd::kLetterMaxTag};
    // Letter spacing is shown less 1, so -100 in the field stands for a stored 0. Word spacing
    // isn't shifted, and its floor is 0.
    tsd::ReadRange(w, set, letters, letterTags, tsd::Pct(-100), true);
    // 4. Text colour.
    if (plat::isDlgButtonChecked(w, tse::kTextColor) == plat::BST_CHECKED && st.color) {
        OPtr<BasicFill> fill(
            MakeBasicFill(st.color.get(), plat::isDlgButtonChecked(w, tse::kOverprint) == plat::BST_CHECKED));
        tsd::PutObject(set, tsd::kTextFill, fill.get());
        // The fill is stored with an explicit empty stroke beside it, which says "no stroke".
        // Without a text colour both tags go, and the style says nothing about either.
        tsd::PutObject(set, tsd::kTextStroke, nullptr);
    } else {
        set->RemoveTag(tsd::kTextFill);
        set->RemoveTag(tsd::kTextStroke);
    }
    // 5. Effect.
    if (st.effectKind < 0)
        set->RemoveTag(tsd::kEffectTag);
    else
        tsd::PutObject(set, tsd::kEffectTag, st.effectKind == 2 ? nullptr : st.effect.get());
    // 6. Paragraph rule.
    if (st.ruleState < 2) {
        set->RemoveTag(tsd::kRuleFlagsTag);
    } else {
        // Starts from the stored flags, so bits the dialog doesn't know survive. State 2 is item 3
        // and clears bits 1 and 4. State 3 is item 4 and sets both, so 0 becomes 5. State 4 is
        // item 5, sets bit 1 and clears bit 4, so 5 becomes 1. A choice of -1 leaves bit 2 as it
        // was.
        int32_t flags = GetTagInt(set, tsd::kRuleFlagsTag);
        const int32_t item = st.ruleState + 1;
        if (item == 3)
            flags &= ~5;
        else if (item == 4)
            flags |= 5;
        else if (item == 5)
            flags = (flags | 1) & ~4;
        if (st.ruleChoice == 0)
            flags &= ~2;
        else if (st.ruleChoice == 1)
            flags |= 2;
        // Bit 8 is set together with the amount's tag. Without an amount neither is touched.
        if (st.ruleAmount > 0) {
            tsd::PutFixed(set, tsd::kRuleAmountTag, st.ruleAmount);
            flags |= 8;
        }
        PutTagInt(set, tsd::kRuleFlagsTag, flags);
    }
    // 7. Hanging punctuation: the double-byte editions' settings, else the
    // document's.
    const uint32_t hang = plat::isDlgButtonChecked(w, tse::kHanging);
    if (hang == plat::BST_INDETERMINATE)
        set->RemoveTag(tsd::kHangingTag);
    else if (hang == plat::BST_CHECKED)
        tsd::PutObject(set, tsd::kHangingTag,
                       IsDoubleByteMode() && st.hanging ? st.hanging.get() : tsd::DocumentHanging());
    else
        tsd::PutObject(set, tsd::kHangingTag, nullptr);
    if (IsDoubleByteMode()) {
        percent(tse::kVerticalScale, tsd::kVerticalScaleTag, tsd::Pct(10), tsd::Pct(1000));
        const uint32_t chars[3] = {tse::kCharMin, tse::kCharOpt, tse::kCharMax};
        const TagId charTags[3] = {tsd::kCharMinTag, tsd::kCharOptTag, tsd::kCharMaxTag};
        tsd::ReadRange(w, set, chars, charTags, 0, true);
        PutTagBool(set, tsd::kVerticalRunTag, plat::isDlgButtonChecked(w, tse::kVerticalRun) == plat::BST_CHECKED);
    }
    // 8. Indents and tabs: all five go with 234, else the working set's.
    if (plat::isDlgButtonChecked(w, tse::kNoTabs) == plat::BST_CHECKED || !st.working) {
        for (TagId id : {tsd::kLeftIndent, tsd::kRightIndent, tsd::kFirstIndent, tsd::kTabs, tsd::kTabText})
            set->RemoveTag(id);
    } else {
        // The five tags are copied or removed one by one, so a tag missing from the working set
        // disappears from the style as well.
        for (TagId id : {tsd::kLeftIndent, tsd::kRightIndent, tsd::kFirstIndent, tsd::kTabs, tsd::kTabText}) {
            TagValue value;
            if (HasTag(st.working.get(), id)) {
                st.working->GetTag(id, &value);
                set->PutTag(id, &value);
            } else {
                set->RemoveTag(id);
            }
        }
    }
    // 9. The style named in 230.
    const int32_t named = GetDlgComboSel(w, tse::kStyleName) >= 0
                              ? int32_t(GetDlgComboItemData(w, tse::kStyleName))
                              : -1;
    StyleLP* manager = EditedStyleManager();
    auto* chosen = manager ? ObjectCast<PropLst>(manager->ItemAt(named)) : nullptr;
    TagValue chosenName;
    if (chosen)
        chosen->GetTag(tsd::kNameTag, &chosenName);
    if (chosen && chosenName.AsObject()) {
        // The style's own name object: texts find their style's paragraphs
        // by it.
        tsd::PutObject(set, tsd::kStyleNameTag, chosenName.AsObject());
    } else if (chosen) {
        // A style without a name object in its tag gets a new string made from its displayed name.
        OPtr<UString> name(NewUString(ItemNameText(chosen).c_str()));
        tsd::PutObject(set, tsd::kStyleNameTag, name.get());
    } else {
        set->RemoveTag(tsd::kStyleNameTag);
    }
}

// Rewrites the leading amount after the method has changed, so that the line distance stays the
// same. The combo already holds the new item m, and the state still holds the old item p. Item 2
// is space added to the font size, item 3 the whole distance, item 4 a percentage of the size. The
// new item is remembered only when the field has been rewritten or emptied; otherwise the amount
// still belongs to the old one.
void ConvertLeadingField(plat::WindowId w) {
    namespace pf = pagefields;
    tsd::EditorState& st = tsd::State();
    const int32_t m = GetDlgComboSel(w, tse::kLeadMethod);
    const int32_t p = st.leadingMethod;
    // With item 0 or without a size there is nothing to convert by, so the amount is emptied and
    // the new item simply taken over.
    if (m == 0 || IsDlgItemEmpty(w, tse::kSize)) {
        plat::setDlgItemText(w, tse::kLeadAmount, "");
        st.leadingMethod = m;
        return;
    }
    Fixed size = 0;
    // The size is a divisor below, so 0 stops here, as does text that is no number. Field and
    // remembered method then stay as they were.
    if (!pf::ReadNumber(w, tse::kSize, &size) || size == 0)
        return;
    const double s = FixedToDouble(size);
    // Item 0 had no amount to convert. The new method starts with leading equal to the font size,
    // which is 0 added, the size itself, or 100 percent.
    if (p == 0) {
        if (m == 2 || m == 3 || m == 4) {
            if (m == 2)
                pf::ShowNumber(w, tse::kLeadAmount, 0, 4);
            else if (m == 3)
                pf::ShowNumber(w, tse::kLeadAmount, size, 4);
            else
                pf::ShowNumber(w, tse::kLeadAmount, tsd::Pct(100), 2);
            st.leadingMethod = m;
        }
        return;
    }
    Fixed shown = 0;
    if (p >= 2 && m >= 2 && pf::ReadNumber(w, tse::kLeadAmount, &shown)) {
        // The old amount is first turned into the space beyond the font size, and the new one is
        // made from that, so two short steps replace a formula for each pair of methods. At size
        // 10, 120 percent gives 120 / 100 * 10 - 10 = 2, shown as 2 under item 2 and as 12 under
        // item 3. Back from 12, the space is 2 again and (2 + 10) / 10 * 100 = 120.
        const double v = FixedToDouble(shown);
        double extra = 0;
        if (p == 2)
            extra = std::clamp(v, -1000.0, 1000.0);
        else if (p == 3)
            extra = std::clamp(v, 0.0, 1000.0) - s;
        else
            extra = std::clamp(v, 0.0, 1000.0) / 100.0 * s - s;
        if (m == 2)
            pf::ShowNumber(w, tse::kLeadAmount, DoubleToFixed(extra), 4);
        else if (m == 3)
            pf::ShowNumber(w, tse::kLeadAmount, DoubleToFixed(extra + s), 4);
        else
            pf::ShowNumber(w, tse::kLeadAmount, DoubleToFixed((extra + s) / s * 100.0), 2);
        st.leadingMethod = m;
    }
}

// Presses on the ruler pick a marker and drag it; a tab taken off the
// ruler (out of the text width or the tab band) goes on release.
intptr_t RulerMouse(plat::Event& e) {
    tsd::EditorState& st = tsd::State();
    const plat::WindowId editor = plat::parent(e.window);
    // The casts to int16_t keep the sign. During a drag the pointer can be left of the ruler or
    // above it, and its negative coordinates would otherwise come out as numbers near 65535.
    const int32_t x = int16_t(plat::loWord(uint32_t(e.lparam))), y = int16_t(plat::hiWord(uint32_t(e.lparam)));
    const int32_t width = plat::clientRect(e.window).width();
    VDict* set = st.working.get();
    if (e.kind == plat::Ev::ButtonDown) {
        // The ruler needs a tab table to work on. Where the set has none, the check box for no
        // tabs is checked, and unchecking it makes a table.
        if (!set || plat::isDlgButtonChecked(editor, tse::kNoTabs) == plat::BST_CHECKED ||
            !ObjectCast<TabTable>(GetTagObject(set, tsd::kTabs))) {
            plat::beep();
            return 0;
        }
        Fixed at = 0;
        // The pixel is turned into a ruler position by adding the offset, since MarkerAt compares
        // it with stored positions.
        int32_t kind = tsd::MarkerAt(set, width, st.rulerOffset, x + st.rulerOffset, &at);
        // Control held (or a double click) edits the marker in the tab
        // dialog instead; on an empty spot of the tab band it makes a new
        // left tab.
        if ((e.wparam & plat::MK_CONTROL) || e.kind == plat::Ev::ButtonDblClk) {
            // The band is the lower part of the strip: with a height of 43 and a band of 23, y
            // from 20 to 43 counts.
            const bool inBand = y <= tsd::kStripHeight && y >= tsd::kStripHeight - tsd::kTabBand;
            if (kind < 0 && !inBand)
                return 0;
            const bool isTab = kind < 0 || kind <= 5;
            int16_t alignment = int16_t(kind >= 0 && kind <= 4 ? kind : 0);
            // A new tab has no position yet. The same kNoPosition later tells MoveTabInSet that
            // there is no stop to move from, so it adds one.
            Fixed position = kind < 0 ? TabTable::kNoPosition : at;
            const int32_t stored = kind >= 0 && kind <= 4 ? tsd::LeaderAt(set, at) : -1;
            // A missing leader has two forms: the dialog uses kNoLeader and MoveTabInSet uses -1.
            // It must be turned back after the dialog, and 0 won't do there, as it means keeping
            // the leader the stop has.
            uint16_t leader = stored < 0 ? kNoLeader : uint16_t(stored);
            const bool ok = st.tabDialog ? st.tabDialog(&alignment, &position, &leader)
                                         : RunTabDialog(&alignment, &position, &leader);
            if (!ok)
                return 0;
            auto* tabs = ObjectCast<TabTable>(GetTagObject(set, tsd::kTabs));
            if (isTab && kind != 5 && tabs)
                tsd::MoveTabInSet(set, alignment, kind < 0 ? TabTable::kNoPosition : at, position,
                                  leader == kNoLeader ? -1 : int32_t(leader));
            else if (kind == 6)
                tsd::PutFixed(set, tsd::kFirstIndent, position - GetTagFixed(set, tsd::kLeftIndent));
            else if (kind == 7)
                tsd::PutFixed(set, tsd::kLeftIndent, position);
            else if (kind == 8)
                tsd::PutFixed(set, tsd::kRightIndent, GetTagFixed(set, tsd::kRightIndent) + (at - position));
            tsd::RepaintRuler(editor);
            SetEditedStyleModified(true);
            return 0;
        }
        if (kind < 0)
            return 0;
        st.dragKind = kind;
        st.dragFrom = st.dragAt = at;
        st.dragGone = false;
        // The capture keeps moves and the release coming here when the pointer leaves the control;
        // without it a tab couldn't be dragged off the ruler.
        plat::setCapture(e.window);
        return 0;
    }
    if (st.dragKind < 0 || !set)
        return 0;
    const tsd::RulerMarks m = tsd::MarksOf(set, width, st.rulerOffset);
    const int32_t strip = tsd::kStripHeight;
    int32_t pos = x + st.rulerOffset;
    const bool tab = st.dragKind <= 4;
    // Measured in pixels of the control: beside the text width, or above or below the tab band.
    // For an indent marker the result has no effect, as it can't be taken off.
    const bool off = x < 0 || x > m.textWidth || y > strip || y < strip - tsd::kTabBand;
    // An indent dragged outside is held at the nearest end of the ruler. A tab that is off keeps
    // its raw position, which isn't stored, because dragGone makes the release remove the stop.
    if (!tab || !off)
        pos = std::clamp(pos, 0, st.rulerOffset + m.textWidth);
    st.dragGone = tab && off;
    st.dragAt = pos * kFixedOne;
    if (e.kind == plat::Ev::MouseMove) {
        if (!st.dragGone)
            pagefields::ShowMeasure(editor, tse::kRulerPos, st.dragAt, tsd::Units());
        else
            plat::setDlgItemText(editor, tse::kRulerPos, "");
        tsd::RepaintRuler(editor);
        return 0;
    }
    // Release.
    plat::releaseCapture();
    // On release the position becomes a tag. A tab keeps its leader through the 0 passed last. The
    // first-line indent is stored relative to the left one. The right indent grows as its marker
    // goes left: from 280 to 270 adds 10.
    auto* tabs = ObjectCast<TabTable>(GetTagObject(set, tsd::kTabs));
    if (tab && tabs)
        tsd::MoveTabInSet(set, st.dragKind, st.dragFrom, st.dragGone ? TabTable::kNoPosition : st.dragAt, 0);
    else if (st.dragKind == 6)
        tsd::PutFixed(set, tsd::kFirstIndent, st.dragAt - GetTagFixed(set, tsd::kLeftIndent));
    else if (st.dragKind == 7) {
        tsd::PutFixed(set, tsd::kLeftIndent, st.dragAt);
        // The first line may not start left of position 0. With the left indent moved to 10 and a
        // first-line indent of -18, the latter is raised to -10, which puts the line at 0.
        tsd::PutFixed(set, tsd::kFirstIndent, std::max(GetTagFixed(set, tsd::kFirstIndent), -st.dragAt));
    } else if (st.dragKind == 8)
        tsd::PutFixed(set, tsd::kRightIndent, GetTagFixed(set, tsd::kRightIndent) + (st.dragFrom - st.dragAt));
    // Reset before the repaint, because Paint draws the drag line as long as a kind is set.
    st.dragKind = -1;
    plat::setDlgItemText(editor, tse::kRulerPos, "");
    tsd::RepaintRuler(editor);
    SetEditedStyleModified(true);
    return 0;
}

// Stands in for the ruler control's own procedure. Presses go to RulerMouse, moves and releases
// only while a marker is being dragged, and the rest goes to the former procedure. Paint goes
// there first as well, and the ruler is then drawn over the result.
intptr_t TextStyleRulerProc(plat::Event& e) {
    tsd::EditorState& st = tsd::State();
    if (e.kind == plat::Ev::ButtonDown || e.kind == plat::Ev::ButtonDblClk || e.kind == plat::Ev::MouseMove ||
        e.kind == plat::Ev::ButtonUp) {
        if (e.kind != plat::Ev::ButtonDown && e.kind != plat::Ev::ButtonDblClk && st.dragKind < 0)
            return st.rulerPrevious ? st.rulerPrevious(e) : plat::defaultProc(e);
        try {
            return RulerMouse(e);
        } catch (const ExceptionRec&) {
            // An exception ends the drag, so that later moves don't go on with it.
            st.dragKind = -1;
            return 0;
        }
    }
    const intptr_t r = st.rulerPrevious ? st.rulerPrevious(e) : plat::defaultProc(e);
    if (e.kind != plat::Ev::Paint)
        return r;
    try {
        // A window DC is used because the former procedure has already handled the paint; a paint
        // DC would have nothing left to draw in.
        std::unique_ptr<plat::DC> dc = plat::DC::window(e.window);
        if (!dc)
            return r;
        const plat::Rect box = plat::clientRect(e.window);
        const int32_t width = box.width(), strip = std::min(43, box.height());
        dc->fillRect({0, 0, width, strip}, plat::Brush::solid(0xFFFFFF));
        const int32_t o = st.rulerOffset;
        // Ticks every 9 points, a longer one every 72, from the offset.
        for (int32_t x = 0; x < width; ++x) {
            const int32_t at = x + o;
            // The remainder is 0 for negative multiples of 9 too, so the ticks go on to the left
            // of position 0 when the ruler is moved there. Position 72 gets a tick of 12, position
            // 36 one of 8, and position 9 one of 4.
            if (at % 9)
                continue;
            const int32_t len = at % 72 == 0 ? 12 : at % 36 == 0 ? 8 : 4;
            dc->moveTo({x, strip - 1});
            dc->lineTo({x, strip - 1 - len});
        }
        const plat::WindowId editor = plat::parent(e.window);
        VDict* set = st.working.get();
        if (set && plat::isDlgButtonChecked(editor, tse::kNoTabs) != plat::BST_CHECKED) {
            // The same sums as in MarksOf, so that markers are drawn where MarkerAt looks for
            // them. A change to one must be made in the other.
            const int32_t textWidth = width - 2;
            const int32_t right = FixedToInt(GetTagFixed(set, tsd::kRightIndent));
            const int32_t left = FixedToInt(GetTagFixed(set, tsd::kLeftIndent));
            const int32_t first = left + FixedToInt(GetTagFixed(set, tsd::kFirstIndent));
            const int32_t end = o + textWidth - right;
            // Draws a stem with a small foot at a ruler position. The lift raises the first-line
            // marker 10 pixels above the left one, so both can be seen when they share a position.
            auto marker = [&](int32_t pos, int32_t up) {
                const int32_t x = pos - o;
                dc->moveTo({x, strip - 14 - up});
                dc->lineTo({x, strip - 14 - up - 8});
                dc->fillRect({x - 3, strip - 14 - up - 3, x + 4, strip - 14 - up}, plat::Brush::solid(0));
            };
            if (left >= o && left <= end)
                marker(left, 0);
            if (first >= o && first <= end)
                marker(first, 10);
            if (left < end)
                marker(end, 0);
            if (auto* tabs = ObjectCast<TabTable>(GetTagObject(set, tsd::kTabs)))
                for (int32_t i = 0; i < tabs->ExplicitCount(); ++i) {
                    Fixed at = 0;
                    tabs->GetTab(i, &at);
                    const int32_t pos = FixedToInt(at);
                    if (pos > std::max(o, std::min(left, first)) && pos < end) {
                        const int32_t x = pos - o;
                        dc->moveTo({x, strip - 14});
                        dc->lineTo({x, strip - 14 - 10});
                        dc->moveTo({x, strip - 14});
                        dc->lineTo({x + 5, strip - 14});
                    }
                }
            if (st.dragKind >= 0 && !st.dragGone) {
                const int32_t x = FixedToInt(st.dragAt) - o;
                dc->moveTo({x, 0});
                dc->lineTo({x, strip});
            }
        }
        dc->frameRect({0, 0, width, strip}, plat::Brush::solid(0));
    } catch (const ExceptionRec&) {
        return 0;
    }
    return r;
}

// Well 231: shows the text colour; a press drags it out (with Control it
// goes to the colour mixer and the tints panel instead), a double click
// brings the colour panels forward, a dropped colour is taken.
intptr_t TextColorWellProc(plat::Event& e) {
    tsd::EditorState& st = tsd::State();
    const plat::WindowId editor = plat::parent(e.window);
    try {
        switch (e.kind) {
        case plat::Ev::Paint: {
            plat::Rect area;
            bool erase = false;
            // The well paints itself completely and doesn't call the former procedure for this
            // message, so it takes the paint DC, which also marks the area as painted.
            std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase);
            if (!dc)
                return 0;
            const plat::Rect c = plat::clientRect(e.window);
            const bool on = plat::isEnabled(e.window);
            dc->fillRect(c, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW)));
            // Leaves one pixel of the shadow colour as a border. A disabled well shows the button
            // face instead of the colour, which tells the user that no text colour is set.
            dc->fillRect({1, 1, c.right - 1, c.bottom - 1},
                         plat::Brush::solid(on ? SwatchColor(st.color.get())
                                               : plat::sysColor(plat::COLOR_BTNFACE)));
            return 0;
        }
        case plat::Ev::EraseBkgnd:
            // Reports the background as erased. Paint covers the whole control anyway, and erasing
            // first would flicker.
            return 1;
        case plat::Ev::ButtonDown: {
            if (e.code != plat::VK_LBUTTON || !plat::isEnabled(e.window) || !st.color)
                return 0;
            // An own reference holds the colour during the calls below. A drag can end with a drop
            // on this very dialog, which replaces the one in the state.
            OPtr<Color6> color(st.color);
            if (e.wparam & plat::MK_CONTROL) {
                SetMixerColor(color.get());
                ShowColorInTintPanel(color.get());
            } else {
                DragPanelItem(e.window, SwatchColor(color.get()) | (1u << 28), color.get());
            }
            return 0;
        }
        case plat::Ev::ButtonDblClk:
            if (plat::isEnabled(e.window))
                ShowColorPanels(st.color.get(), 0);
            return 0;
        case plat::Ev::User:
            if (e.code == kMsgColorDrop && e.lparam) {
                const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
                if (plat::isEnabled(e.window) && ObjectCast<Color6>(drop->object))
                    TakeTextStyleColor(editor, drop->object);
                // The drop counts as handled even if the well is disabled or the object is no
                // colour, and it isn't passed on.
                return 1;
            }
            break;
        default:
            break;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
    return st.wellPrevious ? st.wellPrevious(e) : plat::defaultProc(e);
}

// Handles the dialog's messages, where 1 means handled. Commands change the controls or the shared
// state and set the modified flag. The manager's current attributes are written only by
// ReadTextStyleControls, on OK or when the user keeps the changes on going to another style, each
// time followed by a commit. An ExceptionRec ends here and gives 0.
intptr_t TextStyleEditorProc(plat::Event& e) {
    tsd::EditorState& st = tsd::State();
    if (HelpHookMessage(e, true))
        return 1;
    const plat::WindowId w = e.window;
    // Loads the edited style, both at the start and on kMsgLoadStyle. The preview is begun before
    // the attributes are fetched, because the fetch by itself doesn't name a style.
    auto load = [&] {
        FillEditStyleCombos(w);
        StyleLP* manager = EditedStyleManager();
        if (manager)
            manager->BeginStylePreview(EditedStyleIndex());
        FillTextStyleControls(w, manager ? ObjectCast<VDict>(manager->GetValue(tsd::Key("TextAttrsCur"))) : nullptr);
        // Cleared only after the filling: setting the text of an edit field sends EN_CHANGE, which
        // the default branch of the command handler takes for a change by the user.
        SetEditedStyleModified(false);
        st.rulerOffset = 0;
        tsd::RepaintRuler(w);
        plat::setFocus(plat::dlgItem(w, tse::kSize));
    };
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            st.window = w;
            plat::sendDlgItem(w, tse::kSize, plat::Ev::Control, plat::CB_LIMITTEXT, 259, 0);
            for (int32_t i = 1; i <= 32; ++i) {
                const std::string size = LoadListString(textpanel::kSizeList, i);
                if (size.empty())
                    break;
                tsd::AddString(w, tse::kSize, size, i);
            }
            tsd::FillFromList(w, tse::kStyle, kTextStyleStyles);
            tsd::FillFromList(w, tse::kLeadMethod, kTextStyleLeadings);
            tsd::FillFromList(w, tse::kEffect, kTextStyleEffects);
            tsd::FillFromList(w, tse::kRule, kTextStyleRules);
            tsd::FillFamilies(w);
            // The procedure in place before must be kept, because the new one passes on to it the
            // messages it doesn't use. The same goes for the colour well below.
            if (plat::WindowId ruler = plat::dlgItem(w, tse::kRuler))
                st.rulerPrevious = plat::setProc(ruler, &TextStyleRulerProc);
            if (plat::WindowId well = plat::dlgItem(w, tse::kColorWell))
                st.wellPrevious = plat::setProc(well, &TextColorWellProc);
            // Destroy frees the menu only for the window on record, so one left from an earlier
            // window is freed before its handle is overwritten.
            if (st.optionsMenu)
                FreePanelMenu(st.optionsMenu);
            st.optionsMenu = LoadPanelMenu(w, tse::kOptions, kTextStyleOptionsMenu);
            tsd::ShowDoubleByteControls(w);
            tsd::FitStyleCombo(w);
            // Comes last, since showing a style selects entries in combos that must already be
            // filled.
            load();
            return 1;
        case plat::Ev::DrawItem: {
            const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
            if (!item || item->ctlId != tse::kStyle)
                return 0;
            tsd::DrawStyleItem(w, *item);
            return 1;
        }
        case plat::Ev::User:
            if (e.code == kMsgColorDrop && e.lparam) {
                // A colour dropped on the editor counts inside the enabled well.
                const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
                // A colour dropped on the dialog is checked against the well's rectangle on the
                // screen, so drop->x and drop->y are taken as screen coordinates. The right and
                // bottom edges lie outside.
                const plat::WindowId well = plat::dlgItem(w, tse::kColorWell);
                const plat::Rect r = well ? plat::windowRect(well) : plat::Rect{};
                if (well && plat::isEnabled(well) && drop->x >= r.left && drop->x < r.right && drop->y >= r.top &&
                    drop->y < r.bottom && ObjectCast<Color6>(drop->object))
                    TakeTextStyleColor(w, drop->object);
                return 1;
            }
            if (e.code == kMsgLoadStyle) {
                load();
                return 1;
            }
            if (e.code == kMsgMarkModified) {
                SetEditedStyleModified(true);
                return 1;
            }
            return 0;
        case plat::Ev::Command: {
            // The id comes from the low word of wparam, or from the event's code when that word is
            // 0.
            const uint16_t id = plat::loWord(e.wparam) ? plat::loWord(e.wparam) : uint16_t(e.code);
            const uint16_t note = plat::hiWord(e.wparam);
            switch (id) {
            case plat::IDOK:
                // The controls must be read before the commit, which is given only the window and
                // an index. The -1 stands where a change of style passes the index of the next
                // one.
                if (StyleLP* manager = EditedStyleManager())
                    ReadTextStyleControls(w, ObjectCast<VDict>(manager->GetValue(tsd::Key("TextAttrsCur"))));
                CommitEditedStyle(w, -1);
                return 1;
            case plat::IDCANCEL:
                CancelEditedStyle(w, -1);
                return 1;
            case kEditStyleCombo:
                if (note == plat::CBN_SELCHANGE) {
                    const int32_t next = GetDlgComboSel(w, kEditStyleCombo) >= 0
                                             ? int32_t(GetDlgComboItemData(w, kEditStyleCombo))
                                             : -1;
                    // Choosing the style already being edited is no change. Without this test it
                    // would go on to the question or the cancel below, and the edits could be
                    // lost.
                    if (next == EditedStyleIndex())
                        return 1;
                    StyleLP* manager = EditedStyleManager();
                    // Changed edits are read and committed only if the user wants to keep them. An
                    // unmodified style, or a refusal, takes the cancel path, which also moves on
                    // to the next style.
                    if (EditedStyleModified() && manager &&
                        AskKeepStyleChanges(ItemNameText(manager->ItemAt(EditedStyleIndex())))) {
                        ReadTextStyleControls(w, ObjectCast<VDict>(manager->GetValue(tsd::Key("TextAttrsCur"))));
                        CommitEditedStyle(w, next);
                    } else {
                        CancelEditedStyle(w, next);
                    }
                }
                return 1;
            case tse::kFamily:
                if (note == plat::CBN_SELENDOK || note == plat::CBN_SELCHANGE) {
                    // The new family may lack the chosen style. With a mask of 1 it has style 0
                    // only; item 3 is style 1, whose bit 2 isn't in the mask, so FallbackStyle
                    // picks another. A mask of 0 changes nothing.
                    const uint32_t mask = pagefields::FamilyStyleMask(tsd::ComboText(w, tse::kFamily));
                    const int32_t item = GetDlgComboSel(w, tse::kStyle);
                    if (mask && item >= 2 && item <= 5 && !(mask & (1u << (item - 2))))
                        SetDlgComboSel(w, tse::kStyle, pagefields::FallbackStyle(item - 2, mask) + 2);
                    SetEditedStyleModified(true);
                }
                return 1;
            case tse::kStyle:
                if (note == plat::CBN_DROPDOWN) {
                    // Noted when the list opens, because the combo already holds the new item by
                    // the time the choice is reported.
                    st.lastFontStyle = GetDlgComboSel(w, tse::kStyle) - 2;
                } else if (note == plat::CBN_SELENDOK || note == plat::CBN_SELCHANGE) {
                    // A style the family lacks puts back the one chosen before.
                    const uint32_t mask = pagefields::FamilyStyleMask(tsd::ComboText(w, tse::kFamily));
                    // DrawStyleItem only greys a style the family lacks; it can still be picked,
                    // so the pick is undone here. With no style chosen before, lastFontStyle is
                    // negative and the pick stays.
                    const int32_t item = GetDlgComboSel(w, tse::kStyle);
                    if (mask && item >= 2 && item <= 5 && !(mask & (1u << (item - 2))) && st.lastFontStyle >= 0)
                        SetDlgComboSel(w, tse::kStyle, st.lastFontStyle + 2);
                    SetEditedStyleModified(true);
                }
                return 1;
            case tse::kEffect: {
                if (!tsd::PopupChoiceMade(w, tse::kEffect, note))
                    return 1;
                const int32_t item = GetDlgComboSel(w, tse::kEffect);
                if (item == (st.effectKind < 0 ? -1 : st.effectKind + 1))
                    return 1;  // the list closed on what it showed
                // The first items are commands: 0 leaves the effect open, and 1 opens the options
                // of the present effect. From 3 on, the item less 1 is the new kind. Item 2
                // changes nothing.
                if (item == 0) {
                    st.effectKind = -1;
                    st.effect = nullptr;
                } else if (item == 1) {
                    // The result is taken only when EditTextEffect answers 1. The kind stays the
                    // same either way.
                    OPtr<Object> edited;
                    if (tsd::EffectHasOptions(st.effectKind) && st.effect &&
                        EditTextEffect(st.effectKind, st.effect.get(), tsd::Units(), &edited) == 1)
                        st.effect = edited;
                } else if (item >= 3 && item <= 9 && item != st.effectKind + 1) {
                    st.effectKind = item - 1;
                    st.effect = nullptr;
                    if (st.effectKind > 2) {
                        Fixed size = 0;
                        // A new effect is made for the font size in the dialog, or for 24 points
                        // when the field holds no usable size.
                        if (!pagefields::ReadNumber(w, tse::kSize, &size) || size <= 0)
                            size = 24 * kFixedOne;
                        StyleLP* manager = EditedStyleManager();
                        // The name's index is the kind less 3: item 7 is kind 6 and index 3, the
                        // StrikethroughEffect.
                        OPtr<TEffect> made(NewTextEffect(manager ? manager->GetDocument() : nullptr,
                                                         MNameIntern(tsd::kEffectKinds[st.effectKind - 3]), size));
                        st.effect = OPtr<Object>(made.get());
                    }
                }
                // Puts the popup back on the entry of the state, since items 0 and 1 are commands
                // and must not stay selected.
                tsd::ShowEffect(w);
                SetEditedStyleModified(true);
                return 1;
            }
            case tse::kRuler:
                return 1;  // the ruler's own presses set the flag when they change something
            case tse::kTextColor:
                tsd::EnableColorControls(w);
                tsd::EnableColorWell(w);
                SetEditedStyleModified(true);
                return 1;
            case tse::kColorWell:
                if (note == kNotifyColorChanged && e.lparam)
                    TakeTextStyleColor(w, reinterpret_cast<Object*>(e.lparam));
                return 1;
            case tse::kHanging:
                if (note == plat::BN_CLICKED) {
                    if (IsDoubleByteMode())
                        plat::enable(plat::dlgItem(w, tse::kHangingButton),
                                     plat::isDlgButtonChecked(w, tse::kHanging) == plat::BST_CHECKED);
                    SetEditedStyleModified(true);
                }
                return 1;
            case tse::kHangingButton: {
                if (note != plat::BN_CLICKED || !IsDoubleByteMode())
                    return 1;
                // The dialog edits a copy of the set's settings (the
                // document's when it has none); OK keeps the result.
                OPtr<VDict> edited(NewObject<VDict>());
                // Starting from a clone keeps the dialog from changing settings that the document
                // may share with other styles, and a cancel simply drops it.
                Object* from = st.hanging ? st.hanging.get() : tsd::DocumentHanging();
                if (from) {
                    OPtr<Object> copy(from->Clone());
                    tsd::PutObject(edited.get(), tsd::kHangingTag, copy.get());
                }
                if (RunHangingPunctuationDialog(edited.get())) {
                    st.hanging = OPtr<Object>(GetTagObject(edited.get(), tsd::kHangingTag));
                    SetEditedStyleModified(true);
                }
                return 1;
            }
            case tse::kRule: {
                if (!tsd::PopupChoiceMade(w, tse::kRule, note))
                    return 1;
                const int32_t item = GetDlgComboSel(w, tse::kRule);
                if (item == (st.ruleState >= 2 ? st.ruleState + 1 : -1))
                    return 1;  // the list closed on what it showed
                if (item == 0) {
                    st.ruleState = -1;
                } else if (item == 1) {
                    // Options exist only for a rule that is on, states 3 and 4. The dialog works
                    // on local copies, so a cancel leaves the state as it was.
                    if (st.ruleState == 3 || st.ruleState == 4) {
                        Fixed amount = st.ruleAmount;
                        int32_t choice = st.ruleChoice;
                        const bool ok = st.ruleDialog ? st.ruleDialog(&amount, &choice)
                                                      : tsd::RunRuleOptions(&amount, &choice);
                        if (ok) {
                            st.ruleAmount = amount;
                            st.ruleChoice = choice;
                        }
                        ActivateFrameWindow();
                    }
                } else if (item >= 3 && item <= 5) {
                    // Item 3 is state 2, no rule; items 4 and 5 are the two widths, states 3 and
                    // 4.
                    st.ruleState = item - 1;
                }
                tsd::ShowRule(w);
                SetEditedStyleModified(true);
                return 1;
            }
            case tse::kOptions:
                if (note == plat::BN_CLICKED && st.optionsMenu)
                    TrackPanelMenu(w, tse::kOptions, st.optionsMenu, 0);
                return 1;
            case tse::kDefaults: {
                // The default text attributes for the default font, plain at
                // 24 points, in the document's black.
                OPtr<KVXFont> font;
                // Without a default font the attributes are built with a null font. The result
                // only fills the controls; the style itself keeps its attributes until the dialog
                // is read on OK or on a change of style.
                if (MName* name = GetDefaultFont()) {
                    OPtr<UString> family(NewUString(std::string(name->GetString()).c_str()));
                    font = OPtr<KVXFont>(CreateKVXFont(0, family.get(), 0, 24 * kFixedOne));
                }
                DocMan* doc = tsd::EditedDocument();
                Block* block = doc ? doc->AccessBlock() : nullptr;
                OPtr<VDict> defaults(BuildDefaultTextAttributes(font.get(), block ? block->FindColorOfKind(2) : nullptr));
                FillTextStyleControls(w, defaults.get());
                SetEditedStyleModified(true);
                return 1;
            }
            case tse::kLeadMethod:
                if (note == plat::CBN_SELENDOK || note == plat::CBN_SELCHANGE) {
                    // One choice can bring both notifications. The second call finds the old and
                    // new method equal and shows the same amount again, apart from limits and
                    // rounding.
                    ConvertLeadingField(w);
                    SetEditedStyleModified(true);
                }
                return 1;
            case tse::kAlignLeft:
            case tse::kAlignRight:
            case tse::kAlignCentre:
            case tse::kAlignJustify:
            case tse::kAlignNone:
                // The clicked button only names the value. It is stored first, because
                // RepaintAlignment sets the five checks from the state.
                st.alignment = id == tse::kAlignLeft     ? 0
                               : id == tse::kAlignRight  ? 1
                               : id == tse::kAlignCentre ? 2
                               : id == tse::kAlignJustify ? 3
                                                          : -1;
                tsd::RepaintAlignment(w);
                SetEditedStyleModified(true);
                return 1;
            case tse::kNoTabs:
                // Unchecking the box on a set without tabs gives the working set zero indents, an
                // empty table and empty leaders. RulerMouse refuses to work without a table, and
                // ReadTextStyleControls then finds the five tags to copy. A working set that has a
                // table keeps it, so checking and unchecking the box brings the former tabs back.
                if (plat::isDlgButtonChecked(w, tse::kNoTabs) != plat::BST_CHECKED && st.working &&
                    !HasTag(st.working.get(), tsd::kTabs)) {
                    for (TagId tag : {tsd::kLeftIndent, tsd::kRightIndent, tsd::kFirstIndent})
                        tsd::PutFixed(st.working.get(), tag, 0);
                    OPtr<TabTable> tabs(NewTabTable());
                    tsd::PutObject(st.working.get(), tsd::kTabs, tabs.get());
                    OPtr<UString> text(NewUString(""));
                    tsd::PutObject(st.working.get(), tsd::kTabText, text.get());
                }
                tsd::RepaintRuler(w);
                SetEditedStyleModified(true);
                return 1;
            case tse::kClear:
            case tse::kRevert: {
                StyleLP* manager = EditedStyleManager();
                // Clear shows an empty set, so the attributes become open. Revert shows the
                // manager's current attributes again, which the edits haven't touched, since they
                // are written only when the dialog is read.
                OPtr<VDict> empty(NewObject<VDict>());
                FillTextStyleControls(w, id == tse::kClear || !manager
                                             ? empty.get()
                                             : ObjectCast<VDict>(manager->GetValue(tsd::Key("TextAttrsCur"))));
                SetEditedStyleModified(true);
                return 1;
            }
            case tse::kRulerLeft:
            case tse::kRulerRight: {
                const int32_t step = id == tse::kRulerLeft ? -tse::kRulerStep : tse::kRulerStep;
                // The limit is tested before the step is added, so the offset can pass kRulerStop
                // by less than one step.
                if ((step < 0 && st.rulerOffset <= -tse::kRulerStop) || (step > 0 && st.rulerOffset >= tse::kRulerStop)) {
                    plat::beep();
                    return 1;
                }
                // Only the view moves, not an attribute, so the modified flag isn't set.
                st.rulerOffset += step;
                tsd::RepaintRuler(w);
                return 1;
            }
            default:
                // The remaining controls need no work of their own: the change is noted here, and
                // their values are read when the dialog is.
                if (note == plat::EN_CHANGE || note == plat::CBN_SELCHANGE || note == plat::BN_CLICKED)
                    SetEditedStyleModified(true);
                return 0;
            }
        }
        case plat::Ev::Destroy:
            // Only the window on record clears the state, so the end of another one can't take it
            // away. The objects are released here because the static state would otherwise hold
            // them until the program ends.
            if (st.window == w) {
                st.window = 0;
                st.working = nullptr;
                // Windows destroys the child controls after the dialog has had this message, so
                // their procedures can still run. With no former procedure on record they use the
                // default one.
                st.rulerPrevious = nullptr;
                st.wellPrevious = nullptr;
                st.hanging = nullptr;
                if (st.optionsMenu)
                    FreePanelMenu(st.optionsMenu);
                st.optionsMenu = 0;
                st.color = nullptr;
                st.effect = nullptr;
            }
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace iw
