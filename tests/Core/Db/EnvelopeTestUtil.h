#pragma once
// An envelope of the default shape over a copy of an element, for the tests
// of envelopes and of the writers that store them.

#include "Core/Db/Envelope.h"

namespace iw::test {

inline OPtr<Envelope> EnvelopeOver(Element* original) {
    OPtr<Envelope> e(NewEnvelope());
    e->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    FixedRect box;
    EnvelopeContentsBounds(original, &box);
    e->InitDefaultShape(box);
    e->SetOriginal(static_cast<Element*>(original->Clone()));
    return e;
}

}  // namespace iw::test
