#pragma once
// BaseDocMan: the document of a master page or symbol edited in a window
// of its own, a sub-document of the document that owns the edited object.
// It shares the main document's command stack and so its modified state,
// has its own page list and page element, and titles its window with the
// main file's name and the edited object's name. The concrete
// sub-documents supply the bounds of the edited contents.
//
// SymbolDocMan is the sub-document of a symbol; MasterPageDocMan that of a
// master page.

#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/SymbolEvents.h"

namespace iw {

class Command;
class Element;
class MList;
class SymbolClass;

class BaseDocMan : public DocMan {
    IW_OBJECT_CLASS(BaseDocMan, classid::kBaseDocMan)
public:
    ~BaseDocMan() override;

    void ShutDownHook() override;
    // DocMan activation, then the select manager listens to this document
    // again ("CurrentStyle" and "Selection" delivered at once, "DocClosing").
    void Activate() override;
    // The select manager leaves every key, then DocMan deactivation.
    void Deactivate() override;
    // Leaves the edited object's listeners, deactivates when active,
    // releases the aide and clears "DocMan"; the main document's close
    // steps do not run.
    void Close() override;
    // Forgets the edit window when it is the one removed.
    void RemoveEditWindowOf(Object* window);
    MList* GetPageList() override;
    // File name, " : ", the edited object's name (tag 801); the separator
    // only when both are there.
    std::string TitleForFile(MFile* file) override;
    void SetTitleFromFile(Object* window, MFile* file) override;
    void BroadcastToOthers(bool, Command*) override {}

    virtual void CloseEditWindow();
    // A new document window on the sub-document's board, with its creation
    // reference for the caller.
    virtual Object* OpenEditWindow();
    virtual void ZoomToContents();
    virtual void CommitAndClose();
    // The bounds of the edited contents.
    virtual void GetContentBounds(FixedRect* out) = 0;
    virtual bool GetAutoUpdate() { return false; }
    virtual void SetAutoUpdate(bool) {}

    // Brings the edit window forward, opening it first when there is none.
    void ShowEditWindow();
    void SetEditedObject(Object* object) { edited_ = object; }
    Object* GetEditedObject() const { return edited_; }
    DocMan* GetParentDocMan() { return GetMainDocMan(); }
    Object* GetEditWindow() const { return editWindow_; }
    // The edited object was renamed: the window title is rebuilt.
    void EditedObjectRenamed();

protected:
    BaseDocMan(DocMan* main, Object* edited);

private:
    MList* pages_ = nullptr;          // retained
    Object* editWindow_ = nullptr;    // not retained: the window list holds it
    Object* edited_ = nullptr;        // not retained: the main document holds it
};

// Work that must happen in the main document's window (saving, exporting
// from a master page's or symbol's editing window): for a sub-document the
// main document's first window is brought forward and pending changes are
// published; leaving brings the editing window back. Nothing for a main
// document.
class SubDocWindowScope {
public:
    explicit SubDocWindowScope(DocMan* doc) { Enter(doc); }
    // Leaving at the end of the scope swallows an error: callers that want
    // it reported leave explicitly first.
    ~SubDocWindowScope() {
        try {
            Leave();
        } catch (...) {
        }
    }
    SubDocWindowScope(const SubDocWindowScope&) = delete;
    SubDocWindowScope& operator=(const SubDocWindowScope&) = delete;

    void Enter(DocMan* doc);
    // Acts once: the editing window comes forward again.
    void Leave();

private:
    DocMan* doc_ = nullptr;  // not retained: the caller holds the document
    bool switched_ = false;
};

// The sub-document of a symbol: a working copy of the symbol's artwork on
// one layer named after the symbol, with a command stack of its own. Edits
// reach the symbol as one undoable command on the main document: after
// every command while auto-update is on (successive commits replace each
// other while nothing else happened in the main document), otherwise when
// the document closes. A change of the symbol from outside reloads it.
//
// Failures: a commit's error is posted (PostError with the code and the
// command name) and leaves the symbol unchanged, the edits kept; a command
// that leaves the symbol inside itself is undone at once and error 70
// (context 99) posted.
class SymbolDocMan : public BaseDocMan, public ISymbolNotify {
    IW_OBJECT_CLASS(SymbolDocMan, classid::kSymbolDocMan)
public:
    ~SymbolDocMan() override;
    // A bare sub-document of the symbol (no contents loaded, no stack of
    // its own); -108 when memory runs out; the caller holds the result.
    static SymbolDocMan* Create(DocMan* main, Object* symbol);
    // The elements of the sub-document's layers.
    void GetContentBounds(FixedRect* out) override;
    // A symbol document: the visitor's symbol-document operation.
    void Visit(DocumentContextCallback* visitor, void* argument) override;

    // The layer named after the symbol, emptied; its contents copied in
    // (a one-group symbol shows the group's members); the undo stack made.
    void Setup();
    void BuildLayer();
    void LoadContents();
    // Writes the edits into the symbol (see above); force commits even
    // when nothing changed since the last commit.
    void Commit(bool force);
    // The symbol changed from outside: with reload its contents are loaded
    // again; a fresh undo stack either way.
    void ContentsChanged(bool reload);
    void ResetUndo();
    // Whether an element of the document holds the symbol itself.
    bool ContainsSelfReference();
    // Every element of the tree stroked with a brush that uses the symbol
    // gets a plain black stroke instead.
    void ReplaceSelfBrushes(Element* element);
    // The elements of every layer, in layer order.
    void CollectElements(MList* out);
    SymbolClass* GetSymbol() const;
    // The main document's top command right after the last commit.
    const void* GetLastCommit() const { return lastCommit_; }

    // Bit 0 of the shared header's flags byte.
    bool GetAutoUpdate() override;
    void SetAutoUpdate(bool on) override;
    void RunCommand(Command* command, int32_t mode) override;
    Command* UndoCommand() override;
    Command* RedoCommand() override;
    void Close() override;
    Object* OpenEditWindow() override;
    // The edit window's view at actual size, centred on the artwork.
    void ZoomToContents() override;
    void CommitAndClose() override;
    void BroadcastToOthers(bool begin, Command* command) override;

    void SymbolChanged(Object* symbol) override;
    void SymbolRenamed(Object* item) override;
    void SymbolDidChange(Object* symbol) override;

private:
    SymbolDocMan(DocMan* main, Object* symbol);
    void Listen(bool on);
    const void* lastCommit_ = nullptr;  // compared, never used
    bool busy_ = false;
    bool autoUpdate_ = false;
    bool updating_ = false;
    bool pending_ = false;
    bool listening_ = false;
};

// The editing document of the symbol in main, set up (its window not yet
// shown); the symbol holds it as its editing document until it closes.
// -108 when memory runs out; an error of the set-up closes the document
// and passes on.
SymbolDocMan* NewSymbolDocMan(DocMan* main, SymbolClass* symbol);

// The services above the document layer that symbol documents use, each
// installed by its owner at start-up. The command that replaces the
// symbol's contents with copies of the elements, keeping its instances
// (built on main, named, not run; null when nothing can be built): the
// command layer's. Without it a commit changes nothing.
using SymbolContentsUpdater = OPtr<Command> (*)(DocMan* main, SymbolClass* symbol, MList* elements,
                                                DocumentContext* context);
void SetSymbolContentsUpdater(SymbolContentsUpdater updater);
// The symbol window of the document (count 1 for the caller): the
// document windows'. Without it the document opens an ordinary window.
using SymbolWindowMaker = Object* (*)(SymbolDocMan* document);
void SetSymbolWindowMaker(SymbolWindowMaker maker);

}  // namespace iw
