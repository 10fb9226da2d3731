// The printer stream: bytes reach the printer's passthrough unchanged and
// in order, empty writes neither send nor poll, a refused send raises, and
// copies share the printer.

#include <gtest/gtest.h>

#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwPrinter.h"
#include "print/PrintAbort.h"
#include "print/PrntStrm.h"

namespace iw::prntstrm_test {
namespace {

// A printer whose passthrough collects the bytes, or refuses them once
// refuse is set.
class CollectingPrinter : public CIwPrinter {
public:
    // The call is counted before the refusal is looked at, so refused sends count too, but their
    // bytes aren't kept.
    int32_t Write(const void* bytes, int32_t count) override {
        ++calls;
        if (refuse)
            return kFontResultFail;
        sent.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
        return kFontResultOk;
    }
    std::string sent;
    int32_t calls = 0;
    bool refuse = false;
};

class PrntStrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        printer_ = new CollectingPrinter;
        printer_->Init(classid::kCIwPrinter);
    }
    void TearDown() override {
        // The printer is released before the runtime it was created under is reset.
        printer_ = nullptr;
        Runtime::Get().Reset();
    }
    OPtr<CollectingPrinter> printer_;
};

TEST_F(PrntStrmTest, BytesGoToThePrinterAndEachWritePolls) {
    OPtr<PrntStrm> stream(PrntStrm::Create(printer_.get()));
    EXPECT_EQ(stream->GetClassId(), classid::kPrntStrm);
    stream->WriteBytes(11, "%!PS-Adobe\n");
    // 200000 bytes must arrive in a single send, which is why two writes give exactly two calls.
    // The marked first and last bytes make a lost end show up in the comparison.
    std::string big(200000, 'x');
    big[0] = 'a';
    big.back() = 'z';
    stream->WriteBytes(static_cast<int32_t>(big.size()), big.data());
    EXPECT_EQ(printer_->sent, "%!PS-Adobe\n" + big);
    EXPECT_EQ(printer_->calls, 2);
    EXPECT_EQ(PrintAbortChecks(), 2);
}

TEST_F(PrntStrmTest, EmptyWritesNeitherSendNorPoll) {
    OPtr<PrntStrm> stream(PrntStrm::Create(printer_.get()));
    for (int32_t n : {0, -1, -2147483647}) {
        // Write takes the count through a pointer, hence the local copy. A zero, negative or null
        // count is treated as nothing to send, even though the data pointer is valid.
        int32_t count = n;
        stream->Write(&count, "abc");
    }
    stream->Write(nullptr, "abc");
    EXPECT_EQ(printer_->calls, 0);
    EXPECT_EQ(PrintAbortChecks(), 0);
}

TEST_F(PrntStrmTest, ARefusedSendRaisesInsteadOfLookingPrinted) {
    OPtr<PrntStrm> stream(PrntStrm::Create(printer_.get()));
    printer_->refuse = true;
    // A try block is used because the error code is checked as well as the type. FAIL() returns
    // from the test instead of throwing, so the handler below can't swallow it.
    try {
        stream->WriteBytes(4, "page");
        FAIL() << "a refused send must raise";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kWriteFailed);
    }
    // A stream may be created without a printer; only writing to it raises.
    OPtr<PrntStrm> lonely(PrntStrm::Create(nullptr));
    EXPECT_THROW(lonely->WriteBytes(1, "x"), ExceptionRec);
}

TEST_F(PrntStrmTest, CopiesHoldThePrinter) {
    // Counts are compared with this starting value because the fixture holds a reference of its
    // own. The stream adds one, its clone another, and each gives its own back when released.
    const int32_t before = printer_->GetRefCount();
    OPtr<PrntStrm> stream(PrntStrm::Create(printer_.get()));
    EXPECT_EQ(printer_->GetRefCount(), before + 1);
    {
        OPtr<Object> copy(stream->Clone());
        EXPECT_EQ(printer_->GetRefCount(), before + 2);
        static_cast<PrntStrm*>(copy.get())->WriteBytes(2, "ok");
    }
    stream = nullptr;
    EXPECT_EQ(printer_->GetRefCount(), before);
    EXPECT_EQ(printer_->sent, "ok");
}

TEST_F(PrntStrmTest, TheAbortCheckAnswersTheUsersCancel) {
    // True means printing may go on. Once a cancel is requested the check answers false until it
    // is reset.
    EXPECT_TRUE(PrintAbortCheck());
    RequestPrintAbort();
    EXPECT_FALSE(PrintAbortCheck());
    ResetPrintAbort();
    EXPECT_TRUE(PrintAbortCheck());
    // Two checks ran before the reset and one after it, so a count of 1 shows that the reset
    // clears the counter too.
    EXPECT_EQ(PrintAbortChecks(), 1);
    // The user's Escape, latched by the input poll, cancels too.
    LatchUserAbort();
    EXPECT_FALSE(PrintAbortCheck());
    ResetPrintAbort();
    EXPECT_FALSE(UserAbortRequested());
    EXPECT_TRUE(PrintAbortCheck());
}

}  // namespace
}  // namespace iw::prntstrm_test
