#pragma once
// The least writer of the "Zolt" type (SWF movies), registered at start-up
// only when no other writer (the SWF export plug-in) is: it writes a valid
// uncompressed movie of one empty white frame the size of the document's
// current (else first) page, so that the test movie window's export, play
// and save steps run. The document's artwork is the plug-in's to write.
//
// Layout (little-endian): "FWS", version 6, the file length (32 bits), the
// frame rectangle in twips (5 bits of field width, then x min, x max, y min,
// y max), the frame rate 12.0 (8.8), the frame count 1; then the tags
// SetBackgroundColor (9: white), ShowFrame (1) and End (0).

#include <cstdint>
#include <string>

#include "Core/Db/Writer.h"

namespace iw {

inline constexpr uint8_t kSWFFrameVersion = 6;

class SWFFrameWriter : public Writer {
    IW_OBJECT_CLASS(SWFFrameWriter, classid::kWriter)
public:
    SWFFrameWriter() = default;
    bool IsAvailable() override { return true; }
    // The movie into the open stream; 4 (bad data) without a document.
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
};

// The bytes of a one-frame movie of the size (points, at most 6553.5 x
// 6553.5: larger sizes are cut there).
std::string OneFrameSWF(double widthPt, double heightPt);

// Registers SWFFrameWriter under "Zolt" when the type has no writer yet.
void RegisterLeastSWFWriter();

}  // namespace iw
