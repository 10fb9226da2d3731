/*
 * Reshapes a path by dragging, in one of four states: pulling a stretch, bending one segment,
 * pushing the outline out of a circle, or smudging the points inside one. A press reads the
 * preferences, picks a target and sets state_; moves then change only a copy in page coordinates,
 * work_ for push and smudge, preview_ for pull and bend. Pull and bend are computed afresh from
 * the resting shape at each move, while push and smudge build on the move before. The release
 * turns the copy into a new element and hands it to a command that replaces the old one or adds a
 * copy. toPage_ and fromPage_ are taken with the target and link the copy to the element's own
 * coordinates, so the three belong together until the drag ends.
 */
#include "tools/FreeTool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathFit.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/TrkDisp.h"
#include "tools/InkwrightTool.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(FreeTool);

namespace freetool_detail {

using namespace freeform;

// Holds the one tool instance for the runtime. Init and GetFreeTool both look here, which is what
// keeps a second instance from being set up.
struct FreeToolState : RuntimeState {
    OPtr<FreeTool> tool;
};

// The code that reads these preferences repeats the same values as its fallbacks, so a default
// changed here has to be changed there as well.
PrefDefault gPushPull("FreeToolPushPull", "Yes");
PrefDefault gBend("FreeToolBend", "0");
PrefDefault gLength("FreeToolLength", "100");
PrefDefault gSizeP("FreeToolSizeP", "50");
PrefDefault gPrecP("FreeToolPrecP", "5");
PrefDefault gSizeG("FreeToolSizeG", "50");
PrefDefault gPrecG("FreeToolPrecG", "5");
PrefDefault gStrength("FreeToolStrength", "50");
PrefDefault gSizePresP("FreeToolSizePresP", "Yes");
PrefDefault gLengthPres("FreeToolLengthPres", "Yes");
PrefDefault gSizePresG("FreeToolSizePresG", "Yes");
PrefDefault gStrengthPres("FreeToolStrengthPres", "No");

// Pressure strictly between the two bounds changes nothing. At or below the lower one a size
// shrinks, at or above the upper one it grows, so an even hand leaves the size alone.
constexpr Fixed kPressureLow = 26214;   // 0.4
constexpr Fixed kPressureHigh = 43690;  // 0.6667
// These bound the radius, while the stored size preferences are diameters: a radius of 1 to 500 is
// a size of 2 to 1000.
constexpr double kMinRadius = 1.0, kMaxRadius = 500.0;

// The fallback counts only when the preference has no value at all; a stored "No" is respected
// even where the fallback is true.
bool PrefYes(const char* name, bool fallback) {
    return GetPrefValue(name) ? GetPrefBool(name) : fallback;
}

DPt ToD(FixedPoint p) {
    return {FixedToDouble(p.x), FixedToDouble(p.y)};
}

// A 16.16 Fixed ends just short of 32768, so coordinates are limited before the conversion: 40000
// becomes 32000 instead of overflowing.
FixedPoint ToF(DPt p) {
    return {DoubleToFixed(std::clamp(p.x, -32000.0, 32000.0)), DoubleToFixed(std::clamp(p.y, -32000.0, 32000.0))};
}

// The trip through Fixed quantises the result to steps of 1/65536, so a point mapped to the page
// and back need not return bit for bit.
DPt Map(const FixedMatrix& m, DPt p) {
    const FixedPoint q = MtxTransformPoint(m, DoubleToFixed(p.x), DoubleToFixed(p.y));
    return ToD(q);
}

// A zero vector stays zero rather than dividing by zero. Callers rely on that: they test the
// result's length against 0 to choose another direction.
DPt Unit(DPt v) {
    const double l = Length(v);
    return l > 0 ? v * (1 / l) : DPt{0, 0};
}

// Reads an element's points into page space. Handles are mapped as positions, not as offsets from
// their anchor, so the matrix's translation applies to them too. ElementFromPoly is the way back,
// through the inverse matrix.
Poly PolyOf(Element* e, const FixedMatrix& toPage) {
    Poly poly;
    const int16_t n = e->GetPointCount();
    for (int16_t i = 0; i < n; ++i) {
        PathPoint p;
        e->AccessPoint(i, &p, true);
        Node node;
        node.a = Map(toPage, ToD(p.anchor));
        node.in = Map(toPage, ToD(p.in));
        node.out = Map(toPage, ToD(p.out));
        node.kind = static_cast<int16_t>(p.kind & 0xF);
        node.modes = p.handleModes;
        poly.nodes.push_back(node);
    }
    poly.closed = e->IsClosed();
    return poly;
}

// What an element is reshaped as: a clip group by its first member, a
// rectangle or ellipse by its path conversion (the element itself becomes
// the source), a path itself; null for what is never reshaped.
Element* Reshapable(Element* e, OPtr<Element>* source, OPtr<Element>* converted) {
    // These tests apply to the element as it was selected or hit; the first member of a clip group
    // is tested again below, because a group may be unlocked while its member is locked.
    if (!e || e->IsLocked() || e->IsGuide() || e->IsKindOf(classid::kEnvelope))
        return nullptr;
    if (e->IsKindOf(classid::kClipGroup)) {
        e = e->GetCount() > 0 ? e->GetElem(0) : nullptr;
        if (!e || e->IsLocked() || e->IsKindOf(classid::kEnvelope))
            return nullptr;
    }
    if (e->IsKindOf(classid::kRectFigure) || e->IsKindOf(classid::kOval)) {
        // The local pointer gives up the converted path at return, so a caller passes converted to
        // keep the returned raw pointer alive. source then names the element that stands in the
        // document, which is the one to replace later.
        OPtr<Object> path(e->ConvertToPath(nullptr));
        auto* p = ObjectCast<Element>(path.get());
        if (!p || !p->IsKindOf(classid::kPath))
            return nullptr;
        if (source)
            *source = e;
        if (converted)
            *converted = p;
        return p;
    }
    if (e->IsKindOf(classid::kPath))
        return e;
    return nullptr;
}

double ReadNumber(const char* name, double fallback) {
    return ReadPrefNumber(name, fallback);
}

void StoreNumber(const char* name, double value) {
    SetPrefByName(name, PrefNumberText(value));
}

// An influence count changed by the keys or the pen pressure: at least 2
// and at most the run's samples. The run beyond the grabbed end of an open
// path has its one sample only, so its count stays 1.
int32_t ClampPullInfluence(int32_t wanted, size_t samples) {
    // With 20 samples, a wanted count of 1 becomes 2; with a single sample, 2 becomes 1. Lowering
    // the minimum to most also keeps the low bound of std::clamp from exceeding its high bound,
    // which would be undefined behaviour.
    const auto most = static_cast<int32_t>(std::min<size_t>(samples, kFreeSampleCapacity));
    return std::clamp(wanted, std::min<int32_t>(2, most), most);
}

}  // namespace freetool_detail

// Copies the base only. The destructor releases the cursor pointers, so copying them without
// retaining them would release each cursor once too often.
FreeTool::FreeTool(const FreeTool& other) : Tool(other) {}

FreeTool::~FreeTool() {
    // Each slot is emptied before its cursor is released, so no member still points at a cursor
    // this object has given up.
    for (MCursor** c : {&forPush_, &forPull_, &pushNow_, &pullNow_, &optCopy_})
        ReleaseObj(std::exchange(*c, nullptr));
}

// Returns the object to use, which need not be this one: when the runtime already holds another
// instance, nothing is set up here and that instance is returned. Callers that may not be first
// have to go by the result.
Object* FreeTool::Init(int32_t classId) {
    using namespace freetool_detail;
    auto& state = Runtime::Get().State<freetool_detail::FreeToolState>();
    if (state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    // Retains the new cursor before releasing the old one. If both are the same object, the other
    // order could drop its last reference in between.
    auto keep = [](MCursor*& slot, const char* name) {
        MCursor* c = LoadToolCursorQuietly(name);
        RetainObj(c);
        ReleaseObj(std::exchange(slot, c));
    };
    keep(forPush_, "forpush");
    keep(forPull_, "forpull");
    keep(pushNow_, "pushnow");
    keep(pullNow_, "pullnow");
    keep(optCopy_, "optcopy");
    SetDefaultCursor(pullNow_);
    // Stored without publishing: making the tool is not choosing it.
    ReleaseObj(ExchangeHoverCursor(forPull_));
    ReleaseObj(ExchangeTrackCursor(forPush_));
    return self;
}

double FreeTool::StrengthFactor() const {
    using namespace freetool_detail;
    return std::clamp(0.034 * strength_ + 0.1, 0.1, 3.5);
}

// Drops the target and all copies made of it. state_ is left alone, so callers set it to kIdle
// themselves; a move in another state would work on emptied paths.
void FreeTool::ReleaseTrackObjects() {
    using namespace freetool_detail;
    source_.reset();
    target_.reset();
    targetPoly_ = {};
    work_ = {};
    preview_ = {};
    back_.clear();
    forward_.clear();
    backRest_.clear();
    forwardRest_.clear();
    backArc_.clear();
    forwardArc_.clear();
    backInfluence_ = forwardInfluence_ = 0;
}

// The first reshapable element in selection order decides alone, near or not: a second selected
// path under the pointer does not arm the pull. TrackBegin offers the elements in the same order,
// so the path tested here is the first one it takes.
bool FreeTool::PointerNearSelectedPath(DocMan* doc, FixedPoint p) {
    using namespace freetool_detail;
    List* selection = doc ? doc->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        OPtr<Element> source, converted;
        Element* e = Reshapable(ObjectCast<Element>(selection->At(i)), &source, &converted);
        if (!e)
            continue;
        // For a converted rectangle or ellipse the matrix is asked of the source, because that is
        // the element placed in the document.
        FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
        (source ? source.get() : e)->GetMatrix(&toPage, &fromPage, false);
        return NearestPointOnPath(PolyOf(e, toPage), ToD(p), FixedToDouble(SnapTolerance())).has_value();
    }
    return false;
}

void FreeTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    using namespace freetool_detail;
    // x and y go to the base call only. The lines below read current_ and modifiers_, so this call
    // has to come first.
    Tool::Hover(x, y, doc, view, env);
    // The comparison works as an exclusive or: the held modifier flips whatever the preference
    // says. With "Yes" stored, holding it gives the smudge mode; with "No" stored, it gives push
    // and pull.
    const bool pushPull = PrefYes("FreeToolPushPull", true) != ((modifiers_ & kToolModFromCentre) != 0);
    // Armed means that a press here would pull or bend instead of push. The cursor chosen next
    // announces it, and TakeTarget acts on the flag.
    pullArmed_ = pushPull && PointerNearSelectedPath(doc, current_);
    SetTrackCursor(pullArmed_ ? forPull_ : forPush_);
}

// Chooses the drag's state for one candidate and answers whether it was taken. An unselected path
// must be hit and is then pulled, bent or smudged, never pushed. A selected one is pulled or bent
// when armed, and otherwise pushed or smudged. On false the target fields are untouched and the
// caller may offer the next element.
bool FreeTool::TakeTarget(Element* e, bool selected) {
    using namespace freetool_detail;
    OPtr<Element> source, converted;
    Element* path = Reshapable(e, &source, &converted);
    if (!path)
        return false;
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    (source ? source.get() : path)->GetMatrix(&toPage, &fromPage, false);
    const Poly poly = PolyOf(path, toPage);
    // At least twice the tolerance that armed the pull, so a press close enough to arm it is also
    // close enough to hit here. A tolerance of 3 gives 10, one of 8 gives 16.
    const double pick = 2 * std::max(FixedToDouble(SnapTolerance()), 5.0);
    const DPt at = ToD(start_);
    // Sets source, target, both matrices and the page-space copy in one go, so that they always
    // describe the same element. target_ also takes hold of a converted path, which would
    // otherwise go when the local converted does.
    auto takeIt = [&] {
        fromPointer_ = !selected;
        source_ = source;
        target_ = path;
        toPage_ = toPage;
        fromPage_ = fromPage;
        targetPoly_ = poly;
    };
    if (!selected) {
        const auto hit = NearestPointOnPath(poly, at, pick);
        if (!hit)
            return false;
        takeIt();
        if (pushPullMode_) {
            SetTrackCursor(pullNow_);
            if (bend_) {
                grab_ = *hit;
                state_ = kBending;
                preview_ = poly;
            } else {
                StartPull(poly, *hit);
            }
        } else {
            notSelected_ = true;
            SetTrackCursor(pushNow_);
            work_ = poly;
            state_ = kSmudging;
        }
        return true;
    }
    if (pullArmed_) {
        const auto hit = NearestPointOnPath(poly, at, pick);
        // The pull is disarmed as well as refused, so selected elements offered after this one are
        // taken for a push.
        if (!hit) {
            pullArmed_ = false;
            return false;
        }
        takeIt();
        SetTrackCursor(pullNow_);
        if (bend_) {
            grab_ = *hit;
            state_ = kBending;
            preview_ = poly;
        } else {
            StartPull(poly, *hit);
        }
        return true;
    }
    // No hit test here: a selected path is taken wherever the press lands, so the circle can start
    // away from the outline and be dragged into it.
    takeIt();
    SetTrackCursor(pushNow_);
    work_ = poly;
    state_ = pushPullMode_ ? kPushing : kSmudging;
    return true;
}

// Reads the settings, clears what an earlier drag left, then looks for a target. If none is found,
// state_ stays kIdle and the following moves reshape nothing.
Tool* FreeTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    using namespace freetool_detail;
    // Takes the hover cursor off for the length of the drag; TrackEnd sets it again.
    ReleaseObj(ExchangeHoverCursor(nullptr));
    Tool::TrackBegin(x, y, doc, clickInfo, view);
    // Remembered because the same modifier has two meanings: held at the press it flips the mode,
    // pressed later it asks for a copy. TrackMove and TrackEnd tell them apart by this flag.
    altAtDown_ = (modifiers_ & kToolModFromCentre) != 0;
    pushPullMode_ = PrefYes("FreeToolPushPull", true) != altAtDown_;
    const double bendValue = ReadNumber("FreeToolBend", 0);
    if (pushPullMode_) {
        radius_ = ReadNumber("FreeToolSizeP", 50) / 2;
        // Higher precision means a smaller tolerance for the refit: 5 gives (10.5 - 5) / 2 = 2.75
        // and 10 gives 0.25. The odd half keeps the tolerance above zero at 10.
        refitTolerance_ = (10.5 - ReadNumber("FreeToolPrecP", 5)) / 2;
        bend_ = bendValue != 0;
    } else {
        radius_ = ReadNumber("FreeToolSizeG", 50) / 2;
        refitTolerance_ = (10.5 - ReadNumber("FreeToolPrecG", 5)) / 2;
        strength_ = std::clamp(ReadNumber("FreeToolStrength", 50), 1.0, 100.0);
        bend_ = bendValue == 0;
    }
    // The stored number can be anything, so it is limited here. The radius is a divisor in the
    // falloff and must not be 0.
    radius_ = std::clamp(radius_, kMinRadius, kMaxRadius);
    // The length preference covers both sides of the grabbed point, so each side gets half: 100
    // gives 50 either way.
    halfLength_ = std::clamp(ReadNumber("FreeToolLength", 100), 2.0, 1002.0) / 2;
    state_ = kIdle;
    // Comes before any target is sought, so nothing of the last drag can mix with the new one.
    ReleaseTrackObjects();
    notSelected_ = pushed_ = shiftOriginTaken_ = fromPointer_ = false;
    smudgeSteps_ = 0;
    // A press without a hover before it is armed as the hover there would be.
    pullArmed_ = pushPullMode_ && PointerNearSelectedPath(doc, start_);
    try {
        List* selection = doc ? doc->GetSelection() : nullptr;
        bool decided = false;
        // Selected elements come first, in order, until one is taken. Only when all refuse is the
        // element under the pointer tried, so an unselected path lying on top does not steal the
        // drag.
        for (int32_t i = 0; selection && i < selection->Count() && !decided; ++i)
            decided = TakeTarget(ObjectCast<Element>(selection->At(i)), true);
        if (!decided && doc) {
            Element* under = doc->PickAt(2, start_.x, start_.y, false, false, true);
            if (under && !under->IsGuide())
                TakeTarget(under, false);
        }
    } catch (...) {
        // A throw can leave a target partly set up. Dropping it and going to kIdle makes later
        // moves and the release do no reshaping.
        ReleaseTrackObjects();
        state_ = kIdle;
        throw;
    }
    return this;
}

// Cuts the part of path that starts at the grabbed position and runs up to length along it,
// forwards or, for a negative direction, backwards. The run always leads away from the grab, so
// backward pieces are turned round. covered receives the arc length reached, which falls short of
// length when an open path ends or a closed one has been gone round once.
freeform::Poly FreeTool::CutRun(const freeform::Poly& path, const freeform::PathHit& grab, int direction,
                               double length, double* covered) {
    using namespace freetool_detail;
    Poly run;
    double done = 0;
    const int32_t n = path.SegmentCount();
    auto finish = [&] {
        if (covered)
            *covered = done;
        return run;
    };
    if (path.nodes.empty())
        return finish();
    DPt c[4];
    // A path with one point has no segment to walk; the run is that point alone and covers 0.
    if (n == 0) {
        Node only;
        only.a = only.in = only.out = path.nodes[0].a;
        run.nodes.push_back(only);
        return finish();
    }
    const int32_t seg0 = std::clamp<int32_t>(grab.segment, 0, n - 1);
    const double t0 = std::clamp(grab.t, 0.0, 1.0);
    path.Segment(seg0, c);
    Node first;
    first.a = first.in = first.out = CubicAt(c, t0);
    run.nodes.push_back(first);
    // A piece of a segment in walk order, appended to the run.
    auto append = [&](const DPt q[4]) {
        // The node before was added with its out handle on its anchor. Only now, with the next
        // piece known, does it get its real one.
        run.nodes.back().out = q[1];
        Node next;
        next.a = next.out = q[3];
        next.in = q[2];
        run.nodes.push_back(next);
    };
    auto reversed = [](const DPt q[4], DPt out[4]) {
        for (int i = 0; i < 4; ++i)
            out[i] = q[3 - i];
    };
    // The pieces: the rest of the grabbed segment, whole segments, and on a
    // closed path at last the grabbed segment's other part.
    int32_t seg = seg0;
    // One more step than there are segments, because a closed path meets the grabbed segment
    // twice. With 4 segments, grabbed in segment 1 and walked forwards, the pieces are the right
    // part of 1, then 2, 3 and 0, and last the left part of 1.
    for (int32_t step = 0; step <= n && done < length; ++step) {
        DPt piece[4];
        path.Segment(seg, c);
        DPt left[4], right[4];
        const bool last = step > 0 && seg == seg0;
        if (step == 0 || last) {
            SplitCubic(c, t0, left, right);
            // Forwards the walk begins with the part after the grab and ends with the part before
            // it. Backwards the two swap, and each is reversed.
            if (direction > 0)
                std::copy(step == 0 ? right : left, (step == 0 ? right : left) + 4, piece);
            else
                reversed(step == 0 ? left : right, piece);
        } else if (direction > 0) {
            std::copy(c, c + 4, piece);
        } else {
            reversed(c, piece);
        }
        const double pieceLength = CubicLength(piece);
        // A grab exactly on a point gives a first piece of length 0 on one side. Skipping it
        // avoids two nodes in the same place.
        if (pieceLength > 0) {
            // The piece that would reach the wanted length is cut at the missing arc length. With
            // 30 done of 50 and a piece of 40, the first 20 of it are added.
            if (done + pieceLength >= length) {
                DPt cut[4], rest[4];
                SplitCubic(piece, CubicParameterAtArc(piece, length - done), cut, rest);
                append(cut);
                done = length;
                break;
            }
            append(piece);
            done += pieceLength;
        }
        if (last)
            break;
        if (direction > 0) {
            if (seg + 1 >= n && !path.closed)
                break;
            seg = (seg + 1) % n;
        } else {
            if (seg == 0 && !path.closed)
                break;
            // Adding n - 1 steps back by one without a negative operand, for which % would give a
            // negative index: from 0 in 4 segments this yields 3.
            seg = (seg + n - 1) % n;
        }
    }
    return finish();
}

// Places samples along a run and works out how many of them the pull moves. samples and arcs stay
// parallel: arcs[i] is the distance of samples[i] from the grabbed point along the run.
void FreeTool::SampleRun(const freeform::Poly& run, double runLength, std::vector<freeform::DPt>* samples,
                         std::vector<double>* arcs, int32_t* influence) {
    using namespace freetool_detail;
    samples->clear();
    arcs->clear();
    const Flat flat = FlattenPoly(run, 32);
    const double L = std::min(regionLength_, runLength);
    // Samples lie about 4 apart. L = 50.7 gives n = 12 and a spacing of 50.7 / 12 = 4.225. The
    // first is at 0, the second at 1, the rest follow at that spacing from there. Below a length
    // of 4, n is 0 and the loop is skipped, which avoids the division.
    const int32_t n = static_cast<int32_t>(L) / 4;
    samples->push_back(run.nodes.empty() ? DPt{} : run.nodes[0].a);
    arcs->push_back(0);
    if (n > 0)
        for (int32_t k = 0; static_cast<int32_t>(samples->size()) < kFreeSampleCapacity - 4; ++k) {
            const double s = 1.0 + k * L / n;
            if (s >= L)
                break;
            samples->push_back(PointAtArc(flat, s));
            arcs->push_back(s);
        }
    // A short run still gives the pull a second sample: its second point.
    if (samples->size() == 1 && runLength > 0 && run.nodes.size() >= 2) {
        samples->push_back(run.nodes[1].a);
        arcs->push_back(runLength);
    }
    *influence = static_cast<int32_t>(samples->size());
    // The count runs up to and including the first sample at or beyond half the length. For
    // positions 0, 1, 5, 9 and so on with a half length of 50, that is the one at 53, the
    // fifteenth. A run that ends earlier counts all its samples.
    for (size_t i = 0; i < arcs->size(); ++i)
        if ((*arcs)[i] >= halfLength_) {
            *influence = static_cast<int32_t>(i + 1);
            break;
        }
}

// Prepares the two sides of a pull: both runs are cut and sampled once at the press, and the moves
// afterwards only shift those samples.
void FreeTool::StartPull(const freeform::Poly& path, const freeform::PathHit& grab) {
    using namespace freetool_detail;
    state_ = kPulling;
    grab_ = grab;
    const double total = FlattenPoly(path, 32).Length();
    regionLength_ = kPullRegionLength;
    // On a closed path each side may take at most a third of the outline. The two sides then cover
    // two thirds together and cannot meet behind the grabbed point.
    if (path.closed && total / 3 < regionLength_)
        regionLength_ = total / 3;
    double backLength = 0, forwardLength = 0;
    const Poly backRun = CutRun(path, grab, -1, regionLength_, &backLength);
    const Poly forwardRun = CutRun(path, grab, +1, regionLength_, &forwardLength);
    SampleRun(backRun, backLength, &backRest_, &backArc_, &backInfluence_);
    SampleRun(forwardRun, forwardLength, &forwardRest_, &forwardArc_, &forwardInfluence_);
    // The rest copies stay as sampled; back_ and forward_ are what the drag shifts.
    back_ = backRest_;
    forward_ = forwardRest_;
    // Gives the feedback a stretch to draw even before the first move.
    PathFromSamples();
}

// Shifts the samples by the whole way from the press to the pointer, weighted by their distance
// from the grab. Since it starts from the rest positions, moving back to the press restores the
// path exactly, and repeated calls do not add up.
void FreeTool::DisplaceSamples() {
    using namespace freetool_detail;
    const DPt v = freetool_detail::ToD(current_) - freetool_detail::ToD(start_);
    auto displace = [&](std::vector<DPt>& out, const std::vector<DPt>& rest, int32_t n) {
        // Copies all samples first, so that those left outside after the influence has been
        // reduced return to rest.
        out = rest;
        if (out.empty())
            return;
        out[0] = rest[0] + v;
        // Stops before sample n - 1, which stays at rest because the stretch joins the untouched
        // path there. For n = 6 the weights are 1, 0.963, 0.854, 0.5, 0.146 and 0.
        for (int32_t i = 1; i < n - 1 && i < static_cast<int32_t>(out.size()); ++i) {
            double w = 0;
            if (i == 1)
                w = n >= 3 ? (std::cos(M_PI / std::max(n - 2, 1)) + 1) / 8 + 0.75 : 0;
            else
                w = (std::cos((i - 1) * M_PI / (n - 2)) + 1) / 2;
            out[static_cast<size_t>(i)] = rest[static_cast<size_t>(i)] + v * w;
        }
    };
    displace(back_, backRest_, backInfluence_);
    displace(forward_, forwardRest_, forwardInfluence_);
}

// Joins both sides into one open stretch in the path's own direction: the back samples from the
// far end to the grab, then the forward ones. The handles lie on the anchors, so the pieces
// between samples are straight.
void FreeTool::PathFromSamples() {
    using namespace freetool_detail;
    preview_ = {};
    const int32_t backCount = std::min<int32_t>(backInfluence_, static_cast<int32_t>(back_.size()));
    const int32_t forwardCount = std::min<int32_t>(forwardInfluence_, static_cast<int32_t>(forward_.size()));
    for (int32_t i = backCount - 1; i >= 0; --i) {
        Node node;
        node.a = node.in = node.out = back_[static_cast<size_t>(i)];
        node.kind = 2;
        node.moved = true;
        preview_.nodes.push_back(node);
    }
    // Begins at 1 because both sides have the grabbed point as sample 0. Counts of 3 and 4 thus
    // give 6 nodes.
    for (int32_t i = 1; i < forwardCount; ++i) {
        Node node;
        node.a = node.in = node.out = forward_[static_cast<size_t>(i)];
        node.kind = 2;
        node.moved = true;
        preview_.nodes.push_back(node);
    }
}

namespace freetool_detail {

// Neighbours along a path, -1 past an open path's ends.
int32_t PrevIndex(const Poly& w, int32_t i) {
    if (i > 0)
        return i - 1;
    // A closed path with a single point is its own neighbour, so walks that use these functions
    // also have to stop when they return to their starting index.
    return w.closed && !w.nodes.empty() ? static_cast<int32_t>(w.nodes.size()) - 1 : -1;
}

int32_t NextIndex(const Poly& w, int32_t i) {
    if (i + 1 < static_cast<int32_t>(w.nodes.size()))
        return i + 1;
    return w.closed && !w.nodes.empty() ? 0 : -1;
}

// Splits and deletions shift indices but a mark stays with its node, so a point is found again
// this way after the list has changed.
int32_t FindMark(const Poly& w, uint8_t mark) {
    for (size_t i = 0; i < w.nodes.size(); ++i)
        if (w.nodes[i].mark == mark)
            return static_cast<int32_t>(i);
    return -1;
}

void ClearMarks(Poly& w) {
    for (Node& q : w.nodes)
        q.mark = 0;
}

// Splits the segment at t and marks the new point as reshaped (it matches
// no point of the target); answers its index (an end's for t at an end).
int32_t SplitMarked(Poly& w, int32_t segment, double t, uint8_t mark) {
    const size_t before = w.nodes.size();
    const int32_t i = SplitSegmentAt(w, segment, t);
    // At an end of the segment no point is added, and the existing one keeps its mark and flags. A
    // caller that needs the mark in that case too has to set it on the returned index.
    if (w.nodes.size() != before) {
        w.nodes[static_cast<size_t>(i)].moved = true;
        w.nodes[static_cast<size_t>(i)].mark = mark;
    }
    return i;
}

// The parameter of the segment where the chord to its end (runAtEnd) or
// start is h long: bisection between the far end (chord longer than h)
// and the near end (chord 0).
double ParameterAtChord(const DPt c[4], bool runAtEnd, double h) {
    // Expects the whole chord to be longer than h; otherwise the bisection has nothing to close in
    // on. Each round halves the interval, and 60 rounds take it to the limit of a double.
    const DPt near = runAtEnd ? c[3] : c[0];
    double far = runAtEnd ? 0 : 1, close = runAtEnd ? 1 : 0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (far + close);
        if (Distance(CubicAt(c, mid), near) > h)
            far = mid;
        else
            close = mid;
    }
    return 0.5 * (far + close);
}

// 0 means unmarked. PushPoints uses the first five, SmudgePoints and DensifyIntoRun the last, and
// each reshaping step clears them before it starts.
constexpr uint8_t kMarkPushed = 1, kMarkBackRim = 2, kMarkForwardRim = 3, kMarkDelete = 4, kMarkFound = 5;
constexpr uint8_t kMarkRun = 6;

}  // namespace freetool_detail

// Moves the outline out of the circle around p. k is the position nearest to p, which TrackMove
// has just split in. Its neighbours inside the circle are removed, the segments leading in are
// split near the rim, k goes out to the rim, and whatever still cuts into the circle is pushed out
// in further passes. k is looked up again after changes to the list.
void FreeTool::PushPoints(int32_t k, freeform::DPt p) {
    using namespace freetool_detail;
    Poly& w = work_;
    const double r = radius_;
    const DPt motion = ToD(current_) - ToD(previous_);
    // Fetches the node anew at each use. A split or deletion can move the nodes in memory, so a
    // reference must not be kept across one.
    auto at = [&](int32_t i) -> Node& { return w.nodes[static_cast<size_t>(i)]; };
    ClearMarks(w);
    at(k).mark = kMarkPushed;
    at(k).moved = true;
    // The neighbours inside the circle, backwards then forwards.
    std::vector<int32_t> back, forward;
    // On a closed path the forward walk can come round to points the backward walk has already
    // taken; this ends it there.
    auto counted = [](const std::vector<int32_t>& v, int32_t i) { return std::find(v.begin(), v.end(), i) != v.end(); };
    for (int32_t j = PrevIndex(w, k); j >= 0 && j != k && Distance(at(j).a, p) < r; j = PrevIndex(w, j))
        back.push_back(j);
    for (int32_t j = NextIndex(w, k); j >= 0 && j != k && !counted(back, j) && Distance(at(j).a, p) < r;
         j = NextIndex(w, j))
        forward.push_back(j);
    // A closed path inside the circle all round keeps its points.
    if (w.closed && back.size() + forward.size() + 1 >= w.nodes.size())
        back.clear(), forward.clear();
    int32_t beyondBack = back.empty() ? -1 : PrevIndex(w, back.back());
    int32_t beyondForward = forward.empty() ? -1 : NextIndex(w, forward.back());
    // What lies beyond one side may be the pushed point or a point due for deletion on the other
    // side. Neither can bound a rim split, so that side goes without one.
    if (beyondBack == k || counted(forward, beyondBack))
        beyondBack = -1;
    if (beyondForward == k || counted(back, beyondForward))
        beyondForward = -1;
    for (int32_t j : back)
        at(j).mark = kMarkDelete;
    for (int32_t j : forward)
        at(j).mark = kMarkDelete;
    // The segment from the last counted point to the first one beyond it is
    // split near the rim, (r / 2) / chord from the counted side.
    auto rimSplit = [&](int32_t inner, int32_t outer, bool backwards, uint8_t mark) {
        if (inner < 0 || outer < 0 || Distance(at(outer).a, at(k).a) <= r)
            return;
        const double chord = Distance(at(inner).a, at(outer).a);
        // With r = 50 and a chord of 100, u is 25 / 100 = 0.25. The clamp keeps the new point off
        // both ends, where a split would add nothing.
        const double u = std::clamp(chord > 0 ? (r / 2) / chord : 0.0, 0.05, 0.95);
        // Segments run from the lower point to the next in path order. On the back side the
        // segment therefore starts at the outer point, and the share measured from the inner one
        // becomes 1 - u.
        if (backwards)
            SplitMarked(w, outer, 1 - u, mark);
        else
            SplitMarked(w, inner, u, mark);
        // A split before the pushed point shifts its index; the mark gives the new one.
        k = FindMark(w, kMarkPushed);
    };
    if (!back.empty())
        rimSplit(back.back(), beyondBack, true, kMarkBackRim);
    if (!forward.empty()) {
        // Indices after the back split: found again by their marks.
        int32_t inner = -1;
        for (int32_t j = NextIndex(w, k); j >= 0 && j != k; j = NextIndex(w, j)) {
            if (at(j).mark != kMarkDelete)
                break;
            inner = j;
        }
        rimSplit(inner, inner >= 0 ? NextIndex(w, inner) : -1, false, kMarkForwardRim);
    }
    // Deletion waits until both splits are made, because they need the inner points as segment
    // ends.
    w.nodes.erase(std::remove_if(w.nodes.begin(), w.nodes.end(), [](const Node& q) { return q.mark == kMarkDelete; }),
                  w.nodes.end());
    k = FindMark(w, kMarkPushed);
    // The pushed point goes out to the rim, 0.1 beyond it, its handles along
    // the tangent there, r / 3 long.
    {
        Node& q = at(k);
        const double d0 = Distance(q.a, p);
        // Outwards from the pointer. If the point lies exactly on the pointer there is no such
        // direction, and the pointer's own motion is used instead.
        DPt dir = d0 > 0 ? (q.a - p) * (1 / d0) : Unit(motion);
        DPt along = Unit(q.out - q.in);
        // With both handles on the anchor, the line between the neighbours stands in for the
        // path's direction.
        if (Length(along) == 0) {
            const int32_t pi = PrevIndex(w, k), ni = NextIndex(w, k);
            along = Unit((ni >= 0 ? at(ni).a : q.a) - (pi >= 0 ? at(pi).a : q.a));
        }
        // Without any motion either, the point goes out at right angles to the path.
        if (Length(dir) == 0)
            dir = {-along.y, along.x};
        DPt tangent{-dir.y, dir.x};
        // Of the two tangent directions, takes the one that agrees with the path's course. With
        // the other, the in and out handles would change places and the curve would loop.
        if (tangent.x * along.x + tangent.y * along.y < 0)
            tangent = tangent * -1;
        // Lands at r + 0.1 from the pointer: with r = 50 and d0 = 20 the point moves 30.1.
        q.a = q.a + dir * (0.1 + (r - d0));
        q.in = q.a - tangent * (r / 3);
        q.out = q.a + tangent * (r / 3);
        q.kind = 2;
    }
    // The rim points keep their handle's direction towards the pushed point.
    for (const uint8_t mark : {kMarkBackRim, kMarkForwardRim}) {
        const int32_t i = FindMark(w, mark);
        if (i < 0)
            continue;
        Node& q = at(i);
        // Only the handle facing the pushed point is set to r / 3; the one on the far side still
        // belongs to the unchanged curve outside.
        DPt& handle = mark == kMarkBackRim ? q.out : q.in;
        DPt dir = Unit(handle - q.a);
        if (Length(dir) == 0)
            dir = Unit(at(k).a - q.a);
        handle = q.a + dir * (r / 3);
        q.kind = 2;
    }
    // Up to three passes a side: a segment's nearest position to the pointer
    // inside the limit is split off and moved out to the rim; each hit
    // lowers the limit to its distance.
    double limit = r - 0.1;
    auto pass = [&](int32_t segment, uint8_t mark) -> bool {
        if (segment < 0 || segment >= w.SegmentCount())
            return false;
        const auto hit = NearestPointOnSegment(w, segment, p, limit);
        if (!hit || hit->distance >= limit)
            return false;
        const int32_t i = SplitMarked(w, segment, hit->t, 0);
        Node& q = at(i);
        // A hit at the end of the segment returns an existing point. If that is the pushed point,
        // it is already on the rim and must not be shifted again.
        if (q.mark == kMarkPushed)
            return false;
        DPt dir = Unit(q.a - p);
        if (Length(dir) == 0)
            dir = Unit(motion);
        // Anchor and handles move together, so the curve keeps its shape at this point. With r =
        // 50 and a hit at distance 30 the shift is 20.1, just past the rim.
        const DPt shift = dir * (r - hit->distance + 0.1);
        q.a = q.a + shift, q.in = q.in + shift, q.out = q.out + shift;
        q.modes = 9;
        q.moved = true;
        if (mark)
            q.mark = mark;
        limit = hit->distance;
        return true;
    };
    // Backwards: the segment ending at the pushed point; after a hit N, the
    // segment ending at N, then the one from N to the pushed point.
    if (pass(PrevIndex(w, FindMark(w, kMarkPushed)), kMarkFound)) {
        pass(PrevIndex(w, FindMark(w, kMarkFound)), 0);
        pass(FindMark(w, kMarkFound), 0);
    }
    // The forward passes use the same mark, and FindMark returns the first it meets, so the
    // backward one has to go.
    for (Node& q : w.nodes)
        if (q.mark == kMarkFound)
            q.mark = 0;
    // Forwards: the segment starting at the pushed point; after a hit N, the
    // segment from the pushed point to N, then the one starting at N.
    if (pass(FindMark(w, kMarkPushed), kMarkFound)) {
        pass(FindMark(w, kMarkPushed), 0);
        pass(FindMark(w, kMarkFound), 0);
    }
    ClearMarks(w);
}

// Moves the listed points by a share of v that falls from 1 at p to 0 at the rim: 1 - (distance /
// r) ^ s. With r = 50 and s = 1.8, a point at distance 25 has the weight 0.71 and follows a step
// of 10 by about 7.1. Answers whether any point moved.
bool FreeTool::DisplaceByFalloff(const std::vector<int32_t>& points, freeform::DPt p, freeform::DPt v) {
    using namespace freetool_detail;
    const double r = radius_;
    const double d = Length(v);
    if (d >= r || d <= 0)
        return false;
    const double s = StrengthFactor();
    bool any = false;
    for (const int32_t i : points) {
        if (i < 0 || i >= static_cast<int32_t>(work_.nodes.size()))
            continue;
        Node& q = work_.nodes[static_cast<size_t>(i)];
        // Set even when the weight turns out to be 0, so the walk in SmudgePoints does not take up
        // the point again in the same step.
        q.stepped = true;
        const double w = 1 - std::pow(Distance(q.a, p) / r, s);
        // Points on or beyond the rim have a weight of 0 or less and stay; a negative weight would
        // move them against the drag.
        if (!(w > 0))
            continue;
        const DPt move = v * w;
        q.a = q.a + move;
        q.in = q.in + move;
        q.out = q.out + move;
        q.moved = true;
        any = true;
    }
    return any;
}

// Adds points to the segment that leads into the run, so that the falloff bends it gradually
// instead of pulling only its end. runAtEnd tells on which end the run lies, and e is that end's
// distance from the pointer. The new points get the run's mark and are displaced with it.
void FreeTool::DensifyIntoRun(int32_t segment, bool runAtEnd, double e) {
    using namespace freetool_detail;
    Poly& w = work_;
    // The nearer the run's end is to the pointer, the longer the part made dense: r = 50 and e =
    // 20 give h = 40. An end at or beyond the rim gives no such part, and only the single split at
    // the bottom applies.
    const double h = 4.0 / 3.0 * (radius_ - e);
    bool done = false;
    if (h > 0) {
        DPt c[4];
        w.Segment(segment, c);
        const double chord = Distance(c[0], c[3]);
        // The part towards the run: the piece whose chord to the run is h,
        // or the whole segment when h is not shorter than the chord.
        int32_t part = segment;
        if (h < chord) {
            const double t = ParameterAtChord(c, runAtEnd, h);
            SplitMarked(w, segment, t, kMarkRun);
            // The split puts the new point at segment + 1. With the run at the end, the part next
            // to it is therefore the segment starting there.
            part = runAtEnd ? segment + 1 : segment;
            done = true;
        }
        // h = 40 gives 5 pieces of about 8, made by 4 splits at 1/5, 1/4, 1/3 and 1/2 of what is
        // left. Below h = 16 there is no further division.
        const int32_t pieces = static_cast<int32_t>(std::floor(h / 8));
        if (pieces >= 2) {
            // Equal pieces by arc length: each split takes 1 / k of what is left.
            int32_t q = part;
            for (int32_t left = pieces; left >= 2; --left) {
                DPt pc[4];
                w.Segment(q, pc);
                SplitMarked(w, q, CubicParameterAtArc(pc, CubicLength(pc) / left), kMarkRun);
                q = q + 1;
            }
            done = true;
        }
    }
    if (!done)
        SplitMarked(w, segment, 0.2, kMarkRun);
}

// Carries the points around p along with one pointer step v. The walk looks for segments that pass
// through the circle; at each it splits in the nearest position, gathers the connected run of
// points around it, makes the segments leading in denser and displaces the run.
void FreeTool::SmudgePoints(freeform::DPt p, freeform::DPt v) {
    using namespace freetool_detail;
    const double r = radius_;
    const double d = Length(v);
    Poly& w = work_;
    smudgeSteps_ = 0;
    // A step as long as the radius moves no point at all.
    if (d >= r || d <= 0)
        return;
    // The flag is valid for one step. Within the step it keeps a point from moving twice when the
    // outline passes through the circle several times.
    for (Node& q : w.nodes)
        q.stepped = false;
    ClearMarks(w);
    int32_t passes = 0;
    auto at = [&](int32_t i) -> Node& { return w.nodes[static_cast<size_t>(i)]; };
    // Passes can add points and so lengthen the walk itself, hence the bounds on both the passes
    // and the number of points.
    for (int32_t i = 0; i < w.SegmentCount() && passes < kSmudgeWalkLimit &&
                        static_cast<int32_t>(w.nodes.size()) < kSmudgeWalkLimit;
         ++passes) {
        const int32_t j = NextIndex(w, i);
        if (at(i).stepped || (j >= 0 && at(j).stepped)) {
            ++i;
            continue;
        }
        const auto hit = NearestPointOnSegment(w, i, p, r);
        if (!hit) {
            ++i;
            continue;
        }
        const int32_t k = SplitMarked(w, i, hit->t, kMarkRun);
        // Set here as well because a hit on an existing point adds none, and SplitMarked then
        // leaves the mark alone.
        at(k).mark = kMarkRun;
        std::vector<int32_t> all;
        bool everyInside = w.closed;
        for (size_t m = 0; m < w.nodes.size() && everyInside; ++m)
            everyInside = Distance(w.nodes[m].a, p) < r;
        // A closed path wholly inside the circle has no segment leading in from outside. All its
        // points are displaced directly, and the walk is over.
        if (everyInside) {
            for (size_t m = 0; m < w.nodes.size(); ++m)
                all.push_back(static_cast<int32_t>(m));
            pushed_ = DisplaceByFalloff(all, p, v) || pushed_;
            break;
        }
        // The run of points inside the circle around the new point.
        auto inside = [&](int32_t m) { return m >= 0 && !at(m).stepped && at(m).mark != kMarkRun && Distance(at(m).a, p) < r; };
        int32_t b = k, f = k;
        while (inside(PrevIndex(w, b)))
            b = PrevIndex(w, b), at(b).mark = kMarkRun;
        while (inside(NextIndex(w, f)))
            f = NextIndex(w, f), at(f).mark = kMarkRun;
        // The segments leading into the run, forwards first (a split there
        // leaves the run's start where it is).
        const int32_t afterRun = NextIndex(w, f);
        if (afterRun >= 0 && at(afterRun).mark != kMarkRun && !at(afterRun).stepped)
            DensifyIntoRun(f, false, Distance(at(f).a, p));
        // The run's first point is searched for by mark, since the forward splits may have shifted
        // it. It is the marked point whose predecessor is unmarked; if the whole path is marked
        // there is none.
        b = -1;
        for (size_t m = 0; m < w.nodes.size(); ++m)
            if (w.nodes[m].mark == kMarkRun && !(PrevIndex(w, static_cast<int32_t>(m)) >= 0 &&
                                                 at(PrevIndex(w, static_cast<int32_t>(m))).mark == kMarkRun)) {
                b = static_cast<int32_t>(m);
                break;
            }
        const int32_t beforeRun = b >= 0 ? PrevIndex(w, b) : -1;
        if (beforeRun >= 0 && at(beforeRun).mark != kMarkRun && !at(beforeRun).stepped)
            DensifyIntoRun(beforeRun, true, Distance(at(b).a, p));
        std::vector<int32_t> run;
        for (size_t m = 0; m < w.nodes.size(); ++m)
            if (w.nodes[m].mark == kMarkRun)
                run.push_back(static_cast<int32_t>(m));
        pushed_ = DisplaceByFalloff(run, p, v) || pushed_;
        // The walk goes on after the run's end: from its last point in path
        // order (its segment starts at a displaced point and is passed by).
        int32_t last = -1;
        for (int32_t m = 0; m < static_cast<int32_t>(w.nodes.size()); ++m)
            if (at(m).mark == kMarkRun && !(NextIndex(w, m) >= 0 && at(NextIndex(w, m)).mark == kMarkRun))
                last = m;
        ClearMarks(w);
        if (last < i)
            break;  // the run wrapped past the path's start
        i = last;
    }
    smudgeSteps_ = passes;
}

int32_t FreeTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    using namespace freetool_detail;
    ReleaseObj(ExchangeHoverCursor(nullptr));
    const int32_t m = Tool::TrackMove(x, y, doc);
    // The angle is measured from where the key was first noticed, not from the press. The origin
    // is taken once a drag, so letting go and pressing again uses the same one.
    if (modifiers_ & kToolModConstrain) {
        if (!shiftOriginTaken_) {
            shiftOriginTaken_ = true;
            shiftOrigin_ = current_;
        }
        FixedPoint snapped = current_;
        ConstrainTo45(shiftOrigin_, current_, &snapped);
        current_ = snapped;
    }
    // The modifier asks for a copy only if it was not already down at the press, where it chose
    // the mode.
    const bool copy = (modifiers_ & kToolModFromCentre) && !altAtDown_;
    if (copy)
        SetTrackCursor(optCopy_);
    else if (state_ == kPulling)
        SetTrackCursor(pullNow_);
    else if (state_ == kPushing || state_ == kSmudging)
        SetTrackCursor(pushNow_);
    else
        SetTrackCursor(forPull_);
    switch (state_) {
    case kPulling:
        DisplaceSamples();
        PathFromSamples();
        break;
    case kBending: {
        // The grabbed segment bent so that it passes through the pointer.
        preview_ = targetPoly_;
        const int32_t seg = grab_.segment;
        // At the start of a segment its handles have no influence on the curve, so bending could
        // never reach the pointer. The point itself is moved instead, together with its handles.
        if (grab_.t <= 1e-9) {
            Node& q = preview_.nodes[static_cast<size_t>(seg)];
            const DPt move = ToD(current_) - q.a;
            q.a = q.a + move, q.in = q.in + move, q.out = q.out + move;
            q.moved = true;
            break;
        }
        const int32_t nn = static_cast<int32_t>(preview_.nodes.size());
        Node& a = preview_.nodes[static_cast<size_t>(seg)];
        // The remainder leads the closing segment of a closed path back to point 0.
        Node& b = preview_.nodes[static_cast<size_t>((seg + 1) % nn)];
        DPt c[4];
        targetPoly_.Segment(seg, c);
        DPt offset = ToD(current_) - CubicAt(c, grab_.t);
        // Moving both handles by d moves the curve at t by 3t(1 - t)d. The factor 4/3 makes that
        // exact in the middle: 0.75 * 4/3 = 1. At t = 0.25 one round covers only 0.75 of the way,
        // so the rest is measured from the nearest position and added again, until the curve is
        // within 2 of the pointer or six rounds are done.
        for (int round = 0; round < 6; ++round) {
            a.out = a.out + offset * (4.0 / 3.0);
            b.in = b.in + offset * (4.0 / 3.0);
            preview_.Segment(seg, c);
            double dist = 0;
            const double t = SegmentClosestParameter(c, ToD(current_), &dist);
            if (dist <= 2.0)
                break;
            offset = ToD(current_) - CubicAt(c, t);
        }
        a.moved = b.moved = true;
        // For a point of kind 2 the handle on the other side is turned to stay in line with the
        // changed one and keeps its length. Without this the bend would leave a corner there.
        auto keepCollinear = [](Node& q, bool outChanged) {
            if (q.kind != 2)
                return;
            const DPt changed = outChanged ? q.out - q.a : q.in - q.a;
            const double other = Length(outChanged ? q.in - q.a : q.out - q.a);
            const DPt turned = q.a - Unit(changed) * other;
            (outChanged ? q.in : q.out) = turned;
        };
        keepCollinear(a, true);
        keepCollinear(b, false);
        break;
    }
    case kPushing: {
        // The circle acts only where the outline comes inside it. pushed_ then records that there
        // is a result to build at the release.
        const auto hit = NearestPointOnPath(work_, ToD(current_), radius_);
        if (hit && hit->distance < radius_) {
            const int32_t k = SplitMarked(work_, hit->segment, hit->t, 0);
            pushed_ = true;
            PushPoints(k, ToD(current_));
        }
        break;
    }
    case kSmudging:
        // Centred on the previous position, where the points were before this step; they then
        // travel with the pointer to the current one.
        SmudgePoints(ToD(previous_), ToD(current_) - ToD(previous_));
        break;
    default:
        break;
    }
    return m;
}

// Changes the influence, radius or strength during a drag and stores it for the next one. Answers
// true only if a value really changed, so a key at its limit, or one pressed in another state,
// counts as not handled.
bool FreeTool::KeyHook(int32_t key, DocMan* doc) {
    using namespace freetool_detail;
    const bool shrink = key == '1' || key == '[' || key == kTextLeft;
    const bool grow = key == '2' || key == ']' || key == kTextRight;
    bool changed = false;
    if (state_ == kPulling && (shrink || grow)) {
        const int32_t step = grow ? 1 : -1;
        // Each side is limited by its own samples, so near the end of an open path one side can
        // stop while the other goes on growing.
        const int32_t b = ClampPullInfluence(backInfluence_ + step, back_.size());
        const int32_t f = ClampPullInfluence(forwardInfluence_ + step, forward_.size());
        changed = b != backInfluence_ || f != forwardInfluence_;
        backInfluence_ = b;
        forwardInfluence_ = f;
        if (changed)
            StoreNumber("FreeToolLength", 2.0 * std::min(std::max(4 * std::max(b, f) - 7, 1), 501));
    } else if ((state_ == kPushing || state_ == kSmudging) && (shrink || grow)) {
        if (shrink && radius_ > kMinRadius)
            radius_ -= 1.0, changed = true;
        else if (grow && radius_ + 1.0 <= kMaxRadius)
            radius_ += 1.0, changed = true;
    } else if (state_ == kSmudging && (key == '3' || key == '{' || key == kTextUp)) {
        if (strength_ + 5 <= 100)
            strength_ += 5, changed = true;
    } else if (state_ == kSmudging && (key == '4' || key == '}' || key == kTextDown)) {
        if (strength_ - 5 > 0)
            strength_ -= 5, changed = true;
    }
    if (!changed)
        return false;
    // Stored as a diameter, since TrackBegin halves it: a radius of 26 is written as 52.
    const double size = 2 * std::clamp(radius_, kMinRadius, kMaxRadius);
    if (state_ == kPushing)
        StoreNumber("FreeToolSizeP", size);
    if (state_ == kSmudging) {
        StoreNumber("FreeToolSizeG", size);
        StoreNumber("FreeToolStrength", strength_);
    }
    // Repeats the move where the pointer already is, so the new setting takes effect without
    // waiting for the next motion.
    TrackMove(current_.x, current_.y, doc);
    return true;
}

// Lets the pen's pressure change the same values as the keys do. It writes no preferences.
void FreeTool::TrackMoveWithPressure(Fixed x, Fixed y, int32_t pressure, DocMan* doc) {
    using namespace freetool_detail;
    if (pressure > kPressureLow && pressure < kPressureHigh)
        return;
    const int32_t step = pressure <= kPressureLow ? -1 : 1;
    bool changed = false;
    if (state_ == kPulling && PrefYes("FreeToolLengthPres", true)) {
        // Only each fourth call that gets this far changes the count. A sample is about 4 units
        // long, so a change at each call would run through the range too fast.
        pressureCalls_ = (pressureCalls_ + 1) % 4;
        if (pressureCalls_ == 0) {
            const int32_t b = ClampPullInfluence(backInfluence_ + step, back_.size());
            const int32_t f = ClampPullInfluence(forwardInfluence_ + step, forward_.size());
            changed = b != backInfluence_ || f != forwardInfluence_;
            backInfluence_ = b, forwardInfluence_ = f;
        }
    } else if ((state_ == kPushing && PrefYes("FreeToolSizePresP", true)) ||
               (state_ == kSmudging && PrefYes("FreeToolSizePresG", true))) {
        const double r = std::clamp(radius_ + step, kMinRadius, kMaxRadius);
        changed = r != radius_;
        radius_ = r;
    }
    // Tested apart from the size, so that one call in a smudge can change both.
    if (state_ == kSmudging && PrefYes("FreeToolStrengthPres", false)) {
        const double s = std::clamp(strength_ + 5 * step, 1.0, 100.0);
        changed = changed || s != strength_;
        strength_ = s;
    }
    if (changed)
        TrackMove(x, y, doc);
}

bool FreeTool::WantsPressure() {
    using namespace freetool_detail;
    if (state_ == kSmudging)
        return PrefYes("FreeToolSizePresG", true) || PrefYes("FreeToolStrengthPres", false);
    return PrefYes("FreeToolSizePresP", true) || PrefYes("FreeToolLengthPres", true);
}

// Makes a new path element from a page-space copy, with the points mapped back through fromPage_
// and the attributes of the source or, failing that, the target. It serves the feedback, the
// refits and the final result, and does not change the document's element. Points beyond
// kMaxPathPoints are left out.
OPtr<Element> FreeTool::ElementFromPoly(const freeform::Poly& poly) const {
    using namespace freetool_detail;
    OPtr<Path> path(NewPath());
    Element* parent = target_ ? ObjectCast<Element>(target_->GetParent()) : nullptr;
    path->SetupTrack(nullptr, nullptr, source_ ? source_->GetParent() : (parent ? parent : nullptr), poly.closed, 0,
                     nullptr);
    for (size_t i = 0; i < poly.nodes.size() && i < static_cast<size_t>(kMaxPathPoints); ++i) {
        const Node& q = poly.nodes[i];
        PathPoint p;
        p.kind = q.kind;
        p.handleModes = q.modes;
        p.anchor = ToF(Map(fromPage_, q.a));
        p.in = ToF(Map(fromPage_, q.in));
        p.out = ToF(Map(fromPage_, q.out));
        path->InsertPoint(static_cast<int16_t>(i), p, false);
    }
    if (poly.closed)
        path->SetClosed(true, false);
    if (Element* from = source_ ? source_.get() : target_.get())
        CopyElemAttrs(from, path.get());
    return path.get();
}

// Replaces the many points that a push or smudge leaves behind by fitted curves, and only where
// something moved. In a sequence of one unmoved, three moved and one unmoved point, the five are
// fitted together and the outer two keep their anchors. Points that were never moved come out as
// they were.
freeform::Poly FreeTool::RefitPushed() const {
    using namespace freetool_detail;
    const Poly& w = work_;
    const int32_t n = static_cast<int32_t>(w.nodes.size());
    // One run fitted: the points as an open path through the path library's
    // contour fit, back as points in page space; empty when it fails.
    auto fit = [&](const std::vector<Node>& run, bool closed) -> std::vector<Node> {
        // Too few points to simplify; they are kept as they are.
        if (run.size() < 3)
            return run;
        try {
            Poly open;
            open.nodes = run;
            open.closed = closed;
            OPtr<Element> e = ElementFromPoly(open);
            PHandle* ph = ElemToPHandle(e.get(), nullptr);
            PHandle* fitted = ph ? PHandleMapContours(ph, DoubleToFixed(refitTolerance_), 30 * kFixedOne, 16, false,
                                                      false)
                                 : nullptr;
            OPtr<Element> back = AdoptPHandleElems(fitted, nullptr, false);
            PHandleFreeAll();
            // If the fit yields no path of at least two points, or throws an ExceptionRec, the run
            // is returned unfitted and the drag's result is kept.
            if (!back || !back->IsKindOf(classid::kPath) || back->GetPointCount() < 2)
                return run;
            std::vector<Node> out = PolyOf(back.get(), toPage_).nodes;
            for (Node& q : out)
                q.moved = true;
            return out;
        } catch (const ExceptionRec&) {
            PHandleFreeAll();
            return run;
        }
    };
    int32_t firstUnmoved = -1;
    for (int32_t i = 0; i < n; ++i)
        if (!w.nodes[static_cast<size_t>(i)].moved) {
            firstUnmoved = i;
            break;
        }
    if (firstUnmoved < 0) {
        Poly all = w;
        all.nodes = fit(w.nodes, w.closed);
        return all;
    }
    // Walk from an unmoved point (for a closed path, once around): unmoved
    // points stay, each run of moved points between two of them is fitted
    // together with those two, which keep their places.
    Poly out;
    out.closed = w.closed;
    // Starting a closed path at an unmoved point means no run begins in the middle. An open path
    // starts at its first point, so its first run may have nothing before it and its last nothing
    // after.
    const int32_t start = w.closed ? firstUnmoved : 0;
    std::vector<Node> run;
    auto flush = [&](const Node* after) {
        if (run.empty())
            return;
        std::vector<Node> span;
        const bool hasBefore = !out.nodes.empty();
        if (hasBefore)
            span.push_back(out.nodes.back());
        span.insert(span.end(), run.begin(), run.end());
        if (after)
            span.push_back(*after);
        std::vector<Node> fitted = run.size() >= 3 ? fit(span, false) : span;
        if (fitted.size() >= 2) {
            // The two unmoved ends stay exactly; their handles toward the
            // run come from the fit.
            size_t from = 0, to = fitted.size();
            if (hasBefore) {
                // The point before the run is already placed. It takes just its out handle from
                // the fit, and the fit's first point is skipped so that it does not appear twice.
                out.nodes.back().out = fitted.front().out;
                from = 1;
            }
            if (after)
                to = fitted.size() - 1;
            for (size_t k = from; k < to; ++k)
                out.nodes.push_back(fitted[k]);
            if (after) {
                Node end = *after;
                end.in = fitted.back().in;
                run.clear();
                out.nodes.push_back(end);
                return;
            }
        }
        run.clear();
    };
    for (int32_t step = 0; step < n; ++step) {
        const Node& q = w.nodes[static_cast<size_t>((start + step) % n)];
        if (q.moved) {
            run.push_back(q);
            continue;
        }
        if (!run.empty()) {
            // flush places q itself, with a new in handle, so q is not added again here.
            flush(&q);
            continue;
        }
        out.nodes.push_back(q);
    }
    if (!run.empty()) {
        if (w.closed) {
            // The run wraps to the first point, which is already placed.
            const Node first = out.nodes.front();
            flush(&first);
            const Node end = out.nodes.back();
            out.nodes.pop_back();
            out.nodes.front().in = end.in;
        } else {
            flush(nullptr);
        }
    }
    // Fewer than two points make no path, so the unfitted work is used then.
    return out.nodes.size() >= 2 ? out : w;
}

// Turns the finished drag into an element, or answers null when nothing was reshaped, which
// TrackEnd takes as a click. Push and smudge are refitted and a bend is used as previewed. A pull
// has to be set into the target, which takes up the rest of the method.
OPtr<Element> FreeTool::BuildResult() {
    using namespace freetool_detail;
    if ((state_ == kPushing || state_ == kSmudging) && pushed_)
        return ElementFromPoly(RefitPushed());
    if (state_ == kBending && preview_.nodes.size() >= 2)
        return ElementFromPoly(preview_);
    if (state_ != kPulling || preview_.nodes.size() < 2)
        return nullptr;
    Poly stretch = preview_;
    // Long stretches are refitted into curves; short ones keep straight
    // pieces between their samples.
    if (backInfluence_ > 2 || forwardInfluence_ > 3) {
        try {
            Poly open = stretch;
            open.closed = false;
            OPtr<Element> e = ElementFromPoly(open);
            PHandle* ph = ElemToPHandle(e.get(), nullptr);
            PHandle* fitted = ph ? PHandleRebuildContours(ph, false, false, false) : nullptr;
            OPtr<Element> back = AdoptPHandleElems(fitted, nullptr, false);
            PHandleFreeAll();
            if (back && back->IsKindOf(classid::kPath) && back->GetPointCount() >= 2) {
                FixedMatrix to = kIdentityMatrix, from = kIdentityMatrix;
                (void)from;
                to = toPage_;
                Poly refit = PolyOf(back.get(), to);
                // The seams stay exactly where the stretch met the path.
                refit.nodes.front().a = stretch.nodes.front().a;
                refit.nodes.back().a = stretch.nodes.back().a;
                stretch.nodes = refit.nodes;
            }
        } catch (const ExceptionRec&) {
            // The stretch keeps its straight pieces if the refit fails, so the pull is not lost.
            PHandleFreeAll();
        }
    }
    // Where the stretch leaves the target on each side.
    Poly result = targetPoly_;
    // The last sample of each stretch at rest (a count never exceeds its
    // samples; the clamp keeps the read inside them regardless).
    auto lastAtRest = [](const std::vector<DPt>& rest, int32_t influence) {
        if (rest.empty())
            return DPt{};
        return rest[std::clamp<size_t>(static_cast<size_t>(std::max(influence, 1)), 1, rest.size()) - 1];
    };
    // The last sample on each side has not moved, so its resting position is where the stretch
    // meets the path.
    const DPt endBack = lastAtRest(backRest_, backInfluence_);
    const DPt endForward = lastAtRest(forwardRest_, forwardInfluence_);
    // Finds or makes a point of the path at the given position and answers its index. Within 0.05
    // of a segment's end the existing point is used, so that no tiny segment arises next to it.
    auto place = [&](DPt at) -> int32_t {
        const auto hit = NearestPointOnPath(result, at, 1e9);
        if (!hit)
            return -1;
        const int32_t n = static_cast<int32_t>(result.nodes.size());
        if (hit->t < 0.05)
            return hit->segment;
        if (hit->t > 0.95)
            return (hit->segment + 1) % n;
        const int32_t i = SplitSegmentAt(result, hit->segment, hit->t);
        result.nodes[static_cast<size_t>(i)].kind = 2;
        return i;
    };
    int32_t ib = place(endBack);
    // Kept as a copy: placing the forward end can insert a point before this one. A split adds
    // points without moving anchors, so the exact comparison below finds it again.
    const Node backSeam = ib >= 0 ? result.nodes[static_cast<size_t>(ib)] : Node{};
    int32_t jf = place(endForward);
    if (ib < 0 || jf < 0)
        return nullptr;
    // The split for the forward end may have moved the back seam.
    for (int32_t i = 0; i < static_cast<int32_t>(result.nodes.size()); ++i)
        if (result.nodes[static_cast<size_t>(i)].a.x == backSeam.a.x &&
            result.nodes[static_cast<size_t>(i)].a.y == backSeam.a.y) {
            ib = i;
            break;
        }
    Poly out;
    out.closed = result.closed;
    const int32_t n = static_cast<int32_t>(result.nodes.size());
    // At a seam the point takes the path's handle on the outer side, as an offset from the anchor,
    // and keeps the stretch's handle on the inner side. The untouched neighbour segment thus keeps
    // its curve.
    auto seam = [](Node q, const Node& from, bool first) {
        q.modes = 9;
        q.kind = 2;
        if (first)
            q.in = q.a + (from.in - from.a);
        else
            q.out = q.a + (from.out - from.a);
        return q;
    };
    if (!result.closed) {
        if (ib > jf)
            std::swap(ib, jf);
        // The points ib and jf are replaced by the ends of the stretch. With 8 points, ib = 2 and
        // jf = 5, the result is 0, 1, the stretch, 6, 7.
        for (int32_t i = 0; i < ib; ++i)
            out.nodes.push_back(result.nodes[static_cast<size_t>(i)]);
        for (size_t i = 0; i < stretch.nodes.size(); ++i) {
            Node q = stretch.nodes[i];
            if (i == 0)
                q = seam(q, result.nodes[static_cast<size_t>(ib)], true);
            if (i + 1 == stretch.nodes.size())
                q = seam(q, result.nodes[static_cast<size_t>(jf)], false);
            out.nodes.push_back(q);
        }
        for (int32_t i = jf + 1; i < n; ++i)
            out.nodes.push_back(result.nodes[static_cast<size_t>(i)]);
    } else {
        for (size_t i = 0; i < stretch.nodes.size(); ++i) {
            Node q = stretch.nodes[i];
            if (i == 0)
                q = seam(q, result.nodes[static_cast<size_t>(ib)], true);
            if (i + 1 == stretch.nodes.size())
                q = seam(q, result.nodes[static_cast<size_t>(jf)], false);
            out.nodes.push_back(q);
        }
        // On a closed path the stretch comes first and the rest follows round: in the same example
        // 6, 7, 0, 1. The order begins elsewhere, but the outline is the same.
        for (int32_t i = (jf + 1) % n; i != ib; i = (i + 1) % n)
            out.nodes.push_back(result.nodes[static_cast<size_t>(i)]);
    }
    return ElementFromPoly(out);
}

Element* FreeTool::ReselectedWithoutResult() const {
    // A push or smudge that moved nothing re-selects only a rectangle or an
    // ellipse taken from under the pointer; a click that grabbed a target
    // without pulling it re-selects that target (its source when it has
    // one).
    if (state_ == kPushing || state_ == kSmudging)
        return fromPointer_ && source_ ? source_.get() : nullptr;
    // Without a target both pointers are empty and the answer is null, so TrackEnd goes on to
    // update the selection.
    return source_ ? source_.get() : target_.get();
}

// Builds the result, hands it to the document as one command and returns the tool to kIdle. The
// target and copies are released last, because the result, the replaced element and the
// reselection all come from them.
void FreeTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace freetool_detail;
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    const bool copy = (modifiers_ & kToolModFromCentre) && !altAtDown_;
    try {
        OPtr<Element> result = doc ? BuildResult() : nullptr;
        if (result && doc) {
            MName* name = CommandName(kFreeformCommandItem);
            if (copy) {
                // For a copy the new element goes into the default container and the original is
                // left as it is.
                result->SetParent(doc->GetDefaultContainer());
                RunElementCommand(name, doc, result.get());
            } else {
                // For a rectangle or ellipse the source is replaced, since the converted path was
                // only made for the drag.
                Element* old = source_ ? source_.get() : target_.get();
                ReplaceElementsCmd(name, doc, old, result.get());
            }
        } else if (Element* again = doc ? ReselectedWithoutResult() : nullptr) {
            // Nothing reshaped: the grabbed element is replaced by itself,
            // which selects it as the command's result.
            ReplaceElementsCmd(CommandName(kFreeformCommandItem), doc, again, again);
        } else if (doc) {
            doc->UpdateSelection(false);
        }
    } catch (...) {
        // Clears the drag before passing the error on, so the next hover or press does not find a
        // target from a failed one.
        ReleaseTrackObjects();
        state_ = kIdle;
        StopBusyIndicator();
        throw;
    }
    ReleaseTrackObjects();
    state_ = kIdle;
    SetTrackCursor(forPush_);
    SetHoverCursor(forPull_);
    StopBusyIndicator();
}

// Draws the current state of the drag from a temporary element made of the working copy. That
// element has the target's own coordinates, hence toPage_ when framing it.
void FreeTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    using namespace freetool_detail;
    if (!env)
        return;
    env->Push();
    try {
        if (state_ == kPushing || state_ == kSmudging) {
            OPtr<Element> shown = ElementFromPoly(work_);
            env->FramePath(shown.get(), &toPage_, 1);
            const double r = radius_;
            const FixedPoint c = current_;
            env->FrameOval(FixedRect{c.x - DoubleToFixed(r), c.y - DoubleToFixed(r), c.x + DoubleToFixed(r),
                                     c.y + DoubleToFixed(r)});
            if (state_ == kSmudging) {
                // Shows the strength: the inner radius is r times the falloff weight at half the
                // radius. With r = 50, strength 50 gives about 35.6, strength 1 about 4.4 and
                // strength 100 about 45.6.
                const double inner = r * (1 - std::pow(0.5, StrengthFactor()));
                const FixedRect innerBox{c.x - DoubleToFixed(inner), c.y - DoubleToFixed(inner),
                                         c.x + DoubleToFixed(inner), c.y + DoubleToFixed(inner)};
                // On the double-buffered feedback the inner circle is red;
                // the feedback colour is put back afterwards.
                if (auto* buffered = ObjectCast<DrawEnvDouble>(env)) {
                    uint16_t saved[3] = {0, 0, 0};
                    buffered->AccessColor(saved, true);
                    uint16_t red[3] = {0xFFFF, 0, 0};
                    buffered->AccessColor(red, false);
                    try {
                        env->FrameOval(innerBox);
                    } catch (...) {
                        // The colour is put back on this way out too, since the outer handler may
                        // swallow the error and drawing then goes on with the same environment.
                        buffered->AccessColor(saved, false);
                        throw;
                    }
                    buffered->AccessColor(saved, false);
                } else {
                    env->FrameOval(innerBox);
                }
            }
        } else if ((state_ == kPulling || state_ == kBending) && preview_.nodes.size() >= 2) {
            OPtr<Element> shown = ElementFromPoly(preview_);
            env->FramePath(shown.get(), &toPage_, 1);
        }
    } catch (const ExceptionRec&) {
        // Feedback that cannot be drawn leaves the drag going.
    }
    // Reached after a caught ExceptionRec as well, so the Push above stays balanced.
    env->Pop();
}

void FreeTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    using namespace freetool_detail;
    Tool::UpdateTrackDisplay(display, mode);
    // While hovering there is no drag, so start_ does not belong to a current press and no
    // distance is shown.
    if (display && mode != kHovering)
        display->ShowDragVector(current_.x, current_.y, start_.x, start_.y);
}

void FreeTool::ShowOptions() {
    using namespace freetool_detail;
    RunFreeformOptions();
}

// Makes the tool at the first call and returns the same one afterwards. The runtime's slot owns
// it, so callers get a borrowed pointer.
FreeTool* GetFreeTool() {
    OPtr<FreeTool>& slot = Runtime::Get().State<freetool_detail::FreeToolState>().tool;
    if (!slot) {
        OPtr<FreeTool> tool(NewToolObject<FreeTool>());
        // The slot is still empty at this point, so Init sets up this very object; it is stored
        // only afterwards.
        tool->Init(classid::kFreeTool);
        slot = tool;
    }
    return slot.get();
}

namespace freetool_detail {
// Gives the registration a function that returns the base type. Asking for the tool through it
// creates the tool when needed.
Tool* FreeToolGetter() {
    return GetFreeTool();
}
}  // namespace freetool_detail

using freetool_detail::FreeToolGetter;
IW_REGISTER_TOOL_GETTER(classid::kFreeTool, FreeToolGetter);

}  // namespace iw
