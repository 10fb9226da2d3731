#pragma once
// Independent copies of elements, as duplication, the clipboard and the
// envelopes' editable copies make them: each element's copy points to the
// copy of its parent when there is one, and every element in the copies
// gets a fresh user word from the document's counter.

#include "Core/Geometry/FixedRect.h"

namespace iw {

class DocMan;
class DocumentContext;
class MList;
class Object;

// A new list of copies of x (an element, or a list of elements), in order;
// with bounds, the union of the elements' visual boxes. The copies are made
// with the copy context current (each element's own document when null).
// Every pair of an element of the sources' trees and its copy is reported
// to the document's watchers ("Watchers", from the last to the first), so
// that they can carry links between copied elements over. -108 when memory
// runs out.
MList* CopyElementsCmd(Object* x, DocMan* document, FixedRect* bounds, DocumentContext* copyContext = nullptr);

}  // namespace iw
