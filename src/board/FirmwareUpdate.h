#pragma once
// Network firmware update: a raw image (".bin", sent with its MD5 digest) or a package (".trq",
// whose 200-byte header is checked and sent ahead of the image, which goes to the board unread).
//
// The transfer runs on a UDP socket of its own towards the link's board address, stop and wait:
// begin, chunks of at most 960 bytes each confirmed, end. Replies are taken only from the
// board's address and port. The board may ask to continue from another offset (status 2); a
// cancel from the progress callback sends FirmwareCancel. The packets are numbered from one
// block taken from the link's packet counter in one atomic step, large enough for the whole
// image (every chunk, begin, end and a cancel); a board that makes the transfer resume takes a
// further block when that one runs out, so no number is ever shared with the link.
//
// The MD5 digest proves only that the image arrived as it was sent; it says nothing about who
// made it, and the update packets are outside the session channel. The operator is told which
// kind of file is being sent.
//
// Runs on the UI thread (inside the progress dialog's updates); the worker threads keep using
// the link socket meanwhile.

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/UdpSocket.h"

class ControllerClient;

// Percentage 0..100 and a text; false cancels the transfer.
using FirmwareProgress = std::function<bool(int percent, const std::string& text)>;

enum class FirmwareFileKind { RawImage, Package };
// Package when the path ends in ".trq" in any letter case.
FirmwareFileKind FirmwareKindOf(const std::string& path);

inline constexpr uint32_t kFirmwareImageMin = 4096;
inline constexpr uint32_t kFirmwareImageMax = 3342336;

class FirmwareUpdater {
  public:
    // Sends the packet up to `tries` times; after each complete send waits 10 x 40 ms for a
    // FirmwareReply (16 bytes or more, link magic, type 32, the expected sequence) from
    // `board`, whose first 16 bytes go into `reply`. False when every try went unanswered.
    static bool Exchange(UdpSocket& socket, const Ipv4Endpoint& board, const uint8_t* packet,
                         size_t length, uint32_t expectedSequence, uint8_t reply[16], int tries);
    // The board's reason for refusing a begin, as the log writes it, and its language-file key.
    static const char* ReasonText(uint8_t code);
    static const char* ReasonKey(uint8_t code);
};

// The whole update. True only when the board verified the image (end status 5); else false with
// the error text for the log in `error` and, when `shownError` is given, the same in the
// interface's language. The progress texts are in the interface's language.
bool UpdateFirmware(ControllerClient& client, const std::string& path,
                    const FirmwareProgress& progress, std::string& error,
                    wxString* shownError = nullptr);
