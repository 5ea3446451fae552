#pragma once
// The real quilm binary as a child process, in a private folder of its own: a working folder
// ("work", the child's current folder), a home and a runtime folder, with stderr kept in
// "err.txt". For the tests that start the application itself (they run under Xvfb).
//
//   QuilmProcess app;
//   app.Start({"--selftest-run-placa", "127.0.0.1", "job.nc", "60"});
//   int status = 0;
//   ASSERT_TRUE(app.WaitForExit(status, std::chrono::seconds(90))) << app.Stderr();
//
// The destructor kills a child still running and deletes the folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

class QuilmProcess {
  public:
    QuilmProcess() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "quilm-frame-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder";
        root_ = tmpl;
        for (const char* d : {"home", "run", "work"})
            std::filesystem::create_directories(root_ / d);
        chmod((root_ / "run").c_str(), 0700);
    }
    ~QuilmProcess() {
        Kill();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    QuilmProcess(const QuilmProcess&) = delete;
    QuilmProcess& operator=(const QuilmProcess&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Work() const { return root_ / "work"; }
    pid_t Pid() const { return pid_; }

    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(Work() / name, std::ios::binary) << text;
    }
    static std::string ReadAll(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Read(const std::string& name) const { return ReadAll(Work() / name); }
    std::string Stderr() const { return ReadAll(root_ / "err.txt"); }

    // Starts the binary in the working folder; a child still running is killed first.
    void Start(const std::vector<std::string>& args) {
        Kill();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QUILM_APP_BINARY));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(Work().c_str()) != 0)
                _exit(120);
            setenv("HOME", (root_ / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
            const int fd = open((root_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0)
                dup2(fd, 2);
            execv(QUILM_APP_BINARY, argv.data());
            _exit(127);
        }
    }

    // Polls every 50 ms until `done` holds; false on a timeout.
    template <typename Done>
    static bool WaitFor(Done done, std::chrono::seconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    // True once the child has ended, with its wait status in `status`; does not wait.
    bool Ended(int& status) {
        if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        pid_ = -1;
        return true;
    }

    // Waits for the child to end; its wait status in `status`. False on a timeout.
    bool WaitForExit(int& status, std::chrono::seconds wait) {
        return WaitFor([&] { return Ended(status); }, wait);
    }

    // The window is up once it listens for later starts (the hand-over socket exists).
    bool Listening() const {
        for (const auto& entry : std::filesystem::directory_iterator(root_ / "run")) {
            if (entry.path().extension() == ".sock")
                return true;
        }
        return false;
    }

    // `import -window root` of the whole screen as $QUILM_SCREENSHOT_DIR/<name>.png, to be looked
    // at; nothing when that variable is not set (the suite's runs). True when nothing failed.
    static bool KeepScreenshot(const std::string& name) {
        const char* dir = std::getenv("QUILM_SCREENSHOT_DIR");
        if (dir == nullptr || *dir == 0)
            return true;
        const std::filesystem::path path = std::filesystem::path(dir) / (name + ".png");
        const std::string command = "import -window root '" + path.string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
    }

  private:
    void Kill() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    std::filesystem::path root_;
    pid_t pid_ = -1;
};
