// The indirect users of symbols: objects filled with a tile that holds
// instances, and text blocks whose text holds instances as inline graphics.
// Their symbols list them, so that a change of a symbol redraws the tiles
// and recomposes the text that show it (SymbolClass::InvalidateUsers).

#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace {

struct InlineWalkerState : RuntimeState {
    InlineGraphicsWalker walker = nullptr;
};

InlineWalkerState& TheWalkerState() {
    return Runtime::Get().State<InlineWalkerState>();
}

// The tile of the object's fill, null when the fill is no tiled fill.
Element* TileOf(Object* object) {
    if (!object)
        return nullptr;
    Object* fill = nullptr;
    if (object->IsKindOf(classid::kPropLst)) {
        fill = static_cast<PropLst*>(object)->Get(PropKey(Key::kFill));
    } else {
        TagValue value;
        object->GetTag(tag::kFill, &value);
        fill = value.AsObject();
    }
    auto* tile = fill && fill->IsKindOf(classid::kTileFill) ? static_cast<TileProc*>(fill) : nullptr;
    return tile ? tile->GetTile() : nullptr;
}

template <class Visit>
void ForEachInstanceIn(Element* root, Visit visit) {
    if (!root)
        return;
    ElemTraversal t(0x306, kTraverseNoLimit);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            if (auto* instance = ObjectCast<SymbolInstance>(t.current); instance && instance->GetSymbol())
                visit(instance);
}

void TileUsers(Object* object, bool add) {
    ForEachInstanceIn(TileOf(object), [&](SymbolInstance* instance) {
        if (add)
            instance->GetSymbol()->AddTileUser(object, instance);
        else
            instance->GetSymbol()->RemoveTileUser(object, instance);
    });
}

void InlineUsers(Element* element, bool add) {
    InlineGraphicsWalker walker = TheWalkerState().walker;
    if (!element || !walker || !element->IsKindOf(classid::kTextFormatter))
        return;
    struct Visit {
        Element* block;
        bool add;
    } visit{element, add};
    walker(
        element,
        [](Object* graphic, void* user) {
            auto* v = static_cast<Visit*>(user);
            auto* instance = ObjectCast<SymbolInstance>(graphic);
            SymbolClass* symbol = instance ? instance->GetSymbol() : nullptr;
            if (!symbol)
                return;
            if (v->add)
                symbol->AddTextUser(v->block, instance);
            else
                symbol->RemoveTextUser(v->block, instance);
        },
        &visit);
}

}  // namespace

void RegisterTileFillUser(Object* object) {
    TileUsers(object, true);
}

void UnregisterTileFillUser(Object* object) {
    TileUsers(object, false);
}

void RegisterInlineUser(Element* element) {
    InlineUsers(element, true);
}

void UnregisterInlineUser(Element* element) {
    InlineUsers(element, false);
}

void SetInlineGraphicsWalker(InlineGraphicsWalker walker) {
    TheWalkerState().walker = walker;
}

}  // namespace iw
