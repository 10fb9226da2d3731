#include "Win/Panels/TextDialogs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/View/GrafView.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace textdialogs_detail {

constexpr const char* kTypeSizePosition = "TypeSizeDlg";

TypeSizeAnswer& Answer() {
    static TypeSizeAnswer answer = nullptr;
    return answer;
}

std::string KeyName(int32_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "CaseChangeExceptions%02d", n);
    return buffer;
}

std::string TwoDecimals(Fixed size) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", FixedToDouble(size));
    return buffer;
}

struct TypeSizeRun {
    Fixed shown = 0;
    Fixed result = 0;
    bool read = false;
};

intptr_t TypeSizeProc(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        auto* run = reinterpret_cast<TypeSizeRun*>(e.lparam);
        plat::setProp(e.window, "IWTypeSizeRun", e.lparam);
        OpenOptionDialog(e.window, kTypeSizePosition);
        if (run && run->shown > 0)
            plat::setDlgItemText(e.window, kTypeSizeField, TwoDecimals(run->shown));
        plat::setFocus(plat::dlgItem(e.window, kTypeSizeField));
        return 0;
    }
    case plat::Ev::Command:
        if (e.code == plat::IDOK) {
            auto* run = reinterpret_cast<TypeSizeRun*>(plat::prop(e.window, "IWTypeSizeRun"));
            Fixed size = 0;
            if (!ReadTypeSizeField(plat::dlgItemText(e.window, kTypeSizeField), &size)) {
                // No number: the field keeps the focus, nothing is applied.
                plat::beep();
                plat::setFocus(plat::dlgItem(e.window, kTypeSizeField));
                return 1;
            }
            if (run) {
                run->result = size;
                run->read = true;
            }
            CommitOptionDialog(e.window);
            return 1;
        }
        return OptionDialogRest(e, kTypeSizePosition);
    case plat::Ev::Destroy:
        plat::removeProp(e.window, "IWTypeSizeRun");
        return OptionDialogRest(e, kTypeSizePosition);
    default:
        return OptionDialogRest(e, kTypeSizePosition);
    }
}

}  // namespace textdialogs_detail

namespace tdd = textdialogs_detail;

void SetTypeSizeAnswerForTesting(TypeSizeAnswer answer) { tdd::Answer() = answer; }

Fixed CurrentTypeSize(DocMan* document) {
    auto* tags = document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr;
    const auto* font = tags ? ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)) : nullptr;
    return font ? font->GetSize() : 0;
}

bool ReadTypeSizeField(const std::string& text, Fixed* size) {
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const size_t last = s.find_last_not_of(" \t") + 1;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data() + first, s.data() + last, value);
    if (ec != std::errc() || end != s.data() + last)
        return false;
    *size = DoubleToFixed(std::clamp(value, 0.0, 32000.0));
    return true;
}

bool RunTypeSizeDialog(Fixed* size) {
    tdd::TypeSizeRun run;
    run.shown = CurrentTypeSize(GetCurrentDocMan());
    if (TypeSizeAnswer answer = tdd::Answer()) {
        const char* typed = answer(run.shown > 0 ? tdd::TwoDecimals(run.shown) : std::string());
        if (!typed || !ReadTypeSizeField(typed, &run.result))
            return false;
        run.read = true;
    } else if (RunOptionDialog(kTypeSizeDialog, reinterpret_cast<intptr_t>(&run), &tdd::TypeSizeProc) !=
               kOptionDialogOK) {
        return false;
    }
    if (!run.read || !size)
        return false;
    *size = run.result;
    return true;
}

void RunTypeSizeCommand(GrafView* view) {
    Fixed size = 0;
    if (!RunTypeSizeDialog(&size))
        return;
    if (view && view->GetDocMan() != GetCurrentDocMan())
        view = nullptr;
    DocMan* document = view ? view->GetDocMan() : GetCurrentDocMan();
    if (!document)
        return;
    SetFontChange(nullptr, size, -1, 0);
    try {
        if (view)
            view->ApplyManagerFont();
        else
            ApplyFontChange(document);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, nullptr);
    }
}

std::vector<std::string> LoadCaseExceptions() {
    std::vector<std::string> words;
    for (int32_t n = 1; n <= kCaseExceptionKeys; ++n) {
        MString* value = GetPrefValue(tdd::KeyName(n));
        const std::string text = value ? std::string(value->GetText()) : std::string();
        if (text.empty())
            break;
        size_t at = 0;
        while (at < text.size()) {
            const size_t blank = text.find(' ', at);
            const size_t end = blank == std::string::npos ? text.size() : blank;
            if (end > at)
                words.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    return words;
}

void SaveCaseExceptions(const std::vector<std::string>& words) {
    std::vector<std::string> keys(kCaseExceptionKeys);
    size_t key = 0;
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        if (!keys[key].empty() && keys[key].size() + word.size() + 1 >= kCaseExceptionKeyLimit) {
            if (++key >= keys.size())
                break;
        }
        if (word.size() + 1 >= kCaseExceptionKeyLimit)
            continue;  // a word that fills no key alone
        if (!keys[key].empty())
            keys[key] += ' ';
        keys[key] += word;
    }
    for (int32_t n = 1; n <= kCaseExceptionKeys; ++n)
        SetPrefByName(tdd::KeyName(n), keys[size_t(n - 1)]);
}

}  // namespace iw
