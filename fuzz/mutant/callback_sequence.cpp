// Random sequences of document operations through the callback table
// (begin, insert, delete, next, copy, transform, end, abort, traversal,
// lists, custom data, path records and the walk along a path, selections,
// conversion to paths, contents, undo, path points and the path builder) with handle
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
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/HostClasses.h"
#include "fuzz/fresh_runtime.h"

namespace {

using namespace iw;

struct Shape {
    int32_t count = 0;
    std::vector<Fixed> boxes;  // x0, y0, x1, y1 of each element
    bool operator==(const Shape&) const = default;
};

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::fuzz::FreshRuntime fresh;
    auto doc = std::make_unique<DocMan>();
    SetCurrentDocMan(doc.get());
    Layer* layer = doc->GetDefaultLayer();
    for (int i = 0; i < 3; ++i) {
        OPtr<Path> path(NewRectPath(FixedRect{i * 0x100000, 0, i * 0x100000 + 0x80000, 0x80000}));
        doc->InsertElement(path.get(), layer, 0x7FFF);
    }
    {
        OPtr<Group> group(NewGroup());
        doc->InsertElement(group.get(), layer, 0x7FFF);
        OPtr<Path> member(NewRectPath(FixedRect{0, 0x200000, 0x80000, 0x280000}));
        doc->InsertElement(member.get(), group.get(), 0x7FFF);
    }
    ::IPexIwCallback self{HostCallbackTable()};
    ::IPexIwCallback* cb = &self;
    std::vector<::ElemHandle> handles{nullptr, CURRENT_ELEMENT};
    Shape atBegin{};
    bool open = false;
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    // Path records as the operations gave them, kept after they were freed
    // or swept, and made-up values.
    std::vector<::PexPHandle> paths{nullptr};
    auto pickPath = [&]() -> ::PexPHandle {
        const uint8_t b = next();
        if (b >= 0xF0)
            return reinterpret_cast<::PexPHandle>(uintptr_t(b) * 0x1010 + 8);
        return paths[b % paths.size()];
    };
    auto keepPath = [&](::PexPHandle p) {
        if (p && paths.size() < 64)
            paths.push_back(p);
    };
    auto pick = [&]() -> ::ElemHandle {
        const uint8_t b = next();
        if (b >= 0xF0)  // a made-up value
            return reinterpret_cast<::ElemHandle>(uintptr_t(b) * 0x1010 + 8);
        return handles[b % handles.size()];
    };
    while (i < size) {
        switch (next() % 19) {
        case 0:
            atBegin = ShapeOf(layer);
            open = cb->vtbl->IWIBeginCommand(cb, "Fuzz") == 1;
            break;
        case 1:
            cb->vtbl->IWICmdInsertElem(cb, pick());
            break;
        case 2:
            cb->vtbl->IWICmdDeleteElem(cb, pick());
            break;
        case 3:
            if (::ElemHandle h = cb->vtbl->IWINextElem(cb))
                handles.push_back(h);
            break;
        case 4:
            if (::ElemHandle h = cb->vtbl->IWICopyElement(cb, pick()))
                handles.push_back(h);
            break;
        case 5: {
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
            if (open && !(ShapeOf(layer) == atBegin))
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
            cb->vtbl->IWIScale(cb, pick(), &centre, 0x8000 + next() * 0x100, 0x10000);
            break;
        }
        case 10: {
            const ::ElemHandle element = pick(), target = pick();
            const int32_t before = next() & 1, inside = next() & 1;
            cb->vtbl->IWICmdReorderElemAt(cb, element, target, before, inside);
            break;
        }
        case 11: {
            ::ElemHandle h = pick();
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
            const char* name = kNames[next() % 6];
            const int32_t bytes = int32_t(next()) * 5 - 128;
            static char buffer[1400];
            ::ElemHandle h = std::strcmp(name, "IWXLayerData") == 0
                                 ? reinterpret_cast<::ElemHandle>(intptr_t(int8_t(next())))
                                 : pick();
            if (handles.size() > 2 && next() % 2 == 0)
                h = handles[handles.size() - 1];
            if (i % 2 == 0) {
                ::ElemHandle saved = pick();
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
            case 0: keepPath(cb->vtbl->IWIPHandleInset(cb, p, (int32_t(next()) - 128) * 0x4000, next() % 3, 0x40000)); break;
            case 1: keepPath(cb->vtbl->IWIPHandleExpandStroke(cb, p, next() * 0x1000, next() % 3, 0x40000, next() % 3)); break;
            case 2: keepPath(cb->vtbl->IWIPHandleReverse(cb, p)); break;
            case 3: keepPath(cb->vtbl->IWIPHandleSimplify(cb, p)); break;
            case 4: keepPath(cb->vtbl->IWIPHandleSplit(cb, p, nullptr, next() & 1)); break;
            case 5: keepPath(cb->vtbl->IWIPHandleAddPoints(cb, p, next() & 1 ? pickPath() : nullptr)); break;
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
                CbkEndPluginCall();
                open = false;
                break;
            }
            cb->vtbl->IWIInitAlongAPath(cb, pick());
            PexFixedMatrix m;
            cb->vtbl->IWIAlongAPathGetPoint(cb, &m, (int32_t(next()) - 128) * 0x20000, next() % 4);
            PexFixedPoint point{int32_t(next()) * 0x8000, 0}, tangent{0, 0x10000};
            cb->vtbl->IWIOGetPointOnStroke(cb, int32_t(next()) << 24, &point, pick(), &tangent);
            break;
        }
        case 17: {
            // Selections built, applied and asked about; conversion to paths,
            // clip contents and undo.
            switch (next() % 9) {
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
                    const ::ElemHandle element = pick();
                    const ::ElemHandle contents = next() & 1 ? pick() : nullptr;
                    cb->vtbl->IWISetContents(cb, element, contents);
                }
                break;
            default: {
                static char name[260];
                if (!open)
                    cb->vtbl->IWIUndoLastCommand(cb);
                cb->vtbl->IWIGetRedoCommandName(cb, name);
            }
            }
            break;
        }
        case 18: {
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
                cb->vtbl->IWIPathGetTriple(cb, path, index, &in, next() & 1 ? &anchor : nullptr, &out);
                break;
            }
            case 2: cb->vtbl->IWIPathSetTriple(cb, pick(), index, &a, &b, &a); break;
            case 3: {
                const ::ElemHandle path = pick();
                cb->vtbl->IWIPathSetTripleFlags(cb, path, index, next());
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
        }
    }
    CbkEndPluginCall();
    SetCurrentDocMan(nullptr);
    doc.reset();
    return 0;
}
