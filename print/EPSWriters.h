#pragma once
// The EPS and DCS export writers: a document, or one page of it, as
// Encapsulated PostScript written by the print job on the output stream
// instead of a printer.
//
// - EPSWrt (class 114): a plain EPS. When the user wants it the native
//   document is embedded after the header comments (EPStream.h), so that
//   the file opens again with everything editable.
// - MSEPSWrt (class 241): the same EPS inside the binary wrapper office
//   programs read: a 30-byte header (C5 D0 D3 C6, little-endian positions
//   and lengths), the PostScript, a TIFF preview.
// - DCSWrt (class 90): a desktop colour separation in one file: a composite
//   EPS whose "%%PlateFile" comments give each plate's position and
//   length, then one EPS per plate, in the same wrapper.
// - DCSPatch (class 89): where a plate comment's placeholder lies and the
//   plate's start and length, filled in once the plates are written.
//
// Every write sets the process-wide export flags through one guard
// (EpsExportFlags) that restores them however the write ends.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/Writer.h"
#include "Core/Object/Object.h"

namespace iw {

class DocMan;
class IWDocHeader;
class PrintDoc;

// The flags an export sets for its duration: EPS output, colours written
// as RGB, a DCS file's composite part, placed images' data announced with
// its byte count (SetRasterDataCounts, Core/Db/PlacedRasterPS.h). The previous values come back when
// the guard ends.
class EpsExportFlags {
public:
    EpsExportFlags(bool rgb, bool dcs);
    ~EpsExportFlags();
    EpsExportFlags(const EpsExportFlags&) = delete;
    EpsExportFlags& operator=(const EpsExportFlags&) = delete;
    void SetDcs(bool on);

    static bool Exporting();
    static bool Rgb();
    static bool Dcs();

private:
    bool savedEps_, savedRgb_, savedDcs_;
    uint32_t savedDataCounts_;
};

// The question whether to export fonts a printer without PostScript cannot
// take (alert template 4098, item 1 of list 25105): true to go on.
// Installed at start-up; without it the export goes on.
using EpsFontQuestion = bool (*)();
void SetEpsFontQuestion(EpsFontQuestion question);

// The fonts an EPS export could not include (none of the 14 standard
// fonts and not installed), gathered over one export command: the command
// reports them when it is done (dialog 20771). Taking them empties the list.
OPtr<MList> TakeMissingEpsFonts();

class EPSWrt : public Writer {
    IW_OBJECT_CLASS(EPSWrt, classid::kEPSWrt)
public:
    EPSWrt() = default;
    int32_t GetFlags(MName* dataType) override;
    bool IsAvailable() override { return true; }
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
    // The page a job prints: its index in the document's page list + 1, or
    // 0 (every page) without a page or for one not in the list.
    virtual int32_t JobPage(DocMan* document, Object* page);
};

class MSEPSWrt : public EPSWrt {
    IW_OBJECT_CLASS(MSEPSWrt, classid::kMSEPSWrt)
public:
    MSEPSWrt() = default;
    int32_t GetFlags(MName* dataType) override;
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
};

class DCSWrt : public Writer {
    IW_OBJECT_CLASS(DCSWrt, classid::kDCSWrt)
public:
    DCSWrt() = default;
    int32_t GetFlags(MName*) override { return 66; }
    bool IsAvailable() override { return true; }
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
};

class DCSPatch : public Object {
    IW_OBJECT_CLASS(DCSPatch, classid::kDCSPatch)
public:
    DCSPatch() = default;
    int32_t placeholder = 0;  // stream position of "000000000 000000000"
    int32_t start = 0;        // where the plate's EPS starts
    int32_t length = 0;       // its length in bytes
};

// The placeholder of a plate comment and the error of a DCS file whose
// plate positions or lengths do not fit it.
inline constexpr char kDcsPlaceholder[] = "000000000 000000000";
inline constexpr int32_t kDcsTooLarge = 38;

// Pads the PostScript section written since start to an even length (one
// CR), appends the TIFF preview and writes the 30-byte header at start;
// the stream ends after the preview.
void WriteOfficeWrapper(MStream* stream, int32_t start, MName* dataType, Object* document, Object* page);
// Renders the preview area (the page's printing elements clipped to the
// page and its bleed; without a page the first page's, else the whole
// artwork) at 72 dpi and appends it as an RGB TIFF; its length.
int32_t WriteTiffPreview(MStream* stream, MName* dataType, Object* document, Object* page);
// The embedded document written after the header comments when the
// preferences and the data type ask for it; false when nothing was
// embedded. The document is written to memory first and copied only when
// complete, so an error leaves no embedded block at all.
bool EmbedNativeDocument(MStream* stream, MName* dataType, Object* document, Object* page, MFile* file);
// Whether a data type embeds the document ("EmbedDocInEps", the types that
// never do, bit 14 of header tag 24411).
bool WantsEmbeddedDocument(MName* dataType, IWDocHeader* header);
// The native writer's bytes of the document as it embeds them (no preview
// trailer).
std::vector<uint8_t> NativeDocumentBytes(Object* document, Object* page, MFile* file);

}  // namespace iw
