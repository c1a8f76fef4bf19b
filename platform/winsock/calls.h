// The implementation behind each export, in the platform's types only: exports.cpp includes this and
// no POSIX header, because the exports reuse the C library's names.
#pragma once
#include "platform/winsock/ws2.h"

namespace qsws {

// sockets.cpp
ws::SOCKET Socket(int family, int type, int protocol);
// Each function here is called, with its arguments unchanged, by the export of the platform's name
// in exports.cpp; length is the byte size of the sockaddr that address points to.
int Bind(ws::SOCKET s, const ws::sockaddr *address, int length);
int Connect(ws::SOCKET s, const ws::sockaddr *address, int length);
int Listen(ws::SOCKET s, int backlog);
// length follows accept's in/out convention: the caller passes the room at address and gets back
// the size written there.
ws::SOCKET Accept(ws::SOCKET s, ws::sockaddr *address, int *length);
// Reached from WSAAccept; condition comes as an untyped pointer and data as a pointer-width
// integer, and both are handed over unchanged.
ws::SOCKET AcceptConditional(ws::SOCKET s, ws::sockaddr *address, int *length, void *condition, std::uintptr_t data);
int Send(ws::SOCKET s, const char *buffer, int length, int flags);
int SendTo(ws::SOCKET s, const char *buffer, int length, int flags, const ws::sockaddr *to, int toLength);
int Recv(ws::SOCKET s, char *buffer, int length, int flags);
int RecvFrom(ws::SOCKET s, char *buffer, int length, int flags, ws::sockaddr *from, int *fromLength);
int Shutdown(ws::SOCKET s, int how);
int CloseSocket(ws::SOCKET s);
int GetPeerName(ws::SOCKET s, ws::sockaddr *address, int *length);
int GetSockName(ws::SOCKET s, ws::sockaddr *address, int *length);

// options.cpp
int GetSockOpt(ws::SOCKET s, int level, int option, char *value, int *length);
int SetSockOpt(ws::SOCKET s, int level, int option, const char *value, int length);
// command is a signed 32-bit value, matching the export, so a command whose top bit is set arrives
// here as a negative number.
int IoctlSocket(ws::SOCKET s, std::int32_t command, ws::u_long *argument);

// select.cpp
int Select(int nfds, ws::fd_set *readSet, ws::fd_set *writeSet, ws::fd_set *exceptSet, const ws::timeval *timeout);

// database.cpp
ws::hostent *GetHostByName(const char *name);
ws::hostent *GetHostByAddr(const char *address, int length, int type);
int GetHostName(char *name, int length);
ws::servent *GetServByName(const char *name, const char *protocol);
ws::servent *GetServByPort(int port, const char *protocol);
ws::protoent *GetProtoByName(const char *name);
ws::protoent *GetProtoByNumber(int number);
// Returns the address as a raw 32-bit value, which the inet_addr export passes straight back to
// its caller.
std::uint32_t InetAddr(const char *text);
char *InetNtoa(ws::in_addr address);

// async_database.cpp
void *AsyncGetHostByName(void *hwnd, unsigned message, const char *name, char *buffer, int length);
void *AsyncGetHostByAddr(void *hwnd, unsigned message, const char *address, int addressLength, int type, char *buffer,
                         int length);
void *AsyncGetServByName(void *hwnd, unsigned message, const char *name, const char *protocol, char *buffer,
                         int length);
void *AsyncGetServByPort(void *hwnd, unsigned message, int port, const char *protocol, char *buffer, int length);
void *AsyncGetProtoByName(void *hwnd, unsigned message, const char *name, char *buffer, int length);
void *AsyncGetProtoByNumber(void *hwnd, unsigned message, int number, char *buffer, int length);
// Takes a handle of the same void pointer type that the AsyncGet functions above return.
int CancelAsyncRequest(void *handle);

// async_select.cpp
int AsyncSelect(ws::SOCKET s, void *hwnd, unsigned message, std::int32_t events);

// unsupported.cpp
int EventSelect(ws::SOCKET s, ws::WSAEVENT event, std::int32_t events);
int EnumNetworkEvents(ws::SOCKET s, ws::WSAEVENT event, ws::WSANETWORKEVENTS *events);
// Reached from WSAIoctl, which passes all nine arguments through unchanged, overlapped and
// completion included.
int Ioctl(ws::SOCKET s, std::uint32_t code, void *in, std::uint32_t inLength, void *out, std::uint32_t outLength,
          std::uint32_t *returned, void *overlapped, void *completion);

// Byte order (the wire is big-endian, this machine little-endian).
inline std::uint32_t SwapLong(std::uint32_t v) { return __builtin_bswap32(v); }
// A byte swap is its own inverse, so exports.cpp uses one function for both directions: htons and
// ntohs both call SwapShort, and 0x1234 becomes 0x3412 either way.
inline std::uint16_t SwapShort(std::uint16_t v) { return __builtin_bswap16(v); }

}  // namespace qsws
