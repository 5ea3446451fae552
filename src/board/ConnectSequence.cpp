#include "board/ConnectSequence.h"

#include <wx/defs.h>
#include <wx/filefn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "core/LogFile.h"
#include "core/SettingsFiles.h"
#include "core/SettingsStore.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "link/ControllerClient.h"
#include "link/MotionGate.h"
#include "board/BoardAddress.h"
#include "board/ConfigConfirm.h"
#include "board/SerialQuery.h"

namespace {


// The board's axis values can drive a planner: every X, Y, Z figure a positive finite number.
bool AxisValuesUsable(const MachineConfig& c) {
    const AxisLimitsSnapshot s = AxisLimitsFromConfig(c);
    for (int i = 0; i < 3; ++i)
        for (double v : {s.stepsPerMm[i], s.maxSpeedMmMin[i], s.maxAccelMmS2[i]})
            if (!std::isfinite(v) || v <= 0)
                return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The sequence

ConnectSequence::ConnectSequence(ControllerClient& client, SettingsStore& store, IConnectView& view,
                                 IConnectHost& host, LogFile& diagLog,
                                 ConnectEnvironment environment)
    : client_(client),
      store_(store),
      diag_(diagLog),
      env_(std::move(environment)),
      ui_(env_.postToUi),
      view_(view, ui_),
      host_(host, ui_) {
    if (!env_.interfaces)
        env_.interfaces = [] { return std::vector<IPv4Interface>{}; };
    if (!env_.serialPorts)
        env_.serialPorts = ListComPorts;
}

ConnectSequence::~ConnectSequence() { AbandonAttempt(); }

void ConnectSequence::Log(const char* category, const std::string& text) {
    diag_.Log(category, text);
}

bool ConnectSequence::OpenLink() {
    const MachineConfig c = LocalConfig();
    return client_.Open(FormatIPv4(c.boardAddress).ToStdString().c_str(), c.boardPort);
}

MachineConfig ConnectSequence::LocalConfig() {
    return ui_.Call<MachineConfig>([this] { return store_.Config(); }, MachineConfig{});
}

void ConnectSequence::ThrowIfAbandoned() const {
    if (ui_.Abandoned())
        throw AttemptAbandoned{};
}

void ConnectSequence::JoinAttempt() {
    if (worker_.joinable())
        worker_.join();
}

void ConnectSequence::AbandonAttempt() {
    if (!worker_.joinable())
        return;
    ui_.Abandon();
    worker_.join();
    ui_.Rearm();
    connecting_ = false;
}

void ConnectSequence::RunAttempt() {
    try {
        Attempt();
    } catch (const AttemptAbandoned&) {
        Log("CONN", "intento de conexion abandonado: la ventana se cierra");
    }
}

void ConnectSequence::OnBtnConnect() {
    if (connecting_)
        return;
    // The worker of an attempt that ended (on the UI thread) is at most returning.
    JoinAttempt();
    if (host_.Connected()) {
        // Connected without a session to a board whose key is pinned (no hello answered, no
        // session offered, a reply that fails its signature): the button connects again, and
        // the connect runs the handshake again.
        const bool retry = PinnedWithoutSession() ||
                           client_.LastSigningKeyOutcome() ==
                               SigningKeyReport::Outcome::PinUnreadable;
        if (!ConfirmDisconnect())
            return;
        OnDisconnected();
        if (!retry)
            return;
    }
    connecting_ = true;
    view_.ShowConnecting(true);
    if (!env_.postToUi) {
        RunAttempt();
        return;
    }
    worker_ = std::thread([this] { RunAttempt(); });
}

void ConnectSequence::Attempt() {
    const MachineConfig c = LocalConfig();
    // No address yet (a first start): nothing to ask, go looking for boards at once.
    const bool unset = c.boardAddress == 0 || c.boardPort == 0;
    if (!unset &&
        !IsUsableBoardAddress(c.boardAddress, AddressOrigin::Configured, env_.interfaces())) {
        view_.ShowMessageBox("message.invalid_ip_address", "caption.network_error", MessageKind::Error);
        ConnectFailed();
        return;
    }
    if (!unset) {
        if (!OpenLink()) {
            view_.ShowMessageBox("message.network_init_failed", "caption.network_error",
                                 MessageKind::Error);
            ConnectFailed();
            return;
        }
        if (ConnectAndSync()) {
            ConnectSucceeded();
            return;
        }
        client_.Close();
    }

    ThrowIfAbandoned();
    if (!DiscoverBoards()) {
        ConnectFailed();
        return;
    }
    view_.ShowConnecting(false);
    if (OpenLink()) {
        if (ConnectAndSync()) {
            ConnectSucceeded();
            return;
        }
        client_.Close();
    }
    view_.ShowMessageBox("message.controller_not_found", "caption.controller_not_found",
                         MessageKind::Warning);
    ConnectFailed();
}

void ConnectSequence::ReportSigningKey() {
    const SigningKeyReport report = client_.LastSigningKeyReport();
    using Outcome = SigningKeyReport::Outcome;
    if (report.PinnedWithoutSession()) {
        ReportPinnedWithoutSession(report);
        return;
    }
    if (report.outcome != Outcome::Pinned && report.outcome != Outcome::Refused &&
        report.outcome != Outcome::PinNotStored && report.outcome != Outcome::PinUnreadable)
        return;
    char id[24];
    std::snprintf(id, sizeof id, "%012llX", static_cast<unsigned long long>(report.boardId));
    wxString text;
    if (report.outcome == Outcome::Pinned) {
        text = TrFormat("message.board_key_pinned", wxString(id),
                        wxString(report.fingerprint));
        LogTagged("AUTH", text);
    } else if (report.outcome == Outcome::PinNotStored) {
        // The key is trusted for this run only: the box must not claim the protection holds.
        text = TrFormat("message.board_key_not_stored", wxString(id),
                        wxString(report.fingerprint), wxString::FromUTF8(report.detail));
        LogTagged("AVISO", text);
    } else if (report.outcome == Outcome::PinUnreadable) {
        text = TrFormat("message.board_key_unreadable", wxString(id),
                        wxString::FromUTF8(report.detail));
        LogTagged("AVISO", text);
    } else {
        const auto pinned = client_.PinnedKeyFingerprint(report.boardId);
        text = TrFormat("message.board_key_refused", wxString(id), wxString(report.fingerprint),
                        wxString(pinned.value_or("?")));
        LogTagged("AVISO", text);
    }
    if (!host_.SelfTestMode())
        view_.ShowMessageDirect(text, Tr("caption.board_key"),
                                report.outcome == Outcome::Pinned ? MessageKind::Information
                                                                  : MessageKind::Warning);
}

bool ConnectSequence::ReadBoardConfig(MachineConfig& board) {
    for (int attempt = 1; attempt <= kConnectConfigAttempts; ++attempt) {
        board = MachineConfig{};
        if (client_.GetConfig(board)) {
            if (attempt > 1)
                Log("CONN", "GetConfig contestado al intento " + std::to_string(attempt));
            return true;
        }
    }
    return false;
}

void ConnectSequence::ReportPinnedWithoutSession(const SigningKeyReport& report) {
    char id[24];
    std::snprintf(id, sizeof id, "%012llX", static_cast<unsigned long long>(report.boardId));
    const wxString text = TrFormat(BlockedKeyTextsFor(report.outcome).connectBox, wxString(id));
    LogTagged("AVISO", text);
    if (!host_.SelfTestMode())
        view_.ShowMessageDirect(text, Tr("caption.board_key"), MessageKind::Warning);
}

bool ConnectSequence::ConnectAndSync() {
    const MachineConfig before = LocalConfig();

    MachineConfig board{};
    if (!ReadBoardConfig(board))
        return false;
    // A board that offers no session is used untagged; one whose key is pinned and that ends
    // the handshake without a session leaves motion blocked (PinnedWithoutSession).
    client_.Handshake(kConnectHelloAttempts);
    ReportSigningKey();
    // Nothing but the configuration request and the hellos went out yet.
    ThrowIfAbandoned();

    if (before.boardAddress == 0 || before.boardPort == 0) {
        // The board's own idea of its address; where it has none, the address that answered.
        const Ipv4Endpoint reached = client_.BoardEndpoint();
        const bool boardKnowsIt =
            board.boardPort != 0 &&
            IsUsableBoardAddress(board.boardAddress, AddressOrigin::Discovered, env_.interfaces());
        SetBoardAddress(boardKnowsIt ? board.boardAddress : reached.address,
                        boardKnowsIt ? board.boardPort : reached.port);
    }

    OnUi([this, board] {
        MachineConfig& local = store_.Config();
        local.fwMajor = board.fwMajor;
        local.fwMinor = board.fwMinor;
        local.fwPatch = board.fwPatch;
        local.reserved75 = board.reserved75;
        local.boardIdLow = board.boardIdLow;
        local.boardIdHigh = board.boardIdHigh;
    });

    const uint64_t id48 = (uint64_t(board.boardIdHigh & 0xFFFFu) << 32) | board.boardIdLow;
    const wxString serial = board.boardIdLow == 0 && board.boardIdHigh == 0
                                ? wxString("-")
                                : wxString::Format("%012llX", (unsigned long long)id48);
    view_.ShowBoardIdentity(
        serial, wxString::Format("%u.%u.%u", unsigned(board.fwMajor), unsigned(board.fwMinor),
                                 unsigned(board.fwPatch)));

    if (KeyRefused()) {
        // The board holds the session this PC refused and drops every untagged command, so a
        // push would only end in a "did not take the settings" warning: the refusal is the
        // operator's message, and nothing is sent to a board this PC does not trust.
        Log("CONN", "clave de firma rechazada: no se envia la configuracion ni el reset");
    } else if (PinnedWithoutSession()) {
        // The same for a board that did not prove it holds the pinned key; the next connect
        // pushes and resets once it does.
        Log("CONN", "placa con clave fijada y sin sesion: no se envia la configuracion ni el "
                    "reset");
    } else {
        if (!LocalConfigIsAuthoritative() && AxisValuesUsable(board))
            AdoptBoardConfig(board);
        else
            PushLocalConfig(board);
        if (!client_.SendSimple(TypeByte(PacketType::ResetController)))
            view_.WarnAndLog(Tr("banner.connect_reset_not_sent"));
    }
    // The reset drops a job but switches nothing off.
    SwitchOffLitOutput();

    OnUi([this] {
        store_.PublishAxisLimits();
        host_.RefreshPlannerAxisLimits();
        const MachineConfig& local = store_.Config();
        view_.ShowBoardAddress(local.boardAddress, local.boardPort);
        view_.RefreshSyncedSettings();
    });
    return true;
}

bool ConnectSequence::KeyRefused() const {
    const auto outcome = client_.LastSigningKeyOutcome();
    return outcome == SigningKeyReport::Outcome::Refused ||
           outcome == SigningKeyReport::Outcome::PinUnreadable;
}

bool ConnectSequence::PinnedWithoutSession() const {
    return SigningKeyReport::PinnedWithoutSession(client_.LastSigningKeyOutcome());
}

bool ConnectSequence::LocalConfigIsAuthoritative() {
    return ui_.Call<bool>(
        [this] {
            return store_.SettingsWereLoaded() || adoptedBoardConfig_ ||
                   wxFileExists(kSettingsFile);
        },
        true);
}

void ConnectSequence::AdoptBoardConfig(const MachineConfig& board) {
    OnUi([this, board] {
        MachineConfig& local = store_.Config();
        // The address and port stay the ones that reached the board.
        const uint32_t address = local.boardAddress;
        const uint16_t port = local.boardPort;
        local = board;
        local.boardAddress = address;
        local.boardPort = port;
        adoptedBoardConfig_ = true;
    });
    Log("CONN",
        "sin settings.ini: se adopta la configuracion de la placa (no se le envia la local)");
}

ConfigConfirmation ConnectSequence::PushConfigReadBack(const MachineConfig& config) {
    // The worker threads are not running: the read-back reads the link socket itself.
    const ConfigConfirmation pushed = PushConfigConfirmed(DirectConfigLink(client_), config);
    if (pushed.sends > 1 && pushed.outcome == ConfigConfirmation::Outcome::Confirmed)
        Log("CONN", "SetConfig confirmado por lectura tras " + std::to_string(pushed.sends) +
                        " envios");
    if (const wxString text = UnconfirmedConfigText(pushed); !text.empty()) {
        Log("CONN", UnconfirmedConfigLog(pushed));
        view_.WarnAndLog(text);
    } else if (pushed.outcome == ConfigConfirmation::Outcome::NotSent) {
        view_.WarnAndLog(Tr("banner.connect_config_not_sent"));
    }
    return pushed;
}

void ConnectSequence::PushLocalConfig(const MachineConfig& board) {
    const MachineConfig local = LocalConfig();
    const bool differs = MachineConfigDiffers(local, board);
    if (PushConfigReadBack(local).outcome != ConfigConfirmation::Outcome::Confirmed)
        return;
    // An unattended run leaves the board's stored configuration alone (no flash write).
    if (differs && !host_.SelfTestMode() &&
        !client_.SendSimple(TypeByte(PacketType::SaveConfig)))
        view_.WarnAndLog(Tr("banner.connect_config_not_sent"));
}

void ConnectSequence::ConnectSucceeded() {
    if (!host_.SelfTestMode())
        host_.SaveSettings();
    ThrowIfAbandoned();
    OnBoardDiag();
    const MachineConfig c = LocalConfig();
    if (c.estopEnabled == 0)
        view_.WarnAndLog(Tr("banner.safety_estop_disabled"));
    if (c.xLimitEnabled == 0)
        view_.WarnAndLog(Tr("banner.safety_limits_disabled"));
    // One step on the UI thread, which no close comes between (it shows no box): from here the
    // link is the status and feed threads'.
    OnUi([this] {
        const MachineConfig& c = store_.Config();
        host_.SetConnected(true);
        connecting_ = false;
        view_.ShowConnected(c.fwMajor, c.fwMinor,
                            BlockedKeyTextsFor(client_.LastSigningKeyOutcome()).banner);
        host_.StartThreads();
        client_.SendFeedOverride(host_.FeedOverridePercent());
    });
}

void ConnectSequence::ConnectFailed() {
    OnUi([this] {
        host_.SetConnected(false);
        connecting_ = false;
        view_.ShowConnectFailed();
    });
}

bool ConnectSequence::ConfirmDisconnect() {
    if (!host_.JobRunning() && !host_.JobPaused() && !host_.OutputsOn())
        return true;
    return view_.ShowMessageBox("message.disconnect_job_active", "caption.disconnect",
                                MessageKind::WarningQuestionDefaultNo) == wxYES;
}

bool ConnectSequence::BoardBusy() const {
    return host_.JobRunning() || host_.JobPaused() || host_.OutputsOn();
}

void ConnectSequence::OnDisconnected() { Disconnect(false); }

void ConnectSequence::OnLinkLost(std::function<void(StopOutcome)> told) {
    if (!env_.postToUi) {
        told(Disconnect(false, false, false));
        return;
    }
    JoinAttempt();
    if (!LeaveLink(false) || !client_.IsOpen()) {
        CloseLink();
        told(StopOutcome::NotBusy);
        return;
    }
    connecting_ = true;
    worker_ = std::thread([this, told = std::move(told)] {
        const StopOutcome stopped =
            StopBoardBeforeClose(false) ? StopOutcome::Confirmed : StopOutcome::NotConfirmed;
        OnUi([this, stopped, told] {
            connecting_ = false;
            CloseLink();
            told(stopped);
        });
    });
}

void ConnectSequence::DisconnectForClose(bool storeConfig) { Disconnect(storeConfig); }

void ConnectSequence::DisconnectStoppingBoard() { Disconnect(false, true); }

ConnectSequence::StopOutcome ConnectSequence::Disconnect(bool storeConfig, bool alwaysStop,
                                                          bool warnStop) {
    const bool boardBusy = LeaveLink(alwaysStop);
    // The threads are joined: nothing else sends any more, so the stop is the last word.
    StopOutcome stopped = StopOutcome::NotBusy;
    if (boardBusy && client_.IsOpen())
        stopped = StopBoardBeforeClose(warnStop) ? StopOutcome::Confirmed
                                                 : StopOutcome::NotConfirmed;
    if (storeConfig && client_.IsOpen())
        StoreConfigIfChanged();
    CloseLink();
    return stopped;
}

bool ConnectSequence::LeaveLink(bool alwaysStop) {
    const bool boardBusy = BoardBusy() || alwaysStop;
    host_.ClearRunState();
    connecting_ = false;
    host_.SetConnected(false);
    host_.StopThreads();
    return boardBusy;
}

void ConnectSequence::CloseLink() {
    client_.Close();
    view_.ShowDisconnected();
}

void ConnectSequence::StoreConfigIfChanged() {
    // The threads are stopped: the configuration request is the only reader of the socket.
    MachineConfig board{};
    if (!client_.GetConfig(board)) {
        Log("CONN", "cierre: la placa no respondio a la lectura de configuracion; no se guarda");
        return;
    }
    const MachineConfig& local = store_.Config();
    if (!MachineConfigDiffers(local, board))
        return;
    if (PushConfigReadBack(local).outcome == ConfigConfirmation::Outcome::Confirmed &&
        !client_.SendSimple(TypeByte(PacketType::SaveConfig)))
        view_.WarnAndLog(Tr("banner.connect_config_not_sent"));
}

bool ConnectSequence::StopBoardBeforeClose(bool warn) {
    const bool stopped = client_.SendSimple(TypeByte(PacketType::StopMotion));
    // Switching off never passes the motion gate, so these go out whatever the session.
    bool off = client_.SendSetOut1(false);
    off = client_.SendSetOut2(false) && off;
    off = client_.SendSetOut3(false) && off;
    off = client_.SendSetSpindle(0) == static_cast<int>(kSetSpindlePacketSize) && off;
    Log("CONN", std::string("desconexion con trabajo o salidas activas: StopMotion ") +
                    (stopped ? "enviado" : "NO enviado") + ", salidas y husillo " +
                    (off ? "apagados" : "NO apagados"));
    if (!stopped || !off) {
        if (warn)
            view_.WarnAndLog(Tr("banner.disconnect_stop_not_sent"));
        return false;
    }
    if (!ConfirmBoardStopped()) {
        if (warn)
            view_.WarnAndLog(Tr("banner.disconnect_stop_not_confirmed"));
        return false;
    }
    return true;
}

bool ConnectSequence::AskStatus(uint32_t mark, std::chrono::milliseconds round,
                                ControllerStatus& out) {
    const auto roundEnd = std::chrono::steady_clock::now() + round;
    if (!client_.SendSimple(TypeByte(PacketType::RequestStatus)))
        return false;
    while (std::chrono::steady_clock::now() < roundEnd) {
        if (client_.PollStatus(out) == PollResult::Status && AnswersRequest(out.header.sequence, mark))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void ConnectSequence::SwitchOffLitOutput() {
    // No job exists at a connect, so output 1 on is nobody's: the board stood with it on when
    // the link went (its own cut acts only while it moves), or another program left it so.
    constexpr auto kRound = std::chrono::milliseconds(100);
    uint32_t mark = client_.TakePacketNumbers(0);
    bool switched = false;
    for (int round = 0; round < kStopConfirmRounds; ++round) {
        ControllerStatus st{};
        if (!AskStatus(mark, kRound, st))
            continue;
        if (!(st.io & kIoOutput1)) {
            if (switched) {
                Log("CONN", "conexion: la placa confirma la salida 1 apagada");
                view_.WarnAndLog(Tr("banner.connect_output1_switched_off"));
            }
            return;
        }
        if (!switched)
            Log("CONN", "conexion: la salida 1 esta activa sin trabajo: se apaga");
        switched = true;
        client_.SendSetOut1(false);
        mark = client_.TakePacketNumbers(0);  // a status asked for after the switch shows it
    }
    if (switched) {
        Log("CONN", "conexion: ningun estado muestra la salida 1 apagada");
        view_.WarnAndLog(Tr("banner.connect_output1_still_on"));
    }
}

bool ConnectSequence::ConfirmBoardStopped() {
    using Clock = std::chrono::steady_clock;
    // A round lasts at least this long, so a board that is still slowing down has the time of
    // all the rounds to show the stop; and at least the longest round trip measured here, so a
    // board that answers late is heard before the next round asks again.
    constexpr auto kRound = std::chrono::milliseconds(100);
    constexpr auto kSilentRound = std::chrono::milliseconds(kLinkDownRoundMs);
    auto roundTrip = Clock::duration::zero();
    // Every status that answers a request sent after the stop shows it, whichever round asked:
    // a late answer to an earlier round counts.
    const uint32_t mark = client_.TakePacketNumbers(0);
    const auto silenceEnd = Clock::now() + std::chrono::milliseconds(kLinkDownStopMs);
    std::vector<std::pair<uint32_t, Clock::time_point>> asked;
    bool heard = false;      // a status answered a request made after the stop
    int silentRounds = 0;    // rounds before that without an answer
    // Each output packet costs its 20 ms of pacing: a silent round sends the stop and output 1
    // off (the torch first), the rest goes at the first silent round and at the return.
    const auto sendStopAndOff = [&](bool all) {
        client_.SendSimple(TypeByte(PacketType::StopMotion));
        client_.SendSetOut1(false);
        if (!all)
            return;
        client_.SendSetOut2(false);
        client_.SendSetOut3(false);
        client_.SendSetSpindle(0);
    };
    for (int round = 0; round < kStopConfirmRounds;) {
        const uint32_t request = client_.TakePacketNumbers(0);
        const auto sentAt = Clock::now();
        if (!client_.SendSimple(TypeByte(PacketType::RequestStatus)))
            return false;
        asked.emplace_back(request, sentAt);
        // Until the board answers, one status period a round; then long enough for a slow board.
        const auto roundEnd =
            sentAt + (heard ? std::max<Clock::duration>(kRound, roundTrip) : kSilentRound);
        ControllerStatus st{};
        bool got = false;
        for (; !got && Clock::now() < roundEnd;) {
            if (client_.PollStatus(st) == PollResult::Status &&
                AnswersRequest(st.header.sequence, mark))
                got = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (got) {
            // The round trip of the newest request this status answers.
            for (auto it = asked.rbegin(); it != asked.rend(); ++it)
                if (AnswersRequest(st.header.sequence, it->first)) {
                    roundTrip = std::max(roundTrip, Clock::now() - it->second);
                    break;
                }
        }
        if (!heard && !got) {
            // Silent: a link that is down, or a board that answers late. The stop and the
            // outputs off go again at each status period, so the first datagrams that get
            // through after the link returns carry them.
            if (Clock::now() >= silenceEnd)
                break;
            if (silentRounds == 0)
                Log("CONN", "desconexion: la placa no contesta: parada y salida 1 apagada en cada "
                            "ronda mientras calle");
            sendStopAndOff(silentRounds++ == 0);
            continue;
        }
        if (!heard) {
            heard = true;
            if (silentRounds > 0) {
                // Back after a silence: whatever copies got through, once more now.
                Log("CONN", "desconexion: la placa contesta de nuevo: parada y salidas apagadas "
                            "otra vez");
                sendStopAndOff(true);
            }
        }
        const int confirmRound = round++;
        if (confirmRound < 2) {
            client_.SendSetOut2(false);
            client_.SendSetOut3(false);
            client_.SendSetSpindle(0);
        }
        if (!got)
            continue;  // the request or its answer was lost: ask again
        const bool moving = (st.machineFlags & kFlagMotionActive) != 0 || st.qFill > 0;
        const bool output1 = (st.io & kIoOutput1) != 0;
        if (!moving && !output1) {
            if (confirmRound > 0 || silentRounds > 0)
                Log("CONN", "desconexion: la placa confirma la parada tras reenvios");
            return true;
        }
        if (moving) {
            Log("CONN", "desconexion: StopMotion sin efecto en la placa: se reenvia");
            client_.SendSimple(TypeByte(PacketType::StopMotion));
        }
        if (output1) {
            Log("CONN", "desconexion: SetOut1 OFF sin efecto en la placa: se reenvia");
            client_.SendSetOut1(false);
        }
        std::this_thread::sleep_until(roundEnd);
    }
    Log("CONN", "desconexion: ningun estado confirma la parada; una placa quieta mantiene sus "
                "salidas como estan");
    return false;
}

void ConnectSequence::SetBoardAddress(uint32_t address, uint16_t port) {
    OnUi([this, address, port] {
        MachineConfig& c = store_.Config();
        c.boardAddress = address;
        c.boardPort = port;
        view_.ShowBoardAddress(address, port);
    });
}
