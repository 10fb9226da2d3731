#pragma once
// EMFRecorder: a drawing target that records what is drawn into it as a
// Windows enhanced metafile, laid out as the published EMF format gives
// the records (little-endian, every record a multiple of four bytes).
//
// The picture covers a frame given in points (y growing upward, as the
// document's page space). Coordinates are recorded in sixteenths of a
// point (fewer units a point for frames too large for 16-bit coordinates)
// from the frame's top left corner, y growing downward; the world transform
// of the header's reference device maps them to one device pixel a point.
//
// Records written: EMR_HEADER (with the description), EMR_SETWORLDTRANSFORM,
// EMR_SETBKMODE, EMR_SETPOLYFILLMODE, EMR_SELECTCLIPPATH, EMR_SAVEDC/EMR_RESTOREDC, paths
// (EMR_BEGINPATH, EMR_MOVETOEX, EMR_POLYLINETO16, EMR_POLYBEZIERTO16,
// EMR_CLOSEFIGURE, EMR_ENDPATH, EMR_FILLPATH, EMR_STROKEPATH,
// EMR_STROKEANDFILLPATH), EMR_CREATEBRUSHINDIRECT, EMR_EXTCREATEPEN,
// EMR_SELECTOBJECT, EMR_DELETEOBJECT, text (EMR_EXTCREATEFONTINDIRECTW,
// EMR_SETTEXTCOLOR, EMR_SETTEXTALIGN, EMR_EXTTEXTOUTW), EMR_STRETCHDIBITS,
// EMR_GDICOMMENT and EMR_EOF.

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

// A colour as 8-bit red, green and blue.
struct EMFColor {
    uint8_t r = 0, g = 0, b = 0;
};

class EMFRecorder {
public:
    // left, bottom, right, top in points; the size is at least one point.
    EMFRecorder(double left, double bottom, double right, double top, std::u16string description = {});

    // --- Comments (the embedded document's pieces)
    void Comment(const std::vector<uint8_t>& bytes);

    // --- State
    void SaveDC();
    void RestoreDC();

    // --- Paths, in page points
    void BeginPath();
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void CloseFigure();
    // Ends the path and paints it: filled with fill (when given) by the
    // even-odd or non-zero rule, stroked with the pen (when given).
    struct Pen {
        EMFColor color;
        double width = 1;  // points
        int cap = 0;       // 0 butt, 1 round, 2 square
        int join = 0;      // 0 miter, 1 round, 2 bevel
    };
    void PaintPath(const EMFColor* fill, bool evenOdd, const Pen* pen);
    // Ends the path and makes it the clip (intersected with the current
    // one: EMR_SELECTCLIPPATH with RGN_AND); RestoreDC undoes it.
    void ClipPath(bool evenOdd);

    // --- Text: the characters at (x, y) on the baseline in the face and
    // size (points), turned by angle degrees counter-clockwise.
    void Text(double x, double y, const std::u16string& chars, const std::u16string& face, double size, double angle,
              EMFColor color, bool bold, bool italic);

    // --- Images: a packed DIB (40-byte header, no colour table beyond its
    // depth's, then the bits) stretched over the rectangle in points.
    void StretchDIB(double left, double bottom, double right, double top, const std::vector<uint8_t>& packedDib);

    // The metafile: header first, EMR_EOF last.
    std::vector<uint8_t> Finish();

    // Logical units a point.
    int32_t UnitsPerPoint() const { return units_; }
    int32_t RecordCount() const { return records_; }

private:
    int16_t X(double x) const;
    int16_t Y(double y) const;
    void Begin(uint32_t type);
    void End();
    void Put32(uint32_t v);
    void Put16(uint16_t v);
    void PutF(float v);
    void FlushRun();
    void Bounds(const std::vector<int16_t>& xy);

    double left_, top_;
    int32_t widthPt_, heightPt_;
    int32_t units_ = 16;
    std::u16string description_;
    std::vector<uint8_t> body_;
    size_t recordStart_ = 0;
    int32_t records_ = 0;
    uint32_t handles_ = 1;  // the reserved handle 0
    // The pending run of lines (kind 1) or curves (kind 2).
    int runKind_ = 0;
    std::vector<int16_t> run_;
};

}  // namespace iw
