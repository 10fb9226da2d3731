#include "Core/Object/StartUp.h"

#include <charconv>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct AppKeyState : RuntimeState {
    AppKeys keys;
    ~AppKeyState() override {
        ReleaseObj(keys.yes);
        ReleaseObj(keys.no);
    }
};

}  // namespace

void StartUpModules() {
    InstallOutOfMemoryHandler();
    try {
        SortClassTable();
        InitNameTable();
    } catch (const ExceptionRec& e) {
        if (e.context() == 0)
            Raise(e.code(), err::kStartUpContext);
        throw;
    }
}

void InternAppKeys() {
    AppKeyState& state = Runtime::Get().State<AppKeyState>();
    if (!state.keys.yes)
        state.keys.yes = InternName("Yes");
    if (!state.keys.no)
        state.keys.no = InternName("No");
}

const AppKeys& GetAppKeys() {
    InternAppKeys();
    return Runtime::Get().State<AppKeyState>().keys;
}

void ReadEditionCode(std::string_view itemText) {
    while (!itemText.empty() && (itemText.front() == ' ' || itemText.front() == '\t'))
        itemText.remove_prefix(1);
    int code = 0;
    auto [ptr, ec] = std::from_chars(itemText.data(), itemText.data() + itemText.size(), code);
    if (ec != std::errc())
        code = 0;
    SetEditionCode(code);
    // The system font of an East-Asian edition uses the edition's code page
    // (932, 950, 936, 949): every conversion of the program's text to bytes
    // follows it. Other editions keep the character set they have.
    static constexpr int kEditionCharsets[] = {kCharsetAnsi, kCharsetShiftJis, kCharsetBig5, kCharsetGb2312,
                                               kCharsetHangul};
    if (IsDoubleByteMode())
        SetSystemCharset(kEditionCharsets[GetEditionCode()]);
    PrepareDbcsTables();
}

}  // namespace iw
