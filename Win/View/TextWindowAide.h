#pragma once
// TextWindowAide: the text editor window's dialog (template 30300, modeless,
// owned by the frame). Control 104 is the rich-text control that shows the
// window's working copy: each run in its face, in whole points from 9 to 72
// and in its text colour, or everything at 12 points in black with fixed
// display (check box 103). The control is subclassed so that every typed
// character, Backspace, Delete, Return, cut, paste and input-method result
// is mirrored into the working copy (TextWndw) at the control's selection
// as it stands before the control performs it; after each message the
// control's selection becomes the window's. OK (1) commits and closes,
// Cancel (2) closes without committing, Apply (101) commits and stays open.
// Show invisibles (105) needs the symbol font "Inkwright X Symbols" (it
// comes with the program); while it is not installed the choice is
// unavailable.
//
// Positions: the control holds the copy's characters one for one (its last
// paragraph end left out), so control positions are
// text positions. With show invisibles on, every character that has a
// marker (SpecialCharMarker: tab, the spaces, paragraph end, line break,
// discretionary hyphen) is a group of two in the control: its grey marker
// glyph of the symbol font, then a stand-in (a space, or the paragraph end
// or line break itself). Every space, paragraph end and line break of the
// control is then such a stand-in, which is how positions convert; the
// control's selection never stays inside a group.

#include <cstdint>
#include <string>
#include <string_view>

#include "Win/Framework/DialogAide.h"
#include "platform/controls.h"

namespace iw {

class TString;
class TextWndw;
class VDict;

class TextWindowAide : public DialogAide {
    IW_OBJECT_CLASS(TextWindowAide, classid::kTextWindowAide)
public:
    static constexpr uint32_t kOk = 1, kCancel = 2, kApply = 101, kFixedDisplay = 103, kControl = 104,
                              kShowInvisibles = 105;
    static constexpr int32_t kTemplate = 30300;

    TextWindowAide() = default;
    ~TextWindowAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // Shows the window (at the position kept under "TextEditor") and makes
    // it active.
    void Activate() override;
    void HideWindow();

    TextWndw* Panel() const;
    plat::WindowId Control() const;
    void FocusControl();
    // The text in the control with its run formats, and the selection.
    void ShowText(TString* text, int32_t start, int32_t length);
    // What typing at the caret gets in the control.
    void SetInsertionFormat(VDict* tags);
    // Types a character the program sends (a special character of the
    // menu): into the copy at the selection, and into the control, with
    // its marker first when invisibles are shown.
    void TypeCharacter(char16_t c);

    // The control format of a run's attributes (fixed: 12 points, black);
    // a run without a font has the default format's face.
    static plat::RichCharFormat RunFormat(VDict* tags, bool fixed);
    // The default format of the edition: in the right-to-left edition
    // "Miriam" (character set 177) while the Hebrew keyboard (language
    // 1037) is active, "Andalus" (178) with the Arabic one (1025), else
    // "Arial"; a keyboard of unknown language (0) takes the script of the
    // system character set. The double-byte editions show the Japanese
    // Mincho face, the others "Arial". Black, 12 points.
    static plat::RichCharFormat DefaultFormat(uint16_t keyboardLanguage);
    // The paragraph alignment of the control: right in the right-to-left
    // edition when the default face is a right-to-left one, else left.
    static plat::RichAlign ControlAlignment(const plat::RichCharFormat& defaultFormat);
    // The smallest size the window is dragged to (190 by 110 dialog units).
    static plat::Point MinimumTrackSize();
    // The two check boxes' flags, kept for the program run.
    static bool& FixedDisplay();
    static bool& ShowInvisibles();
    // Whether the symbol font of the show-invisibles mode is installed
    // (looked up once).
    static bool SymbolFontAvailable();
    // Looks the font up again at the next question (a font registered
    // after the first one).
    static void RecheckSymbolFont();
    // Show invisibles is on and its font installed.
    static bool InvisiblesShown();
    // The markers' format: the symbol font at 9 points in the display
    // colour of 60 % grey.
    static plat::RichCharFormat InvisiblesFormat();

    // Keys that move the caret or edit without typing (and the modifiers):
    // they never switch the typing font.
    static bool IsNavigationKey(uint32_t vk);
    // Right-to-left edition: when the keyboard's script changed since the
    // last key, the font manager's font for the new script is applied to
    // the window's selection or typing attributes; true then.
    static bool SwitchFontForKeyboard(TextWndw* panel);

    // The control's subclassed procedure and the dialog's procedure.
    intptr_t ControlMessage(plat::Event& e);
    intptr_t DialogMessage(plat::Event& e);

private:
    // The control's selection, and the same range in the copy's positions.
    struct Selection {
        int32_t controlStart = 0, controlEnd = 0;
        int32_t start = 0, length = 0;
    };
    void Layout();
    // The control's selection. With invisibles shown: deleting forward
    // (deleting > 0) or backwards (< 0) an empty selection takes the next
    // or the previous character; a boundary inside a marker group moves
    // out of it (to the group's marker when moving left or deleting
    // backwards, else past the group; a deleted selection takes the groups
    // it reaches into whole), and the control selects the range.
    Selection ReadSelection(bool movingLeft, int deleting);
    void ReportSelection(bool movingLeft = false);
    // Formats control characters [from, from + count) with a run's format,
    // the marker groups among them with the invisibles format.
    void FormatControlRange(std::u16string_view chars, int32_t from, int32_t count, const plat::RichCharFormat& run);
    // Puts the marker group of c (marker, stand-in) in place of the
    // control's selection, in the invisibles format.
    void InsertMarkerGroup(char16_t c);

    plat::WndProc controlProc_;
    bool internal_ = false;
};

// The control's characters for a text: its characters without the last
// paragraph end (13 between paragraphs, 11 a line break); with invisibles, every character that has a marker as its group.
std::u16string ControlTextOf(const TString* text, bool invisibles = false);

// The stand-in that follows a character's marker in the control: the
// paragraph end (13) itself, a line break (11) for a line break or a line
// separator, else a space.
char16_t MarkerStandIn(char16_t c);
bool IsMarkerStandIn(char16_t c);
// The copy's position of control position p (with invisibles, less the
// stand-ins before p).
int32_t TextPositionOf(std::u16string_view control, int32_t p, bool invisibles);
// The number of control characters from control position `from` that hold
// the next n characters of the copy (with invisibles, a marker group
// counts 2).
int32_t ControlCount(std::u16string_view control, int32_t from, int32_t n, bool invisibles);
// The control position of the copy's position.
int32_t ControlPositionOf(std::u16string_view control, int32_t position, bool invisibles);
// A control position inside a marker group (between the marker and its
// stand-in) moved out of it: past the group moving right, to the marker
// moving left; other positions stay.
int32_t MoveOutOfMarkerGroup(std::u16string_view control, int32_t p, bool right);

}  // namespace iw
