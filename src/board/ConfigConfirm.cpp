/*
 * Sends a MachineConfig to the board and confirms it by reading it back, then words an unconfirmed
 * result for the operator and for the log. The two link builders differ only in how they read the
 * configuration back. Both capture the client by reference, so the client must outlive the
 * ConfigLink they return. PushConfigConfirmed produces the result that UnconfirmedConfigText and
 * UnconfirmedConfigLog turn into words.
 */
#include "board/ConfigConfirm.h"

#include "core/TrFormat.h"
#include "link/ControllerClient.h"

ConfigLink DirectConfigLink(ControllerClient& client) {
    return {[&client](const MachineConfig& c) { return client.SendSetConfig(c); },
            [&client](MachineConfig& out) { return client.GetConfig(out); }};
}

ConfigLink PolledConfigLink(ControllerClient& client) {
    return {[&client](const MachineConfig& c) { return client.SendSetConfig(c); },
            [&client](MachineConfig& out) { return client.ReadConfigPolled(out); }};
}

ConfigConfirmation PushConfigConfirmed(const ConfigLink& link, const MachineConfig& config,
                                       int attempts) {
    ConfigConfirmation result;
    bool answered = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!link.sendSetConfig(config)) {
            // A socket that refuses the send now will refuse it again: no point in going on.
            if (result.sends == 0) return result;
            break;
        }
        ++result.sends;
        MachineConfig board{};
        // A lost read leaves answered unchanged: five sends with no read gives NoAnswer with sends
        // 5. A single read that differs gives Differs even if later reads are lost, and board
        // keeps the last configuration read.
        if (!link.readConfig(board)) continue;  // the request or its answer was lost
        answered = true;
        result.board = board;
        if (!MachineConfigDiffers(config, board)) {
            result.outcome = ConfigConfirmation::Outcome::Confirmed;
            return result;
        }
    }
    // With attempts of zero or less the loop never runs, so the result is NoAnswer with sends 0.
    result.outcome = answered ? ConfigConfirmation::Outcome::Differs
                              : ConfigConfirmation::Outcome::NoAnswer;
    return result;
}

wxString UnconfirmedConfigText(const ConfigConfirmation& pushed) {
    switch (pushed.outcome) {
        case ConfigConfirmation::Outcome::NoAnswer:
            return TrFormat("message.config_not_confirmed", pushed.sends);
        case ConfigConfirmation::Outcome::Differs:
            return TrFormat("message.config_readback_differs", pushed.sends);
        // Confirmed and NotSent both fall here and give empty text.
        default: return {};
    }
}

std::string UnconfirmedConfigLog(const ConfigConfirmation& pushed) {
    const std::string sends = std::to_string(pushed.sends);
    switch (pushed.outcome) {
        case ConfigConfirmation::Outcome::NoAnswer:
            return "SetConfig sin confirmar: la placa no respondio a la lectura de configuracion (" +
                   sends + " envios)";
        case ConfigConfirmation::Outcome::Differs:
            return "SetConfig sin efecto: la placa devuelve otra configuracion que la enviada (" +
                   sends + " envios)";
        default: return {};
    }
}
