/*
 * Gives lower-level code its resource strings and default font through functions that are
 * installed from outside. The loader and the fallback font live in the Runtime's state, while the
 * font hook is a process-wide static.
 */
#include "Core/Resources/AppResources.h"

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct AppResourceState : RuntimeState {
    ListStringLoader loader = nullptr;
    MName* defaultFont = nullptr;  // interned: lives as long as the name table
};

AppResourceState& TheAppResourceState() {
    return Runtime::Get().State<AppResourceState>();
}

}  // namespace

void SetListStringLoader(ListStringLoader loader) {
    TheAppResourceState().loader = loader;
}

// With no loader installed this returns an empty string, so early calls are allowed.
std::string LoadListString(int32_t list, int32_t item) {
    const ListStringLoader loader = TheAppResourceState().loader;
    return loader ? loader(list, item) : std::string();
}

std::string GetStandardFontName(int32_t n) {
    return LoadListString(kStandardNamesList, n + 1);
}

namespace {
DefaultFontNameHook& TheDefaultFontNameHook() {
    static DefaultFontNameHook hook = nullptr;
    return hook;
}
}  // namespace

// The hook is asked on each call, and its null answer falls through to the stored name.
MName* GetDefaultFont() {
    if (TheDefaultFontNameHook())
        if (MName* name = TheDefaultFontNameHook()())
            return name;
    return TheAppResourceState().defaultFont;
}

void SetDefaultFontNameHook(DefaultFontNameHook hook) {
    TheDefaultFontNameHook() = hook;
}

void SetDefaultFontName(MName* name) {
    TheAppResourceState().defaultFont = name;
}

}  // namespace iw
