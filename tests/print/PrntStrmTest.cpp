// The stream of a print job to a printer: bytes go to the printer's raw
// write, then the abort check runs; nothing of either for an empty write; a
// failed send raises the printer's result.

#include <gtest/gtest.h>

#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Paint/PSEmitter.h"
#include "print/PrntStrm.h"

namespace iw {
namespace prntstrm_test {

class RecordingPrinter : public CIwPrinter {
public:
    int32_t Write(const void* bytes, int32_t count) override {
        ++writes;
        sent.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
        return result;
    }
    std::string sent;
    int writes = 0;
    int32_t result = 0;
};

int polls = 0;
bool CountingPoll() {
    ++polls;
    return false;
}

class PrntStrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        SetUserAbortPollHook(CountingPoll);
        polls = 0;
    }
    void TearDown() override {
        SetUserAbortPollHook(nullptr);
        Runtime::Get().Reset();
    }
};

TEST_F(PrntStrmTest, WritesGoToThePrinterAndRunTheAbortCheck) {
    OPtr<RecordingPrinter> printer(NewObject<RecordingPrinter>());
    OPtr<PrntStrm> stream(PrntStrm::Create(printer.get()));
    EXPECT_EQ(stream->GetClassId(), 487);
    EXPECT_EQ(stream->GetPrinter(), printer.get());
    for (int32_t n : {0, -3}) {
        int32_t count = n;
        stream->Write(&count, "x");
    }
    stream->Write(nullptr, "x");
    EXPECT_EQ(printer->writes, 0);
    EXPECT_EQ(polls, 0);
    int32_t count = 6;
    stream->Write(&count, "%!PS\n\n");
    EXPECT_EQ(printer->sent, "%!PS\n\n");
    EXPECT_EQ(polls, 1);
    // A copy writes to the same printer.
    OPtr<Object> copy(stream->Clone());
    count = 2;
    static_cast<PrntStrm*>(copy.get())->Write(&count, "ab");
    EXPECT_EQ(printer->sent, "%!PS\n\nab");
}

// The emitter of a job writes through the stream; a failed send stops the
// job with the printer's result instead of being taken for printed.
TEST_F(PrntStrmTest, AFailedSendStopsTheJob) {
    OPtr<RecordingPrinter> printer(NewObject<RecordingPrinter>());
    OPtr<PrntStrm> stream(PrntStrm::Create(printer.get()));
    OPtr<PSEmitter> emitter(PSEmitter::Create(stream.get(), nullptr, nullptr, 300, 0, kPSPrinting));
    emitter->Write("1 setlinewidth\n");
    EXPECT_EQ(printer->sent, "1 setlinewidth\n");
    printer->result = static_cast<int32_t>(0x80004005);
    try {
        emitter->Write("showpage\n");
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), static_cast<int32_t>(0x80004005));
    }
}

}  // namespace prntstrm_test
}  // namespace iw
