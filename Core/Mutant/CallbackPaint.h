#pragma once
// What the colour, fill and stroke slots of the callback tables share: the
// quiet guard and the colour check of the values plug-ins hand in.

#include <cstdint>

#include "Core/Mutant/CallbackFrame.h"

namespace iw {

class Color6;

// A failure inside a colour, record or lens operation answers its failure
// value without the frame's error report: the plug-in decides what to tell.
template <class R, class F>
R CbkQuiet(R failure, F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (...) {
        return failure;
    }
}

// The colour a plug-in handed in: null reports "<name>: theColor is 0",
// anything but a live colour "<name>: invalid color"; with mustBeNew a
// colour not made during this call reports "<name>: theColor must be new
// color". Null after a report.
Color6* CbkCheckColor(const void* color, const char* name, bool mustBeNew);

}  // namespace iw
