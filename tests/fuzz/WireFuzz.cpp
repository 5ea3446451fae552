// Fuzz target for the decoders of what the board sends (every datagram the link reads goes
// through one of them): any bytes must decode without undefined behaviour, and what a decoder
// accepts must keep the documented rules (lengths, types, sequences, the zero-filled tail).
#include "link/WireProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

uint32_t SequenceOf(const uint8_t* data, size_t length) {
    uint32_t s = 0;
    if (length >= 8)
        std::memcpy(&s, data + 4, 4);  // little-endian hosts, like the wire
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    // An even first byte gives the datagram the link's magic and (mostly) version 1, so that
    // every decoder's own checks are reached; an odd one leaves the bytes as they came.
    std::vector<uint8_t> bytes(input, input + size);
    if (size >= 3 && (input[0] & 1) == 0) {
        bytes[0] = 0x9A;
        bytes[1] = 0x3C;
        if ((input[2] & 0x80) == 0) bytes[2] = 1;
    }
    const uint8_t* data = bytes.data();
    const uint32_t sequence = SequenceOf(data, size);
    // The sequence a reply is checked against: the datagram's own, or another one.
    const uint32_t other = sequence ^ (size > 8 ? data[8] | 1u : 1u);

    PacketHeader header;
    const bool hasHeader = DecodePacketHeader(data, size, header);
    Require(!hasHeader || size >= kPacketHeaderSize);

    ControllerStatus status;
    if (DecodeControllerStatus(data, size, status)) {
        Require(hasHeader && size >= 40 && status.header.type == 9 && status.header.version == 1);
        Require(status.header.sequence == sequence);
        if (size < 41)
            Require(status.sessionByte == 0);  // a short status reads its missing bytes as 0
    }

    const ConfigReplyCheck check = CheckGetConfigReply(data, size, sequence);
    Require(check != ConfigReplyCheck::WrongSequence);
    Require(CheckGetConfigReply(data, size, other) != ConfigReplyCheck::Accepted);
    if (check == ConfigReplyCheck::Accepted) {
        MachineConfig config{};
        const size_t used = DecodeGetConfigReply(data, size, config);
        Require(used == (size - 8 < 84 ? size - 8 : 84));
    }
    if (check == ConfigReplyCheck::HeaderOnly)
        Require(size == 8);

    ProbeResult probe;
    if (DecodeProbeResult(data, size, sequence, probe))
        Require(size >= 24 && probe.header.type == 26 && probe.header.sequence == sequence);
    Require(!DecodeProbeResult(data, size, other, probe));

    FirmwareReply firmware;
    if (DecodeFirmwareReply(data, size, sequence, firmware))
        Require(size >= 16 && firmware.header.type == 32);
    Require(!DecodeFirmwareReply(data, size, other, firmware));

    BoardDiag diag;
    if (DecodeBoardDiag(data, size, diag))
        Require(size == 46 && diag.header.type == 39);

    SessionReply reply;
    if (DecodeSessionReply(data, size, sequence, reply))
        Require(size == 276 && reply.header.type == 42 && reply.header.sequence == sequence);
    Require(!DecodeSessionReply(data, size, other, reply));

    if (IsDiscoveryReply(data, size))
        Require(hasHeader && header.type == 9 && header.version == 1);

    // The status acceptance rule: never a repeat; a status and the one 2^31 ahead of it are
    // never both newer than each other.
    Require(!IsNewerStatusSequence(sequence, sequence) || sequence == 0);
    Require(!(IsNewerStatusSequence(other, sequence) && IsNewerStatusSequence(sequence, other)) ||
            sequence == 0 || other == 0);
    return 0;
}
