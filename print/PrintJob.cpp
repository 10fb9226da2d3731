/*
 * Runs a print job from request to end, either as PostScript text or, on a printer without
 * PostScript, by handing the pages to the raster job. RunPrintJob settles the settings, printer,
 * page flags and copies, fixes the paper, and then writes prolog, setup, pages and trailer in that
 * order. The settings object writes through its emitter, while prolog files and numbered resources
 * go straight to the stream, so the emitter has to be flushed before such a direct write that must
 * follow its text. One shared state record holds the cancel flags, device context and current fill
 * table, which the small accessor functions expose to code called during the job. That record
 * serves a single job at a time, and a second request is refused while one runs.
 */
#include "print/PrintJob.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/CIwFont.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageStrings.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "print/PrintAbort.h"
#include "print/PrintDoc.h"
#include "print/PrintJobRaster.h"
#include "print/PrntStrm.h"

namespace iw {

namespace {

// Size of the pieces in which a prolog file is copied to the stream; it sets the stack buffer and
// does not limit the file.
constexpr size_t kSectionPiece = 260;

// Shared by all functions here through TheJob. The callbacks and the section folder outlive a job;
// the fields below them are set afresh by JobScope when a job starts.
struct PrintJobState : RuntimeState {
    PrintJobUi ui;
    std::string sectionFolder;
    bool sectionFolderSet = false;
    // The running job.
    bool running = false;
    // Set together with cancelled by CheckPrintAbort. The page loops stop on this flag, and it is
    // cleared when the job ends, while cancelled keeps its value until the next job starts.
    bool aborted = false;
    bool cancelled = false;
    // Stays true for a job without a printer, since only a printer's answer can change it.
    // CheckPrintAbort's return value depends on it.
    bool postScript = true;
    plat::DC* dc = nullptr;
    // Fill table of the page being printed, held from BuildSharedFills until the first printed
    // plate of that page is done.
    OPtr<MList> sharedFills;
};

PrintJobState& TheJob() {
    return Runtime::Get().State<PrintJobState>();
}

// The callback is copied out of the state before the call, so replacing the callbacks from inside
// it does not destroy the function that is running. With no callback set, the error passes
// silently.
void ShowJobError(int32_t item) {
    if (const auto show = TheJob().ui.showError)
        show(LoadLanguageListString(kPrintJobStrings, item));
}

void SetStatus(const std::string& text) {
    if (const auto status = TheJob().ui.statusText)
        status(text);
}

// Writes directly to the stream, past the emitter. Text still waiting in the emitter would come
// out after it unless flushed first.
void WriteText(MStream* stream, const std::string& text) {
    if (stream && !text.empty())
        stream->WriteBytes(static_cast<int32_t>(text.size()), text.data());
}

// Runs the numbered resource into a string and sends that string to the stream at once, with the
// same need for an earlier flush as WriteText.
void WritePost(MStream* stream, int32_t number) {
    std::string text;
    RunPostResource(text, number);
    WriteText(stream, text);
}

// The paper of the printer when the settings have none: its paper and
// printable area (the printable area is the paper's when the printer
// gives none); Letter when the printer gives no paper either.
void TakePrinterPaper(CIwPrinter* printer, PrintDoc* job) {
    Fixed width = GetTagFixed(job, printtag::kPaperWidth);
    Fixed height = GetTagFixed(job, printtag::kPaperHeight);
    FixedRect paper{}, printable{};
    const bool fromPrinter = printer && printer->GetPaperRect(&paper) == kFontResultOk && paper.x1 > paper.x0 &&
                             paper.y1 > paper.y0;
    // One missing side is enough to replace both, so a width from the settings is never paired
    // with a height from the printer.
    if (width == 0 || height == 0) {
        if (fromPrinter) {
            width = paper.x1 - paper.x0;
            height = paper.y1 - paper.y0;
        }
        if (width <= 0 || height <= 0) {
            width = 612 * kFixedOne;
            height = 792 * kFixedOne;
        }
    }
    // Whole points.
    auto whole = [](Fixed v) { return static_cast<Fixed>((int64_t(v) + kFixedOne / 2) & ~int64_t{0xFFFF}); };
    width = whole(width);
    height = whole(height);
    PutTagFixed(job, printtag::kPaperWidth, width);
    PutTagFixed(job, printtag::kPaperHeight, height);
    // Starts as the whole paper with its origin at zero, and is replaced only if the printer
    // reports an area with positive width and height.
    printable = FixedRect{0, 0, width, height};
    FixedRect area{};
    if (fromPrinter && printer->GetPrintableRect(&area) == kFontResultOk && area.x1 > area.x0 && area.y1 > area.y0)
        printable = area;
    // Stored as its text: left, top, right, bottom in whole points (the
    // fraction cut), written in the C locale whatever the user's.
    const Fixed sides[4] = {printable.x0, printable.y1, printable.x1, printable.y0};
    std::string text;
    for (Fixed side : sides) {
        char number[48];
        // The integer division cuts the fraction before the conversion, so 18.75 points is written
        // as 18.0000000000. If the conversion failed, an empty range would be appended instead of
        // unfinished characters.
        const auto [end, error] = std::to_chars(number, number + sizeof number,
                                                static_cast<double>(side / kFixedOne), std::chars_format::fixed, 10);
        if (!text.empty())
            text += ' ';
        text.append(number, error == std::errc() ? end : number);
    }
    PutTagString(job, printtag::kDriverPrintable, text);
}

// Reads the tag through a zeroed fixed buffer, so a tag that leaves the buffer untouched yields an
// empty string. Callers use that to fall back to the document's file name.
std::string TagText(const Object* obj, TagId id) {
    char buffer[260] = {};
    GetTagString(obj, id, buffer);
    return buffer;
}

// A null document and a document without a page list both count as zero pages.
int32_t PageCount(DocMan* document) {
    MList* pages = document ? document->GetPageList() : nullptr;
    return pages ? pages->Count() : 0;
}

// Resets the job's process-wide state whatever way the job ends.
struct JobScope {
    explicit JobScope(PrintJobState& s) : state(s) {
        state.running = true;
        state.aborted = false;
        state.cancelled = false;
        state.postScript = true;
        state.dc = nullptr;
        state.sharedFills = nullptr;
        // Clears an abort request left from an earlier job before this one starts to poll.
        ResetPrintAbort();
    }
    ~JobScope() {
        state.running = false;
        state.aborted = false;
        state.dc = nullptr;
        state.sharedFills = nullptr;
        SetStatus("");
    }
    PrintJobState& state;
};

}  // namespace

void SetPrintJobUi(const PrintJobUi& ui) {
    TheJob().ui = ui;
}

const PrintJobUi& GetPrintJobUi() {
    return TheJob().ui;
}

// Polls for a cancel and records it in the job state; both parameters are ignored. Once aborted is
// set the poll is skipped, so the user is told once per job. A PostScript job gets true even after
// a cancel, so callers that must stop have to read aborted or PrintJobAborted instead of the
// result.
bool CheckPrintAbort(plat::DC*, int32_t) {
    PrintJobState& s = TheJob();
    if (!s.aborted) {
        s.aborted = !PrintAbortCheck();
        if (s.aborted || s.cancelled) {
            s.aborted = s.cancelled = true;
            TellPrintCancelled();
        }
    }
    return s.postScript || !s.aborted;
}

bool PrintJobAborted() {
    return TheJob().aborted;
}

// Returns a borrowed pointer, null outside a page and again after the page's first printed plate.
// Callers must not keep it beyond the plate being written.
MList* CurrentSharedFills() {
    return TheJob().sharedFills.get();
}

plat::DC* GetPrintDC() {
    return TheJob().dc;
}

// Finds the lowest and highest marked page, counted from 1. Marks on pages 2 and 4 of five give 2
// to 4, and the caller must still test the flag of page 3. With no marks in five pages the result
// is 5 to 1, which a loop from first to last does not enter. A missing document or selection, or
// an empty document, gives 0 and 0.
void GetSelectedPageRange(DocMan* document, const std::vector<uint8_t>* selection, int32_t* first, int32_t* last) {
    *first = *last = 0;
    if (!document || !selection)
        return;
    const int32_t n = PageCount(document);
    if (n == 0)
        return;
    int32_t lo = n, hi = 0;
    // Bounded by both counts, so a selection list shorter or longer than the document is never
    // read past its end.
    for (int32_t i = 1; i <= n && i <= static_cast<int32_t>(selection->size()); ++i)
        if ((*selection)[static_cast<size_t>(i - 1)] == 1) {
            lo = std::min(lo, i);
            hi = std::max(hi, i);
        }
    *first = lo <= 0 ? 1 : std::min(lo, n);
    *last = hi <= 0 ? 1 : std::min(hi, n);
}

// An empty folder name switches back to the program folder.
void SetPrologSectionFolderForTesting(const std::string& folder) {
    TheJob().sectionFolder = folder;
    TheJob().sectionFolderSet = !folder.empty();
}

// Copies name plus "_NT.PS" unchanged to the stream. A file that cannot be opened is skipped
// without an error, so the section is simply absent from the output.
void CopyPrologSection(MStream* stream, const char* name) {
    if (!stream || !name || !*name)
        return;
    const PrintJobState& s = TheJob();
    const std::filesystem::path folder =
        s.sectionFolderSet ? std::filesystem::path(s.sectionFolder) : GetAppFolderPath(kAppFolderProgram);
    // Binary mode keeps the bytes and line ends of the file as they are.
    std::ifstream in(folder / (std::string(name) + "_NT.PS"), std::ios::binary);
    if (!in)
        return;
    char piece[kSectionPiece];
    for (;;) {
        in.read(piece, sizeof piece);
        // The last read may fall short and set the stream's fail state, yet its bytes still count.
        // A 600-byte file goes out as 260, 260 and 80 bytes, and the next read yields 0 and ends
        // the loop.
        const auto got = static_cast<int32_t>(in.gcount());
        if (got <= 0)
            break;
        // Write takes the count by address and reports back through it how many bytes were taken,
        // hence a copy that can be compared with got.
        int32_t count = got;
        stream->Write(&count, piece);
        // A printer that takes fewer bytes would get a cut prolog.
        if (count < got)
            Raise(err::kWriteFailed);
    }
}

// False means no document, no callback, or a callback that declined.
bool ChooseTargetPrinter(DocMan* document) {
    if (!document)
        return false;
    const auto choose = TheJob().ui.chooseTargetPrinter;
    return choose && choose(document);
}

// Returns true once the job has been handed over completely, and false when it is refused,
// cancelled or failed. Exceptions caught while writing or rasterizing are rethrown if their code
// is not zero and the user has not cancelled.
bool RunPrintJob(const PrintJobRequest& request) {
    PrintJobState& state = TheJob();
    if (state.running || !request.document)
        return false;
    JobScope scope(state);
    DocMan* document = request.document->GetMainDocMan();
    FixedRect area{};
    const bool printArea = PrintJobArea(document, &area);

    OPtr<PrintDoc> job;
    OPtr<CIwPrinter> printer;
    std::vector<uint8_t> pages;
    int16_t copies = 1;
    bool toFile = false;
    // Settings and range count only as a pair; if either is missing, the job goes through the
    // dialog or the defaults.
    const bool given = request.settings && request.range.has_value();
    // A job written into a stream (a writer handing the job on as text)
    // has no printer to choose: it takes the document's own settings.
    const auto dialog = request.output ? nullptr : state.ui.printDialog;
    if (given) {
        job = request.settings;
        const int32_t n = PageCount(document);
        if (n == 0)
            return false;
        pages.assign(static_cast<size_t>(n), 0);
        // The range is counted from 1 and includes both ends, the flags from 0. A range of 2 to 4
        // in five pages gives 0, 1, 1, 1, 0, and parts of the range beyond the document mark
        // nothing.
        for (int32_t i = 0; i < n; ++i)
            if (request.range->first - 1 <= i && i <= request.range->last - 1)
                pages[static_cast<size_t>(i)] = 1;
        copies = std::max<int16_t>(1, request.range->copies);
    } else if (dialog) {
        PrintDialogResult result;
        const bool chosen = dialog(document, request.selectionOnly != 0, printArea, &result);
        job = result.settings;
        printer = result.printer;
        // The references in the result are given up once job and printer hold their own. This
        // comes before the test of chosen, so a dismissed dialog releases them too.
        ReleaseObj(result.settings);
        ReleaseObj(result.printer);
        if (!chosen)
            return false;
        pages = std::move(result.pages);
        copies = std::max<int16_t>(1, result.copies);
        toFile = result.printToFile;
    } else {
        job = PrintDoc::Create(document, nullptr, true, false, false);
        pages.assign(static_cast<size_t>(PageCount(document)), 1);
        PutTagBool(job.get(), printtag::kAutoOrientation, true);
        PutTagBool(job.get(), printtag::kSelectionOnly, request.selectionOnly != 0);
    }
    // Reached without a printer when no dialog ran or the dialog returned none; the document's own
    // printer then serves.
    if (!printer && !request.output) {
        Object* found = nullptr;
        if (GetDocumentPrinter(document, &found) == kFontResultOk && found)
            printer = static_cast<CIwPrinter*>(found);
        ReleaseObj(found);
    }
    if (!job)
        return false;
    if (!printer && !request.output) {
        // Nothing to print on: the user is told rather than left guessing.
        ShowJobError(34);
        return false;
    }
    // However the job ends, its emitter and stream are let go (the emitter
    // refers back to the settings).
    struct Release {
        PrintDoc* job;
        ~Release() {
            job->ReleaseEmitter();
            // An exception leaving a destructor would end the program, so one raised while
            // detaching the stream is dropped here.
            try {
                job->SetStream(nullptr);
            } catch (const ExceptionRec&) {
            }
        }
    } release{job.get()};
    if (given && printer) {
        PrinterDevMode* mode = nullptr;
        if (printer->GetDevMode(&mode) == kFontResultOk && mode) {
            PutTagBool(job.get(), printtag::kUserRotated, mode->orientation == 2);
            // The copy count is changed in a copy of the mode, which is then set on the printer as
            // a whole.
            PrinterDevMode copy = *mode;
            copy.copies = copies;
            printer->SetDevMode(&copy);
        }
    } else if (printer) {
        PrinterDevMode* mode = nullptr;
        // A count chosen in the dialog wins; the printer's own count is used when no dialog ran,
        // with 1 as the lowest value.
        if (!dialog && printer->GetDevMode(&mode) == kFontResultOk && mode)
            copies = std::max<int16_t>(1, mode->copies);
    }

    // Print to file: the save dialog with the document's name + ".ps".
    std::string outputPath;
    if (toFile) {
        std::string name = TagText(job.get(), printtag::kTitle);
        if (name.empty())
            document->GetFileName(&name);
        const auto ask = state.ui.askSavePath;
        // Without a callback there is no path to write to, so this ends the job just as a
        // dismissed save dialog does.
        if (!ask || !ask("PrintToFile", LoadLanguageListString(kPrintJobStrings, 11), name + ".ps", &outputPath))
            return false;
    }

    // The printer's kind and device context.
    if (printer) {
        // Chooses between the raster path and the PostScript path below, and also changes what
        // CheckPrintAbort returns.
        state.postScript = printer->IsPostScript() == kFontResultOk;
        plat::DC* dc = nullptr;
        if (printer->GetDC(&dc) != kFontResultOk || !dc)
            return false;
        state.dc = dc;
    }
    // Done before Prepare so that the paper tags are filled in when the layout is worked out.
    TakePrinterPaper(printer.get(), job.get());
    document->SetModified(true);

    int32_t first = 0, last = 0;
    GetSelectedPageRange(document, &pages, &first, &last);
    // An area job is not tied to a page number; 0 stands for that here, and Prepare is given the
    // empty range 1 to 0.
    if (printArea)
        first = last = 0;
    // Given settings go on even if Prepare reports failure. After a dialog the user has to agree,
    // and an unset callback counts as a refusal.
    if (!job->Prepare(printArea ? 1 : first, printArea ? 0 : last) && !given) {
        // Without a dialog to ask about tiling, a page larger than the
        // paper is scaled to fit it; a dialog's settings are the user's.
        if (!dialog) {
            PutTagBool(job.get(), printtag::kScaleToFit, true);
            job->Prepare(printArea ? 1 : first, printArea ? 0 : last);
        } else if (!(state.ui.askPrintAnyway && state.ui.askPrintAnyway())) {
            return false;
        }
    }

    if (printer && !state.postScript) {
        // A printer without PostScript gets the pages drawn into pixels.
        RasterJobPlan plan;
        plan.document = document;
        plan.job = job.get();
        plan.printer = printer.get();
        plan.pages = &pages;
        plan.first = first;
        plan.last = last;
        plan.copies = copies;
        plan.printArea = printArea;
        plan.area = area;
        plan.title = TagText(job.get(), printtag::kTitle);
        if (plan.title.empty())
            document->GetFileName(&plan.title);
        plan.outputPath = outputPath;
        // CheckPrintAbort is called for its effect on the state, and the answer is then read from
        // the flag. The lambda captures nothing, as both calls find the running job through the
        // shared state.
        plan.aborted = [] {
            CheckPrintAbort(GetPrintDC(), 0);
            return PrintJobAborted();
        };
        bool cancelled = false;
        bool sent = false;
        try {
            sent = RunRasterPrintJob(plan, &cancelled);
        } catch (const ExceptionRec& e) {
            // A cancel may surface as an exception from deep in the drawing, so the flag is tested
            // before the code and the user sees the cancel warning, not an error.
            if (state.cancelled) {
                ShowWarning(kPrintCancelledWarning, 0);
                return false;
            }
            if (e.code() != 0)
                throw;
            return false;
        }
        if (cancelled || state.cancelled) {
            ShowWarning(kPrintCancelledWarning, 0);
            return false;
        }
        if (!sent) {
            // The queue did not take the job: never reported as printed.
            ShowJobError(32);
            return false;
        }
        if (const auto refresh = state.ui.refreshMenus)
            refresh();
        return true;
    }

    OPtr<MStream> stream;
    if (request.output)
        stream = request.output;
    else
        stream = PrntStrm::Create(printer.get());
    job->SetStream(stream.get());
    std::string title = TagText(job.get(), printtag::kTitle);
    if (title.empty())
        document->GetFileName(&title);
    // Outside the try block on purpose of order: a document that did not start gets no AbortDoc. A
    // null path means the job is not printed to a file.
    if (printer && printer->StartDoc(title.c_str(), outputPath.empty() ? nullptr : outputPath.c_str()) !=
                       kFontResultOk) {
        // Nothing was started on the queue: the job failed.
        ShowJobError(32);
        return false;
    }

    try {
        PSEmitter* emitter = job->GetEmitter();
        emitter->ClearOutput();
        job->WriteHeader();
        // The header must leave the emitter before PSDN1 is copied straight to the stream; the
        // flush after the fonts does the same for PSDN2 and PSHDR.
        job->FlushToStream();
        CopyPrologSection(stream.get(), "PSDN1");
        job->DownloadPrologFonts();
        job->FlushToStream();
        CopyPrologSection(stream.get(), "PSDN2");
        CopyPrologSection(stream.get(), "PSHDR");
        // False for a document without pages, which still gets its prolog, setup and trailer but
        // no page.
        const bool anyPage = first >= 1 || printArea;
        job->SetupPage(printArea ? 0 : std::max(first, 1), printArea ? &area : nullptr);
        WritePost(stream.get(), 225);
        job->WritePaperSetup(false);
        job->WriteSetup(true);
        job->DownloadPseudoFonts();
        job->WriteFontSetup(true);
        job->FlushToStream();
        const bool blankPlates = GetPrefBool("PrintBlankPlates");
        const bool separations = GetTagBool(job.get(), printtag::kSeparations);
        // In PostScript the pages go out once and the copy count is passed to EndPage below.
        const int32_t passes = state.postScript ? 1 : copies;
        for (int32_t pass = 0; pass < passes && anyPage && !state.aborted; ++pass) {
            bool more = true;
            for (int32_t page = first; page <= last && more && !state.aborted; ++page) {
                if (pages.empty() || pages[static_cast<size_t>(page - 1)] == 0)
                    continue;
                if (printArea) {
                    more = false;
                    job->SetupPage(0, &area);
                } else {
                    job->SetupPage(page, nullptr);
                    // A selection-only job leaves out the pages the selection
                    // does not reach.
                    if (GetTagBool(job.get(), printtag::kSelectionOnly) && !job->PageHasSelection(page))
                        continue;
                }
                const int32_t inkPage = printArea ? 0 : page;
                // Built anew for each page. A plate skipped below leaves the table in place: if
                // plate 1 is skipped, plate 2 still prints with it and plate 3 finds none.
                state.sharedFills = job->BuildSharedFills();
                for (int32_t plate = 1; plate <= job->PlateCount() && !state.aborted; ++plate) {
                    // A plate switched off in the settings never prints.
                    if (separations && !job->PlatePrints(plate))
                        continue;
                    job->SelectPlate(plate);
                    // Plates without ink are left out unless the preference asks for blank ones;
                    // an area job does not make this test.
                    if (!blankPlates && !printArea && !job->PlateHasInk(inkPage, plate))
                        continue;
                    for (int32_t tile = 1; tile <= job->TileCount(); ++tile) {
                        CheckPrintAbort(state.dc, 0);
                        // The break leaves the tile loop alone; the plate, page and pass loops end
                        // through their own tests of aborted.
                        if (state.aborted)
                            break;
                        job->SelectTile(tile);
                        job->BeginPage(true);
                        // Sends the start of the page on its way before the resource is written
                        // directly behind it.
                        job->FlushToStream();
                        WritePost(stream.get(), 225);
                        if (printer)
                            printer->StartPage();
                        job->WritePageSetup(true, true, false, false);
                        job->WritePageBody();
                        job->EndPage(true, true, copies);
                        job->FlushToStream();
                        // Opens a PostScript dictionary that takes the definitions made until the
                        // matching "end". That "end" follows the printer's EndPage, so text sent
                        // during that call falls inside the dictionary as well.
                        WriteText(stream.get(), "1 dict begin\n");
                        WritePost(stream.get(), 237);
                        if (printer && printer->EndPage() != kFontResultOk)
                            Raise(err::kWriteFailed);
                        WriteText(stream.get(), "end\n");
                    }
                    // The table serves the first plate that printed.
                    state.sharedFills = nullptr;
                }
                state.sharedFills = nullptr;
            }
        }
        // Also reached after a cancel, because the loops merely stop; the document is then
        // discarded by AbortDoc below.
        job->WriteTrailer(true);
        emitter->Write("%%EOF\n");
        // The end mark has to leave the emitter before PSEND is copied directly to the stream.
        job->FlushToStream();
        CopyPrologSection(stream.get(), "PSEND");
        stream->Flush();
        // A cancel asked for while the last pages went out still cancels.
        CheckPrintAbort(state.dc, 0);
        if (state.cancelled) {
            ShowWarning(kPrintCancelledWarning, 0);
            if (printer)
                printer->AbortDoc();
            return false;
        }
        if (printer && printer->EndDoc() != kFontResultOk) {
            ShowJobError(32);
            return false;
        }
    } catch (const ExceptionRec& e) {
        // The started document is discarded first, whatever the cause. A cancel then shows its
        // warning, code 0 ends quietly, and other codes go on to the caller.
        if (printer)
            printer->AbortDoc();
        if (state.cancelled) {
            ShowWarning(kPrintCancelledWarning, 0);
            return false;
        }
        if (e.code() != 0)
            throw;
        return false;
    }
    if (const auto refresh = state.ui.refreshMenus)
        refresh();
    return true;
}

}  // namespace iw
