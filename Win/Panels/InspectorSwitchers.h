#pragma once
// The object inspector's switchers: the element switcher ElemSw (its page
// follows the selection), the fill switcher FillSw and the stroke switcher
// LineSw (their pages follow the board values "FillProc" and
// "StrokeProc"), and InspMgr, which holds the element switcher and
// remembers its page in the preference "InspectorPanel".
//
// A switcher shows its first page whose class id equals the inspector page
// id (GetInspectorPageId) of what it inspects; an id no page has leaves the
// page shown. The switchers' aides load the sheets 20211 (element), 20500
// (fill) and 20520 (stroke) into the tabbed panel of their panel group; the
// pages' sheets are nested in them, and switching pages selects the page's
// sheet. In the graphic-style dialog's host window the fill and stroke
// aides make their sheets from 20557 and 20529 there instead.

#include <cstdint>
#include <functional>
#include <string>

#include "Win/Framework/Switcher.h"

namespace iw {

class ElemEd;
class KUISheet;

// Sheet templates and identifiers.
inline constexpr int32_t kElemSwTemplate = 20211;
inline constexpr int32_t kFillSwTemplate = 20500, kFillSwHostTemplate = 20557;
inline constexpr int32_t kLineSwTemplate = 20520, kLineSwHostTemplate = 20529;
// Controls of the switcher sheets: the caption and the type popup.
inline constexpr uint32_t kCaptionItem = 107;
inline constexpr uint32_t kTypePopup = 101;
// The type popups' string lists.
inline constexpr int32_t kFillTypeList = 20500, kStrokeTypeList = 20506;
// The lens warning and its "do not warn again" box.
inline constexpr int32_t kLensWarningDialog = 4243;
inline constexpr uint32_t kLensWarningBox = 100;

class InspMgr : public Switcher {
    IW_OBJECT_CLASS(InspMgr, classid::kInspMgr)
public:
    InspMgr() = default;
    // The element switcher as the only page, then the page "InspectorPanel"
    // names (0 when out of range).
    Object* Init(int32_t classId) override;
    void Notify(Object* key, Object* value) override;
    void AttachDocument() override;
    using Switcher::SwitchTo;
    // Remembers the page's index in "InspectorPanel".
    void SwitchTo(DocPanel* page) override;
    void ShowSelection(Object* selection);
    int32_t GetAideClassId() override { return classid::kInspMgrAide; }
    Object* CreateAide() override;
};

class InspMgrAide : public SwitcherAide {
    IW_OBJECT_CLASS(InspMgrAide, classid::kInspMgrAide)
public:
    InspMgrAide() = default;
    ~InspMgrAide() override;
    // Loads no sheet; records itself as the application's inspector aide.
    VeltoAide* InitAide(int32_t classId) override;
    void Enable(bool flag) override { (void)flag; }
    virtual void ShowSingle(Object* element) { (void)element; }
    virtual void ShowCount(int32_t count) { (void)count; }
    virtual void ShowNothing() {}
};
// The application's inspector aide (null while there is none).
InspMgrAide* InspectorAideRecord();

class ElemSw : public Switcher {
    IW_OBJECT_CLASS(ElemSw, classid::kElemSw)
public:
    ElemSw() = default;
    // The twelve element pages, in their order.
    Object* Init(int32_t classId) override;
    void Notify(Object* key, Object* value) override;
    void AttachDocument() override;
    using Switcher::SwitchTo;
    // Window > Object: an aide whose sheet went with its tabbed panel's
    // close box is let go first, so that a new one loads the sheet again.
    void SwitchTo(int32_t classId) override;
    // The switcher's switch, then the page is given what it shows.
    void SwitchTo(DocPanel* page) override;
    int32_t GetAideClassId() override { return classid::kElemSwAide; }
    Object* CreateAide() override;
    // The page for the selection (the rules of InspectorRules.h, then the
    // active tool's answer).
    void ShowSelection(Object* selection);
};

// What the three switcher aides share: the sheet in the tabbed panel, its
// procedure, the selection of the page's nested sheet.
class InspectorSwitcherAide : public SwitcherAide {
public:
    InspectorSwitcherAide() = default;
    ~InspectorSwitcherAide() override;
    void PageIndexHook(int16_t index) override;
    void PageAideHook(Object* aide) override;
    // Selects the current page aide's sheet in the switcher's sheet (none
    // without a page).
    void SelectPageSheet();
    intptr_t SheetEvent(plat::Event& e);

protected:
    // Loads the template as a panel sheet with the identifier; false
    // without one.
    bool LoadSwitcherSheet(int32_t templateId, long sheetId);
    virtual void OnSheetInit(plat::WindowId window) { (void)window; }
    virtual intptr_t OnSheetCommand(uint32_t id, uint32_t note) {
        (void)id, (void)note;
        return 0;
    }
    Switcher* GetSwitcher() const;
    plat::WindowId Window() const;

private:
    Object* shownPageAide_ = nullptr;  // not retained
    bool selected_ = false;
};

class ElemSwAide : public InspectorSwitcherAide {
    IW_OBJECT_CLASS(ElemSwAide, classid::kElemSwAide)
public:
    ElemSwAide() = default;
    ~ElemSwAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // Shows the caption again; the dialog itself stays enabled.
    void Enable(bool flag) override;
    // The caption of the current document's selection into item 107.
    void UpdateCaption();
    const std::string& GetCaption() const { return caption_; }

protected:
    void OnSheetInit(plat::WindowId window) override;
    // Commands go to the sheet of the current page.
    intptr_t OnSheetCommand(uint32_t id, uint32_t note) override;

private:
    std::string caption_;
};

// The fill and stroke switchers are twins.
class AttributeSwitcher : public Switcher {
public:
    AttributeSwitcher() = default;
    void Notify(Object* key, Object* value) override;
    void AttachDocument() override;
    using Switcher::SwitchTo;
    // As the element switcher's: a dead sheet's aide is let go first.
    void SwitchTo(int32_t classId) override;
    // The switcher's switch; a page is given the board's attribute (none
    // for "MultiValued"); no page sets the popup to "none".
    void SwitchTo(DocPanel* page) override;
    // The page for the board value: none for null; a blank popup and no
    // page for "MultiValued"; else the page of the attribute's id.
    void ShowAttributePage(Object* value);
    // The current page's apply, or, without one, the fill or stroke
    // removed. Errors are reported and the panel stays.
    void Apply();
    // A choice of popup 101 (item data: page index + 1, 0 for none).
    void ChooseType(int32_t itemData);
    virtual bool IsStroke() const = 0;
    const char* Key() const { return IsStroke() ? "StrokeProc" : "FillProc"; }
};

class FillSw : public AttributeSwitcher {
    IW_OBJECT_CLASS(FillSw, classid::kFillSw)
public:
    FillSw() = default;
    Object* Init(int32_t classId) override;
    bool IsStroke() const override { return false; }
    int32_t GetAideClassId() override { return classid::kFillSwAide; }
    Object* CreateAide() override;
    // The twins' operation under each one's own name.
    void ShowFillPage(Object* value) { ShowAttributePage(value); }
};

class LineSw : public AttributeSwitcher {
    IW_OBJECT_CLASS(LineSw, classid::kLineSw)
public:
    LineSw() = default;
    Object* Init(int32_t classId) override;
    bool IsStroke() const override { return true; }
    int32_t GetAideClassId() override { return classid::kLineSwAide; }
    Object* CreateAide() override;
    void ShowStrokePage(Object* value) { ShowAttributePage(value); }
};

class AttributeSwitcherAide : public InspectorSwitcherAide {
public:
    AttributeSwitcherAide() = default;
    ~AttributeSwitcherAide() override;
    VeltoAide* InitAide(int32_t classId) override;
    // Every control of the dialog; the dialog itself stays enabled.
    void Enable(bool flag) override;
    // Stores the index; selects the popup entry of index + 1 (none for a
    // negative value) and remembers it process-wide.
    void PageIndexHook(int16_t index) override;
    virtual bool IsStroke() const = 0;

protected:
    void OnSheetInit(plat::WindowId window) override;
    intptr_t OnSheetCommand(uint32_t id, uint32_t note) override;
};

class FillSwAide : public AttributeSwitcherAide {
    IW_OBJECT_CLASS(FillSwAide, classid::kFillSwAide)
public:
    FillSwAide() = default;
    bool IsStroke() const override { return false; }
};

class LineSwAide : public AttributeSwitcherAide {
    IW_OBJECT_CLASS(LineSwAide, classid::kLineSwAide)
public:
    LineSwAide() = default;
    bool IsStroke() const override { return true; }
};

// The process-wide popup values (page index + 1) of the fill and stroke
// switchers.
int32_t RememberedTypeEntry(bool stroke);

// The spot-colour-under-lens warning: at most once per run, and only while
// "WarnSpotColorUnderLens" is yes; its "do not warn again" box turns the
// preference off. The runner (the modal dialog 4243 unless replaced, for
// tests) answers whether the box was ticked. Answers whether it was shown.
bool WarnLensOnce();
using LensWarningRunner = std::function<bool()>;
void SetLensWarningRunner(LensWarningRunner runner);
void ResetLensWarning();

// The graphic-style dialog's host window, where the fill and stroke
// switchers' aides make their sheets (0 while there is none).
void SetStyleHostWindow(plat::WindowId window);
plat::WindowId GetStyleHostWindow();

// -108 when memory runs out; an error during initialisation releases the
// object and passes on.
InspMgr* NewInspMgr();
ElemSw* NewElemSw();
FillSw* NewFillSw();
LineSw* NewLineSw();

}  // namespace iw
