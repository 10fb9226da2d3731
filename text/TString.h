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
#include "Core/Object/MList.h"
#include "text/LineFitting.h"

namespace iw {

class AssocCmd;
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

    TString() : MList(classid::kParagraph) {}
    ~TString() override;

    // --- Positions
    int32_t PositionCount() const;
    Paragraph* ParagraphAt(int32_t index) const;
    int32_t ParagraphStart(int32_t index) const;
    // The paragraph holding a position (its index and the offset in it);
    // null past the end.
    Paragraph* FindParagraph(int32_t position, int32_t* index, int32_t* offset) const;
    // Every character, a 13 for each paragraph end.
    std::u16string Characters() const;
    // Every position's character and character tag set, in one pass.
    void LayoutCells(std::u16string* chars, std::vector<VDict*>* tags) const;
    // Copies up to count characters from start; how many were copied.
    int32_t GetChars(char16_t* buffer, int32_t start, int32_t count) const;

    // --- Selection
    // Whether there is one; without one start 0 and length the position
    // count.
    bool GetSelection(int32_t* start, int32_t* length) const;
    void SetSelection(int32_t start, int32_t length);
    void ClearSelection();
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
    // paragraphs. An empty range asks the run at the position.
    VDict* GetRangeTags(int32_t position, int32_t length) const;
    // A new tag set with the ruler settings of the first selected
    // paragraph (5777, 5929, 5636, 5652, 5732); mixed tells whether the
    // selected paragraphs differ in them. Null past the last paragraph.
    VDict* GetRulerParagraphTags(bool* mixed) const;

    // Whether other holds the same characters with the same paragraph and
    // character tags at every position (SameTags), whichever tag set
    // objects hold them: an edit that made this text from other changed
    // nothing.
    bool SameContent(const TString& other) const;

    // --- Changes
    // A new text holding the range (with a final paragraph end), no
    // selection.
    TString* CopyRange(int32_t start, int32_t length) const;
    // Replaces the range by the paragraphs of other (null: removes it);
    // the final paragraph end stays. -108 past 32001 positions.
    void Replace(int32_t position, int32_t length, const TString* other);
    // Applies to every run of the range either the tag set that value
    // gives for kind (BuildAttrTags) merged into the run's tags, or the
    // callback's result; paragraph tags of the result go to the paragraphs
    // the range touches. Sets the recomposition hints. False when there is
    // nothing to apply.
    bool ApplyToRange(int32_t start, int32_t length, Object* value, int32_t kind, TagCallback callback,
                      Object* block);
    // Case kinds: 1 upper, 2 lower, 3 small capitals (upper case at the
    // "SmallCapsPct" share of the size), 4 title, 5 sentence.
    void ChangeCase(int32_t start, int32_t length, int32_t kind);
    // Sets the paragraph settings of the paragraphs the range touches.
    void EditRulerSettings(int32_t start, int32_t length, const RulerEditValues& values);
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
    // position, its hanging-punctuation table (5625) and hyphenation switch
    // (5610). A null paragraph past the last one.
    ParagraphRecord GetParagraphInfo(int32_t index) const;
    // The positions of the line from position that fit width, through the
    // holding paragraph's FitLine; a line holds its paragraph's end position
    // when it reaches it and never runs into the next paragraph. 0 past the
    // end of the text.
    int32_t FitLine(int32_t position, Fixed width, const VDict* containerTags, char16_t* breakChar,
                    Fixed* ascent, Fixed* descent, bool allowCut, bool hyphenationAllowed) const;

protected:
    TString(const TString& other) = default;
    void SwapMembers(Object& other) override;

private:
    friend class TStringEditor;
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
};

// New texts of one paragraph per 13 in the characters, with the tag set's
// paragraph tags and character tags (none: empty tag sets). -108 when
// memory runs out.
TString* NewTStringFromWide(VDict* tags, const char16_t* chars, int32_t count);
// From 8-bit (Latin-1) text; null when anything fails.
TString* NewTStringFromText(VDict* tags, const char* bytes, int32_t count);
// An editable copy in a command: the text's AssocCmd copy.
TString* TextCopyIn(AssocCmd* command, TString* text);

}  // namespace iw
