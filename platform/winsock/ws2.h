// The socket library's interface as the client core binds it: types, constants and the signature of
// every export. The module (libws2_32.so) exports these names with C linkage; the core reaches them only
// through GetProcAddress, so nothing here is declared as a function (the names would clash with libc's).
#pragma once
#include <cstdint>
// A C library header included earlier defines FD_SETSIZE (1024) as a macro, which would replace the
// constant below; the C library's own fd_set does not use it.
#ifdef FD_SETSIZE
#undef FD_SETSIZE
#endif

namespace ws {

using SOCKET = std::uintptr_t;
// This is all bits set in a pointer-wide SOCKET. Socket and Accept return it on failure, and ToFd
// turns it into -1, which is never a table key.
inline constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
// The int-returning calls return this on failure, with the reason left in the last error.
inline constexpr int SOCKET_ERROR = -1;
using u_long = std::uint32_t;
using u_short = std::uint16_t;
using WORD = std::uint16_t;

// This is the platform's size for a set, independent of the C library macro removed above. A set
// holds up to 64 SOCKET values in a list, not a bitmap.
inline constexpr int FD_SETSIZE = 64;
// fd_count gives how many leading entries of fd_array are in use.
struct fd_set {
    std::uint32_t fd_count;
    SOCKET fd_array[FD_SETSIZE];
};
// Both fields are fixed at 32 bits, because the platform's `long` is 32-bit while the host's may
// be 64.
struct timeval {
    std::int32_t tv_sec;
    std::int32_t tv_usec;
};

struct in_addr {
    std::uint32_t s_addr;  // network byte order
};
// The struct is 16 bytes: a 2-byte family and 14 bytes of address data.
struct sockaddr {
    std::uint16_t sa_family;
    char sa_data[14];
};
// It has the same 16 bytes as sockaddr (family 2, port 2, address 4, padding 8), so it can be
// passed wherever a sockaddr is taken.
struct sockaddr_in {
    std::int16_t sin_family;
    std::uint16_t sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

// The host entry returned by the database calls. h_aliases and h_addr_list are null-terminated
// arrays, and h_length is the size of each address, which is 4 for IPv4.
struct hostent {
    char *h_name;
    char **h_aliases;
    std::int16_t h_addrtype;
    std::int16_t h_length;
    char **h_addr_list;
};
// s_port is a signed 16-bit field holding a network-order port, so it needs ntohs before use as a
// number.
struct servent {
    char *s_name;
    char **s_aliases;
    std::int16_t s_port;  // network byte order
    char *s_proto;
};
struct protoent {
    char *p_name;
    char **p_aliases;
    std::int16_t p_proto;
};

// Each string field gets one extra byte for its terminator, making 257 and 129 bytes.
inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;
// Startup zeroes the whole struct, then fills both versions and both strings. iMaxSockets and
// iMaxUdpDg are set only when a 1.x version is granted, and lpVendorInfo stays null.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    std::uint16_t iMaxSockets;
    std::uint16_t iMaxUdpDg;
    char *lpVendorInfo;
};

// lNetworkEvents is a mask of FD_ bits. EnumNetworkEvents here fails with WSAEOPNOTSUPP, so
// nothing fills this struct.
struct WSANETWORKEVENTS {
    std::int32_t lNetworkEvents;
    std::int32_t iErrorCode[10];
};
using WSAEVENT = void *;

// These are the platform's numbers, not the C library's. Socket translates SOCK_STREAM and
// SOCK_DGRAM before calling socket, even where the values happen to match.
inline constexpr int AF_INET = 2;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;
inline constexpr std::uint32_t INADDR_ANY = 0;
// INADDR_NONE has the same bits as the address 255.255.255.255.
inline constexpr std::uint32_t INADDR_NONE = 0xFFFFFFFF;

// Option levels and names use the platform's numbering. SOL_SOCKET is 0xFFFF here, while Linux
// uses 1, so the level must be translated before any setsockopt or getsockopt call.
inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_DEBUG = 0x0001;
inline constexpr int SO_ACCEPTCONN = 0x0002;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_KEEPALIVE = 0x0008;
inline constexpr int SO_DONTROUTE = 0x0010;
inline constexpr int SO_BROADCAST = 0x0020;
inline constexpr int SO_LINGER = 0x0080;
inline constexpr int SO_OOBINLINE = 0x0100;
inline constexpr int SO_SNDBUF = 0x1001;
inline constexpr int SO_RCVBUF = 0x1002;
inline constexpr int SO_SNDTIMEO = 0x1005;
inline constexpr int SO_RCVTIMEO = 0x1006;
inline constexpr int SO_ERROR = 0x1007;
inline constexpr int SO_TYPE = 0x1008;
inline constexpr int TCP_NODELAY = 0x0001;

// Shutdown uses these to index its table, so they must stay 0, 1 and 2, in this order.
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

// Send accepts MSG_OOB and don't-route (0x4), and receive accepts MSG_OOB, MSG_PEEK and wait-all
// (0x8). Any other bit fails with WSAEOPNOTSUPP.
inline constexpr int MSG_OOB = 0x1;
inline constexpr int MSG_PEEK = 0x2;

// The cast is needed because the value is above INT32_MAX. Stored as int32 it becomes negative,
// which matches the signed 32-bit command of ioctlsocket_fn.
inline constexpr std::int32_t FIONBIO = static_cast<std::int32_t>(0x8004667E);
inline constexpr std::int32_t FIONREAD = 0x4004667F;

// Asynchronous selection: (socket, WSAMAKESELECTREPLY(event, error)) is posted to the window.
inline constexpr std::int32_t FD_READ = 0x01;
// Each event is one bit, so a registration ORs them into AsyncState::events, while Rearm is given
// one at a time.
inline constexpr std::int32_t FD_WRITE = 0x02;
inline constexpr std::int32_t FD_OOB = 0x04;
inline constexpr std::int32_t FD_ACCEPT = 0x08;
// Connect keeps a socket with a selection Connecting even after an immediate success, so
// FD_CONNECT reports that case as well.
inline constexpr std::int32_t FD_CONNECT = 0x10;
// AsyncState::closeDone marks that FD_CLOSE has been posted or the stream has ended.
inline constexpr std::int32_t FD_CLOSE = 0x20;

// The platform's error numbers.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
// A pending non-blocking connect returns this instead of POSIX EINPROGRESS.
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
// Begin sets this when a SOCKET has no record, and INVALID_SOCKET is one such value.
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
// A receive sets this when a datagram is larger than its buffer, after filling the buffer with the
// datagram's start.
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
// A datagram socket's ECONNREFUSED is reported as this, through FailTransfer.
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
// Sending on a stream that never connected gives this instead of a broken-pipe error.
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
// This is what a blocking socket gets when its send or receive time-out runs out, in place of
// would-block.
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
// RequireStarted sets this while no WSAStartup is outstanding, and Cleanup returns it when the
// start count is already zero.
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;
// The 11000 range holds the database lookup errors, separate from the socket errors above.
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// Signatures of the exports, in the platform's conventions (`long` is 32-bit there).
using accept_fn = SOCKET (*)(SOCKET, sockaddr *, int *);
using bind_fn = int (*)(SOCKET, const sockaddr *, int);
using closesocket_fn = int (*)(SOCKET);
using connect_fn = int (*)(SOCKET, const sockaddr *, int);
using ioctlsocket_fn = int (*)(SOCKET, std::int32_t, u_long *);
using getpeername_fn = int (*)(SOCKET, sockaddr *, int *);
using getsockname_fn = int (*)(SOCKET, sockaddr *, int *);
using getsockopt_fn = int (*)(SOCKET, int, int, char *, int *);
using htonl_fn = u_long (*)(u_long);
using htons_fn = u_short (*)(u_short);
using inet_addr_fn = std::uint32_t (*)(const char *);
using inet_ntoa_fn = char *(*)(in_addr);
using listen_fn = int (*)(SOCKET, int);
using ntohl_fn = u_long (*)(u_long);
using ntohs_fn = u_short (*)(u_short);
using recv_fn = int (*)(SOCKET, char *, int, int);
using recvfrom_fn = int (*)(SOCKET, char *, int, int, sockaddr *, int *);
using select_fn = int (*)(int, fd_set *, fd_set *, fd_set *, const timeval *);
using send_fn = int (*)(SOCKET, const char *, int, int);
using sendto_fn = int (*)(SOCKET, const char *, int, int, const sockaddr *, int);
using setsockopt_fn = int (*)(SOCKET, int, int, const char *, int);
using shutdown_fn = int (*)(SOCKET, int);
using socket_fn = SOCKET (*)(int, int, int);
using gethostbyaddr_fn = hostent *(*)(const char *, int, int);
using gethostbyname_fn = hostent *(*)(const char *);
using gethostname_fn = int (*)(char *, int);
using getservbyport_fn = servent *(*)(int, const char *);
using getservbyname_fn = servent *(*)(const char *, const char *);
using getprotobynumber_fn = protoent *(*)(int);
using getprotobyname_fn = protoent *(*)(const char *);
using WSAAccept_fn = SOCKET (*)(SOCKET, sockaddr *, int *, void *, std::uintptr_t);
using WSAStartup_fn = int (*)(WORD, WSADATA *);
using WSACleanup_fn = int (*)();
using WSASetLastError_fn = void (*)(int);
using WSAGetLastError_fn = int (*)();
// The asynchronous database calls post (handle, WSAMAKEASYNCREPLY(buflen, error)) to the window when
// the answer has been written into the caller's buffer; the handle they return is non-zero.
using WSAAsyncGetServByName_fn = void *(*)(void *hwnd, unsigned msg, const char *, const char *, char *, int);
using WSAAsyncGetServByPort_fn = void *(*)(void *hwnd, unsigned msg, int, const char *, char *, int);
using WSAAsyncGetProtoByName_fn = void *(*)(void *hwnd, unsigned msg, const char *, char *, int);
using WSAAsyncGetProtoByNumber_fn = void *(*)(void *hwnd, unsigned msg, int, char *, int);
using WSAAsyncGetHostByName_fn = void *(*)(void *hwnd, unsigned msg, const char *, char *, int);
using WSAAsyncGetHostByAddr_fn = void *(*)(void *hwnd, unsigned msg, const char *, int, int, char *, int);
using WSACancelAsyncRequest_fn = int (*)(void *);
using WSAAsyncSelect_fn = int (*)(SOCKET, void *hwnd, unsigned msg, std::int32_t events);
using WSAEventSelect_fn = int (*)(SOCKET, WSAEVENT, std::int32_t);
using WSAEnumNetworkEvents_fn = int (*)(SOCKET, WSAEVENT, WSANETWORKEVENTS *);
using WSAIoctl_fn = int (*)(SOCKET, std::uint32_t, void *, std::uint32_t, void *, std::uint32_t, std::uint32_t *,
                            void *, void *);

}  // namespace ws
