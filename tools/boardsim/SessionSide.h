#pragma once
// The board's session side, as a hook of the simulator's dispatcher.
//
// BoardSimulator calls the installed ISessionSide for every datagram that carries a valid header
// (magic, at least 8 bytes), before the packet is handled:
//   - CheckPacket decides whether the packet may be handled. It sees the whole datagram; when the
//     packet carries a session tag it verifies the tag and strips it (shortens `packet` to its
//     untagged length), so the handlers only ever see untagged packets. It returns Plain for an
//     untagged packet that may pass, Verified for a tagged one whose tag checked out, and
//     Rejected (with a short reason for the receive log) for anything else.
//   - SessionHello packets (type 41) go to OnHello instead of a handler; it fills the reply
//     datagram to send back (false: send nothing).
//   - SessionByte is the byte that every status reports at offset 40 (0 = no session).
//   - OnRestart is called when the simulated board restarts: every session is lost.
//
// Every call is made with the simulator's state lock held, from the simulator's network thread
// (OnRestart also from the thread that calls BoardSimulator::Restart), so an implementation
// needs no lock of its own as long as it is reached only through these calls.
//
// NoSessionSide, the default, is a board that offers no session: untagged packets pass, tagged
// ones are rejected, and a hello is answered with status 1 ("no session offered").

#include <cstdint>
#include <string>
#include <vector>

#include "boardsim/BoardCodec.h"

namespace boardsim {

// What the session side may need to know about the board it belongs to.
struct BoardIdentity {
    uint32_t idLow = 0;
    uint32_t idHigh = 0;  // only the low 16 bits are meaningful: a 48-bit identifier
    uint8_t fw[3] = {0, 0, 0};
};

enum class PacketVerdict { Plain, Verified, Rejected };

class ISessionSide {
public:
    virtual ~ISessionSide() = default;
    virtual PacketVerdict CheckPacket(const Header& header, Bytes& packet,
                                      std::string& reason) = 0;
    virtual bool OnHello(const Bytes& hello, const BoardIdentity& identity, Bytes& reply) = 0;
    virtual uint8_t SessionByte() const = 0;
    virtual void OnRestart() = 0;
};

class NoSessionSide : public ISessionSide {
public:
    PacketVerdict CheckPacket(const Header& header, Bytes& packet, std::string& reason) override;
    bool OnHello(const Bytes& hello, const BoardIdentity& identity, Bytes& reply) override;
    uint8_t SessionByte() const override { return 0; }
    void OnRestart() override {}
};

}  // namespace boardsim
