// The 9.0 operations of the plug-in interface: envelope distortion,
// arrowheads of open paths, the font file of a font, the artwork of symbol
// instances, the lens colour-effect stack plug-ins use when they render lens
// fills themselves, the file of a placed image, and keeping an element alive
// for the rest of the call. Every operation answers a status: 0, 0x80040001
// for a missing or wrong argument, 0x80040018 when it fails; nothing is
// thrown into the plug-in.

#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/DocWatchers.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Import.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ModletTools.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Resources/AppResources.h"
#include "fonts/KVXFont.h"

namespace iw {

namespace callbackiw90_detail {

constexpr PexResult kOk = 0;
// A status for the reserved slot, distinct from the failure code so that a plug-in can tell the
// two apart.
constexpr PexResult kNotImplemented = PexResult(0x80004001u);
// The lens an element's transformed contents were made for.
constexpr TagId kTransformedForLens = 18041;
// The lens kind whose matrix the lens matrix stack keeps.
constexpr int16_t kMagnifyLens = 1;
// The draw mode the plug-ins' lens effects run in.
constexpr int16_t kPluginLensMode = 2;
// The longest path in characters, without the closing null; a buffer for it needs 260 bytes.
constexpr size_t kMaxPathChars = 259;

// Answers null when the handle does not resolve or names an object that is not an element. Slots
// that need a narrower class cast the result again, and since the cast of null gives null they
// test once, after the last cast.
Element* Resolve(::ElemHandle h, const char* name, int32_t mode = kCbkRead) {
    return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), name, mode));
}

::ElemHandle Give(Element* element) {
    // The element is registered before its handle is made, so a slot may pass an object held by
    // nothing but its own local pointer and let that pointer go on return.
    CbkKeepTillExit(element);
    return reinterpret_cast<::ElemHandle>(GetElemHandle(element, false));
}

// Runs the body; anything raised inside answers 0x80040018.
template <class F>
PexResult Status(F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (...) {
        return PEX_E_FAILED;
    }
}

// --- Envelopes

constexpr const char* kEnvAddPoints = "IWCBK_IPexIw90Callback::IWIEnvAddPoints";
constexpr const char* kEnvGetElem = "IWCBK_IPexIw90Callback::IWIEnvGetElem";
constexpr const char* kEnvGetOrig = "IWCBK_IPexIw90Callback::IWIEnvGetOrigElem";
constexpr const char* kEnvSetOrig = "IWCBK_IPexIw90Callback::IWIEnvSetOrigElem";

FixedPoint Mid(FixedPoint a, FixedPoint b) {
    // The sum is taken in 64 bits because two large coordinates of the same sign would overflow
    // 32. The division drops the half towards zero: 3 and 4 give 3, -3 and -4 give -3.
    return FixedPoint{Fixed((int64_t(a.x) + b.x) / 2), Fixed((int64_t(a.y) + b.y) / 2)};
}

// The envelope with a point added in the middle of every segment (the
// Bezier halves at t = 0.5, as the path library splits a segment), the
// weights halved and written twice, the corner indexes doubled. Splitting
// the envelope's own points keeps every old point at twice its index, which
// the doubled corners rely on; the library's splitter skips segments
// shorter than 0.01.
OPtr<Envelope> EnvelopeWithMiddlePoints(Envelope* envelope) {
    const int32_t n = envelope->GetPointCount();
    // At most 16000 points can be doubled. The limit keeps the new indexes within the int16_t they
    // are cast to further down.
    if (n <= 0 || 2 * n > 32000)
        return {};
    const PathPoint* old = envelope->Points();
    std::vector<PathPoint> points(size_t(2 * n));
    for (int32_t i = 0; i < n; ++i) {
        const PathPoint& a = old[i];
        // The outline is closed, so the last point's segment runs back to point 0.
        const PathPoint& b = old[(i + 1) % n];
        // Repeated halving of the four control points: three midpoints, then two between those,
        // then one, which lies on the curve. The first half is a.anchor, p01, q0, middle and the
        // second is middle, q1, p23, b.anchor.
        const FixedPoint p01 = Mid(a.anchor, a.out), p12 = Mid(a.out, b.in), p23 = Mid(b.in, b.anchor);
        const FixedPoint q0 = Mid(p01, p12), q1 = Mid(p12, p23), middle = Mid(q0, q1);
        PathPoint& first = points[size_t(2 * i)];
        // The whole old point is copied, including an in-handle that still belongs to the
        // undivided segment. The second loop replaces it.
        first = a;
        first.out = p01;
        PathPoint& added = points[size_t(2 * i + 1)];
        added = PathPoint{};
        // The low four bits are set to 2 and the higher bits come from the segment's first point:
        // a kind of 0x31 gives 0x32.
        added.kind = int16_t((a.kind & ~0xF) | 2);
        added.anchor = middle;
        added.in = q0;
        added.out = q1;
    }
    // Each old point's in-handle is the second half's last control point of
    // the segment before it.
    for (int32_t i = 0; i < n; ++i) {
        // This cannot be merged into the loop above, where copying the next old point would
        // overwrite the handle again. The index wraps for the last segment: with n = 4 and i = 3,
        // (6 + 2) % 8 is 0, the first point.
        const PathPoint& b = old[(i + 1) % n];
        points[size_t((2 * i + 2) % (2 * n))].in = Mid(b.in, b.anchor);
    }
    OPtr<Envelope> copy(static_cast<Envelope*>(envelope->Clone()));
    copy->SetParent(nullptr);
    // Rebuilding stays off while the points, corners and weights are replaced one after another,
    // since in between they do not match each other.
    copy->SetAutoRebuild(false);
    for (int32_t i = 0; i < 2 * n; ++i) {
        // The clone starts with n points, so those are overwritten in place and the other n are
        // inserted behind them in rising order. The Path:: prefix calls the base class versions
        // directly, past any override in Envelope.
        if (i < n)
            copy->Path::AccessPoint(int16_t(i), &points[size_t(i)], false);
        else
            copy->Path::InsertPoint(int16_t(i), points[size_t(i)], false);
    }
    // Old point i now sits at 2 * i, so corners at 0, 3, 6 and 9 move to 0, 6, 12 and 18.
    std::array<int32_t, 4> corners = envelope->GetCorners();
    for (int32_t& c : corners)
        c *= 2;
    copy->SetCorners(corners);
    std::vector<Fixed> weights;
    weights.reserve(size_t(2 * n + 1));
    // Each weight is split evenly between the two halves of its segment, which keeps the total
    // apart from rounding: 0.5 becomes 0.25 and 0.25.
    for (Fixed w : envelope->GetFractions()) {
        weights.push_back(FixedDiv(w, 2 * kFixedOne));
        weights.push_back(FixedDiv(w, 2 * kFixedOne));
    }
    // The list is closed with a 0 entry, the one extra place reserved above.
    weights.push_back(0);
    copy->SetFractions(weights);
    // Switched on again once all three sets agree.
    copy->SetAutoRebuild(true);
    return copy;
}

::ElemHandle EnvAddPointsSlot(::IPexIw90Callback*, ::ElemHandle h) {
    if (!h)
        return nullptr;
    // This slot answers a handle and not a status, so it cannot go through Status and catches for
    // itself. Null stands for every kind of failure.
    try {
        CbkMaybeFault();
        auto* envelope = ObjectCast<Envelope>(Resolve(h, kEnvAddPoints, kCbkWrite));
        if (!envelope)
            return nullptr;
        // The points go into a new envelope; the one the plug-in passed keeps its own points and
        // has to be replaced by the caller if that is wanted.
        OPtr<Envelope> made = EnvelopeWithMiddlePoints(envelope);
        return made ? Give(made.get()) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

PexResult EnvGetElemSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle* out) {
    if (!h || !out)
        return PEX_E_BADARG;
    *out = nullptr;
    return Status([&]() -> PexResult {
        auto* envelope = ObjectCast<Envelope>(Resolve(h, kEnvGetElem));
        if (!envelope)
            return PEX_E_BADARG;
        // This is a plain pointer to what the envelope holds, not a new object, so the plug-in's
        // handle refers to that same element.
        Element* result = envelope->GetResult();
        if (!result)
            return PEX_E_FAILED;
        *out = Give(result);
        return kOk;
    });
}

PexResult EnvGetOrigElemSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle* out) {
    if (!h || !out)
        return PEX_E_BADARG;
    *out = nullptr;
    return Status([&]() -> PexResult {
        auto* envelope = ObjectCast<Envelope>(Resolve(h, kEnvGetOrig));
        if (!envelope)
            return PEX_E_BADARG;
        // Here an owning pointer comes back and ends with this body, so the element lives on
        // through Give.
        OPtr<Element> original = envelope->CopyOriginal();
        if (!original)
            return PEX_E_FAILED;
        *out = Give(original.get());
        return kOk;
    });
}

PexResult EnvSetOrigElemSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle elementHandle) {
    if (!h || !elementHandle)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        auto* envelope = ObjectCast<Envelope>(Resolve(h, kEnvSetOrig));
        Element* element = Resolve(elementHandle, kEnvSetOrig);
        if (!envelope || !element)
            return PEX_E_BADARG;
        // The envelope receives a parentless clone. The plug-in's element stays where it is in its
        // document, and later changes to it do not reach the envelope.
        OPtr<Element> copy(static_cast<Element*>(element->Clone()));
        copy->SetParent(nullptr);
        envelope->SetOriginal(copy.get());
        return kOk;
    });
}

PexResult ReservedSlot(::IPexIw90Callback*) {
    return kNotImplemented;
}

PexResult EnvRebuildSlot(::IPexIw90Callback*, ::ElemHandle h) {
    if (!h)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        auto* envelope = ObjectCast<Envelope>(Resolve(h, kEnvSetOrig));
        if (!envelope)
            return PEX_E_BADARG;
        envelope->Rebuild();
        return kOk;
    });
}

// --- Arrowheads

PexResult GetArrowHeadsSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle* first, ::ElemHandle* second) {
    // Both results are optional and are cleared before any test, so a null handle means no
    // arrowhead at that end even when the status is success.
    if (first)
        *first = nullptr;
    if (second)
        *second = nullptr;
    if (!h)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        auto* path = ObjectCast<Path>(Resolve(h, "IWIGetArrowHeads"));
        if (!path)
            return PEX_E_BADARG;
        // A closed path has no ends. That is a normal answer and not an error, so the handles stay
        // null.
        if (path->IsClosed())
            return kOk;
        auto* stroke = ObjectCast<BasicLine>(path->GetAttr(PropKey(Key::kStroke)));
        // The class id is compared exactly because the cast also lets derived classes through;
        // those answer success without arrowheads.
        if (!stroke || stroke->GetClassId() != classid::kBasicLine)
            return kOk;
        Object* arrows[2] = {stroke->GetObjectProp(PropName(Prop::kArrow1), 0),
                             stroke->GetObjectProp(PropName(Prop::kArrow2), 0)};
        ::ElemHandle* outs[2] = {first, second};
        // The two ends are independent: one may have an arrow while the other has none, or while
        // the caller did not ask for it.
        for (int i = 0; i < 2; ++i)
            if (auto* arrow = ObjectCast<ArrowPath>(arrows[i]); arrow && outs[i])
                *outs[i] = reinterpret_cast<::ElemHandle>(GetElemHandle(arrow, true));
        return kOk;
    });
}

PexResult GetArrowMatrixSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle arrowHandle, int32_t atEnd,
                             ::PexFixedMatrix* out) {
    if (!h || !arrowHandle || !out)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        Element* path = Resolve(h, "IWIGetArrowMatrix");
        auto* arrow = ObjectCast<ArrowPath>(Resolve(arrowHandle, "IWIGetArrowMatrix"));
        if (!path || !arrow)
            return PEX_E_BADARG;
        FixedMatrix m;
        // The matrix is both input and output. PlaceAtEnd starts from the caller's values, so the
        // caller must fill it in before the call. The byte copies rely on the two matrix types
        // having the same layout.
        std::memcpy(&m, out, sizeof m);
        // The plug-in's argument is turned round for both flags: 0 passes true twice, any other
        // value passes false twice.
        arrow->PlaceAtEnd(path, atEnd == 0, &m, atEnd == 0);
        std::memcpy(out, &m, sizeof m);
        return kOk;
    });
}

PexResult ArrowElemParmsSlot(::IPexIw90Callback*, ::ElemHandle h, int32_t* cap, int32_t* join, int32_t* miterLimit,
                             int32_t* flags) {
    if (!h)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        auto* arrow = ObjectCast<ArrowPath>(Resolve(h, "IWIArrowElemParms"));
        if (!arrow)
            return PEX_E_BADARG;
        // The values are read into locals of the widths the arrow uses and then widened, because
        // the plug-in's variables are all 32 bits wide. Each of the four may be null if it is not
        // wanted.
        uint8_t c = 0, j = 0;
        Fixed miter = 0;
        uint16_t f = 0;
        arrow->AccessLineParams(&c, &j, &miter, &f, true);
        if (cap)
            *cap = c;
        if (join)
            *join = j;
        if (miterLimit)
            *miterLimit = miter;
        if (flags)
            *flags = f;
        return kOk;
    });
}

// --- Fonts

PexResult GetFontFileSlot(::IPexIw90Callback*, void* fontObject, char* path) {
    // The buffer has no length argument, so the caller must provide room for 260 bytes.
    if (path)
        path[0] = 0;
    if (!fontObject || !path)
        return PEX_E_BADARG;
    try {
        // The pointer comes straight from the plug-in, so it is checked as an object before it is
        // used as one.
        if (!IsValidObject(fontObject) || !static_cast<Object*>(fontObject)->IsKindOf(classid::kKVXFont)) {
            CbkDebugPrint("IWIGetFontFile: invalid font\n");
            return PEX_E_BADARG;
        }
        // Looking up into a local array keeps the caller's path empty unless a file was found. The
        // last byte is set to null before strlen runs, so the copy is at most 260 bytes.
        char found[kMaxPathChars + 1] = {};
        if (FindFontFile(static_cast<KVXFont*>(fontObject), found) != 0) {
            found[kMaxPathChars] = 0;
            std::memcpy(path, found, std::strlen(found) + 1);
        }
    } catch (...) {
    }
    // A font without a file, or an exception in the search, also ends here. The plug-in has to
    // look for an empty path, as the status does not tell.
    return kOk;
}

// --- Auto-trace

PexResult AutoTraceSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle* out) {
    if (out)
        *out = nullptr;
    if (!h || !out)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        Element* image = Resolve(h, "IWIAutoTrace");
        if (!image)
            return PEX_E_BADARG;
        const auto trace = GetModletToolHooks().autoTrace;
        DocMan* document = CbkGetDocMan("IWIAutoTrace");
        // The tracer is a hook and may not be installed; that is a failure, whereas a trace that
        // finds nothing succeeds with a null handle.
        if (!trace || !document)
            return PEX_E_FAILED;
        OPtr<List> area(NewObject<List>(classid::kElement));
        area->Append(image);
        OPtr<List> traced;
        trace(document, CbkGetCurrentBlock(), area.get(), &traced);
        if (!traced || traced->Count() == 0)
            return kOk;
        OPtr<Group> group(NewGroup());
        // With the identity as its own transform, the group adds no shift or scale to the traced
        // elements.
        group->SetOwnTransform(&kIdentityMatrix);
        // Entries that are not elements are passed over, so the group can hold fewer objects than
        // the list.
        for (int32_t i = 0; i < traced->Count(); ++i)
            if (auto* element = ObjectCast<Element>(traced->At(i)))
                element->AddTo(group.get(), 0x7FFF);
        *out = Give(group.get());
        return kOk;
    });
}

// --- Symbols

constexpr const char* kGetSymbolElement = "IWCBK_IPexIw90Callback::IWIGetSymbolElement";
constexpr const char* kSymbolCacheElement = "IWCBK_IPexIw90Callback::IWISymbolCacheElement";

PexResult GetSymbolElementSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle* out) {
    if (out)
        *out = nullptr;
    if (!h || !out)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        auto* instance = ObjectCast<SymbolInstance>(Resolve(h, kGetSymbolElement));
        if (!instance)
            return PEX_E_BADARG;
        // The artwork is handed out in the same way as an envelope's original: owned here, then
        // kept by Give until the call ends.
        OPtr<Element> artwork = instance->GetArtwork();
        if (!artwork)
            return PEX_E_FAILED;
        *out = Give(artwork.get());
        return kOk;
    });
}

PexResult SymbolCacheElementSlot(::IPexIw90Callback*, ::ElemHandle h, ::ElemHandle elementHandle) {
    if (!h)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        auto* instance = ObjectCast<SymbolInstance>(Resolve(h, kSymbolCacheElement));
        if (!instance)
            return PEX_E_BADARG;
        // Unlike the instance, the element may be null; null is then passed on as the cached
        // element.
        Element* element = elementHandle ? Resolve(elementHandle, kSymbolCacheElement) : nullptr;
        instance->SetCachedElement(element);
        return kOk;
    });
}

// --- Lens transforms

struct CachedContents {
    // The entries own their objects. While an entry exists its element and lens cannot be freed
    // and their addresses reused, so comparing plain pointers in the lookup is enough.
    OPtr<Element> key;
    OPtr<Object> lens;
    OPtr<Element> contents;
};
// The contents lens fills produced for elements, one list per process.
std::vector<CachedContents>& ContentsCache() {
    // Created on first use. Entries are added by TransformedContentsSlot and stay until
    // FlushTransformedContentsSlot empties the list.
    static std::vector<CachedContents> cache;
    return cache;
}
// The matrices of the magnify lenses whose contents were made.
std::vector<FixedMatrix>& LensMatrices() {
    // Pushed by TransformedContentsSlot and popped by PopTransformSlot. Flushing the contents does
    // not touch it.
    static std::vector<FixedMatrix> stack;
    return stack;
}

LensFill* CheckLens(void* value, const char* name) {
    // The validity test comes first because IsKindOf must not be called on something that is not
    // an object. A procedure that is not a lens fill gives null as well, but without the debug
    // message.
    if (!IsValidObject(value) || !static_cast<Object*>(value)->IsKindOf(classid::kProcedure)) {
        CbkDebugPrint("%s: invalid proc\n", name);
        return nullptr;
    }
    return ObjectCast<LensFill>(static_cast<Object*>(value));
}

PexResult PushTransformSlot(::IPexIw90Callback*, void* lensValue, ::ElemHandle h) {
    if (!lensValue || !h)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        LensFill* lens = CheckLens(lensValue, "IWIPushTransform");
        Element* element = Resolve(h, "IWIPushTransform");
        if (!lens || !element)
            return PEX_E_FAILED;
        // Adds one effect to the stack that LensTransformRGBSlot applies. Each successful push
        // needs its own PopTransformSlot call, or the effect keeps altering later colours.
        return PushLensEffect(lens->GetType(), ObjectCast<Color6>(lens->GetColor()), lens->GetAmount(),
                              kPluginLensMode, element, 0)
                   ? kOk
                   : PEX_E_FAILED;
    });
}

PexResult TransformedContentsSlot(::IPexIw90Callback*, void* lensValue, ::ElemHandle h, ::ElemHandle* out) {
    if (out)
        *out = nullptr;
    if (!lensValue || !h || !out)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        LensFill* lens = CheckLens(lensValue, "IWITransformedContents");
        Element* element = Resolve(h, "IWITransformedContents");
        if (!lens || !element)
            return PEX_E_FAILED;
        Element* contents = nullptr;
        // The tag names just the latest lens, so alternating lenses miss: after lens A and then B,
        // asking for A again makes new contents and a second entry for A. The search has no break,
        // which makes the newest entry win.
        if (GetTagObject(element, kTransformedForLens) == lens)
            for (const CachedContents& entry : ContentsCache())
                if (entry.key.get() == element && entry.lens.get() == lens)
                    contents = entry.contents.get();
        if (!contents) {
            OPtr<Group> made = lens->GetContents(element, nullptr, nullptr);
            // Empty contents are a failure and are not cached, so the next call tries again.
            if (!made || made->GetCount() == 0)
                return PEX_E_FAILED;
            // The entry is added before the tag is set, so a tag written here can be found and
            // removed through the list when it is flushed.
            ContentsCache().push_back(CachedContents{OPtr<Element>(element), OPtr<Object>(lens), made});
            PutTagObject(element, kTransformedForLens, lens);
            contents = made.get();
        }
        // This runs for cached contents too, so each successful call with a magnify lens adds one
        // matrix, to be matched by one pop.
        if (lens->GetType() == kMagnifyLens) {
            FixedRect box{};
            element->GetBBox(0, &box);
            FixedMatrix m = kIdentityMatrix;
            lens->GetLensMatrix(box, &m, false);
            LensMatrices().push_back(m);
        }
        *out = Give(contents);
        return kOk;
    });
}

PexResult PopTransformSlot(::IPexIw90Callback*) {
    return Status([&]() -> PexResult {
        int32_t type = 0;
        // With no effect on the stack the call does nothing and succeeds. The type is read first
        // because it is gone after the pop.
        if (GetTopLensEffect(&type)) {
            // The matrix list can be empty here: PushTransformSlot adds an effect but no matrix,
            // which comes from TransformedContentsSlot alone.
            if (type == kMagnifyLens && !LensMatrices().empty())
                LensMatrices().pop_back();
            PopLensEffect();
        }
        return kOk;
    });
}

PexResult LensTransformRGBSlot(::IPexIw90Callback*, int32_t* red, int32_t* green, int32_t* blue) {
    if (!red || !green || !blue)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        // Channels are cut to 16 bits, so 0 to 65535 pass unchanged while 65536 becomes 0. All
        // three are read before any is written back.
        const uint16_t in[3] = {uint16_t(*red), uint16_t(*green), uint16_t(*blue)};
        uint16_t result[3] = {};
        ApplyLensEffectsRGB(result, in, kPluginLensMode);
        *red = result[0];
        *green = result[1];
        *blue = result[2];
        return kOk;
    });
}

PexResult FlushTransformedContentsSlot(::IPexIw90Callback*) {
    return Status([&]() -> PexResult {
        std::vector<CachedContents> gone;
        // Swapping empties the shared list at once. The elements are released when the local list
        // ends, and code running at that point already sees an empty cache.
        gone.swap(ContentsCache());
        // An element can occur in several entries; once its tag is cleared, the later ones skip
        // it.
        for (CachedContents& entry : gone)
            if (GetTagObject(entry.key.get(), kTransformedForLens))
                PutTagObject(entry.key.get(), kTransformedForLens, nullptr);
        return kOk;
    });
}

// --- Placed images

PexResult GetImportedImageLocationSlot(::IPexIw90Callback*, ::ElemHandle h, char* buffer, int32_t length) {
    // Cleared ahead of the argument test, so a usable buffer holds an empty string even when the
    // handle is null.
    if (buffer && length > 0)
        buffer[0] = 0;
    if (!h || !buffer || length <= 0)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        auto* import = ObjectCast<Import>(Resolve(h, "IWIGetImportedImageLocation"));
        if (!import)
            return PEX_E_FAILED;
        std::string path;
        // The status is kept apart from the text because one case below fills the buffer and still
        // answers failure.
        PexResult result = kOk;
        FileDescriptor* descriptor = nullptr;
        import->GetSetFileDesc(&descriptor, true);
        if (descriptor) {
            // The linked file's own path is preferred while the file exists; otherwise the path
            // text recorded in the descriptor is used, which may name a file that is gone.
            MFile* file = import->GetLinkedFile();
            if (file && file->Exists())
                file->GetPath(path);
            else
                path = descriptor->GetPathText();
            if (path.empty())
                return PEX_E_FAILED;
        } else {
            // The recorded name, else the word for an embedded graphic and a
            // failure the plug-in can tell.
            if (!GetEmbeddedName(import, &path))
                result = PEX_E_FAILED;
        }
        // A path longer than the buffer (or the path limit) is not cut.
        if (path.size() > kMaxPathChars || path.size() + 1 > size_t(length))
            return PEX_E_FAILED;
        // The closing null is copied as well: a path of 20 characters needs a length of at least
        // 21. When it does not fit, the buffer stays empty.
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        return result;
    });
}

PexResult MakeSafeTillExitSlot(::IPexIw90Callback*, ::ElemHandle h) {
    if (!h)
        return PEX_E_BADARG;
    return Status([&]() -> PexResult {
        Element* element = Resolve(h, "MakeSafeTillExit");
        if (!element)
            return PEX_E_BADARG;
        // The same hold that Give takes, for an element whose handle the plug-in already has.
        CbkKeepTillExit(element);
        return kOk;
    });
}

}  // namespace callbackiw90_detail

// Assigns these entries and no others. The reserved slot gets a real function too, so a plug-in
// calling it receives a status and does not jump through an unset pointer.
void FillIw90OperationSlots(IPexIw90CallbackVtbl& t) {
    using namespace callbackiw90_detail;
    t.IWIEnvAddPoints = EnvAddPointsSlot;
    t.IWIEnvGetElem = EnvGetElemSlot;
    t.IWIEnvGetOrigElem = EnvGetOrigElemSlot;
    t.IWIEnvSetOrigElem = EnvSetOrigElemSlot;
    t.IWIReservedSlot8 = ReservedSlot;
    t.IWIEnvRebuild = EnvRebuildSlot;
    t.IWIGetArrowHeads = GetArrowHeadsSlot;
    t.IWIGetArrowMatrix = GetArrowMatrixSlot;
    t.IWIArrowElemParms = ArrowElemParmsSlot;
    t.IWIGetFontFile = GetFontFileSlot;
    t.IWIAutoTrace = AutoTraceSlot;
    t.IWIGetSymbolElement = GetSymbolElementSlot;
    t.IWISymbolCacheElement = SymbolCacheElementSlot;
    t.IWIPushTransform = PushTransformSlot;
    t.IWITransformedContents = TransformedContentsSlot;
    t.IWIPopTransform = PopTransformSlot;
    t.IWILensTransformRGB = LensTransformRGBSlot;
    t.IWIGetImportedImageLocation = GetImportedImageLocationSlot;
    t.IWIFlushTransformedContents = FlushTransformedContentsSlot;
    t.MakeSafeTillExit = MakeSafeTillExitSlot;
}

}  // namespace iw
