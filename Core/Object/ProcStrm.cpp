#include "Core/Object/ProcStrm.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewObjectWith.h"

namespace iw {

IW_REGISTER_CLASS(ProcStrm);

ProcStrm* ProcStrm::Create(ProcStreamProc procedure, int32_t clientValue) {
    return NewObjectInitWith<ProcStrm>(
        [&](ProcStrm& s) { s.Init(classid::kProcStrm, procedure, clientValue); });
}

void ProcStrm::Init(int32_t classId, ProcStreamProc procedure, int32_t clientValue) {
    MStream::Init(classId);
    procedure_ = procedure;
    clientValue_ = clientValue;
    position_ = 0;
}

bool ProcStrm::Read(int32_t* count, void* buffer) {
    if (!count)
        return true;
    const int32_t asked = *count;
    if (asked <= 0 || !buffer || !procedure_) {
        *count = 0;
        return true;
    }
    int32_t position = position_;
    int32_t got = asked;
    procedure_(kProcStreamRead, &position, &got, buffer, clientValue_);
    if (position < 0) {
        // A position the procedure cannot have meant: nothing more to read.
        position_ = 0;
        *count = 0;
        return true;
    }
    position_ = position;
    if (got < 0)
        got = 0;
    else if (got > asked)
        got = asked;  // never more than the caller's buffer holds
    *count = got;
    return got == 0;
}

void ProcStrm::Write(int32_t* count, const void* buffer) {
    if (!count || *count <= 0)
        return;
    if (!buffer || !procedure_)
        Raise(err::kWriteFailed);
    const int32_t given = *count;
    int32_t position = position_;
    int32_t taken = given;
    // The procedure's buffer argument is not const; it only reads from it
    // when writing.
    procedure_(kProcStreamWrite, &position, &taken, const_cast<void*>(buffer), clientValue_);
    position_ = position < 0 ? 0 : position;
    if (taken < given) {
        *count = taken < 0 ? 0 : taken;
        Raise(err::kWriteFailed);
    }
    *count = given;
}

bool ProcStrm::Seek(int32_t position) {
    position_ = position;
    return false;
}

int32_t ProcStrm::GetSize() {
    if (!procedure_)
        return 0;
    uint8_t scratch = 0;
    int32_t position = kProcStreamSizeProbe;
    int32_t count = 1;
    procedure_(kProcStreamRead, &position, &count, &scratch, clientValue_);
    return position < 0 ? 0 : position;
}

}  // namespace iw
