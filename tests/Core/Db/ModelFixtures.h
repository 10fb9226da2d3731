#pragma once
// Fixtures of the header and native-format tests: guides and attribute
// lists kept in the document block, recording container services, and a
// string list loader with the English texts the header reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Props/ContainerServices.h"
#include "Core/Object/MList.h"

namespace iw::testing {

// The fixture's guides (MStrings "v <x>" / "h <y>", vertical guides first)
// and attribute lists (MDicts), kept in the block's property list under
// "FixtureGuides" and "FixtureAttributeLists" so that they are stored with
// the block; each is created on first use.
MList* FixtureGuides(Object* block);
MList* FixtureAttributeLists(Object* block);

// The calls the services received, in order ("fix", "normalize" ...).
std::vector<std::string>& ServiceCalls();
// A fresh runtime with the fixture services, the registered preferences and
// the shared Flate encoder.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// ModelTest with the document model's own pending-list service in place of
// the recording one.
class PropListModelTest : public ModelTest {
protected:
    void SetUp() override;
};

// Installs recording services (guides through FixtureGuides, the page's
// guides an MList of MStrings under tag 7281) and the English string list
// 20163.
void InstallFixtureServices();

}  // namespace iw::testing
