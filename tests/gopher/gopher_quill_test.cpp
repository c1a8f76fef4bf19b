// The quill host with the gopher control: `quill gopher` printing a menu as a table and a document
// byte for byte (to standard output or a file) as curl receives it, its failures, and `quill do`
// driving Quillstream.GopherClient.6 in both modes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/control/quill_fixture.h"
#include "tests/core/loopback.h"
#include "tests/core/peers.h"
#include "tests/gopher/curl_fetch.h"

namespace qs::test {
namespace {

using QuillGopher = QuillTest;

TEST_F(QuillGopher, MenuIsATableOfItems)
{
    // The test needs the gopher peer's port from QS_PEER_GOPHER_PORT; the URL built from it ends
    // in "/" so the root menu is asked for.
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    const std::string url = "gopher://127.0.0.1:" + std::to_string(port);
    const QuillOutcome run = RunQuill({"gopher", url + "/"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string at = "  127.0.0.1  " + std::to_string(port) + "\n";
    // A row starts with the item's type character and its description, with two spaces between
    // columns. The trailing spaces keep one description from matching the start of a longer one.
    for (const std::string row : {"0  Hello text  ", "9  Every byte value  ", "g  A pixel  ", "1  Documents  "})
        EXPECT_NE(run.output.find(row), std::string::npos) << row << "\n" << run.output;
    const std::size_t pixel = run.output.find("/pixel.gif ");
    ASSERT_NE(pixel, std::string::npos) << run.output;
    // This takes the at.size() characters that end at the line end following "/pixel.gif ". They
    // must be the host and port, so the selector and the address sit on the same row.
    EXPECT_EQ(run.output.substr(run.output.find('\n', pixel) + 1 - at.size(), at.size()), at) << run.output;
    // A menu item is also expected with "?" in the type column.
    EXPECT_NE(run.output.find("?  Quillstream gopher test root"), std::string::npos) << run.output;

    // The host and selector as arguments, the type and port as options.
    const QuillOutcome docs = RunQuill({"gopher", "127.0.0.1", "/docs", "--type", "1", "--port", std::to_string(port)});
    // Given as separate arguments, the request reads the "/docs" menu, which lists the second
    // document.
    EXPECT_EQ(docs.status, 0) << docs.output;
    EXPECT_NE(docs.output.find("/docs/second.txt"), std::string::npos) << docs.output;
}

TEST_F(QuillGopher, DocumentsAreWhatCurlReceives)
{
    // This test uses a second peer, the one curl is compared against.
    QS_REQUIRE_PEER(port, "QS_PEER_PYGOPHER_PORT");
    const std::string url = "gopher://127.0.0.1:" + std::to_string(port);
    // Each item string is the type character followed by the selector. item[0] and item + 1 split
    // it into the two values CurlFetch takes.
    for (const char *item : {"0/hello.txt", "9/dots.bin", "g/pixel.gif"}) {
        const QuillOutcome run = RunQuill({"gopher", url + "/" + item});
        EXPECT_EQ(run.status, 0) << item;
        // The output must equal curl's octet for octet, with no table and no line-end change.
        EXPECT_EQ(run.output, CurlFetch(port, item[0], item + 1)) << item;
    }
    TemporaryDirectory dir("qs-quill-gopher");
    const std::string path = dir.path() + "/bytes.bin";
    // "%2e" in the URL is decoded, so the selector is "/bytes.bin", the same one fetched from curl
    // below.
    const QuillOutcome run = RunQuill({"gopher", url + "/9/bytes%2ebin", "--out", path});
    EXPECT_EQ(run.status, 0) << run.output;
    // With --out the document goes only to the file, and nothing is printed.
    EXPECT_EQ(run.output, "");
    std::ifstream file(path, std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(stored.str(), CurlFetch(port, '9', "/bytes.bin"));
}

TEST_F(QuillGopher, FailuresEndWithTheErrorAndStatusOne)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *shown;
    };
    // A port with no listener gives a refused connection and needs no peer.
    const std::string refused = "gopher://127.0.0.1:" + std::to_string(UnusedTcpPort()) + "/";
    // Status 1 is a failed transfer. Status 2 is a usage error: no URL, port 99999, the bad escape
    // "%zz", or a non-numeric type.
    const Case cases[] = {
        {{"gopher", refused}, 1, "error 10061: The connection has been refused by the remote host\n"},
        {{"gopher"}, 2, "usage: quill gopher URL-or-HOST"},
        {{"gopher", "gopher://127.0.0.1:99999/"}, 2, "usage: quill gopher"},
        {{"gopher", "gopher://127.0.0.1/9/%zz"}, 2, "usage: quill gopher"},
        {{"gopher", "127.0.0.1", "--type", "x"}, 2, "usage: quill gopher"},
    };
    for (const Case &c : cases) {
        const QuillOutcome run = RunQuill(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back();
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
    }
    // The cases above run without a peer; only the check below needs one.
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    // A selector that would inject a second line is refused before anything is sent.
    const QuillOutcome run = RunQuill({"gopher", "127.0.0.1", "/a\r\nb", "--port", std::to_string(port)});
    // The CR LF in the selector is refused with status 1 and the error below as the only output.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "error 10014: Invalid argument passed to function\n");
}

TEST_F(QuillGopher, DoDrivesTheControlInBothModes)
{
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    const std::string connect = "Connect(127.0.0.1, " + std::to_string(port) + ")";
    // The first GetItem leaves out its buffer argument. A blocking Select() and two GetItems
    // follow, then a switch to Blocking=false, a second Connect, and a Select that is answered
    // during the waits.
    const QuillOutcome run =
        RunQuill({"do", "Quillstream.GopherClient.6", connect, "GetItem(9, \"/bytes.bin\", , )", "GetItem(1, \"/\", \"\")",
                  "GetItem(0, \"/docs/first.txt\", \"\")", "Select()", "Blocking=false", connect, "wait(2000)",
                  "Select(1, \"/docs\")", "wait(3000)"});
    // A single failed step makes the whole run end with status 1.
    EXPECT_EQ(run.status, 1) << run.output;  // the first GetItem has no buffer
    // This is the tail of a "/docs" menu item reported with its host and port.
    const std::string docs = "/docs/second.txt\", \"127.0.0.1\", " + std::to_string(port) + ")\n";
    for (const std::string shown :
         {"error 0x80020005: Type mismatch\n", "event OnError(10014, \"Invalid argument passed to function\")\n",
          "event OnProgress(39, 39, 100)\nGetItem(0, \"/docs/first.txt\", \"\") = 0\n"
          "  Buffer = \"First document of the docs directory.\\r\\n\"\n",
          "event OnError(12256, \"Server closed data connection\")\nSelect() = 12256\n", "event OnConnect()\n",
          "Select(1, \"/docs\") = 0\n", "event OnDisconnect()\n"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
    EXPECT_NE(run.output.find(docs), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qs::test
