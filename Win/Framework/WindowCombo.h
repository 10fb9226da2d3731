#pragma once
// The window combo box ("WindowCombo", toolbar command 825): a drop-down
// list of the open document windows, each shown with an icon for its kind
// and its document's name; choosing one brings it to the front. The list is
// rebuilt on 0x8100, which a window's new title and a closing document
// window send to toolbar control 825. While the toolbars are customised, or
// for a click with Alt held, the list's input goes to the outer window, so
// that the toolbar can move the control.

#include <cstdint>
#include <string>

#include "Win/Framework/ToolbarCombo.h"

namespace iw {

class MWindow;

inline constexpr char kWindowComboClass[] = "WindowCombo";
inline constexpr uint32_t kWindowComboBoxId = 15005;
inline constexpr char kWindowComboProcProp[] = "_X_WINDOWCBPROC_X_";
// The kinds of window and their icons (31204 + kind of the language
// resources); kind 4 has none.
inline constexpr int32_t kWindowKindDocument = 0, kWindowKindSymbol = 1, kWindowKindMasterPage = 2,
                         kWindowKindSwf = 3, kWindowKindNone = 4;
inline constexpr uint32_t kWindowKindIconFirst = 31204;
// The aides of the symbol editing and the SWF preview windows, known by
// their class ids until those windows exist.
inline constexpr int32_t kSymbolWindowAideClass = 390;
inline constexpr int32_t kSwfViewerAideClass = 522;

class CWindowCombo : public ToolbarCombo {
public:
    CWindowCombo(plat::WindowId window, int32_t width);
    bool Handle(plat::Event& e, intptr_t* result) override;

    // Empties the list and fills it from the application's document
    // windows; the active one selected; disabled when there is none.
    void Rebuild();
    // The window chosen at an index, when its aide is still listed.
    MWindow* WindowAt(int32_t index) const;

private:
    void DrawEntry(const plat::DrawItemStruct* draw);
};

// The text an entry shows for a window: its document's own name, else the
// title without the modified mark ("*") at its end; an SWF preview window's
// title up to its last ":" followed by "(SWF)".
std::string WindowEntryText(MWindow* window);
// The kind of window an aide stands for (kWindowKind...).
int32_t WindowKindOf(Object* aide);
// The tooltip of string 825: the part after its last backslash, the whole
// text when it has none.
std::string WindowComboTooltip(const std::string& command);

bool RegisterWindowComboClass();
void UnregisterWindowComboClass();

}  // namespace iw
