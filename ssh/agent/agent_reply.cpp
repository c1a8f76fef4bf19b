/*
 * Frames agent replies and parses the two answers the client uses. AgentReplyReader fills a
 * four-octet big-endian length, then collects the body until it reaches that length; Fail records
 * the error, drops the body and the state stays Failed. The parsers check the type byte through
 * CheckType, read fields with WireReader, and write their output only once the whole message has
 * parsed.
 */
#include "ssh/agent/agent_reply.h"

#include <algorithm>

#include "ssh/agent/agent_messages.h"

namespace qs::ssh {
namespace {

// The least a record of the identities answer takes: two empty strings.
constexpr std::size_t kMinIdentityBytes = 8;

ErrorCode Malformed() { return MakeErrorCode(qsErrorInvalidServerResponse); }

// The type byte of a reply: 0 when it is `expected`, else the error it stands for.
ErrorCode CheckType(WireReader &reader, std::uint8_t expected)
{
    std::uint8_t type;
    if (!reader.U8(type))
        return Malformed();
    if (type == expected)
        return 0;
    // An agent's FAILURE means it refused the key or request; any other type is a protocol
    // mismatch.
    return MakeErrorCode(type == kAgentFailure ? qsErrorAccessDenied : qsErrorUnexpectedServerResponse);
}

}  // namespace

AgentReplyReader::State AgentReplyReader::Fail(ErrorCode error)
{
    error_ = error;
    body_.clear();
    return state_ = State::Failed;
}

AgentReplyReader::State AgentReplyReader::Feed(ByteView bytes)
{
    // Failed is final: later bytes are ignored and the first error is kept.
    if (state_ == State::Failed)
        return state_;
    if (state_ == State::Complete)
        return bytes.empty() ? state_ : Fail(Malformed());
    // The header may arrive split across calls; headerBytes_ counts how many of its four octets
    // have come.
    if (headerBytes_ < header_.size()) {
        const std::size_t take = std::min(header_.size() - headerBytes_, bytes.size());
        std::copy_n(bytes.begin(), take, header_.begin() + static_cast<std::ptrdiff_t>(headerBytes_));
        headerBytes_ += take;
        bytes = bytes.subspan(take);
        if (headerBytes_ < header_.size())
            return state_;
        // Big-endian: header octets 00 00 01 02 give a length of 258.
        length_ = static_cast<std::size_t>(header_[0]) << 24 | static_cast<std::size_t>(header_[1]) << 16 |
                  static_cast<std::size_t>(header_[2]) << 8 | header_[3];
        if (length_ == 0)
            return Fail(Malformed());
        if (length_ > kMaxAgentMessage)
            return Fail(MakeErrorCode(qsErrorOutOfBuffers));
        body_.reserve(length_);
    }
    // Bytes beyond the announced length cannot belong to this reply, so they fail it even though
    // the body itself is whole.
    const std::size_t take = std::min(length_ - body_.size(), bytes.size());
    body_.insert(body_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    if (take < bytes.size())
        return Fail(Malformed());
    if (body_.size() == length_)
        state_ = State::Complete;
    return state_;
}

ErrorCode ParseIdentitiesAnswer(ByteView message, std::vector<AgentIdentity> &identities)
{
    identities.clear();
    WireReader reader(message);
    if (const ErrorCode error = CheckType(reader, kAgentIdentitiesAnswer); error != 0)
        return error;
    std::uint32_t count;
    // A count the remaining bytes cannot hold is refused before anything is reserved for it.
    if (!reader.U32(count) || count > reader.Remaining() / kMinIdentityBytes)
        return Malformed();
    std::vector<AgentIdentity> parsed;
    parsed.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ByteView blob;
        std::string_view comment, type;
        if (!reader.String(blob) || !reader.Text(comment))
            return Malformed();
        WireReader key(blob);
        // The key type is the first string inside the public blob.
        if (!key.Text(type) || type.empty())
            return Malformed();
        parsed.push_back({{blob.begin(), blob.end()}, std::string(type), std::string(comment)});
    }
    // Trailing bytes after the last record are refused.
    if (!reader.Finish())
        return Malformed();
    // Assigned only on success, so a failed parse leaves the cleared list.
    identities = std::move(parsed);
    return 0;
}

ErrorCode ParseSignResponse(ByteView message, std::string_view algorithm, std::vector<std::uint8_t> &signature)
{
    signature.clear();
    WireReader reader(message);
    if (const ErrorCode error = CheckType(reader, kAgentSignResponse); error != 0)
        return error;
    ByteView blob, value;
    std::string_view name;
    if (!reader.String(blob) || !reader.Finish())
        return Malformed();
    WireReader inner(blob);
    // The inner blob is the algorithm name followed by a non-empty signature value, with nothing
    // after them.
    if (!inner.Text(name) || name != algorithm || !inner.String(value) || value.empty() || !inner.Finish())
        return Malformed();
    // The whole blob is returned, name included, not only the value.
    signature.assign(blob.begin(), blob.end());
    return 0;
}

}  // namespace qs::ssh
