#pragma once
// Documents as the application opens them: the file of a new or converted
// document, the folders new documents start in, the opening of a document
// binding as a document with its window (without opening one file twice).

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Db/LinkedFileRecord.h"
#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class IWDoc;
class IWFile;
class MDirectory;
class MFile;
class MName;

// The most documents open at once (the length of "DocList").
inline constexpr int32_t kMaxOpenDocuments = 12;
// Errors of the document commands.
inline constexpr int32_t kErrTooManyDocuments = 2019, kErrCannotOpen = 2001, kDetailUnknownFormat = 106,
                         kErrAlreadyOpenAsSource = 49;

// The number of open documents ("DocList").
int32_t OpenDocumentCount();

// The directory current at start-up and the user folder (kind 18), made
// once by the data-type start-up step; null before it.
MDirectory* GetDefaultDirectory();
MDirectory* GetUserFolder();
void SetStandingFolders(MDirectory* defaultDirectory, MDirectory* userFolder);
// The folder of the current document's file, else the default directory.
OPtr<MDirectory> CurrentDocumentFolder();
// The file a document is saved as: in the folder (the current document
// folder when null); for a named file its name with ".IW10" in place of
// its extension (kept for "DataTypeIPTC"); for none or a template the next
// untitled name ("%s-%d" of item 18 of list 20163 and a running number).
OPtr<IWFile> MakeDocumentFile(MDirectory* folder, MFile* named, MName* dataType);
// The file named by item 14 of list 20103 in the user folder.
OPtr<IWFile> UserFolderFile();

// Opens the binding as a document: an open document of the same file comes
// forward (its DocMan answered); opening a file open as a source document,
// or as a source a file that is open, reports error 49 and raises a silent
// error. Otherwise the document is read (or built new), gets a window when
// asked and enters "DocList".
DocMan* OpenDocumentFile(IWDoc* binding, bool withWindow, bool source);
// The open document bound to the same file (the last match), and its
// first window unless it is a source document.
bool FindOpenDocument(IWDoc* binding, DocMan** doc, Object** window);
bool IsFileOpenInOtherDocument(IWDoc* binding);
// Closes every window of the document, and the document with its last one.
// strict (quitting): a changed document first asks whether to save its
// changes; Cancel, or a save that fails, keeps everything open (false).
bool CloseDocumentWindows(DocMan* doc, bool strict);
// The quit question of the running program's aide (1 discard every change,
// 3 review each changed document, 0 cancel quitting); review without one.
int32_t AskQuitQuestion();

// The File menu's document file commands (Save, Save As, Export with the
// dialog's mode or again without it, Revert) on the document's family;
// their errors are shown.
void SaveDocumentCommand(DocMan* doc);
void SaveAsCommand(DocMan* doc);
void ExportCommand(DocMan* doc, int32_t mode, bool again);
void RevertCommand(DocMan* doc);

}  // namespace iw
