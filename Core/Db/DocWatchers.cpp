/*
 * Reacts to a document's edits on behalf of its links and symbols. LinkMgr listens to board keys
 * and collects the link sets that hold a changed element, until the update ends. SymbolWatcher
 * walks the tree of an element that enters, changes or leaves, and registers or unregisters its
 * members as users of symbols. It also takes envelopes out of the document before a transform and
 * puts them back after it.
 */
#include "Core/Db/DocWatchers.h"

#include <utility>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MDict.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Object/NewGuard.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/NewObjectWith.h"

namespace iw {

IW_REGISTER_CLASS(LinkMgr);
IW_REGISTER_CLASS(LinkMgrAide);
IW_REGISTER_CLASS(SymbolWatcher);

namespace doc_watchers_detail {
constexpr int32_t kEmbedChangedNotice = 4;
}  // namespace doc_watchers_detail

LinkMgr::~LinkMgr() {
    // The member is set to null before the release, so code reached from the release finds no
    // stale pointer.
    ReleaseObj(std::exchange(links_, nullptr));
    ReleaseObj(std::exchange(touched_, nullptr));
}

LinkMgr* NewLinkMgr(BlackBoard* board) {
    NewGuard<LinkMgr> manager(NewObject<LinkMgr>());
    manager->InitWithBoard(classid::kLinkMgr, board);
    // Each list is retained here, and the destructor gives that reference back.
    manager->links_ = static_cast<MList*>(RetainObj(NewMList(classid::kKVXSelection)));
    manager->touched_ = static_cast<MList*>(RetainObj(NewMList(classid::kKVXSelection)));
    if (board)
        for (const char* key : {"DocActive", "DocAlterStatus", "DocHasReverted", "DocClosing", "UpdateInProgress"})
            manager->Subscribe(MNameIntern(key), selector::kNotify, false);
    return manager.Hand();
}

void LinkMgr::Notify(Object* key, Object* value) {
    // Keys are compared by pointer, which works because both sides are interned names.
    if (key == MNameIntern("DocActive")) {
        for (const char* followed : {"Selection", "CurrentPage"}) {
            // Any value other than yes counts as inactive and drops both subscriptions.
            if (MStringIsYes(ObjectCast<MString>(value)))
                Subscribe(MNameIntern(followed), selector::kNotify, true);
            else
                Unsubscribe(MNameIntern(followed));
        }
    } else if (key == MNameIntern("DocClosing")) {
        Unsubscribe(nullptr);
        SetValue(MNameIntern("LinkManager"), nullptr);
    } else if (key == MNameIntern("UpdateInProgress")) {
        // Only the end of an update empties the list; a yes value leaves it as it is.
        if (!MStringIsYes(ObjectCast<MString>(value)) && touched_)
            touched_->RemoveAll();
    }
}

void LinkMgr::ElementChanged(Element* element, int32_t) {
    Touch(element);
}

void LinkMgr::Touch(Object* changed) {
    // Without links no set can match, so the walk through the tree is spared.
    if (!links_ || links_->Count() == 0 || !changed)
        return;
    if (auto* list = ObjectCast<MList>(changed)) {
        // Entries go back through Touch, so a list inside a list is followed too.
        for (int32_t i = 0; i < list->Count(); ++i)
            Touch(list->At(i));
        return;
    }
    auto* element = ObjectCast<Element>(changed);
    if (!element)
        return;
    ElemTraversal t(6, kTraverseNoLimit);
    t.Push(element);
    // The step moves the traversal itself, so t.current has to be read after it, and only when the
    // step answers true.
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            TouchElement(t.current);
}

void LinkMgr::TouchElement(Element* element) {
    // A link's set is a list of the elements it holds.
    for (int32_t i = 0; i < links_->Count(); ++i) {
        Object* set = links_->At(i);
        auto* members = ObjectCast<MList>(set);
        // The second IndexOf keeps a set from being listed twice: if a changed group holds two
        // members of one set, the first appends it and the second finds it there.
        if (members && members->IndexOf(element) >= 0 && touched_->IndexOf(set) < 0)
            touched_->Append(set);
    }
}

Object* LinkMgr::CreateAide() {
    return NewObjectInitWith<LinkMgrAide>([](LinkMgrAide& aide) { aide.InitAide(classid::kLinkMgrAide); });
}

void LinkMgrAide::NotifyContainer() {
    if (embed_)
        embed_->EmbedNotify(doc_watchers_detail::kEmbedChangedNotice);
}

SymbolWatcher* NewSymbolWatcher(DocMan* document) {
    NewGuard<SymbolWatcher> watcher(NewObject<SymbolWatcher>());
    // A null document gives a watcher with a null board.
    watcher->InitWithBoard(classid::kSymbolWatcher, document ? document->GetBoard() : nullptr);
    return watcher.Hand();
}

namespace {

// Every element of the tree (its members, not the artwork of symbols).
template <class Visit>
void ForEachInTree(Element* root, Visit visit) {
    if (!root)
        return;
    ElemTraversal t(6, kTraverseNoLimit);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            visit(t.current);
}

}  // namespace

// Also runs for changed elements, so both registrations may be asked for again on an element that
// already has them.
void SymbolWatcher::ElementAdded(Element* element) {
    ForEachInTree(element, [](Element* e) {
        RegisterTileFillUser(e);
        RegisterInlineUser(e);
    });
}

void SymbolWatcher::ElementRemoved(Element* element) {
    ForEachInTree(element, [](Element* e) {
        UnregisterTileFillUser(e);
        UnregisterInlineUser(e);
    });
    // A brushed element leaving a symbol's artwork changes the symbol.
    Object* stroke = element ? GetTagObject(element, tag::kStroke) : nullptr;
    // Only the stroke of the removed element itself is looked at, not those of elements inside it.
    if (!stroke || !stroke->IsKindOf(classid::kBrushStroke))
        return;
    for (Object* up = element->GetParent(); up; up = GetTagObject(up, tag::kParent))
        if (auto* symbol = ObjectCast<SymbolClass>(up)) {
            // The climb stops at the nearest symbol; symbols further up are not told from here.
            symbol->ChildChanged(element);
            return;
        }
}

void SymbolWatcher::BeforeTransform(Object* command) {
    TransformEnvelopes(command, false);
}

void SymbolWatcher::AfterTransform(Object* command) {
    TransformEnvelopes(command, true);
}

// The elements are the keys of the command's table. Detach and attach read the table separately,
// so an envelope comes back only if it is still a key after the transform.
void SymbolWatcher::TransformEnvelopes(Object* command, bool attach) {
    auto* transform = command && command->IsKindOf(classid::kXformCmd) ? static_cast<AssocCmd*>(command) : nullptr;
    MQuickDict* table = transform ? transform->GetTable() : nullptr;
    DocMan* document = DocManFromManager(this);
    if (!table || !document)
        return;
    for (int32_t i = 0; i < table->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        table->GetAt(i, &key, &value);
        // Keys that are not envelopes stay attached throughout. This test also backs the casts to
        // Element below.
        if (!key || !key->IsKindOf(classid::kEnvelope))
            continue;
        if (attach)
            static_cast<Element*>(key)->AttachToDocument(document);
        else
            static_cast<Element*>(key)->DetachFromDocument(document);
    }
}

void SymbolWatcher::OnSelector18(Object* element, Word) {
    // If the cast gives null, the tree walk does nothing.
    ElementAdded(ObjectCast<Element>(element));
}

void SymbolWatcher::OnSelector19(Object* element, Word) {
    ElementRemoved(ObjectCast<Element>(element));
}

void SymbolWatcher::ElementChanged(Element* element, int32_t) {
    // Nothing is unregistered first; a change only adds registrations.
    ElementAdded(element);
}

namespace doc_watchers_detail {
// Shared by all boards; while it is null, NewRunaroundWatcherFor answers null and callers must
// allow for that.
RunaroundWatcherFactory g_runaroundFactory = nullptr;
}  // namespace doc_watchers_detail

void SetRunaroundWatcherFactory(RunaroundWatcherFactory factory) { doc_watchers_detail::g_runaroundFactory = factory; }

Watcher* NewRunaroundWatcherFor(BlackBoard* board) {
    return doc_watchers_detail::g_runaroundFactory ? doc_watchers_detail::g_runaroundFactory(board) : nullptr;
}

}  // namespace iw
