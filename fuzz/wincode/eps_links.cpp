// Fuzz target: the files a placed EPS of any bytes includes (its
// structuring comments naming file resources). Every entry collected is a
// file beside the EPS, named by at most a comment line's 255 characters;
// nothing is raised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Win/Shell/CollectOutput.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::fuzz::FreshRuntime fresh;
    const std::filesystem::path folder = iw::fuzz::ScratchPath("epslinks");
    std::filesystem::create_directories(folder);
    const std::filesystem::path eps = folder / "placed.eps";
    iw::fuzz::WriteInputFile(eps, data, size);
    {
        iw::OPtr<iw::MList> list(iw::NewMList(iw::classid::kMFile));
        iw::CollectEpsLinks(list.get(), eps);
        const std::string prefix = folder.string() + "/";
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* file = iw::ObjectCast<iw::MFile>(list->At(i));
            if (!file)
                std::abort();
            std::string path;
            file->GetPath(path);
            if (path.compare(0, prefix.size(), prefix) != 0 || path.size() > prefix.size() + iw::kEpsCommentLineBytes)
                std::abort();
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
