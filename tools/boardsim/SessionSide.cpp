/*
 * Answers packets for a board that offers no session: untagged (version 1) packets pass, and every
 * hello gets a "no session offered" reply carrying the board's identifier.
 */
#include "boardsim/SessionSide.h"

namespace boardsim {

PacketVerdict NoSessionSide::CheckPacket(const Header& header, Bytes&, std::string& reason) {
    if (header.version == 1) return PacketVerdict::Plain;
    // Rejects version 2 with its own reason, kept apart from other unknown versions, so that the
    // receive log tells them apart.
    reason = header.version == 2 ? "tagged packet but no session" : "unknown version";
    return PacketVerdict::Rejected;
}

bool NoSessionSide::OnHello(const Bytes& hello, const BoardIdentity& identity, Bytes& reply) {
    if (hello.size() != wire::kHello) return false;
    Header h;
    if (!ReadHeader(hello.data(), hello.size(), h)) return false;
    SessionAnswer a;
    a.status = 1;  // no session offered
    a.idLow = identity.idLow;
    a.idHigh = identity.idHigh;
    reply = WriteSessionReply(h.sequence, a);
    return true;
}

}  // namespace boardsim
