#pragma once
// The display palette of one document: the program palette with the
// document's own colours added. It reads the document's colour list, so it
// lives with the document model; the palette managers are in
// Core/Render/DisplayPalette.h.

#include "platform/gfx.h"

namespace iw {

class Block;

// A program palette with every colour of the block's colour list added.
plat::Palette MakeDocumentPalette(const Block* block);

}  // namespace iw
