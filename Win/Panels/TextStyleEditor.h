#pragma once
// The text style editor: the child dialog 10151 the edit-style dialog shows
// for a text style. It edits the style's text attribute set as published
// under "TextAttrsCur" by the styles panel's preview: the font (family 102,
// style 101, size 100), alignment (30016-30019, none 30070), leading
// (method 115, amount 116), the indents and spacing fields, horizontal
// scale, baseline shift, word and letter spacing ranges, the "no indents
// and tabs" box 234, the text colour (232) and its overprint (203) with the indent and tab ruler 233 (scrolled by 240 and
// 241), and the style named by tag 5961 (230). An empty field leaves its
// attribute undefined in the style.

#include <cstdint>
#include <functional>

#include "Core/Math/FixedMath.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

class VDict;

inline constexpr int32_t kTextStyleEditor = 10151;
// String lists of the style combo (two leading entries, then plain, bold,
// italic, bold italic) and of the leading methods (two leading entries,
// then additional, fixed, percent).
inline constexpr int32_t kTextStyleStyles = 10153, kTextStyleLeadings = 10154;
// The effect popup's list: no change, options, a separator, none, then the
// kinds from highlight to zoom, and a last entry that keeps the kind.
inline constexpr int32_t kTextStyleEffects = 20300;
// The paragraph rule popup's list: no change, options, a separator, then
// no rule, column width and text width (rule states 2 to 4, item =
// state + 1); its options sub-dialog; the options menu of button 239.
inline constexpr int32_t kTextStyleRules = 20301, kTextStyleRuleDialog = 20234, kTextStyleOptionsMenu = 10156;
namespace tse {
inline constexpr uint32_t kSize = 100, kStyle = 101, kFamily = 102, kLeadMethod = 115, kLeadAmount = 116,
                          kBaseline = 117, kScale = 118, kSpaceBefore = 119, kLeftIndentField = 215,
                          kRightIndentField = 216, kStyleName = 230, kNoTabs = 234, kRuler = 233,
                          kRulerPos = 235, kClear = 236, kRevert = 237, kRulerLeft = 240, kRulerRight = 241,
                          kTextColor = 232, kOverprint = 203, kEffect = 103, kColorWell = 231,
                          kColorLabel = 202, kHanging = 221, kHangingButton = 1246, kRule = 222,
                          kDefaults = 238, kOptions = 239;
// Double-byte editions: vertical scale, character spacing (minimum,
// optimum, maximum) and the vertical run box.
inline constexpr uint32_t kVerticalScale = 125, kCharMin = 327, kCharOpt = 328, kCharMax = 329,
                          kVerticalRun = 245;
// The rule sub-dialog's width (percent) and option.
inline constexpr uint32_t kRuleWidth = 500, kRuleOption = 501;
inline constexpr uint32_t kWordMin = 316, kLetterMin = 317, kWordOpt = 318, kLetterOpt = 319, kWordMax = 320,
                          kLetterMax = 321;
inline constexpr uint32_t kAlignLeft = 30016, kAlignRight = 30018, kAlignCentre = 30017, kAlignJustify = 30019,
                          kAlignNone = 30070;
// The ruler moves by this many points a press, at most this far each way.
inline constexpr int32_t kRulerStep = 108, kRulerStop = 1440;
}  // namespace tse

// The dialog procedure; messages 32771 (load the current style) and 32772
// (mark modified) as for the graphic editor.
intptr_t TextStyleEditorProc(plat::Event& e);
// Sets every control from the set (null: all empty).
void FillTextStyleControls(plat::WindowId editor, VDict* set);
// Writes every control into the set; tags of empty controls are removed.
void ReadTextStyleControls(plat::WindowId editor, VDict* set);
// Keeps the leading the same when the method of 115 changes.
void ConvertLeadingField(plat::WindowId editor);
// The window procedure of the ruler control.
intptr_t TextStyleRulerProc(plat::Event& e);

// The editor while it exists, its ruler offset (points) and the leading
// method it remembers (-1 none), for the frame and tests.
plat::WindowId ShownTextStyleEditor();
int32_t TextStyleRulerOffset();
int32_t TextStyleRememberedLeading();
// Answers the tab dialog that Control-click on the ruler opens (null: the
// dialog itself).
void SetRulerTabDialogForTesting(std::function<bool(int16_t*, Fixed*, uint16_t*)> dialog);
// The text colour shown in well 231 (null none), and the rule popup's
// state (-1 none, 2 to 4), amount (16.16, 0 none) and choice (-1, 0, 1).
Object* TextStyleEditorColor();
int32_t TextStyleRuleState();
Fixed TextStyleRuleAmount();
int32_t TextStyleRuleChoice();
// Answers the rule sub-dialog (amount and choice in, changed on OK; null:
// the dialog itself) and the hanging punctuation dialog.
void SetRuleDialogForTesting(std::function<bool(Fixed*, int32_t*)> dialog);
// The options menu loaded for button 239 (0 none).
plat::MenuId TextStyleOptionsMenu();
// Takes a colour as the well's notification does: it becomes the text
// colour, overprint is cleared and enabled only where it can apply.
void TakeTextStyleColor(plat::WindowId editor, Object* color);

}  // namespace iw
