/*
 * Gives each test its own temporary root holding an empty "macros" folder, named from the test
 * name, process id and a counter, wiped before creation and again on destruction; Macros() hands
 * that folder's path to wx code, and Write() puts bytes at a path under the root, creating folders
 * on the way.
 */
#pragma once
// A fresh working folder with a "macros" folder, removed at the end of the test.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <wx/string.h>

struct MacroTempDir {
    std::filesystem::path root;

    MacroTempDir() {
        static std::atomic<int> counter{0};
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() /
               ("quilm-macros-" + std::string(info ? info->name() : "x") + "-" +
                std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "macros");
    }
    ~MacroTempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root, ec);
    }

    wxString Macros() const { return wxString::FromUTF8((root / "macros").string()); }

    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
};
