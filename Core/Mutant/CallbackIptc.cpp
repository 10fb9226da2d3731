// The generation-10 operations of the plug-in interface (IPexIw10Callback
// slots 3 to 10): the movie test window's file name, the current
// document's IPTC datasets, brush strokes of elements and the Window menu
// items of plug-in windows. Every slot answers 0 for success and
// 0x80040018 for any failure; nothing is thrown into the plug-in.
//
// IPTC text is kept in the Mac Roman character set. Plug-ins read and write
// it in the Windows character set (code page 1252): reads are converted on
// the way out, writes in the caller's own buffer on the way in.

#include <array>
#include <cstdint>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IPTCData.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/MStringConvert.h"
#include "symbols/Brush.h"

namespace iw {

namespace callbackiptc_detail {

constexpr PexResult kOk = 0;

using ByteMap = std::array<uint8_t, 256>;

// A table over bytes 128 to 255 from (from, to) pairs, every other byte
// becoming fallback; bytes 0 to 127 map to themselves.
template <size_t N>
constexpr ByteMap MakeMap(const uint8_t (&pairs)[N][2], uint8_t fallback) {
    // Filling runs in three passes, and the order matters: the fallback covers the whole upper
    // half first, then the pairs overwrite their own places. With the passes swapped the fallback
    // would wipe out the pairs. If a from byte were listed twice, the later pair would win.
    ByteMap map{};
    for (int i = 0; i < 128; ++i)
        map[size_t(i)] = uint8_t(i);
    // The counter is an int because a uint8_t could not pass 255 and the loop would never end.
    for (int i = 128; i < 256; ++i)
        map[size_t(i)] = fallback;
    for (const auto& p : pairs)
        map[p[0]] = p[1];
    return map;
}

// Each pair is (stored byte, byte handed to the plug-in), so a stored 128 is read as 196. Bytes
// from 128 up that have no pair here, 173 for one, take the fallback given where kMacToWin is
// built.
constexpr uint8_t kMacToWinPairs[][2] = {
    {128, 196}, {129, 197}, {130, 199}, {131, 201}, {132, 209}, {133, 214}, {134, 220}, {135, 225}, {136, 224},
    {137, 226}, {138, 228}, {139, 227}, {140, 229}, {141, 231}, {142, 233}, {143, 232}, {144, 234}, {145, 235},
    {146, 237}, {147, 236}, {148, 238}, {149, 239}, {150, 241}, {151, 243}, {152, 242}, {153, 244}, {154, 246},
    {155, 245}, {156, 250}, {157, 249}, {158, 251}, {159, 252}, {160, 134}, {161, 176}, {162, 162}, {163, 163},
    {164, 167}, {165, 149}, {166, 182}, {167, 223}, {168, 174}, {169, 169}, {170, 153}, {171, 180}, {172, 168},
    {174, 198}, {175, 216}, {177, 177}, {180, 165}, {181, 181}, {187, 170}, {188, 186}, {190, 230}, {191, 248},
    {192, 191}, {193, 161}, {194, 172}, {196, 131}, {199, 171}, {200, 187}, {201, 133}, {202, 160}, {203, 192},
    {204, 195}, {205, 213}, {206, 140}, {207, 156}, {208, 150}, {209, 151}, {210, 147}, {211, 148}, {212, 145},
    {213, 146}, {214, 247}, {216, 255}, {217, 159}, {219, 128}, {220, 139}, {221, 155}, {224, 135}, {225, 183},
    {226, 130}, {227, 132}, {228, 137}, {229, 194}, {230, 202}, {231, 193}, {232, 203}, {233, 200}, {234, 205},
    {235, 206}, {236, 207}, {237, 204}, {238, 211}, {239, 212}, {241, 210}, {242, 218}, {243, 219}, {244, 217},
    {246, 136}, {247, 152}, {248, 175}, {252, 184},
};

// This is kept as a table of its own because it is not an exact inverse of the one above. Most
// bytes survive a write and a read, such as 196 to 128 and back to 196. Some do not: 164 is
// written as 219, which reads back as 128, and 173 is written as 45, which stays 45.
constexpr uint8_t kWinToMacPairs[][2] = {
    {128, 219}, {130, 226}, {131, 196}, {132, 227}, {133, 201}, {134, 160}, {135, 224}, {136, 246}, {137, 228},
    {139, 220}, {140, 206}, {145, 212}, {146, 213}, {147, 210}, {148, 211}, {149, 165}, {150, 208}, {151, 209},
    {152, 247}, {153, 170}, {155, 221}, {156, 207}, {159, 217}, {160, 202}, {161, 193}, {162, 162}, {163, 163},
    {164, 219}, {165, 180}, {167, 164}, {168, 172}, {169, 169}, {170, 187}, {171, 199}, {172, 194}, {173, 45},
    {174, 168}, {175, 248}, {176, 161}, {177, 177}, {180, 171}, {181, 181}, {182, 166}, {183, 225}, {184, 252},
    {186, 188}, {187, 200}, {191, 192}, {192, 203}, {193, 231}, {194, 229}, {195, 204}, {196, 128}, {197, 129},
    {198, 174}, {199, 130}, {200, 233}, {201, 131}, {202, 230}, {203, 232}, {204, 237}, {205, 234}, {206, 235},
    {207, 236}, {209, 132}, {210, 241}, {211, 238}, {212, 239}, {213, 205}, {214, 133}, {216, 175}, {217, 244},
    {218, 242}, {219, 243}, {220, 134}, {223, 167}, {224, 136}, {225, 135}, {226, 137}, {227, 139}, {228, 138},
    {229, 140}, {230, 190}, {231, 141}, {232, 143}, {233, 142}, {234, 144}, {235, 145}, {236, 147}, {237, 146},
    {238, 148}, {239, 149}, {241, 150}, {242, 152}, {243, 151}, {244, 153}, {245, 155}, {246, 154}, {247, 214},
    {248, 191}, {249, 157}, {250, 156}, {251, 158}, {252, 159}, {255, 216},
};

// Both maps are constexpr and built from the pairs, so a change to a pair needs no other edit. A
// lookup with any uint8_t stays inside the 256 entries.
constexpr ByteMap kMacToWin = MakeMap(kMacToWinPairs, 129);
// The two fallbacks mirror each other: 129 has no pair in the Windows table and is written as 173,
// and 173 has none in the Mac table and is read as 129.
constexpr ByteMap kWinToMac = MakeMap(kWinToMacPairs, 173);

// Runs the body; anything raised inside answers 0x80040018.
template <class F>
PexResult Status(F&& body) {
    // CbkMaybeFault stands inside the try so that whatever it raises is turned into a status too.
    // A failure status the body returns itself passes through unchanged.
    try {
        CbkMaybeFault();
        return body();
    } catch (...) {
        return PEX_E_FAILED;
    }
}

// Answers null when there is no current document, no header or no IPTC data. The document is
// stored before that is known, so it can be set while the result is null. The reverse cannot
// happen: a non-null result means a non-null document, which is why callers test the data alone
// before calling MarkChanged.
IPTCData* CurrentIptc(DocMan** document = nullptr) {
    DocMan* doc = GetCurrentDocMan();
    IWDocHeader* header = doc ? doc->GetHeader() : nullptr;
    if (document)
        *document = doc;
    return header ? header->GetIptcData() : nullptr;
}

// After a change: the document counts as altered and modified.
void MarkChanged(DocMan* document) {
    // The document is used without a test, so call this after CurrentIptc has answered data.
    document->SetValue("DocAlterStatus", SharedYes());
    document->SetModified(true);
}

PexResult GetMovieTestFileName(::IPexIw10Callback*, char*) {
    // The movie test window is not part of this program: there is never a
    // test file, and the buffer is left as it is.
    return PEX_E_FAILED;
}

PexResult IptcRemove(::IPexIw10Callback*, int32_t record, int32_t dataset) {
    return Status([&]() -> PexResult {
        DocMan* document = nullptr;
        IPTCData* data = CurrentIptc(&document);
        if (!data)
            return PEX_E_FAILED;
        // The document is marked as changed after this call whether or not a dataset matched the
        // two numbers.
        data->Remove(record, dataset);
        MarkChanged(document);
        return kOk;
    });
}

PexResult IptcCountRepeats(::IPexIw10Callback*, int32_t record, int32_t dataset, int32_t* count) {
    // The count is written on success alone; after a failure the caller's variable keeps its old
    // value.
    if (!count)
        return PEX_E_FAILED;
    return Status([&]() -> PexResult {
        IPTCData* data = CurrentIptc();
        if (!data)
            return PEX_E_FAILED;
        *count = data->CountRepeats(record, dataset);
        return kOk;
    });
}

PexResult IptcGetDataset(::IPexIw10Callback*, int32_t record, int32_t dataset, int32_t repeat, void* buffer,
                         int32_t size, int32_t* length) {
    // A null buffer is accepted when size is 0 or less, which lets a plug-in ask for the length
    // without fetching the bytes.
    if (!length || (!buffer && size > 0))
        return PEX_E_FAILED;
    return Status([&]() -> PexResult {
        IPTCData* data = CurrentIptc();
        if (!data)
            return PEX_E_FAILED;
        int32_t copied = 0;
        // A negative size is passed on as 0 with a null buffer, exactly like a pure length query.
        if (!data->GetDataset(record, dataset, repeat, size > 0 ? buffer : nullptr, size > 0 ? size : 0, &copied))
            return PEX_E_FAILED;
        *length = copied;
        if (size > 0) {
            // The conversion works on the caller's copy of the bytes. The loop stops at the
            // smaller of the two counts: with a size of 10 and a reported length of 25, ten bytes
            // are converted and nothing past the buffer is touched.
            auto* bytes = static_cast<uint8_t*>(buffer);
            for (int32_t i = 0; i < copied && i < size; ++i)
                bytes[i] = kMacToWin[bytes[i]];
        }
        return kOk;
    });
}

PexResult IptcSetDataset(::IPexIw10Callback*, int32_t record, int32_t dataset, int32_t repeat, void* bytes,
                         int32_t length) {
    if (length > 0 && !bytes)
        return PEX_E_FAILED;
    return Status([&]() -> PexResult {
        DocMan* document = nullptr;
        IPTCData* data = CurrentIptc(&document);
        // The key is checked before the conversion below, so a call refused here leaves the
        // caller's bytes as they were. A key of 0 stands for a combination that cannot be stored.
        if (!data || IptcKey(record, dataset, repeat) == 0)
            return PEX_E_FAILED;
        auto* text = static_cast<uint8_t*>(bytes);
        // After this loop the caller's buffer holds the converted text. Passing the same buffer
        // again without refilling it converts twice: 196 becomes 128 on the first call and 219 on
        // the second.
        for (int32_t i = 0; i < length; ++i)
            text[i] = kWinToMac[text[i]];
        data->SetDataset(record, dataset, repeat, length > 0 ? bytes : nullptr, length);
        MarkChanged(document);
        return kOk;
    });
}

PexResult DoesElementHasBrush(::IPexIw10Callback*, ::ElemHandle h, uint8_t* hasBrush) {
    if (!hasBrush)
        return PEX_E_FAILED;
    return Status([&]() -> PexResult {
        auto* element = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIDoesElementHasBrush", kCbkRead));
        // A handle that resolves to something other than an element, or to nothing, fails and
        // leaves the flag unwritten.
        if (!element)
            return PEX_E_FAILED;
        *hasBrush = !element->IsKindOf(classid::kEnvelope) && ElementHasBrush(element, nullptr) ? 1 : 0;
        return kOk;
    });
}

PexResult GenerateReleasedBrushForElement(::IPexIw10Callback*, ::ElemHandle h, ::ElemHandle* out) {
    if (!out)
        return PEX_E_FAILED;
    *out = nullptr;
    // The result is cleared before this test, so each failure from here on leaves a null handle
    // and not an old one.
    if (!h)
        return PEX_E_FAILED;
    return Status([&]() -> PexResult {
        auto* element = ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h),
                                                           "IWIGenerateReleasedBrushForElement", kCbkRead));
        if (!element || !ElementHasBrush(element, nullptr))
            return PEX_E_FAILED;
        OPtr<Group> released = GenerateReleasedBrush(element);
        if (!released)
            return PEX_E_FAILED;
        // The local pointer gives up its hold when the body ends. Registering the group first
        // keeps it alive for the plug-in that receives the handle.
        CbkKeepTillExit(released.get());
        *out = reinterpret_cast<::ElemHandle>(GetElemHandle(released.get(), false));
        return kOk;
    });
}

PexResult SetWindowMenuItem(::IPexIw10Callback*, int32_t show, int32_t check, void* window,
                            const ::PexWindowMenuItem* item) {
    // The path and the title are required. The sub-path is not tested and reaches the hook as
    // given, so the hook must expect null there.
    if (!item || !item->path || !item->title)
        return PEX_E_FAILED;
    return Status([&]() -> PexResult {
        // Without an installed hook, as in a run with no shell, the call still succeeds and does
        // nothing.
        if (auto hook = GetModletShellHooks().setWindowMenuItem)
            hook(item->path, item->subPath, item->title, item->id, window, show != 0, check != 0);
        return kOk;
    });
}

}  // namespace callbackiptc_detail

// Sets just the slots implemented above and leaves the other entries of the table alone, so they
// have to be filled elsewhere.
void FillIw10IptcSlots(IPexIw10CallbackVtbl& t) {
    namespace d = callbackiptc_detail;
    t.IWIGetMovieTestFileName = d::GetMovieTestFileName;
    t.IWIIptcRemove = d::IptcRemove;
    t.IWIIptcCountRepeats = d::IptcCountRepeats;
    t.IWIIptcGetDataset = d::IptcGetDataset;
    t.IWIIptcSetDataset = d::IptcSetDataset;
    t.IWIDoesElementHasBrush = d::DoesElementHasBrush;
    t.IWIGenerateReleasedBrushForElement = d::GenerateReleasedBrushForElement;
    t.IWISetWindowMenuItem = d::SetWindowMenuItem;
}

}  // namespace iw
