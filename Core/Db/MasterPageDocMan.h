#pragma once
// MasterPageDocMan: the document in which a master page is edited, a
// sub-document of the main document (it shares the main document's content
// and command stack through BaseDocMan). Its page list holds only the
// master page's own page record, which is also its current page; its edited
// object is the master page's symbol class.
//
// For each layer on which the master page has artwork, the layer's
// "LayerSymbolClassDict" attribute maps this document to a per-layer symbol
// whose contents are the master page's artwork on that layer; a page using
// the master page shows each per-layer symbol through a layer instance.
//
// The master page's artwork lies in the document's ordinary layers, owned
// by this document's context: the main document's views, hit tests and
// selection pass it by, this document's see only it. An item observer on
// this document's context keeps the layer symbols in step with what is
// added to or removed from the layers here, so that every page using the
// master page shows each edit at once.

#include <utility>
#include <vector>

#include "Core/Db/BaseDocMan.h"
#include "Core/Object/ClassIds.h"
#include "Core/Props/ActionManager.h"

namespace iw {

class Block;
class Element;
class Layer;
class MList;
class PageElem;
class Command;
class MasterPageLayerElement;
class SymbolClass;
struct InstantiateCache;

class MasterPageDocMan : public BaseDocMan, public IItemChanges {
    IW_OBJECT_CLASS(MasterPageDocMan, classid::kMasterPageDocMan)
public:
    // A document read from a file: it names its page only, and joins its
    // main document once that is read (ReconnectToMain).
    MasterPageDocMan() : MasterPageDocMan(nullptr, nullptr, nullptr) {}
    ~MasterPageDocMan() override;
    // A new master page's document on main's content: its page is a copy of
    // page moved to the origin (print area and ruler origin at 0, no guides
    // of its own), its layers, colours and styles those of main, its edits
    // recorded on main's command stack. -108 when memory runs out.
    static MasterPageDocMan* NewMasterPageDocMan(DocMan* main, Object* page);
    // The sub-document of main editing the master page (its symbol class)
    // whose page record is page (retained; null: none yet). -108 when
    // memory runs out; the caller holds the result.
    static MasterPageDocMan* Create(DocMan* main, Object* masterPage, Object* page);
    // The master page's page record, or null.
    Object* GetPage() const { return page_.get(); }
    // The bounds of the master page's page record.
    void GetContentBounds(FixedRect* out) override;
    // A master-page document: the visitor's master-page operation.
    void Visit(DocumentContextCallback* visitor, void* argument) override;
    // The page as an object reference.
    void FileFields(NoteableStream& stream) override;

    // The layer's symbol of this master page, or null. With create, a
    // missing dictionary and a missing symbol (named by the layer's name,
    // its contents a new MasterPageLayerElement) are made. layerElement
    // gets the symbol's contents, created whether the symbol is new.
    SymbolClass* GetLayerSymbol(Element* layer, bool create, MasterPageLayerElement** layerElement = nullptr,
                                bool* created = nullptr);
    // For each layer with a layer symbol of this master page, a new layer
    // instance of it for the page, translated to the page's origin, its
    // parent the layer, appended to out.
    void BuildLayerInstances(Object* page, MList* out);
    // Every instance of this master page's layer symbols standing on the
    // page, appended to out.
    void CollectLayerInstances(Object* page, MList* out);

    // Shares main's content (block, layers, lists, "Document") and gives the
    // document its own page element and page list; registers the item
    // observer. Once only; a document read from a file reconnects its layer
    // symbols and layer instances afterwards.
    void EnsureInitialised();
    bool IsInitialised() const { return initialised_; }
    // A document read with its master page joins main: it becomes main's
    // sub-document editing the master page, shares main's content and
    // reconnects. Nothing for a document that has a main document already.
    void ReconnectToMain(DocMan* main, Object* masterPage);
    // After reading: the artwork of every layer symbol is owned by this
    // document again, empty layer symbols go, and the pages using the master
    // page name it on their page elements.
    void Reconnect();
    // The master page comes back into the document (its artwork appended to
    // the layers it was taken from, its page's guide group to the guides
    // layer) or leaves it (every element this document owns taken out of
    // the layers, last first).
    void RestoreElements();
    void WithdrawElements();
    // Layer symbols whose layer element is empty go with their instances;
    // a layer's dictionary goes with its last entry.
    void PruneLayerSymbols();
    // While the master page is out of its document (its creation undone,
    // it deleted from the library, a copy not yet added), its layer symbols
    // are kept here rather than in the layers' dictionaries, so that the
    // layers hold (and a save writes) only the master pages of the library.
    // Parking takes every entry of this document off the layers (a
    // dictionary goes with its last entry); unparking puts them back.
    void ParkLayerSymbols();
    void UnparkLayerSymbols();
    bool HasParkedLayerSymbols() const { return !parked_.empty(); }
    // A copy of this master page's document for the target document: its
    // page record (at the origin, without guides), and on each layer of
    // the target named like a source layer (the target's default layer
    // when none is) a layer symbol holding duplicates of the artwork,
    // owned by the copy; nested instances name the copies of their symbols
    // made through the cache. The source layers are those of sourceBlock
    // when given (a pasted or read block), else the main document's. The
    // copy is parked: its artwork enters the target's layers when the new
    // master page is attached. Null without a page or a target with a
    // block. Errors pass on with the target unchanged.
    OPtr<MasterPageDocMan> CopyToDocument(InstantiateCache& cache, DocMan* target, Block* sourceBlock);
    // A second master page's document on the same main document: a copy
    // of the page record with copies of its guides, and on every layer a
    // layer symbol holding copies of this one's artwork there (owned by the
    // copy). Parked like CopyToDocument's. Null without a page or main
    // document.
    OPtr<MasterPageDocMan> CloneDocument();
    // After an edit: empty layer symbols pruned, then every page using the
    // master page redrawn.
    void UpdateAll();
    // Redraws every layer instance of the master page (before the change:
    // the old area; after: the new one).
    void InvalidateAllUsers(bool after);
    // The same for one layer symbol's instances.
    void InvalidateLayerUsers(SymbolClass* symbol, bool after);

    // The layers' dictionaries forget this document (they hold it, and it
    // the content they lie in).
    void MainDocumentGoing() override;
    // While the master page's window is active, what is made belongs to the
    // master page's document (its context is the current one), so that the
    // main document's views pass it by and the layer symbols hear of it.
    void Activate() override;
    void Deactivate() override;
    // The document's own page element, whatever page is asked for.
    PageElem* FindPageElem(Object* page) override;
    // The surround, then the master page's own page (its frame and shadow):
    // the page is in no layer of the shared content.
    void DrawBackground(DocumentView* view, bool mask, DrawInfo* info = nullptr) override;
    // The edited master page's layer symbols follow the edit: prune, redraw.
    void RunCommand(Command* command, int32_t mode) override;

    // Edits in the master page's window.
    void ItemAdded(Object* element) override;
    void ItemRemoved(Object* element) override;
    void ItemChanged(Object* element) override;

private:
    // The layer that holds the element, walking up through its parents;
    // null when it is in none.
    static Layer* LayerOf(Object* element);
    // The master page's guide group (kept on its page record) joins the
    // guides layer, owned by this document; nothing when it is there.
    void ShowPageGuides();
    MasterPageDocMan(DocMan* main, Object* masterPage, Object* page);
    OPtr<Object> page_;
    OPtr<PageElem> pageElem_;
    OPtr<ItemChangesAction> itemObserver_;
    bool initialised_ = false;
    std::vector<std::pair<OPtr<Layer>, OPtr<SymbolClass>>> parked_;
};

}  // namespace iw
