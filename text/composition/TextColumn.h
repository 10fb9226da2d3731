#pragma once
// TextColumn: the text block the text tool makes, a rectangular frame
// divided into a grid of cells (rows and columns) through which one styled
// text flows. Everything it adds is kept in tags: the frame origin (4940
// left, 5084 top), the counts (4987 Columns, 4995 Rows), the size of every
// cell (5132 RowWidth, 4892 ColumnHeight), the gutters (4932 between
// columns, 5052 between rows), the insets between frame and grid (4948,
// 5092, 5036, 4876), the rules, the flow order and the fitting settings.
// The block keeps the grid consistent when a tag changes: a new count, gutter
// or inset resizes the cells so that the whole frame stays as it was.
//
// Coordinates are 16.16 points in the block's own space, y up; the block
// transform (4921) maps them to the page.

#include <cstdint>
#include <optional>
#include <vector>

#include "text/composition/TextBlock.h"
#include "text/composition/LineSpans.h"

namespace iw {

class AssocCmd;
class DocMan;
class MList;

namespace tag {
inline constexpr TagId kColumnRule = 4915;     // bit 1 rules between columns, bit 2 across gutters and insets
inline constexpr TagId kRowRule = 5059;        // the same between rows
inline constexpr TagId kColumnMajor = 4906;    // columns fill top to bottom before the next
inline constexpr TagId kPathInsetLeft = 4956;
inline constexpr TagId kPathInsetTop = 5100;
inline constexpr TagId kPathInsetRight = 5044;
inline constexpr TagId kPathInsetBottom = 4884;
inline constexpr TagId kLeadingMinimum = 4804;  // fill ratio below which lines are not spread
inline constexpr TagId kReversedFlow = 5170;    // columns right to left
inline constexpr TagId kTotalWidth = 21188;     // computed from the grid
inline constexpr TagId kTotalHeight = 21196;
inline constexpr TagId kLastTotalWidth = 21204;   // the last total width answered
inline constexpr TagId kLastTotalHeight = 21212;
inline constexpr TagId kRulesOff = 21234;        // rules are not drawn
inline constexpr TagId kBalanceLimit = 21548;    // a cell's height limit while balancing
inline constexpr TagId kBalanceLimitOld = 4900;
}  // namespace tag

// Auto-expand flags (tag 5195).
inline constexpr int32_t kExpandWidth = 1;
inline constexpr int32_t kExpandHeight = 2;
inline constexpr int32_t kExpandWidthOnce = 4;
inline constexpr int32_t kExpandHeightOnce = 8;

// The size a block sized to its text starts from: 4000 points.
inline constexpr Fixed kAutoSizeStart = 4000 * kFixedOne;

// The names under which plug-ins exchange the grid's settings, and their
// tags.
struct ColumnKeyName {
    const char* name;
    TagId id;
};
const std::vector<ColumnKeyName>& ColumnKeyNames();
// The tag of a plug-in key name; 0 when the name is none of them.
TagId ColumnTagForKey(const char* name);

// The grid of a block read from its tags (counts of 0 or less count as 1).
struct ColumnGrid {
    int32_t columns = 1;
    int32_t rows = 1;
    Fixed originX = 0, originY = 0;
    Fixed cellWidth = 0, cellHeight = 0;
    Fixed columnGutter = 0, rowGutter = 0;
    Fixed insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    // The whole frame: insets, cells and gutters.
    Fixed TotalWidth() const;
    Fixed TotalHeight() const;
    // Cell (row r, column c) from the top left: left, right, top, bottom.
    FixedRect Cell(int32_t row, int32_t column) const;
    FixedRect Frame() const;
};
ColumnGrid ReadColumnGrid(const Object* block);

class TextColumn : public TextBlock {
    IW_OBJECT_CLASS(TextColumn, classid::kTextColumn)
    IW_CLONEABLE(TextColumn)
public:
    TextColumn() = default;
    ~TextColumn() override;
    int32_t GetEditorKind() override { return 392; }

    // The copy gets its own wrap polygons and a clone of the wrap-object
    // list.
    Object* Clone() const override;
    // 21188 and 21196: the total frame width and height (also kept as the
    // last totals 21204, 21212).
    void GetTag(TagId id, TagValue* value) const override;
    // Counts, gutters and insets resize the cells so that the total stays;
    // the totals resize the cells; a new first-line leading mode keeps the
    // first baseline where it is. A block with a shape path stores every tag
    // as it comes except those two.
    void PutTag(TagId id, const TagValue* value) override;
    // The frame (a shaped block: its path's box); with ink the composed
    // lines and their ink united into it.
    void GetTextBounds(FixedRect* out, bool ink) override;
    // False while the frame figure draws without its outline (21226).
    bool IsClosed() override;
    // The deferred update the document runs for a queued block.
    void UpdateAssoc(void* argument) override;
    // A copy for another container: a linked block's copy holds only its
    // own stretch of the text and avoids nothing.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    // The four corners of the frame and its centre, under the block
    // transform and then the matrix, until the callback answers non-zero
    // (then true). transformedOnly on a block without transform: false and
    // no call.
    bool ForEachSnapPoint(const FixedMatrix* matrix, bool transformedOnly, PointCallback callback, void* user);

    // --- Deferred update and chains
    // Recomposes the block when its chain moved its start or a change asked
    // for it, front to back along the chain.
    void ChangedInPlace(DocMan* document);
    // Unlinks the blocks of the chain that no longer belong to it (another
    // text, a broken link, off the drawing layers).
    void RepairChain();
    // Takes the block out of its chain with its own stretch of the text.
    void DetachFromChain();

    // --- Composition (see ColumnCompose.cpp)
    void Recompose(int32_t from, int32_t flag) override;
    // Fills the cells in flow order from the block's first position; true
    // when the last line composed reaches the end of the text.
    bool FlowCells(int32_t from, int32_t interruptMode, uint32_t startTime);
    // Equalises the filling of the cells (two cells or more).
    void BalanceCells(int32_t interruptMode);
    // Spreads the lines of every cell to its foot; in check mode false when a
    // cell cannot be spread as it stands.
    bool JustifyVertically(bool check);
    // The largest added leading (5164) at which the text still fits.
    void SearchAddedLeading(int32_t interruptMode);
    // A one-cell block following its text takes the size its lines need.
    void AutoExpandFit(int32_t flags, Fixed oldWidth, Fixed oldHeight);
    // Whether a recomposition of this block is running.
    bool Recomposing() const { return recomposing_; }

    // --- Text wrap (see TextWrap.cpp)
    int32_t ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y, Fixed width,
                        Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent, char16_t* stop,
                        bool hyphenate, const ComposeParagraph& paragraph) override;
    // Rebuilds the wrap polygons from the wrap-object list (4857).
    virtual void UpdateWrapShape();
    // The wrap polygons (none before they are built) and the inside shape.
    const std::vector<WrapPolygon>* WrapShapes() const { return wrapShapes_ ? &*wrapShapes_ : nullptr; }
    const WrapPolygon* InsideShape() const { return insideShape_ ? &*insideShape_ : nullptr; }
    void SetInsideShape(std::optional<WrapPolygon> shape) { insideShape_ = std::move(shape); }
    void FreeWrapShapes() { wrapShapes_.reset(); }
    // The wrap-object list (tag 4857), or null.
    MList* WrapObjects() const;

    // --- Handles and transforms (see ColumnHandles.cpp)
    // A part below 1: the whole block; a scale without rotation, skew or
    // mirror folds into the frame and the text's sizes, anything else goes
    // to the block transform. A part of 1 to 9: the handle drag of that handle
    // (1 top left, 2 top right, 3 bottom right, 4 bottom left, 6 left, 7
    // top, 8 right, 9 bottom edge); flags 8 constrain, 0x4000 the alternate
    // modifier.
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // The new frame rectangle g by the resize mode (HandleDragMode).
    void ResizeToRect(int32_t part, int32_t mode, const FixedRect& g);
    // The text's sizes, the block's own lengths and its origin mapped by
    // the matrix; the lines are composed again.
    void ApplyMatrixToContent(const FixedMatrix& m);
    // Tracking (or word spacing) raised so that the widest line fills a
    // cell grown by step.
    void FitSpacingToWidth(Fixed step, bool wordSpacing);
    // The leading changed so that the lines fill a cell grown by change.
    void FitLeadingToHeight(Fixed change);
    // Spacing step kind 3 word spacing, 4 tracking (em), 5 leading (points)
    // applied to one paragraph's tags (written back into the text).
    void ApplySpacingStep(int32_t paragraph, int32_t kind, Fixed amount);
    // The drop of the block transform on the command's copy: the text keeps
    // its size and stands unrotated at the transformed origin.
    virtual void ScaleContents(AssocCmd* command);
    // The new frame of a drag of handle part (1 to 9) by the record's
    // translation, in the block's own space; anchor receives the corner
    // that stays.
    FixedRect DraggedFrame(const TransformRecord& transform, int32_t part, int32_t flags, FixedPoint* anchor);
    // The rubber band of a drag: part below 1 the frame moved by the record
    // (a constrained move keeps to the axes and diagonals); a handle the
    // frame and cells the drag would give.
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    // Turns the grid a quarter: cell sizes, gutters, counts and insets
    // change places and the block transform takes the turn (the frame
    // keeps its top-left corner on the page).
    void SetVertical(bool toVertical);

    // --- Feedback and outline (see ColumnFeedback.cpp, ColumnRules.cpp)
    // The block's handles, marker and link, then every cell's edges that
    // are not on the frame.
    void DrawSelection(FixedRect* widen, DrawEnv* environment);
    // The view's feedback call: DrawSelection with the port saved around it;
    // an error while drawing leaves the feedback undrawn.
    void CollectHandles(FixedRect* box, DrawEnv* environment) override;
    // The paragraph rules, the column and row rules (each a two-point
    // segment, clipped to the free spans the wrap shapes and the inside
    // shape leave), then the frame outline unless the block has a shape path
    // or its outline is suppressed (21226).
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;

protected:
    TextColumn(const TextColumn& other) = default;

private:
    void PutGridTag(TagId id, const TagValue* value);
    void StoreTag(TagId id, const TagValue* value) { TextBlock::PutTag(id, value); }
    void StoreFixed(TagId id, Fixed v);

    std::optional<std::vector<WrapPolygon>> wrapShapes_;
    std::optional<WrapPolygon> insideShape_;
    bool recomposing_ = false;
    bool followingHeight_ = false;  // the refit of a block whose height follows its text
};

TextColumn* AsTextColumn(Object* object);

// The full creation: a column block of the given cell size (width 0 with one
// column: sized to the text from 4000 points, the same for the height),
// gutter between columns and rows, top-left corner (x, y); parent set, not
// inserted. Raises -108 when memory runs out.
TextColumn* NewTextColumn(Element* parent, TString* text, Fixed height, Fixed width, Fixed gutter, int32_t columns,
                          Fixed x, Fixed y);

// The resize mode of a handle drag: 0 or 1 scale the text with the frame,
// 2 resize the cells, 3 with a word-spacing step, 4 with a tracking step, 5
// with a leading step.
int32_t HandleDragMode(int32_t part, int32_t flags);
// The rectangle's edges mapped by the matrix, each as a line of the
// environment, except those lying on the same side of the reference; with no
// reference (or fill) and all four edges, one closed outline.
void DrawRectEdges(DrawEnv* env, const FixedMatrix& m, const FixedRect& rect, const FixedRect* reference, bool fill);
// The corners of a drag of corner handle 1 to 4 of the frame: the anchor, the
// moving corner and where it goes for the drag (dx, dy).
void DragCorners(int32_t handle, const FixedRect& frame, FixedPoint* anchor, FixedPoint* moving,
                 FixedPoint* moved, Fixed dx, Fixed dy);
// A constrained drag keeps to an axis (a small component dropped) or to the
// diagonal (both take the larger magnitude, signs kept).
void ConstrainDrag(Fixed* dx, Fixed* dy);
// The double-click of a handle of a one-cell block: the bottom handle (9)
// switches height following on or off, the side handles (6, 8) width
// following; recorded in a command of the kind given and run. False when
// nothing changed.
bool ToggleAutoExpand(TextColumn* block, DocMan* document, int32_t part);

// Keep: left alignment in the tag set; otherwise the alignment and the six
// spacing tags are removed from it.
void ResetJustification(VDict* tags, bool keep);
// Whether a recomposition runs anywhere in the program.
bool RecompositionRunning();

// The wrap-object list operations of the run-around watcher and the text
// window: AddWrapObject appends an element (never the block's own shape
// path), ClearWrapObjects empties the list, RemoveWrapObject takes out one
// element (none: all) and answers whether something went. Each frees the
// wrap polygons and asks for recomposition when the list changed.
void AddWrapObject(TextColumn* block, Element* element);
void ClearWrapObjects(TextColumn* block);
bool RemoveWrapObject(TextColumn* block, Element* element);

}  // namespace iw
