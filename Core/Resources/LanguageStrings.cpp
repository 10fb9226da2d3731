/*
 * Holds the installed language module, serves its resources and list strings, and offers small
 * text scanners. Lookups go through GetLanguageModule, which opens the English module when none is
 * installed; InstallLanguageStrings makes LoadLanguageListString the source of list strings. The
 * scanners keep no state: those that move through a text take a position and answer the next one,
 * which can be passed to the following call.
 */
#include "Core/Resources/LanguageStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <system_error>

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "platform/resources.h"

namespace iw {

namespace {

// The library lives for the process: resources handed out stay valid while
// it is installed.
std::unique_ptr<plat::Module>& Installed() {
    static std::unique_ptr<plat::Module> module;
    return module;
}

}  // namespace

const plat::Module* GetLanguageModule() {
    auto& module = Installed();
    if (!module)
        module = plat::Module::open("lang", "English");
    return module.get();
}

// Destroys the module that was installed before, and with it the texts FindLanguageResource
// pointed into.
void SetLanguageModule(std::unique_ptr<plat::Module> module) { Installed() = std::move(module); }

const std::string* FindLanguageResource(const plat::ResId& type, const plat::ResId& id) {
    const plat::Module* module = GetLanguageModule();
    return module ? module->raw(type, id) : nullptr;
}

// A missing list raises err::kMemory, while a missing item in a list that exists gives an empty
// text.
std::string LoadLanguageListString(int32_t list, int32_t item) {
    const plat::Module* module = GetLanguageModule();
    if (list < 0 || !module || !module->hasList(plat::ResId(static_cast<uint32_t>(list))))
        Raise(err::kMemory);
    std::string text;
    if (item <= 0 || !module->findListItem(plat::ResId(static_cast<uint32_t>(list)), static_cast<uint32_t>(item), text))
        return {};
    if (text.size() > kListStringMax)
        text.resize(kListStringMax);
    return text;
}

void InstallLanguageStrings() { SetListStringLoader(&LoadLanguageListString); }

// --- Text tokens

bool IsBlankChar(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && IsBlankChar(text[at]))
        ++at;
    return at < text.size() ? at : text.size();
}

size_t NextToken(std::string_view text, size_t at, std::string* token) {
    size_t i = SkipBlanks(text, at);
    const size_t start = i;
    while (i < text.size() && !IsBlankChar(text[i]))
        ++i;
    // A long token is cut to kListStringMax, but the returned position still lies behind the whole
    // token.
    if (token)
        token->assign(text.substr(start, std::min(i - start, kListStringMax)));
    return i;
}

size_t ReadNextDouble(std::string_view text, size_t at, double* value) {
    std::string token;
    const size_t next = NextToken(text, at, &token);
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // The C form allows a plus sign, which the conversion does not take.
    if (first != last && *first == '+' && (last - first < 2 || first[1] != '-'))
        ++first;
    double read = 0;
    const auto [end, ec] = std::from_chars(first, last, read, std::chars_format::general);
    // Text that is no number leaves value as it was, yet the position still moves past the token;
    // "12abc" reads as 12.
    if (ec == std::errc() && value)
        *value = read;
    else if (ec == std::errc::result_out_of_range && value) {
        // Beyond the range of a double: the C conversion's answers, infinity
        // for a large value and zero for a tiny one (a negative exponent).
        const std::string_view number(first, static_cast<size_t>(end - first));
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        const bool negative = *first == '-';
        *value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    return next;
}

// An empty prefix matches with length 0, so a failure shows only as npos.
size_t MatchPrefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size() || text.substr(0, prefix.size()) != prefix)
        return std::string_view::npos;
    return prefix.size();
}

// "(a(b)c)d" from 0 copies "a(b)c" and answers 7. Characters before the opening parenthesis are
// skipped, and a text that ends unclosed gives what was copied so far.
size_t CopyParenthesized(std::string_view text, size_t at, std::string* out) {
    std::string copied;
    int64_t depth = 0;
    size_t i = at;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ')') {
            if (depth <= 1) {
                ++i;
                break;
            }
            --depth;
        }
        // Standing between the two depth changes, this copies inner parentheses but not the
        // outermost pair.
        if (depth > 0 && copied.size() < kListStringMax)
            copied.push_back(c);
        if (c == '(')
            ++depth;
    }
    if (out)
        *out = std::move(copied);
    return i;
}

}  // namespace iw
