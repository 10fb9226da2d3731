#pragma once
// The commands that take elements out of the document and put others in:
// ElementCmd (the generic remove-and-insert of the element-building tools
// and panels), JoinPathsCmd (joins open paths end to end), ExchangeCmd
// (replaces elements by others at the same place) and EmptyElemCmd (takes
// the contents out of a clip group and leaves its clipping path in its
// place). Each captures the selection before it runs and selects its
// result after; elements move only through the document.
//
// Counts and positions are 32-bit: a command over many thousands of
// elements must not wrap.

#include <cstdint>
#include <vector>

#include "Core/Db/ShowCaseCmd.h"

namespace iw {

class AssocCmd;
class Element;
class Layer;
class MList;

class ElementCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(ElementCmd, classid::kElementCmd)
public:
    // The element, its parent and the index it had or gets in the parent
    // (0x7FFF for "at the end").
    struct Entry {
        int32_t position = 0x7FFF;
        OPtr<Element> element;
        OPtr<Element> parent;
    };

    ElementCmd() = default;
    ~ElementCmd() override;

    // Removes toRemove and inserts toInsert (each an element, a list or
    // null; a container whose members are all listed stands for them). The
    // inserted elements go at the end of their parents and are shown after
    // the command; the companion is applied after and reverted with it.
    static ElementCmd* Create(DocMan* document, MName* name, Object* toRemove, Object* toInsert,
                              AssocCmd* companion);
    void Init(DocMan* document, MName* name, Object* toRemove, Object* toInsert, AssocCmd* companion);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;

    int32_t RemoveCount() const { return removeCount_; }
    int32_t InsertCount() const { return insertCount_; }
    const std::vector<Entry>& Entries() const { return entries_; }

protected:
    // ShowCaseCmd::Init with the class id and the shown elements.
    void InitEntries(int32_t classId, DocMan* document, MName* name, MList* removed, MList* inserted,
                     Object* shown);
    // The entries run forward or back.
    void RunEntries(bool forward);

    int32_t removeCount_ = 0;
    int32_t insertCount_ = 0;
    OPtr<AssocCmd> companion_;
    std::vector<Entry> entries_;
};

class JoinPathsCmd : public ElementCmd {
    IW_OBJECT_CLASS(JoinPathsCmd, classid::kJoinPathsCmd)
public:
    JoinPathsCmd() = default;

    // Joins the selected, unlocked open paths that lie on layers, the two
    // closest ends first, and replaces them by the joined paths on the
    // current layer. Unless "AlwaysJoinPaths" is on, ends farther apart
    // than "SnapDistance" pixels of the active view stay apart.
    static JoinPathsCmd* Create(DocMan* document, MName* name);
    void Init(DocMan* document, MName* name);
    using ElementCmd::Init;
};

class ExchangeCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(ExchangeCmd, classid::kExchangeCmd)
public:
    struct Entry {
        OPtr<Element> oldElement;
        OPtr<Object> replacement;  // an element, a list of elements, or null
        OPtr<Element> parent;
        int32_t position = 0;
    };

    ExchangeCmd() = default;
    ~ExchangeCmd() override;

    // Each old element is replaced, at its place, by the entry of newList
    // at the same index (an element, a list of elements, or null).
    static ExchangeCmd* Create(DocMan* document, MName* name, MList* oldList, MList* newList);
    void Init(DocMan* document, MName* name, MList* oldList, MList* newList);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

private:
    std::vector<Entry> entries_;
};

class EmptyElemCmd : public ShowCaseCmd {
    IW_OBJECT_CLASS(EmptyElemCmd, classid::kEmptyElemCmd)
public:
    EmptyElemCmd() = default;
    ~EmptyElemCmd() override;

    // Releases the contents of the container (a clip group): they go, in
    // page space, to the current layer, or with "RememberLayers" to the
    // layer named by their "oldLayerName" (created when missing); a clone
    // of the clipping path takes the container's place.
    static EmptyElemCmd* Create(DocMan* document, MName* name, Element* container);
    void Init(DocMan* document, MName* name, Element* container);
    using ShowCaseCmd::Init;

    void Do() override;
    void Undo() override;

    MList* GetContents() const { return contents_.get(); }
    MList* GetNewLayers() const { return newLayers_.get(); }

private:
    OPtr<Element> clipPath_;
    OPtr<Element> container_;
    OPtr<MList> contents_;
    OPtr<MList> newLayers_;
    int32_t containerIndex_ = 0;
};

// The layer for an element that remembers the layer it came from: the
// document's layer of that name, else one already in created, else a new
// layer of that name appended to created. Null when the element remembers
// none.
Layer* RememberedLayer(DocMan* document, Element* element, MList* created);
// Adds a layer made by a command to the layer list (a foreground layer at
// the top, another at the bottom); takes it out again.
void InsertCreatedLayer(DocMan* document, Layer* layer);
void RemoveCreatedLayer(DocMan* document, Layer* layer);

// The path-editing forms of the commands above.
ElementCmd* NewElementCmd(DocMan* document, MName* name, Object* toRemove, Object* toInsert, AssocCmd* companion);
JoinPathsCmd* NewJoinPathsCmd(DocMan* document, MName* name);

}  // namespace iw
