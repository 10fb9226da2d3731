#pragma once
// The Illustrator export: a document (one page of it, or the clipboard's
// artwork) written as an Adobe Illustrator file, PostScript with the
// structuring comments, procedure-set resources and painting operators of
// one of six flavours (Illustrator 7, 5, 3, 88 and 1.1, and the clipboard
// form). AIWrt (print/AIWrt.h) picks the flavour from the data type and
// calls WriteIllustratorFile.
//
// Flavour codes: 0 Illustrator 7, 1 Illustrator 5, 2 Photoshop 3 and the
// clipboard form, 3 Illustrator 3, 4 Illustrator 88, 5 Illustrator 1.1,
// 6 the clipboard (AICB: written as 2, placed relative to its own bounds).
// Codes 4 and 5 are the old formats.
//
// Numbers go through std::to_chars, so the output is the same whatever the
// process's numeric locale.

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class Element;
class IWDocHeader;
class MFile;
class MName;
class MStream;
class PSEmitter;

namespace aiflavour {
inline constexpr int32_t kAI7 = 0, kAI5 = 1, kPhotoshop3 = 2, kAI3 = 3, kAI88 = 4, kAI11 = 5, kAICB = 6;
}

// The flavour code of a data-type name, compared exactly in the writer's
// order; any other name is 5.
int32_t AIFlavourForDataType(std::string_view dataType);

// "12.5 ", "3 ", "-0.25 ": the value with four decimals, trailing zeros
// and a trailing point removed, followed by one blank.
std::string FormatAINumber(Fixed value);
std::string FormatAINumberDouble(double value);
// A value rounded to whole points (halves upward).
int32_t RoundAIPoint(Fixed value);
// Replaces each of a, b, c and d that is not zero but smaller in magnitude
// than 66/65536 (0.001 in a float matrix) by that value with its sign,
// then, unless both b and c are non-zero, a zero a (else a zero d) by it,
// so that the matrix never collapses onto a line.
FixedMatrix SanitizeAIMatrix(const FixedMatrix& matrix);
// "[a b c d tx ty]" of the sanitised matrix, numbers by FormatAINumber
// (without the blank before "]").
std::string FormatAIMatrix(const FixedMatrix& matrix);
// Text safe inside PostScript parentheses: bytes below 32, 127, bytes from
// 128 and "^" become a backslash and three octal digits; "(", ")" and "\"
// get a backslash in front. No length limit.
std::string EscapeAIString(std::string_view text);
// The text of a name object (MString, MName, UString); empty otherwise.
std::string AINameText(Object* name);
// UTF-16 text in the Windows ANSI code page (1252); characters it lacks
// become "?".
std::string ToAnsiBytes(std::u16string_view text);

// The text followed by CR LF, in one write.
void WriteAILine(MStream* stream, std::string_view text);
// The value of one "^" key of a template line; an empty text writes
// nothing.
using AIValueProvider = std::function<std::string(char key)>;
// The template with CR LF appended, each "^" and the character after it
// replaced by what the provider answers.
void WriteAITemplateLine(MStream* stream, std::string_view templ, const AIValueProvider& provider);

// The text state cache: the last written value of each text attribute;
// every value starts unknown so that the first run writes all of them.
struct AITextState {
    static constexpr int64_t kUnknown = INT64_MIN;
    int64_t rise = kUnknown, tracking = kUnknown, autoKern = kUnknown, hanging = kUnknown;
    int64_t letter[3] = {kUnknown, kUnknown, kUnknown}, word[3] = {kUnknown, kUnknown, kUnknown};
    int64_t indents[3] = {kUnknown, kUnknown, kUnknown};
    int64_t alignment = kUnknown, leading[2] = {kUnknown, kUnknown};
    int64_t charSpacing = kUnknown, wordSpacing = kUnknown;
    std::string font;
    int64_t size = kUnknown, hScale = kUnknown, renderMode = kUnknown;
    // CJK editions: the vertical scale, the character metrics of "Xu", the
    // run direction flags, and the one-shot grid lines ("1 Tg", "25 TG").
    int64_t vScale = kUnknown, cjkMetrics[3] = {kUnknown, kUnknown, kUnknown};
    int64_t vertical = kUnknown, upright = kUnknown;
    bool gridWritten = false, gridSpacingWritten = false;
    void Reset() { *this = AITextState(); }
};

// The state of one export, made on the stack by WriteIllustratorFile and
// handed to every writer function.
struct AIExportContext {
    MStream* stream = nullptr;
    PSEmitter* emitter = nullptr;
    IWDocHeader* header = nullptr;
    Block* block = nullptr;
    int32_t code = 0;
    bool oldFormat = false;
    bool shortProlog = false;
    int32_t colorConversion = 0;
    FixedMatrix matrix = kIdentityMatrix;        // page space to file space
    FixedMatrix symbolMatrix = kIdentityMatrix;  // of symbol instances
    FixedRect exportRect{};                      // the page with its bleed, or the artwork's bounds
    FixedPoint origin{};
    FixedRect pageRect{};
    Fixed bleed = 0;
    FixedPoint templateCentre{};
    int32_t resolution = 800;
    int32_t pageCount = 1;
    Object* defaultColor = nullptr;  // the block's black
    // Patterns already defined: tile procedure to name.
    std::map<Object*, std::string> patterns;
    int32_t patternCounter = 0;
    // Mode flags.
    bool inTile = false, inLens = false, guideMode = false, strokeCopy = false, compoundClip = false;
    bool textMode = false, bandsAllowed = true;
    int32_t lockDepth = 0;
    int32_t tileStrings = 0;
    AITextState text;
    // The selection-only export: the selected elements, or empty.
    std::vector<Element*> selection;
    bool selectionOnly = false;
    // Line parameters written last (the Illustrator operators w, j, J, M,
    // i are written here, the colours and overprints through the emitter).
    int64_t lastWidth = AITextState::kUnknown, lastJoin = AITextState::kUnknown;
    int64_t lastCap = AITextState::kUnknown, lastMiter = AITextState::kUnknown;
    int64_t lastFlatness = AITextState::kUnknown, lastDash = AITextState::kUnknown;
    std::string lastDashText;
    // Set by the clipboard form's caller: the elements' bounds replace the page.
    bool clipboard = false;  // the clipboard form (AICB)
};

// Writes the whole file. page: a page record of the document, or null for
// the first page; file names the title (null: string list 20163 item 17).
// A user abort in the layer loop raises 0 (a silent stop).
void WriteIllustratorFile(Object* document, MStream* stream, MFile* file, Object* page, int32_t code);

// The clock of the header's creation date; tests fix it.
void SetAIClockForTesting(std::time_t (*clock)());

// --- The element writers (AIExportElements.cpp)

// Writes one element of any kind.
void WriteAIElement(Element* element, AIExportContext& ctx);
// The number of gradient bands between the colours' inks (CMYK, 0..65535)
// for the halftone's angle (16.16 degrees) and frequency (16.16 lines per
// inch; 0: 45 degrees and 60 lines) at the context's resolution; 2..256.
int32_t AIGradientSteps(const uint16_t start[4], const uint16_t end[4], Fixed angle, Fixed frequency,
                        int32_t resolution);
// The header's colour comment lines (custom, CMYK custom, RGB custom,
// process) of the colours the emitter noted.
void WriteAIColorComments(AIExportContext& ctx);
// The pattern definitions of the tiled fills found on the written layers.
void WriteAIPatternDefinitions(AIExportContext& ctx);

// --- Text and fonts (AIExportText.cpp)

// The PostScript name written for a font reference or a name (MName,
// MString); "Arial" for anything else.
std::string AIFontName(Object* font);
// AIFontName as it answers while an export runs (with the CJK editions'
// rules for names that are no PostScript names).
std::string AIFontNameInExportForTesting(Object* font);
// The font comment lines and, after the prolog, the font re-encodings.
void WriteAIFontComments(AIExportContext& ctx, const std::vector<std::string>& fonts);
void WriteAIFontEncodings(AIExportContext& ctx, const std::vector<std::string>& fonts,
                          const std::vector<bool>& trueType);
// Writes one text element (a text block, column, text on or in a path).
void WriteAIText(Element* text, AIExportContext& ctx);
// The fonts the elements of the written layers use, each once.
void CollectAIFonts(AIExportContext& ctx, std::vector<std::string>* names, std::vector<bool>* trueType);

}  // namespace iw
