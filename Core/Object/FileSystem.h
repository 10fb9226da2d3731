#pragma once
// The file and folder operations the file objects use, in one place so that
// they can move behind the platform layer unchanged. POSIX underneath: paths
// are UTF-8 with "/" as separator; a path with an embedded NUL byte names no
// file (every operation on it fails).
//
// Every operation reports failure through its result and never raises; the
// callers turn failures into their own error codes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iw::filesys {

// An open file: a descriptor, or kNoFile.
using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

inline constexpr char kSeparator = '/';

// 0: read, an existing file; 1: write, created or truncated; 2: read and
// write, an existing file. Directories are refused.
FileHandle OpenFile(std::string_view path, int mode);
// Closes the handle; false when closing reported an error.
bool CloseFile(FileHandle file);
// Reads up to size bytes (fewer only at the end of the file); the number
// read in *got. False on a read error.
bool ReadFile(FileHandle file, void* buffer, size_t size, size_t* got);
// Writes size bytes as one piece; the number written in *put (fewer than
// size when the medium is full). False on a write error.
bool WriteFile(FileHandle file, const void* buffer, size_t size, size_t* put);
// Moves the file pointer to an absolute position; false when it cannot.
bool SeekFile(FileHandle file, int64_t position);
// The file pointer and the file's size; -1 when they cannot be read.
int64_t FilePosition(FileHandle file);
int64_t FileSize(FileHandle file);

// Whether the path names something that is not a directory.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// Creation (birth, or status change where the file system keeps no birth
// time) and modification times in seconds since 1970; false when the
// status cannot be read.
bool FileTimes(std::string_view path, int64_t* created, int64_t* modified);
bool DeleteFile(std::string_view path);
// Renames from over to, replacing a file at to.
bool MoveFile(std::string_view from, std::string_view to);
// Whether the path may be written (forWrite) or read.
bool CanAccess(std::string_view path, bool forWrite);

// The process's current directory; empty when it cannot be read.
std::string CurrentDirectory();
// Makes path the current directory; 0 or the C library's error number.
int ChangeDirectory(std::string_view path);
// Removes an empty directory; 0 or the C library's error number.
int RemoveDirectory(std::string_view path);
// The names of a directory's entries in the order the system gives them,
// "." and ".." included; false (names empty) when it cannot be read.
bool ListDirectory(std::string_view path, std::vector<std::string>* names);

namespace testing {
// Called with the size of every piece WriteFile is asked to write; null
// removes the observer.
void SetWriteObserver(void (*observer)(size_t size));
}  // namespace testing

}  // namespace iw::filesys
