/*
 * Supplies the table of text operations that editing code calls through, choosing between an
 * installed table and a built-in one working on MString. The choice is made on each request, so a
 * later installation takes effect at the next GetTextEditOps. The installed table and the built-in
 * selections share one runtime state object.
 */
#include "text/composition/TextEditOps.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace text_edit_ops_detail {

// The fallback text: a plain MString; its selection is kept here.
struct TextEditState : RuntimeState {
    TextEditOps ops;
    std::map<const Object*, std::pair<int32_t, int32_t>> selections;
};

TextEditState& TheTextEditState() {
    return Runtime::Get().State<TextEditState>();
}

bool PlainSelection(Object* text, int32_t* start, int32_t* length) {
    auto& selections = TheTextEditState().selections;
    auto it = selections.find(text);
    if (it == selections.end()) {
        *start = *length = 0;
        return false;
    }
    *start = it->second.first;
    *length = it->second.second;
    return true;
}

void PlainSetSelection(Object* text, int32_t start, int32_t length) {
    TheTextEditState().selections[text] = {start, length};
}

int32_t PlainLength(Object* text) {
    auto* s = ObjectCast<MString>(text);
    return s ? s->GetLength() : 0;
}

// The start is clamped but the length is not shortened to match: on "abcde", start -2 with length
// 3 gives "abc", and start 3 with length 10 gives "de".
Object* PlainCopyRange(Object* text, int32_t start, int32_t length) {
    auto* s = ObjectCast<MString>(text);
    const std::string whole = s ? s->GetString() : std::string();
    const auto from = static_cast<size_t>(std::clamp<int32_t>(start, 0, static_cast<int32_t>(whole.size())));
    return NewMString(whole.substr(from, static_cast<size_t>(std::max(length, 0))));
}

void PlainReplace(Object* text, int32_t position, int32_t count, Object* inserted) {
    auto* s = ObjectCast<MString>(text);
    if (!s)
        return;
    std::string whole = s->GetString();
    const auto at = static_cast<size_t>(std::clamp<int32_t>(position, 0, static_cast<int32_t>(whole.size())));
    // Erasing first lets the insertion reuse the same offset: "hello" with position 1, count 3 and
    // "ipp" becomes "hippo". The clamp above keeps erase and insert from throwing out_of_range.
    whole.erase(at, static_cast<size_t>(std::max(count, 0)));
    if (auto* add = ObjectCast<MString>(inserted))
        whole.insert(at, add->GetString());
    s->SetCString(whole);
}

const TextEditOps& InstalledOrPlain() {
    const TextEditOps& installed = TheTextEditState().ops;
    // One pointer decides for the whole table; missing entries are not filled in from the plain
    // operations.
    if (installed.replace)
        return installed;
    static const TextEditOps plain{PlainSelection, PlainSetSelection, PlainCopyRange, PlainReplace, PlainLength,
                                   nullptr, nullptr};
    return plain;
}

}  // namespace text_edit_ops_detail

void SetTextEditOps(const TextEditOps& ops) {
    text_edit_ops_detail::TheTextEditState().ops = ops;
}

const TextEditOps& GetTextEditOps() {
    return text_edit_ops_detail::InstalledOrPlain();
}

}  // namespace iw
