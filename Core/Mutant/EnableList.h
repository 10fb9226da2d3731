#pragma once
// The plug-in enable list: which plug-in items (and whole categories) the
// user switched off. A table of records in memory, read from and written to
// a small text file in the settings folder:
//
//   (count)                        the writer's record count, a capacity hint
//   (category) (name) (y|n)        one line per kept record
//   % ...                          ignored
//
// A category row has the category text "ModletCategoryID" and the
// category's name as its name. Fields are the text between an opening
// parenthesis and its matching closing one (nested parentheses stay inside);
// texts are cut to 31 characters.
//
// Limits: lines are read up to 259 characters (the rest of a longer line is
// skipped); the first line's count is only a hint, capped at
// kEnableListMaxHint records; the table grows by 20.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iw {

inline constexpr size_t kEnableListTextMax = 31;
inline constexpr size_t kEnableListLineMax = 259;
inline constexpr int32_t kEnableListMaxHint = 10000;
inline constexpr int32_t kEnableListDefaultCapacity = 100;
inline constexpr int32_t kEnableListGrowth = 20;
inline constexpr char kModletCategoryId[] = "ModletCategoryID";

struct EnableRecord {
    char category[32] = {};
    char name[32] = {};
    uint8_t enabled = 1;
    uint8_t keep = 0;
    uint8_t categoryRow = 0;
};

class EnableList {
public:
    // Reads the file into the table: every record read is kept. A missing,
    // empty or unreadable file leaves what was read so far.
    void Read(const std::string& path);
    // Reads from text (the file's contents).
    void ReadText(std::string_view text);
    // Category rows first, each followed by its items; byte order.
    void Sort();
    // True when the item (or its category) is off; an item not met before is
    // added, enabled and kept.
    bool IsDisabled(std::string_view name, std::string_view category);
    void SetRecord(size_t index, bool enabled);
    size_t Count() const { return records_.size(); }
    size_t Capacity() const { return capacity_; }
    const EnableRecord& At(size_t index) const { return records_[index]; }
    // The whole text as Save writes it.
    std::string Text() const;
    // Writes the kept records to a temporary file beside the list and
    // renames it over the list: on failure the previous list stays. False
    // when the file could not be written.
    bool Save(const std::string& path) const;
    void Clear();

private:
    void Append(const EnableRecord& record);
    std::vector<EnableRecord> records_;
    size_t capacity_ = 0;
};

// The process's table during one use (from a read to the next save or
// free): the start-up, the tools' registry and the manager dialog read it,
// look items up and save it. The path is EnableListPath() (ModletHost.h).
void ReadEnableList();
void SortEnableList();
bool IsModletItemDisabled(std::string_view name, std::string_view category);
void SetEnableListRecord(size_t index, bool enabled);
size_t EnableListCount();
// Writes the list (through a temporary file) and frees the table; false
// when it could not be written (the previous list stays).
bool SaveEnableList();
void FreeEnableList();
// True while a use of the table is in progress (read or looked up in, not
// yet saved or freed).
bool EnableListInUse();
// The table itself while it is in use (made empty on first use).
EnableList& TheEnableList();

// Cut to 31 characters, a trailing "<I" removed, leading blanks dropped,
// "(" and ")" made blanks, "&" dropped; empty becomes "unknown".
std::string NormalizeModletItemName(std::string_view name);

// The manager dialog's tree states: 0 off, 1 on, 2 mixed.
inline constexpr int32_t kEnableStateOff = 0;
inline constexpr int32_t kEnableStateOn = 1;
inline constexpr int32_t kEnableStateMixed = 2;
// The tree as the dialog builds it from the table: categories with their
// items (record indexes and states).
struct EnableTreeNode {
    size_t record = 0;
    int32_t state = 0;
    std::vector<EnableTreeNode> children;
};
std::vector<EnableTreeNode> BuildEnableTree(const EnableList& list);
// Toggles the item (category: index, item: child index or -1 for the
// category itself), with every descendant taking the new state and the
// category the common state of its items; the records follow.
void ToggleEnableTreeItem(std::vector<EnableTreeNode>& tree, EnableList& list, size_t category, int32_t child);
// Every record and tree item on or off.
void SetEnableTreeAll(std::vector<EnableTreeNode>& tree, EnableList& list, bool on);

}  // namespace iw
