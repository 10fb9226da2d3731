/*
 * Turns a context id into a topic file through the parsed help map and opens it, and runs help
 * mode, which changes the cursor and enables menu items until it is left. One HelpState holds the
 * help object together with the recompute hook and the space-bar flag. The free functions reach
 * the object through that state, so between ReleaseHelp and the next CreateHelp they do nothing or
 * answer false. The first Init hooks in HelpMessageFilter, which turns keystrokes in dialogs into
 * messages to the dialog.
 */
#include "Win/Framework/IWHelp.h"

#include <charconv>
#include <climits>
#include <string>
#include <system_error>

#include "Core/Resources/AppFolders.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/HelpHook.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/sys.h"

namespace iw {

namespace help_detail {

// The owner keeps the object alive, while the plain pointer is what the other functions test. The
// hook and the space-bar flag do not belong to the object: they can be set before CreateHelp, and
// ReleaseHelp leaves them as they are.
struct HelpState {
    OPtr<IWHelp> owner;
    IWHelp* help = nullptr;
    MenuRecomputeHook recompute = nullptr;
    bool spaceBar = false;
};
HelpState& State() {
    static HelpState state;
    return state;
}

bool IsGap(char c) { return c == ' ' || c == '\t'; }

// One line of help.map into the map; false when it is skipped.
bool ParseLine(std::string_view line, HelpMap& map) {
    // The index only moves forward through blanks, id, blanks and path. The line "+12
    // guide\a.htm|x" stores "guide\a.htm" under 12 and ignores the x.
    size_t i = 0;
    while (i < line.size() && IsGap(line[i]))
        ++i;
    const size_t idStart = i;
    while (i < line.size() && !IsGap(line[i]))
        ++i;
    if (i >= line.size())
        return false;  // no separator after the id
    int64_t id = 0;
    const char* first = line.data() + idStart;
    const char* last = line.data() + i;
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over
    // first.
    if (first < last && *first == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, last, id);
    // The end test refuses an id with trailing characters, such as "12a". Parsing into 64 bits
    // lets a value just outside the 32-bit range be seen and refused rather than cut down.
    if (ec != std::errc() || end != last || id < INT32_MIN || id > INT32_MAX)
        return false;
    while (i < line.size() && IsGap(line[i]))
        ++i;
    const size_t pathStart = i;
    while (i < line.size() && !IsGap(line[i]) && line[i] != '|')
        ++i;
    // A path that runs to the end of the line is refused: "5 a.htm" is skipped, while "5 a.htm|"
    // is stored.
    if (i >= line.size() || i == pathStart)
        return false;  // no terminator after the path, or no path
    map[int32_t(id)] = std::string(line.substr(pathStart, i - pathStart));
    return true;
}

// Each row is the first command, the last command (inclusive) and the context id they share. The
// search takes the first row that matches.
constexpr int32_t kCommandContexts[][3] = {
    {266, 266, 115}, {267, 267, 118}, {269, 269, 153}, {544, 544, 153}, {274, 274, 124}, {298, 298, 133},
    {301, 301, 134}, {315, 318, 316}, {330, 330, 316}, {322, 322, 137}, {323, 323, 152}, {334, 334, 139},
    {338, 339, 147}, {539, 543, 147}, {701, 701, 147}, {346, 346, 126}, {402, 402, 0},   {432, 445, 433},
    {454, 465, 455}, {590, 593, 455}, {503, 503, 151}, {533, 533, 122}, {559, 559, 121}, {560, 560, 127},
    {561, 561, 141}, {562, 562, 120}, {563, 563, 119}, {792, 792, 100}, {828, 828, 1},
};

// The window help is asked for: a dialog's child control stands for its
// dialog (the top-level window it belongs to).
plat::WindowId HelpTarget(plat::WindowId w) {
    // Climbs while the window has the child style, so a control nested in a group inside a dialog
    // still ends at the dialog. A child without a parent stands for itself.
    plat::WindowId target = w;
    while (target && (plat::style(target) & plat::WS_CHILD)) {
        const plat::WindowId up = plat::parent(target);
        if (!up)
            break;
        target = up;
    }
    return target ? target : w;
}

// The key state is negative while the key is held, because its top bit is set.
bool CtrlDown() { return plat::keyState(plat::VK_CONTROL) < 0; }
bool ShiftDown() { return plat::keyState(plat::VK_SHIFT) < 0; }

}  // namespace help_detail

HelpMap ParseHelpMap(std::string_view bytes) {
    HelpMap map;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = bytes.size();
        help_detail::ParseLine(bytes.substr(start, end - start), map);
        // Steps over one terminator only. A carriage return and line feed pair therefore yields an
        // empty line in between, which ParseLine skips.
        start = end + 1;
    }
    return map;
}

// Command 541 falls in the row 539 to 543 and gives 147; command 900 is in no row and gives 900.
int32_t HelpContextForCommand(int32_t command) {
    for (const auto& row : help_detail::kCommandContexts)
        if (command >= row[0] && command <= row[1])
            return row[2];
    return command;
}

std::string ContextPageText(const std::string& topicPath) {
    std::string address;
    std::string path = topicPath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // A POSIX path starts with "/", which the address's "file:///" holds.
    size_t from = !path.empty() && path[0] == '/' ? 1 : 0;
    static const char kHex[] = "0123456789ABCDEF";
    // Works byte by byte, so a multi-byte character becomes one escape for each byte. "C:\My
    // Docs\a.htm" ends up as "C:/My%20Docs/a.htm". The byte must be unsigned, or the shift would
    // give a negative index into kHex for bytes above 127.
    for (size_t i = from; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':';
        if (plain) {
            address += char(c);
        } else {
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 15];
        }
    }
    // The format is 188 characters with its "%s".
    return "<html><head><title>context setter</title><script language=\"javascript\">function setContext() "
           "{parent.right.location=\"file:///" +
           address + "\";}</script></head><body onLoad=\"setContext()\"></body></html>";
}

IWHelp::IWHelp() = default;

IWHelp::~IWHelp() {
    if (installCount_ > 0 && --installCount_ == 0 && filterHook_)
        plat::removeHook(filterHook_);
    filterHook_ = 0;
    // Keeps GetHelp from handing out a destroyed object; the comparison leaves another object's
    // registration alone.
    if (help_detail::State().help == this)
        help_detail::State().help = nullptr;
}

void IWHelp::Init(plat::WindowId frame) {
    frame_ = frame;
    helpCursor_ = plat::loadCursor(plat::IDC_HELP);
    // A map given through SetMap before this call is kept, and the file is not read.
    if (map_.empty()) {
        try {
            const std::filesystem::path folder = GetAppFolderPath(kHelpFilesFolder);
            if (!folder.empty())
                if (std::optional<std::string> bytes = plat::readFile(folder / kHelpMapFile, kMaxHelpMapBytes))
                    map_ = ParseHelpMap(*bytes);
        } catch (...) {
            // no help folder: the map stays empty and requests do nothing
        }
    }
    if (installCount_++ == 0)
        filterHook_ = plat::addMessageFilter(&HelpMessageFilter);
}

namespace help_detail {

// The topic file the map names for the id (or for id 0); empty when the
// map names none.
std::filesystem::path TopicFile(const HelpMap& map, int32_t contextId) {
    auto it = map.find(contextId);
    if (it == map.end())
        it = map.find(0);
    if (it == map.end())
        return {};
    // Forward slashes separate folders on every platform, backslashes only on Windows.
    std::string relative = it->second;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return GetAppFolderPath(kHelpFilesFolder) / relative;
}

}  // namespace help_detail

std::filesystem::path IWHelp::ShowTopic(int32_t contextId) {
    std::filesystem::path topic;
    try {
        topic = help_detail::TopicFile(map_, contextId);
    } catch (...) {
        topic.clear();
    }
    if (!topic.empty()) {
        // The context page is a help viewer's pointer to the topic; a page
        // that cannot be written does not keep the topic from opening.
        try {
            const std::filesystem::path pageFolder = GetAppFolderPath(kContextPageFolder);
            if (!pageFolder.empty() && EnsureFolderExists(pageFolder, true))
                plat::writeFileAtomic(pageFolder / kContextPageFile, ContextPageText(topic.string()));
        } catch (...) {
            // the page is not written
        }
        // The returned path tells which topic was named, not whether a viewer opened it.
        plat::openFile(topic);
    }
    // Reached even when no topic was found, so a choice without help does not leave the user in
    // help mode.
    LeaveHelpMode();
    return topic;
}

bool IWHelp::CanShowTopic(int32_t contextId) const {
    if (!plat::canOpenFiles())
        return false;
    try {
        const std::filesystem::path topic = help_detail::TopicFile(map_, contextId);
        // With an error code, a file that cannot be examined counts as missing and raises no
        // exception.
        std::error_code ec;
        return !topic.empty() && std::filesystem::is_regular_file(topic, ec);
    } catch (...) {
        return false;
    }
}

void IWHelp::EnterHelpMode() {
    // A second entry would save the help cursor and the already enabled menu states over the real
    // ones, and leaving could not restore them.
    if (helpMode_)
        return;
    // Setting no cursor hands back the one that was showing, which LeaveHelpMode puts back.
    savedCursor_ = plat::setCursor(0);
    helpMode_ = true;
    savedMenuStates_.clear();
    if (const plat::MenuId bar = frame_ ? plat::menuOf(frame_) : 0) {
        // Every id in the range is tried, though the menu need not have them all. An absent one
        // answers 0xFFFFFFFF and is not recorded, so leaving does not touch it.
        for (int32_t id = kHelpModeFirstCommand; id <= kHelpModeLastCommand; ++id) {
            const uint32_t before = plat::enableMenuItem(bar, uint32_t(id), plat::MF_BYCOMMAND | plat::MF_ENABLED);
            if (before != 0xFFFFFFFFu)
                savedMenuStates_[uint32_t(id)] = before;
        }
        plat::drawMenuBar(frame_);
    }
    plat::setCursor(helpCursor_);
}

void IWHelp::LeaveHelpMode() {
    if (!helpMode_)
        return;
    // Cleared before the menus are restored, so that a recompute hook asking IsHelpMode is told
    // the mode is over.
    helpMode_ = false;
    if (const plat::MenuId bar = frame_ ? plat::menuOf(frame_) : 0) {
        for (const auto& [id, before] : savedMenuStates_)
            plat::enableMenuItem(bar, id, plat::MF_BYCOMMAND | (before & (plat::MF_GRAYED | plat::MF_DISABLED)));
        // Runs after the saved states are back and so has the last word: what may be chosen can
        // have changed during the mode.
        if (auto recompute = help_detail::State().recompute)
            recompute();
        plat::drawMenuBar(frame_);
    }
    savedMenuStates_.clear();
    plat::setCursor(savedCursor_ ? savedCursor_ : plat::loadCursor(plat::IDC_ARROW));
    savedCursor_ = 0;
}

void CreateHelp(plat::WindowId frame) {
    help_detail::HelpState& s = help_detail::State();
    // A second call keeps the existing object and ignores the new frame.
    if (s.help)
        return;
    s.owner = OPtr<IWHelp>(new IWHelp());
    s.help = s.owner.get();
    s.help->Init(frame);
}

void ReleaseHelp() {
    help_detail::HelpState& s = help_detail::State();
    if (IWHelp* help = s.help) {
        // Help mode is left while the object still holds the saved menu states and cursor. The
        // pointer is then cleared before the owner lets go, so that GetHelp answers null from
        // there on.
        help->LeaveHelpMode();
        s.help = nullptr;
        s.owner = OPtr<IWHelp>();
    }
}

IWHelp* GetHelp() { return help_detail::State().help; }

void ShowHelpTopic(int32_t contextId) {
    if (IWHelp* help = GetHelp())
        help->ShowTopic(contextId);
}

bool CanShowHelpTopic(int32_t contextId) {
    const IWHelp* help = GetHelp();
    return help && help->CanShowTopic(contextId);
}

bool IsHelpMode() { return GetHelp() && GetHelp()->InHelpMode(); }

// Does not test for help mode; the caller decides when the cursor fits.
void SetHelpCursorIfAny() {
    if (IWHelp* help = GetHelp())
        plat::setCursor(help->HelpCursor());
}

void EnterHelpMode() {
    if (IWHelp* help = GetHelp())
        help->EnterHelpMode();
}

void LeaveHelpMode() {
    if (IWHelp* help = GetHelp())
        help->LeaveHelpMode();
}

void SetHelpMenuRecomputeHook(MenuRecomputeHook hook) { help_detail::State().recompute = hook; }
void SetSpaceBarNotifications(bool on) { help_detail::State().spaceBar = on; }

bool HelpMessageFilter(int code, plat::Event& e) {
    namespace hd = help_detail;
    using plat::Ev;
    if (code != plat::MSGF_DIALOGBOX)
        return false;
    // The system key events are included so that keys pressed with Alt held count as well.
    const bool down = e.kind == Ev::KeyDown || e.kind == Ev::SysKeyDown;
    const bool up = e.kind == Ev::KeyUp || e.kind == Ev::SysKeyUp;
    if (!down && !up)
        return false;
    // Ctrl pressed or let go under a dialog: the toolbox's modifier display
    // follows while a document window is active.
    if (e.wparam == plat::VK_CONTROL && GetActiveWindowAide())
        NotifyModifiersChanged();
    const plat::WindowId target = hd::HelpTarget(e.window);
    if (down && e.wparam == plat::VK_F1) {
        plat::post(target, Ev::User, kShowWindowHelpMessage, 0, 0);
        return true;
    }
    // Must come before the plain Tab test, or a "CUSTOMGADGET" control would swallow Ctrl+Tab too.
    if (down && e.wparam == plat::VK_TAB && hd::CtrlDown()) {
        plat::post(target, Ev::User, kNextAppWindowMessage, hd::ShiftDown() ? 0 : 1, 0);
        return true;
    }
    if (down && e.wparam == plat::VK_TAB && plat::className(e.window) == "CUSTOMGADGET")
        return true;
    if (e.wparam == plat::VK_SPACE && hd::State().spaceBar) {
        // Sent rather than posted, so the dialog has handled the press or release before the
        // filter returns. Both halves are swallowed, and the control with the focus sees neither.
        plat::send(target, Ev::User, down ? kSpaceBarDownMessage : kSpaceBarUpMessage, 0, 0);
        return true;
    }
    return false;
}

}  // namespace iw
