#pragma once
// The board's IPv4 address as the operator and the connect see it: the dotted text of the
// settings tab, the connect's, the discovery's and the serial query's, and the rule of which
// addresses a board can have.
//
// Addresses are host-order uint32 with the first dotted number in the most significant byte
// (the form MachineConfig keeps). Any thread.

#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "platform/NetInterfaces.h"

// Four decimal numbers 0..255 separated by dots, blanks around allowed: the address with the
// first number in the most significant byte. 0 for anything else: a number above 255 is an
// error, not taken modulo 256.
uint32_t ParseIPv4(const wxString& text);
// The same, telling a refused text from 0.0.0.0.
bool TryParseIPv4(const wxString& text, uint32_t& address);
// "%u.%u.%u.%u", most significant byte first.
wxString FormatIPv4(uint32_t address);

// Where an address came from. An address of 127.x is the board simulator on this machine: an
// operator may configure it (typed or stored), but an answer from the network never gives it.
enum class AddressOrigin { Configured, Discovered };

// True for an address a board can have: not 0.x, not 127.x unless configured, not multicast
// (224..239), not 240.x and above (reserved, 255.255.255.255), and not the broadcast address of
// one of the given local networks.
bool IsUsableBoardAddress(uint32_t address, AddressOrigin origin,
                          const std::vector<IPv4Interface>& localInterfaces);
