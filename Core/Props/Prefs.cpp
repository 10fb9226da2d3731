#include "Core/Props/Prefs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/PrefTable.h"
#include "platform/sys.h"

namespace iw {

namespace prefs_detail {

constexpr Fixed kPrefsOne = 0x10000;
constexpr int32_t kStockWeightSlots = 64;
constexpr int32_t kZoomLevels = 19;
constexpr int32_t kLocaleOverrideList = 25000;
constexpr int32_t kCountryTemplateList = 25429;
constexpr int32_t kRecentDocumentsLimit = 64;
// A preferences line longer than this is skipped whole (and never held
// whole in memory).
constexpr size_t kMaxPrefsLine = 64 * 1024;
constexpr size_t kPrefsReadBlock = 64 * 1024;

std::vector<std::pair<std::string_view, std::string_view>>& OtherDefaults() {
    static std::vector<std::pair<std::string_view, std::string_view>> defaults;
    return defaults;
}

struct PrefsState : RuntimeState {
    OPtr<BlackBoard> board;
    LocaleDefaultsHook localeHook = nullptr;
    DefaultsRestoredHook restoredHook = nullptr;
    SmartQuoteTypeHook smartQuoteHook = nullptr;
    std::array<uint16_t, 21> colorAdjust{};
    std::array<Fixed, kStockWeightSlots> stockWeights{kPrefsOne, -kPrefsOne};
    int32_t maxZoomLevel = kZoomLevels - 1;
    int32_t smartQuoteType = 0;
    // Keys of the preferences file that no board declared when it was read:
    // kept as text, outside the name table and the board (whose sorted
    // insert is linear and whose size is bounded), until the program reads,
    // sets or registers one. They are written back after the board's
    // entries.
    std::map<std::string, std::string, std::less<>> unknown;
};

PrefsState& State() {
    return Runtime::Get().State<PrefsState>();
}

void RegisterTableRange(int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
        RegisterPref(kPrefTable[i].name, kPrefTable[i].text);
}

void RegisterOtherDefaults() {
    for (const auto& [name, text] : OtherDefaults())
        RegisterPref(name, text);
}

// A key of the file that no board declared moves to the board with its
// value from the file; false when the file had no such key.
bool PromoteUnknown(std::string_view name) {
    auto& unknown = State().unknown;
    const auto it = unknown.find(name);
    if (it == unknown.end())
        return false;
    const std::string text = std::move(it->second);
    unknown.erase(it);
    SetPrefText(MNameIntern(name), text);
    return true;
}

// Registers the key with the default unless some board of the
// preferences already has it or the file gave it.
void RegisterUnlessPresent(const std::string& name, std::string_view text) {
    if (!GetPrefsBoard()->MQuickDict::Contains(MNameIntern(name)) && !PromoteUnknown(name))
        RegisterPref(name, text);
}

Fixed PrefFixed(std::string_view name) {
    const MString* value = GetPrefValue(name);
    return value ? MStringToFixed(value) : 0;
}

}  // namespace prefs_detail

BlackBoard* GetPrefsBoard() {
    prefs_detail::PrefsState& state = prefs_detail::State();
    if (!state.board) {
        state.board = NewBlackBoard();
        prefs_detail::RegisterTableRange(0, kPrefTableSize);
        prefs_detail::RegisterOtherDefaults();
    }
    return state.board.get();
}

PrefDefault::PrefDefault(std::string_view name, std::string_view defaultText) {
    prefs_detail::OtherDefaults().emplace_back(name, defaultText);
}

void DeclareValue(MName* key, Object* value) {
    BlackBoard* board = GetPrefsBoard();
    if (!board->Replace(key, value))
        board->Declare(key, value);
    // The board's entry is now the key's only one.
    auto& unknown = prefs_detail::State().unknown;
    if (!unknown.empty())
        if (const auto it = unknown.find(key->GetText()); it != unknown.end())
            unknown.erase(it);
}

void SetPrefText(MName* key, std::string_view text) {
    OPtr<MString> value;
    if (text == "Yes" || text == "No")
        value = MStringFromBool(text == "Yes");
    else
        value = NewMString(text);
    DeclareValue(key, value.get());
}

MName* RegisterPref(std::string_view name, std::string_view defaultText) {
    MName* key = MNameIntern(name);
    SetPrefText(key, defaultText);
    return key;
}

void SetPrefByName(std::string_view name, std::string_view text) {
    SetPrefText(MNameIntern(name), text);
}

MString* GetPrefValue(std::string_view name) {
    MName* key = MNameIntern(name);
    if (auto* value = dynamic_cast<MString*>(GetPrefsBoard()->Lookup(key)))
        return value;
    if (!prefs_detail::PromoteUnknown(name))
        return nullptr;
    return dynamic_cast<MString*>(GetPrefsBoard()->Lookup(key));
}

bool GetPrefBool(std::string_view name) {
    return MStringIsYes(GetPrefValue(name));
}

int32_t GetPrefInteger(std::string_view name) {
    const MString* value = GetPrefValue(name);
    return value ? MStringToLong(value) : 0;
}

void SetLocaleDefaultsHook(LocaleDefaultsHook hook) {
    prefs_detail::State().localeHook = hook;
}

void SetDefaultsRestoredHook(DefaultsRestoredHook hook) {
    prefs_detail::State().restoredHook = hook;
}

void RegisterMorePrefs() {
    prefs_detail::RegisterTableRange(kPrefFirstRun, kPrefTableSize);
    prefs_detail::RegisterOtherDefaults();
}

void RegisterPrefs() {
    using namespace prefs_detail;
    RegisterTableRange(0, kPrefFirstRun);
    RegisterMorePrefs();
    if (LocaleDefaultsHook hook = State().localeHook)
        hook();
    LoadColorAdjustTable();

    PrefsState& state = State();
    const Fixed maxMagnification = std::max(PrefFixed("MaxMagnification"), kPrefsOne);
    state.maxZoomLevel = kZoomLevels - 1;
    while (state.maxZoomLevel > 0 && ZoomLevelValue(state.maxZoomLevel) > maxMagnification)
        --state.maxZoomLevel;
    HandSmartQuoteType(GetPrefInteger("SmartQuoteType"));

    // The count comes from the file: bounded before it drives the loop.
    const int32_t recent = std::clamp(GetPrefInteger("MaxRecentDocuments"), 0, kRecentDocumentsLimit);
    for (int32_t n = 0; n < recent; ++n) {
        RegisterUnlessPresent("RecentDocName" + std::to_string(n), "");
        RegisterUnlessPresent("RecentDocDataType" + std::to_string(n), "");
    }
    for (int32_t n = 0; n < 10; ++n)
        RegisterUnlessPresent("SimplifyTolerance" + std::to_string(n), n == 0 ? "1.0" : "-1");
}

void ClampPref(MName* key, bool isFixed, Fixed minimum, Fixed maximum) {
    BlackBoard* board = GetPrefsBoard();
    auto* value = dynamic_cast<MString*>(board->Lookup(key));
    if (!value)
        return;
    OPtr<MString> text;
    if (isFixed) {
        const Fixed v = std::clamp(MStringToFixed(value), minimum, std::max(minimum, maximum));
        text = FixedToMString(v);
    } else {
        const int32_t v = std::clamp<int32_t>(MStringToShort(value), minimum, std::max(minimum, maximum));
        text = ShortToMString(static_cast<int16_t>(v));
    }
    if (BlackBoard* owner = board->DeclaringBoard(key))
        owner->Declare(key, text.get());
}

void ClampPrefs() {
    struct Range {
        const char* name;
        bool isFixed;
        int32_t minimum;
        int32_t maximum;
    };
    static constexpr Range kRanges[] = {
        {"SnapDistance", false, 1, 10},
        {"GreekTextBelow", false, 0, 24},
        {"CursorKeyDistance", true, 0, 864},
        {"ShiftCursorKeyDistance", true, 0, 864},
        {"UndoCount", false, 0, 100},
        {"IWToolMinWidth", true, 0, 200},
        {"IWToolMaxWidth", true, -1, 200},  // minimum: the clamped minimum width's integer part
        {"IWToolCalligraphicAngle", true, -360, 360},
        {"IWToolCalligraphicWidth", true, 0, 200},
        {"RectangleCornerRoundness", true, 0, 200},
        {"PreviewDragLimit", false, 0, 30000},
        {"InspectorPanel", false, 0, 5},
        {"PickDistance", false, 1, 10},
        {"NGonToolNumberOfSides", false, 3, 360},
        {"NGonToolStarPointSharpness", true, -1, 1},
    };
    for (const Range& r : kRanges) {
        int32_t minimum = r.minimum;
        if (std::string_view(r.name) == "IWToolMaxWidth")
            minimum = prefs_detail::PrefFixed("IWToolMinWidth") >> 16;
        if (r.isFixed)
            ClampPref(MNameIntern(r.name), true, minimum * prefs_detail::kPrefsOne, r.maximum * prefs_detail::kPrefsOne);
        else
            ClampPref(MNameIntern(r.name), false, minimum, r.maximum);
    }
    ParseStockLineWeights();
}

void LoadColorAdjustTable() {
    static constexpr const char* kKeys[] = {"ColorAdjustCyan",  "ColorAdjustMagenta", "ColorAdjustYellow",
                                            "ColorAdjustRed",   "ColorAdjustGreen",   "ColorAdjustBlue",
                                            "ColorAdjustBlack"};
    auto& table = prefs_detail::State().colorAdjust;
    for (size_t i = 0; i < 7; ++i)
        if (const MString* value = GetPrefValue(kKeys[i]))
            MStringToShorts3(value, &table[i * 3]);
}

const uint16_t* ColorAdjustTable() {
    return prefs_detail::State().colorAdjust.data();
}

void ParseStockLineWeights() {
    using namespace prefs_detail;
    auto& table = State().stockWeights;
    table.fill(0);
    table[0] = -kPrefsOne;
    std::string text;
    if (const MString* value = GetPrefValue("StockLineWeights"))
        text = std::string(value->GetText().substr(0, 259));
    OPtr<UnitHandler> units = NewUnitHandler();
    units->SetUnits(0);
    int32_t stored = 0;
    size_t at = 0;
    while (stored < kStockWeightSlots - 1) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        const size_t end = std::min(text.find_first_of(" \t", at), text.size());
        std::string token = text.substr(at, end - at);
        at = end;
        Fixed value = 0;
        int32_t overflow = 0;
        ParseInUnits(token, &value, units.get(), &overflow);
        if (overflow != 0 || value < 0 || value > 288 * kPrefsOne)
            continue;
        // A token that is no number at all is skipped, not read as 0.
        Fixed checked = 0;
        if (!TextToValue(token, &checked) && value == 0)
            continue;
        table[stored++] = value;
    }
    if (stored == 0)
        table[stored++] = kPrefsOne;
    table[stored] = -kPrefsOne;
}

const Fixed* StockLineWeights() {
    return prefs_detail::State().stockWeights.data();
}

int32_t MaxZoomLevel() {
    return prefs_detail::State().maxZoomLevel;
}

Fixed ZoomLevelValue(int32_t level) {
    return static_cast<Fixed>((int64_t{prefs_detail::kPrefsOne} << level) / 16);
}

int32_t SmartQuoteTypePref() {
    return prefs_detail::State().smartQuoteType;
}

void SetSmartQuoteTypeHook(SmartQuoteTypeHook hook) {
    prefs_detail::State().smartQuoteHook = hook;
}

void HandSmartQuoteType(int32_t type) {
    prefs_detail::PrefsState& state = prefs_detail::State();
    state.smartQuoteType = type;
    if (state.smartQuoteHook)
        state.smartQuoteHook(type);
}

// --- The file

std::filesystem::path OpenPrefsFile() {
    const std::filesystem::path folder = GetAppFolderPath(kAppFolderUser);
    const std::string name = LoadListString(kPrefsFileList, 2);
    if (folder.empty() || name.empty())
        return {};
    return folder / name;
}

bool LoadPrefsFile() {
    const std::filesystem::path path = OpenPrefsFile();
    return path.empty() || LoadPrefsFile(path);
}

namespace prefs_detail {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The lines of a file read in blocks: a line is kept up to kMaxPrefsLine
// bytes, the rest of a longer one is passed over unread into memory.
class PrefsLineReader {
public:
    explicit PrefsLineReader(std::FILE* file) : file_(file), block_(kPrefsReadBlock) {}

    // The next line without its line feed, cut to kMaxPrefsLine bytes
    // (overlong tells that it was cut); false at the end of the file.
    bool Next(std::string& line, bool& overlong) {
        line.clear();
        overlong = false;
        bool any = false;
        for (;;) {
            if (at_ == end_) {
                at_ = 0;
                end_ = std::fread(block_.data(), 1, block_.size(), file_);
                if (end_ == 0)
                    return any;
            }
            any = true;
            const char* start = block_.data() + at_;
            const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - at_));
            const size_t n = feed ? static_cast<size_t>(feed - start) : end_ - at_;
            const size_t room = kMaxPrefsLine - line.size();
            line.append(start, std::min(n, room));
            overlong = overlong || n > room;
            at_ += n;
            if (feed) {
                ++at_;
                return true;
            }
        }
    }
    bool Failed() const { return std::ferror(file_) != 0; }

private:
    std::FILE* file_;
    std::vector<char> block_;
    size_t at_ = 0;
    size_t end_ = 0;
};

// (key) (value): the key ends at its first ")", the value at the line's
// last ")" so that a value may hold ")".
void SplitPrefsLine(const std::string& line, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    const size_t open = line.find('(');
    if (open == std::string::npos)
        return;
    const size_t close = line.find(')', open + 1);
    key = line.substr(open + 1, (close == std::string::npos ? line.size() : close) - open - 1);
    if (close == std::string::npos)
        return;
    const size_t valueOpen = line.find('(', close + 1);
    if (valueOpen == std::string::npos)
        return;
    const size_t valueClose = line.rfind(')');
    const size_t end = valueClose != std::string::npos && valueClose > valueOpen ? valueClose : line.size();
    value = line.substr(valueOpen + 1, end - valueOpen - 1);
}

// What a file gives: the values of keys the board declares, in file order,
// and the others by name.
struct PrefsFileEntries {
    std::vector<std::pair<MName*, std::string>> known;
    std::map<std::string, std::string, std::less<>> unknown;
};

// Reads the entries after the header; false when the file has no header or
// a read fails (damaged is then set).
bool ReadPrefsEntries(std::FILE* file, PrefsFileEntries& entries, bool& damaged) {
    PrefsLineReader reader(file);
    const std::string header = LoadListString(kPrefsFileList, 3);
    std::string line, key, value;
    bool overlong = false;
    if (!reader.Next(line, overlong) || line.compare(0, header.size(), header) != 0) {
        damaged = reader.Failed();
        return false;
    }
    BlackBoard* board = GetPrefsBoard();
    while (reader.Next(line, overlong)) {
        if (overlong)
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '%')
            continue;
        SplitPrefsLine(line, key, value);
        // A text too long for a string is skipped like an overlong line.
        if (key.size() > static_cast<size_t>(kMaxMStringLength) || value.size() > static_cast<size_t>(kMaxMStringLength))
            continue;
        // Only a name the program has interned can be a board's key: an
        // unknown one is not interned (the name table is bounded).
        MName* name = FindInternedName(key);
        if (name && board->MQuickDict::Contains(name))
            entries.known.emplace_back(name, value);
        else
            entries.unknown.insert_or_assign(key, value);
    }
    damaged = reader.Failed();
    return !damaged;
}

}  // namespace prefs_detail

bool LoadPrefsFile(const std::filesystem::path& path) {
    using namespace prefs_detail;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || !std::filesystem::is_regular_file(path, ec)) {
        file.reset();
        Raise(-1);
    }
    // The whole file is read before anything is applied, so that a file
    // that fails part-way leaves the preferences as they were.
    try {
        PrefsFileEntries entries;
        bool damaged = false;
        if (!ReadPrefsEntries(file.get(), entries, damaged))
            return !damaged;
        file.reset();
        for (auto& [name, text] : entries.known)
            SetPrefText(name, text);
        auto& unknown = State().unknown;
        if (unknown.empty())
            unknown.swap(entries.unknown);
        else
            for (auto& [name, text] : entries.unknown)
                unknown.insert_or_assign(name, std::move(text));
        return true;
    } catch (const ExceptionRec&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SavePrefsFile() {
    const std::filesystem::path path = OpenPrefsFile();
    return !path.empty() && SavePrefsFile(path);
}

namespace prefs_detail {

void AppendPrefsLine(std::string& bytes, std::string_view key, std::string_view value) {
    bytes += '(';
    bytes += key;
    bytes += ") (";
    bytes += value;
    bytes += ")\n";
}

}  // namespace prefs_detail

bool SavePrefsFile(const std::filesystem::path& path) {
    BlackBoard* board = GetPrefsBoard();
    std::string bytes = LoadListString(kPrefsFileList, 3);
    bytes += '\n';
    for (int32_t i = 0; i < board->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        board->GetAt(i, &key, &value);
        auto* name = dynamic_cast<MString*>(key);
        auto* text = dynamic_cast<MString*>(value);
        if (!name || !text)
            continue;
        const std::string_view k = name->GetText(), v = text->GetText();
        // A line break would split the entry; such a value is not saved.
        if (k.find_first_of("\r\n") != std::string_view::npos || v.find_first_of("\r\n") != std::string_view::npos)
            continue;
        prefs_detail::AppendPrefsLine(bytes, k, v);
    }
    for (const auto& [k, v] : prefs_detail::State().unknown)
        if (v.find_first_of("\r\n") == std::string::npos && k.find_first_of("\r\n") == std::string::npos)
            prefs_detail::AppendPrefsLine(bytes, k, v);
    return plat::writeFileAtomic(path, bytes);
}

// --- Locale and defaults

int32_t GetUserCountryCode() {
    return plat::countryCode();
}

bool CountryUsesLetter(int32_t country) {
    return country == 1 || country == 2 || (country >= 50 && country <= 59) || (country >= 500 && country <= 599);
}

void ApplyLocalePrefs(int32_t country) {
    for (int32_t item = 1;; item += 2) {
        const std::string key = LoadListString(prefs_detail::kLocaleOverrideList, item);
        if (key.empty())
            break;
        SetPrefByName(key, LoadListString(prefs_detail::kLocaleOverrideList, item + 1));
    }
    SetPrefByName("NewDocumentTemplate",
                  LoadListString(prefs_detail::kCountryTemplateList, CountryUsesLetter(country) ? 1 : 2));
    const char* language = nullptr;
    if (country == 1 || country == 2)
        language = "US English";
    else if (country == 44 || country == 61)
        language = "British";
    if (language) {
        SetPrefByName("SpellLangName", language);
        SetPrefByName("HypLangName", language);
    }
}

void RestoreDefaultPreferences() {
    BlackBoard* board = GetPrefsBoard();
    try {
        for (const PrefEntry& entry : kPrefTable) {
            OPtr<MString> value;
            const std::string_view text = entry.text;
            if (text == "Yes" || text == "No")
                value = MStringFromBool(text == "Yes");
            else
                value = NewMString(text);
            board->Set(MNameIntern(entry.name), value.get());
        }
    } catch (const ExceptionRec&) {
        // A failure part-way leaves the rest as they were.
    }
    board->Set(MNameIntern("DataTypeMacPICTToClip"), MStringFromBool(false));
    for (const char* key : {"DataTypeRTFToClip", "DataTypeASCIIToClip", "DataTypeAICBToClip"})
        board->Set(MNameIntern(key), MStringFromBool(true));
    OPtr<MString> templateName =
        NewMString(CountryUsesLetter(GetUserCountryCode()) ? "Defaults Ltr.it10" : "Defaults A4.it10");
    board->Set(MNameIntern("NewDocumentTemplate"), templateName.get());
    // The restored quote style reaches the typing code at once, not only at
    // the next start.
    HandSmartQuoteType(GetPrefInteger("SmartQuoteType"));
    if (DefaultsRestoredHook hook = prefs_detail::State().restoredHook)
        hook();
}

}  // namespace iw
