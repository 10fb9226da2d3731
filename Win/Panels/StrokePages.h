#pragma once
// The stroke pages: BasLnEd edits a basic stroke (colour, overprint, width,
// cap, join, miter limit, dash pattern, start and end arrowheads), BdrLnEd
// one of the 23 decorative stroke effects (colour, width, length, spacing).
// The stroke switcher shows the page of the current stroke's class.
//
// Limits: widths 0 ... 288 points, miter limits 1 ... 57, effect lengths
// 0.25 ... 576 points, spacings 0 ... 576 points; values are clamped before
// a stroke is made of them.

#include <cstdint>
#include <functional>
#include <string>

#include "Win/Panels/InspectorPages.h"

namespace iw {

class DocMan;
class LinePat;
class MList;

inline constexpr Fixed kShownMiterLimit = 253212;  // 3.8637
inline constexpr Fixed kMinMiterLimit = 0x10000, kMaxMiterLimit = 57 * 0x10000;
inline constexpr Fixed kMinEffectLength = 0x4000, kMaxEffectLength = 576 * 0x10000;
inline constexpr int16_t kNeonEffect = 3840;
inline constexpr int32_t kDashDialog = 20528;
inline constexpr int32_t kEffectList = 20507, kStrokeEntryTexts = 20508;

class BasLnEd : public LineEd {
    IW_OBJECT_CLASS(BasLnEd, classid::kBasLnEd)
public:
    BasLnEd() = default;
    // "DashPatterns" and "Arrowheads" go to the aide's lists.
    void Notify(Object* key, Object* value) override;
    void AttachDocument() override;
    // A stroke that is not a BasicLine shows its colour and width with the
    // defaults: no overprint, butt cap, miter join, miter limit 3.8637,
    // solid, no arrowheads. Without a stroke the width is 1 point.
    void SetAttribute(Object* stroke) override;
    // A new BasicLine of the shown values.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kBasLnEdAide; }
    Object* CreateAide() override;
};

class BasLnEdAide : public LineEdAide {
    IW_OBJECT_CLASS(BasLnEdAide, classid::kBasLnEdAide)
public:
    static constexpr int32_t kTemplate = 20522, kStyleTemplate = 20572;
    static constexpr uint32_t kWell = 201, kOverprint = 203, kMiter = 205, kDash = 206, kArrow1 = 207,
                              kArrow2 = 208, kWidth = 299;
    static constexpr uint32_t kCapSquare = 30037, kCapRound = 30038, kCapButt = 30039;
    static constexpr uint32_t kJoinMiter = 30040, kJoinRound = 30041, kJoinBevel = 30042;

    struct Values {
        bool overprint = false;
        int16_t cap = 0, join = 0;
        Fixed miter = kShownMiterLimit;
        Object* dash = nullptr;  // not retained
        Object* arrow1 = nullptr;
        Object* arrow2 = nullptr;
    };

    BasLnEdAide() = default;
    ~BasLnEdAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    void GetWidthControlIds(uint32_t* first, uint32_t* second) override {
        *first = kWidth;
        *second = 202;
    }
    // With a sheet the miter limit is field 205 clamped to 1 ... 57 (the
    // last shown value when it holds no number) and overprint box 203;
    // without one the values last shown.
    Values GetStrokeValues();
    void ShowStrokeValues(const Values& values);
    void SetDashList(Object* list);
    void SetArrowheadList(Object* list);
    void OnColorChanged(Object* color) override;
    // The editor's answer for an arrowhead list: 0 or 1000 cancelled; else
    // the arrowhead joins the document's list and becomes the start (above
    // 1000) or end arrowhead, and the stroke is applied.
    void ArrowheadEdited(int32_t result, Object* arrowhead);

    // The current dash (the dash dialog gives it a new one).
    Object* GetDash() const { return dash_; }
    void SetDash(Object* dash);
    MList* GetDashList() const;
    // Runs the dash dialog on the current pattern; true when it ended with
    // OK (the new pattern is then the current dash and applied).
    bool EditDashPattern();

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

private:
    void FillDashCombo();
    void FillArrowCombos();
    void RefreshColor();
    void ReadWidthBack();

    Object* dash_ = nullptr;       // retained
    Object* arrow1_ = nullptr;     // retained
    Object* arrow2_ = nullptr;     // retained
    Object* arrowList_ = nullptr;  // retained
    Object* dashList_ = nullptr;   // retained
    int16_t cap_ = 0, join_ = 0;
    bool shownOverprint_ = false;
    Fixed shownMiter_ = kShownMiterLimit;
    // The miter limit's text as shown: a field left as it was gives the
    // shown value back exactly, not its four-decimal reading.
    std::string shownMiterText_;
    bool fillingDash_ = false;  // the dash list is being refilled
};

class BdrLnEd : public LineEd {
    IW_OBJECT_CLASS(BdrLnEd, classid::kBdrLnEd)
public:
    BdrLnEd() = default;
    // Colour, width and, for a custom stroke, effect, length (the width
    // when 0) and spacing; without a stroke width 20, length 20, spacing 0,
    // effect 0.
    void SetAttribute(Object* stroke) override;
    // A new custom stroke: family 4 (width only) for "Neon", else family 3.
    OPtr<Object> BuildAttribute() override;
    int32_t GetAideClassId() override { return classid::kBdrLnEdAide; }
    Object* CreateAide() override;
};

class BdrLnEdAide : public LineEdAide {
    IW_OBJECT_CLASS(BdrLnEdAide, classid::kBdrLnEdAide)
public:
    static constexpr int32_t kTemplate = 20523, kStyleTemplate = 20573;
    static constexpr uint32_t kWell = 201, kEffect = 204, kLength = 205, kSpacing = 206, kPreview = 207,
                              kWidth = 299;

    struct Values {
        int16_t family = 3;
        int16_t effect = 0;
        Fixed length = 20 * 0x10000;
        Fixed spacing = 0;
    };

    BdrLnEdAide() = default;
    VeltoAide* InitAide(int32_t classId) override;
    void GetWidthControlIds(uint32_t* first, uint32_t* second) override {
        *first = kWidth;
        *second = kWell;
    }
    // The chosen effect; its length and spacing read and clamped, the
    // fields rewritten (not read for "Neon"). Without a sheet the values
    // last shown.
    Values GetCustomStrokeValues();
    void ShowCustomStrokeValues(int16_t effect, Fixed length, Fixed spacing);
    void OnColorChanged(Object* color) override;
    // Length and spacing re-expressed in the new units (left alone while
    // they are disabled).
    void SetTarget(Object* units) override;
    int16_t GetEffect() const { return effect_; }
    int16_t GetPreviousEffect() const { return previous_; }

protected:
    void OnSheetInit() override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;

private:
    void EnableLengthFields(bool enable);
    void RefreshColor();

    int16_t effect_ = -1;  // 0xFFFF: none yet
    int16_t previous_ = -1;
    Fixed shownLength_ = 20 * 0x10000, shownSpacing_ = 0;
};

// The dash pattern of up to eight lengths: the leading non-zero lengths
// (the first zero ends it).
int16_t LeadingDashCount(const Fixed* lengths, int16_t count);
// Interns the pattern and, when the document's dash list does not hold the
// shared one, adds it through one LinePatCmd (item 58 of list 20100);
// answers the shared pattern. Nothing is added without a document.
LinePat* AddDashPatternToDocument(DocMan* document, LinePat* pattern);
// Interns the arrowhead and, when the list does not hold it, adds it
// through one AddArrowHeadCmd; answers the shared arrowhead.
Object* AddArrowheadToDocument(DocMan* document, Object* arrowhead);

// The arrowhead editor (ArrowheadEditor.h) on a fresh arrowhead, loading
// copyFrom when given: 1 accepted, 0 cancelled (1001 and 1000 for the start
// list), -1 when it could not open. A test may install its own editor.
using ArrowheadEditorHook = std::function<int32_t(Object* arrowhead, Object* copyFrom, bool start)>;
void SetArrowheadEditorHookForTesting(ArrowheadEditorHook hook);
int32_t OpenArrowheadEditor(Object* arrowhead, Object* copyFrom, bool start);

// The dash dialog's procedure on the stroke page's aide (template 20528).
plat::WndProc DashDialogProc(BasLnEdAide* aide);

BasLnEd* NewBasLnEd();
BdrLnEd* NewBdrLnEd();

}  // namespace iw
