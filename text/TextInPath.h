#pragma once
// The text containers beyond the rectangular block (TextColumn, in
// text/composition/TextColumn.h): TextInPath, text flowed inside
// a path (the path under tag 5073, the inset under 4932); TFOnPath, text
// along a path. They keep everything they add in tags.

#include "text/composition/TextColumn.h"

namespace iw {

class TextInPath : public TextColumn {
    IW_OBJECT_CLASS(TextInPath, classid::kTextInPath)
    IW_CLONEABLE(TextInPath)
public:
    TextInPath() = default;

    // The column's duplicate, which then takes its path's attribute list.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    // The path under the text's matrix when DisplayBorder is on (or in the
    // outline modes), then the text.
    void Draw(DrawInfo& context) override;

    // --- The frame from the path (TextInPathOps.cpp)
    // The path flattened into the inside shape of the column composer (its
    // fill rule kept), RowWidth and ColumnHeight from the polygon's box less
    // gutters and path insets (never below 0), the origin at the box's left
    // and top, the path insets copied into the frame insets.
    void UpdateWrapShape() override;
    // The inside shape built first when it is missing, then the column
    // composition.
    void Recompose(int32_t from, int32_t flag) override;
    // 5187: entering or leaving vertical text turns the path a quarter turn
    // about the frame origin (a value that does not change the mode does
    // nothing); the rest as a column.
    void PutTag(TagId id, const TagValue* value) override;
    // The whole element (part -1, or -2 with none or all of the path's
    // points selected) as a column; otherwise only the path, in the text's
    // own space, and the frame rebuilt and recomposed.
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // 2 inside the path's fill (its fill rule), else with DisplayBorder the
    // path's own test, else 0.
    int16_t HitsPoint(HitRequest& request) override;
    int16_t HitInterior(HitRequest& request) { return HitsPoint(request); }
    // Whether a point of the text's own space lies inside the flattened
    // path by its fill rule.
    bool ShapeContains(FixedPoint local);
    // The overflow marker's anchor in the text's own space: the lowest
    // vertex of the polygon (ties: the larger x); the frame's top left
    // without one.
    FixedPoint MarkerAnchor();
    // The marker in page space: half the stroke width below the anchor
    // (the stroke's outer half), then a further 10.5 device units below.
    FixedPoint PageMarker();
    // Half the width of the stroke in the text's attribute list (the
    // path's), 0 without a stroke.
    Fixed HalfStrokeWidth();
    // The marker (-3), then the composed baselines (0x2000000 + line).
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    // The marker (16, 17 or 18 with the link curve) and, without a text
    // selection, every composed line's baseline.
    void CollectHandles(FixedRect* box, DrawEnv* environment) override;
    // The path's points as the text's selection marks (page space, each
    // point's handle as the path reports it), drawn the same way every
    // time so that a second drawing takes them off; the box grows by each
    // mark. Nothing while the text holds a text selection.
    void DrawPathPointMarks(FixedRect* box, DrawEnv* environment);
    // No handles of its own: the path's points are its feedback.
    void GetHandles(int16_t* count, FixedPoint* points) override;
    // Detaching the text from the path within the command: the path copy
    // (under the text's matrix, without run-around) goes in after the text,
    // a plain column with the text after it, and the text element is
    // deleted.
    void ScaleContents(AssocCmd* command) override;
    struct Detached {
        OPtr<Element> path;
        OPtr<TextColumn> block;
    };
    // The path copy and the new block of a detach (not inserted anywhere).
    Detached MakeDetached();

    // --- On behalf of the path (TextInPathProtocol.cpp)
    // The column's clone holding a clone of the path of its own (its parent
    // the new text) and sharing that path's attribute list, so that the
    // clone's attributes change without touching the original's.
    Object* Clone() const override;
    // 1617 (the attribute list), 18034 and 18035 (the path's selection) are
    // the path's answers; everything else as a column.
    void GetTag(TagId id, TagValue* value) const override;
    // The path's attribute list and its attributes; the text's own list
    // without a path.
    PropLst* GetAttrList() override;
    Object* GetAttr(MName* name) override;
    // The list or attribute goes to the path, and the text takes the path's
    // list again, so that both always show one list.
    void SetAttrList(PropLst* list) override;
    void SetAttrListTag(PropLst* list) override;
    void SetAttr(MName* name, Object* value) override;
    // Registers or unregisters the path's attribute list with the document.
    void LinkAttrs(bool attach, int32_t mode) override;
    // The path's copy without its selected points, held by a clone of the
    // text as its path (frame rebuilt, composition asked for); null when
    // the path gives none.
    Element* CopyMinusSelectedPoints() override;
    // The column's outline (the text; not for text along a path), then,
    // unless the frame draws without its outline (21226), the path's
    // outline under the text's matrix.
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;

    // --- Selection, drag feedback and copies (TextInPathSelection.cpp)
    // Clicks (modes 2 and 4) on the marker or a handle (-6 to -3) answer
    // that part at once; while the text has a selection the element's own
    // test decides; otherwise, unless the options word (data) holds 4, the
    // path's own test under the text's page matrix (the caller's matrix),
    // so that its points can be picked and the text answers as the path
    // does.
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    // The path's drag feedback; for the whole text (part -1, or -2 with
    // none or all of the path's points selected) also each composed line's
    // baseline under the text's page matrix and the drag matrix (a glyph's
    // own matrix first), the drag reduced to the snapped move of its origin
    // with flag 8. Without a path as a column.
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    // False for the excluded element, and with DisplayBorder on also when
    // the path is the excluded one. A text whose visual box meets the
    // rectangle (under an allowed element when a list is given) goes into
    // the target as a clone transformed by the request; a lens-filled path
    // shown with the text names its source as the original lens (18041).
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    // The polygon vertex nearest to a page point, in page space; the
    // frame's handles when no polygon can be built.
    void NearestHandle(Fixed x, Fixed y, FixedPoint* out) override;
    // The nearest polygon vertex; false without a polygon.
    bool NearestVertexTo(Fixed x, Fixed y, FixedPoint* out);
    // Imported area text as a plain block in the same parent: the text,
    // the cell size, gutters, counts, transform, links, wrap objects and
    // fitting settings taken over, height following the text (5195 = 2),
    // no insets, the frame fitted to the composed lines. Null without text
    // or path, when no polygon can be built, or on an error (nothing
    // made). Not inserted anywhere.
    TextColumn* MakeTextColumn();

protected:
    TextInPath(const TextInPath& other) = default;
    // The column's exchange, then each text's inside shape goes with its
    // path, and each path names the text that now holds it as its parent
    // (a command's copy exchanged with the document's text must not leave
    // the document's path pointing at the copy).
    void SwapMembers(Object& other) override;
};

class TFOnPath : public TextInPath {
    IW_OBJECT_CLASS(TFOnPath, classid::kTFOnPath)
    IW_CLONEABLE(TFOnPath)
public:
    TFOnPath() = default;
    ~TFOnPath() override;
    int32_t GetEditorKind() override { return 317; }

    // The text's duplicate, which then takes its path's attribute list, as
    // a new text on a path does (InitOnPath).
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    // Rebuilds the polylines the text follows from the path (tag 5073).
    void PreparePath();
    // Marks the whole text for composition (4850, 21274); the composition
    // itself runs at the next Recompose, or before the text is drawn.
    void RecomposeAll();
    // The set-up of NewTFOnPath; see there.
    void InitOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                    int32_t orientation);

    // --- Per-glyph composition (PathTextCompose.cpp)
    // The text from 5123 placed glyph by glyph along polyline 0 (the top
    // text) and then polyline 1 (the bottom text), one line record per
    // glyph holding its matrix; 5115 the position after the last placed.
    void Compose();
    // Compose, then the cached box dropped; the whole text is composed
    // whatever from asks.
    void Recompose(int32_t from, int32_t flag) override;
    void UpdateWrapShape() override;

    // --- Feedback, hit testing and output (PathTextFeedback.cpp)
    // The start (-4), end (-5) and centre (-6) handles and the overflow
    // marker (-3), in the element's own space.
    struct MarkerSet {
        FixedPoint start{}, end{}, centre{}, overflow{};
    };
    MarkerSet MarkerPoints();
    // The same under the element's matrix (page space).
    MarkerSet PageMarkerPoints();
    // The marker kinds of the alignment of the first character's paragraph
    // with the handle each goes on (-4 start, -5 end, -6 centre); answers
    // how many (at most 2).
    int32_t AlignMarkers(int16_t kinds[2], int32_t parts[2]);
    void CollectHandles(FixedRect* box, DrawEnv* environment) override;
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    bool GetPartLocation(int32_t part, bool* found, FixedPoint* point) override;
    // The path hit first (DisplayBorder on), then the glyph boxes (2).
    int16_t HitsPoint(HitRequest& request) override;
    int16_t HitInterior(HitRequest& request) { return HitsPoint(request); }
    // 2 when the page point lies inside a glyph's box.
    int32_t GlyphBoxContains(FixedPoint point);
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void WritePS(PSEmitter* emitter) override;
    void GetHandles(int16_t* count, FixedPoint* points) override;
    // The vertex of the top polyline nearest to a page point (composing
    // once when the polyline is missing), else as a text inside a path.
    void NearestHandle(Fixed x, Fixed y, FixedPoint* out) override;

    // --- Editing (PathTextEditing.cpp)
    // After an edit of the text: the line table before it kept under 21241,
    // the whole text composed again, the damage the union of the glyph
    // boxes and the overflow marker before and after. When the composed end
    // moved by exactly inserted - removed and the edit lies before it, the
    // following linked texts only shift their positions (1); otherwise the
    // next one takes this one's end as its start and is marked for
    // composition (2).
    int32_t TextChanged(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage,
                        bool caretVisible) override;
    // In the Japanese edition the paragraph defaults get the on-path
    // composition mark (21298) when they lack it, and the text is composed
    // again.
    Object* ResolveAfterRead(bool* flag) override;
    // The paragraph defaults (5009) with the on-path composition mark set
    // when it is missing; answers whether it was added.
    bool MarkPathComposition();

protected:
    TFOnPath(const TFOnPath& other) = default;

private:
    // Set while the box composes a pending text (no second composition
    // from the box asked meanwhile).
    bool composingForBox_ = false;
};

// A new text inside the path (a copy the caller hands over): its frame
// built from the path, columns under 4987, the gutter (16.16 points) under
// 4932 and 5052, one row, DisplayBorder on; the path's attribute list is
// the text's; parent set, not inserted. With a transform the path is first
// brought into the text's own space by its inverse.
TextInPath* NewTextInPath(Element* parent, Element* path, TString* text, int32_t columns, Fixed gutter,
                          Object* transform);
// A new text along the path: the path's attribute list becomes its own,
// the path's parent becomes the new element, the text goes to tag 5105, the
// transform to 4921 (null: none), the top alignment to 4843, the
// orientation to 5003, the bottom alignment 5155 to -1; then the whole text
// is marked for composition. -108 when memory runs out (nothing is left).
TFOnPath* NewTFOnPath(Object* parent, Element* path, Object* text, Object* transform, int32_t topAlign,
                      int32_t orientation);

}  // namespace iw
