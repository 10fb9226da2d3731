#pragma once
// The reader of an EPS file's document structuring comments: the one pass
// over the header comments that tells the program what it needs to know
// about a placed EPS without interpreting it (its bounding box, the process
// colours, custom colours and colour definitions it uses, the fonts it
// names), and the reader of the header that wraps the PostScript of a DOS
// EPS file.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class MFile;
class MList;
class MStream;
struct FixedRect;

// The magic of a DOS EPS file, C5 D0 D3 C6 read little-endian.
inline constexpr uint32_t kDosEpsMagicValue = 0xC6D3D0C5u;

// At the stream's current position (the callers are at 0): -1 after seeking
// back to 0 when the 4 bytes there are not the DOS EPS magic; with the
// magic, the PostScript section's length after seeking to its offset; 0
// (without seeking) when a header field comes up short.
int32_t ReadDOSEPSHeader(MStream* stream);

// One pass over the comments of an EPS stream open for reading; each output
// is optional. The two flags are cleared first; the lists are appended to:
// custom colour names as UStrings ("%%DocumentCustomColors:", the first
// parenthesised name of each line), colour definitions as Color6 objects
// (spot for "%%CMYKCustomColor:", process for "%%CMYKProcessColor:"),
// font names as MNames ("%%DocumentNeededFonts:", "%%DocumentFonts:"
// without repeats, "%%DocumentNeededResources: font" with them). Values
// given as "(atend)" are read from the trailer. A line is read up to its
// first 255 characters; the rest of a longer line is passed over. A list
// that is full (MList::HasRoom) takes no more: the first entries are kept.
// The stream is left at 0.
// Raises 13 when the first line does not begin with "%!PS-Adobe", when no
// "%%BoundingBox:" line is seen, and, when the box is asked for, when it is
// empty or not a box of 16.16 coordinates.
void ScanEPSComments(MStream* stream, FixedRect* box, uint8_t* usesBlack, uint8_t* usesOtherProcess,
                     MList* customColorNames, MList* colorDefinitions, MList* fontNames);

// The fonts an EPS stream (open for reading) needs and the system cannot
// supply: a new list of MNames, each once, from "%%DocumentNeededFonts:"
// and "%%DocumentNeededResources: font", less the first font each
// "%%DocumentSuppliedFonts:" or "%%DocumentSuppliedResources: font" line
// supplies. A name counts as available when the font service finds a font
// whose PostScript name is exactly the name. Lines are read with leading
// control characters and blanks skipped, at most 259 characters kept (the
// rest of the line passed over); the list keeps the first names it can hold.
MList* ScanEPSNeededFonts(MStream* stream);

// Hands the fonts an EPS file needs and lacks to the application's
// missing-fonts report; never fails.
void ReportMissingEPSFonts(MFile* file);

}  // namespace iw
