#pragma once
// The board's firmware receiver: FirmwareBegin (raw image with its MD5 digest),
// FirmwarePackageBegin (the 200-byte package header), FirmwareChunk, FirmwareEnd and
// FirmwareCancel, answered with FirmwareReply (status, reason, offset).
//
// Begin is refused (status 1, reason code) while the machine moves (1), an output is on (2), the
// queue holds work (3), an alarm is active (4), for a size outside 4096..3,342,336 (5), for a raw
// image when only packages are accepted (7), for a package meant for another board (9), older
// than the installed firmware (10) or not in the package format (11). A chunk at the expected
// offset is stored (status 0); a chunk at any other offset is answered with status 2 and the
// offset the receiver wants next. End verifies the MD5 of the image (the begin's digest, or the
// one in the package header) and answers 5 (verified: the board restarts with the new version)
// or 4 (the old firmware stays). Cancel drops the transfer.
//
// The version the board comes back with: a package carries it in header bytes 8..10; a raw image
// that starts with "QSIMFW" carries it in bytes 6..8; any other image raises the patch number.
//
// Threads: the handlers run on the simulator's network thread with its lock held; the control
// and observation calls come from tests. An own mutex guards the receiver's state.

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "boardsim/BoardSimulator.h"

namespace boardsim {

struct FirmwareTransfer {
    bool begun = false;
    bool package = false;
    bool cancelled = false;
    bool verified = false;
    bool verifyFailed = false;
    uint8_t lastRefusal = 0;  // reason of the latest refused begin (0: none)
    uint32_t size = 0;
    uint32_t received = 0;  // next offset wanted
    int chunks = 0;         // chunk packets answered
    int resumes = 0;        // chunks answered with status 2
    std::array<uint8_t, 3> newVersion{};
    std::vector<uint8_t> image;
    std::vector<uint32_t> sequences;  // of every firmware packet, in arrival order
};

class SimFirmware {
  public:
    // Installs the handlers on `sim`; they are removed again when this object goes. The
    // simulator must outlive it.
    explicit SimFirmware(BoardSimulator& sim);
    ~SimFirmware();
    SimFirmware(const SimFirmware&) = delete;
    SimFirmware& operator=(const SimFirmware&) = delete;

    // The chunk at this offset is acknowledged but its bytes are lost once, so the next chunk
    // finds the receiver still waiting for it.
    void LoseChunkAt(uint32_t offset);
    // Only packages are accepted (a raw begin is refused with reason 7).
    void RequirePackage(bool on);

    FirmwareTransfer Transfer() const;

  private:
    bool OnBegin(const Header& h, const Bytes& p, BoardSimulator::HandlerContext& c);
    bool OnChunk(const Header& h, const Bytes& p, BoardSimulator::HandlerContext& c);
    bool OnEnd(const Header& h, BoardSimulator::HandlerContext& c);
    bool OnCancel(const Header& h, BoardSimulator::HandlerContext& c);
    uint8_t Refusal(const Header& h, const Bytes& p, const BoardState& state) const;

    BoardSimulator& sim_;
    mutable std::mutex lock_;
    FirmwareTransfer t_;
    std::array<uint8_t, 16> digest_{};
    std::set<uint32_t> loseAt_;
    bool requirePackage_ = false;
};

}  // namespace boardsim
