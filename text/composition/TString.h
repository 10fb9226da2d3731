#pragma once
// TString: the content of a text: an ordered list of paragraphs, the
// current selection and the memory-only tags through which the editing
// commands, the composers and the editing view tell each other what
// changed. Text positions count every character and one end position per
// paragraph, the last paragraph's too; the paragraph end reads as
// character 13.
//
// Edits never change a paragraph in place: the paragraphs an edit touches
// are made anew, so that a clone (which shares its paragraphs) is an
// independent copy as far as editing goes.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Props/AssocTable.h"
#include "text/content/BidiTyping.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"

namespace iw {

class AssocCmd;
class AssocTable;
class CharFormat;
class KVXFont;
class PSEmitter;
struct FixedRect;
struct DrawInfo;
struct LineDesc;
class ParaFormat;
class DocMan;
class TextFormatter;
class Paragraph;
class VDict;

namespace tag {
inline constexpr TagId kTextPositions = 22787;
inline constexpr TagId kTextRemoved = 22795;
inline constexpr TagId kTextEditStart = 22803;
inline constexpr TagId kTextInserted = 22811;
inline constexpr TagId kTextPlaces = 22819;
inline constexpr TagId kTextRulerEdit = 22826;
inline constexpr TagId kTextRedrawKind = 22835;
inline constexpr TagId kTextRedrawStart = 22843;
inline constexpr TagId kTextRedrawLength = 22851;
}  // namespace tag

// A run callback: a run's tag set (and the text block, or null) gives the
// new tag set (a new object the caller releases).
using TagCallback = VDict* (*)(VDict* runTags, Object* block);

// The ruler values of a paragraph edit: which settings change (bits 1
// first-line indent, 2 left indent, 4 right indent, 8 tab table), the
// three indents (16.16 points) and the tab table.
// Where a range of text positions lies: the paragraph and offset of each
// end and the two positions as clamped.
struct TextRange {
    int32_t startPara = 0;
    int32_t startOffset = 0;
    int32_t endPara = 0;
    int32_t endOffset = 0;
    int32_t start = 0;
    int32_t end = 0;
};

// The ruler edits of EditRuler: 0 to 4 move, add or remove a tab stop of
// that kind, 5 changes nothing, 6 drags the first-line indent marker, 7 and
// 9 the left indent marker, 8 the right indent marker.
namespace ruler_op {
inline constexpr int32_t kFirstIndent = 6;
inline constexpr int32_t kLeftIndent = 7;
inline constexpr int32_t kRightIndent = 8;
inline constexpr int32_t kLeftIndentAlone = 9;
}  // namespace ruler_op

struct RulerEditValues {
    int32_t mask = 0;
    Fixed firstIndent = 0;
    Fixed leftIndent = 0;
    Fixed rightIndent = 0;
    Object* tabs = nullptr;
};

class TString : public MList {
    IW_OBJECT_CLASS(TString, classid::kTString)
    IW_CLONEABLE(TString)
public:
    static constexpr int32_t kMaxPositions = 32001;
    // An offset that stands for the end of the paragraph.
    static constexpr int32_t kParagraphEnd = 32000;
    // Raised when a replacement would pass kMaxPositions.
    static constexpr int32_t kTooLong = 30;

    TString() : MList(classid::kParagraph) {}
    ~TString() override;

    // --- Positions
    int32_t PositionCount() const;
    Paragraph* ParagraphAt(int32_t index) const;
    int32_t ParagraphStart(int32_t index) const;
    // The paragraph holding a position (its index and the offset in it; the
    // position as clamped): a binary search over the paragraphs' cached
    // starts. Past the end null, the last paragraph's index, its length as
    // offset and its end as clamped position.
    Paragraph* FindParagraph(int32_t position, int32_t* index, int32_t* offset, int32_t* clamped = nullptr) const;
    // The position of an offset in a paragraph: an index at or past the
    // count means the end of the last paragraph, a negative one position 0;
    // the offset is limited to the paragraph's length + 1.
    int32_t PositionOf(int32_t index, int32_t offset) const;
    // FindParagraph for start and start + length at once.
    void FindRange(int32_t start, int32_t length, TextRange* range) const;
    // Gives every paragraph its start position and this text as owner.
    void RebuildStarts() const;
    // The starts are rebuilt at the next lookup (after structural changes).
    void MarkStartsStale();
    // Removes one paragraph; indexes out of range do nothing.
    void RemoveParagraphAt(int32_t index);
    // With at least two paragraphs, removes the last one when it is empty.
    void DropEmptyLastParagraph();
    // Soft hyphens (173) in a range of stored positions.
    int32_t CountSoftHyphens(int32_t position, int32_t length) const;
    // Every character, a 13 for each paragraph end.
    std::u16string Characters() const;
    // Every position's character and character tag set, in one pass.
    void LayoutCells(std::u16string* chars, std::vector<VDict*>* tags) const;
    // Copies up to count characters from start; how many were copied.
    int32_t GetChars(char16_t* buffer, int32_t start, int32_t count) const;

    // --- Selection
    // Whether there is one; without one start 0 and length the position
    // count. Positions are stored ones, which every edit takes; with
    // visible they do not count soft hyphens (173), as the user sees them.
    bool GetSelection(int32_t* start, int32_t* length, bool visible = false) const;
    // From stored positions, or visible ones with visible (a soft hyphen
    // directly at the start is then stepped over).
    void SetSelection(int32_t start, int32_t length, bool visible = false);
    void ClearSelection();
    // Taken before a paragraph is refitted or restyled: the soft hyphens
    // (and discretionary break marks) in it up to the selection start and
    // end, where the selection starts or ends inside it; 0 otherwise.
    void SelectionInParagraph(int32_t index, int32_t* startCount, int32_t* endCount) const;
    // After the paragraph changed: moves the selection ends so that the
    // same visible characters stay selected. Answers the start's shift.
    int32_t ShiftSelectionAfterEdit(int32_t index, int32_t startCount, int32_t endCount);
    // The selection's four stored words as they stand (paragraph and
    // offset of each end), so that a command can put back exactly what a
    // text held, which for a text without a selection depends on how it
    // lost it.
    void GetSelectionWords(int16_t words[4]) const;
    void SetSelectionWords(const int16_t words[4]);

    // --- Attributes
    VDict* CharTagsAt(int32_t position) const;
    VDict* ParaTagsAt(int32_t position) const;
    // A new tag set with what the range has in common: the character tags
    // that do not differ over its runs (template values for what no run
    // gives) merged with the paragraph tags that do not differ over its
    // paragraphs. An empty range reads as GetRangeFormats says.
    VDict* GetRangeTags(int32_t position, int32_t length) const;
    // The character formats of a range accumulated into chars and the
    // paragraph formats of its paragraphs into paras. A caret inside a
    // paragraph reads the character before it, with the manual kerning
    // before it as range kerning (5868); a caret at a paragraph's start the
    // run there. False past the end.
    bool GetRangeFormats(int32_t position, int32_t length, CharFormat* chars, ParaFormat* paras) const;
    // A new tag set with the ruler settings of the first selected
    // paragraph (5777, 5929, 5636, 5652, 5732); mixed tells whether the
    // selected paragraphs differ in them. Null past the last paragraph.
    VDict* GetRulerParagraphTags(bool* mixed) const;
    // Whether the paragraphs first + 1 to last have the first one's indents
    // and tab stops (kind and position up to the first default stop), each
    // compared exactly; tab tables are compared by what they hold.
    bool SameParaFormat(int32_t first, int32_t last) const;

    // Whether other holds the same characters with the same paragraph and
    // character tags at every position (SameTags), whichever tag set
    // objects hold them: an edit that made this text from other changed
    // nothing.
    bool SameContent(const TString& other) const;

    // --- Changes
    // A new text holding the range (with a final paragraph end), no
    // selection.
    TString* CopyRange(int32_t start, int32_t length) const;
    // A piece of text put in place of a span of this text's characters
    // (null text: the span is removed). Spans ascend and do not overlap.
    struct Splice {
        int32_t position = 0;
        int32_t length = 0;
        const TString* text = nullptr;
        // The piece's characters take the character format of the span
        // they replace when the whole span has one (the same tag set, so
        // the piece joins the run around it instead of making runs of its
        // own); a span of several formats leaves the piece its own.
        bool takeSpanFormat = false;
    };
    // CopyRange of the range with every splice inside it made, in one pass
    // over the range: many replacements in a long paragraph cost the
    // paragraph once rather than once each. The pieces keep their formats.
    TString* CopyRangeSpliced(int32_t start, int32_t length, const std::vector<Splice>& splices) const;
    // Replaces the range by the paragraphs of other (null: removes it);
    // the final paragraph end stays. With keep the inserted text keeps its
    // own formats, else it takes the format of the place of insertion.
    // Raises kTooLong (nothing changed) when the result would pass 32001
    // positions; deleting never raises.
    void Replace(int32_t position, int32_t length, const TString* other, bool keep = true);
    // Paragraph tags merged into every paragraph of the range, character
    // tags applied to its characters (flag: only to runs of the same
    // script). With length 0 and character tags: only the manual kerning
    // before the position, from their 5868.
    void ApplyTags(int32_t position, int32_t length, VDict* paragraphTags, VDict* characterTags, bool flag);
    // A tag change over the range, paragraph by paragraph through
    // Paragraph::ApplyTagChange (part 1 the runs, 2 the paragraph tags,
    // other values both): fills and strokes other than basic ones are left
    // out, a new leading mode keeps the leading shown, switching
    // hyphenation off removes the soft hyphens. True when the composition
    // stays as it was.
    bool ApplyTagChange(int32_t position, int32_t length, VDict* change, int32_t part, bool force);
    // The manual kerning before a position.
    void SetKernAt(int32_t position, Fixed amount);
    // Puts one paragraph tag on every paragraph of the affected range.
    void PutParaTag(TagId id, const TagValue* value, int32_t position, int32_t count);
    // A character tag set applied between two positions, paragraph by
    // paragraph.
    void ApplyCharTagsBetween(VDict* tags, int32_t from, int32_t to);
    // Whether some paragraph's style (801) is the one of the object.
    bool UsesStyle(const Object* styled) const;
    // Every paragraph of that style gets oldSet's values replaced by
    // newSet's.
    void ReplaceStyle(const Object* styled, Object* oldSet, Object* newSet);
    // Applies to every run of the range either the tag set that value
    // gives for kind (BuildAttrTags) merged into the run's tags, or the
    // callback's result; paragraph tags of the result go to the paragraphs
    // the range touches. Sets the recomposition hints. False when there is
    // nothing to apply.
    bool ApplyToRange(int32_t start, int32_t length, Object* value, int32_t kind, TagCallback callback,
                      Object* block);
    // ApplyToRange over the range for a restyling by a container (selector
    // 5 a stroke, 6 a fill, 7 scaling and spacing) that records the edit:
    // within one paragraph the range (the whole paragraph, answering true,
    // when nothing applied); over several paragraphs nothing is recorded
    // and the answer is false.
    bool RestyleRange(int32_t position, int32_t length, Object* container, int32_t selector, Object* value,
                      TagCallback callback = nullptr);
    // Case kinds: 1 upper, 2 lower, 3 small capitals (upper case at the
    // "SmallCapsPct" share of the size), 4 title, 5 sentence.
    void ChangeCase(int32_t start, int32_t length, int32_t kind);
    // Sets the paragraph settings of the paragraphs the range touches.
    void EditRulerSettings(int32_t start, int32_t length, const RulerEditValues& values);
    // A ruler edit on the command's editable copy of this text (ruler_op:
    // tab stops move with their leaders, the left indent marker keeps the
    // first line where it can). Answers the copy that was changed.
    TString* EditRuler(AssocCmd* command, int32_t position, int32_t count, int32_t operation, Fixed from, Fixed to,
                       int32_t kind, int32_t leader);
    // The same on this text itself.
    void EditRulerHere(int32_t position, int32_t count, int32_t operation, Fixed from, Fixed to, int32_t kind,
                       int32_t leader);
    // The stop exactly at a ruler position in the paragraph at the selection
    // start: its kind and leader (0 without, -1 when stored as 255).
    bool TabAt(Fixed position, int32_t* kind, int32_t* leader) const;
    // The smallest positive right indent, taken off every paragraph that
    // has one; 0 when there is none.
    Fixed TakeCommonRightIndent();

    // --- Reading the text out
    // A range as 8-bit Latin-1 text, each paragraph end as "\r\n" when
    // room allows; bytes written (counted only with a null buffer).
    int32_t GetText8(char* buffer, int32_t position, int32_t count, int32_t room) const;
    // The same with 16-bit characters, stopping after count characters.
    int32_t GetText16(char16_t* buffer, int32_t position, int32_t count) const;
    // The whole text, paragraphs joined by "\r\n" (with cr13 a 13 more
    // before each), with a terminating zero when asked.
    std::string GetTextHandle8(bool terminator, bool cr13) const;
    // The whole text: each paragraph followed by 13, without soft hyphens
    // and without the last 13.
    std::u16string GetTextHandle16() const;
    // The plain-text export of the text (TStringPlainText.cpp): the
    // characters of GetTextHandle16 as UTF-8 without a byte-order mark,
    // each return (13) written as one line feed.
    std::string ExportPlainText() const;

    // --- Forwarding to the paragraph holding a position (nothing, 0 or
    // the stated answer past the end)
    bool SmartenQuotes(int32_t position, int32_t count);
    int32_t CharsAt(int32_t position, char16_t* buffer, int32_t count, Fixed* kerning) const;
    // True past the end.
    bool HasBreakAt(int32_t position, int32_t count) const;
    // The distance to the next such character in the paragraph; -1 none.
    int32_t NextBreakAfter(int32_t position, char16_t character) const;
    // The word around a position, as start position and length.
    bool WordAt(int32_t position, int32_t* start, int32_t* length, const VDict* containerTags) const;
    int32_t CountWordGaps(int32_t position, int32_t count, int32_t* softHyphens, int32_t* cjkCount) const;
    Fixed MaxLeading(int32_t position, int32_t count, bool graphicFlag, Fixed* maxAscent) const;
    // Characters from a position to the end of its style run.
    int32_t CharsToRunEnd(int32_t position) const;
    // A copy of the run tags at a position and the characters to the run's
    // end; null past the end.
    VDict* RunTagsCopyAt(int32_t position, int32_t* count) const;
    // Characters from a position to the end of its run, with the formats
    // of the runs touching [position, position + count) of its paragraph
    // merged into the summary (the end counted when the run reaches it);
    // 0 past the end and at the end of the last paragraph.
    int32_t RunLengthAt(int32_t position, int32_t count, CharFormat* summary) const;
    // What a composer needs of one paragraph, by index (-1: the one at the
    // position; at or past the count: the last one).
    struct ParagraphInfo {
        Paragraph* paragraph = nullptr;
        VDict* tags = nullptr;
        int32_t start = 0;
        int32_t length = 0;  // with its end
        int32_t index = 0;
        Object* hanging = nullptr;  // 5625
        bool hyphenate = false;     // 5610
    };
    bool GetParagraphInfo(int32_t index, int32_t position, ParagraphInfo* info) const;
    // The value of a paragraph tag at the selection start, or at the
    // position without a selection.
    void ParaTagValueAt(TagId id, TagValue* value, int32_t position) const;
    // Tag scaling of each paragraph part of a range (the first from its
    // offset, the middle ones whole, the last up to its offset).
    void ScaleTags(int32_t position, int32_t count, TextFormatter* formatter, bool apply);
    // Every inline graphic of the paragraphs, last paragraph first.
    void ForEachInlineGraphic(void (*visit)(Object* graphic, int32_t runStart, void* user), void* user) const;
    // Every paragraph refreshes its inline graphics.
    void UpdateInlineGraphics();
    void ClearMeasureCaches();
    void DeepCopyRunTags();
    // Every live dependent told of a change (last entry first).
    void NotifyDependents(DocMan* document);
    // Every paragraph, last to first.
    bool ReplaceFont(Object* oldFont, Object* newFont);
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan);

    // --- Dependents (the table is made on first need)
    void AddDependent(Object* dependent, int16_t kind, int32_t word);
    void ForgetDependent(Object* dependent);
    void NoteChange(int32_t bits);
    AssocTable* GetDependents() const { return dependents_.get(); }
    // The first place that shows the text tells the dependents it arrived,
    // the last one that lets it go that it left (the placement count).
    void SwappedIn(DocMan* document);
    void SwappedOut(DocMan* document);
    void ChangedInPlace(DocMan* document);
    // Tag 5603 of every paragraph.
    void SetParagraphAlignment(int32_t value);

    // --- Tags (all memory-only)
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    uint16_t TagState(TagId id) override;

    // The list fields, then the selection as four 16-bit values (written
    // without a selection).
    void FileFields(NoteableStream& stream) override;

    // --- Line composition
    // What fitting needs of paragraph index: the paragraph, its first
    // position and index, its hanging-punctuation table (5625) and
    // hyphenation switch (5610). A null paragraph past the last one.
    ParagraphRecord GetParagraphInfo(int32_t index) const;
    // The positions of the line from position that fit width, through the
    // holding paragraph's FitLine; a line holds its paragraph's end position
    // when it reaches it and never runs into the next paragraph. 0 past the
    // end of the text.
    int32_t FitLine(int32_t position, Fixed width, const VDict* containerTags, char16_t* breakChar,
                    Fixed* ascent, Fixed* descent, bool allowCut, bool hyphenationAllowed);
    // The same for the paragraph a record names (no search). When fitting
    // may hyphenate (hyphenationAllowed and the record's switch) and a soft
    // hyphen went in, the selection keeps its visible characters and the
    // starts are rebuilt. A record without paragraph answers 13 and 0.
    int32_t FitLine(const ParagraphRecord& record, int32_t position, Fixed width, const VDict* containerTags,
                    char16_t* breakChar, Fixed* ascent, Fixed* descent, bool allowCut, bool hyphenationAllowed);
    // Paragraph::MeasureSegment at a position, with FitLine's care for the
    // selection when hyphenation may insert soft hyphens; past the end 13
    // with zero counts and widths.
    int32_t MeasureSegment(int32_t position, bool atLineStart, const VDict* containerTags, Fixed* width,
                           Fixed* trailing, char16_t* breakChar, Fixed* ascent, Fixed* descent, Fixed hyphenWidth,
                           int32_t* nextChars, Fixed* nextWidth, bool hyphenationAllowed, const FitContext& context);

    // The rating (0 to 100) of a candidate line of count characters from a
    // position occupying usedWidth of width; 0 past the end.
    int32_t SplitSegment(int32_t position, int32_t count, Fixed usedWidth, Fixed width, const VDict* containerTags);
    // The ink box of a composed line of the record's paragraph (nothing
    // when the record's index is not one of this text's paragraphs).
    void LineBounds(LineDesc* line, const ParagraphRecord& record, const VDict* containerTags) const;
    // The width of count characters from a position (in its paragraph);
    // 0 past the end.
    Fixed MeasureCharsAt(int32_t position, int32_t count, const VDict* containerTags, Fixed* ascent, Fixed* descent,
                         Fixed* lastAddition) const;
    // The same in the record's paragraph, with the character format at the
    // position (format may be null).
    Fixed MeasureFrom(const ParagraphRecord& record, int32_t position, int32_t count, const VDict* containerTags,
                      CharFormat* format) const;
    // The width of a composed line as placed in its width (the paragraph
    // holding its first position); 0 past the end.
    Fixed PlaceLineFrom(const LineDesc& line, const VDict* containerTags) const;
    // The largest natural width of a paragraph's characters.
    Fixed WidestParagraph(const VDict* containerTags) const;

    // --- Line output forwarded to the paragraph holding a position
    // (text/lines): the call goes to the paragraph of position with the
    // offset inside it; past the end nothing happens (0, false).
    void LineToPaths(int32_t position, int32_t count, const FixedMatrix& lineMatrix, Fixed xOffset,
                     const VDict* overrideTags, MList* sink, Fixed leaderWidth, char16_t leaderChar,
                     const LineDesc& line) const;
    // The line's first position is line.first.
    void WriteLinePS(PSEmitter* emitter, const LineDesc& line, const FixedMatrix& lineMatrix, VDict* overrideTags,
                     Fixed leaderWidth, char16_t leaderChar);
    int32_t EnumerateLineRuns(Paragraph::LineRunCallback callback, const FixedMatrix& lineMatrix,
                              const LineDesc& line, Fixed widthValue, const VDict* overrideTags, int32_t flags,
                              void* user, Fixed centreOffset) const;
    // outOffset counts from position.
    bool PointToOffset(int32_t position, int32_t count, Fixed lineWidth, Fixed x, Fixed y,
                       const VDict* overrideTags, int16_t* outOffset, Fixed* layoutCache, const LineDesc& line) const;
    Fixed AlignmentOffset(LineDesc* line, const VDict* overrideTags) const;
    Fixed MeasureLine(int32_t position, int32_t count, int32_t lineCount, Fixed width, const VDict* overrideTags,
                      Fixed* outIndent, int32_t flag, const LineDesc& line) const;
    void GreekLine(const LineDesc& line, const FixedMatrix& penMatrix, const VDict* overrideTags,
                   Fixed* layoutCache) const;
    int32_t LayOutLineAt(int32_t position, int32_t count, Fixed width, const VDict* overrideTags, Fixed* xInOut,
                         const LineDesc* line) const;
    // Over every paragraph.
    void NotePSResources(PSEmitter* emitter, FixedRect* bounds, bool download) const;
    void CollectOrReplaceFonts(MList* fonts, KVXFont* oldFont, KVXFont* newFont);
    void NormalizeInlineGraphics();
    int32_t CountSpaces(int32_t position, int32_t count, int32_t* hiddenHyphens, int32_t* doubleByte) const;
    Fixed KernAt(int32_t position) const;

    // --- Line painting, forwarded to the paragraph holding the position
    // (text/lines/); the position becomes the offset in that paragraph and
    // nothing is painted past the end.
    // Paragraph::RenderLine: the text block's normal drawing of a line.
    void RenderLineAt(int32_t position, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y, Fixed width,
                      const VDict* overrideTags, DrawInfo& drawInfo, Fixed* naturalWidthCache, Fixed leaderWidth,
                      char16_t leaderChar, Fixed centreOffset, const LineDesc* line);
    // Paragraph::RedrawLine: the repaint of a line over the screen while
    // its text is edited (its box cleared to white first when erase is set).
    void PaintLineAt(int32_t position, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y, Fixed width,
                     const VDict* overrideTags, DrawInfo& drawInfo, const LineDesc* line, bool erase,
                     Fixed leaderWidth, char16_t leaderChar, Fixed centreOffset);
    // Paragraph::HiliteLineRange for the composed line: the selection from
    // selStart (a text position) over selCount positions marked on it; the
    // paragraph is the one holding the line's first position.
    void HiliteLineAt(const LineDesc& line, int32_t selStart, int32_t selCount, const VDict* overrideTags,
                      Fixed bottomLimit, bool limitOn) const;

    // --- Number typing in right-to-left text (right-to-left edition)
    // Where count typed characters go for a caret at position: one weak
    // character (digit, $ % ' * + , - . / : =) under a Hebrew (1037) or
    // Arabic (1025) keyboard layout goes in at position, which stays the
    // run's start, so that a typed number reads left to right; anything
    // else goes after the run (position + its length) and ends it. layout
    // -1 asks the platform (which knows none on Linux). insertionPoint may
    // be null; answers the point. spare is unused.
    int32_t BidiInsertPoint(int32_t position, int32_t spare, int32_t* insertionPoint, const char16_t* typed,
                            int32_t count, int32_t layout = -1);
    // A typed character of the run was deleted: the run shortens by one
    // and ends at 0.
    void PopBidiRun();
    void ResetBidiRun();
    void SetBidiFlag(uint8_t flag);
    bool BidiRunActive() const;
    int32_t BidiRunLength() const;
    // While right-to-left text is exported as RTF (SetExportingRtfRtl), the
    // bracket pairs of the runs in right-to-left fonts are mirrored: the
    // file holds them in reading order. Mirroring twice gives the text back,
    // so the exporter calls this again after writing.
    void MirrorRtlBrackets();
    // The text editor window's conversions (right-to-left edition; nothing
    // elsewhere). Both touch only characters in right-to-left fonts, read
    // by their code: the low byte of a symbol-range character (0xF100 +
    // code), or the byte of the font's code page (1255 Hebrew, 1256 Arabic).
    // ReverseNumberRunsExported: "(" and ")", "{" and "}" exchange; every
    // run of digits (with ".", "," or ":" inside when a digit follows them)
    // is reversed in place; each changed character and a single digit are
    // stored as 0xF100 + code; a symbol-range space becomes a plain space.
    // Reversing twice gives the codes back. MapRightToLeftSymbols: each
    // character goes back to the stored form typing gives it: code 160 as
    // 0xF1A0, a word break as its plain code, any other code as 0xF100 +
    // code; a character the code page lacks stays as it is. Paragraphs are
    // changed in copies of their own.
    void ReverseNumberRunsExported();
    void MapRightToLeftSymbols();
    // The text's characters from position 0 (GetChars, one for one) as a
    // Unicode control shows them: symbol-range characters in right-to-left
    // fonts become the letters of their code page.
    void ShowRightToLeftChars(std::u16string& chars) const;

protected:
    TString(const TString& other) = default;
    void SwapMembers(Object& other) override;

private:
    friend class TStringEditor;
    bool StartsStale() const;
    // The paragraph at index made this text's own copy, in its place.
    Paragraph* CloneInPlace(int32_t index);
    // The same for an edit of the character tags of [from, to] alone: the
    // copy shares the tag sets of the runs outside it.
    Paragraph* CloneInPlaceForRange(int32_t index, int32_t from, int32_t to);
    // The paragraphs a paragraph edit of (position, count) reaches.
    void AffectedParagraphs(int32_t position, int32_t count, int32_t* first, int32_t* last) const;
    void RecordEdit(int32_t start, int32_t inserted, int32_t removed);
    int16_t selStartPara_ = -1;
    int16_t selStartOffset_ = 0;
    int16_t selEndPara_ = -1;
    int16_t selEndOffset_ = 0;
    int32_t editStart_ = -1;
    int32_t editInserted_ = 0;
    int32_t editRemoved_ = 0;
    bool rulerEdit_ = false;
    int32_t redrawKind_ = 0;
    int32_t redrawStart_ = -1;
    int32_t redrawLength_ = 32000;
    int32_t places_ = 0;
    // The selection's stored start and length; -1 while to be recomputed.
    mutable int32_t cachedStart_ = -1;
    mutable int32_t cachedLength_ = -1;
    OPtr<AssocTable> dependents_;
    // The right-to-left typing fields: run active, characters typed in the
    // run, the flag byte. They stay with the placed object on a swap.
    BidiRunState bidi_;
};

// New texts of one paragraph per 13 in the characters, with the tag set's
// paragraph tags and character tags (none: empty tag sets). -108 when
// memory runs out.
TString* NewTStringFromWide(VDict* tags, const char16_t* chars, int32_t count);
// From 8-bit (Latin-1) text; null when anything fails.
TString* NewTStringFromText(VDict* tags, const char* bytes, int32_t count);
// An editable copy in a command: the text's AssocCmd copy.
TString* TextCopyIn(AssocCmd* command, TString* text);

// --- What a text container does with the text it shows (its 5105) when
// the container itself is swapped into or out of a document. A container
// calls these from its own SwappedIn / SwappedOut; the document's hooks
// (AttachToDocument / DetachFromDocument) do not run them yet, so a
// container's insertion, removal or exchange leaves its text alone
// (text/README.md says why).
//
// In: the container becomes a dependent of the text (kind 4, word 1), then
// the text's SwappedIn counts one more place, telling the dependents that
// the text arrived only when it was placed nowhere before. Out: the
// container is forgotten by the text, then the text's SwappedOut counts one
// place less, telling the remaining dependents that the text left only when
// it was placed once. So of two containers showing one text only the first
// in and the last out notify. A null text or container does nothing.
inline constexpr int16_t kTextContainerDependency = 4;
// The word of the dependency each container registers with (1), and that of
// the editing state of a view that edits the text (0, same kind): the
// editing state recomposes the containers of the text it edits itself.
inline constexpr int32_t kTextContainerWord = 1, kTextEditorWord = 0;
// Whether an editing state (a live dependent of the container kind
// registered with kTextEditorWord) follows the text.
bool TextHasEditingState(const TString* text);
// The containers of the document that show the text and hold composed
// lines are marked to compose again, with a redraw queued (they compose
// from the text at the document's next update, front to back along their
// chain). A null document or text does nothing.
void MarkTextContainersToCompose(DocMan* document, TString* text);

// The exchanges of one command: from Begin to End (the run-around
// watcher's before and after events) an exchanged text finds the
// containers that show it among the document's text containers gathered
// at its first exchange, instead of walking the drawing each time. A Begin
// drops any batch left open; End drops the document's batch.
// Process state of the right-to-left edition: an RTF file is being read
// through the catch-all's extension pass, or right-to-left text is being
// written as RTF.
bool IsImportingRtfRtl();
void SetImportingRtfRtl(bool on);
bool IsExportingRtfRtl();
void SetExportingRtfRtl(bool on);

void BeginTextExchanges(DocMan* document);
void EndTextExchanges(DocMan* document);
void TextContainerSwappedIn(TString* text, Object* container, DocMan* document);
void TextContainerSwappedOut(TString* text, Object* container, DocMan* document);

}  // namespace iw
