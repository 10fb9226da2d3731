/*
 * Keeps a table of on/off records for items and their categories, fills it from text, answers
 * lookups from it and writes it back. One use runs from a read or a first lookup to a save or
 * free, and the plain wrapper functions share one static table for it. Lookups also write: an item
 * not found is added, with its category's row before it. The tree functions refer to records by
 * index, so a tree is built after the sort and is stale once the table is sorted again or cleared.
 */
#include "Core/Mutant/EnableList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <filesystem>
#include <unistd.h>

#include "Core/Mutant/ModletHost.h"

namespace iw {

namespace enablelist_detail {

// At most 31 bytes are copied, so the closing zero lands at index 31 at the latest and the field
// is always a terminated string.
void CopyField(char (&out)[32], std::string_view text) {
    const size_t n = std::min(text.size(), kEnableListTextMax);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The fields of one line: the text of each outermost parenthesised run.
std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields;
    // Depth counts the open parentheses. Only the outermost pair delimits a field, so "(a(b)) (c)"
    // gives "a(b)" and "c". Text outside any pair is dropped, and a run that is never closed
    // yields no field.
    int depth = 0;
    std::string field;
    for (char c : line) {
        if (c == '(') {
            if (depth++ > 0)
                field += c;
        } else if (c == ')') {
            // A closing parenthesis with nothing open is ignored; counting it would take the depth
            // below 0 and spoil the fields after it.
            if (depth == 0)
                continue;
            if (--depth == 0) {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        } else if (depth > 0) {
            field += c;
        }
    }
    return fields;
}

// The lines of the text, each cut to 259 characters.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into the caller's text and are good only while that text lives. Blank lines
    // are kept as empty views, so index 0 is the first line of the text whatever it holds; a final
    // newline adds no extra line.
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line.substr(0, kEnableListLineMax));
        at = end + 1;
    }
    return lines;
}

// Decides the flag that is stored in a record when it is made; the sort and the tree then go by
// the stored flag, not by the text.
bool IsCategoryRow(const EnableRecord& r) {
    return std::strcmp(r.category, kModletCategoryId) == 0;
}

// The rows' common state: 1 all on, 0 all off, 2 mixed.
int32_t CommonState(const std::vector<EnableTreeNode>& nodes) {
    // A mixed node counts as both on and off, so a single one makes the result mixed. An empty
    // list answers off, which is why BuildEnableTree passes over categories without items.
    bool on = false, off = false;
    for (const EnableTreeNode& n : nodes) {
        if (n.state == kEnableStateOff)
            off = true;
        else if (n.state == kEnableStateOn)
            on = true;
        else
            on = off = true;
    }
    return on && off ? kEnableStateMixed : on ? kEnableStateOn : kEnableStateOff;
}

}  // namespace enablelist_detail

std::string NormalizeModletItemName(std::string_view name) {
    // The cut comes before the suffix test, so a "<I" is removed only where it ends the first 31
    // characters.
    std::string text(name.substr(0, kEnableListTextMax));
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "<I") == 0)
        text.resize(text.size() - 2);
    size_t lead = 0;
    while (lead < text.size() && text[lead] == ' ')
        ++lead;
    std::string out;
    for (size_t i = lead; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&')
            continue;
        // Parentheses would be taken for field limits when the saved line is read again, so a name
        // such as "Blur(fast)" is held as "Blur fast" with a blank at its end.
        out += c == '(' || c == ')' ? ' ' : c;
    }
    return out.empty() ? std::string("unknown") : out;
}

// A full table grows by a step: 100 records at capacity 100 make it 120. Growing may move the
// records, so no reference into the table may be held across this call.
void EnableList::Append(const EnableRecord& record) {
    if (records_.size() >= capacity_)
        capacity_ = std::max(capacity_ + kEnableListGrowth, records_.size() + 1);
    if (records_.capacity() < capacity_)
        records_.reserve(capacity_);
    records_.push_back(record);
}

void EnableList::ReadText(std::string_view text) {
    using namespace enablelist_detail;
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.empty())
        return;
    // Only a table without a capacity takes the hint; one that a lookup or an earlier read has
    // started keeps its size.
    if (capacity_ == 0) {
        // The count is a hint for the table's size, never taken past the cap.
        long hint = kEnableListDefaultCapacity;
        const std::vector<std::string> first = Fields(lines[0]);
        if (!first.empty()) {
            // A count that is no number reads as 0 and gives the default of 100; a count of 50000
            // is brought down to 10000 below.
            hint = std::strtol(first[0].c_str(), nullptr, 10);
            if (hint <= 0)
                hint = kEnableListDefaultCapacity;
        }
        capacity_ = size_t(std::min<long>(hint, kEnableListMaxHint));
        records_.reserve(capacity_);
    }
    // One record per category and name: a line for a record the table
    // already holds (a lookup made before the read, or the same list read
    // twice) sets that record's state instead of adding a second one, and
    // a line repeating an earlier line of this text is dropped (a lookup
    // finds the first). Repeats would otherwise be saved and read again,
    // one more at every start.
    const size_t before = records_.size();
    // The zero byte between the two texts keeps "ab" with "c" apart from "a" with "bc"; neither
    // field can contain it.
    auto key = [](const EnableRecord& r) { return std::string(r.category) + '\0' + r.name; };
    std::unordered_map<std::string, size_t> held;
    for (size_t i = 0; i < records_.size(); ++i)
        held.emplace(key(records_[i]), i);
    // Starts at 1 because the first line is taken as the count line, even when its hint was not
    // used.
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == '%')
            continue;
        const std::vector<std::string> fields = Fields(lines[i]);
        if (fields.size() < 3)
            continue;
        EnableRecord r;
        // The texts are cut before the key is made, so two names that differ only after 31
        // characters count as the same record.
        CopyField(r.category, fields[0]);
        CopyField(r.name, fields[1]);
        // Just the first character decides: "y", "Y" and "yes" are on, anything else or an empty
        // field is off.
        r.enabled = !fields[2].empty() && (fields[2][0] == 'y' || fields[2][0] == 'Y') ? 1 : 0;
        r.keep = 1;
        r.categoryRow = IsCategoryRow(r) ? 1 : 0;
        // The index stored is the one Append is about to give the record. With 2 records held
        // before the read, a new line gets index 2, and its repeat finds 2, which is not below 2,
        // so it is dropped.
        const auto [at, added] = held.emplace(key(r), records_.size());
        if (added) {
            Append(r);
        } else if (at->second < before) {
            // Taken over by this line; a later repeat finds it as read.
            records_[at->second].enabled = r.enabled;
            records_[at->second].keep = 1;
            at->second = SIZE_MAX;
        }
    }
}

void EnableList::Read(const std::string& path) {
    // Opened as binary so that the bytes arrive unchanged; Lines takes off the carriage returns
    // itself.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // The list is small; a file far beyond any list is read only as far as
    // its first megabyte.
    constexpr size_t kMaxBytes = size_t(1) << 20;
    std::string text(kMaxBytes, '\0');
    in.read(text.data(), std::streamsize(kMaxBytes));
    // A file shorter than the buffer ends the read early, so the count of bytes really read gives
    // the length of the text.
    text.resize(size_t(in.gcount()));
    ReadText(text);
}

void EnableList::Sort() {
    // A category row sorts by its own name and an item by its category, so the row "Tools" and the
    // item "Pen" of "Tools" share the key "Tools". The flag then puts the row first, the order
    // BuildEnableTree relies on, and the names order the items.
    auto key = [](const EnableRecord& r) { return std::string_view(r.categoryRow ? r.name : r.category); };
    std::stable_sort(records_.begin(), records_.end(), [&](const EnableRecord& a, const EnableRecord& b) {
        const int c = key(a).compare(key(b));
        if (c != 0)
            return c < 0;
        if (a.categoryRow != b.categoryRow)
            return a.categoryRow > b.categoryRow;
        return std::string_view(a.name) < std::string_view(b.name);
    });
}

bool EnableList::IsDisabled(std::string_view rawName, std::string_view rawCategory) {
    using namespace enablelist_detail;
    const std::string name = NormalizeModletItemName(rawName);
    // An item given without a category becomes a member of a category with its own name.
    const std::string category = rawCategory.empty() ? name : NormalizeModletItemName(rawCategory);
    if (capacity_ == 0)
        capacity_ = kEnableListDefaultCapacity;
    bool categoryOff = false;
    // Looks up the category's own row first, which adds it if needed. This goes one level deep,
    // since the row's category is the fixed text that ends the descent. It must come before the
    // loop below, because adding a record may move the table.
    if (category != kModletCategoryId)
        categoryOff = IsDisabled(category, kModletCategoryId);
    for (EnableRecord& r : records_) {
        if (!r.name[0])
            break;
        if (category == r.category && name == r.name) {
            r.keep = 1;
            // The category's state affects the answer, not the record: an item that is on in a
            // category that is off is reported disabled but stays "y" when saved.
            return !r.enabled || categoryOff;
        }
    }
    EnableRecord r;
    CopyField(r.category, category);
    CopyField(r.name, name);
    r.enabled = 1;
    r.keep = 1;
    r.categoryRow = IsCategoryRow(r) ? 1 : 0;
    Append(r);
    return categoryOff;
}

// The index is a position in the current order, so one taken before a sort may name another
// record. An index past the end is ignored.
void EnableList::SetRecord(size_t index, bool enabled) {
    if (index < records_.size())
        records_[index].enabled = enabled ? 1 : 0;
}

std::string EnableList::Text() const {
    std::string text = "(" + std::to_string(records_.size()) + ")\n";
    for (const EnableRecord& r : records_)
        if (r.keep)
            text += std::string("(") + r.category + ") (" + r.name + ") (" + (r.enabled ? "y" : "n") + ")\n";
    return text;
}

bool EnableList::Save(const std::string& path) const {
    const std::string temp = path + ".tmp";
    {
        // The inner block closes the stream before the rename below. The flush makes a failed
        // write show in the stream's state while the temporary file can still be removed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        const std::string text = Text();
        out.write(text.data(), std::streamsize(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    // With an error code the rename reports failure here instead of throwing, so the temporary
    // file is removed on that path too.
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

void EnableList::Clear() {
    records_.clear();
    records_.shrink_to_fit();
    // Capacity 0 marks the table as not in use and lets the next read take its hint afresh.
    capacity_ = 0;
}

EnableList& TheEnableList() {
    static EnableList list;
    return list;
}
void ReadEnableList() {
    TheEnableList().Read(EnableListPath());
}
void SortEnableList() {
    TheEnableList().Sort();
}
bool IsModletItemDisabled(std::string_view name, std::string_view category) {
    return TheEnableList().IsDisabled(name, category);
}
void SetEnableListRecord(size_t index, bool enabled) {
    TheEnableList().SetRecord(index, enabled);
}
size_t EnableListCount() {
    return TheEnableList().Count();
}
bool SaveEnableList() {
    const bool saved = TheEnableList().Save(EnableListPath());
    // The table is freed whether or not the save worked, so after a failure the changes are gone
    // from memory as well.
    FreeEnableList();
    return saved;
}
void FreeEnableList() {
    TheEnableList().Clear();
}
bool EnableListInUse() {
    // The table exists from its read or its first lookup to its save or free.
    return TheEnableList().Capacity() != 0 || TheEnableList().Count() != 0;
}

std::vector<EnableTreeNode> BuildEnableTree(const EnableList& list) {
    std::vector<EnableTreeNode> tree;
    for (size_t i = 0; i < list.Count(); ++i) {
        const EnableRecord& r = list.At(i);
        if (r.categoryRow) {
            // An enabled category starts as mixed, which its items' common state replaces when
            // they are all on or all off. Where the items differ, the row's own state stays, so a
            // category that is off still shows off.
            tree.push_back({i, r.enabled ? kEnableStateMixed : kEnableStateOff, {}});
        } else if (!tree.empty()) {
            // Items go under the last category row seen, so the list has to be sorted; an item
            // ahead of the first row gets no node.
            tree.back().children.push_back({i, r.enabled ? kEnableStateOn : kEnableStateOff, {}});
        }
    }
    for (EnableTreeNode& category : tree) {
        if (category.children.empty())
            continue;
        const int32_t common = enablelist_detail::CommonState(category.children);
        if (common != kEnableStateMixed)
            category.state = common;
    }
    return tree;
}

void ToggleEnableTreeItem(std::vector<EnableTreeNode>& tree, EnableList& list, size_t category, int32_t child) {
    if (category >= tree.size())
        return;
    EnableTreeNode& cat = tree[category];
    EnableTreeNode* node = &cat;
    if (child >= 0) {
        if (size_t(child) >= cat.children.size())
            return;
        node = &cat.children[size_t(child)];
    }
    // A mixed node turns on, so a partly enabled category needs two toggles to go off.
    const int32_t state = node->state == kEnableStateOn ? kEnableStateOff : kEnableStateOn;
    node->state = state;
    list.SetRecord(node->record, state != kEnableStateOff);
    for (EnableTreeNode& c : node->children) {
        c.state = state;
        list.SetRecord(c.record, state != kEnableStateOff);
    }
    if (child >= 0) {
        // With two items on, turning one off makes the category mixed and its record stays
        // enabled; turning the second off makes both the category and its record off.
        const int32_t common = enablelist_detail::CommonState(cat.children);
        if (common != cat.state) {
            cat.state = common;
            list.SetRecord(cat.record, common != kEnableStateOff);
        }
    }
}

void SetEnableTreeAll(std::vector<EnableTreeNode>& tree, EnableList& list, bool on) {
    for (EnableTreeNode& cat : tree) {
        cat.state = on ? kEnableStateOn : kEnableStateOff;
        for (EnableTreeNode& c : cat.children)
            c.state = cat.state;
    }
    // Walks the records rather than the nodes, so records that have no place in the tree are set
    // too.
    for (size_t i = 0; i < list.Count(); ++i)
        list.SetRecord(i, on);
}

}  // namespace iw
