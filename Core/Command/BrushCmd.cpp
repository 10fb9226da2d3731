/*
 * Builds brush changes as a single undoable command and carries them out. The builder methods only
 * record work: element and tag exchanges go to the AssocCmd base, while changes to the brush list
 * or to a brush's definition are queued as sub-commands in steps_. Apply then plays both sets and
 * Revert takes them back in mirror order. The free functions at the end follow one pattern: check
 * the arguments, create a command, fill it through the builders and hand it to the document.
 * Builders must therefore run before the command is done, since users of a brush are looked up
 * while building.
 */
#include "Core/Command/BrushCmd.h"

#include <algorithm>

#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Element.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "symbols/Brush.h"

namespace iw {

IW_REGISTER_CLASS(BrushCmd);

namespace brush_cmd_detail {

// Command names: items of string list 20100.
constexpr int32_t kDuplicateName = 33;
constexpr int32_t kDeleteName = 38;
constexpr int32_t kReleaseName = 114;
// Applying a brush is a change of the stroke.
constexpr int32_t kStrokeName = 13;
constexpr int32_t kNewBrushName = 112, kEditBrushName = 113;

// One class serves both directions: add_ tells what Do does, and Undo runs the opposite. With add_
// false, Do takes the brush out of the list and Undo appends the same brush object again.
class AddRemoveBrushCommand final : public BrushSubCommand {
public:
    AddRemoveBrushCommand(bool add, Brush* brush, BrushList* list) : add_(add), brush_(brush), list_(list) {}
    void Do(DocMan*) override { Step(add_); }
    void Undo(DocMan*) override { Step(!add_); }

private:
    void Step(bool add) {
        // RemoveBrush may pass a null list when the document has no block or brush list; the step
        // then does nothing in either direction.
        if (!brush_ || !list_)
            return;
        if (add)
            list_->Append(brush_.get());
        else
            list_->Remove(brush_.get());
    }
    bool add_;
    // Holding the brush here keeps it available for Undo while it is out of the list.
    OPtr<Brush> brush_;
    OPtr<BrushList> list_;
};

// Invalidates the current bounding box of each user and, with dropArtwork, clears its cached brush
// artwork as well. A null list does nothing.
void Redraw(DocMan* document, MList* users, bool dropArtwork) {
    for (int32_t i = 0; users && i < users->Count(); ++i) {
        auto* user = ObjectCast<Element>(users->At(i));
        if (!user)
            continue;
        // The box is read before the cache is dropped, so the invalidated area is the one the
        // existing artwork gives.
        FixedRect box{};
        user->GetBBox(1, &box);
        if (document)
            document->InvalidateRect(box);
        if (dropArtwork)
            ClearBrushCache(user);
    }
}

// The users are collected once, at construction, and the same list serves doing and undoing. That
// works because the strokes keep pointing at the same brush object throughout.
class ExchangeBrushCommand final : public BrushSubCommand {
public:
    ExchangeBrushCommand(Brush* documentBrush, Brush* newBrush)
        : documentBrush_(documentBrush), newBrush_(newBrush), users_(ElementsUsingBrush(documentBrush)) {}
    void Do(DocMan* document) override { Exchange(document); }
    void Undo(DocMan* document) override { Exchange(document); }

private:
    // The swap exchanges names and tips: the brush the strokes hold stays,
    // its definition changes, and a second swap undoes it.
    void Exchange(DocMan* document) {
        if (!documentBrush_ || !newBrush_)
            return;
        // Two passes are needed around the swap. The first invalidates the old extents and drops
        // artwork made from the old definition; the second invalidates the extents under the new
        // one. With a wider new tip, the first pass alone would leave the outer part of the
        // strokes undrawn.
        Redraw(document, users_.get(), true);
        documentBrush_->Swap(*newBrush_);
        Redraw(document, users_.get(), false);
    }
    OPtr<Brush> documentBrush_;
    OPtr<Brush> newBrush_;
    OPtr<MList> users_;
};

BrushList* CurrentBrushList(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<BrushList>(block->GetBrushList()) : nullptr;
}

}  // namespace brush_cmd_detail
using namespace brush_cmd_detail;

BrushCmd::~BrushCmd() = default;

BrushCmd* BrushCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<BrushCmd>(document, name);
}

// Each data member of this class has to be exchanged here after the base part; a new field left
// out would stay behind with the wrong command. The cast relies on other being a BrushCmd.
void BrushCmd::SwapMembers(Object& other) {
    AssocCmd::SwapMembers(other);
    auto& o = static_cast<BrushCmd&>(other);
    std::swap(steps_, o.steps_);
    std::swap(released_, o.released_);
    std::swap(applied_, o.applied_);
    std::swap(attached_, o.attached_);
}

void BrushCmd::AttachCommand(Command* command) {
    attached_ = OPtr<Command>(command);
    // The after list is read at this moment, so one given to the attached command later is not
    // picked up.
    if (auto* show = ObjectCast<ShowCaseCmd>(command); show && show->GetAfterList())
        SetAfterListRaw(show->GetAfterList());
}

void BrushCmd::AddBrush(BrushList* list, Brush* brush) {
    steps_.push_back(std::make_shared<AddRemoveBrushCommand>(true, brush, list));
}

// Queues the list removal and records what happens to the users. For example, with release false
// and three users, one of them inside an envelope, two are deleted and the third is released.
void BrushCmd::RemoveBrush(Brush* brush, bool release) {
    DocMan* document = GetDocMan();
    steps_.push_back(std::make_shared<AddRemoveBrushCommand>(false, brush, CurrentBrushList(document)));
    OPtr<MList> users = ElementsUsingBrush(brush);
    if (users && users->Count() > 0) {
        if (release) {
            ReleaseBrushes(users.get());
        } else {
            OPtr<MList> enveloped(NewMList(classid::kElement));
            for (int32_t i = 0; i < users->Count(); ++i) {
                auto* user = ObjectCast<Element>(users->At(i));
                if (!user)
                    continue;
                // Associating an element with null records its deletion. Enveloped users are
                // gathered first and released in a single call, because each ReleaseBrushes call
                // sets the show list anew.
                if (FindEnclosingEnvelope(user))
                    enveloped->Append(user);
                else
                    Associate(user, nullptr);
            }
            if (enveloped->Count() > 0)
                ReleaseBrushes(enveloped.get());
        }
    }
    // New elements no longer take the deleted brush.
    Block* block = document ? document->AccessBlock() : nullptr;
    TagValue stroke;
    if (block)
        block->GetTag(tag::kStroke, &stroke);
    auto* defaultStroke = ObjectCast<BrushStroke>(stroke.AsObject());
    // Compared by identity: a default stroke of another brush stays, even if that brush looks the
    // same. The empty value is put through this command, so the change belongs to the same undo
    // step.
    if (block && brush && defaultStroke && defaultStroke->GetBrush() == brush) {
        const TagValue none;
        block->CopyPutTag(this, tag::kStroke, &none);
    }
}

void BrushCmd::ExchangeBrush(Brush* documentBrush, Brush* newBrush) {
    steps_.push_back(std::make_shared<ExchangeBrushCommand>(documentBrush, newBrush));
}

// Linear search by identity over the recorded pairs. ReleaseBrushes also uses it to recognise
// elements it has already handled.
Element* BrushCmd::FindReleased(Element* element) const {
    for (const auto& [from, to] : released_)
        if (from.get() == element)
            return to.get();
    return nullptr;
}

// Walks the tree of each listed element and pairs every brushed element found with a generated
// group. Given a brushed path and a plain group with a brushed child, the show list gets the
// path's replacement and the group itself.
void BrushCmd::ReleaseBrushes(MList* elements) {
    OPtr<MList> show(NewMList(classid::kElement));
    for (int32_t i = 0; elements && i < elements->Count(); ++i) {
        auto* e = ObjectCast<Element>(elements->At(i));
        if (!e)
            continue;
        bool shown = false;
        ElemTraversal t(kTraverseMembers | kTraverseContents, kTraverseNoLimit);
        t.Push(e);
        while (t.depth > 0) {
            if (!t.current->TraverseStep(t))
                continue;
            Element* f = t.current;
            // An element reached twice, through overlapping trees or an earlier call, keeps its
            // first replacement.
            if (!ElementHasBrush(f, nullptr) || FindReleased(f))
                continue;
            OPtr<Group> r = GenerateReleasedBrush(f);
            if (!r)
                continue;
            // The replacement takes the original's parent before the exchange is recorded, so that
            // it belongs to the same place in the tree.
            r->SetParent(f->GetParent());
            Associate(f, r.get());
            released_.emplace_back(OPtr<Element>(f), OPtr<Element>(r.get()));
            // When the top element itself is replaced, its replacement is shown and the walk ends,
            // as the whole tree under it is being exchanged.
            if (f == e) {
                show->Append(r.get());
                shown = true;
                break;
            }
        }
        if (!shown)
            show->Append(e);
    }
    SetShowList(show.get());
}

// Makes one stroke and gives that same value to every target, or to the document default when
// there are no targets.
void BrushCmd::ApplyBrushStroke(Brush* brush, Fixed scale) {
    DocMan* document = GetDocMan();
    if (!document || !brush)
        return;
    OPtr<Procedure> stroke(InternOrDrop(NewBrushStroke(brush, scale)));
    const TagValue value = TagValue::Obj(stroke.get());
    List* selection = document->GetSelection();
    OPtr<Object> filtered = selection ? FilterUnlocked(selection) : OPtr<Object>();
    auto* targets = ObjectCast<MList>(filtered.get());
    // Tested after filtering, so a selection of locked elements only is treated like no selection.
    // With the preference off, nothing is recorded.
    if (!targets || targets->Count() == 0) {
        if (GetPrefBool("EditsChangeDefaults"))
            if (Block* block = document->AccessBlock())
                block->CopyPutTag(this, tag::kStroke, &value);
        return;
    }
    for (int32_t i = 0; i < targets->Count(); ++i)
        if (auto* element = ObjectCast<Element>(targets->At(i)))
            element->CopyPutTag(this, tag::kStroke, &value);
}

void BrushCmd::Apply() {
    // An attached command that is not an AssocCmd is kept but not run, here or in Revert.
    if (auto* attached = ObjectCast<AssocCmd>(attached_.get()))
        attached->Apply();
    AssocCmd::Apply();
    // Revert leaves applied_ set, so each run after the first completed one calls Redo, which by
    // default is Do. The flag is set after the loop, so a first run that throws still counts as
    // not done.
    const bool redo = applied_;
    for (const auto& step : steps_) {
        if (redo)
            step->Redo(GetDocMan());
        else
            step->Do(GetDocMan());
    }
    applied_ = true;
}

// Exact mirror of Apply: the last sub-command is undone first and the attached command last, so
// each part finds the state it left behind.
void BrushCmd::Revert() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
        (*it)->Undo(GetDocMan());
    AssocCmd::Revert();
    if (auto* attached = ObjectCast<AssocCmd>(attached_.get()))
        attached->Revert();
}

// --- User operations

void ReleaseSelectedBrushes(DocMan* document) {
    if (!document)
        return;
    try {
        OPtr<BrushCmd> command(BrushCmd::Create(document, GetCommandName(kReleaseName)));
        List* selection = document->GetSelection();
        OPtr<MList> elements(NewMList(classid::kElement));
        for (int32_t i = 0; selection && i < selection->Count(); ++i)
            elements->Append(selection->At(i));
        command->ReleaseBrushes(elements.get());
        // An empty command is dropped, so a selection without brushes adds no undo step.
        if (!command->IsEmpty())
            document->DoCommand(command.get());
    } catch (const ExceptionRec&) {
    }
}

void DuplicateBrushAndApply(DocMan* document, Brush* brush, Fixed scale) {
    BrushList* list = CurrentBrushList(document);
    if (!brush || !list)
        return;
    try {
        OPtr<Brush> copy(static_cast<Brush*>(brush->Clone()));
        // The name is chosen while the copy is still outside the list, so the copy cannot clash
        // with itself.
        OPtr<Object> name = list->MakeCopyName(brush->GetName(), false);
        copy->SetName(name.get());
        OPtr<BrushCmd> command(BrushCmd::Create(document, GetCommandName(kDuplicateName)));
        command->AddBrush(list, copy.get());
        command->ApplyBrushStroke(copy.get(), scale);
        // No IsEmpty test is made: the brush joins the list even when the stroke finds no target.
        document->DoCommand(command.get());
    } catch (const ExceptionRec&) {
    }
}

void DeleteBrushCommand(DocMan* document, Brush* brush, bool release) {
    if (!document || !brush)
        return;
    try {
        OPtr<BrushCmd> command(BrushCmd::Create(document, GetCommandName(kDeleteName)));
        command->RemoveBrush(brush, release);
        document->DoCommand(command.get());
    } catch (const ExceptionRec&) {
    }
}

void ApplyBrush(DocMan* document, Brush* brush, Fixed scale) {
    if (!document || !brush)
        return;
    try {
        OPtr<BrushCmd> command(BrushCmd::Create(document, GetCommandName(kStrokeName)));
        command->ApplyBrushStroke(brush, scale);
        if (!command->IsEmpty())
            document->DoCommand(command.get());
    } catch (const ExceptionRec&) {
    }
}

void AddNewBrush(DocMan* document, Brush* brush, bool apply, Fixed scale) {
    BrushList* list = CurrentBrushList(document);
    if (!brush || !list)
        return;
    try {
        OPtr<BrushCmd> command(BrushCmd::Create(document, GetCommandName(kNewBrushName)));
        // The given brush object itself joins the list, not a copy, and the stroke refers to that
        // same object.
        command->AddBrush(list, brush);
        if (apply)
            command->ApplyBrushStroke(brush, scale);
        document->DoCommand(command.get());
    } catch (const ExceptionRec&) {
    }
}

void AddNewBrushWith(DocMan* document, Brush* brush, Command* symbolCommand) {
    BrushList* list = CurrentBrushList(document);
    if (!brush || !list)
        return;
    try {
        OPtr<BrushCmd> command(BrushCmd::Create(document, GetCommandName(kNewBrushName)));
        command->AttachCommand(symbolCommand);
        command->AddBrush(list, brush);
        document->DoCommand(command.get());
    } catch (const ExceptionRec&) {
    }
}

void EditBrushCommand(DocMan* document, Brush* brush, Brush* clone, bool exchange) {
    BrushList* list = CurrentBrushList(document);
    // A clone that compares equal ends here, before any command is made.
    if (!brush || !clone || !list || brush->Compare(clone) == 0)
        return;
    try {
        OPtr<BrushCmd> command(BrushCmd::Create(document, GetCommandName(kEditBrushName)));
        if (exchange) {
            // After the exchange the clone holds the old definition, which is what undo swaps
            // back.
            command->ExchangeBrush(brush, clone);
        } else {
            // Only a clone still carrying the original's name is renamed; one renamed by the user
            // keeps its name. Brushes without names skip the comparison.
            if (brush->GetName() && clone->GetName() && brush->GetName()->Compare(clone->GetName()) == 0) {
                OPtr<Object> name = list->MakeCopyName(clone->GetName(), false);
                clone->SetName(name.get());
            }
            command->AddBrush(list, clone);
        }
        document->DoCommand(command.get());
    } catch (const ExceptionRec&) {
    }
}

}  // namespace iw
