#pragma once
// DBIF: the document-building interface through which importers and path
// operations create elements, keeping the containers being filled on an
// object stack. This is its path pen: begin a container (a composite path
// or a group), then moveto / lineto / curveto / close build paths into it,
// and end answers the container.
//
// Segments are kept pending one step, so that a final segment ending on
// the start of its path becomes the closing segment when the path closes.
// Each path goes into the container when it ends (a composite refuses a
// path that would take it over 32000 points: error 22).
//
// The stack operations work on the same stack: at most 64 entries, each
// retained while it is on the stack. They raise -29101 when the stack is
// full, -29102 when it holds fewer entries than asked for and -29103 when
// an entry is not of the kind asked for. An interface bound to a document
// header finds its block, colours, layers and dash patterns there.

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class DocumentContext;
class Element;
class ElemList;
class IWDocHeader;
class MList;
class Path;

namespace dbiferr {
inline constexpr int32_t kStackFull = -29101;
inline constexpr int32_t kStackShallow = -29102;
inline constexpr int32_t kWrongKind = -29103;
inline constexpr int32_t kNothingToFinish = -29106;
}  // namespace dbiferr

inline constexpr int32_t kDBIFStackCapacity = 64;

class DBIF {
public:
    explicit DBIF(DocumentContext* document);
    ~DBIF();
    DBIF(const DBIF&) = delete;
    DBIF& operator=(const DBIF&) = delete;

    DocumentContext* GetDocument() const { return document_; }
    // The object stack: what is being filled.
    MList* GetStack() const { return stack_.get(); }
    // A new empty path (not yet in a container).
    Path* NewPath();
    void ClosePath(Path* path);

    // --- The pen
    void PenBegin(bool compound);
    void PenMoveTo(Fixed x, Fixed y);
    void PenLineTo(Fixed x, Fixed y);
    void PenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y);
    void PenClose();
    // The container built by PenBegin (null when nothing was begun). It
    // stays on the stack until the interface is destroyed: a caller that
    // keeps it retains it.
    Element* PenEnd();

    // --- The compound-path builder of glyph outlines (the pen under the
    // names its callers use)
    void StartClosedPath() { PenBegin(true); }
    void PathAddPoint(Fixed x, Fixed y) { PenMoveTo(x, y); }
    void PathLineTo(Fixed x, Fixed y) { PenLineTo(x, y); }
    void PathCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
        PenCurveTo(c1x, c1y, c2x, c2y, x, y);
    }
    void PathClose() { PenClose(); }
    // Puts the open path into the compound path; -29106 when no path is
    // open (nothing to finish, as after the last close or for no contour).
    void FinishPath();
    // The container at depth of the stack (0 the top), borrowed; null
    // beyond the stack or for an entry that is no element container.
    Element* PeekGroup(int16_t depth);

    // --- The document
    // Binds the document being built (not retained; it outlives the
    // interface). Without one the operations that need a block do nothing
    // or raise as they say.
    void SetDoc(IWDocHeader* header) { header_ = header; }
    IWDocHeader* GetDoc() const { return header_; }
    Block* GetBlock() const;
    MList* GetDashPatterns() const;

    // --- The stack
    // Pushes the object (retained; null allowed); -29101 when 64 entries
    // are in use.
    void Push(Object* object);
    // Releases n top entries; -29102 when the stack runs empty (entries
    // already popped stay popped).
    void Pop(int16_t n = 1);
    // The entry at depth (0 the top), borrowed. A null entry is answered as
    // it is; an entry not of the class raises -29103 (asking for an element
    // also accepts a text element); -29102 beyond the stack.
    Object* Peek(int16_t depth, int32_t classId);
    Object* PeekFileable(int16_t depth, Object** out = nullptr);
    // Exchanges the top two entries; -29102 with fewer than two.
    void SwapTop();
    int16_t GetDepth(int16_t* out = nullptr) const;

    // Finishes the element on top: it goes into the group or layer below it
    // (the default layer when it is alone), at the end or at the front,
    // locked as asked, and is popped.
    void EndElem(bool atEnd, bool locked);
    // Makes the layer of that name the default layer, creating it first
    // (visible and foreground as given; an empty name gets a numbered one):
    // a background layer at the bottom, a foreground layer above the pages
    // layer when asked, else on top.
    void UseLayer(const char* name, bool foreground, bool abovePages, bool visible, bool locked);

    // --- Attributes and colours (each factory pushes what it makes)
    void NewBasicFill(uint16_t flags);
    // The miter limit is capped at 50 points.
    void NewBasicStroke(uint16_t flags, Fixed width, Fixed miterLimit, uint8_t join, uint8_t cap);
    void NewProcessColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k);
    // A tint without base colour yet: ApplyColor gives it one.
    void NewTint(uint16_t tint);
    // The document's black and white (nothing is pushed without them).
    void PushBlack();
    void PushWhite();
    // The colour on top becomes colour number index of the procedure below,
    // the base of the tint below, or the fill and stroke colour of the
    // element below; then it is popped.
    void ApplyColor(int16_t index);
    // The procedure on top (null: none) becomes the "fill" (the "stroke")
    // of the figure, collector or style below; a clip group passes it to its
    // clipping path, a text in a path its stroke to the path. Popped.
    void ApplyFill();
    void ApplyStroke();
    // The document's pattern of these dashes becomes the dash pattern of the
    // basic stroke on top, which stays there.
    void SetStrokeDash(Fixed phase, int16_t count, const Fixed* dashes);

private:
    void ApplyPaint(bool stroke);
    struct Pending {
        bool active = false;
        bool curve = false;
        FixedPoint c1{}, c2{}, end{};
    };
    void WritePending();
    void EndOpenPath();

    DocumentContext* document_;
    IWDocHeader* header_ = nullptr;
    OPtr<MList> stack_;
    OPtr<ElemList> container_;
    OPtr<Path> path_;
    Pending pending_;
    FixedPoint start_{};
};

// The free forms the importers call.
DBIF* DBIFCreate(DocumentContext* document);
void DBIFDestroy(DBIF* dbif);
void DBIFPenBegin(DBIF* dbif, bool compound);
void DBIFPenMoveTo(Fixed x, Fixed y, int32_t unused, DBIF* dbif);
void DBIFPenLineTo(Fixed x, Fixed y, int32_t unused, DBIF* dbif);
void DBIFPenCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y, int32_t unused, DBIF* dbif);
void DBIFPenClose(int32_t unused, DBIF* dbif);
Element* DBIFPenEnd(DBIF* dbif);

}  // namespace iw
