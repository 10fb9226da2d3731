#pragma once
// The copying of attribute-carrying objects into another document, shared
// by fills, property lists, elements and the commands that paste or
// duplicate them.

namespace iw {

class Block;
class DocMan;
class DocumentContext;
class Object;

// Objects that carry attributes (MpObject, VMpObj, TString, PropLst) are
// copied for the target document through their Duplicate; any other object
// is answered unchanged.
Object* CloneIfAttributed(Object* object, DocumentContext* target, Block* block, Object* container,
                          DocMan* docMan);

}  // namespace iw
