/*
 * Finds the icon of a command and puts it on a button. The text table is parsed once into a map
 * from command id to icon name; a button's control id leads to the name, and the platform's theme
 * lookup turns the name into an icon. A missing entry or icon ends the chain with an empty name, 0
 * or false.
 */
#include "Core/Resources/CommandIcons.h"

#include <cctype>
#include <charconv>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace commandicons_detail {

// The casts to unsigned char matter: isspace is undefined for negative values, which bytes above
// 127 can be where char is signed.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool IconNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

}  // namespace commandicons_detail

std::map<int32_t, std::string> ParseCommandIcons(std::string_view text) {
    using namespace commandicons_detail;
    std::map<int32_t, std::string> table;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // On the last line end is npos, and substr then takes all that remains.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = Trimmed(line);
        if (line.empty())
            continue;
        int32_t id = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), id);
        if (ec != std::errc() || id <= 0 || id > 0xFFFF)
            continue;
        std::string_view rest = line.substr(size_t(ptr - line.data()));
        // The number must be followed by a blank, so "12abc" is skipped rather than read as id 12.
        if (rest.empty() || !std::isspace(static_cast<unsigned char>(rest.front())))
            continue;
        rest = Trimmed(rest);
        // Only a bare name passes: one with a leading dot, a slash or a blank inside drops the
        // line.
        bool plain = !rest.empty() && rest.front() != '.';
        for (char c : rest)
            plain = plain && IconNameChar(c);
        // A later line for the same id replaces the earlier one.
        if (plain)
            table[id] = std::string(rest);
    }
    return table;
}

// A folder already set is kept, so repeated calls change nothing.
void StartCommandIcons() {
    const std::filesystem::path root = plat::resourcesRoot();
    if (!root.empty() && plat::ownIconFolder().empty())
        plat::setOwnIconFolder(root / "icons");
}

// The map is allocated once and never freed, so references to it stay valid even while other
// statics are destroyed at exit.
const std::map<int32_t, std::string>& CommandIconTable() {
    static const std::map<int32_t, std::string>* table = [] {
        auto* t = new std::map<int32_t, std::string>();
        const std::filesystem::path root = plat::resourcesRoot();
        if (!root.empty())
            if (auto text = plat::readFile(root / "icons" / "commands.txt"))
                *t = ParseCommandIcons(*text);
        return t;
    }();
    return *table;
}

std::string CommandIconName(int32_t command) {
    const auto& table = CommandIconTable();
    const auto it = table.find(command);
    return it == table.end() ? std::string() : it->second;
}

// The icon folder is set before the lookup, so this also works when the start-up call has not run
// yet.
plat::IconId CommandIcon(int32_t command, int32_t px) {
    const std::string name = CommandIconName(command);
    if (name.empty())
        return 0;
    StartCommandIcons();
    return plat::themeIcon(name, px);
}

bool ApplyCommandIcon(plat::WindowId button, int32_t px) {
    if (!plat::isWindow(button))
        return false;
    // The low 16 bits of the control id are the command, matching the 1 to 65535 range the parser
    // accepts.
    const plat::IconId icon = CommandIcon(int32_t(plat::windowLong(button, plat::GWL_ID) & 0xFFFF), px);
    if (!icon)
        return false;
    // The style changes only once an icon is found, so a button without one keeps showing its
    // text.
    plat::setWindowLong(button, plat::GWL_STYLE, intptr_t(plat::style(button) | plat::BS_ICON));
    plat::send(button, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, intptr_t(icon));
    plat::invalidate(button, static_cast<const plat::Rect*>(nullptr), false);
    return true;
}

}  // namespace iw
