/*
 * Both runs look the block's list up again through the document instead of keeping a pointer to
 * it, and do nothing when the document, block, list or pattern is missing.
 */
#include "Core/Command/LinePatCmd.h"

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"

namespace iw {

IW_REGISTER_CLASS(LinePatCmd);

namespace line_pat_cmd_detail {

MList* DashList(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<MList>(block->GetDashPatterns()) : nullptr;
}

}  // namespace line_pat_cmd_detail

LinePatCmd::~LinePatCmd() {
    // Balances the RetainObj in NewLinePatCmd.
    ReleaseObj(pattern_);
}

LinePatCmd* NewLinePatCmd(DocMan* document, MName* name, Object* pattern) {
    return NewObjectWith<LinePatCmd>([&](LinePatCmd& cmd) {
        cmd.Command::Init(classid::kLinePatCmd, document, name);
        cmd.pattern_ = RetainObj(pattern);
    });
}

void LinePatCmd::Do() {
    DocMan* document = GetDocument();
    MList* list = line_pat_cmd_detail::DashList(document);
    if (!list || !pattern_)
        return;
    // The count is read before the call: with five patterns in the list it passes 5, one past the
    // last index.
    document->AddToBlockList(list, pattern_, static_cast<int16_t>(list->Count()));
}

void LinePatCmd::Undo() {
    DocMan* document = GetDocument();
    MList* list = line_pat_cmd_detail::DashList(document);
    if (!list || !pattern_)
        return;
    document->RemoveFromBlockList(list, pattern_);
}

}  // namespace iw
