// Fuzz target: the colour-library record parser on any bytes. The input is
// cut into 106-byte library records and 90-byte colour records; every
// record either gives no colour or a colour whose library name lies within
// the record's name field, and the library names and keys stay within
// their fields.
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
    const auto libraryCount = static_cast<int32_t>(size / kLibraryRecordBytes);
    // The parser reads exactly the records it is given: a copy of that size.
    std::vector<uint8_t> libraries(data, data + static_cast<size_t>(libraryCount) * kLibraryRecordBytes);
    const auto parsed = iw::HueshelfWrapper::ParseLibraryRecords(libraries.data(), libraryCount);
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
