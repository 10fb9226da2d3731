#pragma once
// The pattern stroke page PatLnEd (311): a PatternLine's colour (well 201),
// width (combo 299 with the stock weights) and 8 by 8 pattern, edited with
// the stroke variant of the pattern editor (PatternFillPage.h): its own
// saved copy and first visible stock pattern. A width chosen in the list
// applies through its stock weight, a typed one when the field is left;
// Enter applies and activates the main window.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/PatternFillPage.h"

namespace iw {

class PatternLine;

class PatLnEd : public LineEd {
    IW_OBJECT_CLASS(PatLnEd, classid::kPatLnEd)
public:
    PatLnEd() = default;
    // A stroke shows its colour and width; a pattern stroke its pattern
    // too. With none (no or mixed strokes) the selection's stroke colour
    // at width 1.0, the pattern shown kept.
    void SetAttribute(Object* stroke) override;
    // A new PatternLine of the colour, the width and the edited pattern.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kPatLnEdAide; }
    Object* CreateAide() override;
};

class PatLnEdAide : public LineEdAide, public PatternEditorHost {
    IW_OBJECT_CLASS(PatLnEdAide, classid::kPatLnEdAide)
public:
    static constexpr int32_t kTemplate = 20524, kStyleTemplate = 20574;
    static constexpr uint32_t kWidth = 299, kWidthLabel = 208;

    PatLnEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    void GetWidthControlIds(uint32_t* first, uint32_t* second) override {
        *first = kWidth;
        *second = kWidthLabel;
    }
    // The colour of the editor is the stroke's colour.
    Object* GetColor() const override { return state_.Color(); }
    void SetColor(Object* color) override;
    Object* GetPatternColor() const override { return state_.Color(); }
    void SetPatternColor(Object* color) override { state_.SetColor(color); }
    Object* GetShownPatternAttribute() const override { return state_.Shown(); }
    void SetShownPatternAttribute(Object* attribute) override { state_.SetShown(attribute); }
    InspectorAide* EditorAide() override { return this; }
    bool IsStrokeEditor() const override { return true; }
    void ApplyEditedPattern() override;
    void OnColorChanged(Object* color) override;

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    intptr_t OnSheetOther(plat::Event& e) override { return PatternEditorScroll(this, e); }

private:
    PatternEditorState state_;
};

}  // namespace iw
