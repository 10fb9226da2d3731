#pragma once
// A fake PostScript queue for print-job tests: one printer "Laser_PS" whose
// description (PostScript or not, its resolution) the test sets, and a raw
// job sink that keeps what the job sends, counts starts, ends and cancels,
// and can refuse the start or ask for a cancel past a byte count.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print.h"
#include "print/PrintAbort.h"

namespace iw::fake_print_queue {

inline std::vector<plat::PrinterInfo> Queues() {
    return {{"Laser_PS", true}};
}

inline bool gPostScript = true;
inline int gDpi = 600;

inline plat::PrinterDescription Description(std::string_view) {
    plat::PrinterDescription d;
    d.postScript = gPostScript;
    d.languageLevel = 3;
    d.defaultPaper = "Letter";
    d.resolutionX = d.resolutionY = gDpi;
    return d;
}

struct Log {
    std::string bytes;
    std::string title;
    std::string format;
    plat::PrinterOptionValues options;
    int started = 0, finished = 0, cancelled = 0;
    bool refuseStart = false;
    size_t abortAfter = static_cast<size_t>(-1);
};
inline Log gLog;

inline const plat::RawJobSink kSink = {
    [](std::string_view, std::string_view title, const plat::PrinterOptionValues& options) {
        gLog.title = std::string(title);
        gLog.options = options;
        if (gLog.refuseStart)
            return false;
        ++gLog.started;
        return true;
    },
    [](const void* b, size_t n) {
        gLog.bytes.append(static_cast<const char*>(b), n);
        if (gLog.bytes.size() > gLog.abortAfter)
            RequestPrintAbort();
        return true;
    },
    [] {
        ++gLog.finished;
        return true;
    },
    [] {
        ++gLog.cancelled;
        return true;
    },
    [](std::string_view format) { gLog.format = std::string(format); },
};

}  // namespace iw::fake_print_queue
