#include "print/PrntStrm.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwPrinter.h"
#include "print/PrintAbort.h"

namespace iw {

IW_REGISTER_CLASS(PrntStrm);

PrntStrm* PrntStrm::Create(CIwPrinter* printer) {
    return NewObjectInitWith<PrntStrm>([&](PrntStrm& s) { s.Init(classid::kPrntStrm, printer); });
}

void PrntStrm::Init(int32_t classId, CIwPrinter* printer) {
    MStream::Init(classId);
    printer_ = printer;
}

void PrntStrm::Write(int32_t* count, const void* buffer) {
    if (!count || *count <= 0)
        return;
    // The job must not go on as if the bytes had arrived: the print loop
    // cancels the printer's job when this raises.
    if (!printer_ || !buffer || printer_->Write(buffer, *count) != kFontResultOk)
        Raise(err::kWriteFailed);
    // The answer is the print loop's business; the stream only polls.
    (void)PrintAbortCheck();
}

}  // namespace iw
