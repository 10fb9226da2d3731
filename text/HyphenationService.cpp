// The hyphenation service's state, its language selection and its brackets
// around composition.

#include "text/HyphenationService.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextBlok.h"
#include "text/hyphenation/HyCharTables.h"
#include "text/hyphenation/HyLibrary.h"

namespace iw {

namespace hyphenation_service_detail {

struct HandleCloser {
    void operator()(HyHandle* h) const { HyClose(h); }
};

// One instance per Runtime. current is -1 before the first selection and 0 after a first selection
// that failed; the dictionary stays null until a word needs it, and belongs to current when it is
// open.
struct HyphenationState : RuntimeState {
    bool available = false;
    int16_t counter = 0;
    // Must stay sorted: SelectHyphenationLanguage looks ids up by binary search.
    std::vector<int16_t> installed;  // ascending
    std::string folder;              // empty: unknown
    int16_t current = -1;
    std::unique_ptr<HyHandle, HandleCloser> dictionary;
};

HyphenationState& State() {
    return Runtime::Get().State<HyphenationState>();
}

// The slash is added just when it is lacking: "/lang" and "/lang/" both give "/lang/<stem>.hyp".
std::string DictionaryPath(const std::string& folder, int32_t id) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path + HyLanguageFileStem(id) + ".hyp";
}

// The library's error code is dropped; a null dictionary is the sign of failure. s.current must be
// a real language id, which the caller checks.
bool OpenDictionary(HyphenationState& s) {
    int32_t error = 0;
    s.dictionary.reset(HyOpen(DictionaryPath(s.folder, s.current).c_str(), 0, &error));
    return s.dictionary != nullptr;
}

}  // namespace hyphenation_service_detail

using namespace hyphenation_service_detail;

void InitHyphenation() {
    if (State().available)
        return;
    const std::filesystem::path folder = GetAppFolderPath(kAppFolderLanguage);
    if (folder.empty())
        return;
    InitHyphenation(folder.string(), {});
}

void InitHyphenation(const std::string& dictionaryFolder, const std::vector<int16_t>& installedLanguages) {
    HyphenationState& s = State();
    if (s.available || dictionaryFolder.empty())
        return;
    s.folder = dictionaryFolder;
    // An earlier call that found no language leaves available false, so this can run again and
    // must not add to the old list.
    s.installed.clear();
    // Ids 1 to 27 are offered: the library's Hungarian is not.
    if (installedLanguages.empty()) {
        for (int16_t id = 1; id <= 27; ++id) {
            std::error_code ec;
            // The error_code form does not throw: a folder that cannot be read counts as a
            // language that is not installed.
            if (HyLanguageSupported(id) && std::filesystem::is_regular_file(DictionaryPath(s.folder, id), ec))
                s.installed.push_back(id);
        }
    } else {
        // The files are not looked for here, but ids out of range and duplicates are dropped: {5,
        // 28, 5, 2} ends as {2, 5} after the sort. The search is linear because the list is not
        // yet in order.
        for (int16_t id : installedLanguages)
            if (id >= 1 && id <= 27 && std::find(s.installed.begin(), s.installed.end(), id) == s.installed.end())
                s.installed.push_back(id);
    }
    std::sort(s.installed.begin(), s.installed.end());
    if (s.installed.empty())
        return;
    const MString* stored = GetPrefValue("HypLangName");
    bool selected = stored && SelectHyphenationLanguage(stored->GetString());
    // The stored language may not be installed here. The fallback is the lowest installed id, and
    // selecting it also overwrites the stored preference.
    if (!selected)
        selected = SelectHyphenationLanguage(HyLanguageName(s.installed.front()));
    s.available = selected;
}

bool HyphenationAvailable() {
    return State().available;
}

int32_t HyphenationLanguageCount() {
    return static_cast<int32_t>(State().installed.size());
}

bool GetHyphenationLanguageName(int32_t index, std::string& name) {
    const HyphenationState& s = State();
    name.clear();
    if (index < 0 || index >= static_cast<int32_t>(s.installed.size()))
        return false;
    name = HyLanguageName(s.installed[static_cast<size_t>(index)]);
    return true;
}

bool SelectHyphenationLanguage(const std::string& name) {
    HyphenationState& s = State();
    const int32_t id = HyLanguageId(name.c_str());
    bool changed = false;
    if (id != 0 && id != s.current) {
        // The dictionary closes before the installed check. When the new language is not
        // installed, current keeps its value and the next word opens the old language's dictionary
        // again.
        s.dictionary.reset();
        if (std::binary_search(s.installed.begin(), s.installed.end(), static_cast<int16_t>(id))) {
            s.current = static_cast<int16_t>(id);
            SetPrefByName("HypLangName", HyLanguageName(id));
            changed = true;
        }
    }
    // 0 stands for no language after a failed first selection; HyphenateWordPoints opens nothing
    // for 0 or below.
    if (s.current < 0)
        s.current = 0;
    return changed;
}

int16_t CurrentHyphenationLanguage() {
    return State().current;
}

bool HyphenationDictionaryOpen() {
    return State().dictionary != nullptr;
}

void BeginHyphenation() {
    HyphenationState& s = State();
    // The counter does not nest: two begins in a row still leave 1, and a single end brings it
    // back to 0.
    if (s.available && s.counter <= 0 && !s.folder.empty())
        s.counter = 1;
}

void EndHyphenation() {
    HyphenationState& s = State();
    if (s.available && s.counter > 0)
        --s.counter;
}

int16_t HyphenationCounter() {
    return State().counter;
}

int32_t HyphenateWordPoints(const uint8_t* word, int32_t length, uint8_t* points) {
    HyphenationState& s = State();
    if (!word || !points || length <= 0)
        return 0;
    if (!s.available) {
        std::memset(points, 0, static_cast<size_t>(length));
        return 0;
    }
    // A word asked outside a composition raises the counter itself, and it stays raised until the
    // next EndHyphenation.
    if (s.counter <= 0)
        BeginHyphenation();
    if (s.counter <= 0)
        return 0;
    // The order of the tests matters: an open dictionary is used as it is, and a file is opened
    // just when none is open and a language is set.
    if (!s.dictionary && (s.current <= 0 || !OpenDictionary(s)))
        return 0;
    // The library reads a NUL-terminated word; codes past the 63rd letter
    // stay cleared.
    std::vector<uint8_t> text(word, word + length);
    // A zero byte inside the word would end it early for the library; a space keeps the text as
    // long as the points array.
    std::replace(text.begin(), text.end(), uint8_t{0}, uint8_t{' '});
    text.push_back(0);
    std::memset(points, 0, static_cast<size_t>(length));
    if (HyHyphenate(text.data(), points, s.dictionary.get()) == 0)
        return 0;
    const int32_t usable = HyCheckPoints(text.data(), points);
    if (usable > 0)
        HyRankPoints(text.data(), points, s.dictionary.get());
    return usable;
}

void HyphenateComposerWord(const uint8_t* word, int32_t length, uint8_t* marks) {
    HyphenationState& s = State();
    if (!word || !marks || length <= 0)
        return;
    // Character sets count from 1 and the table rows from 0: set 2 reads row 1, while 0 or less
    // falls back to row 0.
    const int32_t set = std::max<int32_t>(HyLanguageCharSet(s.current), 1) - 1;
    std::vector<uint8_t> converted(static_cast<size_t>(length));
    // Each input byte gives exactly one output byte, so the marks line up with the composer's own
    // characters.
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t u = hy::kCp1252Unicode[word[i]];
        uint8_t code = '?';
        // The typographic apostrophe becomes the plain one before the table search, which then
        // does not run.
        if (u == 0x2019)
            code = '\'';
        // '?' doubles as the not-found mark that keeps the search going; a character without a
        // counterpart in the set therefore goes to the library as '?'.
        for (int b = 0; b < 256 && code == '?'; ++b)
            if (hy::kHyUnicode[set][b] == u)
                code = static_cast<uint8_t>(b);
        if (u == '?')
            code = '?';
        converted[static_cast<size_t>(i)] = code;
    }
    HyphenateWordPoints(converted.data(), length, marks);
}

void InstallHyphenationService() {
    SetHyphenationHooks(BeginHyphenation, EndHyphenation);
    SetHyphenateWordHook(HyphenateComposerWord);
}

namespace {
// The comma expression exists to run the installation while statics are initialised; the value
// itself is not read.
[[maybe_unused]] const bool kHyphenationServiceInstalled = (InstallHyphenationService(), true);
}  // namespace

}  // namespace iw
