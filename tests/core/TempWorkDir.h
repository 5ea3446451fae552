/*
 * Makes a new folder under the system temporary folder and makes it the process's working folder
 * while the object lives. On destruction it switches back to the previous folder and deletes the
 * new one with everything in it. Write and Read resolve relative names inside the folder, so tests
 * can seed and inspect files without knowing its random name.
 */
#pragma once
// A fresh temporary folder made the working folder for one test, removed afterwards.

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

class TempWorkDir {
  public:
    TempWorkDir() : previous_(std::filesystem::current_path()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quilm-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a mutable
        // string.
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
        std::filesystem::current_path(path_);
    }
    ~TempWorkDir() {
        // The error_code overloads keep the destructor from throwing when restoring or removal
        // fails.
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes a file (relative names are inside the folder), creating its parent folders.
    void Write(const std::filesystem::path& name, const std::string& content) const {
        const std::filesystem::path full = name.is_absolute() ? name : path_ / name;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
    }
    std::string Read(const std::filesystem::path& name) const {
        std::ifstream in(name.is_absolute() ? name : path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
