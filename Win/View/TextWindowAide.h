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
// Show invisibles (105) needs the symbol font "Inkwright X Symbols"; while
// it is not installed the choice is unavailable.
//
// Positions: the control holds the copy's characters one for one (its last
// paragraph end left out), so control positions are text positions.

#include <cstdint>
#include <string>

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
    void Layout();
    // The control's selection as (start, length).
    void ControlSelection(int32_t* start, int32_t* length) const;
    void ReportSelection();

    plat::WndProc controlProc_;
    bool internal_ = false;
};

// The control's characters for a text: its characters without the last
// paragraph end (13 between paragraphs, 11 a line break).
std::u16string ControlTextOf(const TString* text);

}  // namespace iw
