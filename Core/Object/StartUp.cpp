#include "Core/Object/StartUp.h"

#include <charconv>
#include <utility>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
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

namespace startup_detail {

StartUpHook gSteps[static_cast<int>(StartUpStep::Count)] = {};

struct WindowListState : RuntimeState {
    MList* list = nullptr;
    ~WindowListState() override { ReleaseObj(list); }
};

void RunStep(StartUpStep step) {
    if (StartUpHook hook = gSteps[static_cast<int>(step)])
        hook();
}

}  // namespace startup_detail

void SetStartUpHook(StartUpStep step, StartUpHook hook) {
    int i = static_cast<int>(step);
    if (i >= 0 && i < static_cast<int>(StartUpStep::Count))
        startup_detail::gSteps[i] = hook;
}

MList* StartUpModules() {
    try {
        startup_detail::RunStep(StartUpStep::RegisterWindowClasses);
        startup_detail::RunStep(StartUpStep::LoadAccelerators);
        InstallOutOfMemoryHandler();
        startup_detail::RunStep(StartUpStep::InitIdentityMatrix);
        SortClassTable();
        InitNameTable();
        for (int i = static_cast<int>(StartUpStep::ObjectModel2); i <= static_cast<int>(StartUpStep::PortInit); ++i) {
            if (i == static_cast<int>(StartUpStep::WindowFramework))
                InternAppKeys();
            startup_detail::RunStep(static_cast<StartUpStep>(i));
        }
        auto& state = Runtime::Get().State<startup_detail::WindowListState>();
        MList* list = NewMList(classid::kMWindow);
        RetainObj(list);
        ReleaseObj(std::exchange(state.list, list));
        return list;
    } catch (const ExceptionRec& e) {
        if (e.context() == 0)
            Raise(e.code(), err::kStartUpContext);
        throw;
    }
}

MList* GetStartUpWindowList() {
    auto* state = Runtime::Get().StateIfPresent<startup_detail::WindowListState>();
    return state ? state->list : nullptr;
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
