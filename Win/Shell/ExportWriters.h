#pragma once
// The export writers of the Illustrator flavours, plain text and the
// enhanced metafile: their registration, the metafile renderer that
// EMFWrt writes through (the vector mode of the shell's metafiles) and the
// metafile options dialog (25502).

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Geometry/FixedRect.h"

namespace iw {

class DocMan;
class Object;

// AIWrt for "DataTypeAICB", "DataTypePhotoshop3", "DataTypeIllustrator7",
// "DataTypeIllustrator5", "DataTypeIllustrator3", "DataTypeIllustrator3E",
// "DataTypeIllustrator88" and "DataTypeIllustrator11"; ASCIIWrt for
// "DataTypeASCII".
void RegisterIllustratorAndTextWriters();
// EMFWrt for string list 20120 item 7.
void RegisterMetafileWriter();
// Installs the renderer and the options dialog of EMFWrt.
void InstallMetafileExport();

// The vector metafile of the document's visible foreground artwork over
// the area (points): header with the description, the embedded document
// as comments ("IncludeDocInEMF"), the elements as paths, text
// ("ConvertTrueTypeToPathsinEMF": as outlines) and images. Errors pass on
// (44 for an abandoned metafile).
std::vector<uint8_t> RecordDocumentMetafile(Object* document, const FixedRect& area,
                                            const std::u16string& description);

}  // namespace iw
