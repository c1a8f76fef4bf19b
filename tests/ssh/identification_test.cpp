// The identification-line reader and the protocol choice.
#include <gtest/gtest.h>

#include <string>

#include "core/error/last_error.h"
#include "ssh/engine/identification.h"
#include "tests/ssh/test_bytes.h"

namespace qs::ssh {
namespace {

using test::FromText;

// One row of the parameterised table: the text fed to the reader, the status expected when feeding
// stops, and, only for Done, the line without its terminator and the total bytes consumed through
// the line end.
struct LineCase {
    const char *name;
    std::string input;
    IdentificationReader::Status status;
    std::string line;      // when Done
    std::size_t consumed;  // when Done
};

class IdentificationTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(IdentificationTest, ReadsOrRefusesTheLine)
{
    const LineCase &c = GetParam();
    IdentificationReader reader;
    const test::Bytes bytes = FromText(c.input);
    std::size_t consumed = 0;
    // Byte by byte: the reader keeps its place between chunks.
    IdentificationReader::Status status = IdentificationReader::Status::NeedMore;
    // Feeding stops at the first status other than NeedMore, so bytes after the line (the "AAAA"
    // in the plain case) are never offered. The same consumed variable is passed to every call and
    // must end as the total, e.g. 21 for plain: 19 line bytes plus CR LF.
    for (std::size_t i = 0; i < bytes.size() && status == IdentificationReader::Status::NeedMore; ++i)
        status = reader.Feed(ByteView(&bytes[i], 1), consumed);
    ASSERT_EQ(status, c.status);
    if (status == IdentificationReader::Status::Done) {
        EXPECT_EQ(reader.Line(), c.line);
        EXPECT_EQ(consumed, c.consumed);
    }
    // A refused line is reported through the last-error code, not only through the status.
    if (status == IdentificationReader::Status::Failed)
        EXPECT_EQ(GetErrorCode(), MakeErrorCode(qsErrorInvalidProtocolVersion));
}

// Eight bytes of "SSH-2.0-" plus 245 gives 253, and with CR LF the line is 255 bytes and still
// accepted. The too_long case has 246 and reaches 256, which fails.
const std::string kLongest = "SSH-2.0-" + std::string(245, 'x');  // 253 bytes + CR LF = 255

// In lines_before, the skipped lines count toward consumed: 7 + 7 + 2 + 13 = 29. A lone CR inside
// the version line fails, 65 empty lines before it fail, and input that never ends its line either
// fails or, when short, keeps waiting.
const LineCase kLines[] = {
    {"plain", "SSH-2.0-OpenSSH_9.2\r\nAAAA", IdentificationReader::Status::Done, "SSH-2.0-OpenSSH_9.2", 21},
    {"lf_only", "SSH-1.99-x\n", IdentificationReader::Status::Done, "SSH-1.99-x", 11},
    {"lines_before", "hello\r\nSS no\r\n\r\nSSH-2.0-s c\r\n", IdentificationReader::Status::Done, "SSH-2.0-s c", 29},
    {"longest", kLongest + "\r\n", IdentificationReader::Status::Done, kLongest, 255},
    {"too_long", "SSH-2.0-" + std::string(246, 'x') + "\r\n", IdentificationReader::Status::Failed, "", 0},
    {"endless_line", "SSH-2.0-" + std::string(5000, 'x'), IdentificationReader::Status::Failed, "", 0},
    {"endless_preamble", std::string(5000, 'x'), IdentificationReader::Status::Failed, "", 0},
    {"too_many_lines", std::string(65, '\n') + "SSH-2.0-x\r\n", IdentificationReader::Status::Failed, "", 0},
    {"cr_inside", "SSH-2.0-a\rb\r\n", IdentificationReader::Status::Failed, "", 0},
    {"incomplete", "SSH-2.0-x", IdentificationReader::Status::NeedMore, "", 0},
};

// The lambda names each instance after its row, so a failure reads as
// Lines/IdentificationTest.ReadsOrRefusesTheLine/too_long.
INSTANTIATE_TEST_SUITE_P(Lines, IdentificationTest, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST(IdentificationTest, ProtocolVersionAndClientLine)
{
    IdentificationReader reader;
    const test::Bytes bytes = FromText("SSH-1.99-OpenSSH-x\r\n");
    std::size_t consumed = 0;
    // The whole line is given in a single Feed call here, unlike the byte-by-byte table test.
    ASSERT_EQ(reader.Feed(bytes, consumed), IdentificationReader::Status::Done);
    // The protocol version is the field between "SSH-" and the next dash, so "1.99" is returned
    // and the rest of the line is left out.
    EXPECT_EQ(reader.ProtocolVersion(), "1.99");
    EXPECT_EQ(ClientIdentification(), "SSH-2.0-Quillstream_6.0");
}

TEST(IdentificationTest, ChoosesProtocolFromServerVersionAndPreference)
{
    struct Case {
        const char *version;
        int preference;
        ProtocolChoice choice;
    };
    // A 2.0 server with preference 0 gives None. A 1.99 server follows the preference: 0 picks
    // Ssh1, and 2 or 3 picks Ssh2. The 1.x servers give Ssh1 except with preference 3, and 3.1 is
    // treated like 2.0.
    const Case cases[] = {
        {"2.0", 2, ProtocolChoice::Ssh2},  {"2.0", 3, ProtocolChoice::Ssh2},  {"2.0", 0, ProtocolChoice::None},
        {"1.99", 2, ProtocolChoice::Ssh2}, {"1.99", 3, ProtocolChoice::Ssh2}, {"1.99", 0, ProtocolChoice::Ssh1},
        {"1.5", 2, ProtocolChoice::Ssh1},  {"1.3", 0, ProtocolChoice::Ssh1},  {"1.5", 3, ProtocolChoice::None},
        {"3.1", 2, ProtocolChoice::Ssh2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseProtocol(c.version, c.preference), c.choice) << c.version << " / " << c.preference;
}

}  // namespace
}  // namespace qs::ssh
