#pragma once
// The fixture of the readers' tests: a fresh runtime, and a folder of the
// test's own for the files it writes and the readers read.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Object/MFile.h"
#include "Core/Object/Runtime.h"

namespace iw::reader_test {

class ReaderFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        folder = std::filesystem::temp_directory_path() /
                 ("iw-reader-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        Runtime::Get().Reset();
    }
    // The bytes written to the named file of the folder, as a file object.
    OPtr<MFile> File(const std::string& name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return OPtr<MFile>(NewMFile(path, nullptr));
    }

    std::filesystem::path folder;
};

}  // namespace iw::reader_test
