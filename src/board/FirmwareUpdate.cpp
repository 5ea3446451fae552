/*
 * Sends a firmware file to the board over a UDP socket of its own, and handles the operator's
 * update button. UpdateFirmware reads and size-checks the file, then either checks a package
 * header or computes the MD5 of a raw image. It then runs begin, every chunk and end through
 * FirmwareUpdater::Exchange, a stop-and-wait send that keeps only a decoded reply from the board's
 * endpoint carrying the expected sequence. Sequence numbers come from a NumberBlock reserved
 * before the first packet, and every failure goes through Fail.
 * ConnectSequence::OnBtnUpdateFirmware checks the link, asks the operator to confirm and shows the
 * outcome.
 */
#include "board/FirmwareUpdate.h"

#include <wx/defs.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/LogFile.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "link/ByteOrder.h"
#include "board/ConnectSequence.h"
#include "link/ControllerClient.h"
#include "link/WireProtocol.h"
#include "platform/Crypto.h"

namespace {

// One try waits at most kWaitsPerTry times kWaitMs, 400 ms, so an unanswered exchange of kTries
// costs about 2.4 s plus send time.
constexpr int kWaitsPerTry = 10;
constexpr int kWaitMs = 40;
constexpr size_t kReplyBuffer = 128;
constexpr int kTries = 6;
constexpr int kCancelTries = 2;
constexpr uint32_t kPackageVersion = 1;
constexpr uint32_t kPackageHeader = kFirmwarePackageHeaderSize;

// Status byte values read at reply[8]: the first two for chunk replies, the last two for the end
// reply.
constexpr uint8_t kChunkAccepted = 0;
constexpr uint8_t kChunkResumeAt = 2;
constexpr uint8_t kEndVerifyFailed = 4;
constexpr uint8_t kEndVerified = 5;


// Rounds up. With a 960-byte chunk limit, 4096 bytes give (4096 + 959) / 960 = 5 chunks: four full
// ones and one of 256.
uint32_t ChunksFor(uint32_t bytes) {
    return (bytes + kFirmwareChunkMaxBytes - 1) / kFirmwareChunkMaxBytes;
}

// Packet numbers owned by this update: blocks taken from the link's counter in one atomic step
// each. The first block covers the whole transfer; only a board that makes chunks go again can
// use it up, and then a further block covers what is left.
class NumberBlock {
  public:
    // The first block is reserved at construction, before any packet is built.
    NumberBlock(ControllerClient& client, uint32_t needed) : client_(client) { Take(needed); }
    // `stillNeeded`: the packets that may still follow this one, itself included.
    uint32_t Next(uint32_t stillNeeded) {
        // Only a resume that moves the offset back can use up the first block; the refill is sized
        // from what the caller says may still follow.
        if (left_ == 0)
            Take(stillNeeded);
        --left_;
        return next_++;
    }

  private:
    // Worked case: if TakePacketNumbers(6) returns 100, then next_ is 101 and Next hands out 101
    // to 105.
    void Take(uint32_t count) {
        // The counter's value before the step is the link's own next number: the block is the
        // numbers after it.
        next_ = client_.TakePacketNumbers(count + 1) + 1;
        left_ = count;
    }
    ControllerClient& client_;
    uint32_t next_ = 0;
    uint32_t left_ = 0;
};

// A failure: `logText` for the log, the key's text for the operator.
bool Fail(std::string& error, wxString* shown, const char* key, const char* logText) {
    error = logText;
    if (shown != nullptr)
        *shown = Tr(key);
    return false;
}

// The board's reasons for refusing a begin, by code: the log's text and the operator's key.
struct Reason {
    const char* logText;
    const char* key;
};
// Indexed by the board's reason code, so the order must match the codes; entry 0 doubles as the
// fallback.
const Reason kReasons[] = {
    {"motivo desconocido", "message.ota_reason_0"},
    {"la maquina no esta parada", "message.ota_reason_1"},
    {"el cabezal esta encendido", "message.ota_reason_2"},
    {"el controlador todavia tiene trabajo en cola", "message.ota_reason_3"},
    {"hay una alarma activa (seta o final de carrera)", "message.ota_reason_4"},
    {"el tamano de la imagen no es valido", "message.ota_reason_5"},
    {"el controlador no pudo preparar la particion", "message.ota_reason_6"},
    {"esta placa solo acepta OTA cifrada: seleccione un paquete .trq", "message.ota_reason_7"},
    {"el sello del fabricante no coincide", "message.ota_reason_8"},
    {"el paquete esta destinado a otra placa", "message.ota_reason_9"},
    {"la version del paquete es anterior a la instalada", "message.ota_reason_10"},
    {"el formato del paquete OTA no es valido", "message.ota_reason_11"},
    {"la placa no tiene identidad criptografica", "message.ota_reason_12"},
};

// A code outside the table, such as 200, gives entry 0's texts rather than reading past the array.
const Reason& ReasonOf(uint8_t code) {
    return code < std::size(kReasons) ? kReasons[code] : kReasons[0];
}

// The package header's checks; `fileSize` is the whole file's.
bool PackageHeaderValid(const std::vector<uint8_t>& file) {
    // Checked before any header field is read, so the fixed offsets below stay within the buffer.
    if (file.size() < kPackageHeader)
        return false;
    const uint8_t* h = file.data();
    const uint32_t imageSize = le::GetU32(h + 20);
    // The header must start with "TRQ1" and carry version 1. The image size at offset 20 must be
    // within range and match the value at offset 24, and the file must hold exactly the header
    // plus that many bytes.
    return std::memcmp(h, "TRQ1", 4) == 0 && le::GetU32(h + 4) == kPackageVersion &&
           imageSize >= kFirmwareImageMin && imageSize <= kFirmwareImageMax &&
           le::GetU32(h + 24) == imageSize && file.size() == size_t(imageSize) + kPackageHeader;
}

}  // namespace

// Shorter than four characters cannot end in ".trq", so it counts as a raw image.
FirmwareFileKind FirmwareKindOf(const std::string& path) {
    if (path.size() < 4)
        return FirmwareFileKind::RawImage;
    // The suffix is lowercased byte by byte, so "FW.TRQ" and "fw.Trq" are both packages.
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".trq" ? FirmwareFileKind::Package : FirmwareFileKind::RawImage;
}

// Every stray datagram, wrong sender or undecodable reply uses up one of the ten waits of the
// current try; it does not restart the timer.
bool FirmwareUpdater::Exchange(UdpSocket& socket, const Ipv4Endpoint& board, const uint8_t* packet,
                               size_t length, uint32_t expectedSequence, uint8_t reply[16],
                               int tries) {
    for (int t = 0; t < tries; ++t) {
        // A short or failed send skips its waits and moves straight on to the next try.
        if (socket.SendTo(packet, length, board) != static_cast<int>(length))
            continue;
        for (int w = 0; w < kWaitsPerTry; ++w) {
            // A timeout or wait error uses up one wait slot; the loop keeps waiting until the
            // slots run out.
            if (socket.WaitReadable(kWaitMs) != UdpSocket::Wait::Readable)
                continue;
            uint8_t buf[kReplyBuffer];
            Ipv4Endpoint from;
            const int n = socket.ReceiveFrom(buf, sizeof buf, from);
            FirmwareReply decoded;
            if (n < 0 || !(from == board) ||
                !DecodeFirmwareReply(buf, static_cast<size_t>(n), expectedSequence, decoded))
                continue;
            // Only the first kFirmwareReplyMinSize bytes are kept, which is what the callers read
            // (status at 8, reason at 9, offset at 12).
            std::memcpy(reply, buf, kFirmwareReplyMinSize);
            return true;
        }
    }
    return false;
}

const char* FirmwareUpdater::ReasonText(uint8_t code) { return ReasonOf(code).logText; }

const char* FirmwareUpdater::ReasonKey(uint8_t code) { return ReasonOf(code).key; }

bool UpdateFirmware(ControllerClient& client, const std::string& path,
                    const FirmwareProgress& progress, std::string& error, wxString* shownError) {
    error.clear();
    if (shownError != nullptr)
        shownError->clear();
    // The kind comes from the file name alone; the package header checks below decide whether the
    // contents agree.
    const bool package = FirmwareKindOf(path) == FirmwareFileKind::Package;

    // Opened at the end so tellg gives the file size; the seekg(0) below rewinds before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return Fail(error, shownError, "message.ota_error_open", "no se puede abrir el fichero de firmware");
    const std::streamoff fileSize = in.tellg();
    // For a package the allowed range is shifted by the header size, since the image follows the
    // header.
    const std::streamoff offsetMin =
        package ? kFirmwareImageMin + kPackageHeader : kFirmwareImageMin;
    const std::streamoff offsetMax =
        package ? kFirmwareImageMax + kPackageHeader : kFirmwareImageMax;
    if (fileSize < offsetMin || fileSize > offsetMax)
        return package ? Fail(error, shownError, "message.ota_error_package_size",
                              "el paquete TRQ no tiene un tamano valido")
                       : Fail(error, shownError, "message.ota_error_image_size",
                              "el fichero no parece una imagen de firmware valida (tamano fuera "
                              "de rango)");
    // The size was range-checked just above, so this allocation is bounded by kFirmwareImageMax
    // plus the header.
    std::vector<uint8_t> file(static_cast<size_t>(fileSize));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file.data()), fileSize))
        return Fail(error, shownError, "message.ota_error_read", "error leyendo el fichero de firmware");

    const uint8_t* image = file.data();
    // For a raw image the whole file is the image; a package overwrites both values below to skip
    // its header.
    uint32_t imageSize = static_cast<uint32_t>(file.size());
    crypto::Md5Digest digest{};
    if (package) {
        if (!PackageHeaderValid(file))
            return Fail(error, shownError, "message.ota_error_package_corrupt", "el paquete TRQ esta corrupto o no corresponde a este formato");
        image = file.data() + kPackageHeader;
        imageSize = static_cast<uint32_t>(file.size() - kPackageHeader);
    } else {
        // Only a raw image gets a digest; for a package it stays zeroed and the begin packet
        // carries the header instead.
        digest = crypto::Md5(image, imageSize);
    }

    UdpSocket socket;  // closed on every way out
    if (!socket.Open())
        return Fail(error, shownError, "message.ota_error_socket", "no se pudo abrir el socket para la actualizacion");
    const Ipv4Endpoint board = client.BoardEndpoint();

    // Begin, every chunk, end, and a cancel.
    NumberBlock numbers(client, ChunksFor(imageSize) + 3);
    uint8_t reply[kFirmwareReplyMinSize];
    const auto exchange = [&](const WireBytes& packet, uint32_t sequence, int tries) {
        return FirmwareUpdater::Exchange(socket, board, packet.data(), packet.size(), sequence,
                                         reply, tries);
    };

    // The count passed here equals the block just reserved, so the first Next never takes a new
    // block.
    uint32_t seq = numbers.Next(ChunksFor(imageSize) + 3);
    // A package's begin is built from the file start, that is its header; a raw image's begin
    // carries its size and MD5.
    const WireBytes begin = package ? EncodeFirmwarePackageBegin(seq, file.data())
                                    : EncodeFirmwareBegin(seq, imageSize, digest.data());
    if (!exchange(begin, seq, kTries))
        return Fail(error, shownError, "message.ota_error_no_answer", "el controlador no responde a la peticion de actualizacion");
    // Any nonzero status refuses the begin, and reply[9] then holds the reason code looked up in
    // kReasons.
    if (reply[8] != 0) {
        error = std::string("el controlador ha rechazado la actualizacion: ") +
                FirmwareUpdater::ReasonText(reply[9]);
        if (shownError != nullptr)
            *shownError =
                TrFormat("message.ota_error_refused", Tr(FirmwareUpdater::ReasonKey(reply[9])));
        return false;
    }

    uint32_t offset = 0;
    // The loop ends once the offset reaches imageSize, whether by accepted chunks or by a resume
    // offset equal to imageSize.
    while (offset < imageSize) {
        const uint32_t length = std::min<uint32_t>(imageSize - offset, kFirmwareChunkMaxBytes);
        // Remaining chunks, this one included, plus end and cancel: the number a fresh block would
        // need if the first runs out here.
        seq = numbers.Next(ChunksFor(imageSize - offset) + 2);
        if (!exchange(EncodeFirmwareChunk(seq, offset, image + offset, length), seq, kTries))
            return Fail(error, shownError, "message.ota_error_link_lost", "se ha cortado la comunicacion durante la actualizacion");
        const uint8_t status = reply[8];
        // Only meaningful for a resume reply; read little-endian from bytes 12 to 15.
        const uint32_t wanted = le::GetU32(reply + 12);
        if (status == kChunkAccepted) {
            offset += length;
        } else if (status == kChunkResumeAt && wanted <= imageSize) {
            offset = wanted;  // the board asks to continue from there
        } else {
            return Fail(error, shownError, "message.ota_error_chunk_refused", "el controlador ha rechazado un bloque de la imagen");
        }
        // imageSize is at least kFirmwareImageMin here, so the division is safe. Example: offset
        // 1920 of 4096 gives 46.875, shown as 46.
        if (progress && !progress(static_cast<int>(offset * 100.0 / imageSize),
                                     Tr("message.ota_progress_sending").utf8_string())) {
            // The cancel's result is ignored and it gets only kCancelTries, so the operator is not
            // kept waiting on an unresponsive board.
            seq = numbers.Next(1);
            exchange(EncodeSimple(TypeByte(PacketType::FirmwareCancel), seq), seq, kCancelTries);
            return Fail(error, shownError, "message.ota_error_cancelled", "actualizacion cancelada");
        }
    }

    // One number for the end packet; the block reserved one for it.
    seq = numbers.Next(1);
    if (!exchange(EncodeSimple(TypeByte(PacketType::FirmwareEnd), seq), seq, kTries))
        return Fail(error, shownError, "message.ota_error_no_end", "no hay confirmacion final del controlador");
    // Status 4 is reported apart from other end failures because the board keeps its previous
    // image.
    if (reply[8] == kEndVerifyFailed)
        return Fail(error, shownError, "message.ota_error_verify_failed",
                    "la imagen no ha pasado la verificacion: el controlador sigue con la "
                    "anterior");
    if (reply[8] != kEndVerified)
        return Fail(error, shownError, "message.ota_error_end_failed", "el cierre de la actualizacion ha fallado en el controlador");
    // 100 % is reported only after the board has verified the image.
    if (progress)
        progress(100, Tr("message.ota_progress_verified").utf8_string());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The update button

void ConnectSequence::OnBtnUpdateFirmware() {
    // Each precondition shows its own warning and returns before any file is chosen.
    if (!host_.Connected()) {
        view_.ShowMessageBox("message.no_connection_generic", "caption.no_connection",
                             MessageKind::Warning);
        return;
    }
    if (host_.MachineBusyForFirmware()) {
        view_.ShowMessageBox("message.ota_machine_busy", "caption.update_firmware",
                             MessageKind::Warning);
        return;
    }
    // An empty path means the operator closed the chooser without picking a file.
    const wxString path = view_.ChooseFirmwareFile();
    if (path.empty())
        return;

    // The operator sees what is about to go out: a raw image is checked for transmission
    // errors only, a package is checked by the board.
    const std::string narrowPath(path.fn_str());
    // The same name test that UpdateFirmware applies, so the confirmation text matches what is
    // sent.
    const bool package = FirmwareKindOf(narrowPath) == FirmwareFileKind::Package;
    const wxString kind = Tr(package ? "message.ota_kind_package" : "message.ota_kind_image");
    if (view_.ShowMessageDirect(TrFormat("message.ota_confirm", path) + "\n\n" + kind,
                                Tr("caption.update_firmware"), MessageKind::Question) != wxYES)
        return;
    Log("OTA", std::string("enviando ") +
                   (package ? "paquete TRQ" : "imagen sin firmar (solo MD5)") + ": " +
                   path.utf8_string());

    view_.BeginProgress(TrFormat("message.ota_sending", path) + "\n" + kind);
    std::string error;
    wxString shownError;
    // The progress callback returns the dialog's own result, so cancelling the dialog makes the
    // transfer send FirmwareCancel and fail.
    const bool ok = UpdateFirmware(
        client_, narrowPath,
        [this](int percent, const std::string& text) {
            return view_.UpdateProgress(percent, wxString::FromUTF8(text));
        },
        error, &shownError);
    // The dialog is brought to 100 % on both outcomes before either message box is shown;
    // EndProgress closes it after the message.
    view_.UpdateProgress(100, wxString());
    if (ok) {
        Log("OTA", "imagen aceptada y verificada por el controlador; reiniciando");
        view_.ShowFirmwareRebooting();
        view_.ShowMessageDirect(Tr("message.ota_ok"), Tr("caption.update_firmware"),
                                MessageKind::Information);
    } else {
        Log("OTA", "actualizacion FALLIDA: " + error);
        view_.ShowMessageDirect(TrFormat("message.ota_failed", shownError),
                                Tr("caption.update_firmware"), MessageKind::Error);
    }
    view_.EndProgress();
}
