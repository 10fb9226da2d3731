// Blends for plug-ins: a blend between two elements, a copy of a blend
// attached to a path, a blend over a list of keys, and the matrix that
// places a child within a blend. New blends are not in the document: the
// plug-in inserts them with IWICmdInsertElem, and until then they live
// until the end of the plug-in's call.

#include <algorithm>
#include <cstring>

#include "Core/Db/Element.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"

namespace iw {

namespace callbackblends_detail {

constexpr int32_t kMaxSteps = 256;

Element* Resolve(::ElemHandle h, const char* name) {
    return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), name, kCbkRead));
}

::ElemHandle Give(NewBlend* blend) {
    CbkKeepTillExit(blend);
    return reinterpret_cast<::ElemHandle>(GetElemHandle(blend, false));
}

// The key made from an element: a path is copied, anything else gives its
// path equivalent; null when that is not a single path.
OPtr<Path> KeyPath(Element* element) {
    if (element->IsKindOf(classid::kPath))
        return OPtr<Path>(static_cast<Path*>(element->Clone()));
    OPtr<Object> converted(element->ConvertToPath(nullptr));
    auto* path = ObjectCast<Path>(converted.get());
    if (!path || !path->IsKindOf(classid::kPath))
        return {};
    return OPtr<Path>(path);
}

// False when the two attributes under the key do not blend.
bool Blendable(Path* a, Path* b, MName* key) {
    int16_t status = 0;
    OPtr<Object> mixed(InterpolateAttr(a->GetAttr(key), b->GetAttr(key), 0x8000, 0, &status));
    return status == 0;
}

// The start point a plug-in asked for, made valid for the path.
int32_t StartIndex(Path* path, int32_t asked, bool automatic) {
    const int32_t n = path->GetPointCount();
    if (n <= 0)
        return 0;
    if (automatic)
        return path->IsClosed() ? LeftmostPointIndex(path) : 0;
    int32_t index = std::min(asked, n - 1);
    if (!path->IsClosed() && index != 0 && index != n - 1)
        index = 0;
    return index;
}

// Marks the start point (the only marked point of the key).
void MarkStart(Path* path, int32_t index) {
    PathPoint* points = path->Points();
    const int32_t n = path->GetPointCount();
    for (int32_t i = 0; i < n; ++i)
        points[i].marks &= static_cast<uint8_t>(~kPointSelected);
    if (index >= 0 && index < n)
        points[index].marks |= kPointSelected;
}

void SetSteps(NewBlend* blend, int32_t steps) {
    // A count below one would leave a blend of keys only, one above the
    // limit an unbounded rebuild: both are brought into range.
    steps = std::clamp(steps, 1, kMaxSteps);
    const Fixed start = 0x640000 / (steps + 1);
    blend->SetShortProp(PropName(Prop::kSteps), 0, static_cast<int16_t>(steps));
    blend->SetIntProp(PropName(Prop::kStart), 0, start);
    blend->SetIntProp(PropName(Prop::kFinish), 0, 0x640000 - start);
}

::ElemHandle NewBlendSlot(::IPexIwCallback*, ::ElemHandle first, int32_t firstStart, ::ElemHandle second,
                          int32_t secondStart, int32_t steps) {
    try {
        CbkMaybeFault();
        if (!CbkGetDocMan(nullptr))
            return nullptr;
        Element* a = Resolve(first, "IWINewBlend");
        Element* b = Resolve(second, "IWINewBlend");
        if (!a || !b || !a->IsKindOf(classid::kFigure) || !b->IsKindOf(classid::kFigure))
            return nullptr;
        OPtr<Path> pa = KeyPath(a), pb = KeyPath(b);
        if (!pa || !pb)
            return nullptr;
        if (!Blendable(pa.get(), pb.get(), PropKey(Key::kFill)) ||
            !Blendable(pa.get(), pb.get(), PropKey(Key::kStroke)))
            return nullptr;
        if (pa->IsClosed() != pb->IsClosed()) {
            pa->SetClosed(false, true);
            pb->SetClosed(false, true);
        }
        const bool automatic = firstStart < 0 || secondStart < 0;
        MarkStart(pa.get(), StartIndex(pa.get(), firstStart, automatic));
        MarkStart(pb.get(), StartIndex(pb.get(), secondStart, automatic));
        OPtr<NewBlend> blend(NewNewBlend());
        OPtr<MList> keys(NewMList());
        pa->SetParent(blend.get());
        pb->SetParent(blend.get());
        keys->Append(pa.get());
        keys->Append(pb.get());
        blend->InitFromList(keys.get(), nullptr);
        blend->SetupStartPoints(nullptr);
        SetSteps(blend.get(), steps);
        PutTagBool(blend.get(), tag::kChangePending, true);
        blend->Rebuild();
        return Give(blend.get());
    } catch (...) {
        return nullptr;
    }
}

::ElemHandle NewBlendOnAPathSlot(::IPexIw80Callback*, ::ElemHandle blendHandle, ::ElemHandle pathHandle) {
    return CbkGuarded<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        auto* old = ObjectCast<NewBlend>(Resolve(blendHandle, "IWINewBlendOnAPath"));
        Element* shape = Resolve(pathHandle, "IWINewBlendOnAPath");
        if (!old || !shape)
            return nullptr;
        OPtr<Element> path;
        if (shape->IsKindOf(classid::kRectFigure) || shape->IsKindOf(classid::kOval)) {
            OPtr<Object> converted(shape->ConvertToPath(nullptr));
            path = ObjectCast<Element>(converted.get());
        } else if (shape->IsKindOf(classid::kPath) || shape->IsKindOf(classid::kCompositePath)) {
            path = OPtr<Element>(static_cast<Element*>(shape->Clone()));
        } else {
            return nullptr;
        }
        if (!path)
            return nullptr;
        if (auto* p = ObjectCast<Path>(path.get()))
            p->SelectAllPoints(false);
        OPtr<NewBlend> blend(old->IsKindOf(classid::kMultiBlend) ? static_cast<NewBlend*>(NewMultiBlend())
                                                                  : NewNewBlend());
        blend->Init(old, path.get(), nullptr);
        blend->Rebuild();
        return Give(blend.get());
    });
}

::ElemHandle NewBlendFromListSlot(::IPexIw80Callback*, ::ElemHandle blendHandle, ::PexElemList list) {
    return CbkGuarded<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        auto* old = ObjectCast<NewBlend>(Resolve(blendHandle, "IWINewBlendFromList"));
        MList* given = CbkCheckList(list, "IWINewBlendFromList");
        if (!old || !given)
            return nullptr;
        // The blend owns its keys: elements of the list that belong to the
        // document (or to another holder) are copied rather than taken away.
        OPtr<NewBlend> blend(NewNewBlend());
        OPtr<MList> keys(NewMList());
        for (int32_t i = 0; i < given->Count(); ++i) {
            auto* element = ObjectCast<Element>(given->At(i));
            if (!element)
                return nullptr;
            OPtr<Element> key(static_cast<Element*>(element->Clone()));
            key->SetParent(blend.get());
            keys->Append(key.get());
        }
        if (keys->Count() < 2)
            return nullptr;
        blend->InitFromList(keys.get(), nullptr);
        blend->SetupStartPoints(nullptr);
        // The steps and their range are those of the template blend.
        SetSteps(blend.get(), old->GetSteps());
        blend->SetIntProp(PropName(Prop::kStart), 0, old->GetIntProp(PropName(Prop::kStart), 0));
        blend->SetIntProp(PropName(Prop::kFinish), 0, old->GetIntProp(PropName(Prop::kFinish), 0));
        blend->Rebuild();
        return Give(blend.get());
    });
}

int32_t NewBlendGetMatrixSlot(::IPexIw80Callback*, ::ElemHandle blendHandle, ::ElemHandle childHandle,
                              ::PexFixedMatrix* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        auto* blend = ObjectCast<NewBlend>(Resolve(blendHandle, "IWINewBlendGetMatrix:Blend"));
        Element* child = Resolve(childHandle, "IWINewBlendGetMatrix:Child");
        if (!blend || !child || !out)
            return 0;
        FixedMatrix m;
        const int32_t placed = blend->GetStepMatrix(child, &m) ? 1 : 0;
        static_assert(sizeof(FixedMatrix) == sizeof(::PexFixedMatrix));
        std::memcpy(out, &m, sizeof m);
        return placed & 0xFF;
    });
}

}  // namespace callbackblends_detail

void FillBlendSlots(IPexIwCallbackVtbl& t) {
    t.IWINewBlend = callbackblends_detail::NewBlendSlot;
}

void FillIw80BlendSlots(IPexIw80CallbackVtbl& t) {
    t.IWINewBlendOnAPath = callbackblends_detail::NewBlendOnAPathSlot;
    t.IWINewBlendFromList = callbackblends_detail::NewBlendFromListSlot;
    t.IWINewBlendGetMatrix = callbackblends_detail::NewBlendGetMatrixSlot;
}

}  // namespace iw
