#pragma once
// The shared font-name list: the names the fonts menus and font combo boxes
// offer, the installed fonts followed by the fonts of the document's
// printer. One application-wide list of MString names, rebuilt when a
// document window becomes active or the printer changes, released when a
// document window's scroll view goes away.

#include <string>
#include <vector>

namespace iw {

class MList;
class Object;

// Rebuilds the list for the document header (null: no printer fonts).
// CJK editions leave out the vertical variants (names beginning with "@").
// -108 when memory runs out (the previous list is gone then). A list made
// for the same printer (or none) whose fonts have not changed since is kept
// as it is.
void BuildFontNameList(Object* header);
// Marks the list out of date, so that the next build makes it again even
// for the same printer: the installed fonts changed, or a printer was set
// up again.
void InvalidateFontNameList();
// The list, or null before the first build.
MList* GetFontNameList();
// The same (for code inside classes with a GetFontNameList of their own).
MList* GetSharedFontNameList();
// Drops the list (the next activation builds it again).
void ReleaseSharedFontNameList();

// Editions for Japanese, Chinese and Korean (code pages 932, 936, 949, 950).
bool IsCJKEdition();

// The fonts the font manager offers (the installed families, from
// fontconfig) and those of a printer. Tests and the font manager replace
// them; null restores the defaults.
using FontNameSource = std::vector<std::string> (*)();
using PrinterFontSource = std::vector<std::string> (*)(const std::string& printer);
void SetFontNameSources(FontNameSource installed, PrinterFontSource printer);
std::vector<std::string> InstalledFontNames();

}  // namespace iw
