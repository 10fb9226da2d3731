/*
 * Keeps the menu bar in step with the current document, its selection and the pasteboard. MenuMgr
 * subscribes to keys on the document's board, and its Notify hands each change to the matching
 * MenuMgrAide method. Those methods evaluate the selection predicates, set items by id, and close
 * with Finish, which brings the requests to the bar. The aide works from a stored document, so
 * that must be set before the selection is handled. Later requests for the same item replace
 * earlier ones, which makes the order of the enabling steps part of the rules.
 */
#include "Win/Framework/MenuManager.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/SymbolLibrary.h"
#include "symbols/SymbolFiles.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Command/EnvelopeCmd.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/SelectManager.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Db/Command.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Db/CustomViews.h"
#include "Core/Object/IWFile.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MailAvailability.h"
#include "Win/Framework/IWMenu.h"
#include "Core/Command/PasteBd.h"
#include "Core/Props/Prefs.h"
#include "platform/base.h"
#include "platform/menu.h"
#include "platform/settings.h"

namespace iw {

IW_REGISTER_CLASS(MenuMgr);
IW_REGISTER_CLASS(MenuMgrAide);

namespace menumgr_detail {

// Element kinds the predicates test.
enum ElementKind : int32_t {
    kRectangleKind = 351, kOvalKind = 280, kPathKind = 313, kCompositePathKind = 84, kGroupKind = 164,
    kClipGroupKind = 71, kEnvelopeKind = 495, kNewBlendKind = 270, kBlendObjectKind = 54, kTextInPathKind = 410,
    kTextFormatterKind = 409, kFigureKind = 140, kElementKind = 122, kVElementKind = 443, kImportKind = 180,
    kSymbolInstanceKind = 501, kPageElemKind = 300, kPerspectiveEnvelopeKind = 510,
};

// The undo and redo prefixes: items 9 and 10 of list 20180.
constexpr int32_t kUndoRedoList = 20180;

// The keys the manager listens to on the document board.
constexpr const char* kMenuKeys[] = {
    "DocMan",        "SelectionInfo",   "DoneCmd",          "UndoneCmd",          "ChangedFlags",
    "DocAlterStatus", "Pasteboard",     "SnapToGrid",       "SnapToGuides",       "SnapToPoints",
    "DrawGrid",      "LayerChanged",    "TextRulersVisible", "RemoveOriginalPaths", "ModalTextDialog",
    "CustomViewsChanged", "PreviousCustomView", "ActiveView",
};

// Kept in the Runtime rather than in an aide, so the outcome of the probe outlives a single
// manager.
struct MailProbe : RuntimeState {
    bool probed = false;
    bool available = false;
};
MailProbe& TheMailProbe() {
    return Runtime::Get().State<MailProbe>();
}

// A null object is of no kind, so the predicates can pass parents and list entries without testing
// them first.
bool Is(const Object* o, int32_t kind) {
    return o && o->IsKindOf(kind);
}

// An object that is no Element, null included, counts as unlocked.
bool Locked(Object* o) {
    auto* e = ObjectCast<Element>(o);
    return e && e->IsLocked();
}

Object* Parent(Object* o) {
    auto* e = ObjectCast<Element>(o);
    return e ? e->GetParent() : nullptr;
}

// A clipping group with children stands for its clipping path.
Object* PathStandIn(Object* o) {
    // An empty clipping group has no path to offer and stands for itself.
    if (Is(o, kClipGroupKind))
        if (auto* list = ObjectCast<MList>(o); list && list->Count() > 0)
            return list->At(0);
    return o;
}

// The selected points of a path (its selected-point count tag).
int32_t SelectedPointCount(Object* o) {
    TagValue count;
    if (o)
        o->GetTag(kPathSelectedCountTag, &count);
    return count.AsInt();
}

// Accepts the shared yes object or a string beginning with Y in either case, such as "Yes" or "y".
// Null, an empty string and other objects mean no.
bool YesValue(Object* value) {
    if (!value)
        return false;
    if (value == SharedYes())
        return true;
    if (auto* s = ObjectCast<MString>(value)) {
        const std::string_view t = s->GetText();
        return !t.empty() && (t[0] == 'Y' || t[0] == 'y');
    }
    return false;
}

// Without a current menu bar the request is dropped and not remembered, so the rules have to run
// again once a bar exists. Check and SetText behave the same way.
void Enable(int32_t id, bool on) {
    if (IWMenu* bar = GetCurrentMenuBar())
        bar->EnableItem(MenuItemPath(id), on, id);
}

void EnableAll(std::initializer_list<int32_t> ids, bool on) {
    for (int32_t id : ids)
        Enable(id, on);
}

void Check(int32_t id, bool on) {
    if (IWMenu* bar = GetCurrentMenuBar())
        bar->CheckItem(MenuItemPath(id), on ? 1 : 0, id);
}

void SetText(int32_t id, const std::string& text) {
    if (IWMenu* bar = GetCurrentMenuBar())
        bar->ModifyItem(MenuItemPath(id), text, id);
}

bool SuperLocked() {
    return GetPrefBool("SuperLocked");
}

DocMan* CurrentDoc(MenuMgr* manager) {
    return manager ? manager->GetDocument() : nullptr;
}

}  // namespace menumgr_detail

// --- The summary and the predicates

MenuSelection MenuSelectionOf(Object* summary, DocMan* document) {
    // Whatever is not a SelectManager gives a selection that carries only the document; the
    // remaining fields keep their defaults.
    MenuSelection s;
    s.document = document;
    auto* manager = ObjectCast<SelectManager>(summary);
    if (!manager)
        return s;
    // The count and the element list come from separate fields of the summary, which is why the
    // predicates test that the list is not empty before they use its front.
    const SelectionSummary& sum = manager->Summary();
    s.flags = sum.flags;
    s.count = sum.count;
    if (List* list = sum.selection.get())
        for (int32_t i = 0; i < list->Count(); ++i)
            s.elements.push_back(list->At(i));
    return s;
}

// Looks at the first element only, so callers can use it as a quick test for a page selection.
bool PageSelected(const MenuSelection& s) {
    using namespace menumgr_detail;
    return s.count > 0 && !s.elements.empty() && Is(s.elements.front(), kPageElemKind);
}

bool AllCombinableShapes(const MenuSelection& s) {
    using namespace menumgr_detail;
    // At least two objects are needed, and a single unsuitable or locked one rejects the whole
    // selection.
    if ((s.flags & 0x4) || s.count < 2)
        return false;
    for (Object* e : s.elements) {
        // Plain groups pass but clipping groups do not, so the clipping kind has to be excluded
        // explicitly.
        const bool shape = Is(e, kRectangleKind) || Is(e, kOvalKind) || Is(e, kPathKind) ||
                           Is(e, kCompositePathKind) || (Is(e, kGroupKind) && !Is(e, kClipGroupKind));
        if (!shape || Is(e, kEnvelopeKind) || Locked(e))
            return false;
    }
    return true;
}

bool SingleTextTarget(const MenuSelection& s) {
    if (s.count != 1)
        return false;
    if (!(s.flags & 0x4000))
        return (s.flags & 0x20000) || (s.flags & 0x8);
    // The text attribute of the text selection is not published yet: the
    // text block counts as a target.
    return true;
}

// A locked clipping group is refused only while the SuperLocked preference is on; without it the
// lock does not matter here.
bool SingleClipGroup(const MenuSelection& s) {
    using namespace menumgr_detail;
    if (s.count != 1 || s.elements.empty())
        return false;
    Object* first = s.elements.front();
    if (Locked(first) && SuperLocked())
        return false;
    return Is(first, kClipGroupKind);
}

// True for an empty selection as well, since there is then no such envelope in the way.
bool NotPerspectiveEnvelope(const MenuSelection& s) {
    using namespace menumgr_detail;
    return s.elements.empty() || !s.elements.front() || !Is(s.elements.front(), kPerspectiveEnvelopeKind);
}

bool TextWithPathFlags(const MenuSelection& s) {
    return (s.flags & 0x4000) && (s.flags & 0x8);
}

bool UnlockedTextContainer(const MenuSelection& s) {
    using namespace menumgr_detail;
    if (!(s.flags & 0x8))
        return false;
    if (!SuperLocked())
        return true;
    // With SuperLocked on, the first text formatter in the list decides alone, and a selection
    // without one is refused.
    for (Object* e : s.elements)
        if (Is(e, kTextFormatterKind))
            return !Locked(e);
    return false;
}

bool BlendAndShapePair(const MenuSelection& s) {
    using namespace menumgr_detail;
    if ((s.flags & 0x4) || s.elements.size() != 2)
        return false;
    // The pair may come in either order: the first round takes element 0 as the blend and element
    // 1 as the shape, the second round swaps them.
    for (int i = 0; i < 2; ++i) {
        Object* blend = s.elements[size_t(i)];
        Object* other = s.elements[size_t(1 - i)];
        if (Is(blend, kNewBlendKind) && !Is(other, kEnvelopeKind) &&
            (Is(other, kRectangleKind) || Is(other, kOvalKind) || Is(other, kPathKind)))
            return true;
    }
    return false;
}

bool SingleLinkedImport(const MenuSelection& s) {
    using namespace menumgr_detail;
    return s.count == 1 && !s.elements.empty() && Is(s.elements.front(), kImportKind);
}

// Depends on the pasteboard alone; the selection is taken only so that it can be called like the
// other predicates.
bool CanPaste(const MenuSelection&) {
    return PasteBd::Get().AideCall();
}

// Paste Special lists every readable format, whatever its preference.
bool CanPasteSpecial(const MenuSelection&) {
    return PasteBd::Get().AideCall(false);
}

bool CanPasteOnto(const MenuSelection& s) {
    if (s.elements.empty() || s.count <= 0)
        return false;
    // Without flag 0x2 the selection is still accepted, unless the SuperLocked preference is on.
    if (!(s.flags & 0x2) && menumgr_detail::SuperLocked())
        return false;
    return PasteBd::Get().AideCall();
}

bool CanPasteInside(const MenuSelection& s) {
    using namespace menumgr_detail;
    if (s.count != 1 || s.elements.empty())
        return false;
    Object* e = s.elements.front();
    // Unlike in CanPasteOnto, a lock on the target refuses here whatever the preference says. The
    // selection is settled first, and the pasteboard is asked last.
    if (Locked(e) || Is(Parent(e), kNewBlendKind) || Is(e, kEnvelopeKind))
        return false;
    if (!(Is(e, kFigureKind) || Is(e, kCompositePathKind) || Is(e, kTextFormatterKind) || Is(e, kClipGroupKind)))
        return false;
    return CanPaste(s);
}

// Serves two commands: item 273 passes closedOnly as true and thereby refuses composite paths,
// item 286 passes false and accepts them. One selected object has to be a usable shape by itself;
// two have to be a text and a shape.
bool CanJoinTextAndPath(const MenuSelection& s, bool closedOnly) {
    using namespace menumgr_detail;
    if (s.count == 1 && !s.elements.empty()) {
        Object* e = PathStandIn(s.elements.front());
        Object* parent = Parent(e);
        if (Is(parent, kTextInPathKind) || Is(parent, kCompositePathKind) || Is(parent, kNewBlendKind) ||
            Is(parent, kBlendObjectKind))
            return false;
        if (Locked(e) || Is(e, kEnvelopeKind))
            return false;
        if (Is(e, kFigureKind))
            return true;
        return Is(e, kCompositePathKind) && !closedOnly;
    }
    if (s.count == 2 && s.elements.size() == 2) {
        if (!(s.flags & 0x4000) || (s.flags & 0x100))
            return false;
        Object* text = nullptr;
        Object* shape = nullptr;
        // The order of the two does not matter. Two texts leave shape null and two shapes leave
        // text null, and both cases are refused below.
        for (Object* raw : s.elements) {
            Object* e = PathStandIn(raw);
            if (Is(e, kTextFormatterKind))
                text = e;
            else if (Is(e, kFigureKind) || (!closedOnly && Is(e, kCompositePathKind)))
                shape = e;
        }
        if (!text || !shape)
            return false;
        Object* parent = Parent(shape);
        // A shape that is already part of a composite path, a blend or a text in a path cannot be
        // taken out of it for the join.
        if (Locked(text) || Locked(shape) || Is(text, kTextInPathKind) || Is(parent, kCompositePathKind) ||
            Is(parent, kNewBlendKind) || Is(parent, kBlendObjectKind) || Is(parent, kTextInPathKind))
            return false;
        return !Is(shape, kEnvelopeKind);
    }
    return false;
}

// Needs one of the bits in 0x10800 and refuses 0x400 before it looks at any parent; then one
// element inside a blend or a text in a path is enough to refuse.
bool NoGroupedBlendParts(const MenuSelection& s) {
    using namespace menumgr_detail;
    if (!(s.flags & 0x10800) || (s.flags & 0x400))
        return false;
    for (Object* e : s.elements) {
        Object* parent = Parent(e);
        // A path within a composite path is judged by the composite's parent, so a blend one level
        // further up is still found.
        if (Is(parent, kCompositePathKind))
            parent = Parent(parent);
        if (Is(parent, kTextInPathKind) || Is(parent, kNewBlendKind) || Is(parent, kBlendObjectKind))
            return false;
    }
    return true;
}

bool CanJoinPaths(SelectManager* summary) {
    if (!summary)
        return false;
    // Join makes one composite path of two or more closed paths, or one
    // path of two or more open ones; groups are looked into.
    const int16_t closed = summary->CountFigures(true, true, true);
    const int16_t all = summary->CountFigures(false, true, true);
    // Subtracting leaves the open paths. One closed and one open path (closed 1, all 2) cannot be
    // joined; one closed and two open ones (closed 1, all 3) can.
    return closed > 1 || all - closed > 1;
}

// Offers a point type when choosing it would change something. Selected points that are all of
// type 0 leave corner off and connector and curve on; points of different types turn on all three.
// Nothing is offered unless the first element has selected points.
PointTypeChoices PointTypesToChoose(const std::vector<Object*>& elements) {
    using namespace menumgr_detail;
    PointTypeChoices choices;
    if (elements.empty() || SelectedPointCount(PathStandIn(elements.front())) <= 0)
        return choices;
    MName* next = PropName(Prop::kNextSelected);
    MName* type = PropName(Prop::kPointType);
    int32_t common = -1;
    bool mixed = false;
    for (Object* o : elements) {
        auto* path = ObjectCast<Path>(PathStandIn(o));
        if (!path)
            continue;
        // The selected points form a chain: asking with -1 gives the first index, asking with an
        // index gives the next, and a negative answer ends it. The walk also stops once two types
        // have been met, as more points cannot change the result.
        for (int16_t i = path->GetShortProp(next, -1); i >= 0 && !mixed; i = path->GetShortProp(next, i)) {
            const int32_t t = path->GetShortProp(type, i);
            if (common < 0)
                common = t;
            else if (t != common)
                mixed = true;
        }
    }
    choices.corner = mixed || common != 0;
    choices.connector = mixed || common != 1;
    choices.curve = mixed || common != 2;
    return choices;
}

OpenCloseChoices OpenCloseToChoose(const std::vector<Object*>& elements) {
    using namespace menumgr_detail;
    OpenCloseChoices choices;
    if (elements.empty() || !ObjectCast<Path>(PathStandIn(elements.front())))
        return choices;
    choices.firstIsPath = true;
    // A closed path can be opened and an open one closed, so the flags are the reverse of the
    // state found. One path of each sort enables both.
    for (Object* o : elements)
        if (auto* path = ObjectCast<Path>(PathStandIn(o)))
            (path->IsClosed() ? choices.open : choices.close) = true;
    return choices;
}

// Unlike PointTypesToChoose, this accepts selected points on any of the elements, not just when
// the first one has them.
bool HasSelectedPoints(const std::vector<Object*>& elements) {
    using namespace menumgr_detail;
    for (Object* o : elements)
        if (ObjectCast<Path>(PathStandIn(o)) && SelectedPointCount(PathStandIn(o)) > 0)
            return true;
    return false;
}

bool HasSymbolInstance(const MenuSelection& s) {
    for (Object* e : s.elements)
        if (menumgr_detail::Is(e, menumgr_detail::kSymbolInstanceKind))
            return true;
    return false;
}

bool HasTransformMemory(DocMan* document) {
    TransformRecord last;
    if (!document)
        return false;
    // An identity matrix means that no transformation is remembered, so there is nothing to
    // repeat.
    document->GetTransformMemory(nullptr, &last);
    return (last.matrix.flags & kMtxIdentity) == 0;
}

bool HasPlainAttributedElement(DocMan* document) {
    using namespace menumgr_detail;
    // Reads the document's own selection and not the published summary, so DocumentChanged can
    // call it before a summary has been handled.
    List* selection = document ? document->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        Object* e = selection->At(i);
        // Blends, clipping groups, composite paths and texts in a path are left out although they
        // may pass as elements; one remaining element is enough.
        if ((Is(e, kElementKind) || Is(e, kVElementKind)) && !Is(e, kNewBlendKind) && !Is(e, kClipGroupKind) &&
            !Is(e, kCompositePathKind) && !Is(e, kTextInPathKind))
            return true;
    }
    return false;
}

bool IsDocModifiedForMenu(DocMan* document) {
    return document && document->IsModified();
}

namespace menumgr_detail {

// The items a document's kind decides, by a visit of the document: a main
// document enables its page items (the page ones only with more than one
// page), a master-page document has no pages, windows or printing of its
// own, and a symbol document has neither those nor guides nor master pages.
class ShowMenuDocChangedCallBack final : public DocumentContextCallback {
public:
    void VisitMainDocument(DocumentContext*, void* argument) override {
        // The argument is the document that ShowMenuDocChanged passes along with the visitor.
        auto* doc = static_cast<DocMan*>(argument);
        auto* pages = ObjectCast<MList>(doc->GetValue("PageList"));
        EnableAll({329, 497, 651}, pages && pages->Count() > 1);
        EnableAll({706, 708, 707, 640, 641, 794}, true);
    }
    void VisitMasterPageDocument(DocumentContext*, void*) override {
        EnableAll({493, 389, 574, 675, 300, 301, 329, 497, 651, 706, 708, 707, 801}, false);
        EnableAll({641, 794}, true);
    }
    void VisitSymbolDocument(DocumentContext*, void*) override {
        EnableAll({493, 389, 574, 675, 300, 301, 329, 497, 651, 706, 708, 707, 801,
                   640, 641, 794, 277, 289, 496, 536, 290, 343, 813},
                  false);
    }
};

// Has to run after the general enabling, because it takes some of it back: DocumentChanged turns
// on 300 and 301 for every document, and the visit greys them again for a master-page or symbol
// document.
void ShowMenuDocChanged(DocMan* doc) {
    ShowMenuDocChangedCallBack visitor;
    doc->Visit(&visitor, doc);
}

// The Combine items by the selection's path census, counting the unlocked
// paths (groups looked into): those that change each closed path with
// one closed path, those that change any path with one path, those that
// combine closed paths with two, Divide with a closed path among two. Then
// the Paths submenu's point and open/close items, by what they would
// change. Everything grey without a summary.
void EnablePathItems(SelectManager* census, const std::vector<Object*>& elements) {
    // One closed and one open path give closed 1 and all 2: the first two groups and item 658 are
    // enabled, while the group that needs two closed paths stays grey.
    const int16_t closed = census ? census->CountFigures(true, true, true) : 0;
    const int16_t all = census ? census->CountFigures(false, true, true) : 0;
    EnableAll({415, 419, 421}, closed >= 1);
    EnableAll({422, 414, 416}, all >= 1);
    EnableAll({423, 557, 420, 412, 413}, closed > 1);
    Enable(658, closed >= 1 && all >= 2);
    // Set Corner, Set Curve and Set Connector are the point types again;
    // Open Selected and Close Selected are Open and Close.
    const PointTypeChoices types = PointTypesToChoose(elements);
    EnableAll({569, 724}, types.corner);
    EnableAll({570, 725}, types.curve);
    EnableAll({571, 726}, types.connector);
    const OpenCloseChoices openClose = OpenCloseToChoose(elements);
    EnableAll({572, 705}, openClose.open);
    EnableAll({573, 704}, openClose.close);
    EnableAll({727, 728}, HasSelectedPoints(elements));
}

// The selected objects as elements for the envelope commands' test; an
// object that is no element stays as null, which that test counts as one
// that cannot go into an envelope.
std::vector<Element*> EnvelopeSelection(const std::vector<Object*>& elements) {
    std::vector<Element*> selection;
    for (Object* o : elements)
        selection.push_back(ObjectCast<Element>(o));
    return selection;
}

// The Envelope submenu and the perspective grid's two release items, each
// by the envelope commands' own test of the selection (798 releases as 697
// does, 797 removes as 698 does). Delete Preset follows whether the current
// preset is the user's own, as the preset list shows it when it changes.
void EnableEnvelopeItems(const std::vector<Object*>& elements) {
    const std::vector<Element*> selection = EnvelopeSelection(elements);
    for (int32_t id : {menu::kEnvelopeFromPreset, menu::kEnvelopeNewPreset, menu::kEnvelopeCopyShape,
                       menu::kEnvelopePaste, menu::kEnvelopeRelease, menu::kEnvelopeRemove, menu::kEnvelopeGrid,
                       menu::kEnvelopeRemoveAlt, menu::kEnvelopeReleaseAlt})
        Enable(id, EnvelopeCommandEnabled(selection, id));
    Enable(menu::kEnvelopeDeletePreset, CurrentPresetIsUser());
}

}  // namespace menumgr_detail

// --- The aide

bool MenuMgrAide::MailProbed() {
    // Looks the state up without creating it, so asking has no effect on the probe.
    auto* probe = Runtime::Get().StateIfPresent<menumgr_detail::MailProbe>();
    return probe && probe->probed;
}

// Ends an update. It must come after the last request, since the greying has to see what the rules
// finally asked for. The menu bar line itself is redrawn only on demand, and only if there is a
// frame window.
void MenuMgrAide::Finish(bool redraw) {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar)
        return;
    // The items whose commands nothing carries out stay grey, whatever the
    // rules above asked; the others show what the rules asked.
    bar->ApplyHandlerGreying();
    bar->MarkChanged(true);
    bar->FlushChanges();
    if (redraw)
        if (MApp* app = GetCurrentAide())
            if (app->GetFrameWindow())
                plat::drawMenuBar(app->GetFrameWindow());
}

// Of the keys that are routed here, RemoveOriginalPaths alone changes a check mark, on item 424;
// for the others just the common ending runs.
void MenuMgrAide::KeyToggled(Object* key, Object* value) {
    if (key == MNameIntern("RemoveOriginalPaths"))
        menumgr_detail::Check(424, menumgr_detail::YesValue(value));
    Finish();
}

// Sets the items that depend on what is selected. It uses document_ and not a parameter, so
// SetDocument or DocumentChanged must have run before. A missing document or summary greys them
// all in one go, except item 729, which stays on in both cases.
void MenuMgrAide::SelectionChanged(Object* summary) {
    using namespace menumgr_detail;
    DocMan* doc = document_;
    if (!doc || !summary) {
        EnableAll({428, 429, 260, 783, 265, 585, 519, 264, 259, 261, 526, 336, 278, 268, 337, 270, 567, 271, 279,
                   344, 291, 290, 343, 305, 784, 306, 674, 327, 339, 295, 297, 263, 309, 273, 286, 287, 321, 328, 507,
                   504, 676, 677, 693, 694, 695, 696, 697, 698, 699, 797, 798, 820, 819, 790, 791, 789, 505, 527,
                   604, 605, 606, 607, 608, 609, 564, 827, 804, 805},
                  false);
        EnablePathItems(nullptr, {});
        // This item follows the current preset and not the selection, so it is set even when
        // nothing is selected.
        Enable(menu::kEnvelopeDeletePreset, CurrentPresetIsUser());
        Enable(729, true);
        if (MApp* app = GetCurrentAide())
            app->EnableToolbarItem(729, true);
        Finish();
        return;
    }
    // The predicates below share this one snapshot, so they all judge the same selection.
    const MenuSelection s = MenuSelectionOf(summary, doc);
    const uint32_t F = s.flags;
    const int32_t n = s.count;
    const bool page = PageSelected(s);
    const bool hasAttr = false;  // the text attribute 21987 is not published yet
    EnableAll({669, 670, 671, 672, 673}, (F & 0x8) && (F & 0x4000));
    EnableAll({505, 527, 519}, true);
    Enable(585, SingleLinkedImport(s));
    Enable(428, SingleTextTarget(s));
    Enable(429, CanPasteOnto(s));
    EnableAll({260, 265, 264, 783}, n > 0 && !page);
    Enable(676, !(F & 0x1) && !(F & 0x4) && !s.elements.empty() && !page && !hasAttr);
    const bool editable = n > 0 && (F & 0x2);
    EnableAll({259, 261, 526, 336, 278, 268, 337}, editable);
    if (!editable && doc->PrintAreaToolActive()) {
        FixedRect area{};
        // While the print area tool is active, item 261 acts on the print area and needs no
        // editable selection. The area starts as zeros, and one without width or height, such as x
        // 0 to 100 with y 0 to 0, keeps the item grey.
        doc->GetPrintArea(&area, true);
        Enable(261, area.x0 < area.x1 && area.y0 < area.y1);
    }
    Enable(270, AllCombinableShapes(s));
    Enable(567, BlendAndShapePair(s));
    Enable(507, hasAttr);
    // At least one object, with flag 0x2 set and 0x4 clear; the same condition drives several
    // items below.
    const bool unlockedOwn = n >= 1 && (F & 0x2) && !(F & 0x4);
    Enable(279, unlockedOwn);
    Enable(344, (F & 0x10) || (F & 0x20));
    Enable(819, HasSymbolInstance(s) || unlockedOwn);
    EnableAll({820, 789}, HasSymbolInstance(s));
    EnableAll({790, 791, 804}, unlockedOwn);
    Enable(805, ElementsHaveBrush(s.elements));
    Enable(827, unlockedOwn);
    EnableAll({269, 677}, true);
    // Items 290 and 343 are only provisional at this point: the visit at the end greys both again
    // for a symbol document.
    Enable(290, (F & 0x2) && !(F & 0x4));
    Enable(343, (F & 0x1) && !(F & 0x4));
    Enable(263, SingleClipGroup(s));
    Enable(309, CanPasteInside(s));
    Enable(305, CanPaste(s));
    EnableAll({604, 605, 606, 607, 608, 609, 564}, n > 1 && (F & 0x2));
    // Pasteable content alone is not enough for these two; they also need a selected object that
    // is no page.
    EnableAll({306, 674}, CanPaste(s) && n >= 1 && !page);
    Enable(784, CanPasteSpecial(s));
    Enable(327, NoGroupedBlendParts(s));
    Enable(291, CanJoinPaths(ObjectCast<SelectManager>(summary)));
    // If the summary is no SelectManager the census is null, and the items that depend on the path
    // counts turn grey.
    EnablePathItems(ObjectCast<SelectManager>(summary), s.elements);
    EnableEnvelopeItems(s.elements);
    Enable(701, n >= 1 && !page);
    Enable(339, n > 0 && (F & 0x2) && HasTransformMemory(doc));
    Enable(271, TextWithPathFlags(s));
    Enable(504, UnlockedTextContainer(s));
    Enable(273, CanJoinTextAndPath(s, true));
    Enable(286, CanJoinTextAndPath(s, false));
    // Text > Detach From Path: a text inside or along a path is selected.
    Enable(287, std::any_of(s.elements.begin(), s.elements.end(), DetachesFromPath));
    Enable(321, n > 0 && (F & 0x4400));
    Enable(328, n >= 1 && !hasAttr && !page);
    Enable(660, HasPlainAttributedElement(doc) && !page);
    Enable(729, true);
    if (MApp* app = GetCurrentAide())
        app->EnableToolbarItem(729, true);
    // The document's kind decides the page and master-page items.
    ShowMenuDocChanged(doc);
    Finish();
}

// Sets the three mail items and puts the document's name into item 521. It reads document_, so the
// caller must have stored the current document.
void MenuMgrAide::UpdateMailItem() {
    using namespace menumgr_detail;
    MailProbe& probe = TheMailProbe();
    DocMan* doc = document_;
    // Probing waits until there is a document and mail is switched on.
    const bool switchedOn = plat::profileString("win.ini", "MAIL", "MAPI", "0") == "1";
    if (!probe.probed && doc && switchedOn) {
        // Marked before the result is known, so the probe is made once even if it finds no mail. A
        // call without a document or with mail switched off does not use it up.
        probe.probed = true;
        probe.available = ProbeSimpleMapi();
    }
    // The win.ini switch is read again on each call, so turning it off greys the items even after
    // a successful probe.
    const bool on = probe.available && doc && switchedOn;
    EnableAll({520, 521, 522}, on);
    if (!on)
        return;
    auto* binding = ObjectCast<IWDoc>(doc->GetValue("Document"));
    auto* file = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
    std::string name;
    if (file)
        file->GetName(name);
    // The item path separates its levels by backslashes, and only the part after the last one is
    // the item's own text: "File\Send" would give "Send". Starting from the path each time keeps
    // names from piling up in the caption.
    std::string standard = MenuItemPath(521);
    const size_t cut = standard.rfind('\\');
    if (cut != std::string::npos)
        standard = standard.substr(cut + 1);
    // A document without a file name shows the standard text alone; otherwise the name follows
    // after a blank.
    SetText(521, name.empty() ? standard : standard + " " + PathDisplayText(name));
}

void MenuMgrAide::AlterStatusChanged(Object*) {
    if (DocMan* doc = document_) {
        menumgr_detail::Enable(295, IsDocModifiedForMenu(doc));
        auto* binding = ObjectCast<IWDoc>(doc->GetValue("Document"));
        // Needs a file as well as changes, because going back means reading that file again.
        menumgr_detail::Enable(297, binding && binding->SameFile() && IsDocModifiedForMenu(doc));
    }
    // Also runs without a document, which greys the mail items.
    UpdateMailItem();
    Finish();
}

// Sets everything that depends on the document as such. The steps go from general to specific:
// first whole lists by whether there is a document, then items with a condition of their own, and
// last the visit for the document's kind. Moving a later step forward would let the lists
// overwrite it.
void MenuMgrAide::DocumentChanged(DocMan* doc) {
    using namespace menumgr_detail;
    // Stored first, since UpdateMailItem below reads the member and not the parameter.
    document_ = doc;
    const bool has = doc != nullptr;
    if (!has) {
        // With a document, 339 and 328 are left alone here, because SelectionChanged decides them.
        EnableAll({339, 328}, false);
        EnableAll({808, 809, 811, 807, 810, 812, 814}, false);
    }
    EnableAll({679, 668, 669, 670, 671, 672, 673, 793, 795, 258, 300, 397, 398, 659, 399, 342, 304, 432, 537, 275,
               388, 311, 577, 702, 534, 536, 276, 277, 289, 324, 326, 325, 390, 391, 315, 506, 454, 547, 565, 566,
               507, 493, 299, 302, 531, 310, 314, 301, 545, 535, 680, 681, 682, 782, 801, 813},
              has);
    if (has) {
        // The list above has just enabled 342 and 304 together with the rest; they go back to grey
        // if there is no command to redo or undo.
        Enable(342, doc->GetValue("UndoneCmd") != nullptr);
        Enable(304, doc->GetValue("DoneCmd") != nullptr);
    }
    EnableAll({495, 417, 424, 496, 296, 389, 574, 675, 504, 663, 677}, has);
    // Import Symbols works on any document; Export Symbols needs a symbol
    // to offer.
    Enable(829, has);
    // The test of has comes first because doc may be null in the calls that follow it. A document
    // without a block passes on a null library.
    Enable(830, has && !SymbolsOfTree(ObjectCast<SymbolLibrary>(doc->AccessBlock()
                                                                     ? doc->AccessBlock()->PeekSymbolLibrary()
                                                                     : nullptr))
                              .empty());
    // Listed Window chooses among the open documents' windows: with none
    // there is nothing to choose.
    Enable(347, has);
    Enable(660, HasPlainAttributedElement(doc));
    Enable(661, false);  // the document option byte is not published yet
    if (has) {
        // The marks are read from the document's values. Without a document they are not touched.
        Check(326, YesValue(doc->FindValue("SnapToGrid")));
        Check(325, YesValue(doc->FindValue("SnapToGuides")));
        Check(324, YesValue(doc->FindValue("SnapToPoints")));
        Check(276, YesValue(doc->FindValue("DrawGrid")));
        Check(319, YesValue(doc->FindValue("TextRulersVisible")));
        Layer* guides = doc->GetGuidesLayer();
        // These two marks come from the guides layer itself; a document without that layer shows
        // both unchecked.
        Check(277, guides && guides->IsVisible());
        Check(289, guides && guides->IsLocked());
    }
    Block* block = has ? doc->AccessBlock() : nullptr;
    // Both submenus are rebuilt without a document too, with a null block, so entries of the
    // former document do not stay behind.
    RebuildCustomViewsMenu(block);
    if (has)
        Enable(666, doc->GetValue("PreviousCustomView") != nullptr);
    RebuildPerspectiveGridMenu(doc, block);
    UpdateMailItem();
    auto* binding = has ? ObjectCast<IWDoc>(doc->GetValue("Document")) : nullptr;
    Enable(295, binding && binding->SameFile() && IsDocModifiedForMenu(doc));
    // Revert reads the document's file again: a document that has no file
    // yet has nothing to go back to.
    Enable(297, binding && binding->SameFile() && IsDocModifiedForMenu(doc));
    Enable(576, true);
    if (has)
        ShowMenuDocChanged(doc);
    Finish();
}

// Shows flag 1 of the active view as the check of item 314. A missing document or view clears the
// mark, but only a missing document greys the item.
void MenuMgrAide::ChangedFlagsChanged(DocMan* doc) {
    auto* view = ObjectCast<DocumentView>(doc ? doc->GetValue("ActiveView") : nullptr);
    menumgr_detail::Check(314, doc && view && doc->GetViewFlag(view, 1));
    menumgr_detail::Enable(314, doc != nullptr);
    Finish();
}

// While the text dialog is up, the items that act on the document are greyed and a fixed set stays
// available for the text. When it closes, the items that it greyed are set again from the document
// and the selection.
void MenuMgrAide::ModalTextDialogChanged(Object* dialog, DocMan* doc) {
    using namespace menumgr_detail;
    if (dialog) {
        // Only the bare prefixes are shown while the dialog is up; NameUndoItem adds the command's
        // name at the next change of a command.
        SetText(342, LoadListString(kUndoRedoList, 9));
        SetText(304, LoadListString(kUndoRedoList, 10));
        EnableAll({258, 294, 293, 389, 574, 675, 295, 301, 296, 504, 545, 782, 535, 265, 264, 526, 336, 278, 268, 337,
                   270, 567, 271, 496, 279, 344, 291, 290, 343, 306, 327, 339, 297, 263, 309, 273, 286, 287, 321, 328,
                   428, 429, 676, 505, 527, 820, 819, 790, 791, 789, 299, 300, 302, 298, 303, 490, 491, 495, 503,
                   323},
                  false);
        // Enabled without looking at the selection or the pasteboard, unlike in SelectionChanged.
        EnableAll({507, 260, 783, 784, 305, 259, 315, 506, 454, 547, 565, 566, 390, 391}, true);
    } else {
        EnableAll({294, 293, 298, 303, 490, 491, 503, 323}, true);
        EnableAll({301, 296, 258, 389, 574, 675, 299, 300, 302, 496, 495, 545, 782, 535}, doc != nullptr);
        if (doc) {
            // The selection is read afresh, because Notify does not pass selection changes on
            // while the dialog is up.
            const MenuSelection s = MenuSelectionOf(doc->GetValue("SelectionInfo"), doc);
            Enable(428, SingleTextTarget(s));
            Enable(429, CanPasteOnto(s));
            Enable(295, IsDocModifiedForMenu(doc));
        }
    }
    Finish();
}

// Repeats the paste rules of SelectionChanged against the present selection, since the pasteboard
// can change while the selection does not. Without a document there is nothing to set, and it
// returns at once.
void MenuMgrAide::PasteboardChanged(Object*) {
    using namespace menumgr_detail;
    DocMan* doc = document_;
    if (!doc)
        return;
    const MenuSelection s = MenuSelectionOf(doc->GetValue("SelectionInfo"), doc);
    const bool inside = CanPasteInside(s);
    Enable(309, inside);
    const bool paste = CanPaste(s);
    Enable(305, paste);
    EnableAll({306, 674}, paste && s.count > 0);
    EnableAll({260, 783}, s.count > 0);
    EnableAll({259, 261}, s.count > 0 && (s.flags & 0x2));
    Enable(428, SingleTextTarget(s));
    Enable(429, CanPasteOnto(s));
    Enable(784, CanPasteSpecial(s));
    // Paste as Envelope needs something on the clipboard too.
    Enable(menu::kEnvelopePaste, EnvelopeCommandEnabled(EnvelopeSelection(s.elements), menu::kEnvelopePaste));
    Finish();
}

// Item 666 goes back to the previous custom view, so it is available only while one is recorded.
void MenuMgrAide::CustomViewChanged(bool flag) {
    menumgr_detail::Enable(666, flag);
    Finish();
}

namespace menumgr_detail {

// Builds the whole caption anew, because SetText replaces all of it, the accelerator included.
// With the prefix "Undo " and a command named "Move" the result is "Undo Move", followed by the
// accelerator text of the item. Without a command the prefix stays and the item is greyed.
void NameUndoItem(int32_t id, int32_t prefixItem, Command* command) {
    std::string text = LoadListString(kUndoRedoList, prefixItem);
    if (command && command->GetName())
        text += std::string(command->GetName()->GetText());
    if (const std::vector<plat::Accel>* table = GetFrameAccelerators())
        text += AccelText(*table, uint32_t(id));
    SetText(id, text);
    Enable(id, command != nullptr);
}

}  // namespace menumgr_detail

void MenuMgrAide::DoneCmdChanged(Command* command) {
    // The command last done is the one that undo takes back, so it names item 304; the command
    // last undone names item 342 in the same way below.
    menumgr_detail::NameUndoItem(304, 10, command);
    Finish();
}

void MenuMgrAide::UndoneCmdChanged(Command* command) {
    menumgr_detail::NameUndoItem(342, 9, command);
    Finish();
}

void MenuMgrAide::TestMovieViewActive() {
    // Greys the document items as if no view were active. This must come first, since it also
    // turns off the four items enabled next.
    ActiveViewChanged(nullptr);
    // The test window answers File > Close and Save As itself.
    menumgr_detail::EnableAll({813, 814, 258, 296}, true);
    Finish(true);
}

// Brings the bar in line with another window. A null view clears both the document and the
// selection part. With a view, the document is handled before the selection, which relies on the
// stored document. The bar is redrawn at the end in either case.
void MenuMgrAide::ActiveViewChanged(DocumentView* view) {
    using namespace menumgr_detail;
    if (!view) {
        DocumentChanged(nullptr);
        SelectionChanged(nullptr);
        Finish(true);
        return;
    }
    // Cleared before the document is handled: DocumentChanged turns 258, 397, 398, 659, 399 and
    // 813 on again, whereas 807 to 812 and 814 stay grey for a document view.
    EnableAll({808, 809, 811, 807, 810, 812, 813, 814, 258, 397, 398, 659, 399}, false);
    if (DocMan* doc = view->GetDocMan()) {
        DocumentChanged(doc);
        SelectionChanged(doc->GetValue("SelectionInfo"));
        // The Rulers check belongs to the view: a window brought to the
        // front, or opened with its rulers shown, publishes no flag change.
        ChangedFlagsChanged(doc);
    }
    Finish(true);
}

// --- The manager

MenuMgr::~MenuMgr() = default;

// The caller receives a manager that is fully set up. If Init throws, the half-made object is
// deleted and the exception goes on to the caller.
MenuMgr* NewMenuMgr() {
    auto* manager = new MenuMgr();
    try {
        manager->Init(MenuMgr::kClassId);
    } catch (...) {
        delete manager;
        throw;
    }
    return manager;
}

Object* MenuMgr::CreateAide() {
    auto* aide = NewObject<MenuMgrAide>();
    aide->Init(classid::kMenuMgrAide);
    return aide;
}

// Gives null if there is no aide or it is of another type, so each caller tests the result.
MenuMgrAide* MenuMgr::GetMenuAide() {
    return dynamic_cast<MenuMgrAide*>(GetAide());
}

// Looked up on the board at each call and not cached, so it follows a change of board by itself.
DocMan* MenuMgr::GetDocument() const {
    BlackBoard* board = GetBoard();
    return board ? ObjectCast<DocMan>(board->Lookup(MNameIntern("DocMan"))) : nullptr;
}

void MenuMgr::AttachDocument() {
    DocPanel::AttachDocument();
    ListenToMenuKeys();
}

// Moves the manager to another board; an object that is no BlackBoard leaves it where it is. The
// subscriptions are dropped before SetBoard, while the manager still holds the old board, and are
// then made again on the new one.
void MenuMgr::AttachDocument(Object* board) {
    auto* docBoard = ObjectCast<BlackBoard>(board);
    if (!docBoard)
        return;
    Unsubscribe(nullptr);
    SetBoard(docBoard);
    Subscribe(MNameIntern("CurrentDocBB"), 1, false);
    ListenToMenuKeys();
}

void MenuMgr::ListenToMenuKeys() {
    // The aide is given the document before the keys are subscribed, so that it does not work from
    // the former board's document.
    if (MenuMgrAide* aide = GetMenuAide())
        aide->SetDocument(GetDocument());
    for (const char* key : menumgr_detail::kMenuKeys)
        Subscribe(MNameIntern(key), 1, true);
}

// Recomputes the bar without waiting for a notification. DocumentChanged must come first, since
// SelectionChanged uses the document that it stores.
void MenuMgr::UpdateEnabling() {
    if (MenuMgrAide* aide = GetMenuAide()) {
        DocMan* doc = GetDocument();
        aide->DocumentChanged(doc);
        aide->SelectionChanged(doc ? doc->GetValue("SelectionInfo") : nullptr);
    }
}

void MenuMgr::Notify(Object* key, Object* value) {
    using namespace menumgr_detail;
    // A change of the board itself is left to the base class and needs no aide.
    if (key == MNameIntern("CurrentDocBB")) {
        DocPanel::Notify(key, value);
        return;
    }
    MenuMgrAide* aide = GetMenuAide();
    if (!aide)
        return;
    DocMan* doc = GetDocument();
    aide->SetDocument(doc);
    // While the dialog is up, a change of any other key ends in the dialog's rules too; otherwise
    // a new selection would enable items that the dialog keeps grey. When the key itself turns
    // null, the same call restores the items.
    Object* modal = GetValue(MNameIntern("ModalTextDialog"));
    if (key == MNameIntern("ModalTextDialog") || modal) {
        aide->ModalTextDialogChanged(modal, doc);
        return;
    }
    auto named = [key](const char* name) { return key == MNameIntern(name); };
    // Tested before the plain ActiveView case, which would handle the viewer as an ordinary
    // document view.
    if (named("ActiveView") && value && value->GetClassId() == classid::kSWFViewer) {
        aide->TestMovieViewActive();
    } else if (named("ActiveView")) {
        aide->ActiveViewChanged(ObjectCast<DocumentView>(value));
    } else if (named("DocMan")) {
        aide->DocumentChanged(ObjectCast<DocMan>(value));
    } else if (named("SelectionInfo")) {
        aide->SelectionChanged(value);
    } else if (named("UndoneCmd")) {
        aide->UndoneCmdChanged(ObjectCast<Command>(value));
    } else if (named("DoneCmd")) {
        aide->DoneCmdChanged(ObjectCast<Command>(value));
    } else if (named("ChangedFlags")) {
        aide->ChangedFlagsChanged(doc);
    } else if (named("DocAlterStatus")) {
        aide->AlterStatusChanged(value);
    } else if (named("Pasteboard")) {
        aide->PasteboardChanged(value);
    } else if (named("SnapToGrid") || named("SnapToGuides") || named("SnapToPoints") || named("DrawGrid") ||
               named("LayerChanged") || named("TextRulersVisible") || named("RemoveOriginalPaths")) {
        aide->KeyToggled(key, value);
    } else if (named("CustomViewsChanged")) {
        // The reset to no at the end of this branch changes the same key, and this test keeps that
        // change from starting the work again.
        if (!YesValue(value) || !doc)
            return;
        Block* block = doc->AccessBlock();
        RebuildCustomViewsMenu(block);
        MList* views = block ? block->GetCustomViews() : nullptr;
        // Tells whether the view recorded under the given key is still in the document's list; a
        // value that is no string counts as gone.
        auto stillThere = [&](const char* name) {
            auto* text = ObjectCast<MString>(doc->GetValue(name));
            return text && FindCustomViewRecord(views, text->GetText());
        };
        // A recorded view that has been deleted is forgotten before item 666 is set, so the item
        // cannot offer a view that no longer exists.
        if (doc->GetValue("PreviousCustomView") && !stillThere("PreviousCustomView"))
            doc->SetValue("PreviousCustomView", nullptr);
        aide->CustomViewChanged(doc->GetValue("PreviousCustomView") != nullptr);
        if (doc->GetValue("CurrentCustomView") && !stillThere("CurrentCustomView"))
            doc->SetValue("CurrentCustomView", nullptr);
        // Done last, when the submenu and both recorded names agree with the list again.
        doc->SetValue("CustomViewsChanged", SharedNo());
    } else if (named("PreviousCustomView")) {
        aide->CustomViewChanged(value != nullptr);
    }
}

}  // namespace iw
