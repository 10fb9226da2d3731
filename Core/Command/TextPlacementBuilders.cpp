/*
 * Builds the undoable commands that put text along or inside paths, take it off again, link text
 * blocks, fit them to their text, turn them into outlines, move a column's scale into its frame
 * and set runaround. Each builder takes its elements from the selection or its arguments and
 * records insertions, removals and changed copies in an AssocCmd. It ends by handing that command
 * to DoCommandUnlessEmpty. Existing elements are changed through the command's copies, not in
 * place, so that Undo can bring them back.
 */
#include "Core/Command/TextPlacementBuilders.h"

#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Xform.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/AppShell.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "text/content/TagSets.h"

namespace iw {

namespace text_placement_detail {

// Used for new, empty texts only; a block that is moved into a path keeps its own inset.
constexpr Fixed kFlowInset = 0x120000;  // 18 points

bool IsPathKind(Element* e) {
    return e && (e->IsKindOf(classid::kFigure) || e->IsKindOf(classid::kCompositePath));
}

// For a clip group the first child, the one that clips, stands for the whole group. An empty clip
// group stands for itself.
Element* StandIn(Element* e) {
    if (e && e->IsKindOf(classid::kClipGroup) && e->GetCount() > 0)
        return e->GetElem(0);
    return e;
}

// A snapshot, so that callers can replace or remove members without touching the document's own
// selection. With no selection it is an empty list, not null.
OPtr<List> SelectionCopy(DocMan* document) {
    OPtr<List> copy(NewList(classid::kElement));
    List* selection = document->GetSelection();
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        copy->Append(selection->At(i));
    return copy;
}

// The selection without locked members, as a list.
OPtr<List> Unlocked(DocMan* document) {
    // The list stays empty when UnlockedElements yields no list, and callers take that as nothing
    // to do.
    OPtr<List> list(NewList(classid::kElement));
    OPtr<List> selection = SelectionCopy(document);
    OPtr<Object> unlocked = UnlockedElements(selection.get());
    if (auto* l = ObjectCast<MList>(unlocked.get()))
        for (int32_t i = 0; i < l->Count(); ++i)
            list->Append(l->At(i));
    return list;
}

// A new empty text from a copy of the default text attributes.
OPtr<TString> EmptyDefaultText(DocMan* document) {
    // The document's dictionary is only read: everything is merged into a fresh tag set. The
    // program's defaults go in first and the document's own after them, so the order of the two
    // merges matters.
    auto* dflts = ObjectCast<VDict>(document->GetValue("TextAttrsDflts"));
    OPtr<VDict> defaults(NewTagSet());
    // Defaults without a font (a document that never chose one) give the
    // text the program's default font at 12 points with its text defaults,
    // as a new text block does: without a font no character can be
    // measured and the typed text never composes.
    if (!GetTagObject(dflts, tag::kFont)) {
        OPtr<KVXFont> font(NewKVXFont(GetDefaultFontName(), 0, 12 * kFixedOne));
        OPtr<VDict> base(GetTextDefaultTags(font.get(), document->AccessBlock()));
        if (base)
            ::iw::MergeTags(defaults.get(), base.get());
        // Covers program defaults that are missing or come without a font of their own.
        if (!GetTagObject(defaults.get(), tag::kFont))
            PutTagObject(defaults.get(), tag::kFont, font.get());
    }
    if (dflts)
        ::iw::MergeTags(defaults.get(), dflts);
    return OPtr<TString>(NewTStringFromWide(defaults.get(), nullptr, 0));
}

// The text element gets this copy as its shape, while the original path stays whole for Undo to
// put back.
OPtr<Element> PathCopy(Element* path) {
    return OPtr<Element>(ObjectCast<Element>(path->Clone()));
}

void TakeUserWord(Element* from, Element* to) {
    PutTagInt(to, tag::kUserWord, GetTagInt(from, tag::kUserWord));
}

// On a closed path the first paragraph stands centred on the path's upper
// side and a second paragraph, once typed, hangs from its lower side (the
// bottom text set to 0, its ascent line on the path): a single line
// keeps that bottom setting so that Enter starts the lower text.
void CentreOnClosedPath(TextFormatter* element, TString* text) {
    text->SetParagraphAlignment(2);
    PutTagInt(element, tag::kPathTextAlign, 2);
    PutTagInt(element, tag::kPathBottomTextAlign, 0);
}

void SetShowList(AssocCmd* command, Element* element) {
    OPtr<List> show(NewList(classid::kElement));
    show->Append(element);
    command->SetShowList(show.get());
}

// Carries the flow's links from the old block T to the new element N.
void MoveLinks(AssocCmd* command, Element* oldBlock, Element* made) {
    // The new element is written directly, but its neighbours are existing elements and are
    // changed in their command copies. The character range carries over with the links: when the
    // previous block ends at character 120, the new one starts at 120.
    if (auto* previous = ObjectCast<Element>(GetTagObject(oldBlock, tag::kPrevBlock))) {
        PutTagObject(made, tag::kPrevBlock, previous);
        PutTagInt(made, tag::kFirstChar, GetTagInt(previous, tag::kEndChar));
        PutTagObject(command->GetCopy(previous), tag::kNextBlock, made);
    }
    if (auto* next = ObjectCast<Element>(GetTagObject(oldBlock, tag::kNextBlock))) {
        PutTagObject(made, tag::kNextBlock, next);
        PutTagInt(made, tag::kEndChar, GetTagInt(oldBlock, tag::kEndChar));
        PutTagObject(command->GetCopy(next), tag::kPrevBlock, made);
    }
}

// True for any block of a flow: the first has only a next block, the last only a previous one.
bool Linked(Element* block) {
    return GetTagObject(block, tag::kPrevBlock) || GetTagObject(block, tag::kNextBlock);
}

enum class Placement { kOnPath, kInside };

// A single unlocked element gets a new, empty text. With more than one, a path and a text block
// are looked for among the first two, and the block's text moves to the path. In both cases a new
// element built on a copy of the path replaces the originals.
void PlaceText(DocMan* document, MName* name, Placement placement) {
    if (!document)
        return;
    OPtr<List> list = Unlocked(document);
    if (list->Count() == 0)
        return;
    OPtr<AssocCmd> command;
    if (list->Count() == 1) {
        Element* path = StandIn(ObjectCast<Element>(list->At(0)));
        // Text inside needs a figure or a composite path; for text along a path this builder
        // accepts any element.
        if (placement == Placement::kInside && !IsPathKind(path))
            return;
        if (!path)
            return;
        Element* parent = path->GetParentElement();
        OPtr<TString> text = EmptyDefaultText(document);
        command = AssocCmd::Create(document, name);
        OPtr<Element> shape = PathCopy(path);
        OPtr<TextFormatter> made;
        if (placement == Placement::kOnPath) {
            made = NewTFOnPath(parent, shape.get(), text.get(), nullptr, 0, 0);
            if (path->IsClosed())
                CentreOnClosedPath(made.get(), text.get());
        } else {
            made = NewTextInPath(parent, shape.get(), text.get(), 1, kFlowInset, nullptr);
        }
        PutTagBool(made.get(), tag::kRecompose, true);
        TakeUserWord(path, made.get());
        // The insertion names the path as its place, and pairing the path with null then takes it
        // out. Together they swap the path for the text element in one undo step.
        command->AddInsertion(path, made.get());
        command->Associate(path, nullptr);
        // Puts the caret at the start of the empty text, ready for typing.
        text->SetSelection(0, 0);
        SetShowList(command.get(), made.get());
    } else {
        const PathAndText pair = FindPathAndTextPair(list.get());
        if (!pair.found)
            return;
        // For a clip group this is the clipping path within it, not the selected group itself.
        Element* path = pair.path;
        auto* block = AsTextFormatter(pair.text);
        TString* text = block->GetText();
        Element* parent = path->GetParentElement();
        command = AssocCmd::Create(document, name);
        OPtr<Element> shape = PathCopy(path);
        OPtr<TextFormatter> made;
        if (placement == Placement::kOnPath) {
            // The old block's text is recorded as replaced by its copy: the
            // copy is what the text holds once the command is done, so the
            // centring goes to it and Undo gives back the text as it was.
            TString* kept = TextCopyIn(command.get(), text);
            made = NewTFOnPath(parent, shape.get(), text, block->GetBlockTransform(), 0, 0);
            // A linked block keeps its alignment, because its text also runs through other blocks.
            if (path->IsClosed() && !Linked(block) && kept)
                CentreOnClosedPath(made.get(), kept);
        } else {
            // The new element is built on the recorded copy of the text, or on the text itself
            // when there is no copy. The old block's inset and transform carry over.
            TString* copy = TextCopyIn(command.get(), text);
            made = NewTextInPath(parent, shape.get(), copy ? copy : text, 1, GetTagFixed(block, tag::kInset),
                                 block->GetBlockTransform());
        }
        PutTagBool(made.get(), tag::kRecompose, true);
        TakeUserWord(path, made.get());
        command->AddInsertion(path, made.get());
        // Both originals go, the bare path and the old text block, since the one new element
        // stands for the two.
        command->Associate(path, nullptr);
        command->Associate(block, nullptr);
        MoveLinks(command.get(), block, made.get());
        SetShowList(command.get(), made.get());
    }
    DoCommandUnlessEmpty(document, command.get());
}

// Follows the next links from the block after from, so a block is not downstream of itself unless
// its chain loops. The step limit ends the walk in a chain that does loop.
bool Downstream(Element* from, Element* target) {
    int32_t guard = 0;
    for (Element* e = ObjectCast<Element>(GetTagObject(from, tag::kNextBlock)); e && guard < 10000;
         e = ObjectCast<Element>(GetTagObject(e, tag::kNextBlock)), ++guard)
        if (e == target)
            return true;
    return false;
}

// Starts at the parent, so a composite path is not counted as inside itself.
bool InsideBlendOrComposite(Element* e) {
    for (Element* p = e ? e->GetParentElement() : nullptr; p; p = p->GetParentElement())
        if (p->IsKindOf(classid::kNewBlend) || p->IsKindOf(classid::kCompositePath))
            return true;
    return false;
}

}  // namespace text_placement_detail

// Takes the path and the text in either order but looks at no more than two members. Two texts or
// two paths give found false, as does a null list. A clip group can supply the path through its
// first child, but not the text.
PathAndText FindPathAndTextPair(MList* list) {
    using namespace text_placement_detail;
    PathAndText pair;
    for (int32_t i = 0; list && i < list->Count() && i < 2; ++i) {
        auto* e = ObjectCast<Element>(list->At(i));
        if (!e)
            continue;
        if (e->IsKindOf(classid::kTextFormatter)) {
            pair.text = e;
            continue;
        }
        Element* candidate = e;
        if (e->IsKindOf(classid::kClipGroup))
            candidate = e->GetCount() > 0 ? e->GetElem(0) : nullptr;
        if (IsPathKind(candidate))
            pair.path = candidate;
    }
    if (pair.path) {
        Element* parent = pair.path->GetParentElement();
        const bool blendParent = parent && parent->IsKindOf(classid::kNewBlend);
        // Matches a plain collector only; paths whose parent is a group or a clip group remain
        // usable.
        const bool collector = parent && parent->IsKindOf(classid::kCollector) && !parent->IsKindOf(classid::kGroup) &&
                               !parent->IsKindOf(classid::kClipGroup);
        if (blendParent || collector)
            pair.path = nullptr;
    }
    // The path may have been cleared just above, so found is worked out last. The text can be set
    // even when found is false.
    pair.found = pair.path && pair.text;
    return pair;
}

void AttachTextToPath(DocMan* document, MName* name) {
    text_placement_detail::PlaceText(document, name, text_placement_detail::Placement::kOnPath);
}

void FlowTextInsidePath(DocMan* document, MName* name) {
    text_placement_detail::PlaceText(document, name, text_placement_detail::Placement::kInside);
}

namespace text_placement_detail {

// The text a selected member detaches: itself, or the text clipping a
// clip group; only an unlocked text inside or along a path with its path.
TextInPath* DetachableText(Object* member) {
    Element* e = StandIn(ObjectCast<Element>(member));
    auto* text = dynamic_cast<TextInPath*>(e);
    if (!text || !text->GetPath() || text->IsLocked())
        return nullptr;
    // The selected member may be a clip group around the text, and its lock counts as well as the
    // text's own.
    if (auto* selected = ObjectCast<Element>(member); selected && selected->IsLocked())
        return nullptr;
    return text;
}

}  // namespace text_placement_detail

// Applies the same test as the command, so a caller can ask beforehand whether a member would
// detach.
bool DetachesFromPath(Object* member) {
    return text_placement_detail::DetachableText(member) != nullptr;
}

void DetachTextFromPath(DocMan* document, MName* name) {
    using namespace text_placement_detail;
    if (!document)
        return;
    OPtr<List> selection = SelectionCopy(document);
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    OPtr<List> show(NewList(classid::kElement));
    // Needed after the loop, when every new block exists. If A links to B and both detach, the
    // block made for A still names B as its next, and the pairs let that link be turned to the
    // block made for B.
    std::vector<std::pair<Element*, Element*>> blocks;  // the detached text and its block
    for (int32_t i = 0; i < selection->Count(); ++i) {
        TextInPath* text = DetachableText(selection->At(i));
        if (!text) {
            // Members that do not detach remain in the list shown after the command.
            show->Append(selection->At(i));
            continue;
        }
        // Marks where this text's entries begin. With 3 entries already recorded and 2 added by
        // ScaleContents, the loop below looks at entries 3 and 4 only.
        const int32_t first = command->Count();
        text->ScaleContents(command.get());
        // The path copy and the block are the entries that insert without
        // replacing anything.
        for (int32_t k = first; k < command->Count(); ++k)
            if (auto* made = ObjectCast<Element>(command->GetEntry(k).replacement.get());
                made && !command->GetEntry(k).target) {
                show->Append(made);
                if (made->IsKindOf(classid::kTextColumn))
                    blocks.emplace_back(text, made);
            }
    }
    if (command->Count() == 0)
        return;
    // Linked texts detached together link their blocks to each other.
    for (const auto& [text, block] : blocks)
        for (TagId id : {tag::kNextBlock, tag::kPrevBlock})
            for (const auto& [other, otherBlock] : blocks)
                if (GetTagObject(block, id) == other)
                    PutTagObject(block, id, otherBlock);
    command->SetShowList(show.get());
    DoCommandUnlessEmpty(document, command.get());
}

// Links source to target, where the target may be another text block, a path that can take text,
// or null. The checks come before the command is created, so a refused link leaves nothing to
// undo.
void LinkTextBlocks(DocMan* document, MName* name, Element* source, Element* target) {
    using namespace text_placement_detail;
    if (!document || !source)
        return;
    // Among blocks of the same text, only one further along the chain gets past this test. The
    // source itself is turned away too, as it is not downstream of itself.
    if (target && target->IsKindOf(classid::kTextFormatter) &&
        GetTagObject(target, tag::kText) == GetTagObject(source, tag::kText) && !Downstream(source, target))
        return;  // a link backwards would close a loop
    if (source->IsLocked() || (target && target->IsLocked()))
        return;
    if (target && target->IsKindOf(classid::kCompositePath) && target->GetParentElement() &&
        target->GetParentElement()->IsKindOf(classid::kTextInPath))
        return;
    // The two are linked already, so there is nothing to change.
    if (target && GetTagObject(source, tag::kNextBlock) == target)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    const bool takesText = target && GetTagInt(target, tag::kCanTakeText) != 0;
    // A target that cannot take the flow is handled like no target at all: LinkTextBlock gets
    // null.
    if (!target || InsideBlendOrComposite(target) || (!target->IsKindOf(classid::kTextFormatter) && !takesText)) {
        LinkTextBlock(source, command.get(), nullptr);
    } else if (target->IsKindOf(classid::kTextFormatter)) {
        // The target is detached before the source links to it, so that its former links are dealt
        // with first.
        DetachTextBlock(target, command.get());
        SetShowList(command.get(), target);
        LinkTextBlock(source, command.get(), target);
    } else {
        OPtr<TString> text = EmptyDefaultText(document);
        OPtr<Element> shape = PathCopy(target);
        Element* parent = target->GetParentElement();
        OPtr<TextFormatter> made;
        // A closed path takes the text inside it, an open one along it.
        if (shape->IsClosed())
            made = NewTextInPath(parent, shape.get(), text.get(), 1, kFlowInset, nullptr);
        else
            made = NewTFOnPath(parent, shape.get(), text.get(), nullptr, 0, 0);
        TakeUserWord(target, made.get());
        command->AddInsertion(target, made.get());
        command->Associate(target, nullptr);
        SetShowList(command.get(), made.get());
        LinkTextBlock(source, command.get(), made.get());
    }
    DoCommandUnlessEmpty(document, command.get());
}

// A text on or in a path is left out, since its shape comes from the path and not from a frame to
// be fitted.
void FitTextBlockToText(DocMan* document, MName* name, Element* element) {
    if (!document || !element || !element->IsKindOf(classid::kTextFormatter) ||
        element->IsKindOf(classid::kTextInPath))
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    FitTextBlock(element, command.get());
    DoCommandUnlessEmpty(document, command.get());
}

void ConvertTextToPaths(DocMan* document, MName* name) {
    using namespace text_placement_detail;
    if (!document)
        return;
    OPtr<List> blocks(NewList(classid::kElement));
    List* selection = document->GetSelection();
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        CollectTextFormatters(ObjectCast<Element>(selection->At(i)), blocks.get());
    // One linked block stops the whole conversion. The check runs over all blocks before anything
    // is recorded, so no block is converted alone.
    for (int32_t i = 0; i < blocks->Count(); ++i)
        if (Linked(ObjectCast<Element>(blocks->At(i)))) {
            ShowWarning(4, 0);
            return;
        }
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    OPtr<List> show = SelectionCopy(document);
    int32_t converted = 0;
    for (int32_t i = 0; i < blocks->Count(); ++i) {
        auto* block = ObjectCast<Element>(blocks->At(i));
        Element* standing = block;
        // A text that clips a group is its first child. The group then stands for the text, so the
        // outlines replace the entire group.
        if (Element* parent = block->GetParentElement();
            parent && parent->IsKindOf(classid::kClipGroup) && parent->GetCount() > 0 && parent->GetElem(0) == block)
            standing = parent;
        OPtr<List> result(ConvertTextToOutlines(block));
        if (result && result->Count() > 0) {
            auto* first = ObjectCast<Element>(result->At(0));
            // The outlines take the place of the standing element and so need its parent, which
            // for a clipping text is the parent of the clip group.
            first->SetParent(standing->GetParentElement());
            command->AddInsertion(standing, first);
            command->Associate(standing, nullptr);
            // A block nested in a selected group is not itself in the list, so its outlines are
            // appended; otherwise they take the block's position.
            const int32_t at = show->IndexOf(standing);
            if (at >= 0)
                show->SetAt(at, first);
            else
                show->Append(first);
            ++converted;
        } else {
            // A block that gives no outlines, such as one with nothing to draw, is removed without
            // a replacement.
            command->Associate(standing, nullptr);
            show->Remove(standing);
        }
    }
    // Also reached when the selection holds no text. Raising here leaves before the command is
    // done, so the removals recorded above do not take effect.
    if (converted == 0)
        Raise(12, 101);
    command->SetShowList(show.get());
    DoCommandUnlessEmpty(document, command.get());
}

void TextColumnCmd(DocMan* document, MName* name) {
    using namespace text_placement_detail;
    if (!document)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    OPtr<List> show = SelectionCopy(document);
    OPtr<List> list = Unlocked(document);
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* selected = ObjectCast<Element>(list->At(i));
        Element* e = StandIn(selected);
        // Tests for the exact class, so kinds derived from the text column are passed over.
        if (!e || !e->IsClass(classid::kTextColumn))
            continue;
        auto* column = AsTextFormatter(e);
        // The column's scaling goes into its text: the frame takes the
        // scaled size and the transform keeps only rotation and position.
        const FixedMatrix m = column->BlockMatrix();
        const Fixed sx = FixedVectorLength(m.a, m.b);
        const Fixed sy = FixedVectorLength(m.c, m.d);
        // An unscaled column needs no change, and a zero length could not be divided by below.
        if ((sx == kFixedOne && sy == kFixedOne) || sx == 0 || sy == 0)
            continue;
        // Values are read from the column and written to the copy. With a matrix of a = 2, d = 3
        // and b = c = 0, a row width of 100 becomes 200, a column height of 50 becomes 150, and a
        // and d both become 1.
        auto* copy = static_cast<Element*>(command->GetCopy(column));
        PutTagFixed(copy, tag::kOriginX, FixedMul(GetTagFixed(column, tag::kOriginX), sx));
        PutTagFixed(copy, tag::kOriginY, FixedMul(GetTagFixed(column, tag::kOriginY), sy));
        PutTagFixed(copy, tag::kRowWidth, FixedMul(GetTagFixed(column, tag::kRowWidth), sx));
        PutTagFixed(copy, tag::kColumnHeight, FixedMul(GetTagFixed(column, tag::kColumnHeight), sy));
        // Only the four scaling and rotation terms are divided; the position is taken over from m.
        FixedMatrix unit = m;
        unit.a = FixedDiv(m.a, sx);
        unit.b = FixedDiv(m.b, sx);
        unit.c = FixedDiv(m.c, sy);
        unit.d = FixedDiv(m.d, sy);
        MtxNormalize(unit);
        OPtr<Xform> xform(NewXform(unit));
        PutTagObject(copy, tag::kBlockTransform, xform.get());
    }
    command->SetShowList(show.get());
    DoCommandUnlessEmpty(document, command.get());
}

// The insets are read only when on is true, so they do not matter when runaround is switched off.
void SetRunaround(DocMan* document, MName* name, bool on, const Fixed insets[4]) {
    using namespace text_placement_detail;
    if (!document || !document->GetSelection() || document->GetSelection()->Count() == 0)
        return;
    OPtr<VMpObj> record;
    if (on) {
        record = NewVMpObj();
        // The order ties each inset to its tag: insets[0] goes to 6972, insets[1] to 6964, and so
        // on. A caller must fill the array in this order.
        const TagId ids[4] = {6972, 6964, 6980, 6988};
        for (int i = 0; i < 4; ++i)
            PutTagFixed(record.get(), ids[i], insets[i]);
    }
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    OPtr<List> selection = SelectionCopy(document);
    for (int32_t i = 0; i < selection->Count(); ++i) {
        Element* e = StandIn(ObjectCast<Element>(selection->At(i)));
        // Groups are passed over, whereas a clip group is represented by its clipping element.
        if (!e || e->IsKindOf(classid::kGroup))
            continue;
        // The copy is made whether or not the element has a runaround, so switching off is
        // recorded even where there was none.
        auto* copy = static_cast<Element*>(command->GetCopy(e));
        if (on)
            PutTagObject(copy, tag::kRunaround, record.get());
        else
            copy->RemoveTag(tag::kRunaround);
    }
    DoCommandUnlessEmpty(document, command.get());
}

}  // namespace iw
