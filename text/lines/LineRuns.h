#pragma once
// The run record of Paragraph::EnumerateLineRuns: one chunk of a composed
// line that shares one font, one set of attributes and one position, for
// writers that rebuild text in another format. All values 16.16 unless
// stated.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Math/FixedMath.h"

namespace iw {

class KVXFont;
class MName;
class Object;

// Flag bits of the enumeration.
namespace line_runs {
inline constexpr int32_t kWriterMode = 1;       // hidden hyphens removed, a final one shown as '-'
inline constexpr int32_t kUprightLineEnd = 2;   // an upright run that ends the line is reported again, empty
inline constexpr int32_t kFirstLine = 4;        // copied into the record
inline constexpr int32_t kOneByOne = 16;        // one character a chunk (double-byte editions)
// The line is a tab segment that follows a tab: its first chunk is marked
// as a tab chunk (the tab itself ended the segment before it).
inline constexpr int32_t kAfterTab = 0x100;
}  // namespace line_runs

struct LineRunRecord {
    FixedMatrix matrix = kIdentityMatrix;  // line matrix with the line's own transform in front
    Fixed x = 0, y = 0;                    // start of the chunk in line coordinates
    const char16_t* characters = nullptr;  // the chunk's characters
    void* text = nullptr;                  // the consumer's own (not set here)
    KVXFont* font = nullptr;
    MName* fontName = nullptr;             // "Symbol" for a fallback chunk
    Object* fill = nullptr;
    Object* stroke = nullptr;
    Object* effect = nullptr;
    Object* tabTable = nullptr;
    Fixed leadAdvance = 0;
    Fixed spaceWidth = 0;
    Fixed descent = 0;
    Fixed ascent = 0;
    Fixed lineScale = 0;
    Fixed indentSum = 0;
    Fixed firstValue = 0;
    Fixed leftIndent = 0;    // tag 5652
    Fixed rightIndent = 0;   // tag 5732
    Fixed letterSpacing = 0;
    Fixed wordSpacing = 0;
    Fixed scale = kFixedOne;
    Fixed baselineShift = 0;
    Fixed previousKern = 0;
    Fixed previousManualKern = 0;  // the part of it the user set by hand
    Fixed size = 0;
    Fixed widthValue = 0;
    Fixed wordMin = 0, wordOpt = 0, wordMax = 0;
    Fixed letterMin = 0, letterOpt = 0, letterMax = 0;
    int16_t style = 0;
    int16_t alignment = 0;
    int16_t count = 0;
    int16_t lineCount = 0;
    uint8_t continuation = 0;
    uint8_t lineEnd = 0;
    uint8_t fallback = 0;
    // The chunk starts with a tab that was passed over: leadAdvance is the
    // tab's advance. Otherwise leadAdvance is the white space stepped over.
    uint8_t tabChunk = 0;
    uint8_t firstLine = 0;
    uint8_t has5625 = 0;
    Fixed naturalWidth = 0;
    Fixed tracking = 0;
    Fixed reserved = 0;
    Fixed widthBefore = 0;
    uint8_t cjkOption5923 = 0;
    uint8_t vertical = 0;
    uint8_t specialPosition = 0;
    Fixed centreOffset = 0;
    Fixed crossScale = kFixedOne;
    Fixed cjk6044 = 0, cjk6052 = 0;
    uint8_t upright = 0;
    // Writer mode (flag bit 0) on a vertical line: the chunk's character is
    // shown in its face's vertical form (KVXFont::VerticalFormGlyph), so a
    // writer that rebuilds the text sets it as a rotated glyph. The legacy
    // vertical codes 0xEB41-0xEB42 and 0xEC9F-0xED96, placed on their own,
    // are never marked.
    uint8_t rotated = 0;
};

}  // namespace iw
