/*
 * Turns one page, or the whole artwork, into PostScript for EPS and DCS files, and can wrap it in
 * a binary header with a TIFF preview. An export sets its flags for the length of a scope,
 * prepares a PrintDoc over the stream, then sends header, fonts and body in that order. MSEPSWrt
 * and DCSWrt first reserve 30 zero bytes and fill them in once the lengths are known, so their
 * stream has to seek. The DCS flag, the font question and the missing fonts are shared through
 * EpsExportState, the colour flags through ColorExportState.
 */
#include "print/EPSWriters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PlacedRasterPS.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageStrings.h"
#include "fonts/CIwPrinter.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "print/EPStream.h"
#include "print/PrintDoc.h"

namespace iw {

IW_REGISTER_CLASS(EPSWrt);
IW_REGISTER_CLASS(MSEPSWrt);
IW_REGISTER_CLASS(DCSWrt);
IW_REGISTER_CLASS(DCSPatch);

namespace epswriters_detail {

// Bytes reserved ahead of the PostScript; it is also the offset at which the PostScript begins in
// a wrapped file.
constexpr int32_t kOfficeHeader = 30;
// Largest single write EpsCopy makes: 600 bytes go out as 260, 260 and 80.
constexpr size_t kCopyPiece = 260;
constexpr int32_t kMaxPreviewSide = 2048;

// Kept in the runtime, so it outlasts a single export: the question stays until it is replaced,
// the missing fonts until TakeMissingEpsFonts moves them out.
struct EpsExportState : RuntimeState {
    bool dcs = false;
    EpsFontQuestion fontQuestion = nullptr;
    OPtr<MList> missingFonts;
};

EpsExportState& TheExport() {
    return Runtime::Get().State<EpsExportState>();
}

bool Is(MName* type, std::string_view name) {
    return type && type->GetString() == name;
}

// A missing preference or text that is not a number counts as 0. The writers treat 1 as an RGB
// export, and both 1 and 2 as a reason to send post resource 295.
int32_t ConversionType() {
    MString* pref = GetPrefValue("EPSColorConversionType");
    return pref ? std::atoi(pref->GetString().c_str()) : 0;
}

// A seekable stream over bytes in memory.
class ByteStream : public MStream {
public:
    std::vector<uint8_t> bytes;
    int32_t at = 0;
    bool IsOpen() override { return true; }
    int32_t GetSize() override { return static_cast<int32_t>(bytes.size()); }
    int32_t GetPosition() override { return at; }
    // Out-of-range targets are clamped, so seeking never grows the buffer. The result says whether
    // the position is now at the end, not whether the seek failed.
    bool Seek(int32_t to) override {
        at = std::clamp<int32_t>(to, 0, GetSize());
        return at >= GetSize();
    }
    // Short reads are normal: with 10 bytes held and the position at 8, asking for 5 yields 2 and
    // returns false; the next call yields 0 and returns true.
    bool Read(int32_t* count, void* buffer) override {
        const int32_t n = std::clamp(*count, 0, GetSize() - at);
        if (n > 0)
            std::memcpy(buffer, bytes.data() + at, static_cast<size_t>(n));
        at += n;
        *count = n;
        return n == 0;
    }
    // Overwrites in place and grows only by what passes the end: with 10 bytes held and the
    // position at 8, writing 5 leaves 13. This lets a writer seek back and patch its header.
    void Write(int32_t* count, const void* buffer) override {
        const int32_t n = std::max(0, *count);
        if (static_cast<size_t>(at) + static_cast<size_t>(n) > bytes.size())
            bytes.resize(static_cast<size_t>(at) + static_cast<size_t>(n));
        if (n > 0)
            std::memcpy(bytes.data() + at, buffer, static_cast<size_t>(n));
        at += n;
    }
};

void EpsCopy(MStream* stream, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t done = 0; done < n;) {
        const size_t piece = std::min(kCopyPiece, n - done);
        stream->WriteBytes(static_cast<int32_t>(piece), p + done);
        done += piece;
    }
}

void EpsText(MStream* stream, const std::string& text) {
    if (!text.empty())
        stream->WriteBytes(static_cast<int32_t>(text.size()), text.data());
}

// Writers may be handed either the document manager or its header; an object that is neither gives
// null, which the Write methods check for.
IWDocHeader* HeaderOf(Object* document) {
    if (auto* doc = ObjectCast<DocMan>(document))
        return doc->GetHeader();
    return ObjectCast<IWDocHeader>(document);
}

// The document manager of a header handed to a writer: the open document
// whose header it is (else the current one's when it is that).
DocMan* DocManOf(Object* document) {
    if (auto* doc = ObjectCast<DocMan>(document))
        return doc;
    for (DocMan* doc : OpenDocuments())
        if (doc && static_cast<Object*>(doc->GetHeader()) == document)
            return doc;
    DocMan* current = GetCurrentDocMan();
    return current && static_cast<Object*>(current->GetHeader()) == document ? current : nullptr;
}

// The settings copied from the document to the job.
void CopyDocumentSettings(PrintDoc* job, IWDocHeader* header, MFile* file) {
    const int32_t view = GetTagInt(header, tag::kHeaderViewFlags);
    const int32_t flags = GetTagInt(header, tag::kHeaderDocFlags);
    PutTagBool(job, printtag::kSelectionOnly, (view & 0x4000) != 0);
    // The two Off tags hold the inverse of the document's bit, so a set bit clears the tag.
    PutTagBool(job, printtag::kEmitter40Off, !(flags & 0x100));
    PutTagInt(job, printtag::kFlatness, GetTagInt(header, tag::kHeaderByteC));
    PutTagInt(job, printtag::kSetupCount, GetTagInt(header, tag::kHeaderOptionsA));
    PutTagInt(job, printtag::kResolution, GetTagInt(header, tag::kHeaderShortA));
    PutTagBool(job, printtag::kEmitter8Off, !(flags & 0x80));
    std::string title;
    // Without a file, or with an unnamed one, the title comes from the language strings, while the
    // comment tag gets an empty path.
    if (file)
        file->GetName(title);
    if (title.empty())
        title = LoadLanguageListString(20163, 17);
    PutTagString(job, printtag::kTitle, title);
    std::string path;
    if (file)
        file->GetPath(path);
    PutTagString(job, printtag::kComment, path);
    // Three bits, 9 to 11, choose the mode. Flags of 0x400 give 2, which sets all three tags
    // below; 0x600 gives 3, which clears all three; mode 0 sets only kEmitter4.
    const int32_t mode = (flags >> 9) & 7;
    PutTagBool(job, printtag::kEmitter4, mode != 3);
    PutTagBool(job, printtag::kEmitter100Old, mode == 1 || mode == 2);
    PutTagBool(job, printtag::kEmitter800000, mode == 2);
    PutTagBool(job, printtag::kEmitter2000, (flags & 0x4000) != 0);
    PutTagBool(job, printtag::kEmitter20000, (GetTagInt(header, tag::kHeaderOptionBits) & 1) != 0);
    // The double-byte editions carry their double-byte fonts (as pseudo
    // fonts) exactly when the EPS includes its fonts.
    if (IsDoubleByteMode())
        PutTagBool(job, printtag::kPseudoFonts, GetPrefBool("IncludeEPSFonts"));
}

// The font question: a default printer without PostScript and a job font
// that is not TrueType (searched from the last). False: stop silently.
bool FontsMayGo(PrintDoc* job) {
    // With no question installed the export is never held up, and the printer is not looked at.
    const EpsFontQuestion ask = TheExport().fontQuestion;
    if (!ask)
        return true;
    CIwPrinterServices* services = nullptr;
    CIwPrinter* printer = nullptr;
    // Failing to find a default printer counts as consent, just as a PostScript printer does.
    if (GetPrinterServices(&services) != kFontResultOk || !services ||
        services->GetDefaultPrinter(&printer) != kFontResultOk || !printer)
        return true;
    const bool postScript = printer->IsPostScript() == kFontResultOk;
    // Released straight after the one query, ahead of both ways out.
    ReleaseObj(printer);
    if (postScript)
        return true;
    MList* fonts = job->GetEmitter() ? job->GetEmitter()->GetFonts() : nullptr;
    bool other = false;
    for (int32_t i = fonts ? fonts->Count() - 1 : -1; i >= 0 && !other; --i)
        if (auto* font = ObjectCast<KVXFont>(fonts->At(i)))
            other = !font->IsTrueType();
    // The user is asked only if a font that is not TrueType was found; a job without an emitter or
    // fonts passes.
    return !other || ask();
}

// Notes the job's fonts that its font section could not include: not one
// of the 14 fonts every PostScript device has, and no installed face of
// the family and style. Each family and style is noted once per export.
void NoteMissingFonts(PrintDoc* job) {
    // Needs a prepared emitter to list the fonts; without one nothing is noted.
    MList* fonts = job->GetEmitter() ? job->GetEmitter()->GetFonts() : nullptr;
    for (int32_t i = 0; fonts && i < fonts->Count(); ++i) {
        auto* font = ObjectCast<KVXFont>(fonts->At(i));
        // A successful BindFont is taken as proof that the face is installed, so only fonts
        // failing both tests reach the list.
        if (!font || font->IsStandardPostScriptFont() || font->BindFont())
            continue;
        OPtr<MList>& missing = TheExport().missingFonts;
        if (!missing)
            missing = NewMList();
        bool known = false;
        // Compared by family and style, not by pointer, because separate jobs may hold separate
        // font objects for the same face.
        for (int32_t k = 0; k < missing->Count() && !known; ++k)
            if (auto* other = ObjectCast<KVXFont>(missing->At(k)))
                known = other->GetFamilyText() == font->GetFamilyText() && other->GetStyle() == font->GetStyle();
        if (!known)
            missing->Append(font);
    }
}

// The job of an EPS or DCS export: settings, emitter over the stream.
OPtr<PrintDoc> PrepareJob(DocMan* doc, IWDocHeader* header, MStream* stream, MFile* file) {
    // Document bit 0x80 also limits the preview to visible layers in RenderPreview, so job and
    // preview read the same setting.
    const int32_t flags = GetTagInt(header, tag::kHeaderDocFlags);
    OPtr<PrintDoc> job(PrintDoc::Create(doc, nullptr, true, true, (flags & 0x80) != 0));
    CopyDocumentSettings(job.get(), header, file);
    // The stream may be null, as it is for the DCS job that only supplies plate names.
    job->SetStream(stream);
    return job;
}

// The emitter and stream are let go however a job ends (the emitter refers
// back to the settings).
struct JobRelease {
    // Borrowed, not owned. Declare the guard after the OPtr holding the job, so that it is
    // destroyed first and the pointer is still valid.
    PrintDoc* job;
    ~JobRelease() {
        job->ReleaseEmitter();
        // Destructors also run while another exception is unwinding; letting one escape from here
        // would end the program.
        try {
            job->SetStream(nullptr);
        } catch (const ExceptionRec&) {
        }
    }
};

void EpsPost(MStream* stream, int32_t number) {
    std::string text;
    RunPostResource(text, number);
    EpsText(stream, text);
}

// The page setup, body and trailers of one pass of the job.
void WriteJobBody(PrintDoc* job, MStream* stream, int32_t page, int32_t plate, bool rgbResource) {
    // The caller has already written the header and any prolog fonts. Page 0 stands for the whole
    // artwork and plate 0 for no plate selection. The order of calls follows the order of the
    // sections in the output.
    job->WriteSetup(true);
    job->DownloadPseudoFonts();
    job->WriteFontSetup(true);
    job->SetupPage(page);
    if (plate > 0)
        job->SelectPlate(plate);
    job->SelectTile(1);
    job->BeginPage(true);
    job->WritePageSetup(true, true, false, false);
    // EpsPost writes directly to the stream, so the job's pending text has to go out first or the
    // resource would land ahead of the page setup.
    job->FlushToStream();
    if (rgbResource)
        EpsPost(stream, 295);
    job->WritePageBody();
    job->EndPage(false, false, 1);
    job->WriteTrailer(true);
    job->GetEmitter()->Write("%%EOF\n");
    // Leaves nothing pending, which DCSWrt relies on when it measures a plate by stream position.
    job->FlushToStream();
}

// The preview area of the document (see WriteTiffPreview).
FixedRect PreviewArea(IWDocHeader* header, Object* page) {
    FixedRect area{};
    // A given page decides the area alone, even when it is empty; the wider fallbacks apply only
    // to an export without a page.
    if (page) {
        PageContentBounds(header, page, &area);
        return area;
    }
    PageContentBounds(header, nullptr, &area);
    if (area.x0 < area.x1 && area.y0 < area.y1)
        return area;
    // No page content: every element of the block.
    auto* block = ObjectCast<Block>(header ? header->GetBlock() : nullptr);
    if (!LayersArtworkBounds(block ? block->GetLayerList() : nullptr, &area))
        return FixedRect{};
    // Whole points, outward.
    area.x0 &= ~0xFFFF;
    area.y0 &= ~0xFFFF;
    // Coordinates are 16.16 fixed point. Adding 0xFFFF before masking lifts 2.5 (0x28000) to 3.0
    // but leaves 3.0 as it is, while the masks above lower 1.5 to 1.0.
    area.x1 = (area.x1 + 0xFFFF) & ~0xFFFF;
    area.y1 = (area.y1 + 0xFFFF) & ~0xFFFF;
    return area;
}

// The area drawn at 72 dpi (at most 2048 pixels a side) as RGB rows, top
// first.
std::vector<uint8_t> RenderPreview(IWDocHeader* header, const FixedRect& area, bool color, int32_t* width,
                                   int32_t* height) {
    // Subtracting in 64 bits keeps a very wide area from overflowing. The shift leaves whole
    // points, and one point becomes one pixel before any shrinking.
    const int64_t w = (int64_t(area.x1) - area.x0) >> 16, h = (int64_t(area.y1) - area.y0) >> 16;
    if (w <= 0 || h <= 0) {
        // Nothing to show: one white pixel.
        *width = *height = 1;
        return std::vector<uint8_t>(3, 255);
    }
    // Both sides share one factor, which never enlarges: an area of 4096 by 1000 points gets 0.5
    // and becomes 2048 by 500 pixels.
    const double shrink = std::min(1.0, double(kMaxPreviewSide) / double(std::max(w, h)));
    const int32_t pw = std::max<int32_t>(1, static_cast<int32_t>(double(w) * shrink));
    // A long thin area could round down to no rows: 2 points at a factor of 0.2 truncate to 0, so
    // the side is raised to 1.
    const int32_t ph = std::max<int32_t>(1, static_cast<int32_t>(double(h) * shrink));
    const Fixed scale = DoubleToFixed(shrink);
    // The elements draw in their document's context (its colours, fonts).
    CurrentDocContextScope context(DocManOf(header));
    auto* block = ObjectCast<Block>(header ? header->GetBlock() : nullptr);
    MList* layers = block ? block->GetLayers() : nullptr;
    OPtr<MList> elements(NewMList(0));
    const bool visibleOnly = (GetTagInt(header, tag::kHeaderDocFlags) & 0x80) != 0;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // Keeps to foreground artwork. The pages and guides layers are left out, and hidden layers
        // too if the document's 0x80 bit is set.
        if (!layer || !layer->IsForeground() || layer->IsPagesLayer() || layer->IsGuidesLayer() ||
            (visibleOnly && !layer->IsVisible()))
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            Element* element = layer->GetElem(k);
            FixedRect box{};
            // Elements without a box or wholly outside the area are dropped before drawing; the
            // order of layers and elements is kept for the rest.
            if (element && element->GetBBox(0, &box) && RectsOverlap(box, area))
                elements->Append(element);
        }
    }
    const plat::Bitmap picture = DrawElementsToBitmap(elements.get(), area, scale, pw, ph);
    if (picture.empty())
        Raise(0);
    *width = picture.width();
    *height = picture.height();
    // Sized from the bitmap that came back rather than from the size asked for, so the loops below
    // stay inside both buffers.
    std::vector<uint8_t> rgb(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3);
    for (int32_t y = 0; y < *height; ++y) {
        // A bitmap stored bottom-up is read from its last row: with 10 rows, output row 0 comes
        // from row 9.
        const int32_t from = picture.topDown() ? y : *height - 1 - y;
        for (int32_t x = 0; x < *width; ++x) {
            const plat::Color c = picture.pixel(x, from);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(*width) + static_cast<size_t>(x)) * 3];
            if (color) {
                p[0] = plat::redOf(c);
                p[1] = plat::greenOf(c);
                p[2] = plat::blueOf(c);
            } else {
                // The weights add up to 1000, so white stays 255. Grey is still stored as three
                // equal samples, which lets WriteTiffPreview describe both kinds with one layout.
                const auto grey = static_cast<uint8_t>(
                    (299 * plat::redOf(c) + 587 * plat::greenOf(c) + 114 * plat::blueOf(c)) / 1000);
                p[0] = p[1] = p[2] = grey;
            }
        }
    }
    return rgb;
}

// Only borrows the pixels, so the vector must outlive the TIFF call that uses it.
struct PreviewRows {
    const std::vector<uint8_t>* rgb;
    int32_t width;
};

// Rows are packed without padding: at a width of 100, row 2 starts at byte 600.
void WritePreviewRow(MStream* stream, uint32_t row, void* user) {
    const auto* rows = static_cast<const PreviewRows*>(user);
    const size_t bytes = static_cast<size_t>(rows->width) * 3;
    stream->WriteBytes(static_cast<int32_t>(bytes), rows->rgb->data() + row * bytes);
}

// Shifts the bytes out lowest first, so the result does not depend on the host's byte order: 30
// becomes 1E 00 00 00.
void EpsLE32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace epswriters_detail

using namespace epswriters_detail;

// --- Export flags

EpsExportFlags::EpsExportFlags(bool rgb, bool dcs) {
    // The old values are saved before any is changed, so export scopes can nest and must end in
    // reverse order.
    ColorExportState& colors = GetColorExportState();
    savedEps_ = colors.epsExport;
    savedRgb_ = colors.epsRgb;
    savedDcs_ = TheExport().dcs;
    colors.epsExport = true;
    colors.epsRgb = rgb;
    TheExport().dcs = dcs;
    // An EPS is read by other programs: its image data stands between
    // %%BeginData and %%EndData with its byte count, so that a reader can
    // pass over it.
    savedDataCounts_ = SetRasterDataCounts(1);
}

EpsExportFlags::~EpsExportFlags() {
    // Runs on exceptions too, so a failed export does not leave its colour mode or DCS flag behind
    // for later drawing.
    ColorExportState& colors = GetColorExportState();
    colors.epsExport = savedEps_;
    colors.epsRgb = savedRgb_;
    TheExport().dcs = savedDcs_;
    SetRasterDataCounts(savedDataCounts_);
}

// Changes the current flag only; the saved value is untouched, so the destructor still restores
// what stood before the scope.
void EpsExportFlags::SetDcs(bool on) {
    TheExport().dcs = on;
}

bool EpsExportFlags::Exporting() {
    return GetColorExportState().epsExport;
}

bool EpsExportFlags::Rgb() {
    return GetColorExportState().epsRgb;
}

bool EpsExportFlags::Dcs() {
    return TheExport().dcs;
}

OPtr<MList> TakeMissingEpsFonts() {
    // Ownership passes to the caller, and the next font noted starts a new list.
    OPtr<MList> taken = std::move(TheExport().missingFonts);
    return taken;
}

void SetEpsFontQuestion(EpsFontQuestion question) {
    TheExport().fontQuestion = question;
}

// --- Embedding

bool WantsEmbeddedDocument(MName* dataType, IWDocHeader* header) {
    // This list comes before the preference: these types never carry the native document, even
    // with EmbedDocInEps switched on.
    for (const char* never : {"DataTypePhotoshop4RGB", "DataTypePhotoshop3", "DataTypeIllustrator11",
                              "DataTypeIllustrator88", "DataTypeIllustrator3", "DataTypeIllustrator5",
                              "DataTypeIllustrator7", "DataTypeAICB"})
        if (Is(dataType, never))
            return false;
    // The same bit becomes kSelectionOnly in CopyDocumentSettings, so an export of the selection
    // does not carry the whole document along.
    if (header && (GetTagInt(header, tag::kHeaderViewFlags) & 0x4000))
        return false;
    // Quark EPS embeds whatever the preference says.
    return GetPrefBool("EmbedDocInEps") || Is(dataType, "DataTypeQuarkEPS");
}

std::vector<uint8_t> NativeDocumentBytes(Object* document, Object* page, MFile* file) {
    // No preview trailer in the embedded document; the preference comes
    // back however the write ends.
    MString* before = GetPrefValue("WriteKVX2ThumbnailOnSave");
    // An unset preference comes back as an explicit "Yes".
    const std::string saved = before ? before->GetString() : std::string("Yes");
    struct Restore {
        std::string text;
        ~Restore() { SetPrefByName("WriteKVX2ThumbnailOnSave", text); }
    } restore{saved};
    SetPrefByName("WriteKVX2ThumbnailOnSave", "No");
    OPtr<ByteStream> memory(new ByteStream);
    OPtr<Writer> writer(NewKVX4Wrt());
    writer->Write(MNameIntern("DataTypeKVX4"), memory.get(), HeaderOf(document), page, file);
    return memory->bytes;
}

// False covers both an embedding that was not wanted and one that failed; in either case nothing
// has reached the stream.
bool EmbedNativeDocument(MStream* stream, MName* dataType, Object* document, Object* page, MFile* file) {
    if (!stream || !WantsEmbeddedDocument(dataType, HeaderOf(document)))
        return false;
    std::vector<uint8_t> lines;
    try {
        // The whole embedded block in memory first: the native writer seeks
        // back to patch its header, and a failure must leave nothing.
        OPtr<ByteStream> memory(new ByteStream);
        OPtr<EPStream> embedded(NewEPStream(memory.get()));
        embedded->Open(kStreamWrite);
        {
            // The inner scope puts the preference back before the embedded stream is closed, and
            // also if the native writer throws.
            MString* before = GetPrefValue("WriteKVX2ThumbnailOnSave");
            const std::string saved = before ? before->GetString() : std::string("Yes");
            struct Restore {
                std::string text;
                ~Restore() { SetPrefByName("WriteKVX2ThumbnailOnSave", text); }
            } restore{saved};
            SetPrefByName("WriteKVX2ThumbnailOnSave", "No");
            OPtr<Writer> writer(NewKVX4Wrt());
            writer->Write(MNameIntern("DataTypeKVX4"), embedded.get(), HeaderOf(document), page, file);
        }
        // Closed before the bytes are taken, so that anything the stream writes on closing is
        // included.
        embedded->Close();
        lines = std::move(memory->bytes);
    } catch (const ExceptionRec&) {
        // The export goes on without the embedded document.
        return false;
    }
    // Stands outside the try block: once bytes go to the real stream a failure can no longer be
    // undone, so it must reach the caller.
    EpsCopy(stream, lines.data(), lines.size());
    return true;
}

// --- Preview and wrapper

int32_t WriteTiffPreview(MStream* stream, MName* dataType, Object* document, Object* page) {
    IWDocHeader* header = HeaderOf(document);
    const FixedRect area = PreviewArea(header, page);
    // Quark EPS has a colour preference of its own; it decides between colour and grey, not
    // whether there is a preview.
    const bool color = GetPrefBool(Is(dataType, "DataTypeQuarkEPS") ? "QuarkEPSColorPreview" : "ColorEPSPreviews");
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> rgb = RenderPreview(header, area, color, &width, &height);
    TiffRowImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.kind = 3;
    image.bits = 8;
    image.samples = 3;
    image.fixedResolutionX = image.fixedResolutionY = 72 * kFixedOne;
    const std::vector<uint8_t> record = TiffRowImageRecord(image);
    // Built in memory, so the TIFF's offsets count from its own start and its length is known
    // before it is copied out.
    OPtr<ByteStream> tiff(new ByteStream);
    PreviewRows rows{&rgb, width};
    const int32_t code =
        TiffWriteFromRows(tiff.get(), record.data(), nullptr, nullptr, nullptr, &WritePreviewRow, &rows, nullptr);
    // A code of -1 is raised as 0, other failures under their own number; nothing has been copied
    // to the stream by then.
    if (code != 0)
        Raise(code == -1 ? 0 : code);
    EpsCopy(stream, tiff->bytes.data(), tiff->bytes.size());
    return static_cast<int32_t>(tiff->bytes.size());
}

// Expects 30 reserved bytes at start and the stream standing at the end of the PostScript. The
// header goes in last because both lengths are known only then.
void WriteOfficeWrapper(MStream* stream, int32_t start, MName* dataType, Object* document, Object* page) {
    int32_t end = stream->GetPosition() - start;
    // Keeps the TIFF at an even offset: 1001 bytes get one carriage return, which counts as
    // PostScript, and the TIFF begins at 1002.
    if (end & 1) {
        const char cr = '\r';
        stream->WriteBytes(1, &cr);
        ++end;
    }
    const int32_t tiffLength = WriteTiffPreview(stream, dataType, document, page);
    const int32_t after = stream->GetPosition();
    uint8_t head[kOfficeHeader] = {0xC5, 0xD0, 0xD3, 0xC6};
    EpsLE32(head + 4, kOfficeHeader);
    // With end at 1002 the PostScript is recorded as offset 30 and length 972, and the TIFF as
    // offset 1002. Offsets count from start, not from the beginning of the stream.
    EpsLE32(head + 8, static_cast<uint32_t>(end - kOfficeHeader));
    // This pair would locate a Windows metafile preview; zeros mean there is none.
    EpsLE32(head + 12, 0);
    EpsLE32(head + 16, 0);
    EpsLE32(head + 20, static_cast<uint32_t>(end));
    EpsLE32(head + 24, static_cast<uint32_t>(tiffLength));
    head[28] = head[29] = 0xFF;
    stream->Seek(start);
    stream->WriteBytes(kOfficeHeader, head);
    // Back to the end, so that whatever the caller writes next does not overwrite the preview.
    stream->Seek(after);
}

// --- EPSWrt

int32_t EPSWrt::GetFlags(MName*) {
    return 67;
}

// Pages count from 1, so index 0 gives 1, and 0 is left to mean no page or one not in the
// document's list.
int32_t EPSWrt::JobPage(DocMan* document, Object* page) {
    MList* pages = document ? document->GetPageList() : nullptr;
    const int32_t at = pages && page ? pages->IndexOf(page) : -1;
    return at < 0 ? 0 : at + 1;
}

void EPSWrt::Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) {
    IWDocHeader* header = HeaderOf(document);
    DocMan* doc = DocManOf(document);
    // A missing argument, or a header that belongs to no open document, ends the call with nothing
    // written and no error.
    if (!dataType || !stream || !header || !doc)
        return;
    const bool photoshop = Is(dataType, "DataTypePhotoshop4RGB");
    const int32_t conversion = ConversionType();
    // Declared ahead of the job, so it is destroyed after it: the job is released while the export
    // flags are still set.
    EpsExportFlags flags(conversion == 1 || photoshop, false);
    OPtr<PrintDoc> job = PrepareJob(doc, header, stream, file);
    JobRelease release{job.get()};
    if (photoshop)
        PutTagBool(job.get(), printtag::kEmitter2000, true);
    const int32_t n = JobPage(doc, page);
    // With page 3 the job is prepared with 3 and 3; without a page, with 1 and the page count,
    // which is taken as at least 1.
    const int32_t pages = n > 0 ? n : std::max<int32_t>(1, job->GetPageCount());
    job->Prepare(n > 0 ? n : 1, pages);
    job->WriteHeader();
    if (GetPrefBool("IncludeEPSFonts")) {
        job->DownloadPrologFonts();
        NoteMissingFonts(job.get());
    }
    // The embedded document is copied directly to the stream, so the header and fonts must be
    // flushed ahead of it.
    job->FlushToStream();
    // Raising abandons the export, though the header and fonts are already in the stream.
    if (!FontsMayGo(job.get()))
        Raise(0);
    // The result is ignored because the EPS is complete with or without the embedded document.
    EmbedNativeDocument(stream, dataType, document, page, file);
    // Without a page the whole artwork is the EPS's one page.
    WriteJobBody(job.get(), stream, n, 0, conversion == 1 || conversion == 2 || photoshop);
    stream->Flush();
}

// --- MSEPSWrt

int32_t MSEPSWrt::GetFlags(MName* dataType) {
    return Is(dataType, "DataTypePhotoshop4RGB") ? 2 : 3;
}

void MSEPSWrt::Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) {
    // Repeats the checks of EPSWrt::Write before reserving the header; otherwise a call that
    // writes no PostScript would still get a wrapper.
    if (!dataType || !stream || !HeaderOf(document) || !DocManOf(document))
        return;
    // Remembered because the stream may already hold data; the wrapper measures from here.
    const int32_t start = stream->GetPosition();
    const uint8_t zeros[kOfficeHeader] = {};
    stream->WriteBytes(kOfficeHeader, zeros);
    EPSWrt::Write(dataType, stream, document, page, file);
    WriteOfficeWrapper(stream, start, dataType, document, page);
}

// --- DCSWrt

void DCSWrt::Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) {
    IWDocHeader* header = HeaderOf(document);
    DocMan* doc = DocManOf(document);
    // Unlike a plain EPS, a DCS export needs a page; without one nothing is written.
    if (!dataType || !stream || !header || !doc || !page)
        return;
    const int32_t conversion = ConversionType();
    EpsExportFlags flags(conversion == 1, false);
    OPtr<EPSWrt> pager(NewObject<EPSWrt>());
    // A page not in the list falls back to page 1, since the jobs below are prepared for one
    // definite page.
    const int32_t n = std::max(1, pager->JobPage(doc, page));
    const int32_t start = stream->GetPosition();
    const uint8_t zeros[kOfficeHeader] = {};
    stream->WriteBytes(kOfficeHeader, zeros);
    const bool rgbResource = conversion == 1 || conversion == 2;

    // The composite part, with one plate comment per plate whose position
    // and length are filled in afterwards.
    std::vector<OPtr<DCSPatch>> patches;
    std::vector<int32_t> plateNumbers;
    {
        OPtr<PrintDoc> job = PrepareJob(doc, header, stream, file);
        JobRelease release{job.get()};
        // Separations are switched on just long enough to count the plates. The job is then
        // prepared again as a composite, with the DCS flag set before its header is written.
        PutTagBool(job.get(), printtag::kSeparations, true);
        job->Prepare(n, n);
        const int32_t plates = job->PlateCount();
        PutTagBool(job.get(), printtag::kSeparations, false);
        flags.SetDcs(true);
        job->Prepare(n, n);
        job->WriteHeader();
        // Has to be flushed here, because the placeholder positions below are read from the
        // stream.
        job->FlushToStream();
        // The plates' names, from a separated job of the same page.
        OPtr<PrintDoc> names = PrepareJob(doc, header, nullptr, file);
        JobRelease releaseNames{names.get()};
        PutTagBool(names.get(), printtag::kSeparations, true);
        names->Prepare(n, n);
        for (int32_t plate = 1; plate <= plates; ++plate) {
            // A plate the settings switch off (no ink in the document) has
            // no part of its own.
            if (!names->PlatePrints(plate))
                continue;
            // Runs parallel to patches: if plates 1, 2 and 4 print, the third patch belongs to
            // plate 4.
            plateNumbers.push_back(plate);
            names->SelectPlate(plate);
            names->SelectTile(1);
            std::string name = names->PageEscape('R');
            if (name.empty())
                name = "Plate " + std::to_string(plate);
            std::string comment;
            // The resource's parameter 1 becomes the plate name and 2 the placeholder; any other
            // is left empty.
            RunPostResource(comment, 291, [&](char c) {
                return c == '1' ? name : c == '2' ? std::string(kDcsPlaceholder) : std::string();
            });
            const size_t at = comment.find(kDcsPlaceholder);
            OPtr<DCSPatch> patch(NewObject<DCSPatch>());
            // Taken before the comment is written: a stream position of 5000 and a placeholder 40
            // characters in give 5040. A comment without the placeholder gets -1 and is passed
            // over when patching.
            patch->placeholder = at == std::string::npos ? -1 : stream->GetPosition() + static_cast<int32_t>(at);
            EpsText(stream, comment);
            patches.push_back(patch);
        }
        if (GetPrefBool("IncludeEPSFonts")) {
            job->DownloadPrologFonts();
            NoteMissingFonts(job.get());
        }
        job->FlushToStream();
        if (!FontsMayGo(job.get()))
            Raise(0);
        WriteJobBody(job.get(), stream, n, 0, rgbResource);
        // Only the composite is written under the DCS flag; the plates that follow are ordinary
        // separated jobs.
        flags.SetDcs(false);
    }

    // The plates, each a whole EPS.
    for (size_t i = 0; i < patches.size(); ++i) {
        const int32_t plate = plateNumbers[i];
        patches[i]->start = stream->GetPosition();
        // A fresh job for each plate, so that it has its own header, fonts and trailer and can
        // stand alone.
        OPtr<PrintDoc> job = PrepareJob(doc, header, stream, file);
        JobRelease release{job.get()};
        PutTagBool(job.get(), printtag::kSeparations, true);
        job->Prepare(n, n);
        job->WriteHeader();
        if (GetPrefBool("IncludeEPSFonts"))
            job->DownloadPrologFonts();
        job->FlushToStream();
        WriteJobBody(job.get(), stream, n, plate, rgbResource);
        // Right only because WriteJobBody ends with a flush; text still pending would be counted
        // to the next plate.
        patches[i]->length = stream->GetPosition() - patches[i]->start;
    }

    // The plate comments: every value must fit its field before any is
    // written.
    for (const OPtr<DCSPatch>& patch : patches)
        if (patch->start - start > 999999999 || patch->length > 999999999 || patch->start < 0)
            Raise(kDcsTooLarge);
    // Kept because patching moves the position back into the composite, while the wrapper has to
    // start from the end of the last plate.
    const int32_t end = stream->GetPosition();
    for (const OPtr<DCSPatch>& patch : patches) {
        if (patch->placeholder < 0)
            continue;
        char field[32];
        // Each value is left-aligned and padded to nine characters, which is why 999999999 is the
        // limit above. Offsets count from start and so include the 30 header bytes.
        std::snprintf(field, sizeof field, "%-9d %-9d", patch->start - start, patch->length);
        stream->Seek(patch->placeholder);
        // Writes as many bytes as the placeholder took, so nothing after it shifts and the
        // recorded positions stay true.
        stream->WriteBytes(static_cast<int32_t>(std::strlen(kDcsPlaceholder)), field);
    }
    stream->Seek(end);
    // The wrapper's PostScript length covers the composite and all the plates, since it is
    // measured from the current position.
    WriteOfficeWrapper(stream, start, dataType, document, page);
}

}  // namespace iw
