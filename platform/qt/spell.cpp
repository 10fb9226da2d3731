// The spelling-checker kit on Hunspell: sessions, lexicons (Hunspell
// dictionaries and our text lexicons), word breaking, checks and
// suggestions. Windows-1252 in and out; each dictionary's encoding through
// iconv.

#include "platform/spell.h"

#include <hunspell.hxx>
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/sys.h"

namespace plat {

namespace spell_detail {

// 16 MiB. spellOpenLex compares a text lexicon's size with this before reading it into memory.
constexpr size_t kMaxLexiconFile = 16u << 20;

// Windows-1252 bytes 0x80 to 0x9F as Unicode (0 where the code page has
// no character).
constexpr uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bytes from 0xC0 up are letters except 0xD7 and 0xF7, the multiplication and division signs.
// Below 0xC0 the letters are scattered and have to be listed.
bool IsLetter1252(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
        case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
        case 0xAA: case 0xB5: case 0xBA:
            return true;
        default:
            return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

// The range stops at 0xDE because 0xDF, the sharp s, is a small letter. Letters without a capital
// form, such as 0xAA and 0xBA, are not upper case either, so IsLower1252 accepts them.
bool IsUpper1252(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F ||
           (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

bool IsLower1252(unsigned char c) {
    return IsLetter1252(c) && !IsUpper1252(c);
}

// Accented letters keep the ASCII distance of 0x20 between the cases, so 0xC9 becomes 0xE9. The
// four pairs outside those ranges are mapped one by one; 0x9F even crosses over to 0xFF. One byte
// always gives one byte, so lengths and offsets survive the folding.
unsigned char Lower1252(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

// Reverse of Lower1252. Letters without a capital in the code page, such as 0xDF, come back
// unchanged.
unsigned char Upper1252(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}

std::string LowerSpellText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(Lower1252(static_cast<unsigned char>(c)));
    return out;
}

// iconv between CP1252 and a dictionary's encoding; false when a character
// has no counterpart.
class SpellConverter {
public:
    // The target encoding comes first, as in iconv_open. An unknown encoding name leaves cd_ at
    // -1, which ok() reports.
    SpellConverter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~SpellConverter() {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time in its destructor.
    SpellConverter(const SpellConverter&) = delete;
    SpellConverter& operator=(const SpellConverter&) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }
    // All or nothing: out is filled only when the whole input was converted, and is left empty on
    // failure.
    bool run(std::string_view in, std::string* out) {
        out->clear();
        if (!ok())
            return false;
        // Puts the descriptor back into its initial state, since an earlier run may have failed
        // halfway through its input.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Four bytes for each input byte, plus room for a shift sequence. A one-byte accented
        // letter going to UTF-8 gets 20 bytes, uses 2 and leaves dstLeft at 18, so the string is
        // cut to 2.
        std::string buffer(in.size() * 4 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0)
            return false;
        // Encodings with shift states may need a closing sequence, which iconv writes only when
        // called without input.
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == size_t(-1))
            return false;
        buffer.resize(buffer.size() - dstLeft);
        *out = std::move(buffer);
        return true;
    }

private:
    iconv_t cd_;
};

// Turns the encoding names found in dictionaries into names iconv knows: "microsoft-cp1251"
// becomes "CP1251" and "ISO8859-15" becomes "ISO-8859-15". The prefix is compared without case,
// the rest is kept as written. Other names pass through, and an empty one stands for ISO-8859-1.
std::string SpellIconvName(std::string encoding) {
    std::string lower = encoding;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.rfind("microsoft-cp", 0) == 0)
        return "CP" + encoding.substr(12);
    if (lower.rfind("iso8859-", 0) == 0)
        return "ISO-8859-" + encoding.substr(8);
    return encoding.empty() ? std::string("ISO-8859-1") : encoding;
}

// One open lexicon of either kind; format decides which members count. A text lexicon keeps its
// entries in words, while a compressed one leaves words empty and uses the Hunspell members, which
// LoadHunspell fills.
struct SpellLexicon {
    std::string path;  // empty: temporary
    int32_t format = kLexFormatText;
    uint16_t language = kSpellAnyLanguage;
    TextLexicon words;  // text lexicons
    // Hunspell dictionaries, loaded on first use.
    std::string affPath;
    // Set by the first load attempt whether or not it succeeds. A null hunspell with this flag set
    // means the dictionary can't be used.
    bool loadTried = false;
    std::unique_ptr<Hunspell> hunspell;
    // Both converters exist and are usable whenever hunspell is non-null.
    std::unique_ptr<SpellConverter> toDic, fromDic;
    std::string wordChars;  // in CP1252
};

// The options, open lexicons and suggestion cache of one client. A closed lexicon leaves a null
// slot in the vector, so loops over lexicons must test each pointer.
struct SpellSession {
    std::map<uint32_t, uint32_t> options;
    std::vector<std::unique_ptr<SpellLexicon>> lexicons;  // index + 1 is the lexicon number
    // The word that lastSuggestions belongs to. Clearing it discards the cache, because
    // spellSuggest turns empty words away before it compares.
    std::string lastSuggestWord;
    std::vector<std::string> lastSuggestions;
    // An option that was never set counts as off, just like one set to 0.
    bool opt(uint32_t o) const {
        auto it = options.find(o);
        return it != options.end() && it->second != 0;
    }
};

// A session's id is its index here. Each session is held by pointer, so its address stays the same
// when the vector grows.
std::vector<std::unique_ptr<SpellSession>>& SpellSessions() {
    static std::vector<std::unique_ptr<SpellSession>> sessions;
    return sessions;
}

SpellSession* FindSpellSession(int32_t id) {
    auto& all = SpellSessions();
    if (id < 0 || size_t(id) >= all.size())
        return nullptr;
    return all[size_t(id)].get();
}

// Lexicon numbers start at 1, so 0 and negative numbers find nothing, and a closed lexicon's slot
// gives null. A null session is accepted, which lets callers pass the result of FindSpellSession
// straight in.
SpellLexicon* FindSpellLexicon(SpellSession* s, int32_t lex) {
    if (!s || lex <= 0 || size_t(lex) > s->lexicons.size())
        return nullptr;
    return s->lexicons[size_t(lex - 1)].get();
}

// Fills the first closed slot before growing the list, so numbers are reused: with lexicons 1 to 3
// open the next one is 4, but after closing 2 it is 2 again.
int32_t AddSpellLexicon(SpellSession* s, std::unique_ptr<SpellLexicon> lexicon) {
    for (size_t i = 0; i < s->lexicons.size(); ++i)
        if (!s->lexicons[i]) {
            s->lexicons[i] = std::move(lexicon);
            return int32_t(i + 1);
        }
    s->lexicons.push_back(std::move(lexicon));
    return int32_t(s->lexicons.size());
}

void LoadHunspell(SpellLexicon& lex) {
    if (lex.format != kLexFormatCompressed || lex.loadTried)
        return;
    // Marked before the work starts, so a missing or unusable dictionary is not tried again for
    // each word.
    lex.loadTried = true;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(lex.affPath, ec) || !std::filesystem::is_regular_file(lex.path, ec))
        return;
    lex.hunspell = std::make_unique<Hunspell>(lex.affPath.c_str(), lex.path.c_str());
    const std::string encoding = SpellIconvName(lex.hunspell->get_dict_encoding());
    lex.toDic = std::make_unique<SpellConverter>(encoding, "CP1252");
    lex.fromDic = std::make_unique<SpellConverter>("CP1252", encoding);
    // Without both directions the dictionary can neither be asked nor answer. Dropping hunspell
    // here lets the other functions test that pointer alone before they use the converters.
    if (!lex.toDic->ok() || !lex.fromDic->ok()) {
        lex.hunspell.reset();
        return;
    }
    // The dictionary's extra word characters that the code page has.
    const std::string& chars = lex.hunspell->get_wordchars_cpp();
    SpellConverter charsTo("CP1252//IGNORE", encoding);
    std::string converted;
    // For a UTF-8 dictionary with a UTF-16 list, the characters are mapped one at a time below, so
    // one that the code page lacks is passed over by itself. Otherwise the byte list goes through
    // iconv.
    if (lex.hunspell->get_wordchars_utf16().empty() || encoding != "UTF-8") {
        if (charsTo.run(chars, &converted))
            lex.wordChars = converted;
    } else {
        for (const w_char& w : lex.hunspell->get_wordchars_utf16()) {
            const uint16_t u = uint16_t((w.h << 8) | w.l);
            // In these ranges the code page and Unicode agree on the number. The rest is searched
            // in kHigh1252: U+2019 is found at index 18 and becomes byte 0x92. The table's zero
            // entries can't match, because a zero is already taken by this branch.
            if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
                lex.wordChars.push_back(char(u));
                continue;
            }
            for (int i = 0; i < 32; ++i)
                if (kHigh1252[i] == u)
                    lex.wordChars.push_back(char(0x80 + i));
        }
    }
}

// Writes the whole lexicon anew after each change. A temporary lexicon has no path, and not
// writing it counts as success.
bool WriteLexiconFile(const SpellLexicon& lex) {
    if (lex.path.empty())
        return true;
    return writeFileAtomic(lex.path, formatTextLexicon(lex.words));
}

// The word characters of the session: letters, digits and the open
// dictionaries' extra characters; apostrophes, and the extra characters
// that are punctuation, only inside a word.
struct SpellWordBreaker {
    // Indexed by CP1252 byte; the union of the extra characters of all open dictionaries.
    bool extra[256] = {};
    // Loads each dictionary that has not been tried yet, because its extra characters are known
    // only afterwards. The first word breaking after opening a dictionary therefore bears the cost
    // of loading it.
    explicit SpellWordBreaker(SpellSession* s) {
        for (auto& lex : s->lexicons) {
            if (!lex)
                continue;
            LoadHunspell(*lex);
            for (char c : lex->wordChars)
                extra[static_cast<unsigned char>(c)] = true;
        }
    }
    // Hyphen, full stop and both apostrophes can't start a word even if a dictionary lists them;
    // otherwise a dash or a quotation mark standing alone would be reported as a word.
    bool starts(unsigned char c) const {
        return IsLetter1252(c) || (c >= '0' && c <= '9') || (extra[c] && c != '-' && c != '.' && c != '\'' && c != 0x92);
    }
    // Apostrophes are allowed inside words whatever the dictionaries say; a hyphen or full stop
    // only when one of them lists it.
    bool inner(unsigned char c) const { return starts(c) || c == '\'' || c == 0x92 || extra[c]; }
};

// Calls each(word) for the words from offset `from` on, until it answers
// false.
template <typename Each>
void ForEachSpellWord(SpellSession* s, std::string_view text, size_t from, Each each) {
    SpellWordBreaker wb(s);
    // Starting in the middle of a word yields the rest of it as a word, since nothing before this
    // offset is looked at.
    size_t i = from;
    const size_t n = text.size();
    auto uc = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < n) {
        if (!wb.starts(uc(i))) {
            ++i;
            continue;
        }
        const size_t start = i;
        size_t end = i + 1;
        while (end < n) {
            if (wb.starts(uc(end))) {
                ++end;
                continue;
            }
            // Inner punctuation joins only when a word character follows.
            if (wb.inner(uc(end)) && end + 1 < n && wb.starts(uc(end + 1))) {
                // Takes the punctuation and the character after it together. In "don't!" end
                // stands at 3 on the apostrophe, moves to 5 past the t, and stops at the
                // exclamation mark, giving offset 0 and length 5.
                end += 2;
                continue;
            }
            break;
        }
        // Offsets count from the start of text, not from the starting offset passed in.
        if (!each(SpellWord{int32_t(start), int32_t(end - start)}))
            return;
        i = end;
    }
}

std::vector<SpellWord> BreakSpellWords(SpellSession* s, std::string_view text) {
    std::vector<SpellWord> words;
    ForEachSpellWord(s, text, 0, [&](const SpellWord& w) {
        words.push_back(w);
        return true;
    });
    return words;
}

bool IsSpellBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0;
}

// The blank-separated run around [start, end) looks like an address (a web
// or mail address, a path with a scheme).
bool SpellInAddress(std::string_view text, size_t start, size_t end) {
    // The word breaker cuts an address into several words, so the test widens each word to the
    // blanks around it and judges the whole run.
    size_t a = start, b = end;
    while (a > 0 && !IsSpellBlank(static_cast<unsigned char>(text[a - 1])))
        --a;
    while (b < text.size() && !IsSpellBlank(static_cast<unsigned char>(text[b])))
        ++b;
    std::string run = LowerSpellText(text.substr(a, b - a));
    while (!run.empty() && std::strchr("([{<\"'", run.front()))
        run.erase(run.begin());
    if (run.find("://") != std::string::npos)
        return true;
    for (const char* prefix : {"www.", "mailto:", "ftp.", "http:", "https:", "file:"})
        if (run.rfind(prefix, 0) == 0)
            return true;
    // A mail address needs something before the @ and a full stop somewhere after it, so a run
    // that begins with @ does not count.
    const size_t at = run.find('@');
    return at != std::string::npos && at > 0 && run.find('.', at) != std::string::npos;
}

bool SpellHasDigit(std::string_view w) {
    return std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits and punctuation are passed over, but at least one letter is required: "B2" is all
// capitals, "42" is not.
bool SpellAllCapitals(std::string_view w) {
    bool letter = false;
    for (char ch : w) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsLetter1252(c)) {
            if (!IsUpper1252(c))
                return false;
            letter = true;
        }
    }
    return letter;
}

// Dictionaries are asked with the plain apostrophe, whichever form the text uses. The length stays
// the same.
std::string SpellStraight(std::string_view w) {
    std::string out(w);
    for (char& c : out)
        if (static_cast<unsigned char>(c) == 0x92)
            c = '\'';
    return out;
}

// A text lexicon's entry for the word: exact, or a lower-case entry for a
// word written with capitals.
const std::pair<std::string, std::string>* FindSpellEntry(const SpellLexicon& lex, std::string_view word) {
    // An exact entry wins even when it stands after a lower-case one, so the loop keeps looking
    // after a first loose match. The entry "paris" serves "Paris" and "PARIS", but the entry
    // "Paris" does not serve "paris". The result points into lex.words.entries and is valid only
    // until the entries change.
    const std::string lower = LowerSpellText(word);
    const std::pair<std::string, std::string>* found = nullptr;
    for (const auto& e : lex.words.entries) {
        if (e.first == word)
            return &e;
        if (!found && e.first == lower && LowerSpellText(e.first) == e.first)
            found = &e;
    }
    return found;
}

// Also answers false when the dictionary could not be loaded, or when its encoding has no form for
// some character of the word.
bool HunspellAccepts(SpellLexicon& lex, std::string_view word) {
    LoadHunspell(lex);
    if (!lex.hunspell)
        return false;
    std::string encoded;
    if (!lex.toDic->run(SpellStraight(word), &encoded))
        return false;
    return lex.hunspell->spell(encoded);
}

// 0 when the word is good, else a check result; replacement for a
// change-all word.
int32_t CheckSpellWord(SpellSession* s, std::string_view word, std::string* replacement) {
    // Text lexicons are asked before any dictionary, in the order of their numbers, so a user's
    // change-all entry takes effect even for a word that a dictionary would accept. The first
    // lexicon with an entry decides; an empty replacement means the word is simply accepted.
    for (auto& lex : s->lexicons)
        if (lex && lex->format == kLexFormatText)
            if (const auto* e = FindSpellEntry(*lex, word)) {
                if (e->second.empty())
                    return kSpellOk;
                *replacement = e->second;
                return kSpellChangeAll;
            }
    bool anyDictionary = false;
    for (auto& lex : s->lexicons)
        if (lex && lex->format == kLexFormatCompressed) {
            anyDictionary = true;
            if (HunspellAccepts(*lex, word))
                return kSpellOk;
        }
    // With only text lexicons open there is nothing to judge an unknown word by, so it passes.
    if (!anyDictionary)
        return kSpellOk;
    if (s->opt(kSpellOptSplitElisions)) {
        // "l'homme", "dell'arte": the part after an elided article.
        const std::string straight = SpellStraight(word);
        const size_t apostrophe = straight.find('\'');
        // At most four characters may precede the apostrophe: "dell'arte" has it at index 4 and is
        // split, "aujourd'hui" has it at 7 and is not. Something must also follow it.
        if (apostrophe != std::string::npos && apostrophe + 1 < straight.size() && apostrophe <= 4) {
            std::string rest;
            // The remainder is checked by the same rules and may be split again; it gets shorter
            // each time, so the recursion ends. Its replacement is thrown away, as it would fit
            // only part of the word, and a change-all result there becomes misspelled.
            return CheckSpellWord(s, straight.substr(apostrophe + 1), &rest) == kSpellOk ? kSpellOk : kSpellMisspelled;
        }
    }
    // Tells a missing capital from a real misspelling: "paris" fails, but if a dictionary accepts
    // "Paris" the result is kSpellUncapped.
    if (s->opt(kSpellOptReportCase) && !word.empty() && IsLower1252(static_cast<unsigned char>(word[0]))) {
        std::string capital(word);
        capital[0] = static_cast<char>(Upper1252(static_cast<unsigned char>(capital[0])));
        for (auto& lex : s->lexicons)
            if (lex && lex->format == kLexFormatCompressed && HunspellAccepts(*lex, capital))
                return kSpellUncapped;
    }
    return kSpellMisspelled;
}

bool SpellEqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LowerSpellText(a) == LowerSpellText(b);
}

// An empty gap answers false, so only words with at least one blank between them can count as
// doubled.
bool SpellOnlyBlanks(std::string_view gap) {
    return !gap.empty() && std::all_of(gap.begin(), gap.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) == 0xA0;
    });
}

}  // namespace spell_detail

using namespace spell_detail;

// Builds the lexicon in a local and moves it out at the end, so a false answer leaves out
// untouched. Only a bad language line makes the parse fail.
bool parseTextLexicon(std::string_view bytes, TextLexicon* out) {
    TextLexicon result;
    size_t at = 0;
    bool first = true;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The language line is recognised only as the very first line; further down the same text
        // is read as an ordinary entry.
        if (first && line.rfind("#language ", 0) == 0) {
            first = false;
            const std::string_view number = line.substr(10);
            // Five digits at most keep the value far from overflowing strtol; the range check
            // after it then narrows it to 1 to 65535.
            if (number.empty() || number.size() > 5 ||
                !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            const long value = std::strtol(std::string(number).c_str(), nullptr, 10);
            if (value <= 0 || value > 0xFFFF)
                return false;
            result.language = uint16_t(value);
            continue;
        }
        first = false;
        const size_t tab = line.find('\t');
        std::string_view word = line.substr(0, tab);
        std::string_view replacement = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        auto clean = [](std::string_view s) {
            return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
        };
        // A line that can't be used, blank ones included, is skipped without rejecting the file. A
        // second tab lands in the replacement and fails there as a control character.
        if (word.empty() || word.size() > size_t(kSpellMaxWord) || replacement.size() > size_t(kSpellMaxWord) ||
            !clean(word) || !clean(replacement))
            continue;
        result.entries.emplace_back(std::string(word), std::string(replacement));
    }
    *out = std::move(result);
    return true;
}

// Writes the form that parseTextLexicon reads: the language line, then one entry per line, with a
// tab only before a non-empty replacement. Words must contain no tab or line break, which
// spellAddToLex makes sure of.
std::string formatTextLexicon(const TextLexicon& lexicon) {
    std::string out = "#language " + std::to_string(lexicon.language) + "\n";
    for (const auto& [word, replacement] : lexicon.entries) {
        out += word;
        if (!replacement.empty()) {
            out.push_back('\t');
            out += replacement;
        }
        out.push_back('\n');
    }
    return out;
}

// Derives a language code from a dictionary's file name, two letters packed with the first in the
// high byte, so 'a' and 'm' give 0x616D. "en_US", "en-us" and plain "en" all give that code, and
// other English countries except Canada give 'b', 'r'. An unlisted language gives 0.
uint16_t spellLanguageOfDictionary(std::string_view stem) {
    auto code = [](char a, char b) { return uint16_t((uint8_t(a) << 8) | uint8_t(b)); };
    std::string s = LowerSpellText(stem);
    std::replace(s.begin(), s.end(), '-', '_');
    const std::string lang = s.substr(0, s.find('_'));
    // Only two characters are taken, so a further suffix after the country, as in "de_DE_frami",
    // does no harm.
    const std::string country = s.find('_') == std::string::npos ? "" : s.substr(s.find('_') + 1, 2);
    if (lang == "en") {
        if (country == "us" || country.empty())
            return code('a', 'm');
        if (country == "ca")
            return code('c', 'a');
        return code('b', 'r');
    }
    if (lang == "pt")
        return country == "br" ? code('p', 'b') : code('p', 'o');
    static const std::pair<const char*, uint16_t> kTable[] = {
        {"ca", code('s', 'c')}, {"cs", code('c', 'z')}, {"da", code('d', 'a')}, {"nl", code('d', 'u')},
        {"fi", code('f', 'i')}, {"fr", code('f', 'r')}, {"de", code('g', 'e')}, {"hu", code('h', 'u')},
        {"it", code('i', 't')}, {"nb", code('c', 'b')}, {"no", code('c', 'b')}, {"nn", code('c', 'd')},
        {"pl", code('p', 'l')}, {"ru", code('r', 'u')}, {"es", code('s', 'p')}, {"sv", code('s', 'w')}};
    for (const auto& [name, value] : kTable)
        if (lang == name)
            return value;
    return 0;
}

std::vector<std::string> spellDictionaryFolders() {
    std::vector<std::string> folders;
    // A non-empty DICPATH replaces the standard folders and is not added to them.
    if (const char* env = std::getenv("DICPATH"); env && *env) {
        std::string_view list(env);
        while (!list.empty()) {
            const size_t colon = list.find(':');
            // Empty pieces are dropped: "/a::/b" gives two folders. Without a colon, substr takes
            // all that is left.
            if (colon != 0)
                folders.emplace_back(list.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
        return folders;
    }
    return {"/usr/share/hunspell", "/usr/local/share/hunspell"};
}

// Lists the folder's own lexicons first, then the installed dictionaries. Names are sorted within
// each folder, while the folders keep their order, because a directory is read in no particular
// order.
std::vector<std::string> spellLexiconFiles(const std::string& folder, bool text, bool compressed, bool installed) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    auto list = [&](const std::string& dir, auto accept) {
        std::error_code ec;
        std::vector<std::string> found;
        // A missing or unreadable folder sets ec and contributes nothing; an error midway ends the
        // listing but keeps what was found.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (!it->is_regular_file(fileEc))
                continue;
            const std::string name = it->path().filename().string();
            if (accept(name))
                found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    };
    if (!folder.empty())
        list(folder, [&](const std::string& name) {
            // A name of four characters or fewer would be nothing but the extension.
            if (name.size() <= 4)
                return false;
            const std::string ext = LowerSpellText(name.substr(name.size() - 4));
            return (text && ext == ".tlx") || (compressed && ext == ".clx");
        });
    if (compressed && installed)
        for (const std::string& dir : spellDictionaryFolders())
            list(dir, [&](const std::string& name) {
                if (name.size() <= 4 || name.substr(name.size() - 4) != ".dic")
                    return false;
                std::error_code ec;
                // Hunspell needs the .aff file beside the .dic, and spellOpenLex refuses a
                // dictionary without it, so such files are not offered.
                return fs::is_regular_file(fs::path(dir) / (name.substr(0, name.size() - 4) + ".aff"), ec);
            });
    return files;
}

// The first session gets id 0, so 0 is a valid id here, unlike for lexicons.
int32_t spellOpenSession() {
    SpellSessions().push_back(std::make_unique<SpellSession>());
    return int32_t(SpellSessions().size() - 1);
}

// Tells the kind of lexicon by its extension, without regard to case. Returns the new lexicon's
// number, or an error code; nothing is added to the session on failure.
int32_t spellOpenLex(int32_t session, const std::string& path) {
    SpellSession* s = FindSpellSession(session);
    if (!s)
        return kSpellErrBadId;
    auto lex = std::make_unique<SpellLexicon>();
    lex->path = path;
    const std::string lowerPath = LowerSpellText(path);
    auto endsWith = [&](const char* ext) {
        return lowerPath.size() > 4 && lowerPath.compare(lowerPath.size() - 4, 4, ext) == 0;
    };
    std::error_code ec;
    if (endsWith(".dic")) {
        lex->format = kLexFormatCompressed;
        lex->affPath = path.substr(0, path.size() - 4) + ".aff";
        // Only checks that both files exist. The dictionary itself is read by LoadHunspell when a
        // word is first broken, checked or looked up.
        if (!std::filesystem::is_regular_file(path, ec) || !std::filesystem::is_regular_file(lex->affPath, ec))
            return kSpellErrFile;
        lex->language = spellLanguageOfDictionary(std::filesystem::path(path).stem().string());
        return AddSpellLexicon(s, std::move(lex));
    }
    if (!endsWith(".tlx"))
        return kSpellErrFormat;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return kSpellErrFile;
    // Tested on the file's size, so an oversized file is turned away before any of it is read.
    if (size > kMaxLexiconFile)
        return kSpellErrFormat;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kSpellErrFile;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parseTextLexicon(bytes, &lex->words))
        return kSpellErrFormat;
    lex->language = lex->words.language;
    return AddSpellLexicon(s, std::move(lex));
}

// Writes the empty lexicon at once, so a path that can't be written is reported here and not at
// the first added word. An empty path creates a temporary lexicon that lives only in memory.
int32_t spellCreateLex(int32_t session, const std::string& path, uint16_t language) {
    SpellSession* s = FindSpellSession(session);
    if (!s)
        return kSpellErrBadId;
    auto lex = std::make_unique<SpellLexicon>();
    lex->path = path;
    lex->language = language ? language : kSpellAnyLanguage;
    lex->words.language = lex->language;
    if (!WriteLexiconFile(*lex))
        return kSpellErrFile;
    return AddSpellLexicon(s, std::move(lex));
}

// The size is the number of text entries, so a Hunspell dictionary reports 0. Each output pointer
// may be null when the caller doesn't need that value.
int32_t spellGetLexInfo(int32_t session, int32_t lexId, int32_t* size, int32_t* format, uint16_t* language) {
    SpellLexicon* lex = FindSpellLexicon(FindSpellSession(session), lexId);
    if (!lex)
        return kSpellErrBadId;
    if (size)
        *size = int32_t(lex->words.entries.size());
    if (format)
        *format = lex->format;
    if (language)
        *language = lex->language;
    return 0;
}

int32_t spellCloseLex(int32_t session, int32_t lexId) {
    SpellSession* s = FindSpellSession(session);
    // A null session finds no lexicon, so this one test also guards the use of s below.
    if (!FindSpellLexicon(s, lexId))
        return kSpellErrBadId;
    // The slot is emptied and not erased, because erasing it would shift the numbers of the
    // lexicons after it.
    s->lexicons[size_t(lexId - 1)].reset();
    // The cached suggestions may come from the lexicon just closed.
    s->lastSuggestWord.clear();
    return 0;
}

// Works on text lexicons only. The entries are dropped from memory before the file is written, so
// after kSpellErrFile the lexicon is empty in this session all the same.
int32_t spellClearLex(int32_t session, int32_t lexId) {
    SpellSession* s = FindSpellSession(session);
    SpellLexicon* lex = FindSpellLexicon(s, lexId);
    if (!lex || lex->format != kLexFormatText)
        return kSpellErrBadId;
    lex->words.entries.clear();
    s->lastSuggestWord.clear();
    return WriteLexiconFile(*lex) ? 0 : kSpellErrFile;
}

// Packs the entries into one string, each ended by a zero byte: "teh" with the replacement "the"
// takes 3 + 1 + 3 + 1 = 8 bytes. The returned length counts those zero bytes; a Hunspell
// dictionary gives an empty string and 0.
int32_t spellGetLex(int32_t session, int32_t lexId, std::string* contents) {
    SpellLexicon* lex = FindSpellLexicon(FindSpellSession(session), lexId);
    if (!lex)
        return kSpellErrBadId;
    contents->clear();
    for (const auto& [word, replacement] : lex->words.entries) {
        *contents += word;
        if (!replacement.empty()) {
            contents->push_back('\t');
            *contents += replacement;
        }
        contents->push_back('\0');
    }
    return int32_t(contents->size());
}

// Action 'i' stores the word without a replacement, which makes CheckSpellWord accept it; 'a'
// stores the replacement for a change-all. Under 'i' the replacement argument is ignored and not
// even checked.
int32_t spellAddToLex(int32_t session, int32_t lexId, std::string_view word, char action,
                      std::string_view replacement) {
    SpellSession* s = FindSpellSession(session);
    SpellLexicon* lex = FindSpellLexicon(s, lexId);
    if (!lex || lex->format != kLexFormatText)
        return kSpellErrBadId;
    auto bad = [](std::string_view w) {
        // Tabs and line breaks separate fields and entries in the file, so a word containing them
        // would not read back as the same entry.
        return w.size() > size_t(kSpellMaxWord) ||
               std::any_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    };
    if (word.empty() || bad(word) || (action != 'i' && action != 'a') || (action == 'a' && bad(replacement)))
        return kSpellErrFormat;
    const std::string replace = action == 'a' ? std::string(replacement) : std::string();
    auto& entries = lex->words.entries;
    // Compared exactly, so "Paris" and "paris" are separate entries. Adding a word again
    // overwrites its replacement, which keeps it to a single entry.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == word; });
    if (it != entries.end())
        it->second = replace;
    else
        entries.emplace_back(std::string(word), replace);
    s->lastSuggestWord.clear();
    return WriteLexiconFile(*lex) ? 0 : kSpellErrFile;
}

int32_t spellSetOption(int32_t session, uint32_t option, uint32_t value) {
    SpellSession* s = FindSpellSession(session);
    if (!s)
        return kSpellErrBadId;
    s->options[option] = value;
    return 0;
}

// Answers 1 for any non-zero value, not the value itself: an option set to 5 reads back as 1. An
// unknown session reads as 0.
uint32_t spellGetOption(int32_t session, uint32_t option) {
    SpellSession* s = FindSpellSession(session);
    return s && s->opt(option) ? 1u : 0u;
}

std::vector<SpellWord> spellWords(int32_t session, std::string_view text) {
    SpellSession* s = FindSpellSession(session);
    return s ? BreakSpellWords(s, text) : std::vector<SpellWord>{};
}

// Looks for the first problem from *cursor on and returns its kind, with *cursor moved to the
// start of the word in question. The caller has to move past a misspelled word itself, since a
// call with the same cursor finds it again.
int32_t spellCheckString(int32_t session, std::string_view text, int32_t* cursor, std::string* word,
                         std::string* replacement) {
    SpellSession* s = FindSpellSession(session);
    if (!s || !cursor)
        return kSpellErrBadId;
    word->clear();
    replacement->clear();
    // A cursor before the start or past the end of the text is brought into range; at the end no
    // words are left and the result is kSpellOk.
    const int32_t from = std::clamp(*cursor, int32_t(0), int32_t(text.size()));
    // Words are broken from the cursor on, only as far as the first problem.
    std::optional<SpellWord> before;
    int32_t result = kSpellOk;
    ForEachSpellWord(s, text, size_t(from), [&](const SpellWord& w) {
        const std::string_view current = text.substr(size_t(w.offset), size_t(w.length));
        // The previous word is noted before the ignore tests, so a skipped word still counts as
        // the neighbour of the next. It starts out empty, so a word before the cursor is never
        // compared.
        const std::optional<SpellWord> last = before;
        before = w;
        if (s->opt(kSpellOptIgnoreAddresses) && SpellInAddress(text, size_t(w.offset), size_t(w.offset + w.length)))
            return true;
        if (s->opt(kSpellOptIgnoreNumbers) && SpellHasDigit(current))
            return true;
        if (s->opt(kSpellOptIgnoreCaps) && SpellAllCapitals(current))
            return true;
        // In "the the" the words lie at 0 and 4 and the gap is the one blank at 3, so the second
        // word is reported with the cursor at 4. Punctuation between them prevents that, and the
        // letter test lets repeated numbers such as "10 10" pass.
        if (s->opt(kSpellOptReportDoubled) && last) {
            const std::string_view previous = text.substr(size_t(last->offset), size_t(last->length));
            const std::string_view gap =
                text.substr(size_t(last->offset + last->length), size_t(w.offset - last->offset - last->length));
            if (SpellOnlyBlanks(gap) && SpellEqualNoCase(previous, current) &&
                IsLetter1252(static_cast<unsigned char>(current[0]))) {
                result = kSpellDoubled;
                *cursor = w.offset;
                *word = std::string(current);
                return false;
            }
        }
        // Fills replacement only for kSpellChangeAll; for other results it stays empty, as cleared
        // above.
        result = CheckSpellWord(s, current, replacement);
        if (result != kSpellOk) {
            *cursor = w.offset;
            *word = std::string(current);
            return false;
        }
        return true;
    });
    if (result != kSpellOk)
        return result;
    *cursor = int32_t(text.size());
    return kSpellOk;
}

// Stops at the first word found. A longer word is cut to kSpellMaxWord bytes, and both outputs
// stay untouched when the text has no word.
bool spellFirstWord(int32_t session, std::string_view text, int32_t* position, std::string* word) {
    SpellSession* s = FindSpellSession(session);
    if (!s)
        return false;
    bool found = false;
    ForEachSpellWord(s, text, 0, [&](const SpellWord& w) {
        *position = w.offset;
        *word = std::string(text.substr(size_t(w.offset), size_t(std::min(w.length, kSpellMaxWord))));
        found = true;
        return false;
    });
    return found;
}

int32_t spellSuggest(int32_t session, std::string_view word, int32_t depth, std::vector<std::string>* list,
                     std::vector<int16_t>* scores, int32_t maxCount) {
    (void)depth;
    SpellSession* s = FindSpellSession(session);
    if (!s)
        return kSpellErrBadId;
    list->clear();
    scores->clear();
    if (word.empty() || word.size() > size_t(kSpellMaxWord))
        return 0;
    // The complete list is cached for the last word, so asking again with a larger maxCount needs
    // no new search. The comparison is exact, so a change of case searches again.
    if (s->lastSuggestWord != word) {
        std::vector<std::string> found;
        // Drops duplicates, since several lexicons may suggest the same word; the first occurrence
        // keeps its place.
        auto add = [&](std::string text) {
            if (!text.empty() && std::find(found.begin(), found.end(), text) == found.end())
                found.push_back(std::move(text));
        };
        for (auto& lex : s->lexicons)
            if (lex && lex->format == kLexFormatText)
                if (const auto* e = FindSpellEntry(*lex, word); e && !e->second.empty())
                    add(e->second);
        // Marks the end of the user's replacements, which the reordering below must not move.
        const size_t replacementCount = found.size();
        for (auto& lex : s->lexicons) {
            if (!lex || lex->format != kLexFormatCompressed)
                continue;
            LoadHunspell(*lex);
            std::string encoded;
            if (!lex->hunspell || !lex->toDic->run(SpellStraight(word), &encoded))
                continue;
            for (const std::string& suggestion : lex->hunspell->suggest(encoded)) {
                std::string back;
                // A suggestion with a character that Windows-1252 lacks can't be returned and is
                // left out.
                if (lex->fromDic->run(suggestion, &back))
                    add(std::move(back));
            }
        }
        // Two neighbouring letters typed the wrong way round is the commonest
        // slip: such suggestions lead, the others keep the dictionaries'
        // order (a change-all replacement stays first).
        const std::string lowerWord = LowerSpellText(word);
        auto swapped = [&](const std::string& suggestion) {
            const std::string lower = LowerSpellText(suggestion);
            if (lower.size() != lowerWord.size())
                return false;
            size_t first = 0;
            while (first < lower.size() && lower[first] == lowerWord[first])
                ++first;
            // For "teh" and "the" the first difference is at 1; the letters at 1 and 2 match
            // crosswise and nothing remains after them, so the pair counts as swapped. Identical
            // words run to the end without a difference and don't count.
            return first + 1 < lower.size() && lower[first] == lowerWord[first + 1] &&
                   lower[first + 1] == lowerWord[first] && lower.compare(first + 2, std::string::npos, lowerWord, first + 2) == 0;
        };
        std::stable_partition(found.begin() + std::ptrdiff_t(replacementCount), found.end(), swapped);
        s->lastSuggestWord = std::string(word);
        s->lastSuggestions = std::move(found);
    }
    // A negative maxCount is treated as 0 and returns an empty list.
    const int32_t count = std::min<int32_t>(int32_t(s->lastSuggestions.size()), std::max(0, maxCount));
    for (int32_t i = 0; i < count; ++i) {
        list->push_back(s->lastSuggestions[size_t(i)]);
        // Scores only reflect the position in the list: 100, 99, 98 and so on.
        scores->push_back(int16_t(100 - i));
    }
    return count;
}

}  // namespace plat
