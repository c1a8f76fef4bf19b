// The remote command library: rexec, rsh and rlogin under the prefix Rsh. Each connection runs the
// service's start-up exchange and is then a plain byte stream both ways, read, written and searched on
// the session pattern of the core. The end of a command shows only as the end of the stream (no exit
// status travels), and nothing but the caller's own bytes is sent after the start-up exchange.
//
// Every operation returns the failure value its comment names and stores the ErrorCode in the calling
// thread's slot; nothing throws.
#pragma once
#include <cstdint>
#include <string>

#include "core/session/session_library.h"
#include "platform/base/memory.h"

namespace qs {

inline constexpr int kRshPortExec = 512;
inline constexpr int kRshPortLogin = 513;
inline constexpr int kRshPortShell = 514;

// Connect options: bit 0x1 sends from a reserved local port (1023 down to 513), as rsh and rlogin
// servers require; bit 0x2 asks for the command's standard error on a second connection (read with
// RshReadError), which the server opens back to the main connection's local address: only one from the
// server's address is taken, and for rsh only from a reserved port (512 to 1023); any other is closed
// unread and the wait goes on. kOptionAnyThread as for every session.
inline constexpr std::uint32_t kRshOptionReservedPort = 0x1;
inline constexpr std::uint32_t kRshOptionErrorChannel = 0x2;

// The most RshSearch collects when the caller gives no buffer of its own.
inline constexpr std::size_t kMaxRshSearchOutput = 4u << 20;

struct RshSession : ClientSession {
    std::string first;   // the user name (rexec, rsh: the local user; rlogin: both)
    std::string second;  // the password (rexec) or the user name again
    std::string last;    // the command, or the terminal type and speed
    bool rexec = false;  // a refusal may come as a bare close (Debian's rexecd)
    bool handshakeDone = false;
    ws::SOCKET errorSocket = ws::INVALID_SOCKET;  // the second connection of kRshOptionErrorChannel
};

// The library's start and teardown ("Quillstream Remote Command Library") and its sessions.
SessionLibraryOf<RshSession> &RshLibrary();

// rexec (a password given, even empty: port 0 is 512) or rsh (password null: port 0 is 514, sent from
// a reserved port). The handle, or -1 with 11001 (no host), 12006 (port 513, or a password for port
// 514), 12223 (no password for port 512), 12222 or 12215 (a user name or command that is empty, too
// long, or holds a zero octet or a line end), 10048 (every reserved port taken), 10013 (no right to
// bind one), 12230 (the server refused; Debian's rexecd refuses by closing), 12257 (closed before its
// verdict), 10060 (no connection or verdict within the time-out: `timeout` seconds, 0 meaning 60) or
// the socket library's error. With a window the call returns at once and the outcome is the Connect
// event (message `message`, (error << 16) | event), after the exchange.
ClientHandle RshExecute(const char *host, int port, int timeout, std::uint32_t options, const char *user,
                        const char *password, const char *command, HWND window, UINT message);
// rlogin from a reserved port (port 0 is 513) with the terminal type `terminal` (empty or null:
// "unknown") and "/9600". Errors as RshExecute, 12310 for a terminal type that cannot be sent.
ClientHandle RshLogin(const char *host, int port, int timeout, std::uint32_t options, const char *user,
                      const char *terminal, HWND window, UINT message);

// One receive after waiting for readability (the session's time-out): bytes read, 0 when the peer
// closed (the command ended), -1. A size of 0 or less reads nothing and returns 0.
int RshRead(ClientHandle handle, char *buffer, int size);
// One send after waiting for writability: bytes sent, -1. A size of 0 or less returns 0.
int RshWrite(ClientHandle handle, const char *data, int size);
// One receive from the error channel of kRshOptionErrorChannel: as RshRead; 10057 without one.
int RshReadError(ClientHandle handle, char *buffer, int size);
// Waits up to `seconds` (0 polls) for the error channel: 1 when a read would not wait, else 0 (also
// without an error channel).
int RshIsErrorReadable(ClientHandle handle, int seconds);
// Reads until `text` (1 to 4096 octets) has come, overlapping starts included, or the peer closed;
// both are success (1). What was read, text included, goes to `*block` (a movable block the caller
// frees, when `block` is given) or into `buffer` (at most `*length` octets; reading stops there), with
// its size in `*length`. 0 with 10036 (an operation waits), 10014 (no text, or a buffer without room),
// 10055 (no match within the buffer or kMaxRshSearchOutput; what came is still handed out), 10060,
// 10004, 10012 or the socket library's error. Nothing past the match is consumed.
int RshSearch(ClientHandle handle, const char *text, HGLOBAL *block, char *buffer, DWORD *length);
// Waits up to `seconds` (0 polls): 1 when ready (RshIsReadable also puts the octets waiting in
// `*count`), else 0 (10036 while an operation waits).
int RshIsReadable(ClientHandle handle, int seconds, DWORD *count);
int RshIsWritable(ClientHandle handle, int seconds);
// Ends the remote side's input (a half close: the command reads the end of its standard input, an
// rlogin session ends) while its output still comes: 0, or -1 with the socket library's error.
int RshEndInput(ClientHandle handle);
// Closes the connection (nothing is sent): 0 or -1.
int RshDisconnect(ClientHandle handle);
int RshCancel(ClientHandle handle);
int RshIsBlocking(ClientHandle handle);
int RshGetTimeout(ClientHandle handle);
// A negative value is stored as 0 (no limit), values above 600 as 600.
int RshSetTimeout(ClientHandle handle, int seconds);
int RshGetStatus(ClientHandle handle);
int RshSetEventWindow(ClientHandle handle, HWND window, UINT message, std::uint32_t mask);
int RshClearEvents(ClientHandle handle);
int RshSuspendEvents(ClientHandle handle, bool suspend);

}  // namespace qs
