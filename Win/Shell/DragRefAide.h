#pragma once
// Drag references: the link between a drag-and-drop data object and a paste
// board. A drop builds a drag reference for the dropped data, and a paste
// board that reads its contents through it (NewPasterForDrag), exactly as the
// clipboard's board reads the clipboard; the receiver then pastes those
// contents at the drop point. The other way round, a drag source copies its
// selection into such a board and the reference renders the board's
// contents in the format the drop target asks for.
//
// The formats are those of the application's "DragImportTypes" and
// "DragExportTypes" lists (data types with their clipboard formats); a data
// type is read as a paste reads it (its readers in turn, the winning
// reader's after-read step on the document) and written by the first writer
// registered for it.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Command/PasteBd.h"
#include "Core/Props/VeltoManager.h"

namespace plat {
class DragData;
}

namespace iw {

class BlackBoard;
class MName;
class PasteBd;

class DragRefAide : public VeltoAide {
    IW_OBJECT_CLASS(DragRefAide, classid::kDragRefAide)
public:
    DragRefAide() = default;

    // The data object (owned by the caller; null when none).
    virtual const plat::DragData* GetDataObject() const { return data_; }
    virtual void SetDataObject(const plat::DragData* data) { data_ = data; }
    // A data object is set and offers a type of "DragImportTypes".
    virtual bool CanLoadDataObject() const;
    // Fills the board from the data object: the data of the first
    // importable type is read as a paste reads it (PasteBd::ReadData: its
    // readers, then the mark of data from another program). The board is
    // emptied when there is no data object or no importable type, and left
    // as it is when the data cannot be fetched; the readers' errors pass on.
    virtual void LoadFromDataObject(PasteBd* board);
    // Writes the board's contents in the data type of the clipboard format
    // with that type's first writer; false when the board is empty or the
    // format has no type or writer. The picture formats are drawn instead
    // (ClipRenderings.h): CF_DIB and CF_BITMAP as a packed DIB,
    // CF_ENHMETAFILE and CF_METAFILEPICT as metafiles. Errors pass on.
    virtual bool RenderToDataObject(PasteBd* board, uint32_t format, std::vector<uint8_t>& out);

private:
    const plat::DragData* data_ = nullptr;
};

// A new drag reference without a data object; -108 when memory runs out.
DragRefAide* NewDragRefAide();

// The first type of "DragImportTypes" whose clipboard format is not 0 and
// is offered by the data, with that format; null when none.
MName* FindDropFormat(const plat::DragData& data, uint32_t* format);
// The first reader registered for that type; null when none.
Object* FindDragImporter(const plat::DragData& data);
// The clipboard formats of "DragExportTypes" (those that have one), in the
// list's order.
std::vector<uint32_t> DragExportFormats();

// The data type a drag out renders for the clipboard format: for the
// EPS-carrying format "DataTypeAICB" when "Photoshop3Paste" is on, else
// "DataTypePhotoshop4RGB" when "Photoshop4RGBPaste" is on, else
// "DataTypeEPS"; for other formats the format's own type (null for none).
MName* DragRenderedType(uint32_t format);
// A packed DIB of 8 bits or fewer with each colour of its table moved to
// the nearest colour of the palette (LOGPALETTE bytes), as a display that
// realises the dropped palette shows it. Other DIBs, and a palette or DIB
// too short to read, come back unchanged.
std::vector<uint8_t> ApplyDroppedPalette(const std::vector<uint8_t>& dib, const std::vector<uint8_t>& palette);

// A paste board of its own for a drag (not the clipboard's), reading the
// drag reference's data object: its contents are what the data gives.
OPtr<PasteBd> NewPasterForDrag(BlackBoard* appBoard, DragRefAide* reference);

}  // namespace iw
