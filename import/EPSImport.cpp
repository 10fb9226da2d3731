/*
 * Creates placed EPS elements and carries the colours that their PostScript comments name into a
 * block's colour list. Both colour getters share one scan, which opens the graphic's content
 * stream, fills a new list for the caller and closes the stream. The import runs that scan twice,
 * definitions before names, so that a name can find a colour the same file has just added.
 * Rebuilding the preview is a separate entry point.
 */
#include "import/EPSImport.h"

#include "Core/Db/Block.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "import/EPSComments.h"

namespace iw {

IW_REGISTER_CLASS(EPSImport);

EPSImport::~EPSImport() = default;

MName* EPSImport::GetDataType() {
    return DataTypeEPS();
}

EPSImport* NewEPSImport() {
    return NewObjectWith<EPSImport>([](EPSImport& made) { made.Init(nullptr, nullptr); });
}

MName* DataTypeEPS() {
    return DataTypeName("DataTypeEPS");
}

namespace eps_import_detail {

// The error of a placed graphic without bytes or file to read.
constexpr int32_t kErrNoData = 18;

// One scan of the graphic's content for colour definitions or names.
MList* ScanColors(Import* element, bool definitions) {
    if (!element)
        Raise(kErrNoData);
    OPtr<MStream> stream = element->OpenContentStream();
    if (!stream)
        Raise(kErrNoData);
    // Declared after the stream and so destroyed before it: the stream is closed while it is still
    // held, also when the scan raises.
    struct Closer {
        MStream* stream;
        ~Closer() { stream->Close(); }
    } closer{stream.get()};
    // The guard frees the list if the scan raises; Hand gives it up to the caller only on success.
    NewGuard<MList> list(NewMList(definitions ? classid::kColor6 : classid::kObject));
    ScanEPSComments(stream.get(), nullptr, nullptr, nullptr, definitions ? nullptr : list.get(),
                    definitions ? list.get() : nullptr, nullptr);
    return list.Hand();
}

// The colour of the list whose name reads as the text; null when none.
Color6* ColorNamed(MList* colors, const std::string& name) {
    for (int32_t i = 0; colors && i < colors->Count(); ++i)
        if (auto* color = ObjectCast<Color6>(colors->At(i)))
            if (color->GetName() && color->GetNameText() == name)
                return color;
    return nullptr;
}

}  // namespace eps_import_detail

MList* GetEPSColorDefinitions(Import* element) {
    return eps_import_detail::ScanColors(element, true);
}

MList* GetEPSCustomColorNames(Import* element) {
    return eps_import_detail::ScanColors(element, false);
}

void ImportEPSColors(Object* object, Object* blockObject) {
    using namespace eps_import_detail;
    auto* element = ObjectCast<EPSImport>(object);
    auto* block = ObjectCast<Block>(blockObject);
    MList* colors = block ? block->GetColorList() : nullptr;
    if (!element || !colors)
        return;
    // Lives outside the try so that a failure in either scan still leaves a list to store: empty
    // when the first scan fails, with the spot colours gathered so far when the second does.
    OPtr<MList> used(NewMList(classid::kColor6));
    try {
        OPtr<MList> definitions(GetEPSColorDefinitions(element));
        for (int32_t i = 0; i < definitions->Count(); ++i) {
            auto* defined = ObjectCast<Color6>(definitions->At(i));
            if (!defined)
                continue;
            Color6* interned = Color6::Intern(defined);
            if (!interned)
                continue;
            Color6* color = ColorNamed(colors, interned->GetNameText());
            if (!color) {
                colors->Append(interned);
                color = interned;
            }
            // Tests the list's colour, not the file's: if the block holds "Warm Red" as a process
            // colour and the EPS defines it as a spot, nothing is recorded here.
            if (color->IsSpot(nullptr))
                used->Append(color);
        }
        OPtr<MList> names(GetEPSCustomColorNames(element));
        for (int32_t i = 0; i < names->Count(); ++i)
            if (auto* name = ObjectCast<UString>(names->At(i)))
                if (Color6* color = ColorNamed(colors, name->GetString()))
                    color->SetFromEPS(true);
    } catch (const ExceptionRec&) {
        // What could be read is kept.
    }
    element->SetAttr(PropKey(Key::kEPSColors), used.get());
}

void UpdateImport(Import* element, int16_t mode) {
    if (!element || mode != 3)
        return;
    // Dropped first, so that a graphic that cannot make a preview ends with none rather than a
    // stale one.
    element->SetPreview(nullptr);
    if (element->CanPreview())
        element->CreatePreview();
}

}  // namespace iw
