// Byte-exactness: streams through the channel to a TLS echo (socat in front of cat), across a relay that
// cuts and joins records at random, compared byte for byte with the resident size held flat.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/error/last_error.h"
#include "core/net/socket_api.h"
#include "tests/secure/tls_fixture.h"

namespace qs::test {
namespace {

constexpr std::uint64_t kBlockingBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kAsynchronousBytes = std::uint64_t{16} << 20;
constexpr std::size_t kMaxWrite = 256 * 1024;     // several records per send
constexpr std::uint64_t kInFlight = 1 << 20;      // written and not yet read back
constexpr long kPeakGrowthLimitKiB = 64 * 1024;
constexpr std::size_t kPatternLength = 1048573;   // no power of two: a lost or doubled piece shows

class SecureBulkTest : public TlsFixture {
  protected:
    void SetUp() override
    {
        TlsFixture::SetUp();
        pattern_.resize(kPatternLength);
        std::mt19937 random(7);
        for (char &byte : pattern_)
            byte = static_cast<char>(random());
        echo_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"socat",
                                     "OPENSSL-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" +
                                         File("good.pem") + ",key=" + File("good.key"),
                                     "EXEC:cat"},
            Log());
        ASSERT_TRUE(echo_->ready());
    }

    // The stream's bytes from `offset` on, `size` of them, into `out`.
    void Expected(std::uint64_t offset, std::size_t size, char *out) const
    {
        for (std::size_t i = 0; i < size; ++i)
            out[i] = pattern_[(offset + i) % kPatternLength];
    }

    // Reads back what is waiting (asynchronous) or up to `until` (blocking), checking every byte.
    bool ReadBack(SecureChannel &channel, const SecureTransport &link, std::uint64_t until, std::uint64_t &read)
    {
        std::vector<char> buffer(64 * 1024), expected(64 * 1024);
        while (read < until) {
            const int got = channel.Receive(link, buffer.data(), static_cast<int>(buffer.size()));
            if (got < 0 && link.asynchronous && GetErrorCode() == MakeErrorCode(qsErrorOperationWouldBlock))
                return true;
            if (got <= 0) {
                ADD_FAILURE() << "receive ended at " << read << ": " << got << " error " << GetErrorCode();
                return false;
            }
            Expected(read, static_cast<std::size_t>(got), expected.data());
            if (std::memcmp(buffer.data(), expected.data(), static_cast<std::size_t>(got)) != 0) {
                ADD_FAILURE() << "bytes differ in the piece at " << read;
                return false;
            }
            read += static_cast<std::uint64_t>(got);
            if (link.asynchronous && !channel.HasBuffered())
                return true;
        }
        return true;
    }

    std::string pattern_;
    std::unique_ptr<ServerProcess> echo_;
};

TEST_F(SecureBulkTest, OneGibibyteThroughRecordsCutAndJoined)
{
    SplittingRelay relay(echo_->port(), 11);
    SecureTransport link = Connect(relay.port());
    auto channel = TestChannel();
    ASSERT_TRUE(channel->Connect(link, "localhost")) << GetErrorCode();
    std::mt19937 random(3);
    std::vector<char> piece(kMaxWrite);
    std::uint64_t written = 0, read = 0;
    long before = 0;
    while (written < kBlockingBytes) {
        const std::size_t size = std::min<std::uint64_t>(1 + random() % kMaxWrite, kBlockingBytes - written);
        Expected(written, size, piece.data());
        ASSERT_EQ(channel->Send(link, piece.data(), static_cast<int>(size)), static_cast<int>(size)) << GetErrorCode();
        written += size;
        if (written > kInFlight)
            ASSERT_TRUE(ReadBack(*channel, link, written - kInFlight, read));
        if (before == 0 && written > (std::uint64_t{64} << 20))
            before = PeakResidentKiB();
    }
    ASSERT_TRUE(ReadBack(*channel, link, written, read));
    EXPECT_EQ(read, kBlockingBytes);
    const long after = PeakResidentKiB();
    std::printf("peak resident %ld KiB after 64 MiB, %ld KiB after 1 GiB\n", before, after);
    EXPECT_LT(after - before, kPeakGrowthLimitKiB);
    EXPECT_TRUE(channel->Shutdown(link));
}

// A non-blocking socket that fills up keeps the rest of a sealed record and sends it first next time;
// nothing is lost or sent twice.
TEST_F(SecureBulkTest, FullSocketKeepsTheUnsentRecord)
{
    SplittingRelay relay(echo_->port(), 5);
    SecureTransport link = Connect(relay.port());
    auto channel = TestChannel();
    ASSERT_TRUE(channel->Connect(link, "localhost")) << GetErrorCode();
    ws::u_long nonBlocking = 1;
    ASSERT_EQ(sock::ioctlsocket(link.socket, ws::FIONBIO, &nonBlocking), 0);
    // A small send buffer fills within a few records.
    const int sendBuffer = 4096;
    sock::setsockopt(link.socket, ws::SOL_SOCKET, ws::SO_SNDBUF, reinterpret_cast<const char *>(&sendBuffer),
                     sizeof sendBuffer);
    link.asynchronous = true;
    std::mt19937 random(9);
    std::vector<char> piece(kMaxWrite);
    std::uint64_t written = 0, read = 0;
    int shortSends = 0;
    while (read < kAsynchronousBytes) {
        if (written < kAsynchronousBytes) {
            const std::size_t size = std::min<std::uint64_t>(1 + random() % kMaxWrite, kAsynchronousBytes - written);
            Expected(written, size, piece.data());
            const int taken = channel->Send(link, piece.data(), static_cast<int>(size));
            if (taken < 0)
                ASSERT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOperationWouldBlock));
            else
                written += static_cast<std::uint64_t>(taken);
            shortSends += taken >= 0 && static_cast<std::size_t>(taken) < size ? 1 : 0;
        } else if (channel->Flush(link) < 0) {
            ASSERT_EQ(GetErrorCode(), MakeErrorCode(qsErrorOperationWouldBlock));
        }
        ASSERT_TRUE(ReadBack(*channel, link, kAsynchronousBytes, read));
        PumpingWait(link.socket, kSocketReadable | kSocketWritable, 100);
    }
    EXPECT_EQ(read, kAsynchronousBytes);
    EXPECT_GT(shortSends, 0) << "the socket never filled up";
}

}  // namespace
}  // namespace qs::test
