#pragma once
// The text placement and conversion builders: text on a path, text flowed
// inside a closed path, linking blocks into one flow, fitting a block to
// its text, text to outline paths, a text column's scaling applied to its
// text and text run-around. Each records its changes in one AssocCmd: the
// new text element goes in after the path it replaces, the path and the
// old block are recorded as deleted, and the links of a flow carry over to
// the new element.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;
class Element;
class MList;
class Object;
class MName;

struct PathAndText {
    Element* path = nullptr;
    Element* text = nullptr;
    bool found = false;
};

// Of the list's first two members, the text block and the path (a figure
// or composite path; a clip group offers its clipping path); a path inside
// a blend or a collector other than a group does not count.
PathAndText FindPathAndTextPair(MList* list);
void AttachTextToPath(DocMan* document, MName* name);
void FlowTextInsidePath(DocMan* document, MName* name);
// Every unlocked selected text inside or along a path (or such a text
// clipping a selected clip group) is taken off its path, in one command:
// a copy of its path and an ordinary block of the same text take its
// place, and both are selected afterwards. Nothing when there is none.
void DetachTextFromPath(DocMan* document, MName* name);
// Whether DetachTextFromPath detaches the text of this selected member.
bool DetachesFromPath(Object* member);
void LinkTextBlocks(DocMan* document, MName* name, Element* source, Element* target);
void FitTextBlockToText(DocMan* document, MName* name, Element* element);
// Warning 4 when a selected block is linked; error 12 (context 101) when
// nothing could be converted.
void ConvertTextToPaths(DocMan* document, MName* name);
void TextColumnCmd(DocMan* document, MName* name);
// insets: the four run-around insets, stored under 6972, 6964, 6980, 6988.
void SetRunaround(DocMan* document, MName* name, bool on, const Fixed insets[4]);

}  // namespace iw
