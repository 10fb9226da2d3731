/*
 * Implements a placed raster image: finds the type of its content, keeps crop, bounds and matrix
 * in step with the pixels, and draws the image or writes it as PostScript. Content comes from a
 * linked file or embedded bytes, and a preview cache chosen by content type tells drawing, sizing
 * and printing about the pixels. PurgeData takes crop and bounds from that preview, so they match
 * new content only after it has run. The fill attribute carries the colour of an image that has
 * none of its own. Drawing switch, snap resolution and current plate are shared between images
 * through one runtime state.
 */
#include "Core/Db/ImageImport.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Figure.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ImagePlates.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/ImageCaches.h"
#include "Core/Db/PlacedRasterPS.h"
#include "Core/ImageLib/PngReader.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/Object/ClassIds.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Db/Cache.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Resources/AppResources.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ReaderRegistry.h"
#include "platform/color.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(ImageImport);

namespace {

// InitAttrs looks for a backslash in this preference; "None" has none, so this value leaves the
// image without a source profile.
const PrefDefault kImageProfile("ImageProfile", "None");

constexpr int32_t kDataTypeList = 20120;
// The item of that list naming the type whose readers find a file's format
// from its content.
constexpr int32_t kProvisionalTypeItem = 18;
// GetTypeText takes its words from this list by item number, so the items there and the numbers in
// that method must agree.
constexpr int32_t kStandardWords = 20163;
// Tested in the flags of both GetDragMatrix and Transform, and only for corner parts.
constexpr uint32_t kPixelSnapFlag = 1u << 22;
// PutTag and CopyPutTag let this tag through only with a BasicFill as its value.
constexpr TagId kImageFillTag = 809;
// The same two methods let this tag through only without an object, so a stroke can be cleared but
// not given.
constexpr TagId kStrokeTag = 817;

struct ImageState : RuntimeState {
    bool drawImages = true;
    bool purgeRetry = false;  // the once-per-process guard of PurgeData's retry
    int32_t snapResolution = 300;
    // A kind of 0 means that no plate is set; WritePS then asks the emitter for the plate.
    ImagePlate plate;
};

ImageState& TheImageState() { return Runtime::Get().State<ImageState>(); }

// Type names are compared by pointer throughout, which works because interned names with the same
// text are the same object.
MName* Named(const char* text) { return MNameIntern(text); }

uint16_t ClampCrop(int32_t value) { return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, 0xFFFF)); }

// pixels / resolution (pixels per point, 16.16) in 16.16, in 64 bits; 0 for
// a resolution of 0 or below.
int64_t DivideByResolution(int32_t pixels, Fixed resolution) {
    // Keeps a missing resolution from becoming a division by zero.
    if (resolution <= 0)
        return 0;
    // One shift by 16 makes the pixels 16.16 and another makes up for the 16.16 divisor. 600
    // pixels at 2.0 pixels per point (131072) give 19660800, which is 300.0 points.
    return (static_cast<int64_t>(pixels) << 32) / resolution;
}

// Saturates where a plain cast would lose the high bits: 65535 pixels at 1.0 pixel per point
// exceed what 16.16 can hold and become INT32_MAX.
Fixed ClampToFixed(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

MName* DataTypeTIFF() { return Named("DataTypeTIFF"); }
MName* DataTypePNG() { return Named("DataTypePNG"); }
MName* DataTypeLRG() { return Named("DataTypeLRG"); }
// The name comes from the resource list, and the literal serves only when the list yields no text.
// Compare with this function's result, not with the literal.
MName* DataTypeBMP() {
    std::string text = LoadListString(kDataTypeList, 2);
    return MNameIntern(text.empty() ? "DataTypeBMP" : text);
}

int32_t GetImageSnapResolution() { return TheImageState().snapResolution; }
void SetImageSnapResolution(int32_t resolution) { TheImageState().snapResolution = resolution; }
ImagePlate GetCurrentPlate() { return TheImageState().plate; }
void SetCurrentPlate(ImagePlate plate) { TheImageState().plate = plate; }

void ImageImport::SetDrawImages(bool on) { TheImageState().drawImages = on; }
bool ImageImport::DrawImages() { return TheImageState().drawImages; }

ImageImport* NewImageImport() { return NewObject<ImageImport>(); }

// Points each image that is flagged as linked from the saved container at the given file. The walk
// only gathers the images; descriptors are changed after it ends, so the traversal never runs over
// elements being altered.
void LinkImagesToFile(Element* root, MFile* file) {
    if (!root || !file)
        return;
    std::vector<ImageImport*> images;
    ElemTraversal walk(kTraverseMembers | kTraverseContents);
    walk.Push(root);
    while (walk.depth > 0) {
        Element* current = walk.current;
        if (!current->TraverseStep(walk))
            continue;
        if (auto* image = ObjectCast<ImageImport>(current); image && (image->GetImportFlags() & kImportLinkFromSaved))
            images.push_back(image);
    }
    std::string path;
    file->GetPath(path);
    for (ImageImport* image : images) {
        // Clearing the flag first means a later call passes over this image.
        image->SetImportFlags(image->GetImportFlags() & ~kImportLinkFromSaved);
        OPtr<FileDescriptor> desc(NewFileDescriptor());
        desc->SetFileType(file->GetFileType());
        OPtr<UString> text(NewUString(path.c_str()));
        desc->SetPath(text.get());
        desc->SetFile(file);
        FileDescriptor* slot = desc.get();
        // Called with false, the method stores the descriptor it is given. It takes the address of
        // a pointer, hence the separate slot variable, while desc holds the object through the
        // call.
        image->GetSetFileDesc(&slot, false);
        image->EmbedFile(file, false);
    }
}

// --- Construction

ImageImport::ImageImport(const ImageImport& other) : Import(other), crop_(other.crop_) {
    // A copy never carries the colour of older containers.
    std::memcpy(typeText_, other.typeText_, sizeof typeText_);
}

// The image owns a reference to oldColor_, so whoever fills the member must retain the colour
// first, as ConvertForOldGenerations does.
ImageImport::~ImageImport() { ReleaseObj(std::exchange(oldColor_, nullptr)); }

// The cast is unchecked: other must be an ImageImport.
void ImageImport::SwapMembers(Object& other) {
    Import::SwapMembers(other);
    auto& o = static_cast<ImageImport&>(other);
    std::swap(oldColor_, o.oldColor_);
    std::swap(crop_, o.crop_);
    std::swap(typeText_, o.typeText_);
}

// Exchanges the old colour only when the other element is an image too; the base method runs in
// either case. Crop and type text are not touched here.
bool ImageImport::SwapContents(Element* other) {
    if (auto* image = ObjectCast<ImageImport>(other))
        std::swap(oldColor_, image->oldColor_);
    return Import::SwapContents(other);
}

// --- Filing

void ImageImport::FileFields(NoteableStream& stream) {
    // The same calls serve reading, writing and collecting, so the order of the fields below is
    // the stored layout and must not change.
    const bool reading = stream.IsReading();
    const bool collecting = stream.IsCollecting();
    const int32_t version = stream.GetVersion();
    // A version 3 container marks a linked image that has no data as not stored. The mark is set
    // before the base class files its fields, and the reading side tests it after them.
    if (!reading && version == 3 && (GetImportFlags() & kImportLinked) && !GetData())
        SetImportFlags(GetImportFlags() | kImportNotStored);
    Import::FileFields(stream);
    stream.ObjectRef(&oldColor_, true);
    // The old colour serves one writing pass and is dropped after it. A collecting pass keeps it,
    // because the write that follows still has to file it.
    if (!reading && !collecting)
        ReleaseObj(std::exchange(oldColor_, nullptr));
    stream.ShortB(&crop_.width);
    stream.ShortB(&crop_.height);
    stream.ShortB(&crop_.x);
    stream.ShortB(&crop_.y);
    stream.ShortB(&crop_.cropWidth);
    stream.ShortB(&crop_.cropHeight);
    // Older versions have no type text in the stream, so reading one leaves typeText_ as it was.
    if (version >= 4)
        stream.CString(typeText_, static_cast<int32_t>(sizeof typeText_));
    // The other half of the version 3 mark: the image becomes linked again and waits for a reload,
    // and Reload clears the pending flag when it succeeds.
    if (reading && version == 3 && (GetImportFlags() & kImportNotStored))
        SetImportFlags(GetImportFlags() | kImportLinked | kImportReloadPending);
}

// Turns a colour read from an older container into a fill attribute, the form that the rest of the
// class works with.
Object* ImageImport::ResolveAfterRead(bool* flag) {
    if (auto* color = ObjectCast<Color6>(oldColor_)) {
        OPtr<Object> held(color);
        // Emptying the member makes the conversion happen once and keeps the colour from being
        // filed again; held keeps the object for InternColor below.
        ReleaseObj(std::exchange(oldColor_, nullptr));
        OPtr<BasicFill> fill(NewBasicFill());
        fill->SetColorAndFlags(InternColor(color), 0);
        Element::SetAttr(PropKey(Key::kFill), fill.get());
    }
    return Import::ResolveAfterRead(flag);
}

// --- Data type

MName* ImageImport::SniffDataType() {
    // Decides the type from the first bytes alone. With no content stream the count stays 0, each
    // signature test fails and the answer is TIFF.
    uint8_t first[64] = {};
    int32_t count = 0;
    OPtr<MStream> stream = OpenContentStream();
    if (stream) {
        // Goes in as the room in the buffer and comes back as the number of bytes read, which may
        // be fewer for short content.
        count = sizeof first;
        try {
            stream->Read(&count, first);
        } catch (...) {
            // The stream is closed on the failing path as well, before the error goes on to the
            // caller.
            stream->Close();
            throw;
        }
        stream->Close();
    }
    // A negative count is taken as 0; cast directly to size_t it would become huge and let the
    // tests look at bytes that were not read.
    const size_t n = static_cast<size_t>(std::max(count, 0));
    if (n >= kLrgMagicSize && std::memcmp(first, kLrgMagic, kLrgMagicSize) == 0)
        return DataTypeLRG();
    if (IsPngSignature(first, n))
        return DataTypePNG();
    if (n >= 2 && first[0] == 'B' && first[1] == 'M')
        return DataTypeBMP();
    // TIFF is the answer for whatever was not recognised, not proof of a TIFF signature.
    return DataTypeTIFF();
}

// Never returns null, unlike FindDataType, so callers can compare the result directly.
MName* ImageImport::GetDataType() {
    MName* found = FindDataType();
    return found ? found : DataTypeTIFF();
}

// Tries three sources in order: the type stored with the image, the first bytes of the content,
// then the name left in an attribute. Returns null when none gives a type.
MName* ImageImport::FindDataType() {
    if (MName* stored = GetStoredDataType())
        return stored;
    MFile* file = GetLinkedFile();
    if (GetData() || (file && file->Exists()))
        return SniffDataType();
    // Reached when there is neither embedded data nor an existing file. PurgeData wrote this
    // attribute while it refreshed the image, so the type outlives the content.
    return ObjectCast<MName>(GetAttr(Named("YeOldeDataTypeName")));
}

// BMP and unknown types share the TIFF cache, so a new type needs a case here and in MakePreview
// only if it has a cache of its own.
int32_t ImageImport::PreviewClassId() {
    MName* type = GetDataType();
    if (type == DataTypeLRG())
        return classid::kLRGCache;
    if (type == DataTypePNG())
        return classid::kPNGCache;
    return classid::kTIFFCache;
}

Cache* ImageImport::MakePreview() {
    switch (PreviewClassId()) {
    case classid::kLRGCache:
        return NewLRGCache(this);
    case classid::kPNGCache:
        return NewPNGCache(this);
    default:
        return NewTIFFCache(this);
    }
}

void ImageImport::SetTypeTextPlain(std::string_view text) {
    // Longer text is cut to leave room for the terminating zero; the text need not be terminated
    // itself.
    const size_t n = std::min(text.size(), kTypeTextSize - 1);
    std::memcpy(typeText_, text.data(), n);
    typeText_[n] = '\0';
}

// For the four built-in types the text stays empty, and GetTypeText then words them from the
// resource list. Only other types keep their name as text.
void ImageImport::SetTypeText(MName* dataType) {
    if (!dataType || dataType == DataTypeTIFF() || dataType == DataTypeLRG() || dataType == DataTypePNG() ||
        dataType == DataTypeBMP()) {
        typeText_[0] = '\0';
        return;
    }
    SetTypeTextPlain(dataType->GetText());
}

// Builds the description from two parts: words for the kind of pixels, when a preview can tell,
// then the type text or the words for the data type.
std::string ImageImport::GetTypeText() {
    std::string text;
    RasterImageInfo info{};
    Cache* preview = nullptr;
    try {
        preview = GetPreview(false);
    } catch (const ExceptionRec&) {
        // A preview that cannot be made costs only the first part of the description.
        preview = nullptr;
    }
    if (preview && preview->GetImageInfo(&info)) {
        // Stands for kinds other than 0, 1 and 2. Within kinds 0 and 1, one bit in one sample
        // selects item 45, while 8 bits in one sample select item 46.
        int32_t item = 48;
        if (info.kind == 0 || info.kind == 1)
            item = info.bits * info.samples == 1 ? 45 : 46;
        else if (info.kind == 2)
            item = 47;
        text = LoadListString(kStandardWords, item) + " ";
    }
    // Text kept by SetTypeText or copied by Reload goes before the data type's own words.
    if (typeText_[0]) {
        text += typeText_;
        return text;
    }
    MName* type = GetDataType();
    const int32_t item = type == DataTypeTIFF() ? 43
                         : type == DataTypeLRG() ? 44
                         : type == DataTypePNG() ? 70
                         : type == DataTypeBMP() ? 73
                                                 : 71;
    return text + LoadListString(kStandardWords, item);
}

// --- Content refresh

void ImageImport::NormaliseBounds() {
    // Moves the frame's origin to 0,0 and puts the offset into the matrix, so the image stays
    // where it is. Bounds of 10,20 to 110,70 become 0,0 to 100,50, and the matrix first shifts by
    // 10,20.
    const FixedRect b = GetBounds();
    if (b.x0 == 0 && b.y0 == 0)
        return;
    FixedMatrix m = kIdentityMatrix;
    GetMatrices(&m, nullptr);
    FixedMatrix shift = kIdentityMatrix;
    MtxSetTranslate(shift, b.x0, b.y0);
    MtxConcat(shift, m);  // m becomes the shift followed by the placement
    SetMatrix(m);
    SetBounds(FixedRect{0, 0, b.x1 - b.x0, b.y1 - b.y0});
}

// Brings the image in line with its content: purge, with one reload if that fails, then the type
// name, the crop and finally the bounds, which are worked out from the crop.
void ImageImport::PurgeData(bool dropPreview) {
    NormaliseBounds();
    try {
        Import::PurgeData(dropPreview);
    } catch (const ExceptionRec&) {
        ImageState& state = TheImageState();
        // Reload can lead back to a purge. A failure during a retry is passed on here, so retries
        // do not nest.
        if (state.purgeRetry)
            throw;
        state.purgeRetry = true;
        bool reloaded = false;
        try {
            reloaded = Reload(false);
            if (reloaded)
                Import::PurgeData(false);
        } catch (...) {
            // The guard is lowered on this path as well as on the normal one; left set, it would
            // deny later purges their retry.
            state.purgeRetry = false;
            Raise(14);
        }
        state.purgeRetry = false;
        // Without reloaded content there was no second purge, so the first failure is reported, as
        // error 14.
        if (!reloaded)
            Raise(14);
    }
    // Kept for FindDataType, which falls back on it when neither data nor file can be reached.
    SetAttr(Named("YeOldeDataTypeName"), SniffDataType());
    Cache* preview = GetPreview(false);
    // Without a preview the crop and bounds of the last refresh stay as they are.
    if (!preview)
        return;
    CacheImageSize size;
    RasterImageInfo info{};
    if (!preview->GetImageSize(&size) || !preview->GetImageInfo(&info))
        return;
    crop_.width = size.width;
    crop_.height = size.height;
    // Without the keep flag the crop starts again from the visible part that the preview reports,
    // and any crop set by hand is lost.
    if (!(GetImportFlags() & kImportKeepCrop)) {
        crop_.x = size.left;
        crop_.y = size.top;
        crop_.cropWidth = size.visibleWidth;
        crop_.cropHeight = size.visibleHeight;
    } else {
        // A kept crop read from a file is brought inside the image.
        crop_.x = std::min(crop_.x, crop_.width);
        crop_.y = std::min(crop_.y, crop_.height);
        // Relies on the offsets having been limited just above, so the subtraction cannot go below
        // 0. With width 100, offset 120 and crop width 50, the offset becomes 100 and the crop
        // width 0.
        crop_.cropWidth = std::min<uint16_t>(crop_.cropWidth, crop_.width - crop_.x);
        crop_.cropHeight = std::min<uint16_t>(crop_.cropHeight, crop_.height - crop_.y);
    }
    const Fixed rx = info.pixelsPerPointX;
    const Fixed ry = info.pixelsPerPointY;
    // Very large images at low resolutions saturate at the largest length.
    const int64_t width = DivideByResolution(crop_.cropWidth, rx);
    const int64_t height = DivideByResolution(crop_.cropHeight, ry);
    // The frame covers the cropped part, not the whole image, and starts at 0,0 as NormaliseBounds
    // leaves it.
    SetBounds(FixedRect{0, 0, ClampToFixed(width), ClampToFixed(height)});
    // The new frame is in points, pixels divided by resolution. Scaling by the resolution ahead of
    // the placement gives one unit per pixel again: 300 pixels at 2.0 make 150 points, scaled back
    // to 300.
    if (GetImportFlags() & kImportRescale) {
        // Cleared so that the next refresh does not scale the matrix a second time.
        SetImportFlags(GetImportFlags() & ~kImportRescale);
        FixedMatrix m = kIdentityMatrix;
        GetMatrices(&m, nullptr);
        FixedMatrix scale = kIdentityMatrix;
        MtxSetScale(scale, rx, ry);
        MtxConcat(scale, m);
        SetMatrix(m);
    }
}

bool ImageImport::ContentSizeChanged() {
    // A size of 0 means that no refresh has recorded an image yet, so there is nothing to compare
    // with.
    if (crop_.width == 0 || crop_.height == 0)
        return false;
    try {
        Cache* preview = GetPreview(false);
        CacheImageSize size;
        RasterImageInfo info{};
        if (!preview || !preview->GetImageSize(&size) || !preview->GetImageInfo(&info))
            return false;
        // Compares whole pixel sizes, which a change of crop does not alter.
        if (size.width != crop_.width || size.height != crop_.height)
            return true;
        // The same pixels at another resolution give another frame.
        const FixedRect b = GetBounds();
        // Uses the same division and clamping as PurgeData, so unchanged content gives exactly
        // equal lengths and needs no tolerance.
        return ClampToFixed(DivideByResolution(crop_.cropWidth, info.pixelsPerPointX)) != b.x1 - b.x0 ||
               ClampToFixed(DivideByResolution(crop_.cropHeight, info.pixelsPerPointY)) != b.y1 - b.y0;
    } catch (const ExceptionRec&) {
        // Content that cannot be examined counts as unchanged, so a failed preview does not set
        // off a refresh.
        return false;
    }
}

void ImageImport::RefreshPreview() {
    if (Cache* preview = PeekPreview())
        preview->Update();
}

// The data is set before the preview is updated; the other way round the preview would be updated
// from the bytes being replaced.
void ImageImport::SetDataBytes(MStream* stream) {
    OPtr<DataList> list(NewDataList(0));
    list->ReadFromStream(stream);
    SetData(list.get());
    RefreshPreview();
}

namespace {

// The last image of a read document's last layer, when that layer prints.
ImageImport* LastImageOf(Object* document) {
    auto* header = ObjectCast<IWDocHeader>(document);
    // Each step of this chain yields null when the one before it failed, so a document of another
    // shape simply has no image.
    auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
    MList* layers = block ? block->GetLayers() : nullptr;
    auto* layer = layers && layers->Count() > 0 ? ObjectCast<Layer>(layers->At(layers->Count() - 1)) : nullptr;
    if (!layer || !layer->IsForeground())
        return nullptr;
    // Goes from the last element backwards and looks only at the layer's direct elements; an image
    // inside a group is not found.
    for (int32_t i = layer->GetCount() - 1; i >= 0; --i)
        if (auto* image = ObjectCast<ImageImport>(layer->GetElem(i)))
            return image;
    return nullptr;
}

}  // namespace

// Returns false when the content cannot be read or taken over. An existing linked file is
// preferred to embedded data, and with neither no document is read.
bool ImageImport::Reload(bool keepData) {
    // The content is read afresh as placing reads it, so that the readers'
    // checks hold: the format recognised from the file's name and first
    // bytes, damaged or unusable content refused. A linked file is read by
    // the readers of the type that lets the content decide; embedded bytes
    // by the readers of their own type.
    OPtr<Object> document;
    MFile* file = GetLinkedFile();
    try {
        if (file && file->Exists()) {
            const std::string provisional = LoadListString(kDataTypeList, kProvisionalTypeItem);
            MName* type = MNameIntern(provisional.empty() ? "DataTypeProvisional" : provisional);
            document = FindReaderForFile(classid::kReader, type, file, true);
        } else if (Object* data = GetData()) {
            OPtr<MStream> stream(NewDataStream(data));
            stream->Open(0);
            document = FindReaderByType(classid::kReader, GetDataType(), stream.get());
            stream->Close();
        }
    } catch (const ExceptionRec&) {
        return false;
    }
    // The image belongs to the document just read, which is held until the method returns; found
    // must not be kept beyond that.
    ImageImport* found = LastImageOf(document.get());
    // A result without an image is a failure for an import that has a file descriptor. One without
    // a descriptor reports success and keeps what it had.
    if (!found)
        return !GetFileDesc();
    try {
        Cache* preview = found->PeekPreview();
        // The preview is tied to the image it was made for, so a clone made for this image is
        // taken and not the cache itself.
        SetPreview(preview ? preview->CloneFor(this, false) : nullptr);
        std::memcpy(typeText_, found->typeText_, sizeof typeText_);
        SetStoredDataType(found->GetStoredDataType());
        if (file) {
            std::string path;
            file->GetPath(path);
            OPtr<MString> text(NewMString(path));
            SetAttr(PropKey(Key::kEmbedOriginalFileName), text.get());
        }
        // Only on request do the data and file descriptor come over too; otherwise the import
        // keeps its own and renews just preview, type and file name.
        if (keepData) {
            SetData(found->GetData());
            FileDescriptor* descriptor = found->GetFileDesc();
            GetSetFileDesc(&descriptor, false);
        }
    } catch (const ExceptionRec&) {
        return false;
    }
    // The pending mark goes only here, after everything has been taken over, so a failed reload
    // remains pending.
    SetImportFlags(static_cast<uint16_t>((GetImportFlags() & ~kImportReloadPending) | kImportLinked));
    return true;
}

// Takes data, preview and type from another image, much as Reload does from a read document, but
// leaves file descriptor, crop and bounds alone. Null leaves the image as it is.
void ImageImport::CopyContentFrom(ImageImport* other) {
    if (!other)
        return;
    SetData(other->GetData());
    SetPreview(other->PeekPreview() ? other->PeekPreview()->CloneFor(this, false) : nullptr);
    SetImportFlags(GetImportFlags() | kImportLinked);
    SetStoredDataType(other->GetStoredDataType());
    std::memcpy(typeText_, other->typeText_, sizeof typeText_);
}

// --- Attributes and colour

void ImageImport::InitAttrs(Object* color, Object* parent, bool overprint) {
    // Sets the starting attributes: a fill in the given colour, no stroke, and a source profile
    // when colour management is on and the preference names a known one.
    Init(nullptr, parent);
    ReleaseObj(std::exchange(oldColor_, nullptr));
    OPtr<BasicFill> fill(NewBasicFill());
    fill->SetColorAndFlags(color, overprint ? 1 : 0);
    Element::SetAttr(PropKey(Key::kFill), fill.get());
    Element::SetAttr(PropKey(Key::kStroke), nullptr);
    Object* source = nullptr;
    // Declared out here because source points at this object until the attribute is set at the
    // end.
    OPtr<MString> name;
    const int mode = CmGetMode();
    if (mode == kCmProfiles || mode == kCmDisplay) {
        if (MString* pref = GetPrefValue("ImageProfile")) {
            const std::string_view text = pref->GetText();
            // Only the part after the last backslash names the profile: a text ending in
            // "\Scan.icc" gives "Scan.icc".
            const size_t slash = text.rfind('\\');
            if (slash != std::string_view::npos) {
                const std::string_view file = text.substr(slash + 1);
                // Both 0 and kNoProfileIndex count as not found, and the profile is then not used.
                if (FindNamedPathIndex(file, false) != 0 && FindNamedPathIndex(file, false) != kNoProfileIndex) {
                    name = NewMString(file);
                    source = name.get();
                }
            }
        }
    }
    // A null source is set on purpose, so no earlier profile remains.
    Element::SetAttr(PropKey(Key::kImageSources), source);
}

Object* ImageImport::GetFill() { return GetAttr(PropKey(Key::kFill)); }

// Reads or replaces the colour held by the fill. On reading, a which other than 0 gives null; on
// setting, which is not looked at.
void ImageImport::AccessColor(int16_t which, Object** color, bool get) {
    if (!color)
        return;
    // A colour image has no single colour: reading gives null and setting changes nothing.
    if (IsColorImage()) {
        if (get)
            *color = nullptr;
        return;
    }
    if (get) {
        auto* fill = ObjectCast<BasicFill>(GetFill());
        *color = which == 0 && fill ? fill->GetColor() : nullptr;
        return;
    }
    if (!*color)
        return;
    auto* colour = ObjectCast<Color6>(*color);
    Object* interned = colour ? InternColor(colour) : *color;
    auto* current = ObjectCast<BasicFill>(GetFill());
    // A clone is changed and then set, so the fill held until now stays as it was for whatever
    // else refers to it. Without a BasicFill a new one is made.
    OPtr<BasicFill> fill(current ? static_cast<BasicFill*>(current->Clone()) : NewBasicFill());
    // Changing the colour keeps the overprint setting; an image without a fill starts with it off.
    fill->SetColorAndFlags(interned, current && current->Overprints() ? 1 : 0);
    Element::SetAttr(PropKey(Key::kFill), InternIfProcedure(fill.get()));
    RefreshPreview();
}

bool ImageImport::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    auto* fill = ObjectCast<BasicFill>(GetFill());
    if (!fill || !fill->GetColor())
        return false;
    const bool uses = fill->UsesColor(color, flags, redraw, docMan);
    // Redrawing is asked for only when the colour is really used here, which spares images that a
    // colour change does not touch.
    if (uses && redraw) {
        NoteElemChanged(this);
        RefreshPreview();
    }
    return uses;
}

// Crop values are unsigned 16-bit but travel as signed: 40000 is returned as -25536, and
// SetShortProp turns it back into 40000. Unknown names give 0.
int16_t ImageImport::GetShortProp(MName* name, int32_t) {
    if (name == PropName(Prop::kTransparent))
        return (GetImportFlags() & kImportTransparent) ? 1 : 0;
    if (name == PropName(Prop::kKeepCrop))
        return (GetImportFlags() & kImportKeepCrop) ? 1 : 0;
    if (name == PropName(Prop::kCropOffsetX))
        return static_cast<int16_t>(crop_.x);
    if (name == PropName(Prop::kCropOffsetY))
        return static_cast<int16_t>(crop_.y);
    if (name == PropName(Prop::kCropWidth))
        return static_cast<int16_t>(crop_.cropWidth);
    if (name == PropName(Prop::kCropHeight))
        return static_cast<int16_t>(crop_.cropHeight);
    return 0;
}

void ImageImport::SetShortProp(MName* name, int32_t, int16_t value) {
    auto setBit = [this](uint16_t bit, bool on) {
        const uint16_t old = GetImportFlags();
        const uint16_t now = static_cast<uint16_t>(on ? old | bit : old & ~bit);
        SetImportFlags(now);
        // Tells the caller whether the flag changed, so setting the same transparency again does
        // not update the preview.
        return now != old;
    };
    if (name == PropName(Prop::kTransparent)) {
        if (setBit(kImportTransparent, value != 0))
            RefreshPreview();
    } else if (name == PropName(Prop::kKeepCrop)) {
        // Changes nothing visible yet: the flag is read at the next PurgeData, which then keeps
        // the crop.
        setBit(kImportKeepCrop, value != 0);
    } else if (name == PropName(Prop::kCropOffsetX)) {
        // The cast to unsigned undoes the signed form of GetShortProp; clamping a negative value
        // directly would give 0.
        crop_.x = ClampCrop(static_cast<uint16_t>(value));
    } else if (name == PropName(Prop::kCropOffsetY)) {
        crop_.y = ClampCrop(static_cast<uint16_t>(value));
    } else if (name == PropName(Prop::kCropWidth)) {
        crop_.cropWidth = ClampCrop(static_cast<uint16_t>(value));
    } else if (name == PropName(Prop::kCropHeight)) {
        crop_.cropHeight = ClampCrop(static_cast<uint16_t>(value));
    }
}

Object* ImageImport::GetObjectProp(MName* name, int32_t) {
    if (name != PropName(Prop::kColor))
        return nullptr;
    Object* color = nullptr;
    AccessColor(0, &color, true);
    return color;
}

void ImageImport::SetObjectProp(MName* name, int32_t, Object* value) {
    if (name == PropName(Prop::kColor))
        AccessColor(0, &value, false);
}

int16_t ImageImport::GetResolution() {
    Cache* preview = GetPreview(false);
    RasterImageInfo info{};
    if (!preview || !preview->GetImageInfo(&info))
        return 0;
    // Pixels per point times 72 points per inch gives pixels per inch. When the axes differ, the
    // larger is reported.
    const int32_t x = FixedMulShort(info.pixelsPerPointX, 72);
    const int32_t y = FixedMulShort(info.pixelsPerPointY, 72);
    return static_cast<int16_t>(std::clamp<int32_t>(std::max(x, y), -32768, 32767));
}

// The preview gets the first say. If it takes the change, the image is redrawn and the base class
// is not asked.
bool ImageImport::AttrChanged(MName* name, DocMan* docMan) {
    if (Cache* preview = PeekPreview(); preview && preview->OfferAttrChange(name)) {
        // The grey map or screen changes the image's pixels: it is drawn again.
        NoteElemChanged(this);
        if (docMan)
            docMan->ElementChanged(this, 0, true);
        return true;
    }
    // A null name announces no particular attribute: the change is noted and false is returned.
    if (name)
        return Element::AttrChanged(name, docMan);
    NoteElemChanged(this);
    return false;
}

void ImageImport::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    Element::CollectPSUsage(emitter, rect, flag);
    if (!emitter)
        return;
    if (auto* fill = ObjectCast<BasicFill>(GetFill()); fill && fill->GetColor())
        emitter->NoteColor(fill->GetColor());
    RasterImageInfo info{};
    Cache* preview = PeekPreview();
    // A colour image has no fill colour that could stand for its pixels, so one RGB colour is
    // noted in their place. Without an existing preview nothing is noted here.
    if (preview && preview->IsColour() && preview->GetImageInfo(&info) && info.kind == 2) {
        OPtr<Color6> red(NewColor6());
        red->SetRGB(65535, 0, 0);
        emitter->NoteColor(InternColor(red.get()));
    }
}

void ImageImport::PutTag(TagId id, const TagValue* value) {
    Object* object = value ? value->AsObject() : nullptr;
    // A missing value fails this test too, so an image's fill cannot be removed through a tag.
    if (id == kImageFillTag && !ObjectCast<BasicFill>(object))
        return;
    if (id == kStrokeTag && object)
        return;
    Import::PutTag(id, value);
}

// Applies the same two rules as PutTag on the command path; a change to one belongs in the other.
void ImageImport::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    Object* object = value ? value->AsObject() : nullptr;
    if (id == kImageFillTag && !ObjectCast<BasicFill>(object))
        return;
    if (id == kStrokeTag && object)
        return;
    Import::CopyPutTag(command, id, value);
}

// A new halftone can change the pixels in the preview, so it is announced at once. Calls made
// straight to Element::SetAttr, as elsewhere in this class, skip this step.
void ImageImport::SetAttr(MName* name, Object* value) {
    Element::SetAttr(name, value);
    if (name == PropKey(Key::kHalftone))
        AttrChanged(name, nullptr);
}

int16_t ImageImport::GetDepth() {
    RasterImageInfo info{};
    Cache* preview = GetPreview(false);
    // Bits of all samples together: three samples of 8 bits give 24. Without a preview the result
    // is 0.
    return preview && preview->GetImageInfo(&info) ? static_cast<int16_t>(info.bits * info.samples) : 0;
}

bool ImageImport::IsColorImage() {
    Cache* preview = nullptr;
    try {
        preview = GetPreview(false);
    } catch (const ExceptionRec&) {
        // An image whose preview fails counts as not coloured, so AccessColor still gives access
        // to its fill.
        return false;
    }
    return preview && preview->IsColour();
}

void ImageImport::ReadEmbeddedProfile() {
    const int mode = CmGetMode();
    if (mode != kCmProfiles && mode != kCmDisplay)
        return;
    RasterImageInfo info{};
    Cache* preview = GetPreview(false);
    // Only images of kind 2 are searched for a profile of their own.
    if (!preview || !preview->GetImageInfo(&info) || info.kind != 2)
        return;
    OPtr<MStream> stream = OpenContentStream();
    if (!stream)
        return;
    RasterFileContext context;
    RasterFileContextInit(&context);
    uint32_t type = kFileTypeTIF;
    const uint16_t status = RasterFileOpen(StreamIO(stream.get()), &type, &context);
    std::string description;
    bool found = false;
    if (status == 0) {
        // The entry's count is used as the byte length of the profile.
        const TagEntry& entry = context.entries[slot::kIccProfile];
        if (entry.present && entry.count > 0) {
            if (CmProfile profile = CmOpenProfile(TiffEntryValues(entry), entry.count)) {
                description = plat::icc::description(profile);
                CmCloseProfile(profile);
                // Kept apart from the text, since a profile that opens may still have an empty
                // description.
                found = true;
            }
        }
    }
    // Context and stream are closed whatever the status was; the error is raised only afterwards.
    RasterFileClose(&context);
    stream->Close();
    if (status != 0)
        Raise(status);
    if (found) {
        // Replaces the file name InitAttrs may have put in this attribute with a dash and the
        // profile's description.
        OPtr<MString> text(NewMString("- " + description));
        Element::SetAttr(PropKey(Key::kImageSources), text.get());
    }
}

// --- Pixel-snapped resizing

FixedMatrix ImageImport::SnappedCornerMatrix(int32_t part, int32_t flags, const FixedMatrix& drag) {
    // Works in the frame's own space: turns the drag into a change of size, snaps both lengths to
    // the pixel grid, and scales about the corner opposite the dragged one. The result is the
    // complete new placement, not a change to it.
    FixedMatrix placement = kIdentityMatrix, inverse = kIdentityMatrix;
    GetMatrices(&placement, &inverse);
    const FixedRect b = GetBounds();
    FixedPoint anchor{}, moving{};
    // Both numberings of the corners end up as 1 to 4: kPartHandleBase + 2 becomes 3.
    int32_t corner = part >= kPartHandleBase ? part - kPartHandleBase + 1 : part;
    RectCornerPair(b, corner, &anchor, &moving);
    // Only the translation of the drag is used. It is converted as a distance, so the placement's
    // own offset does not enter into it.
    const FixedPoint d = MtxTransformDelta(inverse, drag.tx, drag.ty);
    const Fixed oldW = moving.x - anchor.x, oldH = moving.y - anchor.y;
    const Fixed newW = oldW + d.x, newH = oldH + d.y;
    // Lengths along the old frame's direction: a flipped frame is negative.
    const Fixed lenW = oldW < 0 ? -newW : newW;
    // With oldH at -100, a move of -20 gives newH -120 and a length of 120. A move of 130 passes
    // the anchor and gives -30, so the sign shows a flip.
    const Fixed lenH = oldH < 0 ? -newH : newH;
    const int32_t resolution = GetImageSnapResolution();
    int32_t fx = PixelSnapFactor(lenW, resolution, crop_.cropWidth);
    int32_t fy = PixelSnapFactor(lenH, resolution, crop_.cropHeight);
    // The factors are brought together before lengths are made from them, so both snapped lengths
    // follow the constrained pair.
    if (flags & 0x08)
        ConstrainPixelFactors(&fx, &fy);
    const Fixed snappedW = PixelSnapLength(crop_.cropWidth, fx, resolution);
    const Fixed snappedH = PixelSnapLength(crop_.cropHeight, fy, resolution);
    FixedMatrix scale = kIdentityMatrix;
    // A frame without width cannot be scaled to a length, so it keeps factor 1 and no division by
    // zero occurs.
    const Fixed sx = b.x1 == b.x0 ? kFixedOne : FixedDiv(snappedW, b.x1 - b.x0);
    const Fixed sy = b.y1 == b.y0 ? kFixedOne : FixedDiv(snappedH, b.y1 - b.y0);
    // Scale about the anchor: translate it to the origin, scale, and back.
    FixedMatrix m = kIdentityMatrix;
    MtxSetTranslate(m, -anchor.x, -anchor.y);
    MtxSetScale(scale, sx, sy);
    MtxConcat(m, scale);  // scale becomes the shift followed by the scaling
    FixedMatrix back = kIdentityMatrix;
    MtxSetTranslate(back, anchor.x, anchor.y);
    MtxConcat(scale, back);  // back becomes shift, scaling, shift back
    // MtxConcat leaves its result in the second argument, so placement now means the scaling first
    // and the old placement after it.
    MtxConcat(back, placement);
    return placement;
}

void ImageImport::GetDragMatrix(int32_t part, int32_t flags, FixedMatrix* matrix, FixedRect* rect) {
    const bool corner = (part >= 1 && part <= 4) || (part >= kPartHandleBase && part < kPartHandleBase + 4);
    // On entry the matrix holds the drag, on return the whole new placement. Transform uses the
    // same calculation, so the finished image matches what was shown during the drag.
    if (corner && (static_cast<uint32_t>(flags) & kPixelSnapFlag) && matrix) {
        *matrix = SnappedCornerMatrix(part, flags, *matrix);
        if (rect)
            *rect = GetBounds();
        return;
    }
    Import::GetDragMatrix(part, flags, matrix, rect);
}

void ImageImport::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    const bool corner = (part >= 1 && part <= 4) || (part >= kPartHandleBase && part < kPartHandleBase + 4);
    if (corner && (static_cast<uint32_t>(flags) & kPixelSnapFlag)) {
        SetMatrix(SnappedCornerMatrix(part, flags, transform.matrix));
        // The placement was set without going through the base class's Transform, so the bounding
        // box is invalidated here.
        InvalidateBBox();
        return;
    }
    Import::Transform(transform, part, flags);
}

// --- Drawing

void ImageImport::Draw(DrawInfo& context) {
    if (!DrawImages())
        return;
    // In the anti-aliased mode the walker composes the image as an image
    // paint with smooth edges; what it leaves is drawn here as before.
    if (context.drawMode == kDrawFast && context.fastVisitor && context.fastVisitor(context, this))
        return;
    PortSaver saver;
    DrawInfo keyline;
    // keyline is declared beforehand because use may refer to it for the rest of the method.
    DrawInfo& use = KeylineContext(this, context, &keyline) ? keyline : context;
    // Done before the preview draws, so that drawing starts from a frame at 0,0.
    NormaliseBounds();
    Cache* preview = nullptr;
    try {
        preview = GetPreview(false);
    } catch (const ExceptionRec&) {
        preview = nullptr;
    }
    // Modes above 1 show the image itself. In lower modes it is shown only on a layer that is not
    // foreground; the nearest layer above decides, and an image outside any layer gets the
    // placeholder.
    bool attempt = use.drawMode > 1;
    if (!attempt) {
        for (Element* up = GetParentElement(); up; up = up->GetParentElement()) {
            if (auto* layer = ObjectCast<Layer>(up)) {
                attempt = !layer->IsForeground();
                break;
            }
        }
    }
    if (attempt && preview) {
        // Mode 4 shows a placeholder even though a preview exists, and passes true to tell this
        // case from a missing image.
        if (use.drawMode == 4) {
            DrawPlaceholder(true);
            return;
        }
        bool drawn = false;
        try {
            drawn = preview->Draw(use);
        } catch (const ExceptionRec&) {
            // A failure while drawing ends in the plain placeholder below and does not stop the
            // rest of the page.
            drawn = false;
        }
        if (drawn)
            return;
    }
    DrawPlaceholder(false);
}

// --- PostScript

void ImageImport::WritePS(PSEmitter* emitter) {
    if (!emitter)
        return;
    // Errors are not caught here as they are in Draw, so a preview that fails stops the job with
    // an error and the image is not left out unnoticed.
    Cache* preview = GetPreview(false);
    if (!preview || !preview->CanWritePS())
        return;
    const int32_t options = emitter->GetFlags();
    if (options & kPSNoteComments)
        WriteNoteComment(emitter, GetAttr(PropKey(Key::kNote)));
    Object* color = nullptr;
    AccessColor(0, &color, true);
    auto* fill = ObjectCast<BasicFill>(GetFill());
    auto* colour = ObjectCast<Color6>(color);
    // The fill's overprint setting counts only with a Color6 that can overprint. For a colour
    // image AccessColor gives null, so this is false.
    const bool overprint = fill && fill->Overprints() && colour && colour->CanOverprint();

    ImagePlateDecision decision;
    decision.overprint = overprint;
    // This bit means separated output, as request.separated below shows. Without it the default
    // decision stands, apart from the overprint value.
    if (options & 0x10) {
        RasterImageInfo info{};
        preview->GetImageInfo(&info);
        ImagePlateQuery query;
        query.transparent = (GetImportFlags() & kImportTransparent) != 0;
        query.overprint = overprint;
        query.colorImage = preview->IsColour();
        query.imageKind = info.kind;
        query.depth = static_cast<int16_t>(info.bits * info.samples);
        if (std::string space; colour && colour->IsSpot(nullptr) && SpotInkColorSpace(colour, &space)) {
            // A spot ink's image is written on every plate in the ink's own
            // colorant: the plate pages keep it on its plate only, as they
            // do for the ink's fills.
            query.colorKind = ImageColorKind::kSpot;
            // The same kind that is given below to a page that is not one of the six, which is how
            // the ink's image and its plate find each other.
            query.spotPlateKind = 5;
        } else if (colour) {
            query.colorKind = ImageColorKind::kProcess;
            colour->GetCMYK(query.cmyk);
        }
        ImagePlate plate = GetCurrentPlate();
        if (plate.kind == 0) {
            // The print job names its plate through the emitter: 0..5 the
            // process and six-ink plates, -1 a spot plate.
            static constexpr int16_t kKinds[6] = {2, 3, 4, 1, 6, 7};
            int16_t six = -1;
            emitter->GetPageDims(&six);
            // Page index 0 becomes kind 2 and index 3 becomes kind 1; -1 or another index outside
            // the table becomes 5, the spot plate.
            plate.kind = six >= 0 && six < 6 ? kKinds[six] : int16_t{5};
        }
        query.plateKind = plate.kind;
        query.plateInk = plate.ink;
        decision = DecideImagePlate(query);
    }
    FixedMatrix placement = kIdentityMatrix;
    GetMatrices(&placement, nullptr);
    // An image left off this plate writes no marks; only the note comment above may already be
    // out.
    if (decision.action == ImagePlateAction::kOmit)
        return;
    if (decision.action == ImagePlateAction::kKnockOut) {
        const FixedRect b = GetBounds();
        const int16_t unit = GetCurrentUnitCode();
        emitter->SetState(kPSGsave);
        // The rectangle below is in the frame's own coordinates, so the placement is applied
        // first, inside a saved state that is restored afterwards.
        emitter->SetState(kPSConcat, &placement);
        // "Level 1 output" or a level-1 printer: no rectfill.
        const bool levelOne = !(options & kPSLevel2Output) || emitter->GetLanguageLevel() == 1;
        // The template's places 0 to 3 receive left, top, width and height in the current unit.
        emitter->WriteTemplate(levelOne ? 268 : 214, [&](char which) -> std::string {
            switch (which) {
            case '0': return FormatInUnits(b.x0, unit);
            case '1': return FormatInUnits(b.y0, unit);
            case '2': return FormatInUnits(b.x1 - b.x0, unit);
            case '3': return FormatInUnits(b.y1 - b.y0, unit);
            default: return {};
            }
        });
        emitter->SetState(kPSGrestore);
        return;
    }
    FixedRect visible = RectTransform(placement, GetBounds());
    // The frame is taken to page space first, and an image wholly outside the clip is left out of
    // the output.
    if (!emitter->ClipIntersects(&visible))
        return;
    PlacedRasterPSRequest request;
    request.cache = preview;
    request.dataType = GetDataType();
    request.emitter = emitter;
    request.colour = colour;
    if ((GetImportFlags() & kImportLinked) != 0) {
        if (MFile* file = GetLinkedFile()) {
            try {
                file->GetPath(request.fileName);
            } catch (const ExceptionRec&) {
                // A path that cannot be found leaves the name empty, which also turns off the OPI
                // comments below.
                request.fileName.clear();
            }
        }
    }
    // Linked images carry the OPI comments, so that an OPI server can put
    // the full image in.
    request.opiComments = !request.fileName.empty();
    // Binary image data with the job's binary setting, else hexadecimal.
    request.rawData = (options & kPSBinaryImageData) != 0;
    request.rect = GetBounds();
    request.matrix = placement;
    request.separated = (options & 0x10) != 0;
    if (request.separated) {
        // The plate: the image layer's plate kind when one is set (1 black,
        // 2 cyan, 3 magenta, 4 yellow, 6 orange, 7 green), else the print
        // job's six-ink plate.
        int16_t plate = -1;
        emitter->GetPageDims(&plate);
        static constexpr int16_t kIndexOfKind[8] = {-1, 3, 0, 1, 2, -1, 4, 5};
        // Kinds 0 and 5 have no index in the table, so the emitter's plate stays. Kind 1 gives
        // index 3, the reverse of the kKinds table above.
        if (const int16_t kind = GetCurrentPlate().kind; kind > 0 && kind < 8 && kIndexOfKind[kind] >= 0)
            plate = kIndexOfKind[kind];
        request.plate = plate;
        request.hexachrome = (options & kPSSixInks) != 0;
    }
    // A composite job for a printer that prints no colour sends its images
    // in grey: the printer would otherwise convert them on its own terms.
    request.printGrey = !request.separated && (options & kPSColorDevice) == 0;
    request.transparent = (GetImportFlags() & kImportTransparent) != 0;
    // On separated output the plate decision may have changed this; otherwise it is the image's
    // own setting.
    request.overprint = decision.overprint;
    request.rgbToCmyk = (options & kPSOutputCmyk) != 0;
    request.disableGreyMap = GetPrefBool("DisableOPIGrayMap");
    request.quoting = (options & kPSQuoteImageData) != 0;
    // Either the file name from InitAttrs or the description set by ReadEmbeddedProfile.
    request.profileRef = GetAttr(PropKey(Key::kImageSources));
    // Level 2 forms where the output mode asks for level 2 or 3 and the
    // printer's description does not say level 1; compressed rows with the
    // mode "Level 2 with compression".
    const int16_t deviceLevel = emitter->GetLanguageLevel();
    request.languageLevel = (options & kPSLevel2Output) && deviceLevel != 1 ? 2 : 1;
    request.compress = request.languageLevel >= 2 && (options & kPSCompressedOutput) != 0;
    Object* halftone = GetAttr(PropKey(Key::kHalftone));
    // No reclaim before the image: in an EPS the page's translation stands
    // inside the save level a reclaim restores, and the image would lose it.
    emitter->SetState(kPSHalftone, &halftone);
    // Samples the placed-raster modes cannot take print as the drawing
    // engine prints them to PostScript, which writes what it can of them
    // (in grey); what it cannot write either is the modes' error, -1.
    RasterImageInfo info{};
    // When the preview gives no image information, the image goes to the normal writer below and
    // not to the engine.
    if (preview->GetImageInfo(&info) && !PlacedRasterPSWrites(info)) {
        if (!WritePlacedRasterThroughEngine(request)) {
            // The halftone opened above is ended before the error is raised, so the output is not
            // left inside it.
            emitter->SetState(kPSEndHalftone, &halftone);
            Raise(err::kAssertion);
        }
    } else {
        WritePlacedRasterPS(request);
    }
    emitter->SetState(kPSEndHalftone, &halftone);
}

// --- Older generations

Object* ImageImport::ConvertForOldGenerations(int32_t generation) {
    // Stands in for an image that an older generation cannot take: a rectangle without a fill,
    // with a black line, covering the image's transformed bounding box.
    auto replacement = [this]() -> Object* {
        FixedRect box{};
        GetBBoxXformed(false, nullptr, &box);
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        Object* stroke = MakeBasicLine(InternColor(black.get()), kFixedOne);
        return NewRectFigure(nullptr, stroke, 0, 0, box, GetParent());
    };
    const uint16_t flags = GetImportFlags();
    MName* type = GetDataType();
    // From generation 4 on the image is filed as it is. Below that the result is the image, a
    // rectangle or a changed copy, so callers must use the returned object.
    if (generation >= 4)
        return this;
    if (generation == 3) {
        // Only linked images and embedded BMP data have to meet the conditions that follow; other
        // images pass unchanged.
        const bool linkedOrBmp = (flags & kImportLinked) || (type == DataTypeBMP() && GetData());
        if (!linkedOrBmp)
            return this;
        // The older reader needs the bytes behind a TIFF preview, below 64 MB.
        if (!GetData() || !ObjectCast<TIFFCache>(PeekPreview()) || BlobByteCount(GetData()) >= 67108864)
            return replacement();
        return this;
    }
    // Only generations below 3 get here. PNG and content that is not stored are replaced for them
    // all, LRG only for generation 1.
    if (type == DataTypePNG() || (flags & kImportNotStored) || (generation == 1 && type == DataTypeLRG()))
        return replacement();
    if (generation != 1)
        return this;
    // Generation 1 gets a changed copy, so the document's own image stays as it is. The guard owns
    // the copy until Hand passes it to the caller.
    NewGuard<ImageImport> copy(static_cast<ImageImport*>(Clone()));
    // Generation 1 expects the colour in its old field. It is retained because the copy releases
    // it, either after FileFields has written it or in its destructor.
    if (auto* fill = ObjectCast<BasicFill>(GetFill()))
        copy->oldColor_ = RetainObj(fill->GetColor());
    if (Object* light = GetAttr(PropKey(Key::kLightControl)); light && BlobByteCount(light) > 0) {
        const int32_t n = BlobByteCount(light);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        BlobReadBytes(light, 0, n, bytes.data());
        // Swaps the two bytes of each 16-bit value: 01 02 03 04 becomes 02 01 04 03. The bound
        // leaves a single last byte in place and is also right for one byte.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
        // One data object holds up to kMaxDataBytes; anything longer needs a list.
        OPtr<Object> swapped = n <= kMaxDataBytes ? static_cast<Object*>(NewData(n)) : NewDataList(n);
        BlobWriteBytes(swapped.get(), 0, n, bytes.data());
        copy->Element::SetAttr(PropKey(Key::kLightControl), swapped.get());
    }
    return copy.Hand();
}

}  // namespace iw
