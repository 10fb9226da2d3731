#pragma once
// The symbol library and the brush list of a document, as the document
// block holds them. The brush list is a list with one further reference of
// its own, which the brushes give their contents.

#include <list>
#include <vector>

#include "Core/Db/SymbolEvents.h"
#include "Core/Object/MList.h"

namespace iw {

// A document's symbols, master pages and folders: an ordered list whose
// items are symbols (master pages among them) and further libraries. It
// listens to every item, passes on what they broadcast (all but
// LibraryChanged) and broadcasts its own insertions, removals and renamings.
class SymbolLibrary : public MList, public ISymbolNotify, public SymbolEvents {
    IW_OBJECT_CLASS(SymbolLibrary, classid::kSymbolLibrary)
    IW_CLONEABLE(SymbolLibrary)
public:
    SymbolLibrary() : MList(classid::kObject) {}
    ~SymbolLibrary() override;
    // The list's fields and items, then name, modified and parent as object
    // references.
    void FileFields(NoteableStream& stream) override;
    // Once the file is read the library listens to its items.
    Object* ResolveAfterRead(bool* flag) override;
    // Tag 801 is the name, tag 1609 the enclosing library.
    void GetTag(TagId id, TagValue* value) const override;
    // Tag 801 takes only a string: the name changes and SymbolRenamed is
    // broadcast before and after the date is set; tag 1609 sets the parent.
    void PutTag(TagId id, const TagValue* value) override;
    Object* GetParent() const override { return parent_; }

    // Only symbols and libraries are taken (others are refused silently):
    // the library listens to the item, inserts it, broadcasts SymbolAdded
    // and SymbolInfoChanged and becomes the item's parent.
    void InsertAt(int32_t index, Object* item) override;
    // Append and Prepend that answer false for a refused item.
    bool AppendItem(Object* item);
    bool PrependItem(Object* item);
    // One item leaves: SymbolRemoved, its parent cleared, SymbolInfoChanged,
    // the removal, then LibraryChanged (with a null item for a slot that
    // holds none).
    void RemoveAt(int32_t index) override;
    int32_t MarkRemoved(Object* item) override;
    // Every item leaves (SymbolRemoved each); no LibraryChanged.
    void RemoveAll() override;

    Object* GetName() const { return name_; }
    Object* GetModified() const { return modified_; }
    // Puts back a modification date (retained): an undone or redone
    // command gives the library the date it had before or after it.
    void SetModified(Object* date);
    int32_t IsExpanded() const { return expanded_; }
    void SetExpanded(int32_t expanded) { expanded_ = expanded; }

    // The first item (depth first, pre-order when recursive) whose name
    // compares equal; null when none. Symbols, master pages and libraries
    // share one name space.
    static Object* FindByName(const SymbolLibrary* library, const Object* name, bool recursive);
    // Base text of the class (a symbol, a library, a master page, anything
    // else) with "-NN" for the (skip + 1)-th number no item of the tree
    // bears. -108 when memory runs out.
    static OPtr<Object> MakeUniqueName(const SymbolLibrary* library, int32_t classId, int32_t skip);
    // The name itself when onlyIfTaken and no item bears it; else "Copy of "
    // + name, then with "(2)", "(3)" ... until no item bears it. The result
    // is at most kMaxCopyNameBytes bytes: the name is shortened, never the
    // prefix or the number.
    // Names in alsoTaken (items about to join the tree) count as borne.
    static OPtr<Object> MakeCopyName(const SymbolLibrary* library, const Object* name, bool onlyIfTaken,
                                     const std::vector<const Object*>* alsoTaken = nullptr);
    static constexpr size_t kMaxCopyNameBytes = 259;

    // Tree-wide: items other than libraries without a parent get the
    // library that holds them.
    static void AssignMissingParents(SymbolLibrary* library);
    // Every symbol of the tree drops its editing document.
    static void CloseEditDocs(SymbolLibrary* library);
    // Every symbol of the tree read from a file starts listening to the
    // symbols nested in its contents.
    static void ListenToNested(SymbolLibrary* library);
    // Appends every master page of the tree to out.
    static void CollectMasterPages(SymbolLibrary* library, MList* out);

    // Passed on to the library's own listeners.
    void SymbolAdded(Object* library, Object* item) override { SymbolEvents::SymbolAdded(library, item); }
    void SymbolChanged(Object* symbol) override { SymbolEvents::SymbolChanged(symbol); }
    void SymbolRemoved(Object* library, Object* item) override { SymbolEvents::SymbolRemoved(library, item); }
    void SymbolRenamed(Object* item) override { SymbolEvents::SymbolRenamed(item); }
    void SymbolUseCountChanged(Object* symbol, int32_t count) override {
        SymbolEvents::SymbolUseCountChanged(symbol, count);
    }
    void SymbolInfoChanged(Object* item) override { SymbolEvents::SymbolInfoChanged(item); }
    void SymbolWillChange(Object* symbol) override { SymbolEvents::SymbolWillChange(symbol); }
    void SymbolDidChange(Object* symbol) override { SymbolEvents::SymbolDidChange(symbol); }
    // Not passed on: it concerns only the library where the removal was.
    void LibraryChanged(Object*, Object*) override {}

protected:
    // A clone is an empty library with the same name string, parent and
    // expanded flag and a copy of the date; the items stay with the source.
    SymbolLibrary(const SymbolLibrary& other);
    void SwapMembers(Object& other) override;

private:
    void Setup(Object* name);
    friend SymbolLibrary* NewSymbolLibrary(Object* name);
    void StartListening(Object* item);
    void StopListening(Object* item);
    void Touch();

    Object* name_ = nullptr;      // retained (a string); null for the root
    Object* modified_ = nullptr;  // retained (a date)
    Object* parent_ = nullptr;    // plain: the enclosing library
    int32_t expanded_ = 0;        // not stored
};

// Whether the object can be an item of a library (a symbol or a library).
bool IsLibraryItem(const Object* object);
// The broadcaster of a symbol or library; null for anything else.
SymbolEvents* SymbolEventsOf(Object* item);

class Brush;

// An observer of one brush: told before and after its definition changes
// (a redefinition swaps names and tips in place).
class IBrushNotify {
public:
    virtual ~IBrushNotify() = default;
    virtual void BrushWillChange(Brush* brush) = 0;
    virtual void BrushDidChange(Brush* brush) = 0;
};

// An observer of a brush list: a brush entered, is about to leave, or was
// redefined (its name may be new). Not owned by the list.
class IBrushListNotify {
public:
    virtual ~IBrushListNotify() = default;
    virtual void BrushAdded(Object* brush) = 0;
    virtual void BrushRemoved(Object* brush) = 0;
    virtual void BrushChanged(Object* brush) = 0;
};

// The document's brushes, in the order the user sees them. Only brushes
// enter (anything else is ignored); a brush entering or leaving is handed to
// the brush code (BrushListHooks), which keeps it observed and registered
// with the symbols of its tips while it is listed, and the list's own
// observers hear of it. RemoveAll is the plain list operation (no
// notifications). Stored as the list alone (element class 515); the
// observers are not stored and not copied with the list.
class BrushList : public MList, public IBrushNotify {
    IW_OBJECT_CLASS(BrushList, classid::kBrushList)
    IW_CLONEABLE(BrushList)
public:
    BrushList();
    ~BrushList() override;
    void FileFields(NoteableStream& stream) override;
    void InsertAt(int32_t index, Object* brush) override;
    void RemoveAt(int32_t index) override;
    int32_t Remove(Object* brush) override;
    int32_t MarkRemoved(Object* brush) override;
    void RemoveAll() override;
    // The first brush whose name compares equal; null when none.
    Object* FindByName(const Object* name) const;
    // "Brush-01", "Brush-02" ...: the first that no brush bears.
    OPtr<Object> MakeUniqueName() const;
    // With onlyIfTaken and a free name, the name; otherwise "Copy of "
    // and the name, then with "(2)", "(3)" ... until one is free.
    OPtr<Object> MakeCopyName(const Object* name, bool onlyIfTaken) const;

    // Each observer at most once; null ignored.
    void AddListObserver(IBrushListNotify* observer);
    void RemoveListObserver(IBrushListNotify* observer);
    int32_t ListObserverCount() const { return int32_t(listObservers_.size()); }

    // A listed brush was redefined: the observers hear of it.
    void BrushWillChange(Brush* brush) override;
    void BrushDidChange(Brush* brush) override;

protected:
    BrushList(const BrushList& other);

private:
    void Tell(void (IBrushListNotify::*what)(Object*), Object* brush);
    std::list<IBrushListNotify*> listObservers_;  // plain
};

class Block;
class DocMan;
class SymbolClass;

// What the brush code does with a brush entering a list (observe it,
// register it with its symbols), leaving it (the reverse) and read into it
// (observe it: it registered itself when read).
struct BrushListHooks {
    void (*entered)(BrushList* list, Object* brush) = nullptr;
    void (*left)(BrushList* list, Object* brush) = nullptr;
    void (*read)(BrushList* list, Object* brush) = nullptr;
    // The brush's name (null for anything else).
    Object* (*nameOf)(Object* brush) = nullptr;
    // The symbols of the brush's tips, in tip order (null tips left out).
    std::vector<SymbolClass*> (*tipSymbols)(Object* brush) = nullptr;
    // Whether a tip of the brush uses a symbol of the name.
    bool (*usesSymbolNamed)(Object* brush, Object* name) = nullptr;
    // A copy of the brush for the target block (in no list yet).
    Object* (*copyFor)(Object* brush, Block* target, DocMan* document) = nullptr;
    // The list stops observing the brush, nothing else (the list going away
    // or emptied plainly).
    void (*detach)(BrushList* list, Object* brush) = nullptr;
    // The brush as an object (the brush notifications name a Brush).
    Object* (*objectOf)(Brush* brush) = nullptr;
};
void SetBrushListHooks(const BrushListHooks& hooks);
const BrushListHooks& GetBrushListHooks();

// New empty ones; -108 when memory runs out. The library gets the name
// (retained, may be null) and modified = now.
SymbolLibrary* NewSymbolLibrary(Object* name = nullptr);
BrushList* NewBrushList();

class Block;
class DocMan;

// A brush of another block as the target block has it: the target's brush
// list entry equal to it (the very object, or one comparing equal), else a
// copy of it appended to the target's brush list through the document (so
// the list grows by one). Null for a null brush or without a target block.
Object* DuplicateBrush(Object* brush, Block* source, Block* target, DocMan* document);

}  // namespace iw
