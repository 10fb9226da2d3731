// The print settings file: a text file of "(tag) (value)\r\n" lines, with
// "%" lines as comments. Presets of the print dialog and the default preset
// are such files. A file is read whole into a list of values before any
// setting changes, so a file that stops half way never leaves the settings
// half from the file and half from before.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "platform/sys.h"
#include "print/PPDParser.h"
#include "print/PrintDoc.h"

namespace iw {

namespace {

using namespace printtag;

// The largest settings file read: far more than every tag's line with a
// long path, so a file of another kind is refused rather than held.
constexpr std::uintmax_t kMaxSettingsFileBytes = 1 << 20;

// Decides how a line's value is parsed and stored. The first three share the number field of
// PendingValue; kSkip marks tags that are passed over.
enum class Kind { kBool, kInt, kFixed, kText, kSkip };

// The Boolean tags in the order they are written; the pseudo-font switch
// only in the double-byte editions.
constexpr TagId kBoolWriteOrder[] = {15202, 15210, 15706, 15226, 15242, 15266, 15274, 15290, 15298, 15362,
                                     15386, 15394, 15402, 15434, 15458, 15466, 15498, 15538, 15554, 15506,
                                     15578, 15602, 15618, 15626, 15650, 15586, 15658};
// These tables serve both directions: WriteSettings walks them for the line order and KindOf
// searches them for the type. A tag added to one is therefore written and read at once, and it
// must stand in one table only, as KindOf stops at the first match.
constexpr TagId kIntWriteOrder[] = {15219, 15259, 15371, 15427};
constexpr TagId kTextWriteOrder[] = {15305, 15345, 15353, 15441, 15473, 15593, 15681};
constexpr TagId kFixedWriteOrder[] = {15548, 15316, 15324, 15412, 15420};

// A linear search, because the tables are in writing order and not sorted; the array length is
// deduced, so they can grow without a change here.
template <size_t N>
bool Among(const TagId (&ids)[N], TagId id) {
    for (TagId t : ids)
        if (t == id)
            return true;
    return false;
}

Kind KindOf(TagId id) {
    // Tested before the tables so that it overrides them. A file carrying this switch still loads
    // in the other editions, where the line is passed over instead of failing the read.
    if (id == kPseudoFonts && !IsDoubleByteMode())
        return Kind::kSkip;
    if (Among(kBoolWriteOrder, id))
        return Kind::kBool;
    if (Among(kIntWriteOrder, id))
        return Kind::kInt;
    if (Among(kFixedWriteOrder, id))
        return Kind::kFixed;
    if (Among(kTextWriteOrder, id))
        return Kind::kText;
    // Unknown tags are not an error, so a file with additional settings can still be read for the
    // ones known here.
    return Kind::kSkip;
}

std::optional<int32_t> DecimalOf(std::string_view text) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed first: "
    // +42" reads as 42.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number. "12x" stops before the end, an empty text has no digits,
    // and a value beyond 32 bits reports an error; all three give no value.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The two fields of a line: the first runs from its "(" to the ")" that
// closes it (nested pairs belong to it); the value from the next "(" to the
// line's last ")", so a value whose own parentheses do not pair (a file
// name) still reads back as written. False when the line has no such
// fields.
bool SplitLine(std::string_view line, std::string_view* tag, std::string_view* value) {
    size_t at = line.find('(');
    if (at == std::string_view::npos)
        return false;
    int depth = 0;
    size_t close = std::string_view::npos;
    // Depth counts open parentheses, and the ")" that brings it back to zero ends the tag field.
    // In "(a(b)c) (1)" the tag is "a(b)c", not "a(b".
    for (size_t i = at; i < line.size(); ++i) {
        if (line[i] == '(')
            ++depth;
        else if (line[i] == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close == std::string_view::npos)
        return false;
    *tag = line.substr(at + 1, close - at - 1);
    // The value is found from the outside in. For "(15305) (a(b.txt)" the search starts after the
    // tag, and the last ")" ends the value, giving "a(b.txt" despite the unpaired parenthesis.
    const size_t open = line.find('(', close + 1);
    const size_t last = line.rfind(')');
    // When the value is never closed, as in "(12) (abc", the last ")" is the tag's own and lies
    // before the opening one, so the line is refused.
    if (open == std::string_view::npos || last == std::string_view::npos || last < open)
        return false;
    *value = line.substr(open + 1, last - open - 1);
    return true;
}

// One parsed line waiting to be applied. The kind says whether number or text is meaningful; for
// kFixed the number is the raw 16.16 value, so 1.0 is held as 65536.
struct PendingValue {
    TagId id;
    Kind kind;
    int32_t number = 0;
    std::string text;
};

// A tag that is absent, or holds something other than a string, reads as empty, so
// SamePrintSettings does not tell a missing text from an empty one.
std::string TextOf(const PrintDoc* settings, TagId id) {
    const auto* text = ObjectCast<MString>(GetTagObject(settings, id));
    return text ? text->GetString() : std::string();
}

std::string NumberText(int32_t value) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
    // of room. std::to_chars writes no terminating zero, hence the string is built from the end
    // pointer.
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

// Parentheses in the value are written unescaped; SplitLine copes with them by reading up to the
// line's last one.
void AddLine(std::string* out, TagId id, std::string_view value) {
    *out += '(';
    *out += NumberText(id);
    *out += ") (";
    *out += value;
    *out += ")\r\n";
}

// The name a description is compared by: its file's name, else nick name.
std::string DescriptionName(PPDParser* parser) {
    if (!parser)
        return std::string();
    if (MFile* file = parser->GetFile()) {
        std::string path;
        file->GetPath(path);
        return path;
    }
    return parser->GetNickName();
}

}  // namespace

bool PrintDoc::ReadSettings(const std::string& path) {
    bool tooLarge = false;
    const auto bytes = plat::readFile(path, kMaxSettingsFileBytes, &tooLarge);
    if (!bytes)
        return false;
    std::vector<PendingValue> values;
    // All the views below point into the buffer held by bytes, which has to outlive the loop; text
    // values are copied out into PendingValue.
    std::string_view rest(*bytes);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is still handled: end is npos, the line takes everything
        // that remains, and rest becomes empty to finish the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Removing the carriage return separately lets files with bare "\n" line ends load as
        // well.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '%')
            continue;
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        std::string_view tagText, valueText;
        // A malformed line fails the whole read. Nothing has been stored in this object yet, so
        // the caller keeps its earlier settings.
        if (!SplitLine(line, &tagText, &valueText))
            return false;
        const auto tag = DecimalOf(tagText);
        if (!tag)
            return false;
        // The range is checked before the narrowing cast, so that a number such as 80738 (65536 +
        // 15202) is passed over and cannot end up as tag 15202.
        if (*tag <= 0 || *tag > 0xFFFF)
            continue;
        const TagId id = static_cast<TagId>(*tag);
        PendingValue v{id, KindOf(id), 0, {}};
        switch (v.kind) {
        // This continue belongs to the line loop, so the value of an unknown tag is never parsed
        // and cannot fail the read, whatever it contains.
        case Kind::kSkip: continue;
        case Kind::kText: v.text = std::string(valueText); break;
        default: {
            const auto number = DecimalOf(valueText);
            if (!number)
                return false;
            v.number = *number;
            break;
        }
        }
        values.push_back(std::move(v));
    }
    // Reached only once every line has parsed. Values go in by file order, so when a tag is
    // repeated its last line is applied last.
    for (const PendingValue& v : values) {
        switch (v.kind) {
        // Any number other than zero counts as true, although WriteSettings writes just 0 or 1.
        case Kind::kBool: PutTagBool(this, v.id, v.number != 0); break;
        case Kind::kInt: PutTagInt(this, v.id, v.number); break;
        case Kind::kFixed: PutTagFixed(this, v.id, v.number); break;
        case Kind::kText: PutTagString(this, v.id, v.text); break;
        case Kind::kSkip: break;
        }
    }
    return true;
}

bool PrintDoc::WriteSettings(const std::string& path) const {
    std::string out;
    // The KindOf test drops the pseudo-font switch outside double-byte mode, matching what
    // ReadSettings would skip.
    for (TagId id : kBoolWriteOrder)
        if (KindOf(id) == Kind::kBool)
            AddLine(&out, id, GetTagBool(this, id) ? "1" : "0");
    for (TagId id : kIntWriteOrder)
        AddLine(&out, id, NumberText(GetTagInt(this, id)));
    for (TagId id : kTextWriteOrder)
        AddLine(&out, id, TextOf(this, id));
    // Fixed values are written as their raw 16.16 integer, so 1.5 appears as 98304 and reads back
    // without rounding.
    for (TagId id : kFixedWriteOrder)
        AddLine(&out, id, NumberText(GetTagFixed(this, id)));
    return plat::writeFileAtomic(path, out);
}

bool SamePrintSettings(const PrintDoc* a, const PrintDoc* b) {
    // Two nulls are not the same settings here, unlike in RectsEqual.
    if (!a || !b)
        return false;
    const auto sameBool = [&](TagId id) { return GetTagBool(a, id) == GetTagBool(b, id); };
    const auto sameInt = [&](TagId id) { return GetTagInt(a, id) == GetTagInt(b, id); };
    const auto sameFixed = [&](TagId id) { return GetTagFixed(a, id) == GetTagFixed(b, id); };
    const auto sameText = [&](TagId id) { return TextOf(a, id) == TextOf(b, id); };
    if (!sameBool(kUseDescription))
        return false;
    // The description's own settings are compared only when it is in use, so leftovers from a
    // switched-off description cause no difference. Testing a is enough, since both were just
    // found equal.
    if (GetTagBool(a, kUseDescription)) {
        PPDParser* da = ObjectCast<PPDParser>(GetTagObject(a, kDescription));
        PPDParser* db = ObjectCast<PPDParser>(GetTagObject(b, kDescription));
        // Presence is compared as well as the name, because DescriptionName answers an empty
        // string for null and a parser without a name could otherwise match it.
        if ((da == nullptr) != (db == nullptr) || DescriptionName(da) != DescriptionName(db))
            return false;
        for (TagId id : {TagId(15290), kAutoOrientation, kTransverse})
            if (!sameBool(id))
                return false;
        for (TagId id : {kPaperName, kTransferName, kScreenChoice, kDescriptionChoice})
            if (!sameText(id))
                return false;
        if (!sameFixed(kPaperHeight) || !sameFixed(kPaperWidth))
            return false;
    }
    if (!sameBool(kEmitter4))
        return false;
    // These two depend on kEmitter4, so they are ignored while it is off in both.
    if (GetTagBool(a, kEmitter4) && (!sameBool(kEmitter100Old) || !sameBool(kEmitter800000)))
        return false;
    if (IsDoubleByteMode() && !sameBool(kPseudoFonts))
        return false;
    for (TagId id : {kCropMarks, kRegistrationMarks, kMirrored, kEmitter20, kEmitter4, kNegative, kEmitter8Off,
                     kSeparations, kTopLabel, kBottomLabel, kFontsWhereUsed, kEmitter2000, kEmitter40Off,
                     kEmitter20000, kSpotsAsProcess, kIgnoreHalftones})
        if (!sameBool(id))
            return false;
    return sameInt(kSetupCount) && sameInt(kFlatness) && sameFixed(kEmitter400);
}

bool WriteDefaultPrintSettings(const PrintDoc* settings, const std::string& folder, const std::string& name) {
    if (!settings)
        return false;
    // The changes are made on a private copy, so the caller's settings stay as they are. The merge
    // has to come first, or it would overwrite the defaults set below.
    OPtr<PrintDoc> copy(PrintDoc::Create(nullptr, nullptr, false, false, false));
    copy->MergeTags(*settings);
    PutTagObject(copy.get(), kDescription, nullptr);
    for (TagId id : {kUseDescription, kSeparations, kTopLabel, kBottomLabel, kRegistrationMarks, kCropMarks,
                     kMirrored, kNegative, kEmitter4, kEmitter800000, kEmitter100, kSpotsAsProcess, kIgnoreHalftones})
        PutTagBool(copy.get(), id, false);
    PutTagFixed(copy.get(), kEmitter400, 0);
    // These four default to on, in contrast to the group above.
    for (TagId id : {kEmitter8Off, kEmitter40Off, kEmitter100Old, kEmitter2000})
        PutTagBool(copy.get(), id, true);
    PutTagInt(copy.get(), kSetupCount, 0);
    PutTagInt(copy.get(), kFlatness, 0);
    if (IsDoubleByteMode())
        PutTagBool(copy.get(), kPseudoFonts, true);
    std::string path = folder;
    // A slash is added only where one is needed: "presets" and "presets/" lead to the same file,
    // and an empty folder leaves the bare name.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return copy->WriteSettings(path + name);
}

}  // namespace iw
