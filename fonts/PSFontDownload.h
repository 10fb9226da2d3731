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

#include "Core/Object/MStream.h"

namespace iw {

class KVXFont;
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

}  // namespace iw
