/*
 * Stores, draws and places master pages. A master symbol's contents are an element that only
 * points to the master's editing document; the artwork itself sits in one layer element per layer,
 * reached through that document's layer symbols. A page using a master has a page-level instance,
 * which names the master on the page's element, and layer instances, which show each layer's
 * artwork moved to the page and clipped to its bleed. Attaching a master brings back its layer
 * symbols and then its artwork, and detaching undoes this in reverse. Raw pointer members own a
 * reference, taken with RetainObj and given back in the destructor.
 */
#include "Core/Db/MasterPages.h"

#include <algorithm>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Object/Filer.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(MasterPageSymbolClass);
IW_REGISTER_CLASS(MasterPageElement);
IW_REGISTER_CLASS(MasterPageLayerElement);
IW_REGISTER_CLASS(MasterPageLayerInstance);
IW_REGISTER_CLASS(MasterPageSymbolInstance);

// --- MasterPageSymbolClass

MasterPageSymbolClass::~MasterPageSymbolClass() = default;

void MasterPageSymbolClass::FileFields(NoteableStream& stream) {
    SymbolClass::FileFields(stream);
    // The object may already own an instance list when it is read into; that reference is given
    // back and the pointer cleared before the stream fills it.
    if (stream.IsReading())
        ReleaseObj(std::exchange(instances_, nullptr));
    stream.ObjectRefOf(&instances_, true);
}

// A master's artwork lives in its document, so the document is cloned first and a new master is
// built around the clone. The plain symbol copy is used when there is no document or CloneDocument
// gives null. The clone's layer symbols stay parked until AttachMasterToDocument runs.
Object* MasterPageSymbolClass::Clone() const {
    MasterPageDocMan* docMan = GetDocMan();
    OPtr<MasterPageDocMan> copy = docMan ? docMan->CloneDocument() : OPtr<MasterPageDocMan>();
    if (!copy)
        return SymbolClass::Clone();
    DocMan* main = copy->GetMainDocMan();
    // The new contents element must belong to the main document; with a master page's window
    // active, the current context would otherwise be that master page's.
    CurrentDocContextScope scope(main);
    OPtr<MasterPageElement> contents(NewMasterPageElement(copy.get()));
    return NewMasterPageSymbolClass(GetName(), contents.get());
}

// Null when the contents are empty or of another class, so callers must test the result. The
// pointer is borrowed: the contents element holds the reference.
MasterPageDocMan* MasterPageSymbolClass::GetDocMan() const {
    auto* contents = ObjectCast<MasterPageElement>(GetContents());
    return contents ? contents->GetDocMan() : nullptr;
}

MasterPageSymbolInstance* MasterPageSymbolClass::FindInstanceForPage(Object* page) const {
    MList* instances = GetInstances();
    // The page test stands in the loop condition so that a null page finds nothing, rather than
    // matching an instance whose own page is null.
    for (int32_t i = 0; page && instances && i < instances->Count(); ++i)
        if (auto* instance = ObjectCast<MasterPageSymbolInstance>(instances->At(i)); instance && instance->GetPage() == page)
            return instance;
    return nullptr;
}

void MasterPageSymbolClass::AttachMasterToDocument(DocMan* document) {
    MasterPageDocMan* docMan = GetDocMan();
    DocMan* main = docMan ? docMan->GetMainDocMan() : document;
    // The editing document stays on its main document's list of
    // sub-documents while the master page is out (an undone creation can be
    // redone): only the layer symbols and the artwork come and go.
    if (docMan && main && main != docMan) {
        // The symbols return to the layers' dictionaries first, because those entries lead from a
        // layer to its artwork, which the next call puts back into the layers.
        docMan->UnparkLayerSymbols();
        docMan->RestoreElements();
    }
    SymbolClass::AttachToDocument(document);
}

void MasterPageSymbolClass::DetachMasterFromDocument(DocMan*) {
    MasterPageDocMan* docMan = GetDocMan();
    if (!docMan)
        return;
    // This reference keeps the document alive to the end of the method, whatever references
    // closing its windows and withdrawing its elements let go.
    OPtr<MasterPageDocMan> hold(docMan);
    // Open edits are committed while the artwork is still in the layers. Only then do the elements
    // leave, and the layer symbols are parked last, the mirror image of AttachMasterToDocument.
    docMan->CommitAndClose();
    docMan->WithdrawElements();
    if (DocMan* main = docMan->GetMainDocMan(); main && main != docMan)
        docMan->ParkLayerSymbols();
}

MasterPageSymbolClass* InstantiateMasterPage(MasterPageSymbolClass* master, InstantiateCache& cache,
                                             Block* sourceBlock, DocMan* target) {
    if (!master)
        return nullptr;
    // A master already copied with this cache gives the same copy again, so two pages that share a
    // master and are pasted together also share the new one.
    if (SymbolClass* known = cache.Find(master))
        return static_cast<MasterPageSymbolClass*>(known);
    MasterPageDocMan* from = master->GetDocMan();
    OPtr<MasterPageDocMan> docMan;
    // Without a source document, or a target that has a block, no document is copied. The result
    // is then a master with the same name and null contents, for which GetDocMan returns null.
    if (from && target && target->AccessBlock())
        docMan = from->CopyToDocument(cache, target, sourceBlock);
    OPtr<MasterPageSymbolClass> copy;
    {
        CurrentDocContextScope scope(target);
        OPtr<MasterPageElement> contents(docMan ? NewMasterPageElement(docMan.get()) : nullptr);
        copy = OPtr<MasterPageSymbolClass>(NewMasterPageSymbolClass(master->GetName(), contents.get()));
    }
    MasterPageSymbolClass* made = copy.get();
    // The cache's reference keeps the new master once the local one ends. The returned pointer is
    // borrowed, so a caller that needs it longer than the cache must retain it.
    cache.copies.emplace_back(master, OPtr<SymbolClass>(made));
    return made;
}

MasterPageSymbolClass* NewMasterPageSymbolClass(Object* name, Element* contents) {
    return NewObjectWith<MasterPageSymbolClass>([&](MasterPageSymbolClass& master) {
        master.Setup(name, contents);
        // Runs after Setup because GetDocMan reads the contents that Setup stores. It makes the
        // link two-way: the master leads to its document, and the document names this master as
        // its edited object.
        if (MasterPageDocMan* docMan = master.GetDocMan())
            docMan->SetEditedObject(&master);
    });
}

// --- MasterPageElement

MasterPageElement::MasterPageElement(const MasterPageElement& other)
    : Element(other), docMan_(static_cast<MasterPageDocMan*>(RetainObj(other.docMan_))) {}

MasterPageElement::~MasterPageElement() {
    ReleaseObj(std::exchange(docMan_, nullptr));
}

void MasterPageElement::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<MasterPageElement&>(other);
    std::swap(docMan_, o.docMan_);
    std::swap(layerCursor_, o.layerCursor_);
    std::swap(elemCursor_, o.elemCursor_);
}

void MasterPageElement::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    stream.ObjectRefOf(&docMan_, true);
}

void MasterPageElement::SetDocMan(MasterPageDocMan* docMan) {
    // The new reference is taken before the old one is released, so setting the document already
    // held cannot destroy it in between.
    ReleaseObj(std::exchange(docMan_, static_cast<MasterPageDocMan*>(RetainObj(docMan))));
}

// The box is the page with its bleed, whatever the artwork covers; the stroke flag and the matrix
// are ignored. Without a page, out is left untouched, so the caller must have given it a value.
void MasterPageElement::GetBBoxXformed(bool, const FixedMatrix*, FixedRect* out) {
    Object* page = docMan_ ? docMan_->GetPage() : nullptr;
    if (page)
        PageGetBleedRect(page, out);
}

namespace masterpages_detail {

// The drawing's document is the master page's while its artwork draws.
class DrawDocumentScope {
public:
    // Two things are switched together: the document named in the drawing context and the current
    // document context. The destructor puts back the first, then the scope_ member the second,
    // also when drawing throws.
    DrawDocumentScope(DrawInfo& context, DocumentContext* document)
        : context_(context), saved_(std::exchange(context.document, document)), scope_(document) {}
    ~DrawDocumentScope() { context_.document = saved_; }
    DrawDocumentScope(const DrawDocumentScope&) = delete;
    DrawDocumentScope& operator=(const DrawDocumentScope&) = delete;

private:
    DrawInfo& context_;
    DocumentContext* saved_;
    CurrentDocContextScope scope_;
};

}  // namespace masterpages_detail

void MasterPageElement::Draw(DrawInfo& context) {
    Object* page = docMan_ ? docMan_->GetPage() : nullptr;
    if (!page)
        return;
    {
        // This block ends before the artwork is drawn, so the line width and gray set for the two
        // frames do not carry over into it.
        masterpages_detail::DrawDocumentScope document(context, docMan_);
        PortSaver saver;
        PortSetLineWidth(0);
        PortSetGray(0);
        FixedRect bleed{};
        PageGetBleedRect(page, &bleed);
        PortFrameRect(bleed);
        PortFrameRect(PageGetRect(page));
    }
    DrawUnlessSelf(context, nullptr);
}

// With an excluded element, the result is false as soon as a layer's artwork turns out to contain
// it, and the remaining layers are not drawn. With null, every layer is drawn and the result is
// true.
bool MasterPageElement::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    MasterPageDocMan* docMan = docMan_;
    MList* layers = docMan && docMan->GetPage() ? docMan->GetLayers() : nullptr;
    if (!layers)
        return true;
    // Drawing runs through many objects; the document, and with it the layer list being walked,
    // must outlive the loop.
    OPtr<MasterPageDocMan> hold(docMan);
    masterpages_detail::DrawDocumentScope document(context, docMan);
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        MasterPageLayerElement* art = nullptr;
        // GetLayerSymbol is called without create, so drawing never adds dictionaries or symbols
        // to the layers. A layer without artwork of this master is passed over. Layers are drawn
        // in list order, later ones over earlier ones.
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || !docMan->GetLayerSymbol(layer, false, &art) ||
            !art)
            continue;
        if (excluded) {
            if (!art->DrawUnlessSelf(context, excluded))
                return false;
            continue;
        }
        art->Draw(context);
    }
    return true;
}

MasterPageElement* NewMasterPageElement(MasterPageDocMan* docMan) {
    return NewObjectWith<MasterPageElement>([&](MasterPageElement& element) {
        element.Attach(nullptr, nullptr);
        element.SetDocMan(docMan);
    });
}

// --- MasterPageLayerElement

MasterPageLayerElement::MasterPageLayerElement(const MasterPageLayerElement& other)
    : Element(other),
      children_(other.children_ ? static_cast<List*>(RetainObj(other.children_->Clone())) : nullptr) {}

MasterPageLayerElement::~MasterPageLayerElement() {
    ReleaseObj(std::exchange(children_, nullptr));
}

void MasterPageLayerElement::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<MasterPageLayerElement&>(other);
    std::swap(children_, o.children_);
    std::swap(cursor_, o.cursor_);
}

void MasterPageLayerElement::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    stream.ObjectRefOf(&children_, true);
}

// A null list counts as empty, which lets the loops below index children_ without a test of their
// own.
int32_t MasterPageLayerElement::ChildCount() const {
    return children_ ? children_->Count() : 0;
}

// Unites the children's boxes. Boxes of (10,10)-(50,40) and (30,0)-(80,20) give (10,0)-(80,40). An
// inverted box, such as x0 = 1 with x1 = 0, means empty and is skipped. With no usable child, the
// result is all zeros.
void MasterPageLayerElement::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    bool any = false;
    FixedRect all{};
    for (int32_t i = 0; i < ChildCount(); ++i) {
        auto* child = ObjectCast<Element>(children_->At(i));
        if (!child)
            continue;
        FixedRect box{};
        child->GetBBoxXformed(withStroke, matrix, &box);
        if (box.x0 > box.x1 || box.y0 > box.y1)
            continue;
        // The first usable box replaces the zero rectangle instead of joining it; otherwise a lone
        // box at (10,10)-(50,40) would be stretched to the origin.
        if (!any)
            all = box;
        all = FixedRect{std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1),
                        std::max(all.y1, box.y1)};
        any = true;
    }
    *out = all;
}

// Makes a new group on each call, with copies of the children in their order, so a caller can
// transform it without moving the master's own elements. Attributes such as fills may still be
// shared with the originals.
OPtr<Group> MasterPageLayerElement::ToGroup() const {
    // The copies belong to no document: every pass that meets them takes
    // them, and no document hears of them entering the group.
    CurrentDocContextScope none(nullptr);
    OPtr<Group> group(NewGroup());
    for (int32_t i = 0; i < ChildCount(); ++i) {
        auto* child = ObjectCast<Element>(children_->At(i));
        if (!child)
            continue;
        // Element lists copy their members with them; other elements are
        // copied plainly.
        Object* made = child->IsKindOf(classid::kElemList) ? child->DeepClone() : child->Clone();
        OPtr<Element> copy(static_cast<Element*>(made));
        group->InsertElem(copy.get(), kAppendIndex);
    }
    group->SetParent(GetParent());
    return group;
}

// Keeps the children in the layer's stacking order; the element should already be in the layer. An
// element already listed is left where it is.
void MasterPageLayerElement::InsertInLayerOrder(Element* element, Element* layer) {
    if (!element || !children_ || children_->IndexOf(element) >= 0)
        return;
    const int16_t count = layer ? layer->GetCount() : 0;
    const int16_t at = layer ? layer->IndexOfChild(element) : -1;
    // Looks above the element for the nearest layer member that is also listed here, and inserts
    // before it. With layer A, X, B, C and children A, C, inserting X skips B, finds C at index 1
    // and gives A, X, C. If none is found, or the element is not in the layer, it is appended.
    for (int16_t i = static_cast<int16_t>(at + 1); at >= 0 && i < count; ++i)
        if (const int32_t index = children_->IndexOf(layer->GetElem(i)); index >= 0) {
            children_->InsertAt(index, element);
            InvalidateBBox();
            return;
        }
    children_->Append(element);
    // The union of the children's boxes is kept: the layer instances ask
    // it for their own.
    InvalidateBBox();
}

// A null element means all children, not none.
void MasterPageLayerElement::RemoveChild(Element* element) {
    if (!children_)
        return;
    if (element)
        children_->Remove(element);
    else
        children_->RemoveAll();
    InvalidateBBox();
}

void MasterPageLayerElement::Draw(DrawInfo& context) {
    DrawUnlessSelf(context, nullptr);
}

bool MasterPageLayerElement::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    // The children are owned by the master page's context, which another document's drawing would
    // pass by; within this scope they are accepted.
    AcceptAllScope all(context.document);
    for (int32_t i = 0; i < ChildCount(); ++i) {
        auto* child = ObjectCast<Element>(children_->At(i));
        // Hidden children are skipped before the excluded test, so an excluded element inside a
        // hidden child does not stop the drawing.
        if (!child || child->IsHidden())
            continue;
        if (excluded) {
            if (child == excluded || !child->DrawUnlessSelf(context, excluded))
                return false;
            continue;
        }
        child->Draw(context);
    }
    return true;
}

MasterPageLayerElement* NewMasterPageLayerElement() {
    return NewObjectWith<MasterPageLayerElement>([](MasterPageLayerElement& element) {
        element.Attach(nullptr, nullptr);
        // The list must exist from the start: InsertInLayerOrder does nothing when children_ is
        // null.
        element.children_ = static_cast<List*>(RetainObj(NewList(classid::kElement)));
    });
}

// --- MasterPageLayerInstance

MasterPageLayerInstance::MasterPageLayerInstance(const MasterPageLayerInstance& other)
    : SymbolInstance(other), page_(RetainObj(other.page_)) {}

MasterPageLayerInstance::~MasterPageLayerInstance() {
    ReleaseObj(std::exchange(page_, nullptr));
}

void MasterPageLayerInstance::SwapMembers(Object& other) {
    SymbolInstance::SwapMembers(other);
    std::swap(page_, static_cast<MasterPageLayerInstance&>(other).page_);
}

void MasterPageLayerInstance::FileFields(NoteableStream& stream) {
    SymbolInstance::FileFields(stream);
    stream.ObjectRef(&page_, true);
}

// Never reports a hit, so master artwork cannot be picked on a page that uses it; it is edited in
// the master page's own document.
int32_t MasterPageLayerInstance::SelectTest(int16_t, const FixedRect*, Fixed, const FixedMatrix*, void*, bool* flag) {
    if (flag)
        *flag = false;
    return 0;
}

// Gives the layer's artwork in page coordinates, as a group that carries the instance matrix.
// Cached artwork is returned as it stands; the result is empty when the contents are not a layer
// element.
OPtr<Element> MasterPageLayerInstance::GetArtwork() {
    if (Element* cached = CachedArtwork())
        return OPtr<Element>(cached);
    auto* layerElement = ObjectCast<MasterPageLayerElement>(GetContents());
    if (!layerElement)
        return {};
    // The group is new: it takes the instance matrix as its own transform.
    OPtr<Group> group = layerElement->ToGroup();
    // ToGroup gave the group the layer element's parent; here it stands alone, so that only the
    // instance matrix places it.
    group->SetParent(nullptr);
    FixedMatrix matrix = GetInstanceMatrix();
    group->SetOwnTransform(&matrix);
    // A lens with a fixed centre keeps it relative to the artwork: its
    // centre, a point of the master page, is moved to the page with a copy
    // of the (shared) fill. Composite paths are not entered: their member
    // paths take their fill.
    ElemTraversal walk(kTraverseMembers | kTraverseContents | kTraverseNoSubpaths);
    walk.Push(group.get());
    MName* fillKey = PropKey(Key::kFill);
    while (walk.depth > 0) {
        if (!walk.current->TraverseStep(walk))
            continue;
        auto* lens = ObjectCast<LensFill>(walk.current->GetAttr(fillKey));
        FixedPoint centre{};
        if (!lens || !lens->HasCenterPoint(&centre))
            continue;
        // The fill is cloned before its centre moves, since changing the shared one would shift
        // the master's own lens, and again on each later call. For a page placed at (300, 0), a
        // centre at (50, 40) becomes (350, 40) in the copy.
        OPtr<LensFill> moved(static_cast<LensFill*>(lens->Clone()));
        moved->SetCenter(MtxTransformPoint(matrix, centre.x, centre.y));
        walk.current->SetAttr(fillKey, moved.get());
    }
    return OPtr<Element>(group.get());
}

namespace masterpages_detail {

// While a layer instance draws or writes, its matrix is the master-page
// placement the lens fills of its artwork move their centres by; the one
// before comes back afterwards, also when the drawing fails.
class MasterPlacementScope {
public:
    // The old matrix is saved by value because the next statement overwrites it in place. Nested
    // scopes therefore unwind to the outer placement, innermost first.
    explicit MasterPlacementScope(const FixedMatrix& matrix) : saved_(CurrentMasterPlacement()) {
        CurrentMasterPlacement() = matrix;
    }
    ~MasterPlacementScope() { CurrentMasterPlacement() = saved_; }
    MasterPlacementScope(const MasterPlacementScope&) = delete;
    MasterPlacementScope& operator=(const MasterPlacementScope&) = delete;

private:
    FixedMatrix saved_;
};

}  // namespace masterpages_detail

OPtr<Object> MasterPageLayerInstance::WriteForOldFormat(Filer& filer) {
    // Only version 4 gets the artwork itself, already placed on the page, in place of the
    // instance. Other versions take the ordinary symbol instance route.
    if (filer.GetVersion() != 4)
        return SymbolInstance::WriteForOldFormat(filer);
    RememberOldFormatFiler(filer);
    OPtr<Element> artwork = GetArtwork();
    if (!artwork)
        return {};
    return OPtr<Object>(filer.WriteSubstitute(artwork.get()));
}

// Unlike the layer instance, this one carries no artwork of its own to substitute, so it is
// written as itself for any version.
OPtr<Object> MasterPageSymbolInstance::WriteForOldFormat(Filer& filer) {
    RememberOldFormatFiler(filer);
    return OPtr<Object>(this);
}

FixedRect MasterPageLayerInstance::PageBleedRect() const {
    // Starts as an inverted rectangle, which stands for "no page"; callers recognise it by x0
    // being greater than x1.
    FixedRect bleed{1, 1, 0, 0};
    if (page_)
        PageGetBleedRect(page_, &bleed);
    return bleed;
}

void MasterPageLayerInstance::Draw(DrawInfo& context) {
    const FixedRect bleed = PageBleedRect();
    if (bleed.x0 > bleed.x1)
        return;
    masterpages_detail::MasterPlacementScope placement(GetInstanceMatrix());
    PortSaver saver;
    // The clip is set before the base class draws, so it is in the page's coordinates and not the
    // master's. The PortSaver above lifts it again afterwards.
    PortClipRect(bleed);
    SymbolInstance::Draw(context);
}

bool MasterPageLayerInstance::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    const FixedRect bleed = PageBleedRect();
    // An instance without a page draws nothing, and so cannot contain the excluded element: true
    // lets the caller go on with its other elements.
    if (bleed.x0 > bleed.x1)
        return true;
    masterpages_detail::MasterPlacementScope placement(GetInstanceMatrix());
    PortSaver saver;
    PortClipRect(bleed);
    return SymbolInstance::DrawUnlessSelf(context, excluded);
}

OPtr<Element> MasterPageLayerInstance::GetClippedArtwork() {
    OPtr<Element> artwork = GetArtwork();
    const FixedRect bleed = PageBleedRect();
    if (!artwork || bleed.x0 > bleed.x1)
        return artwork;
    FixedRect box{};
    artwork->GetBBox(1, &box);
    // Artwork wholly within the bleed needs no clip group. With a bleed from 0 to 600 in both
    // directions, a box from 10 to 590 is returned as it is, while one reaching 700 on either axis
    // is wrapped.
    if (box.x0 >= bleed.x0 && box.y0 >= bleed.y0 && box.x1 <= bleed.x1 && box.y1 <= bleed.y1)
        return artwork;
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<RectFigure> frame(NewRectFigure(nullptr, nullptr, 0, 0, bleed, nullptr));
    // The bleed rectangle goes in ahead of the artwork it is to clip, so the order of these two
    // insertions matters.
    clip->InsertElem(frame.get(), kAppendIndex);
    clip->InsertElem(artwork.get(), kAppendIndex);
    return OPtr<Element>(clip.get());
}

void MasterPageLayerInstance::WritePS(PSEmitter* emitter) {
    try {
        if (OPtr<Element> artwork = GetClippedArtwork())
            artwork->WritePS(emitter);
    } catch (const std::exception&) {
        // Dropped: the page goes on without its master artwork here.
    }
}

// Uses the same clipped artwork as WritePS, so what is collected matches what is later written.
// The Element step lies outside the try block: an exception from it reaches the caller.
void MasterPageLayerInstance::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    Element::CollectPSUsage(emitter, rect, flag);
    try {
        if (OPtr<Element> artwork = GetClippedArtwork())
            artwork->CollectPSUsage(emitter, rect, flag);
    } catch (const std::exception&) {
        // As its writing: the page goes on without this artwork.
    }
}

// Each axis is treated separately: x from 5 to 2 with y from 10 to 30 becomes x from 0 to 0, with
// y unchanged.
FixedRect MasterPageLayerInstance::NormalizeBounds(const FixedRect& box) {
    FixedRect out = box;
    if (out.x0 > out.x1)
        out.x0 = out.x1 = 0;
    if (out.y0 > out.y1)
        out.y0 = out.y1 = 0;
    return out;
}

MasterPageLayerInstance* NewMasterPageLayerInstance(SymbolClass* layerSymbol, const FixedMatrix& matrix, Object* page) {
    return NewObjectWith<MasterPageLayerInstance>([&](MasterPageLayerInstance& instance) {
        instance.InitInstance(layerSymbol);
        instance.SetInstanceMatrix(matrix);
        instance.page_ = RetainObj(page);
    });
}

// --- MasterPageSymbolInstance

MasterPageSymbolInstance::MasterPageSymbolInstance(const MasterPageSymbolInstance& other)
    : SymbolInstance(other), page_(RetainObj(other.page_)) {}

MasterPageSymbolInstance::~MasterPageSymbolInstance() {
    ReleaseObj(std::exchange(page_, nullptr));
}

void MasterPageSymbolInstance::SwapMembers(Object& other) {
    SymbolInstance::SwapMembers(other);
    std::swap(page_, static_cast<MasterPageSymbolInstance&>(other).page_);
}

void MasterPageSymbolInstance::FileFields(NoteableStream& stream) {
    SymbolInstance::FileFields(stream);
    stream.ObjectRef(&page_, true);
}

void MasterPageSymbolInstance::AttachToDocument(DocMan* document) {
    SymbolInstance::AttachToDocument(document);
    // PageMasterPage reads the master from the page's element, so this is what makes the page
    // count as using it. With a null document or no element for the page, only the base class step
    // is done.
    if (PageElem* element = document ? document->FindPageElem(page_) : nullptr)
        element->SetMasterPage(GetSymbol());
}

void MasterPageSymbolInstance::DetachFromDocument(DocMan* document) {
    // Detaching may drop the last outside reference to this instance, and page_ is still needed
    // afterwards to find the page's element.
    OPtr<Object> self(this);
    SymbolInstance::DetachFromDocument(document);
    if (PageElem* element = document ? document->FindPageElem(page_) : nullptr)
        element->SetMasterPage(nullptr);
}

// Only links the instance to its master and page; the page's element does not name the master
// until AttachToDocument runs.
MasterPageSymbolInstance* NewMasterPageSymbolInstance(MasterPageSymbolClass* master, Object* page) {
    return NewObjectWith<MasterPageSymbolInstance>([&](MasterPageSymbolInstance& instance) {
        instance.InitInstance(master);
        instance.page_ = RetainObj(page);
    });
}

// Asks the page's element rather than searching the master's instances. Null for a null document
// or page, a page without an element, or an element that names no master page.
MasterPageSymbolClass* PageMasterPage(DocMan* document, Object* page) {
    PageElem* element = document && page ? document->FindPageElem(page) : nullptr;
    return element ? ObjectCast<MasterPageSymbolClass>(element->GetMasterPage()) : nullptr;
}

}  // namespace iw
