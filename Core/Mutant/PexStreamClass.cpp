/*
 * Puts a host MStream behind a table of plain functions that a component calls as IPexStream. Make
 * has the session create the instance and then places the stream in it, while the open flag, mode
 * and access kind live in the interface object. Open and WrapOpenMStream set that state and Close
 * clears it. The stream operations in between run through WhenOpen, which refuses a closed stream
 * and turns exceptions into result codes, so that none crosses the table into the component.
 */
#include "Core/Mutant/PexStreamClass.h"

#include <atomic>
#include <utility>

#include "Core/Mutant/ModletHost.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"

namespace iw {

namespace pexstream_detail {

// The header has to stay first: the host passes a PexInstanceHeader pointer and the code casts it
// straight to Instance.
struct Instance {
    PexInstanceHeader header;
    MStream* stream;  // one reference, or null
};

HostInterfaceObject* Obj(::IPexStream* self) {
    return static_cast<HostInterfaceObject*>(static_cast<void*>(self));
}
MStream* StreamOf(::IPexStream* self) {
    return reinterpret_cast<Instance*>(Obj(self)->owner)->stream;
}
bool IsOpen(::IPexStream* self) {
    return Obj(self)->active != 0;
}

// The host stream's numbering of the interface's modes 0, 1 and 2.
int16_t HostMode(int32_t mode) {
    // Anything but 0 and 1 maps to write, so Open checks the range before it calls this.
    return mode == 0 ? kStreamRead : mode == 1 ? kStreamReadWrite : kStreamWrite;
}

// An open stream's operation: not open answers PEX_E_NOTOPEN; a host
// failure answers its code.
template <class F>
PexResult WhenOpen(::IPexStream* self, F&& body) {
    if (!IsOpen(self) || !StreamOf(self))
        return PEX_E_NOTOPEN;
    try {
        return body(*StreamOf(self));
    } catch (const ExceptionRec& e) {
        // An exception carrying code 0 would read as success, so it becomes PEX_E_IO.
        return e.code() ? PexResult(e.code()) : PEX_E_IO;
    } catch (...) {
        return PEX_E_IO;
    }
}

// The owner answers, so a component can get from this interface to whatever else the instance
// offers.
PexResult Query(::IPexStream* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
uint32_t AddRef(::IPexStream* self) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    owner->vtbl->AddRef(owner);
    // The owner and the interface object are both counted, but the result is the interface's own
    // count: with refs at 1 it returns 2.
    return uint32_t(std::atomic_ref<int32_t>(Obj(self)->refs).fetch_add(1) + 1);
}
uint32_t Release(::IPexStream* self) {
    return HostInterfaceRelease(self);
}

// The state is recorded only after the host stream has opened, so a failed Open leaves the
// interface closed and it can be tried again.
PexResult Open(::IPexStream* self, int32_t mode, int32_t access) {
    MStream* stream = StreamOf(self);
    if (!stream)
        return PEX_E_WRONGSTATE;
    if (IsOpen(self))
        return PEX_E_ALREADYOPEN;
    if (mode < 0 || mode > 2)
        return PEX_E_ACCESS;
    // Kind 0 is accepted here but later makes SetPos and GetEnd answer PEX_E_POSITION.
    if (access < 0 || access > 2)
        return PEX_E_POSITION;
    try {
        stream->Open(HostMode(mode));
    } catch (const ExceptionRec& e) {
        return e.code() ? PexResult(e.code()) : PEX_E_IO;
    } catch (...) {
        return PEX_E_IO;
    }
    Obj(self)->current = mode;
    Obj(self)->total = access;
    Obj(self)->active = 1;
    return 0;
}

PexResult Close(::IPexStream* self) {
    const PexResult r = WhenOpen(self, [](MStream& s) -> PexResult {
        s.Flush();
        s.Close();
        return 0;
    });
    // A flush or close that fails still marks the interface closed; the failure code is returned
    // all the same.
    if (r != PEX_E_NOTOPEN)
        Obj(self)->active = 0;
    return r;
}

// The count goes in as n and comes back as the bytes read. Asking for 100 with 40 left gives n =
// 40, *got = 40 and PEX_E_EOF. A count of 0 or less succeeds with nothing read, while a null
// buffer with a positive count ends as PEX_E_EOF.
PexResult ReadInto(MStream& s, void* buffer, int32_t count, int32_t* got) {
    int32_t n = count > 0 && buffer ? count : 0;
    if (n > 0)
        s.Read(&n, buffer);
    if (n < 0 || n > count)
        n = 0;
    if (got)
        *got = n;
    return n < count ? PEX_E_EOF : 0;
}

PexResult Read(::IPexStream* self, void* buffer, int32_t count, int32_t* got) {
    // Cleared before the open check, so the caller sees 0 when the stream is closed or raises.
    if (got)
        *got = 0;
    return WhenOpen(self, [&](MStream& s) { return ReadInto(s, buffer, count, got); });
}

PexResult Peek(::IPexStream* self, void* buffer, int32_t count, int32_t* got) {
    if (got)
        *got = 0;
    return WhenOpen(self, [&](MStream& s) {
        const int32_t at = s.GetPosition();
        const PexResult r = ReadInto(s, buffer, count, got);
        // Goes back after a short read too, so a peek that ends in PEX_E_EOF leaves the position
        // where it was.
        s.Seek(at);
        return r;
    });
}

PexResult Write(::IPexStream* self, const void* buffer, int32_t count, int32_t* written) {
    if (written)
        *written = 0;
    return WhenOpen(self, [&](MStream& s) -> PexResult {
        if (count <= 0 || !buffer)
            return count < 0 || (count > 0 && !buffer) ? PEX_E_EOF : 0;
        const int32_t before = s.GetPosition();
        int32_t n = count;
        s.Write(&n, buffer);
        // A stream that writes all or raises leaves the count as asked; the
        // position says how far it came.
        const int32_t moved = s.GetPosition() - before;
        // From position 200, a write of 100 that ends at 260 counts as 60 and answers PEX_E_EOF.
        // If the position did not advance, the stream's own count n is taken.
        const int32_t done = moved > 0 && moved < n ? moved : n;
        if (written)
            *written = done;
        return done < count ? PEX_E_EOF : 0;
    });
}

PexResult GetPos(::IPexStream* self, int32_t* position) {
    return WhenOpen(self, [&](MStream& s) -> PexResult {
        const int32_t at = s.GetPosition();
        if (position)
            *position = at;
        return 0;
    });
}

PexResult SetPos(::IPexStream* self, int32_t position) {
    return WhenOpen(self, [&](MStream& s) -> PexResult {
        if (Obj(self)->total == 0)
            return PEX_E_POSITION;
        s.Seek(position);
        return 0;
    });
}

PexResult GetEnd(::IPexStream* self, int32_t* size) {
    return WhenOpen(self, [&](MStream& s) -> PexResult {
        if (Obj(self)->total == 0)
            return PEX_E_POSITION;
        const int32_t n = s.GetSize();
        if (size)
            *size = n;
        return 0;
    });
}

PexResult Flush(::IPexStream* self) {
    return WhenOpen(self, [](MStream& s) -> PexResult {
        s.Flush();
        return 0;
    });
}

PexResult GetModes(::IPexStream* self, int32_t* mode, int32_t* access) {
    return WhenOpen(self, [&](MStream&) -> PexResult {
        // Reports the mode in the interface's numbering, not the HostMode value the stream was
        // opened with.
        if (mode)
            *mode = Obj(self)->current;
        if (access)
            *access = Obj(self)->total;
        return 0;
    });
}

// Filled by position, so the order must follow the members of IPexStreamVtbl.
const ::IPexStreamVtbl kTable = {Query, AddRef, Release, Open,   Close,  Read,    Peek,
                                 Write, GetPos, SetPos,  GetEnd, Flush,  GetModes};

PexResult Create(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kTable, out);
}
const HostInterfaceRecord kInterfaces[] = {
    {&PexIID_IPexStream, Create, "IPexStream"},
};

PexResult Make(MStream* stream, ::IPexStream** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    PexSession* session = GetModletSession();
    if (!stream || !session)
        return PEX_E_MISSING;
    void* made = nullptr;
    if (PexResult r = PexCreateInstance(session, &PexCLSID_MStream, &PexIID_IPexStream, &made))
        return r;
    auto* iface = static_cast<::IPexStream*>(made);
    auto* instance = reinterpret_cast<Instance*>(Obj(iface)->owner);
    // Retained before the earlier stream is released, so the count cannot drop to zero in between
    // if both are the same object.
    stream->Retain();
    if (MStream* before = std::exchange(instance->stream, stream))
        before->Release();
    *out = iface;
    return 0;
}

}  // namespace pexstream_detail

std::span<const HostInterfaceRecord> PexStreamInterfaces() {
    return pexstream_detail::kInterfaces;
}

uint32_t PexStreamInstanceSize() {
    return uint32_t(sizeof(pexstream_detail::Instance));
}

PexResult PexStreamInstanceInit(PexInstanceHeader* instance) {
    // An instance the session creates without Make keeps this null, and its Open then answers
    // PEX_E_WRONGSTATE.
    reinterpret_cast<pexstream_detail::Instance*>(instance)->stream = nullptr;
    return 0;
}

void PexStreamInstanceDestroy(PexInstanceHeader* instance) {
    // The field is emptied before the release, so the one reference is given up only once.
    if (MStream* stream = std::exchange(reinterpret_cast<pexstream_detail::Instance*>(instance)->stream, nullptr))
        stream->Release();
}

PexResult WrapMStream(MStream* stream, ::IPexStream** out) {
    return pexstream_detail::Make(stream, out);
}

PexResult WrapOpenMStream(MStream* stream, int32_t mode, ::IPexStream** out) {
    const PexResult r = pexstream_detail::Make(stream, out);
    if (r == 0) {
        // The host stream is not opened again here; only the interface's state is set. Kind 1 lets
        // SetPos and GetEnd through, and a later Open answers PEX_E_ALREADYOPEN.
        HostInterfaceObject* o = pexstream_detail::Obj(*out);
        o->current = mode;
        o->total = 1;
        o->active = 1;
    }
    return r;
}

}  // namespace iw
