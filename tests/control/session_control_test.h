// Fixture for a control with sessions (finger, whois and those to come), driven by name as a script host
// drives it: the control, its dispatch driver and its event listener, methods whose result is the Error
// value, Read into a byte array until the server closes, and the asynchronous way of reading in OnRead
// handlers until OnDisconnect.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/safearray.h"
#include "tests/control/dispatch_driver.h"
#include "tests/core/control_events.h"
#include "tests/core/peer_answers.h"

namespace qs::test {

// One Read of the driven control into a byte array of `size`: the count; the bytes read are appended to
// `data`.
inline LONG ReadBlock(DispatchDriver &driver, std::string *data, LONG size = 4096)
{
    using automation::Variant;
    Variant buffer = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size)), VT_UI1);
    Variant count;
    EXPECT_EQ(driver.Call("Read", {Variant::Ref(&buffer)}, &count), S_OK);
    if (count.vt != VT_I4)
        return -999;
    if (count.lVal > 0) {
        void *bytes = nullptr;
        SafeArrayAccessData(buffer.parray, &bytes);
        data->append(static_cast<const char *>(bytes), static_cast<std::size_t>(count.lVal));
        SafeArrayUnaccessData(buffer.parray);
    }
    return count.lVal;
}

template <class Control>
class SessionControlTest : public ::testing::Test {
  protected:
    using Variant = automation::Variant;
    using Events = std::vector<std::string>;

    // The OnError events of the session failures every such control meets.
    static constexpr const char *kRefused = "OnError(10061, The connection has been refused by the remote host)";
    static constexpr const char *kTimedOut = "OnError(10060, The specified operation has timed out)";
    static constexpr const char *kCanceled = "OnError(10004, The blocking operation has been canceled)";
    static constexpr const char *kNotConnected = "OnError(10057, No connection established with remote host)";

    void SetUp() override
    {
        client_ = new Control;
        driver_.emplace(static_cast<typename Control::DispatchInterface *>(client_));
        events_.emplace(driver_->control());
        client_->Release();
    }
    // The listener goes first: it holds the connection point the driver's control owns.
    void TearDown() override
    {
        events_.reset();
        driver_.reset();
    }

    // Calls a method whose result is the Error value and gives that back (-999 when it is not a long).
    // The call's own result goes to `*hr` when given, else it must be S_OK.
    LONG ErrorResult(const char *method, std::vector<Variant> args, HRESULT *hr = nullptr)
    {
        Variant error;
        const HRESULT result = driver_->Call(method, std::move(args), &error);
        if (hr != nullptr)
            *hr = result;
        else
            EXPECT_EQ(result, S_OK) << method;
        return error.vt == VT_I4 ? error.lVal : -999;
    }
    LONG Connect(std::vector<Variant> args, HRESULT *hr = nullptr)
    {
        return ErrorResult("Connect", std::move(args), hr);
    }

    // One Read of this fixture's control (see test::ReadBlock).
    LONG ReadBlock(std::string *data, LONG size = 4096) { return test::ReadBlock(*driver_, data, size); }
    // Reads until Read returns 0 or -1 (`*last`), or `limit` bytes came.
    std::string ReadAll(LONG *last, std::size_t limit = 64u << 20)
    {
        std::string data;
        LONG n = 0;
        while (data.size() < limit && (n = ReadBlock(&data)) > 0) {
        }
        *last = n;
        return data;
    }
    bool PumpUntilEvent(const std::string &name)
    {
        return PumpUntil([&] { return events_->Saw(name); });
    }
    // From now on each OnRead reads one block into `*data`.
    void ReadOnEachOnRead(std::string *data)
    {
        events_->SetHandler([this, data](const std::string &name) {
            if (name == "OnRead")
                ReadBlock(data);
        });
    }
    // Asynchronously: Connect with `args`, read in OnRead handlers until OnDisconnect, then what is still
    // waiting, which must end with 0.
    std::string ReadThroughEvents(std::vector<Variant> args)
    {
        std::string answer;
        ReadOnEachOnRead(&answer);
        EXPECT_EQ(driver_->Put("Blocking", Variant(false)), S_OK);
        EXPECT_EQ(Connect(std::move(args)), 0);
        EXPECT_TRUE(PumpUntilEvent("OnDisconnect")) << ::testing::PrintToString(events_->seen());
        events_->SetHandler({});
        LONG last = -1;
        answer += ReadAll(&last);
        EXPECT_EQ(last, 0) << ::testing::PrintToString(events_->seen());
        return answer;
    }

    Control *client_ = nullptr;
    std::optional<DispatchDriver> driver_;
    std::optional<ControlEvents> events_;
};

}  // namespace qs::test
