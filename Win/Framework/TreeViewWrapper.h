#pragma once
// TreeViewWrapper: one-call operations on a tree-view control for the
// dialogs that own one (the keyboard-shortcuts editor, the tool manager, a
// dialog of the plug-in host): inserting items with an application value,
// reading an item's value, text and image, changing its image, re-announcing
// the selection and walking the tree in two orders. Item handles are the
// control's own; nothing is cached. Every operation on a dead window or a
// null item answers the empty value it names and changes nothing.

#include <cstdint>
#include <string>

#include "platform/base.h"
#include "platform/controls.h"

namespace iw {

class TreeViewWrapper {
public:
    // Item texts are read up to this many characters.
    static constexpr size_t kMaxItemText = 260;

    void Init(plat::WindowId treeView) { tree_ = treeView; }
    plat::WindowId GetWindow() const { return tree_; }

    // Inserts under the parent (the root for 0) with the text and the
    // application value; image -1 gives the item no image index of its own,
    // another the same index as normal and selected image. Sorted: in sorted
    // order, else after the parent's last child. The new item, or 0.
    plat::TreeItem InsertItem(plat::TreeItem parent, const std::string& text, intptr_t value, int32_t image,
                              bool sorted) const;
    // The item's application value; 0 for a null item.
    intptr_t GetItemData(plat::TreeItem item) const;
    // The item's text, at most 260 characters; empty for a null item.
    std::string GetItemText(plat::TreeItem item) const;
    // The item's image index; -1 for a null item or one without an image.
    int32_t GetItemImage(plat::TreeItem item) const;
    // Sets both the normal and the selected image; nothing for a null item.
    void SetItemImage(plat::TreeItem item, int32_t image) const;
    // Selects nothing, then the item that was selected again, so the tree
    // sends its selection notifications anew. Without a selection it only
    // clears it.
    void Reselect() const;
    // Pre-order: from 0 the first root item; then the item's first child,
    // else its next sibling or, climbing up, the nearest ancestor's; 0 after
    // the last item.
    plat::TreeItem NextItem(plat::TreeItem item) const;
    // 0 for a null item. Otherwise the candidate is the item's first child,
    // else its next sibling, else its parent's next sibling (one level up
    // only); a candidate with children is searched on the same way. The
    // first item without children so reached, or 0.
    plat::TreeItem NextLeaf(plat::TreeItem item) const;

private:
    plat::TreeItem Next(uint32_t how, plat::TreeItem from) const;

    plat::WindowId tree_ = 0;
};

// The item's application value (the free form of GetItemData).
intptr_t TreeViewGetItemData(plat::WindowId treeView, plat::TreeItem item);

}  // namespace iw
