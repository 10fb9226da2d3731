/*
 * Keeps the styles panel in step with the document's styles and turns panel actions into undoable
 * commands. The StyleLP manager captures the current attributes into style objects and hands old
 * and new styles to PropLstCmd or TextStyleCmd. StyleLPAide owns the window side: row drawing,
 * mouse events, menus and name editing, which end in calls to the manager. Document changes come
 * back through Notify, which looks up the selection's style and has the aide mark its row. Aides
 * share one static sheet state, and EndStylePreview relies on values that BeginStylePreview saved.
 */
#include "Win/Panels/StyleListPanel.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Command/PropCmd.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/TextStyleCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/TileFill.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/DrawUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Core/Paint/Color6.h"
#include "Win/Panels/ListSheet.h"
#include "Win/Panels/PanelMenus.h"
#include "Win/Panels/StyleDialogs.h"
#include "Win/Panels/StyleLibraries.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "symbols/Brush.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/FormatRecords.h"
#include "text/content/TagSets.h"

namespace iw {

IW_REGISTER_CLASS(StyleLP);
IW_REGISTER_CLASS(StyleLPAide);

namespace stylelp_detail {

// Names are interned, so two calls with the same text give the same pointer. Notify depends on
// that when it compares keys with == and !=.
MName* Key(const char* name) { return MNameIntern(name); }

// The one styles panel's sheet state.
ListSheetState& TheState() {
    // Built on the first call and kept until the program ends. The name edit, the menus and the
    // sizing flag live here rather than in the aide.
    static ListSheetState state;
    return state;
}

PropLst* AsStyle(Object* o) { return ObjectCast<StylePropLst>(o); }

// The text of text style samples: item 5 of list 20271.
std::string SampleText() {
    // An empty list string falls back to "Aa", so a text sample has something to draw.
    std::string text = LoadListString(20271, 5);
    return text.empty() ? std::string("Aa") : text;
}

// Null and the multi-valued marker both give null, so the marker is not cloned or stored as if it
// were a real fill, stroke or halftone.
Object* Copy(Object* value) { return value && value != MultiValuedMarker() ? value->Clone() : nullptr; }

// The style's "TextStyle" set.
VDict* TextSetOf(PropLst* style) { return style ? ObjectCast<VDict>(style->Get(Key("TextStyle"))) : nullptr; }

// Tag 801 holds a style's name, both on the style itself and inside its text set. A null set is
// passed over.
void PutName(VDict* set, Object* name) {
    if (set)
        PutTagObject(set, 801, name);
}

// A clone of the style whose text set (when it has one) is its own copy
// carrying the name as tag 801.
OPtr<StylePropLst> CloneWithName(PropLst* style, Object* name) {
    // Both copies of the name have to change together. The style's own tag 801 is what lookups by
    // paragraph style compare, while the text set carries the name along with the text attributes.
    // Changing the set in place could rename the original style's set too, hence the second clone.
    OPtr<StylePropLst> copy(static_cast<StylePropLst*>(style->Clone()));
    const TagValue v = TagValue::Obj(name);
    copy->PutTag(801, &v);
    if (VDict* set = TextSetOf(style)) {
        OPtr<VDict> own(static_cast<VDict*>(set->Clone()));
        PutName(own.get(), name);
        copy->Put(Key("TextStyle"), own.get());
    }
    return copy;
}

// The colour must not be null. The mask keeps the low 24 bits of the converted value, that is, the
// three colour bytes.
plat::Color DisplayColorOf(Color6* color) {
    uint16_t rgb[3] = {};
    color->GetDrawRGB(rgb, 0);
    return plat::Color(ColorRefFromRGB48(rgb) & 0xFFFFFF);
}

// A null style is not a root. Callers use this to protect the base styles from removal and
// renaming.
bool IsRoot(PropLst* style) { return style && !style->GetParent(); }

// Whether an element (or one inside it) has attributes based on the style,
// or inherits a tiled fill from one of the style's parents.
struct TileVisit {
    PropLst* style = nullptr;
    // Once set, CheckElement returns at once for the elements still to come, so one hit settles
    // the whole walk.
    bool found = false;
    // Counts the levels of nesting above the element being looked at, not the number of elements
    // visited.
    int32_t depth = 0;
};
// Declared ahead because CheckElement and this callback call each other to go down the element
// tree.
void VisitTileElement(Object* contents, void* user);
void CheckElement(Element* e, TileVisit& visit) {
    // Elements nested more than 64 levels deep are not examined, which bounds the recursion.
    if (!e || visit.found || visit.depth > 64)
        return;
    if (PropLst* attrs = e->GetAttrList()) {
        // Using the style directly and using one derived from it are equally circular, since the
        // derived list can inherit the fill being set.
        if (attrs == visit.style || attrs->IsBasedOn(visit.style)) {
            visit.found = true;
            return;
        }
        // Not based on the style: a tiled fill inherited through its parent
        // chain from a list the style is based on would still loop.
        for (PropLst* p = attrs->GetParent() ? ObjectCast<PropLst>(attrs->GetParent()) : nullptr; p;
             p = ObjectCast<PropLst>(p->GetParent()))
            if (visit.style->IsBasedOn(p) && ObjectCast<TileProc>(p->Get(Key("fill"))) &&
                !attrs->Get(Key("fill"))) {
                visit.found = true;
                return;
            }
    }
    // Raised only around the visit to the contents, so siblings see the same depth: an element's
    // children are all checked at depth 1, their children at depth 2.
    ++visit.depth;
    e->ForEachContents(&VisitTileElement, &visit);
    --visit.depth;
}
// The callback gets its state back through the untyped user pointer, and contents that are not
// elements are ignored.
void VisitTileElement(Object* contents, void* user) {
    auto* visit = static_cast<TileVisit*>(user);
    if (auto* e = dynamic_cast<Element*>(contents))
        CheckElement(e, *visit);
}

}  // namespace stylelp_detail


// Raises kTileRecursionError if the tile's artwork uses the style that is to take the fill. If
// style S were filled with a tile holding an element styled S, drawing the tile would need S's
// fill, which is the same tile again. A fill that is not tiled, or a tile without artwork, passes.
void CheckTileRecursion(PropLst* style, Object* fill) {
    auto* tiled = ObjectCast<TileProc>(fill);
    if (!style || !tiled || !tiled->GetTile())
        return;
    stylelp_detail::TileVisit visit;
    visit.style = style;
    stylelp_detail::CheckElement(tiled->GetTile(), visit);
    if (visit.found)
        Raise(kTileRecursionError);
}

// Returns true when the new stroke is acceptable and false when a symbol on one of its brush tips
// uses the style. Unlike CheckTileRecursion it does not raise, so the caller has to test the
// answer. A stroke that is not a brush stroke passes.
bool CheckBrushStyleRecursion(PropLst* style, PropLst* newStyle) {
    auto* stroke = newStyle ? ObjectCast<BrushStroke>(newStyle->Get(stylelp_detail::Key("stroke"))) : nullptr;
    auto* brush = stroke ? ObjectCast<Brush>(stroke->GetBrush()) : nullptr;
    if (!style || !brush)
        return true;
    for (int32_t i = 0; i < brush->TipCount(); ++i) {
        BrushTip* tip = brush->TipAt(i);
        SymbolClass* symbol = tip ? tip->GetSymbol() : nullptr;
        // A tip without a symbol, or a symbol without contents, cannot refer back to the style.
        if (!symbol || !symbol->GetContents())
            continue;
        // A fresh visit for each tip starts again with depth 0 and nothing found.
        stylelp_detail::TileVisit visit;
        visit.style = style;
        stylelp_detail::CheckElement(symbol->GetContents(), visit);
        if (visit.found)
            return false;
    }
    return true;
}

// ---- StyleLP

StyleLP* NewStyleLP() { return NewObject<StyleLP>(); }

StyleLP::~StyleLP() = default;

MName* StyleLP::GetCurrentKey() { return stylelp_detail::Key("CurrentStyle"); }
MName* StyleLP::GetChangedKey() { return stylelp_detail::Key("StyleChanged"); }
MName* StyleLP::GetListKey() { return stylelp_detail::Key("StyleList"); }

// Peeks instead of calling GetAide, so asking for the aide does not create it. The answer is null
// until the panel has been opened, and callers must test for that.
StyleLPAide* StyleLP::GetStyleAide() { return dynamic_cast<StyleLPAide*>(PeekAide()); }

Object* StyleLP::CreateAide() { return MakeListSheetAide<StyleLPAide>(this, classid::kStyleLPAide); }

Object* StyleLP::GetAide() {
    // Read before the base call, which may create the aide. Afterwards a new aide could not be
    // told from an old one.
    const bool had = PeekAide() != nullptr;
    Object* aide = ListPanel::GetAide();
    if (!had && aide) {
        // A new aide has no rows yet, so it is filled from the list once. Later calls skip this
        // because changes then arrive through Notify.
        Fill(GetList());
        if (StyleLPAide* styles = GetStyleAide())
            styles->Enable(GetDocument() != nullptr);
    }
    return aide;
}

// Gives null when there is no current style and also when the value is something other than a
// style, such as the multi-valued marker.
StylePropLst* StyleLP::GetCurrentStyle() { return ObjectCast<StylePropLst>(GetValue(stylelp_detail::Key("CurrentStyle"))); }

// The parent given to new graphic styles, and the source of a fill or stroke when the selection
// has several. Null without a document or its block.
StylePropLst* StyleLP::GetRootGraphicStyle() {
    DocMan* doc = GetDocument();
    return doc && doc->AccessBlock() ? doc->AccessBlock()->GetDefaultStyle() : nullptr;
}

// The text counterpart of GetRootGraphicStyle, used as the parent of new text styles. Null under
// the same conditions.
StylePropLst* StyleLP::GetRootTextStyle() {
    DocMan* doc = GetDocument();
    return doc && doc->AccessBlock() ? doc->AccessBlock()->NormalizeStyles() : nullptr;
}

// The ModalStyle value doubles as the preview flag. BeginStylePreview sets it to the edited style
// and EndStylePreview clears it.
bool StyleLP::IsPreviewing() { return GetValue(stylelp_detail::Key("ModalStyle")) != nullptr; }

void StyleLP::AttachDocument() {
    ListPanel::AttachDocument();
    Subscribe(stylelp_detail::Key("SelectionInfo"), 1, true);
    Subscribe(stylelp_detail::Key("StyleChanged"), 1, false);
    Subscribe(stylelp_detail::Key("TextAttrsCur"), 1, false);
    Subscribe(stylelp_detail::Key("ModalTextDialog"), 1, true);
    // Shows the style of the selection that already exists, since the subscriptions above report
    // on changes.
    if (DocMan* doc = GetDocument(); doc && doc->GetSelectManager()) {
        SelectionSummary summary;
        doc->GetSelectionInfo(&summary);
        ShowSelectionStyle(summary);
    }
}

// Routes value changes to the row display. The aide may not exist yet and the document may be
// gone, so the base class is told first and the rest runs only when both are present.
void StyleLP::Notify(Object* key, Object* value) {
    const bool textWindow = GetValue(stylelp_detail::Key("ModalTextDialog")) != nullptr;
    // While the text dialog is open its own edits drive the panel. Other keys are dropped before
    // the base class sees them, apart from those that report the document itself and the dialog's
    // opening or closing.
    if (textWindow && key != stylelp_detail::Key("TextAttrsCur") && key != stylelp_detail::Key("ModalTextDialog") && key != stylelp_detail::Key("CurrentDocBB") &&
        key != stylelp_detail::Key("DocMan"))
        return;
    ListPanel::Notify(key, value);
    StyleLPAide* aide = GetStyleAide();
    DocMan* doc = GetDocument();
    if (!aide || !doc)
        return;
    // Fetches the selection summary on demand and answers false when the document has no selection
    // manager. Each branch must test the answer before using s.
    auto summary = [&](SelectionSummary* s) {
        if (!doc->GetSelectManager())
            return false;
        doc->GetSelectionInfo(s);
        return true;
    };
    SelectionSummary s;
    if (key == stylelp_detail::Key("SelectionInfo") || key == stylelp_detail::Key("StyleList")) {
        if (summary(&s))
            ShowSelectionStyle(s);
    } else if (key == stylelp_detail::Key("StyleChanged")) {
        // A changed style matters here only if the selection uses it or the summary has flag
        // 0x2000, the case in which FindSelectionStyle gives an answer without a single style.
        if (summary(&s) && value && (value == s.style.get() || (s.flags & 0x2000)))
            ShowSelectionStyle(s);
    } else if (key == stylelp_detail::Key("ModalTextDialog")) {
        aide->UpdateMenus();
    } else if (key == stylelp_detail::Key("TextAttrsCur")) {
        // Outside the dialog, new text attributes can only alter the override mark of a text
        // style. The row is refreshed when a text style is current and the selection reports no
        // style of its own.
        if (!textWindow) {
            StylePropLst* current = GetCurrentStyle();
            if (current && current->IsTextStyle() && summary(&s) && !s.style)
                ShowSelectionStyle(s);
        } else if (auto* set = ObjectCast<VDict>(value)) {
            // Inside the dialog there is no selection to ask, so the style is found by the name
            // stored in the attribute set. Its row is marked as overridden once the edited set
            // differs from the style's own.
            TagValue name;
            set->GetTag(801, &name);
            MList* list = GetList();
            // An attribute set without a name ends the loop before the first item, leaving the
            // display as it was.
            for (int32_t i = 0; list && name.AsObject() && i < list->Count(); ++i) {
                PropLst* style = stylelp_detail::AsStyle(list->At(i));
                if (style && style->IsTextStyle()) {
                    TagValue own;
                    style->GetTag(801, &own);
                    if (CompareObjects(own.AsObject(), name.AsObject()) == 0) {
                        aide->ShowStyle(style, TagSetsDiffer(stylelp_detail::TextSetOf(style), set));
                        break;
                    }
                }
            }
        }
    }
}

// Works out what the panel should mark for a selection. The result is the style or the
// multi-valued marker, and show tells whether to use it. The two are independent: show can be true
// with a null result, so ShowSelectionStyle tests both.
Object* StyleLP::FindSelectionStyle(const SelectionSummary& summary, bool* show) {
    Object* found = nullptr;
    bool answer = false;
    // The paragraph style of a text selection names a text style.
    const TagValue styleName = summary.paraSummary.Value(801);
    // A selection whose paragraphs have different style names has no single name to look up, so
    // found stays null.
    if (!summary.paraSummary.IsMixed(801) && styleName.AsObject()) {
        MList* list = GetList();
        for (int32_t i = 0; list && i < list->Count(); ++i) {
            PropLst* style = stylelp_detail::AsStyle(list->At(i));
            TagValue own;
            if (style && style->IsTextStyle()) {
                style->GetTag(801, &own);
                if (CompareObjects(own.AsObject(), styleName.AsObject()) == 0) {
                    found = style;
                    break;
                }
            }
        }
    }
    // The order of the tests matters, because a summary can carry several of these flags and
    // 0x2000 wins. With it the answer is always shown, as the named text style if there is one and
    // as the marker otherwise.
    if (summary.flags & 0x2000) {
        if (!found)
            found = MultiValuedMarker();
        answer = true;
    } else if (summary.flags & 0x20000) {
        // Here a text style is shown only if the selection has no style of its own and the style
        // found is already the current one.
        if (!summary.style)
            answer = GetCurrentStyle() == found;
    } else if (summary.flags & 0x4008) {
        answer = true;
    }
    *show = answer;
    return found;
}

// Marks the row that belongs to the selection. A text style or the marker from FindSelectionStyle
// goes first, then the summary's own style. If that is null, ShowStyle falls back to the current
// style.
void StyleLP::ShowSelectionStyle(const SelectionSummary& summary) {
    StyleLPAide* aide = GetStyleAide();
    if (!aide)
        return;
    bool show = false;
    Object* found = FindSelectionStyle(summary, &show);
    if (found && show) {
        // Only a real style has a text set to compare with the current attributes. The
        // multi-valued marker is shown without the override mark.
        bool overridden = false;
        if (auto* style = stylelp_detail::AsStyle(found))
            overridden = TagSetsDiffer(stylelp_detail::TextSetOf(style), ObjectCast<VDict>(GetValue(stylelp_detail::Key("TextAttrsCur"))));
        aide->ShowStyle(found, overridden);
        return;
    }
    aide->ShowStyle(summary.style.get(), (summary.flags & 0x1000) != 0);
}

// Applies the current style, not a given row, so callers select the row first. Errors are posted
// here and do not reach the caller.
void StyleLP::ApplyItem() {
    DocMan* doc = GetDocument();
    PropLst* style = GetCurrentStyle();
    if (!doc || !style)
        return;
    MName* name = CommandName(kUndoApplyStyle);
    try {
        ApplyStyleToSelection(doc, name, style);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// The result differs from the names already in use because MakeUniqueName has the last word.
// "Style" stands in when the list string is empty.
std::string StyleLP::MakeNewStyleName() {
    std::string base = LoadListString(20163, kNewStyleNameItem);
    if (base.empty())
        base = "Style";
    return MakeUniqueName(base);
}

// Fills the style's text set from the selected text or, with nothing selected, from the default
// text attributes. False means there was no usable text and the style has not been touched.
// NewItem uses this answer to choose between a text and a graphic style.
bool StyleLP::CaptureTextStyle(PropLst* style, Object* name) {
    DocMan* doc = GetDocument();
    if (!doc || !style)
        return false;
    OPtr<VDict> set;
    List* selection = doc->GetSelection();
    if (selection && selection->Count() > 0) {
        // Only the first selected object is considered, and it must be a text block that has text.
        auto* block = dynamic_cast<TextFormatter*>(selection->At(0));
        TString* text = block ? block->GetText() : nullptr;
        if (!text)
            return false;
        int32_t start = 0, length = 0;
        // Without a selected range the whole shown part of the block is used, provided the block
        // is the only thing selected. A shown range from 120 to 480 gives start 120 and length
        // 360.
        if (!text->GetSelection(&start, &length) || length <= 0) {
            if (selection->Count() != 1)
                return false;
            int32_t first = 0, end = 0;
            block->ShownRange(&first, &end);
            start = first;
            length = std::max<int32_t>(0, end - first);
        }
        // One character is enough to read the attributes of the first paragraph. A range of 360
        // characters starting at 120 shrinks to the character at 120, so later paragraphs have no
        // say.
        if (GetPrefBool("BuildStylesByFirstParagraph") && length > 1)
            length = 1;
        set = text->GetRangeTags(start, length);
    } else {
        // With nothing selected, a text style is made only when the current style is one too.
        // Otherwise the caller goes on to make a graphic style.
        StylePropLst* current = GetCurrentStyle();
        auto* defaults = ObjectCast<VDict>(GetValue(stylelp_detail::Key("TextAttrsDflts")));
        if (!current || !current->IsTextStyle() || !defaults)
            return false;
        set = static_cast<VDict*>(defaults->Clone());
    }
    if (!set)
        return false;
    // Cleaned first and named afterwards, so whatever the cleaning takes out, the set ends up with
    // the given name.
    CleanStyleTags(set.get());
    stylelp_detail::PutName(set.get(), name);
    style->Put(stylelp_detail::Key("TextStyle"), set.get());
    return true;
}

// Rebuilds the text set of a style that already has its name. The name is read from the style, so
// tag 801 must be set before the call. With fromSelection the selected text is tried first, and
// the current text attributes serve when it gives nothing.
void StyleLP::CaptureTextAttributes(PropLst* style, bool fromSelection) {
    TagValue name;
    style->GetTag(801, &name);
    if (fromSelection && CaptureTextStyle(style, name.AsObject()))
        return;
    auto* current = ObjectCast<VDict>(GetValue(stylelp_detail::Key("TextAttrsCur")));
    // Raises when there are no attributes to take. Callers run this within a try block.
    if (!current)
        Raise(0);
    OPtr<VDict> set(static_cast<VDict*>(current->Clone()));
    CleanStyleTags(set.get());
    stylelp_detail::PutName(set.get(), name.AsObject());
    style->Put(stylelp_detail::Key("TextStyle"), set.get());
}

// Copies the current fill or stroke into the style. The result is true when the style does not
// simply mirror the selection, because the value was mixed, was asked to stay undefined or is a
// lens. NewItem then does not apply the new style by itself.
bool StyleLP::CaptureProcedure(PropLst* style, const char* key, const char* property, bool keepUndefined) {
    Object* value = GetValue(stylelp_detail::Key(key));
    const bool undefined = value == MultiValuedMarker();
    // A mixed value cannot be stored, so the root graphic style's fill or stroke takes its place.
    // The "multiple" entry below records that it was undefined.
    if (undefined) {
        StylePropLst* root = GetRootGraphicStyle();
        value = root ? root->Get(stylelp_detail::Key(property)) : nullptr;
    }
    const char* multiple = std::string(property) == "fill" ? "FillMultiple" : "StrokeMultiple";
    bool result = false;
    if (keepUndefined || undefined) {
        // Only a style with a parent can leave its fill or stroke undefined. NewItem therefore
        // sets the parent before it captures.
        if (style->GetParent())
            style->Put(stylelp_detail::Key(multiple), MultiValuedMarker());
        result = true;
    } else {
        // The style is often a clone of an older one, which may still carry the entry from an
        // earlier capture.
        style->Remove(stylelp_detail::Key(multiple));
    }
    OPtr<Object> copy(stylelp_detail::Copy(value));
    // A style's lens shows what lies under each element it is applied to,
    // never the picture the selected element's lens had cached: the copy
    // lets go of it, and the new style is not applied by itself.
    if (auto* lens = ObjectCast<LensFill>(copy.get())) {
        lens->SetSnapshot(nullptr);
        result = true;
    }
    style->PutValue(stylelp_detail::Key(property), copy.get());
    return result;
}

// A mixed halftone is stored as null and reported as undefined. Unlike a fill or stroke, it takes
// nothing from the root style.
bool StyleLP::CaptureHalftone(PropLst* style) {
    Object* value = GetValue(stylelp_detail::Key("CurrentHalftone"));
    if (value == MultiValuedMarker()) {
        style->PutValue(stylelp_detail::Key("halftone"), nullptr);
        return true;
    }
    OPtr<Object> copy(stylelp_detail::Copy(value));
    style->PutValue(stylelp_detail::Key("halftone"), copy.get());
    return false;
}

// Runs one undoable change to the style list. A null oldStyle adds newStyle, a null newStyle
// removes oldStyle, and with both the new one replaces the old. The selection is passed along only
// if the style is to be applied to it too.
void StyleLP::RunStyleCommand(MName* name, PropLst* oldStyle, PropLst* newStyle, bool makeCurrent,
                              bool withSelection) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    Object* elements = withSelection ? static_cast<Object*>(doc->GetSelection()) : nullptr;
    OPtr<PropLstCmd> command(PropLstCmd::Create(doc, name, oldStyle, newStyle, GetList(), elements));
    if (makeCurrent)
        command->SetStoredStyle(newStyle);
    doc->DoCommand(command.get());
}

// The text style form of RunStyleCommand. Creating the command can yield null, in which case
// nothing is run.
void StyleLP::RunTextStyleCommand(MName* name, PropLst* oldStyle, PropLst* newStyle) {
    DocMan* doc = GetDocument();
    if (!doc)
        return;
    OPtr<TextStyleCmd> command(TextStyleCmd::Create(doc, name, oldStyle, newStyle, GetList()));
    if (command)
        doc->DoCommand(command.get());
}

// Makes a style from what is selected, adds it to the list and may apply it. Selected text leads
// to a text style and anything else to a graphic one.
void StyleLP::NewItem() {
    DocMan* doc = GetDocument();
    if (!doc || !GetList())
        return;
    MName* name = CommandName(kUndoNewItem);
    try {
        OPtr<StylePropLst> style(NewObject<StylePropLst>());
        OPtr<UString> styleName(NewUString(MakeNewStyleName().c_str()));
        const TagValue v = TagValue::Obj(styleName.get());
        // The name goes on before any capture, and the same string object is passed on for the
        // text set.
        style->PutTag(801, &v);
        bool apply = false;
        if (CaptureTextStyle(style.get(), styleName.get())) {
            style->SetParent(GetRootTextStyle());
        } else {
            // An empty child of the root is already a valid style. The current fill, stroke and
            // halftone are added only if the preference asks for it.
            style->SetParent(GetRootGraphicStyle());
            if (GetPrefBool("NewStylesTakeCurProps")) {
                bool undefined = CaptureProcedure(style.get(), "FillProc", "fill", false);
                // The capture stands on the left of || on purpose. With the operands swapped, an
                // undefined fill would short-circuit the expression and the stroke would not be
                // captured at all.
                undefined = CaptureProcedure(style.get(), "StrokeProc", "stroke", false) || undefined;
                undefined = CaptureHalftone(style.get()) || undefined;
                // Applying the style to a selection with mixed values would flatten them, so one
                // undefined part is enough to prevent it.
                apply = !undefined && GetPrefBool("NewStylesAutoApply");
            }
        }
        // Set before the command runs, so the panel can recognise the new item when the list
        // changes. The handler below clears it again if the command fails.
        SetPendingItem(style.get());
        RunStyleCommand(name, nullptr, style.get(), true, apply);
    } catch (const ExceptionRec& e) {
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), name);
    }
}

void StyleLP::DuplicateItem() { DuplicateStyle(GetCurrentStyle()); }

// Duplicates the given style under a new name and makes the copy current. An object that is not a
// style is ignored.
void StyleLP::DuplicateStyle(Object* object) {
    auto* style = ObjectCast<StylePropLst>(object);
    if (!style || !GetDocument())
        return;
    MName* name = CommandName(kUndoDuplicateItem);
    try {
        OPtr<UString> copyName(NewUString(MakeCopyName(style).c_str()));
        OPtr<StylePropLst> copy;
        if (stylelp_detail::IsRoot(style) && !style->IsTextStyle()) {
            // The root graphic style's copy is an empty style based on it.
            copy = NewObject<StylePropLst>();
            const TagValue v = TagValue::Obj(copyName.get());
            copy->PutTag(801, &v);
            copy->SetParent(GetRootGraphicStyle());
        } else {
            copy = stylelp_detail::CloneWithName(style, copyName.get());
            // The clone of a root text style is hung below that root, so the copy does not become
            // a second root.
            if (stylelp_detail::IsRoot(style))
                copy->SetParent(style);
        }
        SetPendingItem(copy.get());
        RunStyleCommand(name, nullptr, copy.get(), true, false);
    } catch (const ExceptionRec& e) {
        SetPendingItem(nullptr);
        PostError(e.code(), e.context(), name);
    }
}

// Root styles are refused because other styles are based on them. Text and graphic styles are
// removed through different commands.
void StyleLP::RemoveCurrentItem() {
    StylePropLst* style = GetCurrentStyle();
    if (!style || stylelp_detail::IsRoot(style) || !GetDocument())
        return;
    MName* name = CommandName(kUndoRemoveItem);
    try {
        if (style->IsTextStyle())
            RunTextStyleCommand(name, style, nullptr);
        else
            RunStyleCommand(name, style, nullptr, false, false);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Removes several styles as a single undo step. The list passed in is emptied on the way, so a
// caller that still needs its items must keep its own copy.
void StyleLP::RemoveItems(MList* list) {
    DocMan* doc = GetDocument();
    if (!doc || !list || list->Count() == 0)
        return;
    MName* name = CommandName(kUndoRemoveItem);
    try {
        OPtr<MultiCmd> all(MultiCmd::Create(doc, name));
        int32_t added = 0;
        // Hold the styles while the list empties.
        std::vector<OPtr<Object>> held;
        while (list->Count() > 0) {
            held.emplace_back(list->At(0));
            list->RemoveAt(0);
        }
        for (const OPtr<Object>& item : held) {
            auto* style = ObjectCast<StylePropLst>(item.get());
            // Skips roots, objects that are not styles, and styles no longer in the panel's list.
            // A mixed selection that includes a root still removes the others.
            if (!style || stylelp_detail::IsRoot(style) || IndexOf(style) < 0)
                continue;
            if (style->IsTextStyle()) {
                OPtr<TextStyleCmd> part(TextStyleCmd::Create(doc, name, style, nullptr, GetList()));
                if (!part)
                    continue;
                // Each part runs before the next is created, so later commands and the IndexOf
                // test see the list as the earlier removals left it.
                part->Do();
                all->Add(part.get());
            } else {
                OPtr<PropLstCmd> part(PropLstCmd::Create(doc, name, style, nullptr, GetList(), nullptr));
                part->SetStoredStyle(GetRootGraphicStyle());
                part->Do();
                all->Add(part.get());
            }
            ++added;
        }
        // When everything was skipped, no empty step is put into the undo history.
        if (added > 0)
            doc->DoCommand(all.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Graphic styles are renamed by the base class. A text style is replaced by a renamed clone,
// because its name is also stored in the text set that paragraphs refer to.
void StyleLP::RenameItem(int32_t index, const std::string& text) {
    // Renaming is refused with a beep while the text dialog is open, since Notify finds the
    // dialog's style by name.
    if (GetValue(stylelp_detail::Key("ModalTextDialog"))) {
        plat::beep();
        return;
    }
    auto* style = ObjectCast<StylePropLst>(ItemAt(index));
    DocMan* doc = GetDocument();
    if (!style || !doc || stylelp_detail::IsRoot(style) || text.empty())
        return;
    if (!style->IsTextStyle()) {
        ListPanel::RenameItem(index, text);
        return;
    }
    OPtr<UString> newName(NewUString(text.c_str()));
    TagValue present;
    style->GetTag(801, &present);
    // Tested before the search for duplicates, which would otherwise find the style itself and
    // warn about its own name.
    if (CompareObjects(newName.get(), present.AsObject()) == 0)
        return;
    if (FindNamed(newName.get())) {
        ListPanelWarning(0, text);
        return;
    }
    MName* name = CommandName(kUndoRenameItem);
    try {
        OPtr<StylePropLst> renamed(stylelp_detail::CloneWithName(style, newName.get()));
        RunTextStyleCommand(name, style, renamed.get());
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Gives the style at the row the attributes of the current selection. The work is done on a clone,
// so if a capture or recursion check fails, the style in the list stays as it was.
void StyleLP::RedefineStyle(int32_t index) {
    auto* style = ObjectCast<StylePropLst>(ItemAt(index));
    if (!style || !GetDocument())
        return;
    MName* name = CommandName(kUndoRedefineStyle);
    try {
        OPtr<StylePropLst> clone(static_cast<StylePropLst*>(style->Clone()));
        if (style->IsTextStyle()) {
            CaptureTextAttributes(clone.get(), true);
            RunTextStyleCommand(name, style, clone.get());
        } else {
            CaptureProcedure(clone.get(), "FillProc", "fill", false);
            CaptureProcedure(clone.get(), "StrokeProc", "stroke", false);
            CaptureHalftone(clone.get());
            // The new fill lies in the clone, but existing artwork refers to the original style,
            // so the original is the one to look for in the tile.
            CheckTileRecursion(style, clone->Get(stylelp_detail::Key("fill")));
            if (!CheckBrushStyleRecursion(style, clone.get()))
                Raise(kBrushRecursionError);
            RunStyleCommand(name, style, clone.get(), false, false);
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Bases the current style on the one at the given row. If B is based on A, choosing B as A's
// parent would close a loop, so the call returns without a command.
void StyleLP::SetStyleParent(int32_t index) {
    StylePropLst* style = GetCurrentStyle();
    auto* parent = ObjectCast<StylePropLst>(ItemAt(index));
    if (!style || !parent || !GetDocument())
        return;
    MName* name = CommandName(kUndoRedefineStyle);
    // A style never takes itself, one based on it or one of the other kind.
    if (parent == style || parent->IsBasedOn(style) || parent->IsTextStyle() != style->IsTextStyle())
        return;
    try {
        OPtr<StylePropLst> clone(static_cast<StylePropLst*>(style->Clone()));
        clone->SetParent(parent);
        RunStyleCommand(name, style, clone.get(), false, false);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
}

// Loads the style's attributes into the current values, so that the dialogs edit them as if they
// belonged to a selection. The values replaced are kept in the saved members for EndStylePreview.
// A second preview cannot start while one is running, as it would overwrite them.
void StyleLP::BeginStylePreview(int32_t index) {
    auto* style = ObjectCast<StylePropLst>(ItemAt(index));
    if (!style || !GetDocument() || IsPreviewing())
        return;
    // Pending changes are flushed before the present values are saved and replaced.
    FlushPendingDocChanges();
    if (style->IsTextStyle()) {
        savedText_ = GetValue(stylelp_detail::Key("TextAttrsCur"));
        try {
            // The dialog works on a copy, so the style's own text set stays unchanged until the
            // preview is committed.
            OPtr<Object> set(stylelp_detail::Copy(stylelp_detail::TextSetOf(style)));
            SetValue(stylelp_detail::Key("TextAttrsCur"), set.get());
            // Set last, so IsPreviewing turns true only after the attributes are in place. On
            // failure the handler restores the old set and passes the exception on.
            SetValue(stylelp_detail::Key("ModalStyle"), style);
        } catch (const ExceptionRec&) {
            SetValue(stylelp_detail::Key("TextAttrsCur"), savedText_.get());
            SetValue(stylelp_detail::Key("ModalStyle"), nullptr);
            savedText_ = nullptr;
            throw;
        }
        return;
    }
    savedFill_ = GetValue(stylelp_detail::Key("FillProc"));
    savedStroke_ = GetValue(stylelp_detail::Key("StrokeProc"));
    savedHalftone_ = GetValue(stylelp_detail::Key("CurrentHalftone"));
    try {
        SetValue(stylelp_detail::Key("CurrentHalftone"), style->Get(stylelp_detail::Key("halftone")));
        SetValue(stylelp_detail::Key("StrokeProc"), style->Get(stylelp_detail::Key("stroke")));
        SetValue(stylelp_detail::Key("FillProc"), style->Get(stylelp_detail::Key("fill")));
        SetValue(stylelp_detail::Key("ModalStyle"), style);
    } catch (const ExceptionRec&) {
        SetValue(stylelp_detail::Key("ModalStyle"), nullptr);
        throw;
    }
}

// Finishes what BeginStylePreview started. A cancel puts the saved values back, while a commit
// captures the edited values into a new version of the style and runs it as a command. The smart
// pointer holds the style after ModalStyle, the value it came from, is cleared.
void StyleLP::EndStylePreview(bool commit, int32_t parentIndex, bool fillUndefined, bool strokeUndefined) {
    OPtr<StylePropLst> style(ObjectCast<StylePropLst>(GetValue(stylelp_detail::Key("ModalStyle"))));
    if (!GetValue(stylelp_detail::Key("ModalStyle")))
        return;
    RequestIdleUpdate();
    SetValue(stylelp_detail::Key("ModalStyle"), nullptr);
    MName* name = CommandName(kUndoRedefineStyle);
    // Takes the parent chosen in the dialog unless the row holds no style, holds the edited style
    // itself or holds one based on it. In those cases the present parent stays.
    auto parentFor = [&](PropLst* edited) -> PropLst* {
        auto* parent = ObjectCast<StylePropLst>(ItemAt(parentIndex));
        if (!parent || parent == edited || parent->IsBasedOn(edited))
            return ObjectCast<PropLst>(edited->GetParent());
        return parent;
    };
    // The style may have left the list during the preview, and then there is nothing to redefine.
    const bool inList = style && IndexOf(style.get()) >= 0;
    if (style && style->IsTextStyle()) {
        OPtr<Object> saved = std::move(savedText_);
        savedText_ = nullptr;
        if (!commit || !inList) {
            if (!commit)
                SetValue(stylelp_detail::Key("TextAttrsCur"), saved.get());
            return;
        }
        // Has to be matched by EndSyncChangeNotify on every way out, including the exception path
        // below.
        BeginSyncChangeNotify();
        try {
            // A text style is rebuilt from an empty one and gets just the name, the captured text
            // set and the parent.
            OPtr<StylePropLst> fresh(NewObject<StylePropLst>());
            TagValue n;
            style->GetTag(801, &n);
            fresh->PutTag(801, &n);
            // Passing false reads the attributes edited in the dialog. The selected text is not
            // what was being edited.
            CaptureTextAttributes(fresh.get(), false);
            fresh->SetParent(parentFor(style.get()));
            RunTextStyleCommand(name, style.get(), fresh.get());
        } catch (...) {
            // Catches everything so that the notification bracket is closed, then passes the
            // exception on. The graphic branch below posts the error itself and goes on to its
            // closing call.
            EndSyncChangeNotify();
            throw;
        }
        EndSyncChangeNotify();
        return;
    }
    OPtr<Object> fill = std::move(savedFill_), stroke = std::move(savedStroke_),
                 halftone = std::move(savedHalftone_);
    savedFill_ = savedStroke_ = savedHalftone_ = nullptr;
    if (!commit) {
        SetValue(stylelp_detail::Key("CurrentHalftone"), halftone.get());
        SetValue(stylelp_detail::Key("StrokeProc"), stroke.get());
        SetValue(stylelp_detail::Key("FillProc"), fill.get());
        return;
    }
    if (!inList)
        return;
    BeginSyncChangeNotify();
    try {
        OPtr<StylePropLst> clone(static_cast<StylePropLst*>(style->Clone()));
        CaptureProcedure(clone.get(), "FillProc", "fill", fillUndefined);
        CaptureProcedure(clone.get(), "StrokeProc", "stroke", strokeUndefined);
        CaptureHalftone(clone.get());
        // The same checks as in RedefineStyle, made before the command so that a circular fill or
        // brush does not reach the document.
        CheckTileRecursion(style.get(), clone->Get(stylelp_detail::Key("fill")));
        if (!CheckBrushStyleRecursion(style.get(), clone.get()))
            Raise(kBrushRecursionError);
        // The parent is set only if it really changes, and a style without one stays without one.
        if (PropLst* parent = parentFor(style.get()); parent && parent != clone->GetParent())
            clone->SetParent(parent);
        RunStyleCommand(name, style.get(), clone.get(), false, false);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), name);
    }
    EndSyncChangeNotify();
}

// Starts from a copy of the style list, walks the layers and strikes out each style found in use.
// What is left goes to RemoveItems, which keeps the root styles, so they need no special care
// here.
void RemoveUnusedStyles(StyleLP* manager, DocMan* document) {
    if (!manager || !document)
        return;
    auto* styles = ObjectCast<MList>(document->GetValue(stylelp_detail::Key("StyleList")));
    auto* layers = ObjectCast<MList>(document->GetValue(stylelp_detail::Key("LayerList")));
    if (!styles)
        return;
    OPtr<MList> working(static_cast<MList*>(styles->Clone()));
    struct Visit {
        MList* working;
        // Limits the descent to 200 levels, in the same way as the depth in TileVisit.
        int32_t depth = 0;
    } visit{working.get()};
    struct Walk {
        static void Contents(Object* contents, void* user) {
            auto* v = static_cast<Visit*>(user);
            auto* e = dynamic_cast<Element*>(contents);
            if (!e || v->depth > 200 || e->IsKindOf(300) || e->IsHidden())
                return;
            if (auto* block = dynamic_cast<TextFormatter*>(e)) {
                TString* text = block->GetText();
                // Each paragraph's style name takes its style off the list.
                for (int32_t p = 0; text && p < text->Count(); ++p) {
                    VDict* para = text->ParaTagsAt(text->ParagraphStart(p));
                    TagValue name;
                    if (para)
                        para->GetTag(801, &name);
                    // Stops at the first style with the paragraph's name. A style struck out
                    // earlier is no longer found, so repeated paragraph styles do no harm.
                    for (int32_t i = 0; name.AsObject() && i < v->working->Count(); ++i) {
                        TagValue own;
                        v->working->At(i)->GetTag(801, &own);
                        if (CompareObjects(own.AsObject(), name.AsObject()) == 0) {
                            v->working->RemoveAt(i);
                            break;
                        }
                    }
                }
                // A text block counts through its paragraphs only, so its attribute list and
                // contents are not visited.
                return;
            }
            // The whole parent chain counts as used. If B is based on A and an element uses B,
            // both are struck out, because removing A would take away what B inherits.
            if (PropLst* attrs = e->GetAttrList())
                for (PropLst* p = attrs; p; p = ObjectCast<PropLst>(p->GetParent()))
                    if (int32_t i = v->working->IndexOf(p); i >= 0)
                        v->working->RemoveAt(i);
            ++v->depth;
            e->ForEachContents(&Walk::Contents, v);
            --v->depth;
        }
    };
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = dynamic_cast<Element*>(layers->At(i)))
            layer->ForEachContents(&Walk::Contents, &visit);
    manager->RemoveItems(working.get());
}

// ---- StyleLPAide

StyleLPAide::~StyleLPAide() {
    CloseListSheet(*this, stylelp_detail::TheState(), nameEditor_);
    marker_ = plat::Bitmap();
}

StyleLP* StyleLPAide::GetStyleLP() const { return ObjectCast<StyleLP>(GetManager()); }
bool StyleLPAide::IsEditingName() const { return stylelp_detail::TheState().editing; }
plat::MenuId StyleLPAide::GetPanelMenu() const { return stylelp_detail::TheState().panelMenu; }
plat::MenuId StyleLPAide::GetContextMenu() const { return stylelp_detail::TheState().contextMenu; }
// Preview mode is the list view's grid layout. Without a view the answer is false.
bool StyleLPAide::IsPreviewMode() const { return GetListView() && GetListView()->IsGrid(); }

VeltoAide* StyleLPAide::InitAide(int32_t classId) {
    ListPanelAide::InitAide(classId);
    // The marker bitmap is optional. If it is empty, DrawRow leaves the override mark out of the
    // grid cells.
    if (const plat::Module* script = GetScriptModule())
        marker_ = script->bitmap(plat::ResId(kStyleMarkerBitmap));
    OpenListSheet(
        *this, kStyleListSheet, classid::kStyleLP, [this](plat::Event& e) { return SheetEvent(e); },
        [this](plat::WindowId w) { InitSheetWindow(w); });
    return this;
}

// Builds the list view inside the sheet window. It also runs from SheetEvent, which first checks
// that no view exists.
void StyleLPAide::InitSheetWindow(plat::WindowId dialog) {
    ListSheetState& st = stylelp_detail::TheState();
    // The context menu: the panel menu without the display mode, the
    // library and the whole-list items.
    if (BindListSheetWindow(*this, st, dialog, kStyleMenuButton, kStyleListSheet, kStyleListSheet))
        if (plat::MenuId popup = plat::subMenu(st.contextMenu, 0))
            for (uint32_t item : {207u, 208u, 209u, 210u, 201u})
                plat::deleteMenu(popup, item, plat::MF_BYCOMMAND);
    const int16_t h = ListSheetRowHeight();
    ListView* view = NewListView(this, dialog, kStyleListItem, h, 36);
    SetListView(view, true);
    // Restores the layout that the display mode command stored under the same preference name.
    view->SetGrid(GetPrefBool("GridStyleList"));
    SetListSheetMinimumSize(*this, st, 71, h);
}

void StyleLPAide::Enable(bool flag) {
    if (plat::WindowId w = GetDialogWindow(); w && plat::isWindow(w)) {
        EnableWindowTree(w, flag);
        // The window itself stays enabled even when its controls are switched off, so the panel
        // still responds as a window without a document.
        plat::enable(w, true);
    }
}

void StyleLPAide::AddRow(Object* object, int32_t index) {
    ListView* view = GetListView();
    auto* style = ObjectCast<StylePropLst>(object);
    if (!view || !style)
        return;
    ListElement* element = NewListElement(style, int16_t(GetFirstRowId() + index));
    // 31 sets the five lowest row flags and 6 only the bits 2 and 4, so a root style's row lacks
    // 1, 8 and 16. The mouse and menu code reads these flags to decide what a row allows.
    element->SetFlags(style->GetParent() ? 31 : 6);
    // The element must be in the view before DrawRow, which fetches it from there by index.
    view->SetRow(element, index);
    DrawRow(index, kRowDrawNormal);
}

// The style of the selection takes precedence over the row asked for. The base class marks the
// given index only if the selection has no style.
void StyleLPAide::MarkCurrentRow(int32_t index, bool pending) {
    StyleLP* manager = GetStyleLP();
    DocMan* doc = manager ? manager->GetDocument() : nullptr;
    if (doc && doc->GetSelectManager()) {
        SelectionSummary s;
        doc->GetSelectionInfo(&s);
        if (s.style) {
            ShowStyle(s.style.get(), (s.flags & 0x1000) != 0);
            return;
        }
    }
    ListPanelAide::MarkCurrentRow(index, pending);
}

// Makes the style's row current and sets or clears its override mark. A null style stands for the
// current one, and the multi-valued marker leaves no row current.
void StyleLPAide::ShowStyle(Object* style, bool overridden) {
    ListView* view = GetListView();
    StyleLP* manager = GetStyleLP();
    if (!view || !manager)
        return;
    // Null clears the rows the list selected (an empty list would leave them
    // marked beside the current row).
    view->SetSelection(nullptr);
    if (!style)
        style = manager->GetValue(MNameIntern("CurrentStyle"));
    if (!style)
        return;
    // The marker is not a list item, so it maps to -1. The old row is then cleared below and no
    // new one is marked.
    const int32_t row = style == MultiValuedMarker() ? -1 : manager->IndexOf(style);
    const int32_t previous = view->GetCurrentRow();
    const bool same = row >= 0 && row == previous;
    if (ListElement* e = row >= 0 ? view->GetRow(row) : nullptr) {
        const bool was = e->HasFlags(kStyleRowOverridden);
        if (overridden)
            e->SetFlags(uint16_t(e->GetFlags() | kStyleRowOverridden));
        else
            e->ClearFlags(kStyleRowOverridden);
        // The normal mode is needed in one case: the row was already current, had the override
        // mark and now loses it. Only repainting the whole sample removes the marker bitmap. In
        // the other cases the marking mode is enough, and DrawRow can skip the costly sample.
        DrawRow(row, !same || !was || overridden ? kRowDrawMarking : kRowDrawNormal);
    }
    if (same)
        return;
    // The row that was current gives up its override mark, which describes the selection and not
    // the style.
    if (ListElement* old = previous >= 0 ? view->GetRow(previous) : nullptr) {
        old->ClearFlags(kStyleRowOverridden);
        DrawRow(previous, kRowDrawNormal);
    }
    view->SetCurrentRow(row, false);
}

// Paints one row, either as a sample cell in the grid or as an icon with a name in the list. Rows
// out of range are ignored, and so is everything while drawing is switched off.
void StyleLPAide::DrawRow(int32_t row, int32_t mode) {
    ListView* view = GetListView();
    if (!view || !GetStyleLP() || !IsDrawingEnabled() || row < 0 || row >= view->GetRowCount())
        return;
    // The row under the name edit field is left alone, so the field is not painted over.
    // ActivateRow draws it when the edit ends.
    if (IsEditingName() && stylelp_detail::TheState().editedRow == row)
        return;
    ListElement* element = view->GetRow(row);
    if (!element || element->HasFlags(0x100))
        return;
    // Without a drawing context the request goes to the view instead. It is passed on in normal
    // mode, so the row is painted in full.
    if (!view->GetDrawDC()) {
        view->DrawRow(row, kRowDrawNormal);
        return;
    }
    plat::DC& dc = *view->GetDrawDC();
    plat::Rect r;
    if (view->GetRowRect(row, &r) < 0)
        return;
    auto* style = ObjectCast<StylePropLst>(element->GetObject());
    const bool selected = element->HasFlags(kListRowSelected);
    const bool marked = element->HasFlags(kStyleRowOverridden);
    const bool text = style && style->IsTextStyle();
    const plat::Color ink = plat::rgb(0, 0, 0);
    if (view->IsGrid()) {
        // The sample drawn with the style itself; a thin stroke keeps its
        // right and bottom edges inside the cell.
        plat::Rect sample = r;
        if (auto* stroke = style ? ObjectCast<Procedure>(style->Get(stylelp_detail::Key("stroke"))) : nullptr) {
            LineParams p;
            stroke->GetLineParams(&p, true);
            if (p.width <= kFixedOne) {
                --sample.right;
                --sample.bottom;
            }
        }
        // In marking mode an unmarked cell keeps its sample and gets only a new frame. A marked
        // cell is painted again so that the marker lies on a clean sample.
        if (mode != kRowDrawMarking || marked) {
            plat::Rect drawn = sample;
            DrawStylePreview(dc, &drawn, style, kSamplePanelMode, stylelp_detail::SampleText());
        }
        // The white frame of an unselected cell is drawn as well, because it wipes out the black
        // one left by an earlier selection.
        dc.frameRect(r, plat::Brush::solid(selected ? ink : plat::rgb(255, 255, 255)));
        // The selection overrides the style: the marker in the cell's
        // bottom-left corner, inside the frame.
        if (marked && !marker_.empty()) {
            const int32_t mw = marker_.width(), mh = marker_.height();
            dc.stretchDib(plat::Rect{r.left + 1, r.bottom - 1 - mh, r.left + 1 + mw, r.bottom - 1}, marker_,
                          plat::Rect{0, 0, mw, mh}, plat::SRCCOPY);
        }
        return;
    }
    const int32_t h = r.bottom - r.top;
    dc.fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    // The kind mark: the program's bitmap 30040 (graphic) or 30041 (text)
    // laid over the background with AND; without it a small square or a T.
    plat::Rect icon{r.left + 1, r.top + (h - 12) / 2, r.left + 13, r.top + (h - 12) / 2 + 12};
    const plat::Module* program = GetProgramModule();
    const plat::Bitmap mark = program ? program->bitmap(plat::ResId(text ? 30041u : 30040u)) : plat::Bitmap();
    // The mark is combined with AND, so its white parts let the button colour show through. If the
    // bitmap is missing, text styles get a bold T and graphic ones a small frame.
    if (!mark.empty()) {
        dc.stretchDib(icon, mark, plat::Rect{0, 0, mark.width(), mark.height()}, plat::SRCAND);
    } else if (text) {
        dc.setBkMode(plat::TRANSPARENT);
        dc.setFont(GetDialogFont(kBoldDialogFont));
        dc.setTextColor(ink);
        plat::drawText(dc, "T", icon, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_CENTER);
    } else {
        dc.frameRect({icon.left + 2, icon.top + 2, icon.right - 2, icon.bottom - 2}, plat::Brush::solid(ink));
    }
    // With the row starting at 0, the icon covers 1 to 13 and the label begins at 17. RowEvent
    // divides a row into icon and name at about the same place.
    plat::Rect label{icon.right + 4, r.top, r.right, r.bottom + 1};
    dc.fillRect(label, plat::Brush::solid(plat::sysColor(selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW)));
    dc.setTextColor(plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
    dc.setBkMode(plat::TRANSPARENT);
    dc.setFont(GetDialogFont(text ? kBoldDialogFont : 1));
    std::string name = ItemNameText(style);
    if (name.size() > kListNameLimit)
        name.resize(kListNameLimit);
    // The plus sign for an overridden style is added after the name is shortened, so the limit
    // cannot cut it off. DT_NOPREFIX keeps an ampersand in a name from being drawn as an
    // underline.
    plat::drawText(dc, (marked ? "+" : "") + name, label,
                   plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS | plat::DT_NOPREFIX);
}

void StyleLPAide::CancelNameEdit() { CancelListNameEdit(*this, stylelp_detail::TheState(), nameEditor_); }

void StyleLPAide::StartNameEdit(int32_t row) {
    ListView* view = GetListView();
    StyleLP* manager = GetStyleLP();
    plat::Rect r;
    if (!view || !manager || view->GetRowRect(row, &r) < 0)
        return;
    // The field covers the name and leaves the icon visible. A row from 0 to 150 gives a field at
    // 16 that is 134 wide.
    StartListNameEdit(*this, stylelp_detail::TheState(), nameEditor_, row, r.left + 16, r.top, r.right - r.left - 16, 13,
                      ItemNameText(manager->ItemAt(row)));
}

// Ends a name edit and renames the row. The edited row is reported back and may differ from the
// one activated, so the rename and the redraw use edited.
void StyleLPAide::ActivateRow(int32_t row) {
    std::string text;
    int32_t edited = row;
    if (!TakeListNameEdit(stylelp_detail::TheState(), nameEditor_, row, &text, &edited))
        return;
    if (!text.empty())
        RenameRow(edited, text);
    // Drawn even when the text was empty or the name unchanged, because DrawRow skipped the row
    // during the edit.
    DrawRow(edited, kRowDrawNormal);
}

void StyleLPAide::RemoveCurrentRow() {
    ListView* view = GetListView();
    StyleLP* manager = GetStyleLP();
    ListElement* e = view ? view->GetRow(view->GetCurrentRow()) : nullptr;
    if (!manager || !e || !e->HasFlags(kStyleRowRemove))
        return;
    // RemoveCurrentItem works on the current style, not on a row, so the row is selected first.
    // Afterwards the first item becomes the selected one.
    manager->SelectItem(view->GetCurrentRow());
    manager->RemoveCurrentItem();
    manager->SelectItem(0);
}

void StyleLPAide::DragRowOut(int32_t row) {
    // The style follows the pointer; a document view that takes the drop
    // applies it to the element (a text style to the paragraph) there.
    ListView* view = GetListView();
    StyleLP* manager = GetStyleLP();
    auto* style = manager ? ObjectCast<StylePropLst>(manager->ItemAt(row)) : nullptr;
    if (!view || !style)
        return;
    // Keeps the style alive for the length of the drag, even if it leaves the list meanwhile.
    OPtr<StylePropLst> held(style);
    StartStyleDrag(view->GetWindow(), style, style->IsTextStyle());
}

// Handles the mouse on one row and returns true if the event was used. In the list the left 16
// pixels belong to the icon and the rest to the name, while a grid cell is treated as a whole.
bool StyleLPAide::RowEvent(int32_t row, int32_t event, int32_t x, int32_t y) {
    ListView* view = GetListView();
    StyleLP* manager = GetStyleLP();
    ListSheetState& st = stylelp_detail::TheState();
    ListElement* element = view && row >= 0 ? view->GetRow(row) : nullptr;
    // Without a row, a manager or a document nothing can be done, except that an open name edit is
    // given up.
    if (!element || !manager || !manager->GetDocument()) {
        if (st.editing)
            CancelNameEdit();
        return false;
    }
    const uint16_t flags = element->GetFlags();
    plat::Rect r;
    view->GetRowRect(row, &r);
    const int32_t lx = x - r.left;
    const bool preview = view->IsGrid();
    try {
        switch (event) {
        case kListLeftDown:
            // A click during a name edit only ends the edit. It does not also start a drag.
            if (st.editing) {
                CancelNameEdit();
                return true;
            }
            // Pressing on the name drags the row within the list, and pressing on the icon, 1 to
            // 14, drags the style out to the document. At 15 neither starts.
            if (!preview && (flags & kStyleRowDrag) && lx > 15) {
                view->BeginRowDrag(row);
                return true;
            }
            // The press must lie inside the row's edges. For a row from 20 to 36, y has to be
            // between 22 and 34.
            if ((preview || (lx >= 1 && lx <= 14)) && y > r.top + 1 && y < r.bottom - 1) {
                DragRowOut(row);
                return true;
            }
            return false;
        case kListDoubleClick:
            if (!preview && row == view->GetCurrentRow() && (flags & kStyleRowRename)) {
                StartNameEdit(row);
                return true;
            }
            return false;
        case kListRightDown:
            if (st.editing)
                CancelNameEdit();
            // A right click on a row outside the selection selects and applies it first. On a
            // selected row the selection stays, so the menu can act on several styles.
            if (!view->IsRowSelected(row)) {
                view->SetCurrentRow(row, false);
                manager->SelectItem(row);
                manager->ApplyItem();
            }
            return true;
        case kListRightUp:
            if (!st.editing && st.contextMenu)
                if (plat::MenuId popup = plat::subMenu(st.contextMenu, 0)) {
                    // Brings the menu items up to date just before they are shown, since the
                    // selection may have changed since the last time.
                    UpdateMenus();
                    plat::trackPopup(popup, plat::TPM_LEFTALIGN | plat::TPM_RIGHTBUTTON, plat::cursorPos(),
                                     GetDialogWindow());
                }
            return true;
        case kListCancel:
            if (st.editing)
                CancelNameEdit();
            return true;
        case kListLeftUp:
            // Releases over the icon are ignored in the list because that area is for dragging
            // styles out.
            if (st.editing || !(flags & kStyleRowClick) || (!preview && lx < 16))
                return false;
            // A negative key state means that the key is held down.
            if (plat::keyState(plat::VK_MENU) < 0) {
                // Alt: the style opens for editing without being applied.
                RunEditStyleDialog(this, row);
            } else {
                // Done before SetCurrentRow, while the view can still name the old current row.
                if (row != view->GetCurrentRow())
                    if (ListElement* old = view->GetRow(view->GetCurrentRow()))
                        old->ClearFlags(kStyleRowOverridden);
                view->SetCurrentRow(row, false);
                manager->SelectItem(row);
                manager->ApplyItem();
            }
            // Gives the keyboard back to the main window, so the next keystrokes do not stay with
            // the panel.
            if (MApp* app = GetFrameAide(); app && app->GetFrameWindow())
                plat::setFocus(app->GetFrameWindow());
            return true;
        default:
            return false;
        }
    } catch (const ExceptionRec& e) {
        // Posted here and reported as handled, so the exception does not travel on into the view's
        // mouse code.
        PostError(e.code(), e.context(), nullptr);
        return true;
    }
}

// Enables the style commands in both the panel and the context menu according to the selected
// rows. It can also change the selection, as described below.
void StyleLPAide::UpdateMenus() {
    ListView* view = GetListView();
    ListSheetState& st = stylelp_detail::TheState();
    if (!view)
        return;
    const int32_t current = view->GetCurrentRow();
    ListElement* row = view->GetRow(current);
    OPtr<MList> selected(view->CopySelection());
    // The current row joins a selection that lacks it, so the count below covers every style a
    // command would act on. An empty selection is left empty.
    if (row && selected && selected->IndexOf(row->GetObject()) < 0 && selected->Count() > 0) {
        selected->Append(row->GetObject());
        view->SetSelection(selected.get());
    }
    const bool several = view->GetSelectionCount() > 1;
    for (plat::MenuId menu : {st.panelMenu ? plat::subMenu(st.panelMenu, 0) : plat::MenuId(0),
                              st.contextMenu ? plat::subMenu(st.contextMenu, 0) : plat::MenuId(0)}) {
        if (!menu)
            continue;
        auto set = [menu](uint32_t item, bool on) {
            plat::enableMenuItem(menu, item, plat::MF_BYCOMMAND | (on ? plat::MF_ENABLED : plat::MF_GRAYED));
        };
        set(kStyleNewCommand, true);
        // These commands work on one style and are greyed out when several are selected. Removal
        // stays available then even if the current row does not allow it, because RemoveItems
        // passes over the roots.
        for (uint32_t item : {kStyleDuplicateCommand, kStyleRedefineCommand, kStyleParentCommand, kStyleEditCommand})
            set(item, row && !several);
        set(kStyleRemoveCommand, row && (several || row->HasFlags(kStyleRowRemove)));
    }
}

// Rebuilds the variable part of the panel menu each time it opens, so the library items match the
// folder's present contents.
void StyleLPAide::PreparePanelMenu() {
    ListSheetState& st = stylelp_detail::TheState();
    if (!st.panelMenu)
        return;
    if (plat::MenuId popup = plat::subMenu(st.panelMenu, 0)) {
        // Earlier library items go before new ones are added.
        for (int32_t i = plat::menuItemCount(popup) - 1; i >= 0; --i) {
            // The loop runs backwards, so a deletion does not shift the items still to be checked.
            // With a separator at 8 and libraries at 9 and 10, it deletes 10 and 9, and the
            // separator, now last and with id 0, goes too.
            const uint32_t id = plat::menuItemId(popup, i);
            if (id >= kStyleLibraryCommandBase && id < kStyleLibraryCommandBase + 1000)
                plat::deleteMenu(popup, uint32_t(i), plat::MF_BYPOSITION);
            else if (id == 0 && i == plat::menuItemCount(popup) - 1)
                plat::deleteMenu(popup, uint32_t(i), plat::MF_BYPOSITION);
        }
        // The item names the mode it switches to or from by taking text 2 in the grid and text 1
        // in the list.
        plat::modifyMenu(popup, kStyleDisplayModeCommand, plat::MF_BYCOMMAND | plat::MF_STRING,
                         kStyleDisplayModeCommand, LoadListString(20271, IsPreviewMode() ? 2 : 1));
        AddStyleLibraryItems(popup);
    }
    if (GetListView() && GetListView()->GetRowCount() > 0)
        UpdateMenus();
}

// Lists the regular files directly inside the style library folder. Errors go into ec instead of
// being thrown, so a missing folder gives an empty list. A file's position here decides its menu
// command.
std::vector<std::filesystem::path> StyleLibraryFiles() {
    std::error_code ec;
    const std::filesystem::path folder = GetAppFolderPath(kStyleLibraryFolder);
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    return files;
}

void AddStyleLibraryItems(plat::MenuId menu) {
    if (!menu)
        return;
    const std::vector<std::filesystem::path> files = StyleLibraryFiles();
    // Without files the separator is left out too, so the menu does not end in a bare line.
    if (files.empty())
        return;
    plat::appendMenu(menu, plat::MF_SEPARATOR, 0, "");
    // At most 1000 files are offered, the size of the command range that RunCommand and SheetEvent
    // accept. The third file gets the base number plus 2.
    for (size_t i = 0; i < files.size() && i < 1000; ++i)
        plat::appendMenu(menu, plat::MF_STRING, uint32_t(kStyleLibraryCommandBase + i),
                         files[i].filename().string());
}

// Carries out a command from the menus or the sheet's menu button. Commands that work on the
// current style select the view's current row first, because the manager knows styles and not
// rows.
void StyleLPAide::RunCommand(uint32_t command) {
    StyleLP* manager = GetStyleLP();
    ListView* view = GetListView();
    ListSheetState& st = stylelp_detail::TheState();
    if (!manager)
        return;
    switch (command) {
    case kStyleMenuButton:
        PreparePanelMenu();
        if (st.panelMenu)
            TrackPanelMenu(GetDialogWindow(), kStyleMenuButton, st.panelMenu, 0);
        return;
    case kStyleNewCommand:
        // An open name edit is dropped first, since a change to the list would leave its row
        // number pointing at another style.
        if (st.editing)
            CancelNameEdit();
        BeginUpdate();
        manager->NewItem();
        EndUpdate(true);
        return;
    case kStyleDuplicateCommand:
        BeginUpdate();
        if (st.editing)
            CancelNameEdit();
        if (view && view->GetCurrentRow() >= 0) {
            // DuplicateItem reads the CurrentStyle value, so the row has to be made current there
            // before the call.
            manager->SelectItem(view->GetCurrentRow());
            manager->DuplicateItem();
        }
        EndUpdate(true);
        return;
    case kStyleRemoveCommand: {
        BeginUpdate();
        if (st.editing)
            CancelNameEdit();
        OPtr<MList> selected(view ? view->CopySelection() : nullptr);
        if (selected && selected->Count() > 0) {
            // The current row may stand outside the selection and is added, so it is removed along
            // with the others.
            if (Object* current = manager->ItemAt(view->GetCurrentRow()); current && selected->IndexOf(current) < 0)
                selected->Append(current);
            manager->RemoveItems(selected.get());
            view->SetSelection(selected.get());
        } else {
            RemoveCurrentRow();
        }
        EndUpdate(true);
        return;
    }
    case kStyleRedefineCommand:
        if (st.editing)
            CancelNameEdit();
        RunChooseStyleDialog(this, kChooseStyleRedefine);
        return;
    case kStyleParentCommand:
        RunChooseStyleDialog(this, kChooseStyleParent);
        return;
    case kStyleEditCommand:
        if (view && view->GetCurrentRow() >= 0) {
            BeginUpdate();
            RunEditStyleDialog(this, view->GetCurrentRow());
            EndUpdate(true);
        }
        return;
    case kStyleRemoveUnusedCommand:
        if (DocMan* doc = manager->GetDocument())
            RemoveUnusedStyles(manager, doc);
        return;
    case kStyleDisplayModeCommand:
        if (view) {
            view->SetGrid(!view->IsGrid());
            // Stored as text so that InitSheetWindow restores the same layout next time. The view
            // is then refitted and repainted, because the two layouts place their rows
            // differently.
            SetPrefByName("GridStyleList", view->IsGrid() ? "Yes" : "No");
            view->FitToDialog(0, true, true);
            plat::invalidate(view->GetWindow(), static_cast<const plat::Rect*>(nullptr), true);
        }
        return;
    case kStyleImportCommand:
        // The chooser is a replaceable function, and the command does nothing when none is
        // installed.
        if (const auto& choose = GetStyleLibraryChoosers().chooseImport)
            ImportStyleLibrary(choose());
        return;
    case kStyleExportCommand:
        if (MList* styles = manager->GetList()) {
            // The export gets a list of its own, so entries added or taken out there do not alter
            // the panel's list.
            OPtr<MList> offered(NewMList());
            for (int32_t i = 0; i < styles->Count(); ++i)
                offered->Append(styles->At(i));
            ExportStyleLibrary(offered.get());
        }
        return;
    default:
        if (command >= kStyleLibraryCommandBase && command < kStyleLibraryCommandBase + 1000) {
            const std::vector<std::filesystem::path> files = StyleLibraryFiles();
            // The folder is read again at this point, so the index is checked against the present
            // number of files.
            if (command - kStyleLibraryCommandBase < files.size())
                ImportStyleLibrary(files[command - kStyleLibraryCommandBase].string());
        }
        return;
    }
}

// The sheet window's event handler. It deals with setup, sizing and commands itself and passes
// other events to the handling common to list sheets.
intptr_t StyleLPAide::SheetEvent(plat::Event& e) {
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            // The callback given to OpenListSheet does the same setup, so this runs only while
            // there is no view and a second one is not created.
            if (!GetListView())
                InitSheetWindow(e.window);
            return 0;
        case plat::Ev::Size:
            // No refit is done while the shared sizing flag is set.
            if (ListView* view = GetListView(); view && !stylelp_detail::TheState().sizing)
                view->FitToDialog(0, true, true);
            return 0;
        case plat::Ev::Command: {
            const uint32_t id = e.code;
            // The sheet's common buttons get the first chance, and only ids they do not take are
            // tested as style commands.
            if (ForwardListSheetButton(*this, id))
                return 1;
            if (id == kStyleMenuButton || (id >= 201 && id <= 210) ||
                (id >= kStyleLibraryCommandBase && id < kStyleLibraryCommandBase + 1000)) {
                RunCommand(id);
                return 1;
            }
            return 0;
        }
        default: {
            ListSheetMessages messages;
            messages.aideClass = classid::kStyleLPAide;
            messages.helpTopic = 137;
            // The menu is offered only when there is a document for its commands to work on.
            messages.withMenu = [this] { return GetStyleLP() && GetStyleLP()->GetDocument(); };
            messages.prepare = [this] { PreparePanelMenu(); };
            intptr_t answer = 0;
            ListSheetCommonEvent(*this, stylelp_detail::TheState(), nameEditor_, messages, e, &answer);
            return answer;
        }
        }
    } catch (const ExceptionRec& ex) {
        // Exceptions end here and are shown to the user, so they do not escape into the platform's
        // event dispatch.
        PostError(ex.code(), ex.context(), nullptr);
        return 0;
    }
}

}  // namespace iw
