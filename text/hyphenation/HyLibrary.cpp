// The hyphenation library: opening a dictionary, the pattern and exception
// passes over a word's sorted suffixes, the language rules and the ranking.

#include "text/hyphenation/HyLibrary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/hyphenation/HyCharTables.h"

namespace iw {

namespace {

// The ids are 1-based and follow the row order of kLanguages, so kDutch, 10, is row 9. A
// dictionary stores its id in its second byte, so renumbering would make existing files select
// another language's rules.
enum Lang : int32_t {
    kEnglish = 1,
    kGerman,
    kFrench,
    kSpanish,
    kItalian,
    kBritish,
    kSwedish,
    kDanish,
    kNorwegian,
    kDutch,
    kPortuguese,
    kBrazilian,
    kCanadianFrench,
    kSwissGerman,
    kNynorsk,
    kFinnish,
    kCatalan,
    kRussian,
    kUkrainian,
    kBulgarian,
    kSerbian,
    kCzech,
    kPolish,
    kRumanian,
    kGreek,
    kTurkish,
    kIcelandic,
    kHungarian
};

// charSet is 1-based, so HyOpen subtracts one before it indexes the character tables. The three
// texts are the spellings HyLanguageId accepts; letter case aside, upper differs from name where
// an underscore replaces the hyphen, as in CANADIAN_FRENCH.
struct LanguageRow {
    const char* name;
    const char* upper;
    const char* stem;
    int32_t charSet;
};

// Rows are looked up as id - 1, so a new row has to go in together with its Lang value and
// kHyLanguageCount. With fewer rows than the count, the rest would be zero-filled and EqualNoCase
// would read through null pointers.
constexpr LanguageRow kLanguages[kHyLanguageCount] = {
    {"English", "ENGLISH", "eng", 1},
    {"German", "GERMAN", "grm", 1},
    {"French", "FRENCH", "frn", 1},
    {"Spanish", "SPANISH", "spn", 1},
    {"Italian", "ITALIAN", "itl", 1},
    {"British", "BRITISH", "brt", 1},
    {"Swedish", "SWEDISH", "swd", 1},
    {"Danish", "DANISH", "dan", 1},
    {"Norwegian", "NORWEGIAN", "nrw", 1},
    {"Dutch", "DUTCH", "dut", 1},
    {"Portuguese", "PORTUGUESE", "prt", 1},
    {"Brazilian", "BRAZILIAN", "brz", 1},
    {"Canadian-French", "CANADIAN_FRENCH", "cfr", 1},
    {"Swiss-German", "SWISS_GERMAN", "sgr", 1},
    {"Nynorsk", "NYNORSK", "nyn", 1},
    {"Finnish", "FINNISH", "fin", 1},
    {"Catalan", "CATALAN", "ctl", 1},
    {"Russian", "RUSSIAN", "rus", 2},
    {"Ukrainian", "UKRAINIAN", "ukr", 2},
    {"Bulgarian", "BULGARIAN", "blg", 2},
    {"Serbian", "SERBIAN", "srb", 2},
    {"Czech", "CZECH", "cze", 3},
    {"Polish", "POLISH", "pol", 3},
    {"Rumanian", "RUMANIAN", "rum", 3},
    {"Greek", "GREEK", "grk", 4},
    {"Turkish", "TURKISH", "trk", 5},
    {"Icelandic", "ICELANDIC", "ice", 1},
    {"Hungarian", "HUNGARIAN", "hun", 3},
};

constexpr uint8_t kMiddleDot = 0xFA;  // set 1

// Folds just a to z and leaves other bytes as they are, whatever the C locale. The final test
// makes the length count: "eng" against "english" stops at the end of the first, where NUL and 'l'
// differ.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// unique_ptr calls its deleter for a non-null pointer alone, so a failed fopen does not reach
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One decoded pattern: its key and its value symbols.
struct Pattern {
    std::string key;
    // A value packs a position with a level, or with a bit that forbids the break; RunPass unpacks
    // patterns and exceptions differently.
    std::vector<uint8_t> values;
};

// The three vectors have one element per block and must stay the same length. An offset counts
// bytes from the start of the dictionary's section. The pairs (first, second) have to ascend,
// because FindBlock stops at the first greater one.
struct Index {
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> first;   // per block, expanded from the pairs
    std::vector<uint8_t> second;  // per block
};

}  // namespace

// Lookups change the handle (file position, page buffer, decoded blocks), so two threads must not
// use one handle at the same time. Decoded blocks stay for the handle's life, which lets RunPass
// keep a pointer to one while it works.
struct HyHandle {
    std::unique_ptr<std::FILE, FileCloser> file;
    int32_t firstPage = 0;
    uint8_t page[kHyPageSize] = {};
    // -1 means that the buffer holds no usable page.
    int64_t pageNumber = -1;
    int64_t pageCount = 0;  // pages of the language section the file holds
    int32_t language = 0;
    bool flag = false;
    uint8_t shared1 = 0, shared2 = 0;
    uint32_t counts[9] = {};
    uint8_t map1[256] = {}, map2[256] = {};
    Index patterns, exceptions;
    uint8_t specialData = 0;
    std::vector<std::pair<std::string, std::string>> special;  // key, data bytes; sorted by key
    std::vector<std::string> suffixes;                         // in reading order
    // Rows of the static tables for the language's character set, chosen by HyOpen and not owned.
    const uint8_t* ctype = nullptr;
    const uint8_t* lower = nullptr;
    const uint8_t* unacc = nullptr;
    // The decoded block the last lookup used.
    int64_t cachedBlock = -1;
    const Index* cachedIndex = nullptr;
    std::vector<Pattern> cached;
    bool cachedBad = false;
    // Every block decoded so far, of the patterns [0] and exceptions [1]:
    // state 0 not yet, 1 decoded, 2 damaged.
    std::vector<uint8_t> decodedState[2];
    std::vector<std::vector<Pattern>> decoded[2];
};

namespace {

// A count of zero succeeds without calling fread, so the data pointer of an empty vector, which
// may be null, is not passed on.
bool ReadExact(std::FILE* f, void* to, size_t n) {
    return n == 0 || std::fread(to, 1, n, f) == n;
}

// Little-endian: the bytes 0x34 0x12 give 0x1234. The top byte is widened to unsigned before its
// shift, since a byte of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t Number(const uint8_t* p, int32_t width) {
    return width == 2 ? static_cast<uint32_t>(p[0] | p[1] << 8)
                      : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Reads a block index laid out as count numbers, then pairSize bytes of
// (first character, block count) pairs, then count second characters.
bool ReadIndex(std::FILE* f, int32_t width, uint32_t count, uint32_t pairSize, uint64_t sectionBytes, Index& index) {
    // An odd size would leave a first character without its block count.
    if (pairSize % 2 != 0)
        return false;
    std::vector<uint8_t> raw(static_cast<size_t>(count) * static_cast<size_t>(width));
    if (!ReadExact(f, raw.data(), raw.size()))
        return false;
    index.offsets.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        index.offsets[i] = Number(raw.data() + static_cast<size_t>(i) * static_cast<size_t>(width), width);
        // A block that starts past the section's end could not be read, so the dictionary is
        // refused at opening and not at some later word.
        if (index.offsets[i] >= sectionBytes)
            return false;
    }
    std::vector<uint8_t> pairs(pairSize);
    index.second.resize(count);
    if (!ReadExact(f, pairs.data(), pairs.size()) || !ReadExact(f, index.second.data(), count))
        return false;
    index.first.clear();
    // The pairs ('a', 3) and ('b', 2) expand to a a a b b, one entry per block. The total has to
    // equal count, or first would be out of step with offsets and second.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        index.first.insert(index.first.end(), pairs[i + 1], pairs[i]);
    return index.first.size() == count;
}

}  // namespace

// Reads the header, counts, symbol maps, block indexes, special table and suffix list in file
// order, with each read going on where the last one ended. The patterns themselves stay in the
// file until Decoded asks for them. The caller owns the result and frees it with HyClose. Null
// comes with a code in *error, unless path or error was itself null.
HyHandle* HyOpen(const char* path, int32_t firstPage, int32_t* error) {
    if (!path || !error)
        return nullptr;
    *error = 0;
    // While the unique_ptr holds the handle, the early returns below free it and close the file;
    // release at the end hands it to the caller.
    std::unique_ptr<HyHandle> h(new (std::nothrow) HyHandle);
    if (!h) {
        *error = kHyErrMemory;
        return nullptr;
    }
    h->file.reset(std::fopen(path, "rb"));
    if (!h->file || firstPage < 0) {
        *error = kHyErrOpen;
        return nullptr;
    }
    std::FILE* f = h->file.get();
    // Offsets and page numbers count from this start, so a dictionary can lie inside a larger
    // file.
    const int64_t start = static_cast<int64_t>(firstPage) * kHyPageSize;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        *error = kHyErrRead;
        return nullptr;
    }
    const int64_t size = std::ftell(f);
    uint8_t head[6];
    // ftell gives -1 on failure, which is below start and so refused here as well. This also keeps
    // the unsigned subtraction that follows from wrapping.
    if (size < start || std::fseek(f, static_cast<long>(start), SEEK_SET) != 0 || !ReadExact(f, head, 6)) {
        *error = kHyErrRead;
        return nullptr;
    }
    const uint64_t sectionBytes = static_cast<uint64_t>(size - start);
    // Rounds up: a section one byte longer than a page counts as two pages, and LoadPage
    // zero-fills what the second lacks.
    h->pageCount = static_cast<int64_t>((sectionBytes + kHyPageSize - 1) / kHyPageSize);
    if (head[2] != 'H' || head[3] != 'Y') {
        *error = kHyErrMagic;
        return nullptr;
    }
    if (head[0] != 6 && head[0] != 7) {
        *error = kHyErrFormat;
        return nullptr;
    }
    // One byte carries both: 0x8A is language 10, Dutch, with the flag set. DutchRules picks its
    // rule set by the flag.
    h->language = head[1] & 0x7F;
    h->flag = (head[1] & 0x80) != 0;
    if (!HyLanguageSupported(h->language)) {
        *error = kHyErrLanguage;
        return nullptr;
    }
    // Format 6 stores counts and offsets in two bytes, format 7 in four; the rest is read alike.
    const int32_t width = head[0] == 6 ? 2 : 4;
    uint8_t raw[36];
    if (!ReadExact(f, raw, static_cast<size_t>(9 * width))) {
        *error = kHyErrRead;
        return nullptr;
    }
    h->shared1 = head[4];
    h->shared2 = head[5];
    uint64_t tableBytes = 0;
    for (int i = 0; i < 9; ++i) {
        h->counts[i] = Number(raw + i * width, width);
        tableBytes += h->counts[i];
    }
    // No table may claim more bytes than the file holds: checked before
    // anything is allocated.
    const uint32_t* n = h->counts;
    // In format 6, 10 pattern blocks with 8 pair bytes need 10 * 3 + 8 = 38 bytes: per block two
    // for the offset and one for the second character. The sum is made in 64 bits so that large
    // counts cannot wrap it below the limit.
    const uint64_t need = 2ull * 256 + static_cast<uint64_t>(n[0]) * (static_cast<uint64_t>(width) + 1) + n[2] +
                          static_cast<uint64_t>(n[3]) * (static_cast<uint64_t>(width) + 1) + n[5] + n[6] + n[7];
    if (tableBytes > sectionBytes * 4 || need > sectionBytes) {
        *error = kHyErrRead;
        return nullptr;
    }
    // The order of these reads is the order in the file. Without exception blocks their index is
    // skipped, and HyHyphenate tests the same count before it runs the exception pass.
    if (!ReadExact(f, h->map1, 256) || !ReadExact(f, h->map2, 256) ||
        !ReadIndex(f, width, n[0], n[2], sectionBytes, h->patterns) ||
        (n[3] > 0 && !ReadIndex(f, width, n[3], n[5], sectionBytes, h->exceptions))) {
        *error = kHyErrRead;
        return nullptr;
    }
    if (n[6] > 0) {
        uint8_t lead = 0;
        // n[6] includes the leading byte, hence the minus one. That byte tells how many data bytes
        // stand in front of each key.
        std::string table(n[6] - 1, '\0');
        if (!ReadExact(f, &lead, 1) || !ReadExact(f, table.data(), table.size())) {
            *error = kHyErrRead;
            return nullptr;
        }
        h->specialData = lead;
        size_t p = 0;
        // With lead 1, the bytes 2 'a' 'b' NUL become the key "ab" with the data byte 2. A last
        // key without its NUL is dropped.
        while (p + lead < table.size()) {
            const size_t end = table.find('\0', p + lead);
            if (end == std::string::npos)
                break;
            h->special.emplace_back(table.substr(p + lead, end - p - lead), table.substr(p, lead));
            p = end + 1;
        }
        // SpecialEntry searches by halving and depends on this order.
        std::sort(h->special.begin(), h->special.end());
    }
    if (n[7] > 0) {
        std::string table(n[7], '\0');
        if (!ReadExact(f, table.data(), table.size())) {
            *error = kHyErrRead;
            return nullptr;
        }
        size_t p = 0;
        // Stops after n[8] strings or at the table's end, whichever comes first. Unlike a special
        // key, a last string without a terminator is still taken.
        for (uint32_t k = 0; k < n[8] && p < table.size(); ++k) {
            size_t end = table.find('\0', p);
            if (end == std::string::npos)
                end = table.size();
            std::string s = table.substr(p, end - p);
            // The strings are stored back to front: "gni" becomes "ing", which HyRankPoints can
            // compare with the end of a word directly.
            std::reverse(s.begin(), s.end());
            if (!s.empty())
                h->suffixes.push_back(s);
            p = end + 1;
        }
    }
    const int32_t set = kLanguages[h->language - 1].charSet - 1;
    h->ctype = hy::kHyCtype[set];
    h->lower = hy::kHyToLower[set];
    h->unacc = hy::kHyToUnacc[set];
    h->firstPage = firstPage;
    return h.release();
}

void HyClose(HyHandle* handle) {
    delete handle;
}

namespace {

// Either flag makes HyHyphenate clear the levels around boundary marks; kFlagHyphen also makes it
// set the points at hyphens.
constexpr uint8_t kFlagHyphen = 1;
constexpr uint8_t kFlagOther = 2;

bool IsLetter(const HyHandle* h, uint8_t c) {
    return (h->ctype[c] & hy::kHyLetter) != 0;
}

// The hyphen shares the joiner class and is excluded here, because it has its own branch in
// HyHyphenate. The middle dot passes as an apostrophe, which is how it becomes a boundary in
// Catalan.
bool IsApostrophe(const HyHandle* h, uint8_t c) {
    return c == '\'' || (c != '-' && (h->ctype[c] & hy::kHyJoiner) != 0);
}

bool LoadPage(HyHandle* h, int64_t number) {
    if (number == h->pageNumber)
        return true;
    // The old page is forgotten first: if the seek or the read fails, the overwritten buffer must
    // not pass for a loaded page on the next call.
    h->pageNumber = -1;
    if (number >= h->pageCount)
        return false;
    const int64_t at = (static_cast<int64_t>(h->firstPage) + number) * kHyPageSize;
    std::memset(h->page, 0, sizeof h->page);
    if (std::fseek(h->file.get(), static_cast<long>(at), SEEK_SET) != 0)
        return false;
    // The last page of a file may be short; what it lacks reads as zero.
    const size_t got = std::fread(h->page, 1, kHyPageSize, h->file.get());
    if (got == 0)
        return false;
    h->pageNumber = number;
    return true;
}

// Decodes every pattern of one block into h->cached. False for a page that
// cannot be read; a damaged stream sets cachedBad.
bool DecodeBlock(HyHandle* h, const Index& index, size_t block) {
    if (h->cachedIndex == &index && h->cachedBlock == static_cast<int64_t>(block))
        return true;
    h->cached.clear();
    h->cachedBad = false;
    h->cachedIndex = nullptr;
    const uint32_t offset = index.offsets[block];
    if (!LoadPage(h, offset / kHyPageSize))
        return false;
    h->cachedIndex = &index;
    h->cachedBlock = static_cast<int64_t>(block);
    size_t at = offset % kHyPageSize;
    int pending = -1;
    // Yields the next symbol. A byte stands for one or two of them: map1 gives the first, and a
    // nonzero map2 entry is kept in pending for the following call.
    auto next = [&](uint8_t& sym) -> bool {
        if (pending >= 0) {
            sym = static_cast<uint8_t>(pending);
            pending = -1;
            return true;
        }
        // A block's stream has to end within its page; running off the page marks the block as
        // damaged.
        if (at >= kHyPageSize)
            return false;
        const uint8_t b = h->page[at++];
        sym = h->map1[b];
        if (h->map2[b])
            pending = h->map2[b];
        return true;
    };
    uint8_t control = 0;
    if (!next(control)) {
        h->cachedBad = true;
        return true;
    }
    // The stream does not repeat the block's first character. A first control of 2 keeps it, since
    // keep is then 1.
    std::string key(1, static_cast<char>(index.first[block]));
    uint8_t sharedBits = 0;
    // The low five bits of a control are one more than the number of characters kept from the
    // previous key, and zero there ends the block. For example, 0x23 keeps two characters and, by
    // its bit 0x20, puts shared1 in front of the entry's values. With both high bits set shared1
    // is taken.
    while ((control & 0x1F) != 0) {
        const size_t keep = static_cast<size_t>((control & 0x1F) - 1);
        if (keep > key.size()) {
            h->cachedBad = true;
            return true;
        }
        key.resize(keep);
        sharedBits = control & 0x60;
        Pattern p;
        if (sharedBits & 0x20)
            p.values.push_back(h->shared1);
        else if (sharedBits & 0x40)
            p.values.push_back(h->shared2);
        uint8_t sym = 0;
        if (!next(sym)) {
            h->cachedBad = true;
            return true;
        }
        // Values lie below kHyBoundary and key characters from it on, so the stream needs no
        // separators. A zero among the values counts as damage.
        while (sym < kHyBoundary) {
            if (sym == 0) {
                h->cachedBad = true;
                return true;
            }
            p.values.push_back(sym);
            if (!next(sym)) {
                h->cachedBad = true;
                return true;
            }
        }
        // The symbol that ends the key characters is already the control of the next entry, so it
        // is passed on and not read again. A key may hold kMaxHyphenWord - 1 characters at most.
        while (sym >= kHyBoundary) {
            key.push_back(static_cast<char>(sym));
            if (key.size() > kMaxHyphenWord - 1 || !next(sym)) {
                h->cachedBad = true;
                return true;
            }
        }
        p.key = key;
        h->cached.push_back(std::move(p));
        control = sym;
    }
    return true;
}

// The decoded patterns of a block, decoded once per handle; null for a page
// that cannot be read or a damaged stream.
const std::vector<Pattern>* Decoded(HyHandle* h, const Index& index, size_t block) {
    // index has to be one of the handle's own two, because its address picks the store.
    const int which = &index == &h->patterns ? 0 : 1;
    auto& state = h->decodedState[which];
    auto& decoded = h->decoded[which];
    if (state.size() != index.offsets.size()) {
        state.assign(index.offsets.size(), 0);
        decoded.assign(index.offsets.size(), {});
    }
    if (state[block] == 0) {
        if (!DecodeBlock(h, index, block))
            return nullptr;  // an unreadable page is tried again
        // State 2 keeps a damaged block from being decoded again. The cache marks are reset after
        // the move, or DecodeBlock could take the emptied vector for the contents of this block.
        state[block] = h->cachedBad ? 2 : 1;
        decoded[block] = std::move(h->cached);
        h->cached.clear();
        h->cachedBlock = -1;
        h->cachedIndex = nullptr;
    }
    return state[block] == 1 ? &decoded[block] : nullptr;
}

// The last block whose first two key characters are not greater than
// (a, b), searched forward from cursor; -1 for none yet.
int64_t FindBlock(const Index& index, int64_t cursor, uint8_t a, uint8_t b) {
    // Going forward from cursor is enough because RunPass takes the suffixes in sorted order. With
    // blocks (a,b), (a,n) and (c,a), the pair (a,p) gives block 1 and a following (c,b) moves on
    // to block 2.
    int64_t found = cursor;
    for (size_t i = static_cast<size_t>(std::max<int64_t>(cursor, 0)); i < index.offsets.size(); ++i) {
        const uint8_t f = index.first[i], s = index.second[i];
        if (f > a || (f == a && s > b))
            break;
        found = static_cast<int64_t>(i);
    }
    return found;
}

// One pass over the sorted suffixes. False when the word must get no
// points (unreadable page, damaged block, value outside the word).
bool RunPass(HyHandle* h, const Index& index, bool exceptions, const uint8_t* text, int32_t textLength,
             const std::vector<int32_t>& suffixes, std::vector<uint8_t>& levels) {
    int64_t cursor = -1;
    for (int32_t s : suffixes) {
        int32_t from = s;
        // Exceptions are tried just at the start of a run: the suffix has to begin with a boundary
        // mark, and the key is matched from the letter after it. The break counts on boundary
        // marks sorting ahead of letters, so that the first other suffix ends the pass.
        if (exceptions) {
            if (text[s] != kHyBoundary)
                break;
            from = s + 1;
        }
        if (from >= textLength)
            continue;
        const uint8_t a = text[from];
        const uint8_t b = from + 1 < textLength ? text[from + 1] : 0;
        cursor = FindBlock(index, cursor, a, b);
        if (cursor < 0)
            continue;
        // A run of blocks with the same first two characters holds one
        // group of keys: decode it whole.
        size_t runStart = static_cast<size_t>(cursor);
        while (runStart > 0 && index.first[runStart - 1] == index.first[runStart] &&
               index.second[runStart - 1] == index.second[runStart])
            --runStart;
        for (size_t blockNo = runStart; blockNo <= static_cast<size_t>(cursor); ++blockNo) {
            const std::vector<Pattern>* block = Decoded(h, index, blockNo);
            if (!block)
                return false;
            // Keys are sorted: the prefixes of the suffix from its first
            // two characters on lie between those and the suffix itself,
            // shortest first. Each length is found by halving from where
            // the shorter one was; once no key starts with the suffix's
            // first len characters, none starts with a longer part of it.
            const std::string_view suffix(reinterpret_cast<const char*>(text + from),
                                          static_cast<size_t>(textLength - from));
            const auto keyBefore = [](const Pattern& p, std::string_view k) { return p.key < k; };
            auto it = block->begin();
            for (size_t len = std::min<size_t>(2, suffix.size()); len <= suffix.size(); ++len) {
                const std::string_view prefix = suffix.substr(0, len);
                it = std::lower_bound(it, block->end(), prefix, keyBefore);
                if (it == block->end() || std::string_view(it->key).substr(0, len) != prefix)
                    break;
                // Several entries may share a key and each adds its values. The loop leaves the
                // iterator past them, where the search for the next length goes on.
                for (; it != block->end() && std::string_view(it->key) == prefix; ++it) {
                    const Pattern& p = *it;
                    for (uint8_t v : p.values) {
                        if (v == 0)
                            continue;
                        // A pattern value is position * 8 + level: 27 is position 3, level 3, and
                        // lands on levels[s + 2]. An exception value has its position in the low
                        // five bits: 3 allows the break at levels[s + 3], after the run's second
                        // letter, and 0x23 forbids the same break.
                        const int32_t pos = exceptions ? s + (v & 0x1F) : s - 1 + v / 8;
                        // A position outside the word rejects the whole word: the pattern value 5
                        // at s = 0 would give index -1.
                        if (pos < 0 || pos >= static_cast<int32_t>(levels.size()))
                            return false;
                        // Among patterns the highest level wins, whatever their order. An
                        // exception overwrites, so its pass has to come second; places it does not
                        // list keep their pattern level.
                        if (exceptions)
                            levels[static_cast<size_t>(pos)] = (v & 0x20) ? 0 : 1;
                        else
                            levels[static_cast<size_t>(pos)] = std::max<uint8_t>(levels[static_cast<size_t>(pos)], v & 7);
                    }
                }
            }
        }
    }
    return true;
}

// Tests the unaccented form, so an accented vowel counts as its base letter. c has to be lower
// case already, as the letters in lw are.
bool IsVowel(const HyHandle* h, uint8_t c, bool withY) {
    const uint8_t u = h->unacc[c];
    return u == 'a' || u == 'e' || u == 'i' || u == 'o' || u == 'u' || (withY && u == 'y');
}

// The special-table entry for key, or the one just before it when its key
// is a prefix of key; null otherwise.
const std::pair<std::string, std::string>* SpecialEntry(const HyHandle* h, const std::string& key, bool exact) {
    // With the keys "ab" and "b", the word "abx" lands on "b", steps back to "ab" and accepts it
    // as a prefix. Just that one neighbour is tried.
    auto it = std::lower_bound(h->special.begin(), h->special.end(), key,
                               [](const auto& e, const std::string& k) { return e.first < k; });
    if (it != h->special.end() && it->first == key)
        return &*it;
    if (exact || it == h->special.begin())
        return nullptr;
    --it;
    return key.compare(0, it->first.size(), it->first) == 0 ? &*it : nullptr;
}

// Set 1 codes of the letters with diaeresis the Dutch rules test.
constexpr uint8_t kEDiaeresis = 0x89;
constexpr uint8_t kDiaereses[] = {0x81, 0x84, 0x89, 0x8B, 0x94};  // ü ä ë ï ö

// The Dutch rules: set A for dictionaries without the flag, set B with it.
// Positions are 0-based character indexes; the code at k is the point
// after character k.
void DutchRules(HyHandle* h, const uint8_t* lw, int32_t n, uint8_t* pts) {
    const std::string word(reinterpret_cast<const char*>(lw), static_cast<size_t>(n));
    const bool haveSpecial = !h->special.empty();
    // tAt is the index of the t, so the stem is what stands before it, "autoo" in "autootje". An
    // entry without data gives 0, which keeps it apart from an absent stem.
    auto stemData = [&](int32_t tAt) -> int32_t {  // -1: the stem is absent
        if (!haveSpecial)
            return -1;
        const auto* e = SpecialEntry(h, word.substr(0, static_cast<size_t>(tAt)), true);
        return e ? (e->second.empty() ? 0 : static_cast<uint8_t>(e->second[0])) : -1;
    };
    // The end e: the last character, or the one before a final "s".
    int32_t i = n - 1;
    if (lw[i] == 's' && i > 0)
        --i;
    const bool tje = i >= 4 && lw[i - 2] == 't' && lw[i - 1] == 'j' && lw[i] == 'e';
    if (!h->flag) {
        // The code goes in front of the ë whether or not the patterns put a point there, and the
        // word then skips the rule for "tje".
        if (lw[n - 1] == 'n' && lw[n - 2] == kEDiaeresis) {
            const int32_t at = n - 2;  // the ë
            pts[at - 1] = (at >= 3 && lw[at - 1] == 'i') ? 0x34 : 0x44;
            return;
        }
        // In "autootje" the e is at 7 and the t at 5. The rule needs no point after the t and the
        // same vowel twice before it, here o at 3 and 4. The code then goes to pts[4]: 0x64 if the
        // stem is not in the table, 0x54 if its data is not 1. With data 1 the point stays as it
        // was.
        if (!tje || i <= 4 || pts[i - 2] != 0)
            return;
        const uint8_t v1 = h->unacc[lw[i - 4]], v2 = h->unacc[lw[i - 3]];
        if (v1 != v2 || !IsVowel(h, lw[i - 3], false))
            return;
        const int32_t data = stemData(i - 2);
        if (data < 0)
            pts[i - 3] = 0x64;
        else if (data != 1)
            pts[i - 3] = 0x54;
        return;
    }
    // Set B recodes points that the patterns have already made. A point before an apostrophe
    // survives if the data of the whole word's entry starts with 2 and is cleared otherwise.
    for (int32_t k = 1; k < n; ++k) {
        if (!pts[k - 1])
            continue;
        if (lw[k] == '\'') {
            const auto* e = haveSpecial ? SpecialEntry(h, word, true) : nullptr;
            pts[k - 1] = (e && !e->second.empty() && e->second[0] == 2) ? 0xE4 : 0;
        } else if (std::find(std::begin(kDiaereses), std::end(kDiaereses), lw[k]) != std::end(kDiaereses)) {
            pts[k - 1] = 0x94;
        }
    }
    // Unlike in set A, the point before the t has to exist already. An absent stem, or data that
    // is not in the list, leaves it unchanged.
    if (!tje || i <= 4 || !pts[i - 3])
        return;
    static constexpr std::pair<int32_t, uint8_t> kCodes[] = {{3, 0x54}, {4, 0x64}, {6, 0xA4},
                                                            {7, 0xB4}, {8, 0xC4}, {9, 0xD4}};
    const int32_t data = stemData(i - 2);
    for (const auto& [d, code] : kCodes)
        if (data == d)
            pts[i - 3] = code;
}

// Changes the points in place after the patterns have set them to 4 or 0. The high four bits of a
// point take a code for a special break, while the low four hold the grade that HyRankPoints
// changes later. New codes therefore have to end in 4, as 0x24 does, or the ranking will skip
// them.
void LanguageRules(HyHandle* h, const uint8_t* lw, int32_t n, uint8_t* pts) {
    const std::string word(reinterpret_cast<const char*>(lw), static_cast<size_t>(n));
    // For words with two equal letters side by side. The entry's first data byte counts the
    // characters before the break, so 4 recodes pts[3] to 0x24, provided that a point is there.
    auto doubled = [&] {
        if (h->special.empty())
            return;
        bool any = false;
        for (int32_t i = 0; i + 1 < n; ++i)
            any = any || lw[i] == lw[i + 1];
        if (!any)
            return;
        const auto* e = SpecialEntry(h, word, false);
        if (!e || e->second.empty())
            return;
        const int32_t p = static_cast<uint8_t>(e->second[0]);
        if (p >= 1 && p < n && pts[p - 1])
            pts[p - 1] = 0x24;
    };
    switch (h->language) {
    case kGerman:
    case kSwissGerman:
        // A point between c and k goes from 0x04 to 0x14; where there is none, none is added.
        for (int32_t i = 0; i + 1 < n; ++i)
            if (lw[i] == 'c' && lw[i + 1] == 'k' && pts[i])
                pts[i] = static_cast<uint8_t>(0x10 | (pts[i] & 0x0F));
        doubled();
        break;
    case kSwedish:
    case kNorwegian:
    case kNynorsk:
        doubled();
        break;
    case kItalian: {
        if (h->special.empty())
            break;
        // For the part before the first apostrophe, a table entry replaces the pattern points
        // altogether. Its data bytes count characters, so 2 sets pts[1], and an entry without data
        // clears the part. Without an entry the pattern points stay.
        const size_t apo = word.find('\'');
        if (apo == std::string::npos || apo == 0)
            break;
        const auto* e = SpecialEntry(h, word.substr(0, apo), true);
        if (!e)
            break;
        std::fill(pts, pts + apo, uint8_t{0});
        for (char d : e->second) {
            const int32_t p = static_cast<uint8_t>(d);
            if (p >= 1 && static_cast<size_t>(p) <= apo)
                pts[p - 1] = 4;
        }
        pts[0] = 0;
        break;
    }
    case kPortuguese:
    case kBrazilian:
        // No break after an opening "cu" and none before a closing one. The length test keeps n -
        // 3 inside the word.
        if (n >= 4) {
            if (lw[0] == 'c' && lw[1] == 'u')
                pts[1] = 0;
            if (lw[n - 2] == 'c' && lw[n - 1] == 'u')
                pts[n - 3] = 0;
        }
        break;
    case kDutch:
        if (n > 3)
            DutchRules(h, lw, n, pts);
        break;
    case kCatalan:
        // The dot gets its point even though the patterns gave none: it was a boundary mark to
        // them, and the levels beside it were cleared.
        for (int32_t i = 0; i + 1 < n; ++i)
            if (lw[i] == kMiddleDot)
                pts[i] = 0x84;
        break;
    default:
        break;
    }
}

}  // namespace

// Folds the word into text with boundary marks, sorts its suffixes, runs the pattern and then the
// exception pass over levels, and turns the levels into points, which the language and hyphen
// rules then adjust. points needs room for the whole word; characters past kMaxHyphenWord - 1 get
// no point. The result is the number of points, and 0 also when the dictionary cannot be read.
int32_t HyHyphenate(const uint8_t* word, uint8_t* points, HyHandle* h) {
    if (!word || !points || !h)
        return 0;
    const int32_t fullLength = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(word)));
    std::memset(points, 0, static_cast<size_t>(fullLength));
    const int32_t n = std::min<int32_t>(fullLength, kMaxHyphenWord - 1);
    if (n == 0)
        return 0;
    uint8_t flags = 0;
    // text[0] and text[n + 1] are boundary marks; text[i + 1] is word[i].
    uint8_t text[kMaxHyphenWord + 2] = {};
    text[0] = kHyBoundary;
    int32_t runStart = 1;
    auto blankTo = [&](int32_t from, int32_t to) {
        for (int32_t k = from; k < to; ++k)
            text[k] = kHyBoundary;
    };
    // Closes a run of letters at a mark. A run shorter than four letters becomes marks itself, so
    // that it gets no break: in "re-enter" the "re" goes and "enter" stays.
    auto endRun = [&](int32_t at, bool overwriteShort) {
        if (overwriteShort && at - runStart < 4)
            blankTo(runStart, at);
        text[at] = kHyBoundary;
        runStart = at + 1;
    };
    const int32_t lang = h->language;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = word[i];
        const int32_t at = i + 1;
        if (IsLetter(h, c)) {
            text[at] = h->lower[c];
            continue;
        }
        if (c == '-') {
            flags |= kFlagHyphen;
            endRun(at, true);
            continue;
        }
        if (IsApostrophe(h, c)) {
            const bool atEnd = i + 1 >= n || word[i + 1] == '-';
            // True for an apostrophe that ends the word or its hyphenated part, alone or with one
            // s after it: "dogs'" and "dog's", but not "o'clock".
            const bool possessive =
                atEnd || ((word[i + 1] == 's' || word[i + 1] == 'S') && (i + 2 >= n || word[i + 2] == '-'));
            bool boundary = false;
            bool setOther = true;
            switch (lang) {
            case kEnglish:
            case kBritish:
                // An English apostrophe that is not possessive leaves boundary false and falls
                // through to the general case below, so "o'clock" gets no points at all.
                boundary = possessive;
                break;
            case kFrench:
            case kItalian:
            case kDanish:
            case kCanadianFrench:
            case kCatalan:
                boundary = true;
                break;
            case kDutch:
                // Four or more letters before an inner apostrophe are kept without raising
                // kFlagOther. If nothing else raises a flag, the levels beside the mark survive,
                // and DutchRules can judge the point before the apostrophe.
                if (possessive)
                    boundary = true;
                else if (at - runStart >= 4)
                    boundary = true, setOther = false;
                break;
            default:
                break;
            }
            if (boundary) {
                if (setOther)
                    flags |= kFlagOther;
                endRun(at, true);
                continue;
            }
        } else if (c == '.' && i == n - 1) {
            // A closing full stop just ends the run and raises no flag; one inside the word goes
            // to the general case below.
            endRun(at, true);
            continue;
        }
        // Any other character: the run and everything up to the next hyphen
        // become boundary marks.
        flags |= kFlagOther;
        // k stops at the next hyphen or at the end, and i steps back so that the loop's increment
        // lands on that hyphen. In "x2abcd-efgh" everything before the hyphen becomes marks while
        // "efgh" stays.
        int32_t k = i;
        while (k < n && word[k] != '-')
            ++k;
        blankTo(runStart, k + 1);
        runStart = k + 1;
        i = k - 1;
    }
    if (n + 1 - runStart < 4)
        blankTo(runStart, n + 1);
    text[n + 1] = kHyBoundary;
    const int32_t textLength = n + 2;

    std::vector<int32_t> suffixes;
    // A suffix starts one character before its letter, so the first letter of a run brings its
    // boundary mark along and a key can be tied to the start of a run.
    for (int32_t p = n; p >= 1; --p)
        if (text[p] != kHyBoundary)
            suffixes.push_back(p - 1);
    // Reached when no run of four letters is left. "re-do" ends here without points, even at its
    // hyphen.
    if (suffixes.empty())
        return 0;
    // The bytes compare as unsigned, as the characters of a std::string do, so suffixes and keys
    // follow one order. FindBlock and the search in RunPass depend on that.
    std::sort(suffixes.begin(), suffixes.end(), [&](int32_t a, int32_t b) {
        return std::lexicographical_compare(text + a, text + textLength, text + b, text + textLength);
    });
    // n + 3 entries, because the clearing around marks reaches index n + 2.
    std::vector<uint8_t> levels(static_cast<size_t>(n + 3), 0);
    if (!RunPass(h, h->patterns, false, text, textLength, suffixes, levels))
        return 0;
    if (h->counts[3] > 0 && !RunPass(h, h->exceptions, true, text, textLength, suffixes, levels))
        return 0;

    // levels[k] is the break before text[k]: the break after word[i] is
    // levels[i + 2]. At least two characters stay on each side.
    levels[2] = 0;
    levels[static_cast<size_t>(n)] = 0;
    levels[static_cast<size_t>(n + 1)] = 0;
    if (flags) {
        // Keeps two letters on each side of an inner mark as well. For a row of marks from a to b
        // it clears from the break before the last letter ahead of it to the break after the first
        // letter behind it. In "hand-made" the mark is text[5], so levels 4 to 7 are cleared.
        for (int32_t a = 1; a <= n + 1; ++a) {
            if (text[a] != kHyBoundary)
                continue;
            int32_t b = a;
            while (b + 1 <= n + 1 && text[b + 1] == kHyBoundary)
                ++b;
            for (int32_t k = a - 1; k <= std::min(b + 2, n + 2); ++k)
                levels[static_cast<size_t>(k)] = 0;
            a = b;
        }
    }
    // An odd level allows a break and an even one forbids it, so a level 2 overrules a 1 and a 3
    // overrules both.
    for (int32_t i = 0; i < n; ++i)
        points[i] = (levels[static_cast<size_t>(i + 2)] & 1) ? 4 : 0;

    // Folded anew from word, because text has lost its apostrophes and hyphens to boundary marks
    // and the language rules look for them.
    uint8_t lw[kMaxHyphenWord] = {};
    for (int32_t i = 0; i < n; ++i)
        lw[i] = h->lower[word[i]];
    LanguageRules(h, lw, n, points);

    if (flags & kFlagHyphen) {
        int32_t firstHyphen = 0;
        while (firstHyphen < n && word[firstHyphen] != '-')
            ++firstHyphen;
        // Stays true if the letters before the first hyphen are capitals and those after it are
        // not, as in "PRL-owski"; no point is then added at the hyphen. Otherwise the Polish point
        // goes before the hyphen, at points[5] in "polsko-czeski".
        bool polishCase = true;
        for (int32_t i = 0; i < n; ++i)
            if (word[i] != '-' && IsLetter(h, word[i]) &&
                ((i < firstHyphen) != ((h->ctype[word[i]] & hy::kHyUpper) != 0)))
                polishCase = false;
        for (int32_t i = 0; i < n; ++i) {
            // In a row of hyphens just the first one counts.
            if (word[i] != '-' || (i > 0 && word[i - 1] == '-'))
                continue;
            if (lang == kPolish) {
                if (!polishCase && i > 0)
                    points[i - 1] = 4;
            } else if (i + 1 < n) {
                // Outside Polish the point stands after the hyphen, and a hyphen at the word's end
                // gets none.
                points[i] = 0x74;
            }
        }
    }
    int32_t count = 0;
    for (int32_t i = 0; i < n - 1; ++i)
        count += points[i] != 0;
    return count;
}

// Special codes begin at 0x10, so the test drops those breaks, the 0x74 at a hyphen included, and
// keeps plain points whether ranked or not.
int32_t HyCheckPoints(const uint8_t* word, uint8_t* points) {
    if (!word || !points)
        return 0;
    const size_t n = std::strlen(reinterpret_cast<const char*>(word));
    int32_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (points[i] >= 16)
            points[i] = 0;
        count += points[i] != 0;
    }
    return count;
}

// Regrades the points from HyHyphenate in place: 4 is ungraded, 5 promoted and 6 demoted, while
// the code in the high bits stays. A grade is changed just while it is 4, so the first rule to
// reach a point decides, and reordering the rules below changes the result.
void HyRankPoints(const uint8_t* word, uint8_t* pts, HyHandle* h) {
    if (!word || !pts || !h)
        return;
    const int32_t n =
        std::min<int32_t>(static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(word))), kMaxHyphenWord - 1);
    // The rules below index n - 3, and a word this short leaves no room for a break with two
    // letters on each side.
    if (n < 3) {
        std::fill(pts, pts + n, uint8_t{0});
        return;
    }
    uint8_t lw[kMaxHyphenWord] = {};
    for (int32_t i = 0; i < n; ++i)
        lw[i] = h->lower[word[i]];
    auto grade = [&](int32_t i, uint8_t to) {
        if (i >= 0 && i < n && (pts[i] & 0x0F) == 4)
            pts[i] = static_cast<uint8_t>((pts[i] & 0xF0) | to);
    };
    auto promote = [&](int32_t i) { grade(i, 5); };
    auto demote = [&](int32_t i) { grade(i, 6); };
    // Segment starts: 0 and every position after a point.
    auto segments = [&] {
        // "hyphen" with a point after the y gives [0, 2) and [2, 6). The last segment ends with
        // the word, point or not.
        std::vector<std::pair<int32_t, int32_t>> segs;  // [start, end)
        int32_t start = 0;
        for (int32_t i = 0; i < n; ++i)
            if (pts[i] || i == n - 1) {
                segs.emplace_back(start, i + 1);
                start = i + 1;
            }
        return segs;
    };
    // In the other character sets the same code is not the middle dot.
    const bool middleDotSet = HyLanguageCharSet(h->language) == 1;
    // Prefers the points at the word's own hyphens and middle dots and demotes the others. False
    // means that there was no such point and no grade has changed, so the caller goes on with its
    // other rules.
    auto r1 = [&]() -> bool {
        bool found = false;
        std::vector<bool> keep(static_cast<size_t>(n), false);
        for (int32_t i = 0; i < n; ++i)
            if ((lw[i] == '-' || (middleDotSet && lw[i] == kMiddleDot)) && pts[i]) {
                promote(i);
                keep[static_cast<size_t>(i)] = true;
                found = true;
            }
        if (!found)
            return false;
        for (int32_t i = 0; i < n; ++i)
            if (!keep[static_cast<size_t>(i)])
                demote(i);
        return true;
    };
    // The Polish form of r1, with the point before the hyphen and not after it. It asks for the
    // hyphen and not for a point, so the points elsewhere are demoted even where the hyphen has
    // none.
    auto r1p = [&] {
        bool any = false;
        for (int32_t i = 0; i < n; ++i)
            any = any || lw[i] == '-';
        if (!any)
            return;
        std::vector<bool> keep(static_cast<size_t>(n), false);
        for (int32_t i = 1; i < n; ++i)
            if (lw[i] == '-') {
                promote(i - 1);
                keep[static_cast<size_t>(i - 1)] = true;
            }
        for (int32_t i = 0; i < n; ++i)
            if (!keep[static_cast<size_t>(i)])
                demote(i);
    };
    // Demotes the point after the first character and the one that leaves just two characters for
    // the next line.
    auto r2 = [&] {
        demote(0);
        demote(n - 3);
    };
    // Demotes the point before a closing syllable of consonant, l and e, with or without d or s:
    // in "ta-ble" the segment [2, 5) demotes point 1. The length test comes first and keeps the
    // letter reads inside the segment.
    auto r3 = [&] {
        static const char kLead[] = "bcdfgkpstz";
        const auto segs = segments();
        for (size_t k = 1; k < segs.size(); ++k) {
            const int32_t s = segs[k].first, len = segs[k].second - segs[k].first;
            if ((len != 3 && len != 4) || !std::strchr(kLead, lw[s]) || lw[s + 1] != 'l' || lw[s + 2] != 'e')
                continue;
            if (len == 4 && lw[s + 3] != 'd' && lw[s + 3] != 's')
                continue;
            demote(s - 1);
        }
    };
    // Finds the longest listed suffix that has a point right before it, promotes that point and
    // demotes those inside the suffix. With n = 10 and a suffix of 4, point 5 is promoted and
    // points 6 to 9 are demoted.
    auto r4 = [&] {
        int32_t best = -1;
        for (const std::string& suf : h->suffixes) {
            const int32_t len = static_cast<int32_t>(suf.size());
            if (len >= n || std::memcmp(lw + n - len, suf.data(), suf.size()) != 0 || !pts[n - len - 1])
                continue;
            best = std::max(best, len);
        }
        if (best < 0)
            return;
        // Points before shorter matching suffixes are parked at grade 7, out of reach of the
        // demotion below and of the later rules; the end of HyRankPoints sets them back to 4.
        for (const std::string& suf : h->suffixes) {
            const int32_t len = static_cast<int32_t>(suf.size());
            if (len < best && std::memcmp(lw + n - len, suf.data(), suf.size()) == 0 && (pts[n - len - 1] & 0x0F) == 4)
                pts[n - len - 1] = static_cast<uint8_t>((pts[n - len - 1] & 0xF0) | 7);
        }
        promote(n - best - 1);
        for (int32_t i = n - best; i < n; ++i)
            demote(i);
    };
    // Where two single vowels follow each other as segments, the break between them is promoted
    // and those on their outer sides are demoted.
    auto r5 = [&] {
        const auto segs = segments();
        for (size_t k = 0; k + 1 < segs.size(); ++k) {
            const auto& a = segs[k];
            const auto& b = segs[k + 1];
            if (a.second - a.first == 1 && b.second - b.first == 1 && IsVowel(h, lw[a.first], false) &&
                IsVowel(h, lw[b.first], false)) {
                promote(a.first);
                demote(a.first - 1);
                demote(b.first);
            }
        }
    };
    // A vowel alone in its segment should stay with the text before it: in "med-i-cal" point 2 is
    // demoted and point 3 kept. For e it is the other way round. A point between two equal
    // consonants is promoted, as in "run-ning".
    auto r6 = [&] {
        const auto segs = segments();
        for (const auto& seg : segs) {
            const int32_t end = seg.second - 1;  // the point after the segment
            if (end >= n - 1 || !pts[end])
                continue;
            if (seg.second - seg.first == 1 && h->language != kDutch && IsVowel(h, lw[seg.first], true)) {
                if (h->unacc[lw[seg.first]] == 'e')
                    demote(end);
                else
                    demote(seg.first - 1);
            }
            if (lw[end] == lw[end + 1] && !IsVowel(h, lw[end], true))
                promote(end);
        }
    };
    auto r7 = [&] {
        for (int32_t i = 0; i < n; ++i)
            demote(i);
    };
    // Languages without a case keep their points at 4. Where r1 succeeds the other rules are
    // skipped, because it has already graded the points.
    switch (h->language) {
    case kEnglish: {
        if (r1())
            break;
        r2();
        r3();
        r4();
        // With an apostrophe in the word, the points that the rules so far have left at 4 are
        // demoted together.
        if (std::memchr(lw, '\'', static_cast<size_t>(n)))
            r7();
        else
            r5(), r6();
        break;
    }
    case kBritish:
    case kSwedish:
    case kNorwegian:
    case kNynorsk:
        if (r1())
            break;
        r2(), r4(), r5(), r6();
        break;
    case kDanish:
        if (r1())
            break;
        r2(), r5(), r6();
        break;
    case kDutch:
        if (r1())
            break;
        r2(), r4(), r6();
        break;
    case kFrench:
    case kCanadianFrench:
        r2();
        break;
    case kPolish:
        r1p();
        break;
    case kGerman:
    case kSpanish:
    case kItalian:
    case kPortuguese:
    case kBrazilian:
    case kSwissGerman:
    case kFinnish:
    case kCatalan:
        r1();
        break;
    default:
        break;
    }
    // Ends the parking done by r4, so that grade 7 does not reach the caller.
    for (int32_t i = 0; i < n; ++i)
        if ((pts[i] & 0x0F) == 7)
            pts[i] = static_cast<uint8_t>((pts[i] & 0xF0) | 4);
}

// An unknown id gives an empty text and not null.
const char* HyLanguageName(int32_t id) {
    return HyLanguageSupported(id) ? kLanguages[id - 1].name : "";
}

const char* HyLanguageFileStem(int32_t id) {
    return HyLanguageSupported(id) ? kLanguages[id - 1].stem : "";
}

// Tries the file stems first, then the upper-case names, then the display names, without regard to
// ASCII case: "grm", "SWISS_GERMAN" and "swiss-german" are all found. Null or an unknown text
// gives 0, which is not a valid id.
int32_t HyLanguageId(const char* text) {
    if (!text)
        return 0;
    for (int32_t i = 0; i < kHyLanguageCount; ++i)
        if (EqualNoCase(text, kLanguages[i].stem))
            return i + 1;
    for (int32_t i = 0; i < kHyLanguageCount; ++i)
        if (EqualNoCase(text, kLanguages[i].upper))
            return i + 1;
    for (int32_t i = 0; i < kHyLanguageCount; ++i)
        if (EqualNoCase(text, kLanguages[i].name))
            return i + 1;
    return 0;
}

// The lookups by id depend on this range test before they read row id - 1.
bool HyLanguageSupported(int32_t id) {
    return id >= 1 && id <= kHyLanguageCount;
}

int32_t HyLanguageCharSet(int32_t id) {
    return HyLanguageSupported(id) ? kLanguages[id - 1].charSet : 0;
}

int32_t HyHandleLanguage(const HyHandle* handle) {
    return handle ? handle->language : 0;
}

}  // namespace iw
