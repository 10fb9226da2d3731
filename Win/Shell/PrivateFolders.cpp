#include "Win/Shell/PrivateFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace iw {

bool MakePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty() || !folder.is_absolute())
        return false;
    // Every folder on the way that is missing is made private; those that
    // exist (the user's home, the cache folder) are left as they are.
    std::filesystem::path at;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace iw
