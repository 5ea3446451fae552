// Fuzz target for the session channel's handling of what comes back from the network: any
// bytes given to SessionCrypto::CheckReply as a board's reply to a fresh hello must be checked
// without undefined behaviour, and only a well-formed reply that offers a session and passes the
// signature may derive a key; TagPacket must tag exactly the packets that fit a datagram.
#include "link/SessionCrypto.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t kHelloSequence = 0x01020304;
    SessionHello hello;
    Require(SessionCrypto::MakeHello(kHelloSequence, hello));

    // The first byte picks how much of the header is left as the input has it, so that both
    // the malformed and the well-formed paths are reached.
    std::vector<uint8_t> reply(data, data + size);
    // A second bit clear gives the reply its exact length (cut or padded with zeros).
    if (!reply.empty() && (reply[0] & 2) == 0) reply.resize(kSessionReplySize);
    if (!reply.empty() && reply.size() >= 8 && (reply[0] & 1) == 0) {
        reply[0] = 0x9A;
        reply[1] = 0x3C;
        reply[2] = 1;
        reply[3] = 42;
        std::memcpy(&reply[4], &kHelloSequence, 4);
    }
    HandshakeResult result;
    const bool wellFormed = SessionCrypto::CheckReply(hello, reply.data(), reply.size(), result);
    if (!wellFormed) {
        Require(!result.signatureValid && !result.keyDerived);
    } else {
        Require(reply.size() == kSessionReplySize && reply[3] == 42);
        if (result.status != 0) Require(!result.signatureValid && !result.keyDerived);
        if (result.keyDerived) Require(result.signatureValid && result.status == 0);
    }

    // Tagging: the packet is the input, the key its first bytes.
    session::SessionKey key{};
    std::memcpy(key.data(), data, size < key.size() ? size : key.size());
    std::vector<uint8_t> out(size + kSessionTagSize);
    const bool tagged = size >= kPacketHeaderSize &&
                        SessionCrypto::TagPacket(key, 7, data, size, out.data());
    if (size >= kPacketHeaderSize)
        Require(tagged == (size + kSessionTagSize <= kMaxDatagramSize));
    if (tagged) Require(out[2] == 2 && std::memcmp(out.data() + 3, data + 3, size - 3) == 0);
    return 0;
}
