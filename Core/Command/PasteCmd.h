#pragma once
// The paste commands: the clipboard's contents (a clipboard document whose
// block, tag 24385, holds layers, colours and elements) or a placed native
// document brought into the current document as one undoable command.
// A Paster does the inserting; the commands choose placement and order.
//
//  - PasteCmd (305): paste, paste in front or behind, paste at a point,
//    placing a file. Order kinds: 0 plain, 1 just below the anchor (the
//    first selected element), 2 just above it, 3 nothing placed (empty
//    contents).
//  - PasteInsideCmd (306): the contents put into a clip group whose
//    clipping path is the selected shape (or into the selected clip group).
//  - PasteLinkedCmd (307): a native document placed as a linked group.
//
// Errors: 34 contents outside the drawing area; 10 a text block inside
// pasted text, or paste inside nested deeper than 8 clip groups or 20
// groups; 0 a linked placement whose source has no document; -108 out of
// memory. A builder that fails has changed nothing.

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class Block;
class Element;
class LinkGroup;
class List;
class MList;
class PasteBd;
class Paster;

// Nesting limits of paste inside.
inline constexpr int32_t kMaxClipNesting = 8;
inline constexpr int32_t kMaxGroupNesting = 20;
inline constexpr int32_t kPasteNestingError = 10;

// Paster flag words of the builders.
inline constexpr int32_t kPasteFlags = 31;
inline constexpr int32_t kPlaceFileFlags = 63;
inline constexpr int32_t kPasteAtPointFlags = 95;

// Order kinds of PasteCmd.
inline constexpr int16_t kPasteOrderPlain = 0;
inline constexpr int16_t kPasteOrderBehind = 1;
inline constexpr int16_t kPasteOrderInFront = 2;
inline constexpr int16_t kPasteOrderNone = 3;

// The placement of contents of bounds B: kind 1 centres B on the point, 2
// puts its (x0, y1) corner there, 3 scales B into the rectangle; others give
// the identity. Kind word 15.
TransformRecord PastePlacement(int16_t kind, const FixedRect& bounds, FixedPoint point, const FixedRect& rect);
// The layer filter of the contents bounds for a Paster flag word: 56 with
// bit 0x40, else 40 with bit 0x20, else 24.
int32_t PasteBoundsFilter(int32_t flags);

class PasteCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(PasteCmd, classid::kPasteCmd)
    IW_CLONEABLE(PasteCmd)
public:
    PasteCmd() = default;
    ~PasteCmd() override;

    static PasteCmd* Create(DocMan* document, MName* name, MList* selection, Object* header, int16_t kind,
                            FixedPoint point, const FixedRect& rect, int16_t order, PasteBd* service,
                            bool rememberLayers, int32_t flags);
    void Init(DocMan* document, MName* name, MList* selection, Object* header, int16_t kind, FixedPoint point,
              const FixedRect& rect, int16_t order, PasteBd* service, bool rememberLayers, int32_t flags);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;

    Paster* GetPaster() const { return paster_.get(); }
    Element* GetAnchor() const { return anchor_.get(); }
    int16_t GetOrder() const { return order_; }
    const TransformRecord& GetPlacement() const { return placement_; }

protected:
    PasteCmd(const PasteCmd& other);
    void SwapMembers(Object& other) override;

private:
    OPtr<Paster> paster_;
    OPtr<Element> anchor_;
    int16_t order_ = kPasteOrderPlain;
    TransformRecord placement_;
};

class PasteInsideCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(PasteInsideCmd, classid::kPasteInsideCmd)
    IW_CLONEABLE(PasteInsideCmd)
public:
    PasteInsideCmd() = default;
    ~PasteInsideCmd() override;

    static PasteInsideCmd* Create(DocMan* document, MName* name, Object* header, Element* target,
                                  PasteBd* service);
    void Init(DocMan* document, MName* name, Object* header, Element* target, PasteBd* service);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;

    Element* GetClipGroup() const { return clip_.get(); }
    Paster* GetPaster() const { return paster_.get(); }

protected:
    PasteInsideCmd(const PasteInsideCmd& other);
    void SwapMembers(Object& other) override;

private:
    OPtr<Element> target_;
    OPtr<Element> clip_;
    OPtr<Paster> paster_;
};

class PasteLinkedCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(PasteLinkedCmd, classid::kPasteLinkedCmd)
    IW_CLONEABLE(PasteLinkedCmd)
public:
    PasteLinkedCmd() = default;
    ~PasteLinkedCmd() override;

    // source: the placed document's header (its block, tag 24385); 0 when it
    // has none.
    static PasteLinkedCmd* Create(DocMan* document, MName* name, Object* source, Block* block, Element* layer,
                                  int16_t kind, FixedPoint point, const FixedRect& rect, bool rememberLayers);
    void Init(DocMan* document, MName* name, Object* source, Block* block, Element* layer, int16_t kind,
              FixedPoint point, const FixedRect& rect, bool rememberLayers);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;

    LinkGroup* GetLinkGroup() const { return group_.get(); }

protected:
    PasteLinkedCmd(const PasteLinkedCmd& other);
    void SwapMembers(Object& other) override;

private:
    OPtr<Element> layer_;
    OPtr<LinkGroup> group_;
    OPtr<Paster> paster_;
};

// --- Inline graphics
// The character that stands for an inline graphic in a text.
inline constexpr char16_t kInlineGraphicChar = 0xF005;
// The smallest height of an inline graphic: 0.25 point.
inline constexpr Fixed kMinInlineGraphicHeight = 0x4000;
// The character tags of an inline graphic made of the group (moved so that
// its box starts at 0, 0): a clone of the caret's tags (null: an empty set)
// holding the graphic record (tag 5833: the group, advance 6004, size
// 6012), the font (5825) at the graphic's size and the leading made
// proportional (5859 = 2, 5852). The size is 4/3 of the group's height (at
// least 0.25 point), snapped to the caret font's size when within 1 %.
OPtr<Object> InlineGraphicTags(Element* group, Object* caretTags);

// --- Builders
// Paste (item 50) at the centre of the active view's visible area (the
// centre of the drawing area without view). With a text caret or range
// selected, text-only contents replace the text's selection. Nothing
// without contents.
void PasteSelection(DocMan* document, MName* name, PasteBd* service, Object* dataType);
// Paste in front (item 92) or behind (item 53) the first selected element.
void PasteInFrontOrBehind(DocMan* document, MName* name, bool inFront);
// Paste inside (item 51) the one selected shape or clip group.
void PasteInsideSelection(DocMan* document, MName* name);
// Paste with the placement kind at the point (item 50); a failure is posted
// (context word 108), not raised.
void PasteAtPoint(DocMan* document, MName* name, Object* header, int16_t kind, FixedPoint point);
// Place a native document (item 54): linked when asked, else pasted with
// flags 63. source is the placed document's header.
void PlaceFileCmd(DocMan* document, MName* name, Object* source, int16_t kind, FixedPoint point,
                  const FixedRect& rect, bool link);

// The centre of the view's visible area used by PasteSelection is the
// document's active view's (the drawing area's without one); a hook
// installed by a test answers instead.
using VisibleCenterHook = bool (*)(DocMan* document, FixedPoint* centre);
void SetVisibleCenterHookForTesting(VisibleCenterHook hook);

}  // namespace iw
