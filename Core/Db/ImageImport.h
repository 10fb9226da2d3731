#pragma once
// ImageImport: the placed raster image, a placed graphic whose content is a
// TIFF, PNG, BMP or LRG image. Every image reader ends by making one and
// calling InitAttrs. The image draws through its raster preview cache,
// prints through the image PostScript writer, carries its colour (for
// single-channel images) in its "fill", its crop and transparency settings,
// the colour profile it came with, and reloads itself from its linked file
// or embedded bytes.
//
// Stored after the placed-graphic fields: the colour of older containers,
// the size and crop as six 16-bit values, and (generation 4 and later) the
// type text.

#include <cstdint>
#include <string>

#include "Core/Db/Import.h"

namespace iw {

class Filer;
class PSEmitter;

inline constexpr size_t kTypeTextSize = 32;  // 31 characters and the NUL

class ImageImport : public Import {
    IW_OBJECT_CLASS(ImageImport, classid::kImageImport)
    IW_CLONEABLE(ImageImport)
public:
    ImageImport() = default;
    ~ImageImport() override;

    void FileFields(NoteableStream& stream) override;
    // An older container's colour becomes the fill.
    Object* ResolveAfterRead(bool* flag) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    void Draw(DrawInfo& context) override;
    void WritePS(PSEmitter* emitter) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;
    // Only for images that are not colour images: the fill's colour (get),
    // or a new fill of the colour (set), then the preview refreshed.
    void AccessColor(int16_t which, Object** color, bool get) override;
    // The "fill" attribute.
    Object* GetFill() override;
    int32_t GetEditorKind() override { return 178; }
    int16_t GetResolution() override;
    bool AttrChanged(MName* name, DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    // Tag 809 (fill) takes only a BasicFill; tag 817 (stroke) only its
    // removal.
    void PutTag(TagId id, const TagValue* value) override;
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    void SetAttr(MName* name, Object* value) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    void GetDragMatrix(int32_t part, int32_t flags, FixedMatrix* matrix, FixedRect* rect) override;
    bool SwapContents(Element* other) override;

    // Reads the content afresh through the readers: a linked file that
    // exists by the readers that find its format, else the embedded bytes
    // by the readers of their type. The image takes the preview, type text
    // and data type of the last image read (and, with keepData, its data
    // and file link) and the file's path as its source name. When no image
    // is read (no file and no bytes, content the readers refuse, or any
    // error while reading) nothing changes and the answer is false for a
    // linked image, true for one without a link.
    bool Reload(bool keepData) override;
    // Whether the content as it reads now (the linked file's, else the
    // embedded bytes) has another pixel size or resolution than the one the
    // image was last sized for; false for an image never sized and for
    // content that cannot be read.
    bool ContentSizeChanged();
    Cache* MakePreview() override;
    MName* GetDataType() override;
    void SetDataBytes(MStream* stream) override;
    void PurgeData(bool dropPreview) override;
    MName* FindDataType() override;
    bool CanPreview() override { return true; }
    // The preview class of the data type: 188 LRG, 287 PNG, 395 otherwise.
    int32_t PreviewClassId();

    // The fill of the colour and overprint, no stroke, and the source
    // profile from the preference "ImageProfile" in colour-management modes
    // 3 and 4.
    void InitAttrs(Object* color, Object* parent, bool overprint);
    void CopyContentFrom(ImageImport* other);
    void MarkBoundsChanged() { SetImportFlags(GetImportFlags() | kImportRescale); }
    void SetTypeTextPlain(std::string_view text);
    void SetTypeText(MName* dataType);
    const char* GetTypeTextField() const { return typeText_; }
    // The inspector's description: colour-kind word, a space, the format.
    std::string GetTypeText();
    // In colour-management modes 3 and 4, for RGB images: the profile
    // embedded in the TIFF content becomes "ImageSources" ("- " and its
    // description). A TIFF that cannot be opened raises its code.
    void ReadEmbeddedProfile();
    int16_t GetDepth();
    bool IsColorImage();
    // The object the container writer of generation g writes in the image's
    // place: the image itself, or a new copy or framed rectangle (count 0,
    // for the caller to keep).
    Object* ConvertForOldGenerations(int32_t generation);

    struct Crop {
        uint16_t width = 0, height = 0, x = 0, y = 0, cropWidth = 0, cropHeight = 0;
    };
    const Crop& GetCrop() const { return crop_; }
    void SetCrop(const Crop& crop) { crop_ = crop; }

    // Switches the drawing of images off (and on) for the whole process.
    static void SetDrawImages(bool on);
    static bool DrawImages();

protected:
    ImageImport(const ImageImport& other);
    void SwapMembers(Object& other) override;

private:
    // Moves the origin of the content rectangle into the placement matrix.
    void NormaliseBounds();
    // The data type of the first bytes of the content.
    MName* SniffDataType();
    void RefreshPreview();
    // The corner drag snapped to whole image pixels (drag flag bit 22).
    FixedMatrix SnappedCornerMatrix(int32_t part, int32_t flags, const FixedMatrix& drag);

    Object* oldColor_ = nullptr;  // retained
    Crop crop_;
    char typeText_[kTypeTextSize] = {};
};

// A new empty image element; -108 when memory runs out.
ImageImport* NewImageImport();

// For every image element below root (root included) whose flags ask for a
// link to the document's saved file (0x20): clears the bit, links the image
// to a new descriptor of the file and embeds the file when the preference
// "AlwaysEmbedImports" says so. Used after a document was read from a
// component of another file.
void LinkImagesToFile(Element* root, MFile* file);

// The names of the data types.
MName* DataTypeTIFF();
MName* DataTypePNG();
MName* DataTypeLRG();
// Item 2 of string list 20120 ("DataTypeBMP" when the list lacks it).
MName* DataTypeBMP();

// The output resolution of pixel snapping (pixels per inch; 300 until the
// document's setting reaches here).
int32_t GetImageSnapResolution();
void SetImageSnapResolution(int32_t resolution);

// The separation plate the PostScript output is writing (kind 0 to 7 and
// ink number); the print job sets it for each plate.
struct ImagePlate {
    int16_t kind = 0;
    int16_t ink = 0;
};
ImagePlate GetCurrentPlate();
void SetCurrentPlate(ImagePlate plate);

}  // namespace iw
