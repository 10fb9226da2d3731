#include "Win/Framework/MCursor.h"

#include <map>
#include <string>
#include <utility>

#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace mcursor_detail {

// Handles loaded so far, by module and upper-case name (or number): the
// cursors are shared like the system's, loaded once and never destroyed.
using CursorKey = std::pair<const plat::Module*, std::string>;

std::map<CursorKey, plat::CursorId>& TheCursorCache() {
    static std::map<CursorKey, plat::CursorId> cache;
    return cache;
}

std::string KeyText(const plat::ResId& id) {
    if (!id.isName())
        return "#" + std::to_string(id.num);
    std::string upper(id.name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// Whether the active document window's window lies in the active top-level
// window (a panel or a dialog being active leaves the cursor alone).
bool DocumentWindowActive() {
    MWindow* aide = GetActiveWindowAide();
    if (!aide)
        return false;
    plat::WindowId w = aide->GetHWND();
    plat::WindowId active = plat::activeWindow();
    return w && plat::isWindow(w) && active && (w == active || plat::topLevel(w) == active);
}

}  // namespace mcursor_detail

IW_REGISTER_CLASS(MCursor);

void MCursor::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    std::swap(handle_, static_cast<MCursor&>(other).handle_);
}

MCursor* NewMCursor() {
    // The object allocator raises -108 when memory is exhausted.
    auto* cursor = new MCursor();
    try {
        cursor->Init(classid::kMCursor);
    } catch (const ExceptionRec&) {
        delete cursor;
        throw;
    }
    return cursor;
}

plat::CursorId LoadCursorResource(const plat::Module* module, const plat::ResId& id) {
    if (!module)
        return 0;
    mcursor_detail::CursorKey key{module, mcursor_detail::KeyText(id)};
    auto& cache = mcursor_detail::TheCursorCache();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    plat::Point hotspot;
    plat::Bitmap image = module->cursor(id, &hotspot);
    if (image.empty())
        return 0;
    plat::CursorId handle = plat::createCursor(image, hotspot);
    if (handle)
        cache[key] = handle;
    return handle;
}

MCursor* LoadMCursorFrom(int32_t, const plat::Module* module, std::string_view name) {
    MCursor* cursor = NewMCursor();
    plat::CursorId handle = LoadCursorResource(module, plat::ResId(name));
    if (!handle) {
        delete cursor;
        return nullptr;
    }
    if (mcursor_detail::DocumentWindowActive())
        plat::setCursor(handle);
    cursor->SetHandle(handle);
    return cursor;
}

MCursor* LoadMCursor(int32_t classId, std::string_view name) {
    return LoadMCursorFrom(classId, GetProgramModule(), name);
}

}  // namespace iw
