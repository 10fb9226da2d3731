#pragma once
// The placed-graphic builders: the replacement Import objects of a relink
// to another file, of embedding a linked graphic and of writing an embedded
// one out to a file (the links dialog and the document reader record them
// in their own command), and the rasterize command, which replaces the
// selection by one image made from it.
//
// Every builder works in the graphic's document context and leaves the
// graphic it is given unchanged. Error 0 with warning 16: no usable graphic
// in the new file, or unembedding a graphic that is linked or holds no
// data; error 0 alone: the element is no placed graphic (or, for embedding,
// is not linked); -108: memory ran out while the new file was read.

#include <cstdint>

#include "Core/Db/RasterizeElements.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class DocMan;
class Element;
class FileDescriptor;
class Import;
class MFile;
class MName;
class MStream;
class Object;

inline constexpr int32_t kWarnNoPlacedGraphic = 16;
// The largest block CopyDataToFile moves at once.
inline constexpr int32_t kCopyBlockBytes = 2048;

// The new graphic for old relinked to the descriptor's file, at old's
// place: the file is read as EPS, then as TIFF, then as its own type.
// block gives the black of a new image (null: the current document's).
OPtr<Import> RelinkImport(Element* old, FileDescriptor* descriptor, Block* block);
// The document the registered readers of the type read from the file, or
// null; a reader's error passes on.
OPtr<Object> ReadFileAsType(MName* dataType, MFile* file);
// A copy of a linked graphic holding the linked file's bytes.
OPtr<Import> EmbedImportFile(Element* linked);
// Writes the embedded bytes to the descriptor's file and answers a copy
// linked to it at the same place.
OPtr<Import> UnembedImportToFile(Element* embedded, FileDescriptor* descriptor);
// The data object's bytes written to the file in blocks of at most 2048
// bytes. They go to a temporary file beside it, which then replaces the
// file in one rename: a failed copy leaves the file as it was (and no
// temporary file). 1005 when the file cannot be written.
void CopyDataToFile(Object* data, MFile* file, Import* graphic);

// The names the links dialog knows them by.
OPtr<Import> RelinkPlacedGraphic(Element* element, FileDescriptor* descriptor);
OPtr<Import> EmbedPlacedGraphic(Element* element);
OPtr<Import> WriteOutAndRelink(Element* element, FileDescriptor* descriptor);

// The selection rendered into one new image that takes the place of the
// first selected element; the selected elements are deleted in the same
// command. Nothing with an empty selection or when no image results.
void RasterizeSelection(DocMan* document, MName* name, const RasterizeSettings& settings);

// The rasteriser: a new image element made from the elements, or null.
// A hook installed by a test answers in its place; otherwise
// the elements are drawn into an embedded BMP image (RasterizeElements.h).
using RasterizeElementsHook = OPtr<Element> (*)(DocMan* document, Object* header, Object* elements,
                                                const RasterizeSettings& settings, bool flag);
void SetRasterizeElementsHookForTesting(RasterizeElementsHook hook);
OPtr<Element> RasterizeElements(DocMan* document, Object* header, Object* elements,
                                const RasterizeSettings& settings, bool flag);

}  // namespace iw
