#pragma once
// MasterPageDocMan: the document in which a master page is edited, a
// sub-document of the main document (it shares the main document's content
// and command stack through BaseDocMan). Its page list holds only the
// master page's own page record, which is also its current page; its edited
// object is the master page's symbol class.
//
// This is the document's identity and its page: the layer symbols, the
// item-change watching that keeps the pages using the master in step, and
// the pending guides come with the master-page symbols.

#include "Core/Db/BaseDocMan.h"
#include "Core/Object/SymbolClassIds.h"

namespace iw {

class MasterPageDocMan : public BaseDocMan {
    IW_OBJECT_CLASS(MasterPageDocMan, classid::kMasterPageDocMan)
public:
    ~MasterPageDocMan() override;
    // The sub-document of main editing the master page (its symbol class)
    // whose page record is page (retained; null: none yet). -108 when
    // memory runs out; the caller holds the result.
    static MasterPageDocMan* Create(DocMan* main, Object* masterPage, Object* page);
    // The master page's page record, or null.
    Object* GetPage() const { return page_.get(); }
    // The bounds of the master page's page record.
    void GetContentBounds(FixedRect* out) override;

private:
    MasterPageDocMan(DocMan* main, Object* masterPage, Object* page);
    OPtr<Object> page_;
};

}  // namespace iw
