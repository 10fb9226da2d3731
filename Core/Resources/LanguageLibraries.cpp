/*
 * Brings up the program's resource modules in a fixed order: LoadLanguageLibraries opens the
 * program module, lets ChooseLanguage settle the folder, installs that language module, and reads
 * from it the number that selects the script module. The choice itself goes through the settings
 * store, with SetLanguageChoice writing it and GetLanguageChoice checking it against the folders
 * on disk. The results rest in one shared LanguageState that the getters read.
 * FreeLanguageLibraries drops the modules again, which ends the pointers handed out by
 * GetProgramModule and GetScriptModule.
 */
#include "Core/Resources/LanguageLibraries.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace langlib_detail {

// Owns the program and script modules; the language module is held by SetLanguageModule instead.
// scriptNumber keeps the number as read, while mode takes it over only from 1 to 4 and rightToLeft
// is set only for 5.
struct LanguageState {
    std::unique_ptr<plat::Module> program;
    std::unique_ptr<plat::Module> script;
    std::string folder = "English";
    int32_t mode = 0;
    int32_t scriptNumber = 0;
    bool rightToLeft = false;
    // The choice made while the settings store cannot be written (a
    // read-only configuration folder): it holds for this run only.
    std::string unsavedChoice;
};

LanguageState& TheLanguageState() {
    static LanguageState state;
    return state;
}

std::optional<plat::RegKey> OpenKey(std::string_view path, bool create) {
    // The path is empty when program string 50 is missing, which then reads as having no key at
    // all.
    if (path.empty())
        return std::nullopt;
    return plat::RegKey::open(plat::Root::CurrentUser, path, create);
}

std::string LanguagesKeyPath() { return LoadProgramString(kLanguagesKeyString); }

std::optional<plat::RegKey> OpenLanguagesKey() {
    std::optional<plat::RegKey> key = OpenKey(LanguagesKeyPath(), false);
    if (key)
        return key;
    // Creating with null registers the installed languages but writes no default value, so no
    // language counts as chosen yet.
    if (!CreateLanguagesKey(nullptr))
        return std::nullopt;
    return OpenKey(LanguagesKeyPath(), false);
}

// Name to folder of the program's languages whose folder is installed: the
// list when the settings store has none and cannot be given one.
std::map<std::string, std::string> InstalledLanguages() {
    std::map<std::string, std::string> out;
    for (int32_t id = kFirstLanguageName; id <= kLastLanguageName; ++id) {
        const std::string name = LoadProgramString(id);
        // The name is also the folder; an absent string is empty and LanguageFolderExists refuses
        // it.
        if (LanguageFolderExists(name))
            out.emplace(name, name);
    }
    return out;
}

// The folder of a registered language; empty when it is not registered or
// its folder is gone.
std::string RegisteredFolder(const plat::RegKey& languages, const std::string& name) {
    // The name can come from the settings store, and a backslash in it would lead to a deeper key
    // than a direct sub-key.
    if (name.empty() || name.find('\\') != std::string::npos)
        return {};
    std::optional<plat::RegKey> sub = OpenKey(languages.path() + "\\" + name, false);
    std::string folder;
    if (!sub || !sub->stringValue("", folder) || folder.empty() || !LanguageFolderExists(folder))
        return {};
    return folder;
}

// The number of a text (0 for an empty text or one that is no number).
int32_t ParseNumber(const std::string& text) {
    int32_t value = 0;
    size_t at = 0;
    // from_chars does not skip blanks itself. It stops at the first character that is no digit, so
    // " 3x" gives 3, while "+3" and numbers beyond 32 bits give 0.
    while (at < text.size() && text[at] == ' ')
        ++at;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

bool HebrewEditionAsked() {
    const char* asked = std::getenv("INKWRIGHT_EDITION");
    if (!asked)
        return false;
    std::string value(asked);
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "hebrew";
}

// GetLanguageModule opens the English module when none is installed, so before a language is
// loaded this reads the English number.
int32_t ReadScriptNumber() {
    const plat::Module* module = GetLanguageModule();
    std::string text;
    if (!module || !module->findListItem(plat::ResId(uint32_t(kLanguageModeList)), 1, text))
        return 0;
    return ParseNumber(text);
}

intptr_t LanguageDialogProc(plat::Event& e) {
    using plat::Ev;
    switch (e.kind) {
        case Ev::InitDialog: {
            std::map<std::string, std::string> languages;
            if (!EnumerateLanguages(languages)) {
                plat::endDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            const plat::WindowId list = plat::dlgItem(e.window, kLanguageListBox);
            // Rows are added in the map's sorted order, and the OK branch uses the row number as a
            // position in the same map; the list box must therefore keep this order.
            for (const auto& [name, folder] : languages)
                plat::send(list, Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
            plat::send(list, Ev::Control, plat::LB_SETCURSEL, 0, 0);
            plat::activate(e.window);
            plat::setFocus(list);
            return 0;
        }
        case Ev::Command: {
            const uint32_t id = plat::loWord(e.wparam);
            if (id == plat::IDOK) {
                std::map<std::string, std::string> languages;
                const plat::WindowId list = plat::dlgItem(e.window, kLanguageListBox);
                const intptr_t index = plat::send(list, Ev::Control, plat::LB_GETCURSEL, 0, 0);
                // The languages are read afresh, so the index is checked against the new size.
                // With no row selected nothing is stored and the dialog still ends with IDOK;
                // ChooseLanguage then checks the choice again.
                if (EnumerateLanguages(languages) && index >= 0 && size_t(index) < languages.size()) {
                    auto it = languages.begin();
                    std::advance(it, index);
                    SetLanguageChoice(it->first);
                }
                plat::endDialog(e.window, plat::IDOK);
                return 1;
            }
            if (id == plat::IDCANCEL) {
                plat::endDialog(e.window, plat::IDCANCEL);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace langlib_detail

bool LoadProgramModule() {
    langlib_detail::LanguageState& st = langlib_detail::TheLanguageState();
    if (!st.program)
        st.program = plat::Module::open("program");
    return st.program != nullptr;
}

std::string LoadProgramString(int32_t id) {
    const plat::Module* program = GetProgramModule();
    std::string text;
    if (program && id >= 0)
        program->string(uint32_t(id), text);
    return text;
}

bool LanguageFolderExists(std::string_view folder) {
    if (folder.empty() || folder.find('/') != std::string_view::npos ||
        folder.find('\\') != std::string_view::npos || folder.find("..") != std::string_view::npos ||
        folder.find('\0') != std::string_view::npos)
        return false;
    const std::filesystem::path root = plat::resourcesRoot();
    // With an error code the query itself does not throw; a folder that cannot be examined counts
    // as absent.
    std::error_code ec;
    return !root.empty() && std::filesystem::is_directory(root / "lang" / std::string(folder), ec);
}

// Can be run again at will: it opens or creates the key, adds installed languages and rewrites
// their folders, but removes no sub-key. The default value, which is the choice, changes only when
// one is given.
bool CreateLanguagesKey(const std::string* defaultValue) {
    std::optional<plat::RegKey> key = langlib_detail::OpenKey(langlib_detail::LanguagesKeyPath(), true);
    if (!key)
        return false;
    if (defaultValue)
        key->setString("", *defaultValue);
    for (int32_t id = kFirstLanguageName; id <= kLastLanguageName; ++id) {
        const std::string name = LoadProgramString(id);
        if (!LanguageFolderExists(name))
            continue;
        if (std::optional<plat::RegKey> sub = langlib_detail::OpenKey(key->path() + "\\" + name, true))
            sub->setString("", name);
    }
    return true;
}

bool EnumerateLanguages(std::map<std::string, std::string>& languages) {
    languages.clear();
    std::optional<plat::RegKey> key = langlib_detail::OpenLanguagesKey();
    if (!key) {
        languages = langlib_detail::InstalledLanguages();
        return !languages.empty();
    }
    // Registers language folders that were added since the key was made; RegisteredFolder below
    // leaves out those whose folder has gone.
    CreateLanguagesKey(nullptr);
    for (size_t index = 0;; ++index) {
        std::optional<std::string> name = key->subKey(index);
        if (!name)
            break;
        const std::string folder = langlib_detail::RegisteredFolder(*key, *name);
        if (!folder.empty())
            languages.emplace(*name, folder);
    }
    return true;
}

// The name is stored as given, and GetLanguageChoice tests it at each reading. A missing key is
// created with the choice as its default value; when storing fails the name is kept in
// unsavedChoice, and a later success clears it.
bool SetLanguageChoice(std::string_view name) {
    std::optional<plat::RegKey> key = langlib_detail::OpenKey(langlib_detail::LanguagesKeyPath(), false);
    const std::string value(name);
    const bool stored = key ? key->setString("", name) : CreateLanguagesKey(&value);
    langlib_detail::TheLanguageState().unsavedChoice = stored ? std::string() : value;
    return stored;
}

// Answers false and leaves name and folder alone when there is no usable choice, which makes
// ChooseLanguage show the list.
bool GetLanguageChoice(std::string& name, std::string& folder) {
    std::optional<plat::RegKey> key = langlib_detail::OpenLanguagesKey();
    if (!key) {
        // A store that cannot be written holds no choice: the only
        // installed language, or the one chosen in this run, is taken.
        const std::map<std::string, std::string> installed = langlib_detail::InstalledLanguages();
        std::string chosen = langlib_detail::TheLanguageState().unsavedChoice;
        if (chosen.empty() && installed.size() == 1)
            chosen = installed.begin()->first;
        const auto it = installed.find(chosen);
        if (it == installed.end())
            return false;
        name = it->first;
        folder = it->second;
        return true;
    }
    std::string chosen;
    // With no stored choice a single language is taken and stored without asking; none or several
    // leave the decision to the user.
    if (!key->stringValue("", chosen) || chosen.empty()) {
        std::map<std::string, std::string> languages;
        if (!EnumerateLanguages(languages) || languages.size() != 1)
            return false;
        chosen = languages.begin()->first;
        SetLanguageChoice(chosen);
    }
    // A stored language whose folder is gone counts as no choice, and no other is put in its
    // place.
    const std::string found = langlib_detail::RegisteredFolder(*key, chosen);
    if (found.empty())
        return false;
    name = chosen;
    folder = found;
    return true;
}

int32_t GetLanguageIndex() {
    std::string name, folder;
    if (!GetLanguageChoice(name, folder))
        return 0;
    for (int32_t id = kFirstLanguageName; id <= kLastLanguageName; ++id)
        if (LoadProgramString(id) == name)
            return id - 60;
    return 0;
}

void ChooseLanguage() {
    // Holding the space bar at start brings up the list even when a valid choice is stored.
    const bool space = plat::keyState(plat::VK_SPACE, true) < 0;
    std::string name, folder;
    const bool valid = GetLanguageChoice(name, folder);
    if (!valid || space) {
        const plat::Module* program = GetProgramModule();
        const plat::DlgTemplate* tmpl = program ? program->dialog(plat::ResId(uint32_t(kLanguageListDialog))) : nullptr;
        // Any end other than OK, and a missing dialog template, count as a cancel.
        if (!tmpl || plat::dialogBox(*tmpl, 0, langlib_detail::LanguageDialogProc, 0) != plat::IDOK)
            Raise(err::kCancel);
    }
    // The dialog only stores the choice, so it is read again here; pressing OK without a selection
    // can still leave none.
    if (!GetLanguageChoice(name, folder))
        Raise(kErrNoLanguageModule);
    langlib_detail::TheLanguageState().folder = folder;
}

std::string_view ScriptModuleName(int32_t scriptNumber) {
    switch (scriptNumber) {
        case 1: return "IwResourceJ";
        case 2: return "IwResourceCT";
        case 3: return "IwResourceSC";
        case 4: return "IwResourceK";
        case 5: return "IwResourceH";
        default: return "IwResource";
    }
}

void LoadLanguageMode() {
    langlib_detail::LanguageState& st = langlib_detail::TheLanguageState();
    const int32_t number = langlib_detail::ReadScriptNumber();
    // The number 5 also gives mode 0, and rightToLeft and the script module stay as they were
    // loaded.
    st.mode = number >= 0 && number <= 4 ? number : 0;
}

void LoadLanguageLibraries() {
    langlib_detail::LanguageState& st = langlib_detail::TheLanguageState();
    try {
        if (!LoadProgramModule())
            Raise(kErrNoLanguageModule);
        ChooseLanguage();
        std::unique_ptr<plat::Module> language = plat::Module::open("lang", st.folder);
        if (!language)
            Raise(kErrNoLanguageModule);
        // The module must be installed before ReadScriptNumber runs, which asks GetLanguageModule
        // for it; otherwise the number of the previous or English module would be read.
        SetLanguageModule(std::move(language));
        InstallLanguageStrings();
        st.mode = 0;
        st.rightToLeft = false;
        st.scriptNumber = langlib_detail::ReadScriptNumber();
        // The start-up setting INKWRIGHT_EDITION=hebrew runs the chosen
        // language's texts as the Hebrew (right-to-left) edition.
        if (langlib_detail::HebrewEditionAsked())
            st.scriptNumber = 5;
        // Script 4 gives mode 4, left to right; script 5 gives mode 0, right to left; script 7
        // would give neither and load IwResource.
        if (st.scriptNumber >= 1 && st.scriptNumber <= 4)
            st.mode = st.scriptNumber;
        else if (st.scriptNumber == 5)
            st.rightToLeft = true;
        st.script = plat::Module::open("script", ScriptModuleName(st.scriptNumber));
        if (!st.script)
            Raise(kErrNoScriptModule);
    } catch (const ExceptionRec& e) {
        // The cancel code 0 lies outside the range, so a cancelled list shows nothing; the
        // exception goes on to the caller either way.
        if (e.code() > 0 && e.code() < 7)
            ShowFatalStartupMessage(e.code());
        throw;
    }
}

void FreeLanguageLibraries() {
    langlib_detail::LanguageState& st = langlib_detail::TheLanguageState();
    st.script.reset();
    st.unsavedChoice.clear();
    // The loader comes off before the module: a list string asked for through it afterwards would
    // make GetLanguageModule open the English module again.
    SetListStringLoader(nullptr);
    SetLanguageModule(nullptr);
    st.program.reset();
}

const plat::Module* GetProgramModule() { return langlib_detail::TheLanguageState().program.get(); }
const plat::Module* GetScriptModule() { return langlib_detail::TheLanguageState().script.get(); }
const std::string& GetLanguageFolderName() { return langlib_detail::TheLanguageState().folder; }
int32_t GetLanguageMode() { return langlib_detail::TheLanguageState().mode; }
bool IsRightToLeft() { return langlib_detail::TheLanguageState().rightToLeft; }
int32_t GetScriptNumber() { return langlib_detail::TheLanguageState().scriptNumber; }

plat::IconId LoadAppIcon(const plat::Module* module, std::string_view name) {
    if (!module)
        return 0;
    plat::Bitmap image = module->icon(plat::ResId(name), 32);
    return image.empty() ? 0 : plat::createIcon(image);
}

// Builds its dialog in code, so it needs no dialog template from a module that may have failed to
// load. The text also goes to the standard error stream. Without the program module both text and
// caption are empty.
void ShowFatalStartupMessage(int32_t code) {
    const std::string text = LoadProgramString(code);
    const std::string caption = LoadProgramString(kFatalCaptionString);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    plat::DlgTemplate tmpl;
    tmpl.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_CENTER;
    tmpl.title = caption;
    tmpl.dlu = plat::Rect{0, 0, 220, 60};
    tmpl.font = "MS Shell Dlg";
    tmpl.pt = 8;
    plat::DlgItem icon;
    icon.cls = "STATIC";
    icon.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_ICON;
    icon.dlu = plat::Rect{7, 7, 27, 27};
    icon.id = 101;
    plat::DlgItem message;
    message.cls = "STATIC";
    message.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_LEFT;
    message.dlu = plat::Rect{34, 7, 213, 36};
    message.id = 102;
    message.text = text;
    plat::DlgItem ok{};
    ok.cls = "BUTTON";
    ok.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON;
    ok.dlu = plat::Rect{85, 40, 135, 54};
    ok.id = plat::IDOK;
    // Copied from a string (GCC 12 at -O3 misreads the assignment of a short
    // literal here as a read of uninitialised bytes).
    static const std::string kOkText = "OK";
    ok.text = kOkText;
    tmpl.items = {icon, message, ok};
    plat::dialogBox(tmpl, 0,
                    [](plat::Event& e) -> intptr_t {
                        if (e.kind == plat::Ev::InitDialog) {
                            plat::beep();
                            // The icon item is created without an image and gets it here by its id
                            // 101.
                            plat::send(plat::dlgItem(e.window, 101), plat::Ev::Control, plat::STM_SETICON,
                                       uintptr_t(plat::loadIcon(plat::IDI_ERROR)), 0);
                            return 1;
                        }
                        if (e.kind == plat::Ev::Command &&
                            (plat::loWord(e.wparam) == plat::IDOK || plat::loWord(e.wparam) == plat::IDCANCEL)) {
                            plat::endDialog(e.window, plat::IDOK);
                            return 1;
                        }
                        return 0;
                    },
                    0);
}

}  // namespace iw
