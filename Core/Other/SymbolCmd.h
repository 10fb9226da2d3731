#pragma once
// SymbolCmd: a change to a document's symbols as one undoable command: an
// AssocCmd (element exchanges through its table of pairs) followed by a list
// of sub-commands for what is no element exchange. On do (and redo) the
// sub-commands run in order after the pairs are swapped in; on undo in
// reverse order after the pairs are swapped back. Copies of the command
// share the sub-commands.
//
// MasterPageCmd is a SymbolCmd with master-page sub-commands and no class
// record of its own (it reports the class id of SymbolCmd). The page
// commands record the pages that use a master page in one, so that the
// master pages follow the pages that come and go.
//
// This is the command and its sub-command list; the symbol builders and the
// master-page sub-commands (layer instances, page neighbourhoods, adding
// master pages to a library) come with the symbols and master pages.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/SymbolClassIds.h"
#include "Core/Other/AssocCmd.h"

namespace iw {

class DocMan;
class MName;

// One step of a SymbolCmd that is no element exchange.
class SymbolSubCommand {
public:
    virtual ~SymbolSubCommand() = default;
    virtual void Do(DocMan* document) = 0;
    virtual void Redo(DocMan* document) { Do(document); }
    virtual void Undo(DocMan* document) = 0;
};

class SymbolCmd : public AssocCmd {
    IW_OBJECT_CLASS(SymbolCmd, classid::kSymbolCmd)
    IW_CLONEABLE(SymbolCmd)
public:
    SymbolCmd() = default;
    ~SymbolCmd() override;
    // -108 when memory runs out.
    static SymbolCmd* Create(DocMan* document, MName* name);

    void AppendSubCommand(std::shared_ptr<SymbolSubCommand> step);
    int32_t SubCommandCount() const { return static_cast<int32_t>(steps_.size()); }

    // The pairs forward, then every sub-command in order.
    void Apply() override;
    // The pairs backward, then every sub-command undone in reverse order.
    void Revert() override;

protected:
    SymbolCmd(const SymbolCmd& other) = default;
    void SwapMembers(Object& other) override;

private:
    std::vector<std::shared_ptr<SymbolSubCommand>> steps_;
    bool applied_ = false;  // whether Apply ran last: a second Apply is a redo
};

class MasterPageCmd : public SymbolCmd {
    IW_OBJECT_CLASS(MasterPageCmd, classid::kSymbolCmd)
    IW_CLONEABLE(MasterPageCmd)
public:
    MasterPageCmd() = default;
    // Page records only this command still holds let go of their guide
    // groups, as a page command's do.
    ~MasterPageCmd() override;

protected:
    MasterPageCmd(const MasterPageCmd& other) = default;
};

// A new master-page command for the document, initialised like a
// SymbolCmd; -108 when memory runs out.
MasterPageCmd* NewMasterPageCmd(DocMan* document, MName* name);

// Whether a page's master-page information (page attribute 23699) names a
// master-page symbol class: its changes then go into a MasterPageCmd.
bool PageUsesMasterPage(Object* page);

}  // namespace iw
