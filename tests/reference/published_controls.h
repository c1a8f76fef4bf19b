// Every control the suite publishes: its class name, its type library and how a test makes one.
#pragma once
#include <ostream>

#include "dns/control/dns_client.h"
#include "finger/control/finger_client.h"
#include "gopher/control/gopher_client.h"
#include "imap/control/imap_client.h"
#include "nntp/control/nntp_client.h"
#include "platform/automation/typeinfo.h"
#include "rsh/control/rsh_client.h"
#include "ssh/control/ssh_client.h"
#include "terminal/control/terminal_control.h"
#include "time/control/time_client.h"
#include "whois/control/whois_client.h"

namespace qs::test {

// One row per control for the parameterised suites. The class name also names the page file (name
// plus .md) and the test suffix. The library descriptor is where members and enumerations are read
// from. The factory returns a new IDispatch.
struct Published {
    const char *name;
    const automation::TypeLibInfo *lib;
    IDispatch *(*create)();
};

// The pointer is converted through the control's DispatchInterface, so a control with several
// bases yields that interface; reference_test attaches the result to a ComPtr.
template <class Control>
IDispatch *Create()
{
    return static_cast<typename Control::DispatchInterface *>(new Control);
}

// Lets googletest print a parameter as its class name instead of its raw bytes.
inline void PrintTo(const Published &control, std::ostream *out) { *out << control.name; }

// Each name must be unique and usable in a test name, because the suites' name generator returns
// it unchanged.
inline const Published kControls[] = {
    {"TimeClient", &time::kTimeClientLib, &Create<time::TimeClient>},
    {"FingerClient", &finger::kFingerClientLib, &Create<finger::FingerClient>},
    {"WhoisClient", &whois::kWhoisClientLib, &Create<whois::WhoisClient>},
    {"DnsClient", &dns::kDnsClientLib, &Create<dns::DnsClient>},
    {"SshClient", &ssh::kSshClientLib, &Create<ssh::SshClient>},
    {"Terminal", &term::kTerminalLib, &Create<term::Terminal>},
    {"GopherClient", &gopher::kGopherClientLib, &Create<gopher::GopherClient>},
    {"RshClient", &rsh::kRshClientLib, &Create<rsh::RshClient>},
    {"ImapClient", &imap::kImapClientLib, &Create<imap::ImapClient>},
    {"NntpClient", &nntp::kNntpClientLib, &Create<nntp::NntpClient>},
};

}  // namespace qs::test
