#include "Win/Shell/SessionEnd.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Props/ContainerServices.h"
#include "Win/Shell/PrivateFolders.h"
#include "import/IPTCFormats.h"
#include "platform/sys.h"

namespace iw {

namespace sessionend_detail {

constexpr size_t kMaxStemBytes = 200;
constexpr int kMaxNumber = 1000;

// The name of the document's file; empty for a document without one.
std::string DocumentFileName(DocMan* doc) {
    IWDoc* binding = doc->GetBinding();
    auto* file = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
    std::string name;
    if (file)
        file->GetName(name);
    return name;
}

// The stem of a copy's name: the name without its extension, never holding
// a separator, of a length every file system takes.
std::string Stem(const std::string& name) {
    std::string stem = name;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    for (char& c : stem)
        if (c == '/' || c == '\0')
            c = '_';
    if (stem.empty() || stem == "." || stem == "..")
        stem = "Untitled";
    if (stem.size() > kMaxStemBytes)
        stem.resize(kMaxStemBytes);
    return stem;
}

// The first name of the numbered row that no file in the folder has.
std::filesystem::path FreeCopyPath(const std::filesystem::path& folder, const std::string& name) {
    const std::string stem = Stem(name);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string mark =
            std::string(kRecoveryCopyMark) + (n == 1 ? std::string(")") : " " + std::to_string(n) + ")");
        const std::filesystem::path path = folder / (stem + mark + kRecoveryCopyExtension);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return path;
    }
    Raise(kErrCannotWriteFile);
}

// Writes the document's content as a document of the program's own type,
// the way a save writes: a temporary file in the folder, then renamed.
void WriteCopy(DocMan* doc, const std::filesystem::path& path) {
    IWDocHeader* header = doc->GetHeader();
    if (!header)
        Raise(err::kBadData);
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    OPtr<IPTCWriter> writer(NewIPTCWriter());
    // A copy written in haste: no preview picture.
    struct RecoverySave {
        RecoverySave() { SetRecoverySaveRunning(true); }
        ~RecoverySave() { SetRecoverySaveRunning(false); }
    } recovering;
    CurrentDocContextScope scope(doc);
    WriteDocumentSafely(file.get(), writer.get(), MNameIntern("DataTypeIPTC"), header);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace sessionend_detail

std::filesystem::path RecoveryFolder() {
    return plat::folder(plat::Folder::State) / "inkwright" / "recovered";
}

std::string RecoveryCopyName(const std::string& name) {
    return sessionend_detail::Stem(name) + kRecoveryCopyMark + ")" + kRecoveryCopyExtension;
}

std::vector<RecoveryResult> WriteRecoveryCopies() {
    namespace sd = sessionend_detail;
    std::vector<RecoveryResult> results;
    const std::vector<DocMan*> open = OpenDocuments();
    bool folderMade = false;
    for (size_t i = 0; i < open.size(); ++i) {
        DocMan* doc = open[i];
        const auto before = open.begin() + std::ptrdiff_t(i);
        // A document listed twice gets one copy. A sub-document (a master
        // page's or a symbol's editing document) is no document of its own:
        // a master page's lies in its main document's content and is saved
        // with it, a symbol's edits belong to its main document.
        if (!doc || doc->IsSubDocument() || doc->IsMasterPageDocument() || !doc->IsModified() ||
            std::find(open.begin(), before, doc) != before)
            continue;
        RecoveryResult& result = results.emplace_back();
        result.doc = doc;
        try {
            if (!folderMade && !MakePrivateFolder(RecoveryFolder()))
                Raise(kErrCannotWriteFile);
            folderMade = true;
            const std::filesystem::path path = sd::FreeCopyPath(RecoveryFolder(), sd::DocumentFileName(doc));
            sd::WriteCopy(doc, path);
            result.path = path.string();
        } catch (const ExceptionRec& e) {
            result.error = "error " + std::to_string(e.code());
        } catch (const std::exception& e) {
            result.error = e.what();
        } catch (...) {
            result.error = "unknown error";
        }
    }
    return results;
}

std::string RecoveryReport(int signal, const std::vector<RecoveryResult>& results) {
    namespace sd = sessionend_detail;
    std::string text = std::string("inkwright: the session ended (") + sd::SignalName(signal) + ")";
    if (results.empty())
        return text + "; no document had changes\n";
    text += "; changed documents were saved as recovery copies:\n";
    for (const RecoveryResult& r : results) {
        const std::string name = r.doc ? sd::DocumentFileName(r.doc) : std::string();
        const std::string shown = name.empty() ? std::string("(untitled)") : name;
        if (r.error.empty())
            text += "  " + shown + " -> " + r.path + "\n";
        else
            text += "  " + shown + ": no recovery copy (" + r.error + ")\n";
    }
    return text;
}

void EndSessionNow(int signal) {
    std::string report;
    try {
        report = RecoveryReport(signal, WriteRecoveryCopies());
    } catch (...) {
        report = "inkwright: the session ended; the recovery copies could not be written\n";
    }
    // Standard error is unbuffered; write it in one piece all the same, so
    // that a session log shows the lines together.
    size_t done = 0;
    while (done < report.size()) {
        const ssize_t n = ::write(2, report.data() + done, report.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // Nothing of the running loops is carried out: a dialog, a menu or a
    // tracking loop that is open ends with the process.
    _exit(0);
}

}  // namespace iw
