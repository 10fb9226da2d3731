#pragma once
// What the boolean tests compare between the indexed and the plain crossing
// search: every contour, group, mark and point a path operation returns, or
// the error it raised.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "GeneralEngineScope.h"
#include "PathTestUtil.h"

namespace iw::test {

// Two operands (b may be empty) and the name a failure reports.
struct BooleanCase {
    std::string label;
    std::vector<Polygon> a;
    std::vector<Polygon> b;
};

// Everything the operation returns, in order: {-1} when it returns no path,
// {-2, code} when it raises. Every path is freed afterwards.
inline std::vector<int64_t> BooleanFingerprint(const std::function<PHandle*()>& op) {
    std::vector<int64_t> out;
    try {
        PHandle* r = op();
        if (!r) return {-1};
        out.push_back(r->contourCount);
        out.push_back(r->overlapFree);
        for (const PContour* c = r->contours; c; c = c->next) {
            out.insert(out.end(), {c->nodeCount, c->group, c->depth, c->reversed});
            for (const PNode* n = c->head; n; n = n->next) {
                out.insert(out.end(), {n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y});
            }
        }
    } catch (const ExceptionRec& e) {
        out = {-2, e.code()};
    }
    PHandleFreeAll();
    return out;
}

// The overlap removal of the operand makeA builds, and the intersection and
// union with makeB's when it is given, at both touch rules, with the plain
// crossing search or the indexed one. Each operation gets fresh operands.
inline std::vector<std::vector<int64_t>> BooleanResultsOf(const std::function<PHandle*()>& makeA,
                                                          const std::function<PHandle*()>& makeB, bool plain) {
    // The searches compared are the general engine's.
    const GeneralEngineScope general;
    PathBooleanSetPlainSearch(plain);
    std::vector<std::vector<int64_t>> results;
    for (int touchRule : {0, 1}) {
        results.push_back(BooleanFingerprint([&] { return PHandleRemoveOverlap(makeA(), touchRule); }));
        if (!makeB) continue;
        results.push_back(BooleanFingerprint([&] { return PHandleIntersect(makeA(), makeB(), touchRule); }));
        results.push_back(BooleanFingerprint([&] { return PHandleUnion(makeA(), makeB(), touchRule); }));
    }
    PathBooleanSetPlainSearch(false);
    return results;
}

// BooleanResultsOf the case's polygons (b may be empty).
inline std::vector<std::vector<int64_t>> BooleanResults(const BooleanCase& c, bool plain) {
    std::function<PHandle*()> makeB;
    if (!c.b.empty()) makeB = [&c] { return PathOf(c.b); };
    return BooleanResultsOf([&c] { return PathOf(c.a); }, makeB, plain);
}

// Expects the operands the makers build to give the same results with both
// searches (see BooleanResultsOf); returns how many operations were
// compared.
inline int ExpectSearchesAgreeOn(const std::function<PHandle*()>& makeA, const std::function<PHandle*()>& makeB,
                                 const std::string& label) {
    const auto plain = BooleanResultsOf(makeA, makeB, true);
    const auto fast = BooleanResultsOf(makeA, makeB, false);
    EXPECT_EQ(plain.size(), fast.size()) << label;
    if (plain.size() != fast.size()) return 0;
    for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(plain[k], fast[k]) << label << ", operation " << k;
    return static_cast<int>(plain.size());
}

// Expects every case to give the same results with both searches; returns
// how many operations were compared.
inline int ExpectSearchesAgree(const std::vector<BooleanCase>& cases) {
    int compared = 0;
    for (const BooleanCase& c : cases) {
        std::function<PHandle*()> makeB;
        if (!c.b.empty()) makeB = [&c] { return PathOf(c.b); };
        compared += ExpectSearchesAgreeOn([&c] { return PathOf(c.a); }, makeB, c.label);
    }
    return compared;
}

}  // namespace iw::test
