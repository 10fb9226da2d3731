#pragma once
// AlignCmd: lines up the selected elements, or the selected points of
// paths, along the horizontal axis, the vertical axis or both: their left,
// centre or right (top, centre or bottom) aligned to a common reference, or
// spread evenly between the outermost ones or across the page. Every move
// is computed when the command is created; Do moves the elements (or
// points) by those amounts and Undo moves them back.
//
// A choice per axis (0 to 7) names what happens: 0 nothing; 1 to 3 align
// left/top, centres, right/bottom; 4 to 6 distribute those anchors; 7 equal
// gaps. Locked elements are not moved; their union is the reference of an
// alignment.

#include <cstdint>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class MList;
class Path;

class AlignCmd : public Command {
    IW_OBJECT_CLASS(AlignCmd, classid::kAlignCmd)
public:
    struct Item {
        OPtr<Object> element;  // the element; a one-point path for a point; the path of a point list
        Fixed anchorX = 0, anchorY = 0;
        Fixed width = 0, height = 0;
        Fixed dx = 0, dy = 0;
        int16_t sequence = 0;          // 0: a whole element or a point list; 1 upwards: a point
        std::vector<int16_t> indices;  // the selected points of a point list
        Fixed pathDx = 0, pathDy = 0;  // a blend key's point move in the path's own space
    };

    AlignCmd() = default;
    ~AlignCmd() override;

    // Kinds: -1 none, 0 align, 1 distribute; sub-modes 0 to 3 (see the
    // choice table). -108 when memory runs out.
    static AlignCmd* Create(DocMan* document, MName* name, MList* selection, int16_t hKind, int16_t hMode,
                            int16_t vKind, int16_t vMode, bool relativeToPage);
    void Init(DocMan* document, MName* name, MList* selection, int16_t hKind, int16_t hMode, int16_t vKind,
              int16_t vMode, bool relativeToPage);
    using Command::Init;

    void Do() override;
    void Undo() override;
    // No element or point would move (a single element aligned to itself).
    bool IsEmpty() const override;

    const std::vector<Item>& Items() const { return items_; }
    int16_t PointListCount() const { return pointLists_; }

private:
    void CollectElement(Object* object);
    void CollectPointList(Object* object);
    void AddPointItems(Path* path);
    void AddItem(Object* element, const FixedRect& box, int16_t sequence, int16_t count);
    void ComputeAxis(bool horizontal);
    void ToLocalDeltas();
    void ApplyMoves(bool forward);
    void MovePoints(Item& record, bool forward, int16_t* counter);

    int16_t hKind_ = -1, hMode_ = -1, vKind_ = -1, vMode_ = -1;
    int64_t widthSum_ = 0, heightSum_ = 0;  // wider than 16.16: many widths
    FixedRect itemsBox_{};
    FixedRect referenceBox_{};
    int16_t pointLists_ = 0;
    bool relativeToPage_ = false;
    std::vector<Item> items_;
    std::vector<int32_t> bySequence_;  // item index of each point sequence number, while moving
};

// The kind and sub-mode of a choice (-1, -1 for 0 and unknown choices).
void AlignChoiceToKind(int32_t choice, int16_t* kind, int16_t* mode);
// An AlignCmd over the document's selection named by item 41, run; nothing
// when both axes are none. Errors are posted with the name.
void RunAlign(DocMan* document, int32_t hChoice, int32_t vChoice, bool relativeToPage);
// RunAlign with the remembered choices.
void RepeatAlign(DocMan* document);
// Remembers the choices (a negative choice keeps the remembered one) and
// the page flag; answers whether the page flag changed (the align panel
// then refreshes its Apply button).
bool SetAlignChoices(int32_t hChoice, int32_t vChoice, bool relativeToPage);
void GetAlignChoices(int32_t* hChoice, int32_t* vChoice, bool* relativeToPage);
// The alignment of the view's menu commands: RunAlign, then the choices
// remembered (page flag off).
void RunAlignService(DocMan* document, int32_t hChoice, int32_t vChoice);

}  // namespace iw
