// The callback slots of colours and of the document's colour list, the
// names of layers and styles, the host's version and language, and the
// random numbers and data-type lookup that need no document.
//
// Colours cross the interface as plain object pointers. Every pointer a
// plug-in hands in is looked up as a live colour object before use; a
// colour made for the plug-in is kept until its call ends and counts as a
// "new colour" until then.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "Core/Command/ColorCmd.h"
#include "Core/Command/ColorListBuilders.h"
#include "Core/Command/ColorNaming.h"
#include "Core/Command/GroupCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Math/FixedMath.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackPaint.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/sys.h"

namespace iw {

namespace callbackcolors_detail {

// Saturating instead of truncating matters at the top of the range: 65536, the value Reported
// gives for full ink, goes in as 65535, where a plain cast would make it 0. Negative values become
// 0.
uint16_t Clamp16(int32_t v) {
    return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 65535));
}

// Full ink read out as 1.0 in 16.16.
int32_t Reported(uint16_t v) {
    // Only the top value is altered, so 65534 stays 65534 and 65535 never appears in the result.
    // Clamp16 turns 65536 back into 65535, so a value sent out and handed in again is unchanged.
    return v == 65535 ? 65536 : v;
}

// The order of the tests matters: IsKindOf is a call through the pointer, so it may run only after
// IsValidObject has accepted the address.
bool IsColorObject(const void* color) {
    return color && IsValidObject(color) && static_cast<const Object*>(color)->IsKindOf(classid::kColor6);
}

// The colour made for the plug-in, kept until the end of its call.
Color6* Kept(OPtr<Color6>&& color) {
    if (!color)
        return nullptr;
    // Registering has to come before the raw pointer is returned: the caller's OPtr gives up its
    // hold when the slot ends, and the plug-in would otherwise receive a colour that nothing here
    // keeps alive.
    CbkKeepTillExit(color.get());
    return color.get();
}

// Null without a current block or without a list, so callers need to test only the result. The
// list stays the block's own.
MList* ColorList() {
    Block* block = CbkGetCurrentBlock();
    return block ? block->GetColorList() : nullptr;
}

// --- Creating colours

void* NewCMYKColor(::IPexIwCallback*, int32_t c, int32_t m, int32_t y, int32_t k) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(Clamp16(c), Clamp16(m), Clamp16(y), Clamp16(k));
        return Kept(std::move(color));
    });
}

void* NewSpotColor(::IPexIwCallback*, int32_t c, int32_t m, int32_t y, int32_t k) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        OPtr<SpotColor6> spot(NewSpotColor6());
        const uint16_t inks[4] = {Clamp16(c), Clamp16(m), Clamp16(y), Clamp16(k)};
        // Without black the inks are simply the complement of RGB, so the spot is set up from RGB:
        // cyan 65535 with no magenta or yellow gives 0, 65535, 65535. The test uses the clamped
        // black, so a negative k also takes the RGB branch. The clamping also keeps the
        // subtractions from going below 0.
        if (inks[3] != 0) {
            spot->SetCMYK(inks[0], inks[1], inks[2], inks[3]);
        } else {
            const uint16_t rgb[3] = {uint16_t(65535 - inks[0]), uint16_t(65535 - inks[1]),
                                     uint16_t(65535 - inks[2])};
            spot->InitRGB(rgb, kSpotInk, -kFixedOne);
        }
        OPtr<Color6> color(spot.get());
        return Kept(std::move(color));
    });
}

void* NewRGBProcessColor(::IPexIw60Callback*, int32_t r, int32_t g, int32_t b) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        OPtr<Color6> color(NewColor6());
        color->SetRGB(Clamp16(r), Clamp16(g), Clamp16(b));
        return Kept(std::move(color));
    });
}

void* NewColorEx(::IPexIw60Callback*, int32_t c, int32_t m, int32_t y, int32_t k, int32_t orange, int32_t green) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        OPtr<Color6> color(NewColor6());
        color->SetCMYK(Clamp16(c), Clamp16(m), Clamp16(y), Clamp16(k));
        color->SetSixInks(Clamp16(c), Clamp16(m), Clamp16(y), Clamp16(k), Clamp16(orange), Clamp16(green));
        return Kept(std::move(color));
    });
}

// A tint of a tint is a tint of the first base: the tints multiply.
void* NewTintColor(::IPexIwCallback*, void* base, int32_t tint) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        Color6* of = CbkCheckColor(base, "IWINewTintColor", false);
        if (!of)
            return nullptr;
        uint16_t value = Clamp16(tint);
        // Half of a half: tint 32768 of a tint whose own value is 32768 gives 16384 in 16.16, a
        // quarter of the base. Two factors below 1.0 give a product below 1.0, so the cast back to
        // 16 bits loses nothing.
        if (of->IsTint()) {
            auto* outer = static_cast<TintColor6*>(of);
            value = static_cast<uint16_t>(FixedMul(value, outer->GetOwnTint()));
            // Only one level is unwound, which relies on the base of a tint not being a tint
            // itself. A tint without a base yields no colour.
            of = outer->GetBase();
            if (!of)
                return nullptr;
        }
        OPtr<TintColor6> made(NewTintColor6());
        made->Init(of, value);
        OPtr<Color6> color(made.get());
        return Kept(std::move(color));
    });
}

// --- Reading colours

int32_t ColorGetCMYK(::IPexIwCallback*, void* color, int32_t* c, int32_t* m, int32_t* y, int32_t* k) {
    int32_t* outs[4] = {c, m, y, k};
    // Cleared before the colour is checked, so a refused colour leaves zeros and not the plug-in's
    // old values. Any of the four pointers may be null.
    for (int32_t* out : outs)
        if (out)
            *out = 0;
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Color6* of = CbkCheckColor(color, "IWIColorGetCMYK", false);
        if (!of)
            return 0;
        uint16_t inks[4] = {};
        of->GetCMYK(inks);
        // Full ink leaves as 65536, not 65535; everything that compares these numbers, such as
        // ColorsEqual, works in that range.
        for (int i = 0; i < 4; ++i)
            if (outs[i])
                *outs[i] = Reported(inks[i]);
        return 1;
    });
}

int32_t ColorGetDisplayRGB(::IPexIwCallback*, void* color, uint16_t* r, uint16_t* g, uint16_t* b) {
    uint16_t* outs[3] = {r, g, b};
    for (uint16_t* out : outs)
        if (out)
            *out = 0;
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Color6* of = CbkCheckColor(color, "IWIColorGetDisplayRGB", false);
        if (!of)
            return 0;
        uint16_t rgb[3] = {};
        of->GetDrawRGB(rgb, 2);
        // The values go out as they are, without Reported: the plug-in's variables are 16 bits
        // wide here, and 65536 would wrap to 0.
        for (int i = 0; i < 3; ++i)
            if (outs[i])
                *outs[i] = rgb[i];
        return 1;
    });
}

int32_t ColorGetFlags(::IPexIwCallback*, void* color) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Color6* of = CbkCheckColor(color, "IWIColorGetFlags", false);
        if (!of)
            return 0;
        // Bit 1 is normal ink, 2 spot, 4 not spot, 8 tint, 16 new colour. A new spot in normal ink
        // answers 1 + 2 + 16 = 19. Either 2 or 4 is set for a colour that passed the check, so
        // such a colour never answers 0.
        int32_t flags = of->IsNormalInk() ? 1 : 0;
        flags |= of->IsSpot(nullptr) ? 2 : 4;
        if (of->IsTint())
            flags |= 8;
        if (CbkIsKept(of))
            flags |= 16;
        return flags;
    });
}

// The 8-bit text of a name into the plug-in's buffer of length bytes: the
// copy never passes the buffer, a length of 1 holds only the terminator.
bool CopyName(Object* name, char* buffer, int32_t length) {
    // A name that is not a UString counts as no name, and the buffer is then left as the caller
    // prepared it.
    auto* text = ObjectCast<UString>(name);
    if (!text || !buffer || length <= 0)
        return false;
    text->GetCString(buffer, size_t(length));
    return true;
}

int32_t ColorGetName(::IPexIwCallback*, void* color, char* buffer, int32_t length) {
    // Gives the plug-in an empty string when the colour is refused or has no name, since CopyName
    // writes nothing in those cases.
    if (buffer && length > 0)
        buffer[0] = 0;
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Color6* of = CbkCheckColor(color, "IWIColorGetName", false);
        // The answer 0 stands for a refused colour, an unnamed one and an unusable buffer alike;
        // only the first leaves a debug message.
        return of && CopyName(of->GetName(), buffer, length) ? 1 : 0;
    });
}

int32_t TintColorInfo(::IPexIwCallback*, void* color, void** base, int32_t* tint) {
    if (base)
        *base = nullptr;
    if (tint)
        *tint = 0;
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Color6* of = CbkCheckColor(color, "IWITintColorInfo", false);
        if (!of || !of->IsTint())
            return 0;
        auto* t = static_cast<TintColor6*>(of);
        // The base is handed out as the tint holds it and is not passed to Kept, so this call does
        // not turn it into a new colour.
        if (base)
            *base = t->GetBase();
        if (tint)
            *tint = Reported(t->GetOwnTint());
        return 1;
    });
}

// Two colours are equal when no ink differs by more than the tolerance and the four differences
// together stay within twice the tolerance. With tolerance 100, differences of 100, 100, 0, 0
// pass, while 60, 60, 60, 60 add up to 240 and fail.
int32_t ColorsEqual(::IPexIwCallback* self, void* first, void* second, int32_t tolerance, int32_t checkKind) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        // Without this check, colours of different models count as equal once their CMYK values
        // are close enough. The pointers are tested here because the branch calls methods on them
        // before ColorGetCMYK makes its own check.
        if (checkKind) {
            if (!IsColorObject(first) || !IsColorObject(second))
                return 0;
            auto* a = static_cast<Color6*>(static_cast<Object*>(first));
            auto* b = static_cast<Color6*>(static_cast<Object*>(second));
            if (a->IsSpot(nullptr) != b->IsSpot(nullptr) || a->GetModel() != b->GetModel())
                return 0;
        }
        // A floor of 2 is needed because Reported widens the last step: stored inks 65534 and
        // 65535 are read out as 65534 and 65536. Zero and negative tolerances are raised to 2 as
        // well.
        tolerance = std::max(tolerance, 2);
        int32_t a[4] = {}, b[4] = {};
        // A refused colour makes the pair unequal, even when both pointers are the same.
        if (!ColorGetCMYK(self, first, &a[0], &a[1], &a[2], &a[3]) ||
            !ColorGetCMYK(self, second, &b[0], &b[1], &b[2], &b[3]))
            return 0;
        int64_t sum = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t d = std::abs(a[i] - b[i]);
            if (d > tolerance)
                return 0;
            sum += d;
        }
        // Doubled in 64 bits, because a plug-in may pass a tolerance near the 32-bit limit.
        return sum <= 2 * int64_t(tolerance) ? 1 : 0;
    });
}

// The model word with its RGB and CMYK bits exchanged.
int32_t ColorGetModel(::IPexIw60Callback*, void* color) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!IsColorObject(color))
            return 0;
        const uint16_t model = static_cast<Color6*>(static_cast<Object*>(color))->GetModel();
        // Bits 0 and 1 change places and the others pass through: 5 (binary 101) becomes 6 (110).
        // Words with both bits set or both clear come out unchanged.
        return int32_t((model & ~3u) | ((model & 1u) << 1) | ((model & 2u) >> 1));
    });
}

int32_t ColorGetRGB(::IPexIw60Callback*, void* color, int32_t* r, int32_t* g, int32_t* b) {
    int32_t* outs[3] = {r, g, b};
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        // A bad pointer answers 0 without a debug message, and the outputs are not touched, unlike
        // in ColorGetCMYK. The plug-in has to look at the result before it reads them.
        if (!IsColorObject(color))
            return 0;
        uint16_t rgb[3] = {};
        static_cast<Color6*>(static_cast<Object*>(color))->GetRGB(rgb);
        for (int i = 0; i < 3; ++i)
            if (outs[i])
                *outs[i] = rgb[i];
        // The values stay in 0..65535; full intensity is not turned into 65536 here.
        return 1;
    });
}

int32_t ColorGetSixInks(::IPexIw60Callback*, void* color, int32_t* c, int32_t* m, int32_t* y, int32_t* k,
                        int32_t* orange, int32_t* green) {
    int32_t* outs[6] = {c, m, y, k, orange, green};
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (!IsColorObject(color))
            return 0;
        auto* of = static_cast<Color6*>(static_cast<Object*>(color));
        // Only colours whose model carries the six-ink bit have an answer. For others the result
        // is 0 and the six outputs keep what the plug-in had in them.
        if (!(of->GetModel() & kColorModelSixInk))
            return 0;
        uint16_t inks[6] = {};
        of->GetSixInks(inks);
        for (int i = 0; i < 6; ++i)
            if (outs[i])
                *outs[i] = inks[i];
        return 1;
    });
}

// Inks outside 0..65535 are clamped: the stored inks are 16-bit.
int32_t InitializeHexColor(::IPexIw80Callback*, void* color, int32_t c, int32_t m, int32_t y, int32_t k,
                           int32_t orange, int32_t green) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Color6* of = CbkCheckColor(color, "IWIInitializeHexColor", false);
        if (!of)
            return 0;
        // The inks are set in the object itself, so whoever else holds the same colour sees them
        // too.
        of->SetSixInks(Clamp16(c), Clamp16(m), Clamp16(y), Clamp16(k), Clamp16(orange), Clamp16(green));
        return 1;
    });
}

// --- The document's colour list

void* GetStdColor(::IPexIwCallback*, int32_t kind) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        // The plug-in's numbers 0, 1 and 2 are positions in this table, which keeps them
        // independent of the values of the kColorKind constants. Reordering the entries would
        // change what plug-ins receive. The range check below has to precede the lookup.
        static constexpr int32_t kKinds[3] = {kColorKindBlack, kColorKindWhite, kColorKindRegistration};
        Block* block = CbkGetCurrentBlock();
        if (!block || kind < 0 || kind > 2)
            return nullptr;
        return block->FindColorOfKind(kKinds[kind]);
    });
}

int32_t ColorListCount(::IPexIwCallback*) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        MList* list = ColorList();
        // Without a document the list counts as empty, so a plug-in that loops over the count
        // simply does nothing.
        return list ? list->Count() : 0;
    });
}

void* ColorListGetNth(::IPexIwCallback*, int32_t index) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        MList* list = ColorList();
        if (!list || index < 0 || index >= list->Count())
            return nullptr;
        // This is the list's own object, not a copy, and fetching it does not make it a new colour
        // in the sense of ColorListModify.
        return list->At(index);
    });
}

// The name itself when no colour of the list carries it, else the first
// free "name-n".
OPtr<UString> UniqueColorName(MList* list, const char* text) {
    OPtr<UString> name(NewUString(text));
    if (FindColorByName(list, name.get()))
        name = MakeUniqueColorName(list, text);
    return name;
}

// Puts a copy of the colour into the list and returns that copy, not the plug-in's object. In a
// reader the list is changed directly; otherwise the change goes through a command, which needs a
// document. A null result means that the colour itself was not added.
void* ColorListAdd(::IPexIwCallback* self, void* color, int32_t index, const char* name) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* {
        Color6* of = CbkCheckColor(color, "IWIColorListAdd", false);
        if (!of)
            return nullptr;
        const bool reader = CbkInReader();
        DocMan* document = reader ? nullptr : CbkGetDocMan(nullptr);
        if (!reader && !document)
            return nullptr;
        if (!CbkGetCurrentBlock())
            return nullptr;
        // A tint of an unnamed colour brings its base into the list first.
        Color6* addedBase = nullptr;
        if (of->IsTint()) {
            Color6* base = static_cast<TintColor6*>(of)->GetBase();
            // The recursive call appends the base, as 32000 lies past the end of any shorter list,
            // and the empty name asks for a generated one. If the base is in the list already, the
            // call returns null and the tint keeps the base it has.
            if (base && !ObjectCast<UString>(base->GetName()))
                addedBase = static_cast<Color6*>(ColorListAdd(self, base, 32000, ""));
        }
        // Fetched and counted after the recursive call, which may have made the list longer. A
        // colour that is already an entry is refused instead of being added twice.
        MList* list = ColorList();
        if (!list || list->IndexOf(of) >= 0)
            return nullptr;
        // An index outside the list means the end: with five entries, -1 and 9 both become 5. An
        // index equal to the count is valid as it stands.
        if (index < 0 || index > list->Count())
            index = list->Count();
        // The document gets its own object, so later changes to the plug-in's colour do not reach
        // the list.
        OPtr<Color6> clone(static_cast<Color6*>(of->Clone()));
        // The list holds a copy of the base, while the cloned tint still refers to the plug-in's
        // original. Without this step the tint would depend on a colour that is not in the list.
        if (addedBase && clone->IsTint())
            static_cast<TintColor6*>(clone.get())->SetBaseColor(addedBase);
        // A null name and an empty one are treated alike. The generated name is made from the
        // clone, so its base has to be settled before this point.
        OPtr<UString> label = name && *name ? UniqueColorName(list, name)
                                            : OPtr<UString>(MakeColorName(list, clone.get(), "", nullptr));
        clone->SetName(label.get());
        if (reader) {
            list->InsertAt(index, clone.get());
            return clone.get();
        }
        // The command takes a list of colours, so the single one is wrapped in a list of its own.
        OPtr<MList> one(NewMList());
        one->Append(clone.get());
        OPtr<AddColorsCmd> command(AddColorsCmd::Create(document, CommandName(63), list, one.get(), index));
        // The clone's pointer is returned only when the command was accepted; otherwise the
        // plug-in would hold a colour that never entered the document.
        if (!CbkRequireOpenCommand(command.get()))
            return nullptr;
        return clone.get();
    });
}

// With a colour the entry is replaced; with a null colour it is removed. As in ColorListAdd, a
// reader changes the list directly and other callers go through a command.
int32_t ColorListModify(::IPexIwCallback*, int32_t index, void* color) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        if (index < 0)
            return 0;
        Color6* replacement = nullptr;
        // The assignment inside the condition is intended. A null colour skips the check and
        // leaves replacement null, which selects removal further down; any other colour has to be
        // a new one.
        if (color && !(replacement = CbkCheckColor(color, "IWIColorListModify", true)))
            return 0;
        const bool reader = CbkInReader();
        DocMan* document = reader ? nullptr : CbkGetDocMan(nullptr);
        if (!reader && !document)
            return 0;
        Block* block = CbkGetCurrentBlock();
        MList* list = block ? block->GetColorList() : nullptr;
        if (!list)
            return 0;
        // Asked with no command to hand over, so a call made at the wrong time is turned away
        // before the entry is examined or a command is built.
        if (!reader && !CbkRequireOpenCommand(nullptr))
            return 0;
        if (index >= list->Count())
            return 0;
        auto* existing = ObjectCast<Color6>(list->At(index));
        if (!existing)
            return 0;
        // Normal inks may be replaced or removed. A colour that is not a normal ink but came from
        // an EPS may only be removed, and the rest can be neither replaced nor removed.
        if (!existing->IsNormalInk() && !(existing->IsFromEPS() && !replacement)) {
            CbkDebugPrint("IWIColorListModify: cannot replace uneditable colors\n");
            return 0;
        }
        if (replacement) {
            if (reader) {
                // The new values are copied into the existing object, so references to that entry
                // stay valid and show the new colour. Naming the clone first lets the entry keep
                // its name without renaming the plug-in's colour.
                OPtr<Color6> clone(static_cast<Color6*>(replacement->Clone()));
                clone->SetName(existing->GetName());
                clone->CopyTo(existing);
                return 1;
            }
            OPtr<Command> command(BuildModifyColorCommand(document, list, existing, replacement, false));
            // The builder may return no command at all, which counts as a failure.
            return command && CbkRequireOpenCommand(command.get()) ? 1 : 0;
        }
        // A colour in use stays.
        if (block->UsesColor(existing, 0, false, document))
            return 0;
        if (reader) {
            list->RemoveAt(index);
            return 1;
        }
        OPtr<ColorCmd> command(ColorCmd::Create(document, CommandName(22), existing, nullptr));
        return CbkRequireOpenCommand(command.get()) ? 1 : 0;
    });
}

int32_t ColorListMove(::IPexIwCallback*, int32_t from, int32_t to) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        const bool reader = CbkInReader();
        DocMan* document = reader ? nullptr : CbkGetDocMan(nullptr);
        if (!reader && !document)
            return 0;
        MList* list = ColorList();
        if (!list)
            return 0;
        const int32_t count = list->Count();
        // The source must be an existing entry, while the target may equal the count, meaning the
        // end.
        if (from < 0 || from >= count || to < 0 || to > count)
            return 0;
        if (reader) {
            // An extra reference is held across the removal; the list's own might be the last one,
            // and the entry has to survive until it is inserted again.
            OPtr<Object> moved(RetainObj(list->At(from)));
            list->RemoveAt(from);
            // The target applies to the list after the removal. In A B C D, moving 0 to 2 gives B
            // C A D; a target of 4 is cut to 3, the end of the three that remain.
            list->InsertAt(std::min(to, list->Count()), moved.get());
            return 1;
        }
        // Named as the colour list panel names its moves.
        constexpr int32_t kMoveItemName = 59;
        OPtr<MoveItemCmd> command(MoveItemCmd::Create(document, CommandName(kMoveItemName), list, from, to));
        return CbkRequireOpenCommand(command.get()) ? 1 : 0;
    });
}

// --- Names of layers and styles

// Reads or writes the name (tag 801) of entry index of the list. A write
// changes the name object in place; no command is recorded.
int32_t GetSetName(MList* list, const char* op, const char* what, int32_t index, void* buffer, int32_t length,
                   bool read, bool eightBit) {
    if (index < 0 || index >= list->Count()) {
        CbkDebugPrint("%s: %s index out of range.\n", op, what);
        return 0;
    }
    // An empty slot counts as success: a read leaves the empty string its caller put into the
    // buffer, and a write changes nothing.
    Object* entry = list->At(index);
    if (!entry)
        return 1;
    TagValue value;
    entry->GetTag(tag::kName, &value);
    auto* name = ObjectCast<UString>(value.AsObject());
    if (!name) {
        // Having no name is not an error for a read; the buffer stays an empty string. A write
        // first has to give the entry a name object.
        if (read)
            return 1;
        OPtr<UString> made(NewUString());
        TagValue put = TagValue::Obj(made.get());
        if (auto* fileable = ObjectCast<Fileable>(entry))
            fileable->PutTag(tag::kName, &put);
        // The tag is read back so that the text goes into the name the entry now reports. If the
        // entry is not a Fileable or did not take the tag, nothing is found and the write fails.
        entry->GetTag(tag::kName, &value);
        name = ObjectCast<UString>(value.AsObject());
        if (!name)
            return 0;
    }
    if (read) {
        if (!buffer || length <= 0)
            return 1;
        if (eightBit)
            name->GetCString(static_cast<char*>(buffer), size_t(length));
        else
            name->GetWString(static_cast<char16_t*>(buffer), size_t(length));
        return 1;
    }
    if (!buffer)
        return 0;
    // A write ignores length, so the text has to end with a zero. Eight-bit text is taken up to
    // 2048 bytes and cut there.
    if (eightBit)
        name->SetCString(std::string_view(static_cast<const char*>(buffer),
                                          strnlen(static_cast<const char*>(buffer), 2048)));
    else
        name->SetWString(static_cast<const char16_t*>(buffer));
    return 1;
}

int32_t GetSetLayerName(::IPexIw81Callback*, int32_t index, void* buffer, int32_t length, int32_t read,
                        int32_t eightBit) {
    constexpr const char* kOp = "IWIGetSetLayerName";
    // Emptied before any lookup, so a failed read does not leave old text behind. On a write the
    // buffer holds the new name and must not be touched.
    if (read && buffer && length > 0) {
        if (eightBit)
            static_cast<char*>(buffer)[0] = 0;
        else if (length >= 1)
            static_cast<char16_t*>(buffer)[0] = 0;
    }
    // Exceptions end here and do not pass into the plug-in; they are reported under the slot's own
    // name.
    try {
        Block* block = CbkGetCurrentBlock();
        if (!block || !block->GetLayers()) {
            CbkDebugPrint("%s: No current document.\n", kOp);
            return 0;
        }
        return GetSetName(block->GetLayers(), kOp, "Layer", index, buffer, length, read != 0, eightBit != 0);
    } catch (...) {
        CbkDebugPrint("%s: Error occured. Probably out of memory.\n", kOp);
        return 0;
    }
}

int32_t GetSetStyleName(::IPexIw81Callback*, int32_t index, void* buffer, int32_t length, int32_t read,
                        int32_t eightBit) {
    constexpr const char* kOp = "IWIGetSetStyleName";
    // The same preparation as for layers: GetSetName relies on it when an entry is missing or has
    // no name.
    if (read && buffer && length > 0) {
        if (eightBit)
            static_cast<char*>(buffer)[0] = 0;
        else
            static_cast<char16_t*>(buffer)[0] = 0;
    }
    try {
        Block* block = CbkGetCurrentBlock();
        if (!block) {
            CbkDebugPrint("%s: No current document.\n", kOp);
            return 0;
        }
        // A document without a style list is reported apart from having no document, but both
        // answer 0.
        if (!block->GetStyles()) {
            CbkDebugPrint("%s: NOID styles list.\n", kOp);
            return 0;
        }
        return GetSetName(block->GetStyles(), kOp, "Style", index, buffer, length, read != 0, eightBit != 0);
    } catch (...) {
        CbkDebugPrint("%s: Error occured. Probably out of memory.\n", kOp);
        return 0;
    }
}

// Answers 0 whatever happens: only the message tells that nothing was
// removed.
int32_t DeleteLayer(::IPexIw81Callback*, int32_t index) {
    try {
        Block* block = CbkGetCurrentBlock();
        MList* layers = block ? block->GetLayers() : nullptr;
        if (!layers) {
            CbkDebugPrint("IWIDeleteLayer: No current document.\n");
            return 0;
        }
        if (index < 0 || index >= layers->Count()) {
            CbkDebugPrint("IWIDeleteLayer: Layer index out of range.\n");
            return 0;
        }
        // Taken out of the list directly, with no command. Later layers move down by one, so a
        // plug-in that deletes several should go from the highest index to the lowest.
        layers->RemoveAt(index);
    } catch (...) {
    }
    return 0;
}

int32_t DeleteStyle(::IPexIw81Callback*, int32_t index) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Block* block = CbkGetCurrentBlock();
        if (!block) {
            CbkDebugPrint("IWIDeleteStyle: No current document.\n");
            return 0;
        }
        MList* styles = block->GetStyles();
        if (!styles) {
            CbkDebugPrint("IWIGetSetStyleName: NOID styles list.\n");
            return 0;
        }
        if (index < 0 || index >= styles->Count()) {
            // The message names layers, as plug-ins have always read it.
            CbkDebugPrint("IWIDeleteStyle: Layer index out of range.\n");
            return 0;
        }
        // As with layers, no command is recorded and later indices move down by one. Here, though,
        // the result tells success from failure.
        styles->RemoveAt(index);
        return 1;
    });
}

int32_t GetStyleCount(::IPexIw81Callback*) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Block* block = CbkGetCurrentBlock();
        if (!block) {
            CbkDebugPrint("IWIDeleteStyle: No current document.\n");
            return 0;
        }
        MList* styles = block->GetStyles();
        if (!styles) {
            CbkDebugPrint("IWIGetSetStyleName: NOID styles list.\n");
            // A missing list answers -1, which keeps it apart from a list with no styles; having
            // no document answers 0.
            return -1;
        }
        return styles->Count();
    });
}

int32_t SetColorName(::IPexIw81Callback*, void* color, const void* text, int32_t eightBit) {
    return CbkQuiet<int32_t>(0, [&]() -> int32_t {
        Color6* of = CbkCheckColor(color, "IWISetColorName", false);
        auto* name = of ? ObjectCast<UString>(of->GetName()) : nullptr;
        // Only a colour that already has a name object can be renamed. The text is changed inside
        // that object and is taken as given, without the search for duplicates that ColorListAdd
        // makes.
        if (!name || !text)
            return 0;
        if (eightBit)
            name->SetCString(std::string_view(static_cast<const char*>(text),
                                              strnlen(static_cast<const char*>(text), 2048)));
        else
            name->SetWString(static_cast<const char16_t*>(text));
        return 1;
    });
}

// --- The host's version and language

PexResult GetVersion(::IPexIwVersionInfo*, int32_t* major, int32_t* minor, int32_t* revision) {
    // Reports 8.0.0. Each output may be null, and the call cannot fail.
    if (major)
        *major = 8;
    if (minor)
        *minor = 0;
    if (revision)
        *revision = 0;
    return 0;
}

// The platform number of this system: none of the two the interface names,
// so the name is empty and the build is left unwritten.
constexpr int32_t kOtherPlatform = 3;

PexResult GetOSVersion(::IPexIwVersionInfo*, char* name, int32_t* major, int32_t* minor, int32_t* build,
                       int32_t* reserved, int32_t* platform) {
    (void)build;
    plat::SystemVersion version;
    // Asked before anything is written, so on failure all outputs keep their old contents.
    if (!plat::systemVersion(&version))
        return PEX_E_BADARG;
    if (name)
        name[0] = 0;
    if (major)
        *major = version.major;
    if (minor)
        *minor = version.minor;
    if (reserved)
        *reserved = 0;
    if (platform)
        *platform = kOtherPlatform;
    return 0;
}

// The user-interface language's name into 255 bytes (zero-filled after
// it) and its number among the twelve names.
PexResult GetUiLanguage(::IPexIwVersionInfo*, char* buffer, int32_t* number) {
    return CbkQuiet<PexResult>(PEX_E_FAILED, [&]() -> PexResult {
        std::string language, folder;
        // Fails before the buffer or the number is touched when no language is known.
        if (!GetLanguageChoice(language, folder) || language.empty())
            return PEX_E_FAILED;
        if (buffer) {
            // All 255 bytes are written whatever the length of the name, so the plug-in's buffer
            // has to be at least that large.
            std::memset(buffer, 0, 255);
            std::memcpy(buffer, language.data(), std::min<size_t>(language.size(), 255));
        }
        if (number) {
            // The number is the position counted from 1, so German is 3. The spellings are
            // compared exactly with the chosen language, and both they and their order have to
            // stay as they are. A name missing from the table gives 0, although the call still
            // succeeds and the buffer holds the name.
            static constexpr const char* kNames[12] = {"English",  "French",   "German",  "Italian",
                                                       "Spanish",  "Swedish",  "Portugues", "Japanese",
                                                       "Chinese",  "ChineseSimplified", "Korean", "Hebrew"};
            *number = 0;
            for (int i = 0; i < 12; ++i)
                if (language == kNames[i])
                    *number = i + 1;
        }
        return 0;
    });
}

PexResult IsDbcsMode(::IPexIwVersionInfo*, int32_t* flag) {
    if (flag)
        *flag = IsDoubleByteMode() ? 1 : 0;
    return 0;
}

// --- Random numbers and data types

int32_t Random(::IPexIwCallback*, int32_t* seed) {
    // The seed belongs to the plug-in and is passed on by pointer; no generator state is kept
    // here.
    return ParkMillerRandom(seed);
}

int32_t RandomNormal(::IPexIwCallback*, int32_t* seed) {
    return GaussianRandom(seed);
}

void* FindDataTypeByName(::IPexIwCallback*, const char* name) {
    return CbkQuiet<void*>(nullptr, [&]() -> void* { return name ? FindDataType(name) : nullptr; });
}

}  // namespace callbackcolors_detail

// The common gate for colour pointers from plug-ins. The name is that of the calling slot and
// serves only the debug messages. The result is the same object, borrowed, with no reference
// added.
Color6* CbkCheckColor(const void* color, const char* name, bool mustBeNew) {
    if (!color) {
        CbkDebugPrint("%s: theColor is 0\n", name);
        return nullptr;
    }
    if (!callbackcolors_detail::IsColorObject(color)) {
        CbkDebugPrint("%s: invalid color\n", name);
        return nullptr;
    }
    // The cast goes through Object because that is the type the address was checked as; the step
    // down to Color6 then starts from a known base class.
    auto* c = static_cast<Color6*>(static_cast<Object*>(const_cast<void*>(color)));
    // New means registered by Kept during the current call, the same test that sets bit 16 in
    // ColorGetFlags.
    if (mustBeNew && !CbkIsKept(c)) {
        CbkDebugPrint("%s: theColor must be new color\n", name);
        return nullptr;
    }
    return c;
}

// Sets only the slots named here and leaves the rest of the table alone. The random numbers and
// the data-type lookup belong to this table too, although they have nothing to do with colours.
void FillColorSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackcolors_detail;
    t.IWINewCMYKColor = NewCMYKColor;
    t.IWINewSpotColor = NewSpotColor;
    t.IWIColorListCount = ColorListCount;
    t.IWIColorListGetNth = ColorListGetNth;
    t.IWIColorListModify = ColorListModify;
    t.IWIColorListAdd = ColorListAdd;
    t.IWIColorListMove = ColorListMove;
    t.IWIColorGetCMYK = ColorGetCMYK;
    t.IWIColorGetFlags = ColorGetFlags;
    t.IWIColorGetName = ColorGetName;
    t.IWIGetStdColor = GetStdColor;
    t.IWIColorsEqual = ColorsEqual;
    t.IWINewTintColor = NewTintColor;
    t.IWITintColorInfo = TintColorInfo;
    t.IWIColorGetDisplayRGB = ColorGetDisplayRGB;
    t.IWIFindDataType_229 = FindDataTypeByName;
    t.IWIRandom = Random;
    t.IWIRandomNormal = RandomNormal;
}

// The functions take the interface type of their own table as first parameter, so each has to be
// entered in the matching table.
void FillIw60ColorSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbackcolors_detail;
    t.IWINewRGBProcessColor = NewRGBProcessColor;
    t.IWINewColorEx = NewColorEx;
    t.IWIColorGetModel = ColorGetModel;
    t.IWIColorGetRGB = ColorGetRGB;
    t.IWIColorGetSixInks = ColorGetSixInks;
}

void FillIw80ColorSlots(IPexIw80CallbackVtbl& t) {
    t.IWIInitializeHexColor = callbackcolors_detail::InitializeHexColor;
}

// Layers and styles are addressed by index through these slots, while SetColorName takes a colour
// pointer.
void FillIw81Slots(IPexIw81CallbackVtbl& t) {
    using namespace callbackcolors_detail;
    t.IWIGetSetLayerName = GetSetLayerName;
    t.IWIDeleteLayer = DeleteLayer;
    t.IWIGetSetStyleName = GetSetStyleName;
    t.IWIDeleteStyle = DeleteStyle;
    t.IWIGetStyleCount81 = GetStyleCount;
    t.IWISetColorName = SetColorName;
}

void FillVersionInfoSlots(IPexIwVersionInfoVtbl& t) {
    using namespace callbackcolors_detail;
    t.IWIGetVersion = GetVersion;
    t.IWIGetOSVersion = GetOSVersion;
    t.IWIGetUiLanguage = GetUiLanguage;
    t.IWIIsDbcsMode = IsDbcsMode;
}

}  // namespace iw
