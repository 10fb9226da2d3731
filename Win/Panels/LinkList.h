#pragma once
// The link list behind the links dialog: every placed graphic of the
// current document, in document order, and a working copy of that list in
// which the dialog's operations put replacement elements. Committing swaps
// every working entry that differs from the document's in through one
// undoable document command; discarding drops both lists and changes
// nothing.
//
// This is the least form of the link manager that the dialog needs; the
// link manager proper (its "LinkManager" board value, the check for
// changed files) grows from it.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class Element;
class MFile;

// The status of a link.
inline constexpr int32_t kLinkPresent = 0;
inline constexpr int32_t kLinkEmbedded = 1;
inline constexpr int32_t kLinkMissing = 2;

// The dialog's record of one link. The path and kind texts grow with what
// they hold (the file dialog's 512 and 260 characters are no limit).
struct LinkItem {
    int32_t index = 0;
    // Shown text (PathDisplayText) of the linked file's path, or of the name
    // kept for an embedded graphic.
    std::string path;
    std::string kind;  // the graphic's format name
    int32_t size = 0;  // bytes of the file or the data
    int32_t page = -1; // 1-based page holding the top-left corner of the visual box; -1 none
    int32_t status = kLinkPresent;
    Element* element = nullptr;  // not retained: the working list holds it
    bool hasSourceName = false;
};

// Builds the lists for the current document (GetCurrentDocMan); the count.
int32_t BuildLinkList();
// The document the lists were built for (null when none are built).
DocMan* LinkListDocument();
int32_t LinkCount();
// Fills the record for the working entry at the index; false when there is
// none.
bool FillLinkItem(int32_t index, LinkItem* item);
// The working entry at the index becomes the element.
void ReplaceLinkEntry(int32_t index, Element* element);
// The document's element and the working one at the index (null when none).
Element* LinkedElementAt(int32_t index);
Element* WorkingElementAt(int32_t index);
// Swaps the changed entries in through one command, then drops the lists.
void CommitLinkList();
void DiscardLinkList();
// Selects the element, scrolls it into view and makes its page the active
// page.
void ShowLinkedElement(Element* element);

// The size text of the list and the information dialog: item 57 up to 1024
// bytes, "%dK" below 1000 K, else "%.2fM".
std::string LinkSizeText(int32_t bytes);

// The view services the dialog uses, installed by the document view:
// the centre of the visible area (false without a document view), scrolling
// a point into the centre, and showing an element.
struct LinkViewHooks {
    bool (*getViewCenter)(Fixed* x, Fixed* y) = nullptr;
    void (*scrollViewToCenter)(Fixed x, Fixed y) = nullptr;
    void (*revealElement)(DocMan* document, Element* element) = nullptr;
};
void SetLinkViewHooks(const LinkViewHooks& hooks);
bool GetViewCenter(Fixed* x, Fixed* y);
void ScrollViewToCenter(Fixed x, Fixed y);
// Installs the hooks of the document view: they act on the application's
// active view ("ActiveView"), and do nothing (the centre answers false)
// without one.
void InstallLinkViewHooks();

// The file the user chooses in the save dialog for writing out an embedded
// graphic (null when cancelled or the element is linked). The dialog is the
// shell's extract dialog (AskExtractFile), which the program installs at
// start-up; a test's hook answers before it; with neither the answer is
// null.
using ChooseFileHook = OPtr<MFile> (*)(Element* element);
// The name an embedded graphic keeps of the file it came from, as stored
// ("" when it keeps none).
std::string EmbeddedOriginalName(Element* element);
void SetChooseWriteOutFileHookForTesting(ChooseFileHook hook);
void SetWriteOutFileChooser(ChooseFileHook chooser);
OPtr<MFile> ChooseWriteOutFile(Element* element);
// The file the user picks in the change-link dialog starting from the
// current file (null when cancelled); a hook installed by a test answers
// instead of the dialog.
using ChooseLinkFileHook = OPtr<MFile> (*)(MFile* current);
void SetChooseLinkFileHookForTesting(ChooseLinkFileHook hook);
OPtr<MFile> ChooseLinkFile(MFile* current);
bool HasChooseLinkFileHook();

}  // namespace iw
