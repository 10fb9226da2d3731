#pragma once
// The lists of a document's block that a copied colour, dash pattern or
// style joins (their Duplicate for a block): the colour list, the dash
// patterns, the style list and the two roots a copied style without a parent
// hangs from. The block is the document model's, above the property lists
// and the fills, so the model installs the access: Block.cpp does it as it is
// loaded, before any block can exist. Without the access a block answers no
// lists, and a copy then joins none.

namespace iw {

class Block;
class MList;
class StylePropLst;

struct BlockListAccess {
    MList* (*colorList)(const Block* block) = nullptr;
    MList* (*dashPatterns)(const Block* block) = nullptr;
    MList* (*styleList)(const Block* block) = nullptr;
    StylePropLst* (*defaultStyle)(const Block* block) = nullptr;
    StylePropLst* (*rootTextStyle)(const Block* block) = nullptr;
};
void SetBlockListAccess(const BlockListAccess& access);

// Each answers null for a null block or without the access.
// The block's colour list.
MList* BlockColorList(const Block* block);
// The block's dash patterns as held (the list may be null).
MList* BlockDashPatterns(const Block* block);
// The block's style list as held (the list may be null).
MList* BlockStyleList(const Block* block);
// The block's default style (the root of the element styles).
StylePropLst* BlockDefaultStyle(const Block* block);
// The block's root text style.
StylePropLst* BlockRootTextStyle(const Block* block);

}  // namespace iw
