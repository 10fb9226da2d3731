// The text editor window's right-to-left conversions of a styled text: the
// number runs reversed between the stored order and the reading order a
// bidirectional control wants, and the characters typed into that control
// brought back to the stored symbol-range form.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/CharClasses.h"
#include "text/content/RightToLeftCodes.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw {

namespace tstring_rtl_detail {

// The script of each character of a paragraph: 0 not in a right-to-left
// font, 1 Hebrew (or another right-to-left script), 2 Arabic.
std::vector<uint8_t> ScriptsOf(Paragraph* p) {
    const auto length = static_cast<size_t>(p->Length());
    std::vector<uint8_t> scripts(length, 0);
    const auto& runs = p->Runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        auto* font = runs[r].tags ? ObjectCast<KVXFont>(GetTagObject(runs[r].tags.get(), tag::kFont)) : nullptr;
        if (!font || !font->IsRightToLeft())
            continue;
        const uint8_t script = font->IsArabic() ? 2 : 1;
        const auto from = static_cast<size_t>(std::max<int32_t>(runs[r].start, 0));
        const size_t to = r + 1 < runs.size() ? static_cast<size_t>(std::max<int32_t>(runs[r + 1].start, 0)) : length;
        for (size_t i = from; i < to && i < length; ++i)
            scripts[i] = script;
    }
    return scripts;
}

bool HasRightToLeft(const std::vector<uint8_t>& scripts) {
    for (uint8_t s : scripts)
        if (s)
            return true;
    return false;
}

int32_t CodeAt(const std::u16string& chars, const std::vector<uint8_t>& scripts, size_t i) {
    return RightToLeftCodeOf(chars[i], scripts[i] == 2);
}

bool IsDigitCode(int32_t code) { return code >= '0' && code <= '9'; }
bool IsRunSeparator(int32_t code) { return code == '.' || code == ',' || code == ':'; }

char16_t Stored(int32_t code) { return static_cast<char16_t>(0xF100 + code); }

// The characters of one paragraph with its number runs reversed.
std::u16string ReversedRuns(const std::u16string& chars, const std::vector<uint8_t>& scripts) {
    std::u16string out = chars;
    const size_t n = chars.size();
    for (size_t i = 0; i < n;) {
        if (!scripts[i]) {
            ++i;
            continue;
        }
        const int32_t code = CodeAt(chars, scripts, i);
        switch (code) {
        case '(': out[i] = Stored(')'); ++i; continue;
        case ')': out[i] = Stored('('); ++i; continue;
        case '{': out[i] = Stored('}'); ++i; continue;
        case '}': out[i] = Stored('{'); ++i; continue;
        default: break;
        }
        if (chars[i] == 0xF120) {
            out[i] = u' ';
            ++i;
            continue;
        }
        if (!IsDigitCode(code)) {
            ++i;
            continue;
        }
        // The run: digits, and a separator where a digit follows it, all in
        // right-to-left fonts.
        size_t end = i + 1;
        while (end < n && scripts[end]) {
            const int32_t c = CodeAt(chars, scripts, end);
            if (IsDigitCode(c)) {
                ++end;
            } else if (IsRunSeparator(c) && end + 1 < n && scripts[end + 1] &&
                       IsDigitCode(CodeAt(chars, scripts, end + 1))) {
                end += 2;
            } else {
                break;
            }
        }
        if (end - i == 1) {
            out[i] = Stored(code);
        } else {
            for (size_t k = i; k < end; ++k) {
                const size_t from = i + end - 1 - k;
                if (chars[from] != chars[k])
                    out[k] = Stored(CodeAt(chars, scripts, from));
            }
        }
        i = end;
    }
    return out;
}

// The characters of one paragraph in the stored form typing gives them.
std::u16string StoredSymbols(const std::u16string& chars, const std::vector<uint8_t>& scripts) {
    std::u16string out = chars;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!scripts[i])
            continue;
        const int32_t code = CodeAt(chars, scripts, i);
        if (code < 0)
            continue;  // not in the code page: kept as it is
        if (code == 160)
            out[i] = 0xF1A0;
        else if (IsWordBreakChar(static_cast<char16_t>(code)))
            out[i] = static_cast<char16_t>(code);
        else
            out[i] = Stored(code);
    }
    return out;
}

// Gives each paragraph of `text` that holds right-to-left characters the
// characters `rewrite` makes of them; a paragraph it changes is first made
// the text's own (`own`, by index), then only its changed characters are set.
template <class Own>
void RewriteRightToLeftParagraphs(const TString& text,
                                  std::u16string (*rewrite)(const std::u16string&, const std::vector<uint8_t>&),
                                  Own own) {
    for (int32_t i = 0; i < text.Count(); ++i) {
        Paragraph* p = text.ParagraphAt(i);
        if (!p)
            continue;
        const std::vector<uint8_t> scripts = ScriptsOf(p);
        if (!HasRightToLeft(scripts))
            continue;
        const std::u16string& chars = p->Chars();
        const std::u16string out = rewrite(chars, scripts);
        if (out == chars)
            continue;
        Paragraph* mine = own(i);
        for (size_t k = 0; k < out.size(); ++k)
            if (out[k] != mine->Chars()[k])
                mine->SetCharAt(static_cast<int32_t>(k), out[k]);
        mine->ClearCache();
    }
}

}  // namespace tstring_rtl_detail

void TString::ReverseNumberRunsExported() {
    if (!IsRightToLeftEdition())
        return;
    using namespace tstring_rtl_detail;
    RewriteRightToLeftParagraphs(*this, &ReversedRuns, [this](int32_t i) { return CloneInPlace(i); });
}

void TString::MapRightToLeftSymbols() {
    if (!IsRightToLeftEdition())
        return;
    using namespace tstring_rtl_detail;
    RewriteRightToLeftParagraphs(*this, &StoredSymbols, [this](int32_t i) { return CloneInPlace(i); });
}

void TString::ShowRightToLeftChars(std::u16string& chars) const {
    if (!IsRightToLeftEdition())
        return;
    using namespace tstring_rtl_detail;
    size_t at = 0;
    for (int32_t i = 0; i < Count() && at < chars.size(); ++i) {
        Paragraph* p = ParagraphAt(i);
        if (!p)
            break;
        const std::vector<uint8_t> scripts = ScriptsOf(p);
        for (size_t k = 0; k < scripts.size() && at + k < chars.size(); ++k)
            if (scripts[k])
                chars[at + k] = RightToLeftShownChar(chars[at + k], scripts[k] == 2);
        at += scripts.size() + 1;  // the paragraph end
    }
}

}  // namespace iw
