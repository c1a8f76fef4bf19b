// GopherClient driven by name, as a script host drives it, in both modes, against Gophernicus (with curl
// as the reference client) and the scripted hostile server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gopher/control/gopher_client.h"
#include "platform/automation/safearray.h"
#include "platform/base/clipboard.h"
#include "tests/control/session_control_test.h"
#include "tests/control/temporary_directory.h"
#include "tests/core/peers.h"
#include "tests/gopher/curl_fetch.h"
#include "tests/gopher/scripted_gopher.h"

namespace qs::gopher {
namespace {

class GopherControlTest : public test::SessionControlTest<GopherClient> {
  protected:
    LONG Connect(int port, HRESULT *hr = nullptr)
    {
        return SessionControlTest::Connect({Variant("127.0.0.1"), Variant(port)}, hr);
    }
    std::vector<std::string> ItemLists()
    {
        std::vector<std::string> items;
        for (const std::string &event : events_->seen()) {
            if (event.rfind("OnItemList(", 0) == 0)
                items.push_back(event);
        }
        return items;
    }
    // The events taken, with repeats in a row folded into one: Progress follows the clock, so a slow
    // server gets more of them.
    Events TakeFolded()
    {
        Events folded;
        for (std::string &event : events_->Take()) {
            if (folded.empty() || folded.back() != event)
                folded.push_back(std::move(event));
        }
        return folded;
    }
    static std::string ArrayBytes(const Variant &array)
    {
        void *bytes = nullptr;
        SafeArrayAccessData(array.parray, &bytes);
        std::string data(static_cast<const char *>(bytes), automation::ArrayElementCount(array.parray));
        SafeArrayUnaccessData(array.parray);
        return data;
    }
};

TEST_F(GopherControlTest, BlockingSelectRaisesEachItemAndTheServerClosesAfterIt)
{
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    ASSERT_EQ(Connect(port), 0);
    EXPECT_EQ(driver_->Text("Connected"), "True");
    EXPECT_EQ(ErrorResult("Select", {Variant(1), Variant("/docs")}), 0);
    EXPECT_EQ(driver_->Long("ItemType"), 1);
    EXPECT_EQ(driver_->Text("ItemSelector"), "/docs");
    const std::vector<std::string> items = ItemLists();
    const std::string port_ = std::to_string(port);
    std::string all;
    for (const std::string &item : items)
        all += item + "\n";
    EXPECT_NE(all.find(", /docs/first.txt, 127.0.0.1, " + port_ + ")"), std::string::npos) << all;
    EXPECT_NE(all.find(", /docs/second.txt, 127.0.0.1, " + port_ + ")"), std::string::npos) << all;
    EXPECT_EQ(events_->Sequence(), (Events{"OnItemList"}));

    // One request per connection: the next needs a new one.
    events_->Take();
    EXPECT_EQ(ErrorResult("Select", {Variant(1), Variant("")}), 12256);
    EXPECT_EQ(events_->Take(), Events{"OnError(12256, Server closed data connection)"});
    ASSERT_EQ(Connect(port), 0);
    EXPECT_EQ(ErrorResult("Select", {Variant::Missing(), Variant("")}), 0);  // ItemType from its property
    EXPECT_EQ(ItemLists().size(), 9u);        // the gophermap's seven and the server's footer of two
}

TEST_F(GopherControlTest, GetItemIntoTextAndByteArrays)
{
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    const std::string bytes = test::CurlFetch(port, '9', "/bytes.bin");
    ASSERT_EQ(bytes.size(), 256u);

    // A null array by reference receives one of the item's size.
    ASSERT_EQ(Connect(port), 0);
    Variant array = Variant::Array(nullptr, VT_UI1);
    Variant length;
    EXPECT_EQ(ErrorResult("GetItem", {Variant(9), Variant("/bytes.bin"), Variant::Ref(&array), Variant::Ref(&length)}), 0);
    EXPECT_EQ(length.lVal, 256);
    EXPECT_EQ(ArrayBytes(array), bytes);
    EXPECT_EQ(TakeFolded(), Events{"OnProgress(256, 256, 100)"});

    // Text.
    ASSERT_EQ(Connect(port), 0);
    Variant text("old");
    EXPECT_EQ(ErrorResult("GetItem", {Variant(0), Variant("/hello.txt"), Variant::Ref(&text)}), 0);
    EXPECT_EQ(text.text(), test::CurlFetch(port, '0', "/hello.txt"));

    // A fixed array keeps what fits, and says the rest did not.
    ASSERT_EQ(Connect(port), 0);
    Variant small = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, 10), VT_UI1);
    Variant count;
    events_->Take();
    EXPECT_EQ(ErrorResult("GetItem", {Variant(9), Variant("/bytes.bin"), Variant::Ref(&small), Variant::Ref(&count)}),
              10023);
    EXPECT_EQ(count.lVal, 10);
    EXPECT_EQ(ArrayBytes(small), bytes.substr(0, 10));
    EXPECT_EQ(TakeFolded(), (Events{"OnProgress(256, 256, 100)", "OnError(10023, The specified buffer is too small)"}));

    // Menus are not documents; other buffer types do not fit.
    ASSERT_EQ(Connect(port), 0);
    EXPECT_EQ(ErrorResult("GetItem", {Variant(1), Variant("/"), Variant::Ref(&text)}), 10014);
    HRESULT hr = S_OK;
    Variant number(5);
    ErrorResult("GetItem", {Variant(9), Variant("/bytes.bin"), Variant::Ref(&number)}, &hr);
    EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
}

// A document one octet longer than the longest text fails with 10055 through the error path (result,
// LastError, LastErrorString, OnError) like every other failure, and leaves the buffer alone. (The
// library once read twice as much, so such a document failed only when stored, with a bare "Out of
// memory" raised and no error state.)
TEST_F(GopherControlTest, GetItemPastTheLongestTextFailsAsAnyFailure)
{
    test::ScriptedGopher server(test::ScriptedGopher::Act::LargeDocument, {}, std::size_t{kMaxBstrChars} + 1);
    ASSERT_EQ(Connect(server.port()), 0);
    events_->Take();
    Variant text("old");
    Variant length;
    EXPECT_EQ(ErrorResult("GetItem", {Variant(9), Variant("/large"), Variant::Ref(&text), Variant::Ref(&length)}),
              10055);
    EXPECT_EQ(driver_->Long("LastError"), 10055);
    EXPECT_EQ(driver_->Text("LastErrorString"), "No buffer space available");
    const Events events = TakeFolded();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "OnError(10055, No buffer space available)");
    EXPECT_EQ(text.text(), "old");
    EXPECT_EQ(length.lVal, 0);
}

TEST_F(GopherControlTest, StoreItemIntoAFileAndOntoTheClipboard)
{
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    test::TemporaryDirectory dir("gopher-control");
    const std::string path = dir.path() + "/dots.bin";
    ASSERT_EQ(Connect(port), 0);
    EXPECT_EQ(ErrorResult("StoreItem", {Variant(9), Variant("/dots.bin"), Variant(path)}), 0);
    std::ifstream file(path, std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(stored.str(), test::CurlFetch(port, '9', "/dots.bin"));

    ASSERT_EQ(Connect(port), 0);
    EXPECT_EQ(ErrorResult("StoreItem", {Variant(0), Variant("/docs/first.txt"), Variant("")}), 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL block = GetClipboardData(CF_TEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(block))), test::CurlFetch(port, '0', "/docs/first.txt"));
    GlobalUnlock(block);
    CloseClipboard();
}

TEST_F(GopherControlTest, AsynchronousSelectDeliversItemsThroughEvents)
{
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    events_->SetHandler([this](const std::string &name) {
        if (name == "OnConnect")
            EXPECT_EQ(ErrorResult("Select", {Variant(1), Variant("/docs")}), 0);
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_EQ(Connect(port), 0);
    ASSERT_TRUE(PumpUntilEvent("OnDisconnect")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(events_->Sequence(), (Events{"OnConnect", "OnItemList", "OnDisconnect"}));
    std::string all;
    for (const std::string &item : ItemLists())
        all += item + "\n";
    EXPECT_NE(all.find(", /docs/second.txt, 127.0.0.1, "), std::string::npos) << all;
}

// Connected asynchronously, then switched to blocking: the transfer still reports its progress.
TEST_F(GopherControlTest, SwitchedToBlockingKeepsProgress)
{
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_EQ(Connect(port), 0);
    ASSERT_TRUE(PumpUntilEvent("OnConnect"));
    ASSERT_EQ(driver_->Put("Blocking", Variant(true)), S_OK);
    events_->Take();
    Variant text;
    EXPECT_EQ(ErrorResult("GetItem", {Variant(0), Variant("/docs/first.txt"), Variant::Ref(&text)}), 0);
    EXPECT_EQ(TakeFolded(), Events{"OnProgress(39, 39, 100)"});
    EXPECT_EQ(text.text(), test::CurlFetch(port, '0', "/docs/first.txt"));
}

TEST_F(GopherControlTest, ReadGivesTheRawAnswerOfSelect)
{
    QS_REQUIRE_PEER(port, "QS_PEER_GOPHER_PORT");
    ASSERT_EQ(Connect(port), 0);
    EXPECT_EQ(ErrorResult("Select", {Variant(0), Variant("/hello.txt")}), 0);
    LONG last = -1;
    EXPECT_EQ(ReadAll(&last), test::CurlFetch(port, '0', "/hello.txt"));
    EXPECT_EQ(last, 0);
}

// A time-out is the method's error, reported once; asynchronously a listing that stalls ends with it.
TEST_F(GopherControlTest, StalledServerTimesOutInBothModes)
{
    test::ScriptedGopher stall(test::ScriptedGopher::Act::Stall, "1One\t/1\th\t70\r\n");
    ASSERT_EQ(driver_->Put("Timeout", Variant(1)), S_OK);
    ASSERT_EQ(Connect(stall.port()), 0);
    Variant text;
    EXPECT_EQ(ErrorResult("GetItem", {Variant(0), Variant("/s"), Variant::Ref(&text)}), 10060);
    EXPECT_EQ(events_->Take(), Events{kTimedOut});
    EXPECT_EQ(driver_->Long("LastError"), 10060);

    events_->SetHandler([this](const std::string &name) {
        if (name == "OnConnect")
            EXPECT_EQ(ErrorResult("Select", {Variant(1), Variant("/")}), 0);
    });
    ASSERT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
    ASSERT_EQ(Connect(stall.port()), 0);
    ASSERT_TRUE(PumpUntilEvent("OnError")) << ::testing::PrintToString(events_->seen());
    EXPECT_EQ(events_->seen(), (Events{"OnConnect()", "OnItemList(1, One, /1, h, 70)", kTimedOut}));
    EXPECT_EQ(driver_->Long("Handle"), -1);
}

}  // namespace
}  // namespace qs::gopher
