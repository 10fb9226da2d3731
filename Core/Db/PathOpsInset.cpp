// Inset Path, Expand Stroke and Transparency, the colour mixing of
// overlaps, and the dispatcher of the path operations.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace pathopsinset_detail {

// The dialogs' stored values.
const PrefDefault kSimplifyTolerance("SimplifyTolerance", "1");
const PrefDefault kInsetSteps("InsetSteps", "1");
const PrefDefault kInsetMode("InsetMode", "0");
const PrefDefault kAlphaValue("AlphaValue", "25");



// Callers use the result without a null check, so the index must be below Count() and the lists
// must hold nothing but elements, as those filled in these operations do.
Element* Nth(MList* list, int32_t i) {
    return ObjectCast<Element>(list->At(i));
}

// Gives the clip group only when e is its first member. Any other member of the group yields null,
// so the operations treat it like an ordinary element and replace it alone.
ClipGroup* ClipGroupHolding(Element* e) {
    auto* g = ObjectCast<ClipGroup>(e->GetParentElement());
    return g && g->GetCount() > 0 && g->GetElem(0) == e ? g : nullptr;
}

// Picks where an added result goes: the current layer first, then the document's default layer,
// then the parent of the source. It can return null when there is no layer and no fallback, and
// Commit passes over a kept result that has no parent.
Element* TargetLayer(const PathOpContext& context, Element* fallback) {
    if (context.currentLayer)
        return context.currentLayer;
    if (context.document)
        if (Element* layer = context.document->GetDefaultLayer())
            return layer;
    return fallback ? fallback->GetParentElement() : nullptr;
}

// Commits the kept results (inserted where their parent tags point) after
// the replacements already recorded.
OPtr<AssocCmd> Commit(const PathOpContext& context, OPtr<AssocCmd> command, List* kept, OPtr<List>& shown,
                      OPtr<List>* shownOut) {
    // Replacements were recorded by the caller in its own loop, so only the kept results are added
    // here, as pairs with no old element. They join the list of shown elements in the same step,
    // so that list covers both kinds.
    for (int32_t i = 0; kept && i < kept->Count(); ++i) {
        Element* e = Nth(kept, i);
        if (!e->GetParentElement())
            continue;
        command->Associate(nullptr, e);
        shown->Append(e);
    }
    // When no candidate gave a result there is nothing to undo, so no command reaches the document
    // and the caller's shownOut is left as it was.
    if (command->IsEmpty())
        return nullptr;
    RunOrAddCommand(context.document, command.get(), context.multiCmd);
    if (shownOut)
        *shownOut = std::move(shown);
    return command;
}

// The colour of a fill or stroke procedure.
Object* ProcColor(Object* proc) {
    auto* p = ObjectCast<Procedure>(proc);
    if (!p)
        return nullptr;
    Object* color = nullptr;
    p->AccessColor(&color, 0, true);
    return color;
}


}  // namespace pathopsinset_detail

// --- Inset Path

int InsetJoinCode(int16_t join) {
    switch (join) {
    case 1:
        return kJoinRound;
    case 2:
        return kJoinBevel;
    default:
        return kJoinMiter;
    }
}

int StrokeCapCode(int16_t cap) {
    switch (cap) {
    case 1:
        return kCapRound;
    case 2:
        return kCapSquare;
    default:
        return kCapButt;
    }
}

// Gives the amount for step g, counted down from steps to 1; g equal to steps is the first inset
// made. For a distance of 12 in 3 steps, mode 0 gives 12, 12, 12, mode 1 gives 12, 8, 5 and mode 2
// gives 4, 8, 12. Each amount is measured from the previous outline, not from the source.
Fixed InsetStepAmount(Fixed distance, int16_t steps, int16_t mode, int16_t g) {
    const Fixed part = steps > 0 ? distance / steps : distance;
    // The first step of mode 1 is the whole distance rather than part * steps, so the remainder
    // lost in the division does not show there.
    if (g >= steps)
        return mode == 2 ? part : distance;
    if (mode == 1) {
        // The product is formed in 64 bits because part * g * 5 may pass the 32-bit range before
        // the division by 4. Only the last step, g 1, gets the extra quarter: 4 becomes 5.
        const int64_t amount = static_cast<int64_t>(part) * g;
        return static_cast<Fixed>(g == 1 ? amount * 5 / 4 : amount);
    }
    if (mode == 2)
        return static_cast<Fixed>(static_cast<int64_t>(part) * (steps - g + 1));
    return distance;
}

// Insets each candidate and records either a replacement or an addition, then runs everything as
// one command. A single step yields the plain outline, or a copied clip group around it; several
// steps yield a group holding one outline per step. Returns null when the distance is zero, steps
// is below 1 or nothing was produced.
OPtr<AssocCmd> InsetPathOp(const PathOpContext& context, Fixed distance, int16_t join, Fixed miterLimit,
                           int16_t steps, int16_t mode, OPtr<List>* shownOut) {
    using namespace pathopsinset_detail;
    if (distance == 0 || steps < 1)
        return nullptr;
    PathOpJob job;
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("0100101")));
    if (candidates->Count() == 0)
        return nullptr;
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    OPtr<List> kept(NewList());
    const int joinCode = InsetJoinCode(join);
    // Once a multi-step group cannot replace its source (inside a composite
    // path or a clip group), it and every later result are added instead;
    // the replacements recorded before stay in the same command.
    bool keeping = context.keepSources;
    for (int32_t i = 0; i < candidates->Count(); ++i) {
        Element* w = Nth(candidates.get(), i);
        PHandle* h = PHandleRemoveOverlap(ElemToPHandle(w, nullptr), 0);
        PHandleCheckError();
        // A figure that covers nothing (a single point, a line traced
        // there and back) has no outline to offset and is left alone, as a
        // figure whose inset leaves nothing is.
        if (!h)
            continue;
        // The amount is negated here and again in the step loop below. Both calls must keep the
        // same sign, or the later steps would run back towards the source.
        h = PHandleKeepPositive(PHandleInset(h, -InsetStepAmount(distance, steps, mode, steps), joinCode, miterLimit, true));
        PHandleCheckError();
        OPtr<Element> result = AdoptPHandleElems(h, nullptr, true);
        if (!result)
            continue;
        CopyElemAttrs(w, result.get());
        RetypePathPoints(result.get());
        Element* replaced = w;
        OPtr<Element> element = result;
        OPtr<Group> group;
        if (steps < 2) {
            if (ClipGroup* g = ClipGroupHolding(w)) {
                // With one step, the clip group is cloned and only its first member is exchanged
                // for the new outline, so the clipped members come along. The clone then takes the
                // place of the whole group, which is why both replaced and element change.
                OPtr<ClipGroup> copy(static_cast<ClipGroup*>(g->Clone()));
                MList* members = copy->GetElems();
                members->RemoveAt(0);
                members->Prepend(result.get());
                result->SetParent(copy.get());
                copy->SetParent(g->GetParent());
                replaced = g;
                element = copy;
            }
        } else {
            // The group is recorded before its smaller steps exist. This works because Commit runs
            // the command only after the loop, and by then the later outlines have been added to
            // this same object.
            group = NewGroup();
            group->SetParent(w->GetParent());
            group->AddElem(result.get(), true);
            element = group;
        }
        if (!keeping && group) {
            // Only multi-step results get here with a group, so a single-step inset inside a
            // composite path or clip group can still replace its source.
            Element* parent = w->GetParentElement();
            if (parent && (parent->IsKindOf(classid::kCompositePath) || parent->IsKindOf(classid::kClipGroup)))
                keeping = true;
        }
        if (!keeping) {
            shown->Append(element.get());
            command->AddInsertion(replaced, element.get());
            // AddInsertion ties the new element to the place of the old one, and this call records
            // the old one's removal. When a clip group was copied, replaced is the group and not
            // the path inside it.
            command->Associate(replaced, nullptr);
        } else {
            // Overrides the parent taken from the source further up, since Commit inserts a kept
            // result where its parent points.
            element->SetParent(TargetLayer(context, w));
            kept->Append(element.get());
        }
        // Further steps inset the previous step's outline.
        const int stepJoin = joinCode == kJoinBevel ? kJoinMiter : joinCode;
        // Starts one below steps because the outline for g equal to steps is made above. With 3
        // steps the loop runs for g 2 and 1, each time on the handle left by the inset before it.
        for (int16_t g = static_cast<int16_t>(steps - 1); g >= 1 && group; --g) {
            h = PHandleKeepPositive(
                PHandleInset(h, -InsetStepAmount(distance, steps, mode, g), stepJoin, miterLimit, true));
            PHandleCheckError();
            OPtr<Element> step = AdoptPHandleElems(h, nullptr, true);
            // Once a step leaves nothing there is no outline for the next one to start from. The
            // group keeps the steps that succeeded.
            if (!step)
                break;
            CopyElemAttrs(w, step.get());
            RetypePathPoints(step.get());
            group->AddElem(step.get(), distance > 0);
        }
    }
    return Commit(context, std::move(command), kept.get(), shown, shownOut);
}

// --- Expand Stroke

void StrokeToFillAttrs(Element* source, Element* result) {
    using namespace pathopsinset_detail;
    // The new fill is chosen in order: the stroke's colour with the stroke's overprint flag, else
    // the fill's colour with its own flag. If the chosen colour is not a Color6, the source's fill
    // object is used as it is, and with neither fill nor stroke the result has no fill.
    Object* fill = source->GetAttr(PropKey(Key::kFill));
    Object* stroke = source->GetAttr(PropKey(Key::kStroke));
    MName* overprintKey = PropName(Prop::kOverprint);
    Object* color = ProcColor(stroke);
    int16_t overprint = 0;
    if (color) {
        overprint = static_cast<MpObject*>(stroke)->GetShortProp(overprintKey, 0);
    } else if (fill) {
        color = ProcColor(fill);
        overprint = static_cast<MpObject*>(fill)->GetShortProp(overprintKey, 0);
    }
    OPtr<Object> newFill;
    if (color && color->IsKindOf(classid::kColor6))
        newFill = MakeBasicFill(color, overprint != 0);
    else
        newFill = fill;
    result->SetAttr(PropKey(Key::kFill), newFill.get());
    // The outline now covers the area the stroke painted, so a stroke left on it would widen it
    // again.
    result->SetAttr(PropKey(Key::kStroke), nullptr);
    result->SetParent(source->GetParent());
}

// Takes the widest stroke in the selection as the dialog's starting point. On equal widths the
// first one wins: strokes of 2, 5 and 5 points give the second element's settings. An empty
// selection returns the structure's own defaults.
StrokeDefaults StrokeDefaultsFromSelection(MList* selection) {
    StrokeDefaults d;
    if (!selection || selection->Count() == 0)
        return d;
    // Cleared so that any positive stroke width wins the comparison below; the default width would
    // hide thinner strokes.
    d.width = 0;
    for (int32_t i = 0; i < selection->Count(); ++i) {
        auto* e = ObjectCast<Element>(selection->At(i));
        auto* stroke = e ? ObjectCast<Procedure>(e->GetAttr(PropKey(Key::kStroke))) : nullptr;
        if (!stroke)
            continue;
        const Fixed width = stroke->GetIntProp(PropName(Prop::kWidth), 0);
        if (width <= d.width)
            continue;
        d.width = width;
        // Cap, join and miter limit are read from a BasicLine only. A wider stroke of another kind
        // raises the width but leaves the three values found so far.
        if (stroke->IsKindOf(classid::kBasicLine)) {
            d.miterLimit = stroke->GetIntProp(PropName(Prop::kMiterLimit), 0);
            d.cap = stroke->GetShortProp(PropName(Prop::kLineCap), 0);
            d.join = stroke->GetShortProp(PropName(Prop::kLineJoin), 0);
        }
    }
    // No stroke with a positive width was found, so one point is offered. ExpandStrokeOp would
    // refuse a width of zero.
    if (d.width == 0)
        d.width = kFixedOne;
    return d;
}

// Turns each candidate into the outline of its stroke. Width, join and cap come from the arguments
// and not from the element's own stroke, which supplies only the colour.
OPtr<AssocCmd> ExpandStrokeOp(const PathOpContext& context, Fixed width, int16_t join, Fixed miterLimit,
                              int16_t cap, OPtr<List>* shownOut) {
    using namespace pathopsinset_detail;
    if (width <= 0)
        return nullptr;
    PathOpJob job;
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("1100101")));
    if (candidates->Count() == 0)
        return nullptr;
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    OPtr<List> kept(NewList());
    for (int32_t i = 0; i < candidates->Count(); ++i) {
        Element* c = Nth(candidates.get(), i);
        PHandle* h = ElemToPHandle(c, nullptr);
        PHandleCheckError();
        h = PHandleExpandStroke(h, width, InsetJoinCode(join), miterLimit, StrokeCapCode(cap));
        PHandleCheckError();
        // The threshold follows the stroke width, so thin strokes keep finer detail: a width of 10
        // points gives half a point.
        PHandleMergeSegments(h, width / 20, 1);
        OPtr<Element> result = AdoptPHandleElems(h, nullptr, true);
        if (!result)
            continue;
        Element* parent = c->GetParentElement();
        // A member of a composite path keeps its own attributes; elsewhere the stroke colour
        // becomes the fill.
        if (parent && parent->IsKindOf(classid::kCompositePath))
            CopyElemAttrs(c, result.get());
        else
            StrokeToFillAttrs(c, result.get());
        RetypePathPoints(result.get());
        Element* replaced = c;
        // When the path is the first member of a clip group, the result replaces the whole group.
        // Inset Path differs here, as it keeps the other members in a copy.
        if (ClipGroup* g = ClipGroupHolding(c)) {
            result->SetParent(g->GetParent());
            replaced = g;
        }
        if (context.keepSources) {
            result->SetParent(TargetLayer(context, c));
            kept->Append(result.get());
        } else {
            shown->Append(result.get());
            command->AddInsertion(replaced, result.get());
            command->Associate(replaced, nullptr);
        }
    }
    return Commit(context, std::move(command), kept.get(), shown, shownOut);
}

// --- Transparency

uint16_t MixInk(uint16_t a, uint16_t b, uint32_t t) {
    if (t <= 32768) {
        if (b >= a)
            return b;
        return static_cast<uint16_t>(b + FixedMul(a - b, static_cast<Fixed>(2 * t)));
    }
    if (a >= b)
        return a;
    // Capping t at 65536 keeps the unsigned subtraction from wrapping round.
    return static_cast<uint16_t>(a + FixedMul(b - a, static_cast<Fixed>(2 * (65536 - std::min<uint32_t>(t, 65536)))));
}

// Finds the base colour when both colours can be mixed as tints of it: two tints of the same base
// object, or one tint over or under white or no colour, which counts as tint 0. In all other cases
// it returns null without writing the tints, and the caller mixes in CMYK.
Color6* FindTintBase(Color6* top, Color6* lower, uint16_t* topTint, uint16_t* lowerTint) {
    // Only a tint has a base colour here: a plain spot colour has none.
    auto base = [](Color6* c) -> Color6* { return c && c->IsTint() ? c->GetBaseColor() : nullptr; };
    auto spot = [](Color6* c) { return c && c->IsSpot(nullptr); };
    if (spot(top)) {
        Color6* b = base(top);
        if (!b)
            return nullptr;
        if (spot(lower) && base(lower) == b) {
            *topTint = top->GetTint();
            *lowerTint = lower->GetTint();
            return b;
        }
        if (!lower || lower->IsWhite()) {
            *topTint = top->GetTint();
            *lowerTint = 0;
            return b;
        }
        // A tint above a different base or above a process colour cannot be expressed as a single
        // tint.
        return nullptr;
    }
    if (spot(lower) && (!top || top->IsWhite())) {
        Color6* b = base(lower);
        if (!b)
            return nullptr;
        *topTint = 0;
        *lowerTint = lower->GetTint();
        return b;
    }
    return nullptr;
}

// Returns a colour with a reference retained for the caller, who must release it; TransparencyOp
// does so once its OPtr holds the colour. A missing colour counts as zero in all four inks.
Color6* MixFillColors(Color6* top, Color6* lower, uint32_t opacity) {
    uint16_t topTint = 0, lowerTint = 0;
    if (Color6* base = FindTintBase(top, lower, &topTint, &lowerTint)) {
        NewGuard<TintColor6> tint(NewTintColor6());
        tint->Init(base, MixInk(topTint, lowerTint, opacity));
        // Retained before the guard gives the object up, so that it leaves here with the caller's
        // reference.
        tint->Retain();
        return tint.Hand();
    }
    uint16_t a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, mixed[4];
    if (top)
        top->GetCMYK(a);
    if (lower)
        lower->GetCMYK(b);
    for (int i = 0; i < 4; ++i)
        mixed[i] = MixInk(a[i], b[i], opacity);
    NewGuard<Color6> color(NewColor6());
    color->SetCMYK(mixed[0], mixed[1], mixed[2], mixed[3]);
    color->Retain();
    return color.Hand();
}

// Intersects the last candidate with each of the others and adds the overlaps as new elements in
// the mixed colour. The sources stay unchanged, since the command receives additions only. Fewer
// than two candidates return null.
OPtr<AssocCmd> TransparencyOp(const PathOpContext& context, int16_t percentage, OPtr<List>* shownOut) {
    using namespace pathopsinset_detail;
    PathOpJob job;
    OPtr<List> candidates(FilterPathSelection(context.selection, MakePathFilter("0100101")));
    const int32_t n = candidates->Count();
    if (n < 2)
        return nullptr;
    Element* top = Nth(candidates.get(), n - 1);
    // Both shapes must be brought into page coordinates before they are intersected, since they
    // may sit under parents with different transforms.
    FixedMatrix toPage = kIdentityMatrix;
    top->GetMatrix(&toPage, nullptr, false);  // the outline walk applies the own transform
    PHandle* t = ElemToPHandle(top, &toPage);
    PHandleCheckError();
    MName* colorKey = PropName(Prop::kColor);
    auto colorOf = [&](Element* e) -> Color6* {
        auto* fill = ObjectCast<MpObject>(e->GetAttr(PropKey(Key::kFill)));
        return fill ? ObjectCast<Color6>(fill->GetObjectProp(colorKey, 0)) : nullptr;
    };
    Color6* topColor = colorOf(top);
    const int32_t pct = std::clamp<int32_t>(percentage, 0, 100);
    // The percentage is turned round for MixInk: 0 gives 65535, nearly the top colour alone, 50
    // gives 32768, the larger of each ink, and 100 gives 0, the lower colour alone. A value of 75
    // gives 16384.
    const auto opacity = static_cast<uint32_t>(std::lround((100 - pct) * 0.01 * 65535));
    OPtr<AssocCmd> command(AssocCmd::Create(context.document, context.name));
    OPtr<List> shown(NewList());
    OPtr<List> added(NewList());
    for (int32_t i = n - 2; i >= 0; --i) {
        Element* lower = Nth(candidates.get(), i);
        OPtr<Color6> mixed(MixFillColors(topColor, colorOf(lower), opacity));
        mixed->Release();  // held by the OPtr alone
        OPtr<BasicFill> fill(MakeBasicFill(mixed.get(), false));
        FixedMatrix lowerToPage = kIdentityMatrix;
        lower->GetMatrix(&lowerToPage, nullptr, false);
        PHandle* l = ElemToPHandle(lower, &lowerToPage);
        PHandleCheckError();
        PHandle* r = PHandleIntersect(t, l, 0);
        PHandleCheckError();
        OPtr<Element> result = AdoptPHandleElems(r, nullptr, true);
        if (!result)
            continue;
        result->RemoveAttr(PropKey(Key::kStroke));
        result->SetAttr(PropKey(Key::kFill), fill.get());
        result->SetParent(TargetLayer(context, lower));
        RetypePathPoints(result.get());
        // The loop runs from the upper candidates down, so prepending restores the candidates'
        // order: visited as 2, 1, 0, the overlaps are added as 0, 1, 2.
        added->Prepend(result.get());
    }
    return Commit(context, std::move(command), added.get(), shown, shownOut);
}

// --- The dialogs and the dispatcher

namespace pathopsinset_detail {

// The Alt bit of the tracking modifier word.
constexpr int32_t kTrackAltBit = 0x10;

// Holds the last values of each dialog, so that a repeated operation can run silently with them.
// The hooks edit these fields in place.
struct PathOpDialogState : RuntimeState {
    PathOpDialogHooks hooks;
    Fixed width = 10 * kFixedOne, expandMiter = 253212;
    int16_t expandJoin = 0, cap = 0;
    Fixed distance = 10 * kFixedOne, insetMiter = 253212;
    int16_t insetJoin = 0;
    int16_t percentage = 75;
};

// The state belongs to the Runtime, and all the dialog functions below reach the same instance
// through here.
PathOpDialogState& ThePathOpDialogState() {
    return Runtime::Get().State<PathOpDialogState>();
}

// The edit a dialog's previews are built into: the operation's context
// with a MultiCmd of its own. The dialog rolls every preview back before
// it returns; the accepted values then run as the operation's own command
// (Accepted), so the previews never reach the undo list. The context's
// selection is the document's own list, which a preview's command replaces
// and frees; both the previews and the final run work on a copy held here.
struct PreviewEdit {
    explicit PreviewEdit(const PathOpContext& context)
        : multi(MultiCmd::Create(context.document, context.name)), selection(NewMList()), inner(context) {
        for (int32_t i = 0; context.selection && i < context.selection->Count(); ++i)
            selection->Append(context.selection->At(i));
        inner.selection = selection.get();
        inner.multiCmd = multi.get();
    }
    // Clears multiCmd so that the final run makes a command of its own. The returned context still
    // points at the selection copy held here, so this object must outlive the operation that uses
    // it.
    PathOpContext Accepted() const {
        PathOpContext context = inner;
        context.multiCmd = nullptr;
        return context;
    }
    // Undoes whatever is still in the MultiCmd when the edit is left early, for example on a
    // cancelled dialog or an exception. Exceptions stop here because one leaving a destructor
    // would end the program.
    ~PreviewEdit() {
        try {
            if (!kept && multi && multi->HasParts())
                multi->Rollback();
        } catch (...) {
        }
    }
    OPtr<MultiCmd> multi;
    OPtr<MList> selection;
    PathOpContext inner;
    bool kept = false;  // the MultiCmd went to the document
};

}  // namespace pathopsinset_detail

void SetPathOpDialogHooks(const PathOpDialogHooks& hooks) {
    pathopsinset_detail::ThePathOpDialogState().hooks = hooks;
}

// In silent mode the arguments are outputs only and receive the stored values. Otherwise the
// caller's values are stored first and the hook edits them; without a hook they come back
// unchanged. On a cancel the arguments are not written.
bool RunExpandDialog(bool silent, Fixed* width, int16_t* join, Fixed* miterLimit, int16_t* cap,
                     const PathOpContext* context) {
    auto& st = pathopsinset_detail::ThePathOpDialogState();
    if (!silent) {
        st.width = *width, st.expandJoin = *join, st.expandMiter = *miterLimit, st.cap = *cap;
        if (st.hooks.expand && !st.hooks.expand(false, &st.width, &st.expandJoin, &st.expandMiter, &st.cap, context))
            return false;
    }
    *width = st.width, *join = st.expandJoin, *miterLimit = st.expandMiter, *cap = st.cap;
    return true;
}

// Mode and steps do not pass through the hook: they are read from the preferences afterwards, so
// the dialog has to store them there. A missing mode becomes 0, while missing steps become -1,
// which InsetPathOp refuses.
bool RunInsetDialog(bool silent, Fixed* distance, int16_t* join, Fixed* miterLimit, int16_t* mode, int16_t* steps,
                    const PathOpContext* context) {
    auto& st = pathopsinset_detail::ThePathOpDialogState();
    if (!silent) {
        // The caller's values take the slots the expand dialog keeps; the
        // dialog starts from the last inset results.
        st.width = *distance, st.expandJoin = *join, st.expandMiter = *miterLimit;
        if (st.hooks.inset && !st.hooks.inset(false, &st.distance, &st.insetJoin, &st.insetMiter, context))
            return false;
    }
    *distance = st.distance, *join = st.insetJoin, *miterLimit = st.insetMiter;
    *mode = static_cast<int16_t>(std::max<int32_t>(GetPrefNumber("InsetMode"), 0));
    *steps = static_cast<int16_t>(GetPrefNumber("InsetSteps"));
    return true;
}

bool RunAlphaDialog(bool silent, int16_t* percentage, const PathOpContext* context) {
    auto& st = pathopsinset_detail::ThePathOpDialogState();
    if (!silent && st.hooks.alpha && !st.hooks.alpha(false, &st.percentage, context))
        return false;
    // The clamped value is stored as well, so a later silent run starts within 0 to 100.
    st.percentage = std::clamp<int16_t>(st.percentage, 0, 100);
    *percentage = st.percentage;
    return true;
}

bool RunSimplifyDialog(bool silent, Fixed* tolerance, const PathOpContext* context) {
    auto& st = pathopsinset_detail::ThePathOpDialogState();
    if (!silent && st.hooks.simplify && !st.hooks.simplify(false, context))
        return false;
    // The hook gets no tolerance argument; the accepted value is read from the preference after it
    // returns. The upper limit keeps the product within Fixed: 32767 * 65536 still fits in 32
    // bits.
    MString* value = GetPrefValue("SimplifyTolerance");
    const double points = value ? MStringToDouble(value) : 1.0;
    *tolerance = static_cast<Fixed>(std::lround(std::clamp(points, 0.0, 32767.0) * 65536));
    return true;
}

// Returns -1 when there is no value at all. Text that does not begin with a number reads as 0, so
// the two cases can be told apart.
int32_t GetPrefNumber(const char* key) {
    MString* value = GetPrefValue(key);
    if (!value)
        return -1;
    return std::atoi(value->GetString().c_str());
}

void SetPrefNumber(const char* key, int32_t value) {
    SetPrefByName(key, std::to_string(value));
}

// The single entry for all path operations. With repeat set, the dialogs are skipped and their
// stored values used. Returns null on a cancel, an unknown code or when nothing changed.
OPtr<AssocCmd> RunPathOperation(const PathOpContext& given, int16_t code, bool repeat) {
    PathOpContext context = given;
    // These two fields are taken from the current settings and modifier keys, so whatever the
    // caller put there is overwritten.
    context.keepSources = PathOpsKeepSources();
    context.altDown = (TrackModifiers() & pathopsinset_detail::kTrackAltBit) != 0;
    switch (code) {
    case kPathOpCorrectDirection:
    case kPathOpReverseDirection:
    case kPathOpRemoveOverlap:
        return AlterEachPathOp(context, code);
    case kPathOpIntersect:
    case kPathOpUnion:
        return UnionIntersectOp(context, code);
    case kPathOpPunch:
    case kPathOpClip:
        return CutWithTopOp(context, code);
    case kPathOpSimplify: {
        Fixed tolerance = 0;
        // Simplify builds its change as a MultiCmd of the command's name,
        // which goes to the document only when a path was replaced.
        // The dialog's previews go into the same MultiCmd and are undone
        // before the operation runs with the accepted tolerance.
        pathopsinset_detail::PreviewEdit preview(context);
        if (!RunSimplifyDialog(repeat, &tolerance, &preview.inner))
            return nullptr;
        OPtr<AssocCmd> command = SimplifyPathsOp(preview.inner, tolerance);
        if (command && context.document) {
            // Set before DoCommand so that the destructor does not roll back a change now handed
            // to the document. If no path was replaced, the flag stays false.
            preview.kept = true;
            context.document->DoCommand(preview.multi.get());
        }
        return command;
    }
    case kPathOpTransparency: {
        int16_t percentage = 0;
        pathopsinset_detail::PreviewEdit preview(context);
        if (!RunAlphaDialog(repeat, &percentage, &preview.inner))
            return nullptr;
        // The preview is destroyed only after this call has returned, which keeps its selection
        // copy alive for the operation.
        return TransparencyOp(preview.Accepted(), percentage);
    }
    case kPathOpInsetPath: {
        Fixed distance = 10 * kFixedOne, miterLimit = 253212;
        int16_t join = 0, mode = 0, steps = 1;
        pathopsinset_detail::PreviewEdit preview(context);
        if (!RunInsetDialog(repeat, &distance, &join, &miterLimit, &mode, &steps, &preview.inner))
            return nullptr;
        return InsetPathOp(preview.Accepted(), distance, join, miterLimit, steps, mode);
    }
    case kPathOpExpandStroke: {
        StrokeDefaults d;
        // Skipped on a repeat, because the silent dialog overwrites these values with the stored
        // ones.
        if (!repeat)
            d = StrokeDefaultsFromSelection(context.selection);
        pathopsinset_detail::PreviewEdit preview(context);
        if (!RunExpandDialog(repeat, &d.width, &d.join, &d.miterLimit, &d.cap, &preview.inner))
            return nullptr;
        return ExpandStrokeOp(preview.Accepted(), d.width, d.join, d.miterLimit, d.cap);
    }
    case kPathOpDivide:
        return DividePathsOp(context);
    default:
        return nullptr;
    }
}

}  // namespace iw
