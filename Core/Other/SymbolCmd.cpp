/*
 * Runs a symbol change as element pairs plus a list of sub-commands, mirrored on undo. Steps A, B
 * run as A, B and are undone as B, A, so each undo meets the state its own step left.
 */
#include "Core/Other/SymbolCmd.h"

#include <utility>

#include "Core/Object/MetaClass.h"
#include "Core/Other/Command.h"
#include "Core/Other/PageCmd.h"
#include "text/VDict.h"

namespace iw {

IW_REGISTER_CLASS(SymbolCmd);

namespace symbol_cmd_detail {

// The page record's master-page information.
constexpr TagId kPageMasterInfo = 23699;

}  // namespace symbol_cmd_detail

SymbolCmd::~SymbolCmd() = default;

SymbolCmd* SymbolCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<SymbolCmd>(document, name);
}

// A null step is dropped, so the loops can call through each entry unchecked.
void SymbolCmd::AppendSubCommand(std::shared_ptr<SymbolSubCommand> step) {
    if (step)
        steps_.push_back(std::move(step));
}

void SymbolCmd::Apply() {
    AssocCmd::Apply();
    const bool redo = applied_;
    for (const auto& step : steps_) {
        if (redo)
            step->Redo(GetDocMan());
        else
            step->Do(GetDocMan());
    }
    // Revert leaves this set, so each Apply after the first completed one calls Redo. If a step
    // throws before this line, the next Apply calls Do again.
    applied_ = true;
}

void SymbolCmd::Revert() {
    AssocCmd::Revert();
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
        (*it)->Undo(GetDocMan());
}

void SymbolCmd::SwapMembers(Object& other) {
    AssocCmd::SwapMembers(other);
    auto& o = static_cast<SymbolCmd&>(other);
    std::swap(steps_, o.steps_);
    std::swap(applied_, o.applied_);
}

MasterPageCmd::~MasterPageCmd() {
    ReleasePagesOnlyHeldBy(*this);
}

MasterPageCmd* NewMasterPageCmd(DocMan* document, MName* name) {
    return CreateCommand<MasterPageCmd>(document, name);
}

// A null page, or one without the record, answers false.
bool PageUsesMasterPage(Object* page) {
    Object* info = page ? GetTagObject(page, symbol_cmd_detail::kPageMasterInfo) : nullptr;
    return info && info->IsKindOf(classid::kMasterPageSymbolClass);
}

}  // namespace iw
