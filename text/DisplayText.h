#pragma once
// DisplayText: the text element of older documents, one block of
// single-byte (or double-byte) characters with its style records, its line
// records and its box. It is never made by editing: right after reading it
// replaces itself by a TextColumn with the same characters, styles,
// alignment, line spacing, position and transform.
//
// Stored form, after the Element fields: the transform (owned reference),
// four 16-bit words, thirteen 16.16 values (spacing, wrap width, box right,
// left, top and bottom, five unused values, y offset, x offset), the line
// table and character offsets (32 bits), the last index (16 bits), the
// alignment and a spare byte. The element array is a byte area in 4-byte
// units: the first style record (48 bytes in memory), later style records,
// the line records (32 bytes each) at the line table offset and the
// characters at the characters offset. Reading checks every offset and
// record length against the area and refuses a damaged element (error 4).

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMath.h"

namespace iw {

class TString;
class VDict;

class DisplayText : public Element {
    IW_OBJECT_CLASS(DisplayText, classid::kDisplayText)
    IW_CLONEABLE(DisplayText)
public:
    // Flag bits of a style record.
    enum StyleBit : int32_t {
        kBitUnused = 0,
        kBitKernPair = 1,
        kBitFamily = 2,
        kBitSize = 3,
        kBitLeading = 4,
        kBitStyle = 5,
        kBitColor = 6,
        kBitEffect = 7,
        kBitTracking = 8,
        kBitWordSpace = 9,
        kBitHScale = 10,
        kBitShift = 11,
        kStyleBits = 12,
    };
    static constexpr uint16_t kFirstRecordFlags = 0xFFD;
    static constexpr int32_t kFirstRecordBytes = 48;
    static constexpr int32_t kLineRecordBytes = 32;
    static constexpr Fixed kAutomatic = -kFixedOne;
    static constexpr Fixed kSolid = -2 * kFixedOne;

    struct Style {
        int16_t position = 0;
        uint16_t flags = 0;
        Fixed values[kStyleBits] = {};  // the 32-bit values by bit
        int16_t kernPosition = 0;
        int16_t kernAmount = 0;
        OPtr<Object> family;  // an interned name
        OPtr<Object> color;
        OPtr<Object> effect;  // a TextEffs
        // Bytes the record takes in the area: 4 and 4 per set bit.
        int32_t Bytes() const;
    };
    struct LineRecord {
        int16_t position = 0;  // the character before the line
        Fixed values[7] = {};  // [4] ascent, [5] descent, [6] leading
        Fixed Ascent() const { return values[4]; }
        Fixed Descent() const { return values[5]; }
        Fixed Leading() const { return values[6]; }
    };
    // The style in force at a position, with its run and changed bits.
    struct StyleInForce {
        Style style;
        int32_t runStart = 0;  // the record's position (the character before the run)
        int32_t runEnd = 0;    // the next record's position (the run's last character)
        uint16_t changed = 0;  // the bits the record in force changes
        int32_t alignment = 0;
    };

    DisplayText() = default;
    ~DisplayText() override;
    size_t GetElemSize() const override { return 4; }

    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;
    // The TextColumn that replaces the element; -108 when memory runs out
    // (what was made is released).
    Object* ResolveAfterRead(bool* flag) override;

    // The first record, then every later record whose position is below
    // the asked one, the changed values overlaid.
    StyleInForce StyleAt(int32_t position) const;
    // A new styled text with the element's characters and styles; g is the
    // share of the spacing each line adds.
    static TString* ConvertRuns(const DisplayText* element, Fixed g);

    // --- Contents (tests and the conversion)
    struct Box {
        Fixed right = 0, left = 0, top = 0, bottom = 0;
    };
    Box GetBox() const { return box_; }
    Fixed GetWrapWidth() const { return wrap_; }
    Fixed GetSpacing() const { return spacing_; }
    int32_t GetAlignment() const { return alignment_; }
    const std::vector<Style>& Styles() const { return styles_; }
    const std::vector<LineRecord>& LineRecords() const { return lines_; }
    const std::string& Chars() const { return chars_; }
    Object* GetTransform() const { return transform_.get(); }

protected:
    DisplayText(const DisplayText& other) = default;
    void SwapMembers(Object& other) override;

private:
    void FileStyle(NoteableStream& stream, Style& style, bool first);
    void CheckLayout() const;
    int32_t AreaBytes() const { return GetElemCount() * 4; }

    OPtr<Object> transform_;
    int16_t a_ = 0, b_ = 0, c_ = 1, d_ = 0;
    Fixed spacing_ = 0;
    Fixed wrap_ = 0;
    Box box_;
    Fixed unused_[5] = {};
    Fixed yOffset_ = 0;
    Fixed xOffset_ = 0;
    int32_t lineOffset_ = 0;
    int32_t charOffset_ = 0;
    int16_t lastIndex_ = 0;
    uint8_t alignment_ = 0;
    uint8_t spare_ = 0;
    std::vector<Style> styles_;  // the first record, then the later ones
    std::vector<LineRecord> lines_;
    std::string chars_;
};

}  // namespace iw
