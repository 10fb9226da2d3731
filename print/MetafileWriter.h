#pragma once
// EdgeWrt (class 466, not registered) carries a description text; EMFWrt
// (class 464) writes the document's artwork as an enhanced metafile through
// the shell's metafile renderer, which the shell installs at start-up
// (SetEnhancedMetafileRenderer): the writer lives here, the one renderer
// beside the clipboard's renderings.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/Writer.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class MString;

class EdgeWrt : public Writer {
    IW_OBJECT_CLASS(EdgeWrt, classid::kEdgeWrt)
public:
    EdgeWrt() = default;
    ~EdgeWrt() override;
    int32_t GetFlags(MName*) override { return 0; }
    bool IsAvailable() override { return false; }
    // The description (retained; null: none).
    MString* GetDescription() const { return description_; }
    void SetDescription(MString* description);

private:
    MString* description_ = nullptr;
};

class EMFWrt : public EdgeWrt {
    IW_OBJECT_CLASS(EMFWrt, classid::kEMFWrt)
public:
    EMFWrt() = default;
    Object* Init(int32_t classId) override;
    int32_t GetFlags(MName*) override { return 17; }
    bool IsAvailable() override { return true; }
    // The options dialog (25502) through the shell's hook.
    void ShowOptions(Object* argument) override;
    // The metafile of the visible foreground artwork (640 x 480 points when
    // there is none). An error of the renderer reaches the caller, which
    // reports it and removes the file (see print/README.md).
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
};

EMFWrt* NewEMFWrt();

// The renderer: the document's artwork over the area (points) as the bytes
// of an enhanced metafile with the description; raises on failure.
using EnhancedMetafileRenderer = std::vector<uint8_t> (*)(Object* document, const FixedRect& area,
                                                          const std::u16string& description);
void SetEnhancedMetafileRenderer(EnhancedMetafileRenderer renderer);
// The options dialog: answers the new description (unchanged when
// cancelled or empty).
using MetafileOptionsDialog = void (*)(EMFWrt* writer);
void SetMetafileOptionsDialog(MetafileOptionsDialog dialog);

// The area EMFWrt renders: the bounds, strokes included, of the visible
// foreground elements; (0, 0, 640, 480) points without any.
FixedRect MetafileExportArea(Object* document);

}  // namespace iw
