#pragma once
// The text toolbar's controls: the font list (643), the size field (644),
// the Bold and Italic buttons (316, 317), the leading mode list (645) and
// the leading field (646). They are filled from the installed families,
// the "FontSizesInPoints" preference and string list 20220, and their
// commands go to the selected text of the active view (the font manager's
// pending change) or to the document's leading.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "platform/window.h"

namespace iw {

class DocMan;
class GrafView;

inline constexpr uint16_t kTextBoldButton = 316;
inline constexpr uint16_t kTextItalicButton = 317;
inline constexpr uint16_t kTextFontCombo = 643;
inline constexpr uint16_t kTextSizeCombo = 644;
inline constexpr uint16_t kLeadingModeCombo = 645;
inline constexpr uint16_t kLeadingField = 646;

// True for the ids above.
bool IsTextToolbarControl(uint16_t id);
// Fills a newly placed control of the text toolbar.
void InitTextToolbarControl(plat::WindowId control);
// A command of a text toolbar control (notification as sent by it); view
// is the active view of the current document, or null. The frame gets the
// focus back afterwards.
void HandleTextToolbarCommand(plat::WindowId frame, plat::WindowId control, uint16_t id, uint16_t notification, GrafView* view);

// The installed families, sorted without regard to case.
std::vector<std::string> InstalledFamilyNames();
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

}  // namespace iw
