// Fuzz target: the printer description reader on any bytes, written to a
// file as the print dialogs hand it one (a gzip file when the bytes start
// with 1F 8B). The reader either builds a model whose queries answer within
// it, or refuses the file with 18 or 6; nothing outlives the input. The
// input may "*Include" itself: that is read once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_file.h"
#include "print/PPDParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    iw::fuzz::FreshRuntime fresh;
    // The input is "input.ppd" of a folder of the process's own, so that it
    // may name itself in an "*Include".
    const std::filesystem::path folder = iw::fuzz::ScratchPath("ppd_parser");
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::filesystem::path path = folder / "input.ppd";
    if (!iw::fuzz::WriteInputFile(path, data, size))
        return 0;
    try {
        iw::OPtr<iw::MFile> file(iw::NewMFile(path.string(), nullptr));
        iw::OPtr<iw::PPDParser> ppd(iw::PPDParser::Create(file.get(), file->GetDirectory()));
        iw::OPtr<iw::MList> names, shown;
        ppd->GetPaperNames(&names, &shown);
        if (names->Count() != static_cast<int32_t>(ppd->Papers().size()) || shown->Count() != names->Count())
            std::abort();
        for (const iw::PPDPaper& paper : ppd->Papers()) {
            iw::FixedRect rect, imageable;
            if (!ppd->GetPaperRects(paper.name, &rect, &imageable))
                std::abort();
        }
        if (ppd->GetScreenNames(nullptr, nullptr) != static_cast<int32_t>(ppd->Screens().size()))
            std::abort();
        for (const iw::PPDScreen& screen : ppd->Screens())
            for (int32_t plate = -1; plate <= 9; ++plate)
                (void)ppd->GetScreenAngle(screen.name, plate);
        (void)ppd->GetDefaultScreen();
        const int16_t* order = ppd->GetCustomParamOrder();
        for (int i = 0; i < 5; ++i)
            if (order[i] < 0 || order[i] > 4)
                std::abort();
        ppd->SetCustomScreen(2400, 150 << 16);
        if (!ppd->CustomScreen())
            std::abort();
    } catch (const iw::ExceptionRec& e) {
        if (e.code() != iw::err::kSyntaxError && e.code() != iw::err::kNoUsablePaper && e.code() != iw::err::kMemory)
            std::abort();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
