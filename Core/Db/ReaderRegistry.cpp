#include "Core/Db/ReaderRegistry.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ChannelReaders.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Db/Reader.h"
#include "Core/Db/Writer.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Object/CharSet.h"

namespace iw {

namespace {

// A registered read, and the reader object behind it (null for a plain
// function), which says whether its documents get the post-read step.
struct ReaderEntry {
    DocumentReader read;
    OPtr<Reader> object;
};

// A registered write, and the writer object behind it (null for a plain
// function).
struct WriterEntry {
    DocumentWriter write;
    OPtr<Writer> object;
};

struct ReaderRegistryState : RuntimeState {
    std::unordered_map<const MName*, std::vector<ReaderEntry>> readers;
    std::unordered_map<const MName*, std::vector<WriterEntry>> writers;
    // The reader and writer objects: data-type name to a list of objects in
    // registration order (the application publishes these dictionaries as
    // "Readers" and "Writers").
    OPtr<MDict> readerObjects = NewMDict();
    OPtr<MDict> writerObjects = NewMDict();
};

// Appends the object to the list kept under the data type.
void AppendToTypeList(MDict* dict, MName* dataType, Object* obj) {
    auto* list = dynamic_cast<MList*>(dict->Lookup(dataType));
    if (!list) {
        OPtr<MList> fresh = NewMList();
        dict->Set(dataType, fresh.get());
        list = fresh.get();
    }
    list->Append(obj);
}

ReaderRegistryState& Registry() {
    return Runtime::Get().State<ReaderRegistryState>();
}

// A copy of the list, so that a reader may register others while it runs.
template <class Map>
auto EntriesFor(const Map& map, const MName* dataType) {
    const auto found = map.find(dataType);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

// Closes the stream when the read is over, also when a reader raised.
class OpenedStream {
public:
    explicit OpenedStream(MStream& stream) : stream_(stream) { stream_.Open(0); }
    ~OpenedStream() {
        try {
            stream_.Close();
        } catch (const ExceptionRec&) {
            // The read's own result or error is what the caller needs.
        }
    }
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;

private:
    MStream& stream_;
};

// a + b in 16.16 with 32-bit wrap-around: the page values of a file read
// by a foreign reader may lie anywhere, and the sum must not overflow.
Fixed WrappingSum(Fixed a, int64_t b) {
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(int64_t{a} + b)));
}

}  // namespace

void RegisterReader(int32_t, MName* dataType, DocumentReader reader) {
    Registry().readers[dataType].push_back(ReaderEntry{std::move(reader), nullptr});
}

void RegisterWriter(int32_t, MName* dataType, DocumentWriter writer) {
    Registry().writers[dataType].push_back(WriterEntry{std::move(writer), nullptr});
}

void RegisterReader(int32_t, MName* dataType, Reader* reader) {
    OPtr<Reader> held = reader;
    AppendToTypeList(Registry().readerObjects.get(), dataType, reader);
    // A file is read through the reader's file read (which honours the link
    // flag); a stream alone through its stream read.
    Registry().readers[dataType].push_back(ReaderEntry{
        [held, dataType](MFile* file, MStream& stream, bool link) {
            return file ? held->Read(dataType, file, link) : held->ReadStream(dataType, &stream);
        },
        held});
}

void RegisterWriter(int32_t writerClass, MName* dataType, Writer* writer) {
    OPtr<Writer> held = writer;
    (void)writerClass;
    AppendToTypeList(Registry().writerObjects.get(), dataType, writer);
    Registry().writers[dataType].push_back(WriterEntry{
        [held, dataType](MStream& stream, Object* document) {
            held->Write(dataType, &stream, document, nullptr, nullptr);
        },
        held});
}

void UnregisterReaderObjects(int32_t classId) {
    ReaderRegistryState& r = Registry();
    for (auto& [type, entries] : r.readers) {
        std::erase_if(entries, [classId](const ReaderEntry& e) { return e.object && e.object->IsKindOf(classId); });
        if (auto* list = dynamic_cast<MList*>(r.readerObjects->Lookup(const_cast<MName*>(type))))
            for (int32_t i = list->Count() - 1; i >= 0; --i)
                if (Object* o = list->At(i); o && o->IsKindOf(classId))
                    list->RemoveAt(i);
    }
}

void UnregisterWriterObjects(int32_t classId) {
    ReaderRegistryState& r = Registry();
    for (auto& [type, entries] : r.writers) {
        std::erase_if(entries, [classId](const WriterEntry& e) { return e.object && e.object->IsKindOf(classId); });
        if (auto* list = dynamic_cast<MList*>(r.writerObjects->Lookup(const_cast<MName*>(type))))
            for (int32_t i = list->Count() - 1; i >= 0; --i)
                if (Object* o = list->At(i); o && o->IsKindOf(classId))
                    list->RemoveAt(i);
    }
}

namespace {

// Set while FindReaderForFile reads a PDF file in the right-to-left
// edition; the plug-in text operations read it (a PDF import plug-in
// builds right-to-left text from its start).
bool gImportingPdfRtl = false;

// Sets the flag for one lookup and clears it again however the lookup
// ends.
class PdfRtlScope {
public:
    explicit PdfRtlScope(bool set) : set_(set) {
        if (set_)
            gImportingPdfRtl = true;
    }
    ~PdfRtlScope() {
        if (set_)
            gImportingPdfRtl = false;
    }
    PdfRtlScope(const PdfRtlScope&) = delete;
    PdfRtlScope& operator=(const PdfRtlScope&) = delete;

private:
    bool set_;
};

}  // namespace

bool DataTypeHasReader(const MName* dataType) {
    return dataType && !EntriesFor(Registry().readers, dataType).empty();
}

bool DataTypeHasWriter(const MName* dataType) {
    return dataType && !EntriesFor(Registry().writers, dataType).empty();
}

bool IsPdfFileName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot, 7);
    return extension == ".pdf" || extension == ".PDF";
}

bool ImportingPdfRtl() {
    return gImportingPdfRtl;
}

OPtr<Object> FindReaderForFile(int32_t, MName* dataType, MFile* file, bool linkImports) {
    if (!dataType || !file)
        return nullptr;
    const auto readers = EntriesFor(Registry().readers, dataType);
    bool pdfRtl = false;
    if (IsRightToLeftEdition() && readers.size() == 1) {
        std::string name;
        file->GetName(name);
        pdfRtl = IsPdfFileName(name);
    }
    const PdfRtlScope scope(pdfRtl);
    for (const ReaderEntry& reader : readers) {
        OPtr<MStream> stream = NewFileStream(file);
        OPtr<Object> document;
        {
            OpenedStream open(*stream);
            document = reader.read(file, *stream, linkImports);
        }
        if (!document)
            continue;
        // A foreign file's page comes from a fresh header at the pasteboard's
        // corner; it moves, with the content on it, to where a new
        // document's page lies. Native readers keep the page where the file
        // put it.
        if (reader.object && reader.object->WantsFixup())
            PostReadFixup(document.get());
        // The printer the document names is matched to the installed ones.
        CheckDocumentPrinter(document.get());
        // The reader's own step after reading a file: the base step has the
        // document's block re-find its linked files (first in the file's
        // folder) and check its colour profiles and fonts.
        if (reader.object)
            reader.object->AfterRead(document.get(), file->GetDirectory());
        return document;
    }
    return nullptr;
}

OPtr<Object> FindReaderByType(int32_t, MName* dataType, MStream* stream) {
    if (!dataType || !stream)
        return nullptr;
    const int32_t start = stream->GetPosition();
    for (const ReaderEntry& reader : EntriesFor(Registry().readers, dataType)) {
        stream->Seek(start);
        OPtr<Object> document = reader.read(nullptr, *stream, false);
        if (!document)
            continue;
        // The reader's own step after reading, as for a file; a stream has
        // no folder, so a linked file is looked for where the document
        // names it.
        if (reader.object)
            reader.object->AfterRead(document.get(), nullptr);
        return document;
    }
    return nullptr;
}

void WriterFindByName(int32_t, MName* dataType, MStream* stream, Object* document) {
    if (!dataType || !stream)
        return;
    for (const WriterEntry& writer : EntriesFor(Registry().writers, dataType))
        writer.write(*stream, document);
}

void PostReadFixup(Object* document) {
    auto* header = ObjectCast<IWDocHeader>(document);
    MList* pages = header ? header->GetPageList() : nullptr;
    Object* page = pages && pages->Count() > 0 ? pages->At(0) : nullptr;
    if (!page)
        return;
    // The centre of a new document's first page: half of 4032 points less
    // the pasteboard's -36 point origin, less 36 points.
    constexpr Fixed kCentre = 1998 * kFixedOne;
    const Fixed x = GetTagFixed(page, tag::kPageX);
    const Fixed y = GetTagFixed(page, tag::kPageY);
    const Fixed newX = kCentre - (GetTagFixed(page, tag::kPageWidth) >> 1);
    const Fixed newY = kCentre - (GetTagFixed(page, tag::kPageHeight) >> 1);
    PutTagFixed(page, tag::kPageX, newX);
    PutTagFixed(page, tag::kPageY, newY);
    PutTagFixed(page, tag::kPagePrintX, newX);
    PutTagFixed(page, tag::kPagePrintY, newY);
    const Fixed dx = WrappingSum(newX, -static_cast<int64_t>(x));
    const Fixed dy = WrappingSum(newY, -static_cast<int64_t>(y));
    if (dx == 0 && dy == 0)
        return;
    PutTagFixed(page, tag::kPagePlacedX, WrappingSum(GetTagFixed(page, tag::kPagePlacedX), dx));
    PutTagFixed(page, tag::kPagePlacedY, WrappingSum(GetTagFixed(page, tag::kPagePlacedY), dy));
    TransformRecord move;
    move.options = kXformFills | kXformContents | kXformMapped | kXformInPlace;
    MtxSetTranslate(move.matrix, dx, dy);
    if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page)))
        group->Transform(move, kPartWhole, 0);
    // Every element of every layer but the guides layer, last first.
    auto* block = ObjectCast<Block>(header->GetBlock());
    MList* layers = block ? block->GetLayerList() : nullptr;
    for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer())
            continue;
        for (int16_t n = static_cast<int16_t>(layer->GetCount() - 1); n >= 0; --n)
            if (Element* element = layer->GetElem(n))
                element->Transform(move, kPartWhole, 0);
    }
    // The page's guides: vertical ones by dx, horizontal ones by dy.
    if (auto* guides = ObjectCast<Guides>(PageGetGuides(page))) {
        const int32_t count = guides->VerticalCount() + guides->HorizontalCount();
        for (int32_t n = 0; n < count; ++n) {
            FixedPoint guide{};
            guides->AccessGuide(n, &guide, true);
            if (guide.y == kGuideNone)
                guide.x = WrappingSum(guide.x, dx);
            else
                guide.y = WrappingSum(guide.y, dy);
            guides->AccessGuide(n, &guide, false);
        }
    }
}

void InstallChannelReaders() {
    ChannelReaders readers;
    readers.readFile = [](MName* dataType, MFile* file) {
        const bool linkImports = !GetPrefBool("AlwaysEmbedImports");
        return FindReaderForFile(classid::kReader, dataType, file, linkImports);
    };
    readers.readStream = [](MName* dataType, MStream* stream) {
        return FindReaderByType(classid::kReader, dataType, stream);
    };
    readers.writeStream = [](MName* dataType, MStream* stream, Object* document) {
        WriterFindByName(classid::kWriter, dataType, stream, document);
    };
    SetChannelReaders(readers);
}

MDict* RegisteredReaders() {
    return Registry().readerObjects.get();
}

MDict* RegisteredWriters() {
    return Registry().writerObjects.get();
}

namespace {

struct TranslatorImportState : RuntimeState {
    std::vector<TranslatorImportType> list;
};

std::vector<TranslatorImportType>& TranslatorImportList() {
    return Runtime::Get().State<TranslatorImportState>().list;
}

}  // namespace

void AddTranslatorImportType(MName* type, std::string_view displayName) {
    if (!type || IsTranslatorImportType(type))
        return;
    TranslatorImportList().push_back({type, std::string(displayName)});
}

void ClearTranslatorImportTypes() { TranslatorImportList().clear(); }

const std::vector<TranslatorImportType>& TranslatorImportTypes() { return TranslatorImportList(); }

bool IsTranslatorImportType(const MName* type) {
    if (!type)
        return false;
    for (const TranslatorImportType& entry : TranslatorImportList())
        if (entry.type == type)
            return true;
    return false;
}

}  // namespace iw
