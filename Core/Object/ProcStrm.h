#pragma once
// ProcStrm (class 332): a stream over a client's procedure. Every read and
// write is handed to the procedure with the stream position and the byte
// count, both of which the procedure may change; the stream keeps the
// position the procedure leaves. The plug-in interface wraps a plug-in's
// image-data procedure in one when the plug-in replaces the data of a
// placed image, so the procedure must serve reads at any position.
//
// The procedure is called as (direction, &position, &count, buffer, value):
// direction 1 reads count bytes at position into buffer, 0 writes them;
// on return count holds the bytes moved and position the new position.
// Asked to read at position 2147483647 the procedure clamps the position to
// the end of its data: that is how the stream learns its size.
//
// The stream trusts the procedure only as far as the caller's buffer goes:
// a count reported above the request is cut to the request, a negative
// count or a position left below 0 reads as the end, and a write that
// moves fewer bytes than asked raises 74 instead of losing them silently.

#include <cstdint>

#include "Core/Object/MStream.h"

namespace iw {

inline constexpr int32_t kProcStreamRead = 1;
inline constexpr int32_t kProcStreamWrite = 0;
// The position at which a one-byte read asks the procedure for the size.
inline constexpr int32_t kProcStreamSizeProbe = 2147483647;

using ProcStreamProc = void (*)(int32_t direction, int32_t* position, int32_t* count, void* buffer,
                                int32_t clientValue);

class ProcStrm : public MStream {
    IW_OBJECT_CLASS(ProcStrm, classid::kProcStrm)
    IW_CLONEABLE(ProcStrm)
public:
    ProcStrm() = default;

    // A new stream (count 0) at position 0; -108 when memory runs out.
    static ProcStrm* Create(ProcStreamProc procedure, int32_t clientValue);
    // The stream initialisation, then the procedure and value, position 0.
    virtual void Init(int32_t classId, ProcStreamProc procedure, int32_t clientValue);

    void Open(int16_t) override {}
    void Close() override {}
    // Reads through the procedure; true (at the end) when no bytes came.
    bool Read(int32_t* count, void* buffer) override;
    // Writes through the procedure; 74 when it took fewer bytes than given.
    void Write(int32_t* count, const void* buffer) override;
    // Stores the position; false.
    bool Seek(int32_t position) override;
    int32_t GetPosition() override { return position_; }
    // The position the procedure leaves after a one-byte read at
    // kProcStreamSizeProbe (0 when it leaves a negative one).
    int32_t GetSize() override;

    ProcStreamProc GetProcedure() const { return procedure_; }
    int32_t GetClientValue() const { return clientValue_; }

protected:
    ProcStrm(const ProcStrm& other) = default;

private:
    ProcStreamProc procedure_ = nullptr;
    int32_t clientValue_ = 0;
    int32_t position_ = 0;
};

}  // namespace iw
