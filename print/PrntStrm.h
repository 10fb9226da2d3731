#pragma once
// PrntStrm: the stream of a print job to a PostScript printer. Every write
// goes to the printer's raw write (CIwPrinter::Write, which packs the bytes
// into passthrough blocks), then the print loop's abort check runs.
//
// A failed send is not hidden: the printer's failure is raised as an
// ExceptionRec with its result code, which the emitter passes on, so that
// the job is abandoned and cancelled instead of being reported printed.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MStream.h"
#include "fonts/CIwPrinter.h"

namespace iw {

class PrntStrm : public MStream {
    IW_OBJECT_CLASS(PrntStrm, classid::kPrntStrm)
    IW_CLONEABLE(PrntStrm)
public:
    PrntStrm() = default;

    // A stream to the printer (retained); -108 when out of memory.
    static PrntStrm* Create(CIwPrinter* printer);

    bool IsOpen() override { return printer_.get() != nullptr; }
    // A null count or one of 0 or less writes nothing and runs no check.
    void Write(int32_t* count, const void* buffer) override;
    CIwPrinter* GetPrinter() const { return printer_.get(); }

protected:
    PrntStrm(const PrntStrm& other) : MStream(other), printer_(other.printer_) {}
    void SwapMembers(Object& other) override;

private:
    OPtr<CIwPrinter> printer_;
};

// The print loop's abort check: polls for a user abort; true while printing
// may go on. Its least form until the print loop is built: the poll alone,
// without the cancel message.
bool PrintAbortCheck();

}  // namespace iw
