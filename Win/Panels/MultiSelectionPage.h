#pragma once
// The multiple-selection page MultiEd: what several selected elements
// share. The width (807) and height (808) show a value only when every
// element agrees; a typed size resizes every unlocked element from its
// top-left corner. The two auto-expand toggles (31200 width, 31201 height)
// are shown when the selection holds a text block (also inside a group):
// a toggle is on only when every block has it, and a click sets it for
// every block, text inside groups included (sizes are never given to text
// inside groups). Everything applied goes into one undoable command.
// In the double-byte editions the horizontal and vertical buttons (30091,
// 30092 with label 30099) set the orientation of every text block, whose
// width and height then trade their tags.

#include <cstdint>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class MList;

struct MultiValues {
    Fixed width = 0;
    bool widthValid = false;
    Fixed height = 0;
    bool heightValid = false;
    int16_t flags = -1;  // bit 0 width, bit 1 height
    bool widthTouched = false;
    bool heightTouched = false;
    bool hasTextBlock = false;
    // Double-byte editions: the text orientation (0 horizontal, 1
    // vertical, -1 mixed); gathered, known is whether some text is
    // oriented; read, whether the orientation was changed.
    int16_t orientation = 0;
    bool orientationKnown = false;
    bool hasOrientedText = false;
};

// The double-byte (CJK) editions edit the text orientation too (the
// edition setting, GetEditionCode).
bool MultiPageOrientsText();

// A text composer that is not text in a path and is not locked.
bool IsPlainTextBlock(Element* element);

class MultiEd : public ElemEd {
    IW_OBJECT_CLASS(MultiEd, classid::kMultiEd)
public:
    MultiEd() = default;
    // The selection list of the board is what the page shows.
    void SetElement(Element* element) override;
    void Apply() override;
    int32_t GetAideClassId() override { return classid::kMultiEdAide; }
    Object* CreateAide() override;

    static void GatherAutoExpand(MList* list, MultiValues* values);
    static void GatherCommonSize(MList* list, MultiValues* values);
    static void GatherOrientation(MList* list, MultiValues* values);

private:
    void ApplyToSelection();
};

class MultiEdAide : public ElemEdAide {
    IW_OBJECT_CLASS(MultiEdAide, classid::kMultiEdAide)
public:
    static constexpr int32_t kTemplate = 20229;
    static constexpr uint32_t kWidth = 807, kHeight = 808, kAutoWidth = 31200, kAutoHeight = 31201;
    static constexpr uint32_t kHorizontal = 30091, kVertical = 30092, kOrientationLabel = 30099;

    MultiEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    // The page is never disabled.
    void Enable(bool flag) override { (void)flag; }
    void SetValues(MList* list, const MultiValues& values);
    // The fields as typed, the touched flags (then cleared), the flags shown.
    void GetValues(MultiValues* values);
    void SetTarget(Object* units) override;
    // The auto-expand flags shown (process-wide).
    static int16_t ShownFlags();
    int16_t GetOrientation() const { return orientation_; }
    bool IsOrientationChanged() const { return orientationChanged_; }
    // A value other than the stored one is stored and marks the
    // orientation changed; the same value clears the mark.
    void SetOrientation(int16_t value);

protected:
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

private:
    void ShowOrientation();
    bool widthTouched_ = false;
    bool heightTouched_ = false;
    int16_t orientation_ = 0;
    bool orientationChanged_ = false;
};

}  // namespace iw
