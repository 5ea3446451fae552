/*
 * Finds controllers on the LAN by sending a RequestStatus probe from a socket bound to each IPv4
 * interface. The probe goes to the subnet broadcast and the limited broadcast, and on subnets of
 * at most 255 host values also to each host address, on the configured port and the default port.
 * Replies are then collected from all kept sockets for a fixed time, filtered by IsDiscoveryReply
 * and IsUsableBoardAddress, and deduplicated, while everything sent and received goes into a text
 * report. ConnectSequence::DiscoverBoards wraps this with its dialogs: it writes the report to a
 * file, offers the USB serial address query when nothing answered, and otherwise has the operator
 * choose and confirm before SetBoardAddress stores the address.
 */
#include "board/Discovery.h"

#include <wx/defs.h>
#include <wx/filename.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/LogFile.h"
#include "core/SettingsStore.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "board/BoardAddress.h"
#include "board/ConnectSequence.h"
#include "board/SerialQuery.h"
#include "link/WireProtocol.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;
constexpr uint32_t kProbeSequence = 1;
// A probe is retried only after errors that IsTransientSendError accepts; any other error ends the
// tries for that target at once.
constexpr int kSendAttempts = 3;
// The host-by-host sweep runs only when the subnet's host mask is at most this value, which means
// /24 or narrower.
constexpr uint32_t kMaxSweepHosts = 255;
constexpr size_t kReceiveBuffer = 1024;

wxString Dotted(uint32_t address) {
    return FormatIPv4(address);
}

}  // namespace

void DiscoverySender::ResetCounters() {
    sent = 0;
    failed = 0;
    lastError = 0;
}

// Each call adds exactly one to sent or to failed, however many attempts it took; lastError keeps
// the last failure's code even when a later call succeeds.
void DiscoverySender::Send(uint32_t address, uint16_t port) {
    const WireBytes probe = EncodeSimple(TypeByte(PacketType::RequestStatus), kProbeSequence);
    for (int attempt = 1; attempt <= kSendAttempts; ++attempt) {
        if (socket_.SendTo(probe.data(), probe.size(), Ipv4Endpoint{address, port}) ==
            static_cast<int>(probe.size())) {
            ++sent;
            return;
        }
        lastError = socket_.LastError();
        if (!BroadcastUdpSocket::IsTransientSendError(lastError))
            break;
        if (attempt < kSendAttempts)
            std::this_thread::sleep_for(2ms);
    }
    ++failed;
}

// Example: with configured 0 the list is {kDefaultBoardPort}; with configured equal to the default
// it is the default once; with any other port it is {configured, default}, configured first.
std::vector<uint16_t> DiscoveryPorts(uint16_t configuredPort) {
    std::vector<uint16_t> ports;
    if (configuredPort != 0)
        ports.push_back(configuredPort);
    if (configuredPort != kDefaultBoardPort)
        ports.push_back(kDefaultBoardPort);
    return ports;
}

std::vector<DiscoveredBoard> DiscoverControllers(const std::vector<uint16_t>& ports,
                                                 wxString& report,
                                                 const std::vector<IPv4Interface>& interfaces,
                                                 int collectMs) {
    std::vector<DiscoveredBoard> boards;
    std::vector<BroadcastUdpSocket> kept;

    for (const IPv4Interface& iface : interfaces) {
        report += wxString::Format("[iface] %s  %s / %s\n", wxString::FromUTF8(iface.description),
                                   Dotted(iface.address), Dotted(iface.mask));
        BroadcastUdpSocket socket;
        if (!socket.Create()) {
            report += wxString::Format("    socket() FALLO, WSA=%d\n", socket.LastError());
            continue;
        }
        // A failed SO_BROADCAST is only reported: the socket stays in use, so its unicast sweep
        // can still reach boards.
        if (!socket.AllowBroadcast())
            report += wxString::Format("    SO_BROADCAST FALLO, WSA=%d\n", socket.LastError());
        // The socket binds to the interface's own address with a system-chosen port; an interface
        // whose bind fails gets no probes and no receive loop.
        if (!socket.Bind(Ipv4Endpoint{iface.address, 0})) {
            report += wxString::Format("    bind() FALLO, WSA=%d -> tarjeta descartada\n",
                                       socket.LastError());
            continue;
        }

        DiscoverySender sender(socket);
        const uint32_t hostMask = ~iface.mask;
        const uint32_t network = iface.address & iface.mask;
        const uint32_t subnetBroadcast = iface.address | hostMask;
        const uint32_t hosts = hostMask;  // host addresses of the subnet minus one
        for (uint16_t port : ports) {
            sender.Send(subnetBroadcast, port);
            sender.Send(kLimitedBroadcast, port);
            if (hosts > kMaxSweepHosts)
                continue;
            for (uint32_t h = 1; h < hosts; ++h) {
                const uint32_t target = network | h;
                if (target != iface.address)
                    sender.Send(target, port);
            }
        }
        report += wxString::Format(
            "    enviados=%d  fallidos=%d  ultimoWSA=%d  (difusion %s, %s)\n", sender.sent,
            sender.failed, sender.lastError, Dotted(subnetBroadcast), "255.255.255.255");
        if (hosts > kMaxSweepHosts)
            report += "    (subred mas ancha que /24: NO se hace barrido host a host)\n";
        // The socket is kept open so that the collect loop can read the replies sent back to its
        // bound port.
        kept.push_back(std::move(socket));
    }

    int received = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(collectMs);
    // Every socket is drained until it would block, then the loop sleeps 10 ms, until collectMs
    // (900 ms by default in ConnectEnvironment) has passed since sending ended.
    while (Clock::now() < until) {
        for (BroadcastUdpSocket& socket : kept) {
            for (;;) {
                uint8_t buf[kReceiveBuffer];
                Ipv4Endpoint from;
                const int n = socket.ReceiveFrom(buf, sizeof buf, from);
                if (n < 0) {
                    if (BroadcastUdpSocket::IsWouldBlock(socket.LastError()))
                        break;
                    // A read error other than would-block goes straight to the next read on the
                    // same socket.
                    continue;  // an oversized or failed datagram: the next one
                }
                // Datagrams of 7 bytes or fewer are dropped without being counted or reported; the
                // header fields read below need at least 4 bytes.
                if (n <= 7)
                    continue;
                ++received;
                // The first two bytes are read little-endian; every datagram is reported,
                // including ones that turn out not to be discovery replies.
                const unsigned magic = unsigned(buf[0]) | (unsigned(buf[1]) << 8);
                report += wxString::Format("[rx] de %s:%u  %d bytes  magic=0x%04X ver=%u tipo=%u\n",
                                           Dotted(from.address), unsigned(from.port), n, magic,
                                           unsigned(buf[2]), unsigned(buf[3]));
                if (!IsDiscoveryReply(buf, static_cast<size_t>(n)))
                    continue;
                if (!IsUsableBoardAddress(from.address, AddressOrigin::Discovered, interfaces)) {
                    report += "    (direccion que no puede ser de una placa: descartada)\n";
                    continue;
                }
                const DiscoveredBoard board{from.address, from.port};
                // A board that answers several probes (for example a broadcast and its sweep
                // address) from the same address and port is listed once.
                if (std::find(boards.begin(), boards.end(), board) == boards.end())
                    boards.push_back(board);
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    report +=
        wxString::Format("[fin] tarjetas usadas=%d  paquetes recibidos=%d  controladoras=%d\n",
                         int(kept.size()), received, int(boards.size()));
    return boards;
}

// ---------------------------------------------------------------------------------------------
// The discovery with its dialogs

bool ConnectSequence::DiscoverBoards() {
    // A box shown directly would wait for an operator that a self-test does not have: the
    // unreachable board must fail the self-test in time instead.
    if (host_.SelfTestMode()) {
        Log("CONN", "modo autotest: se omite la busqueda de controladoras en la red");
        return false;
    }
    // LocalConfig copies the stored configuration on the UI thread, because this may run on the
    // attempt's worker.
    const MachineConfig config = LocalConfig();
    const std::vector<uint16_t> ports = DiscoveryPorts(config.boardPort);
    const std::vector<IPv4Interface> interfaces = env_.interfaces();

    wxString report;
    view_.SetBusyCursor(true);
    const std::vector<DiscoveredBoard> boards =
        DiscoverControllers(ports, report, interfaces, env_.discoveryCollectMs);
    view_.SetBusyCursor(false);

    // The absolute path is used so that the warning below can name where the report is; the file
    // is rewritten at each discovery, and a file that cannot be opened is simply not written.
    const wxString reportPath = wxFileName(env_.discoverReportPath).GetAbsolutePath();
    {
        std::ofstream out(reportPath.fn_str(), std::ios::binary | std::ios::trunc);
        const auto utf8 = report.utf8_string();
        if (out)
            out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    }

    const wxString configured = FormatIPv4(config.boardAddress);
    if (boards.empty()) {
        wxString list;
        for (const IPv4Interface& i : interfaces)
            list += wxString::Format("    - %s: %s / %s\n", wxString::FromUTF8(i.description),
                                     Dotted(i.address), Dotted(i.mask));
        // With no interface at all, the list shows a single translated line instead of an empty
        // list.
        if (interfaces.empty())
            list = "    - " + Tr("message.discover_no_interface") + "\n";
        // Which address was tried comes first: the operator checks it before anything else.
        const wxString tried =
            config.boardAddress != 0 && config.boardPort != 0
                ? TrFormat("message.discover_not_at", configured, long(config.boardPort)) + "\n"
                : wxString();
        const wxString message = tried + TrFormat("message.discover_none", list,
                                          Dotted(kDefaultBoardAddress), long(kDefaultBoardPort)) +
                                 "\n" + TrFormat("message.discover_log", reportPath) + "\n\n" +
                                 Tr("message.connect_try_usb");
        // Any answer other than Yes ends the discovery without a serial query.
        if (view_.ShowMessageDirect(message, Tr("caption.discover_lan"), MessageKind::WarningQuestion) !=
            wxYES)
            return false;

        wxString address, portName, serialMessage;
        int udpPort = 0;
        view_.SetBusyCursor(true);
        const bool found =
            FindBoardOnSerialPorts(env_.serialPorts(), address, udpPort, portName, serialMessage);
        view_.SetBusyCursor(false);
        uint32_t foundAddress = 0;
        // An address that the serial query found but that does not parse or could not be a board's
        // is refused with its port name, and nothing is stored.
        if (found && (!TryParseIPv4(address, foundAddress) ||
                      !IsUsableBoardAddress(foundAddress, AddressOrigin::Discovered, interfaces))) {
            view_.ShowMessageDirect(
                TrFormat("message.serial_bad_address", portName, address),
                Tr("caption.detect_ip"), MessageKind::Warning);
            return false;
        }
        if (!found) {
            view_.ShowMessageDirect(serialMessage, Tr("caption.detect_ip"), MessageKind::Warning);
            return false;
        }
        if (view_.ShowMessageDirect(
                TrFormat("message.connect_found", configured, address, long(udpPort)),
                Tr("caption.detect_ip"), MessageKind::Question) != wxYES)
            return false;
        // A port outside 1..65535 from the serial reply, such as 0, falls back to
        // kDefaultBoardPort.
        const uint16_t port =
            udpPort >= 1 && udpPort <= 65535 ? static_cast<uint16_t>(udpPort) : kDefaultBoardPort;
        SetBoardAddress(foundAddress, port);
        return true;
    }

    // A single board needs no list, while two or more are offered in ChooseOne; -1 (cancel) or an
    // out-of-range index ends without storing.
    size_t chosen = 0;
    if (boards.size() >= 2) {
        wxArrayString lines;
        for (const DiscoveredBoard& b : boards)
            lines.Add(wxString::Format("%s : %u", Dotted(b.address), unsigned(b.port)));
        const int index =
            view_.ChooseOne(Tr("message.discover_many"), Tr("caption.discover_lan"), lines);
        if (index < 0 || static_cast<size_t>(index) >= boards.size())
            return false;
        chosen = static_cast<size_t>(index);
    }
    const DiscoveredBoard& board = boards[chosen];
    // Even a single found board is stored only after the operator confirms it against the
    // configured address.
    if (view_.ShowMessageDirect(
            TrFormat("message.connect_found", configured, Dotted(board.address), long(board.port)),
            Tr("caption.discover_lan"), MessageKind::Question) != wxYES)
        return false;
    SetBoardAddress(board.address, board.port);
    return true;
}
