// The East Asian attribute records of IPexIwDbcsCallback: their
// initialisers. Unlike the Western records, every set flag is cleared, and
// the version word and the version 2 fields are left as the plug-in wrote
// them; the version 2 initialisers of IPexIw80Callback set those.

#include <cstring>

#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/CharSet.h"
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

// The version 2 initialisers go through the record interface of the
// plug-in's own callback object, as a plug-in would. Outside the double-byte
// editions they leave the record alone; a failed query answers its code.
template <typename Record, typename Init>
int32_t InitVersion2(::IPexIw80Callback* self, Record* a, Init init) {
    if (!a || !self || !IsDoubleByteMode())
        return 0;
    void* made = nullptr;
    const int32_t code = self->vtbl->QueryInterface(self, &PexIID_IPexIwDbcsCallback, &made);
    if (code != 0 || !made)
        return code != 0 ? code : -1;
    auto* dbcs = static_cast<::IPexIwDbcsCallback*>(made);
    init(dbcs, a);
    dbcs->vtbl->Release(dbcs);
    a->version = 2;
    return 0;
}

int32_t InitCharAttrs80(::IPexIw80Callback* self, DbcsCharAttrs* a) {
    const int32_t code = InitVersion2(self, a, [](::IPexIwDbcsCallback* d, DbcsCharAttrs* r) {
        d->vtbl->IWIInitDbcsCharAttrs(d, r);
        r->charValue6083 = 0;
        r->setCharValue6083 = 0;
    });
    return code;
}

int32_t InitParaAttrs80(::IPexIw80Callback* self, DbcsParaAttrs* a) {
    return InitVersion2(self, a, [](::IPexIwDbcsCallback* d, DbcsParaAttrs* r) {
        d->vtbl->IWIInitDbcsParaAttrs(d, r);
        r->paraFlag6074 = 0;
        r->setParaFlag6074 = 0;
    });
}

}  // namespace

void FillIw80DbcsSlots(IPexIw80CallbackVtbl& t) {
    t.IWIInitCharAttrs80 = InitCharAttrs80;
    t.IWIInitParaAttrs80 = InitParaAttrs80;
}

void FillDbcsSlots(IPexIwDbcsCallbackVtbl& t) {
    t.IWIInitDbcsCharAttrs = InitDbcsCharAttrs;
    t.IWIInitDbcsParaAttrs = InitDbcsParaAttrs;
}

}  // namespace iw
