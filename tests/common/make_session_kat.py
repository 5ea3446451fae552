#!/usr/bin/env python3
"""Computes the session known-answer vectors of SessionKat.h from docs/protocol.md alone.

It uses Python's cryptography package, not our code, so that the C++ client and simulator are
both checked against a third implementation. Run it and paste its output into SessionKat.h when
the documented session layout changes (it never should: the board's firmware shares it).
"""
import hashlib
import hmac
import struct

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature

TRANSCRIPT_LABEL = b"QUILM-AUTH-V1"    # 13 bytes
KEY_LABEL = b"QUILM-SESS-KEY1"         # 15 bytes

CLIENT_SCALAR = 0x1F2E3D4C5B6A79880123456789ABCDEFFEDCBA98765432100F1E2D3C4B5A6978
BOARD_EPHEMERAL_SCALAR = 0x2468ACE013579BDF2468ACE013579BDF2468ACE013579BDF2468ACE013579BDF
BOARD_SIGNING_SCALAR = 0x0C0FFEE0DEADBEEF0C0FFEE0DEADBEEF0C0FFEE0DEADBEEF0C0FFEE0DEADBEEF
NONCE = bytes(range(0xA0, 0xB0))
SEQUENCE = 0x01020304
ID_LOW, ID_HIGH = 0x89ABCDEF, 0x00004567
IDENTITY_KIND, SESSION_BYTE = 0x01, 0x5A
TAG_PACKET = struct.pack("<HBBI", 0x3C9A, 1, 3, 7)  # ResumeMotion, sequence 7
TAG_COUNTER = 1


def point(key):
    n = key.public_key().public_numbers()
    return n.x.to_bytes(32, "big") + n.y.to_bytes(32, "big")


client = ec.derive_private_key(CLIENT_SCALAR, ec.SECP256R1())
board_eph = ec.derive_private_key(BOARD_EPHEMERAL_SCALAR, ec.SECP256R1())
board_sign = ec.derive_private_key(BOARD_SIGNING_SCALAR, ec.SECP256R1())

hello = struct.pack("<HBBI", 0x3C9A, 1, 41, SEQUENCE) + NONCE + point(client)
reply_fields = struct.pack("<BBBBII", 0, IDENTITY_KIND, SESSION_BYTE, 0, ID_LOW, ID_HIGH)
transcript = (TRANSCRIPT_LABEL + hello[8:88] + point(board_eph) + struct.pack("<I", ID_LOW) +
              struct.pack("<I", ID_HIGH) + bytes([IDENTITY_KIND]))
assert len(transcript) == 166
r, s = decode_dss_signature(board_sign.sign(transcript, ec.ECDSA(hashes.SHA256())))
signature = r.to_bytes(32, "big") + s.to_bytes(32, "big")
reply = (struct.pack("<HBBI", 0x3C9A, 1, 42, SEQUENCE) + reply_fields + point(board_sign) +
         bytes(64) + point(board_eph) + signature)
assert len(reply) == 276

secret = client.exchange(ec.ECDH(), board_eph.public_key())  # big-endian x-coordinate
key = hashlib.sha256(secret + KEY_LABEL + NONCE + struct.pack("<II", ID_LOW, ID_HIGH)).digest()
tagged = bytearray(TAG_PACKET)
tagged[2] = 2
tagged += struct.pack("<I", TAG_COUNTER)
tagged += hmac.new(key, bytes(tagged), hashlib.sha256).digest()[:8]


def c_hex(name, data):
    text = data.hex()
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    body = "\n".join('    "%s"' % line for line in lines)
    print("inline constexpr const char* %s =\n%s;" % (name, body))


for name, value in [("kClientScalar", CLIENT_SCALAR), ("kBoardEphemeralScalar",
                    BOARD_EPHEMERAL_SCALAR), ("kBoardSigningScalar", BOARD_SIGNING_SCALAR)]:
    c_hex(name, value.to_bytes(32, "big"))
c_hex("kNonce", NONCE)
c_hex("kHello", hello)
c_hex("kReply", reply)
c_hex("kTranscript", transcript)
c_hex("kSharedSecret", secret)
c_hex("kSessionKey", key)
c_hex("kTagPacket", TAG_PACKET)
c_hex("kTaggedPacket", bytes(tagged))
