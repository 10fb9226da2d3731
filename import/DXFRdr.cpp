/*
 * Turns a DXF stream into a new document and keeps the import options in the preferences.
 * ReadStream loads the options into the shared import and reader states, makes a document and a
 * builder, and hands both to DxfImport, which prepares layer and units before parsing. The options
 * must be loaded before the parse, and the builder needs its document before anything is built. An
 * ExceptionRec thrown on the way ends in a null result.
 */
#include "import/DXFRdr.h"

#include <cstdio>

#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStream.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "import/DXFImport.h"

namespace iw {

IW_REGISTER_CLASS(DXFRdr);
IW_REGISTER_CLASS(PCDXFRdr);

namespace dxfrdr_detail {

// The default layer's name: text 6 of the standard names.
constexpr int32_t kDefaultLayerItem = 6;
// The unit code of an imported drawing.
constexpr int16_t kDxfUnits = 2;

class BusyScope {
public:
    // Ties the busy indicator to a scope, so it is also stopped when the parse throws.
    BusyScope() { PollAbortShowBusy(); }
    ~BusyScope() { StopBusyIndicator(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace dxfrdr_detail

bool DXFRdr::CanRead(MFile*) {
    return false;
}

namespace dxfrdr_detail {
DxfOptionsDialogHook gOptionsDialog = nullptr;
}  // namespace dxfrdr_detail

void SetDxfOptionsDialogHook(DxfOptionsDialogHook hook) {
    dxfrdr_detail::gOptionsDialog = hook;
}

int32_t PCDXFRdr::GetFlags(MName*) {
    return 1;
}

void PCDXFRdr::DataHook(Object*) {
    if (dxfrdr_detail::gOptionsDialog)
        dxfrdr_detail::gOptionsDialog();
}

DxfOptions DxfReadOptions() {
    DxfOptions options;
    if (MString* value = GetPrefValue("DXFPrefs")) {
        char text[64] = {};
        MStringToCString(value, text, sizeof text);
        int x = 1, y = 1, z = 1;
        // All three numbers must be read, or the defaults stand: "0 1" changes nothing, while "0 1
        // 1" turns off only the invisible attributes.
        if (std::sscanf(text, "%d %d %d", &x, &y, &z) == 3) {
            options.importInvisible = x != 0;
            options.blackStrokes = y != 0;
            options.blackFills = z != 0;
        }
    }
    return options;
}

void DxfWriteOptions(const DxfOptions& options) {
    // Must stay in the form DxfReadOptions scans, three numbers parted by blanks.
    const std::string text = std::string(options.importInvisible ? "1" : "0") + " " +
                             (options.blackStrokes ? "1" : "0") + " " + (options.blackFills ? "1" : "0");
    SetPrefByName("DXFPrefs", text);
}

void DxfLoadOptions() {
    const DxfOptions options = DxfReadOptions();
    TheDxfImport().importInvisible = options.importInvisible;
    TheDxfReaderState().strokeSwitch = options.blackStrokes;
    TheDxfReaderState().fillSwitch = options.blackFills;
}

void DxfImport(DBIF* builder, Block*, MStream* stream) {
    using namespace dxfrdr_detail;
    BusyScope busy;
    // Text 6 of the standard names, as the block's standard layers name the
    // default foreground layer.
    std::string layerName = GetStandardFontName(kDefaultLayerItem);
    if (layerName.empty())
        layerName = "Foreground";
    // Set before the parse, along with the layer of the same name in the builder.
    TheDxfReaderState().defaultLayerName = layerName;
    builder->UseLayer(layerName.c_str(), true, false, true, false);
    builder->SetUnits(kDxfUnits);
    DxfParseFile(stream, builder);
}

OPtr<Object> DXFRdr::ReadStream(MName*, MStream* stream) {
    if (!stream)
        return nullptr;
    try {
        DxfLoadOptions();
        ReaderDocument document = NewReaderDocument();
        // Declared after document, so the builder is destroyed first, while its document still
        // exists, on a throw as well.
        struct BuilderScope {
            DBIF* dbif = DBIFCreate(nullptr);
            ~BuilderScope() { DBIFDestroy(dbif); }
        } builder;
        builder.dbif->SetDoc(document.header.get());
        ReaderStreamScope streamScope(stream);
        DxfImport(builder.dbif, document.block, stream);
        document.block->FixListClasses();
        return OPtr<Object>(document.header.get());
    } catch (const ExceptionRec&) {
        // The fault ends the read: no document, not a partial one.
        return nullptr;
    }
}

}  // namespace iw
