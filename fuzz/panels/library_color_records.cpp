// Fuzz target: the colour list's import of colour-library records on any
// bytes, with any claimed record count. A count the block cannot hold is
// refused without a colour; otherwise every colour made has a name within
// the record's name field (or the six-ink prefix and the rest of it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Object/MList.h"
#include "Win/Panels/ColorLibraries.h"
#include "Win/Panels/ListPanel.h"
#include "fuzz/fresh_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (size_t(1) << 16))
        return 0;
    iw::fuzz::FreshRuntime fresh;
    // The first two bytes claim the count; the rest is the block, copied to
    // its exact size so that a read past it is seen.
    const int32_t count = int32_t(data[0] | (data[1] << 8)) - 8;
    std::vector<uint8_t> block(data + 2, data + size);
    iw::OPtr<iw::MList> out(iw::NewMList(iw::classid::kColor6));
    const int32_t read = iw::ConvertLibraryRecords(block.data(), block.size(), count, nullptr, out.get());
    if (read < 0 && out->Count() != 0)
        std::abort();
    if (read >= 0 && static_cast<size_t>(read) * iw::kLibraryColorRecordBytes > block.size())
        std::abort();
    const size_t longest = sizeof(iw::kSixInkLibraryPrefix) - 1 + iw::kLibraryColorNameField;
    for (int32_t i = 0; i < out->Count(); ++i)
        if (iw::ItemNameText(out->At(i)).size() > longest)
            std::abort();
    return 0;
}
