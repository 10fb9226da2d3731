#include "Core/Db/KVXFilers.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "Core/Object/FlateFilter.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct ProvidedConversions {
    ReadConversion read = nullptr;
    WriteConversion write = nullptr;
    WriteConversionNeeded writeNeeded = nullptr;
    WriteEndHook writeEnd = nullptr;
    bool writeNeededByClass = false;
};

ProvidedConversions& Provided() {
    static ProvidedConversions provided;
    return provided;
}

struct GenerationState : RuntimeState {
    FilerBeginProc begin = nullptr;
    FilerStepProc step = nullptr;
    FilerEndProc end = nullptr;
    ReadConversion readConversion = nullptr;
    WriteConversion writeConversion = nullptr;
    WriteConversionNeeded writeConversionNeeded = nullptr;
    // Whether writeConversionNeeded answers by class alone.
    bool writeNeededByClass = false;
    WriteEndHook symbolWriteEnd = nullptr;
    // The generation filers whose Write runs in this state, the latest
    // first, chained through their nextWriting_: installing conversions
    // disarms their quick substitute answers.
    KVX1Filer* writing = nullptr;
    OPtr<FlateEncode> encoder;
    int32_t expectedHeaderVersion = 4;
    GenerationState()
        : readConversion(Provided().read),
          writeConversion(Provided().write),
          writeConversionNeeded(Provided().writeNeeded),
          writeNeededByClass(Provided().writeNeededByClass),
          symbolWriteEnd(Provided().writeEnd) {}
};

GenerationState& TheGenerationState() {
    return Runtime::Get().State<GenerationState>();
}

// Calls the end callback when a transfer is over, also after a failure.
class ProgressRun {
public:
    explicit ProgressRun(Filer* filer) {
        if (FilerBeginProc begin = TheGenerationState().begin)
            begin(filer);
    }
    ~ProgressRun() {
        if (FilerEndProc end = TheGenerationState().end)
            end();
    }
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;
};

constexpr int32_t kFilerId = 144;
constexpr int32_t kKVX1FilerId = 3;
constexpr int32_t kKVX3FilerId = 8;
constexpr int32_t kKVX4FilerId = 10;
constexpr int32_t kKVX5FilerId = 527;

}  // namespace

void SetFilerProgressCallbacks(FilerBeginProc begin, FilerStepProc step, FilerEndProc end) {
    GenerationState& s = TheGenerationState();
    s.begin = begin;
    s.step = step;
    s.end = end;
    // The writes in progress may now have progress to report: they ask
    // WriteSubstitute again from their next query on, which arms their
    // quick answer for the callback installed.
    for (KVX1Filer* filer = s.writing; filer; filer = filer->nextWriting_)
        filer->DisarmQuickSubstitute();
}

FilerStepProc KVX1Filer::TheGenerationStateStep() {
    return TheGenerationState().step;
}

void SetGenerationConversions(ReadConversion read, WriteConversion write, WriteConversionNeeded needed,
                              bool neededByClass) {
    GenerationState& s = TheGenerationState();
    s.readConversion = read;
    s.writeConversion = write;
    s.writeConversionNeeded = write ? needed : nullptr;
    s.writeNeededByClass = s.writeConversionNeeded && neededByClass;
    // The writes in progress ask WriteSubstitute again from their next
    // query on, which arms the answers of these conversions.
    for (KVX1Filer* filer = s.writing; filer; filer = filer->nextWriting_)
        filer->DisarmQuickSubstitute();
}

GenerationConversionProvider::GenerationConversionProvider(ReadConversion read, WriteConversion write,
                                                           WriteConversionNeeded needed, WriteEndHook writeEnd,
                                                           bool neededByClass) {
    Provided() = {read, write, write ? needed : nullptr, writeEnd, write && needed && neededByClass};
}

void SetSymbolWriteEndHookForTesting(WriteEndHook hook) {
    TheGenerationState().symbolWriteEnd = hook;
}

// --- ProgressFiler

bool ProgressFiler::IsKindOf(int32_t id) const {
    return id == kFilerId || id == classid::kObject;
}

OPtr<Object> ProgressFiler::Read(MStream* stream) {
    substituteSteps_ = 0;
    ProgressRun run(this);
    return Filer::Read(stream);
}

void ProgressFiler::Write(Object* root, MStream* stream) {
    substituteSteps_ = 0;
    ProgressRun run(this);
    Filer::Write(root, stream);
}

void ProgressFiler::ReportStep() {
    if (FilerStepProc step = TheGenerationState().step)
        step(substituteSteps_, GetObjectCount());
}

Object* ProgressFiler::ReadSubstitute(Object* object, bool*) {
    Step();
    return object;
}

Object* ProgressFiler::WriteSubstitute(Object* object) {
    Step();
    return object;
}

// --- The generation filers

bool KVX1Filer::IsKindOf(int32_t id) const {
    return id == kKVX1FilerId || ProgressFiler::IsKindOf(id);
}

Object* KVX1Filer::ReadSubstitute(Object* object, bool* keep) {
    Object* kept = ProgressFiler::ReadSubstitute(object, keep);
    if (ReadConversion convert = TheGenerationState().readConversion)
        kept = convert(*this, kept, keep);
    return kept;
}

void KVX1Filer::Write(Object* root, MStream* stream) {
    // The state lives as long as the process state, which a write does not
    // outlast; its conversions are still read at each query, so that ones
    // installed during the write apply from then on. The filer is listed
    // in the state as writing until the write ends.
    GenerationState& state = TheGenerationState();
    struct Forget {
        KVX1Filer& filer;
        GenerationState& state;
        ~Forget() {
            filer.DisarmQuickSubstitute();
            for (KVX1Filer** link = &state.writing; *link; link = &(*link)->nextWriting_) {
                if (*link == &filer) {
                    *link = filer.nextWriting_;
                    break;
                }
            }
            filer.nextWriting_ = nullptr;
            filer.writeState_ = nullptr;
        }
    } forget{*this, state};
    bool listed = false;
    for (const KVX1Filer* filer = state.writing; filer && !listed; filer = filer->nextWriting_)
        listed = filer == this;
    if (!listed) {
        nextWriting_ = state.writing;
        state.writing = this;
    }
    writeState_ = &state;
    writeFirstStep_ = FirstWriteStep();
    neededFor_ = nullptr;
    const std::type_info& type = typeid(*this);
    quickArmable_ = type == typeid(KVX1Filer) || type == typeid(KVX3Filer) || type == typeid(KVX4Filer) ||
                    type == typeid(KVX5Filer);
    DisarmQuickSubstitute();
    ProgressFiler::Write(root, stream);
}

namespace {

constexpr auto kClassRows = static_cast<size_t>(kClassTableSize);

// Every row answers itself: no write conversion installed.
constexpr std::array<uint8_t, kClassRows> kEveryRowSelf = [] {
    std::array<uint8_t, kClassRows> rows{};
    rows.fill(1);
    return rows;
}();

}  // namespace

Object* KVX1Filer::WriteSubstitute(Object* object) {
    // The common answer, the object itself, costs the record's fetch and,
    // under a filter that answers by class, one look at the answer kept for
    // the class. The conversions of the state fetched for the write are
    // still read at every query, so that ones installed during the write
    // apply from then on.
    //
    // Where the answer follows from the class alone, the quick answer is
    // armed for the rows answering themselves (the collecting pass then
    // takes them without this call) before anything is called that might
    // install other conversions, which disarms it again.
    Step();
    if (!writeState_ || !object)
        return SubstituteUncommon(object);
    const MetaClass* record = object->GetMetaClass();
    const auto& s = static_cast<const GenerationState&>(*writeState_);
    WriteConversion convert = s.writeConversion;
    if (!convert) {
        ArmQuick(kEveryRowSelf.data());
        return object;
    }
    WriteConversionNeeded needed = s.writeConversionNeeded;
    if (!needed)
        return Convert(object, convert, writeFirstStep_);
    if (s.writeNeededByClass && needed == neededFor_) {
        ArmQuick(neededByClass_.data());
        if (const size_t row = ClassTableRow(record); row < kClassRows) {
            if (const uint8_t known = neededByClass_[row]; known == 1)
                return object;
            else if (known == 2)
                return Convert(object, convert, writeFirstStep_);
        }
    }
    return AskNeeded(object, record, needed, convert, s.writeNeededByClass);
}

Object* KVX1Filer::SubstituteUncommon(Object* object) {
    const GenerationState& s = writeState_ ? static_cast<const GenerationState&>(*writeState_) : TheGenerationState();
    WriteConversion convert = s.writeConversion;
    if (!convert)
        return object;
    const int32_t firstStep = writeState_ ? writeFirstStep_ : FirstWriteStep();
    if (s.writeConversionNeeded && object && !s.writeConversionNeeded(*object, firstStep))
        return object;
    return Convert(object, convert, firstStep);
}

Object* KVX1Filer::AskNeeded(Object* object, const MetaClass* record, WriteConversionNeeded needed,
                             WriteConversion convert, bool byClass) {
    const bool answer = needed(*object, writeFirstStep_);
    if (const size_t row = ClassTableRow(record); byClass && row < kClassRows) {
        // The answers kept belong to one filter: another one starts afresh.
        if (needed != neededFor_) {
            DisarmQuickSubstitute();
            neededByClass_.fill(0);
            neededFor_ = needed;
        }
        neededByClass_[row] = answer ? 2 : 1;
    }
    return answer ? Convert(object, convert, writeFirstStep_) : object;
}

Object* KVX1Filer::Convert(Object* object, WriteConversion convert, int32_t firstStep) {
    // The caller holds the object for the time of the call (the writer's
    // walk holds every object it passes here).
    OPtr<Object> result = convert(*this, object, firstStep);
    // The registration keeps a new object alive until the write ends.
    if (result.get() != object)
        RegisterSubstitute(object, result.get());
    return result.get();
}

void KVX1Filer::EndWrite() {
    if (WriteEndHook hook = TheGenerationState().symbolWriteEnd)
        hook(*this);
}

bool KVX3Filer::IsKindOf(int32_t id) const {
    return id == kKVX3FilerId || KVX1Filer::IsKindOf(id);
}

bool KVX4Filer::IsKindOf(int32_t id) const {
    return id == kKVX4FilerId || KVX3Filer::IsKindOf(id);
}

Filter* KVX4Filer::GetCompressFilter() {
    return GetSharedFlateEncoder();
}

void KVX4Filer::GetFilterClassName(std::string& name) {
    name.clear();
    const FlateEncode* encoder = GetSharedFlateEncoder();
    if (encoder && encoder->GetLevel() != 0)
        name = "FlateDecode";
}

bool KVX5Filer::IsKindOf(int32_t id) const {
    return id == kKVX5FilerId || KVX4Filer::IsKindOf(id);
}

// --- The shared encoder

void CreateSharedFlateEncoder() {
    GenerationState& s = TheGenerationState();
    if (s.encoder)
        return;
    s.encoder = NewObject<FlateEncode>();
    s.encoder->SetLevel(kFlateBestLevel);
}

FlateEncode* GetSharedFlateEncoder() {
    return TheGenerationState().encoder.get();
}

void SetSharedFlateLevel(int32_t level) {
    if (FlateEncode* encoder = GetSharedFlateEncoder())
        encoder->SetLevel(level);
}

// --- Choosing the filer of a file

int32_t GetExpectedHeaderVersion() {
    return TheGenerationState().expectedHeaderVersion;
}

void SetExpectedHeaderVersion(int32_t version) {
    TheGenerationState().expectedHeaderVersion = version;
}

CPtr<Filer> ReadWithKVXFiler(MStream* stream) {
    if (!stream)
        Raise(err::kStreamNotOpen);
    const int32_t position = stream->GetPosition();
    uint8_t header[8] = {};
    int32_t count = 8;
    stream->Read(&count, header);
    stream->Seek(position);
    if (count != 8)
        Raise(err::kBadData);
    for (int i = 0; i < 4; ++i)
        if (header[4 + i] != static_cast<uint8_t>(~header[i]))
            Raise(err::kBadData);
    char magic[5] = {};
    std::memcpy(magic, header, 4);
    CPtr<Filer> filer;
    if (std::strcmp(magic, "KVX5") == 0)
        filer = new KVX5Filer();
    else if (std::strcmp(magic, "KVX4") == 0)
        filer = new KVX4Filer();
    else if (std::strcmp(magic, "KVX3") == 0)
        filer = new KVX3Filer();
    else if (std::strcmp(magic, "KVX2") == 0 || std::strcmp(magic, "KVX1") == 0)
        filer = new KVX1Filer();
    else
        Raise(err::kBadData);
    filer->SetMagic(magic);
    SetExpectedHeaderVersion(magic[3] == '1' ? 3 : 4);
    return filer;
}

}  // namespace iw
