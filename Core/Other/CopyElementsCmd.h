#pragma once
// Independent copies of elements, as duplication, the clipboard and the
// envelopes' editable copies make them: each element's copy points to the
// copy of its parent when there is one, and every element in the copies
// gets a fresh user word from the document's counter.

#include "Core/Other/FixedRect.h"

namespace iw {

class DocMan;
class MList;
class Object;

// A new list of copies of x (an element, or a list of elements), in order;
// with bounds, the union of the elements' visual boxes. -108 when memory
// runs out.
MList* CopyElementsCmd(Object* x, DocMan* document, FixedRect* bounds);

}  // namespace iw
