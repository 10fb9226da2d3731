// Fuzz target: "UILIST" resources (Win/Framework/UIListResource.h). The
// input is the resource's bytes, put into a module as the resource files
// put data, and loaded into a fresh parent window: items and their controls,
// properties, containers and their child lists; then again without a parent,
// the controls then windows of their own. A malformed record ends the load
// with null; nothing is read outside the bytes, no rectangle of a control
// overflows, and nothing stays behind once the windows made are gone. A
// third pass makes the items through the plug-in dialog layer itself, so
// that its item classes and setters take the fuzzed kinds and attributes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Mutant/EuiItems.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/UIListResource.h"
#include "fuzz/fresh_runtime.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

constexpr const char* kParentClass = "UIListFuzzParent";
// A dialog's list is a few kilobytes; larger inputs add nothing new.
constexpr size_t kMaxInput = 64 * 1024;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool Ready() {
    static const bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Check(plat::init(0, nullptr));
        plat::WindowClass cls;
        cls.name = kParentClass;
        cls.proc = [](plat::Event& e) -> intptr_t { return plat::defWindowProc(e); };
        Check(plat::registerClass(cls));
        return true;
    }();
    return ready;
}

// The bytes as the hex data of a resource text.
std::string ResourceText(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "data UILIST U hex <<E\n";
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
        if (i % 32 == 31)
            text += '\n';
    }
    text += "\nE\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput || !Ready())
        return 0;
    iw::fuzz::FreshRuntime fresh;
    plat::Module module;
    std::string error;
    Check(module.parse(ResourceText(data, size), "fuzz.iwr", {}, &error));
    plat::CreateSpec spec;
    spec.cls = kParentClass;
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 400, 300};
    const plat::WindowId parent = plat::create(spec);
    Check(parent != 0);
    const plat::WindowId root = iw::LoadUIListResource(module, parent, "U");
    Check(root == 0 || plat::parent(root) == parent);
    plat::destroy(parent);
    // Without a parent (and no main frame) the controls are windows of their
    // own, placed by the window layer from their rectangles.
    const std::vector<plat::WindowId> before = plat::topLevels();
    iw::LoadUIListResource(module, 0, "U");
    for (plat::WindowId w : plat::topLevels())
        if (std::find(before.begin(), before.end(), w) == before.end())
            plat::destroy(w);
    iw::EuiResetItems();

    // The dialog layer's own items and setters.
    iw::InstallPexDialogLayer();
    const plat::WindowId host = plat::create(spec);
    Check(host != 0);
    const std::vector<plat::WindowId> tops = plat::topLevels();
    const plat::WindowId dialog = iw::LoadUIListResource(module, host, "U");
    Check(dialog == 0 || plat::isWindow(dialog));
    for (plat::WindowId w : plat::topLevels())
        if (std::find(tops.begin(), tops.end(), w) == tops.end())
            plat::destroy(w);
    plat::destroy(host);
    iw::SetEuiItemServices({});
    iw::EuiResetItems();
    return 0;
}
