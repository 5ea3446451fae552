#pragma once
// Serial ports on termios: the board's USB-to-serial bridge, used for the address query and the
// reset pulse on RTS.
//
// A port is opened for this process alone: an advisory lock (flock) refuses a port that another
// program holds the same way, and TIOCEXCL refuses later opens by others while it is open.
// Line settings are raw 8N1 without flow control. Reads wait with poll(), so nothing here
// blocks longer than the time-outs given.
//
// Threads: one owner thread per object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading and writing, without making it the controlling terminal and
    // without waiting for a carrier. False (LastError) when it does not exist, is in use or is
    // not a terminal. Must be closed when called.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Raw mode at `baud` (a standard rate), 8 data bits, no parity, 1 stop bit, no hardware or
    // software flow control, modem lines ignored for the carrier. False (LastError) when the
    // device refuses the settings.
    bool ConfigureRaw8N1(unsigned baud);
    // Drops everything waiting in both directions.
    bool Purge();

    // Sets RTS and DTR together in one TIOCMSET, then reads the lines back (TIOCMGET) and
    // checks that both took the new state. False (LastError) when either call fails (a device
    // without modem lines, such as a pseudo-terminal) or the lines did not change.
    bool SetModemLines(bool rts, bool dtr);

    // Writes all bytes (waiting at most `timeoutMs` for room). False on error or time-out.
    bool Write(const void* data, size_t length, int timeoutMs = 200);
    // Reads up to `capacity` bytes: waits at most `totalMs` for data, and after the first byte
    // returns once `interByteMs` pass without a new one, the buffer is full, or `totalMs` is
    // over. Returns the bytes read (0 on time-out), or -1 on error.
    int Read(void* buffer, size_t capacity, int totalMs, int interByteMs);

    // errno of the latest failed call.
    int LastError() const { return lastError_; }

  private:
    bool Fail();  // records errno, returns false

    int fd_ = -1;
    int lastError_ = 0;
};

// The serial devices worth offering, USB bridges first, full paths in this order: the links in
// <devRoot>/serial/by-id (stable names, sorted), then <devRoot>/ttyUSB* and <devRoot>/ttyACM*
// (sorted) that no by-id link already names. The many ttyS* ports that exist without hardware
// are not listed. Empty when nothing is there.
std::vector<std::string> ListSerialPortPaths(const std::string& devRoot = "/dev");
