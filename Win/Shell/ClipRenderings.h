#pragma once
// Bitmap and metafile renderings of clipboard and drag contents (a document
// header holding a block, as a copy makes it): the elements of the block's
// visible foreground layers drawn on white into a bitmap, handed out as a
// packed DIB, or carried by a metafile.
//
// The metafiles here carry the drawing as one stretched DIB (enhanced:
// EMR_STRETCHDIBITS; plain: META_STRETCHDIB), sized in points, so that a
// program taking the metafile shows the artwork at its size. A metafile
// made for a drag or a file (not the clipboard) can carry the copied
// document as comment records ("KVX1-Begin", the native document bytes in
// pieces of at most 2048 bytes, "KVX1-End"), so that this program reads
// the picture back as editable elements.
//
// Selection mode (bit 0x4000 of the document's view flags, header tag
// 24411): only the document's selected elements are drawn, those under a
// transformed parent as page-space copies.
//
// Failures: a drawing or writing step that sets the writers' failure flag
// fails with error 0. Every renderer passes its error on only while the
// clipboard renders all its formats (the quit-time conversion); otherwise
// the result is empty.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "platform/gfx.h"

namespace iw {

class Block;
class DocMan;
class Element;
class Object;

// Resolutions are 16.16 dots per inch; 0 means 72.
// The drawing mode of clipboard bitmaps.
inline constexpr int16_t kClipBitmapDrawMode = 5;
// The error of a metafile abandoned: the embedded document could not be
// written, or the metafile came out other than it was laid out.
inline constexpr int32_t kMetafileAbandoned = 44;

// The bit of the view flags (header tag 24411) that draws only the
// selection.
inline constexpr int32_t kSelectionOnlyViewFlag = 0x4000;

// Whether the element's layer (the first layer up its parent chain) is a
// background layer; false when it is on none.
bool ElementOnBackgroundLayer(Element* element);

// Whether the document draws only its selection (view flag 0x4000).
bool SelectionModeOf(DocMan* document);

// The block's elements drawn on white into a 24-bit bitmap of the bounds
// at the resolution (0: 72 dpi), each side rounded and at least 2 pixels.
// In the document's selection mode: its selected elements (unless all
// layers, those whose being on a background layer differs from
// backgroundLayers left out). Otherwise layer by layer, bottom to top:
// neither the guides nor the pages layer, visible ones (hidden ones too
// with includeHidden), background layers with backgroundLayers, else
// foreground ones; of a layer the elements whose visual box overlaps the
// bounds. There is no palette device here: withPalette draws in true
// colour like the rest; the drawing mode and precision go to the drawing
// code. -108 for a bitmap too large; error 0 when the writers' failure
// flag was set while drawing. Errors pass on only while the clipboard
// renders all formats; otherwise the bitmap is empty.
plat::Bitmap DrawElementsToBitmap(Block* block, DocMan* document, bool withPalette, bool highPrecision,
                                  const FixedRect& bounds, Fixed resolution, bool includeHidden, int16_t drawMode,
                                  bool backgroundLayers, bool allLayers);

// The contents drawn at the resolution over the bounds (null: the bounds
// of the visible foreground elements of the contents' block), at least 2 x
// 2 pixels, 24 bits, hidden layers left out. Empty when the contents have
// no block or nothing to draw; -108 when the bitmap cannot be made. With
// putOnClipboard the bitmap goes to the open clipboard as CF_BITMAP and
// the result is empty. With a size (width, then height, in pixels, 1 to
// kMaxRasterSide; -108 otherwise) the bitmap has exactly that size, the
// bounds stretched over it, and is drawn in the drawing mode (the export's
// colour, coverage and background passes); without one it is drawn in
// full colour whatever the mode.
plat::Bitmap RenderBitmap(Object* contents, DocMan* document, Fixed resolution, const FixedRect* bounds,
                          bool withPalette = false, bool putOnClipboard = false,
                          int16_t drawMode = kClipBitmapDrawMode, bool backgroundLayers = false,
                          const int32_t* size = nullptr, bool allLayers = false);

// The export's pixel renderer: installs RenderToDIB as the writer
// feeder's band renderer (WriterFeeder.h).
void InstallWriterFeederRenderer();

// The bitmap as a packed DIB, bottom row first, of the depth (0: 24 for 24
// bits or more, 8 from 8, 4 from 4, else 1), both pixels-per-metre fields
// from the resolution, with a 14-byte "BM" file header in front when asked.
std::vector<uint8_t> BitmapToPackedDIB(const plat::Bitmap& bitmap, int16_t depth, Fixed resolution,
                                       bool withFileHeader);

// RenderBitmap made a packed DIB; empty when there is nothing to draw.
// With putOnClipboard the DIB (without file header) goes to the open
// clipboard as CF_DIB and the result is empty.
std::vector<uint8_t> RenderToDIB(Object* contents, DocMan* document, int16_t depth, Fixed resolution,
                                 const FixedRect* bounds, bool withFileHeader, bool withPalette = false,
                                 bool putOnClipboard = false, int16_t drawMode = kClipBitmapDrawMode,
                                 bool backgroundLayers = false, const int32_t* size = nullptr,
                                 bool allLayers = false);

// The contents as an enhanced metafile (its bytes), or as a plain one: the
// three 32-bit fields of METAFILEPICT (mapping mode 8, the x and y extents
// in hundredths of a millimetre, whole-point size x 35.3 + 1) followed by
// the metafile's bytes. The bounds are those of the visible elements to
// whole points, (0, 0, 640, 480) when there are none. -108 when the bitmap
// cannot be made. A metafile not put on the clipboard carries the document
// (see DrawElementsToMetafile); with putOnClipboard it goes to the open
// clipboard as CF_ENHMETAFILE or CF_METAFILEPICT and is answered too.
std::vector<uint8_t> RenderMetafile(Object* contents, DocMan* document, bool enhanced,
                                    bool putOnClipboard = false);

// The metafile of the contents over the bounds (taken to whole points):
// enhanced (its bytes, the description, when given, in its header ended by
// two zero characters) or plain (METAFILEPICT fields, then the metafile).
// Unless for the clipboard or in selection mode, the document is embedded
// first (EmbedDocInMetafile, EmbedDocInEnhMetafile). Error 44 when
// embedding failed, 0 for the writers' failure flag, passed on only while
// the clipboard renders all formats; otherwise the result is empty.
std::vector<uint8_t> DrawElementsToMetafile(Object* contents, DocMan* document, bool highPrecision,
                                            const FixedRect& bounds, bool forClipboard, bool enhanced,
                                            const std::u16string* description);

// The comment records a metafile carries, each the bytes of one comment.
using MetafileComments = std::vector<std::vector<uint8_t>>;
// The embedded document as comments, for a plain metafile when the
// preference "IncludeDocInWMF" is Yes ("IncludeDocInEMF" for an enhanced
// one): "KVX1-Begin", the native document bytes ("DataTypeIPTC") of the
// contents (a document header; without one the document's own header) in
// pieces of at most 2048 bytes, "KVX1-End". Nothing without a document or
// with the preference off. A failed write leaves no comment and raises 44
// (the metafile is abandoned).
void EmbedDocInMetafile(MetafileComments& comments, DocMan* document, Object* contents);
void EmbedDocInEnhMetafile(MetafileComments& comments, DocMan* document, Object* contents);
// The most bytes of one comment of the embedded document.
inline constexpr size_t kEmbeddedDocChunk = 2048;
// The document bytes between the markers of a metafile's comments, joined;
// empty when the metafile carries none. For tests and for reading a
// dropped metafile back.
std::vector<uint8_t> EmbeddedDocBytes(const std::vector<uint8_t>& metafile, bool enhanced);

}  // namespace iw
