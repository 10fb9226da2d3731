#pragma once
// DXFRdr: the reader of DXF drawings, text and binary. Given a stream it
// answers a new document holding the drawing on its pages and layers, or
// none when the file cannot be read (the fault ends the read, nothing of a
// partial drawing is kept). A DXF file has no signature: it is never
// claimed by its content, only by its data type.
//
// PCDXFRdr is the one registered for the DXF data type: the same reader
// with the import options ("DXFPrefs", three flags "%d %d %d": invisible
// attributes imported, colours 7 to 9 black in strokes and texts, black in
// fills) offered by the file dialog.

#include <cstdint>

#include "Core/Db/Reader.h"
#include "import/AllRdr.h"

namespace iw {

class DBIF;
class Block;

class DXFRdr : public Reader {
    IW_OBJECT_CLASS(DXFRdr, classid::kDXFRdr)
public:
    DXFRdr() = default;
    bool CanRead(MFile* file) override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

class PCDXFRdr : public DXFRdr {
    IW_OBJECT_CLASS(PCDXFRdr, classid::kPCDXFRdr)
public:
    PCDXFRdr() = default;
    // 1: the file dialog offers options for the DXF type.
    int32_t GetFlags(MName* dataType) override;
    // The file dialog's Options button: the options dialog.
    void DataHook(Object* data) override;
    // The reader registered for the plain text type reads DXF files that
    // come as text; it must not make the file dialogs offer text files,
    // whose own reader is not built for opening.
    bool IsFormatBuilt() override { return offeredInDialogs_; }
    void SetOfferedInDialogs(bool offered) { offeredInDialogs_ = offered; }

private:
    bool offeredInDialogs_ = true;
};

// The options dialog, which the application shell installs at start-up
// (dialog 25501: check boxes 101, 102 and 103 for the three options, set
// from "DXFPrefs" and written back on OK). Without it the Options button
// does nothing.
using DxfOptionsDialogHook = void (*)();
void SetDxfOptionsDialogHook(DxfOptionsDialogHook hook);

// The three flags of "DXFPrefs" ("%d %d %d", default "1 1 1"), and their
// writing back in the same form.
struct DxfOptions {
    bool importInvisible = true;
    bool blackStrokes = true;
    bool blackFills = true;
};
DxfOptions DxfReadOptions();
void DxfWriteOptions(const DxfOptions& options);
// The three import options of "DXFPrefs" into the reader's state.
void DxfLoadOptions();
// The DXF part of a read: the default layer current, the unit code, the
// file parsed into the document of builder. Throws on a fault.
void DxfImport(DBIF* builder, Block* block, MStream* stream);

}  // namespace iw
