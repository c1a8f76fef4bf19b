// Events to several sinks: a typed C++ sink and dispatch sinks, in order, with in/out parameters.
#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include "platform/automation/invoke.h"
#include "platform/automation/typeinfo.h"
#include "tests/automation/sample.h"

using namespace qs::automation;

namespace {

using Log = std::vector<std::string>;

class TypedSink final : public Object<TypedSink, ISampleEventSink> {
  public:
    using Interfaces = InterfaceList<ISampleEventSink>;
    // The log is held by pointer and is not owned, so it must outlive the sink; onChange_ runs
    // after OnChange has logged its line, so a test can act on the connection point while an event
    // is being fired.
    TypedSink(Log *log, std::function<void()> onChange = {}) : log_(log), onChange_(std::move(onChange)) {}
    HRESULT OnChange(BSTR name) override
    {
        log_->push_back("typed OnChange " + Utf8FromBstr(name));
        if (onChange_)
            onChange_();
        return S_OK;
    }
    // The value arrives as an in/out VARIANT: it is read as a long, logged, then doubled and
    // written back through the reference, so 5 becomes 10 for the caller and for every sink after
    // this one.
    HRESULT OnCount(VARIANT *value) override
    {
        Variant v;
        VariantChangeType(&v, value, 0, VT_I4);
        log_->push_back("typed OnCount " + std::to_string(v.lVal));
        // StoreThrough writes into whatever the VARIANT refers to, converting to that type.
        return StoreThrough(value, Variant(static_cast<int>(v.lVal * 2)));
    }

  private:
    Log *log_;
    std::function<void()> onChange_;
};

// Each call to the sink logs one line: the label, the event's DISPID, then each argument as text.
// Every argument goes through Deref first, and the tests expect the in/out count to appear as its
// current value, so "dispatch 2 10" follows a typed sink that doubled 5.
ComPtr<IDispatch> RecordingSink(Log *log, const char *label)
{
    // The label is copied into a std::string that the lambda captures by value, so the caller's
    // char pointer need not outlive the sink; the log is captured by pointer and must.
    std::string prefix = label;
    return ComPtr<IDispatch>::Attach(new DispatchSink([log, prefix](DISPID id, std::span<VARIANT> args) {
        std::string line = prefix + " " + std::to_string(id);
        for (VARIANT &a : args)
            line += " " + Variant(Deref(a)).text();
        log->push_back(line);
    }));
}

// Implements only IPersist, so it offers no event interface, and Advise is expected to refuse it.
class NoEventsAtAll final : public Object<NoEventsAtAll, IPersist> {
  public:
    using Interfaces = InterfaceList<IPersist>;
    HRESULT GetClassID(CLSID *) override { return E_NOTIMPL; }
};

// Each test gets a new Sample, the connection point for its event interface, and the Name "N" that
// OnChange reports.
class Events : public ::testing::Test {
  protected:
    void SetUp() override
    {
        sample = ComPtr<Sample>::Attach(new Sample);
        ASSERT_EQ(sample->FindConnectionPoint(kSampleEventsIid, point.Out()), S_OK);
        PutProperty(static_cast<ISample *>(sample.get()), "Name", Variant("N"));
    }
    // Sample::Notify fires OnChange and then OnCount; seen receives the in/out value after every
    // connected sink has had its turn.
    LONG Notify(LONG value)
    {
        LONG seen = 0;
        EXPECT_EQ(sample->Notify(value, &seen), S_OK);
        return seen;
    }

    ComPtr<Sample> sample;
    ComPtr<IConnectionPoint> point;
    Log log;
};

TEST_F(Events, EverySinkInTheOrderItConnected)
{
    DWORD typed = 0, dispatch = 0;
    ComPtr<TypedSink> first = ComPtr<TypedSink>::Attach(new TypedSink(&log));
    ComPtr<IDispatch> second = RecordingSink(&log, "dispatch");
    ASSERT_EQ(point->Advise(first.get(), &typed), S_OK);
    ASSERT_EQ(point->Advise(second.get(), &dispatch), S_OK);
    // Each connection gets its own cookie, which is what lets one sink be disconnected and not the
    // other.
    EXPECT_NE(typed, dispatch);
    // The typed sink doubles the in/out value; the dispatch sink after it sees the doubled value.
    EXPECT_EQ(Notify(5), 10);
    // Events go to sinks in the order they connected, and each event reaches every sink before the
    // next event starts: OnChange (DISPID 1) to both sinks, then OnCount (DISPID 2) to both.
    EXPECT_EQ(log, (Log{"typed OnChange N", "dispatch 1 N", "typed OnCount 5", "dispatch 2 10"}));

    log.clear();
    ASSERT_EQ(point->Unadvise(typed), S_OK);
    // With the typed sink gone nothing doubles the value, so 6 comes back unchanged.
    EXPECT_EQ(Notify(6), 6);
    EXPECT_EQ(log, (Log{"dispatch 1 N", "dispatch 2 6"}));
    // A cookie that has already been disconnected is refused the second time.
    EXPECT_EQ(point->Unadvise(typed), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(dispatch), S_OK);
    EXPECT_EQ(sample->eventPoint().sinkCount(), 0u);
}

TEST_F(Events, ASinkMayDisconnectAnotherWhileEventsRun)
{
    DWORD firstCookie = 0, secondCookie = 0;
    ComPtr<IDispatch> second = RecordingSink(&log, "second");
    // The callback captures point and secondCookie by reference; Advise fills secondCookie before
    // any event fires, so the callback disconnects the second sink during the first OnChange.
    ComPtr<TypedSink> first = ComPtr<TypedSink>::Attach(new TypedSink(&log, [&] { point->Unadvise(secondCookie); }));
    ASSERT_EQ(point->Advise(first.get(), &firstCookie), S_OK);
    ASSERT_EQ(point->Advise(second.get(), &secondCookie), S_OK);
    second.Reset();  // the connection holds the last reference
    Notify(1);
    // The second sink is disconnected during the very OnChange that was about to reach it, and it
    // receives neither that event nor the later OnCount.
    EXPECT_EQ(log, (Log{"typed OnChange N", "typed OnCount 1"})) << "a sink disconnected meanwhile gets nothing";
}

TEST_F(Events, RefusedConnectionsAndEvents)
{
    DWORD cookie = 0;
    ComPtr<NoEventsAtAll> stranger = ComPtr<NoEventsAtAll>::Attach(new NoEventsAtAll);
    EXPECT_EQ(point->Advise(stranger.get(), &cookie), CONNECT_E_CANNOTCONNECT);
    // A null sink is rejected with E_POINTER rather than CONNECT_E_CANNOTCONNECT.
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    ComPtr<IConnectionPoint> other;
    // Only the event interface has a connection point; asking for the object's own interface finds
    // none.
    EXPECT_EQ(sample->FindConnectionPoint(ISample::kIid, other.Out()), CONNECT_E_NOCONNECTION);
    IID iid;
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kSampleEventsIid);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.Out()), S_OK);
    EXPECT_EQ(back.get(), static_cast<IConnectionPointContainer *>(sample.get()));

    ComPtr<IDispatch> sink = RecordingSink(&log, "s");
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    // Fire checks its arguments against the event's description: DISPID 9 is no event, and
    // OnChange (DISPID 1) takes exactly one argument, so both zero and two arguments are refused.
    // None of these refused calls writes to the log.
    EXPECT_EQ(sample->eventPoint().Fire(9), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(sample->eventPoint().Fire(1), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(sample->eventPoint().Fire(2, Variant(1), Variant(2)), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(sample->eventPoint().Fire(1, 42), S_OK) << "arguments convert to the event's types";
    EXPECT_EQ(log, (Log{"s 1 42"}));
    std::vector<ComPtr<IDispatch>> many;
    HRESULT hr = S_OK;
    // The size bound keeps the loop finite even if Advise never fails; one sink is already
    // connected, so the limit is reached before the bound is.
    while (SUCCEEDED(hr) && many.size() <= kMaxSinks) {
        many.push_back(RecordingSink(&log, "m"));
        hr = point->Advise(many.back().get(), &cookie);
    }
    EXPECT_EQ(hr, CONNECT_E_ADVISELIMIT);
}

TEST_F(Events, TheEventInterfaceFromTheObjectsTypeInformation)
{
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(GetEventTypeInfo(static_cast<ISample *>(sample.get()), events.Out()), S_OK);
    TYPEATTR attr;
    ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr.guid, kSampleEventsIid);
    Bstr name;
    // Member id 2 in the event type information is OnCount, the same DISPID the recording sinks
    // log for it.
    ASSERT_EQ(events->GetDocumentation(2, name.Out(), nullptr), S_OK);
    EXPECT_EQ(name.utf8(), "OnCount");
}

TEST_F(Events, FrozenEventsAreCounted)
{
    ComPtr<IControl> control;
    ASSERT_EQ(sample->QueryInterface(IControl::kIid, control.OutVoid()), S_OK);
    // Freezes nest: each TRUE raises the count by one and each FALSE lowers it.
    control->FreezeEvents(TRUE);
    control->FreezeEvents(TRUE);
    EXPECT_EQ(sample->lastFreezeCount, 2);
    control->FreezeEvents(FALSE);
    EXPECT_EQ(sample->lastFreezeCount, 1);
    control->FreezeEvents(FALSE);
    EXPECT_EQ(sample->lastFreezeCount, 0);
    // A marker value is written straight into the field; after the count is back to zero, another
    // thaw leaves the marker as it is.
    sample->lastFreezeCount = -1;
    control->FreezeEvents(FALSE);
    EXPECT_EQ(sample->lastFreezeCount, -1) << "an unmatched thaw is no change";
    control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
    EXPECT_EQ(sample->lastAmbient, DISPID_AMBIENT_USERMODE);
}

}  // namespace
