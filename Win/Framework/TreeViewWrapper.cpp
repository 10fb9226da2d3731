/*
 * Thin access to a tree view control through its messages, plus two ways of walking its items.
 * Calls pass through Send, which answers 0 for a window that no longer exists, so a dead tree
 * looks like one without items. The wrapper keeps no copy of the items; each answer comes from the
 * control at that moment.
 */
#include "Win/Framework/TreeViewWrapper.h"

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace {

intptr_t Send(plat::WindowId tree, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    if (!plat::isWindow(tree))
        return 0;
    return plat::send(tree, plat::Ev::Control, code, wparam, lparam);
}

bool GetItem(plat::WindowId tree, plat::TvItem& item) {
    // Item 0 is refused before anything is sent, so the getters can be called with the result of a
    // failed search.
    return item.item && Send(tree, plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item)) != 0;
}

}  // namespace

// A failed read and a stored value of 0 give the same answer.
intptr_t TreeViewGetItemData(plat::WindowId treeView, plat::TreeItem item) {
    plat::TvItem data;
    data.mask = plat::TVIF_PARAM;
    data.item = item;
    return GetItem(treeView, data) ? data.param : 0;
}

plat::TreeItem TreeViewWrapper::InsertItem(plat::TreeItem parent, const std::string& text, intptr_t value,
                                           int32_t image, bool sorted) const {
    plat::TvInsert in;
    // No parent means the top level. With sorted set, the control places the item by its text
    // among its siblings; otherwise it goes last.
    in.parent = parent ? parent : plat::TVI_ROOT;
    in.after = sorted ? plat::TVI_SORT : plat::TVI_LAST;
    in.item.mask = plat::TVIF_TEXT | plat::TVIF_PARAM;
    in.item.text = text;
    in.item.param = value;
    // -1 leaves the image bits out of the mask, so the control is given no image at all. Otherwise
    // both images are the same, and the icon does not change on selection.
    if (image != -1) {
        in.item.mask |= plat::TVIF_IMAGE | plat::TVIF_SELECTEDIMAGE;
        in.item.image = image;
        in.item.selectedImage = image;
    }
    return plat::TreeItem(Send(tree_, plat::TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&in)));
}

intptr_t TreeViewWrapper::GetItemData(plat::TreeItem item) const { return TreeViewGetItemData(tree_, item); }

std::string TreeViewWrapper::GetItemText(plat::TreeItem item) const {
    plat::TvItem data;
    data.mask = plat::TVIF_TEXT;
    data.item = item;
    if (!GetItem(tree_, data))
        return {};
    if (data.text.size() > kMaxItemText)
        data.text.resize(kMaxItemText);
    return data.text;
}

int32_t TreeViewWrapper::GetItemImage(plat::TreeItem item) const {
    plat::TvItem data;
    data.mask = plat::TVIF_IMAGE;
    data.item = item;
    return GetItem(tree_, data) ? data.image : -1;
}

void TreeViewWrapper::SetItemImage(plat::TreeItem item, int32_t image) const {
    if (!item)
        return;
    plat::TvItem data;
    data.mask = plat::TVIF_IMAGE | plat::TVIF_SELECTEDIMAGE;
    data.item = item;
    data.image = image;
    data.selectedImage = image;
    Send(tree_, plat::TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&data));
}

// Selecting the item that is already selected causes no selection change, so the selection is
// cleared first. Handlers therefore see two changes, first to no item and then back, and must cope
// with the empty one.
void TreeViewWrapper::Reselect() const {
    const plat::TreeItem selected = Next(plat::TVGN_CARET, 0);
    Send(tree_, plat::TVM_SELECTITEM, plat::TVGN_CARET, 0);
    if (selected)
        Send(tree_, plat::TVM_SELECTITEM, plat::TVGN_CARET, intptr_t(selected));
}

plat::TreeItem TreeViewWrapper::Next(uint32_t how, plat::TreeItem from) const {
    return plat::TreeItem(Send(tree_, plat::TVM_GETNEXTITEM, how, intptr_t(from)));
}

// Steps through the tree with parents before children, and 0 starts at the first root. For A with
// children B and C, followed by D, the order is A, B, C, D, then 0.
plat::TreeItem TreeViewWrapper::NextItem(plat::TreeItem item) const {
    if (!item)
        return Next(plat::TVGN_ROOT, 0);
    if (plat::TreeItem child = Next(plat::TVGN_CHILD, item))
        return child;
    // Starts at the item itself and climbs until some level has a next sibling: from C there is
    // none, its parent A has D.
    for (plat::TreeItem at = item; at; at = Next(plat::TVGN_PARENT, at))
        if (plat::TreeItem sibling = Next(plat::TVGN_NEXT, at))
            return sibling;
    return 0;
}

// The starting item is never the answer, even when it is a leaf, and 0 gives 0 here rather than
// the first item as in NextItem.
plat::TreeItem TreeViewWrapper::NextLeaf(plat::TreeItem item) const {
    // Each step goes down or onwards, never back, so the walk ends.
    for (plat::TreeItem at = item; at;) {
        plat::TreeItem candidate = Next(plat::TVGN_CHILD, at);
        if (!candidate)
            candidate = Next(plat::TVGN_NEXT, at);
        if (!candidate)
            if (plat::TreeItem parent = Next(plat::TVGN_PARENT, at))
                candidate = Next(plat::TVGN_NEXT, parent);
        if (!candidate)
            return 0;
        // A candidate with children is no leaf; the walk goes on from it, and its first child is
        // the next candidate.
        if (!Next(plat::TVGN_CHILD, candidate))
            return candidate;
        at = candidate;
    }
    return 0;
}

}  // namespace iw
