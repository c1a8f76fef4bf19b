/*
 * Wraps a session's socket as a byte stream that is plain until StartTls succeeds and is then
 * carried by a SecureChannel. ReadLine fills buffer_ from Receive and hands the unread range
 * between start_ and count_ to a LineReader through FeedBuffered, and Read drains that same range
 * before going to the network. Receive goes to the channel when there is one, otherwise it waits
 * and calls recv. WriteWhole loops until every byte is sent, and Close drops the buffered bytes
 * together with the channel.
 */
#include "core/secure/secure_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/error/last_error.h"
#include "core/net/socket_api.h"

namespace qs {
namespace {

// An asynchronous link never waits here, because the socket call itself reports would-block. A
// blocking link waits up to its timeout: 0 from the wait stores a timeout, and a negative result
// returns false without storing anything here.
bool WaitFor(const SecureTransport &link, std::uint32_t events)
{
    if (link.asynchronous)
        return true;
    const int ready = PumpingWait(link.socket, events, WaitLimit(link.timeout), link.check);
    if (ready == 0)
        SetErrorCode(qsErrorOperationTimeout);
    return ready > 0;
}

// When no network error is pending it stores would-block instead, so -1 comes back with an error
// code set.
int NetworkFailure()
{
    if (SetErrorFromNetwork() == 0)
        SetErrorCode(qsErrorOperationWouldBlock);
    return -1;
}

}  // namespace

bool SecureStream::StartTls(const SecureTransport &link, const char *host, const SecurityOptions *options,
                            bool validate, const char *trustFile)
{
    start_ = count_ = 0;
    std::shared_ptr<SecureChannel> channel = SecureChannel::Create();
    if (channel == nullptr || !channel->CopyOptions(options))
        return false;
    channel->SetValidation(validate);
    channel->SetTrustFile(trustFile);
    if (!channel->Connect(link, host))
        return false;
    // channel_ is replaced only after Connect succeeds; if any step fails, the previous channel_
    // is left as it was.
    channel_ = std::move(channel);
    return true;
}

int SecureStream::Receive(const SecureTransport &link, char *buffer, int capacity)
{
    if (channel_ != nullptr)
        return channel_->Receive(link, buffer, capacity);
    if (!WaitFor(link, kSocketReadable))
        return -1;
    const int got = sock::recv(link.socket, buffer, capacity, 0);
    return got >= 0 ? got : NetworkFailure();
}

int SecureStream::Read(const SecureTransport &link, char *buffer, int capacity)
{
    if (buffer == nullptr || capacity < 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    // Example: with count_ 100, start_ 40 and capacity 30, it copies 30 bytes and start_ becomes
    // 70.
    if (start_ < count_) {
        const std::size_t count = std::min(count_ - start_, static_cast<std::size_t>(capacity));
        std::memcpy(buffer, buffer_.get() + start_, count);
        start_ += count;
        return static_cast<int>(count);
    }
    // The network is read only once the buffer is empty, so one read never mixes buffered bytes
    // with new ones.
    return Receive(link, buffer, capacity);
}

int SecureStream::WriteWhole(const SecureTransport &link, const char *data, int size)
{
    if (data == nullptr || size < 0) {
        SetErrorCode(qsErrorInvalidParameter);
        return -1;
    }
    while (size > 0) {
        int sent;
        if (channel_ != nullptr) {
            sent = channel_->Send(link, data, size);
        } else {
            if (!WaitFor(link, kSocketWritable))
                return -1;
            sent = sock::send(link.socket, data, size, 0);
            if (sent < 0)
                return NetworkFailure();
        }
        // A channel's Send has already stored its error.
        if (sent < 0)
            return -1;
        // On an asynchronous link a partial send fails with would-block even though some bytes
        // went out. For example, with size 1000 and sent 600, the call returns -1.
        if (sent < size && link.asynchronous) {
            SetErrorCode(qsErrorOperationWouldBlock);
            return -1;
        }
        data += sent;
        size -= sent;
    }
    return 0;
}

int SecureStream::ReadLine(const SecureTransport &link, LineReader &reader, LineReader::Result *kind)
{
    // The buffer is allocated once, on the first line read.
    if (buffer_ == nullptr) {
        buffer_.reset(new (std::nothrow) char[kStreamBufferBytes]);
        if (buffer_ == nullptr) {
            SetErrorCode(qsErrorOutOfMemory);
            return -1;
        }
    }
    for (;;) {
        const LineReader::Result result = FeedBuffered(reader);
        if (result == LineReader::Result::Failed) {
            SetErrorCode(reader.Error());
            return -1;
        }
        if (result != LineReader::Result::NeedMore) {
            if (kind != nullptr)
                *kind = result;
            return 1;
        }
        // The buffer is refilled from its start. A Receive of 0 (the peer closed) or -1 goes
        // straight back to the caller.
        start_ = count_ = 0;
        const int got = Receive(link, buffer_.get(), static_cast<int>(kStreamBufferBytes));
        if (got <= 0)
            return got;
        count_ = static_cast<std::size_t>(got);
    }
}

LineReader::Result SecureStream::FeedBuffered(LineReader &reader)
{
    if (start_ >= count_)
        return LineReader::Result::NeedMore;
    std::size_t used = 0;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(buffer_.get() + start_);
    const LineReader::Result result = reader.Feed(ByteView(bytes, count_ - start_), used);
    // start_ advances only by what the reader used, so bytes after a complete line stay for the
    // next call.
    start_ += used;
    return result;
}

bool SecureStream::BufferedLine(LineReader &reader)
{
    const LineReader::Result result = FeedBuffered(reader);
    return result == LineReader::Result::Line || result == LineReader::Result::Data;
}

bool SecureStream::Close(const SecureTransport &link)
{
    start_ = count_ = 0;
    // The channel is moved out first, so channel_ is null even when Shutdown fails. A plain stream
    // just returns true.
    std::shared_ptr<SecureChannel> channel = std::move(channel_);
    return channel == nullptr || channel->Shutdown(link);
}

}  // namespace qs
