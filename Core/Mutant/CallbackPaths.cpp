// Paths for plug-ins: new paths, their points read and written as triples
// (incoming handle, anchor, outgoing handle) in page coordinates, their
// flags, and the move-to / line-to / curve-to / close builder over the
// document-building interface. Points cross the interface in page
// coordinates and are mapped through the path's matrix to page space.

#include <cstddef>
#include <memory>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexPathPoint.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"

namespace iw {

// The plug-ins' point record is the path's own record.
static_assert(sizeof(PexPathPoint) == sizeof(PathPoint));
// Equal size alone would still pass if two fields of one width changed places, so each field's
// offset is checked as well. The names differ on the two sides: type is kind, flags is marks, and
// handleFlags is handleModes.
static_assert(offsetof(PexPathPoint, type) == offsetof(PathPoint, kind));
static_assert(offsetof(PexPathPoint, flags) == offsetof(PathPoint, marks));
static_assert(offsetof(PexPathPoint, handleFlags) == offsetof(PathPoint, handleModes));
static_assert(offsetof(PexPathPoint, anchor) == offsetof(PathPoint, anchor));
static_assert(offsetof(PexPathPoint, in) == offsetof(PathPoint, in));
static_assert(offsetof(PexPathPoint, out) == offsetof(PathPoint, out));

namespace callbackpaths_detail {

// Only retypes the opaque handle and reads nothing through it, so deciding whether the handle is
// usable is left to CbkResolveElem.
ElemHandleRecord* In(::ElemHandle h) {
    return reinterpret_cast<ElemHandleRecord*>(h);
}
::ElemHandle Out(ElemHandleRecord* h) {
    return reinterpret_cast<::ElemHandle>(h);
}

// Each slot picks the failure value its plug-in caller gets back: mostly 0 or a null handle, but 1
// in PathIsClosed.
template <class R, class F>
R Op(R failure, F&& body) {
    return CbkGuarded<R>(failure, std::forward<F>(body));
}
// The guard needs a value to return, so a void body is wrapped to yield a dummy 0 that is then
// dropped.
template <class F>
void OpVoid(F&& body) {
    Op(0, [&] {
        body();
        return 0;
    });
}

// Triple flags as plug-ins see them.
inline constexpr int32_t kTripleCorner = 0x01;
inline constexpr int32_t kTripleConnector = 0x02;
inline constexpr int32_t kTripleCurve = 0x04;
inline constexpr int32_t kTripleAutoHandles = 0x08;
inline constexpr int32_t kTriplePointBit2 = 0x10;

// A path or composite path, else the message plug-in authors look for.
Element* ResolvePath(::ElemHandle h, const char* name, int32_t mode) {
    // Null comes back in two ways: a handle that does not resolve to an Element returns without a
    // message from here, while an element of another class prints one. Composite paths pass too,
    // so callers must stay with the Element interface or cast to Path themselves.
    auto* element = ObjectCast<Element>(CbkResolveElem(In(h), name, mode));
    if (!element)
        return nullptr;
    if (!element->IsKindOf(classid::kPath) && !element->IsKindOf(classid::kCompositePath)) {
        CbkDebugPrint("In procedure '%s' thePath is not a path.  It must be a valid path.\n", name);
        return nullptr;
    }
    return element;
}

// The path's matrix to page space and back, taken from the document path
// when the path is the editable copy of a key of a blend on a path.
struct PageMapping {
    // The element whose matrices are used, which need not be the path being edited. PathSetTriple
    // compares the two to tell whether it is working on an editable copy.
    Element* reference = nullptr;
    FixedMatrix toPage = kIdentityMatrix;
    FixedMatrix fromPage = kIdentityMatrix;
};
PageMapping MappingOf(Element* path) {
    PageMapping m;
    m.reference = CbkFindBlendPathOriginal(path);
    if (!m.reference)
        m.reference = path;
    m.reference->GetMatrix(&m.toPage, &m.fromPage, false);
    return m;
}
// Incoming points go through the inverse matrix and ToPage uses the forward one; swapping them
// would store page coordinates as path coordinates.
FixedPoint ToPath(const PageMapping& m, const PexFixedPoint& p) {
    return MtxTransformPoint(m.fromPage, p.x, p.y);
}
PexFixedPoint ToPage(const PageMapping& m, const FixedPoint& p) {
    const FixedPoint q = MtxTransformPoint(m.toPage, p.x, p.y);
    return PexFixedPoint{q.x, q.y};
}

// Must run before an index is narrowed to int16_t: 65536 would become 0 and reach the first point.
// Insertion does not use this check because it also accepts the index just past the end.
bool ValidIndex(Element* path, int32_t index) {
    return index >= 0 && index < path->GetPointCount();
}

// The point kind, handle modes and mark bit of the triple flags.
void ApplyTripleFlags(PathPoint& point, int32_t flags) {
    // Curve wins over connector, and corner is what remains: flags 0x06 give kind 2, while 0x01
    // and 0 both give kind 0. The corner flag itself is never tested.
    const int16_t kind = (flags & kTripleCurve) ? 2 : (flags & kTripleConnector) ? 1 : 0;
    // Only the low four bits hold the kind, and the bits above are kept: a kind of 0x31 set to
    // curve becomes 0x32.
    point.kind = static_cast<int16_t>((point.kind & ~0xF) | kind);
    // The whole field is replaced, so both handles get the same treatment and a point with one
    // automatic handle cannot be expressed through these flags.
    point.handleModes = (flags & kTripleAutoHandles) ? kHandlesAutomatic : kHandlesFixed;
    point.marks = static_cast<uint8_t>((point.marks & ~kPointSelected) | ((flags & kTriplePointBit2) ? kPointSelected : 0));
}

// The reverse of ApplyTripleFlags, though not an exact one: a point with a single automatic handle
// reports the automatic flag, and setting that flag back makes both handles automatic.
int32_t TripleFlagsOf(const PathPoint& point) {
    int32_t flags = 0;
    switch (point.kind & 0xF) {
    case 0:
        flags |= kTripleCorner;
        break;
    case 1:
        flags |= kTripleConnector;
        break;
    case 2:
        flags |= kTripleCurve;
        break;
    // A kind above 2 reports no kind flag at all; passing such flags back to ApplyTripleFlags
    // would turn the point into a corner.
    default:
        break;
    }
    // The modes are two three-bit fields, bits 0 to 2 and bits 3 to 5, one for each handle. Either
    // one being automatic is enough.
    if (((point.handleModes >> 3) & 7) == kHandleModeAuto || (point.handleModes & 7) == kHandleModeAuto)
        flags |= kTripleAutoHandles;
    if (point.marks & kPointSelected)
        flags |= kTriplePointBit2;
    return flags;
}

// Compares the page coordinates as the plug-in gave them, before any mapping. The edges count as
// inside, and one handle outside is enough to answer false. With no document, or with empty
// bounds, there is nothing to test against and the answer is true.
bool OnPasteboard(const PexFixedPoint* points[3]) {
    DocMan* document = CbkGetDocMan(nullptr);
    if (!document)
        return true;
    FixedRect bounds;
    document->GetBounds(&bounds);
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
        return true;
    for (int i = 0; i < 3; ++i)
        if (points[i]->x < bounds.x0 || points[i]->x > bounds.x1 || points[i]->y < bounds.y0 ||
            points[i]->y > bounds.y1)
            return false;
    return true;
}

// --- New paths

::ElemHandle PathNew(::IPexIwCallback*, int32_t count) {
    return Op<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        Block* block = CbkGetCurrentBlock();
        // The limit has to be checked before count is cast to int16_t below. A negative count
        // passes on purpose, as it asks for a composite path, and 0 makes a path without points.
        if (!block || count > kMaxPathPoints)
            return nullptr;
        OPtr<Element> made;
        if (count < 0) {
            made = NewCompositePath();
        } else {
            OPtr<Path> path(NewPath());
            path->SetupTrack(nullptr, nullptr, nullptr, false, static_cast<int16_t>(count), nullptr);
            // Every new point gets a value-initialised record, so a plug-in that reads a triple
            // before setting it finds defined contents.
            const PathPoint zero{};
            for (int16_t i = 0; i < count; ++i)
                path->Points()[i] = zero;
            made = path.get();
        }
        if (PropLst* defaults = block->GetPropLst()) {
            // The new path gets a clone of the block's attributes rather than the block's own
            // list, so later changes to the path do not reach the block.
            OPtr<PropLst> own(ObjectCast<PropLst>(defaults->Clone()));
            made->SetAttrList(own.get());
        }
        CbkKeepTillExit(made.get());
        return Out(GetElemHandle(made.get(), false));
    });
}

// --- Points

int32_t PathGetNumTriples(::IPexIwCallback*, ::ElemHandle h) {
    // A result of 0 stands both for a path without points and for a handle that could not be
    // resolved.
    return Op(0, [&]() -> int32_t {
        Element* path = ResolvePath(h, "IWIPathGetNumTriples", kCbkRead);
        return path ? path->GetPointCount() : 0;
    });
}

int32_t PathSetTriple(::IPexIwCallback*, ::ElemHandle h, int32_t index, const PexFixedPoint* in,
                      const PexFixedPoint* anchor, const PexFixedPoint* out) {
    if (!in || !anchor || !out)
        return 0;
    return Op(0, [&]() -> int32_t {
        Element* path = ResolvePath(h, "IWIPathSetTriple", kCbkWrite);
        if (!path || !ValidIndex(path, index))
            return 0;
        const PageMapping m = MappingOf(path);
        PathPoint point;
        // The stored point is read first (true) and written back later (false), so its kind and
        // marks survive while the coordinates and handle modes are replaced.
        path->AccessPoint(static_cast<int16_t>(index), &point, true);
        point.in = ToPath(m, *in);
        point.anchor = ToPath(m, *anchor);
        point.out = ToPath(m, *out);
        point.handleModes = kHandlesFixed;
        path->AccessPoint(static_cast<int16_t>(index), &point, false);
        // The point has already been written here, so a 0 from the pasteboard test below does not
        // mean that nothing changed. An editable copy on a blend path skips that test and answers
        // 1.
        if (m.reference != path)
            return 1;
        const PexFixedPoint* given[3] = {in, anchor, out};
        return OnPasteboard(given) ? 1 : 0;
    });
}

// Any of the three outputs may be null when the caller does not want it. On a bad handle or index
// none of them is written.
int32_t PathGetTriple(::IPexIwCallback*, ::ElemHandle h, int32_t index, PexFixedPoint* in, PexFixedPoint* anchor,
                      PexFixedPoint* out) {
    return Op(0, [&]() -> int32_t {
        Element* path = ResolvePath(h, "IWIPathGetTriple", kCbkRead);
        if (!path || !ValidIndex(path, index))
            return 0;
        const PageMapping m = MappingOf(path);
        PathPoint point;
        path->AccessPoint(static_cast<int16_t>(index), &point, true);
        if (in)
            *in = ToPage(m, point.in);
        if (anchor)
            *anchor = ToPage(m, point.anchor);
        if (out)
            *out = ToPage(m, point.out);
        return 1;
    });
}

// A corner point answers at least 1, so 0 normally means that the path or the index was refused.
int32_t PathGetTripleFlags(::IPexIwCallback*, ::ElemHandle h, int32_t index) {
    return Op(0, [&]() -> int32_t {
        Element* path = ResolvePath(h, "IWIPathGetTripleFlags", kCbkRead);
        if (!path || !ValidIndex(path, index))
            return 0;
        PathPoint point;
        path->AccessPoint(static_cast<int16_t>(index), &point, true);
        return TripleFlagsOf(point);
    });
}

// Reads the point, changes it and writes it back, so that the handle and anchor coordinates stay
// as they were.
void PathSetTripleFlags(::IPexIwCallback*, ::ElemHandle h, int32_t index, int32_t flags) {
    OpVoid([&] {
        Element* path = ResolvePath(h, "IWIPathSetTripleFlags", kCbkWrite);
        if (!path || !ValidIndex(path, index))
            return;
        PathPoint point;
        path->AccessPoint(static_cast<int16_t>(index), &point, true);
        ApplyTripleFlags(point, flags);
        point.marks |= 0x03;
        path->AccessPoint(static_cast<int16_t>(index), &point, false);
    });
}

int32_t PathDeleteTriple(::IPexIwCallback*, ::ElemHandle h, int32_t index) {
    return Op(0, [&]() -> int32_t {
        Element* path = ResolvePath(h, "IWIPathDeleteTriple", kCbkWrite);
        if (!path || !ValidIndex(path, index))
            return 0;
        path->DeletePoint(static_cast<int16_t>(index));
        return 1;
    });
}

int32_t PathInsertTriple(::IPexIwCallback*, ::ElemHandle h, int32_t index, const PexFixedPoint* in,
                         const PexFixedPoint* anchor, const PexFixedPoint* out, int32_t flags) {
    if (!in || !anchor || !out)
        return 0;
    return Op(0, [&]() -> int32_t {
        Element* path = ResolvePath(h, "IWIPathInsertTriple", kCbkWrite);
        // An index equal to the point count is allowed and appends: a path of 4 points takes 0 to
        // 4, where ValidIndex would stop at 3. This is also what lets index 0 work on an empty
        // path.
        if (!path || index < 0 || index > path->GetPointCount())
            return 0;
        // A full path is raised as an error inside the guard, unlike a bad index, which quietly
        // answers 0.
        if (path->GetPointCount() >= kMaxPathPoints)
            Raise(23);
        const PageMapping m = MappingOf(path);
        PathPoint point;
        ApplyTripleFlags(point, flags & ~kTriplePointBit2);
        // Overwrites the marks set by ApplyTripleFlags, so an inserted point starts with the new
        // mark alone. A caller that wants kTriplePointBit2 has to set it afterwards with
        // PathSetTripleFlags.
        point.marks = kPointNew;
        point.in = ToPath(m, *in);
        point.anchor = ToPath(m, *anchor);
        point.out = ToPath(m, *out);
        path->InsertPoint(static_cast<int16_t>(index), point, (flags & kTripleAutoHandles) != 0);
        return 1;
    });
}

void PathSetClosed(::IPexIwCallback*, ::ElemHandle h, int32_t closed) {
    OpVoid([&] {
        if (Element* path = ResolvePath(h, "IWIPathSetClosed", kCbkWrite))
            path->SetClosed(closed != 0, true);
    });
}

// A path that cannot be resolved counts as closed, both here and as the guard's failure value, so
// 1 is not proof of a valid path.
int32_t PathIsClosed(::IPexIwCallback*, ::ElemHandle h) {
    return Op(1, [&]() -> int32_t {
        Element* path = ResolvePath(h, "IWIPathIsClosed", kCbkRead);
        return !path || path->IsClosed() ? 1 : 0;
    });
}

void PathCleanup(::IPexIwCallback*, ::ElemHandle h) {
    OpVoid([&] {
        Element* path = ResolvePath(h, "IWIPathCleanup", kCbkWrite);
        if (!path)
            return;
        if (auto* one = ObjectCast<Path>(path)) {
            one->Cleanup();
            return;
        }
        // A composite is cleaned one level deep, and members that are not a Path are skipped.
        for (int16_t i = 0; i < path->GetCount(); ++i)
            if (auto* member = ObjectCast<Path>(path->GetElem(i)))
                member->Cleanup();
    });
}

// --- Path flags: bit 0 the even-odd rule, bit 1 filled although open.

int32_t PathGetFlags(::IPexIwCallback*, ::ElemHandle h) {
    return Op(0, [&]() -> int32_t {
        // Resolved without ResolvePath, so an element that is no path answers 0 and the "not a
        // path" message is not printed.
        auto* element = ObjectCast<Element>(CbkResolveElem(In(h), "IWIPathGetFlags", kCbkRead));
        if (!element)
            return 0;
        if (auto* path = ObjectCast<Path>(element)) {
            const uint16_t word = path->GetPathFlags();
            return ((word & kPathEvenOdd) ? 1 : 0) | ((word & kPathFillOpen) ? 2 : 0);
        }
        if (element->IsKindOf(classid::kCompositePath)) {
            // The first member speaks for the whole composite, and bit 1 is not reported for
            // composites.
            auto* first = ObjectCast<Path>(element->GetElem(0));
            return first && (first->GetPathFlags() & kPathEvenOdd) ? 1 : 0;
        }
        return 0;
    });
}

void PathSetFlags(::IPexIwCallback*, ::ElemHandle h, int32_t flags) {
    OpVoid([&] {
        auto* element = ObjectCast<Element>(CbkResolveElem(In(h), "IWIPathSetFlags", kCbkWrite));
        if (!element)
            return;
        if (auto* path = ObjectCast<Path>(element)) {
            // Both bits are cleared before the wanted ones are added, so flags of 0 switch both
            // off, while the other bits of the word are kept.
            uint16_t word = path->GetPathFlags() & ~(kPathEvenOdd | kPathFillOpen);
            if (flags & 1)
                word |= kPathEvenOdd;
            if (flags & 2)
                word |= kPathFillOpen;
            path->SetPathFlags(word);
            path->InvalidateBBox();
            return;
        }
        // Writes the even-odd rule to every Path member, which keeps the first-member reading in
        // PathGetFlags true for the rest. Bit 1 is ignored here.
        if (element->IsKindOf(classid::kCompositePath))
            for (int16_t i = 0; i < element->GetCount(); ++i)
                if (auto* member = ObjectCast<Path>(element->GetElem(i)))
                    member->SetEvenOdd((flags & 1) != 0);
    });
}

// --- The builder: one per process.

struct PathBuilderState : RuntimeState {
    // Builder and building are set together once a path has been started, and both are cleared
    // when it is fetched, restarted or reset. ActiveBuilder insists on both.
    std::unique_ptr<DBIF> builder;
    bool building = false;
};
PathBuilderState& Builder() {
    return Runtime::Get().State<PathBuilderState>();
}

// The document the built path belongs to: the running reader's header, the
// callback document, or the running writer's header.
std::unique_ptr<DBIF> NewBuilder() {
    CbkState& s = GetCbkState();
    if (auto* header = ObjectCast<IWDocHeader>(s.reader.get())) {
        auto dbif = std::make_unique<DBIF>(nullptr);
        dbif->SetDoc(header);
        return dbif;
    }
    // The callback document is used only when neither a reader nor a writer is running. A reader
    // that is not a document header therefore skips it, and the writer is tried next.
    if (!s.reader && !s.writer) {
        if (DocMan* document = CbkGetDocMan(nullptr)) {
            auto dbif = std::make_unique<DBIF>(document);
            if (IWDocHeader* header = document->GetHeader())
                dbif->SetDoc(header);
            return dbif;
        }
    }
    if (auto* header = ObjectCast<IWDocHeader>(s.writer.get())) {
        auto dbif = std::make_unique<DBIF>(nullptr);
        dbif->SetDoc(header);
        return dbif;
    }
    return nullptr;
}

int32_t PathNewPath(::IPexIwCallback*) {
    PathBuilderState& b = Builder();
    // A path still under construction is thrown away, not finished; the message below only tells
    // the plug-in author about it.
    b.builder.reset();
    if (b.building) {
        CbkDebugPrint("PathNewPath called twice without PathGetPath call.");
        b.building = false;
    }
    return Op(0, [&]() -> int32_t {
        std::unique_ptr<DBIF> dbif = NewBuilder();
        if (!dbif)
            return 0;
        dbif->BeginCompositePath();
        // Stored only after BeginCompositePath has returned, so an exception there leaves no
        // half-started builder behind.
        b.builder = std::move(dbif);
        b.building = true;
        return 1;
    });
}

// The builder when one is being used, else the misuse message.
DBIF* ActiveBuilder(const char* message) {
    PathBuilderState& b = Builder();
    if (!b.builder || !b.building) {
        // The message goes through "%s" so that its text is not read as a format string.
        CbkDebugPrint("%s", message);
        return nullptr;
    }
    return b.builder.get();
}

void PathMoveTo(::IPexIwCallback*, const PexFixedPoint* point) {
    OpVoid([&] {
        // The builder is checked before the point, so misuse is reported even when the point is
        // null; a null point during a build is silently ignored. Coordinates go to the builder as
        // given, without the PageMapping step that the triple calls use.
        if (DBIF* dbif = ActiveBuilder("PathMoveTo called without matching PathNewPath call."); dbif && point)
            dbif->PathMoveTo(point->x, point->y);
    });
}

void PathLineTo(::IPexIwCallback*, const PexFixedPoint* point) {
    OpVoid([&] {
        if (DBIF* dbif = ActiveBuilder("PathLineTo called without matching PathNewPath call."); dbif && point)
            dbif->PathLineTo(point->x, point->y);
    });
}

// One null among the three points drops the whole segment.
void PathCurveTo(::IPexIwCallback*, const PexFixedPoint* c1, const PexFixedPoint* c2, const PexFixedPoint* end) {
    OpVoid([&] {
        if (DBIF* dbif = ActiveBuilder("PathCurveTo called without matching PathNewPath call.");
            dbif && c1 && c2 && end)
            dbif->PathCurveTo(c1->x, c1->y, c2->x, c2->y, end->x, end->y);
    });
}

void PathClose(::IPexIwCallback*) {
    OpVoid([&] {
        if (DBIF* dbif = ActiveBuilder("PathClose called without matching PathNewPath call."))
            dbif->PathClose();
    });
}

::ElemHandle PathGetPath(::IPexIwCallback*) {
    DBIF* dbif = ActiveBuilder("PathGetPath called without matching PathNewPath call.");
    if (!dbif)
        return nullptr;
    ::ElemHandle result = Op<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        dbif->FinishPath();
        auto* built = ObjectCast<Element>(dbif->PeekFileable(0));
        if (!built)
            return nullptr;
        // The element is kept and held before Pop takes it off the builder's stack, because the
        // handle returned to the plug-in must outlive both that stack and the builder.
        CbkKeepTillExit(built);
        OPtr<Element> hold(built);
        dbif->Pop(1);
        built->SetParent(nullptr);
        return Out(GetElemHandle(built, false));
    });
    // Runs after the guarded part whether or not it produced an element, so a failed build cannot
    // be continued and the next one has to begin with PathNewPath. The builder must last until
    // here because the body above takes the element from it.
    PathBuilderState& b = Builder();
    b.builder.reset();
    b.building = false;
    return result;
}

}  // namespace callbackpaths_detail

// Ends a build that was started but never fetched, with a message, so that it cannot carry over
// into later calls. With no build in progress it prints nothing.
void CbkResetPathBuilder() {
    auto& b = callbackpaths_detail::Builder();
    if (b.building) {
        CbkDebugPrint("PathGetPath call expected after PathNewPath call.");
        b.building = false;
    }
    b.builder.reset();
}

// Sets only the path slots and leaves the other entries of the table as the caller passed them.
void FillPathSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackpaths_detail;
    t.IWIPathNew = PathNew;
    t.IWIPathGetNumTriples = PathGetNumTriples;
    t.IWIPathSetTriple = PathSetTriple;
    t.IWIPathGetTriple = PathGetTriple;
    t.IWIPathGetTripleFlags = PathGetTripleFlags;
    t.IWIPathSetTripleFlags = PathSetTripleFlags;
    t.IWIPathDeleteTriple = PathDeleteTriple;
    t.IWIPathInsertTriple = PathInsertTriple;
    t.IWIPathSetClosed = PathSetClosed;
    t.IWIPathIsClosed = PathIsClosed;
    t.IWIPathCleanup = PathCleanup;
    t.IWIPathNewPath = PathNewPath;
    t.IWIPathMoveTo = PathMoveTo;
    t.IWIPathLineTo = PathLineTo;
    t.IWIPathCurveTo = PathCurveTo;
    t.IWIPathClose = PathClose;
    t.IWIPathGetPath = PathGetPath;
    t.IWIPathGetFlags = PathGetFlags;
    t.IWIPathSetFlags = PathSetFlags;
}

}  // namespace iw
