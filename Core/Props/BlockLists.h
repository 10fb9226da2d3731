#pragma once
// The lists of a document's block that a colour or a dash pattern joins when
// it is copied into that block (Duplicate): the colour list and the dash
// patterns. The block is the document model's, above the fills, so the model
// installs the access: Block.cpp does it as it is loaded, before any block
// can exist. Without the access a block answers no lists, and a copy then
// joins none.

namespace iw {

class Block;
class MList;

struct BlockListAccess {
    MList* (*colorList)(const Block* block) = nullptr;
    MList* (*dashPatterns)(const Block* block) = nullptr;
};
void SetBlockListAccess(const BlockListAccess& access);

// The block's colour list; null for a null block or without the access.
MList* BlockColorList(const Block* block);
// The block's dash patterns as held (the list may be null); null for a null
// block or without the access.
MList* BlockDashPatterns(const Block* block);

}  // namespace iw
