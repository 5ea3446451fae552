#pragma once
// The board's USB serial side on a pseudo-terminal: it answers each "?" with the address line
// "QUILM IP=a.b.c.d PORT=p\r\n", as the board's firmware does, optionally after other text (a
// boot log). A responder set silent answers nothing.
//
// SlavePath() is the device the application opens. A pseudo-terminal has no modem lines, so a
// reset pulse on it must fail: that is the device without modem lines of the reset tests.
//
// Threads: one responder thread; the setters may be called from any thread.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace boardsim {

class SimSerial {
  public:
    SimSerial();
    ~SimSerial();
    SimSerial(const SimSerial&) = delete;
    SimSerial& operator=(const SimSerial&) = delete;

    // Opens the pseudo-terminal and starts answering. False when no pseudo-terminal can be had.
    bool Start();
    void Stop();
    const std::string& SlavePath() const { return slave_; }

    // The line sent for each "?", without its line end ("QUILM IP=192.168.1.50 PORT=2055").
    void SetAnswer(const std::string& line);
    // Text sent once before the first answer.
    void SetPreamble(const std::string& text);
    void SetSilent(bool silent);
    // "?" requests received so far.
    int Queries() const { return queries_; }

  private:
    void Run();

    int master_ = -1;
    int slaveKeep_ = -1;  // keeps the slave side open, so the master never sees a hang-up
    std::string slave_;
    std::atomic<bool> running_{false};
    std::atomic<bool> silent_{false};
    std::atomic<int> queries_{0};
    std::mutex lock_;
    std::string answer_ = "QUILM IP=192.168.1.50 PORT=2055";
    std::string preamble_;
    std::thread thread_;
};

}  // namespace boardsim
