#pragma once
// Paragraph: one paragraph of a styled text: its characters (a TextBlok with
// the kerning table), its paragraph tag set and its style runs, each run
// giving the character tag set that applies from its start offset to the
// next run's start. Behind the runs it keeps the segment measurements of
// line fitting (memory only; never written).
//
// The styled text builds new paragraphs for its edits, so that the copies an
// undoable command keeps can share them; the editing operations here work
// in place on a paragraph the caller owns (a new one, a clone, one read).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/MpObject.h"
#include "text/lines/LineFitting.h"
#include "text/content/FormatRecords.h"
#include "text/content/TagSets.h"

namespace iw {

class CharFormat;
struct DrawInfo;
struct FixedRect;
class KVXFont;
struct LineDesc;
struct LineRunRecord;
class MList;
struct VisualRun;
class ParaFormat;
class PSEmitter;
class TextBlok;
class Element;
class VDict;

class Paragraph : public MpObject {
    IW_OBJECT_CLASS(Paragraph, classid::kParagraph)
    IW_CLONEABLE(Paragraph)
public:
    struct Run {
        int16_t start = 0;
        OPtr<VDict> tags;
    };
    // One measured segment (line fitting fills these).
    struct CachedSegment {
        int16_t start = 0;
        int16_t count = 0;
        int16_t lineStart = 0;
        Fixed width = 0, trailing = 0, ascent = 0, descent = 0;
    };

    Paragraph() = default;
    ~Paragraph() override;

    // Run record: start, tag set, two 16-bit and four 32-bit values.
    size_t GetElemSize() const override { return 2 + sizeof(Object*) + 4 + 16; }

    // Second-phase set-up: a store holding the characters; with tags, a
    // default tab table and tab marks when missing, then SetFormat(tags, tags).
    using MpObject::Init;
    void Init(VDict* tags, const char16_t* characters, int32_t count);
    // The paragraph tags become the paragraph tags of paragraphTags (with a
    // full stop as 5883 when it has none); with characterTags one run at 0
    // holding their character tags, and pair kerning over the whole text.
    void SetFormat(VDict* paragraphTags, VDict* characterTags);

    virtual int32_t Length() const;
    const std::u16string& Chars() const;
    TextBlok* GetText() const { return store_.get(); }
    void GetTextAndTags(TextBlok** characterStore, VDict** paragraphTags) const {
        if (characterStore)
            *characterStore = store_.get();
        if (paragraphTags)
            *paragraphTags = tags_.get();
    }
    VDict* GetTags() const { return tags_.get(); }
    VDict* GetParaTags() const { return tags_.get(); }
    const std::vector<Run>& Runs() const { return runs_; }
    // The character tag set at an offset (the run holding it; the last run
    // for the paragraph end).
    VDict* CharTagsAt(int32_t offset) const;
    // TextBlok::GetCharRun.
    virtual int32_t GetChars(int32_t offset, char16_t* buffer, int32_t count, Fixed* kerning);
    // Characters from offset to the next run start; in the last run the
    // length - offset + 1 (the paragraph end included).
    int32_t CharsToRunEnd(int32_t offset) const;
    // The character format at offset (the container's tags over the run's);
    // answers the characters to the next run start (to the end in the last).
    int32_t GetCharFormatAt(int32_t offset, const VDict* containerTags, CharFormat* format) const;
    // Accumulates the runs touching [offset, offset + count) into summary;
    // answers the characters from offset to the next run start.
    int32_t GetCharFormat(int32_t offset, int32_t count, CharFormat* summary) const;
    // The paragraph format with the container's tags over it; answers the store.
    TextBlok* GetParaFormatRecord(const VDict* containerTags, ParaFormat* record) const;
    // A clone of the tag set at offset and the characters to the next run
    // (at least 1).
    VDict* GetRunTagsCopyAt(int32_t offset, int32_t* count) const;

    // Sets characters, paragraph tags and runs; runs are normalised (first
    // at 0, strictly increasing, none past the end, neighbours differ).
    void Set(std::u16string chars, VDict* paragraphTags, std::vector<Run> runs);

    // --- Editing
    // Makes a run start at offset and answers its tag set (null when the
    // tags are refused or the offset lies outside the text).
    VDict* SetRunTagsAt(VDict* tags, int32_t offset, bool merge);
    void ApplyCharTags(VDict* tags, int32_t offset, int32_t count, bool sameScriptOnly);
    void NormalizeRuns();
    // Replaces count characters at offset by the source's characters (deletes
    // them when source is null); with withFormat also its runs and kerning.
    void ReplaceText(int32_t offset, int32_t count, const Paragraph* source, bool withFormat);
    // A copy whose run tag sets are copies only for the runs starting in
    // [from, to]; the others are shared with this paragraph (an edit of the
    // runs in that range leaves them alone).
    Paragraph* CloneForRunsIn(int32_t from, int32_t to) const;
    // A new paragraph: this one with the source's characters at offset in
    // exactly the source's runs; the text after them keeps the run it was
    // in. The new pairs and the two seams are kerned by their fonts, the
    // others keep their kerning. Null when the source holds a character the
    // store cannot keep. Run tag sets are shared with both paragraphs.
    Paragraph* WithInsertion(int32_t offset, const Paragraph& source) const;
    // The automatic kerning of the pairs (p, p + 1), p in [offset, offset + count - 1).
    void ApplyPairKerning(int32_t offset, int32_t count);
    void Append(const Paragraph& other);
    // A new paragraph with the text from offset on; this one keeps the text before.
    Paragraph* SplitAt(int32_t offset);
    // The manual kerning after the character before offset.
    void SetManualKernBefore(int32_t offset, Fixed amount);
    void SetCharAt(int32_t index, char16_t character);
    // Modes of TextBlok::ChangeCase; small capitals (3) also set the changed
    // characters at smallCapsPercent of their font size.
    void ChangeCase(int32_t offset, int32_t count, int32_t mode, int32_t smallCapsPercent = 70);
    void ApplySmallCapsSize(int32_t offset, int32_t count, int32_t percent);
    virtual bool ConvertQuotes(int32_t offset, int32_t count);
    // Every object value oldValue of the paragraph tags and the run tags
    // becomes newValue; pair kerning is recomputed when a run changed.
    void ReplaceTagValue(Object* oldValue, Object* newValue);
    int32_t CountSoftHyphens(int32_t offset, int32_t count) const;
    // Through the container's tag scaling (ApplyContainerScale): applies (apply) or removes its
    // scale on the paragraph tags and on the tags of every run starting in
    // [offset, offset + count) (exactly at offset for count 0).
    virtual void ScaleTags(int32_t offset, int32_t count, Element* formatter, bool apply);
    // Every run's tag set becomes a clone of itself; an inline graphic
    // (5833) in it, and one nested in that graphic, is cloned too.
    void DeepCopyRunTags();

    // --- Questions the composer and the text forward to the store
    virtual int32_t CountWordGaps(int32_t offset, int32_t count, int32_t* softHyphens, int32_t* cjkCount) const;
    virtual bool HasBreakIn(int32_t offset, int32_t count) const;
    // The distance from offset to the next occurrence of the character; -1
    // when there is none or the offset lies outside the paragraph.
    int32_t FindCharFrom(int32_t offset, char16_t character) const;
    // The word around an offset; inside a horizontal group of the
    // double-byte editions the group's part between separators.
    void WordAt(int32_t offset, int32_t* start, int32_t* length, const VDict* containerTags) const;
    // Every run's font equal to oldFont (size included) becomes newFont;
    // pair kerning is recomputed when a run changed. Whether one did.
    bool ReplaceFont(Object* oldFont, Object* newFont);
    // Calls visit with every run's inline graphic (5833) and the run start.
    using InlineGraphicVisit = void (*)(Object* graphic, int32_t runStart, void* user);
    void ForEachInlineGraphic(InlineGraphicVisit visit, void* user) const;
    // Inline graphics refreshed from the elements they wrap: each wrapper's
    // advance (6004) becomes a twentieth of its size (6012) plus the
    // element's width; the measurements are measured anew.
    void UpdateInlineGraphics();

    // --- Line distances and inline graphics
    // The largest line distance the range needs (an empty range at
    // offset > 0 asks the character before); maxAscent receives the largest
    // ascent of its fonts or inline graphics. graphicFlag: graphics measure
    // by their size tags instead of adding their 5092 to the size.
    virtual Fixed MaxLeading(int32_t offset, int32_t count, bool graphicFlag, Fixed* maxAscent) const;
    // An inline graphic shifted below its run-around value.
    struct GraphicDrop {
        int32_t offset = 0;
        int32_t zero = 0;
        Fixed extent = 0;
        Fixed drop = 0;  // shift minus the run-around value
    };
    static constexpr int32_t kMaxGraphicDrops = 5;
    // Up to five drops of the range's inline graphics; answers how many.
    int32_t InlineGraphicDrops(int32_t offset, int32_t count, bool graphicFlag, GraphicDrop* items) const;

    // --- Horizontal groups inside vertical text (double-byte editions)
    // Whether a run at or after offset, or one touching the range, has CJK
    // group mode 2 (the container's tags over the run's).
    bool HasGroupFrom(int32_t offset, const VDict* containerTags) const;
    bool HasGroupIn(int32_t offset, int32_t count, const VDict* containerTags) const;
    // Around offset, inside the stretch of neighbouring group runs, the part
    // between line separators holding it: its start and its length (up to
    // and including the next separator); 0 outside a group.
    int32_t GroupRangeAt(int32_t offset, const VDict* containerTags, int32_t* groupStart,
                         bool* endsAtSeparator) const;

    // --- Segment cache
    int16_t CacheCount() const { return static_cast<int16_t>(cache_.size()); }
    const std::vector<CachedSegment>& Cache() const { return cache_; }
    // Keeps a measurement, ordered by start (one per start).
    void CacheSegment(const CachedSegment& segment);
    void ClearCache() { cache_.clear(); }

    // --- Line fitting (LineFitting.cpp)
    // The characters of the line from offset that fit width (possibly 0);
    // breakChar receives the character that ends it (a segment's break
    // character, 173 at a soft hyphen, 0xF001 for a cut inside a word).
    // With hyphenationAllowed soft hyphens may be inserted into the text.
    virtual int32_t FitLine(int32_t offset, Fixed width, const VDict* containerTags, char16_t* breakChar,
                            Fixed* ascent, Fixed* descent, bool allowCut, bool hyphenationAllowed,
                            const ParagraphRecord& record);
    // One segment from offset: its character count, width, trailing width,
    // break character, ascent and descent. hyphenWidth > 0 asks for the
    // longest hyphenated beginning at most that wide, with the next,
    // non-fitting piece's count and added width.
    virtual int32_t MeasureSegment(int32_t offset, bool atLineStart, const VDict* containerTags, Fixed* width,
                                   Fixed* trailing, char16_t* breakChar, Fixed* ascent, Fixed* descent,
                                   Fixed hyphenWidth, int32_t* nextChars, Fixed* nextWidth,
                                   bool hyphenationAllowed, const FitContext& context);
    // The rating (0 worst to 100) of a line of count characters from
    // lineStart occupying usedWidth of width.
    virtual int32_t SplitSegment(int32_t lineStart, int32_t count, Fixed usedWidth, Fixed width,
                                 const VDict* containerTags, const ParagraphRecord& record);
    // The width of count characters; lastAddition receives the kerning and
    // spacing after the last one. Every pointer may be null. 0x40000000 for
    // a width out of the measurable range.
    // Under vertical composition (double-byte editions) a horizontal group
    // counts as one cell (MeasureGroup) and fills groupRecord, whose first
    // four values are cleared first.
    Fixed MeasureChars(int32_t offset, int32_t count, const VDict* containerTags, Fixed* ascent,
                       Fixed* descent, Fixed* lastAddition, const ParaFormat* paraFormat,
                       GroupMeasure* groupRecord = nullptr) const;
    // A horizontal group (group mode 5971 = 2) set inside vertical text:
    // its part around offset up to a closing line separator (count
    // characters of it when count is not -1), measured across. width
    // receives its extent along the line, depth is raised to its largest
    // descent, kerningAfter the kerning after its last character; the record
    // (may be null) its extents, final addition and bracket adjustment.
    // Answers the group length (one more when it ended at a separator); 0
    // outside a group.
    int32_t MeasureGroup(int32_t offset, int32_t count, const VDict* containerTags, Fixed* width,
                         Fixed* kerningAfter, Fixed* depth, const ParaFormat* paraFormat,
                         GroupMeasure* groupRecord) const;
    // The Japanese line-start rule (Japanese edition, paragraph 5987 = 1):
    // half the font size of a full-width opening bracket of a double-byte
    // font at offset, by its horizontal scale (not in vertical text) and
    // the paragraph scale; 0 for any other character, and for one that is
    // not the paragraph's first while text on a path composes (21298).
    Fixed LineStartAmount(const VDict* containerTags, int32_t offset, const ParaFormat* paraFormat) const;
    // Whether the line-start rule takes the place of a first character's
    // hang (double-byte editions, the paragraph's 5923 set).
    bool UsesLineStartRule() const;
    // A counted segment measured, its trailing part split off.
    void MeasureSegmentChars(int32_t offset, int32_t count, const VDict* containerTags, char16_t* breakChar,
                             Fixed* width, Fixed* trailing, Fixed* ascent, Fixed* descent, bool atLineStart,
                             const ParaFormat* paraFormat, Object* hangTable) const;
    // How many of count characters from offset fit width.
    int32_t FitCharsInWidth(int32_t offset, int32_t count, const VDict* containerTags, Fixed width,
                            const ParaFormat* paraFormat) const;
    // Stores a measurement when 0.1 < scale <= 10 (values divided by the
    // scale); later records are dropped.
    void CacheSegment(int32_t offset, int32_t count, Fixed scale, bool lineStartFlag, Fixed width,
                      Fixed trailing, Fixed ascent, Fixed descent);
    // Spreads slack over the letter gaps and word spaces of the range.
    void DistributeSlack(int32_t lineStart, int32_t count, Fixed slack, const ParaFormat& format,
                         Distribution* distribution, const VDict* containerTags) const;
    // How far the character at offset hangs outside the line.
    Fixed HangAmount(Object* hangTable, const VDict* containerTags, int32_t offset,
                     const ParaFormat* paraFormat) const;

    // --- Line placement (LinePlacement.cpp)
    // Aligns the line and fills the distribution; x moves by the alignment
    // offset and the left hang; measuredWidth is used when non-zero and
    // receives the measured width. Answers the characters that take part
    // (the trailing spaces left out).
    // In the right-to-left edition, with the composed line's description
    // given, the additions are moved off joined Arabic letters and Hebrew
    // points.
    int32_t PlaceLine(int32_t lineStart, int32_t count, const ParaFormat& format, const VDict* containerTags,
                      Fixed width, Fixed* x, Distribution* distribution, Fixed* measuredWidth,
                      const LineDesc* rightToLeft = nullptr) const;
    // The CJK spread of the Japanese edition: word spaces, then the pair
    // classes, then the letters, each clamped to its range.
    void DistributeCjkSlack(int32_t lineStart, int32_t count, Fixed slack, const ParaFormat& format,
                            Distribution* distribution, const VDict* containerTags) const;
    void LineHangs(Object* hangTable, const VDict* containerTags, int32_t lineStart, int32_t count,
                   Fixed* left, Fixed* right, const ParaFormat* paraFormat) const;
    // The width a part of a placed line occupies.
    Fixed JustifiedWidth(int32_t offset, int32_t count, const VDict* containerTags,
                         const Distribution& distribution, bool trimFlag, bool endFlag) const;
    // The ink box of a composed line (its first position and count in the
    // text, origin x and y, width and natural width): the line placed,
    // each run's font box, baseline shift and text effect outsets, at
    // least the line's own width and a tenth of the first size beyond it.
    void LineBounds(LineDesc* line, const VDict* containerTags, const ParagraphRecord& record) const;
    // The width a composed line occupies as placed in its width (its
    // additions included, its trailing spaces not); 0 for an empty line.
    Fixed PlacedLineWidth(const LineDesc& line, const VDict* containerTags, const ParagraphRecord& record) const;

    // --- Line output and line services (text/lines): outlines, PostScript,
    // run records, hit tests, measures and greeking of composed lines, and
    // the paragraph's editing services.
    // One glyph element per character of count characters from offset, laid
    // out as line shows them from xOffset, through lineMatrix, into sink;
    // leaderWidth of the leader character after them.
    void LineToPaths(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed xOffset,
                     const VDict* overrideTags, MList* sink, Fixed leaderWidth, char16_t leaderChar,
                     const LineDesc& line);
    // The line's PostScript (line.count characters from offset) to the emitter.
    void WriteLinePS(PSEmitter* emitter, int32_t offset, const LineDesc& line, const FixedMatrix& lineMatrix,
                     VDict* overrideTags, Fixed leaderWidth, char16_t leaderChar);
    // Hands a record of every chunk of the line (line->first the offset in
    // this paragraph) to callback; answers the last chunk's count.
    using LineRunCallback = void (*)(const LineRunRecord& record, void* user);
    int32_t EnumerateLineRuns(LineRunCallback callback, const FixedMatrix& lineMatrix, LineDesc* line,
                              Fixed widthValue, const VDict* overrideTags, int32_t flags, void* user,
                              Fixed centreOffset);
    // The boundary nearest x (from the line's origin) on the line
    // (outOffset from lineStart); whether the point fell on the characters.
    bool PointToOffset(int32_t lineStart, int32_t count, Fixed lineWidth, Fixed x, Fixed y,
                       const VDict* overrideTags, int16_t* outOffset, Fixed* layoutCache, const LineDesc& line);
    // How far layout moves the line's start from its origin.
    Fixed AlignmentOffset(LineDesc* line, const VDict* overrideTags, int32_t lineStart);
    // The laid-out width of count characters of the line plus its alignment offset.
    Fixed MeasureLine(int32_t offset, int32_t count, int32_t lineCount, Fixed width, const VDict* overrideTags,
                      Fixed* outIndent, int32_t flag, const LineDesc& line);
    // The grey bar standing for a line too small to read, through penMatrix.
    void GreekLine(int32_t lineStart, const LineDesc& line, const FixedMatrix& penMatrix,
                   const VDict* overrideTags, Fixed* layoutCache);
    // One line or segment laid out (xInOut moved by alignment); its laid-out count.
    int32_t LayOutLineAt(int32_t offset, int32_t count, Fixed width, const VDict* overrideTags, Fixed* xInOut,
                         const LineDesc* line);
    // fn(artwork, user) for the artwork of every inline graphic (the
    // children of an element list).
    using ElementVisit = void (*)(Object* element, void* user);
    void ForEachElement(ElementVisit fn, void* user) const;
    // A tag change over [start, start + count): part 1 the runs, 2 the
    // paragraph tags, other values both; the change comes from change and
    // operation (BuildAttrTags), else from transformer. True when the
    // composition stays as it was.
    using TagTransformer = VDict* (*)(VDict* tags, Object* block);
    bool ApplyTagChange(int32_t start, int32_t count, Object* change, int32_t operation,
                        TagTransformer transformer, int32_t part, bool force);
    // Removes every soft hyphen (173); whether there was one.
    bool StripSoftHyphens();
    Fixed KernAt(int32_t offset) const;
    void WordRangeAt(int32_t offset, int32_t* start, int32_t* length, const VDict* overrideTags) const;
    bool HasWordChars(int32_t offset, int32_t count) const;
    int32_t CountSpaces(int32_t offset, int32_t count, int32_t* hiddenHyphens, int32_t* doubleByte) const;
    // With fonts: every run's font once; else oldFont becomes newFont.
    void CollectOrReplaceFonts(MList* fonts, KVXFont* oldFont, KVXFont* newFont);
    int32_t GetTextBytes(char* buffer, int32_t offset, int32_t count, int32_t capacity, int32_t* charCount,
                         int32_t flag) const;
    // The fonts, colours and artwork the paragraph's PostScript uses.
    void NotePSResources(PSEmitter* emitter, FixedRect* bounds, bool download);
    // Inline graphics moved to their origin, with width and scale factor from their height.
    void NormalizeInlineGraphics();
    // The pieces of the line writers (text/lines).
    // verticalForm: the index of the glyph a vertical line shows for the
    // character (KVXFont::VerticalFormGlyph), whose outline is taken instead
    // of the code's; 0 for the code's own glyph.
    bool EmitGlyphElement(uint16_t code, const CharFormat& format, KVXFont* font, const FixedMatrix& glyphMatrix,
                          const FixedPoint& at, MList* sink, bool vertical, uint32_t verticalForm = 0);
    void LineToPathsLeaderAt(int32_t offset, const FixedMatrix& lineMatrix, const VDict* overrideTags,
                             Fixed leaderWidth, char16_t leaderChar, MList* sink, Fixed x, Fixed y);
    void EmitTabLeader(int32_t offset, const FixedMatrix& lineMatrix, const VDict* overrideTags, Fixed leaderWidth,
                       char16_t leaderChar, MList* sink, FixedPoint start);
    int32_t EmitRepeatedGlyph(char16_t leaderChar, const CharFormat& format, KVXFont* font, Fixed size, Fixed scale,
                              Fixed letterAdd, Fixed wordAdd, Fixed leaderWidth, const FixedMatrix& glyphMatrix,
                              FixedPoint* at, const FixedMatrix& lineMatrix, MList* sink);
    bool WriteLeaderPS(PSEmitter* emitter, int32_t offset, const FixedMatrix& lineMatrix, const VDict* overrideTags,
                       Fixed penX, Fixed penY, Fixed xOffset, Fixed leaderWidth, char16_t leaderChar);

    // --- Line painting on screen (text/lines/)
    // Paints one composed line, or one tab segment of it, into the current
    // port: count characters from offset, the baseline origin (x, y) in line
    // coordinates through lineMatrix, over width, placed as line layout
    // justifies them; then the tab gap of leaderWidth with leaderChar that
    // follows it. naturalWidthCache (may be null) holds the line's natural
    // width, measured and stored when it holds 0. centreOffset centres glyphs
    // across a vertical line. An ExceptionRec passes unchanged; the port's
    // frames are as they were.
    void RenderLine(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y, Fixed width,
                    const VDict* overrideTags, DrawInfo& drawInfo, Fixed* naturalWidthCache, Fixed leaderWidth,
                    char16_t leaderChar, Fixed centreOffset, const LineDesc* line);
    // The edit-time repaint of a line over the screen: as RenderLine, the
    // line's box (from line) cleared to white first when erase is set, glyph
    // chunks straight to the device, near-white text in 20 % black.
    void RedrawLine(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y, Fixed width,
                    const VDict* overrideTags, DrawInfo& drawInfo, const LineDesc* line, bool erase,
                    Fixed leaderWidth, char16_t leaderChar, Fixed centreOffset);
    // The tab gap after a segment: leader characters and effect bars over
    // gapWidth from x + additionalOffset (x - gapWidth in a right-to-left
    // block). false and nothing painted for a gap of 0.
    bool DrawTabLeader(Fixed x, Fixed y, int32_t offset, const FixedMatrix& lineMatrix, const VDict* overrideTags,
                       DrawInfo& drawInfo, Fixed gapWidth, char16_t leaderChar, Fixed additionalOffset,
                       bool substituteColours);
    // Paints count characters from offset (the Middle-East edition: from the
    // visual run visualRunIndex) that carry text effects, piece by piece from
    // (x, y) over width: bars, shadow, zoom and inline passes. lineLayout is
    // the line's spread; line is given in the Middle-East edition only.
    void RenderEffectRuns(int32_t visualRunIndex, int32_t offset, int32_t count, const FixedMatrix& lineMatrix,
                          Fixed x, Fixed y, Fixed width, const VDict* overrideTags, const Distribution& lineLayout,
                          Fixed fitScale, DrawInfo& drawInfo, Fixed letterAdd, Fixed centreOffset,
                          const LineDesc* line);
    // Marks a selection on one line with the port's colour and pen mode: the
    // caret (selCount 0) as a hairline, a range as filled rectangles.
    // selStart counts from lineOffset (negative: the selection began on an
    // earlier line). With limitOn nothing reaches below bottomLimit.
    void HiliteLineRange(const LineDesc& line, int32_t lineOffset, int32_t selStart, int32_t selCount,
                         const VDict* overrideTags, Fixed bottomLimit, bool limitOn);
    // The double-byte editions' selection (HiliteLineRange hands over to
    // it): on a vertical line the marks span the line across, centred on
    // it, as wide as its widest character or upright run.
    void HiliteLineRangeCjk(const LineDesc& line, int32_t lineOffset, int32_t selStart, int32_t selCount,
                            const VDict* overrideTags, Fixed bottomLimit, bool limitOn);
    // The width of the characters of a placed line from lineStart up to
    // offset, with the line's spread (a trailing hidden hyphen left out unless
    // dropHyphen is false).
    Fixed LineWidth(int32_t lineStart, int32_t offset, const VDict* overrideTags, const Distribution& lineLayout,
                    bool dropHyphen = true) const;
    // The directional runs of count characters from offset (style runs cut
    // at white space other than spaces and at hyphenation marks), in visual
    // order when ordered is set; at most 512. Answers their number, or -1
    // when count is 0 (one entry with the font's flags at offset is filled)
    // or a run has no font.
    int32_t BuildVisualRuns(int32_t offset, int32_t count, const VDict* overrideTags, std::vector<VisualRun>* table,
                            bool ordered = true) const;
    // The right-to-left edition's distances from a composed line's left end
    // (the line placed as drawing places it): to the visual run holding
    // position, and to the caret of position in visual order, capped at the
    // line's width (justified) or its natural width.
    Fixed VisualRunStartX(int32_t offset, int32_t count, int32_t position, const VDict* overrideTags,
                          const LineDesc& line) const;
    Fixed VisualCaretX(int32_t offset, int32_t position, const VDict* overrideTags, const LineDesc& line) const;
    // The width of [from, to) of one visual run as drawing advances over it.
    Fixed VisualRunPartWidth(const VisualRun& run, int32_t from, int32_t to, const VDict* overrideTags,
                             const Distribution& lineLayout) const;
    // The contextual width of the Arabic character at position of a run.
    Fixed ArabicCharWidth(const VisualRun& run, int32_t position, const VDict* overrideTags,
                          const Distribution& lineLayout) const;

    // Start position in the owning text (-1 unknown) and the owner.
    int32_t GetStart() const { return start_; }
    Object* GetOwner() const { return owner_; }
    int32_t SetPosition(int32_t start, Object* owner) {
        start_ = start;
        owner_ = owner;
        return Length();
    }

    // A copy with its own tag sets and character store.
    Object* Clone() const override;
    // A copy for another document: the clone's paragraph and run tags are
    // duplicated for it (fonts, colours and graphics mapped).
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    // Run tags 5817, 5873, 5809 and 5833 asked in turn.
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // After reading: a paragraph without tag set or characters, or with a
    // run starting outside its characters, fails the read (4); runs are put
    // back in order; in the right-to-left edition the runs of right-to-left
    // fonts are recoded from their 8-bit codes; a tab table without leader
    // characters (5929) gets one U+FFFF per explicit stop.
    Object* ResolveAfterRead(bool* flag) override;

    // Run count, cache count (0), paragraph tags, character store.
    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;

protected:
    Paragraph(const Paragraph& other);
    void SwapMembers(Object& other) override;

private:
    // How MeasureRuns reads the characters: along a horizontal line, along
    // a vertical one (horizontal groups as cells), or across a horizontal
    // group (chunks also end where the double-byte class changes).
    enum class MeasureMode { kLine, kVertical, kGroup };
    // The right-to-left step of PlaceLine over the line's lineCount
    // characters: answers the characters it walked (0 for none).
    int32_t RedistributeRightToLeft(int32_t lineStart, int32_t lineCount, int32_t alignment, Fixed spread,
                                    const VDict* containerTags, Distribution* dist, Fixed* x) const;
    Fixed MeasureRuns(int32_t offset, int32_t count, const VDict* containerTags, Fixed* ascent, Fixed* descent,
                      Fixed* lastAddition, Fixed* lastKerning, const ParaFormat* paraFormat,
                      GroupMeasure* groupRecord, MeasureMode mode) const;
    int32_t RunIndexAt(int32_t offset) const;
    // GetCharFormatAt without the copy: *format points at the record where
    // it is made, the fit's memo while a line is fitted (good until the
    // next format is asked for) or else spare.
    int32_t CharFormatRefAt(int32_t offset, const VDict* containerTags, std::unique_ptr<CharFormat>& spare,
                            const CharFormat** format) const;
    void KeepRecords();
    // While a line is fitted, the character format last made from a run's
    // tags and the container's, and the paragraph format made for the
    // container: the measurements of one line ask for them again and
    // again, and no tag set changes during a fit (FitLine sets it for its
    // call).
    struct CharFormatMemo {
        const VDict* run = nullptr;
        const VDict* container = nullptr;
        bool valid = false;
        CharFormat format;
        const VDict* paraContainer = nullptr;
        std::optional<ParaFormat> para;
    };
    void RecodeRightToLeftRuns();

    OPtr<VDict> tags_;
    OPtr<TextBlok> store_;
    OPtr<Object> third_;
    std::vector<Run> runs_;
    std::vector<CachedSegment> cache_;
    int32_t start_ = -1;
    Object* owner_ = nullptr;
    int16_t runsRead_ = 0;
    mutable CharFormatMemo* charFormatMemo_ = nullptr;
};

// Raised when a right-to-left paragraph read holds characters (8-bit 0xA0,
// 0xB0 to 0xB9) that the column's composition converts before composing;
// opening a document clears it once its content is read.
bool RightToLeftRecodePending();
void SetRightToLeftRecodePending(bool on);

// Whether a tag set gives vertical text (5187 non-zero); false for none.
bool IsVerticalText(const VDict* tags);

// A new paragraph; -108 when memory runs out.
Paragraph* NewParagraph(std::u16string chars, VDict* paragraphTags, std::vector<Paragraph::Run> runs);
// A new paragraph through Paragraph::Init.
Paragraph* NewParagraphFromChars(VDict* tags, const char16_t* characters, int32_t count);

}  // namespace iw
