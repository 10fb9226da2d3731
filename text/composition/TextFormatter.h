#pragma once
// TextFormatter: the text container, the element that shows a range of a
// styled text (TString) in a frame. It holds the text (tag 5105), its own
// transform (4921, an Xform) and its attribute set (5009) in fields and
// every other container setting as a tag: the frame origin (4940 left,
// 5084 top, y up), width (5132) and height (4892), the chain links (4977
// next, 5025 previous) and the range it shows ([5123, 5115)).
//
// The composer interface (Recompose, GetTextBounds, TextChanged,
// GetRangeBounds, DrawText, PointToChar) is answered here with the base
// behaviour; the rectangular block (TextBlock, text/composition) composes
// the text into the line table under tag 4969 and answers it from there.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMatrix.h"

#include "Core/Db/Element.h"
#include "Core/Object/VDict.h"
#include "Core/Geometry/FixedRect.h"
#include "text/content/ContainerTagIds.h"

namespace iw {

class AssocCmd;
class DocMan;
class DrawEnv;
struct FigureShape;
class LineTable;
struct DrawInfo;
class List;
class TString;
class VDict;
class VMpObj;
class Xform;

class TextFormatter : public Element {
    IW_OBJECT_CLASS(TextFormatter, classid::kTextFormatter)
    IW_CLONEABLE(TextFormatter)
public:
    TextFormatter();
    ~TextFormatter() override;

    TString* GetText() const { return text_.get(); }
    // Element's clone; the cached artwork (tag 18049, a stored tag of the
    // container) is dropped first, as an element's cached object is, unless
    // the switch that keeps caches on copies is on.
    Object* Clone() const override;
    Xform* GetBlockTransform() const { return transform_.get(); }
    // The block's own matrix (identity without a transform).
    FixedMatrix BlockMatrix() const;
    // Page-sized values of tag id of the container, or of every tag of a
    // target set (id 0): ScaleTextTags through the block's matrix.
    Fixed ApplyScaleToTags(TagId id, VDict* target);
    // Container-sized values: stores a page-sized value into tag id of the
    // container, or divides every tag of a target set.
    Fixed RemoveScaleFromTags(TagId id, Fixed value, VDict* target);

    // --- Tags. The container answers the element tags from its element
    // fields (809, 817, 849 the attributes; 1603 flags, 1609 parent, 1617
    // attribute list, 1627 user word, 17994 the affected flag, 18027 index
    // in parent; 18034 reads 1 and 18035 reads 0) and its text (5105),
    // transform (4921) and attribute set (5009) from its own fields; every
    // other tag lives in its dictionary, whose entries are the element
    // array. RemoveTag of a field tag other than those three does nothing.
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    void RemoveTag(TagId id) override;
    uint16_t TagState(TagId id) override;
    size_t GetElemSize() const override { return sizeof(VDictEntry); }
    // The field tags numbered ahead of the stored ones: the composer's own
    // 4921, 5105, 5009, then the element's 1609, 1617, 1603, 18027, 1627.
    static constexpr int32_t kBuiltinTagCount = 8;
    int32_t BuiltinTagCount() const { return kBuiltinTagCount; }
    // The field tags and the stored ones.
    int32_t TagCount() const { return kBuiltinTagCount + dict_.count; }
    // The id of the index-th tag (field tags first, then the stored ones in
    // id order) and, when value is given, its value. index below TagCount.
    TagId GetTagAt(int32_t index, TagValue* value) const;
    // The dictionary's counters (entries in use, saved, allocated).
    const TagTableCounters& DictCounters() const { return dict_; }

    // --- Composition (container space)
    // The positions the block shows: [first, end).
    void ShownRange(int32_t* first, int32_t* end) const;
    // The frame in container space (top-left origin, y up).
    FixedRect Frame() const;
    // The composed lines (tag 4969), or null before the first composition.
    LineTable* Lines() const;

    // --- The composer interface, answered by each kind of container
    // Composes the text again from a text position (-1: from the block's
    // first character); empty here.
    virtual void Recompose(int32_t from, int32_t flag);
    // The union of the line boxes (and with ink their ink boxes); the empty
    // rectangle without lines.
    virtual void GetTextBounds(FixedRect* out, bool ink);
    // The text changed at position (removed, inserted characters): 0
    // nothing done, 1 lines recomposed in place, 2 recomposed from the
    // affected paragraph or fully; damage receives the page area to redraw.
    virtual int32_t TextChanged(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage,
                                bool caretVisible);
    // The bounds of a range of characters in page space; empty here.
    virtual void GetRangeBounds(FixedRect* out, int32_t start, int32_t count);
    // The text position nearest a container-space point; -1 here.
    virtual int32_t PointToChar(Object* transform, Fixed x, Fixed y, bool flagA, bool flagB);
    // Draws the characters [first, first + count) (a selection from
    // selectionStart, selectionCount -1 for none) inside the update
    // rectangle (none: everywhere); empty here.
    virtual void DrawText(int32_t first, int32_t count, int32_t selectionStart, int32_t selectionCount,
                          const FixedRect* update, DrawInfo& context, bool applyMatrix, DrawEnv* environment);

    // The frame as a figure (its border only where DisplayBorder asks, tag
    // 21226 set while it draws without one), then the text unless the pass
    // is a web pass or the editing state draws the selected text itself.
    void Draw(DrawInfo& context) override;
    // A clip group's drawing with the container as its clipping path (the
    // request names the group, kind 4): the frame as in Draw, the group's
    // other members inside the outlines of the characters, then the text.
    static void DrawAsClip(TextFormatter* container, DrawInfo& context, const FigureShape& request);

    // --- Matrices
    // The block transform and its inverse, identities without one.
    void GetTransforms(FixedMatrix* matrix, FixedMatrix* inverse) const override;
    // The element's matrix to the page; with withOwn the block transform in
    // front.
    int16_t GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) override;
    // The block transform copied out; false (and the identity) without one.
    bool GetBlockMatrix(FixedMatrix* out) const;
    bool GetInverseMatrix(FixedMatrix* out) const;
    // 0..7: the octant of the direction the block transform gives (1, 0),
    // counted clockwise, each centred on a multiple of 45 degrees.
    int32_t RotationOctant() const;
    // A page point mapped into the container and handed to PointToChar.
    int32_t PointToCharAt(Fixed x, Fixed y, bool flagA, bool flagB);

    // --- Chains
    // The container of this one's chain that shows the position.
    TextFormatter* ContainerAt(int32_t position);
    // The chain from its first container to its last, in a new list.
    List* ChainList();
    TextFormatter* Next() const;
    TextFormatter* Previous() const;
    // Makes next follow this container through the command (none: cuts the
    // chain after it); the chain keeps this container's text unless next
    // brings one of its own, which then follows as new paragraphs.
    void LinkTo(AssocCmd* command, TextFormatter* next);
    // Cuts the chain in front of this container: the first part keeps the
    // text, this container and those after it get a new empty one.
    void Unlink(AssocCmd* command);

    // --- Fitting
    // What the composed lines need: the smallest gap left of the lines, the
    // smallest line height, the width and the depth from the inner top.
    void MeasureComposedText(Fixed* leftGap, Fixed* smallestHeight, Fixed* neededWidth, Fixed* neededDepth);
    // Fits the frame of a one-column block to its composed text.
    void FitFrameToText(bool fitWidth, bool fitHeight);
    // The same through the command's copy; an empty last container is
    // deleted instead.
    void FitFrameToTextRecorded(AssocCmd* command);
    // Searches the largest copyfit scale between the chain's minimum and
    // maximum at which the whole text fits, on the command's copies.
    void CopyfitChain(TextFormatter* start, AssocCmd* command);
    // The deletion recorded in the command, the chain closed over the gap.
    void DeleteRecorded(AssocCmd* command);
    // Turns the command's copy into a stand-alone container holding only
    // its own stretch of the text (a linked copy's trailing space dropped),
    // without links, dependents or run-around; answers the copy.
    TextFormatter* DetachCopy(AssocCmd* command);
    // Deleting a container through a command is its recorded deletion.
    void AssocDelete(AssocCmd* command, bool partial) override;
    // The colour of the character under a page point (its fill, or its
    // stroke for kinds 0 and 5); the frame's answer off the text.
    Object* GetColorAt(Fixed x, Fixed y, int16_t kind) override;

    // --- Caret
    // The position h characters and v lines (only the sign counts, up
    // negative) from p; crossing into the previous or next container of
    // the chain answers 5123 - 1 or 5115 + 1.
    int32_t MoveCaret(int32_t p, int32_t h, int32_t v);

    // --- Registration with the text
    void SetInDocument(bool inDocument);
    void SwappedIn(DocMan* document);
    void SwappedOut(DocMan* document);
    // Widens a range about to be deleted: a negative length takes a soft
    // hyphen before the position too; a length of 0 (backspace) the
    // character before the position, with a soft hyphen or the line break
    // before a paragraph end; a selection that stops one character short of
    // a line's end takes the line end, and otherwise one of two spaces that
    // would meet is deleted with it.
    void AdjustDeleteRange(int32_t* position, int32_t* length) const;

    // --- Element protocol
    // A point within the request's tolerance of the frame (under the
    // block's own matrix) hits the block: the whole box answers a click,
    // not only its glyphs.
    int16_t HitsPoint(HitRequest& request) override;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // With a range of the text selected the colour goes to the range's
    // characters (the attribute request of the application kind: 5 stroke,
    // 6 fill, 7 both; 0 counts as 5) in the text's copy in the command;
    // otherwise to the block as to any element.
    void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) override;
    // The record: the dictionary's counters; the element fields (attribute
    // list, parent, user word, flags, index in parent); the transform, the
    // text and the attribute set as owned references; then the dictionary's
    // entries as the object's elements.
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;
    // An object this one depends on changed: the container is redrawn after
    // the current command (change bit 0x8000) in the document given.
    void UpdateDependent(Object* changed, Object* other, int32_t changeBits, void* data, int16_t word) override;
    // The copy for another block (a clipboard copy, a paste): a copy
    // without parent (until the container takes it) whose memory-only
    // object tags are gone, whose list values are clones and whose other
    // object values are copied as attributed objects are; it gets its own
    // duplicate of the path its text flows in or along (tag 5073) and is
    // that path's parent. A clone shares the path, which belongs to this
    // text's document. Copies nest at most ten deep (error 10).
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    // The path the text flows in or along (tag 5073), or null.
    Element* GetPath() const;

    // --- Recorded edits and walks of the characters (ComposerRecorded.cpp)
    // Whether the frame's fill or stroke, its contents attribute or any run
    // of the text uses the colour; the view redraws the container when it
    // does and redraw is set.
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // The inline graphics of the text's paragraphs, last paragraph first
    // (the element a graphic wraps, else the graphic itself).
    void ForEachContents(ContentsCallback callback, void* user) override;
    // A fill (809) or stroke (817) put through a command goes to the
    // selected characters of the text's copy while the text has a
    // selection: nothing for an empty one; a container with a previous
    // container answers it and does nothing; a lens fill is refused (true).
    // Other tags, and every tag without a selection, go to the container's
    // copy. Answers the previous container, true as a refusal, or null.
    Object* PutTagRecorded(AssocCmd* command, TagId id, const TagValue* value);
    // PutTagRecorded; a linked container's answer sends the tag on to the
    // head of its chain.
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    // A colour or paint dropped on the container: kind 5 (and 0, a dropped
    // stroke) is a stroke, other kinds a fill. Kinds 5, 6 and 7 start from
    // the selection (or the block's first character when the colour list
    // shows text), others from the character under the page point; outside
    // the selection the block's whole stretch takes it, and off that the
    // frame does as any element.
    void ApplyAttrRecorded(AssocCmd* command, Object* value, Fixed x, Fixed y, int16_t kind);
    // The transform in the container's own coordinates applied to the
    // command's copy while the copy holds the command's copies of the text
    // and the path; the copy then refers again to the objects it had.
    Element* TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part,
                           int32_t flags) override;
    // Every paragraph of the text refreshes its inline graphics; the
    // container recomposes.
    void UpdateInlineGraphics();
    // The colour adjustments of the lenses in effect taken into the
    // characters (ComposerLens.cpp): the container shows a copy of its text
    // whose runs hold adjusted copies of their fills (black for a run
    // without fill and stroke), strokes, text effects and inline graphics.
    void ApplyLensEffects();
    // An element's colour adjustment is the characters' lens conversion.
    void AdjustColors() override;

protected:
    TextFormatter(const TextFormatter& other);
    void SwapMembers(Object& other) override;

private:
    OPtr<Xform> transform_;
    OPtr<TString> text_;
    OPtr<VMpObj> attrs_;
    TagTableCounters dict_;
};

// A new rectangular text block (a TextColumn) in the frame, showing text
// (none: an empty one), parent set but not inserted.
TextFormatter* NewTextColumn(Element* parent, TString* text, const FixedRect& frame);

// The text composer's services.
// The elements that share the element's text, head first.
List* GetChainElements(Element* element);
Element* ChainHead(Element* element);
// The element-space point the text starts from.
void GetTextOrigin(Element* element, FixedPoint* out);
// The character index under a document point; -1 in exact mode when none.
int32_t PointToCharIndex(Element* block, FixedPoint point, bool exact);
// The document bounds of a character range in the block; false when the
// block shows none of it.
bool RangeBounds(Element* block, FixedRect* out, int32_t start, int32_t length);
// Resizes the block's copy in the command to its composed text.
void FitTextBlock(Element* block, AssocCmd* command);
// Links the block's flow on to the target through the command (null cuts
// the link).
void LinkTextBlock(Element* block, AssocCmd* command, Element* target);
// Takes a block out of its own flow so that another can link to it.
void DetachTextBlock(Element* block, AssocCmd* command);
// Outline paths of the composed text: a new list whose first object is a
// group of the outlines; null when there is nothing to convert.
List* ConvertTextToOutlines(Element* block);
// The container itself when its lines are up to date, else a composed copy
// (sharing its text): asking where characters stand changes no document.
OPtr<TextFormatter> ComposedView(TextFormatter* container);
// Whether the object is a text container (kind of TextFormatter).
TextFormatter* AsTextFormatter(Object* object);
// Installs the drawing and PostScript of clip groups clipped by text (done
// once at static initialisation).
void InstallComposerDrawHooks();

}  // namespace iw
