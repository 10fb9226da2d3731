#pragma once
// The pointer tools: PointerTool decides at the press, in a fixed order,
// what the click does (enter the transform-handle mode by a double click,
// grab a handle of a selected element, move the selection, grab a guide,
// select what lies under the pointer, or start a marquee) and hands the
// rest of the drag to the tool that performs it. SelectTool is the arrow of
// the toolbox (GetPointerTool): it tracks the marquee itself, owns the
// right-button context menu and switches to the handle tool while the
// pointer hovers over a document in transform-handle mode.
//
// The modifier word's bits used here: 0x1 (Shift) extends or toggles the
// selection, 0x4 (Alt) reaches inside groups, 0x2 (Ctrl with the right
// button) selects through the selection, 0x10 or 0x2 keep a double click
// out of the transform-handle mode. The subselect tool has all of Alt's
// bits (kAllAltBits) added.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "tools/Tool.h"

namespace iw {

class Element;
class List;

// What the Alt key adds to the modifier word; the subselect tool always
// selects with these bits.
inline constexpr int32_t kAllAltBits = 0x2378E594;
// Bits of the modifier word the selection step tests.
inline constexpr int32_t kPointerExtend = 0x1;
inline constexpr int32_t kPointerInsideGroups = 0x4;
inline constexpr int32_t kPointerThrough = 0x2;
// The part code that stands for the whole selection.
inline constexpr int32_t kPartWholeSelection = -2;
// The command id of the text tool, chosen when a double click edits text in
// place; the panel of the text editor window.
inline constexpr int32_t kTextToolCommand = 622;
inline constexpr int32_t kTextEditorPanel = 416;

class PointerTool : public Tool {
    IW_OBJECT_CLASS(PointerTool, classid::kPointerTool)
    IW_CLONEABLE(PointerTool)
public:
    // What a drag acts on.
    enum DragKind : int16_t {
        kDragMarquee = 0, kDragMove = 1, kDragGuide = 2, kDragTextLink = 3,
        kDragTextStart = 4, kDragTextEnd = 5, kDragTextRange = 6
    };

    PointerTool() = default;
    ~PointerTool() override;

    // The contact flag ("PointerContactSensitive" read at the press).
    virtual bool IsContactSensitive() { return contact_; }
    virtual void SetContactSensitive(bool on) { contact_ = on; }

    // Also copies every field of a pointer tool (the drag set shared).
    void CopyState(const Tool* source) override;
    // The press: see the header comment; answers the tracking tool, or
    // null when the click entered the transform-handle mode or started
    // editing a text (no drag follows).
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // Lets go of the drag set.
    void TrackCleanup() override;
    // The pointer options dialog.
    void ShowOptions() override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    int32_t FeedbackFlags(DrawEnvZero*) override { return 6; }

    // The selection step of a press at (x, y) with the modifier word; sets
    // the drag set, drag kind, part code and handle flag. Errors of the
    // document propagate (the selection may already be changed then).
    void SelectAtPoint(DocMan* doc, Fixed x, Fixed y, int32_t modifiers);
    // Whether this tool selects as the subselect tool does.
    bool IsSubselect() const { return GetClassId() == classid::kSubSelectTool; }

    Object* GetDragSet() const { return dragSet_.get(); }
    int16_t GetDragKind() const { return dragKind_; }
    int32_t GetPartCode() const { return partCode_; }
    FixedPoint GetHandlePoint() const { return handlePoint_; }
    bool IsHandleDrag() const { return handleFlag_; }
    Element* GetTextBlock() const { return textBlock_.get(); }
    int16_t GetClickInfo() const { return clickInfo_; }

protected:
    PointerTool(const PointerTool& other);
    // The double click that enters the transform-handle mode (true: entered).
    bool TryTransformHandles(DocMan* doc, Fixed x, Fixed y, int32_t modifiers);
    // Edits the text of the block at the point: in the text editor window
    // or in place (only with exactly one element selected).
    void EditTextAtPoint(Element* block, DocMan* doc, GrafView* view, int32_t modifiers, Fixed x, Fixed y);

    OPtr<Object> dragSet_;
    OPtr<Object> guidePage_;
    OPtr<Element> textBlock_;
    FixedPoint handlePoint_{};
    int16_t dragKind_ = kDragMarquee;
    int32_t partCode_ = 0;
    int16_t guideIndex_ = 0;
    int16_t clickInfo_ = 0;
    bool horizontalGuide_ = false;
    bool handleFlag_ = false;
    bool contact_ = false;
};

class SelectTool : public PointerTool {
    IW_OBJECT_CLASS(SelectTool, classid::kSelectTool)
    IW_CLONEABLE(SelectTool)
public:
    SelectTool() = default;
    // Loads the cursor "arrow"; initialising a second select tool answers
    // the shared one.
    Object* Init(int32_t classId) override;
    // Tells a current page tool to leave its mode first.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    // The marquee: when the pointer moved, the elements in the normalised
    // box of the press and the pointer join the selection (with Shift) or
    // become it; with the contact flag also those it touches. A drag that
    // began on an element or a handle (until the drag tools take it) only
    // commits the selection.
    void TrackEnd(DocMan* doc, GrafView* view) override;
    // The marquee as a dotted rectangle (nothing for other drags).
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    // In transform-handle mode the handle tool becomes the selected tool.
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    int32_t DoContextMenu() override;
    bool HasContextMenu() override { return true; }
    int32_t GetToolCmdId() override { return 621; }
    bool IsHovering() const { return hovering_; }

protected:
    SelectTool(const SelectTool& other) = default;

private:
    bool hovering_ = false;
};

// The shared select tool, made and initialised on first use; -108 when it
// cannot be made.
SelectTool* GetSelectToolInstance();
// The handle tool of the transform-handle mode (HandleTool.h).
Tool* GetHandleTool();
// The transform-handle mode of the document: the transform centre becomes
// the centre of the selection's bounds, the handle tool the "SelectedTool",
// and the handles are drawn.
void EnterTransformHandles(DocMan* doc);

}  // namespace iw
