#pragma once
// The board's USB serial port: the address query (when the LAN discovery finds nothing) and the
// reset pulse on RTS (the bridge drives the chip's reset line from it).
//
// The query writes "?" every 200 ms for 900 ms and looks in what comes back for the line
// "QUILM IP=a.b.c.d PORT=p". The numbers are range-checked: an address number above 255 makes
// the answer invalid (it is never taken modulo 256); the port is passed on as it stands, up to
// nine digits, and the discovery falls back to 2055 outside 1..65535.
//
// Messages for the operator are handed back, never shown here. UI thread only; each call opens
// and closes its port.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <string>

// The serial ports worth trying, USB bridges first (platform ListSerialPortPaths).
wxArrayString ListComPorts();

// DTR off and RTS on together, 100 ms, then RTS off. False with the error text when the port
// cannot be opened or the lines could not be set (a device without modem lines).
bool ResetBoardViaSerial(const wxString& port, wxString& error);

// Asks one port for the board's address. True with the address text ("a.b.c.d") and the port
// number; false with the message text.
bool QueryBoardAddressViaSerial(const wxString& port, wxString& address, int& udpPort,
                                wxString& message);

// Tries the ports in order; the first that answers gives the address, the port number and the
// port's name. With no ports, or none answering, false with the message for the operator.
bool FindBoardOnSerialPorts(const wxArrayString& ports, wxString& address, int& udpPort,
                            wxString& portName, wxString& message);
bool FindBoardOnSerialPorts(wxString& address, int& udpPort, wxString& portName, wxString& message);

// Looks for a complete, valid answer in the received text. `needEnd`: the port number must be
// followed by another character, so that a number still arriving is not taken cut short.
bool ParseSerialAddressReply(const std::string& text, bool needEnd, uint32_t& address,
                             long& udpPort);
