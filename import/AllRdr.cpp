#include "import/AllRdr.h"

#include <cctype>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DataTypeRegistry.h"
#include "import/FileRecognition.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/ReaderRegistry.h"
#include "text/composition/TString.h"

namespace iw {

IW_REGISTER_CLASS(EdgeRdr);
IW_REGISTER_CLASS(AllRdr);

namespace {

// The bitmap types; their readers are found only through the extension,
// as is the clipboard type of the Illustrator reader.
constexpr int32_t kBitmapItem = 2, kDeviceBitmapItem = 3;

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// From the last "." of the name to its end, at most 7 characters; empty
// when the name has no ".".
std::string FileNameExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot, 7);
}

// The text the file dialogs show for a data type, from the data-type
// registry: its description and its name patterns.
std::string Description(MName* type) {
    std::string description;
    GetDataTypeNames(type, nullptr, &description);
    return description + " (" + GetDataTypeFilter(type, false) + ")";
}

// Photoshop 3 files are EPS files to the readers.
MName* ExtensionDataTypeAlias(MName* dataType) {
    return dataType == MNameIntern("DataTypePhotoshop3") ? MNameIntern("DataTypeEPS") : dataType;
}

bool CrackPlacedEps() {
    MString* value = GetPrefValue("CrackPlacedEPS");
    return !value || MStringIsYes(value);
}

// Readers whose content test is their class's, not their own CanRead.
bool HasClassSniff(Reader* reader) {
    return reader->IsKindOf(classid::kDXFRdr) || reader->IsKindOf(classid::kPCDXFRdr) ||
           reader->IsKindOf(classid::kCorelRdr) || reader->IsKindOf(classid::kMutRead);
}

bool SniffByClass(Reader* reader, MFile* file) {
    if (reader->IsKindOf(classid::kCorelRdr))
        return ReadFileStart(file, "RIFF", 4, 0) && ReadFileStart(file, "CDR ", 4, 8);
    if (reader->IsKindOf(classid::kMutRead))
        return ReadFileStart(file, "%PDF", 4, 0);
    // DXF files carry no signature: they are found only by their extension.
    return false;
}

// Closes the stream when the read is over, also when it raised; an error
// of the close itself does not undo the read.
struct OpenStreamCloser {
    MStream& stream;
    ~OpenStreamCloser() {
        try {
            stream.Close();
        } catch (const ExceptionRec&) {
            // The read's own result or error is what counts.
        }
    }
};

bool WasTried(MList* tried, Reader* reader) {
    return tried->IndexOf(reader) >= 0;
}

// Every reader of the registry once, in the order in which their data types
// were first registered, without the bitmap and clipboard types.
std::vector<OPtr<Reader>> CollectAllReaders() {
    std::vector<OPtr<Reader>> all;
    MDict* registry = RegisteredReaders();
    if (!registry)
        return all;
    const MName* skipped[] = {MNameIntern("DataTypeAICB"), DataTypeItem(kBitmapItem), DataTypeItem(kDeviceBitmapItem)};
    for (int32_t i = 0; i < registry->Count(); ++i) {
        PollAbortShowBusy();
        Object* key = nullptr;
        Object* value = nullptr;
        registry->GetAt(i, &key, &value);
        auto* list = dynamic_cast<MList*>(value);
        if (!key || !list)
            continue;
        bool skip = false;
        for (const MName* type : skipped)
            skip = skip || (type && key == type);
        if (skip)
            continue;
        for (int32_t n = 0; n < list->Count(); ++n) {
            PollAbortShowBusy();
            auto* reader = dynamic_cast<Reader*>(list->At(n));
            bool known = false;
            for (const OPtr<Reader>& have : all)
                known = known || have.get() == reader;
            if (reader && !known)
                all.emplace_back(reader);
        }
    }
    return all;
}

}  // namespace

OPtr<AllRdr> NewAllRdr() {
    return OPtr<AllRdr>(NewObject<AllRdr>());
}

OPtr<Object> AllRdr::Read(MName* dataType, MFile* file, bool link) {
    if (!dataType || !file)
        return nullptr;
    PollAbortShowBusy();
    OPtr<MList> tried = NewMList();
    OPtr<Object> document;
    try {
        document = TryByExtension(tried.get(), dataType, file, link, true);
        if (!document)
            document = TryByExtension(tried.get(), dataType, file, link, false);
        if (!document)
            document = TryByContent(tried.get(), dataType, file, link);
    } catch (const ExceptionRec&) {
        // A format no reader accepts shows as no document, never as the
        // error of one reader that failed on it.
        document = nullptr;
    }
    tried->RemoveAll();
    StopBusyIndicator();
    return document;
}

OPtr<Object> AllRdr::TryByExtension(MList* tried, MName* dataType, MFile* file, bool link, bool checkContent) {
    MDict* registry = RegisteredReaders();
    // The known formats are in the data-type registry from start-up on.
    if (DataTypeCount() == 0)
        RegisterKnownDataTypes();
    if (!dataType || !file || !registry || DataTypeCount() == 0)
        return nullptr;
    std::string name;
    file->GetName(name);
    std::string extension = FileNameExtension(name);
    // The right-to-left edition marks an RTF file read by extension for the
    // text composition; cleared when the pass ends, however it ends.
    struct RtlImport {
        bool set = false;
        explicit RtlImport(const std::string& ext) {
            if (IsRightToLeftEdition() && (ext == ".rtf" || ext == ".RTF")) {
                SetImportingRtfRtl(true);
                set = true;
            }
        }
        ~RtlImport() {
            if (set)
                SetImportingRtfRtl(false);
        }
        RtlImport(const RtlImport&) = delete;
        RtlImport& operator=(const RtlImport&) = delete;
    } rtl(extension);
    // The dot and 2 to 4 characters.
    if (extension.size() < 3 || extension.size() > 5)
        return nullptr;
    extension = Upper(extension);
    OPtr<Object> document;
    for (int32_t i = DataTypeCount(); i-- > 0 && !document;) {
        PollAbortShowBusy();
        MName* entry = DataTypeAt(i);
        if (!entry || Upper(Description(entry)).find(extension) == std::string::npos)
            continue;
        // The readers are told the data type that matched.
        MName* type = ExtensionDataTypeAlias(entry);
        document = TryReaderList(tried, dynamic_cast<MList*>(registry->Lookup(type)), type, file, link, checkContent);
    }
    return document;
}

OPtr<Object> AllRdr::TryReaderList(MList* tried, MList* readers, MName* dataType, MFile* file, bool link,
                                   bool checkContent) {
    if (!readers)
        return nullptr;
    // Held, so that a reader that registers others while it runs cannot
    // pull the list from under the walk.
    std::vector<OPtr<Reader>> list;
    for (int32_t i = 0; i < readers->Count(); ++i)
        list.emplace_back(dynamic_cast<Reader*>(readers->At(i)));
    for (const OPtr<Reader>& reader : list) {
        PollAbortShowBusy();
        if (!reader || WasTried(tried, reader.get()))
            continue;
        try {
            // A reader that refuses the content here stays untried, so that
            // the pass without the test asks it.
            if (checkContent && !reader->CanRead(file))
                continue;
            tried->Append(reader.get());
            if (OPtr<Object> document = TryReader(reader.get(), dataType, file, link))
                return document;
        } catch (const ExceptionRec&) {
            // The next reader may read the file.
        }
    }
    return nullptr;
}

OPtr<Object> AllRdr::TryByContent(MList* tried, MName* dataType, MFile* file, bool link) {
    if (!dataType || !file)
        return nullptr;
    try {
        const std::vector<OPtr<Reader>> all = CollectAllReaders();
        const bool crack = CrackPlacedEps();
        const int64_t count = static_cast<int64_t>(all.size());
        for (int64_t i = 0; i < count; ++i) {
            PollAbortShowBusy();
            // The EPS reader that finds a native document inside the file is
            // asked before the PostScript reader that registered just ahead
            // of it, so that such a file opens as the document it carries.
            int64_t at = i;
            if (crack && all[i]) {
                if (all[i]->IsKindOf(classid::kAIRdr))
                    at = i + 1;
                else if (all[i]->IsKindOf(classid::kVEPSRdr))
                    at = i - 1;
            }
            if (at < 0 || at >= count)
                continue;
            Reader* reader = all[at].get();
            if (!reader || WasTried(tried, reader))
                continue;
            tried->Append(reader);
            const bool accepts = HasClassSniff(reader) ? SniffByClass(reader, file) : reader->CanRead(file);
            if (!accepts)
                continue;
            if (OPtr<Object> document = TryReader(reader, dataType, file, link))
                return document;
        }
    } catch (const ExceptionRec&) {
        // The content pass ends at the first error.
    }
    return nullptr;
}

OPtr<Object> AllRdr::TryReader(Reader* reader, MName* dataType, MFile* file, bool link) {
    if (!reader || reader == this || !dataType || !file)
        return nullptr;
    OPtr<Object> document;
    try {
        document = reader->Read(dataType, file, link);
        if (!document) {
            // A reader that reads streams only gets the file's stream.
            try {
                OPtr<MStream> stream(NewFileStream(file));
                stream->Open(0);
                OpenStreamCloser closer{*stream};
                document = reader->ReadStream(dataType, stream.get());
            } catch (const ExceptionRec&) {
                document = nullptr;
            }
        }
    } catch (const ExceptionRec&) {
        return nullptr;
    }
    if (document)
        fixupAnswer_ = reader->WantsFixup();
    return document;
}

}  // namespace iw
