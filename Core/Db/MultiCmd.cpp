/*
 * Bundles commands that have already run into one undoable step and replays them as a unit. Two
 * lists are filled while the edit goes on: the parts, whose order governs replay, and the affected
 * elements, which are reported to the document or refreshed. Do runs no part; Undo and Redo walk
 * the parts in opposite directions inside a change batch, taking the selection before the parts
 * run and selecting again afterwards. Do and Redo end by checking the current layer.
 */
#include "Core/Db/MultiCmd.h"

#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Object/MList.h"
#include "Core/Db/CommandDocument.h"

namespace iw {

IW_REGISTER_CLASS(MultiCmd);

namespace multi_cmd_detail {

// A change batch open for the replay of the parts: each parent hears once
// that a child changed, when the batch closes (also after an exception).
class ReplayBatch {
public:
    // The destructor closes the batch only if this call answered true.
    ReplayBatch() : opened_(ChangeBatch(false)) {}
    ~ReplayBatch() {
        if (opened_)
            ChangeBatch(true);
    }
    // A copy would close the same batch a second time.
    ReplayBatch(const ReplayBatch&) = delete;
    ReplayBatch& operator=(const ReplayBatch&) = delete;

private:
    bool opened_;
};

Command* PartAt(MList* parts, int32_t index) {
    return static_cast<Command*>(parts->At(index));
}

}  // namespace multi_cmd_detail

MultiCmd::MultiCmd() = default;
MultiCmd::MultiCmd(const MultiCmd& other) = default;
MultiCmd::~MultiCmd() = default;

MultiCmd* MultiCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<MultiCmd>(document, name);
}

MultiCmd* NewMultiCmd(DocMan* document, MName* name) {
    return MultiCmd::Create(document, name);
}

void MultiCmd::Init(DocMan* document, MName* name) {
    ShowCaseCmd::Init(classid::kMultiCmd, document, name, nullptr);
    // Add, AddAffected and the replay methods use both lists without a null check, so Init must
    // run before them; HasParts copes without.
    subCommands_ = NewMList(classid::kCommand);
    affected_ = NewMList(classid::kFileable);
    Show(true, true, false, false, false);
}

void MultiCmd::Add(Command* command) {
    if (!command)
        return;
    subCommands_->Append(command);
    command->SetNested(true);
}

void MultiCmd::AddAffected(Element* element, bool flag) {
    if (flag && element && affected_->IndexOf(element) < 0)
        affected_->Append(element);
}

bool MultiCmd::HasParts() const {
    return subCommands_ && subCommands_->Count() > 0;
}

void MultiCmd::NoteAffectedTouched() {
    DocMan* document = GetDocMan();
    if (!document)
        return;
    // The list admits any Fileable, so entries that are not elements are skipped.
    for (int32_t i = 0; i < affected_->Count(); ++i)
        if (auto* element = ObjectCast<Element>(affected_->At(i)))
            document->NoteAffected(element, 1);
}

void MultiCmd::Finish() {
    for (int32_t i = 0; i < affected_->Count(); ++i)
        if (auto* element = ObjectCast<Element>(affected_->At(i)))
            element->Refresh(GetDocMan());
    if (GetAfterList()) {
        Show(false, false, false, true, false);
        DocRebuildSelection(GetDocMan());
    }
}

void MultiCmd::Do() {
    DocMan* document = GetDocMan();
    // The building mark goes first, so that the reports below do not reach a command still being
    // built.
    DocSetBuildingMultiCmd(document, nullptr);
    // A caller may have cleared the after list; the present selection then fills it, giving the
    // selection step below something to select.
    if (!GetAfterList())
        Show(false, true, false, false, false);
    NoteAffectedTouched();
    Show(false, false, false, true, false);
    DocRebuildSelection(document);
    EnsureNormalCurrentLayer(document);
}

void MultiCmd::Redo() {
    NoteAffectedTouched();
    multi_cmd_detail::ReplayBatch batch;
    // The before list is taken anew ahead of the parts, so the next Undo returns to the selection
    // found at this moment.
    Show(true, false, false, false, false);
    for (int32_t i = 0; i < subCommands_->Count(); ++i)
        multi_cmd_detail::PartAt(subCommands_.get(), i)->Redo();
    Show(false, false, false, true, false);
    // The parts may have changed the layers. The batch is still open here and closes on return.
    EnsureNormalCurrentLayer(GetDocMan());
}

void MultiCmd::Undo() {
    DocSetBuildingMultiCmd(GetDocMan(), nullptr);
    NoteAffectedTouched();
    multi_cmd_detail::ReplayBatch batch;
    Show(false, true, false, false, false);
    // With three parts the order is 2, 1, 0, so each part finds the state it left behind.
    for (int32_t i = subCommands_->Count() - 1; i >= 0; --i)
        multi_cmd_detail::PartAt(subCommands_.get(), i)->Undo();
    Show(false, false, true, false, false);
}

void MultiCmd::Rollback() {
    for (int32_t i = subCommands_->Count() - 1; i >= 0; --i)
        multi_cmd_detail::PartAt(subCommands_.get(), i)->Undo();
    for (int32_t i = 0; i < affected_->Count(); ++i)
        if (auto* element = ObjectCast<Element>(affected_->At(i)); element && !element->IsKindOf(classid::kNewBlend))
            element->Refresh(GetDocMan());
    // Removing from the end keeps the remaining indices valid; HasParts answers false afterwards.
    for (int32_t i = subCommands_->Count() - 1; i >= 0; --i)
        subCommands_->RemoveAt(i);
    DocSetBuildingMultiCmd(GetDocMan(), nullptr);
    Show(false, false, true, false, false);
}

void MultiCmd::SwapMembers(Object& other) {
    ShowCaseCmd::SwapMembers(other);
    auto& o = static_cast<MultiCmd&>(other);
    std::swap(subCommands_, o.subCommands_);
    std::swap(affected_, o.affected_);
}

void EnsureNormalCurrentLayer(DocMan* document) {
    if (!document)
        return;
    MList* layers = document->GetLayers();
    if (!layers || layers->Count() == 0)
        return;
    Object* current = DocGetValue(document, "CurrentLayer");
    // A default layer that passes the test below is accepted without being stored as
    // "CurrentLayer".
    if (!current)
        current = document->GetDefaultLayer();
    auto* layer = ObjectCast<Layer>(current);
    if (layer && layers->IndexOf(layer) >= 0 && !layer->IsGuidesLayer() && !layer->IsPagesLayer())
        return;
    // For the layers pages, guides, A, B the loop picks A at index 2; without a normal layer this
    // last one stands.
    Object* choice = layers->At(layers->Count() - 1);
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* candidate = ObjectCast<Layer>(layers->At(i));
        if (candidate && !candidate->IsGuidesLayer() && !candidate->IsPagesLayer()) {
            choice = candidate;
            break;
        }
    }
    DocSetCurrent(document, "CurrentLayer", choice);
}

}  // namespace iw
