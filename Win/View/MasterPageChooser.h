#pragma once
// Apply Master Page with a choice: the master pages a page can take are the
// current document's own (library order) and those of the other open
// documents (a master page of another document is copied in when applied).
// With one master page in the document and none elsewhere the menu applies
// it at once; otherwise a dialog (25095) lists them.

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

class DocMan;
class MasterPageSymbolClass;

inline constexpr int32_t kApplyMasterPageDialog = 25095;

struct MasterPageChoice {
    MasterPageSymbolClass* master = nullptr;  // not retained
    DocMan* owner = nullptr;                  // the master page's main document
    std::string label;                        // the name; "name (document)" for another document's
};

// The choices for the document's pages: its own master pages first, then
// the other open documents' in the order the documents were opened.
std::vector<MasterPageChoice> MasterPageChoices(DocMan* document);

// The dialog over the choices, the entry initial selected at first. The
// chosen entry's index, or -1 when cancelled. A hook answers in place of
// the dialog (tests).
using MasterPageChooserHook = int32_t (*)(const std::vector<MasterPageChoice>& choices, int32_t initial);
void SetMasterPageChooserForTesting(MasterPageChooserHook hook);
int32_t RunMasterPageChooser(const std::vector<MasterPageChoice>& choices, int32_t initial);

// Modify > Apply Master Page on the current page of the document's main
// document: the only master page at once, else the chosen one. Answers
// whether a command ran.
bool ApplyChosenMasterPage(DocMan* document);

}  // namespace iw
