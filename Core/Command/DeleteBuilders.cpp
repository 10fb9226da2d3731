/*
 * Builds and runs the commands behind copy, cut, delete, clear and split, choosing among them by
 * what is selected: a text range, marked path segments, single path points or whole elements.
 * Copying works on duplicates gathered in an AssocCmd that is not run, and hands them to a
 * CopyCmd; the document itself stays as it was. Deleting fills an AssocCmd or an ExchangeCmd and
 * runs it through the document, with the elements to show afterwards set where the builder knows
 * them. Cut is a copy followed by a delete, in that order. The builders that take a document do
 * nothing when it is null.
 */
#include "Core/Command/DeleteBuilders.h"

#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Command/EnvelopeCmd.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Command/CopyCmd.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Command/TextEditCmd.h"
#include "text/TextEditOps.h"
#include "Core/Command/PasteBd.h"
#include "print/KVXSelection.h"
#include "text/TString.h"
#include "text/TextFormatter.h"
#include "Core/Props/VMpObj.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace delete_builders_detail {

// The text of a text block, and the tags a copied range's block loses: the
// text-flow links and the tag of the flow's first block.
constexpr TagId kTextOfBlock = 5105;
constexpr TagId kLinkTags[] = {4977, 5025, 17193};
// An inline graphic character's record (and the record's group), its
// size, the character's font and the font's size.
constexpr TagId kInlineGraphic = 5833;
constexpr TagId kGraphicSize = 6012;
constexpr TagId kCharFont = 5825;
constexpr TagId kFontSizeTag = 3620;

// A text column made from a copied range of text in a path: its inset,
// its maker (3: a copy), its paragraph format and the format's alignment.
constexpr TagId kColumnInset = 4932;
// As a 16.16 number, 0x120000 is 18 times 0x10000, hence 18 points.
constexpr Fixed kCopiedColumnInset = 0x120000;
constexpr TagId kColumnCreatedBy = 5195;
constexpr int32_t kCreatedByCopy = 3;
constexpr TagId kParagraphFormat = 5009;
constexpr TagId kAlignment = 5603;

// Drops the cached boxes of the whole subtree, members before their parent, so that a parent's box
// is not left standing on boxes its members no longer have.
void InvalidateDeep(Element* element) {
    for (int16_t i = 0; i < element->GetCount(); ++i)
        InvalidateDeep(element->GetElem(i));
    element->InvalidateBBox();
}

// A snapshot of the selection, so that callers can run commands and loop on while the live
// selection changes. A null document or selection gives an empty list, not null, which is why
// callers test the count.
OPtr<List> SelectionList(DocMan* document) {
    OPtr<List> copy(NewList(classid::kElement));
    List* selection = document ? document->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        copy->Append(selection->At(i));
    return copy;
}

// The path an entry stands for: itself, or a clip group's clipping path.
Path* PathOf(Object* entry) {
    auto* element = ObjectCast<Element>(entry);
    // Member 0 of a clip group is its clipping path. An empty clip group is left as it is and
    // fails the path cast below, so callers must expect null.
    if (element && element->IsKindOf(classid::kClipGroup) && element->GetCount() > 0)
        element = element->GetElem(0);
    return ObjectCast<Path>(element);
}

// Compares by identity with member 0 of the parent: the other members of a clip group are clipped
// content and answer false.
bool IsClippingPath(Element* element) {
    Element* parent = element ? element->GetParentElement() : nullptr;
    return parent && parent->IsKindOf(classid::kClipGroup) && parent->GetCount() > 0 && parent->GetElem(0) == element;
}

bool HasSelectedPoints(Path* path) {
    return path && path->CountSelectedPoints() > 0;
}

// True strictly between none and all: for a path of 4 points, 1 to 3 selected points answer true,
// 0 and 4 answer false. A null path counts as having none.
bool PartlySelected(Path* path) {
    const int16_t selected = path ? path->CountSelectedPoints() : 0;
    return selected > 0 && selected < path->GetPointCount();
}

// The text block's text and its selection when the first entry of the
// list is a text block with a selection. Text blocks are tag objects of the
// text engine, not necessarily elements.
bool TextSelectionOf(Object* first, Object** text, int32_t* start, int32_t* length) {
    if (!first || !first->IsKindOf(classid::kTextFormatter))
        return false;
    *text = GetTagObject(first, kTextOfBlock);
    // The start and length mean something only when this answers true. A length of zero is a caret
    // and is left for the callers to turn away.
    return *text && GetTextEditOps().getSelection(*text, start, length);
}

// A clone of the block holding only the copied range, without the links
// of a text flow.
OPtr<Object> RangeCopy(Object* block, Object* text, int32_t start, int32_t length) {
    // The range is copied first because both branches need it: the text-in-path branch puts it in
    // a new column, the other puts it in a clone of the block.
    OPtr<Object> range(GetTextEditOps().copyRange(text, start, length));
    // Text inside a path loses its shape: the range goes into a new text
    // column over the path's box, 18 points in from its edges, marked as
    // made from a copy, with its paragraphs' alignment set back to left.
    auto* styled = ObjectCast<TString>(range.get());
    auto* inPath = ObjectCast<Element>(block);
    if (styled && inPath && inPath->IsKindOf(classid::kTextInPath)) {
        FixedRect box;
        inPath->GetBBox(2, &box);
        OPtr<Object> column(NewTextColumn(inPath->GetParentElement(), styled, box));
        PutTagFixed(column.get(), kColumnInset, kCopiedColumnInset);
        PutTagInt(column.get(), kColumnCreatedBy, kCreatedByCopy);
        Object* format = GetTagObject(column.get(), kParagraphFormat);
        // Holds a newly made format until the column has it. It is declared outside the test below
        // so that the plain pointer in format stays valid up to the PutTagObject call.
        OPtr<VMpObj> made;
        if (!format) {
            made = OPtr<VMpObj>(NewVMpObj());
            format = made.get();
        }
        PutTagInt(format, kAlignment, 0);
        PutTagObject(column.get(), kParagraphFormat, format);
        if (auto* element = ObjectCast<Element>(column.get()))
            element->InvalidateBBox();
        return column;
    }
    // Cloning the block keeps its own settings; its full text is then replaced by the range. The
    // link tags must go, or the copy would still refer to the flow its source belongs to.
    OPtr<Object> copy(block->Clone());
    if (auto* tags = ObjectCast<Fileable>(copy.get()))
        for (TagId id : kLinkTags)
            tags->RemoveTag(id);
    PutTagObject(copy.get(), kTextOfBlock, range.get());
    return copy;
}

// The artwork of an inline graphic character at the position, at the size
// the character's font gives it: each member of the graphic's group (or
// the artwork itself when it is not a group) as a detached copy, scaled by
// the font size over the graphic's size. Null when the character holds no
// graphic.
OPtr<List> InlineGraphicArtwork(Object* text, int32_t position) {
    auto* styled = ObjectCast<TString>(text);
    VDict* tags = styled ? styled->CharTagsAt(position) : nullptr;
    Object* record = tags ? GetTagObject(tags, kInlineGraphic) : nullptr;
    // The same tag is read twice on purpose: on the character it gives the record, and on the
    // record it gives the artwork.
    auto* artwork = record ? ObjectCast<Element>(GetTagObject(record, kInlineGraphic)) : nullptr;
    if (!artwork)
        return {};
    const Fixed size = HasTag(record, kGraphicSize) ? GetTagFixed(record, kGraphicSize) : kFixedOne;
    Object* font = GetTagObject(tags, kCharFont);
    // Without a font the font size is taken to equal the graphic's size, which makes the scale 1.
    const Fixed fontSize = font ? GetTagFixed(font, kFontSizeTag) : size;
    TransformRecord scale;
    scale.options = 15;
    // A graphic of size 12 in a 24 point font is scaled by 24 / 12 = 2 both ways. The test keeps a
    // zero size out of the division; the matrix then stays as TransformRecord made it.
    if (size > 0 && fontSize > 0)
        MtxSetScale(scale.matrix, FixedDiv(fontSize, size), FixedDiv(fontSize, size));
    std::vector<Element*> members;
    if (artwork->IsKindOf(classid::kGroup))
        for (int16_t i = 0; i < artwork->GetCount(); ++i)
            members.push_back(artwork->GetElem(i));
    else
        members.push_back(artwork);
    OPtr<List> copies(NewList(classid::kElement));
    for (Element* member : members) {
        OPtr<Element> copy(static_cast<Element*>(member->Clone()));
        // The copy is cut loose from the source's group before it is scaled, so that the transform
        // and the box updates concern the copy alone.
        copy->SetParent(nullptr);
        copy->Transform(scale, kPartWhole, 0);
        InvalidateDeep(copy.get());
        copies->Append(copy.get());
    }
    return copies;
}

// Calls Do directly instead of going through DocMan::DoCommand, as the editing builders below do.
// The command is released on return.
void RunCopy(DocMan* document, MName* name, MList* list, Object* selection, PasteBd* service, MList* formats) {
    OPtr<CopyCmd> command(NewCopyCmd(document, name, list, selection, service, formats));
    command->Do();
}

}  // namespace delete_builders_detail

namespace {

// Looks for a text container below the element, not at the element itself, and stops at the first
// one found. The depth limit of 256 bounds the recursion and is the same in the two walks below,
// so the three cover the same levels.
bool HoldsTextContainer(Element* element, int depth) {
    auto* list = ObjectCast<ElemList>(element);
    if (!list || depth > 256)
        return false;
    for (int16_t i = 0; i < list->GetCount(); ++i) {
        Element* member = list->GetElem(i);
        if (AsTextFormatter(member) || HoldsTextContainer(member, depth + 1))
            return true;
    }
    return false;
}

// Every member at any depth gets its editable copy in the command (a
// group's copy shares its members until its copies are relinked into it).
void CopyMembersForDetach(AssocCmd* command, Element* element, int depth) {
    auto* list = ObjectCast<ElemList>(element);
    if (!list || depth > 256)
        return;
    for (int16_t i = 0; i < list->GetCount(); ++i)
        if (Element* member = list->GetElem(i)) {
            // Called for its effect: it enters the member and its copy in the command, where the
            // later detach and relink steps find them.
            command->GetCopy(member);
            // The walk does not go into a text container, since DetachCopy deals with what is
            // inside it.
            if (!AsTextFormatter(member))
                CopyMembersForDetach(command, member, depth + 1);
        }
}

// Must run after CopyMembersForDetach on the same command, so that the containers' copies are
// already entered when DetachCopy is called. Like that walk, it stops at a text container.
void DetachMembersForCopy(AssocCmd* command, Element* element, int depth) {
    auto* list = ObjectCast<ElemList>(element);
    if (!list || depth > 256)
        return;
    for (int16_t i = 0; i < list->GetCount(); ++i) {
        Element* member = list->GetElem(i);
        if (TextFormatter* container = AsTextFormatter(member))
            container->DetachCopy(command);
        else
            DetachMembersForCopy(command, member, depth + 1);
    }
}

}  // namespace

// Expects the command to hold the copies of the elements already; a group with no copy in it is
// skipped. Text containers in the list itself are detached straight in the caller's command.
void DetachTextCopies(AssocCmd* command, MList* elements) {
    for (int32_t i = 0; command && elements && i < elements->Count(); ++i) {
        Object* element = elements->At(i);
        if (TextFormatter* container = AsTextFormatter(element)) {
            container->DetachCopy(command);
            continue;
        }
        // A group holding text containers at any depth: its copy gets its
        // own copies of all its members, those of the text containers
        // detached, made in a private command so that the clipboard's list
        // of copies keeps only the group; then they replace the shared
        // members of the group's copy.
        auto* group = ObjectCast<Element>(element);
        Object* copy = nullptr;
        if (!group || !HoldsTextContainer(group, 0) || !command->Lookup(group, &copy) || !copy)
            continue;
        OPtr<AssocCmd> members(NewAssocCmd(command->GetDocMan()));
        // Seeds the private command with the group's existing copy, so that the relink at the end
        // works on the very copy the caller's command holds and not on a second one.
        members->AddEntry(group, copy, 1, 1);
        CopyMembersForDetach(members.get(), group, 0);
        DetachMembersForCopy(members.get(), group, 0);
        group->CopyRelinkParent(members.get());
    }
}

// Entries without a replacement stand for deletions and are left out. The copies come in the order
// of the command's entries.
OPtr<List> CopiesFromAssoc(AssocCmd* command) {
    OPtr<List> copies(NewList(classid::kElement));
    for (int32_t i = 0; command && i < command->Count(); ++i)
        if (Object* copy = command->GetEntry(i).replacement.get())
            copies->Append(copy);
    return copies;
}

// Goes by marked segments, not by the count of selected points: a path whose segments are all
// marked also answers true, in spite of the name.
bool AnyPartiallySelectedPath(MList* list) {
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (Path* path = delete_builders_detail::PathOf(list->At(i)); path && path->HasMarkedSegment())
            return true;
    return false;
}

// Makes an open path of each run of marked segments. Entries with no marked segment add nothing,
// so in a mixed list the whole elements drop out of the result.
OPtr<List> SelectedSegmentsAsPaths(MList* list) {
    using namespace delete_builders_detail;
    OPtr<List> out(NewList(classid::kElement));
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        Path* path = PathOf(list->At(i));
        if (!path || !path->HasMarkedSegment())
            continue;
        const int16_t n = path->GetPointCount();
        const PathPoint* points = path->Points();
        // Runs of consecutive selected segments; a closed path's run may
        // wrap past its last point.
        int16_t first = 0;
        // Start just after an unmarked segment, so that a wrapping run is not cut in two. With 4
        // points and segments 3 and 0 marked, point 1 is the first unmarked one, first becomes 2,
        // and the run is points 3, 0, 1 in one piece. Starting at 0 would give 0, 1 and 3, 0. If
        // all segments are marked, first stays 0 and the run is 0, 1, 2, 3, 0.
        if (path->IsClosed())
            for (int16_t k = 0; k < n; ++k)
                if (!(points[k].marks & kPointSegStart)) {
                    first = static_cast<int16_t>((k + 1) % n);
                    break;
                }
        std::vector<PathPoint> run;
        auto flush = [&]() {
            if (run.size() >= 2) {
                // A clone emptied of its points keeps the path's other properties, such as its
                // look, for the piece. Points are removed from the end, so the indices still to be
                // removed do not shift.
                OPtr<Path> piece(static_cast<Path*>(path->Clone()));
                while (piece->GetPointCount() > 0)
                    piece->DeletePoint(static_cast<int16_t>(piece->GetPointCount() - 1));
                for (PathPoint p : run) {
                    // The marks describe the selection in the source and would otherwise show up
                    // as selected segments in the piece.
                    p.marks = 0;
                    piece->AppendPoint(p);
                }
                piece->SetClosed(false, true);
                piece->InvalidateBBox();
                out->Append(piece.get());
            }
            run.clear();
        };
        // An open path of n points has n - 1 segments; closing it adds the one from the last point
        // back to the first.
        const int16_t segments = path->IsClosed() ? n : static_cast<int16_t>(n - 1);
        for (int16_t s = 0; s < segments; ++s) {
            const int16_t k = static_cast<int16_t>((first + s) % n);
            // The mark on point k stands for the segment from k to k + 1. The first segment of a
            // run adds both its ends, later ones only their far end.
            if (points[k].marks & kPointSegStart) {
                if (run.empty())
                    run.push_back(points[k]);
                run.push_back(points[(k + 1) % n]);
            } else {
                flush();
            }
        }
        // A run that reaches the last segment has no unmarked one after it to end it.
        flush();
    }
    return out;
}

// A null list means the selection, and null formats mean the document's SelWriteTypes value. Only
// the first entry decides whether this is a text copy; if it is, the other entries are ignored.
void CopySelection(DocMan* document, MName* name, PasteBd* service, MList* formats, MList* list) {
    using namespace delete_builders_detail;
    if (!document)
        return;
    if (!formats)
        formats = ObjectCast<MList>(document->GetValue("SelWriteTypes"));
    OPtr<List> elements = list ? OPtr<List>(NewList(classid::kElement)) : SelectionList(document);
    for (int32_t i = 0; list && i < list->Count(); ++i)
        elements->Append(list->At(i));
    // Returning here leaves the clipboard's present contents alone.
    if (elements->Count() == 0)
        return;
    Object* text = nullptr;
    int32_t start = 0;
    int32_t length = 0;
    Object* first = elements->At(0);
    if (TextSelectionOf(first, &text, &start, &length)) {
        if (length <= 0)
            return;  // a caret copies nothing
        // A single character may be an inline graphic, which is copied as artwork. Null means it
        // is not, and the character is copied as text below.
        if (length == 1)
            if (OPtr<List> artwork = InlineGraphicArtwork(text, start)) {
                RunCopy(document, name, artwork.get(), nullptr, service, formats);
                return;
            }
        OPtr<Object> copy = RangeCopy(first, text, start, length);
        OPtr<List> copies(NewList(classid::kElement));
        copies->Append(copy.get());
        RunCopy(document, name, copies.get(), nullptr, service, formats);
        return;
    }
    // Copies made through a command that is never run: each element's
    // editable copy is an independent copy of it.
    OPtr<AssocCmd> scratch(NewAssocCmd(document));
    for (int32_t i = 0; i < elements->Count(); ++i)
        if (Object* element = elements->At(i))
            scratch->GetCopy(element);
    // Comes after the GetCopy loop, because it looks up the copies made there, and before the
    // copies are collected.
    DetachTextCopies(scratch.get(), elements.get());
    OPtr<List> copies = CopiesFromAssoc(scratch.get());
    OPtr<KVXSelection> selection(NewKVXSelection());
    // Built from the whole copies, before the list may be narrowed to segments below.
    selection->Build(copies.get(), true, true);
    // The marks are read from the copies, so this relies on a copy keeping its source's segment
    // marks.
    if (AnyPartiallySelectedPath(copies.get()))
        copies = SelectedSegmentsAsPaths(copies.get());
    RunCopy(document, name, copies.get(), selection.get(), service, formats);
}

void CutSelection(DocMan* document, MName* name, PasteBd* service) {
    using namespace delete_builders_detail;
    if (!document)
        return;
    // Resolved once, so that the busy state, the cut flag and the copy all concern the same board.
    PasteBd* board = service ? service : &PasteBd::Get();
    struct BusyScope {
        PasteBd* board;
        explicit BusyScope(PasteBd* b) : board(b) {
            SetClipboardBusy(board, true);
            board->SetCutFlag(1);
        }
        // Undoes the constructor in reverse order on every way out, including the early returns
        // and an exception from a command.
        ~BusyScope() {
            board->SetCutFlag(0);
            SetClipboardBusy(board, false);
        }
    } busy(board);
    List* selection = document->GetSelection();
    Object* first = selection && selection->Count() > 0 ? selection->At(0) : nullptr;
    Object* text = nullptr;
    int32_t start = 0;
    int32_t length = 0;
    if (TextSelectionOf(first, &text, &start, &length)) {
        if (length <= 0)
            return;
        // Copied before the range is widened: the clipboard gets exactly what was selected, while
        // the delete may take a character more.
        CopySelection(document, name, board, nullptr, nullptr);
        // The text engine may widen the range (a line end, one of two spaces
        // that would meet).
        if (auto* block = dynamic_cast<TextFormatter*>(first))
            block->AdjustDeleteRange(&start, &length);
        // The edit command is given the text but no range, so the widened range must be set as the
        // text's selection before it is made.
        GetTextEditOps().setSelection(text, start, length);
        OPtr<TextEditCmd> edit(TextEditCmd::Create(document, name, text, nullptr));
        document->DoCommand(edit.get());
        return;
    }
    // The copy must come first, as the delete takes away the elements it reads.
    CopySelection(document, name, board, nullptr, nullptr);
    DeleteSelection(document, name);
}

void DeleteSelection(DocMan* document, MName* name) {
    DeleteElements(document, name, nullptr);
}

// Takes null for the selection, a list, or a single element. Only the null case may turn into a
// deletion of points; elements passed in are deleted whole, whatever segments are marked in them.
void DeleteElements(DocMan* document, MName* name, Object* elements) {
    using namespace delete_builders_detail;
    if (!document)
        return;
    OPtr<List> selection = SelectionList(document);
    if (!elements && AnyPartiallySelectedPath(selection.get())) {
        DeleteSelectedPoints(document, name);
        return;
    }
    OPtr<List> list;
    if (!elements) {
        list = selection;
    } else if (auto* given = ObjectCast<MList>(elements)) {
        list = NewList(classid::kElement);
        for (int32_t i = 0; i < given->Count(); ++i)
            list->Append(given->At(i));
    } else {
        list = NewList(classid::kElement);
        list->Append(elements);
    }
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    DeleteElementsCmd(document, command.get(), list.get());
    // Leaves no empty step on the undo stack when nothing could be deleted.
    if (command->IsEmpty())
        return;
    // When given elements are deleted, the rest of the selection is shown again: with A, B, C
    // selected and B passed in, the list is A, C. When the selection itself is deleted, the list
    // stays empty.
    OPtr<List> show(NewList(classid::kElement));
    if (elements)
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (list->IndexOf(selection->At(i)) < 0)
                show->Append(selection->At(i));
    command->SetShowList(show.get());
    document->DoCommand(command.get());
}

void DeleteSelectedPoints(DocMan* document, MName* name) {
    using namespace delete_builders_detail;
    if (!document)
        return;
    OPtr<List> selection = SelectionList(document);
    OPtr<List> oldPaths(NewList(classid::kElement));
    OPtr<MList> newPaths(NewMList(classid::kObject));
    for (int32_t i = 0; i < selection->Count(); ++i) {
        Path* path = PathOf(selection->At(i));
        // A clip group and its clipping path may both be selected and lead to the same path, which
        // must be replaced only once.
        if (!HasSelectedPoints(path) || oldPaths->IndexOf(path) >= 0)
            continue;
        Element* parent = path->GetParentElement();
        // Where the parent relies on a single path in this place (text, a blend, a composite path,
        // a clip group's boundary), the result must remain one path. The same is done for single
        // points with no marked segment: 1 of 5 selected gives one path without it. Otherwise the
        // path may fall into several pieces.
        const bool keepWhole = (parent && (parent->IsKindOf(classid::kTextFormatter) ||
                                           parent->IsKindOf(classid::kNewBlend) ||
                                           parent->IsKindOf(classid::kCompositePath))) ||
                               IsClippingPath(path) || (!path->HasMarkedSegment() && PartlySelected(path));
        OPtr<Object> replacement;
        if (keepWhole)
            replacement = OPtr<Object>(path->CopyMinusSelectedPoints());
        else
            replacement = OPtr<Object>(path->SplitSubpaths());
        if (!replacement)
            continue;
        // The two lists go together by index, so a path is entered only once its replacement
        // exists.
        oldPaths->Append(path);
        newPaths->Append(replacement.get());
    }
    if (oldPaths->Count() == 0)
        return;
    ReplaceElementsCmd(name, document, oldPaths.get(), newPaths.get());
}

void ReplaceElementsCmd(MName* name, DocMan* document, Object* oldElements, Object* newElements) {
    if (!document || !oldElements)
        return;
    auto* newElement = ObjectCast<Element>(newElements);
    // A text container is paired with the old element directly in an AssocCmd, without the lists
    // the exchange below needs.
    if (newElement && newElement->IsKindOf(classid::kTextFormatter)) {
        OPtr<AssocCmd> command(AssocCmd::Create(document, name));
        command->Associate(oldElements, newElements);
        document->DoCommand(command.get());
        return;
    }
    OPtr<MList> oldList;
    OPtr<MList> newList;
    auto* givenOld = ObjectCast<MList>(oldElements);
    auto* givenNew = ObjectCast<MList>(newElements);
    if (givenOld && givenNew) {
        oldList = OPtr<MList>(givenOld);
        newList = OPtr<MList>(givenNew);
    } else {
        // One side may be a list and the other a single element; the single one is wrapped in a
        // list of its own. If that fails, the call ends before any command is made and the
        // document is unchanged.
        try {
            oldList = givenOld ? OPtr<MList>(givenOld) : OPtr<MList>(NewMList(classid::kObject));
            if (!givenOld)
                oldList->Append(oldElements);
            newList = givenNew ? OPtr<MList>(givenNew) : OPtr<MList>(NewMList(classid::kObject));
            if (!givenNew)
                newList->Append(newElements);
        } catch (const ExceptionRec&) {
            return;  // the lists made so far go with their holders
        }
    }
    OPtr<ExchangeCmd> command(ExchangeCmd::Create(document, name, oldList.get(), newList.get()));
    document->DoCommand(command.get());
}

void ClearSelection(DocMan* document, MName* name) {
    using namespace delete_builders_detail;
    if (!document)
        return;
    OPtr<List> selection = SelectionList(document);
    if (AnyPartiallySelectedPath(selection.get())) {
        DeleteSelectedPoints(document, name);
        return;
    }
    // With the print area tool active, clearing drops the selection and ends here: no element is
    // deleted and no command is run.
    if (document->PrintAreaToolActive()) {
        FixedRect none{};
        document->GetPrintArea(&none, false);
        document->SetSelection(nullptr, false);
        return;
    }
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    OPtr<List> deletable(NormaliseSelection(document, selection.get(), true));
    OPtr<List> whole(NewList(classid::kElement));
    for (int32_t i = 0; deletable && i < deletable->Count(); ++i) {
        auto* element = ObjectCast<Element>(deletable->At(i));
        auto* path = ObjectCast<Path>(element);
        // A path with only some of its points selected loses those points
        // and stays; the clip group it may bound stays with it.
        if (path && PartlySelected(path) && !ObjectCast<Element>(path->GetParentElement())->IsKindOf(
                                                 classid::kTextFormatter)) {
            // Entered in the same command as the whole deletions below, so that one undo brings
            // back both points and elements.
            path->AssocDelete(command.get(), true);
            continue;
        }
        if (element)
            whole->Append(element);
    }
    if (whole->Count() > 0)
        DeleteElementsCmd(document, command.get(), whole.get());
    if (command->IsEmpty())
        return;
    OPtr<List> show(NewList(classid::kElement));
    for (int32_t i = 0; i < selection->Count(); ++i) {
        auto* element = ObjectCast<Element>(selection->At(i));
        if (!element || element->IsLocked())
            continue;
        Object* replacement = nullptr;
        // Found with a null replacement means deleted; found with a replacement, or not found,
        // means the element lives on and is shown again. Locked elements are left out above.
        if (command->Lookup(element, &replacement) && !replacement)
            continue;  // deleted outright
        show->Append(element);
    }
    command->SetShowList(show.get());
    document->DoCommand(command.get());
}

void SplitSelectedPaths(DocMan* document, MName* name) {
    using namespace delete_builders_detail;
    if (!document)
        return;
    {
        OPtr<List> selection = SelectionList(document);
        std::vector<Element*> elements;
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* e = ObjectCast<Element>(selection->At(i)))
                elements.push_back(e);
        // Releasing an envelope is a command of its own, run before the split. It can change the
        // selection, so the selection is read afresh afterwards and not reused from this block.
        if (EnvelopeCommandEnabled(elements, menu::kEnvelopeRelease)) {
            OPtr<EnvelopeCmd> release = NewEnvelopeCmd(document, name, EnvelopeOp::kRelease, elements);
            document->DoCommand(release.get());
        }
    }
    OPtr<List> selection = SelectionList(document);
    OPtr<Object> unlocked = UnlockedElements(selection.get());
    auto* list = ObjectCast<MList>(unlocked.get());
    // Nothing to split is reported as a cancel, unlike the other builders here, which just return.
    if (!list || list->Count() == 0)
        Raise(err::kCancel);
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    OPtr<List> show(NewList(classid::kElement));
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* element = ObjectCast<Element>(list->At(i));
        if (!element || !element->GetParentElement())
            continue;
        OPtr<Object> split(element->SplitAtSelection());
        auto* pieces = ObjectCast<MList>(split.get());
        // The element itself, a result that is no list, or an empty list means there was nothing
        // to split, and the element stays untouched.
        if (!pieces || split.get() == element || pieces->Count() == 0)
            continue;
        auto* firstPiece = ObjectCast<Element>(pieces->At(0));
        if (!firstPiece)
            continue;
        command->Associate(element, firstPiece);
        show->Append(element->IsKindOf(classid::kPath) ? element : firstPiece);
        // Moves along with the pieces to keep their order: of pieces 0, 1, 2 the first takes the
        // element's place, 1 goes in after the element and 2 after 1. Inserting each after the
        // element would not chain them this way.
        Element* after = element;
        for (int32_t k = 1; k < pieces->Count(); ++k) {
            auto* piece = ObjectCast<Element>(pieces->At(k));
            if (!piece)
                continue;
            // A piece gets the source's parent before it is entered, so that it goes in beside the
            // element it was cut from.
            piece->SetParent(element->GetParentElement());
            command->AddInsertion(after, piece);
            show->Append(piece);
            after = piece;
        }
    }
    command->SetShowList(show.get());
    DoCommandUnlessEmpty(document, command.get());
}

}  // namespace iw
