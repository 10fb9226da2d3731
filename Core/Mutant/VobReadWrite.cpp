#include "Core/Mutant/VobReadWrite.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Mutant/CallbackFrame.h"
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
#include "Core/Object/Runtime.h"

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

MName* TypeForTranslator(const PexTranslatorInfo& info) {
    std::string name = "DataType";
    name.append(info.displayName, strnlen(info.displayName, sizeof info.displayName));
    if (MName* known = FindDataType(name))
        return known;
    MName* type = RegisterDataType(name);
    if (!type)
        return nullptr;
    std::string description(info.displayName, strnlen(info.displayName, sizeof info.displayName));
    const std::string extension(info.extension, strnlen(info.extension, sizeof info.extension));
    description += " image";
    SetDataTypeDescription(type, description);
    if (!extension.empty()) {
        const MatchRecord record = MatchRecordForPattern("." + extension);
        SetDataTypeRecord(type, record);
        AddMatchRecord(type, record);
    }
    return type;
}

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

bool VobWrite::WriteSpecial(Object*, MFile* file, Object* document, Object*) {
    using namespace vobrw_detail;
    const std::string path = ServicePath(file);
    Held<IPexConvertUtils> utils;
    Held<IPexReader> feeder;
    Held<IPexWriteTranslator> writer;
    PexFileSpec spec{};
    try {
        Check(CreateTranslationServices(&PexIID_IPexConvertUtils, utils.outVoid()));
        Check(NewWriterFeeder(document, feeder.out()));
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

void VobWrite::Write(MName*, MStream* stream, Object* document, Object*, MFile*) {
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
        Check(NewWriterFeeder(document, feeder.out()));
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

int32_t RegisterTranslatorReadersWriters() {
    using namespace vobrw_detail;
    // Made again from the services' list: the ones of an earlier call go.
    ForgetTranslatorWriters();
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
        try {
            MName* type = TypeForTranslator(info);
            if (!type)
                continue;
            if (info.directions & PEX_TRANSLATE_READS) {
                OPtr<VobRead> reader = NewVobRead(translator.get());
                RegisterReader(classid::kReader, type, reader.get());
                Runtime::Get().State<FormatWriterState>().readers.push_back(reader);
                ++registered;
            }
            if (info.directions & PEX_TRANSLATE_WRITES) {
                OPtr<VobWrite> writer = NewVobWrite(translator.get());
                RegisterWriter(classid::kWriter, type, writer.get());
                FormatWriters().push_back({info.formatName, writer});
                ++registered;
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
    UnregisterReaderObjects(classid::kVobRead);
    UnregisterWriterObjects(classid::kVobWrite);
}

}  // namespace iw
