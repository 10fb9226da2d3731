#include "print/PrntStrm.h"

#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/UserAbort.h"

namespace iw {

IW_REGISTER_CLASS(PrntStrm);

PrntStrm* PrntStrm::Create(CIwPrinter* printer) {
    return NewObjectWith<PrntStrm>([&](PrntStrm& s) { s.printer_ = printer; });
}

void PrntStrm::SwapMembers(Object& other) {
    MStream::SwapMembers(other);
    std::swap(printer_, static_cast<PrntStrm&>(other).printer_);
}

void PrntStrm::Write(int32_t* count, const void* buffer) {
    if (!count || *count <= 0)
        return;
    if (printer_) {
        const int32_t result = printer_->Write(buffer, *count);
        if (result != 0)
            throw ExceptionRec(result);
    }
    PrintAbortCheck();
}

bool PrintAbortCheck() {
    return !CheckUserAbort();
}

}  // namespace iw
