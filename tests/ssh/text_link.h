// A ServiceLink that writes down every message the client sends as one line of text, for tests that
// script the server's side message by message.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ssh/engine/messages.h"
#include "ssh/engine/service_link.h"
#include "ssh/wire/wire_writer.h"
#include "tests/ssh/test_bytes.h"

namespace qs::ssh::test {

// A message as the server would send it: the type byte, then what `fields` writes.
inline Bytes Message(std::uint8_t type, const std::function<void(WireWriter &)> &fields = {})
{
    // Only the payload is built, with no packet framing, so tests can hand it straight to a
    // handler or seal it themselves.
    Bytes out;
    WireWriter w(out, 1 << 20);
    w.U8(type);
    if (fields)
        fields(w);
    return out;
}

// Takes the transport's place under the user-authentication machine. Nothing is framed or
// encrypted: each outgoing payload is decoded and appended to `sent` as one readable line, so a
// test compares a whole conversation with a vector of strings.
class TextLink final : public ServiceLink {
  public:
    bool Send(ByteView payload) override { return Record(payload, ""); }
    // Hidden sends are decoded the same way and gain a trailing " [hidden]". That marker is how
    // the tests see that a password went out through the padded path.
    bool SendHidden(ByteView payload) override { return Record(payload, " [hidden]"); }
    void Disconnect(std::uint32_t reason, std::string_view message) override
    {
        // The space before the message is added only when the message is non-empty, so a bare
        // reason reads like "DISCONNECT 2".
        sent.push_back("DISCONNECT " + std::to_string(reason) + (message.empty() ? "" : " ") + std::string(message));
    }
    bool Rekey() override
    {
        sent.push_back("REKEY");
        // Always reports success, so a caller that re-keys never sees a failure from this link.
        return true;
    }
    bool Holding() const override { return holding; }

    std::vector<std::string> sent;
    bool holding = false;  // as the transport while keys change

  private:
    static std::string Flag(bool value) { return value ? " TRUE" : " FALSE"; }

    // A branch fires only when the type matches and every field it reads parses. Otherwise the
    // chain falls through, and an unrecognised or short message ends as "MESSAGE <type>". It
    // always returns true, so a send through this link never fails.
    bool Record(ByteView payload, const char *how)
    {
        WireReader r(payload);
        std::uint8_t type = 0;
        std::string_view a, b, c, d;
        std::uint32_t x = 0, y = 0, z = 0;
        bool flag = false;
        std::string line;
        if (!r.U8(type)) {
            line = "EMPTY";
        } else if (type == kMsgServiceRequest && r.Text(a)) {
            line = "SERVICE_REQUEST " + std::string(a);
        } else if (type == kMsgUserauthRequest && r.Text(a) && r.Text(b) && r.Text(c)) {
            line = "USERAUTH_REQUEST " + std::string(a) + " " + std::string(b) + " " + std::string(c);
            // For a password request the flag says whether a new password follows. That new
            // password is shown in quotes, read into `a` because the user name was already
            // printed.
            if (c == "password" && r.Bool(flag) && r.Text(d)) {
                line += Flag(flag) + " " + std::string(d);
                if (flag && r.Text(a))
                    line += " new='" + std::string(a) + "'";
            } else if (c == "keyboard-interactive" && r.Text(a) && r.Text(b)) {
                // The language and submethods strings are not printed. They show only as "+fields"
                // when either is non-empty, so the usual request line ends at the method name.
                line += a.empty() && b.empty() ? "" : " +fields";
            } else if (c == "publickey" && r.Bool(flag) && r.Text(a) && r.Text(b)) {
                // With the flag set, a signature follows the key blob. Only its presence is
                // recorded, as " signed".
                line += Flag(flag) + " " + std::string(a) + (flag && r.Text(d) ? " signed" : "");
            }
        } else if (type == kMsgUserauthPasswdChangeReq + 1 && r.U32(x)) {
            line = "INFO_RESPONSE";
            for (std::uint32_t i = 0; i < x && r.Text(a); ++i)
                line += " '" + std::string(a) + "'";
        } else if (type == kMsgIgnore && r.Text(a)) {
            line = "IGNORE '" + std::string(a) + "'";
        } else if (type == kMsgRequestFailure) {
            line = "REQUEST_FAILURE";
        } else if (type == kMsgChannelOpen && r.Text(a) && r.U32(x) && r.U32(y) && r.U32(z)) {
            line = "CHANNEL_OPEN " + std::string(a) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(z);
        } else if (type == kMsgChannelOpenFailure && r.U32(x) && r.U32(y) && r.Text(a) && r.Text(b)) {
            line = "OPEN_FAILURE " + std::to_string(x) + " " + std::to_string(y) + " " + std::string(a) + " " +
                   std::string(b);
        } else if (type == kMsgChannelRequest && r.U32(x) && r.Text(a) && r.Bool(flag)) {
            line = "CHANNEL_REQUEST " + std::to_string(x) + " " + std::string(a) + Flag(flag);
            ByteView rest;
            // Whatever follows the want-reply flag depends on the request, so it is shown as hex
            // rather than parsed.
            if (r.Bytes(r.Remaining(), rest) && !rest.empty())
                line += " " + ToHex(rest.data(), rest.size());
        } else if (type == kMsgChannelData && r.U32(x) && r.Text(a)) {
            line = "DATA " + std::to_string(x) + " '" + std::string(a) + "'";
        } else if (type == kMsgChannelWindowAdjust && r.U32(x) && r.U32(y)) {
            line = "WINDOW_ADJUST " + std::to_string(x) + " " + std::to_string(y);
        } else if ((type == kMsgChannelEof || type == kMsgChannelClose || type == kMsgChannelSuccess ||
                    type == kMsgChannelFailure) &&
                   r.U32(x)) {
            // The table is indexed by the distance from kMsgChannelEof, so CHANNEL_SUCCESS lands
            // at 3. The empty slot is the channel-request number, which the branch condition never
            // admits.
            static const char *const kNames[] = {"EOF", "CLOSE", "", "SUCCESS", "FAILURE"};
            line = std::string(kNames[type - kMsgChannelEof]) + " " + std::to_string(x);
        } else {
            line = "MESSAGE " + std::to_string(type);
        }
        // Bytes left after the parsed fields are flagged, so a test notices a message that carries
        // more than it should.
        if (!r.Finish())
            line += " +trailing";
        sent.push_back(line + how);
        return true;
    }
};

}  // namespace qs::ssh::test
