// Random sequences of document operations through the callback table
// (begin, insert, delete, next, copy, transform, end, abort, traversal,
// lists) with handle values taken from the operations or made up, on a
// small document. Nothing may crash, and an aborted command leaves the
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
    auto pick = [&]() -> ::ElemHandle {
        const uint8_t b = next();
        if (b >= 0xF0)  // a made-up value
            return reinterpret_cast<::ElemHandle>(uintptr_t(b) * 0x1010 + 8);
        return handles[b % handles.size()];
    };
    while (i < size) {
        switch (next() % 14) {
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
        case 8:
            cb->vtbl->IWIBeginElemTraversal(cb, next() & 1, next() & 1);
            break;
        case 9: {
            const PexFixedPoint centre{0, 0};
            cb->vtbl->IWIScale(cb, pick(), &centre, 0x8000 + next() * 0x100, 0x10000);
            break;
        }
        case 10:
            cb->vtbl->IWICmdReorderElemAt(cb, pick(), pick(), next() & 1, next() & 1);
            break;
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
        }
    }
    CbkEndPluginCall();
    SetCurrentDocMan(nullptr);
    doc.reset();
    return 0;
}
