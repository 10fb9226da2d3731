// Fuzz target: the Illustrator tokenizer and operand stack on any bytes.
// Every token is at most 255 characters, every string text too, the
// operand stack never holds more than 20 values (a 21st push raises 14),
// and the end of the data is reached without reading past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Object/ExceptionRec.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/AIState.h"
#include "import/AITokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    OPtr<DataStream> stream = fuzz::InputStream(data, size);
    if (!stream)
        return 0;
    ai::AIImportState s;
    s.creatorKind = size > 0 ? static_cast<int16_t>(data[0] % 8) : 2;
    ai::InitTokenizer(s, stream.get());
    ai::LoadGlyphNames(s);
    // Each token consumes at least one byte, or ends the data.
    for (size_t n = 0; n <= size + 1; ++n) {
        int32_t t = 0;
        try {
            t = ai::NextToken(s);
            if (s.token.size() > ai::kMaxTokenChars + 1 || s.text.size() > ai::kMaxTokenChars)
                std::abort();
            if (t == ai::kTokNumber)
                ai::PushNumber(s);
            else if (t == ai::kTokOpenArray && (n & 1))
                ai::DefineEncoding(s);
            else if (t == ai::kTokName && s.operandCount > 0)
                ai::PopPoint(s);
            else if (t == ai::kTokComment && (n & 3) == 0)
                ai::SkipTo(s, "End" + s.token);
            if (t == ai::kTokString)
                s.text.clear();
        } catch (const ExceptionRec& e) {
            if (e.code() != 14)
                std::abort();
            ai::ClearStack(s);
        }
        if (s.operandCount > ai::kMaxOperands)
            std::abort();
        if (t == ai::kTokEnd && s.remaining == 0 && s.pushBack < 0)
            return 0;
    }
    return 0;
}
