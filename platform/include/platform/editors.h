// The desktop's editors for a file: the programs the desktop offers for a
// file's type (its .desktop entries and the user's default choices), a
// program the user picks instead, starting one on a file with an argument
// list built from its Exec line, and watching the file for the editor's save.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A program that can open a file: a desktop entry, or a program the user
// chose (id empty).
struct DesktopHandler {
  // The desktop file id ("org.gnome.gThumb.desktop", a file in a subfolder
  // "kde-okular.desktop"); empty for a chosen program.
  std::string id;
  // What the user sees: the entry's Name, or the program's file name.
  std::string name;
  // The Exec line split into its words, unquoted, field codes still in
  // them ("%f", "--file=%u"); a chosen program is {path, "%f"}.
  std::vector<std::string> exec;
  // The entry's file (empty for a chosen program).
  std::filesystem::path desktopFile;
  std::string icon;
};

// The MIME type of a file (its content, then its name) and of bytes; the
// file name extension the desktop prefers for a type ("png"; empty when it
// has none).
std::string mimeTypeOfFile(const std::filesystem::path& file);
std::string mimeTypeOfData(const std::vector<uint8_t>& bytes);
std::string preferredSuffix(std::string_view mimeType);

// The handlers of a MIME type: the user's and the system's default choices
// first (mimeapps.list, "Default Applications", in the order of the XDG
// configuration and data folders), then every other application entry of
// the XDG data folders whose MimeType lists the type, by name. A type
// "image/*" stands for every image type. Hidden entries, entries that are
// not applications, entries without Exec and those whose TryExec program
// is missing are left out, and so are the associations the user removed;
// an id found in two folders is the one of the first folder.
std::vector<DesktopHandler> desktopHandlers(std::string_view mimeType);
// The entry of a desktop file id, searched in the XDG data folders; none
// when it is missing or unusable (as above).
std::optional<DesktopHandler> desktopHandler(std::string_view id);
// Reads one .desktop file; none when it is unusable.
std::optional<DesktopHandler> readDesktopFile(const std::filesystem::path& file, std::string id);
// A program the user chose: its path and the file as the one argument.
DesktopHandler programHandler(const std::filesystem::path& program);

// The argument list that opens the file with the handler: the Exec words
// with the first file or URL field code (%f %F %u %U) replaced by the
// file's absolute path, %c by the name, %k by the desktop file, %i by
// "--icon" and the icon (or nothing), %% by "%", other codes dropped; the
// path is appended as a last argument when the line has no file code. The
// path is always exactly one argument: nothing in a file name is read as
// quoting, a field code or a shell word. Empty when the handler has no
// program.
std::vector<std::string> handlerArguments(const DesktopHandler& handler, const std::filesystem::path& file);
// Starts the handler on the file through launch() with that argument list.
bool launchHandler(const DesktopHandler& handler, const std::filesystem::path& file,
                   std::string* error = nullptr);

// Watches a file for a change by an editor. The file's signature (device,
// inode, size and modification time in nanoseconds) is taken at the start;
// changed() answers true once the signature differs from the start and has
// stayed the same since the previous call, so that a save still being
// written is not taken half-done. An editor that saves by writing a new
// file and renaming it over the old one changes the inode and is seen too.
// A file that has gone is no change (the editor may be replacing it).
class FileWatch {
 public:
  explicit FileWatch(std::filesystem::path file);
  bool changed();
  // Whether the file differs from the start now, settled or not (what the
  // last look at a confirmed edit takes).
  bool differs() const;
  // Takes the present state as the new start.
  void rebase();
  const std::filesystem::path& file() const { return file_; }

  struct Signature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Signature&) const = default;
  };
  static Signature signatureOf(const std::filesystem::path& file);

 private:
  std::filesystem::path file_;
  Signature start_;
  std::optional<Signature> last_;
};

}  // namespace plat
