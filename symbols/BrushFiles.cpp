#include "symbols/BrushFiles.h"

#include <exception>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentFiles.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Props/PropLst.h"
#include "symbols/Brush.h"

namespace iw {

bool WriteBrushFile(MFile* file, const std::vector<Object*>& brushes, DocMan* source) {
    if (!file || brushes.empty())
        return false;
    OPtr<DocMan> made;
    // The save is an export: the new document is not bound to the file and
    // the source's state is left alone. Cleared on every way out.
    struct ExportSave {
        ExportSave() { SetLibraryExport(true); }
        ~ExportSave() { SetLibraryExport(false); }
    };
    try {
        made = OPtr<DocMan>(DocMan::Create());
        if (!made)
            return false;
        OPtr<IWDoc> binding(IWDoc::Create(nullptr, file));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        {
            CurrentDocContextScope scope(made.get());
            binding->NewContent(false);
        }
        made->TakeContent(binding.get());
        Block* target = made->AccessBlock();
        Block* from = source ? source->AccessBlock() : nullptr;
        if (!target)
            return false;
        // Copies of property lists made for an earlier copy must not stand
        // in for this document's.
        if (MList* scratch = GetScratchPropLstList())
            scratch->RemoveAll();
        for (Object* brush : brushes)
            if (ObjectCast<Brush>(brush))
                DuplicateBrush(brush, from, target, made.get());
        bool saved = false;
        {
            ExportSave exporting;
            saved = made->SaveAs(file);
        }
        made->Close();
        return saved;
    } catch (const std::exception&) {
        if (made) {
            try {
                made->Close();
            } catch (const std::exception&) {
            }
        }
        return false;
    }
}

}  // namespace iw
