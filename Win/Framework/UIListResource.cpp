#include "Win/Framework/UIListResource.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Mutant/EuiItems.h"
#include "Core/Object/ByteOrder.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace {

constexpr int32_t kContainerKinds[] = {15, 19};

bool IsContainer(int32_t kind) {
    return kind == kContainerKinds[0] || kind == kContainerKinds[1];
}

// A 16-bit value and the two bytes after it; the last record of a list may
// stop after its two value bytes.
bool Read16(UIListCursor& c, int16_t* value) {
    if (c.pos > c.size || c.size - c.pos < 2)
        return false;
    *value = static_cast<int16_t>(LoadLE16(c.data + c.pos));
    c.pos += std::min<size_t>(4, c.size - c.pos);
    return true;
}

// A NUL-terminated text and the one byte after it; at most kUIListMaxText
// characters are kept.
bool ReadText(UIListCursor& c, std::string* text) {
    if (c.pos >= c.size)
        return false;
    const void* nul = std::memchr(c.data + c.pos, 0, c.size - c.pos);
    if (!nul)
        return false;
    const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - c.data);
    text->assign(reinterpret_cast<const char*>(c.data + c.pos), std::min(end - c.pos, kUIListMaxText));
    c.pos = std::min(end + 2, c.size);
    return true;
}

// sscanf's "%ld" on a text: blanks, a sign, digits; 0 without digits. Values
// beyond 32 bits are clamped.
int32_t ParseLong(std::string_view s, size_t* used = nullptr) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int64_t v = 0;
    const size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t{INT32_MAX} + 1);
        ++i;
    }
    if (used)
        *used = i == digits ? 0 : i;
    if (negative)
        v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// "%f": a decimal number with a fraction, as 16.16 (value x 65536, cut
// toward zero, clamped).
Fixed ParseFixed(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    double v = 0;
    std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    const double scaled = v * 65536.0;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= double(INT32_MAX))
        return INT32_MAX;
    if (scaled <= double(INT32_MIN))
        return INT32_MIN;
    return static_cast<Fixed>(scaled);
}

// The numbers of "(a,b,...": after removing every blank, a '(' and count
// comma-separated "%ld" values; the ones that do not parse stay 0.
std::vector<int32_t> ParseTuple(std::string_view text, size_t count) {
    std::string s;
    for (char ch : text)
        if (ch != ' ' && ch != '\t')
            s += ch;
    std::vector<int32_t> values(count, 0);
    if (s.empty() || s[0] != '(')
        return values;
    size_t at = 1;
    for (size_t k = 0; k < count && at <= s.size(); ++k) {
        size_t used = 0;
        values[k] = ParseLong(std::string_view(s).substr(at), &used);
        if (used == 0)
            break;
        at += used;
        if (k + 1 < count) {
            if (at >= s.size() || s[at] != ',')
                break;
            ++at;
        }
    }
    return values;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 32) : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// An icon button's icon: the group icon whose id is the control's, else the
// system's question mark.
void GiveIcon(const plat::Module& module, plat::WindowId control) {
    if (!control)
        return;
    const int32_t id = static_cast<int32_t>(plat::windowLong(control, plat::GWL_ID));
    plat::IconId icon = 0;
    const plat::Bitmap image = module.icon(plat::ResId(static_cast<uint32_t>(id & 0xFFFF)), 32);
    if (!image.empty())
        icon = plat::createIcon(image);
    if (!icon)
        icon = plat::loadIcon(plat::IDI_QUESTION);
    plat::setProp(control, kIconButtonIconProp, static_cast<intptr_t>(icon));
}

// A rectangle's edges as the resource files give them (the range the .iwr
// reader allows a rectangle value): a control's edges beyond 16 bits are no
// dialog's, and their differences would not fit the window layer's 32 bits.
bool EdgeInRange(int32_t edge) {
    return edge >= kUIListMinEdge && edge <= kUIListMaxEdge;
}

// Made: a window; End: an end record; NoControl: a record of kind -1 (its
// attributes read), which ends its list too; Stopped: a creation failed,
// which ends the building with what was made; Failed: the data is cut
// short or malformed.
enum class ItemResult { Made, End, NoControl, Stopped, Failed };

// The module whose resource is being read (for the setters that load
// bitmaps of it).
const plat::Module* gReading = nullptr;

bool ReadHeader(UIListCursor& c, int16_t* id, std::string* name, int32_t (&edges)[4]) {
    std::string number;
    if (!Read16(c, id) || !ReadText(c, name))
        return false;
    for (int32_t& edge : edges) {
        if (!ReadText(c, &number))
            return false;
        edge = ParseLong(number);
        if (!EdgeInRange(edge))
            return false;
    }
    return true;
}

ItemResult ReadItem(const plat::Module& module, plat::WindowId parent, UIListCursor& c, plat::WindowId* made) {
    *made = 0;
    int16_t kind = 0, id = 0;
    if (!Read16(c, &kind))
        return ItemResult::Failed;
    std::string name;
    int32_t edges[4] = {};  // top, left, bottom, right
    if (kind == kUIListEnd) {
        // The dialog's own list ends with the kind alone; a nested list's
        // end record is a whole header without attributes.
        if (c.depth > 0 && !ReadHeader(c, &id, &name, edges))
            return ItemResult::Failed;
        return ItemResult::End;
    }
    if (!ReadHeader(c, &id, &name, edges))
        return ItemResult::Failed;
    plat::WindowId control = 0;
    if (kind != kUIListNoControl) {
        const plat::Rect rect{edges[1], edges[0], edges[3], edges[2]};
        control = EuiCreateItem(plat::isWindow(parent) ? parent : 0, id, kind, rect, nullptr, name, 0);
        if (!control)
            return ItemResult::Stopped;
        *made = control;
    }
    for (;;) {
        bool failed = false;
        if (!ApplyUIListProperty(module, control, kind, c, &failed)) {
            if (failed)
                return ItemResult::Failed;
            break;
        }
    }
    if (IsContainer(kind) && control) {
        if (c.depth >= plat::kMaxResourceNesting)
            return ItemResult::Failed;
        ++c.depth;
        // A radio group lists its buttons; a sub-group has no list.
        std::vector<plat::WindowId>* list = kind == kContainerKinds[0] ? EuiChildList(control) : nullptr;
        if (list)
            list->clear();
        ItemResult r = ItemResult::End;
        for (;;) {
            plat::WindowId child = 0;
            r = ReadItem(module, control, c, &child);
            if (r != ItemResult::Made)
                break;
            if (list)
                list->push_back(child);
        }
        --c.depth;
        if (r == ItemResult::Failed || r == ItemResult::Stopped)
            return r;
    }
    if (kind == kUIListIconKind)
        GiveIcon(module, control);
    return control ? ItemResult::Made : ItemResult::NoControl;
}

}  // namespace

bool ApplyUIListProperty(const plat::Module& module, plat::WindowId control, int32_t controlKind, UIListCursor& c,
                         bool* failed) {
    (void)module;
    if (failed)
        *failed = false;
    int16_t property = 0, type = 0;
    std::string value;
    if (!Read16(c, &property)) {
        if (failed)
            *failed = true;
        return false;
    }
    if (property == kUIListPropertiesEnd)
        return false;
    if (!Read16(c, &type) || !ReadText(c, &value)) {
        if (failed)
            *failed = true;
        return false;
    }
    switch (type) {
    case 0:
        EuiSetItemBool(control, property, EqualsNoCase(value, "TRUE"));
        break;
    case 1:
        if (controlKind == kUIListIconKind)
            EuiSetItemBitmap(control, property, value.empty() ? std::string_view("#32760") : std::string_view(value));
        else
            EuiSetItemInt(control, property, ParseLong(value));
        break;
    case 2:
        EuiSetItemFixed(control, property, ParseFixed(value));
        break;
    case 3: {
        const std::vector<int32_t> p = ParseTuple(value, 2);
        EuiSetItemPoint(control, property, plat::Point{p[0], p[1]});
        break;
    }
    case 4: {
        // Stored in the order top, left, bottom, right.
        const std::vector<int32_t> r = ParseTuple(value, 4);
        if (!std::all_of(r.begin(), r.end(), EdgeInRange)) {
            if (failed)
                *failed = true;
            return false;
        }
        EuiSetItemRect(control, property, plat::Rect{r[1], r[0], r[3], r[2]});
        break;
    }
    case 5:
        EuiSetItemString(control, property, value);
        break;
    default:
        // An unknown value type: the record is read, nothing is set.
        break;
    }
    return true;
}

plat::WindowId CreateUIListItem(const plat::Module& module, plat::WindowId parent, UIListCursor& cursor,
                                bool* failed) {
    plat::WindowId made = 0;
    const ItemResult r = ReadItem(module, parent, cursor, &made);
    if (failed)
        *failed = r == ItemResult::Failed;
    if (r == ItemResult::Failed && made) {
        // A control whose record was cut short is not left behind.
        plat::destroy(made);
        made = 0;
    }
    return made;
}

const plat::Module* CurrentUIListModule() { return gReading; }

plat::WindowId LoadUIListResource(const plat::Module& module, plat::WindowId parent, std::string_view name) {
    const std::string* bytes = module.raw(plat::ResId("UILIST"), plat::ResId(name));
    if (!bytes)
        return 0;
    if (!parent)
        if (MApp* frame = GetFrameAide())
            parent = frame->GetFrameWindow();
    struct Reading {
        const plat::Module* before;
        explicit Reading(const plat::Module* m) : before(gReading) { gReading = m; }
        ~Reading() { gReading = before; }
    } reading(&module);
    UIListCursor cursor{reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), 0, 0};
    plat::WindowId root = 0;
    if (ReadItem(module, parent, cursor, &root) != ItemResult::Made) {
        // A dialog the caller never receives is not left behind.
        if (root)
            plat::destroy(root);
        return 0;
    }
    for (;;) {
        plat::WindowId item = 0;
        const ItemResult r = ReadItem(module, root, cursor, &item);
        if (r == ItemResult::Made)
            continue;
        if (r != ItemResult::Failed)
            return root;
        plat::destroy(root);
        return 0;
    }
}

}  // namespace iw
