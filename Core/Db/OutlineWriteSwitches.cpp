/*
 * Holds both switches in one state object obtained from Runtime, which the scopes overwrite and
 * put back, so nested scopes must end in reverse order.
 */
#include "Core/Db/OutlineWriteSwitches.h"

#include "Core/Object/Runtime.h"

namespace iw {

namespace {

struct OutlineSwitchState : RuntimeState {
    OutlineRendering rendering = OutlineRendering::kNone;
    bool pluginFeed = false;
};

OutlineSwitchState& Switches() { return Runtime::Get().State<OutlineSwitchState>(); }

}  // namespace

OutlineRendering CurrentOutlineRendering() { return Switches().rendering; }
bool PluginWriterFeeding() { return Switches().pluginFeed; }

// The old value is read before the body overwrites it; kExport raised inside kClipboard thus falls
// back to kClipboard.
OutlineRenderingScope::OutlineRenderingScope(OutlineRendering rendering) : saved_(Switches().rendering) {
    Switches().rendering = rendering;
}
OutlineRenderingScope::~OutlineRenderingScope() { Switches().rendering = saved_; }

PluginWriterFeedScope::PluginWriterFeedScope() : saved_(Switches().pluginFeed) { Switches().pluginFeed = true; }
PluginWriterFeedScope::~PluginWriterFeedScope() { Switches().pluginFeed = saved_; }

}  // namespace iw
