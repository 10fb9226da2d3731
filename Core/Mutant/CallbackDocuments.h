#pragma once
// Whole documents for plug-ins: the open documents, opening (with or
// without a window), showing, closing and saving them, pasting the
// clipboard, a document's output options, exporting and printing, ruler
// origins and the updates of an open plug-in command
// (CallbackDocuments.cpp, CallbackOutput.cpp, CallbackDocumentsHidden.cpp).
//
// Opening a file as a document, bringing a document window to the front
// and closing a document's windows belong to the application shell, which
// installs them at start-up (SetPluginDocumentServices). Without them (the
// folders below the shell, their tests) the open and show operations
// answer null or 0; a document opened without a window is still closed.
//
// Every path or name a plug-in hands in is at most 259 characters and the
// terminator (kMaxPluginPath); a longer one fails and nothing is opened.

#include <cstddef>
#include <cstdint>

#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class IWDoc;
class IWFile;
class MFile;
class MName;
class Object;

inline constexpr size_t kMaxPluginPath = 259;
// The depth of folders IWIForEachFile walks below the one it was given,
// the component host's search depth.
inline constexpr int32_t kMaxPluginFileDepth = 3;
// The failure answer of the ruler-origin operations.
inline constexpr int32_t kRulerOriginFailed = int32_t(0x80040001u);

struct PluginDocumentServices {
    // Opens the binding as a document, with a shown window when asked: an
    // open document of the same file comes forward and is answered. When
    // that document has no window, or a windowless open finds the file
    // open already, alert 49 is shown (not in quiet mode) and a silent
    // error (code 0) is raised.
    DocMan* (*openBinding)(IWDoc* binding, bool withWindow) = nullptr;
    // The file a document opened from `opened` (null: a new document) of
    // the data type is saved as.
    OPtr<IWFile> (*makeSaveFile)(MFile* opened, MName* dataType) = nullptr;
    // The new-document template (preference "NewDocumentTemplate" in the
    // user folder), null when that file does not exist.
    OPtr<IWFile> (*newDocumentTemplate)() = nullptr;
    // Brings a document window to the front; false for anything else.
    bool (*showWindow)(Object* window) = nullptr;
    // Closes every window of the document (its last one closes it). With
    // ask a changed document first asks whether to save; Cancel, or a save
    // that fails, keeps everything open and answers false.
    bool (*closeWindows)(DocMan* document, bool ask) = nullptr;
};
void SetPluginDocumentServices(const PluginDocumentServices& services);
const PluginDocumentServices& GetPluginDocumentServices();

// The plug-in interaction mode: 1 (quiet) while a plug-in drives a
// document operation that must not ask the user anything, else 0. A value
// outside 0 to 2 reads as 0 (and is reset).
int32_t CbkGetUiMode();
void CbkSetUiMode(int32_t mode);
// Quiet mode for a scope; 0 again when it ends, however it ends.
class CbkQuietScope {
public:
    CbkQuietScope() { CbkSetUiMode(1); }
    ~CbkQuietScope() { CbkSetUiMode(0); }
    CbkQuietScope(const CbkQuietScope&) = delete;
    CbkQuietScope& operator=(const CbkQuietScope&) = delete;
};

// Makes the document the current one for a scope (a plug-in's export of
// a hidden or background document: writers that look at the current
// document see the one written), the previous one again at the end. The
// switch is quiet: the application's "CurrentDocMan" does not change, so
// nothing on screen follows the document written.
class CbkCurrentDocumentScope {
public:
    explicit CbkCurrentDocumentScope(DocMan* document);
    ~CbkCurrentDocumentScope();
    CbkCurrentDocumentScope(const CbkCurrentDocumentScope&) = delete;
    CbkCurrentDocumentScope& operator=(const CbkCurrentDocumentScope&) = delete;

private:
    DocMan* previous_;
    bool changed_;
};

// A data type a plug-in passed: the interned name when the value is a
// live name object (looked up in the registry of live objects before it is
// read), else null.
MName* CbkDataTypeArgument(const void* value);

// A file object (no folder given: the path's own) for a plug-in's path,
// retained; null for null, an empty path or one longer than
// kMaxPluginPath.
OPtr<IWFile> CbkOpenFileObject(const char* path);

// The steps of IWIOpenDoc, IWIOpenDocument and IWIOpenHiddenDocument: the
// file (null: a new document from the template), the data type given with
// it (null: recognised), a window or not. Raises on every failure (a
// missing file, "DataTypeUnknown", a document already open without a
// window); the document is in "DocList" then.
DocMan* CbkOpenDocument(const char* path, MName* givenType, bool withWindow);

// Gives up the reference IWIOpenHiddenDocument handed out for the
// document (held on the plug-in's behalf); false when there is none.
bool CbkReleaseHiddenReference(DocMan* document);

// The open documents of "DocList", in its order.
int32_t CbkOpenDocumentCount();
DocMan* CbkOpenDocumentAt(int32_t index);

// The print job seam: how IWIPrintDoc and IWIPrintWithInfo run a job (the
// document, the job's settings or null for the document's own with the
// print dialog, the pages from 1 and the copies). The program runs the
// print job (RunPrintJob); a test may take the job over.
class PrintDoc;
using CbkPrintRunner = bool (*)(DocMan* document, PrintDoc* settings, int16_t firstPage, int16_t lastPage,
                                int16_t copies);
void SetPluginPrintRunnerForTesting(CbkPrintRunner runner);

}  // namespace iw
