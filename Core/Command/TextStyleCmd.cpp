/*
 * Redefining or removing a style is prepared completely in Init, and Do and Undo then only
 * exchange what Init recorded. Init builds the style's new tag set, walks the layers to restyle
 * copies of the texts that use the old set, and walks the dependent styles to work out what they
 * inherit. Changes to other styles are kept in swaps_ as before and after sets, while copied texts
 * are held by the AssocCmd base. A null newStyle_ means removal throughout, which takes a separate
 * branch in Init, Do and Undo.
 */
#include "Core/Command/TextStyleCmd.h"

#include <new>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Props/PropLst.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw {

IW_REGISTER_CLASS(TextStyleCmd);

namespace text_style_cmd_detail {

// Members nest at most this deep (groups in groups in symbols ...).
constexpr int32_t kMaxDepth = 64;

MName* TextStyleKey() {
    return MNameIntern("TextStyle");
}

// Gives null for a null style as well as for one without a set, so callers test only the result.
VDict* SetOf(PropLst* style) {
    return style ? ObjectCast<VDict>(style->Get(TextStyleKey())) : nullptr;
}

// The name tag inside the set wins; the style object's own name is used only when the set has
// none. A null style gives null.
Object* NameOf(PropLst* style) {
    VDict* set = SetOf(style);
    Object* name = set ? GetTagObject(set, tag::kStyleName) : nullptr;
    if (!name)
        if (auto* named = dynamic_cast<StylePropLst*>(style))
            name = named->GetName();
    return name;
}

// A null set gives a new empty one. The callers change the clone and leave the source as it was,
// because the source is kept as the state Undo returns to.
VDict* CloneSet(const VDict* set) {
    VDict* copy = NewTagSet();
    if (set)
        ::iw::MergeTags(copy, set);
    return copy;
}

}  // namespace text_style_cmd_detail

TextStyleCmd::~TextStyleCmd() = default;

// Running out of memory is reported as the program's own memory error. If Init throws, the
// half-built command is deleted here, since the caller never receives a pointer to it.
TextStyleCmd* TextStyleCmd::Create(DocMan* document, MName* name, PropLst* style, PropLst* newStyle, MList* list) {
    TextStyleCmd* command = nullptr;
    try {
        command = NewObject<TextStyleCmd>();
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
    try {
        command->Init(document, name, style, newStyle, list);
    } catch (...) {
        delete command;
        throw;
    }
    return command;
}

// Works out all restyling up front, without touching the style objects' sets except for a missing
// name in the edited copy. A style without a set leaves swaps_ empty and no text copied.
void TextStyleCmd::Init(DocMan* document, MName* name, PropLst* style, PropLst* newStyle, MList* list) {
    using namespace text_style_cmd_detail;
    AssocCmd::Init(document, name);
    style_ = style;
    newStyle_ = newStyle;
    list_ = list;
    // Taken now, while the style is still in the list, because Undo puts a removed style back at
    // this index. It is -1 without a list or a style.
    index_ = list && style ? static_cast<int16_t>(list->IndexOf(style)) : -1;
    Block* block = document ? document->AccessBlock() : nullptr;
    VDict* oldSet = SetOf(style);
    if (!oldSet)
        return;
    OPtr<VDict> newSet;
    if (newStyle) {
        // This is the edited copy's own set, not a clone, so a name added below is also there when
        // Do exchanges the definitions.
        newSet = SetOf(newStyle);
        // The texts are tied to their style by the name in this set: a new
        // definition that lacks it names the style it redefines, so the
        // next redefinition finds them again.
        if (newSet && !GetTagObject(newSet.get(), tag::kStyleName)) {
            Object* name = NameOf(newStyle);
            PutTagObject(newSet.get(), tag::kStyleName, name ? name : NameOf(style));
        }
    } else {
        // Removal: the users take the parent text style, else the root one.
        PropLst* parent = style->GetParent();
        if (!parent || !parent->IsTextStyle())
            parent = block ? block->GetRootTextStyle() : nullptr;
        // When the root text style itself is removed, the fallback above yields that same style.
        // It cannot replace itself, so the parent becomes null and the parent name is null too.
        if (parent == style)
            parent = nullptr;
        Object* parentName = NameOf(parent);
        // The replacement set holds just the parent's name.
        newSet = NewTagSet();
        PutTagObject(newSet.get(), tag::kStyleName, parentName);
        // Styles whose next style was this one name the parent instead.
        Object* ownName = NameOf(style);
        // Names are matched by identity here, not with CompareObjects. Without an own name the
        // loop does not run, as a null name would match styles that have no next style.
        for (int32_t i = 0; list && ownName && i < list->Count(); ++i) {
            auto* other = dynamic_cast<PropLst*>(list->At(i));
            VDict* otherSet = SetOf(other);
            if (!other || other == style || !other->IsTextStyle() || !otherSet ||
                GetTagObject(otherSet, tag::kNextStyle) != ownName)
                continue;
            OPtr<VDict> changed(CloneSet(otherSet));
            PutTagObject(changed.get(), tag::kNextStyle, parentName);
            swaps_.push_back(SetSwap{OPtr<PropLst>(other), OPtr<VDict>(otherSet), changed});
        }
    }
    if (!newSet)
        return;
    // Texts naming the style directly come first, then the styles based on it, each of which
    // visits the layers again with its own pair of sets.
    VisitLayers(oldSet, newSet.get());
    RestyleChildren(style, oldSet, newSet.get(), 0);
}

void TextStyleCmd::VisitLayers(VDict* oldSet, VDict* newSet) {
    DocMan* document = GetDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    for (int32_t i = layers ? layers->Count() - 1 : -1; i >= 0; --i)
        VisitElement(layers->At(i), oldSet, newSet, 0);
}

// Descends through containers until it meets a text block, which is not descended into. The depth
// limit stops the recursion if the nesting is too deep.
void TextStyleCmd::VisitElement(Object* object, VDict* oldSet, VDict* newSet, int32_t depth) {
    auto* element = ObjectCast<Element>(object);
    if (!element || depth > text_style_cmd_detail::kMaxDepth)
        return;
    if (element->IsKindOf(classid::kTextFormatter)) {
        auto* text = ObjectCast<TString>(GetTagObject(element, tag::kText));
        Object* known = nullptr;
        // Tested on the original text, so the answer is the same for each block of a linked chain,
        // whether or not a copy exists by then.
        const bool uses = text && text->UsesStyle(oldSet);
        // Lookup finds texts this command has copied already. A text shared by three linked blocks
        // is thus copied and restyled once, while all three blocks are marked for composing.
        if (uses && !Lookup(text, &known)) {
            auto* copy = ObjectCast<TString>(GetCopy(text));
            if (copy) {
                copy->ReplaceStyle(oldSet, oldSet, newSet);
                // The paragraphs of the style name the new one.
                Object* oldName = GetTagObject(oldSet, tag::kStyleName);
                Object* newName = GetTagObject(newSet, tag::kStyleName);
                // Needed only when the name changes, as on removal or renaming. With equal names
                // the paragraphs already point to the right style.
                if (oldName && newName && CompareObjects(oldName, newName) != 0) {
                    TagValue value;
                    value.SetObject(newName);
                    for (int32_t i = 0; i < copy->Count(); ++i)
                        if (CompareObjects(GetTagObject(copy->ParagraphAt(i)->GetTags(), tag::kStyleName),
                                           oldName) == 0)
                            copy->PutParaTag(tag::kStyleName, &value, copy->ParagraphStart(i), 0);
                }
                // Set on the copy and the original alike, so either one carries -1 when Do or Undo
                // puts it in place.
                PutTagInt(copy, tag::kTextEditStart, -1);
                PutTagInt(text, tag::kTextEditStart, -1);
                SetFlagOn(true);
            }
        }
        // Every container of a text using the style composes again, also
        // the later ones of a linked chain, whose text is copied already.
        if (uses)
            PutTagBool(element, tag::kRecompose, true);
        return;
    }
    for (int16_t i = 0; i < element->GetCount(); ++i)
        VisitElement(element->GetElem(i), oldSet, newSet, depth + 1);
}

// Takes the change from oldSet to newSet down the tree of dependent styles. Each level passes its
// own before and after sets on, so a grandchild is compared with its direct parent and not with
// the style first edited.
void TextStyleCmd::RestyleChildren(PropLst* parent, VDict* oldSet, VDict* newSet, int32_t depth) {
    using namespace text_style_cmd_detail;
    PropLst* head = parent ? parent->GetDependents() : nullptr;
    if (!head || depth > kMaxDepth)
        return;
    PropLst* child = head;
    do {
        VDict* childSet = SetOf(child);
        // The style being redefined is skipped if it turns up among the dependents, since its own
        // set is exchanged separately in Do.
        if (childSet && child != style_.get()) {
            OPtr<VDict> changed(CloneSet(childSet));
            if (InheritTagChanges(changed.get(), oldSet, newSet)) {
                CleanStyleTags(changed.get());
                swaps_.push_back(SetSwap{OPtr<PropLst>(child), OPtr<VDict>(childSet), changed});
                // Compared after cleaning. When no difference is left the layers need no visit,
                // but the swap stays recorded and the child's own dependents are still followed.
                OPtr<VDict> difference(TagSetDifference(childSet, changed.get()));
                if (difference && difference->Count() > 0)
                    VisitLayers(childSet, changed.get());
                RestyleChildren(child, childSet, changed.get(), depth + 1);
            }
        }
        // The dependents may form a ring, so the walk ends on coming back to the head as well as
        // on null.
        child = child->GetNextDependent();
    } while (child && child != head);
}

void TextStyleCmd::ApplySwaps(bool forward) {
    using namespace text_style_cmd_detail;
    for (SetSwap& swap : swaps_)
        swap.style->Put(TextStyleKey(), forward ? swap.after.get() : swap.before.get());
}

// For a redefinition the definitions are exchanged and the style stays in its list. For a removal
// the style leaves the list, and the settings that refer to it are pointed elsewhere.
void TextStyleCmd::Do() {
    using namespace text_style_cmd_detail;
    AssocCmd::Do();
    ApplySwaps(true);
    DocMan* document = GetDocMan();
    if (!document || !style_)
        return;
    if (newStyle_) {
        SwapStyleDefinitions(document, style_.get(), newStyle_.get());
        return;
    }
    if (list_)
        document->RemoveFromBlockList(list_.get(), style_.get());
    Block* block = document->AccessBlock();
    PropLst* fallback = block ? block->GetRootTextStyle() : nullptr;
    if (auto* defaults = ObjectCast<VDict>(document->GetValue("TextAttrsDflts"));
        defaults && GetTagObject(defaults, tag::kStyleName) == NameOf(style_.get())) {
        // The defaults are changed in a clone and set as a new value, so the set the document held
        // before is not altered. They take the root text style's name, even where the texts took a
        // nearer parent's.
        OPtr<VDict> changed(CloneSet(defaults));
        PutTagObject(changed.get(), tag::kStyleName, NameOf(fallback));
        document->SetValue("TextAttrsDflts", changed.get());
    }
    document->SetCurrent("CurrentStyle", block ? static_cast<Object*>(block->GetDefaultStyle()) : nullptr);
}

void TextStyleCmd::Undo() {
    AssocCmd::Undo();
    ApplySwaps(false);
    DocMan* document = GetDocMan();
    if (!document || !style_)
        return;
    // Exchanging the same two styles a second time brings the first definition back, so Undo makes
    // the same call as Do.
    if (newStyle_) {
        SwapStyleDefinitions(document, style_.get(), newStyle_.get());
        return;
    }
    if (list_)
        document->AddToBlockList(list_.get(), style_.get(), index_);
}

// The style objects keep their identity and only trade contents, so references to either object
// stay valid. Calling it twice restores the sets, names and parents.
void SwapStyleDefinitions(DocMan* document, PropLst* a, PropLst* b) {
    using namespace text_style_cmd_detail;
    if (!a || !b)
        return;
    // Both sets are held before the first Put, because that call replaces a's set while b has yet
    // to receive it.
    OPtr<VDict> setA(SetOf(a));
    OPtr<VDict> setB(SetOf(b));
    a->Put(TextStyleKey(), setB.get());
    b->Put(TextStyleKey(), setA.get());
    auto* namedA = dynamic_cast<StylePropLst*>(a);
    auto* namedB = dynamic_cast<StylePropLst*>(b);
    if (namedA && namedB && namedA->GetName() != namedB->GetName()) {
        OPtr<Object> nameA(namedA->GetName());
        namedA->SetName(namedB->GetName());
        namedB->SetName(nameA.get());
        if (document)
            document->RefreshStyleList();
    }
    // setB is by now the set of a. It is merged into a clone of the defaults, so the set the
    // document held is not changed in place.
    if (document)
        if (auto* defaults = ObjectCast<VDict>(document->GetValue("TextAttrsDflts"));
            defaults && setB && GetTagObject(defaults, tag::kStyleName) == NameOf(a)) {
            OPtr<VDict> merged(CloneSet(defaults));
            ::iw::MergeTags(merged.get(), setB.get());
            document->SetValue("TextAttrsDflts", merged.get());
        }
    PropLst* parentA = a->GetParent();
    PropLst* parentB = b->GetParent();
    if (parentA != parentB) {
        // The detach has to come while a still has its old parent, and the attach after the new
        // one is set. RestyleChildren finds styles through their parent's dependents, so a must
        // end up under the right one.
        a->DetachFromParent(0);
        OPtr<PropLst> keepA(parentA);
        a->SetParent(parentB);
        b->SetParent(keepA.get());
        a->AttachToParent(0);
    }
}

}  // namespace iw
