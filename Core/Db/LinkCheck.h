#pragma once
// The services the after-read check of links, fonts and colour profiles
// asks of the application, the fonts and the text: locating a linked file
// again, reporting missing fonts and profiles, finding a font by its
// PostScript name and putting a replacement font into the text. The
// application and the font and text services install them; each one not
// installed has a least form here (the reports are counted, like
// warnings, and replace nothing).

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class Block;
class FileDescriptor;
class MList;
class MName;

struct LinkCheckServices {
    // AppLocateLinkedFile: finds the descriptor's file again (options: the
    // folder of the document read, or null), asking the user when allowed;
    // answers whether the file changed and sets cancelAll when the user
    // stops the whole search.
    bool (*locateLinkedFile)(FileDescriptor* descriptor, Object* options, MName* dataType, bool mayAsk,
                             bool* cancelAll) = nullptr;
    // AppReportMissingFonts: shows the missing fonts (dialog 20774); a new
    // list of replacements in the same order, or null.
    MList* (*reportMissingFonts)(MList* missing) = nullptr;
    // The missing-profiles dialog (20384); false for Cancel.
    bool (*reportMissingProfiles)(const std::vector<std::string>& names) = nullptr;
    // FindKVXFontByPSName (a new font reference or null) and
    // KVXFont::GetPostScriptName of a bound font.
    Object* (*findFontByPSName)(const std::string& name, Fixed size) = nullptr;
    std::string (*postScriptName)(Object* font) = nullptr;
    // The missing font takes over the binding of the found one.
    void (*adoptFontBinding)(Object* missing, Object* found) = nullptr;
    // Every text of the block's layers replaces the old font by the new one;
    // the changed texts are marked (tag 21274), then recomposed.
    void (*replaceTextFont)(Block* block, Object* oldFont, Object* newFont) = nullptr;
    // The file names of the installed colour profiles.
    std::vector<std::string> (*installedProfileNames)() = nullptr;
};

LinkCheckServices& GetLinkCheckServices();

// The calls under the application's names, each with its least form.
// AppLocateLinkedFile: without the application's, a descriptor without a
// file gets the file of its path when that exists; a missing file is
// looked for by name in the options folder (found: changed).
bool AppLocateLinkedFile(FileDescriptor* descriptor, Object* options, MName* dataType, bool mayAsk, bool* cancelAll);
// Counted (MissingFontsReportCount); null without the application's.
OPtr<MList> AppReportMissingFonts(MList* missing);
int32_t MissingFontsReportCount();
// Counted; true (OK) without the dialog.
bool ReportMissingProfiles(const std::vector<std::string>& names);
int32_t MissingProfilesReportCount();

// The names of colour profiles that images name and no installed profile
// has: names beginning with "-" never count; a name's file name is the part
// after its last backslash or "/"; each name once, in order.
std::vector<std::string> MissingProfileNames(const std::vector<std::string>& imageProfiles,
                                             const std::vector<std::string>& installedFiles);

// The nesting counter of the link location (never below 0).
int32_t LinkCheckNesting();

}  // namespace iw
