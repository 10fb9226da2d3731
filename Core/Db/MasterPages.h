#pragma once
// Master pages: symbols whose artwork appears beneath the artwork of the
// pages that use them, layer by layer.
//
// - MasterPageSymbolClass: the master page itself. Its contents are a
//   MasterPageElement naming the master page's editing document; its
//   instance list (stored, unlike an ordinary symbol's) holds one
//   MasterPageSymbolInstance per page that uses it.
// - MasterPageLayerElement: the master page's artwork on one layer. A
//   per-layer SymbolClass has it as contents; the layer keeps those symbols
//   in its "LayerSymbolClassDict" attribute, keyed by the master page's
//   document.
// - MasterPageLayerInstance: the layer artwork placed on one page, at index
//   0 of the layer, translated to the page's origin; never hit or selected.
// - MasterPageSymbolInstance: one page's use of the master page; it sits in
//   no layer, only in the master page's instance list. Attached to the
//   document it names the master page on the page's PageElem.

#include <cstdint>

#include "Core/Db/Symbols.h"

namespace iw {

class Block;
class DocMan;
class Group;
class List;
class MasterPageDocMan;
class MasterPageSymbolInstance;

class MasterPageSymbolClass : public SymbolClass {
    IW_OBJECT_CLASS(MasterPageSymbolClass, classid::kMasterPageSymbolClass)
    IW_CLONEABLE(MasterPageSymbolClass)
public:
    MasterPageSymbolClass() = default;
    ~MasterPageSymbolClass() override;
    // A second master page of the same name in the same document, on a
    // copy of the editing document (MasterPageDocMan::CloneDocument): its
    // artwork is its own and enters the layers when it is attached. A
    // master page without an editing document is copied as it stands.
    Object* Clone() const override;
    // The symbol's fields, then the instance list as an object reference.
    void FileFields(NoteableStream& stream) override;
    bool FilesInstances() const override { return true; }
    // The document named by the contents (a MasterPageElement); null
    // without contents.
    MasterPageDocMan* GetDocMan() const;
    // The instance whose page is the page record, or null.
    MasterPageSymbolInstance* FindInstanceForPage(Object* page) const;
    // The master page enters the document (its editing document becomes a
    // sub-document again and its artwork returns to the layers) or leaves it
    // (artwork withdrawn, edit window closed).
    void AttachMasterToDocument(DocMan* document);
    void DetachMasterFromDocument(DocMan* document);
    // A master page entering or leaving its library goes in and out of the
    // document as above, whichever command moves it.
    void AttachToDocument(DocMan* document) override { AttachMasterToDocument(document); }
    void DetachFromDocument(DocMan* document) override { DetachMasterFromDocument(document); }

protected:
    MasterPageSymbolClass(const MasterPageSymbolClass& other) = default;

private:
    friend MasterPageSymbolClass* NewMasterPageSymbolClass(Object* name, Element* contents);

// Instantiate for a master page: the copy the cache holds for it, else a
// new master page of the same name on a copy of its editing document in
// target (MasterPageDocMan::CopyToDocument), entered in the cache. Its
// artwork joins target's layers when the copy is attached (added to a
// library through a command). Without an editing document or target the
// copy has the name only. -108 when memory runs out; a failure leaves the
// cache and target as they were.
MasterPageSymbolClass* InstantiateMasterPage(MasterPageSymbolClass* master, InstantiateCache& cache,
                                             Block* sourceBlock, DocMan* target);
};

// A master page named name (a string) with the contents (a
// MasterPageElement, whose document then edits the master page). -108 when
// memory runs out.
MasterPageSymbolClass* NewMasterPageSymbolClass(Object* name, Element* contents);

// Instantiate for a master page: the copy the cache holds for it, else a
// new master page of the same name on a copy of its editing document in
// target (MasterPageDocMan::CopyToDocument), entered in the cache. Its
// artwork joins target's layers when the copy is attached (added to a
// library through a command). Without an editing document or target the
// copy has the name only. -108 when memory runs out; a failure leaves the
// cache and target as they were.
MasterPageSymbolClass* InstantiateMasterPage(MasterPageSymbolClass* master, InstantiateCache& cache,
                                             Block* sourceBlock, DocMan* target);

class MasterPageElement : public Element {
    IW_OBJECT_CLASS(MasterPageElement, classid::kMasterPageElement)
    IW_CLONEABLE(MasterPageElement)
public:
    MasterPageElement() = default;
    ~MasterPageElement() override;
    // The element fields, then the document as an object reference.
    void FileFields(NoteableStream& stream) override;
    MasterPageDocMan* GetDocMan() const { return docMan_; }
    void SetDocMan(MasterPageDocMan* docMan);
    // The bleed rectangle of the document's page, whatever box is asked.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    // The master page as a thumbnail (the Library panel's preview): the
    // bleed and page frames as black hairlines, then the artwork of every
    // layer in layer order, in master-page coordinates and inside the
    // master page's document. Nothing without a document or page.
    void Draw(DrawInfo& context) override;
    // The artwork alone, each layer's in turn until one answers false.
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;

protected:
    MasterPageElement(const MasterPageElement& other);
    void SwapMembers(Object& other) override;

private:
    MasterPageDocMan* docMan_ = nullptr;  // retained; a copy shares it
    int32_t layerCursor_ = -1;
    int32_t elemCursor_ = -1;
};

MasterPageElement* NewMasterPageElement(MasterPageDocMan* docMan);

class MasterPageLayerElement : public Element {
    IW_OBJECT_CLASS(MasterPageLayerElement, classid::kMasterPageLayerElement)
    IW_CLONEABLE(MasterPageLayerElement)
public:
    MasterPageLayerElement() = default;
    ~MasterPageLayerElement() override;
    // The element fields, then the list of children as an object reference.
    void FileFields(NoteableStream& stream) override;
    // A copy has a copy of the list (the children themselves shared).
    List* GetChildren() const { return children_; }
    int32_t ChildCount() const;
    // The union of the children's boxes.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    // A new group without transform holding copies of the children in
    // order (members cloned with their own members, parented to the group),
    // its parent the layer element's parent. Copies rather than the children
    // themselves, so that writing the group never takes them from the
    // master page.
    OPtr<Group> ToGroup() const;
    // Enters the element before the nearest element that follows it in
    // layerElements and is already a child; at the end when there is none.
    // Nothing when it is a child already.
    void InsertInLayerOrder(Element* element, Element* layer);
    // Removes the element, or every child for null.
    void RemoveChild(Element* element);
    // Every child drawn in turn (they belong to the master page's document:
    // the pass takes them whatever its own document).
    void Draw(DrawInfo& context) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;

protected:
    MasterPageLayerElement(const MasterPageLayerElement& other);
    void SwapMembers(Object& other) override;

private:
    friend MasterPageLayerElement* NewMasterPageLayerElement();
    List* children_ = nullptr;  // retained
    int32_t cursor_ = -1;
};

MasterPageLayerElement* NewMasterPageLayerElement();

class MasterPageLayerInstance : public SymbolInstance {
    IW_OBJECT_CLASS(MasterPageLayerInstance, classid::kMasterPageLayerInstance)
    IW_CLONEABLE(MasterPageLayerInstance)
public:
    MasterPageLayerInstance() = default;
    ~MasterPageLayerInstance() override;
    // The instance's fields, then the page as an object reference.
    void FileFields(NoteableStream& stream) override;
    Object* GetPage() const { return page_; }
    // Never hit, never selected.
    int32_t HitTest(Fixed, Fixed, Fixed, const FixedMatrix*, Object**) override { return 0; }
    int32_t SelectTest(int16_t, const FixedRect*, Fixed, const FixedMatrix*, void*, bool* flag) override;
    // An inverted extent becomes 0..0 on its axis.
    FixedRect NormalizeBounds(const FixedRect& box) override;
    // The page's bleed rectangle, empty (x0 > x1) without a page.
    FixedRect PageBleedRect() const;
    // Drawn as an instance, clipped to the page's bleed rectangle.
    void Draw(DrawInfo& context) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;
    // The artwork written as an instance's, inside a clip group of the bleed
    // rectangle when it reaches beyond it. An error is dropped.
    void WritePS(PSEmitter* emitter) override;
    // The artwork's PostScript needs (procedures, fonts, colours) join the
    // job's, so that its prolog defines what the artwork writes.
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    // The artwork (GetArtwork) wrapped in a clip group whose clipping path
    // is the page's bleed rectangle when the artwork's box is not inside
    // it; the artwork itself otherwise; null without artwork.
    OPtr<Element> GetClippedArtwork();
    // The cached artwork when set, else the layer element's group
    // (MasterPageLayerElement::ToGroup) under the instance matrix; null
    // without a layer element.
    OPtr<Element> GetArtwork() override;
    // The instance's behaviour; for generation 4 the artwork as the filer
    // converts it, or null (nothing written) without artwork.
    OPtr<Object> WriteForOldFormat(Filer& filer) override;

protected:
    MasterPageLayerInstance(const MasterPageLayerInstance& other);
    void SwapMembers(Object& other) override;

private:
    friend MasterPageLayerInstance* NewMasterPageLayerInstance(SymbolClass*, const FixedMatrix&, Object*);
    Object* page_ = nullptr;  // retained
};

// A layer instance of the per-layer symbol with the matrix, standing on the
// page. -108 when memory runs out.
MasterPageLayerInstance* NewMasterPageLayerInstance(SymbolClass* layerSymbol, const FixedMatrix& matrix, Object* page);

class MasterPageSymbolInstance : public SymbolInstance {
    IW_OBJECT_CLASS(MasterPageSymbolInstance, classid::kMasterPageSymbolInstance)
    IW_CLONEABLE(MasterPageSymbolInstance)
public:
    MasterPageSymbolInstance() = default;
    ~MasterPageSymbolInstance() override;
    // The instance's fields, then the page as an object reference.
    void FileFields(NoteableStream& stream) override;
    Object* GetPage() const { return page_; }
    // Entering the document: registered with the master page; the page's
    // PageElem names the master page.
    void AttachToDocument(DocMan* document) override;
    // Leaving it: unregistered; the PageElem names no master page.
    void DetachFromDocument(DocMan* document) override;
    // Written as it is in every generation (the filer remembered): its
    // symbol's contents name the master page's editing document, which is
    // no artwork to expand, and the master page's stored instance list must
    // hold instances when it is read back.
    OPtr<Object> WriteForOldFormat(Filer& filer) override;

protected:
    MasterPageSymbolInstance(const MasterPageSymbolInstance& other);
    void SwapMembers(Object& other) override;

private:
    friend MasterPageSymbolInstance* NewMasterPageSymbolInstance(MasterPageSymbolClass*, Object*);
    Object* page_ = nullptr;  // retained
};

// The master page's instance for the page, with the identity matrix.
MasterPageSymbolInstance* NewMasterPageSymbolInstance(MasterPageSymbolClass* master, Object* page);

// The master page the page's PageElem names in the document; null for none.
MasterPageSymbolClass* PageMasterPage(DocMan* document, Object* page);

}  // namespace iw
