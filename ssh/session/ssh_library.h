// The SSH session library: a remote shell or command as a byte stream, on the session pattern. Sessions
// are blocking (no event window: each call waits, with the session's time-out, dispatching the thread's
// messages) or asynchronous (an event window gets Connect, Read, Write, Disconnect, Timeout and Cancel
// and no call waits for the network, SshConnect included). Every function stores its error in the
// calling thread's slot and returns the failure value its comment names (-1 unless it says otherwise).
#pragma once
#include <cstdint>

#include "core/library/library_info.h"
#include "core/security/security_records.h"
#include "core/session/session.h"
#include "platform/base/memory.h"
#include "ssh/session/ssh_config.h"

namespace qs::ssh {

// Read events of an asynchronous session go to its event window as (handle, (error << 16) | event).
int SshInitialize(const char *socketModule, LibraryInfo *info);  // 1, or 0
void SshUninitialize();

// Logs in (with the private key `security` names, then the password) and opens the session channel (a
// shell on a terminal unless the options say otherwise). `security` may be an SshSecurityOptions, whose
// host-key settings are checked after the key exchange, before anything of the user's is sent. Blocking:
// returns once the shell or command runs, or fails with the cause: qsErrorAuthenticationFailed,
// qsErrorHostKeyChanged, qsErrorHostKeyUnknown, qsErrorHostKeyRevoked, qsErrorHostKeyRefused,
// qsErrorProtocolNotSupported (no common algorithm), the error of the server's DISCONNECT reason,
// qsErrorConnectionFailed (channel, terminal or command refused), the proxy's refusal, the socket's error,
// qsErrorOperationTimeout. With a window: returns the handle at once; Connect
// follows, carrying the same cause on failure (the session is then released). Arguments are checked
// before anything is sent (see BuildSshConfig); a window that is not one or a message below 1024 is
// qsErrorInvalidParameter.
ClientHandle SshConnect(const char *host, int port, const char *user, const char *password, int timeout,
                        std::uint32_t options, const SshConnectOptions *connectOptions,
                        const SecurityOptions *security, HWND window, UINT message);
int SshDisconnect(ClientHandle handle);

// Bytes read (at most `size`), 0 once the connection has ended and everything was read.
// Blocking: waits for data; qsErrorOperationTimeout (event Timeout), qsErrorOperationCanceled (Cancel).
// Asynchronous with nothing buffered: qsErrorOperationWouldBlock.
int SshRead(ClientHandle handle, char *buffer, int size);
// Copies without removing and never waits: qsErrorOperationWouldBlock with nothing buffered on an open
// connection, 0 on an ended one.
int SshPeek(ClientHandle handle, char *buffer, int size);
// One line without its line end, zero-terminated, in `buffer` of `*size` bytes; `*size` gets its length.
// At most *size - 1 bytes; the rest of a longer line stays buffered. 1, or 0: on a time-out the partial
// line is still returned.
int SshReadLine(ClientHandle handle, char *buffer, int *size);
// Queues the bytes for the session channel: `count`, or -1. Bytes written before the channel runs are
// held and sent once it does. Blocking: waits while more than kMaxChannelOutput wait for the server's
// window. Asynchronous: what does not fit is not taken (the count says how much was; none is
// qsErrorOperationWouldBlock).
int SshWrite(ClientHandle handle, const char *bytes, int count);
// The text, then CR LF: 1 with `*written` (may be null) the bytes written, or 0.
int SshWriteLine(ClientHandle handle, const char *text, int *written);
// Reads until `text` has arrived (overlapping starts count: "ab" is found in "aab"). The bytes read,
// the text included, go to a movable block in `*output` (the caller frees it; may be null: the bytes are
// only dropped) and their count to `*length`. 1 when found, else 0 (the bytes so far are still handed
// out): qsErrorOperationTimeout, qsErrorConnectionClosed, qsErrorOutOfBuffers past kMaxSearchOutput.
inline constexpr std::size_t kMaxSearchOutput = 16u << 20;
int SshSearch(ClientHandle handle, const char *text, HGLOBAL *output, DWORD *length, DWORD reserved);
// A control code of ConnectionProtocol::Special: 0, or -1 (qsErrorNotConnected).
int SshControl(ClientHandle handle, int code);
// The terminal's new size, 1 to kMaxTerminalSize columns and rows, for a session on a terminal (none:
// nothing is sent): 0, or -1 (qsErrorNotConnected, qsErrorInvalidParameter).
int SshSetTerminalSize(ClientHandle handle, int columns, int rows);
int SshCancel(ClientHandle handle);
int SshIsBlocking(ClientHandle handle);
// 1 with the buffered count when bytes wait or the connection ended while waiting `seconds` (blocking
// sessions only); else 0.
int SshIsReadable(ClientHandle handle, int seconds, DWORD *available);
int SshIsWritable(ClientHandle handle, int seconds);
// -1 while connected (or a bad handle); afterwards the exit code, kNoExitStatus when none came.
int SshGetExitCode(ClientHandle handle);
// 1, or 0 (qsErrorInvalidParameter for a record smaller than ours).
int SshGetSecurityInfo(ClientHandle handle, SecurityInfo *info);
int SshGetStatus(ClientHandle handle);
int SshGetTimeout(ClientHandle handle);
// 0..600 (more is 600); negative: qsErrorInvalidParameter.
int SshSetTimeout(ClientHandle handle, int seconds);
int SshRegisterEvents(ClientHandle handle, HWND window, UINT message, std::uint32_t mask);

// Connects in blocking mode, runs `command` without a terminal, collects its output (at most
// kMaxExecuteOutput bytes, else qsErrorOutOfBuffers) with bare line feeds made CR LF (see WithCrLf),
// disconnects and returns the command's exit code, or -1. A non-zero `*length` means `output` is a
// buffer of that size (the output is cut to it); 0 means `*output` receives a movable block the caller
// frees. `*length` gets the bytes stored.
inline constexpr std::size_t kMaxExecuteOutput = 64u << 20;
int SshExecute(const char *host, int port, const char *user, const char *password, const char *command,
               int timeout, std::uint32_t options, void *output, DWORD *length, const SecurityOptions *security);

}  // namespace qs::ssh
