#pragma once
// The text toolbar's controls: the font list (643), the size field (644),
// the Bold and Italic buttons (316, 317), the leading mode list (645) and
// the leading field (646). They are filled from the installed families,
// the "FontSizesInPoints" preference and string list 20220, and their
// commands go to the selected text of the active view (the font manager's
// pending change) or to the document's leading.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "platform/window.h"

namespace iw {

class DocMan;
class FontMgr;
class GrafView;
class Object;
class VDict;

inline constexpr uint16_t kTextStyleCombo = 642;
inline constexpr uint16_t kTextBoldButton = 316;
inline constexpr uint16_t kTextItalicButton = 317;
inline constexpr uint16_t kTextFontCombo = 643;
inline constexpr uint16_t kTextSizeCombo = 644;
inline constexpr uint16_t kLeadingModeCombo = 645;
inline constexpr uint16_t kLeadingField = 646;

// True for the ids above (the style list among them).
bool IsTextToolbarControl(uint16_t id);
// Fills a newly placed control of the text toolbar.
void InitTextToolbarControl(plat::WindowId control);
// A command of a text toolbar control (notification as sent by it); view
// is the active view of the current document, or null. The frame gets the
// focus back afterwards.
void HandleTextToolbarCommand(plat::WindowId frame, plat::WindowId control, uint16_t id, uint16_t notification, GrafView* view);

// The installed families, sorted without regard to case.
std::vector<std::string> InstalledFamilyNames();
// The Font menu's families: the installed ones and the current document's
// printer's own, sorted without regard to case.
std::vector<std::string> FontMenuFamilyNames();
// Fills the Font menu with FontMenuFamilyNames.
void RefreshFontMenu();
// After a change of the document's printer: the font lists and the Font
// menu.
void RefreshFontListsAndMenu();
// The program's font manager, made with the text toolbar's reading of the
// selected text as what the font controls show where it decides.
FontMgr* InstallFontManager();
// The sizes of the "FontSizesInPoints" preference, as listed.
std::vector<std::string> ToolbarFontSizes();
// A typed size: a sum expression in points, limited to 0..32000 points.
// False for text that is no number.
bool ParseToolbarSize(const std::string& text, Fixed* size);
// A typed leading in the mode (0 added points, 1 fixed points, 2 percent),
// limited as the mode allows. False for text that is no number.
bool ParseToolbarLeading(const std::string& text, int32_t mode, Fixed* value);
// The leading's text for the mode: points, or percent in mode 2.
std::string LeadingText(Fixed value, int32_t mode);

// --- Following the selection

// What the toolbar shows of text: each value is absent when there is none
// to show or it differs over the text shown (the control is left blank,
// the buttons unchecked).
struct TextToolbarValues {
    std::optional<std::string> family;
    std::optional<Fixed> size;
    std::optional<int32_t> style;  // bit 0 bold, bit 1 italic
    std::optional<int32_t> leadingMode;
    std::optional<Fixed> leading;
    std::optional<std::string> styleName;  // the paragraph style (tag 801)
};

// The values of a text-attribute record (the form of "TextAttrsCur": the
// font under 5825, leading 5852 and its mode 5859, the style name 801); a
// tag the record lacks (a value mixed over a range) gives no value.
TextToolbarValues TextToolbarValuesOf(const VDict* tags);
// The values over the characters and paragraphs a text command reaches in
// the text blocks among the elements (groups searched): each text's
// selected range, its whole text when it has no selection. Nothing when
// none is a text block, or when the first text holds a caret (what is
// shown then is the typing attributes).
std::optional<TextToolbarValues> TextToolbarValuesOfBlocks(Object* elements);
// Shows the values in every copy of the controls: family 643, size 644,
// Bold and Italic 316 and 317, leading mode 645 and field 646, the style
// 642 (listed afresh from the document's text styles, "+" before the name
// when the text's attributes differ from the style's).
void ShowTextToolbarValues(DocMan* doc, const TextToolbarValues& values);
// The toolbar follows the document: with text blocks selected (edited in
// place or selected whole) it shows the values of what a change would
// reach (TextToolbarValuesOfBlocks); at a caret and without text blocks
// the typing attributes ("TextAttrsCur"). Without a document the controls
// are left as they are.
void RefreshTextToolbar(DocMan* doc);

// Whether Bold (316) or Italic (317) can change the style of the text the
// toolbar shows: false when the family it shows has no face that the
// button could switch to (true for an unknown family). The toolbar state
// pass enables the buttons only where this holds as well.
bool TextStyleButtonUsable(uint16_t id);

// The names of the document's text styles ("StyleList"), in list order.
std::vector<std::string> TextStyleNames(DocMan* doc);

}  // namespace iw
