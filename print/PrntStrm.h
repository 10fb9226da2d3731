#pragma once
// PrntStrm (class 487): the stream that carries a print job's PostScript to
// a PostScript printer. Every write goes to the printer's raw passthrough
// (CIwPrinter::Write, which packs the bytes into blocks for the queue),
// then the print loop's abort check runs. The stream holds the printer
// with a reference; a copy holds it too.
//
// A send the printer refuses (the queue went away, the job was abandoned)
// raises 74, so that the job stops and is cancelled instead of being
// reported as printed. The other stream operations are the plain stream's.

#include <cstdint>

#include "Core/Object/MStream.h"

namespace iw {

class CIwPrinter;

class PrntStrm : public MStream {
    IW_OBJECT_CLASS(PrntStrm, classid::kPrntStrm)
    IW_CLONEABLE(PrntStrm)
public:
    PrntStrm() = default;

    // A new stream (count 0) writing to the printer; -108 when memory runs
    // out, and an error of the initialisation passes on with the half-made
    // stream released.
    static PrntStrm* Create(CIwPrinter* printer);
    // The stream initialisation, then the printer (retained).
    virtual void Init(int32_t classId, CIwPrinter* printer);

    // A null count or one of 0 or less writes nothing (and polls nothing);
    // otherwise the bytes go to the printer and the abort check runs. 74
    // when the printer refuses them (or there is none).
    void Write(int32_t* count, const void* buffer) override;

    CIwPrinter* GetPrinter() const { return printer_.get(); }

protected:
    PrntStrm(const PrntStrm& other) = default;

private:
    OPtr<CIwPrinter> printer_;
};

}  // namespace iw
