#pragma once
// EPSImport: the placed EPS graphic, an Import whose content is an EPS file
// kept embedded (the whole file in a DataList) or linked through a file
// descriptor. It adds no stored fields of its own.
//
// This is the element's class identity and the operations the placed-
// graphic builders and readers rely on: its data type, resolution and
// inspector page. Its preview (the EPS cache that reads the file's
// bounding box and preview picture), its colour import and its PostScript
// output come with the EPS import filters; until then a placed EPS draws as
// the placed graphics' placeholder and PurgeData keeps the Import default.

#include <cstdint>

#include "Core/Db/Import.h"

namespace iw {
class MList;
}

namespace iw {

class EPSImport : public Import {
    IW_OBJECT_CLASS(EPSImport, classid::kEPSImport)
    IW_CLONEABLE(EPSImport)
public:
    EPSImport() = default;
    ~EPSImport() override;

    // "DataTypeEPS".
    MName* GetDataType() override;
    int16_t GetResolution() override { return 72; }
    // The placed-EPS inspector page.
    int32_t GetEditorKind() override { return 110; }

protected:
    EPSImport(const EPSImport& other) = default;
};

// A new empty placed EPS: no data, no preview, the identity matrix. -108
// when memory runs out.
EPSImport* NewEPSImport();

// The data type of placed EPS graphics, "DataTypeEPS".
MName* DataTypeEPS();

// The colours an EPS defines ("%%CMYKCustomColor:", "%%CMYKProcessColor:")
// as new Color6 objects, and the names its "%%DocumentCustomColors:"
// comments list (UStrings), read from the placed graphic's embedded bytes
// or linked file: new lists (the caller releases them). 18 when the graphic
// has neither; the comment scanner's 13 passes on.
MList* GetEPSColorDefinitions(Import* element);
MList* GetEPSCustomColorNames(Import* element);

// Brings the colours a placed EPS defines into the block's colour list: a
// colour whose name the list already holds keeps the list's colour, any
// other is appended; the spot colours used become the element's
// "EPSColors"; colours of the custom-colour names are marked as coming from
// an EPS file. Errors reading the file end the import quietly ("EPSColors"
// holds what was collected). Nothing for other elements or objects.
void ImportEPSColors(Object* element, Object* block);

// Import::update: rebuilds the preview of a placed graphic (mode 3 drops
// the preview and makes it anew from the data or the linked file).
void UpdateImport(Import* element, int16_t mode);

}  // namespace iw
