#pragma once
// The readers of raster image files: TIFFRdr (TIFF and LRG files), LRGRdr,
// PNGRdr and BMPRdr (and FontRdr, below, which reads nothing). None decodes
// pixels: each turns a file or a stream into a new document whose default layer holds one placed image (ImageImport), linked
// to the file or embedding its bytes; the image's preview reads the pixels
// when they are needed.
//
// Read with the link flag links the image to the file without looking at
// its content (so that a relink through the TIFF type takes any raster
// file, whose kind the image finds from its first bytes); without it the
// file's bytes are embedded and the image keeps the file's path under
// "EmbedOriginalFileName". CanRead tests the first bytes, for the search
// of the catch-all reader.
#include <cstdint>

#include "Core/Object/Object.h"
#include "import/AllRdr.h"
#include "Core/Db/Reader.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

namespace classid {
inline constexpr int32_t kBMPRdr = 457;
// Its record is in Core/Object/ClassTable.cpp under the same number.
inline constexpr int32_t kFontRdr = 156;
}  // namespace classid

class TIFFRdr : public Reader {
    IW_OBJECT_CLASS(TIFFRdr, classid::kTIFFRdr)
public:
    TIFFRdr() = default;
    // "MM", 0, "*"; "II*", 0; or "ZORV" (an LRG file).
    bool CanRead(MFile* file) override;
    void AfterRead(Object*, MDirectory*) override {}
    // An image whose content cannot be used (error 14) gives no document;
    // any other error passes on.
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

class PNGRdr : public Reader {
    IW_OBJECT_CLASS(PNGRdr, classid::kPNGRdr)
public:
    PNGRdr() = default;
    // The 8-byte PNG signature.
    bool CanRead(MFile* file) override;
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// Registered under "DataTypeLRG": places an LRG file as TIFFRdr does, the
// raster front end reading its level 0. Content that cannot be used (14)
// gives no document.
class LRGRdr : public Reader {
    IW_OBJECT_CLASS(LRGRdr, classid::kLRGRdr)
public:
    LRGRdr() = default;
    // "ZORV LARGE FORMAT" and the byte 0x1A.
    bool CanRead(MFile* file) override;
    void AfterRead(Object*, MDirectory*) override {}
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// Registered under the two bitmap data types. Read never raises: a file it
// cannot read gives no document. An embedded bitmap whose information
// header gives no resolution gets 3744 pixels per metre (about 95 pixels
// per inch) in its copy.
class BMPRdr : public EdgeRdr {
    IW_OBJECT_CLASS(BMPRdr, classid::kBMPRdr)
public:
    BMPRdr() = default;
    // "BM", in either case.
    bool CanRead(MFile* file) override;
    OPtr<Object> Read(MName* dataType, MFile* file, bool link) override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// The resolution an embedded bitmap without one receives, pixels per metre.
inline constexpr int32_t kBmpDefaultPixelsPerMetre = 3744;

// A manager of font files that reads nothing: it exists so that a document
// or a plug-in naming class 156 gets an object of that class from the class
// registry, which is the only place one is made. Its three operations come
// after those of VeltoManager and do nothing.
class FontRdr : public VeltoManager {
    IW_OBJECT_CLASS(FontRdr, classid::kFontRdr)
public:
    FontRdr() = default;
    // Takes the font to read from; keeps nothing.
    virtual void SetFontSource(Object* source) { (void)source; }
    // Reads count bytes of the font at offset into the buffer: nothing is
    // read and nothing written, and the answer is 0 (no error).
    virtual int32_t ReadFontData(int32_t offset, int32_t count, void* buffer) {
        (void)offset, (void)count, (void)buffer;
        return 0;
    }
    // Whether the object is a font this manager reads: never.
    virtual bool CanReadFont(Object* font) {
        (void)font;
        return false;
    }
};

}  // namespace iw
