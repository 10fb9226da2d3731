#pragma once
// Sending font programs ahead of the text of a PostScript job: a Type 1 file
// of the font copied as PostScript text (segmented binary files as hex
// lines, text files as they are), else a Type 1 program generated from the
// face's outlines.
//
// Everything goes to an MStream; PSEmitterStream is the stream over a
// PostScript emitter's output.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Core/Object/MStream.h"

namespace iw {

class KVXFont;
class MList;
class Object;
class OutlineSink;
class PSEmitter;

// Bit of the font reference's state word: a font program was written.
inline constexpr uint32_t kFontSupplied = 1;

// Error raised when a font file ends inside a segment.
inline constexpr int32_t kFontFileShortRead = 29;

// An MStream that appends every write to a PostScript emitter's output.
class PSEmitterStream : public MStream {
public:
    explicit PSEmitterStream(PSEmitter* emitter) : emitter_(emitter) {}
    bool IsOpen() override { return true; }
    void Write(int32_t* count, const void* buffer) override;

private:
    PSEmitter* emitter_;
};

// The segmented binary form (segments of a marker byte, a type byte whose
// low two bits give 1 text, 2 binary, 3 end, and for types 1 and 2 a 32-bit
// little-endian length): text bytes as they are, each binary segment as one
// line of upper-case hex digits ending "\r\n". A segment longer than the
// bytes left raises 29 before any of it is written.
void WritePfbSegmentsAsPS(const uint8_t* data, size_t size, MStream* out);

// A font file as PostScript between snippets 259 ("^0" the PostScript name,
// "^1" -1) and 260: a segmented binary file through WritePfbSegmentsAsPS,
// any other file (the text form) copied as it is. Raises 29 when a segment
// is short, -43 when the file cannot be read.
void CopyFontFileAsPS(std::string_view psName, MStream* out, const std::string& path);
void CopyFontFileAsPS(KVXFont* fontRef, MStream* out, const std::string& path);

// The Type 1 file the type manager's configuration names for a family and
// style (section "Synonyms" then "Fonts" of ATM.INI, the value's text after
// its first comma), else the one fontconfig finds for it; empty when none.
std::string FindType1FontFile(std::string_view family, int32_t style);

// Sends the font program of a reference (source 1: the type manager's or
// fontconfig's Type 1 file, else one generated from the face, named
// MakeGeneratedFontName and recorded in tag 20313). Double-byte references
// are never sent. The supplied bit is cleared first and set only when a
// program was written. Source 0 (the printing canvas's device) sends the
// same program: this platform's devices hold no fonts of their own to ask.
void DownloadFont(KVXFont* fontRef, MStream* out, int32_t source);

// The prolog's font programs of a job: every font reference of the list
// whose family is installed here is sent once (DownloadFont, source 1); a
// family the printer has itself is known to it by name and is not sent. A
// generated program is also defined under the face's own PostScript name,
// which text runs whose references the list does not hold still ask for.
void DownloadJobFonts(MList* fonts, MStream* out);

// ---- Pseudo fonts (the emitter's double-byte print mode)

// What a pseudo font's glyph takes from text composition: for a character
// of a font reference already made 1000 points high, its advance in points
// (advance) and its outline in points from the origin of the baseline,
// walked into sink (nothing for a character without contours). vertical:
// the glyph is the vertical variant's (its source font's name begins with
// '@'). False when the character has no glyph code at all.
using PseudoGlyphOutlineFn = bool (*)(KVXFont* font, char16_t character, bool vertical, OutlineSink& sink,
                                      Fixed* advance);
// Text composition installs the glyph source; this also makes the Type 1
// programs of GeneratePseudoFont the emitter's pseudo-font programs.
void SetPseudoGlyphOutlineHook(PseudoGlyphOutlineFn fn);

// The Type 1 program of the emitter's pseudo font number fontIndex, named
// name, to the emitter's output: one glyph "MT" + position for each
// collected character (positions 42 to 126), its outline drawn from the
// character's source font at 1000 points. Always true.
bool GeneratePseudoFont(PSEmitter* emitter, std::string_view name, int32_t fontIndex);

// ---- Set-up of fonts in a job

// The caret escapes of the font snippets: "^0" the font's PostScript name
// (a KVXFont's, with flag) or the text of any other object (at most 260
// characters), "^1" number in decimal, "^3" "0", any other escape nothing.
std::string FontPostCallback(char escape, Object* font, int32_t number, int32_t flag);

// The job's include-fonts switch (the double-byte editions' print option
// of tag 15650, set from the preference "IncludeEPSFonts" when a job is set
// up); KVXFont::WriteFontSetup reads it.
void SetJobIncludesFonts(bool on);
bool JobIncludesFonts();

// For a font known only by its name (an MName): snippet 53, then snippet
// 249 with "^0" the name and "^1" index, the font's place in the job's font
// list.
void WriteNamedFontSetup(Object* fontObject, MStream* stream, int32_t index);

}  // namespace iw
