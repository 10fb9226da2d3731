#pragma once
// For the tests that look into the general engine's passes (its split
// bounds, its walks, its copies of the loops): within the scope, the
// booleans of straight operands take the general engine rather than the
// one-arrangement pass, as curved or touching operands always do.

#include "Core/Geometry/PathBoolean.h"

namespace iw::test {

struct GeneralEngineScope {
    GeneralEngineScope() { PathBooleanSetOverlay(false, 0); }
    ~GeneralEngineScope() { PathBooleanSetOverlay(true, 0); }
    GeneralEngineScope(const GeneralEngineScope&) = delete;
    GeneralEngineScope& operator=(const GeneralEngineScope&) = delete;
};

}  // namespace iw::test
