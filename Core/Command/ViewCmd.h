#pragma once
// ViewCmd: the undoable change of a document's custom views. It holds one
// edit record per view (add, remove or change) and replays them; after
// every run the operations of the add and remove records are exchanged, so
// that the next run (an undo, then a redo) does the opposite. A change
// record keeps the values it replaced and exchanges its two names, so that
// it undoes itself. Every run sets the document's "CustomViewsChanged" to
// yes, which makes the menus rebuild their custom-view items.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Db/Command.h"

namespace iw {

class MString;

// What a record does.
inline constexpr int32_t kViewEditAdd = 1;
inline constexpr int32_t kViewEditRemove = 2;
inline constexpr int32_t kViewEditChange = 3;

// One custom view as the editors hand it over: its values, its name (for a
// change the name after editing) and, for a change, the name before.
struct ViewEditRecord {
    Fixed zoom = 0;
    Fixed x = 0;
    Fixed y = 0;
    OPtr<MString> name;
    OPtr<MString> secondName;
    int32_t operation = kViewEditAdd;
    int32_t drawMode = 0;
};

class ViewCmd : public Command {
    IW_OBJECT_CLASS(ViewCmd, classid::kViewCmd)
public:
    ViewCmd() = default;
    ~ViewCmd() override;

    // The command over copies of the records (the names are shared, the
    // second name kept for change records only). -108 when memory runs out.
    static ViewCmd* Create(DocMan* document, MName* name, const ViewEditRecord* records, int32_t count);
    void Init(DocMan* document, MName* name, const ViewEditRecord* records, int32_t count);
    using Command::Init;

    void Do() override;
    void Undo() override;
    // True when running it would leave the views as they are: no record
    // adds or removes one, and every change record names a view of the
    // document that already has its name and values (no records at all is
    // empty too).
    bool IsEmpty() const override;

    const std::vector<ViewEditRecord>& GetRecords() const { return records_; }

private:
    void RemoveViews(DocMan* document);
    void AddViews(DocMan* document);
    void ChangeViews(DocMan* document);
    void FlipAndAnnounce(DocMan* document);

    std::vector<ViewEditRecord> records_;
};

}  // namespace iw
