/*
 * Builds a one-frame SWF movie in memory and writes it to a stream in one call. OneFrameSWF
 * assembles the body first, because the file length that stands before it is only known then.
 * SWFFrameWriter::Write takes the size from the page it is given, else the first page, else 612 x
 * 792 points, and RegisterLeastSWFWriter enters that writer in the registry.
 */
#include "import/SWFFrameWriter.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/AppShell.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/WriteWithWriters.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStream.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace swfframe_detail {

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++used_ == 8)
                Flush();
        }
    }
    std::string Finish() {
        if (used_ > 0) {
            // The last byte is filled up with zero bits: the rectangle takes 5 + 4 * 18 = 77 bits,
            // so 3 more make 10 bytes.
            current_ = static_cast<uint8_t>(current_ << (8 - used_));
            Flush();
        }
        return bytes_;
    }

private:
    void Flush() {
        bytes_ += static_cast<char>(current_);
        current_ = 0;
        used_ = 0;
    }
    std::string bytes_;
    uint8_t current_ = 0;
    int used_ = 0;
};

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutTag(std::string& out, uint16_t code, const std::string& body) {
    // The tag code sits above the low six bits, which hold the body length; 63 there would
    // announce a long head. Code 9 with 3 bytes gives 0x0243, stored as 43 02.
    Put16(out, static_cast<uint16_t>((code << 6) | std::min<size_t>(body.size(), 62)));
    out += body;
}

}  // namespace swfframe_detail

std::string OneFrameSWF(double widthPt, double heightPt) {
    using namespace swfframe_detail;
    // Twips, within the 18-bit fields of the rectangle.
    auto twips = [](double pt) {
        const double t = std::round(std::clamp(std::isfinite(pt) ? pt : 0.0, 0.0, 6553.5) * 20.0);
        return static_cast<uint32_t>(t);
    };
    const uint32_t w = twips(widthPt), h = twips(heightPt);
    constexpr int kBits = 18;  // a sign bit and 17 value bits (up to 131071 twips)
    BitWriter rect;
    rect.Put(kBits, 5);
    rect.Put(0, kBits);
    rect.Put(w, kBits);
    rect.Put(0, kBits);
    rect.Put(h, kBits);
    std::string body = rect.Finish();
    Put16(body, 12 << 8);  // 12.0 frames a second
    Put16(body, 1);
    PutTag(body, 9, std::string("\xFF\xFF\xFF", 3));
    PutTag(body, 1, std::string());
    PutTag(body, 0, std::string());
    std::string out = "FWS";
    out += static_cast<char>(kSWFFrameVersion);
    // The 8 bytes are the signature, the version and this length itself. The body is 23 bytes at
    // any page size, so the length is 31.
    Put32(out, static_cast<uint32_t>(8 + body.size()));
    return out + body;
}

void SWFFrameWriter::Write(MName*, MStream* stream, Object* document, Object* page, MFile*) {
    IWDocHeader* header = ObjectCast<IWDocHeader>(document);
    if (!header)
        if (auto* doc = ObjectCast<DocMan>(document))
            header = doc->GetHeader();
    if (!stream || !header)
        Raise(err::kBadData);
    Object* sized = page;
    if (!sized)
        if (auto* pages = ObjectCast<MList>(GetTagObject(header, 24457)); pages && pages->Count() > 0)
            sized = pages->At(0);
    const FixedRect r = sized ? PageGetRect(sized) : FixedRect{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    const std::string bytes = OneFrameSWF(FixedToDouble(r.x1 - r.x0), FixedToDouble(r.y1 - r.y0));
    auto count = static_cast<int32_t>(bytes.size());
    stream->Write(&count, bytes.data());
}

void RegisterLeastSWFWriter() {
    MName* zolt = MNameIntern("Zolt");
    RegisterDataType("Zolt");
    // WriterFindByName runs each writer of a type on the same stream, so a second one would add
    // another movie behind the first.
    if (HasRegisteredWriter(zolt))
        return;
    OPtr<SWFFrameWriter> writer(NewObject<SWFFrameWriter>());
    RegisterWriter(classid::kWriter, zolt, writer.get());
}

}  // namespace iw
