// Drawing into a plug-in's own pixels (IWIDraw), the placed-graphic
// operations, new empty placed elements, copying an element to the
// clipboard, the warning texts of a group, the outline of a character, and
// the frame gadget test.
//
// IWIDraw runs the document's own drawing unchanged: the elements draw
// themselves through the drawing port onto a canvas whose device context
// wraps the plug-in's pixels (no copy for 32-bit targets), so a thumbnail
// a plug-in draws shows what the document view shows for the same area.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/Command/CopyCmd.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderListPaint.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/UString.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "import/EPSImport.h"
#include "platform/gfx.h"

namespace iw {

namespace callbackdraw_detail {

// File paths crossing these operations: at most this many characters and
// the terminator.
constexpr size_t kMaxPathChars = 259;

Element* Resolve(::ElemHandle h, const char* name, int32_t mode = kCbkRead) {
    return ObjectCast<Element>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), name, mode));
}

// Copies the text with its terminator when it fits in size bytes (and
// within the path limit); false, and nothing copied, otherwise.
bool CopyPath(const std::string& text, char* out, size_t size) {
    if (!out || size == 0 || text.size() > kMaxPathChars || text.size() + 1 > size)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// --- IWIDraw

// Whether the target and the canvas rectangle can be drawn into: sizes
// within the limits, rows long enough, the rectangle inside the target.
bool TargetUsable(const ::PexDrawRecord& r) {
    const ::PexDrawTarget& t = *r.target;
    if (!t.pixels || t.width <= 0 || t.height <= 0 || t.width > PEX_DRAW_TARGET_MAX || t.height > PEX_DRAW_TARGET_MAX)
        return false;
    if (t.format == PEX_PIXELS_ARGB32) {
        if (t.rowBytes < 4 * t.width || t.rowBytes % 4 != 0)
            return false;
    } else if (t.format == PEX_PIXELS_GREY8) {
        if (t.rowBytes < t.width)
            return false;
    } else {
        return false;
    }
    return r.canvasLeft >= 0 && r.canvasTop >= 0 && r.canvasLeft < r.canvasRight && r.canvasTop < r.canvasBottom &&
           r.canvasRight <= t.width && r.canvasBottom <= t.height;
}

// The drawing surface over the canvas rectangle of the target: the target's
// own pixels for 32-bit targets, a 32-bit copy of the grey pixels for grey
// ones (written back by Finish).
class TargetSurface {
public:
    explicit TargetSurface(const ::PexDrawRecord& r) : r_(r) {
        const ::PexDrawTarget& t = *r.target;
        width_ = r.canvasRight - r.canvasLeft;
        height_ = r.canvasBottom - r.canvasTop;
        if (t.format == PEX_PIXELS_ARGB32) {
            uint8_t* origin = t.pixels + size_t(r.canvasTop) * size_t(t.rowBytes) + size_t(r.canvasLeft) * 4;
            // The surface is opaque: a premultiplied pixel with alpha 255
            // keeps its colour over black.
            for (int32_t y = 0; y < height_; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(origin + size_t(y) * size_t(t.rowBytes));
                for (int32_t x = 0; x < width_; ++x)
                    row[x] |= 0xFF000000u;
            }
            bitmap_ = plat::Bitmap::wrap(width_, height_, 32, t.rowBytes, origin, true);
        } else {
            bitmap_ = plat::Bitmap::create(width_, height_, 32, true);
            if (bitmap_.empty())
                Raise(err::kMemory);
            for (int32_t y = 0; y < height_; ++y) {
                const uint8_t* grey = GreyRow(y);
                auto* row = reinterpret_cast<uint32_t*>(bitmap_.row(y));
                for (int32_t x = 0; x < width_; ++x)
                    row[x] = 0xFF000000u | uint32_t(grey[x]) * 0x010101u;
            }
        }
        if (bitmap_.empty())
            Raise(err::kMemory);
        dc_ = plat::DC::onBitmap(bitmap_);
        if (!dc_)
            Raise(err::kMemory);
    }

    plat::DC* dc() const { return dc_.get(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Grey targets get their pixels back (the luminance of the drawing).
    void Finish() {
        const ::PexDrawTarget& t = *r_.target;
        if (t.format == PEX_PIXELS_ARGB32) {
            uint8_t* origin = t.pixels + size_t(r_.canvasTop) * size_t(t.rowBytes) + size_t(r_.canvasLeft) * 4;
            for (int32_t y = 0; y < height_; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(origin + size_t(y) * size_t(t.rowBytes));
                for (int32_t x = 0; x < width_; ++x)
                    row[x] |= 0xFF000000u;
            }
            return;
        }
        for (int32_t y = 0; y < height_; ++y) {
            uint8_t* grey = GreyRow(y);
            const auto* row = reinterpret_cast<const uint32_t*>(bitmap_.row(y));
            for (int32_t x = 0; x < width_; ++x) {
                const uint32_t p = row[x];
                const uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
                grey[x] = uint8_t((red * 299 + green * 587 + blue * 114 + 500) / 1000);
            }
        }
    }

private:
    uint8_t* GreyRow(int32_t y) const {
        const ::PexDrawTarget& t = *r_.target;
        return t.pixels + size_t(r_.canvasTop + y) * size_t(t.rowBytes) + size_t(r_.canvasLeft);
    }

    const ::PexDrawRecord& r_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    plat::Bitmap bitmap_;
    std::unique_ptr<plat::DC> dc_;
};

struct DrawRun {
    DrawInfo info;
    bool cull = false;
    FixedRect cullRect{};
};

void DrawCulled(DrawRun& run, Element* element) {
    if (!element)
        return;
    if (run.cull) {
        FixedRect box{};
        if (!element->GetBBox(1, &box) || !RectsOverlap(box, run.cullRect))
            return;
    }
    element->Draw(run.info);
}

// Styles 0, 1 and 2 set the draw mode and the two flags; any other style
// keeps the defaults.
void ApplyStyle(DrawInfo& info, int32_t style, bool flag) {
    switch (style) {
    case PEX_DRAW_OUTLINES:
        info.drawMode = kDrawKeyline;
        info.highQualityGradients = false;
        info.drawTextEffects = false;
        break;
    case PEX_DRAW_PRINT:
        info.drawMode = 6;
        info.highQualityGradients = false;
        info.drawTextEffects = flag;
        break;
    case PEX_DRAW_EXPORT:
        info.drawMode = 5;
        info.highQualityGradients = true;
        info.drawTextEffects = flag;
        break;
    default:
        break;
    }
}

// Clears the published layer list and gives the port back on every way out.
class PortScope {
public:
    PortScope() : depth_(PortFrameDepth()) { PortPush(); }
    ~PortScope() {
        SetOrderListGlobals(nullptr, nullptr, nullptr, nullptr);
        while (PortFrameDepth() > depth_)
            PortPop();
    }

private:
    int depth_;
};

int32_t DrawSlot(::IPexIwCallback*, const ::PexDrawRecord* record) {
    try {
        CbkMaybeFault();
        if (!record || record->version != 0 || !record->target)
            return 0;
        const ::PexDrawRecord& r = *record;
        // Nothing is written unless the whole canvas rectangle lies inside
        // the target's pixels.
        if (!TargetUsable(r))
            return 0;
        DocMan* document = CbkGetDocMan("IWIDraw");
        Block* block = CbkGetCurrentBlock();
        if (!block)
            return 0;
        Element* element = nullptr;
        if (r.element) {
            element = Resolve(reinterpret_cast<::ElemHandle>(r.element), "IWIDraw");
            if (!element)
                return 0;
        }
        List* selection = nullptr;
        if (!element && r.selection) {
            selection = CbkCurrentSelection();
            if (!selection || selection->Count() == 0)
                return 0;
        }

        DrawRun run;
        InitDrawParams(run.info);
        run.info.document = document;
        FixedMatrix m;
        static_assert(sizeof m == sizeof r.matrix);
        std::memcpy(&m, &r.matrix, sizeof m);
        MtxClassify(m);
        const FixedPoint unit = MtxTransformDelta(m, 0, kFixedOne);
        const Fixed scale = FixedVectorLength(unit.x, unit.y);
        if (scale > 0)
            run.info.pixelSize = FixedDiv(kFixedOne, scale);
        ApplyStyle(run.info, r.style, r.styleFlag != 0);
        run.cull = r.cull != 0;
        run.cullRect = FixedRect{r.cullLeft, r.cullTop, r.cullRight, r.cullBottom};

        TargetSurface surface(r);
        PortScope scope;
        OPtr<MCanvas> canvas(NewCanvasOnDC(surface.dc()));
        const FixedRect bounds{0, 0, surface.width() * kFixedOne, surface.height() * kFixedOne};
        canvas->SetMapping(0, 0, kFixedOne, kFixedOne, bounds, bounds);
        PortSetCanvas(canvas.get());
        // The canvas maps y upwards within its rectangle; the record's
        // matrix gives target pixels downwards from the target's corner.
        // Followed by the move to the canvas rectangle and the canvas's
        // own flip undone, it lands on the record's pixels.
        FixedMatrix toCanvas;
        MtxSetValues(toCanvas, kFixedOne, 0, 0, -kFixedOne, -r.canvasLeft * kFixedOne,
                     (surface.height() + r.canvasTop) * kFixedOne);
        MtxConcat(m, toCanvas);
        PortConcat(toCanvas);
        PortForceFocus();
        MList* layers = block->GetLayerList();
        SetOrderListGlobals(document, layers, nullptr, nullptr);

        if (element) {
            DrawCulled(run, element);
        } else if (selection) {
            for (int32_t i = 0; i < selection->Count(); ++i)
                DrawCulled(run, ObjectCast<Element>(selection->At(i)));
        } else {
            for (int32_t i = 0; layers && i < layers->Count(); ++i) {
                auto* layer = ObjectCast<Layer>(layers->At(i));
                if (!layer || !layer->IsVisible() || !layer->IsForeground() || layer->IsPagesLayer() ||
                    layer->IsGuidesLayer())
                    continue;
                for (int16_t k = 0; k < layer->GetCount(); ++k)
                    DrawCulled(run, layer->GetElem(k));
            }
        }
        PortSetCanvas(nullptr);
        surface.Finish();
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t ReservedSlot1(::IPexIwCallback*) {
    return 0;
}

// --- Placed graphics

Import* ResolveImport(::ElemHandle h, const char* name, int32_t mode = kCbkRead) {
    return ObjectCast<Import>(Resolve(h, name, mode));
}

int32_t ImportGetMatrixSlot(::IPexIwCallback*, ::ElemHandle h, ::PexFixedMatrix* out) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Import* import = ResolveImport(h, "IWIImportGetMatrix");
        if (!import || !out)
            return 0;
        FixedMatrix m;
        import->GetMatrices(&m, nullptr);
        static_assert(sizeof m == sizeof *out);
        std::memcpy(out, &m, sizeof m);
        return 1;
    });
}

int32_t ImportSetMatrixSlot(::IPexIwCallback*, ::ElemHandle h, const ::PexFixedMatrix* matrix) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        if (!matrix)
            return 0;
        Import* import = ResolveImport(h, "IWIImportGetMatrix", kCbkWrite);
        if (!import)
            return 0;
        FixedMatrix m;
        std::memcpy(&m, matrix, sizeof m);
        MtxClassify(m);
        import->SetMatrix(m);
        import->InvalidateBBox();
        return 1;
    });
}

int32_t ImportGetRectSlot(::IPexIwCallback*, ::ElemHandle h, ::PexFixedPoint* topLeft, ::PexFixedPoint* bottomRight) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Import* import = ResolveImport(h, "IWIImportGetRect");
        if (!import || !topLeft || !bottomRight)
            return 0;
        FixedRect rect{};
        import->GetRect(nullptr, &rect);
        *topLeft = ::PexFixedPoint{rect.x0, rect.y0};
        *bottomRight = ::PexFixedPoint{rect.x1, rect.y1};
        return 1;
    });
}

// The path of the placed graphic's link: the file's, else the path the
// descriptor keeps.
std::string LinkedPath(Import* import) {
    FileDescriptor* descriptor = import->GetFileDesc();
    if (!descriptor)
        return {};
    if (MFile* file = import->GetLinkedFile()) {
        std::string path;
        file->GetPath(path);
        return path;
    }
    return descriptor->GetPathText();
}

int32_t ImportGetNameSlot(::IPexIwCallback*, ::ElemHandle h, char* buffer, int32_t length) {
    if (buffer && length > 0)
        buffer[0] = 0;
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Import* import = ResolveImport(h, "IWIImportGetName");
        if (!import || !buffer || length <= 0)
            return 0;
        const std::string path = LinkedPath(import);
        if (path.empty())
            return 0;
        return CopyPath(path, buffer, size_t(length)) ? 1 : 0;
    });
}

int32_t GetFileInfoSlot(::IPexIwCallback*, ::ElemHandle h, char* out) {
    try {
        CbkMaybeFault();
        Import* import = ResolveImport(h, "IWIGetFileInfo");
        if (!import || !out || !import->GetFileDesc())
            return 0;
        MFile* file = import->GetLinkedFile();
        if (!file || !file->Exists())
            return 0;
        std::string path;
        file->GetPath(path);
        return CopyPath(path, out, kMaxPathChars + 1) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t SetFileInfoSlot(::IPexIwCallback*, ::ElemHandle h, const char* path) {
    try {
        CbkMaybeFault();
        if (!path || strnlen(path, kMaxPathChars + 1) > kMaxPathChars || !*path)
            return 0;
        Import* import = ResolveImport(h, "IWISetFileInfo", kCbkWrite);
        if (!import)
            return 0;
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        if (!file)
            return 0;
        OPtr<FileDescriptor> descriptor(NewFileDescriptor());
        descriptor->SetFile(file.get());
        std::string full;
        file->GetPath(full);
        OPtr<UString> text(NewUString(full.c_str()));
        descriptor->SetPath(text.get());
        descriptor->SetFileType(file->GetFileType());
        FileDescriptor* slot = descriptor.get();
        import->GetSetFileDesc(&slot, false);
        import->PurgeData(true);
        import->InvalidateBBox();
        return 1;
    } catch (...) {
        return 0;
    }
}

::ElemHandle NewImportElemSlot(::IPexIwCallback*, int32_t kind) {
    try {
        CbkMaybeFault();
        Block* block = CbkGetCurrentBlock();
        if (!block || (kind != 0 && kind != 1))
            return nullptr;
        OPtr<Element> made;
        if (kind == 0) {
            OPtr<ImageImport> image(NewImageImport());
            image->InitAttrs(block->GetBlack(), nullptr, false);
            made = image;
        } else {
            made = OPtr<Element>(NewEPSImport());
        }
        CbkKeepTillExit(made.get());
        return reinterpret_cast<::ElemHandle>(GetElemHandle(made.get(), false));
    } catch (...) {
        return nullptr;
    }
}

// --- IPexIw60Callback

int32_t CopyToClipboardSlot(::IPexIw60Callback*, ::ElemHandle h) {
    constexpr const char* kName = "IWCBK_IPexIwCallback::IWICopyToClipboard";
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        bool inDocument = false;
        auto* element = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), kName, kCbkRead, &inDocument));
        DocMan* document = CbkGetDocMan(kName);
        if (!element || !document)
            return 0;
        // An element the plug-in made gets the current layer as its parent,
        // so that its attributes and colours have a context.
        if (!inDocument && h != reinterpret_cast<::ElemHandle>(kCurrentElementHandle) && !element->GetParent())
            element->SetParent(ObjectCast<Element>(document->GetValue("CurrentLayer")));
        OPtr<MList> list(NewMList());
        list->Append(element);
        auto* types = ObjectCast<MList>(document->GetValue("SelWriteTypes"));
        OPtr<CopyCmd> copy(NewCopyCmd(document, nullptr, list.get(), nullptr, &PasteBd::Get(), types));
        copy->Do();
        return 1;
    });
}

int32_t SetUngroupWarningSlot(::IPexIw60Callback*, ::ElemHandle h, const char* text) {
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWISetUngroupWarning", kCbkWrite);
        if (!element || !element->IsKindOf(classid::kGroup) || !text)
            return 0;
        PropLst* list = element->GetAttrList();
        if (!list) {
            OPtr<PropLst> made(NewElemPropLst());
            element->SetAttrList(made.get());
            list = element->GetAttrList();
        }
        MName* warning = MNameIntern(std::string_view(text, strnlen(text, 32767)));
        list->Put(PropKey(Key::kUngroupWarning), warning);
        list->Put(PropKey(Key::kTransformAsUnitWarning), warning);
        return 1;
    });
}

class GlyphOutline final : public OutlineSink {
public:
    GlyphOutline(void* user, PexPathMoveToProc moveTo, PexPathLineToProc lineTo, PexPathCurveToProc curveTo,
                 PexPathCloseProc closePath)
        : user_(user), moveTo_(moveTo), lineTo_(lineTo), curveTo_(curveTo), close_(closePath) {}
    void MoveTo(Fixed x, Fixed y) override {
        const ::PexFixedPoint p{x, y};
        if (moveTo_)
            moveTo_(&p, user_);
    }
    void LineTo(Fixed x, Fixed y) override {
        const ::PexFixedPoint p{x, y};
        if (lineTo_)
            lineTo_(&p, user_);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const ::PexFixedPoint a{c1x, c1y}, b{c2x, c2y}, e{x, y};
        if (curveTo_)
            curveTo_(&a, &b, &e, user_);
    }
    void ClosePath() override {
        if (close_)
            close_(user_);
    }

private:
    void* user_;
    PexPathMoveToProc moveTo_;
    PexPathLineToProc lineTo_;
    PexPathCurveToProc curveTo_;
    PexPathCloseProc close_;
};

constexpr PexResult kNoOutlines = PexResult(0x8004DEA0u);
constexpr PexResult kNoGlyph = PexResult(0x8004DEA1u);

PexResult GetGlyphOutlineSlot(::IPexIw60Callback*, const char* fontName, int32_t style, int32_t size,
                              int32_t character, void* reference, PexPathMoveToProc moveTo, PexPathLineToProc lineTo,
                              PexPathCurveToProc curveTo, PexPathCloseProc closePath) {
    try {
        CbkMaybeFault();
        if (!fontName)
            return PEX_E_BADARG;
        MName* family = MNameIntern(std::string_view(fontName, strnlen(fontName, 255)));
        OPtr<KVXFont> font(CreateKVXFont(0, family, style, size));
        if (!font || !font->HasOutlines())
            return kNoOutlines;
        OPtr<Object> paths(CallCharToPaths(font.get(), static_cast<uint16_t>(character)));
        auto* outline = ObjectCast<Element>(paths.get());
        if (!outline)
            return kNoGlyph;
        FixedMatrix m = kIdentityMatrix;
        outline->GetMatrix(&m, nullptr, true);
        GlyphOutline sink(reference, moveTo, lineTo, curveTo, closePath);
        outline->PathForAll(&m, sink);
        return 0;
    } catch (const ExceptionRec& e) {
        return e.code() ? PexResult(e.code()) : PEX_E_BADARG;
    } catch (...) {
        return PexResult(err::kMemory);
    }
}

// --- IPexIw80Callback

int32_t HasFrameGadgetSlot(::IPexIw80Callback*) {
    static const ::PexGuid kClasses[3] = {
        {0x4E9543C8, 0xD73E, 0x11D0, {0xA5, 0xDA, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}},
        {0xF232A1AC, 0xD73D, 0x11D0, {0x85, 0x92, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}},
        {0xD59604E4, 0xD73D, 0x11D0, {0x8E, 0x12, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}},
    };
    try {
        PexSession* session = GetModletSession();
        for (const ::PexGuid& id : kClasses) {
            ::IPexUnknown* made = nullptr;
            if (!session ||
                PexCreateInstance(session, &id, &PexIID_IPexUnknown, reinterpret_cast<void**>(&made)) != 0 || !made)
                return 0;
            made->vtbl->Release(made);
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace callbackdraw_detail

void FillDrawSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackdraw_detail;
    t.IWIDraw = DrawSlot;
    t.IWIReservedSlot1 = ReservedSlot1;
    t.IWIImportGetMatrix = ImportGetMatrixSlot;
    t.IWIImportSetMatrix = ImportSetMatrixSlot;
    t.IWIImportGetRect = ImportGetRectSlot;
    t.IWIImportGetName = ImportGetNameSlot;
    t.IWIGetFileInfo = GetFileInfoSlot;
    t.IWISetFileInfo = SetFileInfoSlot;
    t.IWINewImportElem = NewImportElemSlot;
}

void FillIw60DrawSlots(IPexIw60CallbackVtbl& t) {
    using namespace callbackdraw_detail;
    t.IWICopyToClipboard = CopyToClipboardSlot;
    t.IWISetUngroupWarning = SetUngroupWarningSlot;
    t.IWIGetGlyphOutline = GetGlyphOutlineSlot;
}

void FillIw80DrawSlots(IPexIw80CallbackVtbl& t) {
    t.IWIHasFrameGadget = callbackdraw_detail::HasFrameGadgetSlot;
}

}  // namespace iw
