#pragma once
// The font combo box ("FontCombo"): an owner-drawn drop-down list of the
// font families of the shared font-name list, with a tooltip and, while the
// list is dropped, a shared preview window beside it showing a sample of
// the selected text in the highlighted font. On a toolbar being customised,
// or clicked with Alt, its input goes to the toolbar instead.

#include <cstdint>
#include <string>

#include "Win/Framework/CustomControl.h"
#include "platform/window.h"

namespace iw {

inline constexpr uint32_t kMsgFillFontList = 0x8100;
inline constexpr uint32_t kMsgInsertPlaceholder = 0x8101;
inline constexpr uintptr_t kFontEntryPlaceholder = 16;
inline constexpr int32_t kFontPreviewTemplate = 30875;
inline constexpr uint32_t kFontPreviewText = 101;
inline constexpr char kComboProcProp[] = "_X_COMBOPROC_X_";

class CFontCombo : public ProgramControl {
public:
    CFontCombo(plat::WindowId window, int32_t width);
    ~CFontCombo() override;
    bool Handle(plat::Event& e, intptr_t* result) override;

    // The entry's text (index -1: the selection), or item 1 of string list
    // 10155 when nothing is selected.
    std::string GetItemText(int32_t index) const;
    // The entry's item data, or 16 when nothing is selected.
    uintptr_t GetItemFlags(int32_t index) const;
    void FillFontList();
    void UpdateFontPreview();
    plat::WindowId GetComboBox() const { return combo_; }
    plat::WindowId GetTooltip() const { return tooltip_; }

private:
    intptr_t ComboProc(plat::Event& e);
    void Relay(const plat::Event& e);
    void ComboCommand(uint16_t code);
    void ShowPreviewBeside();

    plat::WindowId combo_ = 0;
    plat::WindowId tooltip_ = 0;
    plat::WndProc previous_;
};

// The fonts panel's refresh: every font combo box that exists (those of
// the fonts panel, the text toolbar and the dialogs) refills its list from
// the shared font-name list. The document printer's font refresh runs it.
void RefreshFontMgrLists();

// The shared preview window (made with the first font combo, kept until
// the end), or 0.
plat::WindowId FontPreviewWindow();
void DestroyFontPreviewWindow();

// The text of the current selection's first text block that the preview
// samples (up to 10 characters: the selected ones, else those from the
// insertion point), or empty without text. The text model installs it.
using FontSampleSource = std::u16string (*)();
void SetFontSampleSource(FontSampleSource source);
// The preview's sample of the characters for the font: the font name when
// they are all line-breaking white space or give nothing; soft hyphens and
// character 31 dropped unless last; a tab becomes a space; cut at the
// first carriage return.
std::string FontPreviewSample(const std::u16string& chars, const std::string& fontName);

}  // namespace iw
