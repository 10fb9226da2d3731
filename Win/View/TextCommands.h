#pragma once
// The view's text commands: fonts and sizes (through the pending font
// change), styles, leading, paragraph alignment, text effects, case
// changes and special characters. The view's command dispatch hands every
// command id to ObeyTextCommand first.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;
class MName;
class Object;
class ViewCommands;

// True when the id is a text command; it is carried out only when run is
// set (the menus ask without running).
bool ObeyTextCommand(ViewCommands& commands, int32_t id, int32_t itemId, Object* context, bool run = true);

// The pending paragraph-alignment code (-1 none) and text-effect name
// (null none) that the attribute kinds 14 and 15 read.
int16_t PendingAlignmentCode();
MName* PendingEffectName();

// The size a size item's text gives: in the CJK editions points when
// "FontUnitsArePoints" is on and kyu (unit 5) otherwise; a plain number
// elsewhere. False when the text is no number.
bool SizeFromItemText(const std::string& text, bool cjk, Fixed* size);

// The captured font of CaptureTextFont, which ApplyCapturedFont applies.
struct CapturedFont {
    std::string family = "NONE";
    Fixed size = 0;
    int16_t style = 0;
};
const CapturedFont& GetCapturedFont();
void CaptureTextFont(DocMan* document);
void ApplyCapturedFont(DocMan* document);
// The effect commands without a menu id of their own: the pending effect
// name, then the attribute kind 15 when more than one element is selected
// and no on-screen manager exists, or when the text manager edits.
void ClearTextEffect(DocMan* document);
void SetHighlightEffect(DocMan* document);
void SetStrikethroughEffect(DocMan* document);
void SetUnderlineEffect(DocMan* document);
// Hands the pending font change to the document.
void ApplyFontChange(DocMan* document);

}  // namespace iw
