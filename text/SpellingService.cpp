// The spelling service over the spelling-checker kit.

#include "text/SpellingService.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "platform/spell.h"

namespace iw {

namespace spelling_service_detail {

// The casts to uint8_t stop a char above 127 from sign-extending into the high byte. Code('a',
// 'm') is 97 * 256 + 109 = 24941, which is kSpellLangUsEnglish.
constexpr uint16_t Code(char a, char b) {
    return uint16_t((uint8_t(a) << 8) | uint8_t(b));
}

struct LanguageEntry {
    uint16_t code;
    const char* name;  // Windows-1252
};

// Some literals are split after a hex escape because the next letter, such as the "e" of "esky" or
// the "a" of "ais", is itself a hex digit and would be read as part of the escape. Names are
// compared byte for byte by SpellingLanguageCode.
constexpr LanguageEntry kLanguages[20] = {
    {Code('a', 'm'), "US English"},       {Code('b', 'r'), "British"},
    {Code('c', 'a'), "Canadian English"}, {Code('s', 'c'), "Catalans"},
    {Code('c', 'z'), "\xE7" "esky"},      {Code('d', 'a'), "Dansk"},
    {Code('d', 'u'), "Nederlands"},       {Code('f', 'i'), "Suomi"},
    {Code('f', 'r'), "Fran\xE7" "ais"},   {Code('g', 'e'), "Deutsch"},
    {Code('h', 'u'), "Hungarian"},        {Code('i', 't'), "Italiano"},
    {Code('c', 'b'), "Bokm\xE5l"},        {Code('c', 'd'), "Nynorsk"},
    {Code('p', 'l'), "Polish"},           {Code('p', 'b'), "Portugu\xEAs brasileiro"},
    {Code('p', 'o'), "Portugu\xEAs"},     {Code('r', 'u'), "Russian"},
    {Code('s', 'p'), "Espa\xF1ol"},       {Code('s', 'w'), "Svenska"}};

// Windows-1252 lower case of the bytes 192 to 255.
constexpr unsigned char LowerHigh(unsigned char c) {
    // Capitals lie 0x20 below their small letters here, so 0xC9 becomes 0xE9. 0xD7 is the
    // multiplication sign and 0xDF a small letter, so both stay as they are.
    return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<unsigned char>(c + 0x20) : c;
}

// The state shared by all functions below. A negative lexicon or session number means "not open",
// and EnsureSpellingLexicons relies on that to decide what to open.
struct SpellingState : RuntimeState {
    // Set by the first InitSpelling even when that fails, so a failure is not retried.
    bool initialised = false;
    int32_t session = -1;
    bool haveFolder = false;
    std::string folder;
    std::string folderForTesting;
    // No duplicates, in the order found; the index taken by GetSpellingLanguageName counts in this
    // list.
    std::vector<uint16_t> available;
    // 0 until a language is selected; EnsureSpellingLexicons opens nothing for 0.
    uint16_t current = 0;
    std::vector<int32_t> mainLexicons;
    int32_t userLexicon = -1;
    int32_t sessionLexicon = -1;
    std::string userDictionaryPath;
    // Survives from one CheckSpelling to the next, so a call can resume in mid-sentence.
    int32_t sentenceState = kSentenceStart;
    bool changeFlag = false;
    UserDictionaryEditor editor;
};

SpellingState& State() {
    return Runtime::Get().State<SpellingState>();
}

bool PrefYes(const char* key) {
    return GetPrefBool(key);
}

std::string PrefString(const char* key) {
    MString* value = GetPrefValue(key);
    return value ? value->GetString() : std::string();
}

std::string Clip(std::string_view word, int32_t most) {
    return std::string(word.substr(0, size_t(std::max(0, most))));
}

// Several lexicon files may cover one language, so a code already listed is not added again.
void AddSpellingLanguage(SpellingState& s, uint16_t code) {
    // Codes outside the table have no name to offer.
    std::string name;
    if (!SpellingLanguageName(code, &name))
        return;
    if (int32_t(s.available.size()) >= kMaxSpellingLanguages)
        return;
    if (std::find(s.available.begin(), s.available.end(), code) == s.available.end())
        s.available.push_back(code);
}

std::string DefaultUserDictionaryPath() {
    const std::filesystem::path folder = GetAppFolderPath(kAppFolderUser);
    if (folder.empty())
        return {};
    return (folder / "userdic.tlx").string();
}

// Tries to open the lexicon first and creates one only when that fails. An empty path means no
// user dictionary; every failure comes back as -1, the "not open" value of userLexicon.
int32_t OpenUserDictionaryLexicon(SpellingState& s, const std::string& path, uint16_t code) {
    if (path.empty() || s.session < 0)
        return -1;
    int32_t lex = plat::spellOpenLex(s.session, path);
    if (lex < 0)
        lex = plat::spellCreateLex(s.session, path, code);
    return lex < 0 ? -1 : lex;
}

// Keeps open the lexicons of the given language and those marked for any language, and closes the
// others at once. The limit of kMaxMainLexicons counts over both calls made by
// EnsureSpellingLexicons, so the files of the first call take precedence.
void OpenLexiconFiles(SpellingState& s, uint16_t code, bool text) {
    for (const std::string& file : plat::spellLexiconFiles(s.folder, text, !text, !text)) {
        if (int32_t(s.mainLexicons.size()) >= kMaxMainLexicons)
            return;
        const int32_t lex = plat::spellOpenLex(s.session, file);
        if (lex < 0)
            continue;
        uint16_t language = 0;
        if (plat::spellGetLexInfo(s.session, lex, nullptr, nullptr, &language) >= 0 &&
            (language == code || language == kSpellLangAny))
            s.mainLexicons.push_back(lex);
        else
            plat::spellCloseLex(s.session, lex);
    }
}

// Writes the zeros as well as the ones, because the session outlives a change of language and
// would otherwise keep the options of the previous one.
void SetLanguageOptions(SpellingState& s, uint16_t code) {
    const bool elisions = code == kSpellLangFrench || code == kSpellLangItalian;
    const bool german = code == kSpellLangGerman;
    plat::spellSetOption(s.session, plat::kSpellOptSplitElisions, elisions ? 1 : 0);
    plat::spellSetOption(s.session, plat::kSpellOptIgnoreCaps, german ? 1 : 0);
    plat::spellSetOption(s.session, plat::kSpellOptSplitCompounds, german ? 1 : 0);
}

// Needs at < text.size(). In "Go. Now" index 2 is a sentence end; the point in "3.5" is not, nor
// is a mark that closes the text, since a blank must follow.
bool IsSentenceEnd(std::string_view text, size_t at) {
    const char c = text[at];
    return (c == '.' || c == '!' || c == '?') && at + 1 < text.size() && (text[at + 1] == ' ' || text[at + 1] == '\t');
}

bool StartsLowerCase(std::string_view word) {
    if (word.empty())
        return false;
    const auto c = static_cast<unsigned char>(word[0]);
    // Above 222 come the small letters of Windows-1252, starting with the sharp s at 223; 247 is
    // the division sign. The unsigned cast is needed because these bytes are negative in a signed
    // char.
    return (c >= 'a' && c <= 'z') || (c > 222 && c != 247);
}

// Turns the kit's number into a result of CheckSpelling. Kit results 1 and 2 are both reported as
// questioned; only the change flag tells them apart, and GetSpellingSuggestions passes it on. The
// flag is cleared first so that it never lingers from an earlier check. Negative numbers and
// values not listed end as kSpellKitError.
int32_t MapKitResult(SpellingState& s, int32_t kit) {
    s.changeFlag = false;
    switch (kit) {
        case 0:
        case 64: return kSpellNoProblem;
        case 2: s.changeFlag = true; return kSpellQuestioned;
        case 1:
        case 4:
        case 9:
        case 32: return kSpellQuestioned;
        case 8:
        case 16: return kSpellMissingCapital;
        case 128: return kSpellDoubledWord;
        default: return kSpellKitError;
    }
}

}  // namespace spelling_service_detail

using namespace spelling_service_detail;

bool InitSpelling() {
    SpellingState& s = State();
    // A repeated call does not search the folder again; it also answers false when the session is
    // open but no language was found.
    if (s.initialised)
        return s.session >= 0 && !s.available.empty();
    s.initialised = true;
    s.session = plat::spellOpenSession();
    if (s.session < 0)
        return false;
    if (!s.folderForTesting.empty()) {
        s.folder = s.folderForTesting;
    } else {
        const std::filesystem::path folder = GetAppFolderPath(kAppFolderLanguage);
        s.folder = folder.string();
    }
    s.haveFolder = true;
    // Each file is opened only to learn its language and closed again; EnsureSpellingLexicons
    // later opens those of the current language.
    for (const std::string& file : plat::spellLexiconFiles(s.folder, true, true, true)) {
        const int32_t lex = plat::spellOpenLex(s.session, file);
        if (lex < 0)
            continue;
        uint16_t language = 0;
        if (plat::spellGetLexInfo(s.session, lex, nullptr, nullptr, &language) >= 0)
            AddSpellingLanguage(s, language);
        plat::spellCloseLex(s.session, lex);
    }
    // Only "::" is replaced by the default path. An empty preference stays empty, and then no user
    // lexicon is opened.
    const std::string stored = PrefString("SpellUserDict");
    s.userDictionaryPath = stored == "::" ? DefaultUserDictionaryPath() : stored;
    return !s.available.empty();
}

bool SpellingAvailable() {
    return true;
}

int32_t SpellingLanguageCount() {
    return int32_t(State().available.size());
}

bool GetSpellingLanguageName(int32_t index, std::string* name) {
    name->clear();
    const SpellingState& s = State();
    if (index < 0 || index >= int32_t(s.available.size()))
        return false;
    return SpellingLanguageName(s.available[size_t(index)], name);
}

// The result can be ignored because a bad index leaves the name empty.
std::string GetLexiconLanguageName(int32_t index) {
    std::string name;
    GetSpellingLanguageName(index, &name);
    return name;
}

bool SpellingLanguageName(uint16_t code, std::string* name) {
    name->clear();
    for (const LanguageEntry& e : kLanguages)
        if (e.code == code) {
            *name = e.name;
            return true;
        }
    return false;
}

// No code of the table is 0, so 0 can stand for "no such language" here and in
// SelectSpellingLanguage.
uint16_t SpellingLanguageCode(std::string_view name) {
    for (const LanguageEntry& e : kLanguages)
        if (name == e.name)
            return e.code;
    return 0;
}

uint16_t CurrentSpellingLanguage() {
    return State().current;
}

// Resets each number after closing it, so that the next EnsureSpellingLexicons opens the lexicon
// anew. The session lexicon is closed too, and the words that IgnoreAllWord and ChangeAllWord put
// there go with it.
void CloseSpellingLexicons() {
    SpellingState& s = State();
    if (s.session < 0)
        return;
    for (int32_t lex : s.mainLexicons)
        plat::spellCloseLex(s.session, lex);
    s.mainLexicons.clear();
    if (s.userLexicon >= 0)
        plat::spellCloseLex(s.session, s.userLexicon);
    s.userLexicon = -1;
    if (s.sessionLexicon >= 0)
        plat::spellCloseLex(s.session, s.sessionLexicon);
    s.sessionLexicon = -1;
}

// Opens no lexicon itself: closing the old ones is enough, as the next check or suggestion finds
// the list empty and opens those of the new language.
bool SelectSpellingLanguage(std::string_view name) {
    SpellingState& s = State();
    const uint16_t code = SpellingLanguageCode(name);
    if (code == 0 || code == s.current ||
        std::find(s.available.begin(), s.available.end(), code) == s.available.end())
        return false;
    s.current = code;
    CloseSpellingLexicons();
    if (s.session >= 0)
        SetLanguageOptions(s, code);
    return true;
}

// Each lexicon is handled on its own, and one that failed to open is tried again at the next call.
// The code is not compared with lexicons already open, so they must be closed when the language
// changes, as SelectSpellingLanguage does.
void EnsureSpellingLexicons(uint16_t code) {
    SpellingState& s = State();
    if (s.session < 0 || !s.haveFolder || code == 0)
        return;
    if (s.sessionLexicon < 0) {
        // The empty path gives this lexicon no file of its own.
        const int32_t lex = plat::spellCreateLex(s.session, std::string(), kSpellLangAny);
        s.sessionLexicon = lex < 0 ? -1 : lex;
    }
    if (s.userLexicon < 0)
        s.userLexicon = OpenUserDictionaryLexicon(s, s.userDictionaryPath, kSpellLangAny);
    // The text lexicons come first and so get the first places within the limit.
    if (s.mainLexicons.empty()) {
        OpenLexiconFiles(s, code, true);
        OpenLexiconFiles(s, code, false);
    }
}

int32_t OpenMainLexiconCount() {
    return int32_t(State().mainLexicons.size());
}

// Walks the text piece by piece and stops at the first problem. Each piece is checked by the kit
// on its own, so the positions it gives count from the start of the piece and at is added to them.
int32_t CheckSpelling(std::string_view text, int32_t* position, int32_t* length) {
    SpellingState& s = State();
    *position = 0;
    *length = 0;
    EnsureSpellingLexicons(s.current);
    // Without a main lexicon nothing can be judged, and the text passes as having no problem.
    if (s.mainLexicons.empty())
        return kSpellNoProblem;
    const bool caps = PrefYes("SpellShowCaps");
    // The options are set from the preferences at every check, so a changed preference takes
    // effect at the next one.
    plat::spellSetOption(s.session, plat::kSpellOptReportDoubled, PrefYes("SpellShowDupes") ? 1 : 0);
    plat::spellSetOption(s.session, plat::kSpellOptReportCase, caps ? 1 : 0);
    plat::spellSetOption(s.session, plat::kSpellOptIgnoreNumbers, PrefYes("SpellNoNumbers") ? 1 : 0);
    plat::spellSetOption(s.session, plat::kSpellOptIgnoreAddresses, PrefYes("SpellNoAddresses") ? 1 : 0);
    plat::spellSetOption(s.session, plat::kSpellOptIgnoreCaps, PrefYes("SpellNoUppercase") ? 1 : 0);

    int32_t kit = 0;
    size_t at = 0;
    while (at < text.size()) {
        // A mark and blank standing right at the start of a piece hold no word and are skipped. In
        // "What? ! No" the first piece ends after "?", and the "!" at 6 is passed over here,
        // moving at to 8.
        if (caps && IsSentenceEnd(text, at)) {
            at += 2;
            s.sentenceState = kSentenceStart;
            continue;
        }
        // The piece runs to the next carriage return, or with the capital
        // check to the first sentence end followed by a blank.
        size_t end = text.find('\r', at);
        if (end == std::string_view::npos)
            end = text.size();
        // Skips the carriage return; at the end of the text it lies past the size and ends the
        // loop.
        size_t next = end + 1;
        // The mark stays in the piece and the blank is skipped: for "One. Two" the mark at 3 gives
        // end 4 and next 5, so the pieces are "One." and "Two".
        if (caps)
            for (size_t i = at; i < end; ++i)
                if (IsSentenceEnd(text, i)) {
                    end = i + 1;
                    next = i + 2;
                    break;
                }
        // A piece with typographic apostrophes is checked on a copy with
        // straight ones.
        std::string_view piece = text.substr(at, end - at);
        // Declared outside the condition because piece may view it until the kit has checked it.
        // One byte replaces one byte, so positions still fit the original text.
        std::string straight;
        if (piece.find('\x92') != std::string_view::npos) {
            straight.assign(piece);
            std::replace(straight.begin(), straight.end(), '\x92', '\'');
            piece = straight;
        }
        // The capital check comes before the kit's own check. In "Go. now" the second piece starts
        // at 4 and its first word at 0, so position 4 and length 1 are reported. A piece without a
        // word leaves the state at the sentence start.
        if (caps && s.sentenceState == kSentenceStart) {
            int32_t wordAt = 0;
            std::string first;
            if (plat::spellFirstWord(s.session, piece, &wordAt, &first)) {
                if (StartsLowerCase(first)) {
                    *position = int32_t(at) + wordAt;
                    *length = 1;
                    s.changeFlag = false;
                    return kSpellMissingCapital;
                }
                s.sentenceState = kSentenceInside;
            }
        }
        int32_t cursor = 0;
        std::string word, replacement;
        kit = plat::spellCheckString(s.session, piece, &cursor, &word, &replacement);
        // 64 counts as no problem; left as it is, it would end the loop before the remaining
        // pieces were checked.
        if (kit == 64)
            kit = 0;
        if (kit != 0) {
            *position = int32_t(at) + cursor;
            *length = int32_t(word.size());
            // Leaves before the state is reset below, so a next call that continues after the
            // problem does not take its first word for a sentence start when the capital check has
            // passed it.
            break;
        }
        at = next;
        // The next piece follows a carriage return or a sentence end, and after the last piece the
        // following text starts a sentence as well.
        s.sentenceState = kSentenceStart;
    }
    return MapKitResult(s, kit);
}

// Uses whatever lexicons are open; GetSpellingSuggestions is the one that opens them first.
int32_t SuggestSpelling(std::string_view word, std::vector<std::string>* list, int32_t listBytes) {
    SpellingState& s = State();
    list->clear();
    std::vector<std::string> found;
    std::vector<int16_t> scores;
    // Searches deeper step by step, from 30 to 100, until at least 10 suggestions are reported. A
    // full list is no reason to give up, but any other error ends the search with what has been
    // found.
    for (int32_t depth = 30; depth <= 100; depth += 10) {
        const int32_t result = plat::spellSuggest(s.session, word, depth, &found, &scores, 16);
        if (result < 0 && result != plat::kSpellErrFull)
            break;
        if (result >= 10)
            break;
    }
    int32_t used = 1;  // the closing empty text
    for (size_t i = 0; i < found.size() && i < scores.size(); ++i) {
        if (scores[i] == 0)
            continue;
        // Each text costs its length plus a NUL. With listBytes 12, "cat" and "cart" bring used
        // from 1 to 5 and 10; "cast" would make 15 and ends the list, even if a shorter text
        // follows.
        if (used + int32_t(found[i].size()) + 1 > listBytes)
            break;
        used += int32_t(found[i].size()) + 1;
        list->push_back(found[i]);
    }
    return int32_t(list->size());
}

int32_t GetSpellingSuggestions(std::string_view word, std::vector<std::string>* list, int32_t listBytes,
                               bool* changeFlag) {
    SpellingState& s = State();
    list->clear();
    EnsureSpellingLexicons(s.current);
    // Handed out before the early return, so the caller gets the flag even when no lexicon is
    // open.
    if (changeFlag)
        *changeFlag = s.changeFlag;
    if (s.mainLexicons.empty())
        return 0;
    const int32_t count = SuggestSpelling(word, list, listBytes);
    // The reverse of the replacement in CheckSpelling; the lengths do not change, so the list
    // still fits listBytes.
    if (PrefYes("DoSmartQuotes"))
        for (std::string& suggestion : *list)
            std::replace(suggestion.begin(), suggestion.end(), '\'', '\x92');
    return count;
}

// Does nothing until a check or a suggestion has opened the session lexicon. A word of 100
// characters is entered as its first 79.
void IgnoreAllWord(std::string_view word) {
    SpellingState& s = State();
    if (s.sessionLexicon < 0)
        return;
    std::string w = Clip(word, kMaxListWord);
    if (PrefYes("SpellAddLowerCase"))
        w = LowerCaseForLexicon(w);
    plat::spellAddToLex(s.session, s.sessionLexicon, w, 'i', {});
}

// Word and replacement are clipped and lower-cased alike, and the pair is entered in the session
// lexicon with the action 'a', where ignored words get 'i'.
void ChangeAllWord(std::string_view word, std::string_view replacement) {
    SpellingState& s = State();
    if (s.sessionLexicon < 0)
        return;
    std::string w = Clip(word, kMaxListWord), r = Clip(replacement, kMaxListWord);
    if (PrefYes("SpellAddLowerCase")) {
        w = LowerCaseForLexicon(w);
        r = LowerCaseForLexicon(r);
    }
    plat::spellAddToLex(s.session, s.sessionLexicon, w, 'a', r);
}

void AddToUserDictionary(std::string_view word, std::string_view, bool lowerCase) {
    SpellingState& s = State();
    if (s.session < 0)
        return;
    // Unlike the session lists, the user dictionary is opened here if needed, so a word can be
    // added before the first check.
    if (s.userLexicon < 0)
        s.userLexicon = OpenUserDictionaryLexicon(s, s.userDictionaryPath, kSpellLangAny);
    if (s.userLexicon < 0)
        return;
    // Words the kit cannot hold (over 80 characters) are not added.
    const std::string w = lowerCase ? LowerCaseForLexicon(word) : std::string(word);
    plat::spellAddToLex(s.session, s.userLexicon, w, 'i', {});
}

// Bears on the first piece of the next CheckSpelling: with any value but kSentenceStart its first
// word is not tested for a capital. Later pieces start a sentence again.
void SetSentenceState(int32_t state) {
    State().sentenceState = state;
}

int32_t GetSentenceState() {
    return State().sentenceState;
}

std::string GetUserDictionaryPath() {
    SpellingState& s = State();
    // Before InitSpelling the path is worked out from the preference without being kept, so asking
    // for it opens no session.
    if (!s.initialised) {
        const std::string stored = PrefString("SpellUserDict");
        return stored == "::" ? DefaultUserDictionaryPath() : stored;
    }
    return s.userDictionaryPath;
}

void SetUserDictionaryPath(const std::string& path) {
    SpellingState& s = State();
    s.userDictionaryPath = path;
    SetPrefByName("SpellUserDict", path);
    if (s.userLexicon >= 0 && s.session >= 0)
        plat::spellCloseLex(s.session, s.userLexicon);
    // Makes EnsureSpellingLexicons or AddToUserDictionary open the lexicon at the new path.
    s.userLexicon = -1;
}

// The kit's contents are entries separated by NULs, and whatever follows a tab in an entry is
// dropped. An entry "teh", tab, "the" followed by an entry "foo" gives the two lines "teh" and
// "foo".
std::string LoadUserDictionaryText(int32_t lexicon) {
    std::string contents;
    if (plat::spellGetLex(State().session, lexicon, &contents) < 0)
        return {};
    std::string text;
    size_t at = 0;
    while (at < contents.size()) {
        size_t end = contents.find('\0', at);
        if (end == std::string::npos)
            end = contents.size();
        std::string_view entry(contents.data() + at, end - at);
        // Without a tab, find answers npos and substr keeps the whole entry.
        entry = entry.substr(0, entry.find('\t'));
        if (!entry.empty()) {
            text += entry;
            text += "\r\n";
        }
        at = end + 1;
    }
    return text;
}

void SaveUserDictionaryText(int32_t lexicon, std::string_view text) {
    const int32_t session = State().session;
    // The lexicon is emptied first, so words deleted in the editor disappear; if that fails,
    // nothing is added.
    if (plat::spellClearLex(session, lexicon) < 0)
        return;
    size_t at = 0;
    while (at < text.size()) {
        // Every byte up to 32 separates words, including the line ends written by
        // LoadUserDictionaryText. The unsigned cast keeps accented letters, negative in a signed
        // char, from counting as blanks.
        while (at < text.size() && static_cast<unsigned char>(text[at]) <= 32)
            ++at;
        size_t end = at;
        while (end < text.size() && static_cast<unsigned char>(text[end]) > 32)
            ++end;
        // The word is empty when only blanks were left at the end of the text.
        if (end > at && end - at <= size_t(kMaxEditorWord))
            plat::spellAddToLex(session, lexicon, text.substr(at, end - at), 'i', {});
        at = end;
    }
}

void SetUserDictionaryEditor(UserDictionaryEditor editor) {
    State().editor = std::move(editor);
}

// Needs only the session, not an available language, so the result of InitSpelling is not looked
// at.
void EditUserDictionary(const std::string& path) {
    SpellingState& s = State();
    InitSpelling();
    if (s.session < 0 || path.empty())
        return;
    int32_t lex = -1;
    bool opened = false;
    // Works on the lexicon already open for checking, so edits to it apply to later checks without
    // reopening.
    if (path == s.userDictionaryPath && s.userLexicon >= 0) {
        lex = s.userLexicon;
    } else {
        lex = plat::spellOpenLex(s.session, path);
        if (lex < 0) {
            std::error_code ec;
            // A file that exists but does not open as a lexicon is left alone; only a missing one
            // is created.
            if (std::filesystem::exists(path, ec))
                return;
            lex = plat::spellCreateLex(s.session, path, kSpellLangAny);
        }
        if (lex < 0)
            return;
        opened = true;
    }
    int32_t format = -1;
    if (plat::spellGetLexInfo(s.session, lex, nullptr, &format, nullptr) >= 0 && format == plat::kLexFormatText &&
        s.editor)
        s.editor(lex);
    // Closes only what was opened here; the shared user lexicon stays open for later checks.
    if (opened)
        plat::spellCloseLex(s.session, lex);
}

// Bytes from 128 to 191 are left unchanged. "A" (65) becomes "a" (97), and higher bytes go through
// LowerHigh.
std::string LowerCaseForLexicon(std::string_view word) {
    std::string out(word);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            ch = static_cast<char>(c + 32);
        else if (c > 191)
            ch = static_cast<char>(LowerHigh(c));
    }
    return out;
}

// Has to be called before the first InitSpelling, which settles the folder once.
void SetSpellingLexiconFolderForTesting(const std::string& folder) {
    State().folderForTesting = folder;
}

void SetSpellingLanguagesForTesting(std::vector<uint16_t> codes) {
    SpellingState& s = State();
    // Keeps a later InitSpelling from searching for lexicon files; if no session was open, it then
    // answers false even though languages are listed.
    s.initialised = true;
    s.available.clear();
    for (uint16_t code : codes)
        AddSpellingLanguage(s, code);
}

}  // namespace iw
