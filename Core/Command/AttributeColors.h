#pragma once
// The colours of an attribute record (the fill and stroke a copy of
// attributes keeps for a later paste) brought over to a document: every
// colour the fill and the stroke use becomes the document's colour of the
// same name, a colour the document lacks being added to its colour list.

#include <vector>

namespace iw {

class DocMan;
class MDict;
class Object;

// Replaces the record's "fill" and "stroke" by their copies for the
// document (its colours of the same names; unnamed colours are shared
// values and stay as they are). Answers the colours this added to the
// document's colour list, in the order they were added; with
// addMissing false nothing is added: a value that would need a colour the
// document lacks keeps its own colours, and the list is left as it was.
std::vector<Object*> MapRecordColorsToDocument(MDict* record, DocMan* document, bool addMissing);

}  // namespace iw
