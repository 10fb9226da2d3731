#include "Core/Command/PAttrCmd.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/PasteBd.h"
#include "Core/Command/AttributeColors.h"
#include "Core/Object/VDict.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "platform/app.h"

namespace iw {

IW_REGISTER_CLASS(PAttrCmd);

namespace pattr_cmd_detail {

// Members, contents, blend keys, composite paths without their subpaths.
constexpr uint32_t kTargetWalk = 198;

MName* FillKey() { return PropKey(Key::kFill); }
MName* StrokeKey() { return PropKey(Key::kStroke); }
MName* HalftoneKey() { return PropKey(Key::kHalftone); }

// The element that carries an element's attributes: a clip group's
// clipping path, else the element itself.
Element* AttributeCarrier(Element* element) {
    if (element && element->IsKindOf(classid::kClipGroup))
        return element->GetCount() > 0 ? element->GetElem(0) : nullptr;
    return element;
}

PAttrCmd::SavedValue SaveOwn(Element* element, MName* key) {
    PAttrCmd::SavedValue saved;
    Object* value = nullptr;
    saved.present = element->HasAttr(key, &value);
    saved.value = OPtr<Object>(value);
    return saved;
}

void RestoreOwn(Element* element, MName* key, const PAttrCmd::SavedValue& saved) {
    if (saved.present)
        element->SetAttr(key, saved.value.get());
    else
        element->RemoveAttr(key);
}

// Gives the element the set's value: a missing halftone removes the
// element's own one; fill and stroke store what the set holds (none
// included).
void GiveValue(Element* element, MDict* set, MName* key) {
    Object* value = set->Lookup(key);
    if (!value && key == HalftoneKey())
        element->RemoveAttr(key);
    else
        element->SetAttr(key, value);
}

// Whether giving the element the set's value (GiveValue) would leave its
// own attributes as they are. A missing halftone meets none. A fill or a
// stroke equal to what the attribute chain above gives is not kept as the
// element's own (PropLst::PutValue), so the element is left alone when it
// has no own entry then, and otherwise when its own value is equal.
bool HoldsValue(Element* element, MDict* set, MName* key) {
    Object* value = set->Lookup(key);
    Object* own = nullptr;
    const bool present = element->HasAttr(key, &own);
    if (key == HalftoneKey()) {
        if (!value)
            return !present;
        return present && CompareObjects(own, value) == 0;
    }
    PropLst* attrs = element->GetAttrList();
    PropLst* above = attrs ? attrs->GetParent() : nullptr;
    if (CompareObjects(above ? above->Get(key) : nullptr, value) == 0)
        return !present;
    return present && CompareObjects(own, value) == 0;
}

// The elements whose own attributes change: the element itself, or for an
// envelope the attributed elements of its undistorted contents (the
// envelope gives its result their attributes when it is rebuilt).
std::vector<Element*> AttributedParts(Element* element) {
    auto* envelope = ObjectCast<Envelope>(element);
    if (!envelope)
        return {element};
    std::vector<Element*> parts;
    if (Element* original = envelope->GetOriginal()) {
        ElemTraversal walk(kTraverseMembers, kTraverseNoLimit);
        walk.Push(original);
        while (walk.depth > 0)
            if (walk.current->TraverseStep(walk) && walk.current->GetAttrList() &&
                walk.current->IsPaintAttr(FillKey()))
                parts.push_back(walk.current);
    }
    return parts;
}

// The area the element covers on the screen, its stroke included: a paste
// that narrows or removes the stroke must redraw where it was.
FixedRect BoxOf(Element* element) {
    FixedRect box{};
    element->GetBBox(3, &box);
    return box;
}

// Adds the entries the list lost again.
void AppendMissing(DocMan* document, MList* into, List* entries) {
    for (int32_t i = 0; into && entries && i < entries->Count(); ++i)
        if (into->IndexOf(entries->At(i)) < 0)
            document->AddToBlockList(into, entries->At(i), kAppendIndex);
}

// Whether the colour is to be added to the document's colour list: a named
// colour the list has no colour of that name for. Unnamed colours are the
// shared values that elements refer to directly and never join a list (read
// back, a list entry of that kind would turn into the shared colour and no
// longer be the one the elements use).
bool JoinsColorList(MList* colors, Object* color) {
    if (!colors || !color || colors->IndexOf(color) >= 0)
        return false;
    auto* named = ObjectCast<Color6>(color);
    if (!named)
        return true;
    if (named->GetNameText().empty())
        return false;
    for (int32_t i = 0; i < colors->Count(); ++i)
        if (auto* entry = ObjectCast<Color6>(colors->At(i)); entry && entry->GetNameText() == named->GetNameText())
            return false;
    return true;
}

}  // namespace pattr_cmd_detail

PAttrCmd::~PAttrCmd() = default;

void PAttrCmd::SwapMembers(Object& other) {
    ShowCaseCmd::SwapMembers(other);
    auto& o = static_cast<PAttrCmd&>(other);
    std::swap(targets_, o.targets_);
    std::swap(sourceHeader_, o.sourceHeader_);
    std::swap(addedColors_, o.addedColors_);
    std::swap(addedDashes_, o.addedDashes_);
    std::swap(board_, o.board_);
    std::swap(attributes_, o.attributes_);
    std::swap(saved_, o.saved_);
    std::swap(savedTexts_, o.savedTexts_);
    std::swap(textSelected_, o.textSelected_);
}

void PAttrCmd::Init(int32_t classId, DocMan* document, MName* name, MList* selection, Object* pasteboardDocument,
                    PasteBd* board) {
    using namespace pattr_cmd_detail;
    ShowCaseCmd::Init(classId, document, name, nullptr);
    sourceHeader_ = OPtr<Object>(ClipboardBlock(pasteboardDocument));
    board_ = board;
    targets_ = NewList(classid::kElement);
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* root = ObjectCast<Element>(selection->At(i));
        if (!root)
            continue;
        ElemTraversal walk(kTargetWalk, kTraverseNoLimit);
        walk.Push(root);
        while (walk.depth > 0) {
            Element* current = walk.current;
            if (!current->TraverseStep(walk))
                continue;
            targets_->Append(AttributeCarrier(current));
            // Neither a clip group nor a text container is entered.
            if (current->IsKindOf(classid::kClipGroup) || current->IsKindOf(classid::kTextFormatter)) {
                walk.phase = kPhaseLeave;
                walk.childIndex = kChildNotStarted;
            }
        }
    }
    MDict* record = board ? board->Attributes() : nullptr;
    attributes_ = record ? OPtr<MDict>(static_cast<MDict*>(record->Clone())) : OPtr<MDict>();
}

PAttrCmd* NewPAttrCmd(DocMan* document, MName* name, MList* selection, Object* pasteboardDocument, PasteBd* board) {
    return CreateCommand<PAttrCmd>(kPAttrCmdClass, document, name, selection, pasteboardDocument, board);
}

bool PAttrCmd::ApplyTo(Element* element, MDict* set, bool doing, DocMan* /*document*/) {
    using namespace pattr_cmd_detail;
    // Only elements that take a fill and a stroke of their own (groups pass
    // what they are given on to their members, which are targets already).
    if (!set || !element || !element->GetAttrList() || !element->IsPaintAttr(FillKey()) ||
        !element->IsPaintAttr(StrokeKey()))
        return false;
    Object* note = set->Lookup(PropKey(Key::kNote));
    bool elementAttributes = note && ObjectNameText(note) == "Yes";
    bool changed = false;
    if (element->IsKindOf(classid::kTextFormatter)) {
        changed = ApplyTextTo(element, set, doing);
        // A container being edited (its text has a selection) keeps its
        // own fill and stroke. What the first run found stands for the
        // later ones: the selection may be gone by an undo or redo.
        auto known = textSelected_.find(element);
        if (known == textSelected_.end()) {
            TString* text = static_cast<TextFormatter*>(element)->GetText();
            int32_t start = 0, length = 0;
            known = textSelected_.emplace(element, text && text->GetSelection(&start, &length)).first;
        }
        if (known->second)
            elementAttributes = false;
    }
    if (!elementAttributes)
        return changed;
    auto* envelope = ObjectCast<Envelope>(element);
    const std::vector<Element*> parts = AttributedParts(element);
    for (Element* part : parts) {
        if (doing) {
            // A part that holds the set's values already is left out, so
            // that a paste onto elements alike changes nothing and adds no
            // undo step.
            if (!saved_.count(part) && HoldsValue(part, set, FillKey()) && HoldsValue(part, set, StrokeKey()) &&
                HoldsValue(part, set, HalftoneKey()))
                continue;
            if (!saved_.count(part))
                saved_[part] = SavedState{SaveOwn(part, FillKey()), SaveOwn(part, StrokeKey()),
                                          SaveOwn(part, HalftoneKey())};
            GiveValue(part, set, FillKey());
            GiveValue(part, set, StrokeKey());
            GiveValue(part, set, HalftoneKey());
            changed = true;
        } else if (auto found = saved_.find(part); found != saved_.end()) {
            RestoreOwn(part, FillKey(), found->second.fill);
            RestoreOwn(part, StrokeKey(), found->second.stroke);
            RestoreOwn(part, HalftoneKey(), found->second.halftone);
            changed = true;
        }
    }
    if (envelope && changed)
        envelope->Rebuild();
    return changed;
}

bool PAttrCmd::ApplyTextTo(Element* container, MDict* set, bool doing) {
    auto* formatter = static_cast<TextFormatter*>(container);
    TString* text = formatter->GetText();
    auto* textTags = ObjectCast<VDict>(set->Lookup(PropKey(Key::kContents)));
    if (!text)
        return false;
    auto found = savedTexts_.find(container);
    if (doing && found == savedTexts_.end()) {
        if (!textTags)
            return false;
        int32_t start = 0, length = 0;
        if (!text->GetSelection(&start, &length)) {
            start = 0;
            length = text->PositionCount();
        }
        try {
            // The copy shares its paragraphs with the text until the edit
            // makes its own of those it reaches.
            OPtr<TString> copy(static_cast<TString*>(text->Clone()));
            OPtr<VDict> tags(static_cast<VDict*>(textTags->Clone()));
            tags->RemoveTag(tag::kInlineGraphic);
            // The paragraphs' own tag change: fills and strokes other than
            // basic ones stay out, a new leading mode keeps the leading,
            // hyphenation switched off takes the soft hyphens out. A caret
            // takes the paragraph tags only.
            copy->ApplyTagChange(start, std::max(length, 0), tags.get(), length > 0 ? 0 : 2, false);
            found = savedTexts_.emplace(container, OPtr<Object>(copy.get())).first;
        } catch (const ExceptionRec&) {
            return false;  // the copy is dropped, the text stays
        }
    }
    if (found == savedTexts_.end())
        return false;
    // Exchanging the contents keeps the text object that every container
    // of the chain shows; the chain composes again.
    text->Swap(*found->second);
    if (OPtr<List> chain = OPtr<List>(formatter->ChainList()))
        for (int32_t i = 0; i < chain->Count(); ++i)
            if (auto* part = ObjectCast<TextFormatter>(chain->At(i)))
                part->Recompose(-1, 0);
    return true;
}

void PAttrCmd::AddRecorded() {
    DocMan* document = GetDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    if (!block)
        return;
    pattr_cmd_detail::AppendMissing(document, block->GetColorList(), addedColors_.get());
    pattr_cmd_detail::AppendMissing(document, block->GetDashPatterns(), addedDashes_.get());
    for (int32_t i = 0; addedColors_ && i < addedColors_->Count(); ++i)
        document->AddChangedColor(addedColors_->At(i));
}

void PAttrCmd::RemoveRecorded() {
    DocMan* document = GetDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    if (!block)
        return;
    for (auto [list, added] : {std::pair{block->GetDashPatterns(), addedDashes_.get()},
                               std::pair{block->GetColorList(), addedColors_.get()}})
        for (int32_t i = added ? added->Count() - 1 : -1; list && i >= 0; --i)
            if (list->IndexOf(added->At(i)) >= 0)
                document->RemoveFromBlockList(list, added->At(i));
}

void PAttrCmd::Refresh() {
    if (DocMan* document = GetDocMan())
        document->UpdateSelection(false);
}

void PAttrCmd::Run(bool doing) {
    using namespace pattr_cmd_detail;
    DocMan* document = GetDocMan();
    bool changed = false;
    for (int32_t i = 0; targets_ && i < targets_->Count(); ++i) {
        auto* target = AttributeCarrier(static_cast<Element*>(targets_->At(i)));
        if (!target)
            continue;
        if (document)
            document->InvalidateRect(BoxOf(target));
        bool done = false;
        try {
            done = ApplyTo(target, attributes_.get(), doing, document);
        } catch (const ExceptionRec&) {
            done = false;  // that element stays as it was
        }
        if (done) {
            changed = true;
            if (document) {
                document->ElementChanged(target, 3, true);
                document->InvalidateRect(BoxOf(target));
            }
        }
    }
    if (doing && !changed)
        Raise(0);
}

void PAttrCmd::Do() {
    DocMan* document = GetDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    auto* source = ObjectCast<Block>(sourceHeader_.get());
    try {
        if (!addedColors_) {
            addedColors_ = NewList(classid::kObject);
            addedDashes_ = NewList(classid::kObject);
            if (block && source) {
                CurrentDocContextScope scope(document);
                MList* colors = block->GetColorList();
                // The colours the copied fill and stroke use, then the
                // clipboard document's, join the document's colour list:
                // the record's own first, so that a clipboard colour of the
                // same name does not stand in the list for the one the
                // pasted attributes use.
                std::vector<Object*> wanted;
                for (Key key : {Key::kFill, Key::kStroke}) {
                    auto* procedure = ObjectCast<MpObject>(attributes_ ? attributes_->Lookup(PropKey(key)) : nullptr);
                    if (Object* color = procedure ? procedure->GetObjectProp(PropName(Prop::kColor), 0) : nullptr)
                        wanted.push_back(color);
                }
                for (int32_t i = 0; source->GetColorList() && i < source->GetColorList()->Count(); ++i)
                    wanted.push_back(source->GetColorList()->At(i));
                for (Object* color : wanted)
                    if (pattr_cmd_detail::JoinsColorList(colors, color)) {
                        document->AddToBlockList(colors, color, kAppendIndex);
                        addedColors_->Append(color);
                    }
                // The pasted fill and stroke use the document's colours of
                // their names (a document with a "Red" of its own keeps
                // using that one); what this adds is recorded with the rest.
                for (Object* color : MapRecordColorsToDocument(attributes_.get(), document, true)) {
                    colors->Remove(color);
                    document->AddToBlockList(colors, color, kAppendIndex);
                    addedColors_->Append(color);
                }
                MList* dashes = block->GetDashPatterns();
                for (int32_t i = 0; dashes && source->GetDashPatterns() && i < source->GetDashPatterns()->Count();
                     ++i) {
                    // Only dash patterns the document has no equal of.
                    Object* dash = source->GetDashPatterns()->At(i);
                    bool known = false;
                    for (int32_t k = 0; !known && k < dashes->Count(); ++k)
                        known = CompareObjects(dashes->At(k), dash) == 0;
                    if (!known) {
                        document->AddToBlockList(dashes, dash, kAppendIndex);
                        addedDashes_->Append(dash);
                    }
                }
            }
        } else {
            AddRecorded();
        }
        Run(true);
    } catch (const ExceptionRec&) {
        // Undone and refused quietly, so that the document takes the
        // command off its undo stack again.
        Undo();
        plat::beep();
        Raise(0);
    }
    Refresh();
}

void PAttrCmd::Undo() {
    RemoveRecorded();
    Run(false);
    Refresh();
}

void PasteAttributes(DocMan* document, MName* name, PasteBd* board) {
    if (!document)
        return;
    PasteBd* service = board ? board : &PasteBd::Get();
    Object* contents = service->GetContents(false, nullptr);
    if (!contents)
        return;
    try {
        OPtr<PAttrCmd> command(NewPAttrCmd(document, name, document->GetSelection(), contents, service));
        document->DoCommand(command.get());
    } catch (const ExceptionRec& error) {
        if (error.code() != 0)  // the refusal has beeped already
            plat::beep();
    }
}

}  // namespace iw
