// The host's pixel receptor fed what a translator plug-in could send: the
// offered formats, an image header and rows (index, byte count, bytes) all
// taken from the input, then the end, which places the picture in a new
// document. Nothing may crash or read past a row, however the header's
// sizes and the rows disagree.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/Reader.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/PixelReceptor.h"
#include "Core/Mutant/sdk/PexTranslate.h"
#include "Core/Render/DrawPort.h"
#include "fuzz/fresh_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    iw::fuzz::FreshRuntime fresh;
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("iw_fuzz_receptor_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.native();
    }();
    PortInit();
    SetModletFolderForTesting(folder);
    StartModletHost(kModletStartBuiltIn);
    {
        VobTransferInfo info;
        info.document = NewReaderDocument().header;
        void* made = nullptr;
        if (GetModletSession() &&
            PexCreateInstance(GetModletSession(), &PexCLSID_HostReceptor, &PexFMT_Pixels, &made) == 0) {
            auto* receptor = static_cast<PexPixelReceptor*>(made);
            receptor->vtbl->SetOwner(receptor, &info);
            size_t at = 0;
            auto take = [&](size_t n) {
                const uint8_t* p = data + at;
                at += std::min(n, size - at);
                return p;
            };
            // Every colour type a component may announce, and the header's
            // channel count and depth from the input too (below).
            static const int32_t kTypes[] = {0, 1, 2, 3, 4, 8, 5};
            int32_t formats[4] = {size > 0 ? kTypes[data[0] % 7] : 0, 0, 1, 8};
            int32_t pair[2] = {1, 1}, orders[2] = {size > 1 ? data[1] & 1 : 0, 1};
            take(2);
            receptor->vtbl->Negotiate(receptor, 4, formats, 1, pair, 0, 2, orders);
            std::vector<uint8_t> header(PEX_IMAGE_HEADER_SIZE, 0);
            const size_t headerBytes = std::min<size_t>(40, size - at);
            if (headerBytes > 0)
                std::memcpy(header.data(), take(headerBytes), headerBytes);
            if (receptor->vtbl->Begin(receptor, header.data()) == 0) {
                while (size - at >= 4) {
                    const uint8_t* rec = take(4);
                    const int32_t index = rec[0] | rec[1] << 8;
                    const int32_t asked = rec[2] | rec[3] << 8;
                    const size_t n = std::min<size_t>(size_t(asked), size - at);
                    // The row as a copy of exactly the bytes given, so that
                    // a read past them is caught.
                    std::vector<uint8_t> row(data + at, data + at + n);
                    take(n);
                    receptor->vtbl->Row(receptor, index, row.data(), int32_t(row.size()));
                }
                receptor->vtbl->End(receptor);
            }
            receptor->vtbl->Release(receptor);
        }
    }
    StopModletHost(true);
    SetModletFolderForTesting("");
    PortShutdown();
    return 0;
}
