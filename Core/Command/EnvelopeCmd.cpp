#include "Core/Command/EnvelopeCmd.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/Segment.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Core/Command/PasteBd.h"
#include "Core/Props/Prefs.h"
#include "Core/Command/PathPosition.h"

namespace iw {

namespace {
// The text window (the text editor panel).
constexpr int32_t kTextWindowPanel = 416;
}  // namespace

Element* EditEnvelopedText(Envelope* envelope, Fixed x, Fixed y, Fixed tolerance) {
    Element* result = envelope ? envelope->GetResult() : nullptr;
    if (!result)
        return nullptr;
    HitRequest request = MakeHitRequest(x, y, tolerance);
    int16_t status = 0;
    Element* hit = result->FindHit(request, false, request.mode, nullptr, &status);
    if (!hit)
        return nullptr;
    MName* marker = MNameIntern("EnveloperMarker");
    Object* original = hit->GetAttr(marker);
    if (!original)
        if (auto* parent = ObjectCast<Element>(hit->GetParent()))
            original = parent->GetAttr(marker);
    auto* column = ObjectCast<Element>(original);
    if (!column || !column->IsKindOf(classid::kTextColumn))
        return nullptr;
    ShowAppPanel(kTextWindowPanel, true, true, true);
    return column;
}

IW_REGISTER_CLASS(EnvelopeCmd);

namespace {

const PrefDefault kSuperLocked("SuperLocked", "Yes");
const PrefDefault kWarnText("WarnTextInEnvelope", "Yes");
const PrefDefault kWarnChart("WarnChartInEnvelope", "Yes");

constexpr int32_t kNameCreate = 98, kNameCopy = 99, kNamePaste = 100, kNameRelease = 101, kNameRemove = 102,
                  kNameGrid = 103;
// A nearest position this far along its segment snaps to the next point.
constexpr Fixed kSnapToNext = 58982;
// Tags of text columns that keep them out of envelopes: linked to another
// text container.
constexpr TagId kTextLinkNext = 5025, kTextLinkPrev = 4977;
constexpr int32_t kTextInPath = 410, kTFOnPath = 394;

bool LockedOut(Element* e) {
    return GetPrefBool("SuperLocked") && e->IsLocked();
}

Envelope* AsEnvelope(Element* e) {
    return ObjectCast<Envelope>(e);
}

template <class Visit>
void Walk(Element* root, uint32_t flags, Visit visit) {
    ElemTraversal t(flags, kTraverseNoLimit);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            if (!visit(t.current))
                return;
}

// The transform of a whole element by a matrix.
void TransformWhole(Element* e, const FixedMatrix& m) {
    TransformRecord record;
    record.matrix = m;
    record.options = 0;
    e->Transform(record, kPartWhole, 0);
}

// Moves the element's box to the rectangle's top-left corner and scales it
// about that corner to the rectangle's size.
void FitOnto(Element* e, const FixedRect& r) {
    FixedRect b = kEmptyUnionBox;
    e->GetBBoxXformed(false, nullptr, &b);
    FixedMatrix move;
    MtxSetTranslate(move, r.x0 - b.x0, r.y0 - b.y0);
    TransformWhole(e, move);
    const Fixed bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    const Fixed sx = bw ? FixedDiv(r.x1 - r.x0, bw) : kFixedOne;
    const Fixed sy = bh ? FixedDiv(r.y1 - r.y0, bh) : kFixedOne;
    FixedMatrix scale;
    MtxSetValues(scale, sx, 0, 0, sy, r.x0 - FixedMul(r.x0, sx), r.y0 - FixedMul(r.y0, sy));
    TransformWhole(e, scale);
}

// The clipboard's one element as a path (ovals and rectangles converted);
// null when it holds none or several, or another kind.
OPtr<Path> ClipboardPath() {
    const auto& elements = PasteBd::Get().LayerElements();
    if (elements.size() != 1)
        return {};
    Element* e = elements[0].get();
    if (e->IsKindOf(classid::kEnvelope))
        return {};
    if (e->IsKindOf(classid::kPath))
        return OPtr<Path>(static_cast<Path*>(e->Clone()));
    if (e->IsKindOf(classid::kOval) || e->IsKindOf(classid::kRectFigure)) {
        OPtr<Object> converted(e->ConvertToPath(nullptr));
        return OPtr<Path>(ObjectCast<Path>(converted.get()));
    }
    return {};
}

// The envelope of the current preset: its points, closed, the corners set
// (the fractions recomputed from the segment lengths).
OPtr<Envelope> PresetEnvelope() {
    const EnvelopePreset* preset = GetEnvelopePreset(-1);
    if (!preset)
        return {};
    OPtr<Envelope> e(NewEnvelope());
    const auto count = static_cast<int16_t>(preset->points.size());
    e->SetupTrack(nullptr, nullptr, nullptr, true, count, nullptr);
    for (int16_t i = 0; i < count; ++i) {
        const EnvelopePresetPoint& q = preset->points[static_cast<size_t>(i)];
        PathPoint p;
        p.kind = q.kind;
        p.marks = q.marks;
        p.handleModes = q.handleModes;
        p.anchor = q.anchor;
        p.in = q.in;
        p.out = q.out;
        e->AccessPoint(i, &p, false);
    }
    e->SetClosed(true, false);
    e->SetCorners(preset->corners);
    return e;
}

// The elements the exchange selects once it has run (and again on redo):
// the new envelopes, or what replaced the envelopes.
void SelectAfterwards(AssocCmd* assoc, const std::vector<OPtr<Element>>& elements) {
    OPtr<List> list(NewList(classid::kElement));
    for (const OPtr<Element>& e : elements)
        list->Append(e.get());
    assoc->SetShowList(list.get());
}

std::array<bool, 2> warningOffered{};
EnvelopeWarningDialog warningDialog = nullptr;

}  // namespace

// --- Eligibility

bool CanEnvelope(Element* e) {
    if (!e || LockedOut(e))
        return false;
    switch (e->GetClassId()) {
    case classid::kClipGroup: {
        Element* first = e->GetCount() > 0 ? e->GetElem(0) : nullptr;
        return first && !first->IsKindOf(kTextInPath) && !first->IsKindOf(kTFOnPath);
    }
    case classid::kCompositePath:
    case classid::kGroup:
    case classid::kNewBlend:
    case classid::kOval:
    case classid::kPath:
    case classid::kRectFigure:
    case classid::kMultiBlend:
    case classid::kEnvelope:
    case classid::kSymbolInstance:
    case classid::kPerspectiveEnvelope:
        return true;
    case classid::kTextColumn:
        return e->TagState(kTextLinkNext) == 0 && e->TagState(kTextLinkPrev) == 0;
    default:
        return false;
    }
}

bool CanEnvelopeTree(Element* e) {
    if (!e || LockedOut(e))
        return false;
    if (e->GetClassId() == classid::kGroup) {
        for (int16_t i = 0; i < e->GetCount(); ++i)
            if (!CanEnvelopeTree(e->GetElem(i)))
                return false;
        return true;
    }
    if (!CanEnvelope(e))
        return false;
    Element* parent = e->GetParentElement();
    return !parent || !(parent->IsKindOf(kTextInPath) || parent->IsKindOf(kTFOnPath) ||
                        parent->IsKindOf(classid::kNewBlend) || parent->IsKindOf(classid::kCompositePath));
}

bool EnvelopeHasText(Envelope* envelope) {
    bool found = false;
    if (Element* original = envelope->GetOriginal())
        Walk(original, kTraverseMembers | kTraverseNoSubpaths, [&](Element* e) {
            found = e->IsKindOf(classid::kTextFormatter);
            return !found;
        });
    return found;
}

bool EnvelopeCommandEnabled(const std::vector<Element*>& selection, int32_t id) {
    if (selection.empty())
        return false;
    const auto allTrees = [&] {
        return std::all_of(selection.begin(), selection.end(), [](Element* e) { return CanEnvelopeTree(e); });
    };
    switch (id) {
    case menu::kEnvelopeFromPreset:
        return GetEnvelopePreset(-1) && allTrees();
    case menu::kEnvelopeNewPreset:
    case menu::kEnvelopeCopyShape:
        return selection.size() == 1 && AsEnvelope(selection[0]);
    case menu::kEnvelopePaste:
        return PasteBd::Get().AideCall() && allTrees();
    case menu::kEnvelopeRelease:
    case menu::kEnvelopeRemove:
    case menu::kEnvelopeReleaseAlt:
    case menu::kEnvelopeRemoveAlt:
        return std::any_of(selection.begin(), selection.end(),
                           [](Element* e) { return AsEnvelope(e) && !LockedOut(e); });
    case menu::kEnvelopeGrid:
        return std::any_of(selection.begin(), selection.end(), [](Element* e) { return AsEnvelope(e); });
    default:
        return false;
    }
}

// --- Warnings

void SetEnvelopeWarningDialog(EnvelopeWarningDialog dialog) {
    warningDialog = dialog;
}

void ResetEnvelopeWarnings() {
    warningOffered = {};
}

bool ShowEnvelopeWarning(int32_t kind) {
    const int32_t result = warningDialog ? warningDialog(kind) : 1;
    SetPrefByName(kind == 1 ? "WarnTextInEnvelope" : "WarnChartInEnvelope",
                  result == 100 || result == 101 ? "No" : "Yes");
    return result == 1 || result == 100;
}

bool ConfirmEnvelopeWarning(int32_t kind) {
    const size_t k = kind == 1 ? 1 : 0;
    if (warningOffered[k] || !GetPrefBool(kind == 1 ? "WarnTextInEnvelope" : "WarnChartInEnvelope"))
        return true;
    warningOffered[k] = true;
    return ShowEnvelopeWarning(kind);
}

// --- Shapes

FixedRect EnvelopeSourceRect(Element* element) {
    FixedRect r;
    EnvelopeContentsBounds(element, &r);
    if (r.x1 - r.x0 <= 0)
        r.x1 = r.x0 + kFixedOne;
    if (r.y1 - r.y0 <= 0)
        r.y1 = r.y0 + kFixedOne;
    return r;
}

OPtr<Envelope> BuildEnvelopeFromPath(Path* path, const FixedRect& rect) {
    path->SetClosed(true, false);
    FitOnto(path, rect);
    FixedRect b = kEmptyUnionBox;
    path->GetBBoxXformed(false, nullptr, &b);
    const double diag = std::hypot(static_cast<double>(b.x1 - b.x0), static_cast<double>(b.y1 - b.y0));
    const auto radius = static_cast<Fixed>(std::min(2 * diag, 2147483647.0));
    struct Position {
        int32_t index;
        Fixed t;
        int corner;
    };
    const FixedPoint corners[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    const int32_t count = path->GetPointCount();
    if (count < 2)
        Raise(kErrNoClipboardPath);
    std::vector<Position> pos;
    for (int k = 0; k < 4; ++k) {
        int16_t index = 0;
        Fixed t = 0;
        if (!NearestPathPosition(path, corners[k].x, corners[k].y, radius, nullptr, &index, &t))
            Raise(kErrNoClipboardPath);
        Position p{index, t, k};
        if (p.t >= kSnapToNext) {
            p.index = (p.index + 1) % count;
            p.t = 0;
        }
        pos.push_back(p);
    }
    std::sort(pos.begin(), pos.end(),
              [](const Position& a, const Position& c) { return a.index != c.index ? a.index < c.index : a.t < c.t; });
    const auto first = std::find_if(pos.begin(), pos.end(), [](const Position& p) { return p.corner == 0; });
    std::rotate(pos.begin(), first, pos.end());
    for (size_t i = 0; i < pos.size(); ++i) {
        if (pos[i].t <= 0)
            continue;
        // Insert a curve point at t, splitting the segment there.
        const int16_t n = path->GetPointCount();
        const auto at = static_cast<int16_t>(pos[i].index);
        const auto next = static_cast<int16_t>((at + 1) % n);
        PathPoint a, c;
        path->AccessPoint(at, &a, true);
        path->AccessPoint(next, &c, true);
        CubicSegment left, right;
        SegmentSplit(pos[i].t, CubicSegment{a.anchor, a.out, c.in, c.anchor}, left, right);
        a.out = left.c1;
        c.in = right.c2;
        PathPoint inserted = a;
        inserted.kind = 2;
        inserted.marks = 0;
        inserted.in = left.c2;
        inserted.anchor = left.p3;
        inserted.out = right.c1;
        path->AccessPoint(at, &a, false);
        path->AccessPoint(next, &c, false);
        path->InsertPoint(static_cast<int16_t>(at + 1), inserted, false);
        for (size_t j = 0; j < pos.size(); ++j)
            if (j != i && pos[j].index > pos[i].index)
                ++pos[j].index;
        pos[i].index += 1;
        pos[i].t = 0;
    }
    OPtr<Envelope> envelope(NewEnvelope());
    const int16_t n = path->GetPointCount();
    envelope->SetupTrack(nullptr, nullptr, nullptr, true, n, nullptr);
    for (int16_t i = 0; i < n; ++i) {
        PathPoint p;
        path->AccessPoint(i, &p, true);
        envelope->AccessPoint(i, &p, false);
    }
    envelope->SetCorners({pos[0].index, pos[1].index, pos[2].index, pos[3].index});
    return envelope;
}

OPtr<Path> ClipboardShapePath() {
    OPtr<Path> path = ClipboardPath();
    if (!path)
        Raise(kErrNoClipboardPath);
    path->ReverseDirection();
    return path;
}

void CheckClipboardShape() {
    OPtr<Path> path = ClipboardPath();
    if (!path)
        Raise(kErrNoClipboardPath);
    path->SetClosed(true, false);
    struct Holder {
        std::vector<PHandle*> list;
        ~Holder() {
            for (PHandle* ph : list)
                PHandleFree(ph);
        }
    } held;
    PHandle* outline = ElemToPHandle(path.get(), nullptr);
    if (!outline)
        Raise(kErrNoClipboardPath);
    held.list.push_back(outline);
    // Resolved into the outline of its filled area.
    PHandle* area = PHandleRemoveOverlap(outline, 0);
    if (area)
        held.list.push_back(area);
    if (PHandleCheckError())
        Raise(err::kMemory);
    OPtr<Element> back = area ? OPtr<Element>(PHandleToElems(area, nullptr)) : OPtr<Element>();
    if (back)
        back->Release();
    if (!back)
        Raise(kErrNoClipboardPath);
}

// A clipping path made of text stays undistorted in an envelope: the first
// clip group of the selected trees whose clipping path is text is warned
// about, once per command; the command goes on.
void WarnTextClippingPaths(const std::vector<Element*>& selection) {
    constexpr int32_t kTitleItem = 3, kMessageItem = 4;
    for (Element* root : selection) {
        bool found = false;
        Walk(root, kTraverseMembers | kTraverseNoSubpaths | kTraverseSymbolArt, [&](Element* e) {
            found = e->IsKindOf(classid::kClipGroup) && e->GetCount() > 0 &&
                    e->GetElem(0)->IsKindOf(classid::kTextFormatter);
            return !found;
        });
        if (found) {
            ShowWarningDialog(kTitleItem, kMessageItem, "");
            return;
        }
    }
}

// --- The command

OPtr<EnvelopeCmd> NewEnvelopeCmd(DocMan* document, MName* name, EnvelopeOp op,
                                 const std::vector<Element*>& selection) {
    OPtr<EnvelopeCmd> cmd(NewObject<EnvelopeCmd>());
    cmd->Command::Init(classid::kEnvelopeCmd, document, name);
    cmd->op_ = op;
    cmd->selection_ = selection;
    if (op == EnvelopeOp::kPasteAsEnvelope)
        CheckClipboardShape();
    return cmd;
}

void EnvelopeCmd::Do() {
    try {
        switch (op_) {
        case EnvelopeOp::kCreateDefault:
            Create(nullptr, nullptr);
            break;
        case EnvelopeOp::kCreateFromPreset: {
            OPtr<Envelope> preset = PresetEnvelope();
            if (preset)
                Create(preset.get(), nullptr);
            break;
        }
        case EnvelopeOp::kPasteAsEnvelope: {
            OPtr<Path> shape = ClipboardShapePath();
            Create(nullptr, shape.get());
            break;
        }
        case EnvelopeOp::kCopyShape:
            CopyShape();
            break;
        case EnvelopeOp::kRelease:
            ReleaseEnvelopes();
            break;
        case EnvelopeOp::kRemove:
            RemoveEnvelopes();
            break;
        }
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, GetName());
        if (op_ == EnvelopeOp::kPasteAsEnvelope || passErrorsOn_)
            throw;
    }
}

void EnvelopeCmd::Redo() {
    if (assoc_)
        assoc_->Do();
}

void EnvelopeCmd::Undo() {
    if (assoc_)
        assoc_->Undo();
}

void EnvelopeCmd::Create(Envelope* preset, Path* shape) {
    OPtr<AssocCmd> assoc(NewAssocCmd(GetDocument()));
    WarnTextClippingPaths(selection_);
    std::vector<OPtr<Element>> created;
    for (Element* e : selection_) {
        if (!CanEnvelope(e))
            continue;
        const FixedRect r = EnvelopeSourceRect(e);
        OPtr<Envelope> envelope;
        if (shape) {
            OPtr<Path> copy(static_cast<Path*>(shape->Clone()));
            envelope = BuildEnvelopeFromPath(copy.get(), r);
        } else if (preset) {
            envelope = static_cast<Envelope*>(preset->Clone());
            FitOnto(envelope.get(), r);
        } else {
            envelope = NewEnvelope();
            envelope->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
            envelope->InitDefaultShape(r);
        }
        OPtr<Element> original(static_cast<Element*>(e->Clone()));
        envelope->SetOriginal(original.get());
        envelope->SetParent(e->GetParent());
        assoc->AddInsertion(e, envelope.get());
        assoc->Associate(e, nullptr);
        created.emplace_back(envelope.get());
    }
    SelectAfterwards(assoc.get(), created);
    assoc->Do();
    assoc_ = assoc;
    showList_ = std::move(created);
}

void EnvelopeCmd::ReplaceEnvelopes(OPtr<Element> (*replacement)(Envelope*)) {
    OPtr<AssocCmd> assoc(NewAssocCmd(GetDocument()));
    std::vector<OPtr<Element>> shown;
    for (Element* e : selection_) {
        Envelope* envelope = AsEnvelope(e);
        if (!envelope || LockedOut(envelope))
            continue;
        OPtr<Element> art = replacement(envelope);
        if (!art)
            continue;
        StripEnvelopeMarkers(art.get());
        art->SetParent(envelope->GetParent());
        assoc->AddInsertion(envelope, art.get());
        assoc->Associate(envelope, nullptr);
        shown.push_back(art);
    }
    SelectAfterwards(assoc.get(), shown);
    assoc->Do();
    assoc_ = assoc;
    showList_ = std::move(shown);
}

void EnvelopeCmd::ReleaseEnvelopes() {
    // A copy of the result: the envelope keeps its own for undo.
    ReplaceEnvelopes([](Envelope* envelope) {
        Element* result = envelope->GetResult();
        return result ? OPtr<Element>(static_cast<Element*>(result->Clone())) : OPtr<Element>();
    });
}

void EnvelopeCmd::RemoveEnvelopes() {
    ReplaceEnvelopes([](Envelope* envelope) { return envelope->CopyOriginal(); });
}

void EnvelopeCmd::CopyShape() {
    std::vector<OPtr<Element>> shapes;
    for (Element* e : selection_) {
        Envelope* envelope = AsEnvelope(e);
        if (!envelope)
            continue;
        // A plain path with the envelope's outline, flags and points.
        OPtr<Path> path(NewPath());
        const int16_t n = envelope->GetPointCount();
        path->SetupTrack(nullptr, nullptr, nullptr, true, n, nullptr);
        path->SetPathFlags(envelope->GetPathFlags());
        for (int16_t i = 0; i < n; ++i) {
            PathPoint p;
            envelope->AccessPoint(i, &p, true);
            path->AccessPoint(i, &p, false);
        }
        if (DocMan* doc = GetDocument()) {
            path->SetParent(doc->GetDefaultContainer());
            if (Block* block = doc->AccessBlock())
                if (PropLst* list = block->GetAttrList())
                    path->SetAttrList(static_cast<PropLst*>(list->Clone()));
        }
        shapes.emplace_back(static_cast<Element*>(path->Clone()));
    }
    std::vector<Element*> raw;
    for (auto& s : shapes)
        raw.push_back(s.get());
    PasteBd::Get().PutElements(raw);
}

// --- Menu handlers

namespace {

OPtr<EnvelopeCmd> RunPosted(DocMan* document, int32_t nameItem, EnvelopeOp op,
                            const std::vector<Element*>& selection, bool record = true) {
    MName* name = CommandName(nameItem);
    try {
        OPtr<EnvelopeCmd> cmd = NewEnvelopeCmd(document, name, op, selection);
        // A document records the command for undo; without one it only runs.
        // The document takes a command that fails off its undo list again:
        // the exchanges did not run, and a step that undoes nothing stays
        // out of the list.
        if (document && record) {
            cmd->SetPassErrorsOn(true);
            document->DoCommand(cmd.get());
        }
        else
            cmd->Do();
        return cmd;
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, name);
        return {};
    }
}

// The text warning for the first unlocked envelope with text in the
// selected trees; paths met on the way lose their point selection.
bool ConfirmTextInSelection(const std::vector<Element*>& selection) {
    for (Element* root : selection) {
        bool decided = false, answer = true;
        Walk(root, kTraverseMembers | kTraverseNoSubpaths, [&](Element* e) {
            if (auto* path = ObjectCast<Path>(e))
                path->SelectAllPoints(false);
            Envelope* envelope = AsEnvelope(e);
            if (envelope && !LockedOut(envelope) && EnvelopeHasText(envelope)) {
                answer = ConfirmEnvelopeWarning(1);
                decided = true;
                return false;
            }
            return true;
        });
        if (decided)
            return answer;
    }
    return true;
}

}  // namespace

OPtr<EnvelopeCmd> CreateEnvelopeFromPreset(DocMan* document, const std::vector<Element*>& selection) {
    if (!ConfirmTextInSelection(selection))
        return {};
    return RunPosted(document, kNameCreate, EnvelopeOp::kCreateFromPreset, selection);
}

OPtr<EnvelopeCmd> PasteAsEnvelope(DocMan* document, const std::vector<Element*>& selection) {
    if (!ConfirmTextInSelection(selection))
        return {};
    return RunPosted(document, kNamePaste, EnvelopeOp::kPasteAsEnvelope, selection);
}

OPtr<EnvelopeCmd> ReleaseEnvelope(DocMan* document, const std::vector<Element*>& selection, MultiCmd* multi) {
    for (Element* e : selection) {
        Envelope* envelope = AsEnvelope(e);
        if (!envelope || LockedOut(envelope) || !envelope->GetOriginal())
            continue;
        OPtr<Element> copy(static_cast<Element*>(envelope->GetOriginal()->Clone()));
        bool chart = false;
        Walk(copy.get(), kTraverseMembers | kTraverseNoSubpaths, [&](Element* m) {
            Object* value = nullptr;
            chart = m->HasAttr(PropKey(Key::kUngroupWarning), &value);
            return !chart;
        });
        StripEnvelopeMarkers(copy.get());
        if (chart && !ConfirmEnvelopeWarning(0))
            return {};
    }
    OPtr<EnvelopeCmd> cmd = RunPosted(document, kNameRelease, EnvelopeOp::kRelease, selection, multi == nullptr);
    if (cmd && multi)
        multi->Add(cmd.get());
    return cmd;
}

OPtr<EnvelopeCmd> RemoveEnvelope(DocMan* document, const std::vector<Element*>& selection) {
    return RunPosted(document, kNameRemove, EnvelopeOp::kRemove, selection);
}

void CopyEnvelopeShape(DocMan* document, const std::vector<Element*>& selection) {
    // A copy changes only the clipboard: it runs once and is not recorded,
    // so it neither adds an undo step nor drops what could be redone.
    RunPosted(document, kNameCopy, EnvelopeOp::kCopyShape, selection, false);
}

void ToggleEnvelopeGrid(DocMan* document, const std::vector<Element*>& selection) {
    try {
        for (Element* e : selection)
            if (Envelope* envelope = AsEnvelope(e)) {
                envelope->ShowGrid(!envelope->GridShown());
                envelope->Rebuild();
                if (document)
                    document->QueueRedraw(envelope, 0);
            }
        if (document) {
            OPtr<MString> yes(NewMString("Yes"));
            document->SetValue("RedrawSelection", yes.get());
        }
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, CommandName(kNameGrid));
    }
}

// --- On the document's selection

std::vector<Element*> DocumentSelection(DocMan* document) {
    std::vector<Element*> out;
    MList* list = document ? document->GetSelection() : nullptr;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* e = ObjectCast<Element>(list->At(i)))
            out.push_back(e);
    return out;
}

OPtr<EnvelopeCmd> CreateEnvelopeFromPreset(DocMan* document) {
    return CreateEnvelopeFromPreset(document, DocumentSelection(document));
}

OPtr<EnvelopeCmd> PasteAsEnvelope(DocMan* document) {
    return PasteAsEnvelope(document, DocumentSelection(document));
}

OPtr<EnvelopeCmd> ReleaseEnvelope(DocMan* document) {
    return ReleaseEnvelope(document, DocumentSelection(document));
}

OPtr<EnvelopeCmd> RemoveEnvelope(DocMan* document) {
    return RemoveEnvelope(document, DocumentSelection(document));
}

void CopyEnvelopeShape(DocMan* document) {
    CopyEnvelopeShape(document, DocumentSelection(document));
}

void ToggleEnvelopeGrid(DocMan* document) {
    ToggleEnvelopeGrid(document, DocumentSelection(document));
}

}  // namespace iw
