/*
 * Reads the start-up words, at most one switch and one path, and hands them to an instance that is
 * already running. HandedOverToRunningInstance decides which instance goes on; MakeForwardedLine
 * packs the words into one line and ReadForwardedCommandLine unpacks it on the other side. Both
 * sides split words by the same rules, in SplitWords.
 */
#include "Win/Shell/CommandLine.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "Core/Resources/AppResources.h"
#include "platform/app.h"
#include "platform/sys.h"

namespace iw {

namespace cmdline_detail {

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 may
    // have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The switch word (after "-") and the index of the path word.
struct Split {
    std::string switchWord;
    bool hasSwitch = false;
    size_t pathIndex = 0;
};

// Empty words are skipped, and only the first other word can be a switch. The words "", "-p", "",
// "a.doc" give the switch "p" and index 3. Without a path the index equals the number of words.
Split SplitWords(const std::vector<std::string>& words) {
    Split s;
    size_t i = 0;
    while (i < words.size() && words[i].empty())
        ++i;
    if (i < words.size() && words[i][0] == '-') {
        s.hasSwitch = true;
        s.switchWord = words[i].substr(1);
        ++i;
    }
    while (i < words.size() && words[i].empty())
        ++i;
    s.pathIndex = i;
    return s;
}

}  // namespace cmdline_detail

// The embedding mode is 0 without the switch, 1 for the switch alone and 2 when a path word
// follows, even one that names no usable file. Either output pointer may be null.
std::optional<std::string> ParseCommandLine(const std::vector<std::string>& words, int32_t* embeddingMode,
                                            int32_t* printFlag) {
    int32_t embedding = 0, print = 0;
    std::string embeddingWord = LoadListString(kCommandWordsList, kEmbeddingWordItem);
    cmdline_detail::Split s = cmdline_detail::SplitWords(words);
    bool embeddingSwitch = false;
    if (s.hasSwitch) {
        // The emptiness test keeps a lone "-" from matching when the list has no embedding word.
        // This word is compared without regard to case, whereas "p" must be lower case.
        if (!embeddingWord.empty() && cmdline_detail::EqualNoCase(s.switchWord, embeddingWord))
            embeddingSwitch = true;
        else if (s.switchWord == "p")
            print = 1;
    }
    std::optional<std::string> path;
    if (s.pathIndex < words.size()) {
        const std::string& word = words[s.pathIndex];
        if (embeddingSwitch)
            embedding = 2;
        // A NUL inside the word would end the C string early, and realpath would then resolve a
        // different, shorter name.
        if (word.size() <= kMaxCommandLinePath && word.find('\0') == std::string::npos) {
            char resolved[PATH_MAX];
            if (::realpath(word.c_str(), resolved) && std::filesystem::is_regular_file(resolved))
                path = std::string(resolved);
        }
    } else if (embeddingSwitch) {
        embedding = 1;
    }
    if (embeddingMode)
        *embeddingMode = embedding;
    if (printFlag)
        *printFlag = print;
    return path;
}

std::string MakeForwardedLine(const std::vector<std::string>& words) {
    cmdline_detail::Split s = cmdline_detail::SplitWords(words);
    std::string line;
    if (s.hasSwitch)
        line = "-" + s.switchWord;
    if (s.pathIndex < words.size()) {
        std::error_code ec;
        // Made absolute here because the running instance may have another current directory.
        std::filesystem::path absolute = std::filesystem::absolute(words[s.pathIndex], ec);
        if (ec)
            return {};
        // NUL separates the words, so spaces in a path survive: "-p" and "a b.doc" started in
        // /work become "-p", NUL, "/work/a b.doc".
        if (!line.empty())
            line.push_back('\0');
        line += absolute.string();
    }
    // The running instance reads at most kMaxHandOverBytes: a longer line
    // only raises the frame.
    if (line.size() > plat::kMaxHandOverBytes)
        return {};
    return line;
}

bool ForwardCommandLine(plat::SingleInstance& instance, const std::vector<std::string>& words) {
    return instance.signalFirst(MakeForwardedLine(words));
}

// True means this process can end, its line delivered. False means that it is the first instance,
// or that signalling the first one failed.
bool HandedOverToRunningInstance(plat::SingleInstance& instance, const std::vector<std::string>& words) {
    if (instance.acquire())
        return false;
    return ForwardCommandLine(instance, words);
}

std::string ReadForwardedCommandLine() {
    std::string line;
    if (!plat::readForwardedCommandLine(line) || line.empty())
        return {};
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        size_t end = line.find('\0', start);
        // The last word has no NUL after it and runs to the end of the line.
        words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    int32_t embedding = 0, print = 0;
    // The switch is parsed so that the path word is found; just the path is returned, empty if it
    // names no regular file.
    std::optional<std::string> path = ParseCommandLine(words, &embedding, &print);
    return path ? *path : std::string();
}

}  // namespace iw
