/*
 * Turns property enumerators into shared name objects. A constant table supplies the texts, and
 * the first PropName call in a process state interns them into an array kept in that state; later
 * calls only index it. PropText reads the constant table directly and needs no interning.
 */
#include "Core/Props/PropertyNames.h"

#include <array>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

// Indexed by the enumerator's value, so the order must match Prop exactly: kAngle is 1 and finds
// "angle". A surplus string fails to compile, but a shortfall compiles and leaves null pointers at
// the end.
constexpr std::array<const char*, kPropertyNameCount> kTexts = {
    "alignment2", "angle",      "arrow1",      "arrow2",      "autocurvature", "blendMode",
    "blendOrder", "bcp1location", "bcp2location", "centered",  "centerx",       "centery",
    "closed",     "color",      "color2",      "colorcount",  "complexproc",   "count",
    "cropoffsetx", "cropoffsety", "cropwwidth", "cropheight", "dash",          "evenodd",
    "finish",     "flatness",   "fromlist",    "fullrect",    "height",        "keepcrop",
    "length",     "linecap",    "linejoin",    "location",    "miterlimit",    "nextselected",
    "offsetx",    "offsety",    "orilist",     "overprint",   "colorlist",     "percentage",
    "pointtype",  "postscript", "posx",        "posy",        "procid",        "proctype",
    "rotate",     "roundness",  "scalex",      "scaley",      "sel1",          "sel2",
    "showPath",   "spacing",    "start",       "steps",       "taper",         "tile",
    "tolist",     "transparent", "visible",    "width",       "xformasunit",   "radmode",
};

// The interned names, held for the life of the process state (the name
// table keeps them alive; this table only remembers them).
struct PropertyNameState : RuntimeState {
    std::array<MName*, kPropertyNameCount> names{};
    bool interned = false;
};

}  // namespace

const char* PropText(Prop p) {
    return kTexts[static_cast<size_t>(p)];
}

void InternPropertyNames() {
    PropertyNameState& state = Runtime::Get().State<PropertyNameState>();
    if (state.interned)
        return;
    for (size_t i = 0; i < kTexts.size(); ++i)
        state.names[i] = MNameIntern(kTexts[i]);
    // Set only after the whole loop, so if an intern call raises midway, the next call starts
    // again from the first name.
    state.interned = true;
}

MName* PropName(Prop p) {
    PropertyNameState& state = Runtime::Get().State<PropertyNameState>();
    if (!state.interned)
        InternPropertyNames();
    return state.names[static_cast<size_t>(p)];
}

}  // namespace iw
