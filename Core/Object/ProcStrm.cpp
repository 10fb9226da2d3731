#include "Core/Object/ProcStrm.h"

#include <limits>

namespace iw {

IW_REGISTER_CLASS(ProcStrm);

ProcStrm* ProcStrm::Create(ProcStrmProc procedure, Word client) {
    return NewObjectWith<ProcStrm>([&](ProcStrm& s) {
        s.procedure_ = procedure;
        s.client_ = client;
        s.position_ = 0;
    });
}

int32_t ProcStrm::Call(int32_t direction, int32_t* position, int32_t count, void* buffer) const {
    if (!procedure_ || count <= 0)
        return 0;
    int32_t moved = *position;
    int32_t delivered = count;
    procedure_(direction, &moved, &delivered, buffer, client_);
    if (moved < 0)
        return 0;  // the end of the data; the position stays
    *position = moved;
    if (delivered < 0)
        return 0;
    return delivered > count ? count : delivered;
}

bool ProcStrm::Read(int32_t* count, void* buffer) {
    if (!count)
        return true;
    *count = Call(kProcStrmRead, &position_, *count, buffer);
    return *count == 0;
}

void ProcStrm::Write(int32_t* count, const void* buffer) {
    if (!count)
        return;
    *count = Call(kProcStrmWrite, &position_, *count, const_cast<void*>(buffer));
}

bool ProcStrm::Seek(int32_t position) {
    position_ = position;
    return false;
}

int32_t ProcStrm::GetSize() {
    uint8_t scratch = 0;
    int32_t position = std::numeric_limits<int32_t>::max();
    int32_t count = 1;
    if (!procedure_)
        return 0;
    procedure_(kProcStrmRead, &position, &count, &scratch, client_);
    return position < 0 ? 0 : position;
}

}  // namespace iw
