#pragma once
// The styles panel's dialogs. The choose-style dialog (template 20259)
// picks one style of the panel's list: the new parent of the current style
// (kind 2) or the style to redefine from the current attributes (kind 3).
// Its texts are items 2 to 5 of string list 20258.
//
// The edit-style dialog (frame 10152) walks from style to style without
// closing. A graphic style is edited in the graphic style editor (the
// child dialog 20258), which hosts the halftone page and the fill and
// stroke switchers (their sheets made in the editor, the host window of
// SetStyleHostWindow) while the styles panel's preview bracket publishes
// the style's values; OK commits the style as one command, switching to
// another style (combo 210) asks whether to keep the changes.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"

namespace iw {

class PropLst;
class StyleLPAide;

inline constexpr int32_t kChooseStyleDialog = 20259;
inline constexpr int32_t kChooseStyleTexts = 20258;
// Controls of the choose-style dialog: the current style's name, the two
// prompts and the list of styles.
inline constexpr uint32_t kChooseStyleName = 102, kChooseStyleRedefinePrompt = 103, kChooseStyleParentPrompt = 104,
                          kChooseStyleList = 201;
inline constexpr int32_t kChooseStyleParent = 2, kChooseStyleRedefine = 3;

inline constexpr int32_t kEditStyleFrame = 10152, kGraphicStyleEditor = 20258;
// The choices of combo 212 (item data 0 to 3: what the style leaves to the
// elements) and the question before a changed style is left.
inline constexpr int32_t kUndefinedChoices = 10150, kKeepChangesQuestion = 10157;
// Controls of the graphic style editor: the style, its parent, what it
// leaves undefined, and the frames of the fill and stroke pages.
inline constexpr uint32_t kEditStyleCombo = 210, kEditParentCombo = 211, kEditUndefinedCombo = 212,
                          kEditFillArea = 2334, kEditStrokeArea = 2335;
// Private messages: to the frame, edit the style at wparam; to an editor,
// load the style, and mark it modified.
inline constexpr uint32_t kMsgEditStyleAt = 32868, kMsgLoadStyle = 32771, kMsgMarkModified = 32772;

// Runs the choose-style dialog over the panel's sheet and carries the
// answer out: kind 2 makes the chosen style the parent of the current row's
// style (the current style is current again afterwards), kind 3 redefines
// the chosen style. Nothing happens without the sheet, on Cancel or without
// a choice; errors of the command are reported by the panel's manager.
void RunChooseStyleDialog(StyleLPAide* aide, int32_t kind);

// The dialog procedure: answers the list index of the chosen style through
// EndModalDialog, -1 for Cancel, no selection or no panel.
intptr_t ChooseStyleDialogProc(plat::Event& e, StyleLPAide* aide, int32_t kind);

// The choose-style dialog while it is shown, else 0 (tests drive it).
plat::WindowId ShownChooseStyleDialog();

// Runs the edit-style dialog modally over the main frame on the style of
// the row, without applying it. Each style's edit is one command when it
// is committed; a refused commit (errors 19 and 71) is reported and
// changes nothing.
void RunEditStyleDialog(StyleLPAide* aide, int32_t row);
// The frame and the graphic editor while the dialog runs, else 0.
plat::WindowId ShownEditStyleDialog();
plat::WindowId ShownGraphicStyleEditor();
// The item data of combo 212 for the two flags, and back.
int32_t UndefinedChoiceFor(bool fillUndefined, bool strokeUndefined);
void UndefinedFlagsFor(int32_t choice, bool* fillUndefined, bool* strokeUndefined);
// Answers the question before a changed style is left (true keeps the
// changes) instead of the alert.
void SetEditStyleQuestionForTesting(std::function<bool(const std::string&)> question);

// The edit-style dialog's side for the text style editor (TextStyleEditor):
// the styles panel's model, the style under edit, the modified flag, the
// style and parent combos (210, 211) filled for the style, the question
// before a changed style is left, and the end of one style's edit (the
// editor has written its controls into "TextAttrsCur" before a commit).
class StyleLP;
StyleLP* EditedStyleManager();
int32_t EditedStyleIndex();
bool EditedStyleModified();
void SetEditedStyleModified(bool modified);
void FillEditStyleCombos(plat::WindowId editor);
bool AskKeepStyleChanges(const std::string& name);
void CommitEditedStyle(plat::WindowId editor, int32_t next);
void CancelEditedStyle(plat::WindowId editor, int32_t next);


// ---- Style samples
// A small drawing of a style in a list row, made with the style's own
// fill, stroke or text attributes by the ordinary element drawing; nothing
// of the document changes. Mode 0 (the styles panel) is one sample area per
// row, fill and stroke together; mode 1 (the library dialogs) divides the
// row into a fill area, a stroke area and the name. Coordinates are pixels
// of the list window, one point per pixel.



inline constexpr int32_t kSamplePanelMode = 0, kSampleDialogMode = 1;
// The sample area lies this far inside the row.
inline constexpr int32_t kSampleInset = 3;
// Stroke widths drawn at most: in a rectangle sample, in a stroke sample;
// the width a brush stroke's brush is scaled to.
inline constexpr Fixed kSampleRectStrokeCap = 2 * kFixedOne, kSampleStrokeCap = 20 * kFixedOne,
                       kSampleBrushWidth = 4 * kFixedOne;
// The text sample's font size is kept between these.
inline constexpr Fixed kSampleFontMin = 4 * kFixedOne, kSampleFontMax = 36 * kFixedOne;
// Mode 1's areas, from the sample area's left edge.
inline constexpr int32_t kSampleFillEnd = 32, kSampleStrokeStart = 34, kSampleStrokeEnd = 68, kSampleNameStart = 70;

// Draws the style's sample into the rectangle of the window's drawing
// context; in mode 1 the rectangle comes back as the name area.
void DrawStylePreview(plat::DC& dc, plat::Rect* rect, PropLst* style, int32_t mode, const std::string& text);
void DrawStyleSample(plat::DC& dc, plat::Rect* rect, PropLst* style, int32_t mode, const std::string& text);
// The style's fill (and stroke, when asked) on a rectangle of the area; a
// grey cross over it without a fill.
void DrawGraphicStyleSample(plat::DC& dc, const plat::Rect& area, PropLst* style, bool withStroke);
// A lens fill seen at work: an oval of the area with the lens and the
// style's stroke over a backdrop the lens kind makes visible (a small
// cross under a magnifier on white, else a left half in a colour the lens
// changes: grey for transparency and darken, magenta for monochrome, black
// for the others).
void DrawLensSample(plat::DC& dc, const plat::Rect& area, PropLst* style, bool withStroke);
// The backdrop colour of a lens kind, CMYK in 16-bit inks.
std::array<uint16_t, 4> LensSampleBackdrop(int16_t kind);
// The sample text in the style's text attributes, its font size kept
// between 4 and 36 points; nothing without a font.
void DrawTextStyleSample(plat::DC& dc, const plat::Rect& area, PropLst* style, const std::string& text);
// The style's stroke along the area's diagonal (at most 20 points, no
// arrowheads); a grey frame with a cross without one.
void DrawStrokeSample(plat::DC& dc, const plat::Rect& area, PropLst* style);
// The grey (0x4000) diagonals of the area inset by one pixel, the frame too
// when asked.
void DrawEmptySample(plat::DC& dc, const plat::Rect& area, bool withFrame);

// A tiled fill as a copy scaled so that one tile fits the area, the same
// factor both ways; any other fill as it is. A new reference.
OPtr<Object> FitTileToSample(Object* fill, Fixed areaWidth, Fixed areaHeight);
// The stroke a sample draws: a brush stroke scaled to a 4-point brush, any
// other one at most `cap` wide (without arrowheads when asked). A new
// reference; null for none.
OPtr<Object> SampleStroke(Object* stroke, Fixed cap, bool withoutArrowheads);
// The font size a text sample uses for a style's size.
Fixed SampleFontSize(Fixed size);

}  // namespace iw
