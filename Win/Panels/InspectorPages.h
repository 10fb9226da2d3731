#pragma once
// The bases of the object inspector's pages. A page is a pair: a model-side
// panel (ElemEd, FillEd, LineEd, derived from DocPanel) that follows the
// current document's board, and its aide (derived from InspectorAide, a
// DialogAide) that owns the page's sheet, nested in the sheet of the
// switcher that shows the page (InspectorSwitchers.h).
//
// Every apply is one undoable step: an element page edits a copy of the
// inspected element through one AssocCmd (named by item 44 of list 20100);
// a fill page hands a new fill to ApplyFill (item 12), a stroke page a new
// stroke to ApplyStroke (item 13). A failed apply leaves the document as it
// was, reports the error (PostError) and shows the unchanged values again.
//
// Measurements are shown in the document's units ("Units", the aides'
// target). Boxes are raised to at least 0.01 point wide and high, stroke
// widths kept within 0 ... 288 points, before anything is made of them.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DocPanel.h"

namespace iw {

class AssocCmd;
class DocMan;
class Element;
class KUISheet;
class MName;
class UnitHandler;

// The three families of pages, by the switcher that holds them.
enum class PageFamily { kElement = 0, kFill = 1, kStroke = 2 };

// Limits of the fields.
inline constexpr Fixed kMinBoxSide = 655;            // 0.01 point
inline constexpr Fixed kMaxStrokeWidthPt = 0x1200000;  // 288 points
// Command names: items of list 20100.
inline constexpr int32_t kFillUndoItem = 12, kStrokeUndoItem = 13, kElementUndoItem = 44, kDashUndoItem = 58;
// The private message of the help button.
inline constexpr uint32_t kPageHelpMessage = 32769;

// The switcher aide of each family whose sheet takes the pages' sheets
// (null while there is none).
DialogAide* CurrentSwitcherAide(PageFamily family);
void SetCurrentSwitcherAide(PageFamily family, DialogAide* aide);

// The board value of a manager by name.
Object* PageValue(VeltoManager* manager, const char* key);
// True for the key named.
bool IsKey(Object* key, const char* name);

// What the page aides share: the nested sheet, the binding of its window,
// the conventions of its dialog procedure.
class InspectorAide : public DialogAide {
public:
    InspectorAide() = default;
    // Takes the sheet out of the switcher's sheet and ends it.
    ~InspectorAide() override;

    // Loads the template as a sheet nested in the sheet of the family's
    // switcher aide; false (no sheet) when that aide or its sheet is missing.
    bool LoadNestedSheet(PageFamily family, int32_t templateId);
    // The sheet procedure: binds the window at initialisation and forgets
    // it at destruction; commands and private messages go to the hooks.
    intptr_t SheetEvent(plat::Event& e);

    // The page that owns the aide.
    DocPanel* GetPage() const;
    plat::WindowId Window() const;
    // The target as the units object (null when it is none).
    UnitHandler* Units() const;

protected:
    virtual void OnSheetInit() {}
    virtual intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
        (void)id, (void)note, (void)lparam;
        return 0;
    }
    virtual intptr_t OnSheetUser(uint32_t code, uintptr_t wparam, intptr_t lparam) {
        (void)code, (void)wparam, (void)lparam;
        return 0;
    }
    // Every other event of the sheet (scroll bars, paint); 0 leaves it to
    // the default handling.
    virtual intptr_t OnSheetOther(plat::Event& e) {
        (void)e;
        return 0;
    }
    // Command 1 (Enter) on every page: the page applies, then the main
    // frame window is activated.
    void ApplyAndActivate();
};

// ---- Element pages

class ElemEd : public DocPanel {
    IW_OBJECT_CLASS(ElemEd, classid::kElemEd)
public:
    ElemEd() = default;
    // Stores the element (not retained) and enables the aide unless the
    // element is locked.
    virtual void SetElement(Element* element);
    // Writes the page's controls into the command's copy; empty here.
    virtual void ApplyToCopy(Element* copy) { (void)copy; }
    // One AssocCmd on the inspected element; nothing without a document or
    // an inspected element.
    virtual void Apply();
    Element* GetElement() const { return element_; }

    void AttachDocument() override;
    void Hide() override;
    void Notify(Object* key, Object* value) override;
    int32_t GetAideClassId() override;
    Object* CreateAide() override;

    // The command and the copy while the page writes, for the group's
    // transformation that must go through the same command.
    static AssocCmd* WritingCommand();
    static Element* WritingElement();
    static Element* WritingCopy();

protected:
    Element* element_ = nullptr;  // not retained; null while hidden
};

class ElemEdAide : public InspectorAide {
    IW_OBJECT_CLASS(ElemEdAide, classid::kElemEdAide)
public:
    ElemEdAide() = default;
    // Enables or disables every control of the sheet.
    void Enable(bool flag) override;
    // The sheet exists, is visible and enabled.
    virtual bool IsLive();
};

class BoxEd : public ElemEd {
    IW_OBJECT_CLASS(BoxEd, classid::kBoxEd)
public:
    BoxEd() = default;
    // The element's box without the stroke, into the box fields.
    void SetElement(Element* element) override;
    // The copy mapped onto the box read from the fields.
    void ApplyToCopy(Element* copy) override;
    int32_t GetAideClassId() override;
    Object* CreateAide() override;
};

class BoxEdAide : public ElemEdAide {
    IW_OBJECT_CLASS(BoxEdAide, classid::kBoxEdAide)
public:
    static constexpr int32_t kTemplate = 20223;
    static constexpr uint32_t kX = 201, kY = 202, kWidth = 203, kHeight = 204;

    BoxEdAide() = default;
    // Loads template 20223 (only for its own class id; the subclasses load
    // their own).
    VeltoAide* InitAide(int32_t classId) override;
    // Without a sheet 0, 0, 1.0 and 1.0; width and height at least 0.01.
    virtual void GetBox(Fixed* x, Fixed* y, Fixed* width, Fixed* height);
    virtual void SetBox(Fixed x, Fixed y, Fixed width, Fixed height);
    // The four fields read in the old units and written in the new ones.
    void SetTarget(Object* units) override;

protected:
    intptr_t OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) override;
    // A field left as it was shown gives the shown value back exactly,
    // so that applying an untouched box does not move it by the rounding
    // of its text.
    Fixed ReadField(uint32_t id, int32_t axis, size_t slot);

private:
    Fixed shown_[4] = {};
    std::string shownText_[4];
};

// ---- Fill and stroke pages

// What the fill and stroke pages share: the attribute of the board, the
// undo name, the apply through ApplyFill or ApplyStroke.
class AttributePage : public DocPanel {
public:
    AttributePage() = default;
    virtual void SetAttribute(Object* attribute) { (void)attribute; }
    // A new attribute or null for none.
    virtual OPtr<Object> BuildAttribute() { return {}; }
    // BuildAttribute applied to the selection as one step; a null
    // attribute removes the fill or stroke. Nothing without a document.
    virtual void Apply();

    void AttachDocument() override;
    void Notify(Object* key, Object* value) override;

    // The board's attribute, null for none or "MultiValued".
    Object* CurrentAttribute();

protected:
    virtual bool IsStroke() const = 0;
    // After a failed apply: the unchanged attribute shown again.
    virtual void Republish() = 0;
    void ForwardColorChanged(Object* color);
};

class FillEd : public AttributePage {
    IW_OBJECT_CLASS(FillEd, classid::kFillEd)
public:
    FillEd() = default;
    int32_t GetAideClassId() override;
    Object* CreateAide() override;

protected:
    bool IsStroke() const override { return false; }
    // Every fill page shows the unchanged fill: "FillProc" published again.
    void Republish() override;
};

class FillEdAide : public InspectorAide {
    IW_OBJECT_CLASS(FillEdAide, classid::kFillEdAide)
public:
    FillEdAide() = default;
    // Empty here; the pages refresh an edited colour.
    virtual void OnColorChanged(Object* color) { (void)color; }
};

class LineEd : public AttributePage {
    IW_OBJECT_CLASS(LineEd, classid::kLineEd)
public:
    LineEd() = default;
    // The base's attach, then the aide is made.
    void AttachDocument() override;
    int32_t GetAideClassId() override;
    Object* CreateAide() override;

protected:
    bool IsStroke() const override { return true; }
    // The page shows the unchanged stroke again.
    void Republish() override;
};

class LineEdAide : public InspectorAide {
    IW_OBJECT_CLASS(LineEdAide, classid::kLineEdAide)
public:
    LineEdAide() = default;
    ~LineEdAide() override;
    virtual Object* GetColor() const { return color_; }
    void GetColorAndWidth(Object** color, Fixed* width);
    // The dialog items of the width field; 0 and 0 here.
    virtual void GetWidthControlIds(uint32_t* first, uint32_t* second) { *first = *second = 0; }
    // 0 without a sheet; the width field as a length, within 0 ... 288 pt.
    virtual Fixed GetWidth();
    virtual void SetColor(Object* color);
    virtual void SetWidth(Fixed width);
    void SetColorAndWidth(Object* color, Fixed width);
    virtual void OnColorChanged(Object* color) { (void)color; }

private:
    Object* color_ = nullptr;  // retained
};

// The stock line weights are the preferences' table (StockLineWeights,
// Core/Props/Prefs.h).
// Refills the combo (emptied first when reset is set): 0.25 point shows as
// item 13 of list 20103, every other weight in points through the format
// item 12 of that list.
void FillStockWeights(InspectorAide* aide, uint32_t comboId, bool reset);
// The chosen entry's weight into the width field, then the page applies;
// nothing without a chosen entry.
void ApplyStockWeight(LineEdAide* aide, uint32_t comboId);
// -108 when memory runs out.
ElemEd* NewElemEd();
BoxEd* NewBoxEd();
FillEd* NewFillEd();
LineEd* NewLineEd();

}  // namespace iw
