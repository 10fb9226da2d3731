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
// This is the document's identity, its page and its layer symbols; the
// item-change watching that keeps the pages in step with edits in the
// master page's window, the pending guides, reconnecting after reading and
// copying between documents come with the master-page window.

#include "Core/Db/BaseDocMan.h"
#include "Core/Object/ClassIds.h"

namespace iw {

class Element;
class Layer;
class MList;
class MasterPageLayerElement;
class SymbolClass;

class MasterPageDocMan : public BaseDocMan {
    IW_OBJECT_CLASS(MasterPageDocMan, classid::kMasterPageDocMan)
public:
    ~MasterPageDocMan() override;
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

private:
    MasterPageDocMan(DocMan* main, Object* masterPage, Object* page);
    OPtr<Object> page_;
};

}  // namespace iw
