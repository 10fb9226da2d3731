// Illustrator placed art: the backquote operator's linked EPS or image and
// the raster operators' linked images. Data embedded for such art is
// skipped; only links are imported.

#include "import/AIPlace.h"

#include <filesystem>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "import/AIBody.h"
#include "import/AIColor.h"
#include "import/AIState.h"
#include "import/AITokenizer.h"
#include "import/ImageRdr.h"

namespace iw::ai {

namespace {

// Whether the named file exists. One that exists must be a regular file:
// devices, FIFOs, sockets and folders are refused (error 14) before anything
// reads them. A missing file stays a link, which the document's after-read
// step looks for again.
bool ExistingRegularFile(Object* file) {
    auto* mfile = ObjectCast<MFile>(file);
    if (!mfile)
        return false;
    std::string path;
    try {
        mfile->GetPath(path);
    } catch (const ExceptionRec&) {
        // A path that cannot be obtained is refused like a malformed file, not treated as a
        // missing link.
        Raise(kErrNotIllustrator);
    }
    std::error_code ec;
    // The error code form does not throw. A status that cannot be read, for instance in a folder
    // without access, counts as missing, so the art stays a link.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return false;
    if (!std::filesystem::is_regular_file(status))
        Raise(kErrNotIllustrator);
    return true;
}

// Whether the file begins as an EPS file ("%!PS" or the DOS EPS header).
bool LooksLikeEps(Object* file) {
    auto* mfile = ObjectCast<MFile>(file);
    static constexpr uint8_t kDosMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    return mfile && (ReadFileStart(mfile, "%!PS", 4, 0) || ReadFileStart(mfile, kDosMagic, 4, 0));
}

// Whether one of the program's image readers reads the file.
bool LooksLikeImage(Object* file) {
    auto* mfile = ObjectCast<MFile>(file);
    if (!mfile)
        return false;
    OPtr<TIFFRdr> tiff(NewObject<TIFFRdr>());
    OPtr<PNGRdr> png(NewObject<PNGRdr>());
    OPtr<BMPRdr> bmp(NewObject<BMPRdr>());
    return tiff->CanRead(mfile) || png->CanRead(mfile) || bmp->CanRead(mfile);
}

// Closes the placed element and, at the level of the current clip, counts it among the clip's
// contents. Both kinds of placed art end here.
void FinishPlaced(AIImportState& s) {
    EndElement(s);
    if ((s.clipFlags & 8) && s.depth == s.clipLevel)
        ++s.clipContents;
}

// Tries the file as EPS first and as an image second. A missing file is not inspected and becomes
// an EPS link. With an empty path nothing is placed, but the embedded data is still skipped.
void PlacedFile(AIImportState& s) {
    FixedRect r{};
    r.y0 = Pop(s);  // bottom
    r.x1 = Pop(s);  // right
    r.y1 = Pop(s);  // top
    r.x0 = Pop(s);  // left
    // The matrix or the file may give the corners in either order, so the rectangle is put in
    // order before it is used.
    FixedRect rect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
    FixedMatrix m;
    PopMatrix(s, &m, true);
    DBIF& d = *s.dbif;
    const std::string path = s.text;
    s.text.clear();
    if (!path.empty()) {
        OPtr<Object> file = FileFromPath(path);
        const bool exists = ExistingRegularFile(file.get());
        bool placed = false;
        // Marks the object stack so that a failed attempt can be undone. Without this the image
        // attempt would start above a half-built EPS object.
        const int16_t depth = d.GetDepth();
        try {
            // A file that does not begin as EPS is no placed EPS (13).
            if (exists && !LooksLikeEps(file.get()))
                Raise(13);
            d.NewPlacedEPS(rect);
            d.Transform(m);
            d.SetImportFile(file.get());
            placed = true;
        } catch (const ExceptionRec& e) {
            if (d.GetDepth() > depth)
                d.Pop(static_cast<int16_t>(d.GetDepth() - depth));
            // Codes 13 and 14 mean the file is unsuitable as EPS and lead to the image attempt.
            // Other errors are passed on.
            if (e.code() != 13 && e.code() != 14)
                throw;
        }
        if (!placed) {
            try {
                if (!LooksLikeImage(file.get()))
                    Raise(13);
                d.NewPlacedImage(0, rect);
                d.Transform(m);
                // Adds one flag and keeps the others the element already has.
                if (auto* e = ObjectCast<Element>(d.PeekFileable(0)))
                    e->SetFlags(static_cast<uint16_t>(e->GetFlags() | 8));
                d.SetImportFile(file.get());
            } catch (const ExceptionRec& e) {
                if (d.GetDepth() > depth)
                    d.Pop(static_cast<int16_t>(d.GetDepth() - depth));
                // No further format is left to try, so 13 is turned into the import's own error.
                if (e.code() == 13)
                    Raise(kErrNotIllustrator);
                throw;
            }
        }
        if (d.GetDepth() > depth)
            FinishPlaced(s);
    }
    // The flag is cleared before skipping, so a later backquote operator outside such a section
    // does not search for an EndPlace.
    if (s.placing) {
        s.placing = false;
        SkipTo(s, "EndPlace");
    }
}

// Places the image named by the preceding XG operator. The eight operands on top are dropped to
// reach the rectangle and the matrix below it. Without a name the image is embedded, so nothing is
// placed and its data is skipped.
void RasterImage(AIImportState& s) {
    Discard(s, 8);
    FixedRect r{};
    r.y0 = Pop(s);  // bottom
    r.x1 = Pop(s);  // right
    r.y1 = Pop(s);  // top
    r.x0 = Pop(s);  // left
    FixedMatrix m;
    PopMatrix(s, &m, true);
    FixedMatrix up;
    MtxSetTranslate(up, 0, ClampFixed(static_cast<int64_t>(r.y1) - r.y0));
    MtxConcat(up, m);
    DBIF& d = *s.dbif;
    if (!s.rasterName.empty()) {
        FixedRect rect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
        OPtr<Object> file = FileFromPath(s.rasterName);
        const bool exists = ExistingRegularFile(file.get());
        const int16_t depth = d.GetDepth();
        try {
            // A missing file is accepted as a link, while one that exists must be readable by an
            // image reader.
            if (exists && !LooksLikeImage(file.get()))
                Raise(13);
            d.NewPlacedImage(s.rasterTransparent ? 1 : 0, rect);
            d.Transform(m);
            if (auto* e = ObjectCast<Element>(d.PeekFileable(0)))
                e->SetFlags(static_cast<uint16_t>(e->GetFlags() | 8));
            d.SetImportFile(file.get());
        } catch (const ExceptionRec& e) {
            if (d.GetDepth() > depth)
                d.Pop(static_cast<int16_t>(d.GetDepth() - depth));
            if (e.code() == 13)
                Raise(kErrNotIllustrator);
            throw;
        }
        if (d.GetDepth() > depth)
            FinishPlaced(s);
    }
    // The name serves one image. If it stayed, a following embedded raster would be placed as a
    // link to this file.
    s.rasterName.clear();
    SkipTo(s, "EndRaster");
}

}  // namespace

// Splits the path at the last separator, trying the backslash first, then the colon, then the
// slash. The order matters for "C:\art\a.tif", which must split into "C:\art" and "a.tif" and not
// at the colon. "Disk:Art:logo.eps" gives "Disk:Art" and "logo.eps".
OPtr<Object> FileFromPath(const std::string& path) {
    if (path.empty())
        return {};
    char separator = 0;
    if (path.find('\\') != std::string::npos)
        separator = '\\';
    else if (path.find(':') != std::string::npos)
        separator = ':';
    else if (path.find('/') != std::string::npos)
        separator = '/';
    std::string name = path;
    OPtr<MDirectory> directory;
    if (separator) {
        const size_t at = path.rfind(separator);
        name = path.substr(at + 1);
        try {
            directory = NewMDirectory(nullptr, path.substr(0, at));
        } catch (const ExceptionRec&) {
            // A folder that cannot be opened is no error: the file is then made from its name
            // alone and can remain a link.
            directory = nullptr;
        }
    }
    OPtr<IWFile> file = NewIWFile(name, directory.get());
    return OPtr<Object>(file.get());
}

// Returns false for an operator it does not handle, with the operands untouched, so the caller can
// try it elsewhere.
bool PlaceOperator(AIImportState& s, const std::string& op) {
    if (op == "`") {
        PlacedFile(s);
        return true;
    }
    if (op == "XG") {
        // XG places nothing itself. It keeps the name, cut to the limit, and the transparency for
        // the XI or XF that follows.
        s.rasterTransparent = PopBool(s);
        s.rasterName = s.text.substr(0, kMaxRasterName);
        s.text.clear();
        return true;
    }
    if (op == "XI" || op == "XF") {
        RasterImage(s);
        return true;
    }
    if (op == "Xh") {
        // Three values lie above the matrix and must go first, or PopMatrix would take them as
        // matrix entries.
        Discard(s, 3);
        PopMatrix(s, &s.matrix, true);
        return true;
    }
    return false;
}

}  // namespace iw::ai
