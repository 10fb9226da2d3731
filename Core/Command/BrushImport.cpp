#include "Core/Command/BrushImport.h"

#include <exception>

#include "Core/Command/PasteBd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Props/PropLst.h"
#include "symbols/Brush.h"

namespace iw {

namespace brush_import_detail {
constexpr int32_t kImportName = 54;
// Colours, dash patterns, styles, elements and brushes of the source.
constexpr int32_t kPasteAll = 31;
constexpr int16_t kPasteKind = 3;
}  // namespace brush_import_detail

bool ImportBrushesInto(DocMan* document, const std::vector<Object*>& brushes, Block* source) {
    using namespace brush_import_detail;
    Block* target = document ? document->AccessBlock() : nullptr;
    auto* targetList = target ? ObjectCast<BrushList>(target->GetBrushList()) : nullptr;
    if (!targetList || brushes.empty())
        return false;
    try {
        // The brushes go first into a document of their own (a clipboard
        // document), named for the target, then come over by a paste.
        OPtr<Object> scratch;
        {
            CurrentDocContextScope none(nullptr);
            scratch = NewClipboardDocument();
        }
        Block* temporary = ClipboardBlock(scratch.get());
        if (!temporary)
            return false;
        if (MList* lists = GetScratchPropLstList())
            lists->RemoveAll();
        // Copies of brush strokes made meanwhile are made for the document
        // the brushes are in: the temporary one, then the target.
        SetBrushGenerationDocument(dynamic_cast<DocumentContext*>(scratch.get()));
        int32_t copied = 0;
        for (Object* object : brushes) {
            auto* brush = ObjectCast<Brush>(object);
            if (!brush)
                continue;
            auto* copy = ObjectCast<Brush>(DuplicateBrush(brush, source, temporary, nullptr));
            if (!copy)
                continue;
            OPtr<Object> name = targetList->MakeCopyName(copy->GetName(), true);
            copy->SetName(name.get());
            ++copied;
        }
        if (!copied)
            return false;
        SetBrushGenerationDocument(document);
        CurrentDocContextScope scope(document);
        OPtr<PasteCmd> command(PasteCmd::Create(document, GetCommandName(kImportName), nullptr, scratch.get(),
                                                kPasteKind, FixedPoint{0, 0}, FixedRect{0, 0, 0, 0},
                                                kPasteOrderNone, nullptr, false, kPasteAll));
        if (!command)
            return false;
        document->DoCommand(command.get());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace iw
