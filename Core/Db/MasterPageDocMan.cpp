#include "Core/Db/MasterPageDocMan.h"

#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"

namespace iw {

MasterPageDocMan::MasterPageDocMan(DocMan* main, Object* masterPage, Object* page)
    : BaseDocMan(main, masterPage), page_(page) {
    SetMasterPageDocument(true);
    if (page)
        if (MList* pages = GetPageList())
            pages->Append(page);
}

MasterPageDocMan::~MasterPageDocMan() = default;

MasterPageDocMan* MasterPageDocMan::Create(DocMan* main, Object* masterPage, Object* page) {
    return new MasterPageDocMan(main, masterPage, page);
}

void MasterPageDocMan::GetContentBounds(FixedRect* out) {
    *out = FixedRect{};
    if (page_)
        *out = PageGetRect(page_.get());
}

}  // namespace iw
