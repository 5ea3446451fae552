#pragma once
// Hosts for broadcast tests: Linux network namespaces joined by veth pairs, made with iproute2.
// They need root (CI runs as root); where they cannot be made, CanMakeNamespaces says why and
// the test skips. Nothing sent inside them can leave this machine: a namespace has no route out
// but its own veth ends.
//
// Names carry the process id and a counter ("qlm<pid>n<k>", veth ends "q<pid>v<k>a/b"), so
// parallel test runs never collide. A namespace is deleted when its object goes, also when the
// test fails; its veth ends go with it. Namespaces left by a killed run are swept at the next
// creation (their process id is gone).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>

namespace nstest {

inline int RunCommand(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

inline int NextCounter() {
    static std::atomic<int> counter{0};
    return counter++;
}

// Deletes namespaces of earlier runs whose process has gone.
inline void SweepStale() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/run/netns", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("qlm", 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + 3, nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            RunCommand("ip netns del " + name);
    }
}

class Namespace {
  public:
    Namespace() : name_("qlm" + std::to_string(::getpid()) + "n" + std::to_string(NextCounter())) {
        if (RunCommand("ip netns add " + name_) != 0)
            return;
        ok_ = RunCommand("ip -n " + name_ + " link set lo up") == 0;
        // Made but not usable (`ip -n` cannot enter it, as in a chroot whose root is no mount
        // point): deleted at once, not left behind for the next run's sweep.
        if (!ok_)
            RunCommand("ip netns del " + name_);
    }
    ~Namespace() {
        if (ok_)
            RunCommand("ip netns del " + name_);
    }
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Name() const { return name_; }

    // Runs fn on a thread of its own that has entered this namespace, and returns its result.
    // Sockets made inside stay in the namespace whichever thread uses them later.
    template <class F>
    auto Run(F fn) const -> decltype(fn()) {
        using R = decltype(fn());
        const std::string path = "/run/netns/" + name_;
        if constexpr (std::is_void_v<R>) {
            std::thread t([&] {
                if (Enter(path))
                    fn();
            });
            t.join();
        } else {
            R result{};
            std::thread t([&] {
                if (Enter(path))
                    result = fn();
            });
            t.join();
            return result;
        }
    }

  private:
    static bool Enter(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        return ok;
    }

    std::string name_;
    bool ok_ = false;
};

// A veth pair from namespace a (address cidrA, "10.77.1.1/24") to namespace b (cidrB).
inline bool Link(const Namespace& a, const std::string& cidrA, const Namespace& b,
                 const std::string& cidrB) {
    const std::string base =
        "q" + std::to_string(::getpid() % 1000000) + "v" + std::to_string(NextCounter() % 1000);
    const std::string ea = base + "a", eb = base + "b";
    return RunCommand("ip link add " + ea + " netns " + a.Name() + " type veth peer name " + eb +
                      " netns " + b.Name()) == 0 &&
           RunCommand("ip -n " + a.Name() + " addr add " + cidrA + " dev " + ea) == 0 &&
           RunCommand("ip -n " + b.Name() + " addr add " + cidrB + " dev " + eb) == 0 &&
           RunCommand("ip -n " + a.Name() + " link set " + ea + " up") == 0 &&
           RunCommand("ip -n " + b.Name() + " link set " + eb + " up") == 0;
}

// Empty when namespaces can be made here, else the reason.
inline std::string WhyNoNamespaces() {
    if (::geteuid() != 0)
        return "network namespaces need root (CI runs the suite as root)";
    if (RunCommand("ip -V") != 0)
        return "the ip command (iproute2) is not installed";
    SweepStale();
    Namespace probe;
    if (!probe.Ok())
        return "ip netns add failed: network namespaces are not available here";
    return {};
}

}  // namespace nstest

// Skips the current test with the reason when namespaces cannot be made.
#define SKIP_WITHOUT_NAMESPACES()                                 \
    do {                                                          \
        const std::string whyNot = nstest::WhyNoNamespaces();     \
        if (!whyNot.empty())                                      \
            GTEST_SKIP() << "namespace test skipped: " << whyNot; \
    } while (0)
