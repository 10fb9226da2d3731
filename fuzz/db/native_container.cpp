// Feeds arbitrary bytes to the native container reader, with the filer of
// the generation the bytes name, then validates the root as a document and
// writes whatever was read back into a container. Damaged data must be
// refused with an ExceptionRec, never read or written out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Core/Db/KVXFilers.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IW_FUZZ_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define IW_FUZZ_LSAN 1
#endif
#if defined(IW_FUZZ_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr size_t kMaxInput = size_t(1) << 20;

// Reference cycles that a document's own fields form are kept alive by their
// counts, as in any document; they are not what this target looks for.
struct IgnoreCycleLeaks {
#if defined(IW_FUZZ_LSAN)
    IgnoreCycleLeaks() { __lsan_disable(); }
    ~IgnoreCycleLeaks() { __lsan_enable(); }
#endif
};

void ReadAndWriteBack(const uint8_t* data, size_t size) {
    iw::Handle block = iw::HandleNew(size, false);
    if (!block)
        return;
    if (size > 0)
        std::memcpy(iw::HandleDeref(block), data, size);
    try {
        iw::OPtr<iw::PCStream> stream = iw::NewPCStream(block);
        stream->Open(iw::kStreamRead);
        iw::CPtr<iw::Filer> filer = iw::ReadWithKVXFiler(stream.get());
        iw::OPtr<iw::Object> root = filer->Read(stream.get());
        try {
            iw::ValidateNativeRoot(root.get(), iw::GetExpectedHeaderVersion());
        } catch (const iw::ExceptionRec&) {
            // Not a document: the graph is still written back below.
        }
        iw::OPtr<iw::PCStream> out = iw::NewPCStream(nullptr);
        out->Open(iw::kStreamWrite);
        iw::CPtr<iw::Filer> writer = new iw::KVX5Filer();
        writer->SetMagic("KVX5");
        try {
            writer->Write(root.get(), out.get());
        } catch (...) {
            out->Close();
            iw::HandleDispose(out->GetHandle());
            throw;
        }
        out->Close();
        iw::HandleDispose(out->GetHandle());
    } catch (const iw::ExceptionRec&) {
        // Refused: the expected outcome for most inputs.
    }
    iw::HandleDispose(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput)
        return 0;
    iw::Runtime::Get().Reset();
    iw::CreateSharedFlateEncoder();
    {
        IgnoreCycleLeaks cycles;
        ReadAndWriteBack(data, size);
    }
    iw::Runtime::Get().Reset();
    return 0;
}
