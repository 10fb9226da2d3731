/*
 * Packs a path into a tagged, NUL-terminated record and takes such a record apart into folder and
 * name, checking the tag that the packing wrote.
 */
#include "Core/Db/LinkedFileRecord.h"

#include <cstddef>
#include <cstdint>

namespace iw {

namespace linkedfilerecord_detail {

constexpr int32_t kPathRecordTagLength = 8;  // "WINDOWS" and its NUL
constexpr char kPathRecordTag[] = "WINDOWS";

}  // namespace linkedfilerecord_detail

std::string BuildPathRecord(std::string_view path) {
    // The explicit length takes in the literal's own NUL, which a plain string conversion would
    // drop.
    std::string record(linkedfilerecord_detail::kPathRecordTag, linkedfilerecord_detail::kPathRecordTagLength);
    record.append(path);
    record.push_back('\0');
    return record;
}

bool SplitPathRecord(std::string_view record, std::string* folder, std::string* name) {
    if (record.size() < size_t(linkedfilerecord_detail::kPathRecordTagLength) ||
        record.substr(0, linkedfilerecord_detail::kPathRecordTagLength) !=
            std::string_view(linkedfilerecord_detail::kPathRecordTag, linkedfilerecord_detail::kPathRecordTagLength))
        return false;
    std::string_view path = record.substr(linkedfilerecord_detail::kPathRecordTagLength);
    if (const size_t nul = path.find('\0'); nul != std::string_view::npos)
        path = path.substr(0, nul);
    // The longest path accepted has 1023 characters.
    if (path.empty() || path.size() >= 1024)
        return false;
    // "/art/logo.eps" gives the folder "/art/" and the name "logo.eps". "C:\art\logo.eps" gives
    // the same name but an empty folder. Without a separator the whole path is the name.
    const size_t cut = path.find_last_of("/\\");
    const bool foreign = path.find('\\') != std::string_view::npos ||
                         (path.size() > 1 && path[1] == ':');
    if (name)
        *name = std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
    if (folder)
        // A stored Windows folder names nothing here: only the name is
        // searched for.
        *folder = foreign || cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
    return true;
}

}  // namespace iw
