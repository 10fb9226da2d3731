// File stamps, folder listings and symbolic links for folder walks.
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "platform/sys.h"

namespace plat {

namespace fs = std::filesystem;

namespace folderwalk_detail {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

}  // namespace folderwalk_detail

// stat follows links, so the stamp is the target's; a dangling link gives nullopt like a missing
// path.
std::optional<FileStamp> fileStamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.isFolder = S_ISDIR(st.st_mode);
  stamp.size = stamp.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
  // The stamp counts 100 ns steps from 1601: 1970-01-01 comes out as 11644473600 * 10000000 =
  // 116444736000000000.
  const int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  // Times before 1601 cannot be told; they count as 1601.
  if (seconds >= -static_cast<int64_t>(folderwalk_detail::kEpochDifference))
    stamp.time100ns = (static_cast<uint64_t>(seconds + static_cast<int64_t>(folderwalk_detail::kEpochDifference))) *
                          10000000ull +
                      static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  return stamp;
}

// An unreadable folder gives an empty list, and an error on the way ends the list early. Directory
// order is unspecified, hence the sort.
std::vector<std::string> folderEntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool isSymbolicLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// canonical follows the whole chain of links and needs its end to exist, so a dangling or looping
// link gives an empty path, as does a path that is no link.
fs::path linkTarget(const fs::path& path) {
  if (!isSymbolicLink(path)) return {};
  std::error_code ec;
  fs::path target = fs::canonical(path, ec);
  if (ec) return {};
  return target;
}

}  // namespace plat
