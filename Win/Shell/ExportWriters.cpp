/*
 * Walks a document's block, layers and elements and records them as an enhanced metafile, and
 * registers the export writers under their data types. RecordDocumentMetafile sets up one
 * EMFRecorder and passes the elements of the layers it accepts to RecordElement, which calls
 * itself for the contents of groups and hands text to RecordText and pictures to RecordAsImage.
 * Outlines reach the recorder through RecorderSink, between BeginPath and a call that clips or
 * paints. Comments go into that recorder ahead of the artwork, and Finish yields the bytes.
 * InstallMetafileExport passes the renderer and the options dialog on as callbacks.
 */
#include "Win/Shell/ExportWriters.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Figure.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/AppShell.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/EMFRecorder.h"
#include "Core/Resources/DataTypeKeys.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/MApp.h"
#include "Win/Shell/ClipRenderings.h"
#include "fonts/KVXFont.h"
#include "platform/dialog.h"
#include "print/AIWrt.h"
#include "print/MetafileWriter.h"
#include "print/TextExportWriter.h"
#include "text/composition/TextBlock.h"
#include "text/lines/LineRuns.h"

namespace iw {

namespace exportwriters_detail {

constexpr int32_t kMetafileOptionsDialog = 25502;
constexpr uint32_t kIncludeDocBox = 101, kTextAsPathsBox = 102, kDescriptionField = 103;

// Falls back to black: a null proc, one that is not a Procedure, or a color that is not a Color6
// leaves rgb at its zeros.
EMFColor ColorOfProc(Object* proc) {
    Object* color = nullptr;
    if (auto* p = ObjectCast<Procedure>(proc))
        p->AccessColor(&color, 0, true);
    uint16_t rgb[3] = {0, 0, 0};
    if (auto* c = ObjectCast<Color6>(color))
        c->GetDisplayRGB(rgb);
    // The channels have 16 bits and the metafile color 8, so the high byte is kept: 0xFFFF becomes
    // 255 and 0x8000 becomes 128.
    return EMFColor{static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                    static_cast<uint8_t>(rgb[2] >> 8)};
}

// Turns the fixed-point path callbacks of PathForAll into recorder calls. It holds a reference to
// the recorder and opens no path itself, so BeginPath must come before the walk and ClipPath or
// PaintPath after it.
class RecorderSink : public OutlineSink {
public:
    explicit RecorderSink(EMFRecorder& r) : rec_(r) {}
    void MoveTo(Fixed x, Fixed y) override {
        rec_.MoveTo(FixedToDouble(x), FixedToDouble(y));
        any = true;
    }
    void LineTo(Fixed x, Fixed y) override { rec_.LineTo(FixedToDouble(x), FixedToDouble(y)); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        rec_.CurveTo(FixedToDouble(c1x), FixedToDouble(c1y), FixedToDouble(c2x), FixedToDouble(c2y), FixedToDouble(x),
                     FixedToDouble(y));
    }
    void ClosePath() override { rec_.CloseFigure(); }
    bool any = false;

private:
    EMFRecorder& rec_;
};

bool IsText(Element* e) {
    return e->IsKindOf(classid::kTextBlock);
}

// The element drawn into a bitmap at twice the points and placed over its
// box: fills that have no metafile counterpart (gradients, patterns,
// lenses) and placed images.
void RecordAsImage(EMFRecorder& rec, Element* e) {
    FixedRect box{};
    if (!e->GetBBox(1, &box) || box.x1 <= box.x0 || box.y1 <= box.y0)
        return;
    const double w = FixedToDouble(box.x1 - box.x0), h = FixedToDouble(box.y1 - box.y0);
    // At two pixels per point the bitmap may have 8000 pixels a side, which is 4000 points; a
    // larger element is left out of the metafile.
    if (w * 2 > 8000 || h * 2 > 8000)
        return;
    // Rounded, with a floor of 2 pixels for very thin boxes: 50.3 points give 101 pixels, 0.4
    // points give 2 instead of 1.
    const auto pw = std::max<int32_t>(2, static_cast<int32_t>(std::lround(w * 2)));
    const auto ph = std::max<int32_t>(2, static_cast<int32_t>(std::lround(h * 2)));
    OPtr<MList> list(NewMList());
    list->Append(e);
    const plat::Bitmap bitmap = DrawElementsToBitmap(list.get(), box, 2 * kFixedOne, pw, ph);
    // The 144 matches the scale above: two pixels per point at 72 points to the inch. Change both
    // together.
    const std::vector<uint8_t> dib = BitmapToPackedDIB(bitmap, 24, 144 * kFixedOne, false);
    rec.StretchDIB(FixedToDouble(box.x0), FixedToDouble(box.y0), FixedToDouble(box.x1), FixedToDouble(box.y1), dib);
}

void RecordElement(EMFRecorder& rec, Element* e, const FixedMatrix& m, bool textAsPaths, int depth);

void RecordText(EMFRecorder& rec, Element* e, bool textAsPaths) {
    auto* block = static_cast<TextBlock*>(e);
    if (textAsPaths) {
        // The list may come back null, in which case the loop does not run and the text adds
        // nothing. The outlines go through RecordElement like other artwork, with textAsPaths off.
        OPtr<List> paths(block->ConvertToPaths());
        for (int32_t i = 0; paths && i < paths->Count(); ++i)
            if (auto* p = ObjectCast<Element>(paths->At(i)))
                RecordElement(rec, p, kIdentityMatrix, false, 1);
        return;
    }
    block->EnumerateGlyphRuns(
        [](const LineRunRecord& run, void* user) {
            auto* r = static_cast<EMFRecorder*>(user);
            // The string further down is built from the pointer range characters to characters +
            // count, so a null pointer or a count below 1 must stop here.
            if (run.count <= 0 || !run.characters)
                return;
            const FixedPoint at = MtxTransformPoint(run.matrix, run.x, run.y + run.baselineShift);
            // The run's unit x vector after its matrix, taken as a delta so that the translation
            // drops out. Its direction gives the text angle and its length the size factor: a
            // quarter turn at double size yields (0, 2), hence 90 degrees and 12 point text
            // recorded at 24.
            const FixedPoint unit = MtxTransformDelta(run.matrix, kFixedOne, 0);
            const double angle = std::atan2(FixedToDouble(unit.y), FixedToDouble(unit.x)) * 180 / 3.14159265358979;
            std::u16string face = u"Arial";
            // Arial stays when the font service returns an empty family name. The run's own
            // fontName is consulted when the run has no font or the service offers no familyName.
            if (run.font && GetPSFontServices().familyName) {
                const std::string family = GetPSFontServices().familyName(run.font);
                if (!family.empty())
                    face.assign(family.begin(), family.end());
            } else if (run.fontName) {
                const std::string_view name = run.fontName->GetText();
                face.assign(name.begin(), name.end());
            }
            const EMFColor color = run.fill ? ColorOfProc(run.fill) : EMFColor{};
            const double scale = std::hypot(FixedToDouble(unit.x), FixedToDouble(unit.y));
            r->Text(FixedToDouble(at.x), FixedToDouble(at.y), std::u16string(run.characters, run.characters + run.count),
                    face, FixedToDouble(run.size) * (scale > 0 ? scale : 1), angle, color, false, false);
        },
        line_runs::kWriterMode, &rec);
}

void RecordElement(EMFRecorder& rec, Element* e, const FixedMatrix& m, bool textAsPaths, int depth) {
    // The depth limit ends the recursion for groups nested deeper than 64 levels; what lies below
    // is left out.
    if (!e || e->IsHidden() || depth > 64)
        return;
    if (IsText(e)) {
        RecordText(rec, e, textAsPaths);
        return;
    }
    if (e->IsKindOf(classid::kImageImport) || e->IsKindOf(classid::kEPSImport)) {
        RecordAsImage(rec, e);
        return;
    }
    // Element 0 of a clip group is the clipping outline, hence the test that there is one. The
    // others are drawn while the clip is active.
    if (e->IsKindOf(classid::kClipGroup) && e->GetCount() > 0) {
        rec.SaveDC();
        rec.BeginPath();
        RecorderSink sink(rec);
        e->GetElem(0)->PathForAll(&m, sink);
        rec.ClipPath(e->GetElem(0)->IsEvenOdd());
        for (int16_t i = 1; i < e->GetCount(); ++i)
            RecordElement(rec, e->GetElem(i), m, textAsPaths, depth + 1);
        // The clip has to be gone before element 0 itself is drawn, or the outer half of its
        // stroke would be cut off. SaveDC and RestoreDC must stay paired for the same reason: a
        // clip left behind would cut later elements.
        rec.RestoreDC();
        RecordElement(rec, e->GetElem(0), m, textAsPaths, depth + 1);
        return;
    }
    if (e->IsKindOf(classid::kFigure) || e->IsKindOf(classid::kCompositePath)) {
        Object* fill = e->GetAttr(PropKey(Key::kFill));
        Object* stroke = e->GetAttr(PropKey(Key::kStroke));
        // No fill at all counts as plain, which also keeps the next test from calling a method on
        // a null fill.
        const bool plainFill = !fill || fill->IsKindOf(classid::kBasicFill);
        if (!plainFill && fill->IsKindOf(classid::kProcedure)) {
            // The fill drawn as an image inside the outline.
            rec.SaveDC();
            rec.BeginPath();
            RecorderSink sink(rec);
            e->PathForAll(&m, sink);
            rec.ClipPath(e->IsEvenOdd());
            RecordAsImage(rec, e);
            rec.RestoreDC();
            // The image has already painted the fill, so the path below must not cover it with a
            // flat color; what is left for it is the stroke.
            fill = nullptr;
        }
        // The cast to Procedure further down relies on this test: a stroke of another class is
        // dropped here.
        if (stroke && !stroke->IsKindOf(classid::kProcedure))
            stroke = nullptr;
        EMFColor fillColor = fill ? ColorOfProc(fill) : EMFColor{};
        EMFRecorder::Pen pen;
        if (stroke) {
            LineParams lp;
            static_cast<Procedure*>(stroke)->GetLineParams(&lp, true);
            pen.color = ColorOfProc(stroke);
            pen.width = FixedToDouble(lp.width);
            pen.cap = lp.cap;
            // Joins 0 and 1 pass unchanged and other values become 2, so the pen gets 0, 1 or 2.
            pen.join = lp.join == 0 ? 0 : lp.join == 1 ? 1 : 2;
        }
        // The outline is walked again here, even after the image branch, because that walk was
        // used up as a clip. A null fill or pen tells PaintPath to leave that part out.
        rec.BeginPath();
        RecorderSink sink(rec);
        e->PathForAll(&m, sink);
        rec.PaintPath(fill ? &fillColor : nullptr, e->IsEvenOdd(), stroke ? &pen : nullptr);
        return;
    }
    FixedMatrix inner = m;
    FixedMatrix own = kIdentityMatrix;
    // What is left is a container. Its own transform is combined with the inherited one and handed
    // down, so nested groups accumulate theirs; a layer passes m on as it is.
    if (!e->IsKindOf(classid::kLayer) && e->AccessTransform(&own, true)) {
        inner = m;
        MtxConcat(own, inner);
    }
    for (int16_t i = 0; i < e->GetCount(); ++i)
        RecordElement(rec, e->GetElem(i), inner, textAsPaths, depth + 1);
}

// Has the signature that SetEnhancedMetafileRenderer takes.
std::vector<uint8_t> Render(Object* document, const FixedRect& area, const std::u16string& description) {
    return RecordDocumentMetafile(document, area, description);
}

// Shows the stored preferences and the writer's present description, and changes them on OK alone.
// The description goes through a local string because the field can be read while the dialog is
// up, whereas the writer is updated after it has closed.
void OptionsDialog(EMFWrt* writer) {
    MApp* app = GetCurrentAide();
    const plat::WindowId owner = app ? app->GetFrameWindow() : 0;
    std::string description;
    const intptr_t answer = RunResourceDialog(kMetafileOptionsDialog, owner, 0, [&](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::InitDialog) {
            CenterWindowOnFrame(e.window);
            plat::checkDlgButton(e.window, kIncludeDocBox, GetPrefBool("IncludeDocInEMF") ? plat::BST_CHECKED : 0);
            plat::checkDlgButton(e.window, kTextAsPathsBox,
                                 GetPrefBool("ConvertTrueTypeToPathsinEMF") ? plat::BST_CHECKED : 0);
            if (MString* d = writer->GetDescription())
                plat::setDlgItemText(e.window, kDescriptionField, d->GetText());
            return 1;
        }
        if (e.kind == plat::Ev::Command && (e.code == plat::IDOK || e.code == plat::IDCANCEL)) {
            if (e.code == plat::IDOK) {
                SetPrefByName("IncludeDocInEMF",
                              plat::isDlgButtonChecked(e.window, kIncludeDocBox) == plat::BST_CHECKED ? "Yes" : "No");
                SetPrefByName("ConvertTrueTypeToPathsinEMF",
                              plat::isDlgButtonChecked(e.window, kTextAsPathsBox) == plat::BST_CHECKED ? "Yes" : "No");
                description = plat::dlgItemText(e.window, kDescriptionField);
            }
            plat::endDialog(e.window, e.code);
            return 1;
        }
        return 0;
    });
    // An empty field leaves the writer's description as it was.
    if (answer == plat::IDOK && !description.empty()) {
        OPtr<MString> text(NewMString(description));
        writer->SetDescription(text.get());
    }
}

}  // namespace exportwriters_detail

std::vector<uint8_t> RecordDocumentMetafile(Object* document, const FixedRect& area,
                                            const std::u16string& description) {
    using namespace exportwriters_detail;
    // The caller may pass the header itself or the DocMan that holds it; one of the two casts
    // gives null.
    IWDocHeader* header = ObjectCast<IWDocHeader>(document);
    DocMan* doc = ObjectCast<DocMan>(document);
    if (!header && doc)
        header = doc->GetHeader();
    // Neither cast led to a header. The code below uses header without testing it and so depends
    // on Raise not returning.
    if (!header)
        Raise(err::kBadData);
    // With a bare header the current DocMan is used for the embedded document; if there is none,
    // the artwork is recorded without it.
    if (!doc)
        doc = GetCurrentDocMan();
    EMFRecorder rec(FixedToDouble(area.x0), FixedToDouble(area.y0), FixedToDouble(area.x1), FixedToDouble(area.y1),
                    description);
    MetafileComments comments;
    // In selection mode the document is not embedded.
    if (doc && !SelectionModeOf(doc))
        EmbedDocInEnhMetafile(comments, doc, header);
    for (const auto& c : comments)
        rec.Comment(c);
    const bool textAsPaths = GetPrefBool("ConvertTrueTypeToPathsinEMF");
    auto* block = ObjectCast<Block>(header->GetBlock());
    // A header without a block or layer list still gives a metafile, one without artwork.
    MList* layers = block ? block->GetLayerList() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        // Guide and page layers are no artwork, and hidden or background layers are left out too.
        // Later layers in the list are recorded later and so paint over earlier ones.
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || !layer->IsVisible() || !layer->IsForeground())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            RecordElement(rec, layer->GetElem(k), kIdentityMatrix, textAsPaths, 0);
    }
    return rec.Finish();
}

void RegisterIllustratorAndTextWriters() {
    // A single AIWrt object serves the eight data types below, so the writer has to tell them
    // apart by the type it is given.
    OPtr<AIWrt> ai(NewAIWrt());
    for (const char* type : {"DataTypeAICB", "DataTypePhotoshop3", "DataTypeIllustrator7", "DataTypeIllustrator5",
                             "DataTypeIllustrator3", "DataTypeIllustrator3E", "DataTypeIllustrator88",
                             "DataTypeIllustrator11"})
        RegisterWriter(classid::kWriter, MNameIntern(type), ai.get());
    OPtr<ASCIIWrt> text(NewASCIIWrt());
    RegisterWriter(classid::kWriter, MNameIntern("DataTypeASCII"), text.get());
}

void RegisterMetafileWriter() {
    OPtr<EMFWrt> emf(NewEMFWrt());
    RegisterWriter(classid::kEMFWrt, DataTypeItem(kDataTypeEMF), emf.get());
}

void InstallMetafileExport() {
    SetEnhancedMetafileRenderer(&exportwriters_detail::Render);
    SetMetafileOptionsDialog(&exportwriters_detail::OptionsDialog);
}

}  // namespace iw
