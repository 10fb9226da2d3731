#pragma once
// Paster: brings a separate block (clipboard contents, a placed or dragged
// document) into a document in one undoable step. The first Paste merges
// the source's colours, dash patterns, brushes and styles into the
// document's lists and places copies of the source's elements, transformed
// by the paste transform, on the target (a given layer or group), else on
// the layers of the same names (made when missing) when layers are kept by
// name, else on the default layer. An element remembering the layer it was
// grouped from ("oldLayerName") goes back to that layer when layers are
// kept by name. The source's master pages join the document's symbol
// library through a symbol command. It records what it added, so Undo
// takes exactly that out again and a later Paste puts the same objects
// back: created foreground layers on top, background ones at the bottom.
//
// Flag bits: 1 colours, 2 dash patterns, 4 styles, 8 layers and elements,
// 16 brushes, 32 skip elements of other master-page documents. Callers pass
// 31 for a full paste, 23 for the resources only, 63 for a placed file, 95
// for a paste at a point.
//
// With a watcher argument, the document's watchers hear of every source
// element and its copy with it (Watcher::ElementPasted) during the first
// paste; the argument is let go of when the first paste ends.

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class DocMan;
class Element;
class Layer;
class List;

class Paster : public Object {
    IW_OBJECT_CLASS(Paster, classid::kPaster)
public:
    Paster() = default;
    ~Paster() override;

    void Init(DocMan* document, Block* source, Element* target, const TransformRecord& transform, Object* watcher,
              bool keepLayers, int32_t flags);
    using Object::Init;

    // First call: merges and places everything (a failure takes out what was
    // added and passes the error on). Later calls re-add what the first
    // added.
    void Paste();
    // Takes out everything the paste added.
    void Undo();

    List* PastedElements() const { return pasted_.get(); }
    List* AddedColors() const { return colors_.get(); }
    List* CreatedLayers() const { return layers_.get(); }
    // The dash patterns of the source the document had no equal of (flag
    // 2; brushes come with their own subsystem).
    List* AddedDashPatterns() const { return dashes_.get(); }
    // The brushes of the source the document had no equal of (flag 16).
    List* AddedBrushes() const { return brushes_.get(); }
    // The master pages the paste added to the document's symbol library,
    // through its symbol command (null when the source had none).
    Object* GetMasterPageCommand() const { return masterCmd_.get(); }
    Object* GetWatcherArgument() const { return watcher_.get(); }
    // The graphic and text styles the copies brought along: the copies of
    // the source's styles the document had none of the same name of.
    List* AddedStyles() const { return styles_.get(); }
    // The symbols the copied instances brought into the document's symbol
    // library: copies of the source's symbols it had none of the same name
    // of.
    List* AddedSymbols() const { return symbols_.get(); }
    Block* GetSource() const { return source_.get(); }
    int32_t GetFlags() const { return flags_; }
    bool KeepsLayers() const { return keepLayers_; }

private:
    void FirstPaste();
    Element* TargetFor(Element* sourceLayer);
    Layer* LayerNamed(Object* name, uint16_t flags);
    void PasteElement(Element* element, Element* target);
    void AddMasterPages();

    OPtr<Block> source_;
    OPtr<List> colors_;
    OPtr<List> pasted_;
    OPtr<List> layers_;
    OPtr<List> dashes_;
    OPtr<List> styles_;
    OPtr<List> symbols_;
    OPtr<List> brushes_;
    OPtr<Object> masterCmd_;  // the symbol command that added the master pages
    OPtr<List> masters_;      // the source's master pages
    bool skipOtherMasters_ = false;
    OPtr<Object> library_;  // the symbol library the paste made the document
    // The library's modification dates before and after the first paste,
    // put back by Undo and Redo so that they give the document back as it
    // was (inserting and removing would take the time of the undo).
    OPtr<Object> libraryDateBefore_, libraryDateAfter_;
    OPtr<Element> target_;
    DocMan* document_ = nullptr;  // the command holding the paster lives within its document
    OPtr<Object> watcher_;
    TransformRecord transform_;
    bool keepLayers_ = false;
    int32_t flags_ = 0;
};

// A Paster (class id 308); -108 when memory runs out.
Paster* NewPaster(DocMan* document, Block* source, Element* target, const TransformRecord& transform,
                  Object* watcher, bool keepLayers, int32_t flags);

}  // namespace iw
