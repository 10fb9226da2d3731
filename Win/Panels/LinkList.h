#pragma once
// The link list behind the links dialog: every placed graphic of the
// current document, in document order, and a working copy of that list in
// which the dialog's operations put replacement elements. Committing swaps
// every working entry that differs from the document's in through one
// undoable document command; discarding drops both lists and changes
// nothing.
//
// The document's link manager (Core/Db/DocWatchers.h, "LinkManager")
// supplies no entries of its own, so the lists hold the placed graphics
// only; its describing helpers (GetEmbeddedName, GetLinkKindText) fill the
// records.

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
    int32_t page = -1; // 1-based page under the centre of the visual box; -1 none
    int32_t status = kLinkPresent;
    Element* element = nullptr;  // not retained: the working list holds it
    bool hasSourceName = false;
};

// Builds the lists for the current document (GetCurrentDocMan): every
// placed graphic of its layers once, in document order; the count (0
// without a document).
int32_t CollectLinks();
// The document the lists were built for (null when none are built).
DocMan* LinkListDocument();
int32_t LinkCount();
// Fills the record for the working entry at the index and returns its page
// (GetLinkPage of the document's entry there). A linked file that is not
// found is state 2 with the stored path and size 0; an embedded graphic
// takes its path and flag from GetEmbeddedName. An index without an entry
// raises error 0.
int32_t GetLinkInfo(int32_t index, LinkItem* item);
// The 1-based number of the page under the centre of the element's visual
// box in the document of the lists (else the current document); -1 when
// no page is there.
int32_t GetLinkPage(Element* element);
// Every occurrence of the working entry at the index becomes the element.
void ReplaceLink(int32_t index, Element* element);
// The document's element and the working one at the index (null when none).
Element* LinkedElementAt(int32_t index);
Element* WorkingElementAt(int32_t index);
// Swaps the changed entries in through one command (named by item 90 of
// string list 20100) and brings the colours of each placed EPS replacement
// into the document; no command when nothing changed. The lists are
// dropped in every case.
void CommitLinks();
void DiscardLinks();
// Selects the element, centres the view on it and makes the page under its
// centre the current page.
void SelectLinkedElement(Element* element);

// The size text of the list and the information dialog: item 57 up to 1024
// bytes, "%dK" below 1000 K, else "%.2fM".
std::string LinkSizeText(int32_t bytes);

// The view services the dialog uses, installed by the document view:
// the centre of the visible area (false without a document view), scrolling
// a point into the centre, and showing an element.
struct LinkViewHooks {
    bool (*getViewCenter)(Fixed* x, Fixed* y) = nullptr;
    bool (*centerViewOn)(Fixed x, Fixed y) = nullptr;
    void (*revealElement)(DocMan* document, Element* element) = nullptr;
};
void SetLinkViewHooks(const LinkViewHooks& hooks);
bool GetViewCenter(Fixed* x, Fixed* y);
// Centres the active view on the point keeping its zoom; false without a
// view.
bool CenterViewOn(Fixed x, Fixed y);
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
