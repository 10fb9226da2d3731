#pragma once
// VobStream: a host stream over a component's byte stream (IPexStream), the
// reverse of the host's stream class (PexStreamClass.h). Host code that
// reads and writes MStream objects reads a stream a plug-in or the
// translation services hand over through it.
//
// Every operation forwards to one component slot; a nonzero component
// result is raised as ExceptionRec with that code and context 0, except
// PEX_E_EOF on a read, which is the end of the data (Read answers true with
// the bytes delivered). The component's own open state is the stream's: the
// class keeps none and does not check it before forwarding.
//
// Host open modes 0 (read), 1 (write) and 2 (read and write) open the
// component with its modes 0, 2 and 1 and access kind 1 (positioning
// allowed), so a host stream wrapped twice keeps its mode.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MStream.h"
#include "Core/Mutant/sdk/PexStream.h"

namespace iw {

class VobStream : public MStream {
    IW_OBJECT_CLASS(VobStream, classid::kVobStream)
public:
    // The object runtime's default: no component stream. Every forwarded
    // operation of such a stream raises PEX_E_WRONGSTATE.
    VobStream() = default;
    ~VobStream() override;
    VobStream(const VobStream&) = delete;
    VobStream& operator=(const VobStream&) = delete;

    // Retains the component stream (null allowed); the one held before is
    // released.
    void SetComponent(::IPexStream* component);
    ::IPexStream* GetComponent() const { return component_; }

    // A mode other than 0, 1, 2 raises -1 before any call.
    void Open(int16_t mode) override;
    void Close() override;
    void Flush() override;
    bool Read(int32_t* count, void* buffer) override;
    void Write(int32_t* count, const void* buffer) override;
    // Always false: the component does not say whether the position is at
    // its end.
    bool Seek(int32_t position) override;
    int32_t GetSize() override;
    int32_t GetPosition() override;

private:
    ::IPexStream* component_ = nullptr;
};

// A new stream holding a reference to the component stream; -108 when
// memory runs out.
VobStream* NewVobStream(::IPexStream* component);

// The component open mode for a host open mode (0 -> 0, 1 -> 2, 2 -> 1), or
// -1 for another mode.
int32_t VobStreamComponentMode(int16_t hostMode);

}  // namespace iw
