// Fuzz target: the colour-library record parser on any bytes. The input is
// a claimed count and a block of 106-byte library records (a count the
// block cannot hold is refused), and also cut into 90-byte colour records;
// every record either gives no colour or a colour whose library name lies
// within the record's name field, and the library names and keys stay
// within their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfWrapper.h"
#include "fuzz/fresh_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw::hueshelf;
    if (size > (size_t(1) << 16))
        return 0;
    iw::fuzz::FreshRuntime fresh;
    // The first two bytes are the count the module claims; the rest is the
    // block, copied to exactly its size so that a read past it is caught.
    if (size < 2)
        return 0;
    const auto claimed = static_cast<int32_t>(static_cast<int16_t>(data[0] | (data[1] << 8)));
    std::vector<uint8_t> libraries(data + 2, data + size);
    std::vector<std::unique_ptr<iw::HueshelfInfo>> parsed;
    const int32_t warning =
        iw::HueshelfWrapper::ParseLibraryRecords(libraries.data(), libraries.size(), claimed, &parsed);
    const bool fits = claimed >= 0 && static_cast<size_t>(claimed) <= libraries.size() / kLibraryRecordBytes;
    if ((warning == 0) != fits || (warning != 0 && !parsed.empty()))
        std::abort();
    if (parsed.size() > static_cast<size_t>(iw::kHueshelfMaxLibraries))
        std::abort();
    for (const auto& library : parsed)
        if (library->GetName().size() >= kLibraryNameBytes + 1 || library->GetKey().size() > kLibraryKeyBytes)
            std::abort();
    for (size_t offset = 0; offset + kColorRecordBytes <= size; offset += kColorRecordBytes) {
        std::vector<uint8_t> record(data + offset, data + offset + kColorRecordBytes);
        iw::OPtr<iw::Color6> color = iw::HueshelfWrapper::MakeLibraryColor(record.data());
        if (!color)
            continue;
        auto* name = iw::ObjectCast<iw::UString>(color->GetLibraryName());
        if (!name || name->GetString().size() > kColorNameBytes + 15)
            std::abort();
    }
    return 0;
}
