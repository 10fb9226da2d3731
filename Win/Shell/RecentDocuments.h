#pragma once
// The documents opened most recently, listed in the File menu just above
// its last two items and kept in the preferences: "NumOfRecentDocuments"
// and per entry i "RecentDocName<i>" (the file's full path) and
// "RecentDocDataType<i>" (its data-type key). At most
// "MaxRecentDocuments" entries, most recent first.

#include <cstdint>
#include <string>

namespace iw {

class DocMan;
class IWDoc;
class MList;
class MName;

// Loads the stored entries (dropping those whose file is gone and moving
// the later ones down), and builds the menu items.
void InitRecentDocuments();
// The document's file moves to the front of the list (a new one drops the
// oldest when the list is full); the list is saved and the menu refreshed.
// With no document only the menu is refreshed. written, when given, is the
// binding the document was just saved through (a Save As binds the
// document to it only after the write), and its file is the one listed.
void AddRecentDocument(DocMan* doc, IWDoc* written = nullptr);
// Opens the entry (0-based) of the list (the recent list when null);
// nothing for an index outside it.
void OpenRecentDocument(int32_t index, MList* list);
// The preference keys of index i.
MName* RecentDocNameKey(int32_t i);
MName* RecentDocTypeKey(int32_t i);
// The recent list (IWFiles, most recent first) and the command ids of the
// entries' menu items.
MList* GetRecentDocuments();
int32_t GetRecentMenuId(int32_t entry);
// The text of an entry's item: the file's name (UTF-8) cut to 28 characters
// and "...", as shown text (PathDisplayText), its ampersands doubled so
// that the menu shows them rather than reading them as a mnemonic.
std::string RecentItemText(const std::string& name);
// How many items the menu shows for a screen of that height.
int32_t RecentItemsShown(int32_t screenHeight, int32_t count, int32_t maximum);
// Forgets the list (the program's end).
void ReleaseRecentDocuments();

}  // namespace iw
