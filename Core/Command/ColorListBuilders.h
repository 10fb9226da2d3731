#pragma once
// The builders that change a document's colour list: a colour from a colour
// well added to the current document's list (an AddColorsCmd, command-name
// item 63) and one colour of a document given new values (a ColorCmd, item
// 22). Both run through the document, so that they can be undone.

namespace iw {

class Color6;
class Command;
class DocMan;
class MList;

// The colour-well side of the colour list.
class ColorWell {
public:
    // Adds a spot or process copy of the colour, named by the text (or an
    // automatic name; a name in use is made unique) to the end of the
    // current document's colour list through an AddColorsCmd; the copy, or
    // null without a current document and colour list or on an error.
    static Color6* AddToColorList(Color6* color, const char* name, bool spot);
};

// A ColorCmd that gives the existing colour of the document the new
// values, keeping its name; null when nothing is to be done.
Command* BuildModifyColorCommand(DocMan* document, MList* list, Color6* existing, Color6* values, bool allowRename);
// Builds the command and has the document run it.
void ModifyDocumentColor(DocMan* document, MList* list, Color6* existing, Color6* values, bool allowRename);

}  // namespace iw
