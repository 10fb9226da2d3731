/*
 * Answers a block's style list and root styles through installed functions, giving null when the
 * block or the function is missing.
 */
#include "Core/Props/BlockStyles.h"

namespace iw {

namespace blockstyles_detail {

BlockStyleAccess& TheBlockStyleAccess() {
    // A local static exists from its first use, whatever order the static objects of different
    // sources are made in.
    static BlockStyleAccess access;
    return access;
}

}  // namespace blockstyles_detail

void SetBlockStyleAccess(const BlockStyleAccess& access) {
    // All three functions are replaced together, so a null one removes its predecessor.
    blockstyles_detail::TheBlockStyleAccess() = access;
}

MList* BlockStyleList(const Block* block) {
    const BlockStyleAccess& access = blockstyles_detail::TheBlockStyleAccess();
    return block && access.styleList ? access.styleList(block) : nullptr;
}

StylePropLst* BlockDefaultStyle(const Block* block) {
    const BlockStyleAccess& access = blockstyles_detail::TheBlockStyleAccess();
    return block && access.defaultStyle ? access.defaultStyle(block) : nullptr;
}

StylePropLst* BlockRootTextStyle(const Block* block) {
    const BlockStyleAccess& access = blockstyles_detail::TheBlockStyleAccess();
    return block && access.rootTextStyle ? access.rootTextStyle(block) : nullptr;
}

}  // namespace iw
