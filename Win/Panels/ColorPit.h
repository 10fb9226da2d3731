#pragma once
// The colour pit ("COLORPIT"): a framed swatch of one colour, the source of
// colour drags and a target of colour drops; a Control click puts its
// colour into the mixer, a double click brings the colour panels forward
// (or toggles them away), the right button offers adding the colour to the
// document's colour list.
//
// The colour well ("COLORWEELL"): a pit beside a list button that drops
// down the current document's colour list as swatches with names, an
// unnamed colour first; choosing the unnamed entry names it and adds it to
// the list.

#include <cstdint>

#include "Win/Framework/CustomControl.h"

namespace plat {
struct DrawItemStruct;
}

namespace iw {

class Color6;

// The pit's menu and the well's unnamed entry (string list 27003).
inline constexpr int32_t kColorPitStrings = 27003;
inline constexpr uint32_t kPitMenuAdd = 1;
inline constexpr uint32_t kPitMenuMixer = 2;
inline constexpr int32_t kNameColorDialog = 20275;

class ColorPit : public ProgramControl {
public:
    ColorPit(plat::WindowId window, plat::WindowId owner);
    ~ColorPit() override;
    const char* GetPropName() const override { return kCustomControlProp; }
    bool Handle(plat::Event& e, intptr_t* result) override;
    Object* GetColor() const { return color_; }
    // The menu's commands (1 add to the colour list, 2 edit in the mixer).
    void MenuCommand(uint32_t command);
    // The colour into the mixer, opening the colour panels when needed.
    void PutInMixer();

private:
    void SetColorObject(Object* c);
    void SetAndNotify(Object* c);
    void Paint();
    void ContextMenu();

    Object* color_ = nullptr;  // retained
};

class ColorWellControl : public ProgramControl {
public:
    ColorWellControl(plat::WindowId window, plat::WindowId owner, int32_t w, int32_t h, uint32_t style);
    ~ColorWellControl() override;
    bool Handle(plat::Event& e, intptr_t* result) override;

    // Empties the list, adds the pit's colour when unnamed, then the current
    // document's colours, and synchronises the chosen entry with the pit.
    void FillList();
    void DrawItem(const plat::DrawItemStruct& item);
    int32_t GetChosenEntry() const { return chosen_; }
    plat::WindowId GetPit() const { return pit_; }
    plat::WindowId GetListButton() const { return list_; }
    plat::WindowId GetListBox() const { return listBox_; }
    Color6* GetPitColor() const;
    // The colour-naming dialog for the pit's unnamed colour.
    void RunNamingDialog();

private:
    void EntryChosen();
    void DrawFace(const plat::DrawItemStruct& item, Color6* color);
    void DrawEntry(const plat::DrawItemStruct& item, Color6* color);

    bool registeredPit_ = false, registeredList_ = false;
    plat::WindowId pit_ = 0, list_ = 0, listBox_ = 0;
    int32_t chosen_ = -1;
    bool variantFont_ = false;
};

// Installs how the framework's colour pit and colour well classes make
// their objects (SetColorControlMakers). The program's start-up calls it
// before it registers the control classes.
void InstallColorControls();

}  // namespace iw
