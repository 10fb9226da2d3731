/*
 * Runs the colour list panel: it lists the document's colours, shows the selection's fill and
 * stroke colour, and turns clicks, drops and menu commands into undoable changes. Window events
 * enter through SheetEvent, go on to RowEvent or RunCommand, and reach ColorLP, which builds the
 * commands; document changes come back through Notify to the aide's rows and target buttons. Both
 * classes and the free functions share one static state record. The removal and replacement
 * helpers carry out each partial command before adding it to a MultiCmd, so uses have to be
 * replaced before a colour leaves the list.
 */
#include "Win/Panels/ColorListPanel.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Command/ColorBuilders.h"
#include "Core/Command/ColorCmd.h"
#include "Core/Command/ColorNaming.h"
#include "Core/Command/PropCmd.h"
#include "Core/Command/TextStyleCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfLoader.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/DrawUtilities.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/PanelSheets.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/OwnerDrawnButtons.h"
#include "Win/Panels/ColorLibraries.h"
#include "Win/Panels/ColorMixer.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/ExportColorsDialog.h"
#include "Win/Panels/ReplaceColorDialog.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ListSheet.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PanelMenus.h"
#include "panel-library/kui32.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(ColorLP);
IW_REGISTER_CLASS(ColorLPAide);

namespace colorlist_detail {

constexpr int32_t kColorListHelpTopic = 118;
// The None row's name (item 25 of the standard names is taken here).
constexpr int32_t kNoneNameItem = 61;

// State of the one colour list sheet, kept outside the aide. `target` is 0 for fill, 1 for stroke
// and 2 for both. `pickMode` follows from `modalRuns` being above zero and is not set on its own.
// `removing` is up only while the remove command runs, and `firstShow` keeps the first selection
// shown from scrolling the list.
struct ColorListState : ListSheetState {
    int32_t target = 0;
    bool removing = false;
    bool replaceOpen = false;
    bool pickMode = false;
    int32_t modalRuns = 0;
    bool firstShow = true;
    // Set only for the length of AddDroppedColor, where GetNewColor picks it up. It must be null
    // again before that call ends, since nothing here keeps the object alive.
    Color6* dropped = nullptr;  // the colour being added, not retained
    // The colours the target buttons show. Null means no colour, and an object that is not a
    // Color6 stands for several colours.
    OPtr<Object> fill, stroke;
};

// The function-local static is made on first use and outlives any single aide, so values such as
// the chosen target are still there when the sheet is opened again.
ColorListState& TheState() {
    static ColorListState state;
    return state;
}

// Interning gives one MName per text, which is why Notify can compare keys with ==.
MName* Key(const char* name) {
    return MNameIntern(name);
}

// Null and objects that are not a Color6 give kSwatchNoColor. Painting code masks the result with
// 0xFFFFFF before using it as a colour, while DragRowOut passes it on unmasked.
uint32_t DisplayValue(Object* colorObject) {
    auto* color = ObjectCast<Color6>(colorObject);
    if (!color)
        return kSwatchNoColor;
    uint16_t rgb[3] = {};
    color->GetDrawRGB(rgb, 0);
    return ColorRefFromRGB48(rgb);
}

bool IsSpotKind(Color6* color) {
    return color && color->IsSpot(nullptr);
}

// Strictly inside the row: more than one pixel below its top and above
// its bottom.
bool InsideRow(const plat::Rect& r, int32_t y) {
    // For a row from 10 to 26 this accepts y from 12 to 24.
    return y > r.top + 1 && y < r.bottom - 1;
}

// The colour's attribute keys of an element that can hold a colour.
constexpr const char* kPaintKeys[] = {"fill", "stroke"};

// Every element below the root (containers and their members), the root
// itself with withRoot.
template <class Fn>
void ForEachElementUnder(Element* root, bool withRoot, Fn&& fn) {
    // Callers rely on this for layers that fail their cast and for symbols without contents.
    if (!root)
        return;
    ElemTraversal t(kTraverseMembers, kTraverseNoLimit);
    t.Push(root);
    // The walk ends when the stack is empty again. TraverseStep may return false for a step, and
    // such steps call nothing.
    while (t.depth > 0)
        if (t.current->TraverseStep(t) && (withRoot || t.current != root))
            fn(t.current);
}

// Every element of the document's layers, containers and their members.
template <class Fn>
void ForEachElement(DocMan* document, Fn&& fn) {
    MList* layers = document ? document->GetLayers() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        ForEachElementUnder(ObjectCast<Layer>(layers->At(i)), false, fn);
}

// An unnamed process colour of the colour's values.
OPtr<Color6> UnnamedProcessCopy(Color6* color) {
    // Spots and tints have to be turned into process colours, while a plain process colour only
    // needs a clone. The original is not touched either way.
    OPtr<Color6> copy(color->IsSpot(nullptr) || color->IsTint() ? color->ToProcessCopy()
                                                                 : static_cast<Color6*>(color->Clone()));
    const TagValue none = TagValue::Obj(nullptr);
    // Tag 801 holds the colour's name, so a null object there makes the copy unnamed. Clearing the
    // EPS mark as well keeps the copy from counting as a colour that a placed file brought in.
    copy->PutTag(801, &none);
    copy->SetFromEPS(false);
    return copy;
}

// The element's fills and strokes that use `color` become uses of
// `replacement` in the command's copy of it; true when any did.
bool ReplaceElementUses(DocMan* document, AssocCmd* command, Element* element, Color6* color,
                        Color6* replacement) {
    // The test for use reads the element itself, but the change goes into the copy the command
    // holds. The document therefore stays as it is until the caller runs the command.
    bool any = false;
    for (const char* key : kPaintKeys) {
        auto* procedure = ObjectCast<Procedure>(element->GetAttr(Key(key)));
        if (!procedure || !procedure->UsesColor(color, 0, false, document))
            continue;
        auto* copy = ObjectCast<Element>(command->GetCopy(element));
        // The procedure is read from the copy rather than from the element, because the same
        // command may already carry another replacement for it, as when a colour and its tints are
        // removed together.
        auto* present = copy ? ObjectCast<Procedure>(copy->GetAttr(Key(key))) : nullptr;
        if (!present)
            continue;
        // Cloned before the change, so that a procedure object still referred to by the original
        // element keeps its colour for undo.
        OPtr<Procedure> changed(static_cast<Procedure*>(present->Clone()));
        changed->ReplaceColor(color, replacement);
        copy->SetAttr(Key(key), changed.get());
        any = true;
    }
    return any;
}

// Puts every use of `color` in the document's elements' fills and strokes
// in the command as a use of `replacement`; true when any was found.
bool ReplaceUses(DocMan* document, AssocCmd* command, Color6* color, Color6* replacement) {
    bool any = false;
    ForEachElement(document, [&](Element* element) {
        // The call stands before `|| any` on purpose: the other way round, the first hit would
        // short-circuit the rest and later elements would keep the old colour.
        any = ReplaceElementUses(document, command, element, color, replacement) || any;
    });
    return any;
}

// A clone of the procedure with the colour replaced, or null when it does
// not use the colour.
OPtr<Procedure> ReplacedProcedure(DocMan* document, Object* value, Color6* color, Color6* replacement) {
    // The value may be null or of another type, as for a style without a stroke; the cast then
    // fails and the empty result tells the caller that there is nothing to change.
    auto* procedure = ObjectCast<Procedure>(value);
    if (!procedure || !procedure->UsesColor(color, 0, false, document))
        return {};
    OPtr<Procedure> changed(static_cast<Procedure*>(procedure->Clone()));
    changed->ReplaceColor(color, replacement);
    return changed;
}

// The mixer shows the colour, on the page of its model: CMYK colours on
// the CMYK page, other colours on the RGB page when the CMYK page is up.
void ShowInMixer(Color6* color) {
    if (!color)
        return;
    // With the mixer closed this returns early, and the tint panel is left alone as well.
    auto* mixer = dynamic_cast<ColorMixerSwitcher*>(FindSheetAide(classid::kColorMixerSwitcher));
    if (!mixer)
        return;
    // Mixer mode 0 is the CMYK page. A CMYK colour leaves any other page for it, while an RGB
    // colour only leaves page 0 and keeps whichever other page is up.
    const bool cmyk = (color->GetModelFlags() & kColorModelCMYK) != 0;
    if (cmyk && GetMixerMode() != 0)
        SelectMixerMode(kMixerCmykButton);
    else if (!cmyk && GetMixerMode() == 0)
        SelectMixerMode(kMixerRgbButton);
    // The page is chosen first, so that the colour lands on the page that stays visible.
    mixer->ShowColor(color, true);
    ShowColorInTintPanel(color);
}

// The colour a target button shows, painted inside the button: the fill
// button a square of the fill colour, the stroke button a 2-pixel
// diagonal of the stroke colour, the both button the fill square with the
// stroke colour's frame and diagonal. Several colours show as a short
// horizontal line, no colour as a black-framed cross.
void PaintTargetColor(plat::DC& dc, const plat::Rect& box, Object* color, bool asStroke) {
    const plat::Brush black = plat::Brush::solid(plat::rgb(0, 0, 0));
    // Must come before the value is read: a non-null object that is not a Color6 means several
    // colours, and DisplayValue would treat it like no colour.
    if (color && !color->IsKindOf(classid::kColor6)) {
        const int32_t mid = (box.top + box.bottom) / 2;
        dc.fillRect({box.left + 2, mid - 1, box.right - 2, mid + 1}, black);
        return;
    }
    if (!color) {
        dc.frameRect(box, black);
        dc.setPen(plat::Pen{plat::PS_SOLID, 1, plat::rgb(0, 0, 0)});
        dc.moveTo({box.left, box.top});
        dc.lineTo({box.right - 1, box.bottom - 1});
        dc.moveTo({box.right - 1, box.top});
        dc.lineTo({box.left, box.bottom - 1});
        return;
    }
    const plat::Color value = plat::Color(DisplayValue(color) & 0xFFFFFF);
    // The fill covers the box. A stroke draws only its diagonal, so the "both" button can paint
    // the stroke over the fill square and leave the fill visible.
    if (!asStroke) {
        dc.fillRect(box, plat::Brush::solid(value));
        return;
    }
    dc.setPen(plat::Pen{plat::PS_SOLID, 2, value});
    dc.moveTo({box.left + 1, box.bottom - 2});
    dc.lineTo({box.right - 2, box.top + 1});
}

}  // namespace colorlist_detail

namespace cld = colorlist_detail;

// Builds a text of several lines: name, kind, ink values as CMYK percentages, then RGB as bytes. A
// null colour gives an empty string.
std::string DescribeColor(Color6* color) {
    if (!color)
        return {};
    std::string text = ItemNameText(color);
    if (text.empty())
        text = "Unnamed color";
    // The tint test comes first, so a tint of a spot colour is described as a tint and not as a
    // spot colour.
    text += color->IsTint() ? "\nTint" : color->IsSpot(nullptr) ? "\nSpot color" : "\nProcess color";
    if (color->IsTint())
        text += " " + std::to_string((color->GetTint() * 100 + 32767) / 65535) + "%";
    const uint16_t model = color->GetModelFlags();
    // Adding 32767, about half of 65535, rounds to the nearest whole percent: 32768 gives 3309567
    // / 65535, which is 50, and 65535 gives 100.
    auto percent = [](uint16_t v) { return std::to_string((v * 100 + 32767) / 65535); };
    if (model & kColorModelSixInk) {
        text += "\nSix inks";
    }
    uint16_t cmyk[4] = {}, rgb[3] = {};
    color->GetCMYK(cmyk);
    color->GetRGB(rgb);
    text += "\nC " + percent(cmyk[0]) + "%  M " + percent(cmyk[1]) + "%  Y " + percent(cmyk[2]) + "%  K " +
            percent(cmyk[3]) + "%";
    // The same rounding on a scale of 255: 32768 becomes 128.
    auto byte = [](uint16_t v) { return std::to_string((v * 255 + 32767) / 65535); };
    text += "\nR " + byte(rgb[0]) + "  G " + byte(rgb[1]) + "  B " + byte(rgb[2]);
    if (model & kColorModelRGB)
        text += "\nDefined in RGB";
    return text;
}

// Looks only at fills and strokes of elements on the layers. A colour used by nothing but a style
// or a symbol counts as unused here, which is why the removal code still goes through styles and
// symbols when this returns false.
bool DocumentUsesColor(DocMan* document, Color6* color) {
    bool used = false;
    cld::ForEachElement(document, [&](Element* element) {
        for (const char* key : cld::kPaintKeys)
            if (auto* p = ObjectCast<Procedure>(element->GetAttr(cld::Key(key))))
                used = used || p->UsesColor(color, 0, false, document);
    });
    return used;
}

// Adds one command per changed style to `into`, each already carried out. Without a replacement
// the styles take an unnamed process copy of the colour, so they keep their look.
void ReplaceColorInStyles(DocMan* document, Color6* color, MultiCmd* into, Color6* replacement) {
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* styles = block ? block->GetStyleList() : nullptr;
    if (!styles || !color || !into)
        return;
    MName* name = CommandName(kUndoColorChange);
    // One copy serves every style handled here, so styles that shared the old colour share the new
    // one too.
    OPtr<Color6> copy(replacement ? replacement : cld::UnnamedProcessCopy(color).get());
    // The styles as they are now: each command changes the list's entries.
    std::vector<OPtr<PropLst>> visit;
    for (int32_t i = 0; i < styles->Count(); ++i)
        if (auto* style = ObjectCast<PropLst>(styles->At(i)))
            visit.emplace_back(style);
    for (const OPtr<PropLst>& style : visit) {
        // A text style keeps its fill inside the "TextStyle" dictionary and not under the "fill"
        // key, so it needs its own path and its own kind of command.
        if (style->IsTextStyle()) {
            auto* set = ObjectCast<VDict>(style->Get(cld::Key("TextStyle")));
            TagValue fill;
            if (set)
                set->GetTag(kTypingFillTag, &fill);
            OPtr<Procedure> changed = cld::ReplacedProcedure(document, fill.AsObject(), color, copy.get());
            if (!changed)
                continue;
            // Both levels are cloned. If only the style were cloned, putting the new fill would
            // write into the dictionary that the live style still uses, and undo would have
            // nothing to return to.
            OPtr<PropLst> edited(static_cast<PropLst*>(style->Clone()));
            OPtr<VDict> editedSet(static_cast<VDict*>(set->Clone()));
            const TagValue v = TagValue::Obj(changed.get());
            editedSet->PutTag(kTypingFillTag, &v);
            edited->Put(cld::Key("TextStyle"), editedSet.get());
            OPtr<TextStyleCmd> command(TextStyleCmd::Create(document, name, style.get(), edited.get(), styles));
            command->Do();
            into->Add(command.get());
            continue;
        }
        OPtr<Procedure> fill = cld::ReplacedProcedure(document, style->Get(cld::Key("fill")), color, copy.get());
        OPtr<Procedure> stroke = cld::ReplacedProcedure(document, style->Get(cld::Key("stroke")), color, copy.get());
        // A style that uses the colour in neither place gets no command, which keeps the undo step
        // free of empty parts.
        if (!fill && !stroke)
            continue;
        OPtr<PropLst> edited(static_cast<PropLst*>(style->Clone()));
        if (fill)
            edited->Put(cld::Key("fill"), fill.get());
        if (stroke)
            edited->Put(cld::Key("stroke"), stroke.get());
        OPtr<PropLstCmd> command(PropLstCmd::Create(document, name, style.get(), edited.get(), styles, nullptr));
        command->Do();
        into->Add(command.get());
    }
}

// Works through a symbol library and the libraries nested in it. Changes in the symbols directly
// in one library go into one command; a null or unsuitable library does nothing.
void ReplaceColorInSymbols(DocMan* document, Object* library, Color6* color, MultiCmd* into, Color6* replacement) {
    auto* list = ObjectCast<MList>(library);
    if (!document || !list || !color || !into)
        return;
    MName* name = CommandName(kUndoColorChange);
    OPtr<Color6> copy(replacement ? replacement : cld::UnnamedProcessCopy(color).get());
    OPtr<AssocCmd> command(NewAssocCmd(document));
    command->Command::Init(command->GetClassId(), document, name);
    bool any = false;
    for (int32_t i = 0; i < list->Count(); ++i) {
        Object* entry = list->At(i);
        if (entry && entry->IsKindOf(classid::kSymbolLibrary)) {
            // A nested library: a command of its own.
            ReplaceColorInSymbols(document, entry, color, into, copy.get());
            continue;
        }
        auto* symbol = ObjectCast<SymbolClass>(entry);
        // The contents element itself is included, unlike a layer in ForEachElement, because a
        // symbol may consist of a single element that carries the colour.
        cld::ForEachElementUnder(symbol ? symbol->GetContents() : nullptr, true, [&](Element* element) {
            any = cld::ReplaceElementUses(document, command.get(), element, color, copy.get()) || any;
        });
    }
    // The command is run and added only when a copy was changed; otherwise it is simply dropped.
    if (any) {
        command->Do();
        into->Add(command.get());
    }
}

// Moves elements, styles and symbols over to `replacement` but leaves the colour list itself
// alone. Removing the old colour or adding the new one is up to the caller.
void ReplaceColorUses(DocMan* document, Color6* color, Color6* replacement, MultiCmd* into) {
    Block* block = document ? document->AccessBlock() : nullptr;
    if (!block || !color || !replacement || !into)
        return;
    OPtr<AssocCmd> uses(NewAssocCmd(document));
    uses->Command::Init(uses->GetClassId(), document, CommandName(kUndoColorChange));
    // ReplaceUses only fills the command; Do then puts the changed copies into the document.
    if (cld::ReplaceUses(document, uses.get(), color, replacement)) {
        uses->Do();
        into->Add(uses.get());
    }
    ReplaceColorInStyles(document, color, into, replacement);
    if (block->PeekSymbolLibrary())
        ReplaceColorInSymbols(document, block->PeekSymbolLibrary(), color, into, replacement);
}

// A ColorCmd without a new colour takes the old one out of the list. Uses are not looked at, so
// they must have been dealt with before this is called.
void RemoveListColor(DocMan* document, Color6* color, MultiCmd* into, int32_t undoName) {
    if (!document || !color || !into)
        return;
    OPtr<ColorCmd> drop(ColorCmd::Create(document, CommandName(undoName), color, nullptr));
    drop->Do();
    into->Add(drop.get());
}

void RemoveColorReplacingUses(DocMan* document, Color6* color, MultiCmd* into) {
    RemoveColorReplacingUses(document, color, into, true);
}

// Takes a colour and its tints out of the list without changing how the artwork looks. The order
// matters: uses first, then styles and symbols, then the tints, and the colour last. `mayBeUsed`
// false skips only the search of the elements for the colour itself; its tints, the styles and the
// symbols are searched all the same.
void RemoveColorReplacingUses(DocMan* document, Color6* color, MultiCmd* into, bool mayBeUsed) {
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    if (!list || !color || !into)
        return;
    MName* name = CommandName(kUndoColorChange);
    OPtr<AssocCmd> uses(NewAssocCmd(document));
    uses->Command::Init(uses->GetClassId(), document, name);
    OPtr<Color6> copy = cld::UnnamedProcessCopy(color);
    // Elements that used the colour share this one unnamed copy, so they still hold the same
    // object afterwards.
    bool any = mayBeUsed && cld::ReplaceUses(document, uses.get(), color, copy.get());
    // The tints of the colour: their uses take unnamed CMYK colours.
    std::vector<Color6*> tints;
    // Tints are collected before anything is removed, because each removal changes the list this
    // loop counts through.
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* other = ObjectCast<Color6>(list->At(i));
        if (other && other != color && other->IsTint() && other->GetBaseColor() == color->GetBaseColor() &&
            color->GetBaseColor())
            tints.push_back(other);
    }
    // A tint depends on a base that is about to go, so its uses get a free-standing CMYK colour
    // with the values the tint has now.
    for (Color6* tint : tints) {
        uint16_t cmyk[4] = {};
        tint->GetCMYK(cmyk);
        OPtr<Color6> plain(NewColor6());
        plain->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        any = cld::ReplaceUses(document, uses.get(), tint, plain.get()) || any;
    }
    if (any) {
        uses->Do();
        into->Add(uses.get());
    }
    // Styles and symbols that use the colour keep its look as well.
    ReplaceColorInStyles(document, color, into);
    if (block->PeekSymbolLibrary())
        ReplaceColorInSymbols(document, block->PeekSymbolLibrary(), color, into);
    MName* remove = CommandName(kUndoRemoveItem);
    // The tints were gathered in list order, so going backwards leaves the positions of those
    // still waiting unchanged.
    for (auto it = tints.rbegin(); it != tints.rend(); ++it) {
        OPtr<ColorCmd> drop(ColorCmd::Create(document, remove, *it, nullptr));
        drop->Do();
        into->Add(drop.get());
    }
    // The colour goes last, when the tints that refer to it have left the list.
    OPtr<ColorCmd> drop(ColorCmd::Create(document, remove, color, nullptr));
    drop->Do();
    into->Add(drop.get());
}

// Swaps one list colour for another object, for changes that a single ColorCmd cannot hold because
// the class differs. A colour that is not in the list, or a missing replacement, changes nothing.
void ReplaceColorEverywhere(DocMan* document, Color6* color, Color6* replacement, MultiCmd* into) {
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    const int32_t at = list && color ? list->IndexOf(color) : -1;
    if (at < 0 || !replacement || !into)
        return;
    MName* name = CommandName(kUndoColorChange);
    // The replacement goes in at the old colour's own index. With the old colour at 4, the new one
    // takes 4 and the old one moves to 5; dropping the old one then leaves the new one in its
    // place.
    OPtr<AddColorsCmd> add(AddColorsCmd::Create(document, name, list, replacement, at));
    add->Do();
    into->Add(add.get());
    OPtr<AssocCmd> uses(NewAssocCmd(document));
    uses->Command::Init(uses->GetClassId(), document, name);
    if (cld::ReplaceUses(document, uses.get(), color, replacement)) {
        uses->Do();
        into->Add(uses.get());
    }
    // Comes after the uses have moved, so that no fill or stroke is left on a colour that is no
    // longer listed.
    OPtr<ColorCmd> drop(ColorCmd::Create(document, name, color, nullptr));
    drop->Do();
    into->Add(drop.get());
}

// Removes the colours that `mode` allows as one undo step. Mode 5 takes only unused colours; modes
// 1 and 4 take used ones too, except those from a placed EPS file; any other mode takes none.
// Colours that were removed also leave `colors`, so the caller's list ends up holding those that
// stayed.
void RemoveDocumentColors(DocMan* document, MList* colors, int32_t mode) {
    if (!document || !colors || colors->Count() == 0)
        return;
    MName* name = CommandName(kUndoRemoveItem);
    try {
        OPtr<MultiCmd> multi(MultiCmd::Create(document, name));
        // The loop below takes entries out of `colors`, so it runs over its own list, whose
        // holders also keep the colours alive after they are removed.
        std::vector<OPtr<Color6>> visit;
        for (int32_t i = 0; i < colors->Count(); ++i)
            if (auto* c = ObjectCast<Color6>(colors->At(i)))
                visit.emplace_back(c);
        for (const OPtr<Color6>& color : visit) {
            // Tested at each colour's turn and not beforehand, because removing an earlier colour
            // can replace uses of this one, for example when this one is its tint.
            const bool used = DocumentUsesColor(document, color.get());
            bool removes = false;
            if (mode == 5)
                removes = !used;
            else if (mode == 1 || mode == 4)
                removes = !used || !color->IsFromEPS();
            if (!removes)
                continue;
            RemoveColorReplacingUses(document, color.get(), multi.get(), used);
            colors->Remove(color.get());
        }
        // If nothing qualified there are no parts, and no empty undo step is made.
        if (multi->HasParts())
            document->DoCommand(multi.get());
        // The current colour may be one of those just removed, so black takes its place whenever
        // the document has it.
        if (Block* block = document->AccessBlock())
            if (Color6* black = block->FindColorOfKind(kColorKindBlack))
                document->SetCurrent("CurrentColor", black);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// ---- ColorLP

ColorLP* NewColorLP() { return NewObject<ColorLP>(); }

// "CurrentColor" is also the value that GetCurrentColor reads and RemoveDocumentColors sets, and
// "ColorChanged" is the key Notify waits for to redraw tints.
MName* ColorLP::GetCurrentKey() { return cld::Key("CurrentColor"); }
MName* ColorLP::GetChangedKey() { return cld::Key("ColorChanged"); }
MName* ColorLP::GetListKey() { return cld::Key("ColorList"); }

// Peeks instead of calling GetAide, so asking for the aide does not create the sheet. Callers have
// to expect null.
ColorLPAide* ColorLP::GetColorAide() { return dynamic_cast<ColorLPAide*>(PeekAide()); }

Color6* ColorLP::GetCurrentColor() { return ObjectCast<Color6>(GetValue(cld::Key("CurrentColor"))); }

Object* ColorLP::CreateAide() { return MakeListSheetAide<ColorLPAide>(this, classid::kColorLPAide); }

Object* ColorLP::GetAide() {
    // Has to be read before the base call, which may create the aide; afterwards a new aide could
    // not be told from an old one.
    const bool had = PeekAide() != nullptr;
    Object* aide = ListPanel::GetAide();
    if (!had && aide) {
        // A new sheet has no rows and does not know whether a document is open, so both are set
        // once, right after it is made.
        Fill(GetList());
        if (ColorLPAide* colors = GetColorAide())
            colors->Enable(GetDocument() != nullptr);
    }
    return aide;
}

// The base class is attached first; the three keys added here are the ones Notify handles beyond
// the list's own.
void ColorLP::AttachDocument() {
    ListPanel::AttachDocument();
    Subscribe(cld::Key("SelectionInfo"), 1, true);
    Subscribe(cld::Key("CurrentStyle"), 1, true);
    Subscribe(cld::Key("TextAttrsCur"), 1, false);
}

// The base class sees each notification first. What follows only updates the sheet, so without an
// aide there is nothing more to do.
void ColorLP::Notify(Object* key, Object* value) {
    ListPanel::Notify(key, value);
    ColorLPAide* aide = GetColorAide();
    if (!aide)
        return;
    if (key == cld::Key("ColorChanged")) {
        auto* changed = ObjectCast<Color6>(value);
        MList* list = GetList();
        // A tint's look comes from its base, so a change to the base leaves the tint rows out of
        // date although the tints themselves did not change. Each tint of the changed colour, or
        // of the same base, is set again.
        for (int32_t i = 0; changed && list && i < list->Count(); ++i) {
            auto* c = ObjectCast<Color6>(list->At(i));
            if (c && c != changed && c->IsTint() &&
                (c->GetBaseColor() == changed || c->GetBaseColor() == changed->GetBaseColor()))
                aide->SetItem(i, c);
        }
    } else if (key == cld::Key("CurrentStyle")) {
        // A style's colours show while nothing is selected.
        DocMan* doc = GetDocument();
        MList* selection = doc ? doc->GetSelection() : nullptr;
        auto* style = ObjectCast<PropLst>(value);
        // With a selection present, its own colours take priority and arrive through
        // "SelectionInfo".
        if (!doc || (selection && selection->Count() > 0) || !style)
            return;
        // Both start as null, so a style without a fill or stroke procedure shows the no-colour
        // cross for it.
        Object* colors[2] = {};
        const char* keys[2] = {"fill", "stroke"};
        for (int i = 0; i < 2; ++i)
            if (auto* p = ObjectCast<Procedure>(style->Get(cld::Key(keys[i]))))
                p->AccessColor(&colors[i], 0, true);
        aide->ShowSelectionColors(colors[0], colors[1]);
    } else if (key == cld::Key("SelectionInfo")) {
        DocMan* doc = GetDocument();
        SelectManager* selection = doc ? doc->GetSelectManager() : nullptr;
        if (!selection)
            return;
        SelectionSummary summary;
        doc->GetSelectionInfo(&summary);
        aide->ShowSelectionColors(summary.fillColor.get(), summary.strokeColor.get());
    } else if (key == cld::Key("TextAttrsCur")) {
        // A text selection shows the colours of its typing attributes.
        DocMan* doc = GetDocument();
        // The attributes hold the colours at the text cursor, which can differ from those of the
        // whole text element.
        if (!doc || !doc->GetSelectManager() || !value)
            return;
        // A plain text selection: text elements and nothing else.
        MList* selected = doc->GetSelection();
        bool onlyText = selected && selected->Count() > 0;
        // A single element of another class, or a null entry, ends the loop with `onlyText` false,
        // and the colours already shown stay.
        for (int32_t i = 0; onlyText && i < selected->Count(); ++i)
            onlyText = selected->At(i) && selected->At(i)->IsKindOf(classid::kTextFormatter);
        if (!onlyText)
            return;
        SelectionSummary summary;
        doc->GetSelectionInfo(&summary);
        Object* colors[2] = {};
        const int32_t tags[2] = {kTypingFillTag, kTypingStrokeTag};
        for (int i = 0; i < 2; ++i) {
            TagValue v;
            value->GetTag(tags[i], &v);
            if (auto* p = ObjectCast<Procedure>(v.AsObject()))
                p->AccessColor(&colors[i], 0, true);
        }
        // When the text attributes agree with the selection summary, the buttons already show
        // these colours, and returning here avoids a needless repaint and row change.
        if (colors[0] == summary.fillColor.get() && colors[1] == summary.strokeColor.get())
            return;
        aide->ShowSelectionColors(colors[0], colors[1]);
    }
}

// The code combines the chosen target with whether the None row is current. Without a sheet, code
// 1 applies the current colour to the fill.
void ColorLP::ApplyItem() {
    ColorLPAide* aide = GetColorAide();
    ApplyCode(aide ? aide->GetApplyTarget() : 1);
}

// Codes 3 to 5 are the "no colour" versions of 0 to 2, so the current colour must not be passed
// for them.
void ColorLP::ApplyCode(int32_t code) {
    ApplyColorCode(code, code >= 3 ? nullptr : GetCurrentColor());
}

// Codes 0 and 3 change the stroke, 2 and 5 both, and the rest the fill; from 3 upwards the colour
// is taken away. Note that the target numbers of the aide are different: there 0 is the fill and 1
// the stroke.
void ColorLP::ApplyColorCode(int32_t code, Object* color) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    int32_t undo = kUndoFillColor;
    int16_t mode = kApplyFill;
    if (code == 0 || code == 3) {
        undo = kUndoStrokeColor;
        mode = kApplyStroke;
    } else if (code == 2 || code == 5) {
        undo = kUndoBothColors;
        mode = kApplyBoth;
    }
    MName* name = CommandName(undo);
    try {
        ColorDrop drop;
        drop.document = doc;
        drop.name = name;
        drop.elements = nullptr;
        drop.color = code >= 3 ? nullptr : color;
        drop.kind = mode;
        ApplyColorToSelection(drop);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
        // The value stays the same; it is set again for its listeners, Notify among them, so that
        // the sheet can return to the selection's real colours after a failed change.
        doc->SetValue("SelectionInfo", doc->GetValue("SelectionInfo"));
    }
}

// Names the given colour and appends it to the list. The object passed in is changed and added
// itself, so a caller who wants to keep an original must hand over a clone, as GetNewColor does.
void ColorLP::AddColor(Color6* color) {
    DocMan* doc = GetDocument();
    MList* list = GetList();
    if (!doc || !list || !color)
        return;
    MName* name = CommandName(kUndoNewItem);
    try {
        color->SetFromEPS(false);
        // The list is passed in along with the colour, so this has to run before the colour is
        // added.
        OPtr<UString> colorName(MakeColorName(list, color, "", nullptr));
        const TagValue v = TagValue::Obj(colorName.get());
        color->PutTag(801, &v);
        // Announced before the command runs, so that the panel knows which item to expect when the
        // list changes. Both this method and its siblings clear it again if the command fails.
        SetPendingItem(color);
        OPtr<AddColorsCmd> command(AddColorsCmd::Create(doc, name, list, color, -1));
        command->SetResultColor(color);
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), name);
    }
}

void ColorLP::NewItem() {
    ColorLPAide* aide = GetColorAide();
    OPtr<Color6> color(aide ? aide->GetNewColor() : nullptr);
    // Neither a dropped colour nor a mixer colour is at hand, so the new colour starts as 100
    // percent black.
    if (!color) {
        color = NewColor6();
        color->SetCMYK(0, 0, 0, 65535);
    }
    AddColor(color.get());
}

// The copy goes directly behind the original: from index 5 it lands at 6. If the current colour is
// not in the list, -1 puts the copy at the end.
void ColorLP::DuplicateItem() {
    DocMan* doc = GetDocument();
    MList* list = GetList();
    Color6* current = GetCurrentColor();
    if (!doc || !list || !current)
        return;
    MName* name = CommandName(kUndoDuplicateItem);
    try {
        OPtr<Color6> copy(static_cast<Color6*>(current->Clone()));
        copy->SetFromEPS(false);
        OPtr<UString> copyName(NewUString(MakeCopyName(current).c_str()));
        const TagValue v = TagValue::Obj(copyName.get());
        copy->PutTag(801, &v);
        SetPendingItem(copy.get());
        const int32_t at = list->IndexOf(current);
        OPtr<AddColorsCmd> command(AddColorsCmd::Create(doc, name, list, copy.get(), at < 0 ? -1 : at + 1));
        command->SetResultColor(copy.get());
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), name);
    }
}

// An empty text stands for no name here, though ActivateRow already filters it out for edits made
// in the list.
void ColorLP::RenameItem(int32_t index, const std::string& text) {
    DocMan* doc = GetDocument();
    auto* color = ObjectCast<Color6>(ItemAt(index));
    if (!doc || !color)
        return;
    OPtr<UString> newName(text.empty() ? nullptr : NewUString(text.c_str()));
    TagValue present;
    color->GetTag(801, &present);
    // An unchanged name ends without a command. This must come before the search for duplicates,
    // which would otherwise find the colour's own name and warn about it.
    if (CompareObjects(newName.get(), present.AsObject()) == 0)
        return;
    // Names have to be unique in the list, so a name another colour has is refused with a warning
    // and the old one stays.
    if (newName && FindNamed(newName.get())) {
        ListPanelWarning(0, text);
        return;
    }
    MName* name = CommandName(kUndoRenameItem);
    try {
        // The rename works on a clone, which leaves the original object, old name included, to the
        // undo step.
        OPtr<Color6> renamed(static_cast<Color6*>(color->Clone()));
        const TagValue v = TagValue::Obj(newName.get());
        renamed->PutTag(801, &v);
        OPtr<ColorCmd> command(ColorCmd::Create(doc, name, color, renamed.get()));
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Kind 0 converts to RGB, 1 to CMYK, 2 to spot and anything else to process. The whole selection
// becomes one undo step.
void ColorLP::ConvertColors(MList* colors, int32_t kind) {
    DocMan* doc = GetDocument();
    if (!doc || !colors)
        return;
    MName* name = CommandName(kUndoColorChange);
    try {
        OPtr<MultiCmd> multi(MultiCmd::Create(doc, name));
        for (int32_t i = 0; i < colors->Count(); ++i) {
            auto* color = ObjectCast<Color6>(colors->At(i));
            // Colours that are not normal inks are passed over without a message, and the rest of
            // the selection is still converted.
            if (!color || !color->IsNormalInk())
                continue;
            OPtr<Color6> copy;
            switch (kind) {
            case 0: copy = color->CopyAsRGB(); break;
            case 1: copy = color->CopyAsCMYK(); break;
            case 2: copy = color->ToSpotCopy(); break;
            default: copy = color->ToProcessCopy(); break;
            }
            if (!copy)
                continue;
            // The name is carried over explicitly, so the colour keeps it in the list whatever the
            // conversion gave the copy.
            TagValue v;
            color->GetTag(801, &v);
            copy->PutTag(801, &v);
            // Within one class the command can swap the values of the listed colour. A copy of
            // another class is a different kind of object, so it is inserted beside the old one
            // and the uses move over to it.
            if (copy->GetClassId() == color->GetClassId()) {
                OPtr<ColorCmd> command(ColorCmd::Create(doc, name, color, copy.get()));
                command->Do();
                multi->Add(command.get());
            } else {
                ReplaceColorEverywhere(doc, color, copy.get(), multi.get());
            }
        }
        if (multi->HasParts())
            doc->DoCommand(multi.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Gives the listed colour at `index` the values of a colour dropped on it. What the old colour
// was, its kind, its ink flag and mostly its name, is kept; only its look changes.
void ColorLP::ReplaceColorValues(int32_t index, Color6* dropped) {
    DocMan* doc = GetDocument();
    auto* old = ObjectCast<Color6>(ItemAt(index));
    if (!doc || !old || !dropped || old == dropped)
        return;
    Block* block = doc->AccessBlock();
    Color6* registration = block ? block->FindColorOfKind(kColorKindRegistration) : nullptr;
    // Colours that are not normal inks are fixed and only give a beep, with the registration
    // colour as the one exception.
    if (!old->IsNormalInk() && old != registration) {
        plat::beep();
        return;
    }
    MName* name = CommandName(kUndoColorChange);
    // Putting a tint onto its own base would make the base depend on itself, so this is refused
    // before anything is built.
    if (dropped->IsTint() && dropped->GetBaseColor() == old) {
        PostError(20, 100, name);
        return;
    }
    try {
        OPtr<Color6> replacement;
        if (old->IsTint() || dropped->IsTint()) {
            if (dropped->IsTint()) {
                Color6* base = dropped->GetBaseColor();
                TagValue baseName;
                if (base)
                    base->GetTag(801, &baseName);
                // A tint is only taken when its base exists and has a name; otherwise error 48 is
                // posted and the list stays as it was.
                if (!base || !baseName.AsObject()) {
                    PostError(48, 0, name);
                    return;
                }
            }
            // With a tint on either side the dropped colour is taken over whole, because a tint is
            // a base and a percentage and not a set of values to copy.
            replacement = static_cast<Color6*>(dropped->Clone());
        } else if (old == registration) {
            // The registration colour stays the same kind of object and only takes new values, in
            // the model the dropped colour was defined in.
            replacement = static_cast<Color6*>(old->Clone());
            if (dropped->GetModelFlags() & kColorModelRGB) {
                uint16_t rgb[3];
                dropped->GetRGB(rgb);
                replacement->SetRGB(rgb[0], rgb[1], rgb[2]);
            } else {
                uint16_t cmyk[4];
                dropped->GetCMYK(cmyk);
                replacement->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
            }
        } else {
            // The old colour decides between spot and process: a process colour dropped on a spot
            // colour yields a spot colour.
            replacement = cld::IsSpotKind(old) ? dropped->ToSpotCopy() : dropped->ToProcessCopy();
        }
        replacement->SetNormalInk(old->IsNormalInk());
        TagValue oldName;
        old->GetTag(801, &oldName);
        // The name changes only when the preference allows it, and a tint keeps its old name even
        // then.
        if (!GetPrefBool("AutoRenameChangedColors") || old->IsTint())
            replacement->PutTag(801, &oldName);
        OPtr<ColorCmd> command(ColorCmd::Create(doc, name, old, replacement.get()));
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Used for a tint whose base is not yet in this document's list. Base and tint are added by a
// single command, so one undo takes both away.
void ColorLP::AddTintWithBase(Color6* base, Color6* tint) {
    DocMan* doc = GetDocument();
    MList* list = GetList();
    if (!doc || !list || !base || !tint)
        return;
    MName* name = CommandName(kUndoNewItem);
    try {
        OPtr<Color6> added(GetPrefBool("SpotColor") ? base->ToSpotCopy() : static_cast<Color6*>(base->Clone()));
        OPtr<Color6> tintCopy(static_cast<Color6*>(tint->Clone()));
        // The clone still refers to the base it was dropped with. It must point to the copy being
        // added, or the list would hold a tint whose base is not in it.
        if (auto* t = dynamic_cast<TintColor6*>(tintCopy.get()))
            t->SetBaseColor(added.get());
        for (Color6* c : {added.get(), tintCopy.get()}) {
            c->SetFromEPS(false);
            OPtr<UString> n(MakeColorName(list, c, "", nullptr));
            const TagValue v = TagValue::Obj(n.get());
            c->PutTag(801, &v);
        }
        SetPendingItem(tintCopy.get());
        OPtr<MList> both(NewMList(classid::kColor6));
        // The base goes in before the tint that refers to it.
        both->Append(added.get());
        both->Append(tintCopy.get());
        OPtr<AddColorsCmd> command(AddColorsCmd::Create(doc, name, list, both.get(), -1));
        // The tint, not the base, is what the user dropped, so it is the colour the command
        // reports as its result.
        command->SetResultColor(tintCopy.get());
        doc->DoCommand(command.get());
    } catch (const ExceptionRec& e) {
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), name);
    }
}

// ---- ColorLPAide

ColorLPAide::~ColorLPAide() {
    CloseListSheet(*this, cld::TheState(), nameEditor_);
}

ColorLP* ColorLPAide::GetColorLP() const { return ObjectCast<ColorLP>(GetManager()); }
plat::MenuId ColorLPAide::GetPanelMenu() const { return cld::TheState().panelMenu; }
bool ColorLPAide::IsEditingName() const { return cld::TheState().editing; }
bool ColorLPAide::IsReplaceDialogOpen() const { return cld::TheState().replaceOpen; }

// Counts nested modal dialogs. With two open the count goes 1, 2, then 1 when the inner one
// closes, and pick mode stays on until it reaches 0. A surplus end cannot take the count below
// zero.
void NoteModalDialogRun(plat::WindowId dialog, bool begins) {
    (void)dialog;
    cld::ColorListState& st = cld::TheState();
    // Every begin has its end: pick mode lasts while any run is open.
    st.modalRuns = begins ? st.modalRuns + 1 : std::max(0, st.modalRuns - 1);
    st.pickMode = st.modalRuns > 0;
    if (!begins)
        return;
    // The dialog disabled every panel; the colour panels come back.
    if (st.editing)
        if (auto* aide = ObjectCast<ColorLPAide>(FindSheetAide(classid::kColorLPAide)))
            aide->CancelNameEdit();
    // Runs only at a beginning, so that colours can be dragged out of these two panels while the
    // dialog is up.
    EnableColorListPanel(true);
    EnableColorMixerPanel(true);
}

bool IsColorListPickMode() { return cld::TheState().pickMode; }
void ColorLPAide::SetReplaceDialogOpen(bool open) { cld::TheState().replaceOpen = open; }
Object* ColorLPAide::GetShownFill() const { return cld::TheState().fill.get(); }
Object* ColorLPAide::GetShownStroke() const { return cld::TheState().stroke.get(); }
int32_t ColorLPAide::GetColorTarget() const { return cld::TheState().target; }

void ColorLPAide::SetColorTarget(int32_t target) {
    // The target is used as an index into arrays of three button ids, so it has to stay between 0
    // and 2.
    cld::TheState().target = std::clamp(target, 0, 2);
    RepaintTargets();
}

void ColorLPAide::RepaintTargets() {
    // The state can change while no sheet window exists, so the window and each button are checked
    // before they are repainted.
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w))
        for (uint32_t id : {kFillTargetButton, kStrokeTargetButton, kBothTargetButton})
            if (plat::WindowId b = plat::dlgItem(w, id))
                plat::invalidate(b, static_cast<const plat::Rect*>(nullptr), true);
}

void ColorLPAide::DrawTargetButton(const plat::DrawItemStruct& item) {
    if (!item.dc)
        return;
    // The order matches the target numbers 0, 1 and 2.
    const uint32_t ids[] = {kFillTargetButton, kStrokeTargetButton, kBothTargetButton};
    DrawBitmapButton(item, 0, 0, ids[GetColorTarget()], false);
    const cld::ColorListState& st = cld::TheState();
    const bool pressed = item.ctlId == ids[GetColorTarget()];
    // The button of the chosen target is drawn pressed, and its picture moves one pixel right and
    // down with it.
    const int32_t shift = pressed ? 1 : 0;
    const plat::Rect r = item.rect;
    // Leaves three pixels free on each side of the shorter dimension. A button of 24 by 22 gets a
    // square of 16, placed 4 from the left and 3 from the top; a tiny button gets 0 and not a
    // negative size.
    const int32_t side = std::max(0, std::min(r.right - r.left, r.bottom - r.top) - 6);
    const int32_t left = r.left + (r.right - r.left - side) / 2 + shift;
    const int32_t top = r.top + (r.bottom - r.top - side) / 2 + shift;
    const plat::Rect box{left, top, left + side, top + side};
    plat::DC& dc = *item.dc;
    if (item.ctlId == kFillTargetButton) {
        cld::PaintTargetColor(dc, box, st.fill.get(), false);
    } else if (item.ctlId == kStrokeTargetButton) {
        cld::PaintTargetColor(dc, box, st.stroke.get(), true);
    } else {
        // The fill has to be painted first, since its square would cover the stroke's frame and
        // diagonal.
        cld::PaintTargetColor(dc, box, st.fill.get(), false);
        auto* stroke = ObjectCast<Color6>(st.stroke.get());
        if (stroke)
            dc.frameRect(box, plat::Brush::solid(plat::Color(cld::DisplayValue(stroke) & 0xFFFFFF)));
        cld::PaintTargetColor(dc, box, st.stroke.get(), true);
    }
}

VeltoAide* ColorLPAide::InitAide(int32_t classId) {
    ListPanelAide::InitAide(classId);
    OpenListSheet(
        *this, kColorListSheet, classid::kColorLP, [this](plat::Event& e) { return SheetEvent(e); },
        [this](plat::WindowId w) { InitSheetWindow(w); });
    return this;
}

// Sets up the sheet's window: menus, list view, minimum size, target buttons and drop well.
// SheetEvent calls it as well when the dialog starts without a list view, so a second run is
// avoided by that test.
void ColorLPAide::InitSheetWindow(plat::WindowId dialog) {
    cld::ColorListState& st = cld::TheState();
    st.firstShow = true;
    // The context menu is the panel menu without its list, grid and
    // library items, with "show in the mixer" (214) as the fourth item.
    if (BindListSheetWindow(*this, st, dialog, kColorMenuButton, kColorListSheet, kColorListSheet))
        if (plat::MenuId popup = plat::subMenu(st.contextMenu, 0)) {
            // Deleted by command number, because positions would shift with each deletion.
            for (uint32_t item : {201u, 212u, 213u, 209u, 210u})
                plat::deleteMenu(popup, item, plat::MF_BYCOMMAND);
            // Position 3 counts from zero, and it is only right after the deletions above.
            // RunCommand handles 214.
            plat::insertMenu(popup, 3, plat::MF_BYPOSITION | plat::MF_STRING, 214, LoadListString(27003, 2));
        }
    const int16_t h = ListSheetRowHeight();
    ListView* view = NewListView(this, dialog, kColorListItem, h, int16_t(h + 2));
    SetListView(view, true);
    view->SetGrid(GetPrefBool("GridColorList"));
    SetListSheetMinimumSize(*this, st, 65, h);
    SetColorTarget(st.target);
    if (plat::WindowId well = plat::dlgItem(dialog, kColorDropWell)) {
        // The well's former procedure is kept in the closure and still gets every event but Paint.
        // If there was none, the platform's default procedure answers.
        plat::WndProc old = plat::proc(well);
        plat::setProc(well, [old](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::Paint) {
                PaintColorDropWell(e.window);
                return 0;
            }
            return old ? old(e) : plat::defaultProc(e);
        });
    }
}

// Paints the well white and centres a 10 by 10 part of the picture in it. In a well 20 pixels wide
// the picture starts at x = 5.
void PaintColorDropWell(plat::WindowId well) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(well, area, erase);
    if (!dc)
        return;
    const plat::Rect c = plat::clientRect(well);
    dc->fillRect(c, plat::Brush::solid(plat::rgb(255, 255, 255)));
    const plat::Module* module = GetProgramModule();
    const plat::Bitmap picture = module ? module->bitmap(plat::ResId(uint32_t(kDropWellPicture))) : plat::Bitmap();
    // The copied part starts at (2, 2) and is 10 pixels each way, so the picture needs at least 12
    // by 12. A missing or smaller one leaves the well white.
    if (picture.width() < 12 || picture.height() < 12)
        return;
    std::unique_ptr<plat::DC> source = plat::DC::onBitmap(picture);
    const int32_t x = (c.right - c.left - 10) / 2, y = (c.bottom - c.top - 10) / 2;
    dc->bitBlt({x, y, x + 10, y + 10}, source.get(), {2, 2}, plat::SRCCOPY);
}

void ColorLPAide::Enable(bool flag) {
    // Colours of the former document must not stay on the target buttons, so they are dropped
    // whether the sheet is being enabled or disabled.
    cld::TheState().fill = nullptr;
    cld::TheState().stroke = nullptr;
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        // Disabling the tree would take the dialog itself along, and a disabled window gets no
        // mouse input. Only its controls are meant to be grey.
        plat::enable(w, true);
        if (plat::WindowId well = plat::dlgItem(w, kColorDropWell))
            plat::invalidate(well, static_cast<const plat::Rect*>(nullptr), true);
        RepaintTargets();
    }
}

// The number of colours listed above the None row. It is stored in the document header and clamped
// to the list, so a stored 5 with only 3 colours counts as 3. The row and index conversions depend
// on it.
int32_t ColorLPAide::StandardCount() {
    ColorLP* manager = GetColorLP();
    DocMan* doc = manager ? manager->GetDocument() : nullptr;
    IWDocHeader* header = doc ? doc->GetHeader() : nullptr;
    if (!header)
        return 0;
    TagValue v;
    header->GetTag(kStandardColorCountTag, &v);
    MList* list = manager->GetList();
    const int32_t count = list ? list->Count() : 0;
    return std::clamp(v.AsInt(), 0, count);
}

// The None row takes a row but has no place in the colour list, so indices behind it move down by
// one. With 3 standard colours, index 2 is row 2, index -1 is the None row 3, and index 3 is row
// 4.
int32_t ColorLPAide::RowOfIndex(int32_t index) {
    if (index < 0)
        return StandardCount();
    return index < StandardCount() ? index : index + 1;
}

// The reverse of RowOfIndex: with 3 standard colours, row 3 gives -1 and row 4 gives index 3.
int32_t ColorLPAide::IndexOfRow(int32_t row) {
    const int32_t n = StandardCount();
    if (row == n)
        return -1;
    return row < n ? row : row - 1;
}

bool ColorLPAide::IsNoneRow(int32_t row) {
    return row >= 0 && row == StandardCount();
}

// Adds a colour's row and, at the right moment, the None row too. Rows are expected in list order,
// since the None row is put in as a side effect of the last standard colour.
void ColorLPAide::AddRow(Object* colorObject, int32_t index) {
    ListView* view = GetListView();
    auto* color = ObjectCast<Color6>(colorObject);
    if (!view || !color)
        return;
    const int32_t n = StandardCount();
    auto none = [&](int32_t row) {
        // The id one below the first row's matches the None row's index of -1.
        ListElement* e = NewListElement(nullptr, int16_t(GetFirstRowId() - 1));
        e->SetFlags(6);
        view->SetRow(e, row);
    };
    // Without standard colours no colour would trigger the None row below, so it goes in first,
    // before the colour with index 0 takes row 1.
    if (index == 0 && n == 0 && view->GetRowCount() == 0)
        none(0);
    const int32_t row = RowOfIndex(index);
    ListElement* element = NewListElement(color, int16_t(GetFirstRowId() + index));
    // A tint is judged by its base, so a tint of a spot colour that is not a normal ink gets the
    // smaller flag set too.
    Color6* base = color->IsTint() ? color->GetBaseColor() : color;
    const bool kind5 = base && cld::IsSpotKind(base) && !base->IsNormalInk();
    element->SetFlags(color->IsNormalInk() && !kind5 ? 47 : 6);
    view->SetRow(element, row);
    // After the last standard colour comes the None row: with 3 of them, index 2 is in row 2 and
    // the None row follows in row 3.
    if (index + 1 == n)
        none(row + 1);
    DrawRow(row, kRowDrawNormal);
}

void ColorLPAide::ResetRows(int32_t count) {
    if (ListView* view = GetListView()) {
        // The scroll position has to be noted before the base class clears the rows; ShowCurrent
        // uses it after the refill.
        savedTop_ = view->GetTopRow();
        savedBottom_ = view->GetBottomRow();
        savedCount_ = view->GetRowCount();
    }
    ListPanelAide::ResetRows(count);
}

void ColorLPAide::ShowCurrent(int32_t index) {
    ListView* view = GetListView();
    if (!view)
        return;
    // A list without colours still shows the None row.
    if (view->GetRowCount() == 0) {
        ListElement* e = NewListElement(nullptr, int16_t(GetFirstRowId() - 1));
        e->SetFlags(6);
        view->SetRow(e, 0);
    }
    if (view->GetRowCount() == savedCount_ && savedTop_ > 0)
        view->ScrollRows(plat::SB_THUMBPOSITION, savedTop_ / std::max<int32_t>(1, view->GetRowsPerLine()));
    MarkCurrentRow(index, false);
    view->Refresh();
}

void ColorLPAide::MarkCurrentRow(int32_t index, bool pending) {
    (void)pending;
    ListView* view = GetListView();
    ColorLP* manager = GetColorLP();
    if (!view || !manager)
        return;
    // Marking the current row never scrolls, so that a refill keeps the
    // rows where they were.
    const int32_t row = RowOfIndex(index);
    if (row != view->GetCurrentRow())
        view->SetCurrentRow(row, false);
}

// Takes screen coordinates, as the button rectangles are read from the windows. A drop on one of
// the three buttons applies the colour to the selection, and false tells the caller to try the
// drop well.
bool ColorLPAide::DropOnTarget(int32_t x, int32_t y, Color6* color) {
    ColorLP* manager = GetColorLP();
    plat::WindowId w = GetDialogWindow();
    if (!manager || !w || !manager->GetDocument())
        return false;
    const uint32_t ids[] = {kFillTargetButton, kStrokeTargetButton, kBothTargetButton};
    // Apply codes for the fill, stroke and both buttons in turn; the stroke is code 0 and the fill
    // code 1.
    const int32_t codes[] = {1, 0, 2};
    for (int32_t i = 0; i < 3; ++i) {
        plat::WindowId button = plat::dlgItem(w, ids[i]);
        if (!button)
            continue;
        const plat::Rect r = plat::windowRect(button);
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
            continue;
        manager->ApplyColorCode(codes[i], color);
        return true;
    }
    return false;
}

// Translates the target into an apply code: fill is 1, stroke 0 and both 2, with 3 added for the
// None row. A current None row with the stroke target therefore gives 3.
int32_t ColorLPAide::GetApplyTarget() {
    ListView* view = GetListView();
    const bool none = view && IsNoneRow(view->GetCurrentRow());
    switch (GetColorTarget()) {
    case 1: return none ? 3 : 0;
    case 2: return none ? 5 : 2;
    default: return none ? 4 : 1;
    }
}

// A colour being dropped comes before the mixer's colour, and null leaves NewItem to use its
// black. The result is a fresh copy, so naming it in AddColor does not touch the mixer's or the
// dragged colour.
Color6* ColorLPAide::GetNewColor() {
    cld::ColorListState& st = cld::TheState();
    if (st.dropped)
        return static_cast<Color6*>(st.dropped->Clone());
    // The mixer's colour: a spot copy of it when new colours are spot.
    if (auto* mixed = ObjectCast<Color6>(GetMixerColor())) {
        if (GetPrefBool("SpotColor")) {
            // A free copy for the caller's holder, as Clone gives.
            OPtr<Color6> spot = mixed->ToSpotCopy();
            return spot ? static_cast<Color6*>(spot->Clone()) : nullptr;
        }
        return static_cast<Color6*>(mixed->Clone());
    }
    return nullptr;
}

// Stores the pair for the target buttons and moves the list to the colour of the chosen target.
// The values are kept even when there is no list view yet.
void ColorLPAide::ShowSelectionColors(Object* fill, Object* stroke) {
    cld::ColorListState& st = cld::TheState();
    st.fill = fill;
    st.stroke = stroke;
    RepaintTargets();
    ListView* view = GetListView();
    ColorLP* manager = GetColorLP();
    if (!view || !manager)
        return;
    // For the target "both" a colour is shown only when fill and stroke are the same object;
    // otherwise the None row stands for the pair.
    Object* shown = GetColorTarget() == 0 ? fill : GetColorTarget() == 1 ? stroke : (fill == stroke ? stroke : nullptr);
    auto* color = ObjectCast<Color6>(shown);
    const int32_t index = color ? manager->IndexOf(color) : -1;
    // Row -1 means a real colour that is not in the list, which must not be mistaken for the None
    // row. In that case the current row stays, except while colours are being removed.
    const int32_t row = color && index < 0 ? -1 : RowOfIndex(index);
    // During a removal the list is changing, so only the mark is set. Scrolling and selecting an
    // item wait until the command is done.
    if (st.removing) {
        view->SetCurrentRow(row, false);
        return;
    }
    if (row >= 0 && row != view->GetCurrentRow()) {
        // Clearing the current row first takes away an earlier selection before the new row is
        // marked.
        view->SetCurrentRow(-1, false);
        view->SetCurrentRow(row, !st.firstShow);
    }
    st.firstShow = false;
    // SelectItem is skipped for the colour that is already current, so a repeated notification
    // does not select it again.
    if (index >= 0 && manager->GetCurrentColor() != color)
        manager->SelectItem(index);
}

void ColorLPAide::DrawRow(int32_t row, int32_t mode) {
    (void)mode;
    ListView* view = GetListView();
    ColorLP* manager = GetColorLP();
    if (!view || !manager || !IsDrawingEnabled() || row < 0 || row >= view->GetRowCount())
        return;
    // The name editor lies over this row, and painting would draw over it.
    if (IsEditingName() && cld::TheState().editedRow == row)
        return;
    ListElement* element = view->GetRow(row);
    if (!element || element->HasFlags(256))
        return;
    // Painting needs the DC that the view holds while it draws. Without one the request goes to
    // the view instead.
    if (!view->GetDrawDC()) {
        view->DrawRow(row, kRowDrawNormal);
        return;
    }
    plat::DC& dc = *view->GetDrawDC();
    plat::Rect r;
    if (view->GetRowRect(row, &r) < 0)
        return;
    auto* color = ObjectCast<Color6>(element->GetObject());
    const bool selected = element->HasFlags(kListRowSelected);
    const int32_t h = r.bottom - r.top;
    // In the list the swatch is a square as wide as the row is high, and the name follows; in the
    // grid the swatch fills the whole cell.
    plat::Rect swatch = view->IsGrid() ? r : plat::Rect{r.left, r.top, r.left + h, r.bottom};
    dc.fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    // A grid cell has no text to highlight, so a selected cell gets a black frame and a swatch two
    // pixels smaller on each side.
    if (view->IsGrid() && selected) {
        dc.frameRect(r, plat::Brush::solid(plat::rgb(0, 0, 0)));
        swatch = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    }
    if (!color) {
        dc.fillRect(swatch, plat::Brush::solid(plat::rgb(255, 255, 255)));
        dc.frameRect(swatch, plat::Brush::solid(plat::rgb(0, 0, 0)));
        dc.setPen(plat::Pen{plat::PS_SOLID, 1, plat::rgb(0, 0, 0)});
        dc.moveTo({swatch.left, swatch.top});
        dc.lineTo({swatch.right - 1, swatch.bottom - 1});
        dc.moveTo({swatch.right - 1, swatch.top});
        dc.lineTo({swatch.left, swatch.bottom - 1});
    } else {
        const uint32_t value = cld::DisplayValue(color);
        dc.fillRect(swatch, plat::Brush::solid(plat::Color(value & 0xFFFFFF)));
        // A colour equal to the window background would be invisible, so its swatch gets a black
        // outline.
        if ((value & 0xFFFFFF) == (plat::sysColor(plat::COLOR_WINDOW) & 0xFFFFFF))
            dc.frameRect(swatch, plat::Brush::solid(plat::rgb(0, 0, 0)));
    }
    if (view->IsGrid())
        return;
    plat::Rect text{r.left + h + 2, r.top, r.right, r.bottom};
    if (color && (color->GetModelFlags() & (kColorModelRGB | kColorModelSixInk))) {
        // The model mark: "RGB" or "6" at the row's right end.
        plat::Rect mark{r.right - 30, r.top, r.right - 2, r.bottom};
        dc.setBkMode(plat::TRANSPARENT);
        dc.setFont(GetDialogFont(2));
        dc.setTextColor(plat::sysColor(plat::COLOR_GRAYTEXT));
        plat::drawText(dc, (color->GetModelFlags() & kColorModelSixInk) ? "6" : "RGB", mark,
                       plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_RIGHT);
        // The name ends where the mark begins, so a long name is cut with an ellipsis and does not
        // run under the mark.
        text.right = mark.left;
    }
    if (selected)
        dc.fillRect(text, plat::Brush::solid(plat::sysColor(plat::COLOR_HIGHLIGHT)));
    dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
    dc.setBkMode(plat::TRANSPARENT);
    // The None row and spot colours use dialog font 1, other colours font 2.
    dc.setFont(GetDialogFont(!color || cld::IsSpotKind(color) ? 1 : 2));
    const std::string name = color ? ItemNameText(color) : LoadListString(kStandardNamesList, cld::kNoneNameItem);
    // The built-in "None" steps in when the resource text is empty. DT_NOPREFIX shows an ampersand
    // in a colour name as it is and does not turn it into an underline.
    plat::drawText(dc, name.empty() && !color ? "None" : name, text,
                   plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX);
}

void ColorLPAide::CancelNameEdit() { CancelListNameEdit(*this, cld::TheState(), nameEditor_); }

void ColorLPAide::StartNameEdit(int32_t row) {
    ListView* view = GetListView();
    ColorLP* manager = GetColorLP();
    plat::Rect r;
    if (!view || !manager || view->GetRowRect(row, &r) < 0)
        return;
    // The editor starts at the same offset as the painted name, the row height plus 2, so the
    // swatch stays visible during the edit.
    const int32_t h = r.bottom - r.top;
    StartListNameEdit(*this, cld::TheState(), nameEditor_, row, r.left + h + 2, r.top, r.right - r.left - h - 2, h + 1,
                      ItemNameText(manager->ItemAt(IndexOfRow(row))));
}

void ColorLPAide::ActivateRow(int32_t row) {
    std::string text;
    int32_t edited = row;
    // False means there is no finished edit to take over. Otherwise `edited` says which row the
    // text belongs to, which need not be the row passed in.
    if (!TakeListNameEdit(cld::TheState(), nameEditor_, row, &text, &edited))
        return;
    // An empty text keeps the name.
    if (!text.empty())
        RenameRow(IndexOfRow(edited), text);
    DrawRow(edited, kRowDrawNormal);
}

// Handles mouse events on a row; true means the event is taken and false leaves it to the view.
// Positions are measured from the row's left edge, where the swatch takes one row height.
bool ColorLPAide::RowEvent(int32_t row, int32_t event, int32_t x, int32_t y) {
    ListView* view = GetListView();
    ColorLP* manager = GetColorLP();
    if (row < 0 || !view || !manager || !manager->GetDocument())
        return false;
    cld::ColorListState& st = cld::TheState();
    ListElement* element = view->GetRow(row);
    if (!element)
        return false;
    const uint16_t flags = element->GetFlags();
    plat::Rect r;
    view->GetRowRect(row, &r);
    const int32_t h = r.bottom - r.top;
    const int32_t lx = x - r.left;
    // In pick mode a press may only drag a colour out; every other event is
    // taken and does nothing.
    if (st.pickMode && event != kListLeftDown)
        return true;
    try {
        switch (event) {
        case kListLeftDown:
            if (st.editing) {
                // The first press during a name edit only ends the edit and does not select or
                // drag anything.
                CancelNameEdit();
                return true;
            }
            // In list mode the press position decides. With a row height of 16, an offset of 18 or
            // more starts moving the row, and 1 to 16 drags the colour out.
            if (!st.pickMode && !view->IsGrid() && (flags & kColorRowDrag) && lx >= h + 2) {
                view->BeginRowDrag(row);
                return true;
            }
            if (view->IsGrid() || (lx > 0 && lx < h + 1)) {
                DragRowOut(row);
                return true;
            }
            // In pick mode a press outside the swatch is taken too, so it cannot change the
            // selection.
            return st.pickMode;
        case kListDoubleClick:
            // A double click on the swatch opens the colour panels; on the name it starts a
            // rename, if the row is current and allows it.
            if (lx < h + 2) {
                if (Object* c = element->GetObject())
                    ShowColorPanels(c, 1);
                return true;
            }
            if (row == view->GetCurrentRow() && (flags & kColorRowRename))
                StartNameEdit(row);
            return true;
        case kListRightDown:
            if (st.editing)
                CancelNameEdit();
            // A right press on a row outside the selection makes it current and applies it first.
            // On a selected row the selection stays, so the menu can act on several colours.
            if (!view->IsRowSelected(row) && !(IsNoneRow(row) && view->GetCurrentRow() == row)) {
                view->SetCurrentRow(-1, false);
                view->SetCurrentRow(row, false);
                if (!IsNoneRow(row))
                    manager->SelectItem(IndexOfRow(row));
                manager->ApplyItem();
            }
            UpdateMenus();
            return true;
        case kListRightUp:
            if (!st.editing && st.contextMenu)
                if (plat::MenuId popup = plat::subMenu(st.contextMenu, 0)) {
                    UpdateMenus();
                    plat::trackPopup(popup, plat::TPM_LEFTALIGN | plat::TPM_RIGHTBUTTON, plat::cursorPos(),
                                     GetDialogWindow());
                }
            return true;
        case kListCancel:
            if (st.editing)
                CancelNameEdit();
            return true;
        case kListControlDown:
            if (lx < h + 2 && cld::InsideRow(r, y))
                cld::ShowInMixer(ObjectCast<Color6>(element->GetObject()));
            return true;
        case kListLeftUp:
            // On a list row the click has to be on the name, as the swatch serves for dragging. In
            // the grid the whole cell counts.
            if (st.editing || !(flags & kColorRowApply) || (!view->IsGrid() && lx < h + 2))
                return false;
            // A negative key state means the key is held down. This click only shows a text, so it
            // has to be handled before the colour is applied.
            if (plat::keyState(plat::VK_MENU) < 0) {
                // Alt: the colour's description.
                if (auto* c = ObjectCast<Color6>(element->GetObject()))
                    ListPanelMessage("Color", DescribeColor(c));
                return true;
            }
            view->SetCurrentRow(-1, false);
            view->SetCurrentRow(row, false);
            if (!IsNoneRow(row))
                manager->SelectItem(IndexOfRow(row));
            // ApplyItem asks which row is current, so it must come after the row and the item have
            // been set.
            manager->ApplyItem();
            return true;
        default:
            return false;
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), nullptr);
        return true;
    }
}

// A drop on a colour's row changes that colour, while a drop on the None row or below the last row
// adds a new one. Pick mode ignores drops.
void ColorLPAide::DropOnRow(int32_t row, int32_t x, int32_t y, Object* object) {
    (void)x, (void)y;
    ListView* view = GetListView();
    ColorLP* manager = GetColorLP();
    auto* color = ObjectCast<Color6>(object);
    if (!view || !manager || !color || cld::TheState().pickMode)
        return;
    if (row >= 0 && row < view->GetRowCount() && !IsNoneRow(row)) {
        manager->ReplaceColorValues(IndexOfRow(row), color);
        DrawRow(row, kRowDrawNormal);
        return;
    }
    // Only normal inks are added; others are ignored without a message.
    if (color->IsNormalInk())
        AddDroppedColor(color);
}

void ColorLPAide::AddDroppedColor(Color6* color) {
    ColorLP* manager = GetColorLP();
    if (!manager || !color)
        return;
    Color6* base = color->IsTint() ? color->GetBaseColor() : nullptr;
    // A tint needs its base in the same list, so a missing base is added along with it. A tint
    // whose base is already listed goes the normal way below.
    if (base && manager->IndexOf(base) < 0) {
        manager->AddTintWithBase(base, color);
        return;
    }
    cld::ColorListState& st = cld::TheState();
    // NewItem has no colour parameter, so the dropped colour is handed over through the shared
    // state, where GetNewColor clones it.
    st.dropped = color;
    try {
        manager->NewItem();
    } catch (...) {
        // Cleared on the error path too: a pointer left behind would turn up as the source of the
        // next new colour.
        st.dropped = nullptr;
        throw;
    }
    st.dropped = nullptr;
}

void ColorLPAide::DragRowOut(int32_t row) {
    ListView* view = GetListView();
    ListElement* element = view ? view->GetRow(row) : nullptr;
    if (!element)
        return;
    // The None row has a null object, which DisplayValue turns into kSwatchNoColor, so "no colour"
    // can be dragged out as well.
    DragPanelItem(view->GetWindow(), cld::DisplayValue(element->GetObject()), element->GetObject());
}

// Turns a finished row drag into a list move. Crossing the None row also changes how many colours
// count as standard, so the header's count is written before the item moves.
void ColorLPAide::MoveRow(int32_t from, int32_t to) {
    ColorLP* manager = GetColorLP();
    if (!manager || !GetListView())
        return;
    const int32_t n = StandardCount();
    if (from == n) {
        // The None row has no index in the colour list, so dragging it passes a move from 0 to 0.
        manager->MoveItem(0, 0);
        return;
    }
    // The rows were swapped live; the None row's place counts as before.
    const int32_t source = from > n ? from - 1 : from;
    int32_t dest = to > n ? to - 1 : to;
    int32_t newN = n;
    if (from < n && to >= n) {
        newN = n - 1;
        if (to <= n + 1)
            dest = n - 1;
    } else if (from > n && to <= n) {
        // A colour brought above the None row becomes a standard one. With 3 of them, dragging row
        // 4 to row 3 moves index 3 to 3, so the list order stays and only the count goes to 4.
        newN = n + 1;
    }
    if (DocMan* doc = manager->GetDocument())
        if (IWDocHeader* header = doc->GetHeader()) {
            const TagValue v = TagValue::Int(newN);
            header->PutTag(kStandardColorCountTag, &v);
        }
    manager->MoveItem(source, dest);
}

// Sets the panel menu's items from the module, the list and the selection. RunCommand relies on it
// only in part and still checks for an empty selection itself.
void ColorLPAide::UpdateMenus() {
    ListView* view = GetListView();
    ColorLP* manager = GetColorLP();
    cld::ColorListState& st = cld::TheState();
    plat::MenuId panel = st.panelMenu ? plat::subMenu(st.panelMenu, 0) : 0;
    if (!panel || !view || !manager)
        return;
    auto set = [panel](uint32_t item, bool on) {
        plat::enableMenuItem(panel, item, plat::MF_BYCOMMAND | (on ? plat::MF_ENABLED : plat::MF_GRAYED));
    };
    if (st.replaceOpen) {
        // The replace dialog takes the list's selection: nothing else runs.
        for (plat::MenuId menu : {panel, st.contextMenu ? plat::subMenu(st.contextMenu, 0) : plat::MenuId(0)})
            for (int32_t i = 0; menu && i < plat::menuItemCount(menu); ++i)
                plat::enableMenuItem(menu, uint32_t(i), plat::MF_BYPOSITION | plat::MF_GRAYED);
        return;
    }
    // Import depends on the module alone, while export also needs more than 3 colours in the list
    // and at least one normal ink without six-ink values.
    const bool available = HueshelfAvailable();
    set(kColorImportCommand, available);
    MList* all = manager->GetList();
    int32_t exportable = 0;
    for (int32_t i = 0; all && i < all->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(all->At(i)); c && c->IsNormalInk() && !(c->GetModelFlags() & kColorModelSixInk))
            ++exportable;
    set(kColorExportCommand, available && all && all->Count() > 3 && exportable > 0);
    ListElement* current = view->GetRow(view->GetCurrentRow());
    // Without a current row no selection command makes sense, so those are greyed here and the
    // flags below are not read from a null element.
    if (!current) {
        for (uint32_t item : {202u, 203u, 204u, 205u, 206u, 207u})
            set(item, false);
        return;
    }
    OPtr<MList> selected(view->CopySelection());
    bool spot = false, process = false, cmyk = false, nonCmyk = false, normal = selected && selected->Count() > 0;
    for (int32_t i = 0; selected && i < selected->Count(); ++i) {
        auto* c = ObjectCast<Color6>(selected->At(i));
        if (!c)
            continue;
        if (c->IsTint()) {
            // A tint can be turned either way, so it enables both "make spot" and "make process".
            spot = process = true;
        } else if (cld::IsSpotKind(c)) {
            spot = true;
        } else {
            process = true;
        }
        // For a mixed selection both model commands end up enabled, since each has at least one
        // colour to work on.
        if (c->GetModelFlags() & (kColorModelCMYK | kColorModelSixInk))
            cmyk = true;
        else
            nonCmyk = true;
        // One colour that is not a normal ink is enough to switch off the replace command for the
        // whole selection.
        normal = normal && c->IsNormalInk();
    }
    // With several rows selected, removal is allowed whatever the current row's flags say;
    // duplicating needs exactly one row.
    const int32_t count = view->GetSelectionCount();
    set(kColorReplaceCommand, normal);
    set(kColorRemoveCommand, count > 1 || current->HasFlags(kColorRowRemove));
    set(kColorDuplicateCommand, count == 1 && current->HasFlags(kColorRowDuplicate));
    set(kColorMakeSpotCommand, process);
    set(kColorMakeProcessCommand, spot);
    set(kColorToCMYKCommand, nonCmyk);
    set(kColorToRGBCommand, cmyk);
}

// Carries out a menu command or the menu button. Commands that change the list close an open name
// edit first, because its row may move or vanish.
void ColorLPAide::RunCommand(uint32_t command) {
    ColorLP* manager = GetColorLP();
    ListView* view = GetListView();
    cld::ColorListState& st = cld::TheState();
    if (!manager)
        return;
    // The library items take 25 numbers in a row from the base, and the distance from the base is
    // the index passed to the import.
    if (command >= kColorLibraryCommandBase && command <= kColorLibraryCommandBase + 24) {
        LoadLibraryColorsForDocument(manager->GetDocument(), int32_t(command - kColorLibraryCommandBase), "", "");
        return;
    }
    switch (command) {
    case kColorMenuButton:
        if (st.panelMenu) {
            // The grid item's text and the library items are brought up to date at each opening,
            // and UpdateMenus follows so that it also covers items just added.
            if (plat::MenuId popup = plat::subMenu(st.panelMenu, 0)) {
                plat::modifyMenu(popup, kColorGridCommand, plat::MF_BYCOMMAND | plat::MF_STRING, kColorGridCommand,
                                 LoadListString(kColorListSheet, view && view->IsGrid() ? 2 : 1));
                AppendLibraryMenu(popup);
            }
            UpdateMenus();
            TrackPanelMenu(GetDialogWindow(), kColorMenuButton, st.panelMenu, 0);
        }
        return;
    case kColorNewCommand:
    case kColorDuplicateCommand:
        if (st.editing)
            CancelNameEdit();
        BeginUpdate();
        if (command == kColorNewCommand)
            manager->NewItem();
        else
            manager->DuplicateItem();
        // BeginUpdate and EndUpdate bracket the command, so each path between them has to reach
        // EndUpdate. NewItem and DuplicateItem catch their own ExceptionRec errors.
        EndUpdate(true);
        return;
    case kColorRemoveCommand: {
        if (st.editing)
            CancelNameEdit();
        OPtr<MList> selected(view ? view->CopySelection() : nullptr);
        if (!selected || selected->Count() == 0)
            return;
        // The use of the selected colours decides whether a question is needed. If none is used,
        // mode 4 removes the selection without asking.
        DocMan* doc = manager->GetDocument();
        bool used = false;
        for (int32_t i = 0; i < selected->Count(); ++i)
            used = used || DocumentUsesColor(doc, ObjectCast<Color6>(selected->At(i)));
        // A used colour: Yes keeps the artwork's look (its uses take
        // unnamed copies), No removes only unused colours.
        int32_t mode = 4;
        if (used) {
            // One colour asks 20361, several 20360: Yes keeps the artwork's
            // look (modes 1 and 4), No removes only unused colours (5).
            const int32_t answer = ListPanelAskThree(selected->Count() == 1 ? 20361 : 20360);
            // Answer 2 leaves the command before anything has changed.
            if (answer == 2)
                return;
            // Answer 1 on a single used colour gives mode 1, on several mode 4; any other answer
            // gives mode 5, which leaves used colours alone.
            mode = answer == 1 ? (selected->Count() == 1 ? 1 : 4) : 5;
        }
        // Colours a placed EPS file brought in stay while they are used.
        bool epsUsed = false;
        for (int32_t i = 0; i < selected->Count(); ++i)
            if (auto* c = ObjectCast<Color6>(selected->At(i)); c && c->IsFromEPS() && DocumentUsesColor(doc, c))
                epsUsed = true;
        // This only tells the user; RemoveDocumentColors does the actual keeping by its own test.
        if (epsUsed)
            ListPanelWarning(selected->Count() == 1 ? 33 : 32, "");
        BeginUpdate();
        // While this is set, ShowSelectionColors only marks a row, so notifications sent during
        // the removal do not select items in a list that is still changing.
        st.removing = true;
        RemoveDocumentColors(doc, selected.get(), mode);
        st.removing = false;
        EndUpdate(true);
        return;
    }
    case kColorMakeSpotCommand:
    case kColorMakeProcessCommand:
    case kColorToCMYKCommand:
    case kColorToRGBCommand: {
        if (st.editing)
            CancelNameEdit();
        OPtr<MList> selected(view ? view->CopySelection() : nullptr);
        // The numbers match the cases in ConvertColors: 2 spot, 3 process, 1 CMYK and 0 RGB.
        const int32_t kind = command == kColorMakeSpotCommand ? 2 : command == kColorMakeProcessCommand ? 3
                             : command == kColorToCMYKCommand ? 1 : 0;
        manager->ConvertColors(selected.get(), kind);
        return;
    }
    case kColorImportCommand:
        ChooseAndLoadLibraryFile(manager->GetDocument());
        return;
    case kColorReplaceCommand:
        if (view && view->GetSelectionCount() > 0)
            RunReplaceColorDialog(this);
        return;
    case kColorExportCommand:
        ExportColorsCommand(manager->GetDocument());
        return;
    case 214:
        // The current colour in the mixer (opened with the colour panels
        // when it is closed) and in the tints panel.
        if (Color6* current = manager->GetCurrentColor()) {
            // The mixer has to exist before ShowInMixer is called, which does nothing when it
            // cannot find it.
            if (!FindSheetAide(classid::kColorMixerSwitcher))
                ShowColorPanels(current, 1);
            cld::ShowInMixer(current);
            SetMixerColor(current);
        }
        return;
    case kColorGridCommand:
        if (view) {
            // The choice is stored as a preference, which InitSheetWindow reads for the next
            // window. Rows per line change with the mode, so the view is fitted and repainted at
            // once.
            view->SetGrid(!view->IsGrid());
            SetPrefByName("GridColorList", view->IsGrid() ? "Yes" : "No");
            view->FitToDialog(0, true, true);
            plat::invalidate(view->GetWindow(), static_cast<const plat::Rect*>(nullptr), true);
        }
        return;
    default:
        return;
    }
}

// The sheet's event handler. Events it has no case for go to the handling shared by the list
// sheets, and an ExceptionRec is caught here so that it does not leave the window procedure.
intptr_t ColorLPAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            if (!GetListView())
                InitSheetWindow(e.window);
            return 0;
        case plat::Ev::Size:
            // While `sizing` is set the size change comes from the sheet code itself, and fitting
            // the list again would interfere with it.
            if (ListView* view = GetListView(); view && !cld::TheState().sizing)
                view->FitToDialog(0, true, true);
            return 0;
        case plat::Ev::DrawItem: {
            const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
            if (item && (item->ctlId == kFillTargetButton || item->ctlId == kStrokeTargetButton ||
                         item->ctlId == kBothTargetButton)) {
                DrawTargetButton(*item);
                return 1;
            }
            return 0;
        }
        case plat::Ev::Command: {
            const uint32_t id = e.code;
            // The shared buttons are tried first; only ids they do not take are compared with the
            // colour list's own.
            if (ForwardListSheetButton(*this, id))
                return 1;
            if (id == kFillTargetButton || id == kStrokeTargetButton || id == kBothTargetButton) {
                SetColorTarget(id == kFillTargetButton ? 0 : id == kStrokeTargetButton ? 1 : 2);
                // The colours are the same but the target is new, so the current row has to move
                // to the other colour.
                ShowSelectionColors(cld::TheState().fill.get(), cld::TheState().stroke.get());
                return 1;
            }
            // The press is taken without opening the menu, because its commands must not run while
            // a modal dialog uses the list for picking.
            if (id == kColorMenuButton && cld::TheState().pickMode)
                return 1;
            if (id == kColorMenuButton || (id >= 201 && id <= 215) ||
                (id >= kColorLibraryCommandBase && id <= kColorLibraryCommandBase + 24)) {
                RunCommand(id);
                return 1;
            }
            return 0;
        }
        case plat::Ev::User:
            if (e.code == kMsgColorDrop) {
                if (cld::TheState().pickMode)
                    return 1;
                const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
                auto* color = drop ? ObjectCast<Color6>(drop->object) : nullptr;
                // The target buttons are tried first and apply the colour to the selection. Only a
                // drop that misses them can reach the well, which adds the colour to the list.
                if (color && DropOnTarget(drop->x, drop->y, color))
                    return 1;
                plat::WindowId well = plat::dlgItem(e.window, kColorDropWell);
                // The well is disabled while there is no document, so the enabled test also keeps
                // drops from reaching an absent list.
                if (color && well && plat::isEnabled(well) && color->IsNormalInk()) {
                    const plat::Rect r = plat::windowRect(well);
                    if (drop->x > r.left && drop->x < r.right - 1 && drop->y > r.top && drop->y < r.bottom - 1)
                        AddDroppedColor(color);
                }
                return 1;
            }
            // Other user messages are not meant for this case and go to the shared handling.
            [[fallthrough]];
        default: {
            ListSheetMessages messages;
            messages.aideClass = classid::kColorLPAide;
            messages.helpTopic = cld::kColorListHelpTopic;
            // Asked at the time of the event and not once at set-up, as the document, the replace
            // dialog and pick mode can all change while the sheet is open.
            messages.withMenu = [this] {
                return GetColorLP() && GetColorLP()->GetDocument() && !IsReplaceDialogOpen() &&
                       !cld::TheState().pickMode;
            };
            messages.prepare = [] {
                if (plat::MenuId popup = cld::TheState().panelMenu ? plat::subMenu(cld::TheState().panelMenu, 0) : 0)
                    AppendLibraryMenu(popup);
            };
            intptr_t answer = 0;
            ListSheetCommonEvent(*this, cld::TheState(), nameEditor_, messages, e, &answer);
            return answer;
        }
        }
    } catch (const ExceptionRec& ex) {
        PostError(ex.code(), ex.context(), nullptr);
        return 0;
    }
}

}  // namespace iw
