/*
 * Gives the link check a way to find linked files, by storing a function pointer in its services.
 * The function tries the nearest answers first: the file already bound, then the file at the
 * stored path, then the application aide. It answers true only when the aide's find was bound.
 */
#include "Win/Shell/LinkLocating.h"

#include <string>

#include "Core/Db/LinkCheck.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/IwAppAide.h"

namespace iw {

namespace link_locate_detail {

bool LocateThroughAide(FileDescriptor* descriptor, Object* options, MName*, bool mayAsk, bool* cancelAll) {
    if (cancelAll)
        *cancelAll = false;
    if (!descriptor)
        return false;
    if (MFile* bound = descriptor->GetFile(); bound && bound->Exists())
        return false;
    const std::string path = descriptor->GetPathText();
    if (!path.empty()) {
        OPtr<MFile> atPath(NewMFile(path, nullptr));
        if (atPath->Exists()) {
            descriptor->SetFile(atPath.get());
            return false;
        }
    }
    auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide());
    if (!aide)
        return false;
    LinkedFileRecord record;
    if (!path.empty())
        record.pathRecord = BuildPathRecord(path);
    // Either separator counts, so "C:\art\a.tif" gives "a.tif"; a path with neither is itself the
    // name.
    const size_t cut = path.find_last_of("\\/");
    record.name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (!aide->LocateLinkedFile(&record, ObjectCast<MDirectory>(options), mayAsk, {}) || !record.file)
        return false;
    // File and path change together, so that the descriptor's path text names the file it is bound
    // to.
    descriptor->SetFile(record.file.get());
    std::string found;
    record.file->GetPath(found);
    OPtr<UString> text(NewUString(found.c_str()));
    descriptor->SetPath(text.get());
    return true;
}

}  // namespace link_locate_detail

void InstallLinkLocating() {
    GetLinkCheckServices().locateLinkedFile = &link_locate_detail::LocateThroughAide;
}

}  // namespace iw
