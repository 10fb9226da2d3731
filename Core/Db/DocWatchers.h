#pragma once
// The watchers every new document registers in its "Watchers" list: the
// run-around watcher (made by the text subsystem through a factory), the
// link manager (also the document's "LinkManager") and the symbol watcher.
// Both are in their least form here: the link manager keeps its (empty)
// link list and the list of links touched by an update, the symbol
// watcher hears the document's notices and leaves them to the symbol
// subsystem.

#include <cstdint>

#include "Core/Db/Watcher.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class BlackBoard;
class DocMan;
class Element;
class MList;

// The link manager of a document (its "LinkManager"): the selection
// identity sets of the document's links, none of which the program makes
// yet, and the sets an update's edits touched. It follows the document:
// while the document is active it hears the selection and the current page
// (which change nothing), on "DocClosing" it stops listening and clears
// "LinkManager", and the end of an update ("UpdateInProgress" no) empties
// the touched sets. An element inserted, removed or changed touches every
// set that holds it or an element inside it.
class LinkMgr : public Watcher {
    IW_OBJECT_CLASS(LinkMgr, classid::kLinkMgr)
public:
    LinkMgr() = default;
    ~LinkMgr() override;

    // The selection identity sets of the links (class 13); created empty.
    MList* GetLinks() const { return links_; }
    // The links affected by the edits of the current update.
    MList* GetTouchedLinks() const { return touched_; }
    int32_t GetWord() const { return word_; }

    void Notify(Object* key, Object* value) override;
    void OnSelector18(Object* element, Word) override { Touch(element); }
    void OnSelector19(Object* element, Word) override { Touch(element); }
    void ElementChanged(Element* element, int32_t) override;
    int32_t GetAideClassId() override { return classid::kLinkMgrAide; }
    Object* CreateAide() override;

    // Every link set holding the element, an element inside it or (for a
    // list) one of its entries joins the touched sets once.
    void Touch(Object* changed);

private:
    friend LinkMgr* NewLinkMgr(BlackBoard* board);
    void TouchElement(Element* element);
    MList* links_ = nullptr;    // retained
    MList* touched_ = nullptr;  // retained
    int32_t word_ = 0;
};

// A link manager on the board, listening to the document's notices; -108
// when memory runs out.
LinkMgr* NewLinkMgr(BlackBoard* board);
inline LinkMgr* CreateLinkManager(BlackBoard* board) { return NewLinkMgr(board); }

// What the link manager's aide asks of the document's embedding object
// (the document edited inside another program): to hear a notice (4: the
// document changed).
class EmbedObjectLink {
public:
    virtual void EmbedNotify(int32_t notice) = 0;

protected:
    ~EmbedObjectLink() = default;
};

// The link manager's window-side companion: where the embedding code keeps
// the document's embedding object while the document is edited inside
// another program, and the container whose title takes the window's.
// Neither is retained.
class LinkMgrAide : public VeltoAide {
    IW_OBJECT_CLASS(LinkMgrAide, classid::kLinkMgrAide)
public:
    LinkMgrAide() = default;
    Object* GetContainerObject() const { return container_; }
    void SetContainerObject(Object* container) { container_ = container; }
    EmbedObjectLink* GetEmbedObject() const { return embed_; }
    void SetEmbedObject(EmbedObjectLink* embed) { embed_ = embed; }
    bool IsEmbedded() const { return embed_ != nullptr; }
    // Tells the embedding object that the document changed (its notice
    // 4); nothing while the document is not embedded.
    void NotifyContainer();

private:
    Object* container_ = nullptr;
    EmbedObjectLink* embed_ = nullptr;
};

// The symbol watcher keeps the symbols' indirect users registered: an
// element that enters the document (or changes) has every element of its
// tree registered as a tile-fill user and an inline user of the symbols it
// shows; one that leaves is unregistered the same way, and when it is
// stroked with a brush the nearest symbol above it hears that a child
// changed. Around a transform command (notices 2 and 3) the envelopes it
// transforms leave the document and enter it again.
class SymbolWatcher : public Watcher {
    IW_OBJECT_CLASS(SymbolWatcher, classid::kSymbolWatcher)
public:
    SymbolWatcher() = default;
    void OnSelector2(Object* command) override { BeforeTransform(command); }
    void OnSelector3(Object* command) override { AfterTransform(command); }
    void OnSelector18(Object* element, Word) override;
    void OnSelector19(Object* element, Word) override;
    void ElementChanged(Element* element, int32_t flags) override;
    static void ElementAdded(Element* element);
    static void ElementRemoved(Element* element);
    void BeforeTransform(Object* command);
    void AfterTransform(Object* command);

private:
    void TransformEnvelopes(Object* command, bool attach);
};

// A symbol watcher on the document's board; -108 when memory runs out.
SymbolWatcher* NewSymbolWatcher(DocMan* document);

// The run-around watcher, first in every new document's list: the text
// subsystem installs the factory that makes it; without one a document has
// none.
using RunaroundWatcherFactory = Watcher* (*)(BlackBoard* board);
void SetRunaroundWatcherFactory(RunaroundWatcherFactory factory);
// A new run-around watcher on the board, or null without a factory.
Watcher* NewRunaroundWatcherFor(BlackBoard* board);

}  // namespace iw
