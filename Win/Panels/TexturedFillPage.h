#pragma once
// The textured fill page TxturEd (435): one of the nine textures (list
// 203, texture n the entry whose data is n - 1) in one colour (well 201),
// with a sample of the chosen texture (204). A colour chosen in the well
// and a texture chosen in the list apply at once; choosing the entry that
// was chosen just before applies nothing. Each apply builds a new textured
// CustomProc that the fill page base gives to the selection as one step.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class TxturEd : public FillEd {
    IW_OBJECT_CLASS(TxturEd, classid::kTxturEd)
public:
    TxturEd() = default;
    // The fill's colour (the selection's fill colour without one) and, for
    // a custom fill, its texture number (1 outside 1 ... 9); else 1.
    void SetAttribute(Object* fill) override;
    // A new texture of the chosen number and colour.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kTxturEdAide; }
    Object* CreateAide() override;
};

class TxturEdAide : public FillEdAide {
    IW_OBJECT_CLASS(TxturEdAide, classid::kTxturEdAide)
public:
    static constexpr int32_t kTemplate = 20503, kStyleTemplate = 20563, kHelpTopic = 146, kTextureList = 20504;
    static constexpr uint32_t kWell = 201, kTexture = 203, kSample = 204;

    TxturEdAide() = default;
    TxturEdAide(const TxturEdAide& other);
    ~TxturEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // The held colour and the chosen texture number; false without a
    // window.
    bool GetValues(OPtr<Object>* color, int16_t* texture);
    void SetColor(Object* color);
    // Only while the window exists: holds the colour, chooses the texture
    // and shows its sample.
    void ShowValues(Object* color, int16_t texture);
    Object* GetColor() const { return color_; }
    void OnColorChanged(Object* color) override;
    void RedrawEditor();

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) override;

private:
    void ShowSample();

    Object* color_ = nullptr;  // retained
    intptr_t lastChosen_ = -1;
    intptr_t chosenBefore_ = -1;
};

}  // namespace iw
