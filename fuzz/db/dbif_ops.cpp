// Fuzz target: a byte program drives the document-building interface on a
// scratch document: pushes and pops, paths and their points, composites,
// groups, text columns and appended text, paint and colours, layers and
// pages. Every error is one of the interface's own, nothing crashes, no
// object outlives the input, and the stack never holds more than 64.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "fuzz/fresh_runtime.h"
#include "text/DBIFText.h"
#include "text/content/TextTags.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    // Past the end this yields zero and leaves the position alone, so an operation whose operands
    // are cut off still runs, with zeros for the rest.
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int16_t i16() { return static_cast<int16_t>(byte() | (byte() << 8)); }
    // The value is sign-extended and then shifted as unsigned, since left-shifting a negative
    // number is best avoided. It steps by 1/16 of a 16.16 unit within about +-2048: 16 gives
    // 0x10000 (1.0), and -16 gives 0xFFFF0000 (-1.0).
    iw::Fixed fixed() { return static_cast<iw::Fixed>(static_cast<uint32_t>(i16()) << 12); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    fuzz::FreshRuntime fresh;
    InstallDBIFTextServices();
    {
        // The header belongs to this inner scope, so it is released before the leak count in the
        // destructor of `fresh`, which runs last.
        OPtr<IWDocHeader> header(NewIWDocHeader());
        auto* block = ObjectCast<Block>(header->GetBlock());
        if (block && block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        // Held by a raw pointer, so nothing frees it on an early exit; a new way out of the loop
        // must still reach DBIFDestroy.
        DBIF* dbif = DBIFCreate(nullptr);
        dbif->SetDoc(header.get());
        Reader in{data, size};
        int steps = 0;
        // The step limit bounds the time of one input; bytes after the 400th operation are
        // ignored.
        while (in.more() && steps++ < 400) {
            const uint8_t op = in.byte();
            try {
                // Each byte value maps to some operation: 64 % 30 is 4, a curve, which then takes
                // twelve bytes of operands. Adding or removing a case changes what existing corpus
                // inputs mean.
                switch (op % 30) {
                case 0: dbif->NewPath(); break;
                case 1: dbif->Pop(static_cast<int16_t>(in.byte() % 4)); break;
                case 2: dbif->PathMoveTo(in.fixed(), in.fixed()); break;
                case 3: dbif->PathLineTo(in.fixed(), in.fixed()); break;
                case 4: dbif->PathCurveTo(in.fixed(), in.fixed(), in.fixed(), in.fixed(), in.fixed(), in.fixed()); break;
                case 5: dbif->PathClose(); break;
                case 6: dbif->BeginCompositePath(); break;
                case 7: dbif->FinishPath(); break;
                case 8: dbif->EndElem(in.byte() & 1, in.byte() & 1); break;
                case 9: dbif->NewGroup(in.byte() & 1); break;
                case 10: dbif->MakeClipGroup(); break;
                case 11: dbif->NewBasicFill(in.byte()); break;
                case 12: dbif->NewBasicStroke(0, in.fixed(), in.fixed(), in.byte() % 3, in.byte() % 3); break;
                case 13: dbif->NewProcessColor(in.i16(), in.i16(), in.i16(), in.i16()); break;
                case 14: dbif->ApplyColor(static_cast<int16_t>(in.byte() % 3)); break;
                case 15: dbif->ApplyFill(); break;
                case 16: dbif->ApplyStroke(); break;
                case 17: dbif->NewTint(in.i16()); break;
                case 18: dbif->PushBlack(); break;
                // The remainder keeps its sign, so this operand runs from -599 to 599 and covers
                // negative sizes too.
                case 19: DBIFNewTextColumn(*dbif, 0, 0, static_cast<int16_t>(in.byte() % 11), in.i16() % 600, 1, 18 << 16); break;
                case 20: {
                    char chars[8];
                    const int n = in.byte() % 8;
                    // At most 7 characters, so the buffer is never overrun; no terminator is
                    // written because the length is passed. Setting bit 0x20 keeps control codes
                    // out: 0x0A becomes 0x2A.
                    for (int i = 0; i < n; ++i)
                        chars[i] = static_cast<char>(in.byte() | 0x20);
                    DBIFTextAppend(*dbif, n, chars);
                    break;
                }
                case 21: DBIFSetTextAttr(*dbif, static_cast<uint16_t>(in.i16()), in.i16(), in.fixed()); break;
                case 22: {
                    OPtr<VDict> tags(NewTagSet());
                    PutTagFixed(tags.get(), 5788, in.fixed());
                    DBIFSetTextAttrs(*dbif, nullptr, tags.get(), in.byte(), in.i16());
                    break;
                }
                case 23: DBIFFitTextBlock(*dbif, in.byte() & 1, in.byte() & 1, 0); break;
                case 24: dbif->ApplyTransform(in.fixed(), in.fixed(), in.fixed(), in.fixed(), in.fixed(), in.fixed()); break;
                case 25: dbif->UseLayer((in.byte() & 1) ? "" : "Layer", true, in.byte() & 1, true, false); break;
                // If making the colour throws, the naming is skipped and its choice byte stays
                // unread, to be taken as the next operation. With just two names, repeated names
                // come up quickly.
                case 26: dbif->NewRGBColor(in.i16(), in.i16(), in.i16()); dbif->AddNamedColor((in.byte() & 1) ? "A" : "B"); break;
                case 27: dbif->NewLine(in.fixed(), in.fixed(), in.fixed(), in.fixed()); break;
                case 28: dbif->SwapTop(); break;
                case 29: dbif->NewArrowhead(); dbif->ApplyArrowheads(); break;
                }
            } catch (const ExceptionRec&) {
                // The interface's errors leave the stack as it was.
            }
            // Checked outside the try block, so it also covers an operation that threw.
            if (dbif->GetDepth() > kDBIFStackCapacity)
                std::abort();
        }
        DBIFDestroy(dbif);
    }
    // Replaces the services installed at the start with an empty set, so that they do not carry
    // over to the next input.
    SetDBIFTextServices(DBIFTextServices{});
    return 0;
}
