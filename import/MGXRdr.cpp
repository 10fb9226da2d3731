/*
 * Reads a Micrografx stream into a new document. ReadStream creates the document and the builder
 * and hands both to MgxReadFile, which sets up the two shared state records, walks the stream
 * record by record and drops the state again before returning an error code. The state can be
 * reached through MgxState only during that walk, so code that uses it has to allow for null. The
 * colour and pen functions turn drawing values into calls on the builder, where the order of calls
 * matters.
 */
#include "import/MGXRdr.h"

#include <memory>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"

namespace iw {

IW_REGISTER_CLASS(MGXRdr);

namespace mgxrdr_detail {

// The state records of the read in progress; one read at a time.
std::unique_ptr<MgxStateA> gStateA;
std::unique_ptr<MgxStateB> gStateB;

// The dash lengths of the dashed pen styles, in points.
void PenDashes(uint8_t style, std::vector<Fixed>* out) {
    static const int kOne[] = {32, 8}, kTwo[] = {4, 4}, kThree[] = {12, 8, 4, 8}, kFour[] = {9, 3, 3, 3, 3, 3};
    auto take = [&](const int* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            out->push_back(v[i] * kFixedOne);
    };
    // Styles other than 1 to 4 add nothing, and MgxPenToStroke then sets no dash.
    switch (style) {
    case 1: take(kOne, 2); break;
    case 2: take(kTwo, 2); break;
    case 3: take(kThree, 4); break;
    case 4: take(kFour, 6); break;
    default: break;
    }
}

}  // namespace mgxrdr_detail

MgxStateA* MgxState() {
    return mgxrdr_detail::gStateA.get();
}

MgxStateB* MgxStateBRecord() {
    return mgxrdr_detail::gStateB.get();
}

MGXRdr* NewMGXRdr() {
    return NewObject<MGXRdr>();
}

// Assigns into the existing records, so both must have been allocated first, as MgxReadFile does.
void MgxInitState() {
    *mgxrdr_detail::gStateA = MgxStateA{};
    *mgxrdr_detail::gStateB = MgxStateB{};
}

// Read takes the wanted count in n and leaves there the count it got. The bytes 255, 0x2C, 0x01, 7
// give length 300 and type 7. The outputs are written only when the whole header was read.
bool MgxReadRecordHeader(MStream* stream, uint8_t* type, int32_t* length) {
    uint8_t byte = 0;
    int32_t n = 1;
    stream->Read(&n, &byte);
    if (n != 1)
        return false;
    int32_t size = byte;
    if (byte == 255) {
        uint8_t wide[2] = {};
        n = 2;
        stream->Read(&n, wide);
        if (n != 2)
            return false;
        size = wide[0] | wide[1] << 8;
    }
    n = 1;
    stream->Read(&n, &byte);
    if (n != 1)
        return false;
    *type = byte;
    *length = size;
    return true;
}

uint8_t MgxDispatchRecord(DBIF*, MStream* stream, uint8_t, int32_t length, Block*) {
    // The handlers of the record kinds are not part of the program: every
    // body is passed over by its length. A body the stream does not hold
    // whole ends the drawing.
    uint8_t skip[256];
    while (length > 0) {
        // The body goes by in pieces of at most 256 bytes: 600 bytes take reads of 256, 256 and
        // 88.
        int32_t n = std::min<int32_t>(length, static_cast<int32_t>(sizeof skip));
        const int32_t want = n;
        stream->Read(&n, skip);
        if (n != want)
            return 2;
        length -= n;
    }
    return 0;
}

void MgxReadRecords(DBIF* dbif, MStream* stream, Block* block) {
    stream->Seek(0);
    uint8_t type = 0;
    int32_t length = 0;
    if (!MgxReadRecordHeader(stream, &type, &length) || type != 255)
        Raise(-1);
    // The first record is dispatched like the others. Running out of headers ends the drawing
    // normally, without an error.
    for (;;) {
        if (MgxDispatchRecord(dbif, stream, type, length, block) == 2)
            break;
        if (!MgxReadRecordHeader(stream, &type, &length))
            break;
    }
}

int32_t MgxReadFile(DBIF* dbif, Block* block, MStream* stream) {
    using namespace mgxrdr_detail;
    try {
        gStateA = std::make_unique<MgxStateA>();
        gStateB = std::make_unique<MgxStateB>();
    } catch (const std::bad_alloc&) {
        // The first record may exist when the second allocation fails, so both are dropped.
        gStateA.reset();
        gStateB.reset();
        return err::kMemory;
    }
    int32_t code = 0;
    try {
        MgxInitState();
        MgxReadRecords(dbif, stream, block);
        if (gStateA->defaultLayer && block)
            block->SetDefaultLayer(gStateA->defaultLayer);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    gStateA.reset();
    gStateB.reset();
    return code;
}

// Black and colours with unequal parts become process inks, full white is pushed as such, and
// other greys become a tint of black: a grey of 16448 gives a tint of 49087.
void MgxApplyRGB(DBIF* dbif, const RGBRec16& rgb, bool apply, int16_t number) {
    const bool grey = rgb.r == rgb.g && rgb.g == rgb.b;
    if (!grey || rgb.r == 0) {
        CMYKRec16 inks;
        RGBToCMYKRec(rgb, &inks);
        dbif->NewProcessColor(inks.c, inks.m, inks.y, inks.k);
    } else if (rgb.r == 65535) {
        dbif->PushWhite();
    } else {
        dbif->NewTint(static_cast<uint16_t>(65535 - rgb.r));
        dbif->PushBlack();
        dbif->ApplyColor(0);
    }
    if (apply)
        dbif->ApplyColor(number);
}

void MgxPenToStroke(DBIF* dbif, const MgxPen& pen) {
    const uint8_t style = pen.style & 0xF;
    if (style == 5)
        return;
    // A pen of width 0 still draws, one point wide.
    const Fixed width = pen.width == 0 ? kFixedOne : pen.width;
    const uint8_t capBits = pen.ends & 0xF;
    // Ends of 0x21 give cap 0 and join 0; ends of 0x10 give cap 1 and join 2.
    const uint8_t cap = capBits == 0 ? 1 : capBits == 1 ? 0 : 2;
    const uint8_t join = pen.ends < 16 ? 1 : pen.ends < 32 ? 2 : 0;
    dbif->NewBasicStroke(0, width, 253212, join, cap);
    std::vector<Fixed> dashes;
    mgxrdr_detail::PenDashes(style, &dashes);
    if (!dashes.empty())
        dbif->SetStrokeDash(0, static_cast<int16_t>(dashes.size()), dashes.data());
    MgxApplyRGB(dbif, pen.color, true, 0);
    dbif->ApplyStroke();
}

OPtr<Object> MGXRdr::ReadStream(MName*, MStream* stream) {
    if (!stream)
        return nullptr;
    ReaderDocument document = NewReaderDocument();
    // The destructor releases the builder also when Raise leaves the function below.
    struct BuilderScope {
        DBIF* dbif = DBIFCreate(nullptr);
        ~BuilderScope() { DBIFDestroy(dbif); }
    } builder;
    builder.dbif->SetDoc(document.header.get());
    ReaderStreamScope streamScope(stream);
    const int32_t code = MgxReadFile(builder.dbif, document.block, stream);
    if (code != 0)
        Raise(code);
    document.block->FixListClasses();
    return OPtr<Object>(document.header.get());
}

}  // namespace iw
