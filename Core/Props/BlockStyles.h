#pragma once
// The styles of a document's block that a style joins when it is copied into
// that block (StylePropLst::Duplicate): the block's style list and the two
// roots a copied style without a parent hangs from. The block is the
// document model's, above the property lists, so the model installs the
// access: Block.cpp does it as it is loaded, before any block can exist.
// Without the access a block answers no styles, and a copy then joins none.

namespace iw {

class Block;
class MList;
class StylePropLst;

struct BlockStyleAccess {
    MList* (*styleList)(const Block* block) = nullptr;
    StylePropLst* (*defaultStyle)(const Block* block) = nullptr;
    StylePropLst* (*rootTextStyle)(const Block* block) = nullptr;
};
void SetBlockStyleAccess(const BlockStyleAccess& access);

// The block's style list as held (the list may be null); null for a null
// block or without the access.
MList* BlockStyleList(const Block* block);
// The block's default style (the root of the element styles); null for a
// null block or without the access.
StylePropLst* BlockDefaultStyle(const Block* block);
// The block's root text style; null for a null block or without the access.
StylePropLst* BlockRootTextStyle(const Block* block);

}  // namespace iw
