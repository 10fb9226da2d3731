/*
 * Commands that swap elements in the document and can swap them back. ElementCmd removes one set
 * and inserts another; JoinPathsCmd works out such sets by joining open paths and leaves the
 * running to ElementCmd. ExchangeCmd pairs old elements with replacements at the same place, and
 * EmptyElemCmd moves a container's contents out to layers and leaves its first child behind. Init
 * prepares the new elements and notes their parents, Do records the positions it finds, and Undo
 * relies on those positions, so it must follow a Do.
 */
#include "Core/Command/ElementCmd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/ViewPixelSize.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(ElementCmd);
IW_REGISTER_CLASS(JoinPathsCmd);
IW_REGISTER_CLASS(ExchangeCmd);
IW_REGISTER_CLASS(EmptyElemCmd);

namespace element_cmd_detail {

const PrefDefault kAlwaysJoinPathsDefault("AlwaysJoinPaths", "Yes");
const PrefDefault kRememberLayersDefault("RememberLayers", "Yes");
// Text in an oval: its members record the oval's parent.
constexpr int32_t kOvalTextClass = 281;

// x as a new list: a list's entries, a single object, or nothing.
OPtr<MList> AsList(Object* x) {
    OPtr<MList> out(NewMList(classid::kElement));
    if (auto* list = ObjectCast<MList>(x)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            out->Append(list->At(i));
    } else if (x) {
        out->Append(x);
    }
    return out;
}

// The parent an entry records: texts on paths and in ovals stand for the
// grandparent.
Element* EntryParent(Element* element) {
    Element* parent = element->GetParentElement();
    if (parent && (parent->IsKindOf(classid::kPathText) || parent->IsKindOf(kOvalTextClass)))
        return parent->GetParentElement();
    return parent;
}

// Brings a stored position into the 16-bit range: -1 becomes 0, and larger values stop at
// kAppendIndex. Callers then limit the result to the parent's child count, so kAppendIndex in a
// parent with 3 children means index 3, the end.
int16_t Index16(int32_t position) {
    return static_cast<int16_t>(std::clamp<int32_t>(position, 0, kAppendIndex));
}

Element* CurrentLayerOf(DocMan* document) {
    if (auto* layer = ObjectCast<Element>(DocGetValue(document, "CurrentLayer")))
        return layer;
    return document ? document->GetDefaultLayer() : nullptr;
}

// Reads the path's word, changes bit 0x10 and writes the word back, leaving the other bits alone.
// Elements that are not paths are passed over.
void MarkPath(Element* element, bool on) {
    auto* path = ObjectCast<Path>(element);
    if (!path)
        return;
    uint16_t word = 0;
    path->PointKindAccess(&word, true);
    word = on ? static_cast<uint16_t>(word | 0x10) : static_cast<uint16_t>(word & ~0x10);
    path->PointKindAccess(&word, false);
}

// Each element of an element or a list.
template <class F>
void EachOf(Object* x, F f) {
    if (auto* list = ObjectCast<MList>(x)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* e = ObjectCast<Element>(list->At(i)))
                f(e);
    } else if (auto* e = ObjectCast<Element>(x)) {
        f(e);
    }
}

}  // namespace element_cmd_detail

// --- ElementCmd

ElementCmd::~ElementCmd() = default;

ElementCmd* ElementCmd::Create(DocMan* document, MName* name, Object* toRemove, Object* toInsert,
                               AssocCmd* companion) {
    return CreateCommand<ElementCmd>(document, name, toRemove, toInsert, companion);
}

ElementCmd* NewElementCmd(DocMan* document, MName* name, Object* toRemove, Object* toInsert, AssocCmd* companion) {
    return ElementCmd::Create(document, name, toRemove, toInsert, companion);
}

void ElementCmd::Init(DocMan* document, MName* name, Object* toRemove, Object* toInsert, AssocCmd* companion) {
    companion_ = companion;
    OPtr<MList> removed = element_cmd_detail::AsList(toRemove);
    OPtr<MList> inserted = element_cmd_detail::AsList(toInsert);
    InitEntries(classid::kElementCmd, document, name, removed.get(), inserted.get(), toInsert);
}

// Stores removals first and insertions after them in one vector, with removeCount_ as the border
// that RunEntries relies on. Parents are noted here, before anything is removed, so an element to
// insert must already have its parent set.
void ElementCmd::InitEntries(int32_t classId, DocMan* document, MName* name, MList* removed, MList* inserted,
                             Object* shown) {
    ShowCaseCmd::Init(classId, document, name, shown);
    // Repeated until nothing more collapses, because a container that now stands for its children
    // may complete the set of its own parent.
    while (CollapseWholeCollectors(removed, inserted, false)) {
    }
    auto add = [this](MList* list, int32_t& count) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* element = ObjectCast<Element>(list->At(i));
            if (!element)
                continue;
            entries_.push_back(Entry{kAppendIndex, OPtr<Element>(element),
                                     OPtr<Element>(element_cmd_detail::EntryParent(element))});
            ++count;
        }
    };
    add(removed, removeCount_);
    add(inserted, insertCount_);
}

// Going forward, each removal notes the position it had at that moment, after the earlier
// removals. Taking A and B out of [A, B, C] notes 0 for both. Undo must therefore run backwards: B
// goes in at 0, then A at 0, which gives [A, B, C] again.
void ElementCmd::RunEntries(bool forward) {
    DocMan* document = GetDocMan();
    const auto n = static_cast<int32_t>(entries_.size());
    if (forward) {
        for (int32_t i = 0; i < n; ++i) {
            Entry& e = entries_[static_cast<size_t>(i)];
            if (i < removeCount_) {
                // An entry to insert that has no parent is passed over by the branch after this
                // one, as there is no place to put it.
                e.position = DocRemoveElement(document, e.element.get());
            } else if (e.parent) {
                if (document)
                    document->InsertElement(e.element.get(), e.parent.get(), kAppendIndex, false, true, true, true);
                else
                    e.parent->InsertElem(e.element.get(), kAppendIndex);
                e.position = kAppendIndex;
            }
            NoteElemChanged(e.element.get());
        }
        return;
    }
    // The inserted elements leave first, so that the noted positions again refer to the child
    // lists as they were after the removals.
    for (int32_t i = n - 1; i >= removeCount_; --i)
        DocRemoveElement(document, entries_[static_cast<size_t>(i)].element.get());
    for (int32_t i = removeCount_ - 1; i >= 0; --i) {
        Entry& e = entries_[static_cast<size_t>(i)];
        if (!e.parent)
            continue;
        // The position is limited to the current child count, so an index past the end appends: 5
        // in a parent with 3 children becomes 3.
        const int16_t at = std::min<int16_t>(element_cmd_detail::Index16(e.position), e.parent->GetCount());
        if (document)
            document->InsertElement(e.element.get(), e.parent.get(), at, false, true, true, true);
        else
            e.parent->InsertElem(e.element.get(), at);
        NoteElemChanged(e.element.get());
    }
}

void ElementCmd::Do() {
    Show(true, false, false, false, false);
    if (removeCount_ == 0 && insertCount_ == 0)
        return;
    RunEntries(true);
    if (companion_)
        companion_->Apply();
    Show(false, false, false, true, true);
}

void ElementCmd::Undo() {
    Show(false, true, false, false, false);
    RunEntries(false);
    if (companion_)
        companion_->Revert();
    Show(false, false, true, false, false);
}

// --- JoinPathsCmd

JoinPathsCmd* JoinPathsCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<JoinPathsCmd>(document, name);
}

JoinPathsCmd* NewJoinPathsCmd(DocMan* document, MName* name) {
    return JoinPathsCmd::Create(document, name);
}

// Joins greedily: each round finds the two paths whose ends lie closest, replaces them by one
// joined path and starts over, so three paths may end up as one after two rounds. Joining works on
// clones, and the selected originals stay unchanged for undo.
void JoinPathsCmd::Init(DocMan* document, MName* name) {
    using namespace element_cmd_detail;
    MString* snapText = GetPrefValue("SnapDistance");
    const double snapPixels = snapText ? MStringToDouble(snapText) : 3.0;
    const double pixelSize = static_cast<double>(ActiveViewPixelSize(document)) / kFixedOne;
    // The snap distance is in screen pixels, so it is scaled by the size of a pixel: 3 pixels at a
    // pixel size of 0.5 give a tolerance of 1.5 units. The cap keeps the product within the range
    // of a 32-bit value, because a larger one could not be converted.
    const auto tolerance = static_cast<Fixed>(std::min(snapPixels * pixelSize * kFixedOne, 2147483647.0));
    const bool always = GetPrefBool("AlwaysJoinPaths");

    std::vector<OPtr<Path>> candidates;
    List* selection = DocGetSelection(document);
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* path = ObjectCast<Path>(selection->At(i));
        // Takes only unlocked open paths that lie directly on a layer. The class id is compared
        // exactly, so objects of classes derived from Path stay out, as do paths inside groups.
        if (path && path->GetClassId() == classid::kPath && !path->IsLocked() && !path->IsClosed() &&
            path->GetParentElement() && path->GetParentElement()->IsKindOf(classid::kLayer))
            candidates.emplace_back(path);
    }
    OPtr<MList> removed(NewMList(classid::kElement));
    // Holds the joined paths that are still current. An intermediate result that is joined again
    // drops out, as it was never in the document and needs no removal.
    std::vector<OPtr<Path>> created;
    auto isCreated = [&](Path* p) {
        return std::find_if(created.begin(), created.end(), [&](const OPtr<Path>& c) { return c.get() == p; }) !=
               created.end();
    };
    while (candidates.size() > 1) {
        double best = 32767.0;
        size_t first = 0, second = 0;
        bool found = false;
        for (size_t i = 0; i < candidates.size(); ++i)
            for (size_t j = candidates.size() - 1; j > i; --j) {
                Fixed distance = 0;
                candidates[i]->NearestEnds(candidates[j].get(), &distance);
                const double d = static_cast<double>(distance) / kFixedOne;
                // The strict comparison keeps the first pair found when distances are equal. Pairs
                // whose ends are 32767 units or more apart are not considered, since best starts
                // at that value.
                if (d < best) {
                    best = d;
                    first = i;
                    second = j;
                    found = true;
                }
            }
        if (!found)
            break;
        // Without AlwaysJoinPaths the distance is turned back into pixels and checked: 2 units at
        // a pixel size of 0.5 are 4 pixels, which is over a limit of 3. As this is the closest
        // pair, the others are too far apart as well and the loop can end.
        if (!always && best / pixelSize > snapPixels)
            break;
        // a and b are references of their own, which keep both paths alive while they are erased
        // from created and candidates below.
        OPtr<Path> a = candidates[first];
        OPtr<Path> b = candidates[second];
        NewGuard<Path> joined(static_cast<Path*>(a->Clone()));
        // Asked again on the clone, this time for the mode, which tells AppendPath which ends to
        // connect.
        const int16_t mode = joined->NearestEnds(b.get(), nullptr);
        joined->AppendPath(b.get(), mode, tolerance);
        OPtr<Path> result(joined.Hand());
        for (Path* p : {a.get(), b.get()}) {
            if (isCreated(p))
                created.erase(std::find_if(created.begin(), created.end(),
                                           [&](const OPtr<Path>& c) { return c.get() == p; }));
            else
                removed->Append(p);
        }
        // second is greater than first, so it is erased first. With 1 and 3, erasing index 1 first
        // would move the path at 3 down to 2.
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(second));
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(first));
        // The joined path competes again in the next round, which is how chains of more than two
        // paths form. The list shrinks by one per round, so the loop ends.
        candidates.push_back(result);
        created.push_back(result);
    }
    OPtr<List> inserted(NewList(classid::kElement));
    Element* layer = CurrentLayerOf(document);
    for (const OPtr<Path>& path : created) {
        // Closing waits until the joining is done, so a path that is still to be extended keeps
        // its open ends.
        path->CloseIfEndsMeet(tolerance);
        // InitEntries takes the parent from the element. Without one, RunEntries would remove the
        // originals but not insert the joined path.
        path->SetParent(layer);
        inserted->Append(path.get());
    }
    InitEntries(classid::kJoinPathsCmd, document, name, removed.get(), inserted.get(), inserted.get());
}

// --- ExchangeCmd

ExchangeCmd::~ExchangeCmd() = default;

ExchangeCmd* ExchangeCmd::Create(DocMan* document, MName* name, MList* oldList, MList* newList) {
    return CreateCommand<ExchangeCmd>(document, name, oldList, newList);
}

void ExchangeCmd::Init(DocMan* document, MName* name, MList* oldList, MList* newList) {
    OPtr<MList> olds = element_cmd_detail::AsList(oldList);
    // Copied by hand instead of through AsList, since null entries have a meaning here: the old
    // element at the same index has no replacement.
    OPtr<MList> news(NewMList());
    for (int32_t i = 0; newList && i < newList->Count(); ++i)
        news->Append(newList->At(i));
    // Pads the new list so that both can be walked by the same index. Three old elements and one
    // new one give two nulls, and those two old elements are simply removed.
    while (news->Count() < olds->Count())
        news->Append(nullptr);
    CollapseWholeCollectors(olds.get(), news.get(), true);
    OPtr<List> shown(NewList(classid::kElement));
    for (int32_t i = 0; i < news->Count(); ++i)
        element_cmd_detail::EachOf(news->At(i), [&](Element* e) { shown->Append(e); });
    ShowCaseCmd::Init(classid::kExchangeCmd, document, name, shown.get());
    for (int32_t i = 0; i < olds->Count(); ++i) {
        auto* old = ObjectCast<Element>(olds->At(i));
        Object* replacement = i < news->Count() ? news->At(i) : nullptr;
        // An empty list must become null. The list branch of Do takes the old element out only on
        // meeting the first replacement, so with an empty list the old element would stay in the
        // document.
        if (auto* list = ObjectCast<MList>(replacement); list && list->Count() == 0)
            replacement = nullptr;
        entries_.push_back(Entry{OPtr<Element>(old), OPtr<Object>(replacement),
                                 OPtr<Element>(old ? old->GetParentElement() : nullptr), 0});
    }
}

// Handles the pairs in order and reads each position just before its removal, when the earlier
// pairs have already changed the parent. Undo has to go through them in reverse for the positions
// to fit.
void ExchangeCmd::Do() {
    using namespace element_cmd_detail;
    DocMan* document = GetDocMan();
    Show(true, false, false, false, false);
    for (Entry& e : entries_) {
        Element* old = e.oldElement.get();
        Element* parent = e.parent.get();
        e.position = old && parent ? parent->IndexOfChild(old) : 0;
        auto insert = [&](Element* element, int32_t at) {
            if (!parent)
                return;
            const int16_t index = std::min<int16_t>(Index16(at), parent->GetCount());
            if (document)
                document->InsertElement(element, parent, index);
            else
                parent->InsertElem(element, index);
            NoteElemChanged(element);
        };
        if (auto* list = ObjectCast<MList>(e.replacement.get())) {
            bool removed = false;
            for (int32_t k = 0; k < list->Count(); ++k) {
                auto* element = ObjectCast<Element>(list->At(k));
                if (!element)
                    continue;
                // Called while the old element is still in the document, ahead of its removal and
                // the insertion of the replacement.
                if (document && old)
                    document->InvalidateDifference(old, element);
                if (!removed && old) {
                    DocRemoveElement(document, old);
                    NoteElemChanged(old);
                    removed = true;
                }
                insert(element, e.position);
            }
        } else {
            auto* element = ObjectCast<Element>(e.replacement.get());
            bool queued = false;
            // If one of the two is missing, the other takes its place, so a plain removal passes
            // the old element twice.
            if (document)
                queued = document->InvalidateDifference(old ? old : element, element ? element : old);
            if (old) {
                if (document)
                    document->RemoveElement(old, !queued, true);
                else
                    old->IndexInParent();
                NoteElemChanged(old);
            }
            if (element)
                insert(element, e.position);
        }
        // The old paths carry the mark until the closing Show has run. The loop after it clears
        // the mark, so it does not outlast the command.
        MarkPath(old, true);
    }
    Show(false, false, false, true, true);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        MarkPath(it->oldElement.get(), false);
}

// Runs the pairs backwards. The first replacement to leave brings the old element back, and the
// remaining replacements are taken out after that. Here the replacements carry the path mark,
// until the last Show is done.
void ExchangeCmd::Undo() {
    using namespace element_cmd_detail;
    DocMan* document = GetDocMan();
    Show(false, true, false, false, false);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = *it;
        Element* old = e.oldElement.get();
        auto putBack = [&] {
            if (!old || !e.parent)
                return;
            // The noted position may lie beyond the end while siblings are still missing or
            // replacements are gone; limiting it to the child count then appends.
            const int16_t index = std::min<int16_t>(Index16(e.position), e.parent->GetCount());
            if (document)
                document->InsertElement(old, e.parent.get(), index);
            else
                e.parent->InsertElem(old, index);
            NoteElemChanged(old);
        };
        if (auto* list = ObjectCast<MList>(e.replacement.get())) {
            bool restored = false;
            for (int32_t k = 0; k < list->Count(); ++k) {
                auto* element = ObjectCast<Element>(list->At(k));
                if (!element)
                    continue;
                if (document && old)
                    document->InvalidateDifference(element, old);
                DocRemoveElement(document, element);
                NoteElemChanged(element);
                if (!restored) {
                    putBack();
                    restored = true;
                }
                MarkPath(element, true);
            }
            // A list that holds no elements has not triggered the return of the old element inside
            // the loop, so it happens here.
            if (!restored)
                putBack();
        } else {
            auto* element = ObjectCast<Element>(e.replacement.get());
            if (document)
                document->InvalidateDifference(element ? element : old, old ? old : element);
            if (element)
                DocRemoveElement(document, element);
            putBack();
            MarkPath(element, true);
        }
    }
    Show(false, false, true, false, false);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        EachOf(it->replacement.get(), [](Element* e) { MarkPath(e, false); });
}

// --- EmptyElemCmd

EmptyElemCmd::~EmptyElemCmd() = default;

EmptyElemCmd* EmptyElemCmd::Create(DocMan* document, MName* name, Element* container) {
    return CreateCommand<EmptyElemCmd>(document, name, container);
}

// Looks for the layer named in the element's OldLayerName attribute, first in the document and
// then among the layers already created for this command. Two children that remember the same
// vanished layer thus share one new layer. A new layer is added to created but not to the
// document; InsertCreatedLayer does that when the command runs.
Layer* RememberedLayer(DocMan* document, Element* element, MList* created) {
    Object* name = element->GetAttr(OldLayerNameKey());
    if (!name)
        return nullptr;
    if (Layer* layer = FindLayerNamed(document, name))
        return layer;
    const std::string text = ObjectNameText(name);
    for (int32_t i = 0; created && i < created->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(created->At(i)); layer && ObjectNameText(layer->GetName()) == text)
            return layer;
    OPtr<MString> layerName(NewMString(text));
    OPtr<Layer> layer(Layer::Create(kLayerVisible | kLayerForeground, layerName.get()));
    if (created)
        created->Append(layer.get());
    return layer.get();
}

// A layer already in the document is left alone, so a repeated call adds it once. Foreground
// layers go to the end of the layer list, others to its start.
void InsertCreatedLayer(DocMan* document, Layer* layer) {
    MList* layers = document ? document->GetLayers() : nullptr;
    if (!layers || layers->IndexOf(layer) >= 0)
        return;
    document->InsertElement(layer, nullptr, layer->IsForeground() ? kAppendIndex : 0);
}

void RemoveCreatedLayer(DocMan* document, Layer* layer) {
    MList* layers = document ? document->GetLayers() : nullptr;
    if (!layers || layers->IndexOf(layer) < 0)
        return;
    document->RemoveElement(layer, true, true);
}

// Works on clones throughout, so the container itself stays as it is and can be put back by Undo.
void EmptyElemCmd::Init(DocMan* document, MName* name, Element* container) {
    container_ = container;
    contents_ = NewMList(classid::kElement);
    newLayers_ = NewMList(classid::kLayer);
    TransformRecord transform;
    transform.options = 15;
    // Gets the container's matrix, which the loop applies to the copies because they leave its
    // coordinate space for a layer.
    if (container)
        container->GetMatrix(&transform.matrix, nullptr, true);
    const bool remember = GetPrefBool("RememberLayers");
    Element* current = element_cmd_detail::CurrentLayerOf(document);
    // Starts at 1 because child 0 is kept apart as the clipping path, which takes the container's
    // place instead of moving to a layer.
    for (int16_t i = 1; container && i < container->GetCount(); ++i) {
        Element* child = container->GetElem(i);
        OPtr<Element> copy(static_cast<Element*>(child->Clone()));
        copy->SetParent(nullptr);
        copy->Transform(transform, kPartWhole, 0);
        Element* layer = current;
        if (remember)
            if (Layer* remembered = RememberedLayer(document, copy.get(), newLayers_.get()))
                layer = remembered;
        // Must come after RememberedLayer, which reads this attribute from the copy. The copy now
        // lies on a real layer, so the remembered name would be out of date. The qualified call
        // runs Element's own RemoveAttr even where a derived class overrides it.
        copy->Element::RemoveAttr(OldLayerNameKey());
        copy->SetParent(layer);
        contents_->Append(copy.get());
    }
    if (container && container->GetCount() > 0)
        clipPath_ = static_cast<Element*>(container->GetElem(0)->Clone());
    ShowCaseCmd::Init(classid::kEmptyElemCmd, document, name, contents_.get());
}

// The new layers go in first, because the copies are inserted onto them. The contents are
// appended, which leaves the container's index unchanged even when they share its layer.
void EmptyElemCmd::Do() {
    DocMan* document = GetDocMan();
    for (int32_t i = 0; i < newLayers_->Count(); ++i)
        InsertCreatedLayer(document, static_cast<Layer*>(newLayers_->At(i)));
    for (int32_t i = 0; i < contents_->Count(); ++i) {
        auto* copy = static_cast<Element*>(contents_->At(i));
        if (auto* layer = copy->GetParentElement())
            DocInsertElement(document, copy, layer, kAppendIndex);
    }
    // Read before the container is removed, as the clipping path has to go under the same parent
    // at the index that becomes free.
    Element* parent = container_ ? container_->GetParentElement() : nullptr;
    if (container_) {
        containerIndex_ = document ? document->RemoveElement(container_.get(), false, true) : container_->IndexInParent();
        if (clipPath_ && parent)
            DocInsertElement(document, clipPath_.get(), parent,
                             std::min<int16_t>(element_cmd_detail::Index16(containerIndex_), parent->GetCount()));
    }
    Show(true, false, false, true, true);
}

// Puts the container back where its clipping path stood, then takes out the copies and last the
// layers made for them, so that a layer is already free of the copies when it goes.
void EmptyElemCmd::Undo() {
    DocMan* document = GetDocMan();
    if (clipPath_ && container_) {
        // The clipping path's parent is the container's old parent. It is read while the path is
        // still in place, before the removal on the next line.
        Element* parent = clipPath_->GetParentElement();
        DocRemoveElement(document, clipPath_.get());
        if (parent)
            DocInsertElement(document, container_.get(), parent,
                             std::min<int16_t>(element_cmd_detail::Index16(containerIndex_), parent->GetCount()));
    }
    for (int32_t i = contents_->Count() - 1; i >= 0; --i)
        DocRemoveElement(document, static_cast<Element*>(contents_->At(i)));
    for (int32_t i = newLayers_->Count() - 1; i >= 0; --i)
        RemoveCreatedLayer(document, static_cast<Layer*>(newLayers_->At(i)));
    Show(false, true, true, false, true);
}

}  // namespace iw
