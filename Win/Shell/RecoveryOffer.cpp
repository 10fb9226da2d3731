/*
 * Looks for recovery copies, asks one question about all of them in a modal dialog and carries out
 * the answer. OfferRecoveryCopies lists the copies once and works on that list to the end; the
 * document names taken from the file names reach the dialog procedure through OfferState. A copy
 * is deleted on Discard, or on Open once OpenCopyUntitled has reported its document open. On the
 * other paths, failures included, the file stays and can be offered again.
 */
#include "Win/Shell/RecoveryOffer.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/SessionEnd.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace recoveryoffer_detail {

namespace fs = std::filesystem;

// The names the dialog lists while it runs.
struct OfferState : RuntimeState {
    std::vector<std::string> names;
};

// Reads the names from OfferState, which must be filled before the dialog runs. An ExceptionRec
// stops here and does not pass into the code that runs the dialog.
intptr_t RecoveryDialogProc(plat::Event& e) {
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                const plat::WindowId list = plat::dlgItem(e.window, kRecoveryNamesList);
                for (const std::string& name : Runtime::Get().State<OfferState>().names)
                    plat::send(list, plat::Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
                CenterWindowOnFrame(e.window);
                ModalDisableWindows(e.window, true);
                return 1;
            }
            case plat::Ev::Command: {
                const uint32_t id = plat::loWord(e.wparam);
                // The dialog closed without a choice keeps the copies.
                if (id == kRecoveryOpen || id == kRecoveryKeep || id == kRecoveryDiscard || id == plat::IDCANCEL) {
                    // IDCANCEL is turned into Keep, so the answer given here is one of the three
                    // button ids.
                    EndModalDialog(e.window, intptr_t(id == plat::IDCANCEL ? kRecoveryKeep : id));
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// Opens the copy as an untitled document named name in the documents
// folder: the copy is what is read, the named file what a save would write,
// so the two differ and a save asks where. True when it is open.
bool OpenCopyUntitled(const fs::path& copy, const std::string& name) {
    IwApp* app = PeekIwApp();
    if (!app)
        return false;
    try {
        OPtr<MDirectory> copyFolder(NewMDirectory(nullptr, copy.parent_path().string()));
        OPtr<IWFile> source = NewIWFile(copy.filename().string(), copyFolder.get());
        OPtr<MDirectory> documents(NewMDirectory(nullptr, plat::folder(plat::Folder::Documents).string()));
        OPtr<IWFile> target = NewIWFile(name + kRecoveryCopyExtension, documents.get());
        OPtr<IWDoc> binding(IWDoc::Create(source.get(), target.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        DocMan* doc = app->OpenDocument(binding.get(), true);
        if (!doc)
            return false;
        // The caller deletes the copy once this returns true, so from then on the content is in
        // the open document alone; the mark keeps it from counting as saved.
        doc->SetModified(true);
        return true;
    } catch (const ExceptionRec& e) {
        ShowErrorAlert(e.code() != 0 ? e.code() : kErrCannotOpen, 0, copy.filename().string().c_str());
        return false;
    } catch (const std::exception&) {
        ShowErrorAlert(kErrCannotOpen, 0, copy.filename().string().c_str());
        return false;
    }
}

}  // namespace recoveryoffer_detail

// Checks from the end: extension, closing bracket, last mark, then what stands between them. For
// "plan (recovered 2).iw10" the stem is "plan (recovered 2)", the tail after the mark is " 2)" and
// the result is "plan".
std::string RecoveredDocumentName(const std::string& copyFileName) {
    const std::string extension = kRecoveryCopyExtension;
    if (copyFileName.size() <= extension.size() ||
        copyFileName.compare(copyFileName.size() - extension.size(), extension.size(), extension) != 0)
        return {};
    const std::string stem = copyFileName.substr(0, copyFileName.size() - extension.size());
    if (stem.empty() || stem.back() != ')')
        return {};
    // The last mark counts, so a copy of a document itself named "plan (recovered)" gives back
    // that whole name. A mark at 0 would leave no name.
    const size_t mark = stem.rfind(kRecoveryCopyMark);
    if (mark == std::string::npos || mark == 0)
        return {};
    // " (recovered)" or " (recovered <n>)" with n a number from 2.
    const std::string tail = stem.substr(mark + std::string(kRecoveryCopyMark).size());
    if (tail != ")") {
        if (tail.size() < 3 || tail[0] != ' ' || tail[1] == '0')
            return {};
        // The leading space and the closing bracket are left out: for " 12)" indexes 1 and 2 are
        // tested.
        for (size_t i = 1; i + 1 < tail.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(tail[i])))
                return {};
    }
    return stem.substr(0, mark);
}

std::vector<std::filesystem::path> FindRecoveryCopies(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> copies;
    std::error_code ec;
    // symlink_status does not follow links, so a link in place of the folder yields no copies, as
    // a missing folder does.
    if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec)))
        return copies;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code: a file whose status cannot be read is skipped, while an error in
        // ec ends the scan.
        std::error_code statusError;
        if (!fs::is_regular_file(it->symlink_status(statusError)) || statusError)
            continue;
        if (!RecoveredDocumentName(it->path().filename().string()).empty())
            copies.push_back(it->path());
    }
    // Directory order is unspecified. The sort is by text, so "plan (recovered 10).iw10" comes
    // before "plan (recovered 2).iw10".
    std::sort(copies.begin(), copies.end());
    return copies;
}

RecoveryChoice OfferRecoveryCopies(plat::WindowId owner) {
    namespace ro = recoveryoffer_detail;
    try {
        const std::vector<std::filesystem::path> copies = FindRecoveryCopies(RecoveryFolder());
        if (copies.empty())
            return RecoveryChoice::kNone;
        ro::OfferState& st = Runtime::Get().State<ro::OfferState>();
        st.names.clear();
        // names[i] belongs to copies[i]; the opening loop below relies on it.
        for (const std::filesystem::path& copy : copies)
            st.names.push_back(RecoveredDocumentName(copy.filename().string()));
        const intptr_t answer = RunResourceDialog(kRecoveryDialog, owner, 0, ro::RecoveryDialogProc);
        // Document windows paint only while the frame's idle updates are
        // on: the documents opened below must not stay blank whatever ran
        // while the dialog was up.
        if (MApp* aide = GetCurrentAide())
            aide->SetNeedsIdle(true);
        const std::vector<std::string> names = std::move(st.names);
        st.names.clear();
        if (answer == intptr_t(kRecoveryDiscard)) {
            for (const std::filesystem::path& copy : copies) {
                // A copy that cannot be removed is passed over and can be found again at the next
                // start.
                std::error_code ec;
                std::filesystem::remove(copy, ec);
            }
            return RecoveryChoice::kDiscard;
        }
        // Whatever else the dialog returns counts as Keep, so an unexpected value neither deletes
        // nor opens anything.
        if (answer != intptr_t(kRecoveryOpen))
            return RecoveryChoice::kKeep;
        for (size_t i = 0; i < copies.size(); ++i) {
            // Checked anew for each copy, since each document opened may use up the last place.
            // The copies not reached stay in the folder.
            if (OpenDocumentCount() >= kMaxOpenDocuments) {
                ShowErrorAlert(kErrTooManyDocuments, kErrCannotOpen, nullptr);
                break;
            }
            // A copy that failed to open stays on disk and does not stop the ones after it.
            if (ro::OpenCopyUntitled(copies[i], names[i])) {
                std::error_code ec;
                std::filesystem::remove(copies[i], ec);
            }
        }
        return RecoveryChoice::kOpen;
    } catch (const ExceptionRec& e) {
        ShowErrorAlert(e.code(), e.context(), nullptr);
        return RecoveryChoice::kKeep;
    } catch (const std::exception&) {
        return RecoveryChoice::kKeep;
    }
}

}  // namespace iw
