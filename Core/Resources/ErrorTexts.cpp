/*
 * Assembles the alert texts from numbered string lists. ErrorAlertText fetches the message through
 * GetErrorText, fetches the context through GetContextText when there is one, and puts them into a
 * layout template with FillMessageTemplate. GetErrorText and GetContextText fall back to item 1 of
 * a list when their own item is empty. WarningText goes straight to its lists and uses no layout.
 */
#include "Core/Resources/ErrorTexts.h"

#include <cctype>

#include "Core/Resources/AppResources.h"

namespace iw {

namespace errortexts_detail {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace errortexts_detail

// Inserted arguments are not scanned again, so a file name holding %s stays as it is. A %s without
// an argument vanishes and surplus arguments are ignored: "100%% of %s" with "a.txt" gives "100%
// of a.txt".
std::string FillMessageTemplate(std::string_view text, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(text.size());
    auto next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == 's') {
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The replacements compare the full code, before the cut to 16 bits. -108 becomes 1008 and reads
// item 8 of 20807; 29905 becomes 2015 and reads item 16 of 20810.
std::string GetErrorText(int32_t code) {
    if (code == 29905)
        code = 2015;
    else if (code == -108 || code == -1100)
        code = 1008;
    const int32_t c = int16_t(code);
    std::string text;
    if (c < 1000)
        text = LoadListString(kErrorMessageList, c + 1);
    else if (c < 2000)
        text = LoadListString(kErrorMessageList1000, c - 1000);
    else
        text = LoadListString(kErrorMessageList2000, c - 1999);
    if (text.empty())
        text = LoadListString(kErrorMessageList, 1);
    return text;
}

std::string GetContextText(int32_t context) {
    const int32_t c = int16_t(context);
    std::string text = c >= 2000 ? LoadListString(kContextTextList2000, c - 1999)
                                 : LoadListString(kContextTextList, c - 98);
    if (text.empty())
        text = LoadListString(kContextTextList, 1);
    return text;
}

std::string ErrorAlertText(int32_t code, int32_t context, const char* argument) {
    const std::string message = GetErrorText(code);
    // The marker is recognised by its text, which code 53 fetches as item 54; the caller's
    // argument is then the whole alert, or nothing when it is null.
    if (errortexts_detail::EqualNoCase(message, LoadListString(kErrorMessageList, kWholeMessageItem)))
        return argument ? std::string(argument) : std::string();
    if (int16_t(context) != 0) {
        if (int16_t(context) == kContextMessageOnly)
            return FillMessageTemplate(LoadListString(kErrorLayoutList, 4), {message});
        std::string contextText = GetContextText(context);
        if (argument)
            contextText = FillMessageTemplate(contextText, {argument});
        else if (FillMessageTemplate(contextText, {}) != FillMessageTemplate(contextText, {"x"}))
            // A context that names its object, reported without one, would
            // show its placeholder: the general context text stands in.
            contextText = LoadListString(kContextTextList, 1);
        return FillMessageTemplate(LoadListString(kErrorLayoutList, 3), {contextText, message});
    }
    if (argument)
        return FillMessageTemplate(LoadListString(kErrorLayoutList, 1), {argument, message});
    return FillMessageTemplate(LoadListString(kErrorLayoutList, 2), {message});
}

std::string WarningText(int32_t code, const char* argument) {
    std::string text = code < 1000 ? LoadListString(kWarningTextList, code + 2)
                                   : LoadListString(kWarningTextList1000, code - 999);
    // Without an argument the template comes back unfilled, with %s and %% still in it.
    if (argument && *argument)
        text = FillMessageTemplate(text, {argument});
    return text;
}

}  // namespace iw
