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
// or make them overlap.
//
// The symbol builders (SymbolCmdBuilders.cpp) fill a command for the
// library's changes: converting artwork into a symbol, replacing a symbol's
// contents, expanding instances into plain artwork, deleting, adding and
// renaming library items. They only record; the document runs the command.
// Sub-commands go into one of two lists: beforeList runs before the element
// pairs on do (and is undone last), afterList after the pairs and the
// nested brush command.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Db/AssocCmd.h"

namespace iw {

class Command;
class DocMan;
class DocumentContext;
class Element;
class Group;
class MList;
class MName;
class SymbolClass;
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

    // A sub-command of afterList (AppendSubCommand) or beforeList.
    void AppendSubCommand(std::shared_ptr<SymbolSubCommand> step);
    void AppendBeforeSubCommand(std::shared_ptr<SymbolSubCommand> step);
    int32_t SubCommandCount() const { return static_cast<int32_t>(steps_.size() + before_.size()); }

    // beforeList in order, the pairs forward, the nested command's do, then
    // afterList in order.
    void Apply() override;
    // The pairs backward, the nested command's undo, afterList undone from
    // last to first, then beforeList from last to first.
    void Revert() override;

    // --- Builders (SymbolCmdBuilders.cpp). None runs anything; -108 when
    // memory runs out, with no half-built sub-command appended.
    // The item (a symbol or a library) joins the library at its end on do;
    // false for anything else.
    bool AddChild(Object* library, Object* item);
    // The item leaves its library (its tag 1609) on do; undo appends it at
    // the end of the library again. With closeEdit a symbol's editing
    // document is dropped (and given back on undo); with invalidate the
    // users of a symbol are redrawn. False unless a library item with a
    // library.
    bool DeleteChild(Object* item, bool invalidate, bool closeEdit);
    // The object's name (tag 801) becomes name on do; undo swaps back.
    void Rename(Object* object, Object* name);
    // A new symbol of the document library's next free name holding copies
    // of the elements that can go into a symbol, centred on the origin,
    // added to target (the document's root library when null). With
    // makeInstance the elements are replaced by an instance at their place
    // and the instance with the refused elements is selected afterwards.
    // Null (nothing recorded) when no element could go in.
    SymbolClass* ConvertToSymbol(MList* elements, bool makeInstance, Object* target);
    // The copies of the acceptable elements go into group, which is then
    // centred on the origin; true when at least one went in.
    bool BuildContents(SymbolClass* symbol, Group* group, MList* elements, bool makeInstance,
                       DocumentContext* context);
    // The symbol's contents become a new group of the elements' copies;
    // without keepInstances the instances are first expanded into artwork.
    void UpdateContents(SymbolClass* symbol, MList* elements, bool keepInstances, bool makeInstance,
                        DocumentContext* context);
    // Each instance of the list (or the one instance given) is replaced by
    // its artwork; with setShow the artwork and the other elements of the
    // list are selected afterwards.
    void ExpandInstances(Object* elementsOrInstance, bool setShow);
    // DeleteItem for each library item of the list, in order.
    void DeleteItems(MList* items, bool expand);
    // A symbol leaves its library with its brushes; its instances become
    // artwork (expand, and always inside envelopes) or go. A library's items
    // go first, then the library. Anything else: nothing.
    void DeleteItem(Object* item, bool expand);
    // The documents other than origin that show instances of the symbol
    // drop their selection (and redraw the instances with invalidate) on do
    // and undo. False unless a library item.
    bool AddSiblingUpdate(Object* symbol, DocMan* origin, bool invalidate);
    // The brushed elements whose brushes use the symbol get new artwork;
    // the brushes that use the symbol are deleted (their users released
    // with expand, else deleted). Both through the nested brush command.
    void UpdateBrushUsers(SymbolClass* symbol);
    void DeleteBrushesOfSymbol(SymbolClass* symbol, bool expand);
    // Whether the element holds an instance of the symbol, an instance of
    // a symbol whose contents hold one (at any depth), or a brush stroke
    // whose brush uses the symbol.
    static bool ContainsSymbolRef(Element* element, SymbolClass* symbol);
    Command* GetNested() const { return nested_.get(); }
    // Master-page steps (the page commands and master-page builders run
    // them on a MasterPageCmd; deleting a master page on a SymbolCmd).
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
    // Appends a CalPageSegmentCommand.
    void AddPageSegments();
    // Records the pages' use of master (null: none): each page record takes
    // the master page's size and bleed (keeping its place, ruler origin and
    // guides) and the master page's instance for it enters. With release
    // the layer instances of each page's old master page leave their
    // artwork behind as the page's own.
    void SetPagesMaster(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool release);
    // Deleting a used master page: each page using it loses its
    // master-page instance and layer instances; with expand the layer
    // instances' artwork and the master page's guides stay on the pages as
    // their own.
    void DeleteMasterPageUses(MasterPageSymbolClass* master, bool expand);

protected:
    SymbolCmd(const SymbolCmd& other) = default;
    void SwapMembers(Object& other) override;

private:
    // Whether the element could go into the symbol; its accepted copy
    // joins group.
    bool MoveIntoSymbol(Element* element, Group* group, SymbolClass* symbol, bool envelopeRule,
                        DocumentContext* context);
    void ExpandInstance(Element* instance, MList* out);
    void ExpandInstancesInBrushUsers(SymbolClass* symbol);
    class BrushCmd* NestedBrushCmd();

    std::vector<std::shared_ptr<SymbolSubCommand>> steps_;   // afterList
    std::vector<std::shared_ptr<SymbolSubCommand>> before_;  // beforeList
    OPtr<Command> nested_;
    bool applied_ = false;  // whether Apply ran last: a second Apply is a redo
};

// A new symbol command (SymbolCmd::Create); -108 when memory runs out.
SymbolCmd* NewSymbolCmd(DocMan* document, MName* name);

// Installs the symbol-editing services the document layer asks for: the
// maker of symbol editing documents and the contents update their commits
// run. The program's start-up calls it once.
void InstallSymbolEditing();

class MasterPageCmd : public SymbolCmd {
    IW_OBJECT_CLASS(MasterPageCmd, classid::kSymbolCmd)
    IW_CLONEABLE(MasterPageCmd)
public:
    MasterPageCmd() = default;
    // Page records only this command still holds let go of their guide
    // groups, as a page command's do.
    ~MasterPageCmd() override;

    // Every page that uses the master page takes the template's page
    // attributes again (keeping its position, ruler origin and guides);
    // then the page neighbourhoods are recomputed.
    void ResizePagesToMaster(MasterPageDocMan* masterDocMan, Object* pageTemplate);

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
