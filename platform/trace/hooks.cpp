// One hook per socket call: a line "function(args) = result" (with the error number on failure) and,
// with the hex-dump flag, the bytes a send or receive moved. Every hook returns the result unchanged
// and leaves the socket library's last error as it found it.
#include <cstdint>

#include "platform/trace/qstrace.h"
#include "platform/trace/trace_line.h"
#include "platform/trace/trace_log.h"

// C linkage and default visibility export each hook under its plain TX_ name.
#define QS_EXPORT extern "C" __attribute__((visibility("default")))

namespace qstrace {
namespace {

// Builds and writes one trace line for a finished socket call: a hook function makes one on the
// stack and, when on() is true, appends the arguments to line() and then calls Finish or
// FinishText once.
class Hook {
  public:
    // The flags are read once here, so the filter, the result line and the dump all use the same
    // value even if the flags change during the call.
    Hook(const char *function, bool failed) : line_(function), failed_(failed), flags_(Flags())
    {
        // The error and warning flags keep only the failures.
        on_ = Active() && (failed_ || (flags_ & (kFlagError | kFlagWarning)) == 0);
    }
    // When false, the hook functions neither fill the line nor finish it, and nothing is written.
    bool on() const { return on_; }
    TraceLine &line() { return line_; }
    // Passes the result, the failure flag and the error number the guard saved to the line, then
    // writes it.
    void Finish(long result)
    {
        line_.Result(result, failed_, guard_.error());
        WriteLine(line_.c_str());
    }
    // As Finish, but for a result that is text, such as a resolved host or service name; a failed
    // lookup passes null text.
    void FinishText(const char *text)
    {
        line_.ResultText(text, failed_, guard_.error());
        WriteLine(line_.c_str());
    }
    // Called after Finish so the bytes follow their line in the log; a negative length
    // (SOCKET_ERROR) or zero dumps nothing, and nothing is dumped without the hex-dump flag.
    void Dump(const void *data, long length)
    {
        if ((flags_ & kFlagHexDump) != 0 && data != nullptr && length > 0) {
            WriteDump(data, static_cast<std::size_t>(length));
        }
    }

  private:
    ErrorGuard guard_;  // first: taken before, and given back after, everything else
    // Starts with the function name; the hook functions append the arguments in call order.
    TraceLine line_;
    // Set by each caller from that call's own failure value: SOCKET_ERROR, INVALID_SOCKET or null.
    bool failed_;
    std::uint32_t flags_;
    bool on_ = false;
};

// INVALID_SOCKET prints as -1 rather than as its unsigned value; any other handle prints as its
// number.
long AsLong(ws::SOCKET s) { return s == ws::INVALID_SOCKET ? -1L : static_cast<long>(s); }

}  // namespace
}  // namespace qstrace

using qstrace::Hook;
using ws::SOCKET;

// Each hook takes the call's result first, then its arguments as they stood after the call.
QS_EXPORT SOCKET TX_accept(SOCKET result, SOCKET s, ws::sockaddr *address, int *length)
{
    Hook hook("accept", result == ws::INVALID_SOCKET);
    if (hook.on()) {
        // The peer address is read only when accept succeeded; otherwise AddressOut is told the
        // output holds nothing valid.
        hook.line().Socket(s).AddressOut(address, length, result != ws::INVALID_SOCKET);
        hook.Finish(qstrace::AsLong(result));
    }
    return result;
}

QS_EXPORT int TX_bind(int result, SOCKET s, const ws::sockaddr *address, int length)
{
    Hook hook("bind", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // The length is printed after the address as well as being used to read it.
        hook.line().Socket(s).Address(address, length).Int(length);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_closesocket(int result, SOCKET s)
{
    Hook hook("closesocket", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_connect(int result, SOCKET s, const ws::sockaddr *address, int length)
{
    Hook hook("connect", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Address(address, length).Int(length);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_ioctlsocket(int result, SOCKET s, std::int32_t command, ws::u_long *argument)
{
    Hook hook("ioctlsocket", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // The command prints in hex; the argument prints as the value it holds after the call,
        // which for a query command is the answer.
        hook.line().Socket(s).Hex(static_cast<std::uint32_t>(command));
        if (argument != nullptr) {
            hook.line().Int(*argument);
        } else {
            // A null argument pointer is printed as a pointer instead of being read.
            hook.line().Pointer(nullptr);
        }
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_getpeername(int result, SOCKET s, ws::sockaddr *address, int *length)
{
    Hook hook("getpeername", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // Success here is result zero; only then are the returned address and its length shown.
        hook.line().Socket(s).AddressOut(address, length, result == 0);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_getsockname(int result, SOCKET s, ws::sockaddr *address, int *length)
{
    Hook hook("getsockname", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).AddressOut(address, length, result == 0);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_getsockopt(int result, SOCKET s, int level, int option, char *value, int *length)
{
    Hook hook("getsockopt", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Hex(static_cast<unsigned>(level)).Hex(static_cast<unsigned>(option));
        // Only on success with at least four bytes is the option shown as a 32-bit integer; the
        // bytes are copied into v, so the buffer's alignment does not matter.
        if (result == 0 && value != nullptr && length != nullptr && *length >= 4) {
            std::int32_t v = 0;
            __builtin_memcpy(&v, value, sizeof(v));
            hook.line().Int(v);
        } else {
            // Otherwise only the buffer's address is shown.
            hook.line().Pointer(value);
        }
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_listen(int result, SOCKET s, int backlog)
{
    Hook hook("listen", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Int(backlog);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_recv(int result, SOCKET s, char *buffer, int length, int flags)
{
    Hook hook("recv", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // length is the buffer size asked for; the dump uses result, the count actually received,
        // so a failed or empty receive dumps nothing.
        hook.line().Socket(s).Pointer(buffer).Int(length).Hex(static_cast<unsigned>(flags));
        hook.Finish(result);
        hook.Dump(buffer, result);
    }
    return result;
}

QS_EXPORT int TX_recvfrom(int result, SOCKET s, char *buffer, int length, int flags, ws::sockaddr *from,
                          int *fromLength)
{
    Hook hook("recvfrom", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Pointer(buffer).Int(length).Hex(static_cast<unsigned>(flags));
        // A zero-byte datagram counts as success here, so the sender address is shown for result 0
        // as well.
        hook.line().AddressOut(from, fromLength, result >= 0);
        hook.Finish(result);
        hook.Dump(buffer, result);
    }
    return result;
}

QS_EXPORT int TX_select(int result, int nfds, ws::fd_set *readSet, ws::fd_set *writeSet, ws::fd_set *exceptSet,
                        const ws::timeval *timeout)
{
    Hook hook("select", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // nfds comes first, then the three sets and the timeout as the call left them.
        hook.line().Int(nfds).Set(readSet).Set(writeSet).Set(exceptSet).Time(timeout);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_send(int result, SOCKET s, const char *buffer, int length, int flags)
{
    Hook hook("send", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Pointer(buffer).Int(length).Hex(static_cast<unsigned>(flags));
        hook.Finish(result);
        // Dumps the bytes the call reports as sent, which may be fewer than length.
        hook.Dump(buffer, result);
    }
    return result;
}

QS_EXPORT int TX_sendto(int result, SOCKET s, const char *buffer, int length, int flags, const ws::sockaddr *to,
                        int toLength)
{
    Hook hook("sendto", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // The destination is printed from to and toLength after the flags.
        hook.line().Socket(s).Pointer(buffer).Int(length).Hex(static_cast<unsigned>(flags)).Address(to, toLength);
        hook.Finish(result);
        hook.Dump(buffer, result);
    }
    return result;
}

QS_EXPORT int TX_setsockopt(int result, SOCKET s, int level, int option, const char *value, int length)
{
    Hook hook("setsockopt", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Hex(static_cast<unsigned>(level)).Hex(static_cast<unsigned>(option));
        // The value is an input, so it is shown whether or not the call succeeded: four or more
        // bytes print as a 32-bit integer, fewer as the pointer.
        if (value != nullptr && length >= 4) {
            std::int32_t v = 0;
            __builtin_memcpy(&v, value, sizeof(v));
            hook.line().Int(v);
        } else {
            hook.line().Pointer(value);
        }
        // The length is printed after the value in every case.
        hook.line().Int(length);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_shutdown(int result, SOCKET s, int how)
{
    Hook hook("shutdown", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Int(how);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT SOCKET TX_socket(SOCKET result, int family, int type, int protocol)
{
    Hook hook("socket", result == ws::INVALID_SOCKET);
    if (hook.on()) {
        // Family, type and protocol print as plain integers; the new socket goes through AsLong,
        // so a failure shows -1.
        hook.line().Int(family).Int(type).Int(protocol);
        hook.Finish(qstrace::AsLong(result));
    }
    return result;
}

QS_EXPORT ws::hostent *TX_gethostbyaddr(ws::hostent *result, const char *address, int length, int type)
{
    Hook hook("gethostbyaddr", result == nullptr);
    if (hook.on()) {
        // An IPv4 address of at least four bytes is wrapped in a zeroed sockaddr_in with port 0 so
        // it prints in address form; any other type or length prints only the pointer.
        if (address != nullptr && length >= 4 && type == ws::AF_INET) {
            ws::sockaddr_in in{};
            in.sin_family = ws::AF_INET;
            __builtin_memcpy(&in.sin_addr.s_addr, address, 4);
            hook.line().Address(reinterpret_cast<const ws::sockaddr *>(&in), sizeof(in));
        } else {
            hook.line().Pointer(address);
        }
        hook.line().Int(length).Int(type);
        // The result shown is the resolved host's name, or null text when the lookup failed.
        hook.FinishText(result != nullptr ? result->h_name : nullptr);
    }
    return result;
}

QS_EXPORT ws::hostent *TX_gethostbyname(ws::hostent *result, const char *name)
{
    Hook hook("gethostbyname", result == nullptr);
    if (hook.on()) {
        hook.line().Text(name);
        hook.FinishText(result != nullptr ? result->h_name : nullptr);
    }
    return result;
}

QS_EXPORT int TX_gethostname(int result, char *name, int length)
{
    Hook hook("gethostname", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // The name buffer holds text only after success; on failure only its address is shown.
        if (result == 0) {
            hook.line().Text(name);
        } else {
            hook.line().Pointer(name);
        }
        hook.line().Int(length);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT ws::servent *TX_getservbyport(ws::servent *result, int port, const char *protocol)
{
    Hook hook("getservbyport", result == nullptr);
    if (hook.on()) {
        // The port arrives in network byte order; swapping its two bytes shows the usual number on
        // a little-endian host, e.g. 0x5000 (20480) prints as 80.
        hook.line().Int(__builtin_bswap16(static_cast<std::uint16_t>(port))).Text(protocol);
        hook.FinishText(result != nullptr ? result->s_name : nullptr);
    }
    return result;
}

QS_EXPORT ws::servent *TX_getservbyname(ws::servent *result, const char *name, const char *protocol)
{
    Hook hook("getservbyname", result == nullptr);
    if (hook.on()) {
        hook.line().Text(name).Text(protocol);
        // Name and protocol print as text; the result shown is the found entry's name.
        hook.FinishText(result != nullptr ? result->s_name : nullptr);
    }
    return result;
}

QS_EXPORT ws::protoent *TX_getprotobynumber(ws::protoent *result, int number)
{
    Hook hook("getprotobynumber", result == nullptr);
    if (hook.on()) {
        hook.line().Int(number);
        hook.FinishText(result != nullptr ? result->p_name : nullptr);
    }
    return result;
}

QS_EXPORT ws::protoent *TX_getprotobyname(ws::protoent *result, const char *name)
{
    Hook hook("getprotobyname", result == nullptr);
    if (hook.on()) {
        hook.line().Text(name);
        hook.FinishText(result != nullptr ? result->p_name : nullptr);
    }
    return result;
}

QS_EXPORT void *TX_WSAAsyncGetServByName(void *result, void *hwnd, unsigned message, const char *name,
                                         const char *protocol, char *buffer, int length)
{
    Hook hook("WSAAsyncGetServByName", result == nullptr);
    if (hook.on()) {
        hook.line().Pointer(hwnd).Hex(message).Text(name).Text(protocol).Pointer(buffer).Int(length);
        // The task handle prints as its integer value; a null handle marks failure.
        hook.Finish(static_cast<long>(reinterpret_cast<std::uintptr_t>(result)));
    }
    return result;
}

QS_EXPORT void *TX_WSAAsyncGetServByPort(void *result, void *hwnd, unsigned message, int port, const char *protocol,
                                         char *buffer, int length)
{
    Hook hook("WSAAsyncGetServByPort", result == nullptr);
    if (hook.on()) {
        // Same byte swap as getservbyport, so a port passed as 0x5000 prints as 80.
        hook.line().Pointer(hwnd).Hex(message).Int(__builtin_bswap16(static_cast<std::uint16_t>(port)));
        hook.line().Text(protocol).Pointer(buffer).Int(length);
        hook.Finish(static_cast<long>(reinterpret_cast<std::uintptr_t>(result)));
    }
    return result;
}

QS_EXPORT void *TX_WSAAsyncGetProtoByName(void *result, void *hwnd, unsigned message, const char *name, char *buffer,
                                          int length)
{
    Hook hook("WSAAsyncGetProtoByName", result == nullptr);
    if (hook.on()) {
        hook.line().Pointer(hwnd).Hex(message).Text(name).Pointer(buffer).Int(length);
        hook.Finish(static_cast<long>(reinterpret_cast<std::uintptr_t>(result)));
    }
    return result;
}

QS_EXPORT void *TX_WSAAsyncGetProtoByNumber(void *result, void *hwnd, unsigned message, int number, char *buffer,
                                            int length)
{
    Hook hook("WSAAsyncGetProtoByNumber", result == nullptr);
    if (hook.on()) {
        hook.line().Pointer(hwnd).Hex(message).Int(number).Pointer(buffer).Int(length);
        hook.Finish(static_cast<long>(reinterpret_cast<std::uintptr_t>(result)));
    }
    return result;
}

QS_EXPORT void *TX_WSAAsyncGetHostByName(void *result, void *hwnd, unsigned message, const char *name, char *buffer,
                                         int length)
{
    Hook hook("WSAAsyncGetHostByName", result == nullptr);
    if (hook.on()) {
        hook.line().Pointer(hwnd).Hex(message).Text(name).Pointer(buffer).Int(length);
        hook.Finish(static_cast<long>(reinterpret_cast<std::uintptr_t>(result)));
    }
    return result;
}

QS_EXPORT void *TX_WSAAsyncGetHostByAddr(void *result, void *hwnd, unsigned message, const char *address,
                                         int addressLength, int type, char *buffer, int length)
{
    Hook hook("WSAAsyncGetHostByAddr", result == nullptr);
    if (hook.on()) {
        // The address prints only as a pointer with its length and type, not in address form as
        // gethostbyaddr shows it.
        hook.line().Pointer(hwnd).Hex(message).Pointer(address).Int(addressLength).Int(type);
        hook.line().Pointer(buffer).Int(length);
        hook.Finish(static_cast<long>(reinterpret_cast<std::uintptr_t>(result)));
    }
    return result;
}

QS_EXPORT int TX_WSACancelAsyncRequest(int result, void *handle)
{
    Hook hook("WSACancelAsyncRequest", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Pointer(handle);
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_WSAAsyncSelect(int result, SOCKET s, void *hwnd, unsigned message, std::int32_t events)
{
    Hook hook("WSAAsyncSelect", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // The message number and the event mask print in hex, so single event bits can be read.
        hook.line().Socket(s).Pointer(hwnd).Hex(message).Hex(static_cast<std::uint32_t>(events));
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_WSAEventSelect(int result, SOCKET s, ws::WSAEVENT event, std::int32_t events)
{
    Hook hook("WSAEventSelect", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Pointer(event).Hex(static_cast<std::uint32_t>(events));
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_WSAEnumNetworkEvents(int result, SOCKET s, ws::WSAEVENT event, ws::WSANETWORKEVENTS *events)
{
    Hook hook("WSAEnumNetworkEvents", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        hook.line().Socket(s).Pointer(event);
        // The returned event mask is shown, in hex, only after success; otherwise the structure's
        // address is shown.
        if (result == 0 && events != nullptr) {
            hook.line().Hex(static_cast<std::uint32_t>(events->lNetworkEvents));
        } else {
            hook.line().Pointer(events);
        }
        hook.Finish(result);
    }
    return result;
}

QS_EXPORT int TX_WSAIoctl(int result, SOCKET s, std::uint32_t code, void *in, std::uint32_t inLength, void *out,
                          std::uint32_t outLength, std::uint32_t *returned, void *overlapped, void *completion)
{
    Hook hook("WSAIoctl", result == ws::SOCKET_ERROR);
    if (hook.on()) {
        // Buffers print as pointers and lengths only; their contents are never dumped, whatever
        // the flags.
        hook.line().Socket(s).Hex(code).Pointer(in).Int(inLength).Pointer(out).Int(outLength);
        hook.line().Pointer(returned).Pointer(overlapped).Pointer(completion);
        hook.Finish(result);
    }
    return result;
}
