#pragma once
// Fixtures of the header and native-format tests: a block and a property
// list under their class ids (used when the program does not bring the
// document model's own classes), recording container services, and a string
// list loader with the English texts the header reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/ContainerServices.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"

namespace iw::testing {

// The fixture block: a guides list (fixed values, vertical guides first) and
// a list of attribute lists, both stored.
class FixtureBlock : public Fileable {
    IW_OBJECT_CLASS(FixtureBlock, classid::kBlock)
public:
    FixtureBlock() = default;
    ~FixtureBlock() override;
    Object* Init(int32_t classId) override;
    void FileFields(NoteableStream& stream) override;
    void ReadComplete(InstanceListHolder* holder) override;

    MList* guides = nullptr;          // MString "v <x>" / "h <y>"
    MList* attributeLists = nullptr;  // MDict each
    int readCompleteCalls = 0;
};

class FixturePropLst : public MDict {
    IW_OBJECT_CLASS(FixturePropLst, classid::kPropLst)
public:
    FixturePropLst() = default;
};

// The calls the services received, in order ("fix", "normalize" ...).
std::vector<std::string>& ServiceCalls();
// A fresh runtime with the fixture services, the registered preferences and
// the shared Flate encoder.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Installs recording services (guides through FixtureBlock, the page's
// guides an MList of MStrings under tag 7281) and the English string list
// 20163.
void InstallFixtureServices();

}  // namespace iw::testing
