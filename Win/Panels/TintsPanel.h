#pragma once
// The tints panel: a base colour (well 100) and its tints of 10 to 90 %
// (wells 110 to 190), the custom tint of field 701 / scroll bar 702
// (well 200) and, with "SplitColorWell" Yes, the full base beside it (well
// 210; with No it repeats the custom tint). Any well drags its colour out;
// a double click brings the mixer and the colour list forward; the right
// button adds the well's colour to the colour list; button 30066 runs the
// new tint dialog (20275), with Ctrl it adds the custom tint at once.
// Colours dropped on the wells become the panel's base (a tint of the base
// only moves the custom percentage).
//
// TintMgr (423) follows the current document's colour list: a shown base
// that leaves the list is shown as an unnamed copy. TintMgrAide (424) owns
// sheet 20701 in the tabbed panel of its group (with the colour mixer).

#include <cstdint>
#include <string>

#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"
#include "platform/base.h"

namespace iw {

class Color6;
class DocMan;
class MList;
class TintColor6;

inline constexpr int32_t kTintsSheet = 20701, kNewTintDialog = 20275;
inline constexpr uint32_t kTintBaseWell = 100, kTintCustomWell = 200, kTintSplitWell = 210;
inline constexpr uint32_t kTintPercentField = 701, kTintPercentBar = 702, kTintAddButton = 30066;
inline constexpr int32_t kTintsHelpTopic = 139;

// The tint value of a well: 100 the whole base, 110 to 190 (id - 100) %,
// 200 and 210 the custom percentage.
uint16_t TintWellValue(uint32_t well, int32_t customPercent);

class TintMgr : public DocPanel {
    IW_OBJECT_CLASS(TintMgr, classid::kTintMgr)
public:
    TintMgr() = default;
    ~TintMgr() override;
    // The base attach, then "ColorList" and "DocMan" delivered at once and
    // "ColorChanged" later.
    void AttachDocument() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override { return 424; }
    Object* CreateAide() override;
    // A tint shows its base with its percentage in field 701 (a full tint
    // leaves the field); another colour is shown as it is.
    void ShowColor(Object* color);
    Object* GetShownColor() const { return shown_; }
    // The shown colour found again in the colour list by name; one that is
    // not there (or has no name) is shown as an unnamed copy.
    void RefindShownColor(MList* list);

private:
    Object* shown_ = nullptr;  // retained
};

class TintMgrAide : public DialogAide {
    IW_OBJECT_CLASS(TintMgrAide, 424)
public:
    TintMgrAide() = default;
    ~TintMgrAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // The colour of the last pressed well: the base for well 100 (and 210
    // while "SplitColorWell" is Yes), else a new tint of the base.
    Object* GetEditedAttribute() override { return CurrentColor(); }
    Object* CurrentColor();
    // Ignored while a well is dragged. A tint of the present base moves
    // field 701 only; another colour becomes the base. With notify the
    // manager hears of a new base.
    void SetColor(Object* color, bool notify) override;
    // Field 701 from a 16.16 fraction (whole part x 100).
    void SetPercentage(int32_t fraction);
    void Enable(bool flag) override;
    Color6* GetBase() const { return base_; }
    int32_t CustomPercent() const;
    plat::WindowId Window() const { return GetDialogWindow(); }
    intptr_t SheetEvent(plat::Event& e);
    intptr_t WellEvent(plat::Event& e, uint32_t well, const plat::WndProc& old);
    void RepaintWells(uint32_t from, uint32_t to);

private:
    void SetBase(Color6* base);
    void WritePercent(int32_t percent);
    void RunAdd(bool immediately);

    Color6* base_ = nullptr;        // retained
    TintColor6* custom_ = nullptr;  // retained: the last custom tint made
};

// The aide of the open tints panel, or null; the id of the last pressed
// well (100 to 210).
TintMgrAide* OpenTintsAide();
uint32_t LastPressedTintWell();
void SetLastPressedTintWellForTesting(uint32_t well);

// The new tint dialog's OK: the tint (its base first when the base is not
// in the document's colour list by name, as a spot or process copy under
// its display name) added under the name (made unique with "%s-%d") as one
// command. Returns the added tint; raises the error of a failed step, the
// list then unchanged.
TintColor6* AddTintToColorList(DocMan* document, TintColor6* tint, const std::string& name, bool spot);
// The tint added under its display name (the right-button menu and Ctrl
// with button 30066); errors are posted. The added tint or null.
TintColor6* AddTintWithItsName(Object* color);
// The new tint dialog for the custom tint (modal); true on OK.
bool RunNewTintDialog(plat::WindowId owner, TintColor6* tint);
// Test seam: the dialog's answer (name and spot flag) instead of the
// modal dialog; null runs the dialog.
using NewTintAnswer = bool (*)(TintColor6* tint, std::string* name, bool* spot);
void SetNewTintAnswerForTesting(NewTintAnswer answer);

// A new manager initialised as panel 423; -108 when memory runs out.
TintMgr* NewTintMgr();

}  // namespace iw
