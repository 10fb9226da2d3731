#pragma once
// The command line of the program: one document path, the print switch "-p"
// and the embedding switch (item 10 of string list 20150, any case), and the
// hand-over of a later start's command line to the running instance.
//
// Paths are POSIX paths: only "-" starts a switch ("/" starts a path). The
// path is the word after the switch (or the first word); words after it are
// ignored. It is looked up with realpath, which gives the file's absolute
// path with its links resolved; a path naming no file, or longer than
// kMaxCommandLinePath bytes, gives none.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class SingleInstance;
}

namespace iw {

inline constexpr int32_t kCommandWordsList = 20150;
inline constexpr int32_t kEmbeddingWordItem = 10;
inline constexpr size_t kMaxCommandLinePath = 4095;
// The private message of a waiting hand-over.
inline constexpr uint32_t kHandOverMessage = 32805;

// The document path (none when absent); embedding mode 0 normal, 1 the
// embedding switch without a path, 2 with one; print flag 0 or 1.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& words, int32_t* embeddingMode,
                                            int32_t* printFlag);

// The line a later start hands over: its switch and its path made absolute
// (the running instance has another working folder), the words separated by
// NUL bytes. Empty when the line would be longer than the running instance
// reads, so that a cut path is never opened.
std::string MakeForwardedLine(const std::vector<std::string>& words);
// Sends the line to the running instance, which raises its frame (and opens
// the path when the line holds one). False when none listens.
bool ForwardCommandLine(plat::SingleInstance& instance, const std::vector<std::string>& words);
// Decides how a start goes on: true when another instance runs and took this
// start's command line, so this start ends; false when this start is the
// first (it now holds the instance) or could not hand over (the instance's
// folder failed its checks, or the running instance no longer listens), so
// it runs on its own and the user's request is not lost.
bool HandedOverToRunningInstance(plat::SingleInstance& instance, const std::vector<std::string>& words);
// The path of the hand-over waiting for the frame (its print switch and
// embedding switch are not used); empty when none waits or it names no file.
std::string ReadForwardedCommandLine();

}  // namespace iw
