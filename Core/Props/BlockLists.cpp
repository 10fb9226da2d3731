#include "Core/Props/BlockLists.h"

namespace iw {

namespace blocklists_detail {

BlockListAccess& TheBlockListAccess() {
    static BlockListAccess access;
    return access;
}

}  // namespace blocklists_detail

void SetBlockListAccess(const BlockListAccess& access) {
    blocklists_detail::TheBlockListAccess() = access;
}

MList* BlockColorList(const Block* block) {
    const BlockListAccess& access = blocklists_detail::TheBlockListAccess();
    return block && access.colorList ? access.colorList(block) : nullptr;
}

MList* BlockDashPatterns(const Block* block) {
    const BlockListAccess& access = blocklists_detail::TheBlockListAccess();
    return block && access.dashPatterns ? access.dashPatterns(block) : nullptr;
}

}  // namespace iw
