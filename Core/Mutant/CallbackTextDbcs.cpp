// The East Asian attribute records of IPexIwDbcsCallback: their
// initialisers. Unlike the Western records, every set flag is cleared, and
// the version word and the version 2 fields are left as the plug-in wrote
// them (the version 2 initialisers of IPexIw80Callback set those).

#include <cstring>

#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"

namespace iw {

namespace {

constexpr int32_t kOne = 0x10000;

void InitDbcsCharAttrs(::IPexIwDbcsCallback*, DbcsCharAttrs* a) {
    if (!a)
        return;
    a->charset = 0;
    a->verticalScale = kOne;
    a->charMode5971 = 1;
    a->setVerticalScale = 0;
    a->setCharMode5971 = 0;
}

void InitDbcsParaAttrs(::IPexIwDbcsCallback*, DbcsParaAttrs* a) {
    if (!a)
        return;
    a->cjkSpaceMin = 0xE666;
    a->cjkSpaceOpt = kOne;
    a->cjkSpaceMax = 0x11999;
    a->paraMode5915 = 0;
    a->paraMode5923 = 0;
    a->paraFlag5987 = 0;
    a->paraValue6044 = 0x8000;
    a->paraValue6052 = 0x4000;
    a->paraByte6027 = 0;
    a->paraByte6035 = 0;
    a->paraFlag5978 = 0;
    // The nine flags from 40 to 48; the version 2 flag at 49 stays.
    std::memset(&a->setCjkSpacing, 0, size_t(&a->setParaValue6052 - &a->setCjkSpacing) + 1);
}

}  // namespace

void FillDbcsSlots(IPexIwDbcsCallbackVtbl& t) {
    t.IWIInitDbcsCharAttrs = InitDbcsCharAttrs;
    t.IWIInitDbcsParaAttrs = InitDbcsParaAttrs;
}

}  // namespace iw
