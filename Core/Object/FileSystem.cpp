/*
 * Wraps the POSIX calls on paths and descriptors. Path operations go through ToCPath, which gives
 * the system call a terminated copy; the others work on the descriptor OpenFile returned, whose
 * file pointer reads, writes and seeks share. ReadFile and WriteFile both loop in TransferAll. The
 * only state kept here is the write observer, one for the whole process.
 */
#include "Core/Object/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace iw::filesys {

namespace {

void (*gWriteObserver)(size_t) = nullptr;

// A NUL-terminated copy of the path, or false when the path holds a NUL byte
// (the system would see a shorter path and act on another file).
bool ToCPath(std::string_view path, std::string* out) {
    if (path.find('\0') != std::string_view::npos)
        return false;
    out->assign(path);
    return true;
}

// Repeats a read or write until size bytes are done, the call moves nothing
// (the end of the file, or a full medium) or it fails; interruptions by
// signals are retried. The bytes done in *done.
template <class Transfer>
bool TransferAll(size_t size, size_t* done, Transfer transfer) {
    *done = 0;
    // The system may move fewer bytes than asked: of 10 bytes with 4 moved first, the next call
    // asks for 6 at offset 4. Size 0 makes no call and succeeds.
    while (*done < size) {
        const ssize_t n = transfer(*done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        *done += static_cast<size_t>(n);
    }
    // A short count ends here as success too, so callers must compare *done with size.
    return true;
}

bool Stat(std::string_view path, struct stat* st) {
    std::string c;
    return ToCPath(path, &c) && ::stat(c.c_str(), st) == 0;
}

}  // namespace

FileHandle OpenFile(std::string_view path, int mode) {
    std::string c;
    if (!ToCPath(path, &c) || c.empty())
        return kNoFile;
    int flags = O_CLOEXEC;
    switch (mode) {
    case 0:
        flags |= O_RDONLY;
        break;
    case 1:
        // O_TRUNC empties an existing file on opening, before anything is written.
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 2:
        flags |= O_RDWR;
        break;
    default:
        return kNoFile;
    }
    int fd;
    do {
        // The process's umask cuts these permissions: 022 leaves 0644.
        fd = ::open(c.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return kNoFile;
    struct stat st {};
    // A directory can be opened for reading, so the type is tested here. Asking the descriptor,
    // not the path, tests the very file that was opened.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kNoFile;
    }
    return fd;
}

bool CloseFile(FileHandle file) {
    // Not repeated after an interruption: Linux has released the descriptor by then, and its
    // number may already name another file.
    return file >= 0 && ::close(file) == 0;
}

bool ReadFile(FileHandle file, void* buffer, size_t size, size_t* got) {
    return TransferAll(size, got, [&](size_t done) { return ::read(file, static_cast<char*>(buffer) + done, size - done); });
}

bool WriteFile(FileHandle file, const void* buffer, size_t size, size_t* put) {
    // Called once with the size asked for, before the first write, so it also counts pieces that
    // then fail.
    if (gWriteObserver)
        gWriteObserver(size);
    return TransferAll(size, put, [&](size_t done) {
        return ::write(file, static_cast<const char*>(buffer) + done, size - done);
    });
}

bool SeekFile(FileHandle file, int64_t position) {
    // A position past the end of a regular file is accepted; a later write there leaves a gap that
    // reads as zeros.
    return position >= 0 && ::lseek(file, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

int64_t FilePosition(FileHandle file) {
    const off_t at = ::lseek(file, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<int64_t>(at);
}

int64_t FileSize(FileHandle file) {
    struct stat st {};
    if (::fstat(file, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileExists(std::string_view path) {
    struct stat st {};
    // stat follows symbolic links: a link to a directory is no file here, and one without a target
    // does not exist.
    return Stat(path, &st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
    struct stat st {};
    return Stat(path, &st) && S_ISDIR(st.st_mode);
}

bool FileTimes(std::string_view path, int64_t* created, int64_t* modified) {
    std::string c;
    if (!ToCPath(path, &c))
        return false;
    struct statx sx {};
    // The mask is only a request; stx_mask tells which times were filled in, which decides between
    // birth and status change time.
    if (::statx(AT_FDCWD, c.c_str(), 0, STATX_BTIME | STATX_CTIME | STATX_MTIME, &sx) != 0)
        return false;
    *created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    *modified = sx.stx_mtime.tv_sec;
    return true;
}

bool DeleteFile(std::string_view path) {
    std::string c;
    return ToCPath(path, &c) && ::unlink(c.c_str()) == 0;
}

bool MoveFile(std::string_view from, std::string_view to) {
    std::string a;
    std::string b;
    // rename works within one file system only; a move to another fails, as nothing is copied.
    return ToCPath(from, &a) && ToCPath(to, &b) && ::rename(a.c_str(), b.c_str()) == 0;
}

bool CanAccess(std::string_view path, bool forWrite) {
    std::string c;
    // access tests the real user's rights, not the effective user's.
    return ToCPath(path, &c) && ::access(c.c_str(), forWrite ? W_OK : R_OK) == 0;
}

std::string CurrentDirectory() {
    std::string path(256, '\0');
    for (;;) {
        if (::getcwd(path.data(), path.size())) {
            path.resize(std::char_traits<char>::length(path.c_str()));
            return path;
        }
        // Only a buffer too small is worth another try. Sizes double from 256; 1048576 still
        // passes this test, so 2097152 is the last one tried.
        if (errno != ERANGE || path.size() > (1u << 20))
            return {};
        path.resize(path.size() * 2);
    }
}

int ChangeDirectory(std::string_view path) {
    std::string c;
    if (!ToCPath(path, &c) || c.empty())
        return ENOENT;
    return ::chdir(c.c_str()) == 0 ? 0 : errno;
}

int RemoveDirectory(std::string_view path) {
    std::string c;
    if (!ToCPath(path, &c) || c.empty())
        return ENOENT;
    return ::rmdir(c.c_str()) == 0 ? 0 : errno;
}

bool ListDirectory(std::string_view path, std::vector<std::string>* names) {
    names->clear();
    std::string c;
    if (!ToCPath(path, &c) || c.empty())
        return false;
    DIR* dir = ::opendir(c.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir))
        names->emplace_back(entry->d_name);
    ::closedir(dir);
    return true;
}

namespace testing {
void SetWriteObserver(void (*observer)(size_t size)) {
    gWriteObserver = observer;
}
}  // namespace testing

}  // namespace iw::filesys
