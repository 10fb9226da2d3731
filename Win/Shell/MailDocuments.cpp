/*
 * Mails documents as attachments, first saving a copy of those whose file is not up to date.
 * MailDocuments lists the documents, records an Attachment for each one that has a file, lets
 * SaveCopy write a copy where one is needed, and passes the paths to the mail call. The folder
 * kept in an Attachment decides the fate of its copy: while it is set the copy is removed at the
 * end, and once it is cleared the copy survives until RemoveOldMailCopies finds it too old. The
 * mail call is held in runtime state, where SetMailSender can replace it.
 */
#include "Win/Shell/MailDocuments.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/PrivateFolders.h"
#include "platform/mail.h"
#include "platform/sys.h"

namespace iw {

namespace mail_detail {

constexpr char kNativeExtension[] = ".iw10";

struct MailState : RuntimeState {
    MailSender sender = nullptr;
};
MailState& TheMailState() {
    return Runtime::Get().State<MailState>();
}

int SendThroughPlatform(const std::vector<std::string>& paths) {
    switch (plat::mailFiles(paths)) {
        // MailDocuments raises only for codes above 1, so a missing mail program ends the run
        // quietly, with the copies removed.
        case plat::MailResult::Sent: return 0;
        case plat::MailResult::NotAvailable: return 1;
        default: return 2;
    }
}

// One visited document and its attachment.
struct Attachment {
    DocMan* doc = nullptr;
    OPtr<Object> original;        // the document's file
    OPtr<Object> originalSource;  // the file it was read from
    std::string path;             // the attached file
    std::filesystem::path folder; // the private folder of a copy (empty: none)
};

// The documents in visiting order: the current one, or every open one from
// the last of "DocList" to the first.
std::vector<DocMan*> DocumentsToSend(bool all) {
    std::vector<DocMan*> docs;
    if (!all) {
        if (DocMan* doc = GetCurrentDocMan())
            docs.push_back(doc);
        return docs;
    }
    IwApp* app = PeekIwApp();
    auto* list = app ? ObjectCast<MList>(app->GetValue(AppKey("DocList"))) : nullptr;
    // When the list exists its answer is final, even if it yields no document; OpenDocuments
    // serves only when there is no application or no list.
    if (list) {
        for (int32_t i = list->Count() - 1; i >= 0; --i)
            if (auto* board = ObjectCast<BlackBoard>(list->At(i)))
                if (auto* doc = ObjectCast<DocMan>(board->Lookup(MNameIntern("DocMan"))))
                    docs.push_back(doc);
        return docs;
    }
    const std::vector<DocMan*>& open = OpenDocuments();
    docs.assign(open.rbegin(), open.rend());
    return docs;
}

// The mail folder, made private (PrivateFolders.h); -108 when it cannot be.
std::filesystem::path PrivateMailFolder() {
    const std::filesystem::path mail = MailCopiesFolder();
    if (!MakePrivateFolder(mail))
        Raise(err::kMemory);
    return mail;
}

void RemoveCopy(Attachment& a) {
    if (a.folder.empty())
        return;
    // With an error_code a file system failure does not throw, which matters because restore also
    // runs inside a catch block.
    std::error_code ec;
    std::filesystem::remove_all(a.folder, ec);  // a failure is ignored
    a.folder.clear();
}

// Saves the document into a copy named after its file inside a new private
// folder; the document's own file binding comes back whatever happens.
void SaveCopy(Attachment& a, IWDoc* binding, MFile* file) {
    std::string pattern = (PrivateMailFolder() / "XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards. The
    // folder is new and open to its owner only.
    if (!::mkdtemp(pattern.data()))
        Raise(err::kMemory);
    // Recorded before the steps that may throw, so that restore can find the folder and remove it.
    a.folder = pattern;
    std::string name;
    file->GetName(name);
    OPtr<MDirectory> dir(NewMDirectory(nullptr, a.folder.string()));
    OPtr<IWFile> copy = NewIWFile(MailAttachmentName(name), dir.get());
    copy->Create();
    copy->GetPath(a.path);
    // Both bindings point at the copy only while Save runs; the normal way out and the
    // ExceptionRec handler each put the originals back.
    binding->SetFile(copy.get());
    binding->SetSourceFile(copy.get());
    bool saved = false;
    try {
        saved = a.doc->Save();
    } catch (const ExceptionRec&) {
        binding->SetFile(a.original.get());
        binding->SetSourceFile(a.originalSource.get());
        a.doc->SetModified(true);
        Raise(kErrMailSave);
    }
    binding->SetFile(a.original.get());
    binding->SetSourceFile(a.originalSource.get());
    // Saving the copy must not count as saving the document, whose own file was not written.
    a.doc->SetModified(true);
    if (!saved)
        a.path.clear();
}

}  // namespace mail_detail

std::filesystem::path MailCopiesFolder() {
    return plat::folder(plat::Folder::Cache) / "inkwright" / "mail";
}

int32_t RemoveOldMailCopies(std::chrono::seconds maxAge) {
    namespace fs = std::filesystem;
    const fs::path folder = MailCopiesFolder();
    std::error_code ec;
    // symlink_status does not follow links, so a mail folder that is itself a link is left alone.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return 0;
    const auto now = fs::file_time_type::clock::now();
    int32_t removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Each entry has its own error code: the loop tests ec, so one bad entry reported there
        // would end the whole pass.
        std::error_code entryError;
        if (!fs::is_directory(it->symlink_status(entryError)))
            continue;
        const fs::file_time_type changed = fs::last_write_time(it->path(), entryError);
        // A copy exactly maxAge old stays. With a day, 24 hours is kept and 24 hours and one
        // second goes.
        if (entryError || now - changed <= maxAge)
            continue;
        if (fs::remove_all(it->path(), entryError) != static_cast<std::uintmax_t>(-1) && !entryError)
            ++removed;
    }
    return removed;
}

// "report" becomes "report.iw10"; "report.old" and an empty name come back unchanged.
std::string MailAttachmentName(const std::string& fileName) {
    if (!fileName.empty() && fileName.find('.') == std::string::npos)
        return fileName + mail_detail::kNativeExtension;
    return fileName;
}

void SetMailSender(MailSender sender) {
    mail_detail::TheMailState().sender = sender;
}

void MailDocuments(bool allDocuments) {
    using namespace mail_detail;
    DocMan* current = GetCurrentDocMan();
    // Read before any copy is saved, so that restore can put back the value the document had at
    // the start.
    OPtr<Object> alterStatus(current ? current->GetValue("DocAlterStatus") : nullptr);
    std::vector<DocMan*> docs = DocumentsToSend(allDocuments);
    // A document listed twice travels once.
    for (size_t i = 0; i < docs.size(); ++i)
        for (size_t j = docs.size(); j-- > i + 1;)
            if (docs[j] == docs[i])
                docs.erase(docs.begin() + std::ptrdiff_t(j));
    if (docs.empty())
        return;
    std::vector<Attachment> attachments;
    bool sent = false;
    auto restore = [&] {
        for (Attachment& a : attachments)
            RemoveCopy(a);
        if (current)
            current->SetValue("DocAlterStatus", alterStatus.get());
    };
    try {
        bool stop = false;
        for (DocMan* doc : docs) {
            auto* binding = ObjectCast<IWDoc>(doc->GetValue("Document"));
            auto* file = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
            if (!file)
                continue;
            // The reference is used only within this round, because the next emplace_back may move
            // the elements.
            Attachment& a = attachments.emplace_back();
            a.doc = doc;
            a.original = binding->GetFile();
            a.originalSource = binding->GetSourceFile();
            if (doc->IsModified() || !binding->SameFile()) {
                SaveCopy(a, binding, file);
                if (a.path.empty()) {
                    stop = true;  // the save declined: nothing is sent
                    break;
                }
            } else {
                file->GetPath(a.path);
            }
        }
        std::vector<std::string> paths;
        for (const Attachment& a : attachments)
            paths.push_back(a.path);
        if (!stop && !paths.empty()) {
            // A null sender means that none was set, and the platform's mail call is used.
            MailSender send = TheMailState().sender ? TheMailState().sender : &SendThroughPlatform;
            const int answer = send(paths);
            if (answer > 1)
                Raise(kErrMailStart);
            sent = answer == 0;
        }
    } catch (...) {
        restore();
        throw;
    }
    // The copies of a message handed over stay for the mail program (see
    // the header); a message that was not sent takes its copies with it.
    if (sent)
        for (Attachment& a : attachments)
            a.folder.clear();
    restore();
}

}  // namespace iw
