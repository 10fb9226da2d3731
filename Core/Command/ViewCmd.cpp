/*
 * Replays a list of custom-view edits in either direction with the same helpers. Do removes, adds
 * and then changes; Undo changes, adds and then removes. Both end by turning the records round, so
 * the records describe the next run rather than the one just made, and the two have to alternate.
 * Without a document neither run touches the views or the records.
 */
#include "Core/Command/ViewCmd.h"

#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Object/MString.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Db/CustomViews.h"

namespace iw {

IW_REGISTER_CLASS(ViewCmd);

namespace viewcmd_detail {

// A missing name reads as empty text, so the callers need no null check of their own.
std::string_view NameText(const OPtr<MString>& name) {
    return name ? name->GetText() : std::string_view();
}

}  // namespace viewcmd_detail

ViewCmd::~ViewCmd() = default;

ViewCmd* ViewCmd::Create(DocMan* document, MName* name, const ViewEditRecord* records, int32_t count) {
    return CreateCommand<ViewCmd>(document, name, records, count);
}

void ViewCmd::Init(DocMan* document, MName* name, const ViewEditRecord* records, int32_t count) {
    Command::Init(classid::kViewCmd, document, name);
    // A negative count is taken as 0 here, because converted to size_t it would ask for an
    // enormous reservation.
    records_.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        ViewEditRecord copy = records[i];
        if (copy.operation != kViewEditChange)
            copy.secondName.reset();
        records_.push_back(std::move(copy));
    }
}

void ViewCmd::RemoveViews(DocMan* document) {
    for (const ViewEditRecord& r : records_)
        if (r.operation == kViewEditRemove)
            RemoveCustomView(document, viewcmd_detail::NameText(r.name));
}

void ViewCmd::AddViews(DocMan* document) {
    // One record goes to the end; several go back to their own places.
    const bool atEnd = records_.size() < 2;
    // The place is the record's index in the whole list, not a count of the adds. Three views
    // removed together come back at places 0, 1 and 2, in rising order, so the earlier ones are
    // already there when a later one goes in.
    for (size_t i = 0; i < records_.size(); ++i) {
        const ViewEditRecord& r = records_[i];
        if (r.operation == kViewEditAdd)
            AddCustomView(document, atEnd ? -1 : int32_t(i), int16_t(r.drawMode), r.zoom, r.x, r.y,
                          viewcmd_detail::NameText(r.name));
    }
}

void ViewCmd::ChangeViews(DocMan* document) {
    for (ViewEditRecord& r : records_) {
        if (r.operation != kViewEditChange)
            continue;
        int16_t mode = 0;
        Fixed zoom = 0;
        FixedPoint centre{};
        // The present values have to be read before SetCustomView replaces them; they are what the
        // next run puts back.
        const bool found = ParseCustomViewRecord(FindCustomView(document, viewcmd_detail::NameText(r.secondName)),
                                                 &mode, &zoom, &centre, nullptr);
        SetCustomView(document, viewcmd_detail::NameText(r.secondName), int16_t(r.drawMode), r.zoom, r.x, r.y,
                      viewcmd_detail::NameText(r.name));
        // When the view can't be found or read, the record keeps its own values, but its names are
        // still exchanged below.
        if (found) {
            r.drawMode = mode;
            r.zoom = zoom;
            r.x = centre.x;
            r.y = centre.y;
        }
        // Renaming A to B starts with secondName A and name B. After the run secondName is B and
        // name is A, so the next run looks up B and names it A again.
        std::swap(r.name, r.secondName);
    }
}

void ViewCmd::FlipAndAnnounce(DocMan* document) {
    for (ViewEditRecord& r : records_) {
        if (r.operation == kViewEditAdd)
            r.operation = kViewEditRemove;
        else if (r.operation == kViewEditRemove)
            r.operation = kViewEditAdd;
    }
    document->SetValue("CustomViewsChanged", SharedYes());
}

bool ViewCmd::IsEmpty() const {
    DocMan* document = GetDocMan();
    for (const ViewEditRecord& r : records_) {
        // An add, a remove or a missing document settles the answer at once; the remaining checks
        // are for change records.
        if (r.operation != kViewEditChange || !document)
            return false;
        const std::string_view before = viewcmd_detail::NameText(r.secondName);
        if (viewcmd_detail::NameText(r.name) != before)
            return false;
        int16_t mode = 0;
        Fixed zoom = 0;
        FixedPoint centre{};
        if (!ParseCustomViewRecord(FindCustomView(document, before), &mode, &zoom, &centre, nullptr))
            return false;
        if (mode != r.drawMode || zoom != r.zoom || centre.x != r.x || centre.y != r.y)
            return false;
    }
    return true;
}

void ViewCmd::Do() {
    DocMan* document = GetDocMan();
    if (!document)
        return;
    RemoveViews(document);
    AddViews(document);
    ChangeViews(document);
    FlipAndAnnounce(document);
}

// By now the records Do removed are marked as adds and the ones it added as removes, so the same
// helpers take the steps back in the opposite order.
void ViewCmd::Undo() {
    DocMan* document = GetDocMan();
    if (!document)
        return;
    ChangeViews(document);
    AddViews(document);
    RemoveViews(document);
    FlipAndAnnounce(document);
}

}  // namespace iw
