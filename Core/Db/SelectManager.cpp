/*
 * Condenses the current selection into one summary of common paints, colours, stroke width, style,
 * layers and flags, and puts it on the document's board for others to read. A change of the
 * Selection value runs Recompute, which rebuilds summary_ from the selected elements and their
 * members, and then Publish, which writes the results under their keys. Recompute also clears
 * valid_, so GetBounds and CountFigures work out their cached answers again on the next call. With
 * nothing selected, the document's defaults fill the summary. Detach ends the link to the board
 * and the document.
 */
#include "Core/Db/SelectManager.h"

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(SelectManager);

namespace select_manager_detail {

// Kept in the Runtime and not in a manager, so one hook serves every manager of that runtime.
struct SelectManagerState : RuntimeState {
    TextSummaryHook textSummary = nullptr;
};

MName* SelKey(std::string_view name) {
    return MNameIntern(name);
}

// One common value: the first value seen, "MultiValued" once a different
// one is seen; not computed again after that.
struct Common {
    // Separate from value because null can itself be a seen value, such as the fill of an element
    // that has none.
    bool seen = false;
    bool mixed = false;
    OPtr<Object> value;

    // Red, red, blue gives red after two calls and the marker after the third; later calls return
    // at once.
    void Merge(Object* v) {
        if (mixed)
            return;
        if (!seen) {
            seen = true;
            value = v;
        } else if (CompareObjects(value.get(), v) != 0) {
            mixed = true;
            value = MultiValuedMarker();
        }
    }
    // Never seen: null (or the marker for colours).
    Object* Result(bool markerWhenUnseen) const {
        if (!seen)
            return markerWhenUnseen ? MultiValuedMarker() : nullptr;
        return value.get();
    }
};

// Null when proc is not a Procedure, so callers can merge the result without testing the class.
Object* ProcColor(Object* proc, int16_t index) {
    auto* p = ObjectCast<Procedure>(proc);
    if (!p)
        return nullptr;
    Object* color = nullptr;
    p->AccessColor(&color, index, true);
    return color;
}

Fixed ProcWidth(Object* proc) {
    auto* p = ObjectCast<Procedure>(proc);
    // Minus one stands for no width, both here and in the summary.
    if (!p)
        return -kFixedOne;
    LineParams params;
    p->GetLineParams(&params, true);
    return params.width;
}

bool IsContainerOfSelection(Object* parent) {
    return parent && (parent->IsKindOf(classid::kCollector) || parent->IsKindOf(classid::kNewBlend) ||
                      parent->IsKindOf(classid::kTextInPath));
}

// Starts at the parent, so a layer passed in does not find itself. Gives the nearest enclosing
// layer, or null when there is none.
Layer* LayerOf(Element* element) {
    for (Element* p = element->GetParentElement(); p; p = p->GetParentElement())
        if (auto* layer = ObjectCast<Layer>(p))
            return layer;
    return nullptr;
}

}  // namespace select_manager_detail

SelectManager::~SelectManager() = default;

SelectManager* SelectManager::Create(DocMan* document) {
    return NewObjectWith<SelectManager>([document](SelectManager& manager) {
        // The board has to be set before the subscriptions below. A null document is accepted and
        // gives a manager without a board.
        manager.InitWithBoard(classid::kSelectManager, document ? document->GetBoard() : nullptr);
        manager.document_ = document;
        manager.summary_.layers = NewMList(classid::kLayer);
        manager.Subscribe(select_manager_detail::SelKey("CurrentStyle"), selector::kManagers, true);
        manager.Subscribe(select_manager_detail::SelKey("DocClosing"), selector::kManagers, false);
        manager.Subscribe(select_manager_detail::SelKey("Selection"), selector::kManagers, true);
    });
}

void SelectManager::Detach() {
    // Subscriptions are dropped while the board is still set. With document_ null, a later
    // Recompute of an empty selection takes the branch without a document.
    Unsubscribe(nullptr);
    SetBoard(nullptr);
    document_ = nullptr;
}

void SelectManager::OnSelector8(Object* key, Object* value) {
    using select_manager_detail::SelKey;
    // Keys are compared by address, which relies on MNameIntern giving the same object for the
    // same name.
    if (key == SelKey("Selection")) {
        Recompute(ObjectCast<List>(value));
        Publish();
    } else if (key == SelKey("CurrentStyle")) {
        // A selection has its own paints on the board, so a new current style must not replace
        // them.
        if (summary_.selection && summary_.selection->Count() > 0)
            return;
        auto* style = ObjectCast<PropLst>(value);
        SetValue(SelKey("FillProc"), style ? style->Get(PropKey(Key::kFill)) : nullptr);
        SetValue(SelKey("StrokeProc"), style ? style->Get(PropKey(Key::kStroke)) : nullptr);
        SetValue(SelKey("CurrentHalftone"), style ? style->Get(PropKey(Key::kHalftone)) : nullptr);
        // Brings summary_ up to date as well. Publish is not called; the three paint values were
        // set directly above.
        Recompute(summary_.selection.get());
    } else if (key == SelKey("DocClosing")) {
        Detach();
    }
}

// Does what a Selection notification does without waiting for one, so changes made to the elements
// of an unchanged list are picked up.
void SelectManager::Refresh() {
    Recompute(ObjectCast<List>(GetValue(select_manager_detail::SelKey("Selection"))));
    Publish();
}

// Rebuilds summary_ from scratch; a null list counts as empty. It does not touch the results on
// the board, so a caller that wants them there must call Publish afterwards.
void SelectManager::Recompute(List* selection) {
    namespace d = select_manager_detail;
    SelectionSummary& s = summary_;
    s.charSummary.Reset();
    s.paraSummary.Reset();
    s.selection = selection;
    s.count = static_cast<int16_t>(selection ? selection->Count() : 0);
    if (!s.layers)
        s.layers = NewMList(classid::kLayer);
    // The list object is reused, so layers of the previous selection have to be removed first.
    s.layers->RemoveAll();
    // Drops the cached bounds and figure counts, which belong to the previous state of the
    // selection.
    valid_ = 0;
    Block* block = document_ ? document_->AccessBlock() : nullptr;
    PropLst* blockList = block ? block->GetAttrList() : nullptr;
    s.defaultStyle = blockList ? static_cast<Object*>(blockList->GetParent()) : nullptr;
    d::Common fill, stroke, halftone, style, fillColor, fillEndColor, strokeColor;
    bool widthSeen = false;
    bool widthMixed = false;
    Fixed width = -kFixedOne;
    s.flags = 0;
    s.sameKind = 0;
    if (s.count > 0) {
        // These three flags start set and are only ever cleared in the loop, so one element that
        // does not fit settles them whatever its position.
        s.flags = selflag::kOnlyPaths | selflag::kOnlyOpenPaths | selflag::kOnlyClosed;
        // One bit per question, cleared at the first difference: bit 0 for the class of the
        // selected elements, bit 1 for the class of their fills, bit 2 for the class of their
        // strokes.
        s.sameKind = 7;
        const int32_t firstClass = selection->At(0)->GetClassId();
        // -2 means no element compared yet, while -1 below means no fill or stroke. A filled
        // element followed by an unfilled one therefore counts as a difference, but the first
        // element never does.
        int32_t fillClass = -2;
        int32_t strokeClass = -2;
        bool styleDone = false;
        for (int32_t i = 0; i < selection->Count(); ++i) {
            auto* e = ObjectCast<Element>(selection->At(i));
            if (!e)
                continue;
            if (e->GetClassId() != firstClass)
                s.sameKind &= ~1u;
            if (e->IsKindOf(classid::kPageElem)) {
                // A selected page ends the scan and leaves no selected layers, even if earlier
                // elements had added some.
                s.layers->RemoveAll();
                break;
            }
            if (d::IsContainerOfSelection(e->GetParent()))
                s.flags |= selflag::kInsideContainer;
            // Elements on the same layer add it once, in the order in which the layers are first
            // met.
            if (Layer* layer = d::LayerOf(e); layer && s.layers->IndexOf(layer) < 0)
                s.layers->Append(layer);
            const bool locked = e->IsLocked();
            if (locked) {
                s.flags |= selflag::kLocked;
                s.flags &= ~(selflag::kOnlyPaths | selflag::kOnlyOpenPaths | selflag::kOnlyClosed);
            } else {
                s.flags |= selflag::kUnlocked;
            }
            if (e->IsKeyline())
                s.flags |= selflag::kKeyline;
            ElemTraversal t(kTraverseMembers | kTraverseBlendKeys | kTraverseNoSubpaths, kTraverseNoLimit);
            t.Push(e);
            // Visits the selected element and its members; depth falls to 0 when the whole subtree
            // is done.
            while (t.depth > 0) {
                if (!t.current->TraverseStep(t))
                    continue;
                Element* g = t.current;
                // Groups and blends add no paint of their own, only through their members. The
                // flags change here only for the selected element itself, not for a group nested
                // inside it.
                if (g->IsKindOf(classid::kCollector) || g->IsKindOf(classid::kNewBlend)) {
                    if (g == e && !locked) {
                        const bool topLevel = ObjectCast<Layer>(e->GetParent()) != nullptr;
                        if (topLevel && (g->IsKindOf(classid::kNewBlend) || !d::IsContainerOfSelection(e->GetParent())))
                            s.flags |= selflag::kGroup;
                        s.flags &= ~(selflag::kOnlyPaths | selflag::kOnlyOpenPaths | selflag::kOnlyClosed);
                    }
                    continue;
                }
                if (!styleDone) {
                    bool own = false;
                    PropLst* st = g->GetStyle(&own);
                    style.Merge(st);
                    styleDone = style.mixed;
                    PropLst* list = g->GetAttrList();
                    Object* ownValue = nullptr;
                    if (list && (list->FindOwn(PropKey(Key::kFill), &ownValue) ||
                                 list->FindOwn(PropKey(Key::kStroke), &ownValue)))
                        s.flags |= selflag::kOverridesStyle;
                }
                Object* f = g->GetAttr(PropKey(Key::kFill));
                Object* k = g->GetAttr(PropKey(Key::kStroke));
                Object* h = g->GetAttr(PropKey(Key::kHalftone));
                if (g->IsKindOf(classid::kTextFormatter))
                    s.flags |= selflag::kText;
                // A missing stroke takes part as width -1, so a stroked element next to an
                // unstroked one makes the width mixed.
                const Fixed w = k ? d::ProcWidth(k) : -kFixedOne;
                if (!widthMixed) {
                    if (!widthSeen) {
                        widthSeen = true;
                        width = w;
                    } else if (width != w) {
                        widthMixed = true;
                        width = -kFixedOne;
                    }
                }
                // Colours are merged only where a paint exists, so an unfilled element does not
                // disturb the common fill colour. The fill itself is merged below even when null,
                // and there the same element does count.
                if (f) {
                    fillColor.Merge(d::ProcColor(f, 0));
                    fillEndColor.Merge(d::ProcColor(f, 2));
                }
                if (k)
                    strokeColor.Merge(d::ProcColor(k, 0));
                if (f)
                    s.flags |= selflag::kHasFill;
                if (k)
                    s.flags |= selflag::kHasStroke;
                if (h)
                    s.flags |= selflag::kHasHalftone;
                fill.Merge(f);
                stroke.Merge(k);
                halftone.Merge(h);
                const int32_t fc = f ? f->GetClassId() : -1;
                const int32_t kc = k ? k->GetClassId() : -1;
                if (fillClass != -2 && fillClass != fc)
                    s.sameKind &= ~2u;
                if (strokeClass != -2 && strokeClass != kc)
                    s.sameKind &= ~4u;
                fillClass = fc;
                strokeClass = kc;
                // Classification against the selected element.
                const bool isPath = g->IsKindOf(classid::kPath);
                const bool isComposite = g->IsKindOf(classid::kCompositePath);
                const bool isFigure = g->IsKindOf(classid::kFigure) || isComposite;
                const bool topLevel = g == e && ObjectCast<Layer>(e->GetParent()) != nullptr;
                // Locked elements have given their paints above but take no part in the path
                // flags, which were already cleared for them.
                if (locked) {
                    if (isFigure)
                        s.flags |= selflag::kAnyFigure;
                    continue;
                }
                if (isFigure || g->IsKindOf(classid::kTextInPath))
                    s.flags |= selflag::kAnyFigure;
                if (g->IsKindOf(classid::kTextInPath))
                    s.flags |= selflag::kTextOnPath;
                // Every text block (a column, text in or on a path): the
                // Case items and the path and conversion commands ask for it.
                if (g->IsKindOf(classid::kTextBlock))
                    s.flags |= selflag::kTextBlock;
                if (topLevel && isComposite)
                    s.flags |= selflag::kComposite;
                if (topLevel && isFigure && !isPath && !isComposite)
                    s.flags |= selflag::kOtherFigure;
                // Any member of a group fails topLevel, so these flags mean paths selected
                // directly on a layer. An open and a closed path together keep kOnlyPaths but lose
                // kOnlyOpenPaths to the closed one and kOnlyClosed to the open one.
                if (!(topLevel && isPath))
                    s.flags &= ~(selflag::kOnlyPaths | selflag::kOnlyOpenPaths);
                if (topLevel && isPath) {
                    if (g->IsClosed())
                        s.flags &= ~selflag::kOnlyOpenPaths;
                    if (g->CountSelectedPoints() > 0)
                        s.flags |= selflag::kSelectedPoints;
                }
                if (!(topLevel && (isPath || isComposite) && g->IsClosed()))
                    s.flags &= ~selflag::kOnlyClosed;
            }
        }
    } else if (document_) {
        // Nothing selected: the document defaults.
        s.flags = 0x24000;
        // The same defaults feed both text summaries, so they describe the text attributes in
        // force when nothing is selected.
        Object* defaults = GetValue(d::SelKey("TextAttrsDflts"));
        s.charSummary.Accumulate(defaults);
        s.paraSummary.Accumulate(defaults);
        // The block's attribute list is the single source here, so nothing can become mixed and
        // the width is taken without comparison.
        if (blockList) {
            if (DefinesPaint(blockList))
                s.flags |= selflag::kOverridesStyle;
            Object* f = blockList->Get(PropKey(Key::kFill));
            Object* k = blockList->Get(PropKey(Key::kStroke));
            Object* h = blockList->Get(PropKey(Key::kHalftone));
            fill.Merge(f);
            if (f) {
                fillColor.Merge(d::ProcColor(f, 0));
                fillEndColor.Merge(d::ProcColor(f, 2));
            }
            stroke.Merge(k);
            if (k)
                strokeColor.Merge(d::ProcColor(k, 0));
            halftone.Merge(h);
            if (f)
                s.flags |= selflag::kHasFill;
            if (k) {
                s.flags |= selflag::kHasStroke;
                widthSeen = true;
                width = d::ProcWidth(k);
            }
            if (h)
                s.flags |= selflag::kHasHalftone;
            style.Merge(blockList->GetParent());
        }
    } else {
        // Without a document the colours and the halftone read as multi-valued, while fill, stroke
        // and style stay unseen and give null. seen has to be set too, or Result(false) would
        // return null for the halftone in place of the marker.
        fillColor.mixed = fillEndColor.mixed = strokeColor.mixed = halftone.mixed = true;
        fillColor.seen = fillEndColor.seen = strokeColor.seen = halftone.seen = true;
        fillColor.value = fillEndColor.value = strokeColor.value = halftone.value = MultiValuedMarker();
    }
    s.fill = fill.Result(false);
    s.stroke = stroke.Result(false);
    s.style = style.Result(false);
    s.halftone = halftone.Result(false);
    // True makes an unseen colour give the marker, so a selection without any fill reports a
    // multi-valued fill colour and not null.
    s.fillColor = fillColor.Result(true);
    s.fillEndColor = fillEndColor.Result(true);
    s.strokeColor = strokeColor.Result(true);
    // Minus one covers no stroke, differing widths and nothing examined alike; a reader cannot
    // tell them apart from this value.
    s.strokeWidth = widthSeen && !widthMixed ? width : -kFixedOne;
    // The selected text elements add their text attributes.
    TextSummaryHook hook = Runtime::Get().State<d::SelectManagerState>().textSummary;
    // Goes over the selected elements themselves, so text inside a selected group is not added.
    // Without a hook the loop does not run, and a selected page ends it as it ends the scan above.
    for (int32_t i = 0; hook && s.count > 0 && i < selection->Count(); ++i) {
        Object* e = selection->At(i);
        if (e && e->IsKindOf(classid::kPageElem))
            break;
        if (e && e->IsKindOf(classid::kTextFormatter))
            hook(e, &s.charSummary, &s.paraSummary);
    }
}

void SetTextSummaryHook(TextSummaryHook hook) {
    Runtime::Get().State<select_manager_detail::SelectManagerState>().textSummary = hook;
}

// Expects summary_ to be current, so Recompute has to run first.
void SelectManager::Publish() {
    using select_manager_detail::SelKey;
    SetValue(SelKey("SelectedLayers"), summary_.layers.get());
    SetValue(SelKey("CurrentLayer"), document_ ? static_cast<Object*>(document_->GetDefaultLayer()) : nullptr);
    SetValue(SelKey("FillProc"), summary_.fill.get());
    SetValue(SelKey("StrokeProc"), summary_.stroke.get());
    SetValue(SelKey("CurrentHalftone"), summary_.halftone.get());
    OPtr<Object> textAttrs;
    // Text found in either summary wins. Otherwise the defaults are cloned, so that the current
    // attributes and the defaults are separate objects. With neither, the value becomes null.
    if (!summary_.charSummary.IsEmpty() || !summary_.paraSummary.IsEmpty())
        textAttrs = TextAttrsFromSummaries(summary_.charSummary, summary_.paraSummary);
    else if (Object* defaults = GetValue(SelKey("TextAttrsDflts")))
        textAttrs = defaults->Clone();
    SetValue(SelKey("TextAttrsCur"), textAttrs.get());
    // The manager publishes itself; GetSummaryColor finds it again through this key.
    SetValue(SelKey("SelectionInfo"), this);
    SetValue(SelKey("SelWriteTypes"), GetValue(SelKey("PBElemWriteTypes")));
}

void SelectManager::CopySummary(SelectionSummary* out) {
    // The list may have grown or shrunk since the last Recompute, so the count is read again, even
    // when out is null. The other fields stay as Recompute left them.
    summary_.count = static_cast<int16_t>(summary_.selection ? summary_.selection->Count() : 0);
    if (out)
        *out = summary_;
}

// Computed on the first call after a Recompute and then repeated from bounds_, so elements moved
// in between do not show until the next Recompute. An empty selection gives kEmptyFixedRect.
void SelectManager::GetBounds(FixedRect* out) {
    if (!(valid_ & 1)) {
        bounds_ = kEmptyFixedRect;
        for (int32_t i = 0; summary_.selection && i < summary_.selection->Count(); ++i)
            if (auto* e = ObjectCast<Element>(summary_.selection->At(i))) {
                FixedRect box;
                e->GetBBox(1, &box);
                FixedRectUnion(bounds_, box, bounds_);
            }
        valid_ |= 1;
    }
    *out = bounds_;
}

// One traversal fills four counts, so asking with other closed or unlocked filters needs no second
// one.
int16_t SelectManager::CountFigures(bool closedOnly, bool unlockedOnly, bool descendGroups) {
    // The counts with and without the groups' members are cached apart, so
    // that a call asking the other way does not get the first call's counts.
    const uint16_t validBit = descendGroups ? 2 : 4;
    int16_t* counts = figureCounts_[descendGroups ? 1 : 0];
    if (!(valid_ & validBit)) {
        for (int k = 0; k < 4; ++k)
            counts[k] = 0;
        for (int32_t i = 0; summary_.selection && i < summary_.selection->Count(); ++i) {
            auto* e = ObjectCast<Element>(summary_.selection->At(i));
            if (!e)
                continue;
            ElemTraversal t(descendGroups ? kTraverseMembers | kTraverseNoSubpaths : kTraverseNoSubpaths,
                            kTraverseNoLimit);
            t.Push(e);
            while (t.depth > 0) {
                if (!t.current->TraverseStep(t))
                    continue;
                Element* g = t.current;
                // Composite paths are tested apart from kFigure, and envelopes are left out even
                // when they pass as figures.
                const bool figure = (g->IsKindOf(classid::kFigure) || g->IsKindOf(classid::kCompositePath)) &&
                                    !g->IsKindOf(classid::kEnvelope);
                if (!figure)
                    continue;
                const bool closed = g->IsClosed();
                const bool unlocked = !g->IsLocked();
                // The slots hold all, closed, unlocked, and closed and unlocked. One closed
                // locked, one closed unlocked and one open unlocked figure give 3, 2, 2 and 1.
                ++counts[0];
                counts[1] = static_cast<int16_t>(counts[1] + closed);
                counts[2] = static_cast<int16_t>(counts[2] + unlocked);
                counts[3] = static_cast<int16_t>(counts[3] + (closed && unlocked));
            }
        }
        valid_ |= validBit;
    }
    // Builds the slot from the two filters: closed adds 1 and unlocked adds 2, so both together
    // read slot 3.
    return counts[(closedOnly ? 1 : 0) + (unlockedOnly ? 2 : 0)];
}

Object* GetSummaryColor(VeltoManager* manager, bool fill) {
    if (!manager)
        return nullptr;
    if (auto* info = ObjectCast<SelectManager>(manager->GetValue(MNameIntern("SelectionInfo")))) {
        Object* color = fill ? info->Summary().fillColor.get() : info->Summary().strokeColor.get();
        // A null or multi-valued colour is no single colour to return, so both fall through to
        // CurrentColor, as does a board without a SelectionInfo.
        if (color && color != MultiValuedMarker())
            return color;
    }
    return manager->GetValue(MNameIntern("CurrentColor"));
}

}  // namespace iw
