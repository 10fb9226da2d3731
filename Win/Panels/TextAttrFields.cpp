// The field conversions of the text attributes panel and the text block
// page, and the columns and copyfit controls both show over a container.

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Panels/TextAttrPanel.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "Core/Render/CIwFont.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/TextInPath.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"

namespace iw {

// Bit i of mask stands for style i, whose menu command is kCommands[i]. A mask of 0 means the
// styles are unknown, which is what FamilyStyleMask returns for an empty or unfound family, and
// enables all four commands. A mask of 5 (bits 0 and 2) enables 330 and 317 and disables 316 and
// 318.
void UpdateStyleMenu(uint32_t mask) {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar)
        return;
    static constexpr int32_t kCommands[4] = {330, 316, 317, 318};
    for (uint32_t i = 0; i < 4; ++i)
        bar->EnableItem(MenuItemPath(kCommands[i]), mask == 0 || (mask & (1u << i)) != 0, kCommands[i]);
}

namespace pagefields {

namespace {
constexpr Fixed Pct(int32_t v) { return Fixed(v) * kFixedOne; }
Fixed DivideBy100(Fixed v) {
    // Rounds to the nearest unit instead of cutting off: 10 percent is 655360, and 6553.6 becomes
    // 6554.
    return Fixed(std::llround(double(v) / 100.0));
}
}  // namespace

// All three arguments are percentages in 16.16, and the result is a 16.16 fraction: 50 percent is
// 3276800 and gives 32768. std::clamp is undefined when its upper bound lies below the lower one,
// so the std::max turns a reversed range into the single value lowPct.
Fixed PercentToFraction(Fixed percent, Fixed lowPct, Fixed highPct) {
    return DivideBy100(std::clamp(percent, lowPct, std::max(lowPct, highPct)));
}

// The product is formed in 64 bits and then held to the 32-bit range, so a fraction above about
// 327.67 shows as the largest value instead of wrapping to a negative one. 32768 gives 3276800,
// which is 50 percent.
Fixed FractionToPercent(Fixed fraction) {
    const int64_t v = int64_t(fraction) * 100;
    return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Spacing is stored with 1.0 added, so a stored 65536 shows as 0 percent and 72090 as 10.
Fixed SpacingToPercent(Fixed value) {
    return FractionToPercent(value - kFixedOne);
}

// The inverse of SpacingToPercent. The range applies to the percentage before 1.0 is added: 10
// percent gives 6554 + 65536 = 72090, and -100 percent, where the range allows it, gives 0.
Fixed PercentToSpacing(Fixed percent, Fixed lowPct, Fixed highPct) {
    return PercentToFraction(percent, lowPct, highPct) + kFixedOne;
}

// The mode decides what the typed number means: 0 takes a signed amount, the percent mode a
// percentage that becomes a fraction (150 gives 98304), any other mode an amount not below zero.
// The same number therefore stores differently under another mode, so callers must pass the mode
// that goes with the entry.
Fixed FirstLeadingFromField(Fixed entry, int32_t mode, bool inspector) {
    if (mode == 0)
        return std::clamp(entry, Pct(-1000), Pct(1000));
    // The panel's copyfit page stores its percent mode as 3, the text block
    // page as 2.
    if ((!inspector && mode == 3) || (inspector && mode == 2))
        return PercentToFraction(entry, 0, Pct(inspector ? 10000 : 1000));
    return std::clamp(entry, 0, Pct(1000));
}

// Works like FirstLeadingFromField, but percent is mode 2 for its caller: an entry of 120 stores
// 78643, about 1.2.
Fixed LeadingFromField(Fixed entry, int32_t mode) {
    if (mode == 0)
        return std::clamp(entry, Pct(-1000), Pct(1000));
    if (mode == 2)
        return PercentToFraction(entry, 0, Pct(1000));
    return std::clamp(entry, 0, Pct(1000));
}

// The popup's percent item is 2. A stored 3 maps to it, and a stored 2, as the text block page
// writes, passes through to the same item.
int32_t FirstLeadingItem(int32_t mode) { return mode == 3 ? 2 : mode; }
// Undoes FirstLeadingItem for the panel's page. A tag holding 2 is shown as item 2 and comes back
// as 3 when that page stores it.
int32_t FirstLeadingMode(int32_t item) { return item == 2 ? 3 : item; }

// The stored order is left, right, centre, justify. A value outside 0 to 3 is returned unchanged,
// so that AlignmentValue can later recognise it as no button and answer with the kept value.
int32_t AlignmentButton(int32_t value) {
    switch (value) {
        case 0: return int32_t(textpanel::kAlignLeft);
        case 1: return int32_t(textpanel::kAlignRight);
        case 2: return int32_t(textpanel::kAlignCentre);
        case 3: return int32_t(textpanel::kAlignJustify);
        default: return value;
    }
}

int32_t AlignmentValue(int32_t button, int32_t kept) {
    switch (button) {
        case textpanel::kAlignLeft: return 0;
        case textpanel::kAlignCentre: return 2;
        case textpanel::kAlignRight: return 1;
        case textpanel::kAlignJustify: return 3;
        default: return kept;
    }
}

// Each row of kOrder starts with the style itself and goes on with its substitutes in order of
// preference. Style 3 in a family with mask 3 (styles 0 and 1) fails on 3 and 2 and settles on 1.
// An empty mask, or a style outside 0 to 3, gives the style back unchanged.
int32_t FallbackStyle(int32_t style, uint32_t mask) {
    static constexpr int32_t kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
    if (style < 0 || style > 3)
        return style;
    for (int32_t candidate : kOrder[style])
        if (mask & (1u << candidate))
            return candidate;
    return style;
}

// A result of 0 covers an empty name, a failed lookup and a family that reports no style. Callers
// read it as "unknown" and then restrict nothing.
uint32_t FamilyStyleMask(const std::string& family) {
    CIwFontFamily* found = nullptr;
    if (family.empty() || GetFontMgr()->FindFamily(family.c_str(), &found, nullptr) != kFontResultOk || !found)
        return 0;
    uint32_t mask = 0;
    for (int16_t i = 0; i < 4; ++i) {
        bool has = false;
        if (found->HasStyle(i, &has) == kFontResultOk && has)
            mask |= 1u << i;
    }
    ReleaseObj(found);  // the font manager hands the family back retained
    return mask;
}

// An empty field returns false before *out is touched, and callers then write no tag. That keeps a
// blank, which stands for an absent value, from being stored as zero.
bool ReadNumber(plat::WindowId w, uint32_t id, Fixed* out) {
    if (IsDlgItemEmpty(w, id))
        return false;
    return ParseDlgItemFixed(w, id, out);
}

bool ReadInteger(plat::WindowId w, uint32_t id, int32_t* out) {
    if (IsDlgItemEmpty(w, id))
        return false;
    return GetDlgItemLong(w, id, out);
}

void ShowNumber(plat::WindowId w, uint32_t id, Fixed value, int32_t decimals) {
    SetDlgItemFixed(w, id, value, decimals);
}

namespace {
// What each measure field showed, so that a field left as it was gives the
// shown value back exactly rather than its rounded text.
struct ShownMeasure {
    std::string text;
    Fixed value = 0;
};
std::map<std::pair<plat::WindowId, uint32_t>, ShownMeasure>& ShownMeasures() {
    static std::map<std::pair<plat::WindowId, uint32_t>, ShownMeasure> shown;
    return shown;
}
}  // namespace

void ShowMeasure(plat::WindowId w, uint32_t id, Fixed value, UnitHandler* units, int32_t axis) {
    SetDlgItemMeasure(w, id, value, units, axis);
    auto& shown = ShownMeasures();
    // Dropping the entries costs only exactness: ReadMeasure then parses the rounded text. The
    // clearing has to come before the new entry is added, or that entry would be lost with the
    // rest.
    if (shown.size() > 4096)
        shown.clear();
    // The text is read back from the control after it was set, so the later comparison uses
    // exactly what the control holds.
    shown[{w, id}] = ShownMeasure{plat::dlgItemText(w, id), value};
}

// The empty test comes first, so a field the user blanked does not bring back its remembered
// value. If the text still equals what ShowMeasure recorded for this window and control, the
// stored value is returned bit for bit; otherwise the text is parsed in the given units.
bool ReadMeasure(plat::WindowId w, uint32_t id, UnitHandler* units, Fixed* out, int32_t axis) {
    if (IsDlgItemEmpty(w, id))
        return false;
    auto& shown = ShownMeasures();
    if (auto it = shown.find({w, id}); it != shown.end() && it->second.text == plat::dlgItemText(w, id)) {
        *out = it->second.value;
        return true;
    }
    *out = GetDlgItemMeasure(w, id, units, axis);
    return true;
}

// When present is false, value is ignored and the box shows the indeterminate state, which
// ReadTriState reports as -1.
void ShowTriState(plat::WindowId w, uint32_t id, bool present, bool value) {
    plat::checkDlgButton(w, id, !present ? plat::BST_INDETERMINATE : value ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

// Both the checked and the indeterminate state go to unchecked, so a click always leaves a
// definite answer and the box does not return to indeterminate.
void CycleTriState(plat::WindowId w, uint32_t id) {
    const uint32_t now = plat::isDlgButtonChecked(w, id);
    plat::checkDlgButton(w, id, now == plat::BST_UNCHECKED ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

// Callers write the tag only for results of 0 or more, so -1 leaves a mixed or absent attribute
// alone.
int32_t ReadTriState(plat::WindowId w, uint32_t id) {
    const uint32_t now = plat::isDlgButtonChecked(w, id);
    if (now == plat::BST_INDETERMINATE)
        return -1;
    return now == plat::BST_CHECKED ? 1 : 0;
}

// An index at or past the item count is taken as "not found". The selection is then cleared, so
// the box does not go on showing an item that does not match the value.
void SelectByData(plat::WindowId w, uint32_t id, intptr_t data) {
    const intptr_t count = plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
    if (SelectDlgComboByData(w, id, data) >= count)
        SetDlgComboSel(w, id, -1);
}

// The selection is tested first, because item data has no meaning for a box without one; none is
// what the caller wants to see in that case.
intptr_t SelectedData(plat::WindowId w, uint32_t id, intptr_t none) {
    return GetDlgComboSel(w, id) < 0 ? none : GetDlgComboItemData(w, id);
}

}  // namespace pagefields

namespace blockpages {

namespace {

namespace pf = pagefields;

bool IsVertical(TextFormatter* c) {
    // Vertical text belongs to the CJK editions, whose composer this
    // program does not build: the roles stay those of horizontal text.
    (void)c;
    return false;
}

// The field shows the tag with the container's scale applied. StoreScaled takes the scale out
// again, so the two must stay a pair, or each fill and store would change the value.
void ShowScaled(plat::WindowId w, uint32_t id, TextFormatter* c, TagId tagId, UnitHandler* units) {
    pf::ShowMeasure(w, id, c->ApplyScaleToTags(tagId, nullptr), units);
}

// An empty field leaves the tag as it is, and a negative entry is stored as 0.
void StoreScaled(plat::WindowId w, uint32_t id, TextFormatter* c, TagId tagId, UnitHandler* units) {
    Fixed v = 0;
    if (pf::ReadMeasure(w, id, units, &v))
        c->RemoveScaleFromTags(tagId, std::max<Fixed>(v, 0), nullptr);
}

void FillRuleCombo(plat::WindowId w, uint32_t id, int32_t list, int32_t value) {
    FillComboWithIndexData(w, id, list);
    pf::SelectByData(w, id, value);
}

}  // namespace

TextFormatter* AsContainer(Object* element) {
    return element && element->IsKindOf(classid::kTextFormatter) ? static_cast<TextFormatter*>(element) : nullptr;
}

int32_t OrderButtonOf(TextFormatter* container) {
    return GetTagBool(container, tag::kColumnMajor) ? int32_t(textpanel::kColumnsFirst) : int32_t(textpanel::kRowsFirst);
}

// A null container disables the whole page and leaves its fields as they were. The order button
// comes from the caller and not from the tag, so a choice that is not stored yet can be shown;
// OrderButtonOf gives the stored one.
void FillColumns(plat::WindowId w, TextFormatter* c, UnitHandler* units, int32_t orderButton) {
    if (!w)
        return;
    EnableWindowTree(w, c != nullptr);
    if (!c)
        return;
    const bool vertical = IsVertical(c);
    const TagId columns = vertical ? tag::kRows : tag::kColumns, rows = vertical ? tag::kColumns : tag::kRows;
    const TagId height = vertical ? tag::kRowWidth : tag::kColumnHeight,
                width = vertical ? tag::kColumnHeight : tag::kRowWidth;
    const TagId cGutter = vertical ? tag::kRowGutter : tag::kColumnGutter,
                rGutter = vertical ? tag::kColumnGutter : tag::kRowGutter;
    // A missing or zero count is shown as 1, the least that StoreColumns accepts.
    SetDlgItemLong(w, textpanel::kColumns, std::max(GetTagInt(c, columns), 1));
    SetDlgItemLong(w, textpanel::kRows, std::max(GetTagInt(c, rows), 1));
    ShowScaled(w, textpanel::kColumnHeight, c, height, units);
    ShowScaled(w, textpanel::kColumnGutter, c, cGutter, units);
    ShowScaled(w, textpanel::kRowWidth, c, width, units);
    ShowScaled(w, textpanel::kRowGutter, c, rGutter, units);
    FillRuleCombo(w, textpanel::kColumnRule, textpanel::kColumnRuleList, GetTagInt(c, vertical ? tag::kRowRule : tag::kColumnRule));
    FillRuleCombo(w, textpanel::kRowRule, textpanel::kRowRuleList, GetTagInt(c, vertical ? tag::kColumnRule : tag::kRowRule));
    // A text inside a path takes its height and width from the path.
    const bool inPath = c->IsKindOf(classid::kTextInPath);
    plat::enable(plat::dlgItem(w, textpanel::kColumnHeight), !inPath);
    plat::enable(plat::dlgItem(w, textpanel::kRowWidth), !inPath);
    for (uint32_t b : {textpanel::kColumnsFirst, textpanel::kRowsFirst})
        plat::checkDlgButton(w, b, int32_t(b) == orderButton ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

// Empty fields and rule popups without a selection leave their tags unchanged, while the order tag
// is written every time. Counts are held to 1 to 100.
void StoreColumns(plat::WindowId w, TextFormatter* c, UnitHandler* units, int32_t orderButton) {
    if (!w || !c)
        return;
    const bool vertical = IsVertical(c);
    StoreScaled(w, textpanel::kColumnHeight, c, vertical ? tag::kRowWidth : tag::kColumnHeight, units);
    StoreScaled(w, textpanel::kRowWidth, c, vertical ? tag::kColumnHeight : tag::kRowWidth, units);
    StoreScaled(w, textpanel::kColumnGutter, c, vertical ? tag::kRowGutter : tag::kColumnGutter, units);
    if (GetDlgComboSel(w, textpanel::kColumnRule) >= 0)
        PutTagInt(c, vertical ? tag::kRowRule : tag::kColumnRule, int32_t(GetDlgComboItemData(w, textpanel::kColumnRule)));
    StoreScaled(w, textpanel::kRowGutter, c, vertical ? tag::kColumnGutter : tag::kRowGutter, units);
    int32_t n = 0;
    if (pf::ReadInteger(w, textpanel::kColumns, &n))
        PutTagInt(c, vertical ? tag::kRows : tag::kColumns, std::clamp(n, 1, 100));
    if (pf::ReadInteger(w, textpanel::kRows, &n))
        PutTagInt(c, vertical ? tag::kColumns : tag::kRows, std::clamp(n, 1, 100));
    if (GetDlgComboSel(w, textpanel::kRowRule) >= 0)
        PutTagInt(c, vertical ? tag::kColumnRule : tag::kRowRule, int32_t(GetDlgComboItemData(w, textpanel::kRowRule)));
    PutTagBool(c, tag::kColumnMajor, orderButton == int32_t(textpanel::kColumnsFirst));
}

void EnableLeadingMinimum(plat::WindowId w, bool on) {
    for (uint32_t id : {textpanel::kLeadingMinLabel, textpanel::kLeadingMin, textpanel::kLeadingMinUnit})
        plat::enable(plat::dlgItem(w, id), on);
}

void FillCopyfit(plat::WindowId w, TextFormatter* c) {
    if (!w)
        return;
    EnableWindowTree(w, c != nullptr);
    if (!c)
        return;
    CheckDlgItem(w, textpanel::kBalance, GetTagBool(c, tag::kBalance));
    const bool modify = GetTagBool(c, tag::kModifyLeading);
    CheckDlgItem(w, textpanel::kModifyLeading, modify);
    EnableLeadingMinimum(w, modify);
    pf::ShowNumber(w, textpanel::kLeadingMin, pf::FractionToPercent(GetTagFixed(c, tag::kLeadingMinimum)), 2);
    pf::ShowNumber(w, textpanel::kSizeMin, pf::FractionToPercent(GetTagFixed(c, tag::kCopyfitMin)), 2);
    pf::ShowNumber(w, textpanel::kSizeMax, pf::FractionToPercent(GetTagFixed(c, tag::kCopyfitMax)), 2);
    pf::ShowNumber(w, textpanel::kScaleFound, pf::FractionToPercent(GetTagFixed(c, tag::kCopyfitFound)), 2);
    FillComboWithIndexData(w, textpanel::kFirstLeadingMode, textpanel::kFirstLeadingList);
    // Percent is recognised by the popup item, not by the stored mode, so both 2 and 3 show the
    // value as a percentage.
    const int32_t item = pf::FirstLeadingItem(GetTagInt(c, tag::kFirstLeadingMode));
    pf::SelectByData(w, textpanel::kFirstLeadingMode, item);
    const Fixed value = GetTagFixed(c, tag::kFirstLeading);
    // A percentage of a 16.16 fraction has two meaningful decimals.
    if (item == 2)
        pf::ShowNumber(w, textpanel::kFirstLeading, pf::FractionToPercent(value), 2);
    else
        pf::ShowNumber(w, textpanel::kFirstLeading, value, 4);
}

void StoreCopyfit(plat::WindowId w, TextFormatter* c, bool inspector) {
    if (!w || !c)
        return;
    PutTagBool(c, tag::kBalance, IsDlgItemChecked(w, textpanel::kBalance));
    PutTagBool(c, tag::kModifyLeading, IsDlgItemChecked(w, textpanel::kModifyLeading));
    Fixed v = 0;
    if (pf::ReadNumber(w, textpanel::kLeadingMin, &v))
        PutTagFixed(c, tag::kLeadingMinimum, pf::PercentToFraction(v, 0, 100 * kFixedOne));
    // The size minimum's lower bound is the 16.16 value 655 (1 %).
    Fixed minimum = 655;
    // An entry below 1 percent is raised to it. The result is kept in minimum, because the maximum
    // read next may not fall below it.
    if (pf::ReadNumber(w, textpanel::kSizeMin, &v)) {
        minimum = std::max<Fixed>(pf::PercentToFraction(v, kFixedOne, 1000 * kFixedOne), 655);
        PutTagFixed(c, tag::kCopyfitMin, minimum);
    }
    // With a minimum of 80 percent (52429), a typed maximum of 50 (32768) is stored as 52429. If
    // the minimum field was empty, only the 1 percent bound applies.
    if (pf::ReadNumber(w, textpanel::kSizeMax, &v))
        PutTagFixed(c, tag::kCopyfitMax,
                    std::max(pf::PercentToFraction(v, kFixedOne, 1000 * kFixedOne), minimum));
    // Without a selection the mode becomes -1: no mode is stored, and a typed value is read as for
    // mode 1, a plain amount from 0 to 1000.
    const int32_t item = int32_t(pf::SelectedData(w, textpanel::kFirstLeadingMode, -1));
    // The panel's item 2 stands for mode 3; the text block page stores the
    // item as the mode.
    const int32_t mode = item < 0 ? -1 : inspector ? item : pf::FirstLeadingMode(item);
    // The text block page stores the mode first, so that the value typed
    // is the one kept; the panel's page stores the value, then the mode.
    if (inspector && mode >= 0)
        PutTagInt(c, tag::kFirstLeadingMode, mode);
    if (pf::ReadNumber(w, textpanel::kFirstLeading, &v))
        PutTagFixed(c, tag::kFirstLeading, pf::FirstLeadingFromField(v, mode < 0 ? 1 : mode, inspector));
    if (!inspector && mode >= 0)
        PutTagInt(c, tag::kFirstLeadingMode, mode);
}

}  // namespace blockpages

}  // namespace iw
