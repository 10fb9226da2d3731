// The stream operations of IPexIw80Callback: streams over files and over
// component streams, opening, closing (and deleting), flushing, the file
// behind a stream, and TIFF images written from a plug-in's row procedure.
// Each answers 0, 0x80040001 for an invalid stream or a missing argument,
// or the code of the ExceptionRec it caught; the streams it makes stay
// alive until the plug-in call ends.

#include <cstring>
#include <string>

#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/VobStream.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MStream.h"

namespace iw {

namespace callbackstreams_detail {

constexpr int32_t kMissing = int32_t(0x80040001u);
// The longest path IWIStreamGetFileSpec writes, with its zero.
constexpr size_t kFileSpecBytes = 260;

// A status operation: an ExceptionRec gives its code, running out of
// memory -108.
template <class F>
int32_t Status(F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (const ExceptionRec& e) {
        return e.code();
    } catch (...) {
        return -108;
    }
}

// A plug-in's row procedure: writes row `row` to the stream it is given and
// answers 0, or a code that stops the writing.
using PlugInRowProc = int32_t (*)(void* stream, int32_t row, void* reference);

struct RowCall {
    PlugInRowProc proc;
    void* stream;  // what the procedure is handed
    void* reference;
};

void CallRow(MStream*, uint32_t row, void* user) {
    const auto* call = static_cast<const RowCall*>(user);
    if (const int32_t code = call->proc(call->stream, int32_t(row), call->reference))
        throw ExceptionRec(code);
}

int32_t WriteTiff(MStream* stream, void* handed, const void* description, const uint8_t* red,
                  const uint8_t* green, const uint8_t* blue, PlugInRowProc proc, void* reference) {
    if (!description || !proc)
        return kMissing;
    RowCall call{proc, handed, reference};
    return TiffWriteFromRows(stream, static_cast<const uint8_t*>(description), red, green, blue, &CallRow, &call,
                             nullptr);
}

void* StreamOpenFile(::IPexIw80Callback*, const char* path, int32_t create) {
    try {
        CbkMaybeFault();
        if (!path || !*path)
            return nullptr;
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        if (create)
            file->Create();
        OPtr<MFileStream> stream(NewFileStream(file.get()));
        CbkKeepTillExit(stream.get());
        return static_cast<Object*>(stream.get());
    } catch (...) {
        return nullptr;
    }
}

void* StreamFromPexStream(::IPexIw80Callback*, ::IPexStream* component) {
    try {
        CbkMaybeFault();
        if (!component)
            return nullptr;
        OPtr<VobStream> stream(NewVobStream(component));
        CbkKeepTillExit(stream.get());
        return static_cast<Object*>(stream.get());
    } catch (...) {
        return nullptr;
    }
}

int32_t StreamOpen(::IPexIw80Callback*, void* stream, int32_t mode) {
    return Status([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, "IWIStreamOpen");
        if (!s || (mode != 0 && mode != 1))
            return kMissing;
        s->Open(mode == 1 ? kStreamWrite : kStreamRead);
        return 0;
    });
}

int32_t StreamClose(::IPexIw80Callback*, void* stream, int32_t deleteFile) {
    return Status([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, "IWIStreamClose");
        if (!s)
            return kMissing;
        MFile* file = s->IsKindOf(classid::kMFileStream) ? static_cast<MFileStream*>(s)->GetFile() : nullptr;
        // A file stream is closed only when it is open.
        if (!file || s->IsOpen())
            s->Close();
        if (deleteFile && file)
            file->Delete();
        return 0;
    });
}

int32_t StreamFlush(::IPexIw80Callback*, void* stream) {
    return Status([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, "IWIStreamClose");
        if (!s)
            return kMissing;
        s->Flush();
        return 0;
    });
}

int32_t StreamGetFileSpec(::IPexIw80Callback*, void* stream, char* out) {
    if (out)
        out[0] = '\0';
    return Status([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, "IWIStreamGetFileSpec");
        if (!s || !out)
            return kMissing;
        MFile* file = s->IsKindOf(classid::kMFileStream) ? static_cast<MFileStream*>(s)->GetFile() : nullptr;
        if (!file)
            return kMissing;
        std::string path;
        file->GetPath(path);
        const size_t n = std::min(path.size(), kFileSpecBytes - 1);
        std::memcpy(out, path.data(), n);
        out[n] = '\0';
        return 0;
    });
}

PexResult StreamWriteTiffFromProc(::IPexIw80Callback*, void* stream, const void* description, const uint8_t* red,
                                const uint8_t* green, const uint8_t* blue, PlugInRowProc proc, void* reference) {
    return Status([&]() -> int32_t {
        MStream* s = CbkCheckStream(stream, "IWIStreamWriteTiffFromProc");
        if (!s)
            return kMissing;
        return WriteTiff(s, stream, description, red, green, blue, proc, reference);
    });
}

PexResult WriteTiffToPexStream(::IPexIw80Callback*, ::IPexStream* component, const void* description,
                             const uint8_t* red, const uint8_t* green, const uint8_t* blue, PlugInRowProc proc,
                             void* reference) {
    return Status([&]() -> int32_t {
        if (!component || !proc)
            return kMissing;
        OPtr<VobStream> stream(NewVobStream(component));
        return WriteTiff(stream.get(), component, description, red, green, blue, proc, reference);
    });
}

}  // namespace callbackstreams_detail

void FillIw80StreamSlots(IPexIw80CallbackVtbl& t) {
    using namespace callbackstreams_detail;
    t.IWIWriteTiffToPexStream = WriteTiffToPexStream;
    t.IWIStreamWriteTiffFromProc = StreamWriteTiffFromProc;
    t.IWIStreamGetFileSpec = StreamGetFileSpec;
    t.IWIStreamOpenFile = StreamOpenFile;
    t.IWIStreamFromPexStream = StreamFromPexStream;
    t.IWIStreamOpen = StreamOpen;
    t.IWIStreamClose = StreamClose;
    t.IWIStreamFlush = StreamFlush;
}

}  // namespace iw
