/*
 * Passes questions about a block's lists and root styles to functions installed from above, so
 * this code needs no definition of Block.
 */
#include "Core/Props/BlockLists.h"

namespace iw {

namespace blocklists_detail {

BlockListAccess& TheBlockListAccess() {
    // Built on first call, so it can be filled while other sources' static objects are still being
    // made.
    static BlockListAccess access;
    return access;
}

// What the installed reader answers for block; null for a null block or
// when none is installed.
template <class Result>
Result* Answer(Result* (*BlockListAccess::*reader)(const Block*), const Block* block) {
    // The member pointer selects which function to use: &BlockListAccess::colorList tests and then
    // calls access.colorList.
    const BlockListAccess& access = TheBlockListAccess();
    return block && access.*reader ? (access.*reader)(block) : nullptr;
}

}  // namespace blocklists_detail

void SetBlockListAccess(const BlockListAccess& access) {
    // Replaces the whole table; a reader left null in access is no longer installed.
    blocklists_detail::TheBlockListAccess() = access;
}

MList* BlockColorList(const Block* block) {
    return blocklists_detail::Answer(&BlockListAccess::colorList, block);
}

MList* BlockDashPatterns(const Block* block) {
    return blocklists_detail::Answer(&BlockListAccess::dashPatterns, block);
}

MList* BlockStyleList(const Block* block) {
    return blocklists_detail::Answer(&BlockListAccess::styleList, block);
}

StylePropLst* BlockDefaultStyle(const Block* block) {
    return blocklists_detail::Answer(&BlockListAccess::defaultStyle, block);
}

StylePropLst* BlockRootTextStyle(const Block* block) {
    return blocklists_detail::Answer(&BlockListAccess::rootTextStyle, block);
}

}  // namespace iw
