// The hyphenation service's state and its brackets around composition.

#include "text/HyphenationService.h"

#include <algorithm>
#include <cstring>

#include "Core/Object/Runtime.h"
#include "text/composition/TextBlock.h"

namespace iw {

namespace hyphenation_service_detail {

struct HyphenationState : RuntimeState {
    bool available = false;
    int16_t counter = 0;
    std::vector<int16_t> installed;  // ascending
    std::string folder;              // empty: unknown
    int16_t current = -1;
    bool dictionaryOpen = false;
};

HyphenationState& State() {
    return Runtime::Get().State<HyphenationState>();
}

// The dictionary of the current language. The pattern library that reads
// it is not built yet: no dictionary opens.
bool OpenDictionary(HyphenationState&) {
    return false;
}

}  // namespace hyphenation_service_detail

using namespace hyphenation_service_detail;

void InitHyphenation(const std::string& dictionaryFolder, const std::vector<int16_t>& installedLanguages) {
    HyphenationState& s = State();
    if (s.available || dictionaryFolder.empty())
        return;
    s.folder = dictionaryFolder;
    s.installed.clear();
    // Ids 1 to 27 are offered.
    for (int16_t id : installedLanguages)
        if (id >= 1 && id <= 27 && std::find(s.installed.begin(), s.installed.end(), id) == s.installed.end())
            s.installed.push_back(id);
    std::sort(s.installed.begin(), s.installed.end());
    if (s.installed.empty())
        return;
    s.current = s.installed.front();
    s.available = true;
}

bool HyphenationAvailable() {
    return State().available;
}

int32_t HyphenationLanguageCount() {
    return static_cast<int32_t>(State().installed.size());
}

int16_t CurrentHyphenationLanguage() {
    return State().current;
}

void BeginHyphenation() {
    HyphenationState& s = State();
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
    if (s.counter <= 0)
        BeginHyphenation();
    if (s.counter <= 0)
        return 0;
    if (!s.dictionaryOpen && !(s.dictionaryOpen = OpenDictionary(s)))
        return 0;
    return 0;
}

void InstallHyphenationService() {
    SetHyphenationHooks(BeginHyphenation, EndHyphenation);
}

namespace {
[[maybe_unused]] const bool kHyphenationServiceInstalled = (InstallHyphenationService(), true);
}  // namespace

}  // namespace iw
