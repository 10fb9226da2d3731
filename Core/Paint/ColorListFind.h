#pragma once
// Look-ups in a document's colour list by name.

namespace iw {

class Color6;
class MList;
class Object;

// The colour of the list whose name equals the key (a UString); null for a
// null key or list.
Color6* ListFindByKey(MList* list, Object* key);
// The first colour of the list named "%s-%d" (the colour's name and a
// counter from 1 upwards) with the colour's spot-ness; otherwise a clone of
// the colour (not retained) named with the first such name that is free.
// Null for an unnamed colour.
Color6* ListFindOrRenameUnique(MList* list, Color6* color);

}  // namespace iw
