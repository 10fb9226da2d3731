#pragma once
// Copy Special and Paste Special: two dialogs that let the user pick one
// clipboard format instead of the preference-driven set, and the commands
// 783 and 784 that run them and then copy or paste with the chosen type
// while "DoingCopyPasteSpecial" is Yes.
//
// Copy Special (template 23476): list box 3 holds one line per entry of
// each writable type with a clipboard format (the bitmap and DIB types are
// always there); static 4 describes the chosen line; OK appends the entry's
// type to the list and sets "CopySpecialColorConversion" and
// "CopySpecialPhotoshop4" from it; the chosen line's text is remembered
// ("CopySpecial" + item 4 of list 9888) and selected again next time.
//
// Paste Special: the platform's dialog over one entry per type of
// "PBReadTypes" with a clipboard format and a text index other than 0 and
// 13, texts from lists 25380 (names) and 25381 (results).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/commondlg.h"

namespace iw {

class DocMan;
class MList;
class MName;

inline constexpr int32_t kCopySpecialDialog = 23476;
inline constexpr uint32_t kCopySpecialList = 3;
inline constexpr uint32_t kCopySpecialDescription = 4;
inline constexpr uint32_t kCopySpecialIcon = 30475;
inline constexpr int32_t kClipNameList = 25380;
inline constexpr int32_t kClipResultList = 25381;
inline constexpr int32_t kClipShortNameList = 25382;
inline constexpr int32_t kClipDescriptionList = 25364;
inline constexpr int32_t kCopySpecialCommand = 783;
inline constexpr int32_t kPasteSpecialCommand = 784;

// The text index of a data type: 1 ASCII, 2 bitmap, 3 metafile, 4 DIB,
// 5 EPS with preview, 6 EPS, 11 RTF, 12 native, 14 enhanced metafile,
// 16 KVX3, 17 PNG, 18 KVX4, 13 any other; 0 for none.
int32_t ClipTypeIndex(MName* type);

// One line of the Copy Special list.
struct CopySpecialEntry {
    MName* type = nullptr;
    int16_t nameIndex = 0;         // item of lists 25380 and 25382
    int16_t descriptionIndex = 0;  // item of list 25364
    int16_t colorConversion = 0;
    int16_t photoshop = 0;
};
// The entries of a type (none for index 0; five for EPS with preview).
std::vector<CopySpecialEntry> CopySpecialEntries(MName* type);
// The candidate types for the document: those of "PBElemWriteTypes" some
// writer accepts, the bitmap and DIB types appended when missing, kept when
// they have a clipboard format.
std::vector<MName*> CopySpecialTypes(DocMan* document);

class CCopySpecialDlg {
public:
    virtual ~CCopySpecialDlg() = default;
    // Runs the dialog over the owner (0: the frame); on OK the chosen
    // entry's type is appended to the list. The dialog result (1 OK, 0
    // cancelled or no template).
    intptr_t Run(MList* types, DocMan* document, plat::WindowId owner = 0);
    const std::string& ChosenText() const { return chosenText_; }

private:
    friend intptr_t CopySpecialDlgProc(plat::Event& e);
    void Fill(plat::WindowId dialog);
    void ShowChoice(plat::WindowId dialog);
    void Accept(plat::WindowId dialog);

    MList* types_ = nullptr;  // the caller's
    DocMan* document_ = nullptr;
    std::vector<CopySpecialEntry> entries_;  // by list line
    int32_t chosen_ = -1;
    std::string chosenText_;  // grows with the line's text
};

intptr_t CopySpecialDlgProc(plat::Event& e);

class COlePasteSpecialDlg {
public:
    virtual ~COlePasteSpecialDlg() = default;
    // The entries over "PBReadTypes" (BuildEntries), the dialog, and on OK
    // the chosen entry's type appended to the list. True on OK.
    bool Run(MList* types, plat::WindowId owner = 0);
    // One entry per type with a format and an index other than 0 and 13.
    std::vector<plat::PasteEntry> BuildEntries(std::vector<MName*>* typesOut) const;
};

// The commands: the dialog, then the copy or paste with the chosen list
// while "DoingCopyPasteSpecial" is Yes (set back to No whatever happens).
// A cancelled dialog does nothing.
void RunClipboardSpecial(int32_t command);
void CopySpecialWithTypes(DocMan* document, MList* types);
void PasteSpecialWithTypes(DocMan* document, MList* types);

}  // namespace iw
