#include "import/ASCIIRdr.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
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

constexpr Fixed kColumnWidth = 300 * kFixedOne;
constexpr Fixed kStartHeight = 10000 * kFixedOne;
constexpr Fixed kColumnGutter = 18 * kFixedOne;
constexpr Fixed kDefaultSize = 12 * kFixedOne;
constexpr Fixed kPieceStep = 20 * kFixedOne;

std::vector<uint8_t> ReadAll(MStream* stream) {
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    for (;;) {
        int32_t count = sizeof chunk;
        const bool end = stream->Read(&count, chunk);
        if (count > 0)
            out.insert(out.end(), chunk, chunk + count);
        if (out.size() > static_cast<size_t>(kMaxPlainTextBytes))
            Raise(err::kBadData);
        if (end || count <= 0)
            break;
    }
    return out;
}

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

// One piece of code-page bytes as text: each line end (CR LF, CR, LF) one
// paragraph end, tabs kept, every other control character dropped (a line
// break 11 or a soft-hyphen mark 31 would mean layout to the text). A CR
// that ends the piece ends its text's last paragraph.
std::u16string Decode(const uint8_t* bytes, size_t count) {
    const std::u16string units =
        FromUtf8(plat::toUtf8(std::string(reinterpret_cast<const char*>(bytes), count)));
    std::u16string text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'\r' || c == u'\n') {
            text.push_back(u'\r');
            if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
                ++i;
            continue;
        }
        if (c < 32 && c != u'\t')
            continue;
        text.push_back(c);
    }
    if (!text.empty() && text.back() == u'\r')
        text.pop_back();
    return text;
}

OPtr<VDict> TextTags() {
    if (DocMan* document = GetCurrentDocMan())
        if (auto* defaults = ObjectCast<VDict>(document->GetValue("TextAttrsDflts")))
            return OPtr<VDict>(CloneTags(defaults));
    OPtr<KVXFont> font(NewDefaultKVXFont(kDefaultSize));
    return OPtr<VDict>(NewDefaultTextTags(font.get(), nullptr));
}

}  // namespace asciirdr_detail

OPtr<Object> ASCIIRdr::ReadStream(MName*, MStream* stream) {
    using namespace asciirdr_detail;
    if (!stream)
        return nullptr;
    std::vector<uint8_t> bytes = ReadAll(stream);
    bytes.erase(std::find(bytes.begin(), bytes.end(), uint8_t{0}), bytes.end());
    // Pieces of at most kPlainTextPieceBytes, each its own text: a styled
    // text holds fewer positions than the reader takes bytes.
    std::vector<std::u16string> pieces;
    for (size_t at = 0; at < bytes.size(); at += kPlainTextPieceBytes) {
        std::u16string piece =
            Decode(bytes.data() + at, std::min<size_t>(kPlainTextPieceBytes, bytes.size() - at));
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    if (pieces.empty())
        return nullptr;
    OPtr<VDict> tags = TextTags();
    CurrentDocContextScope scope(nullptr);
    NewGuard<IWDocHeader> header(NewIWDocHeader());
    const TagValue kind = TagValue::Int(4);
    header->PutTag(tag::kHeaderVersion, &kind);
    Block* block = ObjectCast<Block>(header->GetBlock());
    if (!block)
        Raise(err::kMemory);
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    block->GetLayers()->RemoveAll();
    block->GetLayers()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    block->GetColorList()->RemoveAll();
    for (size_t k = 0; k < pieces.size(); ++k) {
        const std::u16string& chars = pieces[k];
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        // One cell as wide as the column, as high as the lines need:
        // composed in a cell of the greatest height and fitted to its lines
        // (the height only), then placed with its foot on the x axis and
        // composed there; each further piece kPieceStep right and down.
        OPtr<TextColumn> column(NewTextColumn(layer.get(), text.get(), kStartHeight, kColumnWidth, kColumnGutter, 1,
                                              0, kStartHeight));
        FitImportedBlock(column.get(), false, true, 0);
        const auto step = static_cast<Fixed>(static_cast<int64_t>(kPieceStep) * static_cast<int64_t>(k));
        PutTagFixed(column.get(), tag::kOriginX, GetTagFixed(column.get(), tag::kOriginX) + step);
        PutTagFixed(column.get(), tag::kOriginY, GetTagFixed(column.get(), tag::kColumnHeight) - step);
        column->Recompose(-1, 0);
        layer->InsertElem(column.get(), kAppendIndex);
    }
    return OPtr<Object>(header.Hand());
}

}  // namespace iw
