#pragma once
// A new temporary file written in pieces, for a copy that another program (the text editor)
// opens afterwards.
//
// Create makes "<folder>/<prefix>XXXXXX" with a unique ending (mkstemp: a file that did not
// exist, which only this account may read and write). Write writes all of a piece, Close closes
// the file; each answers false on a failure and keeps the errno of the call that failed
// (Error()), so that the caller can tell the operator why (a full disk, no permission). The file
// is removed when the object goes, unless Keep() handed it over: a copy that was not written
// whole, or whose writer was dropped, never stays behind.
//
// Threads: one object is used by one thread at a time (the copy's worker, then the UI thread it
// is handed to); the object may move between them.

#include <string>

namespace platform {

class TempFile {
  public:
    TempFile() = default;
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates the file (an object holds at most one; a former one is removed first).
    bool Create(const std::string& folder, const std::string& prefix);
    bool Write(const char* data, size_t size);
    bool Close();
    // The file stays after this object; its path is the caller's to remove.
    void Keep() { path_.clear(); }
    // The file is closed and removed now (the error stays).
    void Remove() { Discard(); }
    // The file's path (empty before Create, after a failed Create and after Keep).
    const std::string& Path() const { return path_; }
    // The errno of the first call that failed (0: none).
    int Error() const { return error_; }

  private:
    void Fail(int error);
    void Discard();

    int fd_ = -1;
    std::string path_;
    int error_ = 0;
};

}  // namespace platform
