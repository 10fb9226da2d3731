/*
 * Renders a document's artwork into the bytes of an enhanced metafile and writes them to a stream.
 * The drawing itself is done by a renderer function kept in one record shared by the whole
 * process, so SetEnhancedMetafileRenderer must run before the first Write. Write works out the
 * export area, converts the description to UTF-16, calls the renderer and passes on its result.
 */
#include "print/MetafileWriter.h"

#include "Core/Db/Block.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"

namespace iw {

namespace metafilewriter_detail {

struct Hooks {
    EnhancedMetafileRenderer renderer = nullptr;
    MetafileOptionsDialog dialog = nullptr;
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

std::u16string ToUtf16(std::string_view bytes) {
    // The description is kept as the dialog's UTF-8 text.
    std::u16string out;
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        uint32_t c = b;
        size_t n = 1;
        if (b >= 0xF0 && i + 3 < bytes.size())
            c = (b & 7u) << 18 | (bytes[i + 1] & 0x3Fu) << 12 | (bytes[i + 2] & 0x3Fu) << 6 | (bytes[i + 3] & 0x3Fu), n = 4;
        else if (b >= 0xE0 && i + 2 < bytes.size())
            c = (b & 15u) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu), n = 3;
        else if (b >= 0xC0 && i + 1 < bytes.size())
            c = (b & 31u) << 6 | (bytes[i + 1] & 0x3Fu), n = 2;
        i += n;
        // Code points from 0x10000 up take two units: F0 9F 98 80 decodes to 0x1F600, less 0x10000
        // that is 0xF600, which gives D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

}  // namespace metafilewriter_detail

EdgeWrt::~EdgeWrt() {
    if (description_)
        description_->Release();
}

void EdgeWrt::SetDescription(MString* description) {
    // Retaining first keeps the object alive when the description already held is set again.
    if (description)
        description->Retain();
    if (description_)
        description_->Release();
    description_ = description;
}

Object* EMFWrt::Init(int32_t classId) {
    Object* self = EdgeWrt::Init(classId);
    // A writer that is initialised again drops the description it held.
    SetDescription(nullptr);
    return self;
}

void EMFWrt::ShowOptions(Object*) {
    if (auto dialog = metafilewriter_detail::TheHooks().dialog)
        dialog(this);
}

FixedRect MetafileExportArea(Object* document) {
    IWDocHeader* header = ObjectCast<IWDocHeader>(document);
    if (!header)
        if (auto* doc = ObjectCast<DocMan>(document))
            header = doc->GetHeader();
    FixedRect area = kEmptyFixedRect;
    if (auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr)
        block->GetElementBounds(true, true, true, &area, nullptr);
    // Bounds without width or height count as no artwork, and so does a document from which no
    // block was found.
    if (area.x1 <= area.x0 || area.y1 <= area.y0)
        area = FixedRect{0, 0, 640 * kFixedOne, 480 * kFixedOne};
    return area;
}

void EMFWrt::Write(MName*, MStream* stream, Object* document, Object*, MFile*) {
    using namespace metafilewriter_detail;
    if (!stream)
        Raise(err::kBadData);
    EnhancedMetafileRenderer render = TheHooks().renderer;
    if (!render)
        Raise(kErrCannotWriteFile);
    const FixedRect area = MetafileExportArea(document);
    std::u16string description;
    if (MString* d = GetDescription())
        description = ToUtf16(d->GetText());
    // Rendering comes before the first access to the stream, so a renderer that raises or returns
    // nothing leaves no bytes written here.
    std::vector<uint8_t> bytes = render(document, area, description);
    if (bytes.empty())
        Raise(err::kMemory);
    // The stream takes the count through a pointer, hence the local variable.
    auto count = static_cast<int32_t>(bytes.size());
    stream->Write(&count, bytes.data());
}

EMFWrt* NewEMFWrt() {
    return NewObject<EMFWrt>();
}

void SetEnhancedMetafileRenderer(EnhancedMetafileRenderer renderer) {
    metafilewriter_detail::TheHooks().renderer = renderer;
}

void SetMetafileOptionsDialog(MetafileOptionsDialog dialog) {
    metafilewriter_detail::TheHooks().dialog = dialog;
}

}  // namespace iw
