#pragma once
// The filers of the container generations "KVX1" to "KVX5". Each fixes the
// magic and version, brings objects of the oldest files up to date while
// reading and converts a document into the older representations while
// writing (the generation conversions, installed by the document model), and
// the two newest compress the object area with the shared Flate encoder.
// Every filer reports progress through three process-wide callbacks.
//
//   class        magics          IsKindOf          write conversions from
//   KVX1Filer    KVX1, KVX2      3, 144, 272       step 1
//   KVX3Filer    KVX3            3, 8, 144, 272    step 3
//   KVX4Filer    KVX4            + 10              step 4, Flate
//   KVX5Filer    KVX5            + 527             step 5, Flate

#include <array>
#include <cstdint>

#include "Core/Object/Filer.h"
#include "Core/Object/MetaClass.h"

namespace iw {

class FlateEncode;
class MStream;
class RuntimeState;

// --- Progress callbacks (installed by the application at start-up)
using FilerBeginProc = void (*)(Filer* filer);
// The answer (true when the user asked to stop) is not used by the filers.
using FilerStepProc = bool (*)(int32_t count, int32_t total);
using FilerEndProc = void (*)();
void SetFilerProgressCallbacks(FilerBeginProc begin, FilerStepProc step, FilerEndProc end);

// Calls begin around every Read and Write and step for every 32nd object
// substituted (count, the filer's object count at that moment); end runs
// also when the transfer fails.
class ProgressFiler : public Filer {
public:
    bool IsKindOf(int32_t id) const override;
    OPtr<Object> Read(MStream* stream) override;
    void Write(Object* root, MStream* stream) override;
    Object* ReadSubstitute(Object* object, bool* keep) override;
    Object* WriteSubstitute(Object* object) override;

    int32_t GetStepCount() const { return substituteSteps_; }

protected:
    // Counts one object; every 32nd reports to the step callback.
    void Step() {
        static_assert(kQuickSubstituteRun == 32);
        if ((++substituteSteps_ & (kQuickSubstituteRun - 1)) == 0)
            ReportStep();
    }

private:
    [[gnu::noinline]] void ReportStep();
};

// --- The generation conversions. Reading: an object just read is brought
// up to date (the object itself or a replacement). Writing: the chain of
// conversion steps, entered at firstStep (1, 3, 4 or 5), answers the object
// to write (null for a null reference), held for the filer, which keeps a
// new one registered until the write ends. The document model installs
// them; without them every object is kept as it is.
using ReadConversion = Object* (*)(Filer& filer, Object* object, bool* keep);
using WriteConversion = OPtr<Object> (*)(Filer& filer, Object* object, int32_t firstStep);
// Whether the write conversion entered at firstStep may answer anything but
// the object itself: an object it answers false for is written as it is
// without the conversion being called (nearly every object of a document,
// which then costs neither the call nor a hold on the object). Without one
// the conversion sees every object.
using WriteConversionNeeded = bool (*)(const Object& object, int32_t firstStep);
// Installing conversions drops the previous ones' filter unless a filter
// for the new write conversion is given with them. neededByClass declares
// that the filter's answer, for one first step, follows from the object's
// class record alone: a write then asks it once for each class (of the
// class table) and keeps the answer for the rest of the write.
void SetGenerationConversions(ReadConversion read, WriteConversion write, WriteConversionNeeded needed = nullptr,
                              bool neededByClass = false);
// The conversions the document model declares at namespace scope; every
// fresh process state starts with them.
// Called at the end of every write of a first-generation filer: the symbol
// instances forget the filer they remembered while converting.
// The generation conversions provide it (below); a test may replace it for
// its runtime.
using WriteEndHook = void (*)(Filer& filer);
void SetSymbolWriteEndHookForTesting(WriteEndHook hook);
// The end hook given here, too, is where every fresh process state starts.
struct GenerationConversionProvider {
    GenerationConversionProvider(ReadConversion read, WriteConversion write, WriteConversionNeeded needed = nullptr,
                                 WriteEndHook writeEnd = nullptr, bool neededByClass = false);
};

class KVX1Filer : public ProgressFiler {
public:
    bool IsKindOf(int32_t id) const override;
    Object* ReadSubstitute(Object* object, bool* keep) override;
    void Write(Object* root, MStream* stream) override;
    Object* WriteSubstitute(Object* object) override;
    void EndWrite() override;

protected:
    // The first step of the write conversion chain of this generation.
    virtual int32_t FirstWriteStep() const { return 1; }

private:
    // Installing conversions disarms the quick answer of every filer
    // writing in that state.
    friend void SetGenerationConversions(ReadConversion read, WriteConversion write, WriteConversionNeeded needed,
                                         bool neededByClass);
    friend void SetFilerProgressCallbacks(FilerBeginProc begin, FilerStepProc step, FilerEndProc end);
    // The step callback installed now (SetFilerProgressCallbacks).
    static FilerStepProc TheGenerationStateStep();

    // The quick answer armed for the rows that answer themselves under the
    // conversions just read (a filer of a derived class, which may answer
    // otherwise, never arms it); without a progress step callback, the
    // queries that would report do nothing else and are answered quickly
    // too (installing callbacks disarms it, as installing conversions does).
    void ArmQuick(const uint8_t* selfByRow) {
        if (quickArmable_)
            ArmQuickSubstitute(selfByRow, TheGenerationStateStep() != nullptr);
    }
    // The substitute query outside Write (from the process state) and for
    // a null reference.
    [[gnu::noinline]] Object* SubstituteUncommon(Object* object);
    // The filter asked about an object whose class has no answer kept;
    // with byClass, the answer is kept for a row of the class table.
    [[gnu::noinline]] Object* AskNeeded(Object* object, const MetaClass* record, WriteConversionNeeded needed,
                                        WriteConversion convert, bool byClass);
    // The conversion called, a new object registered.
    [[gnu::noinline]] Object* Convert(Object* object, WriteConversion convert, int32_t firstStep);

    // While Write runs: the process's generation state and FirstWriteStep's
    // answer, fetched once for the substitute queries of every object.
    RuntimeState* writeState_ = nullptr;
    int32_t writeFirstStep_ = 1;
    // A filter declared to answer by class: its answers for this write, by
    // class id (0 not asked yet, 1 passed, 2 converted), for the filter
    // neededFor_ (answers of another one are dropped when it is installed).
    WriteConversionNeeded neededFor_ = nullptr;
    std::array<uint8_t, kClassTableSize> neededByClass_{};
    // While Write runs: whether this filer is of one of the generation
    // classes themselves (so that its WriteSubstitute is this one), and the
    // next filer writing in the same state.
    bool quickArmable_ = false;
    KVX1Filer* nextWriting_ = nullptr;
};

class KVX3Filer : public KVX1Filer {
public:
    bool IsKindOf(int32_t id) const override;

protected:
    int32_t FirstWriteStep() const override { return 3; }
};

class KVX4Filer : public KVX3Filer {
public:
    bool IsKindOf(int32_t id) const override;
    // The shared encoder.
    Filter* GetCompressFilter() override;
    // Nothing without the shared encoder, "" at level 0, else "FlateDecode".
    void GetFilterClassName(std::string& name) override;

protected:
    int32_t FirstWriteStep() const override { return 4; }
};

class KVX5Filer : public KVX4Filer {
public:
    bool IsKindOf(int32_t id) const override;

protected:
    int32_t FirstWriteStep() const override { return 5; }
};

// --- The shared Flate encoder of the newest generations
// Made once at start-up at level 9; kept for the life of the process state.
void CreateSharedFlateEncoder();
// The encoder, or null before it was made.
FlateEncode* GetSharedFlateEncoder();
// The level of the next compressed write (values below -1 become -1).
void SetSharedFlateLevel(int32_t level);

// Checks the eight bytes at the stream's position (4 when the complement
// does not match or the magic is not one of "KVX1".."KVX5") and answers a
// filer set up for that generation; the stream is back at its position and
// the expected header version is set (3 for "KVX1", else 4).
CPtr<Filer> ReadWithKVXFiler(MStream* stream);
// The header version a native reader expects of the document just read.
int32_t GetExpectedHeaderVersion();
void SetExpectedHeaderVersion(int32_t version);

}  // namespace iw
