/*
 * Applies fonts, leading, effects, styles, letter case and paragraph settings to text, and keeps
 * the document's typing tags ("TextAttrsCur") and default tags ("TextAttrsDflts") in step.
 * Attribute changes go through ApplyTextAttr, which changes a copy of each selected text inside
 * one AssocCmd and then runs it. The callbacks that compute a run's new tags receive little more
 * than the run's tags, so a builder leaves its request in TextAttrBuildersState first; that state
 * is shared, so one walk has to end before the next begins. While the document names a modal text
 * window, attribute, text style and case requests on the selection go to the window's hooks
 * instead.
 */
#include "Core/Command/TextAttrBuilders.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Command/PropCmd.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Command/TextEditCmd.h"
#include "Core/Command/TextEffects.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"
#include "fonts/FontChange.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace text_attr_builders_detail {

// The module values the run callbacks read during one builder's walk.
struct TextAttrBuildersState : RuntimeState {
    // Tags asked for, which MergePendingCharAttrs combines with each run's own; null between
    // walks.
    OPtr<VDict> pending;
    bool dropStyleName = false;
    OPtr<Object> effect;
    // The four leading fields are not reset by PendingScope; ApplyLeadingAttr writes all of them
    // before each walk.
    Fixed leadingValue = 0;
    int32_t leadingMode = 0;
    bool setLeadingValue = false;
    bool setLeadingMode = false;
    ModalTextApply modal;
};

TextAttrBuildersState& TheTextAttrBuildersState() {
    return Runtime::Get().State<TextAttrBuildersState>();
}

// Clears the pending set (and the effect) when the walk ends, also after a
// failure.
struct PendingScope {
    ~PendingScope() {
        auto& state = TheTextAttrBuildersState();
        state.pending.reset();
        state.dropStyleName = false;
        state.effect.reset();
    }
};

// Pairs the begin with its end even when the command run inside throws.
struct SyncNotifyScope {
    SyncNotifyScope() { BeginSyncChangeNotify(); }
    ~SyncNotifyScope() { EndSyncChangeNotify(); }
};

Object* ModalWindow(DocMan* document) {
    return document->GetValue("ModalTextDialog");
}

VDict* DocTags(DocMan* document, const char* key) {
    return ObjectCast<VDict>(document->GetValue(key));
}

void SetDocTags(DocMan* document, const char* key, VDict* tags) {
    document->SetValue(key, tags);
}

void SetBlockDefaults(DocMan* document, VDict* tags) {
    if (Block* block = document->AccessBlock())
        block->SetAttr(PropKey(Key::kTextDefaultAttrs), tags);
}

TString* TextOf(Element* block) {
    return ObjectCast<TString>(GetTagObject(block, tag::kText));
}

OPtr<List> SelectedTextBlocks(DocMan* document) {
    OPtr<List> blocks(NewList(classid::kElement));
    List* selection = document->GetSelection();
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        CollectTextFormatters(ObjectCast<Element>(selection->At(i)), blocks.get());
    return blocks;
}

// The request's tag set for a tag set: the callback's result, or the value
// object's tags for the kind merged into a clone.
OPtr<VDict> RequestedTags(VDict* base, Object* value, int32_t kind, TextTagCallback callback) {
    OPtr<VDict> result;
    if (callback) {
        // A callback may answer a full set or only the changes; callers merge the answer into
        // their tags, so both work.
        result = callback(base, nullptr);
    } else {
        result = CloneTags(base);
        OPtr<VDict> request(BuildAttrTags(kind, value));
        if (request && kind == 9) {
            // A font change turns the pending tags into a font.
            auto& state = TheTextAttrBuildersState();
            state.pending = request;
            OPtr<VDict> merged(MergePendingCharAttrs(result.get(), nullptr));
            state.pending.reset();
            request = merged;
        }
        MergeTags(result.get(), request.get());
    }
    return result;
}

void CopyEditHints(TString* from, TString* to) {
    for (TagId id : {tag::kTextEditStart, tag::kTextInserted, tag::kTextRemoved}) {
        TagValue v;
        from->GetTag(id, &v);
        to->PutTag(id, &v);
    }
}

// An edit start of -1 means no narrower range is known, so the whole text counts as changed. The
// builders write it before the copy is taken, so that the edit start of an earlier edit does not
// carry over into it.
void MarkWholeChange(TString* text) {
    const TagValue none = TagValue::Int(-1);
    text->PutTag(tag::kTextEditStart, &none);
}

// A range widened to whole paragraphs: the start to its paragraph's start,
// the end to its paragraph's end (without the paragraph end), unless it
// lies exactly at a paragraph start and the range is not empty.
void WidenToParagraphs(TString* text, int32_t* start, int32_t* length) {
    // With a paragraph starting at 10 and 6 long, a range at 12 of length 2 ends at 14, offset 4:
    // the start becomes 10, the end 14 - 4 + 6 = 16 and the length 6. The end is worked out before
    // the start moves, or it would shift along with it.
    int32_t index = 0, offset = 0;
    const int32_t end = *start + *length;
    if (text->FindParagraph(*start, &index, &offset))
        *start -= offset;
    int32_t newEnd = end;
    // A non-empty range ending exactly where a paragraph starts does not pull that paragraph in;
    // an empty range there does take it, which is how a caret comes to cover its paragraph. An end
    // that lies in no paragraph falls back to the position count less one, but never before the
    // start.
    if (text->FindParagraph(end, &index, &offset) && !(offset == 0 && *length > 0))
        newEnd = end - offset + text->ParagraphAt(index)->Length();
    else if (!text->FindParagraph(end, nullptr, nullptr))
        newEnd = std::max(text->PositionCount() - 1, *start);
    *length = std::max(newEnd - *start, 0);
}

// Works on a clone, so that the run's own tags stay as they are. Value and mode can be set apart:
// a part not asked for keeps what the run had.
VDict* LeadingCallback(VDict* runTags, Object*) {
    auto& state = TheTextAttrBuildersState();
    VDict* tags = CloneTags(runTags);
    if (state.setLeadingValue)
        PutTagFixed(tags, tag::kLeading, state.leadingValue);
    if (state.setLeadingMode)
        PutTagInt(tags, tag::kLeadingMode, state.leadingMode);
    return tags;
}

VDict* EffectCallback(VDict* runTags, Object*) {
    auto& state = TheTextAttrBuildersState();
    VDict* tags = CloneTags(runTags);
    // A null effect is stored as such, so that it replaces the run's effect
    // when merged; a run without an effect is left without the tag.
    if (state.effect || HasTag(runTags, tag::kTextEffect))
        PutTagObject(tags, tag::kTextEffect, state.effect.get());
    return tags;
}

bool InsideBlend(Element* element) {
    for (Element* e = element; e; e = e->GetParentElement())
        if (e->IsKindOf(classid::kNewBlend))
            return true;
    return false;
}

// A family name's bytes (an MString, MName or UString), at most 260.
std::string FamilyText(Object* name) {
    return FontNameText(name, 260);
}

}  // namespace text_attr_builders_detail

void SetModalTextApply(const ModalTextApply& hooks) {
    text_attr_builders_detail::TheTextAttrBuildersState().modal = hooks;
}

// Keeps the line distance the same when the mode alone changes. Mode 0 holds an amount added to
// the font size, mode 2 a multiple of the size, and any other mode the distance itself. A value of
// 2 at size 12 in mode 0 is a distance of 14; going to mode 2 stores 14 / 12, about 1.17, and
// going to mode 1 stores 14.
void AdjustLeadingForModeChange(VDict* tags, int32_t previousMode, Fixed previousValue) {
    if (!tags)
        return;
    const int32_t mode = GetTagInt(tags, tag::kLeadingMode);
    const Fixed value = GetTagFixed(tags, tag::kLeading);
    // A value that differs from the earlier one was given anew and is taken to fit the new mode,
    // so it stays.
    if (mode == previousMode || value != previousValue)
        return;
    const Fixed size = FontSizeOf(tags);
    Fixed absolute = value;
    if (previousMode == 0)
        absolute = value + size;
    else if (previousMode == 2)
        absolute = FixedMul(value, size);
    Fixed converted = absolute;
    if (mode == 0)
        converted = absolute - size;
    else if (mode == 2)
        converted = size != 0 ? FixedDiv(absolute, size) : absolute;
    PutTagFixed(tags, tag::kLeading, converted);
}

// Computes the tags to merge into one run, not the run's full set. A font in the pending tags is
// taken as it is; otherwise a pending size, style or family is laid over the run's own font. A
// plain run at size 10 with only size 12 pending gets a new font of the same family, plain, at 12.
// It serves as run callback and is called directly for typing tags; either way the shared state
// has to be filled before.
VDict* MergePendingCharAttrs(VDict* runTags, Object* /*block*/) {
    using namespace text_attr_builders_detail;
    auto& state = TheTextAttrBuildersState();
    VDict* pending = state.pending.get();
    NewGuard<VDict> result(CloneTags(pending));
    auto* font = ObjectCast<KVXFont>(GetTagObject(runTags, tag::kFont));
    const bool pendingFont = pending && HasTag(pending, tag::kFont);
    if (font && pending && !pendingFont &&
        (HasTag(pending, tag::kPendingSize) || HasTag(pending, tag::kPendingStyle) ||
         HasTag(pending, tag::kPendingFamily))) {
        Fixed size = font->GetSize();
        int32_t style = font->GetStyle();
        std::string family = font->GetFamilyText();
        bool changed = false;
        if (HasTag(pending, tag::kPendingSize)) {
            const Fixed wanted = GetTagFixed(pending, tag::kPendingSize);
            // Sizes up to 65 raw units apart count as equal, so 66 is the smallest step that makes
            // a new font. The subtraction is done in 64 bits, where it cannot overflow.
            if (std::abs(static_cast<int64_t>(wanted) - size) > 65) {
                size = wanted;
                changed = true;
            }
        }
        if (HasTag(pending, tag::kPendingStyle)) {
            const int32_t wanted = GetTagInt(pending, tag::kPendingStyle) & 0xFFFF;
            if (wanted != style) {
                style = wanted;
                changed = true;
            }
        }
        if (HasTag(pending, tag::kPendingFamily)) {
            const std::string wanted = FamilyText(GetTagObject(pending, tag::kPendingFamily));
            if (wanted != family) {
                family = wanted;
                changed = true;
            }
        }
        // Without a difference the result names no font and the run keeps its own. An empty family
        // name makes no font either.
        if (changed && !family.empty()) {
            OPtr<KVXFont> made(CreateKVXFont(0, MNameIntern(family), style, size));
            PutTagObject(result.get(), tag::kFont, made.get());
        }
    } else if (!font && pending && !pendingFont && HasTag(pending, tag::kPendingFamily)) {
        // A run that names no font (it shows in the default face) takes the
        // family asked for, at the size and style asked for, else at the
        // 12 points of new text, plain.
        const std::string family = FamilyText(GetTagObject(pending, tag::kPendingFamily));
        // A size or a style without a family does not reach this branch, so such a request leaves
        // the run without a font. A size of zero or less counts as not given.
        Fixed size = HasTag(pending, tag::kPendingSize) ? GetTagFixed(pending, tag::kPendingSize) : 0;
        if (size <= 0)
            size = 12 * kFixedOne;
        const int32_t style = HasTag(pending, tag::kPendingStyle) ? GetTagInt(pending, tag::kPendingStyle) & 0xFFFF : 0;
        if (!family.empty()) {
            OPtr<KVXFont> made(CreateKVXFont(0, MNameIntern(family), style, size));
            PutTagObject(result.get(), tag::kFont, made.get());
        }
    }
    // These tags only carry the request; left in, they would be merged into the run's tags.
    for (TagId id : {tag::kPendingMarker, tag::kPendingStyle, tag::kPendingSize, tag::kPendingFamily})
        result->RemoveTag(id);
    if (state.dropStyleName)
        result->RemoveTag(tag::kStyleName);
    // The least composer keeps no block scaling in character tags: there is
    // none to take out.
    return result.Hand();
}

// Applies pending tags to a range of a text, and to the typing tags as well when they are given.
// Either text or typing may be null. The merge into typing needs the state still filled, so it
// happens before the scope ends.
void ApplyCharTagsToRange(TString* text, int32_t start, int32_t length, VDict* pending, VDict* typing,
                          Object* block) {
    using namespace text_attr_builders_detail;
    PendingScope scope;
    auto& state = TheTextAttrBuildersState();
    state.pending = pending;
    state.dropStyleName = false;
    if (text)
        text->ApplyToRange(start, length, nullptr, 0, MergePendingCharAttrs, block);
    if (typing) {
        OPtr<VDict> merged(MergePendingCharAttrs(typing, nullptr));
        MergeTags(typing, merged.get());
    }
}

// The common path of the attribute builders. Selected text blocks get a command; a selection
// without text takes a font into the typing and default tags and no other change; with no
// selection at all the defaults, the typing tags and the block's default tags change together. A
// callback, if given, makes the new tags, otherwise value and kind do.
void ApplyTextAttr(DocMan* document, MName* name, Object* value, int32_t kind, TextTagCallback callback) {
    using namespace text_attr_builders_detail;
    if (!document)
        return;
    auto& state = TheTextAttrBuildersState();
    if (Object* window = ModalWindow(document)) {
        if (!state.modal.applyAttr)
            return;
        // The text window merges a font change into its runs as the page
        // does: through the pending font tags.
        std::optional<PendingScope> modalFontScope;
        if (kind == 9 && !callback) {
            modalFontScope.emplace();
            state.pending = OPtr<VDict>(BuildAttrTags(9, value));
            state.dropStyleName = false;
            callback = MergePendingCharAttrs;
        }
        state.modal.applyAttr(window, value, kind, callback, name);
        return;
    }
    // A font change (kind 9) is the pending font change merged into each
    // run by the pending-attribute walk.
    std::optional<PendingScope> fontScope;
    // The scope exists only when this function fills the pending tags. A callback given by the
    // caller reads state the caller has set, which stays untouched here.
    if (kind == 9 && !callback) {
        fontScope.emplace();
        state.pending = OPtr<VDict>(BuildAttrTags(9, value));
        state.dropStyleName = false;
        callback = MergePendingCharAttrs;
    }
    OPtr<List> blocks = SelectedTextBlocks(document);
    if (blocks->Count() > 0) {
        auto* first = ObjectCast<Element>(blocks->At(0));
        TString* firstText = TextOf(first);
        int32_t s = 0, n = 0;
        // The first block alone decides whether there is a caret, meaning a selection of length 0.
        // Then the typing tags are worked out as well, because the range itself holds no
        // characters to change.
        const bool caret = firstText && firstText->GetSelection(&s, &n) && n == 0;
        OPtr<VDict> typing;
        if (caret) {
            VDict* current = DocTags(document, "TextAttrsCur");
            const int32_t previousMode = GetTagInt(current, tag::kLeadingMode);
            const Fixed previousValue = GetTagFixed(current, tag::kLeading);
            typing = CloneTags(current);
            OPtr<VDict> request = RequestedTags(typing.get(), value, kind, callback);
            MergeTags(typing.get(), request.get());
            AdjustLeadingForModeChange(typing.get(), previousMode, previousValue);
        }
        OPtr<AssocCmd> command(AssocCmd::Create(document, name));
        for (int32_t i = blocks->Count() - 1; i >= 0; --i) {
            auto* block = ObjectCast<Element>(blocks->At(i));
            TString* text = TextOf(block);
            if (!text)
                continue;
            int32_t start = 0, length = 0;
            text->GetSelection(&start, &length);
            const int32_t firstChar = GetTagInt(block, tag::kFirstChar);
            // Cuts the range to this block, since a linked block holds only part of its text. With
            // first character 40 and end character 50, a selection at 30 of length 25 becomes 40
            // with length 15, then 10. A range that ends before the block gets a negative length
            // and is skipped; length 0 stays, for the caret.
            if (start < firstChar) {
                length -= firstChar - start;
                start = firstChar;
            }
            if (GetTagObject(block, tag::kNextBlock))
                length = std::min(length, GetTagInt(block, tag::kEndChar) - start);
            if (length < 0)
                continue;
            MarkWholeChange(text);
            TString* copy = TextCopyIn(command.get(), text);
            const bool ok = copy && copy->ApplyToRange(start, length, value, kind, callback, block);
            // The block treated first is the last in the list, and only for it does the live text
            // get the narrow edit range back.
            if (i == blocks->Count() - 1 && ok)
                CopyEditHints(copy, text);
            else
                MarkWholeChange(text);
            command->SetFlagOn(ok);
            // A text the attribute leaves as it was (Plain on plain text,
            // a caret) is left out: a command of such texts alone would
            // be an undo step that changes nothing.
            if (copy && (!ok || copy->SameContent(*text)))
                command->DropCopy(text);
        }
        if (!command->IsEmpty()) {
            SyncNotifyScope bracket;
            document->DoCommand(command.get());
        }
        // Stored after the command has run, so that nothing the command does to the typing tags
        // outlasts the set worked out above. SyncTextDefaults reads this set next, so it has to be
        // in place by then.
        if (caret)
            SetDocTags(document, "TextAttrsCur", typing.get());
        SyncTextDefaults(document);
        return;
    }
    List* selection = document->GetSelection();
    if (selection && selection->Count() > 0) {
        VDict* current = DocTags(document, "TextAttrsCur");
        if (kind == 9) {
            OPtr<VDict> typing(CloneTags(current));
            OPtr<VDict> request = RequestedTags(typing.get(), value, kind, callback);
            MergeTags(typing.get(), request.get());
            OPtr<VDict> defaults(CloneTags(DocTags(document, "TextAttrsDflts")));
            // Only the font passes into the defaults; their other tags stay as they were.
            PutTagObject(defaults.get(), tag::kFont, GetTagObject(typing.get(), tag::kFont));
            SetDocTags(document, "TextAttrsDflts", defaults.get());
            SetDocTags(document, "TextAttrsCur", typing.get());
            SetBlockDefaults(document, typing.get());
        } else {
            OPtr<VDict> again(current);
            document->SetValue("TextAttrsCur", nullptr);
            document->SetValue("TextAttrsCur", again.get());
        }
        return;
    }
    VDict* oldDefaults = DocTags(document, "TextAttrsDflts");
    const int32_t previousMode = GetTagInt(oldDefaults, tag::kLeadingMode);
    const Fixed previousValue = GetTagFixed(oldDefaults, tag::kLeading);
    OPtr<VDict> defaults(CloneTags(oldDefaults));
    OPtr<VDict> request = RequestedTags(defaults.get(), value, kind, callback);
    NormalizeDefaultTags(request.get());
    MergeTags(defaults.get(), request.get());
    AdjustLeadingForModeChange(defaults.get(), previousMode, previousValue);
    SetDocTags(document, "TextAttrsDflts", defaults.get());
    SetDocTags(document, "TextAttrsCur", defaults.get());
    SetBlockDefaults(document, defaults.get());
}

void ApplyFontFromManager(DocMan* document, MName* name) {
    if (!document)
        return;
    // A size step starts from the typing font's size.
    const Fixed size = FontSizeOf(ObjectCast<VDict>(document->GetValue("TextAttrsCur")));
    // The step base has to be set before ApplyTextAttr, which turns the font manager's request
    // into tags.
    SetFontStepBase(size);
    ApplyTextAttr(document, name, document->GetValue("FontManager"), 9, nullptr);
}

void ApplyLeadingAttr(DocMan* document, MName* name, Fixed value, bool setValue, int32_t mode, bool setMode) {
    using namespace text_attr_builders_detail;
    if (!setValue && !setMode)
        return;
    auto& state = TheTextAttrBuildersState();
    state.leadingValue = value;
    state.leadingMode = mode;
    state.setLeadingValue = setValue;
    state.setLeadingMode = setMode;
    ApplyTextAttr(document, name, nullptr, 0, LeadingCallback);
}

void ApplyTextEffect(DocMan* document, MName* name, MName* effectName) {
    OPtr<Object> effect;
    if (effectName)
        effect = NewTextEffect(document, effectName, 0);
    ApplyTextEffectObject(document, name, effect.get());
}

void ApplyTextEffectObject(DocMan* document, MName* name, Object* effect) {
    using namespace text_attr_builders_detail;
    PendingScope scope;  // releases the effect after the walk, also on failure
    // ApplyTextAttr with kind 0 and a callback sets up no scope of its own, so the effect stays in
    // place until the scope here ends.
    TheTextAttrBuildersState().effect = effect;
    ApplyTextAttr(document, name, nullptr, 0, EffectCallback);
}

void ApplyStyleToSelection(DocMan* document, MName* name, PropLst* style) {
    using namespace text_attr_builders_detail;
    if (!document || !style)
        return;
    auto& state = TheTextAttrBuildersState();
    if (style->IsTextStyle()) {
        if (Object* window = ModalWindow(document)) {
            if (state.modal.applyStyle)
                state.modal.applyStyle(window, style);
            return;
        }
        List* selection = document->GetSelection();
        auto* first = selection && selection->Count() > 0 ? ObjectCast<Element>(selection->At(0)) : nullptr;
        TString* text = first && first->IsKindOf(classid::kTextFormatter) ? TextOf(first) : nullptr;
        int32_t oldStart = 0, oldLength = 0;
        const bool had = text && text->GetSelection(&oldStart, &oldLength);
        if (had) {
            // The selection is widened for the walk only: ApplyTextAttr reads its range from the
            // text, and a caret in a paragraph with characters has become a range by then. The old
            // selection returns after success and after a failure.
            int32_t start = oldStart, length = oldLength;
            WidenToParagraphs(text, &start, &length);
            text->SetSelection(start, length);
        }
        try {
            PendingScope scope;
            state.pending = ObjectCast<VDict>(style->Get(PropKey(Key::kTextStyle)));
            state.dropStyleName = false;
            ApplyTextAttr(document, name, nullptr, 0, MergePendingCharAttrs);
        } catch (...) {
            if (had)
                text->SetSelection(oldStart, oldLength);
            throw;
        }
        if (had)
            text->SetSelection(oldStart, oldLength);
        return;
    }
    OPtr<Object> filtered = FilterUnlocked(document->GetSelection());
    auto* list = ObjectCast<MList>(filtered.get());
    OPtr<List> elements(NewList(classid::kElement));
    if (list) {
        for (int32_t i = 0; i < list->Count(); ++i)
            elements->Append(list->At(i));
    } else if (filtered) {
        elements->Append(filtered.get());
    }
    // The style is tested only when a member of a blend is selected. If it cannot be blended, such
    // members are dropped from the list and the style still goes to the rest.
    if (HasBlendMembers(elements.get()) && !StyleIsBlendable(style))
        RemoveBlendMembers(elements.get());
    if (elements->Count() == 0)
        return;
    OPtr<Command> command(PropLstCmd::Create(document, name, style, style,
                                             ObjectCast<MList>(document->GetValue("StyleList")), elements.get()));
    document->DoCommand(command.get());
}

// Applies a style dropped on an element. For text the drop point chooses the range: the selection
// if the point lies in it, else the paragraph at the point or the block's text, depending on the
// preference ApplyStylesByParagraph. The range is widened to whole paragraphs in each case.
void ApplyStyleFromView(DocMan* document, MName* name, Element* target, PropLst* style, FixedPoint drop) {
    using namespace text_attr_builders_detail;
    if (!document || !style)
        return;
    auto& state = TheTextAttrBuildersState();
    if (style->IsTextStyle()) {
        TString* text = target && target->IsKindOf(classid::kTextFormatter) ? TextOf(target) : nullptr;
        if (!text)
            return;
        PendingScope scope;
        state.pending = ObjectCast<VDict>(style->Get(PropKey(Key::kTextStyle)));
        state.dropStyleName = (CurrentTrackFlags() & 1) != 0;
        try {
            OPtr<AssocCmd> command(AssocCmd::Create(document, name));
            const int32_t c = PointToCharIndex(target, drop, true);
            int32_t s = 0, n = 0;
            const bool had = text->GetSelection(&s, &n);
            int32_t start = 0, length = 0;
            if (had && n > 0 && c >= s && c <= s + n) {
                start = s;
                length = n;
            } else if (GetPrefBool("ApplyStylesByParagraph")) {
                start = c >= 0 ? c : PointToCharIndex(target, drop, false);
                length = 0;
            } else {
                // The last block of a chain also covers text beyond its end character: the added
                // 32000 is cut back to the text's last position. With a position count of 101,
                // first character 0 and end character 80, the length is 100 for a last block and
                // 80 for one with a next block.
                start = GetTagInt(target, tag::kFirstChar);
                length = GetTagInt(target, tag::kEndChar) - start;
                if (!GetTagObject(target, tag::kNextBlock))
                    length = std::max(length, 0) + 32000;
                length = std::min(length, std::max(text->PositionCount() - 1 - start, 0));
            }
            start = std::max(start, 0);
            WidenToParagraphs(text, &start, &length);
            MarkWholeChange(text);
            TString* copy = TextCopyIn(command.get(), text);
            const bool ok = copy && copy->ApplyToRange(start, length, style, 0, MergePendingCharAttrs, target);
            if (ok)
                CopyEditHints(copy, text);
            else
                MarkWholeChange(text);
            command->SetFlagOn(ok);
            document->DoCommand(command.get());
        } catch (const ExceptionRec&) {
            // A text style dropped on text ends quietly.
        }
        return;
    }
    if (target && InsideBlend(target) && !StyleIsBlendable(style))
        return;
    Element* member = target;
    // A part of a composite path passes the style to the whole path, its parent.
    if (target && target->GetParentElement() && target->GetParentElement()->IsKindOf(classid::kCompositePath))
        member = target->GetParentElement();
    OPtr<List> elements(NewList(classid::kElement));
    if (member)
        elements->Append(member);
    OPtr<Command> command(PropLstCmd::Create(document, name, style, style,
                                             ObjectCast<MList>(document->GetValue("StyleList")), elements.get()));
    document->DoCommand(command.get());
}

// A style can be blended when its fill and stroke can each be interpolated with a copy of
// themselves, tried at the half way point. A null result or an ExceptionRec means no; a null
// style, and a fill or stroke that is absent, count as yes.
bool StyleIsBlendable(PropLst* style) {
    if (!style)
        return true;
    for (Key key : {Key::kFill, Key::kStroke}) {
        auto* value = dynamic_cast<Fileable*>(style->Get(PropKey(key)));
        if (!value)
            continue;
        try {
            OPtr<Object> copy(value->Clone());
            int16_t status = 0;
            OPtr<Object> half(value->Interpolate(copy.get(), 0x8000, 0, &status));
            if (!half)
                return false;
        } catch (const ExceptionRec&) {
            return false;
        }
    }
    return true;
}

bool HasBlendMembers(MList* list) {
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (text_attr_builders_detail::InsideBlend(ObjectCast<Element>(list->At(i))))
            return true;
    return false;
}

void RemoveBlendMembers(MList* list) {
    // Backwards, because removing an item shifts the ones after it. A null list starts at -1 and
    // ends at once.
    for (int32_t i = list ? list->Count() - 1 : -1; i >= 0; --i)
        if (text_attr_builders_detail::InsideBlend(ObjectCast<Element>(list->At(i))))
            list->RemoveAt(i);
}

// Gives each block's text its own TextEditCmd within one MultiCmd. The case change is made on a
// copy of the range first, and an edit is built from that copy only when its characters changed.
void ChangeTextCase(DocMan* document, MName* name, int32_t caseKind) {
    using namespace text_attr_builders_detail;
    if (!document)
        return;
    auto& state = TheTextAttrBuildersState();
    if (Object* window = ModalWindow(document)) {
        if (state.modal.changeCase)
            state.modal.changeCase(window, caseKind);
        return;
    }
    OPtr<List> blocks = SelectedTextBlocks(document);
    if (blocks->Count() == 0)
        return;
    OPtr<MultiCmd> multi(MultiCmd::Create(document, name));
    document->BroadcastValue("UndrawSelection", nullptr);
    for (int32_t i = 0; i < blocks->Count(); ++i) {
        auto* block = ObjectCast<Element>(blocks->At(i));
        TString* text = TextOf(block);
        if (!text)
            continue;
        int32_t start = 0, length = 0;
        const bool had = text->GetSelection(&start, &length);
        if (!had)
            length = std::max(length - 1, 0);  // the final paragraph end is no character
        if (length <= 0)
            continue;
        int16_t before[4];
        // Taken before SetSelection below, as these are the words to give back.
        text->GetSelectionWords(before);
        OPtr<TString> copy(text->CopyRange(start, length));
        copy->ClearSelection();
        const std::u16string characters = copy->Characters();
        copy->ChangeCase(0, length, caseKind);
        // A range whose characters the case leaves as they are is left
        // alone (small capitals size only the characters they change).
        if (copy->Characters() == characters)
            continue;
        if (!had)
            text->SetSelection(start, length);
        OPtr<TextEditCmd> edit(TextEditCmd::Create(document, name, text, copy.get()));
        multi->Add(edit.get());
        edit->Do();
        // The range was selected only for the command: a text without a
        // selection gets back exactly the words it had, and Undo and Redo
        // put back the same words instead of the range or a caret.
        if (had)
            text->SetSelection(start, length);
        else
            text->SetSelectionWords(before);
        int16_t after[4];
        text->GetSelectionWords(after);
        edit->KeepSelectionWords(before, after);
    }
    document->BroadcastValue("RedrawSelection", nullptr);
    // No edit means no command, so a case that changes nothing leaves no undo step.
    if (multi->GetSubCommands() && multi->GetSubCommands()->Count() > 0)
        document->DoCommand(multi.get());
}

// Ruler settings go to the selected range of one text through a copy in an AssocCmd. With the
// preference EditsChangeDefaults on, the tab and indent tags also pass from the typing tags into
// the defaults.
void ApplyParagraphAttrs(DocMan* document, MName* name, TString* text, const RulerEditValues& values) {
    using namespace text_attr_builders_detail;
    if (!document || !text)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    int32_t start = 0, length = 0;
    text->GetSelection(&start, &length);
    if (TString* copy = TextCopyIn(command.get(), text))
        copy->EditRulerSettings(start, length, values);
    {
        SyncNotifyScope bracket;
        document->DoCommand(command.get());
    }
    if (!GetPrefBool("EditsChangeDefaults"))
        return;
    VDict* typing = DocTags(document, "TextAttrsCur");
    OPtr<VDict> defaults(CloneTags(DocTags(document, "TextAttrsDflts")));
    // A tag the typing set lacks leaves the default as it was.
    for (TagId id : {tag::kTabMarks, tag::kTabTable, tag::kLeftIndent, tag::kRightIndent, tag::kFirstIndent})
        if (typing && HasTag(typing, id)) {
            TagValue v;
            typing->GetTag(id, &v);
            defaults->PutTag(id, &v);
        }
    SetDocTags(document, "TextAttrsDflts", defaults.get());
}

// Merges the typing tags into the defaults, if the preference says so. Typing tags that hold an
// inline graphic are never taken over.
void SyncTextDefaults(DocMan* document) {
    using namespace text_attr_builders_detail;
    if (!document || !GetPrefBool("EditsChangeDefaults"))
        return;
    VDict* typing = DocTags(document, "TextAttrsCur");
    if (!typing || HasTag(typing, tag::kInlineGraphic))
        return;
    VDict* old = DocTags(document, "TextAttrsDflts");
    const bool hadExtra = old && HasTag(old, tag::kDefaultsExtra);
    TagValue extra;
    if (old)
        old->GetTag(tag::kDefaultsExtra, &extra);
    OPtr<VDict> defaults(CloneTags(old));
    MergeTags(defaults.get(), typing);
    NormalizeDefaultTags(defaults.get());
    // With the switch at 0 the old extra survives the merge: its former value goes back in, or the
    // tag goes out if there was none. That is why it is read before the merge.
    if (GetTagInt(typing, tag::kDefaultsExtraSwitch) == 0) {
        if (hadExtra)
            defaults->PutTag(tag::kDefaultsExtra, &extra);
        else
            defaults->RemoveTag(tag::kDefaultsExtra);
    }
    SetDocTags(document, "TextAttrsDflts", defaults.get());
}

}  // namespace iw
