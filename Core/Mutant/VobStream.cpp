/*
 * Turns calls on a host stream into calls on the component stream it holds a reference to. The
 * operations raise PEX_E_WRONGSTATE while no component is set, then make one call through the
 * component's table and hand its result to Check, which raises a failure. Read and Write also
 * limit the byte count the component reports to the range from 0 to what was asked.
 */
#include "Core/Mutant/VobStream.h"

#include <new>
#include <utility>

#include "Core/Object/ExceptionRec.h"

namespace iw {

IW_REGISTER_CLASS(VobStream);

namespace {

// A component result as the host sees it: nonzero raises with context 0.
void Check(PexResult r) {
    if (r != 0)
        Raise(r, 0);
}

}  // namespace

int32_t VobStreamComponentMode(int16_t hostMode) {
    switch (hostMode) {
    case kStreamRead:
        return 0;
    case kStreamWrite:
        return 2;
    case kStreamReadWrite:
        return 1;
    default:
        return -1;
    }
}

VobStream::~VobStream() {
    if (::IPexStream* c = std::exchange(component_, nullptr))
        c->vtbl->Release(c);
}

void VobStream::SetComponent(::IPexStream* component) {
    if (component == component_)
        return;
    // The new component is retained before the old one is released, so a stream kept alive only
    // through the old one survives the exchange.
    if (component)
        component->vtbl->AddRef(component);
    if (::IPexStream* before = std::exchange(component_, component))
        before->vtbl->Release(before);
}

void VobStream::Open(int16_t mode) {
    const int32_t componentMode = VobStreamComponentMode(mode);
    if (componentMode < 0)
        Raise(-1, 0);
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    Check(component_->vtbl->PexStreamOpen(component_, componentMode, 1));
}

void VobStream::Close() {
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    Check(component_->vtbl->PexStreamClose(component_));
}

void VobStream::Flush() {
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    Check(component_->vtbl->PexStreamFlush(component_));
}

bool VobStream::Read(int32_t* count, void* buffer) {
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    const int32_t asked = count ? *count : 0;
    int32_t got = 0;
    const PexResult r = component_->vtbl->PexStreamRead(component_, buffer, asked, &got);
    // A component that reports more than it was given room for is not
    // believed past the room.
    if (got < 0 || got > asked)
        got = got < 0 ? 0 : asked;
    // The count is stored before the result is examined, so the caller learns what arrived even
    // when an error is raised. If 100 bytes are asked for and the component delivers 40 with
    // PEX_E_EOF, the count becomes 40 and the answer is true.
    if (count)
        *count = got;
    if (r == PEX_E_EOF)
        return true;
    Check(r);
    return false;
}

void VobStream::Write(int32_t* count, const void* buffer) {
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    const int32_t asked = count ? *count : 0;
    int32_t written = 0;
    const PexResult r = component_->vtbl->PexStreamWrite(component_, buffer, asked, &written);
    // A short write with result 0 raises nothing, so the caller has to compare the count with what
    // it asked for.
    if (count)
        *count = written < 0 ? 0 : written > asked ? asked : written;
    Check(r);
}

bool VobStream::Seek(int32_t position) {
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    Check(component_->vtbl->PexStreamSetPos(component_, position));
    return false;
}

int32_t VobStream::GetSize() {
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    int32_t size = 0;
    Check(component_->vtbl->PexStreamGetEnd(component_, &size));
    return size;
}

int32_t VobStream::GetPosition() {
    if (!component_)
        Raise(PEX_E_WRONGSTATE, 0);
    int32_t position = 0;
    Check(component_->vtbl->PexStreamGetPos(component_, &position));
    return position;
}

VobStream* NewVobStream(::IPexStream* component) {
    VobStream* stream = nullptr;
    try {
        stream = NewObject<VobStream>();
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory, 0);
    }
    stream->SetComponent(component);
    return stream;
}

}  // namespace iw
