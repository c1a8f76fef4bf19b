// The two exports of the IP helper module over the resolver configuration file.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/iphelper/iphlpapi.h"
#include "platform/iphelper/resolv_conf.h"

// Gives the functions default visibility even when the build hides symbols, and C linkage so
// callers find them by their plain names.
#define QS_EXPORT extern "C" __attribute__((visibility("default")))

using namespace iph;

namespace {

// The single adapter reported; GetPerAdapterInfo accepts only this index.
constexpr DWORD kAdapterIndex = 1;
constexpr char kAdapterName[] = "resolv.conf";

// Tells the caller the size it needs when its buffer is missing or smaller.
bool Fits(const void *buffer, ULONG *size, std::size_t needed)
{
    // A null buffer always fails, whatever *size holds, so the caller learns the size it needs.
    if (buffer != nullptr && *size >= needed)
        return true;
    *size = static_cast<ULONG>(needed);
    return false;
}

}  // namespace

QS_EXPORT DWORD GetAdaptersInfo(IP_ADAPTER_INFO *adapters, ULONG *size)
{
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    ResolverConfig config;
    if (!ReadResolverConfig(&config))
        return ERROR_NO_DATA;
    // The configuration is read before the size check, so a missing or unreadable file gives
    // ERROR_NO_DATA even for a pure size query.
    if (!Fits(adapters, size, sizeof(IP_ADAPTER_INFO)))
        return ERROR_BUFFER_OVERFLOW;
    *adapters = IP_ADAPTER_INFO{};
    adapters->ComboIndex = kAdapterIndex;
    adapters->Index = kAdapterIndex;
    adapters->Type = MIB_IF_TYPE_OTHER;
    std::snprintf(adapters->AdapterName, sizeof adapters->AdapterName, "%s", kAdapterName);
    // The precision caps the copied path at the field's room minus one byte for the terminator.
    std::snprintf(adapters->Description, sizeof adapters->Description, "%.*s",
                  static_cast<int>(sizeof adapters->Description - 1), config.path);
    return ERROR_SUCCESS;
}

QS_EXPORT DWORD GetPerAdapterInfo(ULONG index, IP_PER_ADAPTER_INFO *info, ULONG *size)
{
    if (size == nullptr || index != kAdapterIndex)
        return ERROR_INVALID_PARAMETER;
    ResolverConfig config;
    if (!ReadResolverConfig(&config))
        return ERROR_INVALID_PARAMETER;
    // The record holds the first server; the others follow it in the same buffer.
    const std::size_t extra = config.count > 1 ? config.count - 1 : 0;
    if (!Fits(info, size, sizeof(IP_PER_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING)))
        return ERROR_BUFFER_OVERFLOW;
    *info = IP_PER_ADAPTER_INFO{};
    // Extra servers live in the caller's buffer right after the record, where the size check made
    // room: with 3 servers that is the record plus 2 IP_ADDR_STRING entries, chained through Next.
    auto *following = reinterpret_cast<IP_ADDR_STRING *>(info + 1);
    IP_ADDR_STRING *entry = &info->DnsServerList;
    for (std::size_t i = 0; i < config.count; ++i) {
        if (i > 0) {
            following[i - 1] = IP_ADDR_STRING{};
            entry->Next = &following[i - 1];
            entry = entry->Next;
        }
        entry->IpAddress = config.servers[i];
    }
    // With no servers, DnsServerList stays zeroed and CurrentDnsServer null.
    info->CurrentDnsServer = config.count > 0 ? &info->DnsServerList : nullptr;
    return ERROR_SUCCESS;
}
