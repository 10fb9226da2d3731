#pragma once
// The readers and writers of the formats whose code is not part of the
// program yet: each is an object of its own class id, so that the registry
// holds every format in its place. Such a reader recognises nothing; such a
// writer raises 38 (the file cannot be written) instead of reporting an
// empty file as a finished export.

// The EPS placing reader has its own header; it is included here for the
// registrations that name every reader.
#include "import/EPSRdr.h"
// The Illustrator reader, registered with the stand-ins.
#include "import/AIRdr.h"
// The plain text reader, registered with the stand-ins.
#include "import/ASCIIRdr.h"
// The DXF reader, registered for the plain text and the DXF data types.
#include "import/DXFRdr.h"
// The enhanced-metafile reader.
#include "import/EMFRdr.h"
// The Micrografx reader.
#include "import/MGXRdr.h"
// The RTF reader and writer.
#include "import/RTFRdr.h"
#include "import/RTFWrt.h"
// The prepress report writer, registered with the stand-ins.
#include "import/ScitexRTFWriter.h"
// The EPS and DCS export writers.
#include "print/EPSWriters.h"
// The Photoshop writer.
#include "import/PSDWriter.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Db/Reader.h"
#include "Core/Db/Writer.h"

namespace iw {

template <int32_t Id>
class FormatReader : public Reader {
    IW_OBJECT_CLASS(FormatReader, Id)
public:
    FormatReader() = default;
    bool IsFormatBuilt() override { return false; }
};

template <int32_t Id>
class FormatWriter : public Writer {
    IW_OBJECT_CLASS(FormatWriter, Id)
public:
    FormatWriter() = default;
    void Write(MName*, MStream*, Object*, Object*, MFile*) override { Raise(kErrCannotWriteFile); }
    bool IsFormatBuilt() override { return false; }
};

namespace classid {
// Writers registered by class whose code comes with their formats.
inline constexpr int32_t kPDFWrt = 285, kWMFWrt = 491;
}  // namespace classid

// A writer registered in its format's place before its code is part of the
// program: writing raises 38 (the file cannot be written), so that an
// export never leaves an empty file where the user asked for a picture.
template <int32_t Id>
class PendingWriter : public Writer {
    IW_OBJECT_CLASS(PendingWriter, Id)
public:
    PendingWriter() = default;
    void Write(MName*, MStream*, Object*, Object*, MFile*) override { Raise(kErrCannotWriteFile); }
    bool IsFormatBuilt() override { return false; }
};

// The placeholder writer of the PDF type (the PDF export itself is a
// plug-in's): writing stops silently (error 0) and writes nothing.
class PDFWrt : public Writer {
    IW_OBJECT_CLASS(PDFWrt, classid::kPDFWrt)
public:
    PDFWrt() = default;
    void Write(MName*, MStream*, Object*, Object*, MFile*) override { Raise(0); }
    bool IsFormatBuilt() override { return false; }
};

using WMFWrt = PendingWriter<classid::kWMFWrt>;

// The plain readers of the data types the aide registers before their
// formats' readers exist: a Reader (class 345) that recognises nothing.
using PlainReader = FormatReader<classid::kReader>;
using VEPSRdr = FormatReader<classid::kVEPSRdr>;

}  // namespace iw
