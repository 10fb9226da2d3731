#include "import/ImageRdr.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/UString.h"
#include "Core/Db/Cache.h"
#include "Core/Paint/Color6.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Object/FileSystem.h"
#include "Core/Db/Pages.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"

namespace iw {

IW_REGISTER_CLASS(TIFFRdr);
IW_REGISTER_CLASS(PNGRdr);
IW_REGISTER_CLASS(LRGRdr);
IW_REGISTER_CLASS(BMPRdr);
IW_REGISTER_CLASS(FontRdr);

namespace image_rdr_detail {

// The error of an image whose content cannot be used.
constexpr int32_t kUnusableImage = 14;

// A new document of the standard layers whose default layer holds one new
// image coloured with the block's black.
struct ImageDocument {
    OPtr<IWDocHeader> header;
    ImageImport* image = nullptr;  // held by the layer
};

ImageDocument NewImageDocument() {
    ReaderDocument document = NewReaderDocument();
    OPtr<ImageImport> image(NewImageImport());
    image->InitAttrs(document.block->GetBlack(), nullptr, false);
    document.layer->InsertElem(image.get(), kAppendIndex);
    return ImageDocument{document.header, image.get()};
}

// Sizes the image from its content (Import::PurgeData) and refuses content
// that its preview cannot read, rather than placing an empty frame.
void SizeFromContent(ImageImport* image) {
    image->PurgeData(true);
    Cache* preview = image->GetPreview(false);
    CacheImageSize size;
    if (!preview || !preview->GetImageSize(&size))
        Raise(kUnusableImage);
}

// The image's centre is put on the centre of the document's first page, so
// that the page, moved to where a new document's page lies after reading,
// carries the image with it and shows it in the middle. Both centres halve
// each coordinate before adding, so that the sums cannot overflow.
void CentreOnFirstPage(IWDocHeader* header, ImageImport* image) {
    MList* pages = header ? header->GetPageList() : nullptr;
    Object* page = pages && pages->Count() > 0 ? pages->At(0) : nullptr;
    if (!page)
        return;
    const FixedRect area = PageGetRect(page);
    const FixedRect& content = image->GetBounds();
    auto centre = [](Fixed a, Fixed b) { return static_cast<int64_t>(a >> 1) + (b >> 1); };
    const int64_t dx = centre(area.x0, area.x1) - centre(content.x0, content.x1);
    const int64_t dy = centre(area.y0, area.y1) - centre(content.y0, content.y1);
    FixedMatrix placement = kIdentityMatrix;
    MtxSetTranslate(placement, static_cast<Fixed>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
                    static_cast<Fixed>(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX)));
    image->SetMatrix(placement);
    image->InvalidateBBox();
}

// The first element of the document's default layer; -108 when the block,
// the layer or the element is missing.
Element* FirstElement(Object* document) {
    auto* header = ObjectCast<IWDocHeader>(document);
    auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
    Layer* layer = block ? block->GetDefaultLayer() : nullptr;
    if (!layer || layer->GetCount() == 0 || !layer->GetElem(0))
        Raise(err::kMemory);
    return layer->GetElem(0);
}

std::string PathOf(MFile* file) {
    std::string path;
    file->GetPath(path);
    return path;
}

// The image linked to the file through a new descriptor (the file, its path
// and its type code), its bounds read from the file.
OPtr<Object> LinkedImageDocument(MName* dataType, MFile* file, bool adoptProfile, bool recordType) {
    ImageDocument made = NewImageDocument();
    OPtr<FileDescriptor> descriptor(NewFileDescriptor());
    descriptor->SetFile(file);
    OPtr<UString> path(NewUString(PathOf(file).c_str()));
    descriptor->SetPath(path.get());
    descriptor->SetFileType(file->GetFileType());
    FileDescriptor* slot = descriptor.get();
    made.image->GetSetFileDesc(&slot, false);
    if (recordType)
        made.image->SetTypeText(dataType);
    SizeFromContent(made.image);
    CentreOnFirstPage(made.header.get(), made.image);
    if (adoptProfile)
        made.image->ReadEmbeddedProfile();
    return OPtr<Object>(made.header.get());
}

// The image embedding the bytes.
OPtr<Object> EmbeddedImageDocument(Object* data, bool adoptProfile) {
    ImageDocument made = NewImageDocument();
    made.image->SetData(data);
    SizeFromContent(made.image);
    CentreOnFirstPage(made.header.get(), made.image);
    if (adoptProfile)
        made.image->ReadEmbeddedProfile();
    return OPtr<Object>(made.header.get());
}

OPtr<DataList> BytesOf(MStream* stream) {
    OPtr<DataList> data(NewDataList(0));
    data->ReadFromStream(stream);
    return data;
}

// The embedded image read through the reader's stream read, marked with the
// file's path (and the data type, when recordType is set).
OPtr<Object> EmbedFile(Reader* reader, MName* dataType, MFile* file, bool recordType) {
    OPtr<Object> document = reader->Reader::Read(dataType, file, false);
    if (!document)
        Raise(kUnusableImage);
    Element* first = FirstElement(document.get());
    if (auto* image = ObjectCast<ImageImport>(first)) {
        OPtr<MString> name(NewMString(PathOf(file)));
        image->SetAttr(PropKey(Key::kEmbedOriginalFileName), name.get());
        if (recordType)
            image->SetTypeText(dataType);
    }
    return document;
}

// The TIFF and PNG reads: an unusable image gives no document, any other
// error passes on.
template <class Read>
OPtr<Object> UnlessUnusable(Read read) {
    try {
        return read();
    } catch (const ExceptionRec& error) {
        if (error.code() == kUnusableImage)
            return nullptr;
        throw;
    }
}

// A MacPaint file, which has no magic: known by its layout (the whole
// file, below 64 KB, read).
bool IsMacPaintFile(MFile* file) {
    std::string path;
    try {
        file->GetPath(path);
    } catch (const std::exception&) {
        return false;
    }
    const filesys::FileHandle handle = filesys::OpenFile(path, 0);
    if (handle == filesys::kNoFile)
        return false;
    std::vector<uint8_t> bytes(65536);
    size_t got = 0;
    const bool read = filesys::ReadFile(handle, bytes.data(), bytes.size(), &got);
    filesys::CloseFile(handle);
    return read && IsMacPaintData(bytes.data(), got);
}

}  // namespace image_rdr_detail

// --- TIFF and LRG

bool TIFFRdr::CanRead(MFile* file) {
    return ReadFileStart(file, "MM\0*", 4, 0) || ReadFileStart(file, "II*\0", 4, 0) ||
           ReadFileStart(file, "ZORV", 4, 0) || image_rdr_detail::IsMacPaintFile(file);
}

OPtr<Object> TIFFRdr::Read(MName* dataType, MFile* file, bool link) {
    using namespace image_rdr_detail;
    if (!file)
        return nullptr;
    return UnlessUnusable([&] {
        return link ? LinkedImageDocument(dataType, file, true, true) : EmbedFile(this, dataType, file, true);
    });
}

OPtr<Object> TIFFRdr::ReadStream(MName*, MStream* stream) {
    using namespace image_rdr_detail;
    if (!stream)
        return nullptr;
    return UnlessUnusable([&] { return EmbeddedImageDocument(BytesOf(stream).get(), true); });
}

// --- LRG

bool LRGRdr::CanRead(MFile* file) {
    return ReadFileStart(file, kLrgMagic, static_cast<int32_t>(kLrgMagicSize), 0);
}

OPtr<Object> LRGRdr::Read(MName* dataType, MFile* file, bool link) {
    using namespace image_rdr_detail;
    if (!file)
        return nullptr;
    return UnlessUnusable([&] {
        return link ? LinkedImageDocument(dataType, file, true, true) : EmbedFile(this, dataType, file, true);
    });
}

OPtr<Object> LRGRdr::ReadStream(MName*, MStream* stream) {
    using namespace image_rdr_detail;
    if (!stream)
        return nullptr;
    return UnlessUnusable([&] { return EmbeddedImageDocument(BytesOf(stream).get(), true); });
}

// --- PNG

bool PNGRdr::CanRead(MFile* file) {
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    return ReadFileStart(file, kSignature, 8, 0);
}

OPtr<Object> PNGRdr::Read(MName* dataType, MFile* file, bool link) {
    using namespace image_rdr_detail;
    if (!file)
        return nullptr;
    return UnlessUnusable([&] {
        return link ? LinkedImageDocument(dataType, file, false, true) : EmbedFile(this, dataType, file, true);
    });
}

OPtr<Object> PNGRdr::ReadStream(MName*, MStream* stream) {
    using namespace image_rdr_detail;
    if (!stream)
        return nullptr;
    return UnlessUnusable([&] { return EmbeddedImageDocument(BytesOf(stream).get(), false); });
}

// --- BMP

bool BMPRdr::CanRead(MFile* file) {
    return ReadFileStart(file, "BM", 2, 0);
}

OPtr<Object> BMPRdr::Read(MName* dataType, MFile* file, bool link) {
    using namespace image_rdr_detail;
    if (!file)
        return nullptr;
    try {
        return link ? LinkedImageDocument(dataType, file, false, false) : EmbedFile(this, dataType, file, false);
    } catch (const ExceptionRec&) {
        // The registry moves on to the next reader.
        return nullptr;
    }
}

OPtr<Object> BMPRdr::ReadStream(MName*, MStream* stream) {
    using namespace image_rdr_detail;
    if (!stream)
        return nullptr;
    OPtr<DataList> data = BytesOf(stream);
    // A resolution of 0 in the information header becomes the default one.
    // Only a header of 40 bytes or more has the fields; after a 12-byte core
    // header those bytes are palette or pixels and stay as they are.
    constexpr int32_t kInfoHeaderAt = 14, kResolutionAt = kInfoHeaderAt + 24;
    if (data->GetByteCount() >= kInfoHeaderAt + 40) {
        uint8_t header[40] = {};
        data->ReadBytes(kInfoHeaderAt, sizeof header, header);
        if (LoadLE32(header) >= 40) {
            for (int32_t at : {0, 4})
                if (LoadLE32(header + 24 + at) == 0)
                    StoreLE32(header + 24 + at, kBmpDefaultPixelsPerMetre);
            data->WriteBytes(kResolutionAt, 8, header + 24);
        }
    }
    return EmbeddedImageDocument(data.get(), false);
}

}  // namespace iw
