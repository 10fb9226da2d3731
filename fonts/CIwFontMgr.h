#pragma once
// CIwFontMgr: the process's one font manager. It knows the installed font
// families (listed once when it is made, and again after a change of the
// installed fonts), finds a family by name, hands out faces for a family
// and style, finds a family and style by PostScript name, and owns the
// default font that every font reference falls back to.
//
// The family map is ordered by plain byte comparison of the face names
// (upper case before lower case, a name before its longer extensions); it
// is the order of enumeration and search. Names beginning with '@' are never
// listed. Operations answer 0, 1 (not found), E_POINTER; objects handed out
// through out pointers are retained for the caller.

#include <cstdint>
#include <string>

#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "fonts/DklIterator.h"

namespace iw {

class CIwFont;
class CIwFontFamily;
class MName;

class CIwFontMgr : public Object {
    IW_OBJECT_CLASS(CIwFontMgr, classid::kCIwFontMgr)
public:
    CIwFontMgr() = default;
    ~CIwFontMgr() override;

    // The family whose name, or name without its blanks, is exactly name
    // (case counts); in the Middle-East edition, failing that, the first
    // whose name contains it; failing that, the document's printer's. 0 and
    // the family; 1; E_POINTER for a null out pointer or a null or empty name
    // (the out pointer set to null first). document: null for the active one.
    virtual int32_t FindFamily(const char* name, CIwFontFamily** out, Object* document);
    // FindFamily among the installed (display) families only.
    int32_t FindDisplayFamily(const char* name, CIwFontFamily** out);
    // A new iterator (count 1) over the family map; values are the
    // families, not retained by it. E_POINTER when out is null or no
    // iterator can be made.
    virtual int32_t EnumFamilies(IDklIterator** out);
    // A new face (identity matrix) of the family and style when both exist;
    // else 1 and null.
    virtual int32_t FindFont(const char* name, int16_t style, CIwFont** out);
    // The family name (260-byte buffer) and style of a PostScript name,
    // compared without regard to case; 1 (buffer empty, style 0) when none.
    virtual int32_t FindByPostScriptName(const char* postScriptName, char* familyName, int16_t* style);

    // The families again from the installed fonts.
    void LoadFamilies();
    void ReleaseFamilies();
    int32_t FamilyCount() const { return static_cast<int32_t>(families_.size()); }

private:
    DklMap families_;
};

// The manager, made on first use (not retained for the caller).
CIwFontMgr* GetFontMgr();
// Lists a family of fixed metrics (CIwFontFamily::NewFixedMetric) under the
// name from now on, in this manager and in every one made after it, so that
// compositions can be checked against exact widths whatever fonts the
// machine has. An installed family of the same name keeps its place.
void AddFixedMetricFamily(const std::string& name);
// The default font's family name (not retained), making the default font
// first when needed; null when there is none.
MName* GetDefaultFontName();

// The family last used for right-to-left (Middle-East edition) or
// double-byte (East-Asian editions) text, and the one last used for Latin
// text; interned, null until set. They survive a refresh of the fonts.
MName* GetCurrentScriptFontName();
void SetCurrentScriptFontName(MName* name);
MName* GetCurrentLatinFontName();
void SetCurrentLatinFontName(MName* name);

// The Middle-East edition's two settings (Hebrew preferred when both are
// on). They belong to the application shell's edition switches; until the
// shell sets them, both are on in the Middle-East edition.
bool HebrewEnabled();
bool ArabicEnabled();
void SetMiddleEastScripts(bool hebrew, bool arabic);

// The printer of a document (null document: the active one), retained for
// the caller: the queue the document's "winPrinter" names, else the
// default queue; 1 and null when there is neither (CIwPrinter.cpp).
int32_t GetDocumentPrinter(Object* document, Object** printer);

}  // namespace iw
