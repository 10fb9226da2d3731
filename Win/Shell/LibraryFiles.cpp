/*
 * Runs the file dialogs that choose a style or colour library, and saves the collect report. The
 * three choosers pass a filter or title and a start folder to the shared dialog runners and hand
 * back the file those answer. SaveCollectReport goes further: it writes the text to the chosen
 * file, reports a failed write through ShowCollectError and derives the file's folder for the
 * caller.
 */
#include "Win/Shell/LibraryFiles.h"

#include <new>

#include "Core/Db/NativeFormats.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Shell/FileDialogs.h"

namespace iw {

namespace libraryfiles_detail {

constexpr uint32_t kCollectErrorStyle = 258;

std::string FolderOf(int32_t kind) {
    std::string folder = GetAppFolderPath(kind).string();
    // An empty path stays empty instead of becoming "/", which would name the root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace libraryfiles_detail

OPtr<IWFile> ImportStyleLibraryFile() {
    return RunListOpenDialog(kStyleLibraryFilterList, kDialogImportStyles,
                             libraryfiles_detail::FolderOf(kStyleLibraryFolderKind), nullptr, true);
}

OPtr<IWFile> ExportStyleLibraryFile() {
    std::string name;
    return RunNamedSaveDialog("ExportStyles", 25345, 14,
                              libraryfiles_detail::FolderOf(kStyleLibraryFolderKind), &name);
}

OPtr<IWFile> ChooseLibraryFile() {
    return RunListOpenDialog(kColorLibraryFilterList, kDialogImportColors,
                             libraryfiles_detail::FolderOf(kColorLibraryFolderKind), nullptr, false);
}

bool SaveCollectReport(std::string_view text, std::string* destination) {
    std::string name;
    OPtr<IWFile> file = RunNamedSaveDialog("Collect", kReportFilterList, kCollectReportTitle, "", &name);
    if (!file)
        return false;
    try {
        WriteFileSafely(file.get(), [&](MFile* temporary) {
            OPtr<MFileStream> stream(NewFileStream(temporary));
            stream->Open(kStreamWrite);
            stream->WriteBytes(int32_t(text.size()), text.data());
            // Closed inside the lambda, before WriteFileSafely goes on to put the temporary file
            // in place of the chosen one.
            stream->Close();
        });
    } catch (const ExceptionRec&) {
        ShowCollectError(2);
        return false;
    } catch (const std::bad_alloc&) {
        ShowCollectError(2);
        return false;
    }
    if (destination) {
        std::string path;
        file->GetPath(path);
        SplitPathParts(path, destination, nullptr);
        // The caller can append a file name directly: "/home/a" becomes "/home/a/". The empty test
        // comes first because back() needs at least one character.
        if (destination->empty() || destination->back() != '/')
            *destination += '/';
    }
    return true;
}

void ShowCollectError(int32_t status) {
    MApp* app = GetFrameAide();
    ShowAlertDialog(LoadListString(kCollectTextList, status == 2 ? 4 : 3), libraryfiles_detail::kCollectErrorStyle,
                    app ? app->GetFrameWindow() : 0);
}

}  // namespace iw
