// The gopher library against Gophernicus and PyGopherd (tests/peers, both serving gopher-content.sh's
// files), each answer compared byte for byte with what curl receives from the same server, and against
// the scripted hostile server of scripted_gopher.h.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/error/last_error.h"
#include "gopher/lib/gopher_library.h"
#include "platform/base/clipboard.h"
#include "tests/control/library_session_test.h"
#include "tests/control/temporary_directory.h"
#include "tests/core/handler_window.h"
#include "tests/core/peer_answers.h"
#include "tests/core/peers.h"
#include "tests/gopher/curl_fetch.h"
#include "tests/gopher/scripted_gopher.h"

namespace qs::test {
namespace {

using Act = ScriptedGopher::Act;

// Each helper opens its own connection, because a server answers one request per connection and
// then closes it, as the refused second request below shows.
class GopherLibraryTest : public LibrarySessionTest<GopherLibrary> {
  protected:
    static ClientHandle Open(int port, int timeout = 10)
    {
        // No event window and no message are given, so the session is used through blocking calls;
        // the asynchronous test at the end passes both.
        const ClientHandle handle = GopherConnect("127.0.0.1", port, timeout, 0, nullptr, 0);
        EXPECT_NE(handle, kNoHandle) << std::hex << GetErrorCode();
        return handle;
    }
    // The document through GopherGetItem: its octets, or "error N".
    static std::string Fetch(int port, std::int32_t type, const std::string &selector, std::uint32_t options = 0)
    {
        const ClientHandle handle = Open(port);
        std::string data;
        const int result = GopherGetItem(handle, type, selector.c_str(), &data, options);
        GopherDisconnect(handle);
        // On failure the text becomes "error N" with N from ErrorNumber, e.g. "error 10055" for
        // the capped endless document.
        return result == 0 ? data : "error " + std::to_string(ErrorNumber(GetErrorCode()));
    }
    // The answer through GopherRequest and GopherRead with a small buffer.
    static std::string ReadAnswer(int port, std::int32_t type, const std::string &selector, int size = 7)
    {
        const ClientHandle handle = Open(port);
        EXPECT_EQ(GopherRequest(handle, type, selector.c_str()), 0) << std::hex << GetErrorCode();
        int last = -1;
        // The small default size of 7 bytes forces many partial reads; 64u << 20 is 67108864,
        // passed as ReadToEnd's limit. last must end as 0, the end of data.
        std::string data = ReadToEnd(GopherRead, handle, size, 64u << 20, &last);
        EXPECT_EQ(last, 0) << std::hex << GetErrorCode();
        GopherDisconnect(handle);
        return data;
    }
    static std::vector<GopherItem> List(int port, const std::string &selector, int *result = nullptr)
    {
        const ClientHandle handle = Open(port);
        EXPECT_EQ(GopherRequest(handle, kGopherItemDirectory, selector.c_str()), 0) << std::hex << GetErrorCode();
        std::vector<GopherItem> items;
        GopherItem item;
        int got = 0;
        // GetFirstItem and then GetNextItem return 1 for each item, 0 at the end of the listing
        // and -1 on a failure.
        for (got = GopherGetFirstItem(handle, &item); got == 1; got = GopherGetNextItem(handle, &item))
            items.push_back(item);
        // With result given, the caller inspects a failing listing itself instead of the helper
        // expecting 0.
        if (result != nullptr)
            *result = got;
        else
            EXPECT_EQ(got, 0) << std::hex << GetErrorCode();
        GopherDisconnect(handle);
        return items;
    }
};

// The parameter is the name of an environment variable holding a server's port, so every test runs
// once per server.
class GopherServerTest : public GopherLibraryTest, public ::testing::WithParamInterface<const char *> {
  protected:
    int Port() const { return PeerPort(GetParam()); }
};

// A port of 0 means the variable is not set, and the test is skipped.
#define QS_REQUIRE_GOPHER_PEER()                                                                                       \
    if (Port() == 0)                                                                                                   \
    GTEST_SKIP() << GetParam() << " is not set: the local test servers are not running"

TEST_P(GopherServerTest, RootMenuHasTheItemsOfTheGophermap)
{
    QS_REQUIRE_GOPHER_PEER();
    const std::vector<GopherItem> items = List(Port(), "");
    struct Expected {
        std::int32_t type;
        const char *description;
        const char *selector;
    };
    // The first entry is an information line without a selector; nullptr skips its selector and
    // port checks.
    const Expected expected[] = {
        {kGopherItemUnknown, "Quillstream gopher test root", nullptr},
        {kGopherItemFile, "Hello text", "/hello.txt"},
        {kGopherItemBinary, "Every byte value", "/bytes.bin"},
        {kGopherItemBinary, "Dot sequences", "/dots.bin"},
        {kGopherItemGif, "A pixel", "/pixel.gif"},
        {kGopherItemDirectory, "Documents", "/docs"},
        {kGopherItemHtml, "A web page", "URL:http://example.test/"},
    };
    // Servers may add items after the gophermap's own, so only the first seven are compared.
    ASSERT_GE(items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(items[i].type, expected[i].type) << i;
        EXPECT_EQ(items[i].description, expected[i].description) << i;
        if (expected[i].selector == nullptr)
            continue;
        EXPECT_EQ(items[i].selector, expected[i].selector) << i;
        EXPECT_EQ(items[i].port, Port()) << i;
    }
    // The subdirectory's generated listing names both documents.
    const std::vector<GopherItem> docs = List(Port(), "/docs");
    std::string selectors;
    for (const GopherItem &item : docs)
        selectors += item.selector + " ";
    // The trailing space in the searched text keeps a longer selector that merely begins with one
    // of these from matching.
    EXPECT_NE(selectors.find("/docs/first.txt "), std::string::npos) << selectors;
    EXPECT_NE(selectors.find("/docs/second.txt "), std::string::npos) << selectors;
}

// Every document of the content, and an unknown selector, as curl gets them, through both ways of
// reading; the text holds a lone "." line in its middle, the binaries the octets a text reader changes.
TEST_P(GopherServerTest, DocumentsAreWhatCurlReceives)
{
    QS_REQUIRE_GOPHER_PEER();
    struct Case {
        char type;
        const char *selector;
    };
    // The unknown selector still has a non-empty reference, namely whatever the server sends back
    // for it, and quill must match that too.
    const Case cases[] = {{'0', "/hello.txt"}, {'9', "/bytes.bin"},       {'9', "/dots.bin"},
                          {'g', "/pixel.gif"}, {'0', "/docs/first.txt"}, {'0', "/no/such/selector"},
                          {'1', ""},           {'1', "/docs"}};
    for (const Case &c : cases) {
        const std::string reference = CurlFetch(Port(), c.type, c.selector);
        ASSERT_FALSE(reference.empty()) << c.selector;
        const std::int32_t type = GopherItemTypeOf(c.type);
        // Menu types cannot be fetched as documents, so "1" cases go only through GopherRequest
        // and GopherRead.
        if (!IsGopherMenuType(type))
            EXPECT_EQ(Fetch(Port(), type, c.selector), reference) << c.selector;
        EXPECT_EQ(ReadAnswer(Port(), type, c.selector), reference) << c.selector;
    }
    EXPECT_EQ(CurlFetch(Port(), '9', "/bytes.bin").size(), 256u);
}

TEST_P(GopherServerTest, StoreItemWritesTheFileAndTheClipboardTakesText)
{
    QS_REQUIRE_GOPHER_PEER();
    TemporaryDirectory dir("gopher");
    const std::string path = dir.path() + "/pixel.gif";
    ClientHandle handle = Open(Port());
    // After the store, the transfer status must count exactly the bytes written to the file, with
    // expected equal to copied.
    ASSERT_EQ(GopherStoreItem(handle, kGopherItemGif, "/pixel.gif", path.c_str(), 0), 0) << std::hex << GetErrorCode();
    GopherTransferStatus status;
    ASSERT_EQ(GopherGetTransferStatus(handle, &status), 0);
    GopherDisconnect(handle);
    std::ifstream file(path, std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(stored.str(), CurlFetch(Port(), 'g', "/pixel.gif"));
    EXPECT_EQ(status.copied, stored.str().size());
    EXPECT_EQ(status.expected, status.copied);

    handle = Open(Port());
    // An empty path stores the text item on the clipboard as CF_TEXT.
    ASSERT_EQ(GopherStoreItem(handle, kGopherItemFile, "/hello.txt", "", 0), 0) << std::hex << GetErrorCode();
    GopherDisconnect(handle);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL block = GetClipboardData(CF_TEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(block))), CurlFetch(Port(), '0', "/hello.txt"));
    GlobalUnlock(block);
    CloseClipboard();
}

// The name generator turns the variable names into readable test names.
INSTANTIATE_TEST_SUITE_P(Servers, GopherServerTest, ::testing::Values("QS_PEER_GOPHER_PORT", "QS_PEER_PYGOPHER_PORT"),
                         [](const auto &info) {
                             return std::string(info.param) == "QS_PEER_GOPHER_PORT" ? "Gophernicus" : "PyGopherd";
                         });

// A text whose server ends it with the lone "." line, and the conversion of its line ends.
TEST_F(GopherLibraryTest, ClosingDotLineIsDroppedAndLineEndsConvert)
{
    // The server sends "one\n.\ntwo\n..three\n.\r\n": only the closing ".\r\n" is dropped, while
    // the "." line in the middle and the doubled dots of "..three" stay.
    ScriptedGopher server(Act::Send, "one\n.\ntwo\n..three\n.\r\n");
    EXPECT_EQ(Fetch(server.port(), kGopherItemFile, "/t"), "one\n.\ntwo\n..three\n");
    // With kGopherTransferConvert each LF becomes CRLF: "one\n" is returned as "one\r\n".
    EXPECT_EQ(Fetch(server.port(), kGopherItemFile, "/t", kGopherTransferConvert), "one\r\n.\r\ntwo\r\n..three\r\n");
    // Reading one byte at a time must drop the same closing line, so its detection holds across
    // tiny reads.
    EXPECT_EQ(ReadAnswer(server.port(), kGopherItemFile, "/t", 1), "one\n.\ntwo\n..three\n");
    // Binaries are not converted, and keep every octet.
    EXPECT_EQ(Fetch(server.port(), kGopherItemBinary, "/t", kGopherTransferConvert), "one\n.\ntwo\n..three\n.\r\n");
    // Four fetches make four connections, each sending the selector followed by CRLF.
    EXPECT_EQ(server.requests(), "/t\r\n/t\r\n/t\r\n/t\r\n");
}

TEST_F(GopherLibraryTest, SelectorsThatWouldInjectALineAreRefused)
{
    ScriptedGopher server(Act::Send, "0x\tx\th\t70\r\n");
    const ClientHandle handle = Open(server.port());
    struct Case {
        std::int32_t type;
        std::string selector;
    };
    // Refused are CR, LF or TAB in a plain selector, the unknown type, a line end inside a search,
    // and a selector kGopherRequestBytes long; each must fail with qsErrorInvalidParameter.
    const Case refused[] = {{kGopherItemFile, "a\r\nb"}, {kGopherItemDirectory, "a\nb"}, {kGopherItemFile, "a\rb"},
                            {kGopherItemFile, "a\tb"},   {kGopherItemUnknown, "a"},      {kGopherItemIndex, "q\twords\r\n"},
                            {kGopherItemFile, std::string(kGopherRequestBytes, 'x')}};
    for (const Case &c : refused) {
        EXPECT_EQ(GopherRequest(handle, c.type, c.selector.c_str()), -1) << c.selector;
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter)) << c.selector;
    }
    // Nothing went out: the one request of the connection is still to be made; a search carries a TAB.
    ASSERT_EQ(GopherRequest(handle, kGopherItemIndex, "/search\tsome words"), 0) << std::hex << GetErrorCode();
    GopherItem item;
    EXPECT_EQ(GopherGetFirstItem(handle, &item), 1);
    EXPECT_EQ(GopherGetNextItem(handle, &item), 0);
    // The server closes after one answer: a second request is refused without a send.
    EXPECT_EQ(GopherRequest(handle, kGopherItemFile, "/again"), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorConnectionClosed));
    GopherDisconnect(handle);
    EXPECT_EQ(server.requests(), "/search\tsome words\r\n");

    // Menus are no documents; item lists belong to menus.
    const ClientHandle other = Open(server.port());
    std::string data;
    // A directory type is refused by GopherGetItem, and GopherGetFirstItem before any request
    // reports qsErrorEndOfData.
    EXPECT_EQ(GopherGetItem(other, kGopherItemDirectory, "/", &data, 0), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    EXPECT_EQ(GopherGetFirstItem(other, &item), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorEndOfData));
    GopherDisconnect(other);
}

// Malformed lines are skipped, not taken for the end; a line longer than the line buffer fails the
// listing instead of looping.
TEST_F(GopherLibraryTest, MenuLinesMalformedOrEndless)
{
    // Two good lines, a line without tabs, an empty line, a third good line, then "." ends the
    // listing; the line after it is ignored, which leaves three items with "/3" last.
    ScriptedGopher menu(Act::Send, "1One\t/1\th\t70\r\n0Two\t/2\th\t70\r\nhand-written line\r\n\r\n"
                                   "9Three\t/3\th\t70\r\n.\r\n0After the end\t/4\th\t70\r\n");
    std::vector<GopherItem> items = List(menu.port(), "/");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].selector, "/3");

    // A line that never ends must fail with qsErrorInvalidServerResponse, well within five
    // seconds, and yield no items.
    ScriptedGopher endless(Act::EndlessLine);
    int result = 0;
    const auto start = std::chrono::steady_clock::now();
    items = List(endless.port(), "/", &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidServerResponse));
    EXPECT_TRUE(items.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Lines that each fit still have a bound on their number.
    std::string many;
    // The loop runs from 0 to kGopherMaxMenuLines inclusive, one empty line more than the bound,
    // which fails with qsErrorOutOfBuffers.
    for (std::size_t i = 0; i <= kGopherMaxMenuLines; ++i)
        many += "\r\n";
    ScriptedGopher blank(Act::Send, many);
    items = List(blank.port(), "/", &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOutOfBuffers));
}

TEST_F(GopherLibraryTest, EndlessDocumentStopsAtTheCap)
{
    ScriptedGopher server(Act::EndlessDocument);
    // An endless text is cut off at the cap and reported as 10055.
    EXPECT_EQ(Fetch(server.port(), kGopherItemFile, "/endless"), "error 10055");
}

// The peak resident size of the process in KiB since the last ResetPeakResident (0 when unknown).
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}
// Writing to clear_refs resets the high-water mark that PeakResidentKiB reads, so the next reading
// covers only what follows.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A document stored in a file passes through one receive buffer: the process does not grow with it.
TEST_F(GopherLibraryTest, StoringInAFileKeepsMemoryFlat)
{
    ScriptedGopher server(Act::LargeDocument);
    TemporaryDirectory dir("gopher");
    const std::string path = dir.path() + "/large.txt";
    const ClientHandle handle = Open(server.port());
    ResetPeakResident();
    const long before = PeakResidentKiB();
    ASSERT_EQ(GopherStoreItem(handle, kGopherItemFile, "/large", path.c_str(), 0), 0) << std::hex << GetErrorCode();
    const long growth = PeakResidentKiB() - before;
    GopherDisconnect(handle);
    // before > 0 shows the status file could be read; otherwise the growth check would pass
    // without measuring anything.
    EXPECT_GT(before, 0);
    // 16 * 1024 KiB is 16 MiB of allowed growth, far less than the stored document.
    EXPECT_LT(growth, 16 * 1024) << "KiB";
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(path, error), ScriptedGopher::kLargeDocumentBytes);
}

TEST_F(GopherLibraryTest, StallAndResetFailTheTransfer)
{
    // The stall server sends "partial" and then nothing; with a 1-second timeout the fetch fails
    // with qsErrorOperationTimeout, and the partial bytes are not handed back.
    ScriptedGopher stall(Act::Stall, "partial");
    ClientHandle handle = Open(stall.port(), 1);
    std::string data;
    EXPECT_EQ(GopherGetItem(handle, kGopherItemBinary, "/s", &data, 0), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOperationTimeout));
    EXPECT_TRUE(data.empty());
    GopherDisconnect(handle);

    ScriptedGopher reset(Act::Reset, std::string(100000, 'r'));
    handle = Open(reset.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(GopherGetItem(handle, kGopherItemBinary, "/r", &data, 0), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorConnectionReset));
    GopherDisconnect(handle);

    // A file that did not arrive whole is not left behind.
    TemporaryDirectory dir("gopher");
    const std::string path = dir.path() + "/partial.bin";
    handle = Open(stall.port(), 1);
    EXPECT_EQ(GopherStoreItem(handle, kGopherItemBinary, "/s", path.c_str(), 0), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOperationTimeout));
    // A store that timed out leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    // A path inside a directory that does not exist fails with qsErrorFileNotCreated.
    EXPECT_EQ(GopherStoreItem(handle, kGopherItemBinary, "/s", (dir.path() + "/no/dir/x").c_str(), 0), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorFileNotCreated));
    EXPECT_EQ(GopherStoreItem(handle, kGopherItemBinary, "/s", "", 0), -1);  // binary onto the clipboard
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidParameter));
    GopherDisconnect(handle);
}

// A cancel from another thread ends the transfer with 10004 and leaves the session to its owner.
TEST_F(GopherLibraryTest, CancelFromAnotherThreadKeepsTheSession)
{
    ScriptedGopher stall(Act::Stall, "partial");
    // A timeout of 0 is passed, and against the silent server the test expects the cancel, not a
    // timeout, to end the call.
    const ClientHandle handle = Open(stall.port(), 0);
    std::thread canceller([handle] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The cancel comes from this thread 300 ms later, while the main thread is blocked in
        // GopherGetItem.
        GopherCancel(handle);
    });
    std::string data;
    EXPECT_EQ(GopherGetItem(handle, kGopherItemBinary, "/s", &data, 0), -1);
    canceller.join();
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOperationCanceled));
    // After the cancel the session is idle again and can still be disconnected normally by its
    // owner.
    EXPECT_EQ(GopherGetStatus(handle), kStateIdle);
    EXPECT_EQ(GopherDisconnect(handle), 0);
}

// A Progress handler that disconnects ends the transfer cleanly; one that reads is refused.
TEST_F(GopherLibraryTest, HandlersDuringATransfer)
{
    // The slow document keeps the transfer running long enough for Progress events to fire during
    // GopherGetItem.
    ScriptedGopher server(Act::SlowDocument);
    ClientHandle handle = Open(server.port());
    int progress = 0;
    int nestedRead = 0;
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message != kControlEventMessage || LOWORD(lParam) != kGopherEventProgress)
            return;
        char byte;
        // A Read from inside the handler, during the transfer, must fail with
        // qsErrorOperationInProgress.
        nestedRead = GopherRead(handle, &byte, 1) == -1 ? static_cast<int>(ErrorNumber(GetErrorCode())) : 0;
        // The first Progress event disconnects, so the transfer ends with qsErrorInvalidHandle and
        // no second Progress arrives.
        if (++progress == 1)
            GopherDisconnect(handle);
    });
    // kGopherEventProgress is passed as the last argument; the handler ignores every other event.
    ASSERT_EQ(GopherSetEventWindow(handle, window.hwnd(), kControlEventMessage, kGopherEventProgress), 0);
    std::string data;
    EXPECT_EQ(GopherGetItem(handle, kGopherItemFile, "/endless", &data, 0), -1);
    EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidHandle));
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(nestedRead, qsErrorOperationInProgress);
    // A status of -1 shows the handle no longer exists after the disconnect inside the handler.
    EXPECT_EQ(GopherGetStatus(handle), -1);
}

TEST_F(GopherLibraryTest, AsynchronousListingRaisesItemListThenDisconnect)
{
    ScriptedGopher server(Act::Send, "0A\t/a\th\t70\r\n1B\t/b\th\t71\r\n.\r\n");
    ClientHandle handle = kNoHandle;
    std::vector<std::string> taken;
    std::vector<std::uint32_t> events;
    HandlerWindow window([&](UINT message, WPARAM, LPARAM lParam) {
        if (message != kControlEventMessage)
            return;
        events.push_back(LOWORD(lParam));
        // The request is made from inside the OnConnect handler, as an asynchronous caller would
        // make it.
        if (LOWORD(lParam) == kEventConnect)
            EXPECT_EQ(GopherRequest(handle, kGopherItemDirectory, "/"), 0);
        GopherItem item;
        // Each ItemList event takes one item with GopherGetNextItem, so both selectors must be
        // taken, in order, before the disconnect.
        if (LOWORD(lParam) == kGopherEventItemList && GopherGetNextItem(handle, &item) == 1)
            taken.push_back(item.selector);
    });
    // Giving a window and a message makes the session asynchronous; events are dispatched only
    // while PumpUntil pumps, so handle is already set when the handler uses it.
    handle = GopherConnect("127.0.0.1", server.port(), 10, 0, window.hwnd(), kControlEventMessage);
    ASSERT_NE(handle, kNoHandle);
    // Messages are pumped until the last event recorded is the disconnect.
    ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back() == kEventDisconnect; }));
    EXPECT_EQ(taken, (std::vector<std::string>{"/a", "/b"}));
    GopherDisconnect(handle);
}

}  // namespace
}  // namespace qs::test
