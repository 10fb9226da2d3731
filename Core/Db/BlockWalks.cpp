// The walks of a whole document through its block: bounds, drawing,
// PostScript, colour use, fonts, style users, copying and colour growth.
// Each goes through the layer list with the same layer filters.

#include <algorithm>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "fonts/KVXFont.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

namespace block_walks_detail {

// Carries out whole-document work by passing over the block's layers and handing each layer, or
// the elements in it, to the operation wanted. Methods that concern the artwork alone leave out
// the pages and guides layers and may also test visibility and foreground, while PostScript
// output, attribute linking and colour queries go to all layers. Fonts, style users and placed EPS
// graphics need nested elements as well, so these use an ElemTraversal instead of the layer's
// direct elements. The font collection and duplicate removal feed the block's font check, and the
// font hook is the one piece of runtime state held here.
struct BlockWalksState : RuntimeState {
    TextFontsHook textFonts = nullptr;
};

// The list must exist and the index be in range. An entry that is not a Layer gives null, which
// callers test for.
Layer* LayerAt(MList* layers, int32_t i) {
    return ObjectCast<Layer>(layers->At(i));
}

// Null counts as not ordinary, so callers may use the layer without a further test once this
// returns true.
bool IsOrdinary(const Layer* layer) {
    return layer && !layer->IsPagesLayer() && !layer->IsGuidesLayer();
}

void AbortCheck() {
    if (ForwardUserAbortCheck())
        Raise(0);
}

// Edges are included: a box ending at x = 10 meets one starting at x = 10.
bool Meets(const FixedRect& a, const FixedRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Whether the element's stroke, else its fill, displays within tolerance
// of the target; elements that are not figures are always similar.
bool SimilarColor(Element* element, const RGBColor16& target, int32_t tolerance) {
    if (!element->IsKindOf(classid::kFigure) && !element->IsKindOf(classid::kCompositePath))
        return true;
    auto colorOf = [](Object* proc) -> Color6* {
        auto* p = ObjectCast<Procedure>(proc);
        if (!p)
            return nullptr;
        Object* color = nullptr;
        p->AccessColor(&color, 0, true);
        return ObjectCast<Color6>(color);
    };
    auto within = [&](Color6* color) {
        uint16_t rgb[3];
        color->GetDrawRGB(rgb, 2);
        return tolerance >= ColorDistance(RGBColor16{rgb[0], rgb[1], rgb[2]}, target);
    };
    // The fill is looked at only when the stroke is absent or too far off. A figure with neither
    // colour is not similar.
    if (Color6* stroke = colorOf(element->GetAttr(PropKey(Key::kStroke))); stroke && within(stroke))
        return true;
    Color6* fill = colorOf(element->GetAttr(PropKey(Key::kFill)));
    return fill && within(fill);
}

}  // namespace block_walks_detail

// Adds the largest rise to the largest fall among the three channels and divides by 128.
// Differences of 256, -128 and 0 give (256 + 128) >> 7 = 3. Channels that move the same way count
// once, by the largest. The widest case, 65535 up in one channel and down in another, gives 1023,
// so the sum stays well inside 32 bits.
int32_t ColorDistance(const RGBColor16& a, const RGBColor16& b) {
    const int32_t d[3] = {int32_t(a.red) - b.red, int32_t(a.green) - b.green, int32_t(a.blue) - b.blue};
    const int32_t most = *std::max_element(d, d + 3);
    const int32_t least = *std::min_element(d, d + 3);
    return ((most > 0 ? most : 0) + (least < 0 ? -least : 0)) >> 7;
}

// One hook is held per runtime state, so a new one replaces the last. Without it CollectFonts
// returns an empty list.
void SetTextFontsHook(TextFontsHook hook) {
    Runtime::Get().State<block_walks_detail::BlockWalksState>().textFonts = hook;
}

void Block::GetElementBounds(bool withStroke, bool visibleOnly, bool foregroundOnly, FixedRect* out,
                             const FixedRect* clip) {
    // The three choices become bits 1, 2 and 4, so stroke and visible without foreground gives 3.
    // Bits 0x10 and 0x20 of UnionLayerBounds cannot be set from here.
    UnionLayerBounds((withStroke ? 1 : 0) | (visibleOnly ? 2 : 0) | (foregroundOnly ? 4 : 0), clip, out);
}

// The result is joined to what out already holds, so the caller must give it a meaningful starting
// rectangle.
void Block::UnionLayerBounds(int32_t flags, const FixedRect* clip, FixedRect* out) {
    FixedRect total = kEmptyFixedRect;
    bool any = false;
    DocMan* current = GetCurrentDocMan();
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i) {
        Layer* layer = block_walks_detail::LayerAt(layers_, i);
        if (!block_walks_detail::IsOrdinary(layer))
            continue;
        if ((flags & 2) && !layer->IsVisible())
            continue;
        if ((flags & 4) && !layer->IsForeground())
            continue;
        const int16_t count = layer->GetCount();
        for (int16_t k = 0; k < count; ++k) {
            Element* e = layer->GetElem(k);
            if (!e)
                continue;
            // Bit 0x20 leaves out master page layer instances.
            if ((flags & 0x20) && e->IsKindOf(classid::kMasterPageLayerInstance))
                continue;
            // Unless bit 0x10 is set, elements that belong to a subdocument are skipped, except
            // when that subdocument is the current document.
            if (!(flags & 0x10)) {
                auto* doc = dynamic_cast<DocMan*>(e->GetDocContext());
                if (doc && doc->IsSubDocument() && doc != current)
                    continue;
            }
            FixedRect box;
            e->GetBBoxXformed((flags & 1) != 0, nullptr, &box);
            // Boxes without width or height add nothing, so a perfectly horizontal or vertical box
            // of zero thickness does not widen the bounds.
            if (box.x0 >= box.x1 || box.y0 >= box.y1)
                continue;
            // The intersection is written back into box, so only the part inside the clip counts
            // towards the total.
            if (clip && !FixedRectIntersect(box, *clip, box))
                continue;
            // The first box replaces the starting value instead of being compared with it, which
            // keeps the coordinates of the empty rectangle out of the minimum and maximum.
            if (!any) {
                total = box;
                any = true;
            } else {
                total.x0 = std::min(total.x0, box.x0);
                total.y0 = std::min(total.y0, box.y0);
                total.x1 = std::max(total.x1, box.x1);
                total.y1 = std::max(total.y1, box.y1);
            }
        }
    }
    if (out)
        FixedRectUnion(*out, total, *out);
}

// Leaves visibility to Layer::Draw and includes the pages and guides layers, unlike
// DrawLayerContents.
void Block::DrawLayers(DrawInfo& context, bool foreground) {
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i)
        if (Layer* layer = block_walks_detail::LayerAt(layers_, i); layer && layer->IsForeground() == foreground)
            layer->Draw(context);
}

void Block::DrawPagesLayer(DrawInfo* context) {
    if (!context || !layers_ || layers_->Count() == 0)
        return;
    for (int32_t i = 0; i < layers_->Count(); ++i)
        if (Layer* layer = block_walks_detail::LayerAt(layers_, i); layer && layer->IsPagesLayer()) {
            layer->Draw(*context);
            // Stops at the first pages layer; a second one would not be drawn.
            return;
        }
}

// Calls the elements directly, bypassing Layer::Draw, so the layer and element visibility tests
// have to be made here.
void Block::DrawLayerContents(DrawInfo& context, bool foreground) {
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i) {
        Layer* layer = block_walks_detail::LayerAt(layers_, i);
        if (!block_walks_detail::IsOrdinary(layer) || layer->IsForeground() != foreground)
            continue;
        // Draw mode 5 is the exception that draws the contents of invisible layers; hidden
        // elements are still left out.
        if (!layer->IsVisible() && context.drawMode != 5)
            continue;
        const int16_t count = layer->GetCount();
        for (int16_t k = 0; k < count; ++k)
            if (Element* e = layer->GetElem(k); e && !e->IsHidden())
                e->Draw(context);
    }
}

void Block::WritePSLayers(Object*, PSEmitter* emitter) {
    if (!emitter)
        return;
    Object* black = black_;
    // SetState takes the address of a pointer, so a local copy is passed and black_ itself cannot
    // be altered by the call.
    emitter->SetState(kPSDefaults, &black);
    // States 13 and 14 bracket the output of the layers, and the defaults must come before the
    // first of them.
    emitter->SetState(13);
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i) {
        // Tested once per layer, so an abort takes effect between layers unless a layer tests for
        // it itself.
        block_walks_detail::AbortCheck();
        if (Layer* layer = block_walks_detail::LayerAt(layers_, i))
            layer->WritePSChildren(emitter);
    }
    emitter->SetState(14);
}

void Block::WritePSUntil(Object*, PSEmitter* emitter, Element* stop) {
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i) {
        block_walks_detail::AbortCheck();
        Layer* layer = block_walks_detail::LayerAt(layers_, i);
        // A false return from a layer ends the walk, and the layers after it are not written.
        if (layer && !layer->WritePSUntil(emitter, stop))
            return;
    }
}

void Block::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    FixedRect total = kEmptyFixedRect;
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i) {
        Layer* layer = block_walks_detail::LayerAt(layers_, i);
        if (!layer)
            continue;
        // A null rect means that no area is wanted; null is then passed on to the layers as well.
        if (!rect) {
            layer->CollectPSUsage(emitter, nullptr, flag);
            continue;
        }
        FixedRect box = kEmptyFixedRect;
        layer->CollectPSUsage(emitter, &box, flag);
        FixedRectUnion(total, box, total);
    }
    // Overwrites the caller's rectangle, where UnionLayerBounds adds to it.
    if (rect)
        *rect = total;
}

void Block::LinkAttrs(bool attach, int32_t mode) {
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i)
        if (Layer* layer = block_walks_detail::LayerAt(layers_, i))
            layer->LinkAttrs(attach, mode);
}

bool Block::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool used = false;
    auto ask = [&](Object* o) {
        // The colour asked about may itself be in one of the lists, and must not count as its own
        // user.
        if (o == color)
            return;
        if (auto* mp = dynamic_cast<MpObject*>(o))
            used = mp->UsesColor(color, flags, redraw, docMan) || used;
        else if (auto* list = ObjectCast<PropLst>(o))
            used = list->UsesColor(color, flags, redraw, docMan) || used;
    };
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i)
        ask(layers_->At(i));
    for (int32_t i = 0; styles_ && i < styles_->Count(); ++i)
        ask(styles_->At(i));
    for (int32_t i = 0; colors_ && i < colors_->Count(); ++i)
        ask(colors_->At(i));
    if (symbolLibrary_)
        ask(symbolLibrary_);
    return used;
}

// The hook is given each text object and the list to add its fonts to. Hand passes the finished
// list out of the guard to the caller.
List* Block::CollectFonts(bool noRepeats) {
    NewGuard<List> fonts(NewList());
    TextFontsHook hook = Runtime::Get().State<block_walks_detail::BlockWalksState>().textFonts;
    for (int32_t i = layers_ ? layers_->Count() - 1 : -1; i >= 0; --i) {
        auto* layer = ObjectCast<Element>(layers_->At(i));
        if (!layer)
            continue;
        ElemTraversal t(0x526, kTraverseNoLimit);
        t.Push(layer);
        while (t.depth > 0) {
            // Every text element: columns and texts in and on paths are
            // text formatters too.
            if (!t.current->TraverseStep(t) || !t.current->IsKindOf(classid::kTextFormatter))
                continue;
            TagValue text;
            t.current->GetTag(5105, &text);
            if (hook && text.AsObject())
                hook(text.AsObject(), fonts.get());
        }
    }
    if (noRepeats) {
        // Works from the end and compares with earlier entries, so the first font of a family is
        // the one kept. The break is needed because index i no longer refers to the same font
        // after the removal.
        for (int32_t i = fonts->Count() - 1; i > 0; --i) {
            for (int32_t j = 0; j < i; ++j) {
                Object* earlier = fonts->At(j);
                Object* later = fonts->At(i);
                if (earlier != later && SameFontName(earlier, later)) {
                    fonts->RemoveAt(i);
                    break;
                }
            }
        }
    }
    return fonts.Hand();
}

// Compares the family name and nothing else, so fonts that differ in other ways still match.
// Anything that is not a KVXFont matches nothing.
bool SameFontName(Object* a, Object* b) {
    auto* fa = ObjectCast<KVXFont>(a);
    auto* fb = ObjectCast<KVXFont>(b);
    if (!fa || !fb)
        return false;
    return CompareObjects(fa->GetFamilyName(), fb->GetFamilyName()) == 0;
}

// The first of equal fonts stays: A, B, A, B loses index 3, then index 2, and ends as A, B. A null
// list is left alone.
void RemoveDuplicateFonts(MList* fonts) {
    for (int32_t i = fonts ? fonts->Count() - 1 : -1; i > 0; --i)
        for (int32_t j = 0; j < i; ++j)
            if (CompareObjects(fonts->At(j), fonts->At(i)) == 0) {
                fonts->RemoveAt(i);
                break;
            }
}

void RemoveFontsLike(MList* fonts, Object* font) {
    // Runs from the end, so a removal does not shift an entry past the loop.
    for (int32_t i = fonts ? fonts->Count() - 1 : -1; i >= 0; --i)
        if (CompareObjects(fonts->At(i), font) == 0)
            fonts->RemoveAt(i);
}

// Returns whether anything below the container uses the style, and reports users through the
// callback. Nested contents and tiles are searched by recursion without a callback, so a use
// inside them is reported as a use by the element that holds them.
bool WalkStyleUsers(Element* container, PropLst* style, int32_t flags, Block::StyleUserCallback callback,
                    void* user) {
    if (!container || !style)
        return false;
    bool found = false;
    ElemTraversal t(0x426, kTraverseNoLimit);
    t.Push(container);
    while (t.depth > 0) {
        // The container is only the starting point and is not counted as a user, so a layer passed
        // in by ForEachStyleUser is not reported itself.
        if (!t.current->TraverseStep(t) || t.current == container)
            continue;
        Element* e = t.current;
        PropLst* list = e->GetAttrList();
        // The style's own list is excluded, leaving lists that are based on it.
        const bool uses = list && list != style && list->IsBasedOn(style);
        // Contents and tile artwork can come from a style and lead back to
        // artwork searched already further out: that artwork is not
        // searched again.
        bool contentsUse = false;
        if (auto* contents = ObjectCast<Element>(e->GetAttr(PropKey(Key::kContents))))
            if (ContentsEntry entry(ContentsWalk::kStyleUsers, contents); entry.Entered())
                contentsUse = WalkStyleUsers(contents, style, flags | 1, nullptr, nullptr);
        // A tiled fill's artwork is reached through the fill's "tile"
        // property.
        if (auto* fill = ObjectCast<MpObject>(e->GetAttr(PropKey(Key::kFill))); fill && fill->IsKindOf(classid::kTileProc))
            if (auto* tile = ObjectCast<Element>(fill->GetObjectProp(PropName(Prop::kTile), 0)))
                if (ContentsEntry entry(ContentsWalk::kStyleUsers, tile); entry.Entered())
                    contentsUse = WalkStyleUsers(tile, style, flags | 1, nullptr, nullptr) || contentsUse;
        if (uses || contentsUse)
            found = true;
        // With bit 1 set only direct users are reported; without it, elements whose contents or
        // tile use the style are reported too. The callback runs in the middle of the traversal,
        // so it must not remove the element the walk stands on.
        if (callback && (uses || (contentsUse && !(flags & 1))))
            callback(e, user);
    }
    return found;
}

// Returns -1 when the style is not in this block's list, otherwise 1 if a user was found and 0 if
// not; it is not a count of users.
int32_t Block::ForEachStyleUser(PropLst* style, int32_t flags, StyleUserCallback callback, void* user) {
    if (!styles_ || styles_->IndexOf(style) < 0)
        return -1;
    int32_t found = 0;
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i)
        if (auto* layer = ObjectCast<Element>(layers_->At(i)))
            found |= WalkStyleUsers(layer, style, flags, callback, user) ? 1 : 0;
    return found;
}

void Block::CopyElementsInRect(Element* container, const FixedRect& rect, bool foreground) {
    if (!container)
        return;
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i) {
        Layer* layer = block_walks_detail::LayerAt(layers_, i);
        if (!block_walks_detail::IsOrdinary(layer) || !layer->IsVisible() || layer->IsForeground() != foreground)
            continue;
        const int16_t count = layer->GetCount();
        for (int16_t k = 0; k < count; ++k) {
            Element* e = layer->GetElem(k);
            if (!e || e->IsHidden())
                continue;
            FixedRect box;
            e->GetBBox(3, &box);
            // Touching the rectangle is enough, and the element is then copied whole, not cut to
            // the rectangle.
            if (!block_walks_detail::Meets(box, rect))
                continue;
            OPtr<Element> copy(static_cast<Element*>(e->Clone()));
            // Appending in layer and element order keeps the copies in the same sequence as their
            // sources.
            container->InsertElem(copy.get(), kAppendIndex);
        }
    }
}

void Block::GrowRectBySimilarColor(FixedRect* rect, const RGBColor16& target, int32_t tolerance, bool foreground) {
    if (!rect)
        return;
    // Passes repeat until one brings no growth, because a larger rectangle may reach elements
    // already passed over. On the x axis, with the rectangle at 0 to 10, A at 15 to 25 and then B
    // at 8 to 16, the first pass takes in B (0 to 16), the second A (0 to 25), and the third ends
    // the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (int32_t i = 0; layers_ && i < layers_->Count(); ++i) {
            Layer* layer = block_walks_detail::LayerAt(layers_, i);
            if (!block_walks_detail::IsOrdinary(layer) || !layer->IsVisible() || layer->IsForeground() != foreground)
                continue;
            const int16_t count = layer->GetCount();
            for (int16_t k = 0; k < count; ++k) {
                Element* e = layer->GetElem(k);
                if (!e || e->IsHidden())
                    continue;
                FixedRect box;
                e->GetBBox(5, &box);
                // Boxes already inside are skipped. Without this test the same element would set
                // grew on every pass and the loop would not end.
                if (!block_walks_detail::Meets(box, *rect) || FixedRectContainsRect(*rect, box))
                    continue;
                if (!block_walks_detail::SimilarColor(e, target, tolerance))
                    continue;
                FixedRectUnion(*rect, box, *rect);
                grew = true;
            }
        }
    }
}

MList* Block::EnsureDashPatternList() {
    // The block keeps the list in its own field, so it is retained when created on first use;
    // later calls return the same list.
    if (!dashPatterns_)
        dashPatterns_ = static_cast<MList*>(RetainObj(NewList(classid::kLinePat)));
    return ObjectCast<MList>(dashPatterns_);
}

void Block::RefreshPlacedEPS() {
    for (int32_t i = layers_ ? layers_->Count() - 1 : -1; i >= 0; --i) {
        auto* layer = ObjectCast<Element>(layers_->At(i));
        if (!layer)
            continue;
        // The graphics are gathered before any of them is reloaded, so that a reload cannot change
        // the tree while it is being traversed.
        std::vector<Import*> placed;
        ElemTraversal t(0x126, kTraverseNoLimit);
        t.Push(layer);
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && t.current->IsClass(classid::kEPSImport))
                if (auto* import = ObjectCast<Import>(t.current))
                    placed.push_back(import);
        for (Import* import : placed)
            import->Reload(true);
    }
}

}  // namespace iw
