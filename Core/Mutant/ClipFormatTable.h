#pragma once
// The component host's table of clipboard and translation formats: one
// dictionary from a host data type (its interned name) to the name of the
// component format that carries it. Launch and edit hands placed images
// over under these formats, and the preferences' object page lists them.
//
// The format-translation components are not part of this system, so the
// table holds the host's own raster types only: TIFF, LRG, PNG and BMP
// under "kPexCfFormat_TIFF", "kPexCfFormat_LRG", "kPexCfFormat_PNG" and
// "kPexCfFormat_BMP".

#include <string>

namespace iw {

class MDict;
class MName;

// The dictionary (keys MName, values MString), made and filled on first
// use; a type named before that keeps its name.
MDict* GetClipboardFormatTable();
// The format name of a data type; "" when the table has none.
std::string ClipboardFormatName(MName* type);
// Adds a name for a type that has none yet; false when it had one (the
// first name stays) or either is missing.
bool AddClipboardFormatName(MName* type, const std::string& name);
// A full start registers the formats of the translation components: with
// none on this system, the table is made and filled (above) and no
// translation reader or writer is added.
void RegisterTranslationFormats();
// Empties the table so that the next use fills it again (tests).
void ResetClipboardFormatTable();

}  // namespace iw
