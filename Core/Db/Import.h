#pragma once
// Import: the base of every placed graphic, an element that shows the
// content of an outside file (a raster image, an EPS graphic) inside a
// rectangle of the page. It keeps where the content comes from (a link to
// the file, the file's bytes embedded in the document, or both), the data
// type, the content rectangle in the content's own coordinates and the
// placement matrix onto the page. Geometry, hit testing, handles and the
// placeholder drawing use that rectangle; the picture comes from a preview
// (a Cache) that the subclass makes for its data type, on demand, and that
// is never stored.
//
// The stored fields after the element's: the data type (generation 4 and
// later), the embedded content, the file descriptor, the transform, the
// content rectangle, the flags and one more 16-bit word.

#include <cstdint>
#include <string>

#include "Core/Db/Element.h"

namespace iw {

class Cache;
class DataList;
class FileDescriptor;
class MFile;
class MStream;
class Xform;

// Flags of placed graphics.
inline constexpr uint16_t kImportTransparent = 0x01;
inline constexpr uint16_t kImportKeepCrop = 0x04;
inline constexpr uint16_t kImportRescale = 0x08;
inline constexpr uint16_t kImportNotStored = 0x10;
inline constexpr uint16_t kImportLinkFromSaved = 0x20;
inline constexpr uint16_t kImportLinked = 0x40;
inline constexpr uint16_t kImportReloadPending = 0x80;

// The most characters of a linked file's path in the inspector's info line.
inline constexpr size_t kInfoPathLength = 259;

class Import : public Element {
    IW_OBJECT_CLASS(Import, classid::kImport)
    IW_CLONEABLE(Import)
public:
    Import() = default;
    ~Import() override;

    // --- Filing. Copies (the copy constructor) share the content, the
    // file link and the transform; the preview is copied for the new owner.
    void FileFields(NoteableStream& stream) override;

    // --- Geometry
    void ReportPartDrag(PointSink* receiver, int32_t part, int32_t flags, Fixed x0, Fixed y0, Fixed x1,
                        Fixed y1) override;
    // The four corners under the placement matrix, kind 5.
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    int32_t ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) override;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;
    int16_t HitsPoint(HitRequest& request) override;
    void GetHandles(int16_t* count, FixedPoint* points) override;
    bool IsClosed() override { return true; }
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    void Draw(DrawInfo& context) override;
    bool SwapContents(Element* other) override;

    // --- Operations of placed graphics
    // Reads the content anew from the linked file; false here.
    virtual bool Reload(bool keepData);
    // A preview for the data type, or null.
    virtual Cache* MakePreview();
    // The frame of a drag: the matrix in is the drag's, out the frame's
    // matrix onto rect (the content rectangle).
    virtual void GetDragMatrix(int32_t part, int32_t flags, FixedMatrix* matrix, FixedRect* rect);
    virtual MName* GetDataType();
    virtual void SetDataBytes(MStream* stream);
    // Drops the preview (with dropPreview), takes the preview's content
    // bounds, and forgets the embedded bytes when a file is linked.
    virtual void PurgeData(bool dropPreview);
    virtual MName* FindDataType();
    // CanPreview, MakePreview, SetPreview.
    virtual Cache* CreatePreview();
    virtual bool CanPreview();
    // Retains the new preview and releases the old.
    virtual void SetPreview(Cache* preview);

    using Element::Init;
    // Attaches to the parent, the identity matrix, the data.
    void Init(Object* data, Object* parent);
    // The preview, made when there is none; justMade clears the reload
    // bit, otherwise a linked graphic with a pending reload reloads first.
    Cache* GetPreview(bool justMade);
    Cache* PeekPreview() const { return preview_; }
    bool QueryPreview();
    Object* GetData() const { return data_; }
    void SetData(Object* data);
    uint16_t GetImportFlags() const { return importFlags_; }
    void SetImportFlags(uint16_t flags) { importFlags_ = flags; }
    MName* GetStoredDataType() const { return dataType_; }
    void SetStoredDataType(MName* type);
    FileDescriptor* GetFileDesc() const { return fileDesc_; }
    // With get: *slot receives the descriptor; else the slot's descriptor
    // (or null) becomes the link.
    void GetSetFileDesc(FileDescriptor** slot, bool get);
    // The placement matrix and its inverse; identities and false without a
    // transform.
    bool GetMatrices(FixedMatrix* matrix, FixedMatrix* inverse) const;
    void SetMatrix(const FixedMatrix& matrix);
    void GetRect(FixedMatrix* matrix, FixedRect* rect) const;
    const FixedRect& GetBounds() const { return bounds_; }
    void SetBounds(const FixedRect& rect) { bounds_ = rect; }
    // Embeds the file's bytes (always with force, else only when the
    // preference "AlwaysEmbedImports" is yes) and removes the link.
    void EmbedFile(MFile* file, bool force);
    // A linked graphic with embedded bytes forgets them (errors ignored).
    void PurgeIfLinked();
    // The inspector's info line: '0' the matrix, '1' to '4' the bounds in
    // the current unit, '5' the linked file's path; anything else "".
    std::string GetInfoText(char code);
    // The linked file, when the link names one (not retained). A link read
    // from a document names its file by path only; the file object is made
    // from the path on first use.
    MFile* GetLinkedFile();
    // Opens the content for reading: the embedded bytes, else the linked
    // file. The stream is open (the caller closes it); null when there is
    // neither.
    OPtr<MStream> OpenContentStream();

protected:
    Import(const Import& other);
    void SwapMembers(Object& other) override;
    // The placement matrix followed by the given one (identity for null).
    FixedMatrix CombinedMatrix(const FixedMatrix* matrix) const;
    // The frame of a corner drag: the matrix that maps bounds onto it.
    FixedMatrix CornerDragMatrix(int32_t part, int32_t flags, const FixedMatrix& drag);

    // The content rectangle under the placement matrix in black: filled,
    // or framed and crossed.
    void DrawPlaceholder(bool filled);
    // The context to draw with: a keyline element is drawn in the outline
    // mode 0 in black (true when the copy was made).
    static bool KeylineContext(Element* element, DrawInfo& context, DrawInfo* copy);

private:
    MName* dataType_ = nullptr;        // retained
    Object* data_ = nullptr;           // retained
    FileDescriptor* fileDesc_ = nullptr;  // retained
    Xform* transform_ = nullptr;       // retained
    Cache* preview_ = nullptr;         // retained, never stored
    FixedRect bounds_{};
    uint16_t importFlags_ = 0;
    int16_t extraWord_ = 0;
};

// The MName of a data type, interned.
MName* DataTypeName(const char* text);
// The data type "DataTypeUnknown".
MName* UnknownDataType();

// The single selected placed graphic of a selection list, or null.
Import* SelectedImport(MList* selection);
// The lengths of the placement matrix's images of (1, 0) and (0, 1) when
// the selection holds exactly one element and it is a placed graphic; 1.0
// and 1.0 otherwise.
void GetSelectedImageScale(MList* selection, Fixed* x, Fixed* y);

// The unit code of the texts that show lengths to the user (inspector
// lines, PostScript comments): points (0) until the document model sets it.
int16_t GetCurrentUnitCode();
void SetCurrentUnitCode(int16_t unit);

}  // namespace iw
