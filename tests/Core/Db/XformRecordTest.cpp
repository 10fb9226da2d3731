// The transformation record: a zero scale kept just off zero in the stored
// and in the caller's matrix, a matrix that flattens onto a line kept but
// marked as having no inverse (and a group holding one hit by nothing), and
// a record stored with float values read back in 16.16 form. The stored
// bytes are patched from the matrix record's layout (flag word, then the
// values its flags say are stored).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Db/Group.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "ContainerRoundTrip.h"
#include "ElemTestUtil.h"

namespace iw {
namespace {

using test::F;

class XformRecord : public test::ElementTest {};

FixedMatrix Values(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty) {
    FixedMatrix m{};
    MtxSetValues(m, a, b, c, d, tx, ty);
    return m;
}

TEST_F(XformRecord, AZeroScaleWithoutRotationOrSkewIsKeptJustOffZero) {
    FixedMatrix floatZero{}, floatTiny{}, floatSmall{};
    MtxSetFloatValues(floatZero, 0, 0, 0, -1e-6, 5, 6);
    MtxSetFloatValues(floatTiny, 2e-5, 0, 0, 1, 0, 0);
    MtxSetFloatValues(floatSmall, 0.001, 0, 0, -0.0001, 0, 0);
    const struct {
        const char* label;
        FixedMatrix matrix;
        Fixed a, d;  // expected 16.16 values of the stored matrix
        bool callerChanged;
    } cases[] = {
        {"x scale 0", Values(0, 0, 0, F(2), F(10), F(20)), 128, F(2), true},
        {"y scale 0", Values(F(3), 0, 0, 0, 0, 0), F(3), 128, true},
        {"too small to invert, negative keeps its sign", Values(1, 0, 0, -1, 0, 0), 128, -128, true},
        {"small but invertible is the user's", Values(-5, 0, 0, 127, 0, 0), -5, 127, false},
        {"float matrix: zero and next to zero", floatZero, 128, -128, true},
        {"float matrix: below 2/65536", floatTiny, 128, F(1), true},
        {"float matrix: small but invertible", floatSmall, 66, -7, false},
        {"rotation with a = 0 is left", Values(0, F(1), -F(1), 0, 0, 0), 0, 0, false},
    };
    for (const auto& c : cases) {
        FixedMatrix caller = c.matrix;
        OPtr<Xform> x(NewXform(caller));
        FixedMatrix stored = x->GetMatrix();
        EXPECT_EQ(stored.a, c.a) << c.label;
        EXPECT_EQ(stored.d, c.d) << c.label;
        EXPECT_EQ(stored.flags & kMtxFloat, 0) << c.label << ": the stored matrix is 16.16";
        EXPECT_EQ(!(caller == c.matrix), c.callerChanged) << c.label;
        if (c.callerChanged) {
            FixedMatrix normalised = caller;
            MtxNormalize(normalised);
            EXPECT_EQ(normalised.a, c.a) << c.label << ": the caller's matrix is guarded too";
        }
        EXPECT_TRUE(x->IsInvertible()) << c.label;
        // The inverse carries a point back where it came from.
        const FixedPoint p = MtxTransformPoint(stored, F(7), F(-3));
        const FixedPoint back = MtxTransformPoint(x->GetInverse(), p.x, p.y);
        EXPECT_NEAR(back.x, F(7), 65536) << c.label;
        EXPECT_NEAR(back.y, F(-3), 65536) << c.label;
    }
    // A matrix that cannot change is copied first.
    const FixedMatrix fixedOne = Values(0, 0, 0, F(1), 0, 0);
    OPtr<Xform> x(NewXform(fixedOne));
    EXPECT_EQ(x->GetMatrix().a, 128);
    EXPECT_EQ(fixedOne.a, 0);
}

TEST_F(XformRecord, AMatrixThatFlattensOntoALineKeepsTheIdentityAsItsInverse) {
    const FixedMatrix flat[] = {
        Values(F(1), F(1), F(1), F(1), F(4), 0),      // rotation and skew onto the diagonal
        Values(0, F(2), 0, F(3), 0, 0),               // every x onto 0
        Values(F(2), F(-4), F(-1), F(2), 0, F(9)),    // rows proportional
    };
    for (const FixedMatrix& m : flat) {
        OPtr<Xform> x(NewXform(m));
        EXPECT_FALSE(x->IsInvertible());
        EXPECT_TRUE(x->GetInverse() == kIdentityMatrix);
        EXPECT_EQ(x->GetMatrix().b, m.b) << "the forward matrix stays as given";
    }
}

// The stored bytes of a record with a = d = 3 and a translation, the first
// matrix rewritten as a float matrix of the same values.
std::vector<uint8_t> FloatStoredRecord(const FixedMatrix& m) {
    OPtr<Xform> x(NewXform(m));
    // A container holds at least ten objects: the record comes first, then
    // identities.
    OPtr<MList> root(NewMList(classid::kObject));
    root->Append(x.get());
    for (int i = 0; i < 10; ++i) {
        OPtr<Xform> filler(NewXform(kIdentityMatrix));
        root->Append(filler.get());
    }
    std::vector<uint8_t> bytes = test::SaveKVX5(root.get(), 0);
    auto be32 = [](int32_t v) {
        return std::vector<uint8_t>{uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8),
                                    uint8_t(v)};
    };
    // Flag word, then a, d, tx, ty (b and c are zero and not stored).
    std::vector<uint8_t> record{uint8_t(m.flags >> 8), uint8_t(m.flags)};
    for (int32_t v : {m.a, m.d, m.tx, m.ty}) {
        const std::vector<uint8_t> b = be32(v);
        record.insert(record.end(), b.begin(), b.end());
    }
    auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    if (at == bytes.end())
        return {};
    const uint16_t flags = m.flags | kMtxFloat;
    std::vector<uint8_t> patched{uint8_t(flags >> 8), uint8_t(flags)};
    for (int32_t v : {m.a, m.d, m.tx, m.ty}) {
        const std::vector<uint8_t> b = be32(MtxFloatBits(float(v / 65536.0)));
        patched.insert(patched.end(), b.begin(), b.end());
    }
    std::copy(patched.begin(), patched.end(), at);
    return bytes;
}

TEST_F(XformRecord, ARecordStoredWithFloatValuesReadsBackIn16Dot16Form) {
    const FixedMatrix m = Values(F(3), 0, 0, F(3), F(18) + 0x8000, F(-250));
    const std::vector<uint8_t> bytes = FloatStoredRecord(m);
    ASSERT_FALSE(bytes.empty()) << "the matrix record is found in the stored bytes";
    OPtr<Object> read = test::OpenContainer(bytes);
    auto* list = ObjectCast<MList>(read.get());
    ASSERT_TRUE(list && list->Count() == 11);
    auto* x = ObjectCast<Xform>(list->At(0));
    ASSERT_NE(x, nullptr);
    const FixedMatrix& got = x->GetMatrix();
    EXPECT_EQ(got.flags & kMtxFloat, 0);
    EXPECT_EQ(got.a, F(3));
    EXPECT_EQ(got.d, F(3));
    EXPECT_EQ(got.tx, F(18) + 0x8000);
    EXPECT_EQ(got.ty, F(-250));
    EXPECT_TRUE(x->IsInvertible());
    EXPECT_EQ(x->GetInverse().flags & kMtxFloat, 0);
}

TEST_F(XformRecord, AGroupWhoseTransformCannotBeInvertedIsHitByNothing) {
    // Groups refuse a flattening transform themselves, but a document may
    // carry one: it comes in through the group's stored record.
    OPtr<Group> g(NewGroup());
    OPtr<Path> square(test::RectPath(0, 0, 10, 10));
    g->InsertElem(square.get(), kAppendIndex);
    FixedMatrix rotate;
    MtxSetRotate(rotate, F(30));
    ASSERT_TRUE(g->ReplaceTransform(&rotate));
    OPtr<Xform> flat(NewXform(Values(F(1), F(1), F(1), F(1), 0, 0)));
    ASSERT_FALSE(flat->IsInvertible());
    g->GetXform()->Swap(*flat);
    ASSERT_FALSE(g->GetXform()->IsInvertible());
    HitRequest request = MakeHitRequest(F(5), F(5), F(3));
    int16_t status = 0;
    EXPECT_EQ(g->FindHit(request, true, 0, nullptr, &status), nullptr);
    EXPECT_EQ(g->HitsPoint(request), 0);
}

}  // namespace
}  // namespace iw
