// quill gopher URL-or-HOST [SELECTOR] [--type T] [--port N] [--out FILE] [--timeout S]: one request
// through the GopherClient control in blocking mode. The target is gopher://HOST[:PORT][/T[SELECTOR]]
// (selector percent-decoded) or a host with the selector as the next argument. T is an item type
// character (0, 1, 9, g, I, h ...) or number; without one an empty selector asks for the menu (1) and
// any other for a document (0). A menu prints as a table of type, display text, selector, host and
// port; a document goes to standard output byte for byte as it arrives, or with --out into FILE.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/automation/invoke.h"
#include "tools/quill/answer.h"
#include "tools/quill/command.h"
#include "tools/quill/host/controls.h"
#include "tools/quill/host/event_listener.h"
#include "tools/quill/printable.h"
#include "tools/quill/progress.h"

namespace {

using qs::automation::Variant;

constexpr const char kUsage[] =
    "gopher URL-or-HOST [SELECTOR] [--type T] [--port N] [--out FILE] [--timeout S]";
constexpr const char kHelp[] =
    "Makes one request through the GopherClient control in blocking mode. The target is\n"
    "gopher://HOST[:PORT][/T[SELECTOR]] (the selector percent-decoded) or a host followed by the selector.\n"
    "Without a type an empty selector asks for the menu and any other for a document. A menu prints as a\n"
    "table of type (? for types the control does not know), display text, selector, host and port; a\n"
    "document goes to standard output byte for byte (a text loses only a closing lone . line), or into\n"
    "FILE. A document that takes a while shows its progress on standard error when that is a terminal\n"
    "and the document goes elsewhere.\n"
    "\n"
    "  --type T     the item type: a type character (0, 1, 7, 9, g, I, h ...) or a number\n"
    "  --port N     the server's port (70)\n"
    "  --out FILE   store the document in FILE\n"
    "  --timeout S  seconds the server may stay silent (1 to 600)\n";
constexpr std::string_view kScheme = "gopher://";
// The type characters in the order of the control's item types (0 to 18); 255 is any other.
constexpr std::string_view kTypeCharacters = "0123456789gITcsMPhm";
constexpr int kUnknownType = 255;
constexpr int kMenuType = 1;
constexpr int kIndexType = 7;
constexpr int kDocumentType = 0;

struct Request {
    std::string host;
    int port = 0;
    int type = -1;  // none given
    std::string selector;
};

// Digits are handled first; `c | 0x20` lowers an ASCII letter, so 'B' and 'b' both give 11, and
// any character outside 0-9, a-f and A-F gives -1.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Turns each %XX into the one octet it names, for example "%2F" into '/'. A '%' without two hex
// digits after it fails the whole decode rather than passing through.
bool PercentDecode(std::string_view text, std::string *out)
{
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // Position i+2 must still be inside the text: "%4" (size 2) fails, while "%41" (size 3)
        // decodes.
        if (i + 2 >= text.size() + 0 || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
            return false;
        out->push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
        // Skips the two hex digits; the loop's own increment then moves past the last one.
        i += 2;
    }
    return true;
}

// A single character from kTypeCharacters gives its index ("g" is 10, "h" is 17). Anything else
// must be a number from 0 to 254, since 255 is kept for types the control does not know.
bool ParseType(const std::string &text, int *type)
{
    if (text.size() == 1 && kTypeCharacters.find(text[0]) != std::string_view::npos) {
        *type = static_cast<int>(kTypeCharacters.find(text[0]));
        return true;
    }
    return quill::ParseNumber(text, 0, kUnknownType - 1, type);
}

// gopher://HOST[:PORT][/T[SELECTOR]]
bool ParseUrl(std::string_view url, Request *request)
{
    // The caller has already checked the scheme prefix; the prefix is removed here without a
    // check.
    url.remove_prefix(kScheme.size());
    const std::size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    // The last colon splits off the port: "example.org:7070" gives host example.org and port 7070.
    // With no colon, the whole authority is the host and the port stays as the option or 0 left
    // it.
    const std::size_t colon = authority.rfind(':');
    request->host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos &&
        !quill::ParseNumber(std::string(authority.substr(colon + 1)), 1, 65535, &request->port))
        return false;
    // With no path, or only a trailing slash, the type stays -1 and the selector stays empty, so
    // the defaults are chosen later.
    if (slash == std::string_view::npos || slash + 1 == url.size())
        return !request->host.empty();
    if (!ParseType(std::string(1, url[slash + 1]), &request->type))
        return false;
    return !request->host.empty() && PercentDecode(url.substr(slash + 2), &request->selector);
}

// The reverse of ParseType's character case: 10 gives 'g', and 255 or any other index past the
// table gives '?'.
char TypeCharacter(int type)
{
    return type >= 0 && type < static_cast<int>(kTypeCharacters.size()) ? kTypeCharacters[static_cast<std::size_t>(type)]
                                                                          : '?';
}

struct MenuRow {
    std::string type, text, selector, host, port;
};

// Two passes: the first finds the widest display text, selector and host, and the second pads
// those three columns to that width. Type and port are printed as they are.
void PrintMenu(const std::vector<MenuRow> &rows)
{
    std::size_t textWidth = 0, selectorWidth = 0, hostWidth = 0;
    for (const MenuRow &row : rows) {
        textWidth = std::max(textWidth, row.text.size());
        selectorWidth = std::max(selectorWidth, row.selector.size());
        hostWidth = std::max(hostWidth, row.host.size());
    }
    for (const MenuRow &row : rows)
        std::printf("%s  %-*s  %-*s  %-*s  %s\n", row.type.c_str(), static_cast<int>(textWidth), row.text.c_str(),
                    static_cast<int>(selectorWidth), row.selector.c_str(), static_cast<int>(hostWidth),
                    row.host.c_str(), row.port.c_str());
}

// A method whose result is the Error value: true when it is 0; else the failure is printed.
bool Succeeded(IDispatch *control, HRESULT hr, const Variant &error)
{
    // An HRESULT failure means the call itself did not go through. A call that went through but
    // returned a non-zero Error is explained by the control's LastError instead.
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s\n", quill::ErrorLine(hr, {}).c_str());
        return false;
    }
    if (error.vt != VT_I4 || error.lVal != 0) {
        quill::PrintLastError(control);
        return false;
    }
    return true;
}

int RunGopher(const quill::Args &input)
{
    quill::Args args = input;
    Request request;
    std::string value, out;
    int timeout = 0;
    // A bad --type stops the later options from being taken, but the result is the usage message
    // either way.
    const bool badOptions = (quill::TakeOption(args, "--type", &value) && !ParseType(value, &request.type)) ||
                            (quill::TakeOption(args, "--port", &value) &&
                             !quill::ParseNumber(value, 1, 65535, &request.port)) ||
                            (quill::TakeOption(args, "--timeout", &value) && !quill::ParseNumber(value, 1, 600, &timeout));
    quill::TakeOption(args, "--out", &out);
    // Saved before ParseUrl overwrites type and port, so options given on the command line can win
    // afterwards.
    const int givenType = request.type;
    const int givenPort = request.port;
    bool ok = !badOptions && !args.empty() && args.size() <= 2;
    // This is a prefix test. A URL must be the only argument; a selector argument after it is a
    // usage error.
    if (ok && args[0].rfind(kScheme, 0) == 0)
        ok = args.size() == 1 && ParseUrl(args[0], &request);
    else if (ok) {
        request.host = args[0];
        request.selector = args.size() == 2 ? args[1] : "";
    }
    if (!ok)
        return quill::Usage({"gopher", kUsage, RunGopher});
    // Options win over the URL.
    request.type = givenType >= 0 ? givenType : request.type;
    request.port = givenPort != 0 ? givenPort : request.port;
    // "quill gopher h" asks for the menu (type 1); "quill gopher h /file" asks for a document
    // (type 0).
    if (request.type < 0)
        request.type = request.selector.empty() ? kMenuType : kDocumentType;
    // The answers to types 1 and 7 come as OnItemList events, not as bytes to copy.
    const bool menu = request.type == kMenuType || request.type == kIndexType;

    qs::automation::ComPtr<IDispatch> control;
    HRESULT hr = quill::CreateControl("Quillstream.GopherClient.6", control.Out());
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s\n", quill::ErrorLine(hr, {}).c_str());
        return 1;
    }
    std::vector<MenuRow> rows;
    // Enabled only for documents whose bytes do not reach a terminal on standard output, so the
    // bar does not mix with the text.
    quill::ProgressBar bar(request.selector.empty() ? request.host : request.selector,
                           !menu && (!out.empty() || !quill::OutputIsTerminal()));
    // Events fire during the blocking Connect, Select and StoreItem calls. rows and bar are
    // declared before the listener, so they outlive it.
    quill::EventListener listener(control.get(), [&rows, &bar](const std::string &name, std::span<VARIANT> eventArgs) {
        if (name == "OnProgress" && eventArgs.size() == 3) {
            Variant total, copied;
            VariantCopyInd(&total, &eventArgs[0]);
            VariantCopyInd(&copied, &eventArgs[1]);
            if (SUCCEEDED(total.ChangeType(VT_I4)) && SUCCEEDED(copied.ChangeType(VT_I4)) && copied.lVal >= 0) {
                // Gopher announces no size: an expected count that only follows the copied one is unknown.
                const auto done = static_cast<std::uint64_t>(copied.lVal);
                // Total 4096 with 1000 copied shows a known size. Total 1000 with 1000 copied
                // passes 0, meaning unknown.
                bar.Update(done, total.lVal > copied.lVal ? static_cast<std::uint64_t>(total.lVal) : 0);
            }
            return;
        }
        // An item row carries five arguments: type, display text, selector, host and port.
        if (name != "OnItemList" || eventArgs.size() != 5)
            return;
        Variant field[5];
        for (std::size_t i = 0; i < 5; ++i)
            VariantCopyInd(&field[i], &eventArgs[i]);
        field[0].ChangeType(VT_I4);
        rows.push_back({std::string(1, TypeCharacter(field[0].lVal)),
                        quill::Printable(field[1].text(), quill::Escapes::Text),
                        quill::Printable(field[2].text(), quill::Escapes::Text),
                        quill::Printable(field[3].text(), quill::Escapes::Text), field[4].text()});
    });
    // Without --timeout the control keeps its own setting, and hr keeps CreateControl's success.
    if (timeout != 0)
        hr = qs::automation::PutProperty(control.get(), "Timeout", Variant(timeout));
    // A missing port lets the control use its default, 70.
    Variant connectArgs[] = {Variant(request.host), request.port != 0 ? Variant(request.port) : Variant::Missing()};
    Variant error;
    if (SUCCEEDED(hr))
        hr = qs::automation::CallMethod(control.get(), "Connect", qs::automation::AsVariants(connectArgs, 2), &error);
    if (!Succeeded(control.get(), hr, error))
        return 1;

    int status = 0;
    // StoreItem writes the document into the file itself. The bar is finished before any error is
    // printed, so the two do not share a line.
    if (!out.empty()) {
        Variant storeArgs[] = {Variant(request.type), Variant(request.selector), Variant(out)};
        hr = qs::automation::CallMethod(control.get(), "StoreItem", qs::automation::AsVariants(storeArgs, 3), &error);
        bar.Finish();
        status = Succeeded(control.get(), hr, error) ? 0 : 1;
    } else {
        Variant selectArgs[] = {Variant(request.type), Variant(request.selector)};
        hr = qs::automation::CallMethod(control.get(), "Select", qs::automation::AsVariants(selectArgs, 2), &error);
        if (!Succeeded(control.get(), hr, error)) {
            status = 1;
        } else if (menu) {
            PrintMenu(rows);
        } else {
            LONG n = 0;
            std::uint64_t copied = 0;
            // Reads until the server closes (0) or a read fails (-1). The copied total grows by
            // each block, and the expected size is passed as 0 (unknown).
            while ((n = quill::CopyAnswerBlock(control.get())) > 0)
                bar.Update(copied += static_cast<std::uint64_t>(n), 0);
            bar.Finish();
            // Bytes already written stay on standard output; only the error is added.
            if (n < 0) {
                quill::PrintLastError(control.get());
                status = 1;
            }
        }
    }
    // Reached on every path after a successful Connect; its result does not change the status.
    Variant ignored;
    qs::automation::CallMethod(control.get(), "Disconnect", {}, &ignored);
    return status;
}

}  // namespace

QUILL_COMMAND(gopher, kUsage, RunGopher, kHelp);
