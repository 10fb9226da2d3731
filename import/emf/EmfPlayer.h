#pragma once
// The enhanced-metafile player: plays the records of a metafile into a
// document through the document-building interface. The whole picture
// becomes one group in the default layer; a metafile that carries one of
// our own documents between "KVX1-Begin" and "KVX1-End" comments hands
// that document's bytes back instead.

#include <cstddef>
#include <cstdint>

#include "Core/Object/Object.h"

namespace iw {

class Block;
class DBIF;
class DataList;

// Plays the metafile's bytes; 0 on success, 1 when they are no enhanced
// metafile, 4 when no font can be had for measuring text. *embedded
// receives the embedded native document's bytes (retained), or null.
int16_t EmfPlay(DBIF* dbif, Block* block, const uint8_t* bytes, size_t length, OPtr<DataList>* embedded);

}  // namespace iw
