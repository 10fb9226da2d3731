/*
 * Turns an EPS file or stream into a new document holding one placed graphic. Linked reading loads
 * the bytes only to find the box and gives the element a file descriptor; the stream route keeps
 * them as the element's data. Both meet in one builder, which finds the bounding box before it
 * creates anything. The builder imports colours last, because that step reads through the element
 * and needs its data or descriptor in place. Missing fonts are reported only when a file is read,
 * after the document is made.
 */
#include "import/EPSRdr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "import/EPSComments.h"
#include "import/EPSImport.h"

namespace iw {

IW_REGISTER_CLASS(EPSRdr);

namespace eps_rdr_detail {

constexpr unsigned char kDosEpsMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr char kBoundingBox[] = "%%BoundingBox:";
// Coordinates beyond this many points cannot be 16.16 values.
constexpr double kLargestCoordinate = 32000.0;

// Needs four bytes from the given position on. The unsigned char cast keeps high bytes from being
// sign-extended: 1E 01 00 00 gives 0x1E + 0x100 = 286, and a byte D0 adds 0xD0, not 0xFFFFFFD0.
uint32_t LittleEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// The PostScript section: the whole of a plain EPS file, the section the
// header of a DOS EPS file names (empty when it lies outside the file).
std::string PostScriptOf(const std::string& bytes) {
    // Twelve bytes cover the magic and the two fields read below, at offsets 4 and 8; a shorter
    // file is taken as plain PostScript.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), kDosEpsMagic, 4) == 0) {
        const uint64_t start = LittleEndian32(bytes, 4);
        const uint64_t length = LittleEndian32(bytes, 8);
        // The sum is made in 64 bits so that it cannot wrap: start 0xFFFFFFF0 plus length 0x20 is
        // 0x100000010 and is refused, where 32 bits would give 0x10.
        if (start + length > bytes.size())
            return {};
        return bytes.substr(static_cast<size_t>(start), static_cast<size_t>(length));
    }
    return bytes;
}

// Four numbers after the keyword on one line.
bool ParseBox(const char* text, const char* end, double values[4]) {
    // strtod skips line breaks as white space, so the line is copied out on its own; otherwise a
    // short line could borrow numbers from the next.
    std::string line(text, end);
    const char* p = line.c_str();
    for (int i = 0; i < 4; ++i) {
        char* after = nullptr;
        values[i] = std::strtod(p, &after);
        // No progress means no number, as with "(atend)"; the finite test is needed because strtod
        // also accepts "inf" and "nan".
        if (after == p || !std::isfinite(values[i]))
            return false;
        p = after;
    }
    return true;
}

// The whole of a stream as bytes.
std::string BytesOf(MStream* stream) {
    OPtr<DataList> data(NewDataList(0));
    data->ReadFromStream(stream);
    std::string bytes(static_cast<size_t>(data->GetByteCount()), '\0');
    if (!bytes.empty())
        data->ReadBytes(0, data->GetByteCount(), bytes.data());
    return bytes;
}

// The document of one placed EPS at the end of the default layer, its box
// the bounding box moved to the origin.
OPtr<Object> PlacedEpsDocument(const std::string& bytes, Object* data, FileDescriptor* descriptor) {
    FixedRect box;
    if (!ScanEpsBoundingBox(bytes, &box))
        Raise(kErrNotEps);
    ReaderDocument made = NewReaderDocument();
    Block* block = made.block;
    Layer* layer = made.layer;
    OPtr<EPSImport> eps(NewEPSImport());
    layer->InsertElem(eps.get(), kAppendIndex);
    if (descriptor) {
        FileDescriptor* slot = descriptor;
        eps->GetSetFileDesc(&slot, false);
    }
    if (data)
        eps->SetData(data);
    // The bounds are set in the file's own coordinates and then shifted: a box of 10 20 110 220
    // moves by -10, -20 and becomes 0 0 100 200.
    eps->SetBounds(box);
    TransformRecord toOrigin;
    toOrigin.options = 8;
    MtxSetTranslate(toOrigin.matrix, -box.x0, -box.y0);
    eps->Transform(toOrigin, kPartWhole, 0);
    eps->InvalidateBBox();
    // The colours the EPS defines join the document's colour list.
    ImportEPSColors(eps.get(), block);
    return OPtr<Object>(made.header.get());
}

}  // namespace eps_rdr_detail

bool ScanEpsBoundingBox(const std::string& bytes, FixedRect* box) {
    using namespace eps_rdr_detail;
    const std::string postScript = PostScriptOf(bytes);
    const size_t keyword = std::strlen(kBoundingBox);
    for (size_t at = postScript.find(kBoundingBox); at != std::string::npos;
         at = postScript.find(kBoundingBox, at + keyword)) {
        // Only at the start of a line.
        if (at > 0 && postScript[at - 1] != '\n' && postScript[at - 1] != '\r')
            continue;
        const char* start = postScript.data() + at + keyword;
        const char* end = start;
        const char* last = postScript.data() + postScript.size();
        while (end < last && *end != '\n' && *end != '\r')
            ++end;
        double v[4];
        // A line without four numbers lets the search go on, whereas the first line that has them
        // settles the result, even when its box is then refused.
        if (!ParseBox(start, end, v))
            continue;
        for (double value : v)
            if (std::fabs(value) > kLargestCoordinate)
                return false;
        if (v[2] <= v[0] || v[3] <= v[1])
            return false;
        *box = FixedRect{DoubleToFixed(v[0]), DoubleToFixed(v[1]), DoubleToFixed(v[2]), DoubleToFixed(v[3])};
        return true;
    }
    return false;
}

bool EPSRdr::CanRead(MFile* file) {
    using namespace eps_rdr_detail;
    // A DOS EPS file starts with its binary header, so the PostScript signature is not at offset 0
    // and the magic needs its own test.
    return ReadFileStart(file, "%!PS-Adobe", 10, 0) || ReadFileStart(file, kDosEpsMagic, 4, 0);
}

OPtr<Object> EPSRdr::Read(MName* dataType, MFile* file, bool link) {
    using namespace eps_rdr_detail;
    if (!file)
        return nullptr;
    std::string path;
    file->GetPath(path);
    if (!link) {
        OPtr<Object> document = Reader::Read(dataType, file, false);
        auto* header = ObjectCast<IWDocHeader>(document.get());
        auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        if (layer && layer->GetCount() > 0)
            if (auto* eps = ObjectCast<EPSImport>(layer->GetElem(0))) {
                OPtr<MString> name(NewMString(path));
                eps->SetAttr(PropKey(Key::kEmbedOriginalFileName), name.get());
            }
        ReportMissingEPSFonts(file);
        return document;
    }
    OPtr<MStream> stream = NewFileStream(file);
    const std::string bytes = BytesOf(stream.get());
    OPtr<FileDescriptor> descriptor(NewFileDescriptor());
    OPtr<UString> name(NewUString(path.c_str()));
    descriptor->SetPath(name.get());
    descriptor->SetFile(file);
    descriptor->SetFileType(static_cast<uint32_t>(file->GetModTime()));
    OPtr<Object> document = PlacedEpsDocument(bytes, nullptr, descriptor.get());
    ReportMissingEPSFonts(file);
    return document;
}

OPtr<Object> EPSRdr::ReadStream(MName*, MStream* stream) {
    using namespace eps_rdr_detail;
    if (!stream)
        return nullptr;
    // The bytes are held twice: the string is scanned for the box, while the list becomes the
    // element's data, so a DOS header stays embedded too.
    OPtr<DataList> data(NewDataList(0));
    data->ReadFromStream(stream);
    std::string bytes(static_cast<size_t>(data->GetByteCount()), '\0');
    if (!bytes.empty())
        data->ReadBytes(0, data->GetByteCount(), bytes.data());
    return PlacedEpsDocument(bytes, data.get(), nullptr);
}

}  // namespace iw
