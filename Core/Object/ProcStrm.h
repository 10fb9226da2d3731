#pragma once
// ProcStrm: a stream over a client's read and write procedure and a client
// value (the plug-in interface hands a plug-in's image source to a placed
// image through one). The procedure is called with the direction (1 read,
// 0 write), the stream position, the byte count, the buffer and the client
// value; it moves the position and leaves in the count the bytes it read
// or wrote.
//
// The procedure is the client's: what it leaves is checked. A count above
// the request (or below 0) is cut to the request (or 0), so that a caller
// never reads past its buffer; a position left below 0 reads as the end of
// the data.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MStream.h"

namespace iw {

inline constexpr int32_t kProcStrmRead = 1;
inline constexpr int32_t kProcStrmWrite = 0;

using ProcStrmProc = void (*)(int32_t direction, int32_t* position, int32_t* count, void* buffer, Word client);

class ProcStrm : public MStream {
    IW_OBJECT_CLASS(ProcStrm, classid::kProcStrm)
public:
    ProcStrm() = default;

    // A new stream over the procedure (position 0); -108 when out of memory.
    static ProcStrm* Create(ProcStrmProc procedure, Word client);

    void Open(int16_t) override {}
    void Close() override {}
    // Reads at the position; true (at the end) when no byte came.
    bool Read(int32_t* count, void* buffer) override;
    void Write(int32_t* count, const void* buffer) override;
    // Stores the position; false.
    bool Seek(int32_t position) override;
    int32_t GetPosition() override { return position_; }
    // The position the procedure leaves when asked for one byte at
    // 2147483647 (it holds the position at the end of its data).
    int32_t GetSize() override;

private:
    // Calls the procedure and checks what it leaves; the count delivered.
    int32_t Call(int32_t direction, int32_t* position, int32_t count, void* buffer) const;

    ProcStrmProc procedure_ = nullptr;
    Word client_ = 0;
    int32_t position_ = 0;
};

}  // namespace iw
