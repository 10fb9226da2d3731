#pragma once
// EPSRdr: the reader that places an EPS file whole, the last of the readers
// of "DataTypeEPS". The document it makes holds the standard layers and,
// at the end of the default layer, one placed EPS (EPSImport) whose box is
// the file's bounding box moved so that its lower left corner lies at the
// origin: linked to the file through a file descriptor, or, without the
// link flag or read from a stream, with the whole file embedded as its
// data (and, for a file, "EmbedOriginalFileName" set to the file's path).
//
// The colour definitions and needed fonts an EPS names, and its preview
// picture, come with the EPS import filters; until then the placed EPS
// brings no colours, reports no fonts and draws as a placeholder.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Db/Reader.h"

namespace iw {

class EPSRdr : public Reader {
    IW_OBJECT_CLASS(EPSRdr, classid::kEPSRdr)
public:
    EPSRdr() = default;
    // "%!PS-Adobe" or the DOS EPS magic C5 D0 D3 C6 at the start.
    bool CanRead(MFile* file) override;
    // Linked: the placed EPS refers to the file. Not linked: the file's
    // bytes are embedded (ReadStream) and the element keeps the file's path.
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    // The placed EPS with the whole stream embedded.
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// The error of a file that is no EPS or has no valid bounding box.
inline constexpr int32_t kErrNotEps = 13;

// The bounding box ("%%BoundingBox:" llx lly urx ury, the first line that
// gives four numbers, so that "(atend)" finds the trailer's) of the
// PostScript of an EPS file's bytes; the PostScript section of a DOS EPS
// file is found through its header. False when there is none, when the
// numbers are out of range or the box is empty.
bool ScanEpsBoundingBox(const std::string& bytes, FixedRect* box);

}  // namespace iw
