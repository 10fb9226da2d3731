/*
 * Wraps the pair exchange of AssocCmd with what a transform needs besides. Do and Undo put the
 * matching transform centre into the document before the base class runs; Apply and Revert enclose
 * the exchange between two watcher events and then refresh the text columns it touched. Without a
 * document the centre, the events and the redraws are left out, but the base class is still
 * called.
 */
#include "Core/Command/XformCmd.h"

#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"

namespace iw {

IW_REGISTER_CLASS(XformCmd);

namespace xform_cmd_detail {

// The text of a text column (a list of paragraphs), a paragraph's pending
// layout mark, and the column's compose-again mark.
constexpr TagId kColumnTextTag = 5105;
constexpr TagId kParagraphPendingTag = 5610;
constexpr TagId kColumnRecomposeTag = 4850;

// Walks the column's paragraphs and stops at the first whose pending tag holds a nonzero number or
// an object. A column whose text is not a list answers false, and null paragraphs are passed over.
bool HasPendingParagraph(Object* column) {
    TagValue text;
    column->GetTag(kColumnTextTag, &text);
    auto* paragraphs = ObjectCast<MList>(text.AsObject());
    for (int32_t i = 0; paragraphs && i < paragraphs->Count(); ++i) {
        Object* paragraph = paragraphs->At(i);
        if (!paragraph)
            continue;
        TagValue pending;
        paragraph->GetTag(kParagraphPendingTag, &pending);
        if (pending.AsInt() != 0 || pending.AsObject())
            return true;
    }
    return false;
}

}  // namespace xform_cmd_detail

XformCmd::XformCmd() = default;
XformCmd::XformCmd(const XformCmd& other) = default;
XformCmd::~XformCmd() = default;

XformCmd* XformCmd::Create(DocMan* document, MName* name, const TransformRecord& record,
                           const FixedPoint* centreBefore, const FixedPoint* centreAfter) {
    return CreateCommand<XformCmd>(document, name, record, centreBefore, centreAfter);
}

XformCmd* NewXformCmd(DocMan* document, MName* name, const TransformRecord& record, const FixedPoint* centreBefore,
                      const FixedPoint* centreAfter) {
    return XformCmd::Create(document, name, record, centreBefore, centreAfter);
}

// A null centre becomes (0, 0), the value StoreCentre takes as nothing to store. A real centre
// lying exactly at the origin is therefore treated as none, too.
void XformCmd::Init(DocMan* document, MName* name, const TransformRecord& record, const FixedPoint* centreBefore,
                    const FixedPoint* centreAfter) {
    AssocCmd::Init(document, name);
    record_ = record;
    centreBefore_ = centreBefore ? *centreBefore : FixedPoint{0, 0};
    centreAfter_ = centreAfter ? *centreAfter : FixedPoint{0, 0};
}

void XformCmd::StoreCentre(FixedPoint centre) {
    if (centre.x == 0 && centre.y == 0)
        return;
    // The centre is this method's own copy, so the stored members stay as they are whatever
    // happens through the pointer.
    if (DocMan* document = GetDocMan())
        document->AccessSnapState(&centre, false);
}

void XformCmd::Do() {
    StoreCentre(centreAfter_);
    AssocCmd::Do();
}

void XformCmd::Undo() {
    StoreCentre(centreBefore_);
    AssocCmd::Undo();
}

void XformCmd::Apply() {
    DocMan* document = GetDocMan();
    if (document)
        document->NotifyWatchers(2, this);
    AssocCmd::Apply();
    // The columns are refreshed before event 3, so watchers of that event find the redraws already
    // queued.
    RefreshTextColumns(false);
    if (document)
        document->NotifyWatchers(3, this);
}

void XformCmd::Revert() {
    DocMan* document = GetDocMan();
    if (document)
        document->NotifyWatchers(2, this);
    AssocCmd::Revert();
    // This has to follow the exchange: the elements keep their identity and trade contents, so
    // only now do the columns hold the paragraphs that are checked for a pending layout.
    RefreshTextColumns(true);
    if (document)
        document->NotifyWatchers(3, this);
}

void XformCmd::RefreshTextColumns(bool backward) {
    DocMan* document = GetDocMan();
    for (int32_t i = 0; i < Count(); ++i) {
        const Entry& entry = GetEntry(i);
        auto* column = ObjectCast<Element>(entry.target.get());
        // Entries without a replacement had nothing exchanged, and elements other than text
        // columns need no refresh here.
        if (!column || !entry.replacement || !column->IsKindOf(classid::kTextColumn))
            continue;
        // The mark goes on before the redraw is queued, and it is set even when there is no
        // document to queue the redraw with.
        if (backward && xform_cmd_detail::HasPendingParagraph(column)) {
            const TagValue on = TagValue::Int(1);
            column->PutTag(xform_cmd_detail::kColumnRecomposeTag, &on);
        }
        if (document)
            document->QueueRedraw(column, 0);
    }
}

// The cast relies on the other object being an XformCmd as well. A field added to the class has to
// be exchanged here too, or it would stay behind when the rest changes sides.
void XformCmd::SwapMembers(Object& other) {
    AssocCmd::SwapMembers(other);
    auto& o = static_cast<XformCmd&>(other);
    std::swap(record_, o.record_);
    std::swap(centreBefore_, o.centreBefore_);
    std::swap(centreAfter_, o.centreAfter_);
    std::swap(mode_, o.mode_);
}

}  // namespace iw
