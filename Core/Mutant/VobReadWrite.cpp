#include "Core/Mutant/VobReadWrite.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexStreamClass.h"
#include "Core/Mutant/TranslationServices.h"
#include "Core/Mutant/VobStream.h"
#include "Core/Mutant/WriterFeeder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppResources.h"

namespace iw {

IW_REGISTER_CLASS(VobRead);
IW_REGISTER_CLASS(VobWrite);

namespace vobrw_detail {

// The host error of a path the services refuse.
constexpr int32_t kPathRefused = 14;
constexpr int32_t kNoCommonFormat = 4;

VobOptionsRunner& OptionsRunner() {
    static VobOptionsRunner runner = nullptr;
    return runner;
}

struct FormatWriter {
    std::string formatName;
    OPtr<VobWrite> writer;
};
// In the runtime, so that a reset forgets them with the lists they are in.
struct FormatWriterState : RuntimeState {
    std::vector<FormatWriter> list;
    std::vector<OPtr<VobRead>> readers;
    // The types registration put into "DragImportTypes" and
    // "DragExportTypes": they leave again with their readers and writers.
    std::vector<std::pair<std::string, MName*>> dragTypes;
    bool published = false;
};
std::vector<FormatWriter>& FormatWriters() {
    return Runtime::Get().State<FormatWriterState>().list;
}

// A component interface held for a scope.
template <class T>
class Held {
public:
    Held() = default;
    explicit Held(T* p) : p_(p) {}
    ~Held() { reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->vtbl->Release(p);
    }

private:
    T* p_ = nullptr;
};

void Check(PexResult r) {
    if (r != 0)
        Raise(r, 0);
}

// The translation descriptor as the host hands it over.
PexTransDescriptor InitialDescriptor() {
    PexTransDescriptor d{};
    d.kind = 0;
    d.flags = 0;
    d.version = 1;
    d.limit = -1;
    d.reserved = 0;
    return d;
}

// The file's path as the services take it: refused with 14 when it does
// not fit their buffer.
std::string ServicePath(MFile* file) {
    std::string path;
    if (file)
        file->GetPath(path);
    if (path.empty() || path.size() + 1 > PEX_PATH_BUFFER)
        Raise(kPathRefused, 0);
    return path;
}

// Rethrows the error in flight with its code mapped.
[[noreturn]] void RethrowMapped() {
    try {
        throw;
    } catch (const ExceptionRec& e) {
        Raise(MapTranslatorError(e.code()), 0);
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory, 0);
    }
}

// The formats the host reads itself: a translator for one of them adds no
// reader.
bool HostReadsFormat(std::string_view format) {
    return format == "kPexCfFormat_TIFF" || format == "kPexCfFormat_XTIFF" || format == "kPexCfFormat_LRG" ||
           format == "kPexCfFormat_PNG";
}

// The category texts of the enable list for translators that read and
// that write.
constexpr int32_t kImportCategoryName = 64, kExportCategoryName = 65;

bool TranslatorDisabled(const PexTranslatorInfo& info, int32_t categoryName) {
    const std::string category = GetStandardFontName(categoryName);
    if (category.empty())
        return false;
    return TheEnableList().IsDisabled(std::string_view(info.displayName, strnlen(info.displayName, sizeof info.displayName)),
                                      category);
}

bool SameRecord(const MatchRecord& a, const MatchRecord& b) {
    return a.typeCode == b.typeCode && a.codeB == b.codeB && a.codeC == b.codeC &&
           std::memcmp(a.pattern, b.pattern, sizeof a.pattern) == 0;
}

// A match record the type does not hold yet (registration runs at every
// full start: the records of an earlier one are not repeated).
void AddMatchRecordOnce(MName* type, const MatchRecord& record) {
    for (int32_t i = 0, n = MatchRecordCount(type); i < n; ++i) {
        MatchRecord held;
        if (GetMatchRecord(type, i, &held) && SameRecord(held, record))
            return;
    }
    AddMatchRecord(type, record);
}

// The extension patterns of a translator's pattern list ("*.tst;*.tsx",
// ".tst" or "tst"): a leading "*" dropped, "." added when missing, ".*" and
// empty entries skipped.
std::vector<std::string> TranslatorPatterns(std::string_view list) {
    std::vector<std::string> patterns;
    while (!list.empty()) {
        const size_t end = list.find(';');
        std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!entry.empty() && entry.front() == ' ')
            entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ')
            entry.remove_suffix(1);
        if (!entry.empty() && entry.front() == '*')
            entry.remove_prefix(1);
        if (entry.empty() || entry == ".*" || entry == ".")
            continue;
        std::string pattern = entry.front() == '.' ? std::string(entry) : "." + std::string(entry);
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

// The data type of a translator, registered when new. Its match records
// are the file type code and one per extension pattern (each cut to the
// record's 7 characters); the first becomes the primary record of a new
// type. A new type is described by the display name.
MName* TypeForTranslator(const PexTranslatorInfo& info) {
    const std::string display(info.displayName, strnlen(info.displayName, sizeof info.displayName));
    const std::string name = "DataType" + display;
    MName* type = FindDataType(name);
    const bool isNew = type == nullptr;
    if (isNew)
        type = RegisterDataType(name);
    if (!type)
        return nullptr;
    const std::vector<std::string> patterns =
        TranslatorPatterns(std::string_view(info.extension, strnlen(info.extension, sizeof info.extension)));
    std::vector<MatchRecord> records;
    if (info.fileType != 0) {
        MatchRecord byCode;
        byCode.typeCode = info.fileType;
        records.push_back(byCode);
    }
    for (const std::string& pattern : patterns)
        records.push_back(MatchRecordForPattern(pattern));
    if (isNew && !records.empty()) {
        // The primary record carries the first pattern (what a writer names
        // its files with) and the file type code.
        MatchRecord primary = patterns.empty() ? records.front() : MatchRecordForPattern(patterns.front());
        primary.typeCode = info.fileType;
        SetDataTypeRecord(type, primary);
    }
    for (const MatchRecord& record : records)
        AddMatchRecordOnce(type, record);
    // The file dialogs add the patterns to the description themselves
    // ("QQQ (*.q;*.abc)"), so it holds the display name alone. A type the
    // program had already (one of its own) keeps its description.
    if (isNew)
        SetDataTypeDescription(type, display);
    return type;
}

// Puts the type into the application's list under key (when the list
// exists and lacks it) and remembers it.
void AddDragType(const char* key, MName* type) {
    BlackBoard* app = GetAppBoard();
    MList* list = app ? ObjectCast<MList>(app->Lookup(MNameIntern(key))) : nullptr;
    if (!list || list->IndexOf(type) >= 0)
        return;
    list->Append(type);
    Runtime::Get().State<FormatWriterState>().dragTypes.emplace_back(key, type);
}

void ForgetDragTypes() {
    auto& state = Runtime::Get().State<FormatWriterState>();
    BlackBoard* app = GetAppBoard();
    for (const auto& [key, type] : state.dragTypes) {
        MList* list = app ? ObjectCast<MList>(app->Lookup(MNameIntern(key))) : nullptr;
        if (!list)
            continue;
        if (const int32_t at = list->IndexOf(type); at >= 0)
            list->RemoveAt(at);
    }
    state.dragTypes.clear();
}

constexpr uint32_t FourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

constexpr PublishedImageFormat kPublished[] = {
    {"kPexCfFormat_TIFF", FourCC("Zorv"), FourCC("TIFF"), "*.tif;*.tiff", "image/tiff"},
    {"kPexCfFormat_LRG", FourCC("Zorv"), FourCC("LRG "), "*.lrg", "image/lrg"},
    {"kPexCfFormat_PNG", FourCC("IW90"), FourCC("PNGf"), "*.png", "image/png"},
    {"kPexCfFormat_BMP", FourCC("BMP "), FourCC("BMPf"), "*.bmp;*.dib;*.rle", "image/bmp"},
};

}  // namespace vobrw_detail

int32_t MapTranslatorError(int32_t code) {
    switch (uint32_t(code)) {
        case 0x80040001u:
        case 0x80040014u:
        case 0x800412CCu:
            return -1;
        case 0x80040002u:
        case 0x800412C8u:
            return 44;
        case 0x80040064u:
        case 0x80040069u:
        case 0x800412C2u:
        case 0x800412C3u:
            return 14;
        case 0x800412C4u:
            return 28;
        case 0x800412C7u:
        case 0x800412CBu:
            return 57;
        case 0x80045208u:
            return 0;
        default:
            return code;
    }
}

// --- VobRead

VobRead::~VobRead() {
    if (IPexTranslatorDesc* t = std::exchange(translator, nullptr))
        t->vtbl->Release(t);
}

void VobRead::InitWithTranslator(int32_t classId, IPexTranslatorDesc* description) {
    Init(classId);
    if (description)
        description->vtbl->AddRef(description);
    if (IPexTranslatorDesc* before = std::exchange(translator, description))
        before->vtbl->Release(before);
}

void VobRead::DropTranslator() {
    if (IPexTranslatorDesc* t = std::exchange(translator, nullptr))
        t->vtbl->Release(t);
}

bool VobRead::CanRead(MFile* file) {
    using namespace vobrw_detail;
    if (!translator || !file)
        return false;
    try {
        Held<IPexConvertUtils> utils;
        Check(CreateTranslationServices(&PexIID_IPexConvertUtils, utils.outVoid()));
        Held<IPexTransSource> source;
        Check(utils->vtbl->NewSource(utils.get(), source.out()));
        PexTransDescriptor d = InitialDescriptor();
        Check(translator->vtbl->Describe(translator, &d, nullptr));
        const std::string path = ServicePath(file);
        Check(utils->vtbl->AttachPath(utils.get(), source.get(), &d, path.c_str(), 0));
        Held<IPexReadTranslator> reader;
        Check(translator->vtbl->MakeReader(translator, source.get(), reader.out()));
        PexFileSpec spec{};
        Check(utils->vtbl->FileSpecFromPath(utils.get(), path.c_str(), 0, &spec));
        const bool takes = reader->vtbl->CanTranslate(reader.get(), &spec, 0) == 0;
        utils->vtbl->DisposeFileSpec(utils.get(), &spec);
        return takes;
    } catch (...) {
        return false;
    }
}

OPtr<Object> VobRead::Read(MName*, MFile* file, bool) {
    using namespace vobrw_detail;
    const std::string path = ServicePath(file);
    fileName = OPtr<MString>(NewMString(path));
    struct DropName {
        VobRead* self;
        ~DropName() { self->fileName.reset(); }
    } drop{this};
    Held<IPexConvertUtils> utils;
    Held<IPexTransSource> source;
    try {
        Check(CreateTranslationServices(&PexIID_IPexConvertUtils, utils.outVoid()));
        Check(utils->vtbl->NewSource(utils.get(), source.out()));
        PexTransDescriptor d = InitialDescriptor();
        Check(translator ? translator->vtbl->Describe(translator, &d, nullptr) : PEX_E_MISSING);
        if (utils->vtbl->AttachPath(utils.get(), source.get(), &d, path.c_str(), 0) != 0)
            Raise(kPathRefused, 0);
    } catch (...) {
        RethrowMapped();
    }
    return ReadThroughTranslator(source.get());
}

OPtr<Object> VobRead::ReadStream(MName*, MStream* stream) {
    using namespace vobrw_detail;
    if (!stream)
        return nullptr;
    Held<::IPexStream> component;
    Held<IPexConvertUtils> utils;
    Held<IPexTransSource> source;
    try {
        Check(stream->IsOpen() ? WrapOpenMStream(stream, 0, component.out()) : WrapMStream(stream, component.out()));
        Check(CreateTranslationServices(&PexIID_IPexConvertUtils, utils.outVoid()));
        PexTransDescriptor d = InitialDescriptor();
        Check(translator ? translator->vtbl->Describe(translator, &d, nullptr) : PEX_E_MISSING);
        Check(utils->vtbl->NewSource(utils.get(), source.out()));
        Check(utils->vtbl->AttachStream(utils.get(), source.get(), &d, component.get()));
    } catch (...) {
        RethrowMapped();
    }
    return ReadThroughTranslator(source.get());
}

OPtr<Object> VobRead::ReadThroughTranslator(IPexTransSource* source) {
    using namespace vobrw_detail;
    ReaderDocument made = NewReaderDocument();
    document = made.header;
    imagesPlaced = 0;
    struct Target {
        VobRead* self;
        explicit Target(VobRead* r) : self(r) { CbkBeginReader(r->document.get()); }
        ~Target() {
            CbkEndReader();
            self->document.reset();
        }
    };
    Held<IPexReadTranslator> reader;
    Held<PexPixelReceptor> receptor;
    try {
        Target target(this);
        Check(translator ? translator->vtbl->MakeReader(translator, source, reader.out()) : PEX_E_MISSING);
        int32_t count = 0;
        Check(reader->vtbl->FormatCount(reader.get(), &count));
        // The host's reader formats, in order, against the translator's.
        static const PexGuid* const kReaderFormats[] = {&PexFMT_Pixels};
        PexGuid chosen{};
        bool found = false;
        for (const PexGuid* want : kReaderFormats) {
            for (int32_t i = 0; i < count && !found; ++i) {
                PexGuid format{};
                if (reader->vtbl->Format(reader.get(), i, &format) == 0 &&
                    std::memcmp(&format, want, sizeof format) == 0) {
                    chosen = format;
                    found = true;
                }
            }
            if (found)
                break;
        }
        if (!found)
            Raise(kNoCommonFormat, 0);
        PexSession* session = GetModletSession();
        Check(session ? PexCreateInstance(session, &PexCLSID_HostReceptor, &chosen, receptor.outVoid())
                      : PEX_E_MISSING);
        argument = 0;
        Check(receptor->vtbl->SetOwner(receptor.get(), static_cast<VobTransferInfo*>(this)));
        Check(reader->vtbl->Translate(reader.get(), receptor.get(), &chosen));
        return OPtr<Object>(made.header.get());
    } catch (...) {
        RethrowMapped();
    }
}

OPtr<VobRead> NewVobRead(IPexTranslatorDesc* translator) {
    VobRead* made = nullptr;
    try {
        made = new VobRead();
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
    try {
        made->InitWithTranslator(classid::kVobRead, translator);
    } catch (...) {
        delete made;
        throw;
    }
    return OPtr<VobRead>(made);
}

// --- VobWrite

VobWrite::VobWrite(const VobWrite& other) : Writer(other), translator_(other.translator_), settings_(other.settings_) {
    if (translator_)
        translator_->vtbl->AddRef(translator_);
    if (settings_)
        settings_->vtbl->AddRef(settings_);
}

VobWrite::~VobWrite() {
    if (IPexTranslatorDesc* t = std::exchange(translator_, nullptr))
        t->vtbl->Release(t);
    if (IPexDictionary* d = std::exchange(settings_, nullptr))
        d->vtbl->Release(d);
}

void VobWrite::InitWithTranslator(int32_t classId, IPexTranslatorDesc* translator) {
    Init(classId);
    if (translator)
        translator->vtbl->AddRef(translator);
    if (IPexTranslatorDesc* before = std::exchange(translator_, translator))
        before->vtbl->Release(before);
}

void VobWrite::DropTranslator() {
    if (IPexTranslatorDesc* t = std::exchange(translator_, nullptr))
        t->vtbl->Release(t);
    if (IPexDictionary* d = std::exchange(settings_, nullptr))
        d->vtbl->Release(d);
}

void VobWrite::ShowOptions(Object*) {
    if (VobOptionsRunner runner = vobrw_detail::OptionsRunner())
        runner(this);
}

bool VobWrite::WriteSpecial(Object*, MFile* file, Object* document, Object* page) {
    using namespace vobrw_detail;
    const std::string path = ServicePath(file);
    Held<IPexConvertUtils> utils;
    Held<IPexReader> feeder;
    Held<IPexWriteTranslator> writer;
    PexFileSpec spec{};
    try {
        Check(CreateTranslationServices(&PexIID_IPexConvertUtils, utils.outVoid()));
        Check(NewWriterFeeder(document, feeder.out(), page));
        Check(translator_ ? translator_->vtbl->MakeWriter(translator_, feeder.get(), writer.out()) : PEX_E_MISSING);
        Check(utils->vtbl->FileSpecFromPath(utils.get(), path.c_str(), 0, &spec));
        if (settings_)
            writer->vtbl->ApplySettings(writer.get(), settings_);
        Check(writer->vtbl->TranslateToFile(writer.get(), &spec));
    } catch (...) {
        feeder.reset();
        if (utils.get())
            utils->vtbl->DisposeFileSpec(utils.get(), &spec);
        RethrowMapped();
    }
    feeder.reset();
    utils->vtbl->DisposeFileSpec(utils.get(), &spec);
    return true;
}

void VobWrite::Write(MName*, MStream* stream, Object* document, Object* page, MFile*) {
    using namespace vobrw_detail;
    if (!stream)
        Raise(-1, 0);
    Held<IPexReader> feeder;
    Held<IPexWriteTranslator> writer;
    ::IPexStream* component = nullptr;
    // Every reference the translation left behind goes with the last
    // release: the stream is destroyed whatever happened.
    auto destroy = [&] {
        if (!component)
            return;
        while (component->vtbl->Release(component) > 0) {
        }
        component = nullptr;
    };
    try {
        Check(NewWriterFeeder(document, feeder.out(), page));
        Check(translator_ ? translator_->vtbl->MakeWriter(translator_, feeder.get(), writer.out()) : PEX_E_MISSING);
        Check(WrapOpenMStream(stream, 2, &component));
        component->vtbl->AddRef(component);
        if (settings_)
            writer->vtbl->ApplySettings(writer.get(), settings_);
        Check(writer->vtbl->TranslateToStream(writer.get(), component));
    } catch (...) {
        feeder.reset();
        writer.reset();
        destroy();
        RethrowMapped();
    }
    feeder.reset();
    writer.reset();
    destroy();
}

void VobWrite::ShowComponentOptions(const intptr_t* windowRecord) {
    try {
        vobrw_detail::Held<IPexReader> feeder;
        vobrw_detail::Held<IPexWriteTranslator> writer;
        if (NewWriterFeeder(nullptr, feeder.out()) != 0 || !translator_ ||
            translator_->vtbl->MakeWriter(translator_, feeder.get(), writer.out()) != 0 || !writer.get())
            return;
        if (settings_)
            writer->vtbl->ApplySettings(writer.get(), settings_);
        writer->vtbl->SettingsDialog(writer.get(), windowRecord ? windowRecord[0] : 0, &settings_);
    } catch (...) {
        // The settings dialog ends quietly.
    }
}

OPtr<VobWrite> NewVobWrite(IPexTranslatorDesc* translator) {
    VobWrite* made = nullptr;
    try {
        made = new VobWrite();
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
    try {
        made->InitWithTranslator(classid::kVobWrite, translator);
    } catch (...) {
        delete made;
        throw;
    }
    return OPtr<VobWrite>(made);
}

void SetVobOptionsRunner(VobOptionsRunner runner) {
    vobrw_detail::OptionsRunner() = runner;
}

std::span<const PublishedImageFormat> PublishedImageFormats() {
    return vobrw_detail::kPublished;
}

int32_t PublishedImageFormatId(std::string_view formatName) {
    if (!Runtime::Get().State<vobrw_detail::FormatWriterState>().published)
        return 0;
    for (size_t i = 0; i < std::size(vobrw_detail::kPublished); ++i)
        if (formatName == vobrw_detail::kPublished[i].name)
            return int32_t(i) + 1;
    return 0;
}

int32_t RegisterTranslatorReadersWriters() {
    using namespace vobrw_detail;
    // Made again from the services' list: the ones of an earlier call go.
    ForgetTranslatorWriters();
    // The host's own raster formats under their component names.
    RegisterTranslationFormats();
    Runtime::Get().State<FormatWriterState>().published = true;
    Held<IPexConverterList> list;
    if (CreateTranslationServices(&PexIID_IPexConverterList, list.outVoid()) != 0 || !list.get())
        return 0;
    int32_t count = 0, registered = 0;
    if (list->vtbl->Count(list.get(), &count) != 0)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        Held<IPexTranslatorDesc> translator;
        if (list->vtbl->At(list.get(), i, translator.out()) != 0 || !translator.get())
            continue;
        PexTranslatorInfo info{};
        if (translator->vtbl->GetInfo(translator.get(), &info) != 0)
            continue;
        info.formatName[sizeof info.formatName - 1] = 0;
        info.displayName[sizeof info.displayName - 1] = 0;
        info.extension[sizeof info.extension - 1] = 0;
        const std::string format(info.formatName);
        try {
            if ((info.directions & PEX_TRANSLATE_READS) && !HostReadsFormat(format) &&
                !TranslatorDisabled(info, kImportCategoryName)) {
                // A BMP translator reads beside the program's own BMP reader;
                // any other format gets a data type of its own.
                MName* type = format == "kPexCfFormat_BMP" ? DataTypeBMP() : TypeForTranslator(info);
                if (type) {
                    OPtr<VobRead> reader = NewVobRead(translator.get());
                    RegisterReader(classid::kReader, type, reader.get());
                    Runtime::Get().State<FormatWriterState>().readers.push_back(reader);
                    ++registered;
                    AddDragType("DragImportTypes", type);
                }
            }
            if ((info.directions & PEX_TRANSLATE_WRITES) && !TranslatorDisabled(info, kExportCategoryName)) {
                if (MName* type = TypeForTranslator(info)) {
                    OPtr<VobWrite> writer = NewVobWrite(translator.get());
                    RegisterWriter(classid::kWriter, type, writer.get());
                    FormatWriters().push_back({info.formatName, writer});
                    ++registered;
                    if (format != "kPexCfFormat_PICT")
                        AddDragType("DragExportTypes", type);
                }
            }
        } catch (const ExceptionRec&) {
            // A translator that cannot be registered is left out.
        }
    }
    return registered;
}

VobWrite* FindVobWriteByFormat(const std::string& formatName) {
    for (const auto& w : vobrw_detail::FormatWriters())
        if (w.formatName == formatName)
            return w.writer.get();
    return nullptr;
}

void ForgetTranslatorWriters() {
    using namespace vobrw_detail;
    // The translators' code goes with their libraries: the readers and
    // writers that stay in the application's lists let them go now.
    auto& state = Runtime::Get().State<FormatWriterState>();
    for (OPtr<VobRead>& reader : state.readers)
        reader->DropTranslator();
    for (FormatWriter& w : state.list)
        w.writer->DropTranslator();
    state.readers.clear();
    state.list.clear();
    ForgetDragTypes();
    UnregisterReaderObjects(classid::kVobRead);
    UnregisterWriterObjects(classid::kVobWrite);
}

}  // namespace iw
