#pragma once
// A small file system of its own (tmpfs) mounted on a fresh temporary folder, made the working
// folder while the object lives: the disk fills after a few kilobytes, and it can be switched to
// read-only. Mounting needs root (CI runs as root); where it cannot be made, Problem() says why
// and the test skips. Unmounted and removed when the object goes, also when the test fails.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class SmallDisk {
  public:
    explicit SmallDisk(int kilobytes = 64) : previous_(std::filesystem::current_path()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quilm-disk-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            problem_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        std::filesystem::current_path(path_);
    }
    ~SmallDisk() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
        std::filesystem::remove_all(path_, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is ready.
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& Path() const { return path_; }

    // Fills the free space with "filler" (kept until Free): every later write fails for lack
    // of room.
    void Fill() const {
        std::ofstream out(path_ / "filler", std::ios::binary | std::ios::app);
        const std::string block(512, 'x');
        while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
        }
        // A last partial block may still fit: fill byte by byte.
        out.clear();
        while (out.put('x') && out.flush()) {
        }
    }
    void Free() const { std::filesystem::remove(path_ / "filler"); }
    bool SetReadOnly(bool readOnly) const {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return mount("tmpfs", path_.c_str(), "tmpfs", flags, nullptr) == 0;
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
    std::string problem_;
    bool mounted_ = false;
};
