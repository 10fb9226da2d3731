// The character, paragraph and spacing pages of the text attributes panel:
// how each fills its controls from the shown attributes and writes them
// into the tag set the panel collects, their commands and dialogs.

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Command/TextEffects.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/FontSizeUnits.h"
#include "Win/Panels/TextAttrPanel.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/View/RunaroundDialog.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "Core/Render/CIwFont.h"
#include "fonts/KVXFont.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/HyphenationService.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/TagSets.h"
#include "text/content/TextTags.h"

namespace iw {

namespace textpages_detail {

namespace pf = pagefields;

// Gives 16.16 for whole units as well as for percentages: Pct(100) is 6553600, which reads as 100
// units or as 100 percent before PercentToFraction divides it.
constexpr Fixed Pct(int32_t v) { return Fixed(v) * kFixedOne; }
constexpr uint32_t kAlignButtons[] = {textpanel::kAlignLeft, textpanel::kAlignCentre, textpanel::kAlignRight, textpanel::kAlignJustify};

// The shared state of the panel code that the pages read and write.
struct PageState {
    // FillCharacter records here the leading mode it put into the popup, and CollectCharacter
    // compares the popup with it to tell a new choice from an untouched one. -1 stands for no
    // mode.
    int32_t leadingModeShown = -1;
    // Results of the hyphenation dialog, waiting for CollectParagraph. -1 means "do not write",
    // which differs from 0, a real answer for all three.
    int32_t hyphenLines = -1, noHyphenate = -1, skipCaps = -1;
    std::string language;
};
// One instance serves every panel aide, so the values outlive a page being closed and filled
// again.
PageState& ThePageState() {
    static PageState state;
    return state;
}

// The item data goes to the index the box returned, not to an assumed last position, since a
// sorting box may insert the text elsewhere. A negative index reports a failed insertion and gets
// no data.
void Combo(plat::WindowId w, uint32_t id, const std::string& text, intptr_t data) {
    const intptr_t at =
        plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    if (at >= 0)
        plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at), data);
}

intptr_t Count(plat::WindowId w, uint32_t id) {
    return plat::sendDlgItem(w, id, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
}

// Fills the box once; a box that already has items is left alone, so calling this on every fill
// adds no duplicates. The list's strings count from 1 and pair with the codes in order: with {0,
// 2, 3, 4}, string 2 gets code 2 and string 4 gets code 4. Adding a string to the list needs a
// code at the same place.
void FillCoded(plat::WindowId w, uint32_t id, int32_t list, std::initializer_list<intptr_t> codes) {
    if (Count(w, id) > 0)
        return;
    int32_t item = 1;
    for (intptr_t code : codes)
        Combo(w, id, LoadLanguageListString(list, item++), code);
}

// A number tag shown with decimals (x 100 for percentages), empty when
// absent.
void ShowTag(plat::WindowId w, uint32_t id, VDict* a, TagId t, int32_t decimals, bool percent) {
    if (!HasTag(a, t)) {
        plat::setDlgItemText(w, id, "");
        return;
    }
    const Fixed v = GetTagFixed(a, t);
    pf::ShowNumber(w, id, percent ? pf::FractionToPercent(v) : v, decimals);
}

// An absent tag blanks the field. ReadMeasure later returns false for it, so the blank survives
// collection without a value being written.
void ShowMeasureTag(plat::WindowId w, uint32_t id, VDict* a, TagId t, UnitHandler* units) {
    if (!HasTag(a, t)) {
        plat::setDlgItemText(w, id, "");
        return;
    }
    pf::ShowMeasure(w, id, GetTagFixed(a, t), units);
}

// For tags stored with 1.0 added: 65536 shows as 0 percent, whereas ShowTag with percent set would
// show 100.
void ShowSpacingTag(plat::WindowId w, uint32_t id, VDict* a, TagId t) {
    if (!HasTag(a, t)) {
        plat::setDlgItemText(w, id, "");
        return;
    }
    pf::ShowNumber(w, id, pf::SpacingToPercent(GetTagFixed(a, t)), 2);
}

// A spacing triple: minimum first, then the maximum from it, then the
// optimum between the two. An empty minimum (maximum) leaves the range's
// own bound for the fields after it.
void StoreTriple(plat::WindowId w, VDict* target, const uint32_t ids[3], const TagId tags[3], Fixed lowPct,
                 Fixed highPct, bool plusOne) {
    // Ids and tags come in the order minimum, optimum, maximum but are handled as 0, 2, 1, since
    // the optimum needs both final bounds. With 80 typed as minimum, 70 as maximum and 100 as
    // optimum, the maximum is raised to 80 and the optimum lowered to 80.
    Fixed v = 0;
    Fixed lowField = lowPct, highField = highPct;
    // The bounds are percentages and are applied before the 1.0 of plusOne is added. That is why
    // lowField and highField are taken from the clamped entry and not from the stored value.
    auto store = [&](TagId t, Fixed pct, Fixed lo, Fixed hi) {
        const Fixed fraction = pf::PercentToFraction(pct, lo, hi);
        PutTagFixed(target, t, plusOne ? fraction + kFixedOne : fraction);
        return fraction;
    };
    if (pf::ReadNumber(w, ids[0], &v)) {
        store(tags[0], v, lowPct, highPct);
        lowField = std::clamp(v, lowPct, highPct);
    }
    if (pf::ReadNumber(w, ids[2], &v)) {
        store(tags[2], v, lowField, highPct);
        highField = std::clamp(v, lowField, highPct);
    }
    if (pf::ReadNumber(w, ids[1], &v))
        store(tags[1], v, lowField, highField);
}

std::string FamilyOf(VDict* a) {
    auto* font = ObjectCast<KVXFont>(GetTagObject(a, tag::kFont));
    return font ? font->GetFamilyText() : std::string();
}

// The new object is retained before the old one is released. If both are the same object, the
// other order could drop its last reference and leave the slot pointing at freed memory. Null is
// accepted on either side, and a null value simply empties the slot.
void Retain(Object*& slot, Object* value) {
    if (value)
        value->Retain();
    if (Object* old = std::exchange(slot, value))
        old->Release();
}

// The aide's line-breaking values (5923, 5915, 5987) except unset ones.
void StoreLineBreakValues(VDict* target, const int32_t (&values)[3]) {
    const TagId tags[3] = {tag::kJapaneseJustify, tag::kKinsokuMode, tag::kJapaneseLineStart};
    for (int i = 0; i < 3; ++i)
        if (values[i] != -1)
            PutTagInt(target, tags[i], values[i]);
}

}  // namespace textpages_detail

// CollectParagraph writes the dialog's results on every collection, so they keep being applied
// until this resets them. The shown leading mode lives in the same state but belongs to the
// character page, and is left alone.
void ClearHyphenationDialogResults() {
    textpages_detail::PageState& s = textpages_detail::ThePageState();
    s.hyphenLines = s.noHyphenate = s.skipCaps = -1;
    s.language.clear();
}

namespace tgd = textpages_detail;
namespace pf = pagefields;

// ---- Character page

void TxtAtPnlAide::FillCharacter(plat::WindowId w) {
    VDict* a = shown_;
    // The panel's target serves as the unit handler that formats the measure fields; the
    // collecting methods obtain it the same way, so that fields are read in the units they were
    // shown in.
    auto* units = ObjectCast<UnitHandler>(GetTarget());
    // Family, style and size (the font panel's share of the page).
    if (tgd::Count(w, textpanel::kFamily) == 0) {
        // The families are listed only while the box is empty. The iterator comes back as an
        // object to be released, and a failed enumeration leaves the list empty, to be tried again
        // on the next fill.
        IDklIterator* it = nullptr;
        std::vector<std::string> names;
        if (GetFontMgr()->EnumFamilies(&it) == kFontResultOk && it) {
            Object* value = nullptr;
            for (int32_t r = it->First(&value); r == kFontResultOk && value; r = it->Next(&value))
                names.push_back(static_cast<CIwFontFamily*>(value)->NameText());
            it->Release();
        }
        // std::unique removes only neighbouring duplicates, so the names must be sorted first.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names)
            tgd::Combo(w, textpanel::kFamily, name, 0);
    }
    auto* font = ObjectCast<KVXFont>(GetTagObject(a, tag::kFont));
    shownFamily_ = font ? font->GetFamilyText() : std::string();
    // The mask keeps the two low bits, giving 0 to 3 to match the four styles of the popup and of
    // FamilyStyleMask. Without a font, -1 leaves the popup with no selection.
    shownStyle_ = font ? font->GetStyle() & 3 : -1;
    shownSize_ = font ? font->GetSize() : 0;
    plat::setDlgItemText(w, textpanel::kFamily, shownFamily_);
    SetDlgComboSel(w, textpanel::kStyle, shownStyle_);
    // With no font shown the family is empty, the mask is 0, and all four style commands become
    // available.
    UpdateStyleMenu(pf::FamilyStyleMask(shownFamily_));
    if (font && FontSizeUnit() == kUnitKyu)
        plat::setDlgItemText(w, textpanel::kSize, FormatFontSize(shownSize_));
    else if (font)
        pf::ShowNumber(w, textpanel::kSize, shownSize_, 2);
    else
        plat::setDlgItemText(w, textpanel::kSize, "");
    // Alignment.
    const int32_t button = HasTag(a, tag::kAlignment) ? pf::AlignmentButton(GetTagInt(a, tag::kAlignment)) : -1;
    alignButton_ = button;
    PaintButtons(w, tgd::kAlignButtons, std::size(tgd::kAlignButtons), uint32_t(button));
    // Leading.
    FillComboWithIndexData(w, textpanel::kLeadingMode, textpanel::kLeadingModeList);
    // An absent mode becomes -1, which clears the popup. Modes 0 and 1 show the leading as an
    // amount with four decimals, mode 2 as a percentage with two.
    const int32_t mode = HasTag(a, tag::kLeadingMode) ? GetTagInt(a, tag::kLeadingMode) : -1;
    SetDlgComboSel(w, textpanel::kLeadingMode, mode);
    tgd::ThePageState().leadingModeShown = mode;
    if (mode == 0 || mode == 1)
        tgd::ShowTag(w, textpanel::kLeading, a, tag::kLeading, 4, false);
    else if (mode == 2)
        tgd::ShowTag(w, textpanel::kLeading, a, tag::kLeading, 2, true);
    tgd::ShowMeasureTag(w, textpanel::kBaselineShift, a, tag::kBaselineShift, units);
    tgd::ShowTag(w, textpanel::kRangeKern, a, tag::kRangeKern, 2, true);
    // Double-byte editions: the group mode (1 vertical, 2 a horizontal
    // group inside vertical text).
    if (IsDoubleByteMode()) {
        tgd::FillCoded(w, textpanel::kGroupMode, textpanel::kGroupModeList, {1, 2});
        if (HasTag(a, tag::kCjkGroupMode))
            pf::SelectByData(w, textpanel::kGroupMode, GetTagInt(a, tag::kCjkGroupMode));
        else
            SetDlgComboSel(w, textpanel::kGroupMode, -1);
    }
    // The selection: a range or an insertion point.
    const bool range = !HasTag(a, tag::kDefaultsExtraSwitch) || GetTagInt(a, tag::kDefaultsExtraSwitch) > 0;
    plat::setDlgItemText(w, textpanel::kSelectionIcon, range ? "[ ]" : "|");
    // Effect.
    Object* effect = HasTag(a, tag::kTextEffect) ? GetTagObject(a, tag::kTextEffect) : MultiValuedMarker();
    // Retained before the exchange, so that refilling with the effect already held does not free
    // it.
    if (effect)
        effect->Retain();
    if (Object* old = std::exchange(effect_, effect))
        old->Release();
    ShowEffect(w);
}

void TxtAtPnlAide::ShowEffect(plat::WindowId w) {
    tgd::FillCoded(w, textpanel::kEffect, textpanel::kEffectList, {0, 2, 3, 4, 5, 6, 7, 8, 9});
    // Any inline_ other than the marker wins over effect_ and shows code 9. Otherwise the kind of
    // the effect picks the item, and a kind the popup lacks clears the selection.
    const int32_t code = inline_ != MultiValuedMarker() ? 9 : GetEffectKind(effect_);
    pf::SelectByData(w, textpanel::kEffect, code);
}

// Gathers only what the page knows for certain. Blank fields, popups without a selection and
// marker objects put no tag into target, so mixed attributes of the selection are not overwritten
// with a single value.
void TxtAtPnlAide::CollectCharacter(plat::WindowId w, VDict* target) {
    VDict* a = shown_;
    // Alignment: a kept value other than the four is written back as it
    // was.
    if (alignButton_ >= 0)
        PutTagInt(target, tag::kAlignment,
                  pf::AlignmentValue(alignButton_, a ? GetTagInt(a, tag::kAlignment) : alignButton_));
    // Leading.
    const int32_t mode = GetDlgComboSel(w, textpanel::kLeadingMode);
    const int32_t shownMode = tgd::ThePageState().leadingModeShown;
    if (mode != shownMode && mode >= 0) {
        // A new mode is written alone: the field still holds the old
        // mode's value.
        PutTagInt(target, tag::kLeadingMode, mode);
    } else if (mode >= 0) {
        // An empty leading field keeps the mode out as well, so mode and value reach target
        // together. With mode 2 and 120 typed, the leading stored is 78643.
        Fixed v = 0;
        if (pf::ReadNumber(w, textpanel::kLeading, &v)) {
            PutTagInt(target, tag::kLeadingMode, mode);
            PutTagFixed(target, tag::kLeading, pf::LeadingFromField(v, mode));
        }
    }
    Fixed v = 0;
    if (pf::ReadMeasure(w, textpanel::kBaselineShift, ObjectCast<UnitHandler>(GetTarget()), &v))
        PutTagFixed(target, tag::kBaselineShift, std::clamp(v, tgd::Pct(-1000), tgd::Pct(1000)));
    if (pf::ReadNumber(w, textpanel::kRangeKern, &v))
        PutTagFixed(target, tag::kRangeKern, pf::PercentToFraction(v, tgd::Pct(-200), tgd::Pct(1000)));
    // A null effect_ is written on purpose: it is how removing an effect reaches the text.
    if (effect_ != MultiValuedMarker())
        PutTagObject(target, tag::kTextEffect, effect_);
    if (inline_ != MultiValuedMarker())
        PutTagObject(target, tag::kInlineGraphic, inline_);
    // These two have no field on the page. RunRatiosDialog puts them into the shown attributes,
    // and this copy is what carries them into target.
    for (TagId t : {tag::kRaggedWidth, tag::kFlushZone})
        if (a && HasTag(a, t))
            PutTagFixed(target, t, GetTagFixed(a, t));
    if (IsDoubleByteMode()) {
        const intptr_t group = pf::SelectedData(w, textpanel::kGroupMode, -1);
        if (group >= 0) {
            PutTagInt(target, tag::kCjkGroupMode, int32_t(group));
            if (group == 1)
                PutTagBool(target, tag::kCjkGroupChosen, true);
        }
    }
}

// Code 0 is the command to edit the present effect, not an effect itself. Codes 9 and -1, and the
// kind already set, do nothing; 9 is only there to show an inline object. The other codes create a
// new effect that replaces effect_.
void TxtAtPnlAide::ChooseEffect(plat::WindowId w, int32_t code) {
    TxtAtPnl* panel = Panel();
    if (!panel || code == GetEffectKind(effect_) || code == 9 || code == -1)
        return;
    // Holds the panel for the length of the dialogs and ApplyChanges, so that it cannot go away
    // while it is still in use here.
    OPtr<TxtAtPnl> hold(panel);
    if (code == 0) {
        if (inline_ != MultiValuedMarker() && inline_) {
            // The inset dialog edits the object's distances.
            bool on = true;
            // The order is left, vertical, right, ascent, and the writing back below relies on the
            // same indexes. When the dialog turns the runaround off, the first three are stored as
            // 0 while the ascent keeps its value.
            Fixed insets[4] = {GetTagFixed(inline_, tag::kGraphicLeftRunaround),
                               GetTagFixed(inline_, tag::kGraphicVerticalRunaround),
                               GetTagFixed(inline_, tag::kGraphicRightRunaround),
                               GetTagFixed(inline_, tag::kGraphicAscent)};
            if (RunRunaroundDialog(&on, insets, ObjectCast<UnitHandler>(GetTarget()))) {
                // The distances go into a clone, so that other holders of the original object,
                // such as the shown attributes, do not change before the panel applies the result.
                OPtr<Object> clone(inline_->Clone());
                PutTagFixed(clone.get(), tag::kGraphicLeftRunaround, on ? insets[0] : 0);
                PutTagFixed(clone.get(), tag::kGraphicVerticalRunaround, on ? insets[1] : 0);
                PutTagFixed(clone.get(), tag::kGraphicRightRunaround, on ? insets[2] : 0);
                PutTagFixed(clone.get(), tag::kGraphicAscent, insets[3]);
                // The member needs a reference of its own, because the local pointer gives up its
                // reference at the end of the block.
                clone->Retain();
                if (Object* old = std::exchange(inline_, clone.get()))
                    old->Release();
                panel->ApplyChanges();
            }
        } else if (effect_ && effect_ != MultiValuedMarker()) {
            OPtr<Object> edited;
            // Only a result of 1 accepts the edit. Anything else leaves effect_ as it was and
            // applies nothing.
            if (EditTextEffect(GetEffectKind(effect_), effect_, ObjectCast<UnitHandler>(GetTarget()), &edited, this) == 1) {
                edited->Retain();
                if (Object* old = std::exchange(effect_, edited.get()))
                    old->Release();
                panel->ApplyChanges();
            }
        }
        // The popup shows again what the shown attributes hold.
        w = PageWindow() ? PageWindow() : w;
        ShowEffect(w);
        return;
    }
    OPtr<Object> made;
    if (const char* name = GetEffectName(code)) {
        DocMan* doc = DocManFromManager(panel);
        try {
            made = OPtr<Object>(doc ? static_cast<Object*>(NewTextEffect(doc, MNameIntern(name), 0)) : nullptr);
        } catch (const ExceptionRec& e) {
            PostError(e.code(), 0, nullptr);
        }
    }
    // When both are null there is nothing to change, and no needless apply is sent to the text.
    if (made.get() != effect_) {
        if (made)
            made->Retain();
        if (Object* old = std::exchange(effect_, made.get()))
            old->Release();
        panel->ApplyChanges();
    }
}

// Returns 1 for a notification that was dealt with and 0 for the rest. Controls are changed before
// ApplyChanges is called, since the collecting methods read the new values from the controls and
// from members such as alignButton_.
intptr_t TxtAtPnlAide::CharacterCommand(plat::WindowId w, uint32_t id, uint32_t note) {
    TxtAtPnl* panel = Panel();
    if (!panel)
        return 0;
    OPtr<TxtAtPnl> hold(panel);
    if (std::find(std::begin(tgd::kAlignButtons), std::end(tgd::kAlignButtons), id) != std::end(tgd::kAlignButtons)) {
        if (note != plat::BN_CLICKED)
            return 0;
        // The member is set before ApplyChanges because CollectCharacter takes the alignment from
        // it and not from the painted buttons.
        alignButton_ = int32_t(id);
        PaintButtons(w, tgd::kAlignButtons, std::size(tgd::kAlignButtons), id);
        panel->ApplyChanges();
        return 1;
    }
    switch (id) {
        case textpanel::kEffect:
            if (note == plat::CBN_SELCHANGE)
                ChooseEffect(w, int32_t(pf::SelectedData(w, textpanel::kEffect, -1)));
            return note == plat::CBN_SELCHANGE;
        case textpanel::kLeadingMode:
        case textpanel::kGroupMode:
            if (note == plat::CBN_SELCHANGE) {
                panel->ApplyChanges();
                return 1;
            }
            return 0;
        case textpanel::kRatios:
            // The dialog has already written its values into the shown attributes when it returns
            // true; ApplyChanges then has CollectCharacter carry them on.
            if (note == plat::BN_CLICKED && RunRatiosDialog())
                panel->ApplyChanges();
            return note == plat::BN_CLICKED;
        case textpanel::kStylePopup:
            if (note == plat::CBN_SELCHANGE) {
                ApplyStyleByIndex(panel, int32_t(pf::SelectedData(w, textpanel::kStylePopup, -1)));
                return 1;
            }
            return 0;
        case textpanel::kStyle:
            // Opening the list notes the style selected at that moment. By the time of the
            // selection change the box already holds the new choice, and the old one could no
            // longer be read from it.
            if (note == plat::CBN_DROPDOWN)
                shownStyle_ = GetDlgComboSel(w, textpanel::kStyle);
            if (note == plat::CBN_SELCHANGE) {
                // A style the family lacks puts the previous one back.
                const uint32_t mask = pf::FamilyStyleMask(GetDlgItemText260(w, textpanel::kFamily));
                const int32_t chosen = GetDlgComboSel(w, textpanel::kStyle);
                // A mask of 0 says nothing about the family, so the choice is then accepted. With
                // mask 3, choosing style 2 is undone, since bit 2 is missing.
                if (mask && chosen >= 0 && !(mask & (1u << chosen)))
                    SetDlgComboSel(w, textpanel::kStyle, shownStyle_);
                panel->ApplyFontChoice();
                return 1;
            }
            return 0;
        case textpanel::kFamily:
            if (note == plat::CBN_SELCHANGE) {
                // The new family's styles: the chosen style falls back.
                std::string family;
                // At a selection change the edit part of a combo box still holds the old text. The
                // chosen item's text is therefore fetched from the list and put into the field
                // before the font is applied.
                GetDlgComboText(w, textpanel::kFamily, &family, 260);
                const uint32_t mask = pf::FamilyStyleMask(family);
                UpdateStyleMenu(mask);
                const int32_t chosen = GetDlgComboSel(w, textpanel::kStyle);
                // Style 2 in a family with mask 3 falls back to 0, the next entry of its row in
                // FallbackStyle. An unknown mask, or no chosen style, leaves the popup alone.
                if (mask && chosen >= 0)
                    SetDlgComboSel(w, textpanel::kStyle, pf::FallbackStyle(chosen, mask));
                plat::setDlgItemText(w, textpanel::kFamily, family);
                panel->ApplyFontChoice();
                return 1;
            }
            return 0;
        case textpanel::kSize:
            if (note == plat::CBN_SELCHANGE) {
                std::string size;
                // As with the family, the chosen size is copied into the edit part first, so that
                // the font choice does not pick up the previous size.
                GetDlgComboText(w, textpanel::kSize, &size, 260);
                plat::setDlgItemText(w, textpanel::kSize, size);
                panel->ApplyFontChoice();
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// ---- Paragraph page

void TxtAtPnlAide::FillParagraph(plat::WindowId w) {
    VDict* a = shown_;
    auto* units = ObjectCast<UnitHandler>(GetTarget());
    // Hyphenation needs a current language among those found.
    const bool canHyphenate = HyphenationLanguageCount() > 0 && CurrentHyphenationLanguage() >= 0;
    pf::ShowTriState(w, textpanel::kHyphenate, HasTag(a, tag::kHyphenate), GetTagBool(a, tag::kHyphenate));
    plat::enable(plat::dlgItem(w, textpanel::kHyphenate), canHyphenate);
    plat::enable(plat::dlgItem(w, textpanel::kHyphenDialog), canHyphenate);
    tgd::ShowMeasureTag(w, textpanel::kSpaceAbove, a, tag::kSpaceBefore, units);
    tgd::ShowMeasureTag(w, textpanel::kSpaceBelow, a, tag::kSpaceAfter, units);
    tgd::ShowMeasureTag(w, textpanel::kFirstIndent, a, tag::kFirstIndent, units);
    tgd::ShowMeasureTag(w, textpanel::kLeftIndent, a, tag::kLeftIndent, units);
    tgd::ShowMeasureTag(w, textpanel::kRightIndent, a, tag::kRightIndent, units);
    // The tag holds an object, not a flag. Absent shows the indeterminate state, present with null
    // shows off, and present with an object shows on.
    pf::ShowTriState(w, textpanel::kHanging, HasTag(a, tag::kHangingPunctuation),
                     GetTagObject(a, tag::kHangingPunctuation) != nullptr);
    // The double-byte editions edit the shown object's characters; the
    // aide keeps that object for the collection.
    if (IsDoubleByteMode()) {
        Object* hang = GetTagObject(a, tag::kHangingPunctuation);
        // The aide takes its own reference, since CollectParagraph writes hanging_ later. An
        // absent object empties the slot and also disables the dialog button.
        tgd::Retain(hanging_, hang);
        plat::WindowId button = plat::dlgItem(w, textpanel::kHangingDialogButton);
        plat::show(button, plat::SW_SHOW);
        plat::enable(button, hang != nullptr);
    }
    if (IsDoubleByteMode())
        plat::checkDlgButton(w, textpanel::kVerticalRunToggle,
                             GetTagBool(a, tag::kVerticalRun) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    tgd::FillCoded(w, textpanel::kRule, textpanel::kRuleList, {0, 2, 3, 4});
    if (!HasTag(a, tag::kRuleFlags)) {
        SetDlgComboSel(w, textpanel::kRule, -1);
    } else {
        const int32_t flags = GetTagInt(a, tag::kRuleFlags);
        // Bit 0 says whether there is a rule at all and bit 2 separates the two kinds: flags 0
        // select item 2, flags 5 item 3 and flags 1 item 4. Bits 1 and 3 play no part here.
        // CollectParagraph makes the reverse translation, so both must change together.
        pf::SelectByData(w, textpanel::kRule, !(flags & 1) ? 2 : (flags & 4) ? 3 : 4);
    }
}

void TxtAtPnlAide::CollectParagraph(plat::WindowId w, VDict* target) {
    auto* units = ObjectCast<UnitHandler>(GetTarget());
    // An indeterminate box gives -1 and writes nothing, which leaves mixed paragraphs as they are.
    if (const int32_t h = pf::ReadTriState(w, textpanel::kHyphenate); h >= 0)
        PutTagBool(target, tag::kHyphenate, h == 1);
    Fixed v = 0;
    if (pf::ReadMeasure(w, textpanel::kSpaceAbove, units, &v))
        PutTagFixed(target, tag::kSpaceBefore, std::clamp(v, tgd::Pct(-1000), tgd::Pct(1000)));
    if (pf::ReadMeasure(w, textpanel::kSpaceBelow, units, &v))
        PutTagFixed(target, tag::kSpaceAfter, v);
    if (pf::ReadMeasure(w, textpanel::kFirstIndent, units, &v))
        PutTagFixed(target, tag::kFirstIndent, v);
    if (pf::ReadMeasure(w, textpanel::kLeftIndent, units, &v))
        PutTagFixed(target, tag::kLeftIndent, v);
    if (pf::ReadMeasure(w, textpanel::kRightIndent, units, &v))
        PutTagFixed(target, tag::kRightIndent, v);
    // Turning it off writes the tag with a null object; leaving the tag out would mean
    // "unchanged". Turning it on uses the object kept in hanging_ in double-byte mode, and the one
    // the panel supplies otherwise.
    if (const int32_t hang = pf::ReadTriState(w, textpanel::kHanging); hang >= 0) {
        if (hang == 0)
            PutTagObject(target, tag::kHangingPunctuation, nullptr);
        else if (IsDoubleByteMode())
            PutTagObject(target, tag::kHangingPunctuation, hanging_);
        else if (TxtAtPnl* panel = Panel()) {
            OPtr<Object> shared(panel->GetHangingPunctuation());
            PutTagObject(target, tag::kHangingPunctuation, shared.get());
        }
    }
    const intptr_t item = pf::SelectedData(w, textpanel::kRule, -1);
    if (item >= 0) {
        // The mask 5 covers bits 0 and 2. Starting from 0, item 3 gives 5; ruleOption_ 1 adds bit
        // 1 for 7, and a chosen width adds bit 3 for 15. Item 4 sets bit 0 and clears bit 2, and
        // item 2 clears both.
        int32_t flags = GetTagInt(target, tag::kRuleFlags);
        if (item == 2)
            flags &= ~5;
        else if (item == 3)
            flags |= 5;
        else if (item == 4)
            flags = (flags | 1) & ~4;
        if (ruleOption_ == 0)
            flags &= ~2;
        else if (ruleOption_ == 1)
            flags |= 2;
        // A ruleWidth_ of 0 means that no length is set, so neither the length tag nor bit 3 is
        // written.
        if (item != 0 && ruleWidth_ != 0) {
            PutTagFixed(target, tag::kRuleLength, ruleWidth_);
            flags |= 8;
        }
        PutTagInt(target, tag::kRuleFlags, flags);
    }
    if (IsDoubleByteMode() && shown_ && HasTag(shown_, tag::kVerticalRun))
        PutTagBool(target, tag::kVerticalRun, GetTagBool(shown_, tag::kVerticalRun));
    // The hyphenation dialog's results, written with every collection.
    const tgd::PageState& s = tgd::ThePageState();
    // Values of -1 were left blank or indeterminate in the dialog and are passed over, so that 0
    // can be stored as a real answer.
    if (s.hyphenLines >= 0)
        PutTagInt(target, tag::kHyphenLines, s.hyphenLines);
    if (s.noHyphenate >= 0)
        PutTagBool(target, tag::kNoHyphenate, s.noHyphenate == 1);
    if (s.skipCaps >= 0)
        PutTagBool(target, tag::kNoHyphenateCaps, s.skipCaps == 1);
    // The language is not a tag of the text: it is selected in the hyphenation service, and an
    // empty name leaves the present language in place.
    if (!s.language.empty())
        SelectHyphenationLanguage(s.language);
}

intptr_t TxtAtPnlAide::ParagraphCommand(plat::WindowId w, uint32_t id, uint32_t note) {
    TxtAtPnl* panel = Panel();
    if (!panel)
        return 0;
    OPtr<TxtAtPnl> hold(panel);
    switch (id) {
        case textpanel::kHyphenate:
            if (note != plat::BN_CLICKED)
                return 0;
            pf::CycleTriState(w, id);
            panel->ApplyChanges();
            return 1;
        case textpanel::kHanging:
            if (note != plat::BN_CLICKED)
                return 0;
            pf::CycleTriState(w, id);
            // Switching on where the shown attributes hold no object creates one. It goes into
            // shown_ as well as hanging_, because in double-byte mode CollectParagraph writes
            // hanging_ and would otherwise have nothing to write.
            if (pf::ReadTriState(w, id) == 1 && shown_ && !GetTagObject(shown_, tag::kHangingPunctuation)) {
                OPtr<VDict> made(NewHangingPunctuation());
                PutTagObject(shown_, tag::kHangingPunctuation, made.get());
                tgd::Retain(hanging_, made.get());
            }
            panel->ApplyChanges();
            return 1;
        case textpanel::kHangingDialogButton:
            if (note != plat::BN_CLICKED)
                return 0;
            if (IsDoubleByteMode() && RunHangingDialog()) {
                // The dialog puts a new object into shown_ instead of changing the old one, so
                // hanging_ has to be refreshed before ApplyChanges, or the collection would write
                // the characters from before the edit.
                tgd::Retain(hanging_, GetTagObject(shown_, tag::kHangingPunctuation));
                panel->ApplyChanges();
            }
            return 1;
        case textpanel::kHyphenDialog:
            if (note == plat::BN_CLICKED && RunHyphenationDialog())
                panel->ApplyChanges();
            return 1;
        case textpanel::kVerticalRunToggle: {
            if (note != plat::BN_CLICKED || !IsDoubleByteMode() || !shown_)
                return 0;
            // Off (or not set yet) becomes on, anything else off.
            const bool on = !GetTagBool(shown_, tag::kVerticalRun);
            // The toggle is kept in shown_, and CollectParagraph copies it from there and not from
            // the button. It must therefore be stored before ApplyChanges.
            PutTagBool(shown_, tag::kVerticalRun, on);
            plat::checkDlgButton(w, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
            plat::invalidate(plat::dlgItem(w, id), static_cast<const plat::Rect*>(nullptr), true);
            panel->ApplyChanges();
            return 1;
        }
        case textpanel::kRule: {
            if (note != plat::CBN_SELCHANGE)
                return 0;
            const intptr_t item = pf::SelectedData(w, textpanel::kRule, -1);
            // Item 0 opens the rule dialog and is not a state of its own. The popup is first set
            // back to the item that matches the stored flags, both for a cancelled dialog and for
            // CollectParagraph, which reads the popup. State 2 means no rule, so the dialog has
            // nothing to set and is not run.
            if (item == 0) {
                const int32_t flags = GetTagInt(shown_, tag::kRuleFlags);
                const int32_t state = !(flags & 1) ? 2 : (flags & 4) ? 3 : 4;
                pf::SelectByData(w, textpanel::kRule, state);
                if (state != 2 && RunRuleDialog())
                    panel->ApplyChanges();
            } else if (item > 0) {
                panel->ApplyChanges();
            }
            return 1;
        }
        default:
            return 0;
    }
}

// Leaves its answers in the shared page state, not in the shown attributes, and returns true only
// after OK. CollectParagraph writes them once the caller has called ApplyChanges.
bool TxtAtPnlAide::RunHyphenationDialog() {
    VDict* a = shown_;
    bool ok = false;
    auto proc = [&](plat::Event& e) -> intptr_t {
        plat::WindowId d = e.window;
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                if (HasTag(a, tag::kHyphenLines))
                    SetDlgItemLong(d, textpanel::kHyphenLines, GetTagInt(a, tag::kHyphenLines));
                pf::ShowTriState(d, textpanel::kNoHyphenate, HasTag(a, tag::kNoHyphenate), GetTagBool(a, tag::kNoHyphenate));
                pf::ShowTriState(d, textpanel::kSkipCaps, HasTag(a, tag::kNoHyphenateCaps), GetTagBool(a, tag::kNoHyphenateCaps));
                MString* stored = GetPrefValue("HypLangName");
                const std::string current = stored ? stored->GetString() : std::string();
                for (int32_t i = 0; i < HyphenationLanguageCount(); ++i) {
                    std::string name;
                    // A language without a name is left out of the list. The item data holds the
                    // language's own index.
                    if (!GetHyphenationLanguageName(i, name))
                        continue;
                    tgd::Combo(d, textpanel::kHyphenLanguage, name, i);
                    if (name == current)
                        SetDlgComboSel(d, textpanel::kHyphenLanguage, i);
                }
                return 1;
            }
            case plat::Ev::Command:
                if ((e.code == textpanel::kNoHyphenate || e.code == textpanel::kSkipCaps) && plat::hiWord(e.wparam) == plat::BN_CLICKED) {
                    pf::CycleTriState(d, e.code);
                    return 1;
                }
                // 1 and 2 are the standard command ids of OK and Cancel. Cancel leaves the page
                // state as it was, since nothing is stored before OK.
                if (e.code == 1) {
                    tgd::PageState& s = tgd::ThePageState();
                    // The whole state is reset so that fields left blank fall back to "do not
                    // write". The shown leading mode is carried across, because CollectCharacter
                    // would otherwise see -1 and take the untouched popup for a new choice.
                    const int32_t shownMode = s.leadingModeShown;
                    s = tgd::PageState{};
                    s.leadingModeShown = shownMode;
                    int32_t n = 0;
                    // 150 is stored as 100. A blank field leaves hyphenLines at -1 from the reset.
                    if (pf::ReadInteger(d, textpanel::kHyphenLines, &n))
                        s.hyphenLines = std::clamp(n, 0, 100);
                    if (GetDlgComboSel(d, textpanel::kHyphenLanguage) >= 0)
                        GetDlgComboText(d, textpanel::kHyphenLanguage, &s.language, 260);
                    s.noHyphenate = pf::ReadTriState(d, textpanel::kNoHyphenate);
                    s.skipCaps = pf::ReadTriState(d, textpanel::kSkipCaps);
                    ok = true;
                    ActivateFrameWindow();
                    plat::endDialog(d, 1);
                    return 1;
                }
                if (e.code == 2) {
                    plat::endDialog(d, 2);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    };
    RunResourceDialog(textpanel::kHyphenationDialog, FrameOfProgram(), 0, proc);
    return ok;
}

// Its results go into ruleWidth_ and ruleOption_, which CollectParagraph turns into the length tag
// and the flag bits. The rule item itself stays with the page's popup.
bool TxtAtPnlAide::RunRuleDialog() {
    VDict* a = shown_;
    bool ok = false;
    auto proc = [&](plat::Event& e) -> intptr_t {
        plat::WindowId d = e.window;
        switch (e.kind) {
            case plat::Ev::InitDialog:
                CenterWindowOnFrame(d);
                FillComboWithIndexData(d, textpanel::kRuleOption, textpanel::kRuleOptionList);
                if (HasTag(a, tag::kRuleFlags))
                    SetDlgComboSel(d, textpanel::kRuleOption, (GetTagInt(a, tag::kRuleFlags) & 2) ? 1 : 0);
                else
                    SetDlgComboSel(d, textpanel::kRuleOption, -1);
                if (HasTag(a, tag::kRuleLength)) {
                    // Limits the stored length to 1 to 100 percent (655 to 65536), the same range
                    // that OK accepts.
                    ruleWidth_ = std::clamp<Fixed>(GetTagFixed(a, tag::kRuleLength), 655, kFixedOne);
                    pf::ShowNumber(d, textpanel::kRuleWidth, pf::FractionToPercent(ruleWidth_), 2);
                } else {
                    ruleWidth_ = 0;
                }
                plat::setFocus(plat::dlgItem(d, textpanel::kRuleWidth));
                // Returning 0 from the initialisation tells the dialog manager that the focus has
                // already been set; with 1 it would move the focus to its own first control.
                return 0;
            case plat::Ev::Command:
                if (e.code == 1) {
                    Fixed v = 0;
                    if (pf::ReadNumber(d, textpanel::kRuleWidth, &v))
                        ruleWidth_ = pf::PercentToFraction(v, kFixedOne, tgd::Pct(100));
                    // No selection gives -1, which matches neither test in CollectParagraph, so
                    // bit 1 of the flags is left as it is.
                    ruleOption_ = GetDlgComboSel(d, textpanel::kRuleOption);
                    ok = true;
                    plat::endDialog(d, 1);
                    return 1;
                }
                if (e.code == 2) {
                    plat::endDialog(d, 2);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    };
    RunResourceDialog(textpanel::kRuleDialog, FrameOfProgram(), 0, proc);
    return ok;
}

// Unlike the hyphenation dialog, this one writes straight into the shown attributes, and does so
// only on OK. Without shown attributes there is nowhere to write, and it returns false without
// opening.
bool TxtAtPnlAide::RunRatiosDialog() {
    VDict* a = shown_;
    if (!a)
        return false;
    bool ok = false;
    auto proc = [&](plat::Event& e) -> intptr_t {
        plat::WindowId d = e.window;
        switch (e.kind) {
            case plat::Ev::InitDialog:
                tgd::ShowTag(d, 101, a, tag::kRaggedWidth, 2, true);
                tgd::ShowTag(d, 420, a, tag::kFlushZone, 2, true);
                plat::setFocus(plat::dlgItem(d, 101));
                SelectDlgItemText(d, 101, 0, -1);
                return 0;
            case plat::Ev::Command:
                if (e.code == 1) {
                    Fixed v = 0;
                    // Blank fields keep the stored ratio. Entries are held to 0 to 100 percent, so
                    // 25 is stored as 16384.
                    if (pf::ReadNumber(d, 101, &v))
                        PutTagFixed(a, tag::kRaggedWidth, pf::PercentToFraction(v, 0, tgd::Pct(100)));
                    if (pf::ReadNumber(d, 420, &v))
                        PutTagFixed(a, tag::kFlushZone, pf::PercentToFraction(v, 0, tgd::Pct(100)));
                    ok = true;
                    ActivateFrameWindow();
                    plat::endDialog(d, 1);
                    return 1;
                }
                if (e.code == 2) {
                    plat::endDialog(d, 2);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    };
    RunResourceDialog(textpanel::kRatiosDialog, FrameOfProgram(), 0, proc);
    return ok;
}

// ---- Spacing page

void TxtAtPnlAide::FillSpacing(plat::WindowId w) {
    VDict* a = shown_;
    // Scale and word spacing are stored as plain fractions, where 65536 shows as 100. The letter
    // and character spacings further down carry an extra 1.0 and need ShowSpacingTag.
    tgd::ShowTag(w, textpanel::kScale, a, tag::kHorizontalScale, 2, true);
    if (HasTag(a, tag::kKeepLines))
        SetDlgItemLong(w, textpanel::kKeepLines, GetTagInt(a, tag::kKeepLines));
    else
        plat::setDlgItemText(w, textpanel::kKeepLines, "");
    pf::ShowTriState(w, textpanel::kKeepTogether, HasTag(a, tag::kNoBreak), GetTagBool(a, tag::kNoBreak));
    tgd::ShowTag(w, textpanel::kWordMin, a, tag::kWordSpaceMin, 2, true);
    tgd::ShowTag(w, textpanel::kWordOpt, a, tag::kWordSpaceOpt, 2, true);
    tgd::ShowTag(w, textpanel::kWordMax, a, tag::kWordSpaceMax, 2, true);
    tgd::ShowSpacingTag(w, textpanel::kLetterMin, a, tag::kLetterSpaceMin);
    tgd::ShowSpacingTag(w, textpanel::kLetterOpt, a, tag::kLetterSpaceOpt);
    tgd::ShowSpacingTag(w, textpanel::kLetterMax, a, tag::kLetterSpaceMax);
    if (IsDoubleByteMode()) {
        tgd::ShowTag(w, textpanel::kVerticalScale, a, tag::kCjkVerticalScale, 2, true);
        tgd::ShowSpacingTag(w, textpanel::kCharSpaceMin, a, tag::kCjkSpaceMin);
        tgd::ShowSpacingTag(w, textpanel::kCharSpaceOpt, a, tag::kCjkSpaceOpt);
        tgd::ShowSpacingTag(w, textpanel::kCharSpaceMax, a, tag::kCjkSpaceMax);
    }
    if (IsJapaneseEdition()) {
        // Absent values become -1, which StoreLineBreakValues passes over. Collecting the page
        // without using the dialog thus adds no line-breaking tags that were not there.
        ReadLineBreakValues(-1);
        plat::show(plat::dlgItem(w, textpanel::kLineBreakButton), plat::SW_SHOW);
    }
}

void TxtAtPnlAide::CollectSpacing(plat::WindowId w, VDict* target) {
    Fixed v = 0;
    // Held to 10 to 1000 percent, which stores 6554 to 655360; a scale of zero cannot get into the
    // text this way.
    if (pf::ReadNumber(w, textpanel::kScale, &v))
        PutTagFixed(target, tag::kHorizontalScale, std::max<Fixed>(pf::PercentToFraction(v, tgd::Pct(10), tgd::Pct(1000)), 6553));
    int32_t n = 0;
    if (pf::ReadInteger(w, textpanel::kKeepLines, &n))
        PutTagInt(target, tag::kKeepLines, std::clamp(n, 0, 100));
    if (const int32_t keep = pf::ReadTriState(w, textpanel::kKeepTogether); keep >= 0)
        PutTagBool(target, tag::kNoBreak, keep == 1);
    const uint32_t words[3] = {textpanel::kWordMin, textpanel::kWordOpt, textpanel::kWordMax};
    const TagId wordTags[3] = {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax};
    // Word spacing is stored as the plain fraction: 100 percent gives 65536.
    tgd::StoreTriple(w, target, words, wordTags, 0, tgd::Pct(1000), false);
    const uint32_t letters[3] = {textpanel::kLetterMin, textpanel::kLetterOpt, textpanel::kLetterMax};
    const TagId letterTags[3] = {tag::kLetterSpaceMin, tag::kLetterSpaceOpt, tag::kLetterSpaceMax};
    // Letter spacing may be negative and is stored with 1.0 added, so the range from -100 to 1000
    // percent becomes 0 to 720896, and 0 percent becomes 65536.
    tgd::StoreTriple(w, target, letters, letterTags, tgd::Pct(-100), tgd::Pct(1000), true);
    if (IsDoubleByteMode()) {
        if (pf::ReadNumber(w, textpanel::kVerticalScale, &v))
            PutTagFixed(target, tag::kCjkVerticalScale,
                        std::max<Fixed>(pf::PercentToFraction(v, tgd::Pct(10), tgd::Pct(1000)), 6553));
        const uint32_t chars[3] = {textpanel::kCharSpaceMin, textpanel::kCharSpaceOpt, textpanel::kCharSpaceMax};
        const TagId charTags[3] = {tag::kCjkSpaceMin, tag::kCjkSpaceOpt, tag::kCjkSpaceMax};
        // Stored with 1.0 added like letter spacing, but from 0 percent upwards, so the stored
        // value does not fall below 65536.
        tgd::StoreTriple(w, target, chars, charTags, 0, tgd::Pct(1000), true);
    }
    // The line-breaking dialog's choices go with the page they were made on.
    if (IsJapaneseEdition())
        tgd::StoreLineBreakValues(target, lineBreak_);
}

// ---- Japanese typography page (Japanese edition)

void TxtAtPnlAide::ReadLineBreakValues(int32_t absent) {
    VDict* a = shown_;
    const TagId tags[3] = {tag::kJapaneseJustify, tag::kKinsokuMode, tag::kJapaneseLineStart};
    for (int i = 0; i < 3; ++i)
        lineBreak_[i] = HasTag(a, tags[i]) ? GetTagInt(a, tags[i]) : absent;
}

void TxtAtPnlAide::FillJapanese(plat::WindowId w) {
    VDict* a = shown_;
    // Must run before the rows are filled, because the amount of a fixed choice depends on
    // lineBreak_[0].
    ReadLineBreakValues(-1);
    struct Row {
        uint32_t choice, amount;
        int32_t list;
        TagId switchTag, amountTag;
        Fixed fixed;  // the amount shown while the choice is not 1 (with justification)
    };
    const Row rows[2] = {
        {textpanel::kHalfChoice, textpanel::kHalfAmount, textpanel::kHalfList, tag::kJapaneseSwitch1,
         tag::kJapaneseAmount1, kFixedOne / 2},
        {textpanel::kQuarterChoice, textpanel::kQuarterAmount, textpanel::kQuarterList, tag::kJapaneseSwitch2,
         tag::kJapaneseAmount2, kFixedOne / 4},
    };
    for (const Row& r : rows) {
        tgd::FillCoded(w, r.choice, r.list, {0, 1, 2});
        plat::WindowId field = plat::dlgItem(w, r.amount);
        // An absent switch clears both controls, but leaves the amount field enabled so that a
        // value can be typed once a choice is made.
        if (!HasTag(a, r.switchTag)) {
            SetDlgComboSel(w, r.choice, -1);
            plat::setDlgItemText(w, r.amount, "");
            plat::enable(field, true);
            continue;
        }
        const int32_t value = GetTagInt(a, r.switchTag);
        pf::SelectByData(w, r.choice, value);
        // Choice 1 is the one where the user sets the amount; for the others the field is disabled
        // and shows a computed value.
        if (value == 1) {
            plat::enable(field, true);
            tgd::ShowTag(w, r.amount, a, r.amountTag, 2, true);
        } else {
            // The fixed amount follows the justification choice and is
            // what the text gets.
            const Fixed fixed = lineBreak_[0] != 0 ? r.fixed : 0;
            plat::enable(field, false);
            pf::ShowNumber(w, r.amount, pf::FractionToPercent(fixed), 2);
            // Filling the page changes the shown attributes here, so that they agree with the
            // amount on display.
            PutTagFixed(a, r.amountTag, fixed);
        }
    }
}

void TxtAtPnlAide::CollectJapanese(plat::WindowId w, VDict* target) {
    const uint32_t choices[2] = {textpanel::kHalfChoice, textpanel::kQuarterChoice};
    const uint32_t amounts[2] = {textpanel::kHalfAmount, textpanel::kQuarterAmount};
    const TagId switches[2] = {tag::kJapaneseSwitch1, tag::kJapaneseSwitch2};
    const TagId values[2] = {tag::kJapaneseAmount1, tag::kJapaneseAmount2};
    for (int i = 0; i < 2; ++i) {
        // Without a choice neither the switch nor its amount is written, even if the amount field
        // holds text.
        const intptr_t item = pf::SelectedData(w, choices[i], -1);
        if (item < 0)
            continue;
        PutTagInt(target, switches[i], int32_t(item));
        Fixed v = 0;
        // Choice 0 writes the switch alone. For the others the field is read, disabled or not, so
        // the fixed amount of choice 2 is stored too. Entries are held to 0 to 300 percent: 50
        // gives 32768.
        if (item != 0 && pf::ReadNumber(w, amounts[i], &v))
            PutTagFixed(target, values[i], pf::PercentToFraction(v, 0, tgd::Pct(300)));
    }
    tgd::StoreLineBreakValues(target, lineBreak_);
}

// Serves the controls of the Japanese page as well as those of the spacing page.
intptr_t TxtAtPnlAide::SpacingCommand(plat::WindowId w, uint32_t id, uint32_t note) {
    TxtAtPnl* panel = Panel();
    if (!panel)
        return 0;
    OPtr<TxtAtPnl> hold(panel);
    if (id == textpanel::kKeepTogether && note == plat::BN_CLICKED) {
        pf::CycleTriState(w, id);
        panel->ApplyChanges();
        return 1;
    }
    if (id == textpanel::kLineBreakButton && note == plat::BN_CLICKED && IsJapaneseEdition()) {
        const bool ok = RunLineBreakDialog();
        // The dialog writes into the shown attributes, so lineBreak_ has to be read again before
        // ApplyChanges, or the collection would send the old values. After OK, a value still
        // absent counts as 0 and is written as well.
        ReadLineBreakValues(0);
        if (ok)
            panel->ApplyChanges();
        return 1;
    }
    if ((id == textpanel::kHalfChoice || id == textpanel::kQuarterChoice) && note == plat::CBN_SELCHANGE) {
        // The choice is applied first and the page filled afterwards: the filling reads the shown
        // attributes, and it is what enables the amount field or puts the fixed amount into it.
        panel->ApplyChanges();
        FillPage();
        return 1;
    }
    return 0;
}

// On OK it changes the shown attributes directly, skipping whatever is unselected or
// indeterminate. Cancel leaves them untouched, as nothing is written earlier.
bool TxtAtPnlAide::RunLineBreakDialog() {
    VDict* a = shown_;
    if (!a)
        return false;
    bool ok = false;
    auto proc = [&](plat::Event& e) -> intptr_t {
        plat::WindowId d = e.window;
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                tgd::FillCoded(d, textpanel::kJustify, textpanel::kJustifyList, {0, 1});
                tgd::FillCoded(d, textpanel::kBreakRules, textpanel::kBreakRulesList, {0, 1, 2});
                if (HasTag(a, tag::kJapaneseJustify))
                    pf::SelectByData(d, textpanel::kJustify, GetTagInt(a, tag::kJapaneseJustify));
                else
                    SetDlgComboSel(d, textpanel::kJustify, -1);
                if (HasTag(a, tag::kKinsokuMode))
                    pf::SelectByData(d, textpanel::kBreakRules, GetTagInt(a, tag::kKinsokuMode));
                else
                    SetDlgComboSel(d, textpanel::kBreakRules, -1);
                // An unselected justification counts as 0, so the line start box is disabled until
                // a justification other than 0 is chosen. The command handler below keeps to the
                // same rule.
                const bool on = pf::SelectedData(d, textpanel::kJustify, 0) != 0;
                plat::enable(plat::dlgItem(d, textpanel::kLineStart), on);
                // This tag holds a number and not a flag: 1 shows as checked, and any other stored
                // value as unchecked.
                pf::ShowTriState(d, textpanel::kLineStart, HasTag(a, tag::kJapaneseLineStart),
                                 GetTagInt(a, tag::kJapaneseLineStart) == 1);
                return 1;
            }
            case plat::Ev::Command: {
                const uint32_t id = e.code, note = plat::hiWord(e.wparam);
                if (id == textpanel::kJustify && note == plat::CBN_SELCHANGE) {
                    plat::enable(plat::dlgItem(d, textpanel::kLineStart),
                                 pf::SelectedData(d, textpanel::kJustify, 0) != 0);
                    return 1;
                }
                if (id == textpanel::kLineStart && note == plat::BN_CLICKED) {
                    pf::CycleTriState(d, id);
                    return 1;
                }
                if (id == 1) {
                    if (const intptr_t v = pf::SelectedData(d, textpanel::kBreakRules, -1); v >= 0)
                        PutTagInt(a, tag::kKinsokuMode, int32_t(v));
                    if (const intptr_t v = pf::SelectedData(d, textpanel::kJustify, -1); v >= 0)
                        PutTagInt(a, tag::kJapaneseJustify, int32_t(v));
                    if (const int32_t v = pf::ReadTriState(d, textpanel::kLineStart); v >= 0)
                        PutTagInt(a, tag::kJapaneseLineStart, v);
                    ok = true;
                    plat::endDialog(d, 1);
                    return 1;
                }
                if (id == 2) {
                    plat::endDialog(d, 2);
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
        }
    };
    RunResourceDialog(textpanel::kLineBreakDialog, FrameOfProgram(), 0, proc);
    return ok;
}

bool TxtAtPnlAide::RunHangingDialog() { return RunHangingPunctuationDialog(shown_); }

// Edits up to the first 20 characters of the hanging set held in a. Returns false for null
// attributes and after Cancel, true after OK; the caller must then fetch the object from a again,
// because the edit replaces it.
bool RunHangingPunctuationDialog(VDict* a) {
    if (!a)
        return false;
    constexpr int32_t kShown = 20;
    const int charset = GetSystemCharset();
    // For these four charsets the field's text is converted with two-byte characters; for any
    // other, each character is one byte.
    const bool doubleByte = charset == 128 || charset == 129 || charset == 134 || charset == 136;
    bool ok = false;
    auto proc = [&](plat::Event& e) -> intptr_t {
        plat::WindowId d = e.window;
        // Looked up again for each event, so the handler works with the object that a holds at
        // that moment. Either pointer may be null: the field is then left empty, and OK changes
        // nothing.
        Object* hang = GetTagObject(a, tag::kHangingPunctuation);
        auto* chars = hang ? ObjectCast<TextBlok>(GetTagObject(hang, tag::kHangingChars)) : nullptr;
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                CenterWindowOnFrame(d);
                std::string bytes;
                if (chars) {
                    const std::u16string first = chars->Chars().substr(0, size_t(kShown));
                    for (char16_t c : first) {
                        uint8_t pair[2] = {};
                        // A character that converts to two bytes adds both; one that does not adds
                        // only the first byte of pair. Adding both bytes in that case would put a
                        // zero byte into the text.
                        if (doubleByte && WCharToMultiByte(c, pair, charset))
                            bytes.append(reinterpret_cast<const char*>(pair), 2);
                        else
                            bytes.push_back(char(doubleByte ? pair[0] : WCharToByte(c)));
                    }
                }
                // Dialog texts are bytes of the process code page (the
                // edition's), which the field shows as its characters.
                plat::setDlgItemText(d, textpanel::kHangingChars, bytes);
                return 1;
            }
            case plat::Ev::Command:
                if (e.code == 1) {
                    if (hang && chars) {
                        std::string bytes = plat::dlgItemText(d, textpanel::kHangingChars);
                        // The length is limited twice, in bytes before the conversion and in
                        // characters after it, because one character may take two bytes.
                        if (bytes.size() > 259)
                            bytes.resize(259);
                        std::u16string typed = doubleByte ? MultiByteToWChars(bytes, charset) : BytesToWChars(bytes);
                        if (typed.size() > size_t(kShown))
                            typed.resize(size_t(kShown));
                        // The typed characters take the place of the first
                        // 20; the rest of the set stays.
                        OPtr<TextBlok> edited(static_cast<TextBlok*>(chars->Clone()));
                        // With a set of 25 characters and 3 typed, the first 20 are replaced and 8
                        // remain. For a set shorter than 20, the std::min keeps the replaced range
                        // within the text.
                        edited->ReplaceChars(0, std::min(edited->Length(), kShown), typed.data(), int32_t(typed.size()));
                        // Both the characters and the object around them are cloned, since the
                        // original may be shared with other text. Only a is pointed at the new
                        // object.
                        OPtr<Object> object(hang->Clone());
                        PutTagObject(object.get(), tag::kHangingChars, edited.get());
                        PutTagObject(a, tag::kHangingPunctuation, object.get());
                    }
                    ok = true;
                    plat::endDialog(d, 1);
                    return 1;
                }
                if (e.code == 2) {
                    plat::endDialog(d, 2);
                    return 1;
                }
                return 0;
            default:
                return 0;
        }
    };
    RunResourceDialog(textpanel::kHangingDialog, FrameOfProgram(), 0, proc);
    return ok;
}

}  // namespace iw
