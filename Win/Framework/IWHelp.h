#pragma once
// Context help. Topics live in an HTML help outside the program; "help.map"
// (application folder 16) maps numeric context ids to topic paths, and
// showing a topic writes the one-line page "contextID.html" (folder 17)
// that points the help viewer's right frame at the topic, then opens the
// topic in the desktop's viewer. F1 asks for the help of the current
// window; Shift+F1 (or command 472) enters the what-is-this mode, in which
// the help cursor shows and the next command or click shows its help.
//
// help.map, read as bytes: a line ends at a carriage return or a line feed;
// a line is the id in decimal, tabs or blanks, the topic path and a
// terminating tab, blank or "|" (the rest is ignored). A later line with
// the same id replaces the earlier path. Lines whose id is not a 32-bit
// decimal number, that have no separator after the id, or no terminator
// after the path, are skipped.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "Core/Object/Object.h"
#include "platform/base.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

inline constexpr int32_t kHelpClassId = 468;
inline constexpr int32_t kHelpFilesFolder = 16, kContextPageFolder = 17;
inline constexpr char kHelpMapFile[] = "help.map";
// A help map larger than this is not read (the map stays empty).
inline constexpr std::uintmax_t kMaxHelpMapBytes = std::uintmax_t(4) << 20;
inline constexpr char kContextPageFile[] = "contextID.html";
// The private messages: show the help of this window (posted to it), and
// the space bar pressed and released in a dialog.
inline constexpr uint32_t kShowWindowHelpMessage = 32769;
inline constexpr uint32_t kSpaceBarDownMessage = 32790, kSpaceBarUpMessage = 32791;
// The help commands: help for the current window, enter and leave help mode.
inline constexpr int32_t kHelpWindowCommand = 471, kHelpModeCommand = 472, kHelpModeEndCommand = 473;
inline constexpr int32_t kHelpContentsCommand = 402, kHelpStartCommand = 828;
// The commands help mode enables so that any of them can be chosen.
inline constexpr int32_t kHelpModeFirstCommand = 257, kHelpModeLastCommand = 424;

using HelpMap = std::map<int32_t, std::string>;
HelpMap ParseHelpMap(std::string_view bytes);
// The context id of a command chosen in help mode (the command itself when
// the table names none).
int32_t HelpContextForCommand(int32_t command);
// The text of the context page for a topic file's path: the address is
// "file://" + the path with "\" turned into "/", percent-encoded where a
// quote, a blank or another character would break it.
std::string ContextPageText(const std::string& topicPath);

class IWHelp : public Object {
public:
    IWHelp();
    ~IWHelp() override;
    int32_t GetClassId() const override { return kHelpClassId; }

    // Remembers the frame, loads the help cursor, reads help.map (while the
    // map is empty; a missing file leaves it empty) and installs the message
    // filter (on the first initialisation only).
    void Init(plat::WindowId frame);
    const HelpMap& Map() const { return map_; }
    void SetMap(HelpMap map) { map_ = std::move(map); }

    // Writes the context page for the id (id 0 when it has none; nothing
    // when neither has one), opens the topic, and leaves help mode. Errors
    // writing the page are swallowed. The topic's path, or empty.
    std::filesystem::path ShowTopic(int32_t contextId);
    // Whether ShowTopic can show something for the id: the map names a
    // topic for it (or for id 0), the topic's file exists, and the desktop
    // has a program to open it in (plat::canOpenFiles).
    bool CanShowTopic(int32_t contextId) const;
    void EnterHelpMode();
    void LeaveHelpMode();
    bool InHelpMode() const { return helpMode_; }
    plat::CursorId HelpCursor() const { return helpCursor_; }
    plat::WindowId Frame() const { return frame_; }

private:
    HelpMap map_;
    plat::CursorId helpCursor_ = 0;
    plat::CursorId savedCursor_ = 0;
    bool helpMode_ = false;
    plat::WindowId frame_ = 0;
    uint32_t filterHook_ = 0;
    int32_t installCount_ = 0;
    // The menu items' states before help mode enabled them, restored when
    // it ends.
    std::map<uint32_t, uint32_t> savedMenuStates_;
};

// The one help object of the run (null before CreateHelp and after
// ReleaseHelp).
void CreateHelp(plat::WindowId frame);
void ReleaseHelp();
IWHelp* GetHelp();
// Shows the topic of the context id through the help object (nothing
// without one).
void ShowHelpTopic(int32_t contextId);
// Whether the help object can show the context id's topic (false without
// one): the commands that only show a topic are offered while it holds.
bool CanShowHelpTopic(int32_t contextId);
bool IsHelpMode();
void SetHelpCursorIfAny();
void EnterHelpMode();
void LeaveHelpMode();

// What help mode asks of the menus when it ends: recompute which commands
// are enabled (the menu manager installs it).
using MenuRecomputeHook = void (*)();
void SetHelpMenuRecomputeHook(MenuRecomputeHook hook);
// The space-bar flag: while set, dialogs get 32790 and 32791 for the space
// bar and the key itself is swallowed.
void SetSpaceBarNotifications(bool on);

// The message filter of dialog boxes (installed by the help object): F1
// posts 32769 to the dialog (the parent of a child control), Ctrl+Tab posts
// 32778, Tab in a "CUSTOMGADGET" control is kept by the control, the space
// bar notifications. True when the event was swallowed.
bool HelpMessageFilter(int code, plat::Event& e);

}  // namespace iw
