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
// The master-page bookkeeping of the page commands is here: the layer
// instances of the pages' master pages (AddLayerInstanceCommand), the page
// neighbourhoods (CalPageSegmentCommand), the pages' master-page instances,
// resizing the pages of a master page to its page, and the fit test that
// refuses (46) a master-page size that would push pages off the pasteboard
// or make them overlap. The symbol builders, the library sub-commands and
// the commands that make and apply master pages come with the library.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Db/AssocCmd.h"

namespace iw {

class DocMan;
class MList;
class MName;
class MasterPageDocMan;
class MasterPageLayerInstance;
class MasterPageSymbolClass;
class MasterPageSymbolInstance;
class SymbolLibrary;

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

    // Appends an AddLayerInstanceCommand: the pages' layer instances of
    // their old master pages (with fromPages those their PageElems name
    // now, else none) give way to those of master (null: none).
    void AddLayerInstances(MList* pages, MasterPageSymbolClass* master, bool fromPages);
    // Appends the removal of each page's master-page instance (of the
    // master page its PageElem names).
    void DetachPageMasters(DocMan* document, MList* pages);
    // Appends the entry of a new master-page instance of master for the
    // page, so that the page uses master.
    void AttachPageMaster(MasterPageSymbolClass* master, Object* page);
    // Every page that uses the master page takes the template's page
    // attributes again (keeping its position, ruler origin and guides);
    // then the page neighbourhoods are recomputed.
    void ResizePagesToMaster(MasterPageDocMan* masterDocMan, Object* pageTemplate);
    // Appends a CalPageSegmentCommand.
    void AddPageSegments();

    // The making and applying of master pages (MasterPageBuilders.cpp).
    // A new master page made from the page (its size and bleed, none of its
    // artwork), named after the library's index-th free master-page name,
    // added to the library (the document's symbol library when null) when
    // the command runs, its window opened then with openWindow. The master
    // page, or null without a page.
    MasterPageSymbolClass* NewMasterPage(SymbolLibrary* library, Object* page, int32_t index, bool openWindow);
    // Appends the entry of master into the library (a SymbolLibrary or a
    // symbol) when the command runs; false for any other target.
    bool AddMasterPage(Object* library, MasterPageSymbolClass* master, bool openWindow);
    // Records the pages' use of master (null: none): each page record takes
    // the master page's size and bleed (keeping its place, ruler origin and
    // guides) and the master page's instance for it enters. With release
    // the layer instances of each page's old master page leave their
    // artwork behind as the page's own.
    void SetPagesMaster(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool release);

protected:
    MasterPageCmd(const MasterPageCmd& other) = default;
};

// A new master-page command for the document, initialised like a
// SymbolCmd; -108 when memory runs out.
MasterPageCmd* NewMasterPageCmd(DocMan* document, MName* name);

// Whether the page's PageElem names a master page in the document: its
// changes then go into a MasterPageCmd.
bool PageUsesMasterPage(DocMan* document, Object* page);

// The layer instances of the pages' master pages, exchanged: on do every
// layer instance of each page's old master page leaves the document and
// the layer instances of its new master page enter, each at index 0 of its
// layer; undo the other way round. The very instances removed come back.
class AddLayerInstanceCommand : public SymbolSubCommand {
public:
    AddLayerInstanceCommand();
    ~AddLayerInstanceCommand() override;
    // For each page record of the list: the page, the new master (the same
    // for all, may be null) and, with fromPages, the master page the page's
    // PageElem names in the document (null otherwise).
    void Init(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool fromPages);
    void Do(DocMan* document) override;
    void Undo(DocMan* document) override;

    struct Placed;

private:
    void Exchange(DocMan* document, bool forward);
    std::vector<OPtr<Object>> pages_;
    std::vector<OPtr<MasterPageSymbolClass>> oldMasters_, newMasters_;
    // The instances of each direction, found or made on the first run.
    std::vector<Placed> oldInstances_, newInstances_;
    bool built_ = false;
};

// Recomputes the page neighbourhoods (bleed strips) of the document's
// page list, on do and undo alike.
class CalPageSegmentCommand : public SymbolSubCommand {
public:
    void Do(DocMan* document) override;
    void Undo(DocMan* document) override { Do(document); }
};

// Whether giving the pages the template's size (the master page's own page
// record when null) would push one of them off the pasteboard (the
// document's bounds less 36 points each side) or make pages overlap.
bool MasterPagePagesFit(DocMan* document, MList* pages, MasterPageSymbolClass* master, Object* pageTemplate);
// The same test for every page that uses the master page of masterDocMan.
bool MasterPageUsersFit(MasterPageDocMan* masterDocMan, Object* pageTemplate);

}  // namespace iw
