// Fuzz target: the tokenizer on any bytes. The first byte chooses the mode
// (0 to 3) and whether a skip character is set, the second and third a byte
// limit (0xFFFF: none); the rest is the stream. Tokens and lines are read
// until the end of data, which comes within a bounded number of reads;
// reading on past it raises 18, the only error. Texts stay within their
// limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Data.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "print/Parser.h"

namespace {
const char* const kWords[] = {"*PageSize", "%%EndComments", "a:", "x", nullptr};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size - 3 > iw::fuzz::kMaxBlobInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    const uint8_t mode = data[0] & 3;
    const int32_t limitBits = data[1] | (data[2] << 8);
    const int32_t limit = limitBits == 0xFFFF ? -1 : limitBits;
    iw::OPtr<iw::DataStream> stream = iw::fuzz::InputStream(data + 3, size - 3);
    if (!stream)
        return 0;
    try {
        stream->Open(0);
        iw::OPtr<iw::Parser> parser(iw::Parser::Create(stream.get(), kWords, mode, limit));
        if (data[0] & 4)
            parser->SetSkipChar(data[0] & 8 ? '-' : ' ');
        // Every token consumes at least one character or ends the line or
        // the data, so the reads are bounded by the input.
        const size_t bound = 4 * (size + 600);
        size_t steps = 0;
        for (;; ++steps) {
            if (steps > bound)
                std::abort();
            std::string text;
            int32_t number = 0;
            iw::Fixed value = 0;
            const int32_t type = (steps % 5 == 4) ? -1 : parser->NextToken(&number, &value, &text);
            if (type == -1) {
                bool fits = true;
                const bool end = parser->ReadRestOfLine(&text, &fits);
                if (text.size() > static_cast<size_t>(iw::kParserMaxLineChars))
                    std::abort();
                if (end)
                    break;
                continue;
            }
            if (type < iw::kTokenKeyword || type > iw::kTokenEndOfData)
                std::abort();
            if (text.size() > static_cast<size_t>(iw::kParserMaxTokenChars))
                std::abort();
            if (type == iw::kTokenKeyword && (number < 0 || number > 3))
                std::abort();
            if (type == iw::kTokenEndOfData)
                break;
        }
        // Past the end (or a 127 in the data of modes 0 to 2): reading on
        // raises 18 within the rest of the input and one buffer more.
        for (size_t i = 0; i < bound + 1000; ++i)
            parser->NextChar();
        std::abort();
    } catch (const iw::ExceptionRec& e) {
        if (e.code() != iw::err::kSyntaxError)
            std::abort();
    }
    return 0;
}
