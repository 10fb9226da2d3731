#pragma once
// Symbols and their instances. A symbol (SymbolClass) owns a piece of
// artwork, its contents, defined once per document; every placement of it is
// a SymbolInstance, an element that holds a plain pointer to its symbol and
// a matrix from the symbol's space to its parent's space, and measures its
// symbol's contents through that matrix.
//
// A symbol keeps the list of the instances that currently use it (not
// stored: every instance read registers itself again right after its
// fields); its use count is that list's length plus the brushes that use
// it.
//
// This is the symbols' stored form, their instance bookkeeping, the
// instances' geometry and the matching of an instance's symbol by name when
// it is duplicated into another block; the symbol notifications, drawing,
// hit testing and PostScript of instances, and the other ways of copying
// symbols between documents come with the symbol library and its commands.

#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Db/SymbolEvents.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Fileable.h"

namespace iw {

class Filer;
class Layer;
class MList;
class SymbolInstance;

class SymbolClass : public Fileable, public ISymbolNotify, public SymbolEvents {
    IW_OBJECT_CLASS(SymbolClass, classid::kSymbolClass)
    IW_CLONEABLE(SymbolClass)
public:
    SymbolClass() = default;
    ~SymbolClass() override;

    // name, contents, modified, parent, tile users: object references.
    // A symbol read whose contents hold an instance of itself (as the
    // contents, in element lists, among a blend's keys, or through the
    // contents of other symbols) raises 4 once every object the read made
    // is read.
    void FileFields(NoteableStream& stream) override;
    // After reading: the contents, which no other holder may have (4,
    // ClaimReadElement), name the symbol as their parent; the lists of tile
    // users and instances are claimed for the symbol (4 when another holder
    // has one, ClaimReadList); a symbol without a list of text users gets an
    // empty one.
    Object* ResolveAfterRead(bool* flag) override;
    // Tag 801 is the name, tag 1609 the library that holds the symbol.
    void GetTag(TagId id, TagValue* value) const override;
    // Tag 801 takes only a string (other values are ignored); tag 1609 sets
    // the parent; other tags are ignored.
    void PutTag(TagId id, const TagValue* value) override;
    Object* GetParent() const override { return nullptr; }

    Object* GetName() const { return name_; }
    Element* GetContents() const { return contents_; }
    Object* GetLibrary() const { return parent_; }
    // Replaces the artwork: users invalidated before, SymbolWillChange, the
    // old contents detached, the new attached (retained; they name the
    // symbol as their parent), users invalidated after, SymbolDidChange,
    // the date set, SymbolInfoChanged, the instances' documents told.
    void SetContents(Element* contents);
    // The element names the owner as its parent (attach) or none, and the
    // owner listens (attach) or stops listening to the symbols of the
    // instances inside it. Nothing for a null element.
    static void AttachContents(Element* element, SymbolClass* owner, bool attach);
    // Every instance's box is dropped (after) and recomputed, its document
    // told; after a change the tile and text users are redrawn too.
    void InvalidateUsers(bool after);
    // An element of the contents changed in place.
    void ChildChanged(Element* child);
    // Whether the contents use the colour; with redraw, users are redrawn.
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan);
    // Each instance in a document is reported changed on that document.
    void NotifyInstancesChanged();
    void AddTileUser(Object* user, SymbolInstance* instance);
    void RemoveTileUser(Object* user, SymbolInstance* instance);
    bool IsHeldByTileUser(SymbolInstance* instance) const;
    void AddTextUser(Object* block, SymbolInstance* instance);
    void RemoveTextUser(Object* block, SymbolInstance* instance);
    MList* GetTileUsers() const { return tileUsers_; }
    MList* GetTextUsers() const { return textUsers_; }
    Object* GetModified() const { return modified_; }
    // The editing document (retained), null while not edited.
    DocMan* CurrentEditDocMan() const { return editDoc_; }
    void SetEditDocMan(DocMan* document);
    // Entering or leaving a document is the contents' entering or leaving
    // it; a symbol leaving drops its editing document.
    virtual void AttachToDocument(DocMan* docMan);
    virtual void DetachFromDocument(DocMan* docMan);
    // Whether the symbol of a nested instance would pass its notifications
    // here (for tests and the symbol tree).
    bool ListensTo(SymbolClass* nested) const { return nested && nested->HasListener(this); }

    // A symbol read listens to its nested symbols once the file is whole:
    // the first change in its library tree (or ListenToNested) makes every
    // symbol of the tree read since listen.
    void ListenToNestedNow();
    void EnsureTreeListening();

    // A change of a nested symbol becomes a change of this one.
    void SymbolChanged(Object* symbol) override;
    void SymbolWillChange(Object* symbol) override;
    void SymbolDidChange(Object* symbol) override;

    // The instances that use the symbol (null before the first
    // registration).
    MList* GetInstances() const { return instances_; }
    // Instances plus brush uses.
    int32_t GetUseCount() const;
    // Appends the instance unless it is listed or sits in a symbol-editing
    // document (whose instances are never counted).
    void RegisterInstance(SymbolInstance* instance);
    // Removes the instance when listed.
    void UnregisterInstance(SymbolInstance* instance);
    // Whether the symbol stores its instance list with itself: instances
    // read from a container then are listed already and do not register.
    virtual bool FilesInstances() const { return false; }
    // Brush uses plus or minus one, then SymbolUseCountChanged with the use
    // count.
    void AddBrushUse();
    void RemoveBrushUse();

protected:
    SymbolClass(const SymbolClass& other);
    void SwapMembers(Object& other) override;
    MList* EnsureInstances();
    // The factories' set-up: name, contents, empty lists, modified now.
    void Setup(Object* name, Element* contents);
    friend SymbolClass* NewSymbolClass(Object* name, Element* contents);
    // Owned instance list; a master page also stores it.
    MList* instances_ = nullptr;

private:
    // Raises 4 when the symbol's contents hold an instance of it.
    static void CheckReadContents(Object* object);

    Object* name_ = nullptr;      // retained (a string)
    Element* contents_ = nullptr; // retained
    Object* modified_ = nullptr;  // retained (a date)
    Object* parent_ = nullptr;    // plain: the library that holds the symbol
    MList* tileUsers_ = nullptr;  // retained
    MList* textUsers_ = nullptr;  // retained, not stored
    int32_t brushUses_ = 0;
    DocMan* editDoc_ = nullptr;   // retained
    bool listenPending_ = false;  // read, nested symbols not yet heard
};

// The copies SymbolClass::Instantiate made during one operation: each
// source symbol is copied once, whatever the number of uses.
struct InstantiateCache {
    std::vector<std::pair<SymbolClass*, OPtr<SymbolClass>>> copies;
    // Layers the operation adds to the target once it runs (an import's
    // layers of the source's names): a copied master page's artwork goes
    // onto one of these when the target has no layer of that name.
    std::vector<Layer*> newLayers;
    SymbolClass* Find(const SymbolClass* source) const;
};

// A copy of the symbol for another document: the cached copy when there is
// one, else a new symbol of the same name (entered in the cache first, so
// cycles end there) whose contents are a duplicate of this symbol's into the
// target block, made with nested symbols not carried along; each nested
// instance then names the instantiated copy of its symbol. The copies are
// put in no library.
// A master page is copied with its editing document into otherDocument
// (InstantiateMasterPage).
SymbolClass* Instantiate(SymbolClass* symbol, InstantiateCache& cache, Block* sourceBlock, Block* targetBlock,
                         DocMan* document, DocMan* otherDocument);
// Every symbol instance inside the artwork (a copy made for targetBlock)
// names the Instantiate copy of its symbol instead.
void InstantiateNested(Element* artwork, InstantiateCache& cache, Block* sourceBlock, Block* targetBlock,
                       DocMan* document, DocMan* otherDocument);

// Whether duplicating an instance into another block also carries its
// symbol into that block's library (on, except while Instantiate copies).
bool DuplicateNestedSymbols();
void SetDuplicateNestedSymbols(bool on);

// A symbol with the name (a string, retained) and contents (either may be
// null), an empty instance list and empty lists of tile and text users.
// -108 when memory runs out.
SymbolClass* NewSymbolClass(Object* name, Element* contents);

// The block's symbol standing for the symbol: the symbol itself when the
// block's library (or a library nested in it) holds it, else the library's
// symbol of the same name (searched through the nested libraries; a library
// of that name does not count, and the artwork is not compared), else a new
// symbol of that name appended to the library's top level with a duplicate
// of the symbol's contents. Null for a null symbol; the symbol itself
// without a block.
SymbolClass* SymbolFor(SymbolClass* symbol, DocumentContext* target, Block* block, DocMan* docMan);

class SymbolInstance : public Element {
    IW_OBJECT_CLASS(SymbolInstance, classid::kSymbolInstance)
    IW_CLONEABLE(SymbolInstance)
public:
    SymbolInstance() = default;
    ~SymbolInstance() override;

    // The element fields, the symbol as an object reference, the matrix.
    // An instance read registers itself with its symbol; one whose symbol
    // stores its instance list must be in that list once the symbol is read
    // (4 otherwise).
    void FileFields(NoteableStream& stream) override;
    // Fill and stroke (tags 809, 817) are ignored: an instance has none of
    // its own.
    void PutTag(TagId id, const TagValue* value) override;
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    // Into the editing document of a symbol this instance's symbol is or
    // holds (that document being current): a duplicate of the expanded
    // artwork, not an instance. Otherwise the element's copy; for a block
    // whose symbol library does not hold
    // the instance's symbol, the copy names the library's symbol of the
    // same name (SymbolFor) and registers with it.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

    // Whether the symbol is named name or holds, in its contents at any
    // depth of nested instances, an instance of a symbol of that name.
    // False when either is null. (Brush tips are asked by the brushes.)
    static bool ContainsSymbolNamed(SymbolClass* symbol, Object* name);

    // The symbol the instance names (not retained: the symbol's instance
    // list holds the instance); null once a symbol that listed the instance
    // is gone.
    SymbolClass* GetSymbol() const { return symbol_; }
    void SetSymbol(SymbolClass* symbol) { symbol_ = symbol; }
    const FixedMatrix& GetInstanceMatrix() const { return matrix_; }
    void SetInstanceMatrix(const FixedMatrix& matrix);
    // The symbol's contents; null without a symbol.
    Element* GetContents() const;
    // The artwork the instance stands for: the cached artwork when set,
    // else Expand of the contents (a new element the caller takes); null
    // without contents.
    virtual OPtr<Element> GetArtwork();
    // The artwork GetArtwork answers from now on (retained; null goes back
    // to expanding the contents).
    void SetCachedElement(Element* element);
    // The object to write in the instance's place when the filer writes an
    // older container generation; the filer is remembered until
    // ClearOldFormatFiler. Below version 4 the artwork as the filer converts
    // it for writing (Filer::WriteSubstitute), the instance itself without
    // artwork; from version 4 on the instance itself.
    virtual OPtr<Object> WriteForOldFormat(Filer& filer);
    // A stand-alone copy of the contents under the instance matrix: a clone
    // without parent; a group takes the matrix after its own group
    // transform, any other element is transformed by it.
    OPtr<Element> Expand(Element* contents);
    // Entering a document the instance counts as a use of its symbol;
    // leaving it, no longer.
    void AttachToDocument(DocMan* docMan) override;
    void DetachFromDocument(DocMan* docMan) override;

    // The contents' box (normalised) mapped through the instance matrix and
    // the given one; untouched without contents.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    // With own: the instance matrix joins the parent's.
    int16_t GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) override;
    // The box as a closed rectangle.
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;
    bool IsClosed() override { return true; }
    // Only the matrix changes (the contents are shared): a corner handle
    // (part) scales it by HandleDragScale, a whole move (part <= 0) takes
    // the record's matrix, its translation snapped with flag 0x08.
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;

    // The contents drawn under the instance matrix (nothing without them);
    // a keyline instance draws black hairlines; an error while they draw is
    // dropped and the port restored.
    void Draw(DrawInfo& context) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;
    // Phase 6 of a walk that asks for symbol artwork (kTraverseSymbolArt)
    // goes into the cached artwork, else the symbol's contents.
    bool TraverseStep(ElemTraversal& traversal) override;
    // The symbol's contents are asked; false without a symbol.
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // The artwork writes its PostScript (kept as the cached artwork
    // meanwhile); an error is dropped.
    void WritePS(PSEmitter* emitter) override;
    // The contents as pieces beneath a rectangle (a lens gathering what it
    // shows): the request's matrix takes the instance matrix first, its
    // rectangle goes into symbol space, and the contents answer. Below
    // version 4 of a remembered old-format filer the object replacing the
    // instance answers; with cached artwork, the artwork. True without
    // contents.
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    // The contents (or the cached artwork) written under the instance matrix
    // up to the excluded element; the answer of the source, true without
    // one. An error is dropped.
    bool WritePSUnlessSelf(PSEmitter* emitter, Element* excluded) override;
    // Whether an element of the contents has a lens fill.
    bool ContentsHaveLensFill();
    // Whether the contents, through nested instances too, hold a lens with a
    // centre point or a magnifying lens.
    bool ContentsHaveLens();
    // The area, in symbol space, whose change the contents' lenses show:
    // the union, over the elements of the contents (nested instances
    // included), of a rectangle of the given one's size centred on each
    // centred lens's centre, or the given rectangle itself for the others.
    // Empty (x0 > x1) without contents.
    FixedRect GetLensArea(const FixedRect& rect);

    // --- Picking, snapping and dragging. Hit requests reach an instance in
    // its parent's space.
    // The point, the tolerance (as the vector (t, t)) and the search
    // rectangle go into symbol space through the inverse matrix, and the
    // contents answer under the instance matrix with every owner accepted;
    // FindHit answers the instance itself, never a piece of its symbol. No
    // hit without contents or when the request's document does not own the
    // instance. An error of the contents passes on with the port restored.
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    int16_t HitsPoint(HitRequest& request) override;
    // The corner handle under the point (kPartHandleBase + index, in
    // GetHandles' order), else none. The matrix is the instance's full one
    // (symbol space to the page, as selection tests pass it); without one,
    // the instance matrix.
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    // Where a corner handle (part) is, in symbol space: callers take it to
    // the page through the instance's full matrix, as HitTest found it.
    bool GetPartLocation(int32_t part, bool* found, FixedPoint* point) override;
    // The four corner handles in page space as points of kind 5: the marks
    // of a selected instance and the points other artwork snaps to.
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    // The four corners through the matrix (anchor snapping); nothing when
    // skip says the box is out of reach.
    int32_t ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) override;
    // The drag feedback: the visual box as the transform or the handle
    // drag would leave it, as four lines.
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    // A handle drag's scaling in the parent's space: the dragged corner of
    // the box (part: a corner handle) follows the record's matrix while the
    // opposite corner (the centre with flag 0x10) stays; flags 0x08, 0x20
    // and 0x10 are the proportional, axis-lock and from-centre switches.
    FixedMatrix HandleDragScale(int32_t part, int32_t flags, const FixedMatrix& drag);

    // An empty or inverted box becomes (-1, -1, 1, 1).
    virtual FixedRect NormalizeBounds(const FixedRect& box);

protected:
    SymbolInstance(const SymbolInstance& other);
    // The artwork set for one output operation, null when none.
    Element* CachedArtwork() const { return cachedArtwork_; }
    // The factories' set-up: no parent, an empty attribute list, the
    // symbol, fill and stroke null.
    void InitInstance(SymbolClass* symbol);
    friend SymbolInstance* NewSymbolInstance(SymbolClass* symbol);
    void SwapMembers(Object& other) override;

private:
    static void CheckListedBySymbol(Object* object);

    FixedMatrix matrix_ = kIdentityMatrix;
    SymbolClass* symbol_ = nullptr;   // plain: the library owns the symbol
    Element* cachedArtwork_ = nullptr; // retained; set for one output operation
};

// A new instance of the symbol with the identity matrix, no parent, no fill
// and no stroke; not yet registered with its symbol. -108 when memory runs
// out.
SymbolInstance* NewSymbolInstance(SymbolClass* symbol);

// --- The indirect users of symbols, kept registered by the symbol watcher
// as elements enter and leave a document.
// An object whose fill (a property list's "fill", else its tag 809) is a
// tiled fill: every instance in the tile makes its symbol list the object
// as a tile user (register) or drop it (unregister), so that a change of
// the symbol redraws the object.
void RegisterTileFillUser(Object* object);
void UnregisterTileFillUser(Object* object);
// A text block: every inline graphic of its text that is an instance makes
// its symbol list the block as a text user (register) or drop it, so that a
// change of the symbol recomposes the block. The text subsystem walks the
// inline graphics (SetInlineGraphicsWalker); without its walker a text
// block has none.
void RegisterInlineUser(Element* element);
void UnregisterInlineUser(Element* element);
using InlineGraphicsWalker = void (*)(Element* textBlock, void (*visit)(Object* graphic, void* user), void* user);
void SetInlineGraphicsWalker(InlineGraphicsWalker walker);

// The filer that last converted a symbol instance for an older generation
// (null when none or forgotten); every write of a generation filer forgets
// it at its end.
Filer* OldFormatFiler();
void RememberOldFormatFiler(Filer& filer);
void ClearOldFormatFiler();

}  // namespace iw
