/*
 * Checks that Raise throws an ExceptionRec which carries the code and context given and can be
 * caught as a std::exception.
 */
#include "Core/Object/ExceptionRec.h"

#include <gtest/gtest.h>

namespace iw {
namespace {

TEST(ExceptionRec, RaiseCarriesCodeAndContext) {
    try {
        Raise(err::kReadPastEnd, 7);
        FAIL() << "Raise returned";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -201);
        EXPECT_EQ(e.context(), 7);
    }
}

TEST(ExceptionRec, IsAStdException) {
    EXPECT_THROW(Raise(err::kMemory), std::exception);
}

}  // namespace
}  // namespace iw
