// The bytes a generation filer (chosen by the magic's last character: 3, 4
// or 5 and above) writes for a root, through a stream that lends the writer
// room of its own (a memory block of the runtime: the records go straight
// into it) or through one that does not (a test stream: the writer's own
// buffer, handed on as it fills); and the fixture of the tests that switch
// the reference listers and record writers off. Header only: only the test
// programs that include it link the document model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/Db/KVXFilers.h"
#include "Core/Object/Filer.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/ReferenceListing.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"

namespace iw::testing {

inline std::vector<uint8_t> SaveWithGeneration(Object* root, const char* magic, int32_t level, bool lendingStream) {
    SetSharedFlateLevel(level);
    CPtr<Filer> filer = magic[3] >= '5'   ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                                          : static_cast<Filer*>(new KVX3Filer());
    filer->SetMagic(magic);
    if (!lendingStream) {
        OPtr<MemoryTestStream> out = new MemoryTestStream();
        filer->Write(root, out.get());
        return out->bytes;
    }
    OPtr<PCStream> out = NewPCStream(nullptr);
    out->Open(kStreamWrite);
    filer->Write(root, out.get());
    out->Close();
    Handle block = out->GetHandle();
    const auto* bytes = static_cast<const uint8_t*>(HandleDeref(block));
    std::vector<uint8_t> copy(bytes, bytes + HandleSize(block));
    HandleDispose(block);
    return copy;
}

// A fresh runtime with the shared compressor, and the listers and writers
// switched on again after each test.
class WriterSwitchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        CreateSharedFlateEncoder();
    }
    void TearDown() override {
        SetReferenceListersEnabledForTesting(true);
        SetRecordWritersEnabledForTesting(true);
        SetReferencePairReadersEnabledForTesting(true);
        Runtime::Get().Reset();
    }
};

}  // namespace iw::testing
