#pragma once
// An X server of the test process's own: Xvfb on the first free display number, ended with the
// object. Windows, pointer and keyboard focus are shared by everything on one display, so two
// GUI tests run side by side (ctest -j) would take each other's clicks and focus; each test
// process of the GUI suites therefore gets its own (tests/app/WxGuiEnvironment.cpp,
// tests/ui/WxTestEnvironment.cpp), and the quilm processes a test starts inherit it.

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// An Xvfb of its own on the first free display number, ended with the object.
class PrivateDisplay {
  public:
    // `screen`: the screen's width x height x depth, as Xvfb's -screen takes it.
    explicit PrivateDisplay(const char* screen = "1920x1080x24") {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // A test process killed on a timeout takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

