// The East Asian attribute records of IPexIwDbcsCallback and their
// version 2 forms of IPexIw80Callback: initialisers, reads and writes.
// Unlike the Western records, the initialisers clear every set flag and
// leave the version word and the version 2 fields as the plug-in wrote
// them; the version 2 initialisers set those. Positions and counts are
// visible ones, as in the Western attribute operations.

#include <algorithm>
#include <cstring>

#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "fonts/KVXFont.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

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

// The status answer of the "80" operations: 0, or the code of the
// ExceptionRec that ended the operation.
template <class F>
int32_t StatusGuarded(F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (const ExceptionRec& e) {
        CbkReportError(e.code());
        return e.code();
    } catch (...) {
        CbkReportError(-108);
        return -108;
    }
}

constexpr int32_t kMaxReportedRun = 255;

// The run's East Asian character values; the version 2 value only when
// asked. Answers the visible run length (at most 255), 0 without a run.
int32_t ReadCharValues(::ElemHandle element, int32_t position, DbcsCharAttrs* out, bool version2,
                       const char* name) {
    CharFormat format;
    const int32_t run = callbacktextattrs_detail::RunFormatAt(element, position, &format, name);
    if (run <= 0)
        return 0;
    if (out) {
        int32_t charset = 0;
        if (auto* font = ObjectCast<KVXFont>(format.Obj(tag::kFont)))
            font->IsDbcs(&charset);
        out->charset = charset;
        out->verticalScale = format.FixedOf(tag::kCjkVerticalScale);
        const int32_t mode = format.Int(tag::kCjkGroupMode);
        out->charMode5971 = mode == 0 ? 0 : mode == 2 ? 2 : 1;
        out->setVerticalScale = 0;
        out->setCharMode5971 = 0;
        if (version2 && out->version == 2) {
            out->charValue6083 = uint16_t(format.Int(tag::kCjkField));
            out->setCharValue6083 = 0;
        }
    }
    return std::min(run, kMaxReportedRun);
}

// The paragraph's East Asian values (fields 4 to 38), the nine set flags
// cleared. Answers the visible count to the paragraph's end, 0 without one.
int32_t ReadParaValues(::ElemHandle element, int32_t position, DbcsParaAttrs* out, const char* name) {
    ParaFormat format;
    const int32_t count = callbacktextattrs_detail::ParaFormatAt(element, position, &format, name);
    if (count <= 0)
        return 0;
    if (out) {
        out->cjkSpaceMin = format.FixedOf(tag::kCjkSpaceMin);
        out->cjkSpaceOpt = format.FixedOf(tag::kCjkSpaceOpt);
        out->cjkSpaceMax = format.FixedOf(tag::kCjkSpaceMax);
        out->paraMode5915 = format.Int(tag::kKinsokuMode);
        out->paraMode5923 = format.Int(tag::kJapaneseJustify);
        out->paraFlag5987 = format.Int(tag::kJapaneseLineStart) != 0 ? 1 : 0;
        out->paraValue6044 = format.FixedOf(tag::kJapaneseAmount1);
        out->paraValue6052 = format.FixedOf(tag::kJapaneseAmount2);
        out->paraByte6027 = uint8_t(format.Int(tag::kJapaneseSwitch1));
        out->paraByte6035 = uint8_t(format.Int(tag::kJapaneseSwitch2));
        out->paraFlag5978 = format.Int(tag::kVerticalRun) != 0 ? 1 : 0;
        std::memset(&out->setCjkSpacing, 0, size_t(&out->setParaValue6052 - &out->setCjkSpacing) + 1);
    }
    return count;
}

// The selected character values applied to the range. A negative count
// is refused with the Western operation's warning; 0 is passed on.
int32_t WriteCharValues(::ElemHandle element, int32_t position, int32_t count, const DbcsCharAttrs* a,
                        bool version2) {
    if (count < 0) {
        CbkDebugPrint("IWITextSetCharAttrs: Warning - setting 0 or negative number of characters.\n");
        return 0;
    }
    callbacktextattrs_detail::CjkCharValues values;
    if (a->setVerticalScale) {
        values.setVerticalScale = true;
        values.verticalScale = a->verticalScale;
    }
    if (a->setCharMode5971) {
        values.setMode = true;
        values.mode = a->charMode5971 >= 0 && a->charMode5971 <= 2 ? a->charMode5971 : 0;
    }
    if (version2 && a->version == 2 && a->setCharValue6083) {
        values.setValue = true;
        values.value = uint16_t(a->charValue6083);
    }
    return callbacktextattrs_detail::ApplyCjkCharValues(element, position, count, values);
}

// The selected paragraph values as paragraph tags: the spacing triple and
// 5978 in every double-byte edition, the rest in the Japanese one only.
int32_t WriteParaValues(::ElemHandle element, int32_t position, int32_t count, const DbcsParaAttrs* a,
                        bool version2) {
    if (count <= 0) {
        CbkDebugPrint("IWITextSetParaAttrs: Warning - setting 0 or negative number of characters.\n");
        return 0;
    }
    OPtr<VDict> tags(NewTagSet());
    VDict* t = tags.get();
    if (a->setCjkSpacing) {
        PutTagFixed(t, tag::kCjkSpaceMin, a->cjkSpaceMin);
        PutTagFixed(t, tag::kCjkSpaceOpt, a->cjkSpaceOpt);
        PutTagFixed(t, tag::kCjkSpaceMax, a->cjkSpaceMax);
    }
    if (a->setParaFlag5978)
        PutTagBool(t, tag::kVerticalRun, a->paraFlag5978 != 0);
    if (IsJapaneseEdition()) {
        if (a->setParaMode5915)
            PutTagInt(t, tag::kKinsokuMode, a->paraMode5915);
        if (a->setParaMode5923)
            PutTagInt(t, tag::kJapaneseJustify, a->paraMode5923);
        if (a->setParaFlag5987)
            PutTagInt(t, tag::kJapaneseLineStart, a->paraFlag5987 ? 1 : 0);
        if (a->setParaByte6027)
            PutTagInt(t, tag::kJapaneseSwitch1, a->paraByte6027);
        if (a->setParaByte6035)
            PutTagInt(t, tag::kJapaneseSwitch2, a->paraByte6035);
        if (a->setParaValue6044)
            PutTagFixed(t, tag::kJapaneseAmount1, a->paraValue6044);
        if (a->setParaValue6052)
            PutTagFixed(t, tag::kJapaneseAmount2, a->paraValue6052);
        if (version2 && a->version == 2 && a->setParaFlag6074)
            PutTagBool(t, tag::kJapaneseFlag, a->paraFlag6074 != 0);
    }
    return callbacktextattrs_detail::ApplyParaTags(element, position, count, t);
}

int32_t TextGetDbcsCharAttrs(::IPexIwDbcsCallback*, ::ElemHandle element, int32_t position, DbcsCharAttrs* out) {
    return CbkGuarded<int32_t>(0, [&] { return ReadCharValues(element, position, out, false, "IWITextGetDbcsCharAttrs"); });
}

int32_t TextGetDbcsParaAttrs(::IPexIwDbcsCallback*, ::ElemHandle element, int32_t position, DbcsParaAttrs* out) {
    return CbkGuarded<int32_t>(0, [&] { return ReadParaValues(element, position, out, "IWITextGetDbcsParaAttrs"); });
}

int32_t TextSetDbcsCharAttrs(::IPexIwDbcsCallback*, ::ElemHandle element, int32_t position, int32_t count,
                             const DbcsCharAttrs* a) {
    return CbkGuarded<int32_t>(0, [&] { return a ? WriteCharValues(element, position, count, a, false) : 0; });
}

int32_t TextSetDbcsParaAttrs(::IPexIwDbcsCallback*, ::ElemHandle element, int32_t position, int32_t count,
                             const DbcsParaAttrs* a) {
    return CbkGuarded<int32_t>(0, [&] { return a ? WriteParaValues(element, position, count, a, false) : 0; });
}

// The "80" forms: nothing outside the double-byte editions; a missing
// record is a failure with nothing done.
int32_t TextGetCharAttrs80(::IPexIw80Callback*, ::ElemHandle element, int32_t position, DbcsCharAttrs* out) {
    if (!IsDoubleByteMode())
        return 0;
    return StatusGuarded([&] {
        ReadCharValues(element, position, out, true, "IWITextGetCharAttrs80");
        return 0;
    });
}

int32_t TextGetParaAttrs80(::IPexIw80Callback*, ::ElemHandle element, int32_t position, DbcsParaAttrs* out) {
    if (!IsDoubleByteMode())
        return 0;
    return StatusGuarded([&] {
        ReadParaValues(element, position, out, "IWITextGetParaAttrs80");
        return 0;
    });
}

int32_t TextSetCharAttrs80(::IPexIw80Callback*, ::ElemHandle element, int32_t position, int32_t count,
                           const DbcsCharAttrs* a) {
    if (!IsDoubleByteMode() || !a)
        return 0;
    return StatusGuarded([&] { return WriteCharValues(element, position, count, a, true); });
}

int32_t TextSetParaAttrs80(::IPexIw80Callback*, ::ElemHandle element, int32_t position, int32_t count,
                           const DbcsParaAttrs* a) {
    if (!IsDoubleByteMode() || !a)
        return 0;
    return StatusGuarded([&] {
        WriteParaValues(element, position, count, a, true);
        return 0;
    });
}

}  // namespace

void FillIw80DbcsSlots(IPexIw80CallbackVtbl& t) {
    t.IWIInitCharAttrs80 = InitCharAttrs80;
    t.IWIInitParaAttrs80 = InitParaAttrs80;
    t.IWITextGetCharAttrs80 = TextGetCharAttrs80;
    t.IWITextGetParaAttrs80 = TextGetParaAttrs80;
    t.IWITextSetCharAttrs80 = TextSetCharAttrs80;
    t.IWITextSetParaAttrs80 = TextSetParaAttrs80;
}

void FillDbcsSlots(IPexIwDbcsCallbackVtbl& t) {
    t.IWIInitDbcsCharAttrs = InitDbcsCharAttrs;
    t.IWIInitDbcsParaAttrs = InitDbcsParaAttrs;
    t.IWITextGetDbcsCharAttrs = TextGetDbcsCharAttrs;
    t.IWITextGetDbcsParaAttrs = TextGetDbcsParaAttrs;
    t.IWITextSetDbcsCharAttrs = TextSetDbcsCharAttrs;
    t.IWITextSetDbcsParaAttrs = TextSetDbcsParaAttrs;
}

}  // namespace iw
