#include "Core/Props/Prefs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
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
// A preferences line longer than this is skipped whole.
constexpr size_t kMaxPrefsLine = 64 * 1024;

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

// Registers the key with the default unless some board of the
// preferences already has it.
void RegisterUnlessPresent(const std::string& name, std::string_view text) {
    if (!GetPrefsBoard()->MQuickDict::Contains(MNameIntern(name)))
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
    return dynamic_cast<MString*>(GetPrefsBoard()->Lookup(MNameIntern(name)));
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

void LoadPrefsFile() {
    const std::filesystem::path path = OpenPrefsFile();
    if (!path.empty())
        LoadPrefsFile(path);
}

void LoadPrefsFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::filesystem::is_regular_file(path, ec))
        Raise(-1);
    const std::string header = LoadListString(kPrefsFileList, 3);
    std::string line;
    if (!std::getline(in, line) || line.compare(0, header.size(), header) != 0)
        return;
    while (std::getline(in, line)) {
        if (line.size() > prefs_detail::kMaxPrefsLine)
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '%')
            continue;
        // (key) (value): the key ends at its first ")", the value at the
        // line's last ")" so that a value may hold ")".
        std::string key, value;
        const size_t open = line.find('(');
        if (open != std::string::npos) {
            const size_t close = line.find(')', open + 1);
            key = line.substr(open + 1, (close == std::string::npos ? line.size() : close) - open - 1);
            if (close != std::string::npos) {
                const size_t valueOpen = line.find('(', close + 1);
                if (valueOpen != std::string::npos) {
                    const size_t valueClose = line.rfind(')');
                    const size_t end = valueClose != std::string::npos && valueClose > valueOpen ? valueClose : line.size();
                    value = line.substr(valueOpen + 1, end - valueOpen - 1);
                }
            }
        }
        // A text too long for a string is skipped like an overlong line.
        if (key.size() > static_cast<size_t>(kMaxMStringLength) || value.size() > static_cast<size_t>(kMaxMStringLength))
            continue;
        SetPrefByName(key, value);
    }
}

bool SavePrefsFile() {
    const std::filesystem::path path = OpenPrefsFile();
    return !path.empty() && SavePrefsFile(path);
}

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
        bytes += '(';
        bytes += k;
        bytes += ") (";
        bytes += v;
        bytes += ")\n";
    }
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
