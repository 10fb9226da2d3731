#include "Core/Mutant/VobReadWrite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/EditHelpers.h"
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
#include "Core/Resources/ErrorTexts.h"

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
    // The translators the last registration left out, and what was told
    // about them: each failure is logged once, the alert shown once.
    std::vector<TranslatorRegistrationFailure> failures;
    std::vector<std::string> logged;
    bool alerted = false;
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

// A fixed text field up to its first zero byte (the whole field without one).
std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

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

// The pattern list of a translator's filter text: a description and a
// pattern list, each ended by a zero byte, within the text's capacity (the
// last byte is the terminator the host keeps). Empty when the text has no
// pattern list.
std::string_view FilterTextPatterns(const PexTranslatorInfo& info) {
    const std::string_view text(info.filterText, strnlen(info.filterText, sizeof info.filterText));
    const size_t after = text.size() + 1;
    if (after >= sizeof info.filterText)
        return {};
    const char* list = info.filterText + after;
    return std::string_view(list, strnlen(list, sizeof info.filterText - after));
}

// The nonzero codes among the first `count` of a translator's list of
// PEX_TRANSLATOR_CODES (a count out of range is held to the list).
std::vector<uint32_t> NonzeroCodes(const uint32_t (&list)[PEX_TRANSLATOR_CODES], int32_t count) {
    std::vector<uint32_t> codes;
    const int32_t n = std::clamp(count, 0, PEX_TRANSLATOR_CODES);
    for (int32_t i = 0; i < n; ++i)
        if (list[i] != 0)
            codes.push_back(list[i]);
    return codes;
}

// The file type codes of a translator: its list when it gives one (at most
// PEX_TRANSLATOR_CODES), else its single code; zero codes are left out.
std::vector<uint32_t> TranslatorFileTypes(const PexTranslatorInfo& info) {
    std::vector<uint32_t> codes = NonzeroCodes(info.fileTypes, info.fileTypeCount);
    if (info.fileTypeCount <= 0 && info.fileType != 0)
        codes.push_back(info.fileType);
    return codes;
}

std::vector<uint32_t> TranslatorSecondCodes(const PexTranslatorInfo& info) {
    return NonzeroCodes(info.secondCodes, info.secondCodeCount);
}

// The data type of a translator, registered when new. Its match records
// are one per file type code (code A), one per second code (code B) and one
// per pattern of its filter text (of its extension list when the filter
// text has none), each pattern cut to the record's 7 characters. A new
// type's primary record carries the first file type code, the creator code
// and the extension a written file gets (the first of the extension list,
// else the first pattern). A new type is described by the display name.
MName* TypeForTranslator(const PexTranslatorInfo& info) {
    const std::string display = FieldText(info.displayName, sizeof info.displayName);
    const std::string name = "DataType" + display;
    MName* type = FindDataType(name);
    const bool isNew = type == nullptr;
    if (isNew)
        type = RegisterDataType(name);
    if (!type)
        return nullptr;
    const std::vector<std::string> extensions =
        TranslatorPatterns(std::string_view(info.extension, strnlen(info.extension, sizeof info.extension)));
    const std::string_view filterList = FilterTextPatterns(info);
    const std::vector<std::string> patterns = filterList.empty() ? extensions : TranslatorPatterns(filterList);
    const std::vector<uint32_t> fileTypes = TranslatorFileTypes(info);
    std::vector<MatchRecord> records;
    for (uint32_t code : fileTypes) {
        MatchRecord byCode;
        byCode.typeCode = code;
        records.push_back(byCode);
    }
    for (uint32_t code : TranslatorSecondCodes(info)) {
        MatchRecord byCode;
        byCode.codeB = code;
        records.push_back(byCode);
    }
    for (const std::string& pattern : patterns)
        records.push_back(MatchRecordForPattern(pattern));
    if (isNew && !records.empty()) {
        const std::vector<std::string>& written = extensions.empty() ? patterns : extensions;
        MatchRecord primary = written.empty() ? MatchRecord{} : MatchRecordForPattern(written.front());
        primary.typeCode = fileTypes.empty() ? 0 : fileTypes.front();
        primary.unused = info.creator;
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

// The codes by which the translators' services say "no translator".
bool IsNoTranslatorCode(PexResult code) {
    return uint32_t(code) == 0x800412C1u || uint32_t(code) == 0x800412CDu;
}

// Keeps a translator that could not be registered, under its mapped code;
// a code that maps to 0 is no error.
void NoteFailure(const PexTranslatorInfo* info, int32_t index, int32_t code) {
    const int32_t mapped = MapTranslatorError(code);
    if (mapped == 0)
        return;
    TranslatorRegistrationFailure failure;
    failure.index = index;
    failure.code = mapped;
    if (info) {
        failure.displayName = FieldText(info->displayName, sizeof info->displayName);
        failure.formatName = FieldText(info->formatName, sizeof info->formatName);
    }
    Runtime::Get().State<FormatWriterState>().failures.push_back(std::move(failure));
}

// The name a failure is told under: the display name, else the format
// name, else its place in the services' list.
std::string FailureName(const TranslatorRegistrationFailure& f) {
    if (!f.displayName.empty())
        return f.displayName;
    if (!f.formatName.empty())
        return f.formatName;
    return f.index >= 0 ? "number " + std::to_string(f.index + 1) : std::string("list");
}

// Tells the user about the translators the registration left out: a line
// each in the plug-in log (the debug sink and the standard error), once per
// translator and code, and one alert for the first start that had any.
void ReportFailures() {
    auto& state = Runtime::Get().State<FormatWriterState>();
    std::vector<const TranslatorRegistrationFailure*> fresh;
    for (const TranslatorRegistrationFailure& f : state.failures) {
        const std::string key = f.formatName + "\n" + f.displayName + "\n" + std::to_string(f.index) + "\n" +
                                std::to_string(f.code);
        if (std::find(state.logged.begin(), state.logged.end(), key) != state.logged.end())
            continue;
        state.logged.push_back(key);
        fresh.push_back(&f);
        const std::string line = "Format translator " + FailureName(f) +
                                 (f.formatName.empty() ? std::string() : " (" + f.formatName + ")") +
                                 " was not registered: error " + std::to_string(f.code) + ".\n";
        ModletDebugText(line.c_str());
        std::fputs(line.c_str(), stderr);
    }
    if (fresh.empty() || state.alerted)
        return;
    state.alerted = true;
    std::string names;
    for (const TranslatorRegistrationFailure* f : fresh)
        names += (names.empty() ? "" : ", ") + FailureName(*f);
    std::string reason = GetErrorText(fresh.front()->code);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n'))
        reason.pop_back();
    // Within the sentence: "(an unknown error occurred)", a name's capital
    // ("PostScript") kept.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1])))
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    std::string text = (fresh.size() == 1 ? "The format translator " : "The format translators ") + names +
                       " could not be started" +
                       (reason.empty() ? std::string() : " (" + reason + ")") +
                       ". The program runs without " + (fresh.size() == 1 ? "it" : "them") + ".";
    OPtr<MString> message = NewMString(text);
    PostError(kWholeMessageItem - 1, 0, message.get());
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
    // The enable list switches translators off. Called inside a start's
    // use of the list, the lookups go to that table; called on its own
    // (after a start, which has saved and freed its table), the list is
    // read here and saved when the registration ends, so that the user's
    // choices hold and no table is left over for the next read to add to.
    struct ListUse {
        bool own = !EnableListInUse();
        ListUse() {
            if (own) {
                ReadEnableList();
                SortEnableList();
            }
        }
        ~ListUse() {
            if (own)
                (void)SaveEnableList();
        }
    } listUse;
    // Made again from the services' list: the ones of an earlier call go.
    ForgetTranslatorWriters();
    auto& state = Runtime::Get().State<FormatWriterState>();
    state.failures.clear();
    // The host's own raster formats under their component names.
    RegisterTranslationFormats();
    state.published = true;
    Held<IPexConverterList> list;
    if (const PexResult r = CreateTranslationServices(&PexIID_IPexConverterList, list.outVoid()); r != 0 || !list.get()) {
        if (r != 0 && !IsNoTranslatorCode(r))
            NoteFailure(nullptr, -1, r);
        ReportFailures();
        return 0;
    }
    int32_t count = 0, registered = 0;
    if (const PexResult r = list->vtbl->Count(list.get(), &count); r != 0) {
        if (!IsNoTranslatorCode(r))
            NoteFailure(nullptr, -1, r);
        ReportFailures();
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        Held<IPexTranslatorDesc> translator;
        if (const PexResult r = list->vtbl->At(list.get(), i, translator.out()); r != 0 || !translator.get()) {
            NoteFailure(nullptr, i, r != 0 ? r : PEX_E_MISSING);
            continue;
        }
        // Zeroed whole: a translator that fills only the record's first
        // fields leaves no codes and no filter text.
        auto info = std::make_unique<PexTranslatorInfo>();
        std::memset(info.get(), 0, sizeof *info);
        if (const PexResult r = translator->vtbl->GetInfo(translator.get(), info.get()); r != 0) {
            NoteFailure(nullptr, i, r);
            continue;
        }
        info->formatName[sizeof info->formatName - 1] = 0;
        info->displayName[sizeof info->displayName - 1] = 0;
        info->extension[sizeof info->extension - 1] = 0;
        info->filterText[sizeof info->filterText - 1] = 0;
        const std::string format(info->formatName);
        try {
            if ((info->directions & PEX_TRANSLATE_READS) && !HostReadsFormat(format) &&
                !TranslatorDisabled(*info, kImportCategoryName)) {
                // A BMP translator reads beside the program's own BMP reader;
                // any other format gets a data type of its own, listed among
                // the host's translator import types.
                const bool bmp = format == "kPexCfFormat_BMP";
                MName* type = bmp ? DataTypeBMP() : TypeForTranslator(*info);
                if (type) {
                    OPtr<VobRead> reader = NewVobRead(translator.get());
                    RegisterReader(classid::kReader, type, reader.get());
                    state.readers.push_back(reader);
                    ++registered;
                    if (!bmp)
                        AddTranslatorImportType(type, info->displayName);
                    AddDragType("DragImportTypes", type);
                }
            }
            if ((info->directions & PEX_TRANSLATE_WRITES) && !TranslatorDisabled(*info, kExportCategoryName)) {
                if (MName* type = TypeForTranslator(*info)) {
                    OPtr<VobWrite> writer = NewVobWrite(translator.get());
                    RegisterWriter(classid::kWriter, type, writer.get());
                    FormatWriters().push_back({info->formatName, writer});
                    ++registered;
                    if (format != "kPexCfFormat_PICT")
                        AddDragType("DragExportTypes", type);
                }
            }
        } catch (const ExceptionRec& e) {
            // A translator that cannot be registered is left out; the others
            // still are, and the start-up tells the user.
            NoteFailure(info.get(), i, e.code());
        } catch (const std::bad_alloc&) {
            NoteFailure(info.get(), i, err::kMemory);
        }
    }
    ReportFailures();
    return registered;
}

const std::vector<TranslatorRegistrationFailure>& TranslatorRegistrationFailures() {
    return Runtime::Get().State<vobrw_detail::FormatWriterState>().failures;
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
    ClearTranslatorImportTypes();
    UnregisterReaderObjects(classid::kVobRead);
    UnregisterWriterObjects(classid::kVobWrite);
}

}  // namespace iw
