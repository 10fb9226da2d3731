#pragma once
// TextBlock: the text container with a rectangular frame. It composes its
// stretch of the styled text into the line table (tag 4969) one visual
// line at a time: each line is fitted by the paragraph, advanced below the
// one before (first-line leading for the first line of a column), split
// into tab segments on one baseline, and a column may be cut into parts
// side by side by column stops (kind 4). After an edit of the text it
// recomposes as few lines as it can: from the last line boundary before
// the change until the new lines meet the old line starts again.
//
// Coordinates are 16.16 points in the block's own space, y up: every line
// lies below the one before at a smaller y.

#include <cstdint>

#include "Core/Object/Object.h"
#include "text/composition/TextFormatter.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/lines/LineFitting.h"

namespace iw {

class DrawEnv;
struct HitRequest;
struct LineRunRecord;
class OutlineSink;
class List;
class MName;
class Paragraph;
class PSEmitter;
class TabTable;
class TString;
class VDict;

namespace tag {
inline constexpr TagId kComposedCount = 22787;   // computed: characters composed
inline constexpr TagId kFullNextEdit = 21266;    // the next edit recomposes fully
inline constexpr TagId kRefitted = 21250;        // lines refitted in place, full recomposition due
inline constexpr TagId kProtrudes = 21282;       // an inline graphic protrudes: no incremental paths
inline constexpr TagId kOverflowShown = 21218;   // the overflow marker was last drawn overflowing
inline constexpr TagId kFirstLeadingMode = 5139;
inline constexpr TagId kFirstLeading = 5148;
inline constexpr TagId kExtraLeading = 5164;
inline constexpr TagId kInsideShape = 21539;
inline constexpr TagId kWrapShapes = 21531;
inline constexpr TagId kColumnGutter = 4932;
}  // namespace tag

// The process-wide switch that rejects a line holding no character (on by
// default; the text tool turns it off while it sizes a new block).
void SetStopAtEmptyLine(bool on);
bool StopAtEmptyLine();

// The hyphenation service's set-up and end around one incremental
// recomposition (installed by the service; none: nothing to set up).
using HyphenationHook = void (*)();
void SetHyphenationHooks(HyphenationHook begin, HyphenationHook end);

// What a composer needs of the paragraph it composes: where it lies, its
// format record completed from the block's text defaults, and the values
// read from it.
struct ComposeParagraph {
    Paragraph* paragraph = nullptr;
    int32_t start = 0;
    int32_t length = 0;  // with its end
    int32_t index = -1;
    ParaFormat format;
    ParagraphRecord record;
    TabTable* tabs = nullptr;
    // The table of a paragraph stored without one: no explicit stops, so
    // its tabs go to the default stops every 36 points.
    OPtr<Object> ownTabs;
    Fixed scale = kFixedOne;
    Fixed left = 0;
    Fixed right = 0;
    int32_t minLines = 1;
    int32_t maxHyphens = 3;
    // Whether the paragraph holds position p.
    bool Holds(int32_t p) const { return paragraph && p >= start && p < start + length; }
};

// An inline graphic that reaches below its line: the line fitting keeps
// the text clear of it. An empty slot has bottom 0.
struct Protrusion {
    int32_t position = 0;
    Fixed left = 0;
    Fixed right = 0;
    Fixed bottom = 0;
};

// Built once per composition run and handed to every line.
struct ComposeContext {
    TString* text = nullptr;
    VDict* defaults = nullptr;
    OPtr<VDict> ownDefaults;
    LineTable* lines = nullptr;
    int32_t insideShape = 0;
    int32_t wrapShapes = 0;
    Protrusion protrusions[5];
    // The second pass of a tabbed line lands every segment on one baseline.
    bool forced = false;
    Fixed forcedAdvance = 0;
};

class TextBlock : public TextFormatter {
    IW_OBJECT_CLASS(TextBlock, classid::kTextBlock)
    IW_CLONEABLE(TextBlock)
public:
    TextBlock() = default;

    // The composer's copy with its own copy of the line table; the cached
    // artwork (18049) is dropped unless the switch that keeps caches on
    // copies is on.
    Object* Clone() const override;
    // 22787: the characters composed (5115 - 5123 without a line table, 0
    // with an empty one); the rest as the composer.
    void GetTag(TagId id, TagValue* value) const override;
    // 7 for the text attribute tags, 3 for 22787.
    uint16_t TagState(TagId id) override;

    // --- The composer interface
    // The block's full recomposition: its frame composed again (from a
    // position: from the paragraph boundary before it; a protruding inline
    // graphic recomposes everything), interruptible by a waiting key press
    // when flag is non-zero. Clears 4850, 21250 and 21282 and sets 5115.
    // TextColumn replaces it with its own flow through rows and columns.
    void Recompose(int32_t from, int32_t flag) override;
    int32_t TextChanged(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage,
                        bool caretVisible) override;
    // The union of the character boxes of the range, in page space.
    void GetRangeBounds(FixedRect* out, int32_t start, int32_t count) override;
    int32_t PointToChar(Object* transform, Fixed x, Fixed y, bool flagA, bool flagB) override;

    // --- Composition
    // One line: fitted from first into width at x, its baseline the advance
    // below y; recorded at index. Answers index + 1, or 0 when the line is
    // rejected (the table unchanged). stop receives 9, 11, 13, 173 or 0.
    virtual int32_t ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y,
                                Fixed width, Fixed bottom, bool notInPath, bool firstInColumn,
                                Fixed firstIndent, char16_t* stop, bool hyphenate,
                                const ComposeParagraph& paragraph);
    // One visual line with its tab segments on one baseline; lowers
    // minBaseline to the line's baseline. Answers the next line index.
    int32_t ComposeTabbedLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y,
                              Fixed width, Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent,
                              char16_t* stop, bool hyphenate, Fixed columnOffset,
                              const ComposeParagraph& paragraph, Fixed* minBaseline);
    // The advance from y to the line's baseline, stored as the line's
    // advance in the description (which it prepares).
    Fixed LineAdvance(ComposeContext& context, bool firstInColumn, int32_t index, LineDesc* line,
                      Fixed height, int32_t first, int32_t count, const ComposeParagraph& paragraph);
    // Lines from first character f at line index firstLine into the column
    // (x, width) from the top y down to bottom, at most up to lastAllowed.
    // interruptMode 1 stops when a key press waits, 2 also after 250 ms
    // from startTime (an ExceptionRec 0, 0). Answers the line after the
    // last composed one, 0 when none was.
    int32_t ComposeLines(int32_t f, int32_t firstLine, Fixed x, Fixed y, Fixed width, Fixed bottom,
                         int32_t lastAllowed, bool notInPath, int32_t hyphensBefore, bool firstInColumn,
                         int32_t interruptMode, uint32_t startTime);
    // A column composed again from a character on (from >= 1), or from its
    // first line. Answers the next line to compose, 0 when none was.
    int32_t ComposeColumnFrom(int32_t first, int32_t firstLine, Fixed x, Fixed y, Fixed width, Fixed bottom,
                              bool notInPath, int32_t from, int32_t interruptMode, uint32_t startTime);
    // Double-byte editions: the width to take off a measured segment of
    // count characters from first whose measure left trailing after its
    // last character (the class spacing a double-byte character carries
    // towards the gap before a stop); 0 elsewhere.
    Fixed CjkTrailingAdjust(const ComposeContext& context, int32_t first, int32_t count, Fixed trailing) const;
    // Double-byte editions: whether the line takes the CJK rules (flag
    // 0x200): the paragraph's class spacing is on and the line holds a
    // double-byte character.
    bool UsesCjkRules(const ComposeContext& context, const LineDesc& line, const ComposeParagraph& paragraph) const;
    // The first-line indent of a paragraph (5636 by its scale); in the
    // double-byte editions a paragraph with 5978 counts it in characters:
    // the width of that many characters from its start, stored in the
    // paragraph's 22044.
    Fixed FirstLineIndent(const ComposeContext& context, const ComposeParagraph& paragraph) const;
    // Rewrites the records from..to-1 with those of the old table.
    static void CopyLines(LineTable* lines, const LineTable* old, int32_t from, int32_t to);
    // The text defaults (5009), or a fresh set held by release.
    VDict* GetTextDefaults(OPtr<VDict>* release) const;
    // Builds the composing record of the paragraph holding position p.
    bool LookUpParagraph(ComposeContext& context, int32_t p, ComposeParagraph* out) const;

    // --- Recomposition after an edit
    bool RecomposeAfterEdit(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage,
                            int32_t* firstAffected, bool caretVisible);
    int32_t QuickRecompose(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage);

    // The column's geometry in container space: content left, top, width
    // and bottom of column c in row r (of a TextColumn's grid; a plain
    // block's frame is its one column).
    void ColumnBox(int32_t column, int32_t row, Fixed* x, Fixed* top, Fixed* width, Fixed* bottom) const;
    // The whole frame as one column, whatever its Columns and Rows say.
    void FrameBox(Fixed* x, Fixed* top, Fixed* width, Fixed* bottom) const;
    // The left x of the column holding x.
    Fixed ColumnLeftAt(Fixed x) const;

    // --- Geometry, drawing, PostScript and conversion to paths
    // (TextBlockDraw.cpp, TextBlockGeometry.cpp, TextBlockConvert.cpp)
    // The composed lines [first, first + count) drawn through the block's
    // matrix (only those meeting the page-space update rectangle when one
    // is given); lines shorter than the context's greeking size on screen
    // are drawn as grey bars. The highlight range becomes the text's
    // selection meanwhile.
    void DrawText(int32_t first, int32_t count, int32_t selectionStart, int32_t selectionCount,
                  const FixedRect* update, DrawInfo& context, bool applyMatrix, DrawEnv* environment) override;
    // Handles, the overflow marker (16 text left over, 17 all shown, 18
    // continues in the next block; remembered in 21218) and the link curve
    // to the next block, in page space; widen grows to hold them.
    void DrawSelection(FixedRect* widen, DrawEnv* environment);
    // The selection feedback in the environment, the port saved around it;
    // an error while drawing is swallowed (the feedback is not drawn).
    void DrawInPort(FixedRect* widen, DrawEnv* environment);
    // The view's feedback call: DrawInPort.
    void CollectHandles(FixedRect* box, DrawEnv* environment) override;
    void DrawLinkCurve(TextFormatter* next, Fixed markerX, Fixed markerY, FixedRect* widen, DrawEnv* environment);
    // The redraw while the text is edited: the lines an edit touched (the
    // characters [first, first + length)) and those whose boxes meet them,
    // erased (white) against the lines before the edit (21241) and drawn
    // again inside the page-space damage rectangle (none: everywhere).
    // Mode 0 redraws the whole text, erasing what the text and its marker
    // covered; a mode with bit 2 draws without erasing. 21292 keeps the
    // farthest an erased box reached beyond the block's box.
    // With kRenderLinesCallerMarks in the mode the selection is left to
    // the caller (the editing state draws the caret once, after the lines).
    void RenderLines(int32_t first, int32_t length, DrawInfo& context, DrawEnv* environment, int32_t mode,
                     const FixedRect* damage);
    static constexpr int32_t kRenderLinesCallerMarks = 8;
    // Marks the text's selection [selectionStart, + selectionCount) on the
    // block's lines with the port's colour and pen mode, over the glyphs
    // drawn (the caret is the editing state's own mark).
    void DrawHighlight(int32_t selectionStart, int32_t selectionCount);
    // The marker kind DrawSelection shows now.
    int16_t MarkerKind() const;
    // The frame figure, then every counted line through the text's line
    // writer; prepare notes the resources the text and attributes need.
    void WritePS(PSEmitter* emitter) override;
    void PrepareWritePS(PSEmitter* emitter, FixedRect* rect, int32_t pass);
    // The print job's pre-pass: the element's own usage, then what the
    // text's lines and the attributes need in the prolog.
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    // The width of the gap after tab segment index (0 for none) and the
    // leader character that fills it.
    Fixed TabGap(const LineTable* lines, int32_t index, int32_t count, char16_t* leader) const;

    // The nine frame points in page space: corners 0-3 (from bottom left,
    // counter-clockwise), the marker point 4, then the midpoints of the
    // left, bottom, right and top edges.
    void GetFramePoints(FixedPoint out[9], FixedRect* widen);
    // Widens the rectangle by the marker's square.
    void AddMarkerBounds(FixedRect* rect);
    // Nine points, or five (corners and marker) with Rows or Columns above 1.
    void GetHandles(int16_t* count, FixedPoint* points) override;
    // 0x100000 + i + 1 for handle i (never the marker point), -3 for the
    // marker (hit within at least 5 pixels), else 0.
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    int32_t HitTestHandles(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix);
    // HitTestHandles, then a line's baseline (0x2000000 + line, parameter
    // the 16.16 fraction along it), then the outline of the character
    // under the point (0x3000000 + position, 0x100000 more on an outline
    // handle; parameter the outline part << 17 and the part's own
    // parameter), else 0.
    int32_t HitTestPart(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, int32_t* parameter);
    // The page point of a part code and its parameter; false when unknown.
    bool GetPartLocationOf(int32_t part, int32_t parameter, FixedPoint* out);
    // The handle of the text bounds (corner or edge midpoint) nearest a
    // page point; a point above the given y counts a quarter farther.
    virtual void NearestHandle(Fixed x, Fixed y, FixedPoint* out);
    // 2 when the page point lies inside the frame's quadrilateral, else 0.
    int32_t FrameContains(FixedPoint point);
    // The outline of the character at a text position in page space,
    // retained for the caller; null beyond the composed lines or for a
    // character without contours.
    Object* GetCharOutline(int32_t position);
    // The inspector of text blocks.
    int32_t GetInspectorClass() const { return 392; }
    // A block takes the "fill", "stroke" and "contents" attributes.
    bool IsPaintAttr(MName* name) override;

    // The composed text as outline paths: a new list holding one path or
    // group, null without counted lines or outlines.
    List* ConvertToPaths();

    // The frame's rectangle (the text bounds under the block's matrix, then
    // the given one) as one closed outline; none for a column drawn or
    // written without its border.
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;
    // The shape path's rule; true without one.
    bool UsesNonZeroRule();
    // The figure's own answer (stroke 3, fill 2 ...), else 2 anywhere
    // inside the frame, else 1 near it within the tolerance, else 0.
    int16_t HitsPoint(HitRequest& request) override;
    // The figure's answer at a page point, else 2 inside the frame's
    // quadrilateral, else 0.
    int32_t HitInterior(FixedPoint point);
    // The text ruler's zero: the content top, and the left of the column
    // of the first line reaching beyond the selection start (the last line
    // when none does). False (x untouched) without composed lines.
    bool GetRulerOrigin(FixedPoint* out);
    // The page box of the range's highlight: from the range start's x to
    // its end's (the line's end when it runs on) over each line's band; an
    // empty range gives a box 0.1 pt either side of its x.
    void GetSelectionBounds(FixedRect* out, int32_t start, int32_t count);
    // Marks the range (a caret for an empty one) over the lines drawn, by
    // inverting when the environment is active or none is given; concat
    // takes the element's matrix too. Only lines meeting the page-space
    // clip rectangle (when given) are marked.
    void DrawCaret(int32_t first, int32_t length, bool concat, DrawEnv* environment, const FixedRect* clip);
    // The handles drawn after the text while it is edited: a double
    // buffered environment at level 2 given to DrawInPort; an error is
    // swallowed.
    void DrawFrameFeedback();
    // The page box under the matrix; while a plug-in writer is fed the
    // document, an unlinked block answers its outlines' box.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    // Whether the block is neither continued nor a continuation.
    bool IsUnlinked() const { return !Next() && !Previous(); }
    // The composed lines handed to the callback as runs, for writers that
    // rebuild the text in another format; flags bit 2 adds the overflow as
    // pseudo-lines 612 points wide.
    void EnumerateGlyphRuns(void (*callback)(const LineRunRecord& record, void* user), int32_t flags, void* context);
    // 1 when DisplayBorder is set and the block has a stroke, else 0.
    int32_t HasVisibleBorder();

protected:
    TextBlock(const TextBlock& other) = default;
    // The frame of a block as one column (FrameBox) composed from the
    // block's first character; its last line gets flag 4 and 5115 its end.
    virtual void ComposeFrame(int32_t from, int32_t interruptMode, uint32_t startTime);
    LineTable* EnsureLines();

private:
    void NoteInlineProtrusions(ComposeContext& context, const LineDesc& line, const ComposeParagraph& paragraph);
    void MirrorLines(ComposeContext& context, int32_t from, int32_t to, Fixed x, Fixed width);
    // Damage in container space snapped to the content top and mapped to
    // the page.
    void FinishDamage(FixedRect* damage) const;
    void ShiftFollowing(int32_t delta);
    void RefitInPlace(int32_t from, int32_t to, int32_t position, int32_t delta, FixedRect* damage);
};

TextBlock* AsTextBlock(Object* object);

}  // namespace iw
