/*
 * Turns a colour, a fill or stroke procedure, a halftone or a width step into a command on the
 * document, or into a published document value when a modal editor or a text caret takes the
 * change. Where such a target is tested for, the test comes before a command is built and ends the
 * function. Otherwise elements record their changes in an AssocCmd, which goes to the document
 * last. Procedures are cloned or newly made, changed, and then interned, so a shared one is not
 * edited in place. Width steps inside styled text travel through the runtime state, which
 * StepTextStrokeWidth fills before SteppedRunStroke reads it.
 */
#include "Core/Command/ColorBuilders.h"

#include <algorithm>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Command/PropCmd.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Props/Prefs.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace color_builders_detail {

// GetPrefBool asks for these preferences by the same strings, so a name changed here must change
// at the calls too.
const PrefDefault kColorBuildersSuperLocked("SuperLocked", "Yes");
const PrefDefault kColorBuildersEditsChangeDefaults("EditsChangeDefaults", "No");

struct ColorBuildersState : RuntimeState {
    ColorBuilderTextHooks hooks;
    // The width step a text range's runs take (read by the run callback).
    Fixed textStep = 0;
    // True adds textStep to the run's present width; false makes textStep the new width.
    bool textRelative = false;
    // A borrowed pointer, needed only while ApplyToRange runs: the colour for runs that have no
    // stroke yet.
    Object* textColor = nullptr;
};

ColorBuildersState& TheColorBuildersState() {
    return Runtime::Get().State<ColorBuildersState>();
}

// A text block's text, and the attribute kind of a stroke-width step.
constexpr TagId kBlockTextTag = 5105;
constexpr int32_t kStrokeWidthAttr = 10;

// Kind 7 (both) is not a stroke kind here; a caller that wants both passes has to test for it
// before asking.
bool IsStrokeKind(int16_t kind) {
    return kind == kApplyStroke || kind == 0;
}

// A null source gives an empty list, so callers can loop over the result or edit it without a null
// test and without touching the document's own selection.
OPtr<List> CopyOfList(MList* source) {
    OPtr<List> copy(NewList(classid::kElement));
    for (int32_t i = 0; source && i < source->Count(); ++i)
        copy->Append(source->At(i));
    return copy;
}

Object* ModalTextWindowOf(DocMan* document) {
    return document->GetValue("ModalTextDialog");
}

// Whether the list's first element is a text block whose text shows a caret
// (a selection of length 0).
bool AtTextCaret(MList* list) {
    int32_t start = 0, length = 0;
    return FirstTextSelection(list, &start, &length) && length == 0;
}

// The element the colour goes to: the outermost composite path or text
// block around it.
Element* OutermostColorTarget(Element* element) {
    // Climbing stops at the first parent of another class. A path in a composite path inside a
    // plain group yields the composite path, not the group; an element without such a parent
    // yields itself.
    for (Element* parent = element->GetParentElement();
         parent && (parent->IsKindOf(classid::kCompositePath) || parent->IsKindOf(classid::kTextFormatter));
         parent = parent->GetParentElement())
        element = parent;
    return element;
}

// Unlike OutermostColorTarget this looks at composite paths alone and gives null, not the element
// itself, when the direct parent is none.
Element* OutermostCompositePath(Element* element) {
    Element* found = nullptr;
    for (Element* parent = element->GetParentElement(); parent && parent->IsKindOf(classid::kCompositePath);
         parent = parent->GetParentElement())
        found = parent;
    return found;
}

// The CMYK black ink of a colour; 0 for anything that is no colour.
uint16_t BlackInk(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    if (!c)
        return 0;
    uint16_t cmyk[4] = {0, 0, 0, 0};
    c->GetCMYK(cmyk);
    // Index 3 is the black component of the C, M, Y, K order.
    return cmyk[3];
}

// A new basic fill or stroke in the colour, interned (the caller holds it).
OPtr<Procedure> NewBasicInColor(bool stroke, Object* color) {
    // Both branches need the common base type, hence the cast on one of them. The guard holds the
    // object until Hand passes it to InternOrDrop, so a throw while the colour is set leaves no
    // stray object.
    NewGuard<Procedure> made(stroke ? static_cast<Procedure*>(NewBasicLine()) : NewBasicFill());
    made->Reset();
    made->SetObjectProp(PropName(Prop::kColor), 0, color);
    return OPtr<Procedure>(InternOrDrop(made.Hand()));
}

// The block's default attribute of the pass with the colour: a copy of the
// current one taking the colour, a new basic one when there is none or it
// refuses the colour (error 27, or a kind without a "color" property that
// ignores it); null without a colour.
OPtr<Procedure> DefaultWithColor(Block* block, bool stroke, Object* color) {
    if (!color)
        return {};
    PropLst* attrs = block->GetAttrList();
    auto* current = ObjectCast<Procedure>(attrs ? attrs->Get(PropKey(stroke ? Key::kStroke : Key::kFill)) : nullptr);
    if (!current)
        return NewBasicInColor(stroke, color);
    // The current default may be shared with elements, so the colour is tried on a clone and the
    // original keeps its value.
    NewGuard<Procedure> copy(static_cast<Procedure*>(current->Clone()));
    try {
        copy->SetObjectProp(PropName(Prop::kColor), 0, color);
    } catch (const ExceptionRec& error) {
        // Only the refusal leads to a new basic attribute; another error passes on to the caller.
        if (error.code() != kErrRefusesColor)
            throw;
        return NewBasicInColor(stroke, color);
    }
    // Reading the property back catches a kind that accepts the call silently without storing the
    // colour. The test compares pointers, so it needs the very object that was set.
    if (copy->GetObjectProp(PropName(Prop::kColor), 0) != color)
        return NewBasicInColor(stroke, color);
    return OPtr<Procedure>(InternOrDrop(copy.Hand()));
}

void ChangeDefaultColors(DocMan* document, AssocCmd* command, Object* color, int16_t kind) {
    Block* block = document->AccessBlock();
    if (!block)
        return;
    // Kind 7 runs two passes, the stroke in pass 0 and the fill in pass 1. Kinds 5, 6 and 0 run
    // one, with the side chosen by IsStrokeKind.
    const int passes = kind == kApplyBoth ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const bool stroke = kind == kApplyBoth ? pass == 0 : IsStrokeKind(kind);
        OPtr<Procedure> value = DefaultWithColor(block, stroke, color);
        // Without a colour the value is null, and the null object is still put under the tag, so
        // the default is overwritten rather than skipped.
        const TagValue tagged = TagValue::Obj(value.get());
        block->CopyPutTag(command, stroke ? tag::kStroke : tag::kFill, &tagged);
    }
}

// SetFillFromWell and SetStrokeFromWell.
void SetProcedureFromWell(DocMan* document, MName* name, Object* procedure, bool stroke) {
    if (!document)
        return;
    const char* boardKey = stroke ? "StrokeProc" : "FillProc";
    // The order of the tests matters: a modal style wins over a modal text window, and both win
    // over the caret and the selection. The first two return before the selection is read.
    if (document->GetValue("ModalStyle")) {
        document->SetValue(boardKey, procedure);
        return;
    }
    if (Object* window = ModalTextWindowOf(document)) {
        if (auto apply = TheColorBuildersState().hooks.applyProcedure)
            apply(window, procedure, stroke);
        return;
    }
    // No caret in the first selected text block: the whole selection takes the procedure, which
    // may be of any kind or null.
    if (!AtTextCaret(document->GetSelection())) {
        const TagValue value = TagValue::Obj(procedure);
        SetAttrOnSelection(document, name, stroke ? tag::kStroke : tag::kFill, &value);
        return;
    }
    const int32_t basicClass = stroke ? classid::kBasicLine : classid::kBasicFill;
    // Typing attributes take basic procedures here. Null or another kind, such as a gradient,
    // leaves them unchanged.
    if (!procedure || !procedure->IsKindOf(basicClass)) {
        // Published again, so the well shows the current value once more.
        OPtr<Object> current(document->GetValue(boardKey));
        document->SetValue(boardKey, current.get());
        return;
    }
    Object* typing = document->GetValue("TextAttrsCur");
    // The published attributes are never changed in place: a clone takes the tag and replaces them
    // under the same key. With none published yet, an empty VDict starts the set.
    OPtr<Fileable> clone(typing ? dynamic_cast<Fileable*>(typing->Clone()) : NewObject<VDict>());
    if (!clone)
        return;
    const TagValue value = TagValue::Obj(procedure);
    clone->PutTag(stroke ? kTypingStrokeTag : kTypingFillTag, &value);
    document->SetValue("TextAttrsCur", clone.get());
}

// The character tags a colour gives a text range: a basic stroke (kind 5),
// a basic fill (6) or both (7) in the colour; nothing without a colour.
VDict* ColorRunTags(Object* color, bool fill, bool stroke) {
    VDict* tags = NewTagSet();
    if (!color)
        return tags;
    // The temporary that holds the new procedure lives until the end of the full expression, so
    // the raw pointer stays valid for the whole PutTagObject call.
    if (fill)
        PutTagObject(tags, kTypingFillTag, NewBasicInColor(false, color).get());
    if (stroke)
        PutTagObject(tags, kTypingStrokeTag, NewBasicInColor(true, color).get());
    return tags;
}
// SetAttrTagProducer takes a plain function of the colour alone, so each of these three wrappers
// fixes the two flags for one kind.
VDict* StrokeColorRunTags(Object* color) {
    return ColorRunTags(color, false, true);
}
VDict* FillColorRunTags(Object* color) {
    return ColorRunTags(color, true, false);
}
VDict* BothColorRunTags(Object* color) {
    return ColorRunTags(color, true, true);
}

// The colour builders answer the text's attribute requests of the colour
// kinds (the producers outlive runtime resets: once is enough).
void InstallColorRunTags() {
    // The static local runs the lambda at the first call and never again, which lets both colour
    // entry points call this freely.
    static const bool installed = [] {
        SetAttrTagProducer(kApplyStroke, StrokeColorRunTags);
        SetAttrTagProducer(kApplyFill, FillColorRunTags);
        SetAttrTagProducer(kApplyBoth, BothColorRunTags);
        return true;
    }();
    (void)installed;
}

// One run of a text range after a width step: its stroke (a new basic
// stroke in the default colour when it has none) with the width stepped
// like an element's, limited to 0..288 points.
VDict* SteppedRunStroke(VDict* runTags, Object*) {
    // The callback receives the run's tags and an object it ignores, so the step, the mode and the
    // default colour have to come from the runtime state.
    const ColorBuildersState& state = TheColorBuildersState();
    auto* current = ObjectCast<Procedure>(GetTagObject(runTags, kTypingStrokeTag));
    Procedure* made = nullptr;
    Fixed start = 0;
    if (current) {
        made = static_cast<Procedure*>(current->Clone());
        // Without the relative mode start stays 0 and the step itself becomes the width.
        if (state.textRelative)
            start = current->GetIntProp(PropName(Prop::kWidth), 0);
    } else {
        made = NewBasicLine();
        made->Reset();
        made->SetObjectProp(PropName(Prop::kColor), 0, state.textColor);
    }
    NewGuard<Procedure> stroke(made);
    // The sum is taken in 64 bits so that it cannot overflow before the limits apply. A 2 point
    // run (0x20000) with a step of -3 points (-0x30000) gives -0x10000, which is limited to 0.
    const int64_t sum = static_cast<int64_t>(start) + state.textStep;
    stroke->SetIntProp(PropName(Prop::kWidth), 0, static_cast<Fixed>(std::clamp<int64_t>(sum, 0, kMaxStrokeWidth)));
    OPtr<Procedure> shared(InternOrDrop(stroke.Hand()));
    // The new stroke goes into a copy of the run's tags; the tags passed in stay as they were.
    VDict* tags = CloneTags(runTags);
    PutTagObject(tags, kTypingStrokeTag, shared.get());
    return tags;
}

// A styled text's selected range takes the width step in the text's copy
// in the command, run by run.
void StepTextStrokeWidth(Element* block, AssocCmd* command, Fixed step, bool relative, Object* color) {
    auto* text = ObjectCast<TString>(GetTagObject(block, kBlockTextTag));
    int32_t start = 0, length = 0;
    // A caret (length 0) has no range to step, so it leaves the text alone, as does a block
    // without text.
    if (!text || !text->GetSelection(&start, &length) || length <= 0)
        return;
    // The step is applied to the command's copy, not to the live text, so the change reaches the
    // document through the command.
    TString* copy = TextCopyIn(command, text);
    if (!copy)
        return;
    // These fields must be set before ApplyToRange, because SteppedRunStroke reads them during
    // that call.
    ColorBuildersState& state = TheColorBuildersState();
    state.textStep = step;
    state.textRelative = relative;
    state.textColor = color;
    copy->ApplyToRange(start, length, nullptr, kStrokeWidthAttr, SteppedRunStroke, block);
    state.textColor = nullptr;
}

}  // namespace color_builders_detail

// The whole set is replaced: a hook left null in the argument removes one installed earlier.
void SetColorBuilderTextHooks(const ColorBuilderTextHooks& hooks) {
    color_builders_detail::TheColorBuildersState().hooks = hooks;
}

void SetDefaultFillOrStroke(DocMan* document, const char* key, Object* color, int16_t kind) {
    using namespace color_builders_detail;
    if (!document || !key)
        return;
    const bool stroke = IsStrokeKind(kind);
    Object* value = document->GetValue(key);
    // A value that is present but not Fileable makes the clone null, and the function then returns
    // with nothing published.
    OPtr<Fileable> clone(value ? dynamic_cast<Fileable*>(value->Clone()) : NewObject<VDict>());
    if (!clone)
        return;
    OPtr<Procedure> procedure;
    if (color) {
        NewGuard<Procedure> made(stroke ? static_cast<Procedure*>(NewBasicLine()) : NewBasicFill());
        made->Reset();
        made->SetObjectProp(PropName(Prop::kColor), 0, color);
        // The limit itself does not overprint: black ink of 65280 leaves the property alone, 65281
        // up to the full 65535 sets it.
        if (BlackInk(color) > kOverprintBlackInk)
            made->SetShortProp(PropName(Prop::kOverprint), 0, 1);
        procedure = InternOrDrop(made.Hand());
    }
    const int32_t tagId = stroke ? kTypingStrokeTag : kTypingFillTag;
    if (procedure) {
        const TagValue tagged = TagValue::Obj(procedure.get());
        clone->PutTag(tagId, &tagged);
    } else {
        clone->RemoveTag(tagId);
    }
    // The attributes are published before the procedure. Without a colour the second call
    // publishes null under the procedure's key.
    document->SetValue(key, clone.get());
    document->SetValue(stroke ? "StrokeProc" : "FillProc", procedure.get());
}

void ApplyColorToSelection(const ColorDrop& drop) {
    using namespace color_builders_detail;
    DocMan* document = drop.document;
    if (!document)
        return;
    // The producers must be in place before an element takes the colour, since text asks them for
    // its character tags.
    InstallColorRunTags();
    OPtr<List> list = CopyOfList(drop.elements ? drop.elements : document->GetSelection());
    // Here the caret is tested before the modal text window, the other way round from
    // SetProcedureFromWell, and it counts for a passed element list as well as for the selection.
    if (AtTextCaret(list.get())) {
        SetDefaultFillOrStroke(document, "TextAttrsCur", drop.color, drop.kind);
        return;
    }
    if (Object* window = ModalTextWindowOf(document)) {
        if (auto apply = TheColorBuildersState().hooks.applyColor)
            apply(window, drop.color, drop.kind, drop.name);
        return;
    }
    OPtr<AssocCmd> command(AssocCmd::Create(document, drop.name));
    OPtr<List> shown(NewList(classid::kElement));
    const bool superLocked = GetPrefBool("SuperLocked");
    for (int32_t i = 0; i < list->Count(); ++i) {
        // Text blocks answer as elements without being of the element class.
        auto* fileable = ObjectCast<Fileable>(list->At(i));
        Element* element = fileable && fileable->IsElement() ? static_cast<Element*>(fileable) : nullptr;
        if (!element || element->IsKindOf(classid::kLinkGroup))
            continue;
        // A locked element takes no colour but stays in the show list, so it is still shown with
        // the elements that changed.
        if (superLocked && element->IsLocked()) {
            shown->Append(element);
            continue;
        }
        Element* target = OutermostColorTarget(element);
        target->DropColor(command.get(), drop.color, drop.x, drop.y, drop.kind);
        // Members of one composite path share a target. Two selected paths inside it give a single
        // entry in the show list.
        if (shown->IndexOf(target) < 0)
            shown->Append(target);
    }
    command->SetShowList(shown.get());
    // An empty list means the defaults are the sole target; with the preference on they change in
    // addition to the elements, inside the same command.
    if (list->Count() == 0 || GetPrefBool("EditsChangeDefaults"))
        ChangeDefaultColors(document, command.get(), drop.color, drop.kind);
    document->DoCommand(command.get());
}

void DropColorOnElement(DocMan* document, MName* name, Element* element, Object* color, Fixed x, Fixed y,
                        int16_t kind) {
    using namespace color_builders_detail;
    if (!document || !element)
        return;
    InstallColorRunTags();
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    element->DropColor(command.get(), color, x, y, kind);
    const bool composite = element->IsKindOf(classid::kCompositePath);
    if (composite || element->IsKindOf(classid::kTextInPath)) {
        OPtr<List> shown = CopyOfList(document->GetSelection());
        const bool superLocked = GetPrefBool("SuperLocked");
        // The loop runs backwards because Remove shifts the later entries down; going forwards
        // would skip the one after each removal.
        for (int32_t i = shown->Count() - 1; i >= 0; --i) {
            auto* member = ObjectCast<Element>(shown->At(i));
            // Locked members keep their place in the selection while the preference is on.
            if (!member || (superLocked && member->IsLocked()))
                continue;
            // A composite path claims members at any depth through nested composite paths, while a
            // text on a path claims its direct children only.
            const bool inside = composite ? OutermostCompositePath(member) == element
                                          : member->GetParentElement() == element;
            if (inside)
                shown->Remove(member);
        }
        // The element keeps its identity: the command exchanges its
        // contents with the recorded copy.
        if (shown->IndexOf(element) < 0)
            shown->Append(element);
        command->SetShowList(shown.get());
    }
    DoCommandUnlessEmpty(document, command.get());
    // The envelope is rebuilt after the command has been handed over, so that it works from the
    // element's new contents.
    if (auto* envelope = ObjectCast<Envelope>(element))
        envelope->Rebuild();
}

void SetFillFromWell(DocMan* document, MName* name, Object* fill) {
    color_builders_detail::SetProcedureFromWell(document, name, fill, false);
}

void SetStrokeFromWell(DocMan* document, MName* name, Object* stroke) {
    color_builders_detail::SetProcedureFromWell(document, name, stroke, true);
}

void SetHalftone(DocMan* document, MName* name, Object* halftone) {
    if (!document)
        return;
    if (document->GetValue("ModalStyle")) {
        document->SetValue("CurrentHalftone", halftone);
        return;
    }
    OPtr<Object> filtered = FilterUnlocked(document->GetSelection());
    if (!filtered)
        return;
    auto* list = ObjectCast<MList>(filtered.get());
    // A filter result that is a single object and not a list counts as not empty.
    const bool empty = list && list->Count() == 0;
    OPtr<PropCmd> command(
        PropCmd::Create(document, name, PropKey(Key::kHalftone), halftone, filtered.get(), empty, false));
    document->DoCommand(command.get());
}

// The return value says whether a text selection took the step, not whether a width changed: an
// ordinary element that was altered also answers false.
bool ApplyStrokeWidthDelta(MpObject* target, AssocCmd* command, Fixed step, bool relative, Object* defaultColor) {
    using namespace color_builders_detail;
    if (!target || !command)
        return false;
    auto* element = target->IsElement() ? static_cast<Element*>(target) : nullptr;
    if (element && element->IsKindOf(classid::kTextFormatter)) {
        OPtr<List> single(NewList(classid::kElement));
        single->Append(element);
        int32_t start = 0, length = 0;
        // A mere caret counts too: the function answers true, and the walk ends, even if the text
        // then has nothing to step.
        if (FirstTextSelection(single.get(), &start, &length)) {
            if (auto apply = TheColorBuildersState().hooks.applyStrokeWidth)
                apply(element, command, step, relative, defaultColor);
            else
                StepTextStrokeWidth(element, command, step, relative, defaultColor);
            return true;
        }
    }
    PropLst* attrs = target->GetAttrList();
    // The block is no element, so its stroke comes straight from its attribute list, whereas an
    // element is asked through GetAttr, which also finds an inherited stroke.
    Object* existing = element ? element->GetAttr(PropKey(Key::kStroke))
                               : (attrs ? attrs->Get(PropKey(Key::kStroke)) : nullptr);
    Procedure* made = nullptr;
    Fixed start = 0;
    if (auto* current = ObjectCast<Procedure>(existing)) {
        made = static_cast<Procedure*>(current->Clone());
        if (relative)
            start = current->GetIntProp(PropName(Prop::kWidth), 0);
    } else {
        made = NewBasicLine();
        made->Reset();
        made->SetObjectProp(PropName(Prop::kColor), 0, defaultColor);
    }
    NewGuard<Procedure> stroke(made);
    Fixed scaled = step;
    FixedMatrix matrix = kIdentityMatrix;
    // The matrix scales the step alone; the width already there is added as it stands. Without a
    // transform the step is used unscaled.
    if (element && element->AccessTransform(&matrix, true))
        scaled = ScaleLineWidth(matrix, step);
    // For example 287 points (0x11F0000) plus 3 (0x30000) gives 0x1220000, which is limited to
    // 0x1200000, or 288 points.
    const int64_t sum = static_cast<int64_t>(start) + scaled;
    const Fixed width = static_cast<Fixed>(std::clamp<int64_t>(sum, 0, kMaxStrokeWidth));
    stroke->SetIntProp(PropName(Prop::kWidth), 0, width);
    OPtr<Procedure> shared(InternOrDrop(stroke.Hand()));
    // A stroke that comes out as the one the element has already (a
    // decrease at 0, an increase at the largest width, a new hairline equal
    // to the one it inherits) is left as it is: setting it would record an
    // edit that changes nothing.
    if (CompareObjects(shared.get(), existing) == 0)
        return false;
    // A text block keeps its stroke under the tag the command puts.
    TagValue now;
    target->GetTag(tag::kStroke, &now);
    if (now.AsObject() && CompareObjects(shared.get(), now.AsObject()) == 0)
        return false;
    const TagValue tagged = TagValue::Obj(shared.get());
    target->CopyPutTag(command, tag::kStroke, &tagged);
    return false;
}

void SetStrokeWidthOfSelection(DocMan* document, MName* name, Fixed step, bool relative) {
    if (!document)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    OPtr<Object> filtered = FilterUnlocked(document->GetSelection());
    if (!filtered)
        return;
    Block* block = document->AccessBlock();
    // Black is the colour for strokes that have to be made new; without a block it is null.
    Object* black = block ? block->GetBlack() : nullptr;
    auto* list = ObjectCast<MList>(filtered.get());
    // The filter may give a list or a single object; the single object is handled as a list of
    // one.
    const int32_t count = list ? list->Count() : 1;
    bool textHandled = false;
    for (int32_t i = 0; i < count && !textHandled; ++i) {
        auto* root = ObjectCast<Element>(list ? list->At(i) : filtered.get());
        if (!root)
            continue;
        ElemTraversal walk(kTraverseMembers);
        walk.Push(root);
        // The flag ends both loops: once a text selection has taken the step, the remaining
        // members and selected elements are left alone.
        while (walk.depth > 0 && !textHandled)
            if (walk.current->TraverseStep(walk))
                textHandled = ApplyStrokeWidthDelta(walk.current, command.get(), step, relative, black);
    }
    // The block goes through the same function as an element, so its default stroke follows the
    // same limits and the same test for no change.
    if (block && (count == 0 || GetPrefBool("EditsChangeDefaults")))
        ApplyStrokeWidthDelta(block, command.get(), step, relative, black);
    DoCommandUnlessEmpty(document, command.get());
}

}  // namespace iw
