/*
 * Keeps the list of previews for one print job in one window and translates the job's tags into
 * each preview's flags, options and paper rectangles. A preview is made through a maker function
 * held in the runtime state, or as a plain one when none is set, then appended, scaled and
 * configured. The same configuring step runs over the whole list when the job is replaced, so it
 * has to be repeatable on a live preview. Init must run first, because it creates the list and
 * stores the job and window that the other calls rely on.
 */
#include "print/PrintPreviewMgr.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "platform/window.h"
#include "print/PrintDoc.h"

namespace iw {

namespace {

// Lives in the Runtime's state, so the maker is shared by the managers using that Runtime. While
// it is null, AddPreview falls back to NewPreview.
struct MakerState : RuntimeState {
    PrintPreviewMaker maker = nullptr;
};

// The preview mode the setup dialogs store with the settings.
constexpr TagId kPreviewMode = 15643;

}  // namespace

void SetPrintPreviewMaker(PrintPreviewMaker maker) {
    Runtime::Get().State<MakerState>().maker = maker;
}

PrintPreviewMgr::~PrintPreviewMgr() {
    // Taking the last entry each time leaves the remaining indexes unchanged. The list can be null
    // here if Init threw before creating it.
    while (previews_ && previews_->Count() > 0)
        RemovePreviewAt(previews_->Count() - 1);
}

void PrintPreviewMgr::Init(int32_t classId, PrintDoc* job, plat::WindowId window) {
    (void)classId;
    // Checked before anything is stored, so a failed Init leaves the members untouched.
    if (!job || !window)
        throw ExceptionRec(0);
    job_ = job;
    previews_ = NewMList(classid::kPreview);
    current_ = 0;
    window_ = window;
    plat::invalidate(window_, static_cast<const plat::Rect*>(nullptr), true);
}

PrintDoc* PrintPreviewMgr::GetPrintDoc() const {
    return ObjectCast<PrintDoc>(job_.get());
}

// Returns null when the job or window is gone, when no preview is made, or when an ExceptionRec is
// raised on the way; callers must test the result.
Preview* PrintPreviewMgr::AddPreview(int32_t page) {
    try {
        PrintDoc* job = GetPrintDoc();
        if (!job || !window_ || !plat::isWindow(window_))
            throw ExceptionRec(0);
        FixedRect paper, imageable;
        job->GetPaperRects(&paper, &imageable);
        // The imageable area moves first because both shifts use the paper's old corner, which the
        // next call sets to zero. Paper (-18, -18, 594, 774) with imageable (0, 0, 576, 756)
        // becomes paper (0, 0, 612, 792) with imageable (18, 18, 594, 774).
        FixedRectOffset(imageable, -paper.x0, -paper.y0);
        FixedRectOffset(paper, -paper.x0, -paper.y0);
        const plat::Rect c = plat::clientRect(window_);
        // Whole pixels become 16.16 values, so a width of 800 is passed as 800 * 65536.
        const FixedRect client{c.left * kFixedOne, c.top * kFixedOne, c.right * kFixedOne, c.bottom * kFixedOne};
        const bool description = job->GetPrinterDescription() != nullptr;
        uint32_t flags = 0;
        if (GetTagInt(job, printtag::kTiling) == kTilingManual)
            flags |= kPrintPreviewManualTiles;
        if (description && GetTagBool(job, printtag::kRegistrationMarks))
            flags |= kPrintPreviewRegistration;
        if (description && GetTagBool(job, printtag::kCropMarks))
            flags |= kPrintPreviewCrop;
        if (GetTagBool(job, printtag::kScaleToFit))
            flags |= kPrintPreviewFit;
        const PrintPreviewMaker maker = Runtime::Get().State<MakerState>().maker;
        OPtr<Preview> preview;
        // Only the maker receives the flags computed above; the plain preview starts with 0 and
        // gets its flags from ConfigurePreview below.
        if (maker)
            preview = maker(job, page, paper, imageable, client, flags, window_);
        else
            preview = NewPreview(paper, client, nullptr, ScalePair{}, 0, window_);
        if (!preview)
            return nullptr;
        previews_->Append(preview.get());
        const Fixed sx = GetTagFixed(job, printtag::kScaleX);
        ScalePair scale{sx, sx};
        // A separate vertical scale counts only when fitting is off; otherwise y repeats the
        // horizontal factor.
        if (!GetTagBool(job, printtag::kScaleToFit) && GetTagBool(job, printtag::kOwnScaleY))
            scale.y = GetTagFixed(job, printtag::kScaleY);
        preview->SetScale(scale, previewkind::kPage);
        ConfigurePreview(preview.get());
        // Set after configuring; later ConfigurePreview calls carry this bit over.
        preview->ChangeFlag(kPreviewManaged, true);
        return preview.get();
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

void PrintPreviewMgr::RemovePreview(Preview* preview) {
    const int32_t at = previews_ ? previews_->IndexOf(preview) : -1;
    if (at >= 0)
        RemovePreviewAt(at);
}

void PrintPreviewMgr::RemovePreviewAt(int32_t index) {
    if (!previews_ || index < 0 || index >= previews_->Count())
        return;
    previews_->RemoveAt(index);
}

int32_t PrintPreviewMgr::IndexOf(Preview* preview) const {
    // A null preview gives 0 rather than a negative value, so 0 alone does not prove that a
    // preview was found.
    if (!preview || !previews_)
        return 0;
    return previews_->IndexOf(preview);
}

int32_t PrintPreviewMgr::SetCurrent(Preview* preview) {
    const int32_t at = IndexOf(preview);
    if (at < 0)
        return -1;
    if (at < 1 || !previews_ || at >= previews_->Count())
        return 0;
    const int32_t previous = current_;
    current_ = static_cast<int16_t>(at);
    return previous;
}

// With a null job the previews keep their present settings, since ConfigurePreview returns early.
void PrintPreviewMgr::SetPrintDoc(PrintDoc* job) {
    job_ = job;
    ConfigureAll();
}

void PrintPreviewMgr::ConfigureAll() {
    for (int32_t i = 0; previews_ && i < previews_->Count(); ++i)
        if (auto* p = ObjectCast<Preview>(previews_->At(i)))
            ConfigurePreview(p);
}

void PrintPreviewMgr::ConfigurePreview(Preview* preview) {
    PrintDoc* job = GetPrintDoc();
    if (!preview || !job)
        return;
    const bool description = job->GetPrinterDescription() != nullptr;
    const bool fit = GetTagBool(job, printtag::kScaleToFit);
    // All flags except the managed bit are rebuilt from the job, so a tag that was switched off
    // also clears its flag.
    uint32_t flags = preview->GetFlags() & kPreviewManaged;
    // Fitting overrides manual tiling: with both tags set, only the fit flag reaches the preview.
    if (!fit && GetTagInt(job, printtag::kTiling) == kTilingManual)
        flags |= kPrintPreviewManualTiles;
    if (description && GetTagBool(job, printtag::kRegistrationMarks))
        flags |= kPrintPreviewRegistration;
    if (description && GetTagBool(job, printtag::kCropMarks))
        flags |= kPrintPreviewCrop;
    if (fit)
        flags |= kPrintPreviewFit;
    preview->SetFlags(flags);
    uint32_t options = static_cast<uint32_t>(GetTagInt(job, kPreviewMode));
    if (GetTagBool(job, printtag::kSelectionOnly))
        options |= 0x40;
    // Like the marks, mirroring needs a printer description; without one the tag is ignored.
    if (description && GetTagBool(job, printtag::kMirrored))
        options |= kPreviewMirror;
    options |= 0x2;
    if (GetTagBool(job, printtag::kEmitter8Off))
        options |= 0x80;
    options |= kPreviewRoom;
    if (GetTagBool(job, printtag::kEmitter4))
        options |= 0x100;
    preview->SetOptions(options);
    FixedRect paper, imageable;
    job->GetPaperRects(&paper, &imageable);
    FixedRectOffset(imageable, -paper.x0, -paper.y0);
    FixedRectOffset(paper, -paper.x0, -paper.y0);
    preview->SetRect(paper, previewkind::kPaper);
    preview->SetRect(imageable, previewkind::kImageable);
}

// The try block surrounds the loop, so an ExceptionRec from one Draw ends the pass and the later
// previews are not redrawn.
void PrintPreviewMgr::RedrawAll() {
    try {
        for (int32_t i = 0; previews_ && i < previews_->Count(); ++i)
            if (auto* p = ObjectCast<Preview>(previews_->At(i)))
                p->Draw();
    } catch (const ExceptionRec&) {
    }
}

PrintPreviewMgr* NewPrintPreviewMgr(PrintDoc* job, plat::WindowId window) {
    return NewObjectInitWith<PrintPreviewMgr>(
        [&](PrintPreviewMgr& m) { m.Init(classid::kPrintPreviewMgr, job, window); });
}

}  // namespace iw
