#pragma once
// The process ink list of a document: cyan, magenta, yellow, orange and
// green as spot colours of the plate kinds 2, 3, 4, 6 and 7.

namespace iw {

class MList;

// A null list gives a new five-ink list (not retained); a three-ink list
// gets orange and green appended; a five-ink list is answered as it is. Any
// other count raises the internal-check error (-1).
MList* ProcessInkList(MList* list);

}  // namespace iw
