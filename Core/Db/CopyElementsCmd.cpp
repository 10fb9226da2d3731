/*
 * Clones the elements of x in list order, then makes the clones independent in two further passes:
 * fresh user words throughout their trees, then a report to the document's watchers. The sources
 * vector and the copies list are filled in step, and the watcher pass relies on the same index
 * meaning the same element. Words are renewed before the report, so watchers see clones that
 * already carry their own. Without a document both later passes are skipped and the plain clones
 * are returned.
 */
#include "Core/Db/CopyElementsCmd.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Watcher.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"

namespace iw {

MList* CopyElementsCmd(Object* x, DocMan* document, FixedRect* bounds, DocumentContext* copyContext) {
    // With no element in x, the caller gets this start value back.
    if (bounds)
        *bounds = kEmptyUnionBox;
    NewGuard<MList> copies(NewMList(classid::kElement));
    std::vector<Element*> sources;
    if (auto* list = ObjectCast<MList>(x)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* e = ObjectCast<Element>(list->At(i)))
                sources.push_back(e);
    } else if (auto* e = ObjectCast<Element>(x)) {
        sources.push_back(e);
    }
    // Whole copies (containers with copies of their members); a copy whose
    // source's parent was copied too points to that parent's copy.
    std::vector<std::pair<Element*, Element*>> made;
    CurrentDocContextScope scope(copyContext ? copyContext : GetCurrentDocContext());
    for (Element* e : sources) {
        OPtr<Element> copy(static_cast<Element*>(e->Clone()));
        // The search covers elements cloned so far, so a parent is found when it stands before its
        // child in the list.
        for (const auto& [source, sourceCopy] : made)
            if (source == e->GetParent())
                copy->SetParent(sourceCopy);
        // The raw pointer outlives the local OPtr because the copies list holds the clone from the
        // next line on.
        made.emplace_back(e, copy.get());
        copies->Append(copy.get());
        if (bounds) {
            FixedRect box = kEmptyUnionBox;
            e->GetBBox(1, &box);
            *bounds = FixedRect{std::min(bounds->x0, box.x0), std::min(bounds->y0, box.y0),
                                std::max(bounds->x1, box.x1), std::max(bounds->y1, box.y1)};
        }
    }
    // The copies never share user words with their sources.
    if (Block* block = document ? document->AccessBlock() : nullptr)
        for (int32_t i = 0; i < copies->Count(); ++i) {
            ElemTraversal t(kTraverseMembers | kTraverseContents, kTraverseNoLimit);
            t.Push(static_cast<Element*>(copies->At(i)));
            while (t.depth > 0)
                if (t.current->TraverseStep(t)) {
                    const TagValue serial = TagValue::Int(block->NextSerial());
                    t.current->PutTag(tag::kUserWord, &serial);
                }
        }
    // Watchers hear of each element and its copy, paired in walk order.
    auto* watchers = document ? ObjectCast<MList>(document->GetValue("Watchers")) : nullptr;
    if (watchers && watchers->Count() > 0) {
        auto walk = [](Element* root, std::vector<Element*>& out) {
            ElemTraversal t(kTraverseMembers | kTraverseContents, kTraverseNoLimit);
            t.Push(root);
            while (t.depth > 0)
                if (t.current->TraverseStep(t))
                    out.push_back(t.current);
        };
        std::vector<Element*> from;
        std::vector<Element*> to;
        for (size_t i = 0; i < sources.size(); ++i) {
            walk(sources[i], from);
            walk(static_cast<Element*>(copies->At(static_cast<int32_t>(i))), to);
        }
        // The shorter walk sets the count, so neither vector is read past its end if a clone's
        // tree differs in size.
        const size_t pairs = std::min(from.size(), to.size());
        for (size_t p = 0; p < pairs; ++p)
            document->ReportCopy(from[p], to[p]);
        // Then the copies as a whole, beside what they were made from.
        OPtr<MList> copied(NewMList(classid::kElement));
        // Despite the list's name, it takes the sources; the clones are the first argument below.
        for (Element* e : sources)
            copied->Append(e);
        document->TellWatchersCopiesMade(copies.get(), copied.get());
    }
    return copies.Hand();
}

}  // namespace iw
