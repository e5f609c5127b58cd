// TCP conversations of a program: one client socket and one server socket
// (Qt Network in libmiro_tcp.so, loaded by the first TCP command; on the GUI
// thread, made on first use), the state text that
// both roles share, the server's table of connections, and the labels that
// receive the events.
//
// Sockets never run program code: their signals store what arrived and queue
// an event (core/events.cpp), which runs the label at the next safe point.
// Texts travel as the program's bytes, without framing: a read event hands
// over whatever has arrived.
//
// The server listens on IPv4 only, so peers read as "127.0.0.1"; a peer is
// known by "address,host name" (the host name from getnameinfo, "" when the
// address has none).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/interp.h"

namespace miro::tcp {

// The labels that events run; an empty name removes the handler.
enum class Event { kClientRead, kServerRead, kServerConnect };
void SetHandler(TMiroBase& m, Event event, const std::string& labelName);

// Client. Connect waits up to 20 s for the connection with events running;
// a refused or unreachable peer fails at once with the socket error.
void Connect(TMiroBase& m, const std::string& target, const std::string& commandName);
void Disconnect(TMiroBase& m);
void Send(TMiroBase& m, const std::string& text);
std::string State(TMiroBase& m);

// Server.
void StartServer(TMiroBase& m);
void StopServer(TMiroBase& m);
std::string ConnectionList(TMiroBase& m);  // one "address,host" per line
void SendToPeer(TMiroBase& m, const std::string& peer, const std::string& text);
void ClosePeer(TMiroBase& m, const std::string& peer, const std::string& commandName);

// The index of the first entry ("address,host") that the peer names: the
// address exactly, or the host name without regard to ASCII case (both
// trimmed); -1 when none does.
int FindPeer(const std::vector<std::string>& table, std::string_view peer);

// The port of a service name ("http"), 0 when the system knows none.
int ServicePort(const std::string& service);
// The host name of an IPv4 or IPv6 address text; "" when it has none.
std::string HostNameOf(const std::string& address);

}  // namespace miro::tcp
