// Random sequences of document operations through the callback table
// (begin, insert, delete, next, copy, transform, end, abort, traversal,
// lists, custom data, path records, the walk along a path, layers, pages,
// guides and drawing into the plug-in's pixels, selections, conversion to
// paths, contents, undo, path points, the path builder, text (the story
// walk, characters read and replaced, lines, matrices and new text) and
// pixel access to a placed image) with handle
// and path record values taken from the operations, freed, swept or made
// up, on a small document. Nothing may crash, and an aborted command leaves the
// document as it was before the command began.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/CharSet.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/PixelAccess.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Render/DrawPort.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTags.h"
#include "fuzz/fresh_runtime.h"

namespace {

using namespace iw;

// A snapshot of a layer's direct elements that can be compared by value. Two snapshots are equal
// only when the count and each box agree in the same order, so a change that leaves all boxes as
// they were, such as a new colour, does not show.
struct Shape {
    int32_t count = 0;
    std::vector<Fixed> boxes;  // x0, y0, x1, y1 of each element
    bool operator==(const Shape&) const = default;
};

// Walks the layer in element order and appends four values for each element. Two elements with
// different boxes that trade places therefore give an unequal snapshot, even though the set of
// boxes is the same.
Shape ShapeOf(Layer* layer) {
    Shape s{layer->GetCount(), {}};
    for (int16_t i = 0; i < layer->GetCount(); ++i) {
        FixedRect box;
        layer->GetElem(i)->GetBBox(2, &box);
        s.boxes.insert(s.boxes.end(), {box.x0, box.y0, box.x1, box.y1});
    }
    return s;
}

}  // namespace

// Builds a fixed document, then reads the input as a stream of operations: one byte chooses the
// operation and the following bytes are its arguments. All state but the static buffers and tables
// is rebuilt for each input. A violated check ends the process, which the fuzzer reports together
// with the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Declared first, so it is destroyed last, after the smart pointers textLayer and block that
    // are still alive when the function returns.
    iw::fuzz::FreshRuntime fresh;
    PortInit();
    auto doc = std::make_unique<DocMan>();
    // The document is made current before anything is inserted and stays current until the
    // teardown at the end. The unique_ptr keeps ownership.
    SetCurrentDocMan(doc.get());
    // The abort check looks only at this layer. What goes on the text layer is covered by a
    // separate comparison of the characters.
    Layer* layer = doc->GetDefaultLayer();
    // With 0x10000 as one unit, the three squares span 0 to 8, 16 to 24 and 32 to 40 across. Their
    // boxes all differ, so moving, deleting or swapping one of them changes the snapshot.
    for (int i = 0; i < 3; ++i) {
        OPtr<Path> path(NewRectPath(FixedRect{i * 0x100000, 0, i * 0x100000 + 0x80000, 0x80000}));
        doc->InsertElement(path.get(), layer, 0x7FFF);
    }
    {
        // The group is inserted first, and its member is then inserted with the group as parent.
        // The member lies at 32 to 40 down, clear of the three squares.
        OPtr<Group> group(NewGroup());
        doc->InsertElement(group.get(), layer, 0x7FFF);
        OPtr<Path> member(NewRectPath(FixedRect{0, 0x200000, 0x80000, 0x280000}));
        doc->InsertElement(member.get(), group.get(), 0x7FFF);
    }
    // A text with a soft hyphen and three paragraphs on a layer of its own
    // (the box check below covers the default layer).
    OPtr<Layer> textLayer(NewLayer(kLayerVisible, nullptr));
    doc->InsertElement(textLayer.get(), nullptr, 0);
    // Held for the whole run outside the scope below, because several operations reach the text
    // and tags of this block directly and not through a handle from the input.
    OPtr<TextFormatter> block;
    {
        // 34 characters: the soft hyphen is at index 7 and the paragraph ends are at 10 and 28.
        // Positions read as a signed byte, -128 to 127, thus fall before, inside and after the
        // initial text.
        const std::u16string chars = u"Fuzz te\u00ADxt\rsecond line of it\rthird";
        OPtr<VDict> tags(NewTagSet());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        // Limits the document context to the creation of the column; it ends with this block,
        // before the column is inserted.
        CurrentDocContextScope scope(doc.get());
        block = NewTextColumn(textLayer.get(), text.get(), FixedRect{0, 0, 0x640000, 0x640000});
    }
    doc->InsertElement(block.get(), textLayer.get(), 0x7FFF);
    // Written together with atBegin when a command is begun and compared with the text after an
    // abort.
    std::u16string textAtBegin;
    {
        // A placed 5 x 3 grey image, stored as an uncompressed TIFF.
        static const uint8_t kTiff[] = {
            'I', 'I', 42, 0, 24, 0, 0, 0,                                      // header, directory at 24
            0, 40, 80, 120, 160, 200, 240, 10, 20, 30, 50, 70, 90, 110, 130, 0,  // 15 samples, padding
            9, 0,                                                              // 9 entries
            0, 1, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0,                                // width 5
            1, 1, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0,                                // height 3
            2, 1, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,                                // 8 bits
            3, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                                // no compression
            6, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                                // black is zero
            17, 1, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0,                               // strip at 8
            21, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                               // one sample
            22, 1, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0,                               // 3 rows a strip
            23, 1, 4, 0, 1, 0, 0, 0, 15, 0, 0, 0,                              // 15 bytes
            0, 0, 0, 0};
        OPtr<ImageImport> image(NewImageImport());
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> bytes(NewDataList(0));
        // Copies all 138 bytes: 8 of header, 16 of samples and padding, 2 for the entry count, 9
        // entries of 12 and the closing 4. The offsets in the table depend on this layout: the
        // strip starts at 8, its 15 bytes end at 23, and one padding byte puts the directory at
        // 24.
        BlobWriteBytes(bytes.get(), 0, int32_t(sizeof kTiff), kTiff);
        image->SetData(bytes.get());
        image->PurgeData(true);
        doc->InsertElement(image.get(), layer, 0x7FFF);
    }
    ::IPexIwCallback self{HostCallbackTable()};
    ::IPexIwCallback* cb = &self;
    // Entries are never removed, so a handle whose element was deleted or swept can still be
    // picked later. An operation adds at most two, and null results are not added; the first three
    // entries keep their indexes.
    std::vector<::ElemHandle> handles{nullptr, CURRENT_ELEMENT,
                                      reinterpret_cast<::ElemHandle>(GetElemHandle(block.get(), true))};
    Shape atBegin{};
    // True only after a begin that returned 1, until the next end, abort or sweep. A later begin
    // that is refused also clears it, because atBegin and textAtBegin have been overwritten by
    // then.
    bool open = false;
    size_t i = 0;
    // Past the end of the input each read gives 0 and i stays at size, so the last operation
    // completes with zero arguments and the loop then stops. The single byte 5, for example, is a
    // move by (0, 0) of the first entry in handles, the null handle.
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    // Path records as the operations gave them, kept after they were freed
    // or swept, and made-up values.
    std::vector<::PexPHandle> paths{nullptr};
    // Bytes from 0xF0 up give values that no callback returned here, from 0xF0F08 for 0xF0 to
    // 0xFFFF8 for 0xFF. Lower bytes index the kept records modulo their number, so until one is
    // kept they all give null.
    auto pickPath = [&]() -> ::PexPHandle {
        const uint8_t b = next();
        if (b >= 0xF0)
            return reinterpret_cast<::PexPHandle>(uintptr_t(b) * 0x1010 + 8);
        return paths[b % paths.size()];
    };
    // Null results are dropped and the list stops at 64 entries, the leading null included.
    // Records made after that still exist but cannot be picked from here.
    auto keepPath = [&](::PexPHandle p) {
        if (p && paths.size() < 64)
            paths.push_back(p);
    };
    // Splits the byte as pickPath does. With the three starting handles, byte 4 gives 4 % 3 = 1,
    // which is CURRENT_ELEMENT; a longer list gives the same byte another meaning.
    auto pick = [&]() -> ::ElemHandle {
        const uint8_t b = next();
        if (b >= 0xF0)  // a made-up value
            return reinterpret_cast<::ElemHandle>(uintptr_t(b) * 0x1010 + 8);
        return handles[b % handles.size()];
    };
    while (i < size) {
        // The number of cases and the order of reads inside them form the input format. Adding a
        // case or a read makes stored inputs decode into other operations.
        switch (next() % 27) {
        case 0:
            // Both snapshots are taken before the command begins, since they must describe the
            // state that an abort has to bring back.
            atBegin = ShapeOf(layer);
            textAtBegin = block->GetText()->Characters();
            open = cb->vtbl->IWIBeginCommand(cb, "Fuzz") == 1;
            break;
        case 1:
            cb->vtbl->IWICmdInsertElem(cb, pick());
            break;
        case 2:
            cb->vtbl->IWICmdDeleteElem(cb, pick());
            break;
        case 3:
            // Goes on with the traversal that case 8 started, or asks without one if none was
            // begun. Only a non-null answer is kept.
            if (::ElemHandle h = cb->vtbl->IWINextElem(cb))
                handles.push_back(h);
            break;
        case 4:
            if (::ElemHandle h = cb->vtbl->IWICopyElement(cb, pick()))
                handles.push_back(h);
            break;
        case 5: {
            // Signed bytes give moves of -128 to 127 whole units. Braced initialisers are
            // evaluated left to right, so the horizontal byte is read first.
            const PexFixedPoint offset{int32_t(int8_t(next())) << 16, int32_t(int8_t(next())) << 16};
            cb->vtbl->IWITranslate(cb, pick(), &offset);
            break;
        }
        case 6:
            cb->vtbl->IWIEndCommand(cb);
            open = false;
            break;
        case 7:
            cb->vtbl->IWIAbortCommand(cb);
            // Compared only when a begin succeeded; otherwise the snapshots may be older than the
            // last ended command and a difference would mean nothing. std::abort makes a
            // difference count as a crash.
            if (open && !(ShapeOf(layer) == atBegin))
                std::abort();
            // The text block is not on the layer that ShapeOf reads, so its characters need a
            // comparison of their own.
            if (open && block->GetText()->Characters() != textAtBegin)
                std::abort();
            open = false;
            break;
        case 8: {
            // Arguments are read in order (an argument list's order of
            // evaluation is the compiler's).
            const int32_t selected = next() & 1, into = next() & 1;
            cb->vtbl->IWIBeginElemTraversal(cb, selected, into);
            break;
        }
        case 9: {
            const PexFixedPoint centre{0, 0};
            // The horizontal factor runs from 0.5 for byte 0, through exactly 1 for byte 128, to
            // just under 1.5 for byte 255. The vertical factor stays 1.
            cb->vtbl->IWIScale(cb, pick(), &centre, 0x8000 + next() * 0x100, 0x10000);
            break;
        }
        case 10: {
            // The two picks are independent, so an element can be asked to move next to or into
            // itself, or relative to a null or stale target.
            const ::ElemHandle element = pick(), target = pick();
            const int32_t before = next() & 1, inside = next() & 1;
            cb->vtbl->IWICmdReorderElemAt(cb, element, target, before, inside);
            break;
        }
        case 11: {
            ::ElemHandle h = pick();
            // The handle is read once, so parent and sibling are asked of the same element.
            // Through the kept answers the later operations reach the group and the layers.
            if (::ElemHandle p = cb->vtbl->IWIGetElemParent(cb, h))
                handles.push_back(p);
            if (::ElemHandle s = cb->vtbl->IWIGetElemSibling(cb, h))
                handles.push_back(s);
            break;
        }
        case 12:
        case 13: {
            // Custom data: reserved and general names, sizes around the
            // bounds, saved copies of real and made-up handles.
            static const char* const kNames[] = {"note", "SavedObj", "SetName", "Blob", "IWXLayerData", ""};
            // The name also decides the kind of handle that follows: for IWXLayerData it is a
            // signed byte cast to a handle, -128 to 127, and for the other names it is a picked
            // one.
            const char* name = kNames[next() % 6];
            // Gives -128 to 1147 in steps of 5. The largest value stays below the 1400 bytes of
            // buffer, so any size passed with it lies within the array; a larger factor here needs
            // a larger buffer.
            const int32_t bytes = int32_t(next()) * 5 - 128;
            static char buffer[1400];
            ::ElemHandle h = std::strcmp(name, "IWXLayerData") == 0
                                 ? reinterpret_cast<::ElemHandle>(intptr_t(int8_t(next())))
                                 : pick();
            // Half of the time the newest handle replaces the one chosen above, the small numbers
            // for IWXLayerData included.
            if (handles.size() > 2 && next() % 2 == 0)
                h = handles[handles.size() - 1];
            // The direction comes from the parity of the read position and uses up no byte, so a
            // preceding operation of odd or even length decides between writing and reading.
            if (i % 2 == 0) {
                ::ElemHandle saved = pick();
                // For SavedObj the data pointer is the handle value itself, which may be stale or
                // made up, and not the address of a variable holding it. For the other names one
                // write in four passes null with the size unchanged.
                const void* from = std::strcmp(name, "SavedObj") == 0 ? static_cast<const void*>(saved)
                                   : next() % 4 == 0                 ? nullptr
                                                                     : buffer;
                cb->vtbl->IWISetCustomData(cb, h, name, from, bytes);
            } else {
                cb->vtbl->IWIGetCustomData(cb, h, name, buffer, bytes);
            }
            break;
        }
        case 14: {
            // Records made from elements, then one-operand operations.
            keepPath(cb->vtbl->IWIElemToPHandle(cb, pick()));
            ::PexPHandle p = pickPath();
            switch (next() % 8) {
            // The distance runs from -32 to 31.75 in quarter units, so a path is both shrunk and
            // grown, and byte 128 gives zero. The stroke width in the next case is 0 to just under
            // 16 and never negative.
            case 0: keepPath(cb->vtbl->IWIPHandleInset(cb, p, (int32_t(next()) - 128) * 0x4000, next() % 3, 0x40000)); break;
            case 1: keepPath(cb->vtbl->IWIPHandleExpandStroke(cb, p, next() * 0x1000, next() % 3, 0x40000, next() % 3)); break;
            case 2: keepPath(cb->vtbl->IWIPHandleReverse(cb, p)); break;
            case 3: keepPath(cb->vtbl->IWIPHandleSimplify(cb, p)); break;
            case 4: keepPath(cb->vtbl->IWIPHandleSplit(cb, p, nullptr, next() & 1)); break;
            case 5: keepPath(cb->vtbl->IWIPHandleAddPoints(cb, p, next() & 1 ? pickPath() : nullptr)); break;
            // The freed value stays in paths, so it can come back as an operand or be freed a
            // second time.
            case 6: cb->vtbl->IWIPHandleFree(cb, p); break;
            default: {
                PexFixedPoint lo, hi;
                cb->vtbl->IWIPHandleGetBounds(cb, p, &lo, &hi);
                cb->vtbl->IWIPHandleSetEvenOdd(cb, p, next());
                cb->vtbl->IWIPHandleIsEmpty(cb, p);
            }
            }
            break;
        }
        case 15: {
            // Two operands; results back to elements, maybe inserted.
            ::PexPHandle a = pickPath(), b = pickPath();
            // Both operands are read before the operation is chosen, so the result back to an
            // element also uses up the byte of b. They can be the same record, or null.
            switch (next() % 5) {
            case 0: keepPath(cb->vtbl->IWIPHandleUnion(cb, a, b)); break;
            case 1: keepPath(cb->vtbl->IWIPHandleIntersect(cb, a, b)); break;
            case 2: keepPath(cb->vtbl->IWIPHandlePunch(cb, a, b)); break;
            case 3: {
                PexFixedMatrix m;
                cb->vtbl->IWIPHandleMatchMatrix(cb, a, b, next() & 1, &m);
                break;
            }
            default:
                if (::ElemHandle e = cb->vtbl->IWIPHandleToElem(cb, a))
                    handles.push_back(e);
            }
            break;
        }
        case 16: {
            // The walk along an element's outline, and the end of a call
            // (the handles and the path records swept, kept values stale).
            if (next() % 8 == 0) {
                // The vectors keep their values across the sweep, so later picks hand out handles
                // and records from before it. Clearing open keeps a later abort from being
                // compared with a snapshot taken before the sweep.
                CbkEndPluginCall();
                open = false;
                break;
            }
            // Sets the path that the next call walks along, so it has to come first. Its result is
            // ignored: the walk is also asked for a point when the picked handle has no outline.
            cb->vtbl->IWIInitAlongAPath(cb, pick());
            PexFixedMatrix m;
            // The distance runs from -256 to 254 in steps of 2, so it starts before the path's
            // beginning and can pass the end of the small shapes here.
            cb->vtbl->IWIAlongAPathGetPoint(cb, &m, (int32_t(next()) - 128) * 0x20000, next() % 4);
            PexFixedPoint point{int32_t(next()) * 0x8000, 0}, tangent{0, 0x10000};
            // The shift puts the byte at the top of the 32-bit value, so the argument covers the
            // whole signed range: 0x7F gives 0x7F000000, and 0x80 gives the lowest negative value.
            cb->vtbl->IWIOGetPointOnStroke(cb, int32_t(next()) << 24, &point, pick(), &tangent);
            break;
        }
        case 17: {
            // Layers, pages and guides with indexes and positions in and
            // out of range.
            const int32_t index = int32_t(next() % 8) - 2;
            const int32_t position = (int32_t(next()) - 64) * 0x40000;
            PexPageInfo info{0, (int32_t(next()) - 64) * 0x100000, (int32_t(next()) - 64) * 0x100000, 0, 0,
                             int32_t(next()) * 0x10000};
            // The far corner is the near corner plus 0 to 240 units, so the rectangle may be empty
            // but is never reversed. The near corner itself runs from -1024 to 3056.
            info.x1 = info.x0 + int32_t(next() % 16) * 0x100000;
            info.y1 = info.y0 + int32_t(next() % 16) * 0x100000;
            char name[16];
            switch (next() % 10) {
            case 0: cb->vtbl->IWINewLayer(cb, index, next() & 1 ? "Fuzz" : nullptr); break;
            case 1: cb->vtbl->IWISetLayerFlags(cb, index, next() & 1, next() & 1); break;
            case 2: cb->vtbl->IWIGetLayerName(cb, index, name, int32_t(next() % 20) - 2); break;
            case 3: cb->vtbl->IWISetCurrentLayer(cb, index); break;
            case 4: cb->vtbl->IWINewPage(cb, next() & 1 ? &info : nullptr, next() & 1); break;
            case 5: cb->vtbl->IWISetPageRect(cb, index, next() & 1 ? &info : nullptr, next() & 1); break;
            case 6: cb->vtbl->IWIGetPageRect(cb, index, next() & 1 ? &info : nullptr); break;
            case 7: cb->vtbl->IWIAddGuide(cb, index, next() & 1, position); break;
            case 8: cb->vtbl->IWIDeleteGuide(cb, index, next() & 1, position); break;
            default: {
                int32_t at = 0;
                cb->vtbl->IWIGetGuide(cb, index, next() & 1, next() % 4, &at);
                cb->vtbl->IWIGetLayerFlags(cb, index);
                cb->vtbl->IWIGetCurrentLayer(cb);
                cb->vtbl->IWIGetCurrentPage(cb);
                break;
            }
            }
            break;
        }
        case 18: {
            // Drawing into a small target with canvas rectangles, row
            // lengths and matrices from the input: nothing may be written
            // outside the target's bytes (the sanitizer watches the
            // allocation's edges).
            const int32_t w = 1 + next() % 24, h = 1 + next() % 24;
            // Format 1 is counted as one byte a pixel and the other two as four.
            const int32_t format = next() % 3;
            // The exact row length is changed by -4 to 4, so rows can be too short, padded, zero
            // or negative: a width of 1 in format 1 with -4 gives -3.
            const int32_t rowBytes = (format == 1 ? w : 4 * w) + (int32_t(next() % 9) - 4);
            const size_t bytes = rowBytes > 0 ? size_t(rowBytes) * size_t(h) : 0;
            // Allocated to the exact byte, so that the first byte written past the last row is
            // already outside the allocation. A width of 10 in format 1 with 2 extra bytes and 3
            // rows gives 36. The minimum of 1 keeps data() non-null when the row length is zero or
            // negative.
            std::vector<uint8_t> pixels(bytes ? bytes : 1);
            PexDrawTarget target{w, h, rowBytes, format, next() % 16 ? pixels.data() : nullptr, 72, 0};
            PexDrawRecord record{};
            // A non-zero version, a null target and null pixels each come up for one byte value in
            // 16, so the refusals are tried while most records still reach the drawing.
            record.version = next() % 16 ? 0 : 1;
            record.target = next() % 16 ? &target : nullptr;
            // The canvas starts at -4 to 27 and is 0 to 31 wide, against a target of at most 24.
            // It can therefore be empty, hang over an edge or lie wholly outside.
            record.canvasLeft = int32_t(next() % 32) - 4;
            record.canvasTop = int32_t(next() % 32) - 4;
            record.canvasRight = record.canvasLeft + int32_t(next() % 32);
            record.canvasBottom = record.canvasTop + int32_t(next() % 32);
            // Scales run from -2 to just under 2 in steps of 1/64: byte 192 gives 1, byte 64
            // mirrors, and byte 128 gives 0, a matrix that has no inverse.
            record.matrix.a = (int32_t(next()) - 128) * 0x400;
            record.matrix.d = (int32_t(next()) - 128) * 0x400;
            record.matrix.b = next() % 4 ? 0 : (int32_t(next()) - 128) * 0x400;
            record.matrix.tx = (int32_t(next()) - 128) * 0x10000;
            record.matrix.ty = (int32_t(next()) - 128) * 0x10000;
            record.element = next() % 2 ? reinterpret_cast<PexElemRecord*>(pick()) : nullptr;
            record.style = next() % 4;
            record.styleFlag = next() & 1;
            record.cull = next() & 1;
            record.cullRight = record.cullBottom = int32_t(next()) * 0x100000;
            record.selection = next() % 4 == 0;
            cb->vtbl->IWIDraw(cb, &record);
            break;
        }
        case 19: {
            // Selections built, applied and asked about; conversion to paths,
            // clip contents and undo.
            switch (next() % 9) {
            // A selection is built over several operations, which arrive in any order: adding,
            // removing or applying can come before either begin, and a begin can follow another.
            case 0: cb->vtbl->IWISelectBeginEmpty(cb); break;
            case 1: cb->vtbl->IWISelectBeginAdd(cb); break;
            case 2: cb->vtbl->IWISelectAddElem(cb, pick()); break;
            case 3: cb->vtbl->IWISelectRemoveElem(cb, pick()); break;
            case 4: cb->vtbl->IWISelectApply(cb); break;
            case 5:
                cb->vtbl->IWISelectStatus(cb, pick());
                cb->vtbl->IWISelectCount(cb);
                break;
            case 6: cb->vtbl->IWICmdConvertToPath(cb, pick()); break;
            case 7:
                if (::ElemHandle c = cb->vtbl->IWIGetContents(cb, pick()))
                    handles.push_back(c);
                {
                    // Picked in statements of their own so that the element's byte is read before
                    // the one for its contents. Half of the calls pass null contents.
                    const ::ElemHandle element = pick();
                    const ::ElemHandle contents = next() & 1 ? pick() : nullptr;
                    cb->vtbl->IWISetContents(cb, element, contents);
                }
                break;
            default: {
                static char name[260];
                // No undo is issued between a successful begin and its end or abort, so the abort
                // check compares against a state that no undo step has moved.
                if (!open)
                    cb->vtbl->IWIUndoLastCommand(cb);
                cb->vtbl->IWIGetRedoCommandName(cb, name);
            }
            }
            break;
        }
        case 20: {
            // Path points as triples (indexes around the ends) and the builder
            // in any order.
            const int32_t index = int32_t(int8_t(next())) % 8;
            const PexFixedPoint a{int32_t(next()) << 16, int32_t(next()) << 16};
            const PexFixedPoint b{int32_t(int8_t(next())) << 18, int32_t(next()) << 15};
            PexFixedPoint in, anchor, out;
            switch (next() % 10) {
            case 0:
                if (::ElemHandle p = cb->vtbl->IWIPathNew(cb, int32_t(int8_t(next())) % 8))
                    handles.push_back(p);
                break;
            case 1: {
                const ::ElemHandle path = pick();
                // The middle output is null for half of the calls, so the callback must treat it
                // as optional.
                cb->vtbl->IWIPathGetTriple(cb, path, index, &in, next() & 1 ? &anchor : nullptr, &out);
                break;
            }
            case 2: cb->vtbl->IWIPathSetTriple(cb, pick(), index, &a, &b, &a); break;
            case 3: {
                const ::ElemHandle path = pick();
                cb->vtbl->IWIPathSetTripleFlags(cb, path, index, next());
                // Picks again, so the flags may be read from another element than the one just
                // written.
                cb->vtbl->IWIPathGetTripleFlags(cb, pick(), index);
                break;
            }
            case 4: {
                const ::ElemHandle path = pick();
                cb->vtbl->IWIPathInsertTriple(cb, path, index, &a, &b, &b, next());
                break;
            }
            case 5: cb->vtbl->IWIPathDeleteTriple(cb, pick(), index); break;
            case 6: {
                const ::ElemHandle path = pick();
                cb->vtbl->IWIPathSetClosed(cb, path, next() & 1);
                cb->vtbl->IWIPathIsClosed(cb, pick());
                cb->vtbl->IWIPathCleanup(cb, pick());
                cb->vtbl->IWIPathGetNumTriples(cb, pick());
                break;
            }
            case 7: {
                const ::ElemHandle path = pick();
                cb->vtbl->IWIPathSetFlags(cb, path, next());
                cb->vtbl->IWIPathGetFlags(cb, pick());
                break;
            }
            case 8:
                // The builder keeps its path between operations, so a line or curve can come
                // without a starting point and a close without any segment. The outer default case
                // asks for the path built so far.
                switch (next() % 5) {
                case 0: cb->vtbl->IWIPathNewPath(cb); break;
                case 1: cb->vtbl->IWIPathMoveTo(cb, &a); break;
                case 2: cb->vtbl->IWIPathLineTo(cb, &b); break;
                case 3: cb->vtbl->IWIPathCurveTo(cb, &a, &b, &a); break;
                default: cb->vtbl->IWIPathClose(cb);
                }
                break;
            default:
                if (::ElemHandle p = cb->vtbl->IWIPathGetPath(cb))
                    handles.push_back(p);
            }
            break;
        }
        case 21: {
            // Text operations with sizes, positions and counts from the
            // input; every buffer is exactly as large as the size given.
            const int32_t size = int32_t(next() % 40) - 2;
            const int32_t position = int32_t(int8_t(next()));
            // Runs from -16 to 239, so a count can be negative or reach well past the end of the
            // text.
            const int32_t count = int32_t(next()) - 16;
            std::vector<char> bytes(size > 0 ? size_t(size) : 1, '#');
            std::vector<uint16_t> units(size > 0 ? size_t(size) : 1, 0xFFFF);
            // A size of zero or less goes out with a null pointer, so the callback must look at
            // the size before it touches the buffer.
            char* buffer = size > 0 ? bytes.data() : nullptr;
            static const char* const kTexts[] = {"", "x", "New\r\nlines", "\xAD\xE9\r"};
            const char* text = kTexts[next() % 4];
            switch (next() % 20) {
            // The traversal is state kept between operations: the run and paragraph calls below
            // can come before a begin, after the end or past the last run.
            case 0: cb->vtbl->IWITextBeginTraverse(cb, next() & 1); break;
            case 1: cb->vtbl->IWITextNextRun(cb); break;
            case 2: cb->vtbl->IWITextGetRunChars(cb, buffer, size, position); break;
            case 3: cb->vtbl->IWITextGetParaChars(cb, buffer, size, position); break;
            case 4: cb->vtbl->IWITextReplaceRun(cb, position, count, next() & 1 ? text : nullptr); break;
            case 5: cb->vtbl->IWITextEndTraverse(cb); break;
            case 6: cb->vtbl->IWITextGetChars(cb, pick(), position, buffer, size); break;
            case 7:
                cb->vtbl->IWITextPutChars(cb, pick(), position, count, text, int32_t(std::strlen(text)));
                break;
            case 8: cb->vtbl->IWITextGetUnicodeChars(cb, pick(), position, size > 0 ? units.data() : nullptr, size); break;
            case 9: {
                const uint16_t wide[] = {0x41, 13, 10, 0x20AC, 0xAD};
                // The length is 0 to 5 and so never exceeds the five units of the array.
                cb->vtbl->IWITextPutUnicodeChars(cb, pick(), position, count, wide, int32_t(next() % 6));
                break;
            }
            case 10: {
                int32_t start = 0, length = 0;
                cb->vtbl->IWITextGetParaCount(cb, pick());
                cb->vtbl->IWITextGetParaRange(cb, pick(), position, &start, &length);
                break;
            }
            case 11: {
                ::ElemHandle graphic = nullptr;
                int32_t a = 0, l = 0, r = 0, z = 0;
                cb->vtbl->IWITextGetGraphicInfo(cb, pick(), position, &graphic, &a, &l, &r, &z);
                break;
            }
            case 12: {
                PexTextLine line;
                cb->vtbl->IWITextGetLineCount(cb, pick());
                cb->vtbl->IWITextGetLine(cb, pick(), position, &line);
                break;
            }
            case 13: {
                PexFixedMatrix m{};
                cb->vtbl->IWITextGetMatrix(cb, pick(), &m, next() & 1);
                // Only the two scales and the horizontal offset are replaced; the rest keeps what
                // the read above left, or the zeros if it filled nothing. The matrix can go to
                // another element than the one it was read from.
                m.a = m.d = (int32_t(next()) - 128) * 0x400;
                m.tx = position * 0x10000;
                cb->vtbl->IWITextSetMatrix(cb, pick(), &m, next() & 1);
                break;
            }
            case 14: cb->vtbl->IWITextSetAutoExpand(cb, pick(), next() & 1, next() & 1); break;
            case 15: cb->vtbl->IWITextDoFlow(cb, pick()); break;
            case 16: {
                const PexFixedPoint at{position * 0x10000, count * 0x10000};
                if (::ElemHandle h = cb->vtbl->IWITextNewColumn(cb, &at, size * 0x10000, count * 0x10000, text,
                                                                int32_t(std::strlen(text))))
                    handles.push_back(h);
                break;
            }
            case 17:
                if (::ElemHandle h = next() & 1 ? cb->vtbl->IWITextNewPath(cb, pick(), text, int32_t(std::strlen(text)))
                                                : cb->vtbl->IWITextNewInPath(cb, pick(), text, int32_t(std::strlen(text))))
                    handles.push_back(h);
                break;
            case 18: {
                int32_t start = 0, length = 0;
                cb->vtbl->IWITextEditMode(cb);
                cb->vtbl->IWITextGetSelection(cb, &start, &length);
                break;
            }
            // Goes straight to the text object and not through the table. The masks make both
            // values non-negative, so -1 becomes 63 as a position and 7 as a count; a position may
            // still lie beyond the text.
            case 19: block->GetText()->SetSelection(position & 0x3F, count & 0x7, true); break;
            }
            break;
        }
        case 22: {
            // Pixel access: rectangles and components around the image's
            // edges read and written back, inside and outside a command.
            auto* a = static_cast<::IPexPixelAccess*>(cb->vtbl->IWIGetPixelAccess(cb, pick()));
            // Without an access object there is nothing to read or release, and the rest of the
            // case uses up no bytes.
            if (!a)
                break;
            static ::IPexHandle blocks{HostHandleTable()};
            uint8_t black[4], white[4], info[292] = {uint8_t(next() % 3)};
            a->vtbl->PixelAccessGetInfo(a, info);
            if (next() & 1)
                a->vtbl->PixelAccessGetBlackWhite(a, black, white);
            // Counts down to zero inclusive, so there are one to four rounds on the same access
            // object.
            for (int step = next() % 4; step >= 0; --step) {
                // Left and right run from -7 to 7, top and bottom from -5 to 5, and the components
                // from -2 to 2, around an image of 5 x 3 with one component. The pairs are
                // independent, so reversed rectangles and component ranges occur.
                const int32_t l = int8_t(next()) % 8, t = int8_t(next()) % 6, r = int8_t(next()) % 8,
                              b = int8_t(next()) % 6, first = int8_t(next()) % 3, last = int8_t(next()) % 3;
                int32_t rowBytes = 0;
                PexHandle block = nullptr;
                if (a->vtbl->PixelAccessGetRect(a, l, t, r, b, first, last, &rowBytes, &block) == 0 && block) {
                    // Writes the block back to the rectangle it came from, half of the time with a
                    // row length one byte short of the reported one. It must come before the
                    // dispose below, which ends the block's life in the same round.
                    a->vtbl->PixelAccessPutRect(a, block, l, t, r, b, first, last, rowBytes - (next() & 1));
                    blocks.vtbl->PexHandleDispose(&blocks, block);
                }
            }
            uint8_t rgb[3][256];
            a->vtbl->PixelAccessGetPalette(a, rgb[0], rgb[1], rgb[2]);
            // The end call is made only half of the time, so the release also runs on an access
            // that was not ended. The release comes last because each call above needs the object.
            if (next() & 1)
                a->vtbl->PixelAccessEnd(a);
            a->vtbl->Release(a);
            break;
        }
        case 23: {
            // Character data, document data, text attributes and colours
            // with positions, counts and lengths from the input; buffers as
            // large as the sizes read.
            static IPexIw60CallbackVtbl table = [] {
                // Value-initialised before it is filled, so a slot that is not filled stays null.
                // The enclosing static runs this once in the process; the small interface object
                // that points to the table is made anew for each operation. The other tables below
                // are built the same way.
                IPexIw60CallbackVtbl t{};
                FillIw60Slots(t);
                return t;
            }();
            ::IPexIw60Callback iw60{&table};
            const int32_t position = int32_t(int8_t(next()));
            const int32_t count = int32_t(int8_t(next()));
            static const char* const kTexts[] = {"", "note", "\xAD\r\n"};
            const char* text = kTexts[next() % 3];
            int32_t run = 0;
            switch (next() % 9) {
            case 0: iw60.vtbl->IWITextSetCharData(&iw60, pick(), position, count, next() & 1 ? text : nullptr); break;
            case 1: {
                // The buffer sized as the same element and position ask.
                const ::ElemHandle h = pick();
                // The element is picked once, so the size belongs to the very data read next. The
                // buffer has exactly that size, or one byte when the answer is zero or negative.
                const int32_t size = iw60.vtbl->IWITextGetCharDataSize(&iw60, h, position, &run);
                std::vector<char> buffer(size_t(std::max(size, 1)));
                iw60.vtbl->IWITextGetCharData(&iw60, h, position, buffer.data());
                break;
            }
            case 2: {
                // Runs from -38400 to 38100, past the range of a signed 16-bit length. A negative
                // length leaves the vector empty but is still passed on as it is.
                const int32_t length = count * 300;
                std::vector<uint8_t> bytes(size_t(std::max(length, 0)), 0x5A);
                // The next case reads back only the name entry, so what is stored here under
                // another text is not asked for again.
                iw60.vtbl->IWISetCustomDataEx(&iw60, nullptr, text[0] ? text : "entry", length,
                                              next() & 1 ? bytes.data() : nullptr);
                break;
            }
            case 3: {
                const int32_t size = int32_t(int8_t(next()));
                std::vector<uint8_t> buffer(size_t(std::max(size, 1)));
                iw60.vtbl->IWIGetCustomDataSize(&iw60, nullptr, "entry");
                iw60.vtbl->IWIGetCustomDataEx(&iw60, nullptr, "entry", size, size > 0 ? buffer.data() : nullptr);
                break;
            }
            case 4: {
                char path[260];
                uint8_t record[8] = {};
                iw60.vtbl->IWIGetDocFileInfo(&iw60, nullptr, next() & 1 ? path : nullptr, record);
                break;
            }
            case 5: {
                // Attributes read, then written back with flags and values
                // from the input.
                TextCharAttrs c;
                TextParaAttrs p;
                // Initialised first, so that fields the reads below do not fill hold a defined
                // value when the record is written back.
                cb->vtbl->IWIInitCharAttrs(cb, &c);
                cb->vtbl->IWIInitParaAttrs(cb, &p);
                const ::ElemHandle h = pick();
                cb->vtbl->IWITextGetCharAttrs(cb, h, position, &c);
                cb->vtbl->IWITextGetParaAttrs(cb, h, position, &p);
                // Steps byte by byte from the first flag to the last, which works only while the
                // members between them are one-byte flags in a row. A wider member put in between
                // would be overwritten with zeros and ones.
                for (uint8_t* f = &c.setFill; f <= &c.usePsName; ++f)
                    *f = next() & 1;
                // The pointers that came with the read are not handed back: a set flag for fill or
                // stroke asks for null. The point size below runs from 0 to 63.75 in quarter
                // units.
                c.fill = c.stroke = nullptr;
                c.pointSize = int32_t(next()) << 14;
                c.psName[0] = 'A';
                c.psName[1] = '-';
                c.psName[2] = 0;
                cb->vtbl->IWITextSetCharAttrs(cb, h, position, count, &c);
                break;
            }
            case 6: {
                TextParaAttrs p;
                cb->vtbl->IWIInitParaAttrs(cb, &p);
                // The same walk over flags that must lie next to each other, from the first
                // paragraph flag to the last.
                for (uint8_t* f = &p.setAlignment; f <= &p.setParaFlag5618; ++f)
                    *f = next() & 1;
                p.alignment = int16_t(int8_t(next()));
                cb->vtbl->IWITextSetParaAttrs(cb, pick(), position, count, &p);
                break;
            }
            case 7: {
                int32_t run = 0;
                // The colour is passed back at once, possibly to another element and possibly
                // null. The fill call sometimes gets a pointer to text bytes instead, which is no
                // colour at all.
                void* color = cb->vtbl->IWITextGetColor(cb, pick(), position, &run);
                cb->vtbl->IWITextGetStrokeColor(cb, pick(), position, &run);
                if (next() & 1)
                    cb->vtbl->IWITextSetColor(cb, pick(), position, count, next() & 1 ? color : const_cast<char*>(text));
                else
                    cb->vtbl->IWITextSetStrokeColor(cb, pick(), position, count, color);
                break;
            }
            default: {
                TextCharAttrs c;
                TextParaAttrs p;
                cb->vtbl->IWITextGetDefaultAttrs(cb, &c, &p);
                cb->vtbl->IWITextSetDefaultAttrs(cb, next() & 1 ? &c : nullptr, next() & 1 ? &p : nullptr);
            }
            }
            break;
        }
        case 24: {
            // East Asian attributes read and written in an edition from the
            // input, and the character-group walk from a position and line
            // from the input.
            static IPexIwDbcsCallbackVtbl dbcsTable = [] {
                IPexIwDbcsCallbackVtbl t{};
                FillDbcsSlots(t);
                return t;
            }();
            static IPexIw60CallbackVtbl table60 = [] {
                IPexIw60CallbackVtbl t{};
                FillIw60Slots(t);
                return t;
            }();
            ::IPexIwDbcsCallback dbcs{&dbcsTable};
            ::IPexIw60Callback iw60{&table60};
            const int edition = next() % 5;
            // The edition is set outside the document and outlives this operation, so it must be
            // put back before the case ends.
            SetEditionCode(edition);
            const int32_t position = int32_t(int8_t(next()));
            const int32_t count = int32_t(int8_t(next()));
            const ::ElemHandle h = pick();
            DbcsCharAttrs c;
            DbcsParaAttrs p;
            // Each byte of the record gets the same value: 0 clears all fields, and 0xFF makes the
            // signed integer ones -1.
            std::memset(&c, next(), sizeof c);
            std::memset(&p, next(), sizeof p);
            switch (next() % 5) {
            case 0: dbcs.vtbl->IWITextGetDbcsCharAttrs(&dbcs, h, position, &c); break;
            case 1: dbcs.vtbl->IWITextGetDbcsParaAttrs(&dbcs, h, position, &p); break;
            case 2: dbcs.vtbl->IWITextSetDbcsCharAttrs(&dbcs, h, position, count, &c); break;
            case 3: dbcs.vtbl->IWITextSetDbcsParaAttrs(&dbcs, h, position, count, &p); break;
            default: {
                CharGroupRec r;
                std::memset(&r, next(), sizeof r);
                // The initialiser needs the interface's own objects: a
                // record filled from the input is walked as it stands.
                r.kernAmountPtr = &r.kernAmount;
                // The fill above also wrote over the pointers. These two are aimed at the record's
                // own fields and the ones below set to null, so that no pointer made of input
                // bytes is followed.
                r.kernPositionPtr = &r.kernPosition;
                r.text = nullptr;
                r.font = nullptr;
                r.strokeRef = r.fillRef = r.inlineGraphic = nullptr;
                // The masks give a position of 0 to 63 and a line of 0 to 7, also for negative
                // input: -1 becomes 63 and 7.
                r.position = position & 0x3F;
                r.lineIndex = count & 7;
                iw60.vtbl->IWICharGroupSetElem(&iw60, &r, h);
                // Stops at the first zero result and after eight groups at the latest, so a record
                // with arbitrary contents cannot keep the walk going.
                for (int k = 0; k < 8 && iw60.vtbl->IWITextElemGetNextCharGroup(&iw60, &r); ++k) {
                }
            }
            }
            // The breaks above leave only the inner switch, so this line is reached for each of
            // the five choices.
            SetEditionCode(0);
            break;
        }
        case 25: {
            // The text block turned vertical or right to left in an edition
            // from the input (the Japanese or the right-to-left one), then
            // its groups walked and its characters read at a position from
            // the input.
            static IPexIw60CallbackVtbl table60 = [] {
                IPexIw60CallbackVtbl t{};
                FillIw60Slots(t);
                return t;
            }();
            ::IPexIw60Callback iw60{&table60};
            // Bit 0 chooses the direction and bit 1 whether its tag is on: 3 turns right to left
            // on, 2 turns vertical on, and 0 sets the Japanese edition with the vertical tag off.
            const uint8_t how = next();
            const bool rightToLeft = how & 1;
            if (rightToLeft)
                SetRightToLeftEdition(true);
            else
                SetEditionCode(1);
            PutTagInt(block.get(), rightToLeft ? tag::kRightToLeft : tag::kVertical, (how >> 1) & 1);
            // The tag is written directly to the block, so the layout is redone here before the
            // groups are walked and the characters read.
            block->Recompose(-1, 0);
            // A record as the initialiser leaves it (the initialiser itself
            // needs the interface's own objects), its options from the input.
            CharGroupRec r;
            std::memset(&r, 0, sizeof r);
            r.kernAmountPtr = &r.kernAmount;
            r.kernPositionPtr = &r.kernPosition;
            r.horizontalScale = r.verticalScale = 0x10000;
            // Sets each byte from the first option to the last, both included, to 0 or 1. The
            // pointer difference equals a byte count only while these members are one byte wide
            // and adjacent.
            std::memset(&r.option989, next() & 1, size_t(&r.separateRise - &r.option989) + 1);
            iw60.vtbl->IWICharGroupSetElem(&iw60, &r, pick());
            for (int k = 0; k < 64 && iw60.vtbl->IWITextElemGetNextCharGroup(&iw60, &r); ++k) {
            }
            char chars[16];
            // The size is 0 to 16, never more than the array holds.
            cb->vtbl->IWITextGetChars(cb, pick(), int32_t(int8_t(next())), chars, int32_t(next() % 17));
            // Undoes the change in full for the next operation: the tag goes back to 0 and the
            // block is laid out again while the edition is still in force, then both edition
            // settings are reset, whichever one was used.
            PutTagInt(block.get(), rightToLeft ? tag::kRightToLeft : tag::kVertical, 0);
            block->Recompose(-1, 0);
            SetRightToLeftEdition(false);
            SetEditionCode(0);
            break;
        }
        case 26: {
            // Arcs of a rectangle and angles from the input (never more than
            // six records), a run-around, a new arrowhead and its parameters,
            // and a generated group, on handles from the input.
            static IPexIw80CallbackVtbl table80 = [] {
                IPexIw80CallbackVtbl t{};
                FillIw80Slots(t);
                return t;
            }();
            static IPexIw60CallbackVtbl arrows60 = [] {
                IPexIw60CallbackVtbl t{};
                FillIw60Slots(t);
                return t;
            }();
            ::IPexIw80Callback iw80{&table80};
            ::IPexIw60Callback iw60{&arrows60};
            // Joins four bytes, the highest first, so values cover the whole 32-bit range: 00 01
            // 00 00 is one unit. The shift is done unsigned because the value may be negative by
            // then.
            auto wide = [&]() {
                int32_t v = 0;
                for (int k = 0; k < 4; ++k)
                    v = int32_t(uint32_t(v) << 8 | next());
                return v;
            };
            // The edges are independent full-range values, so the rectangle may be reversed, and
            // its width or height may not fit in 32 bits.
            const PexFixedRect rect{wide(), wide(), wide(), wide()};
            PexArcTriple arc[PEX_ARC_MAX_TRIPLES];
            const int32_t start = wide(), sweep = wide();
            // Tests the returned count, which a write within the array would not reveal by itself;
            // the trap makes a larger count a crash.
            if (iw80.vtbl->IWIGetArcPath(&iw80, &rect, start, sweep, arc, next()) > 6)
                __builtin_trap();
            const PexRunAround standoffs{wide(), wide(), wide(), wide()};
            iw80.vtbl->IWICreateRunAround(&iw80, pick(), &standoffs);
            void* arrow = iw80.vtbl->IWINewArrowPath(&iw80, int32_t(int8_t(next())), next() & 1, next() & 1, next(),
                                                     next(), wide());
            // Half of the time the text block is passed where an arrowhead is expected, an object
            // of another kind. The arrow from the call above may also be null.
            iw80.vtbl->IWIArrowGetSetParms(&iw80, next() & 1 ? arrow : static_cast<void*>(block.get()), next(),
                                           next(), wide(), next(), next() & 1);
            ::ElemHandle group = nullptr;
            iw60.vtbl->IWIGenerateGroup(&iw60, pick(), &group);
            break;
        }
        }
    }
    // The teardown order matters: the plug-in call is ended while the document is still current,
    // the current pointer is cleared before the document is destroyed so that it never refers to a
    // dead one, and the port is shut down last.
    CbkEndPluginCall();
    SetCurrentDocMan(nullptr);
    doc.reset();
    PortShutdown();
    return 0;
}
