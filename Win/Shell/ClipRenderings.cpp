/*
 * Draws a document's contents into a bitmap and packs that picture as a device-independent bitmap,
 * a Windows metafile or an enhanced metafile. The drawing goes through DrawBlock, which collects
 * either the selection or the elements of the fitting layers and rasterizes them; the metafiles
 * hold that raster, not vector records. Metafiles made for other uses than the clipboard can also
 * carry the native document in comment records, which EmbeddedDocBytes reads back. The shared
 * clipboard write state carries writer failures, so its flag is cleared before a drawing or native
 * write and tested after it. Whether an error travels on or becomes an empty result depends on
 * ClipboardRendersAllFormats.
 */
#include "Win/Shell/ClipRenderings.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Object/LittleEndianBytes.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/AppShell.h"
#include "Core/Mutant/WriterFeeder.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MName.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/MStream.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Win/Shell/PasteBdAide.h"
#include "platform/clipboard.h"

#include <cstring>
#include <new>

namespace iw {

namespace cliprenderings_detail {

constexpr Fixed k72Dpi = 72 * kFixedOne;
// Pixels per metre for one dot per inch, 16.16.
constexpr Fixed kPerMetrePerDpi = 2580157;
// A metafile of an empty selection: 640 x 480 points.
constexpr FixedRect kEmptyMetafileBounds{0, 0, 640 * kFixedOne, 480 * kFixedOne};
// The reference device of the enhanced metafiles: one pixel per point.
constexpr int32_t kReferenceWidth = 1024, kReferenceHeight = 768;
constexpr uint32_t kSrcCopy = 0x00CC0020;


// Boxes that merely touch count as overlapping: a box ending at x = 10 is kept for bounds starting
// at 10.
bool Overlaps(const FixedRect& box, const FixedRect& bounds) {
    return !(box.x1 < bounds.x0 || box.x0 > bounds.x1 || box.y1 < bounds.y0 || box.y0 > bounds.y1);
}

// What one rendering draws, bottom to top: either the document's
// selection (page-space copies for elements under transformed parents,
// held here) or the elements of the layers that pass the layer rules.
struct DrawList {
    OPtr<MList> elements{NewMList()};
    std::vector<OPtr<Element>> copies;
};

// Takes the order list's selection when the document has an order list, else the document's own.
// Entries that are not elements are passed over. The background flag matters only while
// filterLayers is set.
void AddSelected(DrawList& out, DocMan* document, bool filterLayers, bool backgroundLayers) {
    OrderList* order = document->GetOrderList();
    List* selection = order ? order->GetSelectionList() : document->GetSelection();
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection->At(i));
        if (!e || (filterLayers && ElementOnBackgroundLayer(e) != backgroundLayers))
            continue;
        // An element inside a transformed parent has coordinates relative to that parent, so it
        // needs the parent's matrix to land in the right place on the page. A layer as parent adds
        // no transform.
        FixedMatrix toPage = kIdentityMatrix;
        Element* parent = e->GetParentElement();
        if (parent && !parent->IsKindOf(classid::kLayer))
            parent->GetMatrix(&toPage, nullptr, true);
        // With an identity matrix the element itself is listed and no copy is made.
        if (toPage.a == kFixedOne && toPage.b == 0 && toPage.c == 0 && toPage.d == kFixedOne && toPage.tx == 0 &&
            toPage.ty == 0) {
            out.elements->Append(e);
            continue;
        }
        // The transform is applied to a clone, so drawing never moves the document's own element.
        // The clone is also kept in copies, which holds it for as long as the draw list lives.
        OPtr<Element> copy(static_cast<Element*>(e->Clone()));
        if (!copy)
            Raise(err::kMemory);
        TransformRecord place;
        place.matrix = toPage;
        copy->Transform(place, kPartWhole, 15);
        copy->InvalidateBBox();
        out.elements->Append(copy.get());
        out.copies.push_back(copy);
    }
}

// Which layers a drawing takes: the foreground ones, the background ones,
// or every one (a metafile draws the whole block).
enum class LayerRule { kForeground, kBackground, kAll };

// Layers are appended in list order and their elements in layer order, which sets what is painted
// over what. Guide and page layers are left out under every rule.
void AddLayers(DrawList& out, Block* block, const FixedRect& bounds, bool includeHidden, LayerRule rule) {
    MList* layers = block->GetLayerList();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer())
            continue;
        if (!layer->IsVisible() && !includeHidden)
            continue;
        // The comparison is true for the layers to skip: under kBackground those in the
        // foreground, under kForeground those that are not.
        if (rule != LayerRule::kAll && layer->IsForeground() == (rule == LayerRule::kBackground))
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            Element* e = layer->GetElem(k);
            FixedRect box{};
            if (!e || e->IsHidden() || !e->GetBBox(1, &box) || !Overlaps(box, bounds))
                continue;
            out.elements->Append(e);
        }
    }
}

// An error of a rendering: passed on while the clipboard renders all its
// formats, else swallowed (the rendering answers nothing).
void PassOnWhileRenderingAll() {
    // A bare throw passes on the exception being handled, so this function may be called only from
    // inside a catch block; elsewhere it would end the program.
    if (ClipboardRendersAllFormats())
        throw;
}

FixedRect VisibleBounds(Block* block, bool foregroundOnly) {
    FixedRect bounds = kEmptyFixedRect;
    block->GetElementBounds(true, true, foregroundOnly, &bounds, nullptr);
    return bounds;
}

// Halves round away from zero: 10.5 gives 11 and -10.5 gives -11.
double WholePoints(Fixed v) {
    return std::round(FixedToDouble(v));
}

}  // namespace cliprenderings_detail

bool ElementOnBackgroundLayer(Element* element) {
    // The nearest layer up the parent chain decides, so an element deep in groups follows the
    // layer that holds the outermost group. An element under no layer counts as foreground.
    for (Element* e = element; e; e = e->GetParentElement())
        if (auto* layer = ObjectCast<Layer>(e))
            return !layer->IsForeground();
    return false;
}

bool SelectionModeOf(DocMan* document) {
    return document && (document->GetSnapSwitches() & kSelectionOnlyViewFlag) != 0;
}

namespace cliprenderings_detail {

// Makes the bitmap for one drawing: works out the pixel size, gathers the elements, then
// rasterizes them. An empty result can mean empty bounds or, while the clipboard is not rendering
// all formats, an error that was swallowed here; callers that must tell these apart have to check
// beforehand or look at the writerFailed flag.
plat::Bitmap DrawBlock(Block* block, DocMan* document, const FixedRect& bounds, Fixed resolution, bool includeHidden,
                       LayerRule rule, bool allLayers, int16_t drawMode = 6, const int32_t* size = nullptr) {
    try {
        if (!block || bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
            return {};
        // At 144 dpi the scale is 2, so bounds of 100 x 50 points give 200 x 100 pixels. A
        // resolution of 0 or less means 72 dpi.
        const double scale = FixedToDouble(resolution > 0 ? resolution : k72Dpi) / 72.0;
        // In 64 bits and checked before anything is made: a bitmap too large
        // is refused, never wrapped.
        const double widthPx = std::round(FixedToDouble(bounds.x1 - bounds.x0) * scale);
        const double heightPx = std::round(FixedToDouble(bounds.y1 - bounds.y0) * scale);
        // Written as negated comparisons so that a value that is not a number is refused too. The
        // test has to come before the casts to 32 bits below.
        if (!(widthPx <= kMaxRasterSide) || !(heightPx <= kMaxRasterSide))
            Raise(err::kMemory);
        auto width = std::max<int32_t>(2, static_cast<int32_t>(widthPx));
        auto height = std::max<int32_t>(2, static_cast<int32_t>(heightPx));
        // A size given by the caller replaces the computed one, after the same limit is applied to
        // it. The pixels per point then follow from its width.
        if (size) {
            if (size[0] < 1 || size[1] < 1 || size[0] > kMaxRasterSide || size[1] > kMaxRasterSide)
                Raise(err::kMemory);
            width = size[0];
            height = size[1];
        }
        // The pixels cover the bounds exactly, whatever the rounding.
        const Fixed pixelsPerPoint = DoubleToFixed(width / FixedToDouble(bounds.x1 - bounds.x0));
        DrawList list;
        // The flag may still be set from an earlier rendering, so it is cleared before the
        // elements are drawn and tested afterwards.
        GetClipboardWriteState().writerFailed = false;
        if (SelectionModeOf(document))
            AddSelected(list, document, !allLayers && rule != LayerRule::kAll, rule == LayerRule::kBackground);
        else
            AddLayers(list, block, bounds, includeHidden, rule);
        plat::Bitmap drawn =
            iw::DrawElementsToBitmap(list.elements.get(), bounds, pixelsPerPoint, width, height, drawMode);
        // Raised inside the try block, so a writer's failure takes the same way as any other
        // error: passed on while all formats are rendered, else an empty bitmap.
        if (GetClipboardWriteState().writerFailed)
            Raise(0);
        return drawn;
    } catch (const ExceptionRec&) {
        PassOnWhileRenderingAll();
        return {};
    } catch (const std::bad_alloc&) {
        // Turned into the program's own memory error, so that callers need to handle only one kind
        // of exception.
        if (ClipboardRendersAllFormats())
            Raise(err::kMemory);
        return {};
    }
}

}  // namespace cliprenderings_detail

plat::Bitmap DrawElementsToBitmap(Block* block, DocMan* document, bool, bool, const FixedRect& bounds,
                                  Fixed resolution, bool includeHidden, int16_t, bool backgroundLayers,
                                  bool allLayers) {
    using namespace cliprenderings_detail;
    return DrawBlock(block, document, bounds, resolution, includeHidden,
                     backgroundLayers ? LayerRule::kBackground : LayerRule::kForeground, allLayers);
}

plat::Bitmap RenderBitmap(Object* contents, DocMan* document, Fixed resolution, const FixedRect* bounds,
                          bool withPalette, bool putOnClipboard, int16_t drawMode, bool backgroundLayers,
                          const int32_t* size, bool allLayers) {
    using namespace cliprenderings_detail;
    Block* block = ClipboardBlock(contents);
    if (!block)
        return {};
    // Without given bounds the picture covers the visible foreground elements only, while
    // RenderMetafile measures without that restriction.
    const FixedRect area = bounds ? *bounds : VisibleBounds(block, true);
    if (area.x1 <= area.x0 || area.y1 <= area.y0)
        return {};
    // Too large is refused whatever the clipboard does.
    const double scale = FixedToDouble(resolution > 0 ? resolution : k72Dpi) / 72.0;
    // This repeats DrawBlock's limit on purpose outside its try block, where the error could be
    // swallowed and look like an empty drawing. At 300 dpi, 720 points are tested as 3000 pixels.
    if (!(std::round(FixedToDouble(area.x1 - area.x0) * scale) <= kMaxRasterSide) ||
        !(std::round(FixedToDouble(area.y1 - area.y0) * scale) <= kMaxRasterSide))
        Raise(err::kMemory);
    plat::Bitmap bitmap =
        size ? DrawBlock(block, document, area, resolution, false,
                         backgroundLayers ? LayerRule::kBackground : LayerRule::kForeground, allLayers, drawMode, size)
             : DrawElementsToBitmap(block, document, withPalette, true, area, resolution, false, drawMode,
                                    backgroundLayers, allLayers);
    // The result is empty on this path whether or not anything was put on the clipboard, so
    // callers cannot read success from it.
    if (putOnClipboard) {
        if (!bitmap.empty())
            plat::setClipboardBitmap(bitmap);
        return {};
    }
    return bitmap;
}

std::vector<uint8_t> BitmapToPackedDIB(const plat::Bitmap& bitmap, int16_t depth, Fixed resolution,
                                       bool withFileHeader) {
    using namespace cliprenderings_detail;
    if (bitmap.empty())
        return {};
    int bpp = depth;
    // Depth 0 takes the largest of 24, 8, 4 and 1 bits that the bitmap's own depth reaches: 32
    // gives 24, and 16 gives 8.
    if (bpp == 0) {
        const int have = bitmap.bpp();
        bpp = have >= 24 ? 24 : have >= 8 ? 8 : have >= 4 ? 4 : 1;
    }
    const plat::Bitmap laid = bitmap.convert(bpp, false);
    if (laid.empty())
        Raise(err::kMemory);
    std::vector<uint8_t> dib = laid.toPackedDib();
    // A packed DIB begins with a 40-byte header. The resolution is written into it below, so
    // anything shorter is refused first.
    if (dib.size() < 40)
        Raise(err::kMemory);
    const Fixed dpi = resolution > 0 ? resolution : k72Dpi;
    // The constant is about 39.37 in 16.16, so 72 dpi gives 2834.6, rounded to 2835. It goes into
    // the header's horizontal and vertical pixels per metre, at offsets 24 and 28.
    const auto perMetre = static_cast<uint32_t>(std::lround(FixedToDouble(kPerMetrePerDpi) * FixedToDouble(dpi)));
    SetLE32(dib, 24, perMetre);
    SetLE32(dib, 28, perMetre);
    if (!withFileHeader)
        return dib;
    // The colour table as the header counts it: 4 x 2^depth, kept to 16
    // bits, so that 24-bit images count none.
    const uint32_t table = bpp >= 16 ? 0 : (4u << bpp) & 0xFFFF;
    std::vector<uint8_t> out;
    out.reserve(14 + dib.size());
    // The 14-byte file header: the signature, the size of the whole file, a reserved zero and the
    // offset of the pixels.
    out.push_back('B');
    out.push_back('M');
    PutLE32(out, static_cast<uint32_t>(14 + dib.size()));
    PutLE32(out, 0);
    // The offset counts from the start of the file. For 24 bits it is 14 + 40 + 0 = 54; for 8 bits
    // the table takes 4 x 256 = 1024 bytes and the offset is 1078.
    PutLE32(out, 14 + 40 + table);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

std::vector<uint8_t> RenderToDIB(Object* contents, DocMan* document, int16_t depth, Fixed resolution,
                                 const FixedRect* bounds, bool withFileHeader, bool withPalette, bool putOnClipboard,
                                 int16_t drawMode, bool backgroundLayers, const int32_t* size, bool allLayers) {
    // The bitmap is asked for without putting it on the clipboard, since only the DIB made from it
    // belongs there.
    const plat::Bitmap bitmap = RenderBitmap(contents, document, resolution, bounds, withPalette, false, drawMode,
                                             backgroundLayers, size, allLayers);
    if (putOnClipboard) {
        // The clipboard's DIB format has no file header, so withFileHeader is ignored here. As in
        // RenderBitmap, the result is empty on this path.
        std::vector<uint8_t> dib = BitmapToPackedDIB(bitmap, depth, resolution, false);
        if (!dib.empty())
            plat::setClipboardData(plat::CF_DIB, std::move(dib));
        return {};
    }
    return BitmapToPackedDIB(bitmap, depth, resolution, withFileHeader);
}

namespace cliprenderings_detail {

const char kBeginMarker[] = "KVX1-Begin";
const char kEndMarker[] = "KVX1-End";
constexpr uint16_t kMetaEscape = 0x0626;
constexpr uint16_t kMetafileComment = 15;
constexpr uint32_t kEmrGdiComment = 70;

// The ending zero is left out: the begin marker is 10 bytes and the end marker 8. EmbeddedDocBytes
// compares whole comments with these bytes, so writing and reading must both use this function.
std::vector<uint8_t> Marker(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// The native bytes of the document, written by the registered writers.
std::vector<uint8_t> NativeDocumentBytes(Object* document) {
    // This object lives until the function returns and so spans the whole run of the writer.
    const ContainerWriteScope embedding;
    ScratchWriteStream stream;
    GetClipboardWriteState().writerFailed = false;
    WriterFindByName(classid::kWriter, MNameIntern("DataTypeIPTC"), stream.get(), document);
    if (GetClipboardWriteState().writerFailed)
        Raise(0);
    const int32_t written = std::max<int32_t>(0, stream->GetSize());
    Handle block = stream->GetHandle();
    const auto* bytes = block ? static_cast<const uint8_t*>(HandleDeref(block)) : nullptr;
    // An empty stream counts as a failure, so a metafile never carries a pair of markers with
    // nothing between them.
    if (written == 0 || !bytes)
        Raise(0);
    // The bytes are copied out while the stream still exists.
    return std::vector<uint8_t>(bytes, bytes + written);
}

// Adds the begin marker, the native bytes in chunks and the end marker to the comments. Without a
// document, or with the preference off, it leaves them as they are and the metafile goes on
// without an embedded copy.
void Embed(MetafileComments& comments, DocMan* document, Object* contents, const char* preference) {
    if (!document || !GetPrefBool(preference))
        return;
    // Contents that are a document header are written themselves; for other contents the
    // document's header stands in.
    Object* written = ObjectCast<IWDocHeader>(contents) ? contents : document->GetHeader();
    try {
        const std::vector<uint8_t> bytes = NativeDocumentBytes(written);
        MetafileComments out;
        out.push_back(Marker(kBeginMarker));
        // The last chunk takes what is left: a document of two and a half chunks gives three
        // comments, five with the markers. The order of the comments is the only record of where
        // each chunk belongs.
        for (size_t at = 0; at < bytes.size(); at += kEmbeddedDocChunk) {
            const size_t n = std::min(kEmbeddedDocChunk, bytes.size() - at);
            out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        out.push_back(Marker(kEndMarker));
        // The caller's list grows only once every part has been built, so a failure above leaves
        // no begin marker without its end.
        comments.insert(comments.end(), out.begin(), out.end());
    } catch (const ExceptionRec&) {
        // Any failure to embed abandons the metafile as a whole; it is not written without the
        // document it was meant to carry.
        Raise(kMetafileAbandoned);
    } catch (const std::bad_alloc&) {
        Raise(kMetafileAbandoned);
    }
}

}  // namespace cliprenderings_detail

void EmbedDocInMetafile(MetafileComments& comments, DocMan* document, Object* contents) {
    cliprenderings_detail::Embed(comments, document, contents, "IncludeDocInWMF");
}

void EmbedDocInEnhMetafile(MetafileComments& comments, DocMan* document, Object* contents) {
    cliprenderings_detail::Embed(comments, document, contents, "IncludeDocInEMF");
}

std::vector<uint8_t> DrawElementsToMetafile(Object* contents, DocMan* document, bool, const FixedRect& bounds,
                                            bool forClipboard, bool enhanced, const std::u16string* description) {
    using namespace cliprenderings_detail;
    // The comments are collected first, then the picture is drawn, and only then is either format
    // written, because both headers state sizes that depend on all the parts.
    try {
        Block* block = ClipboardBlock(contents);
        // The edges are rounded first and the size taken from them: 10.4 to 20.6 becomes 10 to 21,
        // so w is 11. A side that rounds to nothing is made one point.
        const double left = WholePoints(bounds.x0), bottom = WholePoints(bounds.y0);
        const double right = WholePoints(bounds.x1), top = WholePoints(bounds.y1);
        const auto w = std::max<int32_t>(1, static_cast<int32_t>(right - left));
        const auto h = std::max<int32_t>(1, static_cast<int32_t>(top - bottom));
        const FixedRect whole{DoubleToFixed(left), DoubleToFixed(bottom), DoubleToFixed(left + w),
                              DoubleToFixed(bottom + h)};
        const bool selectionMode = SelectionModeOf(document);
        MetafileComments comments;
        // In selection mode the picture shows only part of the document, and a clipboard metafile
        // gets no embedded copy either.
        if (!selectionMode && !forClipboard) {
            if (enhanced)
                EmbedDocInEnhMetafile(comments, document, contents);
            else
                EmbedDocInMetafile(comments, document, contents);
        }
        // The picture: the drawing at 72 dpi, white where nothing is drawn
        // (in selection mode the selection, on any layer).
        plat::Bitmap bitmap;
        if (block) {
            if (w > kMaxRasterSide || h > kMaxRasterSide)
                Raise(err::kMemory);
            // The whole block (its visible layers), or in selection mode the
            // selection on any layer.
            bitmap = DrawBlock(block, document, whole, 0, false, LayerRule::kAll, true);
        }
        // DrawBlock may have swallowed a writer's failure and returned an empty bitmap. Without
        // this test the failure would come out below as a plain white picture.
        if (GetClipboardWriteState().writerFailed)
            Raise(0);
        if (bitmap.empty()) {
            bitmap = plat::Bitmap::create(w, h, 24);
            if (bitmap.empty())
                Raise(err::kMemory);
            // Filling whole rows with 0xFF makes 24-bit pixels white.
            for (int32_t y = 0; y < h; ++y)
                std::fill(bitmap.row(y), bitmap.row(y) + bitmap.rowBytes(), uint8_t{0xFF});
        }
        const std::vector<uint8_t> dib = BitmapToPackedDIB(bitmap, 24, 0, false);
        // The DIB is split after its 40-byte header. This holds because 24 bits are asked for,
        // which has no colour table between header and pixels.
        const std::vector<uint8_t> info(dib.begin(), dib.begin() + 40);
        const std::vector<uint8_t> bits(dib.begin() + 40, dib.end());
        // The bitmap can be larger than w and h: a drawing one point wide has two pixels across.
        // Source sizes in the records therefore use pw and ph, destination sizes w and h.
        const auto pw = static_cast<uint32_t>(bitmap.width()), ph = static_cast<uint32_t>(bitmap.height());
        std::vector<uint8_t> out;
        if (enhanced) {
            // Header (108 bytes and the description), the comments, the
            // stretched DIB, end of file. One logical unit is one point, one
            // device pixel of the reference device.
            std::vector<uint8_t> text;
            if (description) {
                for (char16_t c : *description)
                    PutLE16(text, c);
                // Its own end and the end of the description list.
                PutLE16(text, 0);
                PutLE16(text, 0);
                // Records must start on multiples of four bytes, so the text is padded before the
                // header size is taken.
                while (text.size() % 4)
                    text.push_back(0);
            }
            // Counts the two ending zeros but not the padding: a description of one character
            // counts 3, fills 6 bytes padded to 8, and makes the header 116 bytes.
            const auto descriptionChars = static_cast<uint32_t>(description ? description->size() + 2 : 0);
            const auto headerSize = static_cast<uint32_t>(108 + text.size());
            constexpr uint32_t kStretchFixed = 80, kEofSize = 20;
            const auto stretchSize = static_cast<uint32_t>(kStretchFixed + info.size() + bits.size());
            uint64_t commentBytes = 0;
            // Each comment takes 12 bytes of fields and its data rounded up to four: the 10-byte
            // begin marker takes 12 + 12 = 24.
            for (const auto& c : comments)
                commentBytes += 12 + (c.size() + 3) / 4 * 4;
            const uint64_t total64 = headerSize + commentBytes + stretchSize + kEofSize;
            if (total64 > UINT32_MAX)
                Raise(err::kMemory);
            const auto total = static_cast<uint32_t>(total64);
            // 72 points are one inch, which gives 2540.
            const auto hundredths = [](int32_t points) {
                return static_cast<uint32_t>(std::lround(points * 2540.0 / 72.0));
            };
            out.reserve(total);
            PutLE32(out, 1);
            PutLE32(out, headerSize);
            for (uint32_t v : {0u, 0u, static_cast<uint32_t>(w - 1), static_cast<uint32_t>(h - 1)})
                PutLE32(out, v);  // bounds, device units, inclusive
            for (uint32_t v : {0u, 0u, hundredths(w), hundredths(h)})
                PutLE32(out, v);  // frame, hundredths of a millimetre
            PutLE32(out, 0x464D4520);  // " EMF"
            PutLE32(out, 0x10000);
            PutLE32(out, total);
            // The three are the header itself, the stretched DIB and the end record.
            PutLE32(out, static_cast<uint32_t>(3 + comments.size()));  // records
            PutLE16(out, 1);  // handles (the reserved one)
            PutLE16(out, 0);
            PutLE32(out, descriptionChars);
            PutLE32(out, description ? 108u : 0u);
            PutLE32(out, 0);  // palette entries
            PutLE32(out, kReferenceWidth);
            PutLE32(out, kReferenceHeight);
            // The device size in millimetres, taking one pixel as one point: 1024 gives 361 and
            // 768 gives 271. The same size follows further down in micrometres, 361244 by 270933.
            PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceWidth * 25.4 / 72.0)));
            PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceHeight * 25.4 / 72.0)));
            PutLE32(out, 0);  // pixel format
            PutLE32(out, 0);
            PutLE32(out, 0);  // OpenGL
            PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceWidth * 25400.0 / 72.0)));
            PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceHeight * 25400.0 / 72.0)));
            out.insert(out.end(), text.begin(), text.end());
            for (const auto& c : comments) {
                // EMR_GDICOMMENT: the bytes, padded to four.
                PutLE32(out, kEmrGdiComment);
                // The record size includes the padding, while the next field gives the exact byte
                // count, by which a reader drops the padding again.
                PutLE32(out, static_cast<uint32_t>(12 + (c.size() + 3) / 4 * 4));
                PutLE32(out, static_cast<uint32_t>(c.size()));
                out.insert(out.end(), c.begin(), c.end());
                // Testing the whole output's length works because the header and each earlier
                // record end on a multiple of four.
                while (out.size() % 4)
                    out.push_back(0);
            }
            // EMR_STRETCHDIBITS
            PutLE32(out, 81);
            PutLE32(out, stretchSize);
            for (uint32_t v : {0u, 0u, static_cast<uint32_t>(w - 1), static_cast<uint32_t>(h - 1)})
                PutLE32(out, v);
            for (uint32_t v : {0u, 0u, 0u, 0u, pw, ph})
                PutLE32(out, v);  // destination and source origins, source size
            // Offsets from the start of this record: the DIB header lies at 80 and, being 40 bytes
            // long, is followed by the pixels at 120.
            PutLE32(out, kStretchFixed);
            PutLE32(out, static_cast<uint32_t>(info.size()));
            PutLE32(out, static_cast<uint32_t>(kStretchFixed + info.size()));
            PutLE32(out, static_cast<uint32_t>(bits.size()));
            PutLE32(out, 0);  // DIB_RGB_COLORS
            PutLE32(out, kSrcCopy);
            PutLE32(out, static_cast<uint32_t>(w));
            PutLE32(out, static_cast<uint32_t>(h));
            out.insert(out.end(), info.begin(), info.end());
            out.insert(out.end(), bits.begin(), bits.end());
            // EMR_EOF
            PutLE32(out, 14);
            PutLE32(out, kEofSize);
            PutLE32(out, 0);
            PutLE32(out, 16);
            PutLE32(out, kEofSize);
            // The header already states the total, so a record whose written length departs from
            // the computed one makes the file invalid; it is then given up.
            if (out.size() != total)
                Raise(kMetafileAbandoned);
            return out;
        }
        // METAFILEPICT fields, then the plain metafile in eighths of a point
        // (coarser for drawings too large for its 16-bit coordinates):
        // header, the comments, window origin and extent, the stretched DIB,
        // end.
        PutLE32(out, 8);
        // 35.3 is close to 2540 / 72, hundredths of a millimetre in a point: 100 points give 3531.
        PutLE32(out, static_cast<uint32_t>(w * 35.3 + 1));
        PutLE32(out, static_cast<uint32_t>(h * 35.3 + 1));
        // The 12 bytes before this point are not part of the metafile and stay out of its word
        // count.
        const size_t start = out.size();
        // A drawing 640 points wide gets the full 8 units a point, 5120 in all; one of 10000
        // points gets 32767 / 10000 = 3, so its extent of 30000 still fits a signed 16-bit number.
        const int32_t units = std::clamp<int32_t>(32767 / std::max(w, h), 1, 8);
        const auto ew = static_cast<uint32_t>(w * units), eh = static_cast<uint32_t>(h * units);
        // Sizes here are in 16-bit words. The 28 bytes are the record's size, function, raster
        // operation, colour usage and eight coordinates; the added 1 rounds an odd DIB up.
        const auto stretchWords = static_cast<uint32_t>((28 + dib.size() + 1) / 2);
        uint64_t commentWords = 0;
        uint32_t largest = std::max(stretchWords, 5u);
        for (const auto& c : comments) {
            // Five words of fields precede the data, so the 10-byte begin marker makes a record of
            // 10 words.
            const auto words = static_cast<uint32_t>(5 + (c.size() + 1) / 2);
            commentWords += words;
            largest = std::max(largest, words);
        }
        // Header 9, the two window records 5 each and the end record 3. The limit below also keeps
        // the length in bytes within 32 bits.
        const uint64_t totalWords64 = 9 + commentWords + 5 + 5 + stretchWords + 3;
        if (totalWords64 > UINT32_MAX / 2)
            Raise(err::kMemory);
        const auto totalWords = static_cast<uint32_t>(totalWords64);
        out.reserve(12 + totalWords * size_t{2});
        PutLE16(out, 1);  // in memory
        PutLE16(out, 9);
        PutLE16(out, 0x0300);
        PutLE32(out, totalWords);
        PutLE16(out, 0);  // objects
        PutLE32(out, largest);  // the largest record
        PutLE16(out, 0);
        for (const auto& c : comments) {
            // META_ESCAPE with the comment escape: its byte count, the bytes.
            PutLE32(out, static_cast<uint32_t>(5 + (c.size() + 1) / 2));
            PutLE16(out, kMetaEscape);
            PutLE16(out, kMetafileComment);
            // The count has only 16 bits here, so kEmbeddedDocChunk must stay at or below 65535.
            PutLE16(out, static_cast<uint16_t>(c.size()));
            out.insert(out.end(), c.begin(), c.end());
            if (c.size() % 2)
                out.push_back(0);
        }
        PutLE32(out, 5);  // META_SETWINDOWORG (y, x)
        PutLE16(out, 0x020B);
        PutLE16(out, 0);
        PutLE16(out, 0);
        PutLE32(out, 5);  // META_SETWINDOWEXT (y, x)
        PutLE16(out, 0x020C);
        PutLE16(out, eh);
        PutLE16(out, ew);
        PutLE32(out, stretchWords);  // META_STRETCHDIB
        PutLE16(out, 0x0F43);
        PutLE32(out, kSrcCopy);
        PutLE16(out, 0);  // DIB_RGB_COLORS
        for (uint32_t v : {ph, pw, 0u, 0u, eh, ew, 0u, 0u})
            PutLE16(out, v);  // source height, width, y, x; destination height, width, y, x
        out.insert(out.end(), dib.begin(), dib.end());
        if (dib.size() % 2)
            out.push_back(0);
        PutLE32(out, 3);  // META_EOF
        PutLE16(out, 0);
        // Compares the words really written with the count already in the header, as the enhanced
        // branch does with its bytes.
        if ((out.size() - start) / 2 != totalWords)
            Raise(kMetafileAbandoned);
        return out;
    } catch (const ExceptionRec&) {
        PassOnWhileRenderingAll();
        return {};
    } catch (const std::bad_alloc&) {
        if (ClipboardRendersAllFormats())
            Raise(err::kMemory);
        return {};
    }
}

// Returns the metafile even when it is also put on the clipboard. That flag further decides that
// no document is embedded.
std::vector<uint8_t> RenderMetafile(Object* contents, DocMan* document, bool enhanced, bool putOnClipboard) {
    using namespace cliprenderings_detail;
    Block* block = ClipboardBlock(contents);
    FixedRect bounds = block ? VisibleBounds(block, false) : kEmptyFixedRect;
    // With no block or nothing visible the bounds are empty, and the result is a white picture of
    // 640 x 480 points.
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
        bounds = kEmptyMetafileBounds;
    std::vector<uint8_t> out = DrawElementsToMetafile(contents, document, true, bounds, putOnClipboard, enhanced, nullptr);
    // DrawElementsToMetafile answers empty when it swallowed an error; here that becomes an error
    // again, so this function never returns an empty metafile.
    if (out.empty())
        Raise(err::kMemory);
    if (putOnClipboard)
        plat::setClipboardData(enhanced ? plat::CF_ENHMETAFILE : plat::CF_METAFILEPICT, out);
    return out;
}

// Walks the records and collects their comments, then joins those between the two markers. Damaged
// or cut-off input ends the walk early, and without both markers in order the answer is empty.
std::vector<uint8_t> EmbeddedDocBytes(const std::vector<uint8_t>& metafile, bool enhanced) {
    using namespace cliprenderings_detail;
    MetafileComments comments;
    // A read past the end gives 0, which the size tests below treat as the end of usable data.
    const auto le32 = [&](size_t at) -> uint32_t {
        return at + 4 <= metafile.size() ? uint32_t(metafile[at]) | uint32_t(metafile[at + 1]) << 8 |
                                               uint32_t(metafile[at + 2]) << 16 | uint32_t(metafile[at + 3]) << 24
                                         : 0;
    };
    const auto le16 = [&](size_t at) -> uint32_t {
        return at + 2 <= metafile.size() ? uint32_t(metafile[at]) | uint32_t(metafile[at + 1]) << 8 : 0;
    };
    if (enhanced) {
        size_t at = 0;
        while (at + 8 <= metafile.size()) {
            const uint32_t type = le32(at), size = le32(at + 4);
            // A size below 8 could keep the walk on the same spot for ever, and one beyond the
            // remaining bytes would lead past the end. Subtracting at from the length cannot wrap,
            // as the loop condition holds.
            if (size < 8 || size > metafile.size() - at)
                break;
            if (type == kEmrGdiComment && size >= 12) {
                // The count is held against the record's own size, with the 12 bytes of fields
                // taken off; the test for at least 12 above keeps that subtraction from wrapping.
                const uint32_t n = le32(at + 8);
                if (n <= size - 12)
                    comments.emplace_back(metafile.begin() + static_cast<std::ptrdiff_t>(at + 12),
                                          metafile.begin() + static_cast<std::ptrdiff_t>(at + 12 + n));
            }
            if (type == 14)
                break;
            at += size;
        }
    } else {
        size_t at = 12 + 18;  // METAFILEPICT fields, header
        while (at + 6 <= metafile.size()) {
            // Record sizes are in words here, doubled in 64 bits so that a huge count cannot wrap
            // into a small one. The smallest record, size and function, is 6 bytes.
            const uint64_t bytes = uint64_t{le32(at)} * 2;
            if (bytes < 6 || bytes > metafile.size() - at)
                break;
            // The escape number and byte count reach up to byte 10, so shorter records are not
            // taken as comments.
            if (le16(at + 4) == kMetaEscape && bytes >= 10 && le16(at + 6) == kMetafileComment) {
                const uint32_t n = le16(at + 8);
                if (n <= bytes - 10)
                    comments.emplace_back(metafile.begin() + static_cast<std::ptrdiff_t>(at + 10),
                                          metafile.begin() + static_cast<std::ptrdiff_t>(at + 10 + n));
            }
            // Function 0 marks the end record.
            if (le16(at + 4) == 0)
                break;
            at += static_cast<size_t>(bytes);
        }
    }
    std::vector<uint8_t> out;
    bool inside = false;
    for (const auto& c : comments) {
        if (c == Marker(kBeginMarker)) {
            inside = true;
        } else if (c == Marker(kEndMarker)) {
            // The end marker finishes the search; without a begin marker before it nothing is
            // returned.
            return inside ? out : std::vector<uint8_t>();
        } else if (inside) {
            // Comments before the begin marker are left out, so those of other programs there do
            // no harm.
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return {};
}

}  // namespace iw

namespace iw {

namespace cliprenderings_detail {

// A pass of the export: the exported header drawn as the clipboard draws
// copies; the current document's selection mode applies when it is the
// document exported.
std::vector<uint8_t> RenderFeederPass(const FeederPass& pass) {
    DocMan* current = GetCurrentDocMan();
    // For any other header the document stays null, which SelectionModeOf answers with false, so
    // the layers are drawn and not a selection.
    DocMan* document = current && static_cast<Object*>(current->GetHeader()) == pass.header ? current : nullptr;
    // The pass fixes the pixel size itself, so this replaces the size that would follow from its
    // bounds and resolution; the resolution still goes into the DIB's header.
    const int32_t size[2] = {pass.width, pass.height};
    return RenderToDIB(pass.header, document, 24, pass.resolution, &pass.rect, true, true, false, pass.drawMode,
                       pass.backgroundLayers, size, false);
}

}  // namespace cliprenderings_detail

// Exports reach RenderFeederPass through this registration, so it has to be made before a pass is
// to be drawn by it.
void InstallWriterFeederRenderer() {
    SetWriterFeederRenderer(cliprenderings_detail::RenderFeederPass);
}

}  // namespace iw
