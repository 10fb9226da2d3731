#pragma once
// The page tool's page setup dialog: template 25004 adds pages after the
// current page's model, 25005 edits a page. It edits the paper (a standard
// size, the caller's own size or one of the document's named sizes), the
// orientation, the bleed, the master page and, when adding, the number of
// pages; OK becomes one undoable command (AddPagesCmd, or ModifyPageCmd, or
// the master page's assignment). The page tool's Alt double-click reaches it
// through SetPageSizeDialogHook, which InstallDocumentDialogs installs.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class DocMan;
class Object;
class UnitHandler;

inline constexpr int32_t kAddPagesDialog = 25004, kEditPageDialog = 25005;
inline constexpr int32_t kPageSizeNames = 20231;
// Controls: the size list, width, height and bleed, the labels enabled with
// them, the orientation buttons, the master page boxes and list, the count.
inline constexpr uint32_t kPageSizeItem = 1202, kPageWidthItem = 1204, kPageHeightItem = 1203,
                          kPageBleedItem = 1207, kPageWidthLabel = 201, kPageHeightLabel = 202,
                          kPageBleedLabel = 1216, kPagePortraitItem = 31100, kPageLandscapeItem = 31101,
                          kPageUseMasterItem = 1213, kPageNoMasterItem = 1214, kPageMasterItem = 1215,
                          kPageCountItem = 100;
// The size list's item of the caller's own size.
inline constexpr int32_t kOwnSizeIndex = 9;
// Limits kept on OK.
inline constexpr Fixed kMinPageSide = 9 * kFixedOne, kMaxPageSide = 15984 * kFixedOne, kMaxPageBleed = 72 * kFixedOne;
inline constexpr int16_t kMaxAddedPages = 200;

// Size list index <-> page size code (the paper kinds of Pages.h).
int32_t PageSizeCodeOfIndex(int32_t index);
int32_t PageSizeIndexOfCode(int32_t code);

// A named size of the document: "width height name" (the numbers in
// points); false when the text is not of that form. The name is at most 128
// characters.
bool ParseNamedPageSize(std::string_view text, Fixed* width, Fixed* height, std::string* name);

// What the dialog edits.
struct PageSetupValues {
    int16_t count = 1;
    int16_t sizeCode = 0;
    Fixed width = 0, height = 0, bleed = 0;
    Object* customSize = nullptr;  // not retained: the named size for code 11
    bool landscape = false;
    bool edit = false;
    Object* master = nullptr;      // not retained: the chosen master page
};
// The values of the dialog that ran last (for the tests).
const PageSetupValues& LastPageSetupValues();

// Runs the dialog for the page (its attributes are the dialog's start) and
// turns OK into the command. False for Cancel, without a document or page,
// or when the command failed (the error is posted).
bool RunPageSetup(DocMan* document, const UnitHandler* units, Object* page, bool edit);
// The document page's add-pages dialog (25004): opens on the values (the
// page shown on the sheet, count 1; the master page that the page uses),
// and on OK writes what was chosen back into them. False for Cancel.
bool RunAddPagesDialog(DocMan* document, Object* page, PageSetupValues* values);
// The page tool's hook: 25005 edits the current page, 25004 adds pages like
// it.
void RunPageSetupForTool(DocMan* document, int32_t dialogId);

}  // namespace iw
