/*
 * Menu command ids become changes to the text of a document here. ObeyTextCommand tests the id
 * against navigation commands, special characters, id ranges and then a switch, and runs the
 * matching work only when asked to run. Font choices are first recorded with SetFontChange and
 * then applied by the view or by ApplyFontChange. Alignment and the effect setters at the end
 * leave a pending value in the shared runtime state, which the tag producers read while
 * ApplyTextAttr runs, so producers and value must be in place before that call. A thrown
 * ExceptionRec is posted under a command name.
 */
#include "Win/View/TextCommands.h"
#include "Win/View/TextNavigation.h"
#include "Win/View/GrafView.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/TextEffects.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Db/FontNameList.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextWindowAide.h"
#include "Win/View/TextWndw.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Win/View/ViewCommands.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "text/content/TEffect.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace text_commands_detail {

// The values ending in Name are arguments for GetCommandName; kOtherFontsList is a list id for
// LoadListString instead.
constexpr int32_t kAttrName = 67;
constexpr int32_t kFontName = 40;
constexpr int32_t kConvertName = 57;
constexpr int32_t kOnPathName = 68;
constexpr int32_t kInsidePathName = 69;
constexpr int32_t kDetachName = 119;
constexpr int32_t kOtherFontsList = 1060;
// Cut off, not rounded: 0.25 / 25.4 * 72 * 65536 is about 46442.8.
constexpr Fixed kKyuPoints = 46442;  // 0.25 mm in points (0.70866)

// The alignment and effect are set only while AlignText or SetEffect runs, whereas the captured
// font stays until the next capture. The alignment starts at -1 because 0 is a real code.
struct TextCommandsState : RuntimeState {
    int16_t alignment = -1;
    OPtr<MName> effect;
    CapturedFont captured;
};

TextCommandsState& TheTextCommandsState() {
    return Runtime::Get().State<TextCommandsState>();
}

// Resets a pending value when the builder ends, also when it fails.
struct PendingReset {
    // Clears both values although each caller sets just one, so a value left by a failed builder
    // cannot reach the next command.
    ~PendingReset() {
        auto& state = TheTextCommandsState();
        state.alignment = -1;
        state.effect.reset();
    }
};

VDict* AlignmentTags(Object*) {
    // The code comes from the runtime state because the producer's argument carries none. Zero
    // passes the test below, as it is a valid alignment; only a negative code means that nothing
    // is pending.
    const int16_t code = TheTextCommandsState().alignment;
    if (code < 0)
        return nullptr;
    VDict* tags = NewTagSet();
    PutTagInt(tags, tag::kAlignment, code);
    return tags;
}

VDict* EffectTags(Object*) {
    // Without a pending name the tag set is still returned, with a null object given for the
    // effect tag. That is how ClearTextEffect asks for no effect, unlike AlignmentTags, which
    // returns null when nothing is pending.
    VDict* tags = NewTagSet();
    MName* name = TheTextCommandsState().effect.get();
    OPtr<Object> effect;
    if (name)
        effect = NewTextEffect(nullptr, name, 0);
    PutTagObject(tags, tag::kTextEffect, effect.get());
    return tags;
}

// The attribute kinds the view aide answers as a value object.
void InstallProducers() {
    // These kinds must match the numbers that AlignText and SetEffect pass to RunAttr, otherwise
    // the pending value would not be read.
    SetAttrTagProducer(14, AlignmentTags);
    SetAttrTagProducer(15, EffectTags);
}

Object* OsMgr(DocMan* document) {
    // Null means either no document or no manager. A caller that takes null as "no manager" must
    // rule out a missing document itself; SelectionCount does so by answering 0.
    return document ? document->GetValue("OSMgr") : nullptr;
}

bool TextMgrActive(DocMan* document) {
    Object* mgr = OsMgr(document);
    return mgr && mgr->IsKindOf(classid::kOnscreenTextMgr);
}

int32_t SelectionCount(DocMan* document) {
    List* selection = document ? document->GetSelection() : nullptr;
    return selection ? selection->Count() : 0;
}

// The text of the chosen item of a submenu. The path of pathId names one
// item of that submenu (the first size, the font placeholder); the chosen
// item is looked up by its own id in the submenu holding it, since every
// size or font item shares the command but has an item id of its own.
std::string ItemText(int32_t pathId, int32_t itemId) {
    // An empty result covers every failure: no menu bar, an item id of zero or less, a path
    // without a parent, or a submenu that is not found. Callers treat it as "no choice" and change
    // nothing.
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar || itemId <= 0)
        return {};
    const std::string path = MenuItemPath(pathId).substr(0, 256);
    const size_t last = path.rfind('\\');
    if (last == std::string::npos || last == 0)
        return {};
    // Only the part before the last backslash is looked up, so a path shaped like "A\B\C" finds
    // submenu "A\B". A backslash in first place was refused above because it would leave an empty
    // path.
    const plat::MenuId submenu = FindSubMenuByPath(bar->GetHMENU(), std::string_view(path).substr(0, last), 0);
    if (!submenu)
        return {};
    // The item id is looked up as a command id, not as a position in the submenu.
    std::string text = plat::menuString(submenu, uint32_t(itemId), plat::MF_BYCOMMAND);
    if (text.size() > 50)
        text.resize(50);
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal takes only the start of b and would read
    // past its end if b were shorter. The casts keep std::tolower defined for characters with a
    // negative char value.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void RunAttr(DocMan* document, int32_t kind) {
    ApplyTextAttr(document, GetCommandName(kAttrName), nullptr, kind, nullptr);
}

void AlignText(DocMan* document, int16_t code) {
    PendingReset reset;
    // The code must be stored before RunAttr, since AlignmentTags fetches it from the state. The
    // reset object above is destroyed after RunAttr returns or throws, so the code lasts just long
    // enough.
    TheTextCommandsState().alignment = code;
    if ((SelectionCount(document) >= 1 && !OsMgr(document)) || TextMgrActive(document))
        RunAttr(document, 14);
}

void SetEffect(DocMan* document, const char* name) {
    PendingReset reset;
    // A null name is a valid request and stands for removing the effect.
    TheTextCommandsState().effect = name ? MNameIntern(name) : nullptr;
    // At least two selected elements are needed here when no manager exists, while AlignText is
    // content with one.
    if ((SelectionCount(document) > 1 && !OsMgr(document)) || TextMgrActive(document))
        RunAttr(document, 15);
}

void InsertSpecialCharacter(DocMan* document, char16_t c) {
    // Types only when the document's manager is a text manager; otherwise the character is dropped
    // without a message.
    if (auto* mgr = ObjectCast<OnscreenTextMgr>(OsMgr(document)))
        mgr->TextAction(c);
}

}  // namespace text_commands_detail

int16_t PendingAlignmentCode() {
    // Answers -1 except while AlignText is running, because PendingReset clears the code on the
    // way out.
    return text_commands_detail::TheTextCommandsState().alignment;
}

MName* PendingEffectName() {
    return text_commands_detail::TheTextCommandsState().effect.get();
}

bool SizeFromItemText(const std::string& text, bool cjk, Fixed* size) {
    Fixed value = 0;
    // Zero and negative numbers are refused like text that is no number, and *size is then left
    // untouched.
    if (!TextToValue(text, &value) || value <= 0)
        return false;
    // With kyu units, "20" becomes 20 * 46442 = 928840, about 14.17 points.
    if (cjk && !GetPrefBool("FontUnitsArePoints"))
        value = FixedMul(value, text_commands_detail::kKyuPoints);
    *size = value;
    return true;
}

const CapturedFont& GetCapturedFont() {
    // This is a reference into the runtime state, so a later CaptureTextFont changes what the
    // holder sees.
    return text_commands_detail::TheTextCommandsState().captured;
}

void ApplyFontChange(DocMan* document) {
    if (!document)
        return;
    // Catching here posts the error under the font command's name; the handler in ObeyTextCommand
    // would use the attribute name.
    try {
        ApplyFontFromManager(document, GetCommandName(text_commands_detail::kFontName));
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), GetCommandName(text_commands_detail::kFontName));
    }
}

void CaptureTextFont(DocMan* document) {
    // The font comes from the current typing attributes. If they hold none, the function leaves
    // early and the earlier capture stays in force.
    auto* typing = document ? ObjectCast<VDict>(document->GetValue("TextAttrsCur")) : nullptr;
    auto* font = ObjectCast<KVXFont>(GetTagObject(typing, tag::kFont));
    if (!font)
        return;
    CapturedFont& captured = text_commands_detail::TheTextCommandsState().captured;
    // "NONE" stands for a font without a family name, and ApplyCapturedFont turns it back into a
    // null family.
    captured.family = font->GetFamilyName() ? font->GetFamilyText() : std::string("NONE");
    if (captured.family.size() > 260)
        captured.family.resize(260);
    captured.size = font->GetSize();
    captured.style = static_cast<int16_t>(font->GetStyle());
}

void ApplyCapturedFont(DocMan* document) {
    // The font CaptureTextFont recorded: nothing until one was captured.
    const CapturedFont& captured = GetCapturedFont();
    // A size of 0 is the initial value and marks that nothing was captured.
    if (captured.size == 0)
        return;
    MName* family = captured.family == "NONE" ? nullptr : MNameIntern(captured.family);
    // Family, size and style are all set at once, with a step of 0, so the size is taken as it is.
    SetFontChange(family, captured.size, captured.style, 0);
    ApplyFontChange(document);
}

bool ObeyTextCommand(ViewCommands& commands, int32_t id, int32_t itemId, Object* /*context*/, bool run) {
    using namespace text_commands_detail;
    // Each command answers that it is a text command; its work runs only
    // when the command is carried out (the menus ask without running).
    auto act = [run](auto&& fn) {
        if (run)
            fn();
        return true;
    };
    // Must come before any branch that could reach RunAttr. Mere queries from the menus skip it.
    if (run)
        InstallProducers();
    // The navigation and attribute steps act on the editing state.
    if (IsTextNavigationCommand(id))
        return act([&] { RunTextCommand(id); });
    // Navigation commands have returned by now, as they find their own document. RunTextCommand's
    // answer was dropped there, so such an id counts as handled even if nothing could act.
    DocMan* document = commands.GetDocument();
    // The view of the document carries out the commands it has
    // operations for; without one they run on the document directly.
    GrafView* view = commands.GetView();
    // A view that shows another document is ignored, so the change lands in the document the
    // command belongs to.
    if (view && view->GetDocMan() != document)
        view = nullptr;
    // Callers fill the parts they do not set with fixed values: null family, size -kFixedOne,
    // style -1 and step 0. The change is recorded first because neither of the two apply calls
    // takes it as an argument.
    auto font = [&](MName* family, Fixed size, int16_t style, Fixed step) {
        SetFontChange(family, size, style, step);
        if (view)
            view->ApplyManagerFont();
        else
            ApplyFontChange(document);
    };
    try {
        // A result of 0 means the id is no special character, and the tests below go on.
        if (const char16_t c = GrafView::SpecialCharacterForCommand(id))
            return act([&] {
                // The text editor window, while it is open, types it.
                auto* window = document ? ObjectCast<TextWndw>(document->GetValue("ModalTextDialog")) : nullptr;
                // An editor window that is closed or has no aide does not swallow the character;
                // it falls through to the view and then to the document.
                if (TextWindowAide* aide = window && window->IsOpen() ? window->GetWindowAide() : nullptr)
                    aide->TypeCharacter(c);
                else if (view)
                    view->TypeCharacter(c);
                else
                    InsertSpecialCharacter(document, c);
            });
        // Both ranges belong to the size choice. ItemText is given 454 for all of them, since that
        // id only serves to find the submenu.
        if ((id >= 454 && id <= 465) || (id >= 590 && id <= 593))
            return act([&] {
                Fixed size = 0;
                if (SizeFromItemText(ItemText(454, itemId), IsCJKEdition(), &size))
                    font(nullptr, size, -1, 0);
            });
        // The ids map to case modes 1 to 5: 669 gives 1 and 673 gives 5.
        if (id >= 669 && id <= 673)
            return act([&] {
                if (document)
                    ChangeTextCase(document, GetCommandName(kAttrName), id - 668);
            });
        // The placement and conversion builders, each under its own name.
        if (id == 273 || id == 286 || id == 271)
            return act([&] {
                if (view) {
                    if (id == 273)
                        view->AttachTextToPath();
                    else if (id == 286)
                        view->RunDocCommand();
                    else
                        view->ConvertTextToPaths();
                    // The view's operation replaces the direct builder calls below, so going on
                    // would apply the command twice. Its exceptions reach the outer handler.
                    return;
                }
                const int32_t nameItem = id == 273 ? kOnPathName : id == 286 ? kInsidePathName : kConvertName;
                MName* name = GetCommandName(nameItem);
                // The inner handler posts the error under this command's own name and with a
                // context of 0, in place of the attribute name used outside.
                try {
                    if (id == 273)
                        AttachTextToPath(document, name);
                    else if (id == 286)
                        FlowTextInsidePath(document, name);
                    else
                        ConvertTextToPaths(document, name);
                } catch (const ExceptionRec& e) {
                    PostError(e.code(), 0, name);
                }
            });
        // Detach From Path: the selected texts leave their paths as plain
        // blocks beside copies of the paths, in one command.
        if (id == 287)
            return act([&] {
                // Runs on the document even when a view is present.
                MName* name = GetCommandName(kDetachName);
                try {
                    DetachTextFromPath(document, name);
                } catch (const ExceptionRec& e) {
                    PostError(e.code(), 0, name);
                }
            });
        switch (id) {
        case 315:
            return act([&] {
                const std::string family = NameOfMenuText(ItemText(315, itemId));
                // An empty name, or one equal to entry 1 of the list in any mix of upper and lower
                // case, sets no font, yet the command still counts as handled.
                if (!family.empty() && !EqualNoCase(family, LoadListString(kOtherFontsList, 1)))
                    font(MNameIntern(family), -kFixedOne, -1, 0);
            });
        // These two leave family, size and style unset and move the size by a step of 1.0 up or
        // down.
        case 390: return act([&] { font(nullptr, -kFixedOne, -1, kFixedOne); });
        case 391: return act([&] { font(nullptr, -kFixedOne, -1, -kFixedOne); });
        // Style 0 is a real choice here, unlike the -1 that means no style is given.
        case 330: return act([&] { font(nullptr, -kFixedOne, 0, 0); });
        case 316: return act([&] { font(nullptr, -kFixedOne, 1, 0); });
        case 317: return act([&] { font(nullptr, -kFixedOne, 2, 0); });
        case 318: return act([&] { font(nullptr, -kFixedOne, 3, 0); });
        case 392: return act([&] { CaptureTextFont(document); });
        case 393: return act([&] { ApplyCapturedFont(document); });
        case 552:
            return act([&] { ApplyLeadingAttr(document, GetCommandName(kAttrName), kFixedOne, true, 2, true); });
        case 553:
            // 78643 is 1.2 in 16.16, as 1.2 * 65536 is 78643.2. Mode 2 is the leading mode that
            // StepLeading changes in fractions.
            return act([&] { ApplyLeadingAttr(document, GetCommandName(kAttrName), 78643, true, 2, true); });
        // The codes run against the ids: the code is 501 minus the id, so 498 gives 3.
        case 501: return act([&] { AlignText(document, 0); });
        case 500: return act([&] { AlignText(document, 1); });
        case 499: return act([&] { AlignText(document, 2); });
        case 498: return act([&] { AlignText(document, 3); });
        // This and the effect cases below call ApplyTextEffect directly and leave the pending
        // effect name alone.
        case 502: return act([&] { ApplyTextEffect(document, GetCommandName(kAttrName), nullptr); });
        case 549:
            return act([&] { ApplyTextEffect(document, GetCommandName(kAttrName), MNameIntern("ShadowEffect")); });
        case 468:
        case 469:
        case 470:
        case 548:
        case 550:
            return act([&] {
                // This table and the case labels above must list the same ids. An id with a label
                // but no entry would be answered as handled and do nothing.
                static constexpr std::pair<int32_t, const char*> kMenuEffects[] = {
                    {468, "UnderlineEffect"}, {469, "StrikethroughEffect"}, {470, "HighlightEffect"},
                    {548, "InlineEffect"}, {550, "ZoomEffect"}};
                for (const auto& [menu, name] : kMenuEffects)
                    if (menu == id && document)
                        ApplyTextEffect(document, GetCommandName(kAttrName), MNameIntern(name));
            });
        default: return false;
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), e.context(), GetCommandName(kAttrName));
        // A failed command still counts as handled, since its error has been posted.
        return true;
    }
}

// The view's operations without a menu id of their own.
void ClearTextEffect(DocMan* document) {
    text_commands_detail::SetEffect(document, nullptr);
}
void SetHighlightEffect(DocMan* document) {
    // Unlike menu id 470, this goes through the pending name and attribute kind 15, and so follows
    // SetEffect's selection rule. The two setters below work alike.
    text_commands_detail::SetEffect(document, "HighlightEffect");
}
void SetStrikethroughEffect(DocMan* document) {
    text_commands_detail::SetEffect(document, "StrikethroughEffect");
}
void SetUnderlineEffect(DocMan* document) {
    text_commands_detail::SetEffect(document, "UnderlineEffect");
}

}  // namespace iw
