/*
 * Copies the colours, dash patterns, brushes, styles, layers, elements and master pages of a
 * source block into a document, and can take them out and put the same objects back. Init only
 * stores the inputs; the first Paste runs FirstPaste, which clones and records what was added in
 * lists, and later runs replay those lists without cloning. Undo walks the same lists, so it also
 * cleans up after a first paste that failed halfway. Master pages go through a nested SymbolCmd
 * with its own build-once step, applied after everything else and reverted before it.
 */
#include "Core/Command/Paster.h"

#include <new>
#include <string>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Object/MDict.h"
#include "Core/Object/Tag.h"
#include "Core/Object/ExceptionRec.h"
#include <memory>
#include <vector>

namespace iw {

IW_REGISTER_CLASS(Paster);

namespace paster_detail {

// These five bits add up to 31, the kPasteFlags of the header. The colour, dash, brush, style and
// element stages of FirstPaste each test one of them.
constexpr int32_t kPasteColors = 1;
constexpr int32_t kPasteDashPatterns = 2;
constexpr int32_t kPasteStyles = 4;
constexpr int32_t kPasteElements = 8;
constexpr int32_t kPasteBrushes = 16;
// The name of the symbol command that adds a pasted block's master pages
// (item of the command-name list).
constexpr int32_t kAddMasterPagesName = 54;

// The master pages of a symbol library, nested libraries searched too.
void CollectMasterPages(Object* library, List* out, int32_t depth) {
    // A library that is no MList leaves the cast null and nothing is collected. Depths 0 to 31 are
    // searched, so libraries nested in a cycle cannot recurse forever.
    auto* list = ObjectCast<MList>(library);
    for (int32_t i = 0; list && depth < 32 && i < list->Count(); ++i) {
        Object* entry = list->At(i);
        // Master pages are appended in the order found, so the result is one flat list whatever
        // the nesting.
        if (entry && entry->IsKindOf(classid::kMasterPageSymbolClass))
            out->Append(entry);
        else if (entry && entry->IsKindOf(classid::kSymbolLibrary))
            CollectMasterPages(entry, out, depth + 1);
    }
}

// Compares the text of the names, not the name objects, so a symbol from another document matches
// by spelling. The search covers nested libraries under the same depth limit of 32.
bool LibraryHasSymbolNamed(MList* library, Object* name, int32_t depth = 0) {
    const std::string text = ObjectNameText(name);
    for (int32_t i = 0; library && depth < 32 && i < library->Count(); ++i) {
        Object* entry = library->At(i);
        if (auto* symbol = ObjectCast<SymbolClass>(entry); symbol && ObjectNameText(symbol->GetName()) == text)
            return true;
        if (entry && entry->IsKindOf(classid::kSymbolLibrary) &&
            LibraryHasSymbolNamed(static_cast<MList*>(entry), name, depth + 1))
            return true;
    }
    return false;
}

// The library step of the master-page symbol command: the source's master
// pages the document's library has none of the same name of join it as
// copies in the document (Instantiate: each with its own editing document
// and its artwork on the document's layers of the same names; made on the
// first run, the same copies on every redo) and leave it again on undo.
class AddMasterPagesStep : public SymbolSubCommand {
public:
    // Only stores its inputs; the copying waits for the first Do.
    AddMasterPagesStep(List* masters, Block* source) : masters_(masters), source_(source) {}
    void Do(DocMan* document) override {
        Block* block = document ? document->AccessBlock() : nullptr;
        // Without a library the step returns with built_ still false, so a later run can still
        // build the copies.
        auto* library = block ? ObjectCast<MList>(block->GetSymbolLibrary()) : nullptr;
        if (!library)
            return;
        if (!built_) {
            // One cache serves all the masters. Its copies map is read again below to find the
            // other symbols that were copied along with them.
            InstantiateCache cache;
            std::vector<OPtr<SymbolClass>> masterCopies;
            for (int32_t i = 0; masters_ && i < masters_->Count(); ++i) {
                auto* master = ObjectCast<MasterPageSymbolClass>(masters_->At(i));
                // A name already in the library wins over the source: with masters A and B in the
                // source and A in the library, only B is copied.
                if (!master || LibraryHasSymbolNamed(library, master->GetName()))
                    continue;
                OPtr<SymbolClass> copy(Instantiate(master, cache, source_.get(), block, nullptr, document));
                // A failure here leaves added_ empty and built_ false, because the copies so far
                // are held by the local vector alone.
                if (!copy)
                    Raise(err::kMemory);
                masterCopies.push_back(copy);
            }
            // The symbols the master artwork uses join the library too
            // (before the master pages, whose artwork names them), under a
            // free name.
            for (const auto& [from, copy] : cache.copies)
                if (copy && !copy->IsKindOf(classid::kMasterPageSymbolClass) && !copy->GetLibrary()) {
                    // The name is changed only on a clash, and on the copy; the source's symbol
                    // keeps its own.
                    if (LibraryHasSymbolNamed(library, copy->GetName()))
                        if (auto* root = ObjectCast<SymbolLibrary>(library)) {
                            OPtr<Object> name = SymbolLibrary::MakeCopyName(root, copy->GetName(), false);
                            TagValue value;
                            value.SetObject(name.get());
                            copy->PutTag(tag::kName, &value);
                        }
                    added_.push_back(copy);
                }
            // Masters go in after the symbols they use, and Undo walks added_ backwards, so a
            // master leaves the library before the symbols its artwork names.
            for (const OPtr<SymbolClass>& copy : masterCopies)
                added_.push_back(copy);
            built_ = true;
        }
        // Runs on the first Do and on each redo. Copies already in the library are passed over, so
        // a repeated Do does not list them twice.
        for (const OPtr<SymbolClass>& master : added_)
            if (library->IndexOf(master.get()) < 0) {
                document->AddToBlockList(library, master.get(), kAppendIndex);
                TagValue parent;
                parent.SetObject(library);
                master->PutTag(tag::kParent, &parent);
                master->AttachToDocument(document);
            }
    }
    void Undo(DocMan* document) override {
        Block* block = document ? document->AccessBlock() : nullptr;
        auto* library = block ? ObjectCast<MList>(block->PeekSymbolLibrary()) : nullptr;
        // Takes out only what is still listed. added_ itself is left as it is, since the next Do
        // needs the same objects.
        for (auto it = added_.rbegin(); library && it != added_.rend(); ++it)
            if (library->IndexOf(it->get()) >= 0) {
                (*it)->DetachFromDocument(document);
                document->RemoveFromBlockList(library, it->get());
            }
    }
    int32_t AddedCount() const { return static_cast<int32_t>(added_.size()); }

private:
    OPtr<List> masters_;
    OPtr<Block> source_;
    // Holds the copies while they are out of the library, between an undo and a redo.
    std::vector<OPtr<SymbolClass>> added_;
    // Stays true through Undo; this is what makes a redo skip the copying.
    bool built_ = false;
};

// Whether the element is master-page artwork of another document than the
// one pasted into: a master page's document owns it, or (a block read and
// not yet joined to a document) one of its layer's master-page symbols
// holds it. Such artwork comes along with its master page, not as page
// artwork.
bool InOtherMasterPageDocument(Element* element, DocMan* document) {
    // When a master page's document owns the element, that settles the answer and the layer is not
    // searched. Pasting into that same document gives false, so its own artwork is not held back.
    if (auto* owner = dynamic_cast<MasterPageDocMan*>(element->GetDocContext()))
        return owner != document;
    // The layer's dictionary has documents as keys and master-page symbols as values. The entry
    // keyed by the target document is skipped, because its artwork belongs to the place being
    // pasted into.
    auto* layer = ObjectCast<Layer>(element->GetParentElement());
    auto* dict = layer ? ObjectCast<MQuickDict>(layer->GetAttr(PropKey(Key::kLayerSymbolClassDict))) : nullptr;
    for (int32_t i = 0; dict && i < dict->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        if (dict->GetAt(i, &key, &value) < 0 || key == document)
            continue;
        auto* symbol = ObjectCast<SymbolClass>(value);
        auto* art = symbol ? ObjectCast<MasterPageLayerElement>(symbol->GetContents()) : nullptr;
        if (art && art->GetChildren() && art->GetChildren()->IndexOf(element) >= 0)
            return true;
    }
    return false;
}

// The scratch list of the property lists one copy made, emptied.
void EmptyScratchLists() {
    // The call counts for its effect alone, its result being dropped; it is not made when there is
    // no scratch list.
    if (PeekScratchPropLstList())
        GetScratchPropLstList();
}

// The entries of the source list the target list has no equal of join the
// target's end; they are recorded in added.
void MergeEqualFree(DocMan* document, MList* target, MList* source, List* added) {
    // The source's entries join as they are, not as clones. The inner loop reads the target's
    // count anew, so equal entries within the source join once: with target {A} and source {B, an
    // equal of B}, the second finds the first already there.
    for (int32_t i = 0; target && source && i < source->Count(); ++i) {
        Object* entry = source->At(i);
        bool known = false;
        for (int32_t k = 0; !known && k < target->Count(); ++k)
            known = target->At(k) == entry || CompareObjects(target->At(k), entry) == 0;
        if (!known) {
            document->AddToBlockList(target, entry, kAppendIndex);
            added->Append(entry);
        }
    }
}

// Puts recorded entries back in their recorded order and passes over those already listed.
void AddAgain(DocMan* document, MList* target, List* added) {
    for (int32_t i = 0; target && added && i < added->Count(); ++i)
        if (target->IndexOf(added->At(i)) < 0)
            document->AddToBlockList(target, added->At(i), kAppendIndex);
}

// Works from the last entry to the first, the reverse of AddAgain, and passes over entries no
// longer in the list. A null list of additions starts the index at -1, so the loop does not run.
void TakeOut(DocMan* document, MList* target, List* added) {
    for (int32_t i = added ? added->Count() - 1 : -1; target && i >= 0; --i)
        if (target->IndexOf(added->At(i)) >= 0)
            document->RemoveFromBlockList(target, added->At(i));
}
// Set in kPlaceFileFlags (63 = 31 + 32) but clear in kPasteFlags (31) and kPasteAtPointFlags (95 =
// 31 + 64).
constexpr int32_t kSkipOtherMasterPages = 32;

// The elements of the created layers and the pasted elements go back in
// their parents at the end, as the first paste left them.
void ReinsertAtEnd(DocMan* document, Element* element) {
    // Relies on a removed element still naming its former parent; an element without one is not
    // inserted.
    if (Element* parent = element->GetParentElement())
        document->InsertElement(element, parent, kAppendIndex);
}

}  // namespace paster_detail

Paster::~Paster() = default;

// The work lists stay unset here, which is how Paste later recognises its first run.
void Paster::Init(DocMan* document, Block* source, Element* target, const TransformRecord& transform,
                  Object* watcher, bool keepLayers, int32_t flags) {
    Object::Init(classid::kPaster);
    source_ = OPtr<Block>(source);
    document_ = document;
    target_ = OPtr<Element>(target);
    watcher_ = OPtr<Object>(watcher);
    transform_ = transform;
    keepLayers_ = keepLayers;
    flags_ = flags;
}

Paster* NewPaster(DocMan* document, Block* source, Element* target, const TransformRecord& transform,
                  Object* watcher, bool keepLayers, int32_t flags) {
    try {
        // The guard owns the new object until Init has finished, and Hand passes it to the caller.
        // Only bad_alloc is turned into the memory error; other exceptions pass through unchanged.
        NewGuard<Paster> paster(NewObject<Paster>());
        paster->Init(document, source, target, transform, watcher, keepLayers, flags);
        return paster.Hand();
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
}

// Finds or makes the document's layer of that name; flags matter only when it is made. Only layers
// made here enter layers_, so Undo leaves layers that were there before.
Layer* Paster::LayerNamed(Object* name, uint16_t flags) {
    if (Layer* found = FindLayerNamed(document_, name))
        return found;
    // The new layer gets its own copy of the name, not the object belonging to the source.
    OPtr<Object> own(name->Clone());
    OPtr<Layer> made(NewLayer(flags, own.get()));
    InsertCreatedLayer(document_, made.get());
    layers_->Append(made.get());
    return made.get();
}

// Chooses where one source layer's elements go: the fixed target if there is one, else the layer
// of the same name when layers are kept, else the default layer. It may create a layer even when
// it answers with the default one.
Element* Paster::TargetFor(Element* sourceLayer) {
    if (target_)
        return target_.get();
    Layer* fallback = document_->GetDefaultLayer();
    const bool hasMasters = masters_ && masters_->Count() > 0;
    if (!keepLayers_ && !hasMasters)
        return fallback;
    auto* layer = ObjectCast<Layer>(sourceLayer);
    Object* name = layer ? layer->GetName() : nullptr;
    if (ObjectNameText(name).empty())
        return fallback;
    // The layer of that name is made also when only master pages come
    // along: their layer instances find their layers by name.
    const auto flags = static_cast<uint16_t>(layer->GetLayerFlags() & ~(kLayerPages | kLayerGuides));
    // With keepLayers_ false this call matters only for its side effect: for a source layer Art,
    // the document gains a layer Art while the elements still go to the default layer.
    Layer* named = LayerNamed(name, flags);
    return keepLayers_ ? named : fallback;
}

// Clones one element, places it and records it in pasted_. A skipped element or a null clone
// leaves no record, so redo and Undo never meet it.
void Paster::PasteElement(Element* element, Element* target) {
    using namespace paster_detail;
    // Instances are not copied as elements; the master pages themselves travel through
    // AddMasterPages.
    if (element->IsKindOf(classid::kMasterPageLayerInstance))
        return;
    if (skipOtherMasters_ && InOtherMasterPageDocument(element, document_))
        return;
    Block* targetBlock = document_->AccessBlock();
    OPtr<Object> remembered;
    if (target->IsKindOf(classid::kGroup)) {
        // Into a group: the copy remembers the layer it came from, so that
        // ungrouping with layers kept by name can put it back there.
        if (element->GetParentElement() && element->GetParentElement()->IsKindOf(classid::kLayer)) {
            // A name the element already remembers wins over its present layer: one that remembers
            // Ink but lies on layer Paper keeps Ink.
            Object* name = element->GetAttr(OldLayerNameKey());
            if (!name)
                name = static_cast<Layer*>(element->GetParentElement())->GetName();
            if (name && !ObjectNameText(name).empty())
                remembered = OPtr<Object>(name->Clone());
        }
    } else if (keepLayers_ && !target_) {
        // A remembered name also overrides the layer TargetFor chose. If that layer has to be
        // made, it is a visible foreground one, as there is no source layer here to take flags
        // from.
        Object* name = element->GetAttr(OldLayerNameKey());
        if (name && !ObjectNameText(name).empty())
            target = LayerNamed(name, kLayerVisible | kLayerForeground);
    }
    // Makes the target document the current context while the clone is made and placed.
    CurrentDocContextScope scope(document_);
    OPtr<Element> copy(ObjectCast<Element>(CloneIfAttributed(element, document_, targetBlock, target, document_)));
    if (!copy)
        return;
    if (remembered)
        copy->SetAttr(OldLayerNameKey(), remembered.get());
    copy->Transform(transform_, kPartWhole, 0);
    // The box is invalidated after the transform and before insertion, so the document does not
    // receive the copy with a box from its old position.
    copy->InvalidateBBox();
    document_->InsertElement(copy.get(), target, kAppendIndex);
    pasted_->Append(copy.get());
    // Watchers get the source element paired with its copy, once the copy is in the document. Redo
    // does not come through here.
    if (watcher_)
        document_->TellWatchersElementPasted(element, copy.get(), watcher_.get());
}

void Paster::AddMasterPages() {
    using namespace paster_detail;
    OPtr<SymbolCmd> command(SymbolCmd::Create(document_, GetCommandName(kAddMasterPagesName)));
    auto step = std::make_shared<AddMasterPagesStep>(masters_.get(), source_.get());
    command->AppendSubCommand(step);
    command->Apply();
    // Kept so that Paster::Undo can revert the same command and a redo can apply it again.
    masterCmd_ = OPtr<Object>(command.get());
}

// Does the cloning and fills the lists that Undo and redo work from. Cloning may add colours,
// styles and symbols to the target by itself, so these are found by comparing counts before and
// after.
void Paster::FirstPaste() {
    using namespace paster_detail;
    EmptyScratchLists();
    Block* targetBlock = document_->AccessBlock();
    MList* targetColors = targetBlock ? targetBlock->GetColorList() : nullptr;
    // Entries from this index on count as added: with 12 colours before and 15 after, those at 12,
    // 13 and 14 are recorded.
    const int32_t colorsBefore = targetColors ? targetColors->Count() : 0;
    MList* targetStyles = targetBlock ? targetBlock->GetStyleList() : nullptr;
    const int32_t stylesBefore = targetStyles ? targetStyles->Count() : 0;
    // Remembers whether a library existed at all, so that Undo can remove one that the paste
    // brought into being.
    Object* libraryBefore = targetBlock ? targetBlock->PeekSymbolLibrary() : nullptr;
    const int32_t symbolsBefore = libraryBefore ? static_cast<MList*>(libraryBefore)->Count() : 0;
    if (auto* library = ObjectCast<SymbolLibrary>(libraryBefore))
        libraryDateBefore_ = OPtr<Object>(library->GetModified());
    styles_ = NewList(classid::kObject);
    symbols_ = NewList(classid::kObject);
    // A set colors_ tells Paste that the first run has been made, and a set pasted_ lets Undo
    // work. All the lists exist before anything is copied, so a failure at a later stage can be
    // undone.
    colors_ = NewList(classid::kObject);
    pasted_ = NewList(classid::kElement);
    layers_ = NewList(classid::kLayer);
    dashes_ = NewList(classid::kObject);
    brushes_ = NewList(classid::kObject);
    masters_ = NewList(classid::kObject);
    // What the copies brought along counts as added too: recorded also when
    // placing fails, so that the undo of a failed paste takes it out.
    const auto recordGrowth = [&] {
        // Colours the copies brought along count as added too.
        for (int32_t i = colorsBefore; targetColors && i < targetColors->Count(); ++i)
            colors_->Append(targetColors->At(i));
        // So do the styles merged or duplicated for their attribute lists.
        for (int32_t i = stylesBefore; targetStyles && i < targetStyles->Count(); ++i)
            styles_->Append(targetStyles->At(i));
        // And the symbols their instances were duplicated onto, with the
        // library the first of them made.
        auto* targetSymbols = targetBlock ? ObjectCast<MList>(targetBlock->PeekSymbolLibrary()) : nullptr;
        for (int32_t i = symbolsBefore; targetSymbols && i < targetSymbols->Count(); ++i)
            symbols_->Append(targetSymbols->At(i));
        // Left unset when the document already had a library; Undo and redo then leave the library
        // itself in place.
        if (!libraryBefore)
            library_ = OPtr<Object>(targetSymbols);
        if (auto* library = ObjectCast<SymbolLibrary>(targetSymbols))
            libraryDateAfter_ = OPtr<Object>(library->GetModified());
    };
    CurrentDocContextScope scope(document_);
    try {
        if ((flags_ & kPasteDashPatterns) && targetBlock)
            MergeEqualFree(document_, targetBlock->GetDashPatterns(), source_->GetDashPatterns(), dashes_.get());
        if ((flags_ & kPasteColors) && source_->GetColorList())
            for (int32_t i = 0; i < source_->GetColorList()->Count(); ++i) {
                // Nothing is recorded here, because recordGrowth picks up whatever joined the
                // list.
                OPtr<Object> kept(CloneIfAttributed(source_->GetColorList()->At(i), document_, targetBlock, nullptr,
                                                    document_));
                // A colour's duplicate joins the target's list only when it
                // is named; a colour the block lists arrives listed, unnamed
                // ones too (an equal one listed already stands for it).
                if (targetColors && ObjectCast<Color6>(kept.get()) && targetColors->IndexOf(kept.get()) < 0)
                    targetColors->Append(kept.get());
            }
        if ((flags_ & kPasteBrushes) && targetBlock)
            if (auto* sourceBrushes = ObjectCast<MList>(source_->PeekBrushList()))
                for (int32_t i = 0; i < sourceBrushes->Count(); ++i) {
                    auto* list = ObjectCast<MList>(targetBlock->GetBrushList());
                    // The count tells a new brush from an equivalent one that was already there: 4
                    // before and 4 after means it was reused, so it is not recorded and Undo
                    // leaves it alone.
                    const int32_t before = list ? list->Count() : 0;
                    Object* equivalent = DuplicateBrush(sourceBrushes->At(i), source_.get(), targetBlock, document_);
                    if (list && list->Count() > before && equivalent)
                        brushes_->Append(equivalent);
                }
        if ((flags_ & kPasteStyles) && source_->GetStyleList())
            for (int32_t i = 0; i < source_->GetStyleList()->Count(); ++i)
                OPtr<Object> kept(CloneIfAttributed(source_->GetStyleList()->At(i), document_, targetBlock, nullptr,
                                                    document_));
        // Must come before the elements, because TargetFor looks at masters_ to decide whether to
        // make named layers. It does not depend on the flag word.
        CollectMasterPages(source_->PeekSymbolLibrary(), masters_.get(), 0);
        skipOtherMasters_ = (flags_ & kSkipOtherMasterPages) != 0;
        if (flags_ & kPasteElements) {
            MList* layers = source_->GetLayers();
            for (int32_t i = 0; layers && i < layers->Count(); ++i) {
                auto* layer = ObjectCast<Layer>(layers->At(i));
                if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer())
                    continue;
                // Asked once per layer, before its elements are looked at, so a source layer
                // without elements can still get its named layer.
                Element* target = TargetFor(layer);
                for (int16_t k = 0; k < layer->GetCount(); ++k)
                    PasteElement(layer->GetElem(k), target);
            }
        }
    } catch (...) {
        // The growth has to be recorded before the exception leaves, since the handler in Paste
        // calls Undo, which removes only what the lists hold.
        recordGrowth();
        throw;
    }
    recordGrowth();
    for (int32_t i = 0; i < pasted_->Count(); ++i) {
        auto* element = static_cast<Element*>(pasted_->At(i));
        document_->ElementChanged(element, 0, false);
        bool keep = false;
        element->SelectTest(1, nullptr, 0, nullptr, nullptr, &keep);
    }
    // Comes after recordGrowth, so the symbols added here are not in symbols_ as well; their
    // removal is left to the nested command.
    if (masters_->Count() > 0)
        AddMasterPages();
    // Redo notifies no watcher, so the reference is given up after the first run.
    watcher_.reset();
    EmptyScratchLists();
}

// The first run clones; each later one puts the recorded objects back, so a redo yields the same
// elements and not new copies.
void Paster::Paste() {
    using namespace paster_detail;
    if (!document_ || !source_)
        return;
    if (!colors_) {
        try {
            FirstPaste();
        } catch (...) {
            // Undo takes out what the failed run recorded, and the error then goes on to the
            // caller.
            watcher_.reset();
            Undo();
            EmptyScratchLists();
            throw;
        }
        return;
    }
    // Redo restores styles, dash patterns, colours and symbols first, then layers, then elements,
    // so that these are back in the document before the elements that may use them.
    Block* block = document_->AccessBlock();
    if (block && styles_)
        for (int32_t i = 0; i < styles_->Count(); ++i)
            if (block->GetStyleList()->IndexOf(styles_->At(i)) < 0) {
                // A style is attached before it is listed; Undo detaches it before taking it off
                // the list.
                if (auto* style = ObjectCast<PropLst>(styles_->At(i)))
                    style->AttachToParent(0);
                document_->AddToBlockList(block->GetStyleList(), styles_->At(i), kAppendIndex);
            }
    if (block)
        AddAgain(document_, block->GetDashPatterns(), dashes_.get());
    if (block)
        for (int32_t i = 0; i < colors_->Count(); ++i)
            if (block->GetColorList()->IndexOf(colors_->At(i)) < 0)
                document_->AddToBlockList(block->GetColorList(), colors_->At(i), kAppendIndex);
    // Has to precede the symbols, whose loop finds the library through the block and would
    // otherwise have nowhere to put them.
    if (block && library_ && !block->PeekSymbolLibrary())
        block->SetSymbolLibrary(library_.get());
    if (block && symbols_)
        if (auto* library = ObjectCast<MList>(block->PeekSymbolLibrary()))
            for (int32_t i = 0; i < symbols_->Count(); ++i)
                if (library->IndexOf(symbols_->At(i)) < 0)
                    document_->AddToBlockList(library, symbols_->At(i), kAppendIndex);
    // Set after the symbols are back in, so the library ends with the date recorded in the first
    // run. Without recorded symbols the date is left alone.
    if (block && symbols_ && symbols_->Count() > 0)
        if (auto* library = ObjectCast<SymbolLibrary>(block->PeekSymbolLibrary()))
            library->SetModified(libraryDateAfter_.get());
    // Created layers go back where the first paste made them: foreground
    // ones on top, background ones at the bottom.
    for (int32_t i = 0; i < layers_->Count(); ++i)
        InsertCreatedLayer(document_, static_cast<Layer*>(layers_->At(i)));
    // Layers are back by now; an element whose parent is a created layer needs that layer in the
    // document first. Going forward through pasted_ restores the original stacking order.
    for (int32_t i = 0; i < pasted_->Count(); ++i) {
        auto* element = static_cast<Element*>(pasted_->At(i));
        ReinsertAtEnd(document_, element);
        bool keep = false;
        element->SelectTest(1, nullptr, 0, nullptr, nullptr, &keep);
        document_->ElementChanged(element, 0, false);
    }
    if (block && brushes_)
        if (auto* list = ObjectCast<MList>(block->GetBrushList()))
            AddAgain(document_, list, brushes_.get());
    if (auto* command = ObjectCast<SymbolCmd>(masterCmd_.get()))
        command->Apply();
}

// Also runs after a failed first paste, so the lists may be incomplete and each removal below
// checks that the object is really there. The lists are kept for the redo.
void Paster::Undo() {
    if (!document_ || !pasted_)
        return;
    // Master pages go first because their artwork may lie on layers created by this paste, which
    // are removed further down.
    if (auto* command = ObjectCast<SymbolCmd>(masterCmd_.get()))
        command->Revert();
    // Backwards, so the element inserted last leaves first. One that is no longer among its
    // parent's children is passed over.
    for (int32_t i = pasted_->Count() - 1; i >= 0; --i) {
        auto* element = static_cast<Element*>(pasted_->At(i));
        if (Element* parent = element->GetParentElement(); parent && parent->IndexOfChild(element) >= 0)
            document_->RemoveElement(element, true, true);
    }
    // Only after the elements, so that created layers are rid of the pasted artwork before they
    // go.
    for (int32_t i = layers_ ? layers_->Count() - 1 : -1; i >= 0; --i)
        RemoveCreatedLayer(document_, static_cast<Layer*>(layers_->At(i)));
    if (Block* block = document_->AccessBlock())
        paster_detail::TakeOut(document_, block->GetDashPatterns(), dashes_.get());
    if (Block* block = document_->AccessBlock(); block && styles_)
        for (int32_t i = styles_->Count() - 1; i >= 0; --i) {
            Object* style = styles_->At(i);
            if (block->GetStyleList()->IndexOf(style) < 0)
                continue;
            // A current style that goes gives way to the block's own.
            if (document_->GetValue("CurrentStyle") == style && block->GetDefaultStyle() &&
                block->GetDefaultStyle() != style)
                document_->SetCurrent("CurrentStyle", block->GetDefaultStyle());
            if (auto* list = ObjectCast<PropLst>(style))
                list->DetachFromParent(0);
            document_->RemoveFromBlockList(block->GetStyleList(), style);
        }
    if (Block* block = document_->AccessBlock(); block && brushes_)
        if (auto* list = ObjectCast<MList>(block->PeekBrushList()))
            paster_detail::TakeOut(document_, list, brushes_.get());
    if (Block* block = document_->AccessBlock(); block && symbols_)
        if (auto* library = ObjectCast<MList>(block->PeekSymbolLibrary()))
            for (int32_t i = symbols_->Count() - 1; i >= 0; --i)
                if (library->IndexOf(symbols_->At(i)) >= 0)
                    document_->RemoveFromBlockList(library, symbols_->At(i));
    // Follows the removals, so the date from before the paste is the one that stays.
    if (Block* block = document_->AccessBlock(); block && symbols_ && symbols_->Count() > 0)
        if (auto* library = ObjectCast<SymbolLibrary>(block->PeekSymbolLibrary()))
            library->SetModified(libraryDateBefore_.get());
    // The library goes only if this paste brought it in, it is still the block's own and it is
    // empty; a symbol added to it since then keeps it. library_ still holds it for a redo.
    if (Block* block = document_->AccessBlock(); block && library_ && block->PeekSymbolLibrary() == library_.get() &&
                                                  static_cast<MList*>(library_.get())->Count() == 0)
        block->SetSymbolLibrary(nullptr);
    // Colours leave last, after the elements, styles, brushes and symbols that may refer to them.
    if (Block* block = document_->AccessBlock(); block && colors_)
        for (int32_t i = colors_->Count() - 1; i >= 0; --i)
            if (block->GetColorList()->IndexOf(colors_->At(i)) >= 0)
                document_->RemoveFromBlockList(block->GetColorList(), colors_->At(i));
}

}  // namespace iw
