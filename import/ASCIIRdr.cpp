#include "import/ASCIIRdr.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/UserAbort.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Reader.h"
#include "text/content/FormatRecords.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/ImportText.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/TagSets.h"
#include "platform/base.h"

namespace iw {

IW_REGISTER_CLASS(ASCIIRdr);

namespace asciirdr_detail {

constexpr Fixed kColumnWidth = 432 * kFixedOne;
// Composed in a cell of the greatest height, then fitted to its lines: a
// piece of 32000 bytes needs far more than a page.
constexpr Fixed kColumnHeight = 10000 * kFixedOne;
constexpr Fixed kColumnGutter = 18 * kFixedOne;
constexpr Fixed kDefaultSize = 12 * kFixedOne;
constexpr Fixed kPieceStep = 20 * kFixedOne;

Fixed ClampToFixed(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// UTF-8 as text units; a malformed sequence becomes U+FFFD.
std::u16string FromUtf8(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        uint32_t code = extra == 0 ? b : b & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
            good = good && (c >> 6) == 2;
            code = code << 6 | (c & 0x3F);
        }
        i += static_cast<size_t>(extra) + 1;
        if (!good || code > 0x10FFFF) {
            out.push_back(u'\uFFFD');
        } else if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// One piece of the file's bytes cleaned in place: bytes from 32 up, CR and
// tab are kept; an LF right after a CR of the file is dropped and any other
// LF becomes a CR; every other control byte goes (the previous kept byte
// stays as it was). The previous byte starts empty in every piece. The
// abort check runs every 1000 bytes.
size_t FilterPiece(uint8_t* bytes, size_t count) {
    size_t kept = 0;
    int previous = -1;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && i % 1000 == 0 && ForwardUserAbortCheck())
            Raise(0);
        const uint8_t b = bytes[i];
        if (b >= 32 || b == 13 || b == 9) {
            bytes[kept++] = b;
            previous = b;
        } else if (b == 10) {
            if (previous == 13) {
                // The line end's second byte: the CR stands for both.
                previous = 10;
                continue;
            }
            bytes[kept++] = 13;
            previous = 10;
        }
    }
    return kept;
}

// The cleaned bytes as text: through the code page of the platform, or in
// a double-byte edition read as single bytes when the text is not to be
// read double-byte.
std::u16string Decode(const uint8_t* bytes, size_t count, bool singleByte) {
    const std::string text(reinterpret_cast<const char*>(bytes), count);
    if (singleByte)
        return BytesToWChars(text);
    return FromUtf8(plat::toUtf8(text));
}

// In the double-byte editions, whether the text is read double-byte:
// "ForceAsciirdrConversion" decides by "ForceAsciirdrSJIS", otherwise the
// font of the text defaults does.
bool ReadsDoubleByte(VDict* tags) {
    if (!IsDoubleByteMode())
        return false;
    if (GetPrefBool("ForceAsciirdrConversion"))
        return GetPrefBool("ForceAsciirdrSJIS");
    auto* font = ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont));
    return font && font->IsDbcs();
}

OPtr<VDict> TextTags() {
    if (DocMan* document = GetCurrentDocMan())
        if (auto* defaults = ObjectCast<VDict>(document->GetValue("TextAttrsDflts"));
            defaults && GetTagObject(defaults, tag::kFont)) {
            OPtr<VDict> tags(CloneTags(defaults));
            // The typing attributes go over them unless they hold an inline
            // graphic.
            if (auto* current = ObjectCast<VDict>(document->GetValue("TextAttrsCur"));
                current && !GetTagObject(current, tag::kInlineGraphic))
                MergeTags(tags.get(), current);
            return tags;
        }
    OPtr<KVXFont> font(NewDefaultKVXFont(kDefaultSize));
    return OPtr<VDict>(NewDefaultTextTags(font.get(), nullptr));
}

}  // namespace asciirdr_detail

OPtr<Object> ASCIIRdr::ReadStream(MName*, MStream* stream) {
    using namespace asciirdr_detail;
    if (!stream)
        return nullptr;
    OPtr<VDict> tags = TextTags();
    NormalizeLeading(tags.get());
    CurrentDocContextScope scope(nullptr);
    ReaderDocument doc = NewReaderDocument();
    Layer* layer = doc.layer;
    bool opened = false;
    try {
        if (!stream->IsOpen()) {
            stream->Open(kStreamRead);
            opened = true;
        }
        int64_t left = std::max<int64_t>(0, int64_t{stream->GetSize()} - stream->GetPosition());
        const FixedRect page = PageGetRect(doc.header->GetPageList() && doc.header->GetPageList()->Count() > 0
                                               ? doc.header->GetPageList()->At(0)
                                               : nullptr);
        const int64_t W = int64_t{page.x1} - page.x0, H = int64_t{page.y1} - page.y0;
        int64_t dx = 0, dy = 0;
        std::vector<uint8_t> piece;
        std::vector<uint8_t> carried;
        const bool doubleByte = ReadsDoubleByte(tags.get());
        // A forced reading also gives the text a font of its kind: the
        // double-byte or the single-byte counterpart of the defaults' font.
        if (IsDoubleByteMode() && GetPrefBool("ForceAsciirdrConversion"))
            if (auto* font = ObjectCast<KVXFont>(GetTagObject(tags.get(), tag::kFont))) {
                OPtr<KVXFont> matched(SwitchFontForScript(font, doubleByte));
                if (matched && matched.get() != font)
                    PutTagObject(tags.get(), tag::kFont, matched.get());
            }
        while (left > 0 || !carried.empty()) {
            const auto want = static_cast<int32_t>(std::min<int64_t>(left, kPlainTextPieceBytes));
            piece.assign(carried.begin(), carried.end());
            carried.clear();
            const size_t before = piece.size();
            piece.resize(before + static_cast<size_t>(want));
            int32_t got = 0;
            bool end = false;
            while (got < want && !end) {
                int32_t count = want - got;
                end = stream->Read(&count, piece.data() + before + got);
                if (count <= 0)
                    break;
                got += count;
            }
            piece.resize(before + static_cast<size_t>(got));
            left = end || got == 0 ? 0 : left - got;
            if (piece.empty())
                break;
            if (ForwardUserAbortCheck())
                Raise(0);
            // A double-byte character is never cut between two pieces: a
            // piece that would end on a lead byte leaves it to the next.
            if (doubleByte && left > 0) {
                size_t i = 0;
                while (i < piece.size())
                    i += IsLeadByte(piece[i]) ? 2 : 1;
                if (i > piece.size()) {
                    carried.push_back(piece.back());
                    piece.pop_back();
                }
            }
            size_t kept = FilterPiece(piece.data(), piece.size());
            // The line end that ends the file ends its last paragraph: no
            // empty paragraph follows it.
            if (left == 0 && carried.empty() && kept > 0 && piece[kept - 1] == 13)
                --kept;
            if (kept == 0)
                continue;
            const std::u16string chars = Decode(piece.data(), kept, IsDoubleByteMode() && !doubleByte);
            OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
            OPtr<TextColumn> column(
                NewTextColumn(layer, text.get(), kColumnHeight, kColumnWidth, kColumnGutter, 1, 0, kColumnHeight));
            FitImportedBlock(column.get(), false, true, 0);
            // Centred on the first page, each further piece 20 points
            // right of and below the one before.
            FixedRect box{};
            column->GetBBox(0, &box);
            const int64_t x = int64_t{GetTagFixed(column.get(), tag::kOriginX)} + (W - (int64_t{box.x1} - box.x0)) / 2 -
                              (int64_t{box.x0} - page.x0) + dx;
            const int64_t y = int64_t{GetTagFixed(column.get(), tag::kOriginY)} +
                              (H + (int64_t{box.y1} - box.y0)) / 2 - (int64_t{box.y1} - page.y0) + dy;
            PutTagFixed(column.get(), tag::kOriginX, ClampToFixed(x));
            PutTagFixed(column.get(), tag::kOriginY, ClampToFixed(y));
            column->Recompose(-1, 0);
            layer->InsertElem(column.get(), kAppendIndex);
            dx += kPieceStep;
            dy -= kPieceStep;
        }
    } catch (...) {
        if (opened)
            stream->Close();
        throw;
    }
    if (opened)
        stream->Close();
    return OPtr<Object>(doc.header.get());
}

}  // namespace iw
