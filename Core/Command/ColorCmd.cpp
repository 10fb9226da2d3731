/*
 * Holds the undoable commands that change a document's colour and arrowhead lists. The two add
 * commands insert in Do and take out again in Undo. ColorCmd covers replacing, deleting and adding
 * a colour with one Toggle that Do and Undo share; which case runs depends on whether its two held
 * colours are set. Init must come first, since it fixes the colours and the list position that
 * Toggle later uses. After a replacement, tints with automatic names are renamed to follow their
 * base colour.
 */
#include "Core/Command/ColorCmd.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(AddColorsCmd);
IW_REGISTER_CLASS(AddArrowHeadCmd);
IW_REGISTER_CLASS(ColorCmd);

namespace color_cmd_detail {

const PrefDefault kAutoRenameChangedColorsDefault("AutoRenameChangedColors", "Yes");

// The plain automatic tint name: a whole percentage, "%" and a space, then
// the base colour's name.
constexpr const char* kTintNamePattern = "#% *";

int16_t ListIndex(int32_t index) {
    // Negative means append, and larger values are limited to kAppendIndex before the cast to 16
    // bits; without that limit 40000 would turn into -25536.
    return index < 0 ? kAppendIndex : static_cast<int16_t>(std::min<int32_t>(index, kAppendIndex));
}

MList* ColorListOf(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? block->GetColorList() : nullptr;
}

// Unnamed colours are passed over and the comparison is exact, case included. A null list has no
// names taken.
bool NameTaken(MList* colors, const std::string& name) {
    for (int32_t i = 0; colors && i < colors->Count(); ++i)
        if (auto* c = ObjectCast<Color6>(colors->At(i)); c && c->GetName() && c->GetNameText() == name)
            return true;
    return false;
}

// Whether the attribute value is the colour or uses it.
bool ValueUsesColor(Object* value, Color6* color) {
    if (!value || !color)
        return false;
    // The colour itself is matched by identity first; other objects, such as a fill, are then
    // asked whether they use it.
    if (value == color)
        return true;
    auto* object = dynamic_cast<MpObject*>(value);
    return object && object->UsesColor(color, 0, false, nullptr);
}

}  // namespace color_cmd_detail

// --- AddColorsCmd

AddColorsCmd::~AddColorsCmd() = default;

AddColorsCmd* AddColorsCmd::Create(DocMan* document, MName* name, MList* list, Object* entries, int32_t index) {
    return CreateCommand<AddColorsCmd>(document, name, list, entries, index);
}

void AddColorsCmd::Init(DocMan* document, MName* name, MList* list, Object* entries, int32_t index) {
    Command::Init(classid::kAddColorsCmd, document, name);
    list_ = list;
    entries_ = entries;
    index_ = index;
}

// Exchanges the held colour with the document's current one, so Do and Undo can make the same
// call. A nested command leaves the current colour alone.
void AddColorsCmd::SwapResultColor() {
    DocMan* document = GetDocMan();
    if (!document || !resultColor_ || IsNested())
        return;
    OPtr<Object> current(document->FindValue("CurrentColor"));
    document->SetCurrent("CurrentColor", resultColor_.get());
    resultColor_ = current;
}

void AddColorsCmd::Do() {
    DocMan* document = GetDocMan();
    if (document && list_ && entries_)
        document->AddToBlockList(list_.get(), entries_.get(),
                                 index_ < 0 ? kAppendIndex : color_cmd_detail::ListIndex(index_));
    SwapResultColor();
}

void AddColorsCmd::Undo() {
    DocMan* document = GetDocMan();
    if (document && list_ && entries_)
        document->RemoveFromBlockList(list_.get(), entries_.get());
    SwapResultColor();
}

// --- AddArrowHeadCmd

AddArrowHeadCmd::~AddArrowHeadCmd() = default;

AddArrowHeadCmd* AddArrowHeadCmd::Create(DocMan* document, MName* name, Object* arrowhead, Object* replaced) {
    return CreateCommand<AddArrowHeadCmd>(document, name, arrowhead, replaced);
}

void AddArrowHeadCmd::Init(DocMan* document, MName* name, Object* arrowhead, Object* replaced) {
    Command::Init(classid::kAddArrowHeadCmd, document, name);
    arrowhead_ = arrowhead;
    replaced_ = replaced;
}

void AddArrowHeadCmd::Do() {
    DocMan* document = GetDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetArrowheads() : nullptr;
    if (!list || !arrowhead_)
        return;
    // With an arrowhead to replace, the new one takes its place in the list and Undo exchanges
    // them back; without one it is appended and Undo removes it.
    if (replaced_)
        document->ReplaceInBlockList(list, replaced_.get(), arrowhead_.get());
    else
        document->AddToBlockList(list, arrowhead_.get(), kAppendIndex);
}

void AddArrowHeadCmd::Undo() {
    DocMan* document = GetDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetArrowheads() : nullptr;
    if (!list || !arrowhead_)
        return;
    if (replaced_)
        document->ReplaceInBlockList(list, arrowhead_.get(), replaced_.get());
    else
        document->RemoveFromBlockList(list, arrowhead_.get());
}

// --- ColorCmd

ColorCmd::~ColorCmd() = default;

ColorCmd* ColorCmd::Create(DocMan* document, MName* name, Color6* oldColor, Color6* newColor) {
    return CreateCommand<ColorCmd>(document, name, oldColor, newColor);
}

Color6* ColorCmd::GetA() const {
    return static_cast<Color6*>(a_.get());
}

Color6* ColorCmd::GetB() const {
    return static_cast<Color6*>(b_.get());
}

void ColorCmd::Init(DocMan* document, MName* name, Color6* oldColor, Color6* newColor) {
    ShowCaseCmd::Init(classid::kColorCmd, document, name, nullptr);
    MList* colors = color_cmd_detail::ColorListOf(document);
    Color6* b = newColor;
    if (newColor && newColor != oldColor) {
        // If interning finds an equal colour that is already in the list and is not the old one,
        // the command is refused: two list entries would otherwise become the same colour. Getting
        // the old colour back is allowed and makes Toggle do nothing.
        b = Color6::Intern(newColor);
        if (b && b != newColor && b != oldColor && colors && colors->IndexOf(b) >= 0)
            Raise(8, 100);
    }
    a_ = oldColor;
    b_ = b;
    if (oldColor && b && oldColor != b)
        if (Block* block = document ? document->AccessBlock() : nullptr) {
            (void)block->UsesColor(oldColor, 0, false, document);
            if (PropLst* defaults = block->GetAttrList())
                (void)defaults->UsesColor(oldColor, 0, false, document);
        }
    // The position is taken while the colour is still in the list, because Toggle needs it to put
    // a deleted colour back. -1 later means append.
    index_ = oldColor && colors ? colors->IndexOf(oldColor) : -1;
    Show(false, true, false, false, false);
}

void ColorCmd::Do() {
    Show(true, false, false, false, false);
    Toggle();
    Show(false, false, false, true, false);
}

// Undo runs the same Toggle as Do. The direction comes from what the previous run left in the two
// colours, so the calls have to alternate.
void ColorCmd::Undo() {
    Show(false, true, false, false, false);
    Toggle();
    Show(false, false, true, false, false);
}

void ColorCmd::Toggle() {
    using namespace color_cmd_detail;
    // Covers a change that interned to the same colour as well as two nulls.
    if (a_.get() == b_.get())
        return;
    DocMan* document = GetDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* colors = block ? block->GetColorList() : nullptr;
    // Redrawing follows the active view: without one nothing is drawn.
    const bool redraw = document && document->GetValue("ActiveView");
    Color6* a = GetA();
    Color6* b = GetB();
    if (a && b) {
        // The contents are exchanged and the objects stay where they are, so elements, fills and
        // tints that point at the old colour show the new one. A second exchange restores the
        // first state.
        a->Swap(*b);
        if (block)
            (void)block->UsesColor(a, 0, true, document);
        if (document)
            document->AddChangedColor(a);
        if (GetPrefBool("AutoRenameChangedColors"))
            RenameTints();
        return;
    }
    if (a && document && colors) {
        document->RemoveFromBlockList(colors, a);
        if (PropLst* defaults = block->GetAttrList())
            for (Key key : {Key::kFill, Key::kStroke, Key::kContents}) {
                Object* value = nullptr;
                // Just the defaults the list holds itself are dropped, and only when they use the
                // deleted colour, so that new elements do not bring it back.
                if (defaults->FindOwn(PropKey(key), &value) && ValueUsesColor(value, a))
                    defaults->Remove(PropKey(key));
            }
    } else if (b && document && colors && colors->IndexOf(b) < 0) {
        // On the undo of a deletion this is the old position: a colour deleted at index 4 goes
        // back to index 4.
        document->AddToBlockList(colors, b, ListIndex(index_));
    }
    if (redraw && b && block)
        (void)block->UsesColor(b, 0, true, document);
    // Turns a deletion into an addition for the next run and the reverse: after deleting, the
    // first colour is null and the second holds the deleted one.
    std::swap(a_, b_);
}

bool IsAutomaticTintName(const std::string& name) {
    return MatchNamePattern(name, color_cmd_detail::kTintNamePattern, nullptr);
}

void ColorCmd::RenameTints() {
    using namespace color_cmd_detail;
    DocMan* document = GetDocMan();
    MList* colors = ColorListOf(document);
    Color6* base = GetA();
    if (!colors || !base)
        return;
    const std::string baseName = base->GetNameText();
    for (int32_t i = 0; i < colors->Count(); ++i) {
        auto* tint = ObjectCast<Color6>(colors->At(i));
        // Tints are found by the identity of their base, which holds after the exchange because
        // the base object is still the same one.
        if (!tint || tint == base || !tint->GetName() || !tint->IsTint() || tint->GetBaseColor() != base)
            continue;
        // A tint with a name of its own, such as "Sky", keeps it.
        if (!IsAutomaticTintName(tint->GetNameText()))
            continue;
        // Rounds to the nearest whole percentage, in 64 bits: a tint of 32768 gives (3276800 +
        // 32767) / 65535 = 50, and 65535 gives 100.
        const int percent = static_cast<int>((static_cast<int64_t>(tint->GetTint()) * 100 + 32767) / 65535);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%d%c ", percent, '%');
        const std::string wanted = std::string(prefix) + baseName;
        if (wanted == tint->GetNameText())
            continue;
        std::string name = wanted;
        // Counts up until a name is free: if "50% Red" is taken, "50% Red-1" is tried, then "50%
        // Red-2".
        for (int n = 1; NameTaken(colors, name); ++n) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "-%d", n);
            name = wanted + suffix;
        }
        OPtr<UString> text(NewUString(name.c_str()));
        document->RenameObject(tint, text.get());
    }
}

}  // namespace iw
