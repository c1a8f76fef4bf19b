/*
 * Ties the agent socket to the request builders and reply parsers. Connect opens the socket, and
 * each query builds its request, runs one Exchange that feeds the reply into a fresh
 * AgentReplyReader, then parses the completed message. Outputs are cleared first, so any failure
 * leaves the caller an empty list or signature.
 */
#include "ssh/agent/agent_client.h"

#include <cstdlib>

#include "ssh/agent/agent_request.h"

namespace qs::ssh {

std::unique_ptr<AgentClient> AgentClient::Connect(const std::string &path, ErrorCode &error,
                                                  std::chrono::milliseconds timeout)
{
    std::unique_ptr<AgentClient> client(new AgentClient(timeout));
    error = client->socket_.Open(path);
    // On failure the client is destroyed and null returned, with `error` holding Open's code.
    if (error != 0)
        client.reset();
    return client;
}

std::unique_ptr<AgentClient> AgentClient::ConnectFromEnvironment(ErrorCode &error, std::chrono::milliseconds timeout)
{
    const char *path = std::getenv("SSH_AUTH_SOCK");
    if (path == nullptr || *path == '\0') {
        error = MakeErrorCode(qsErrorNotConnected);
        return nullptr;
    }
    return Connect(path, error, timeout);
}

ErrorCode AgentClient::Identities(std::vector<AgentIdentity> &identities)
{
    identities.clear();
    // A new reader for each call, since a reader fails on bytes past its one reply.
    AgentReplyReader reader;
    const std::vector<std::uint8_t> request = AgentIdentitiesRequest();
    if (const ErrorCode error = socket_.Exchange(request, reader, timeout_); error != 0)
        return error;
    return ParseIdentitiesAnswer(reader.Message(), identities);
}

ErrorCode AgentClient::Sign(ByteView keyBlob, std::string_view algorithm, ByteView data,
                            std::vector<std::uint8_t> &signature)
{
    signature.clear();
    std::vector<std::uint8_t> request;
    // A request that cannot be built is reported before anything is sent.
    if (const ErrorCode error = AgentSignRequest(keyBlob, algorithm, data, request); error != 0)
        return error;
    AgentReplyReader reader;
    if (const ErrorCode error = socket_.Exchange(request, reader, timeout_); error != 0)
        return error;
    return ParseSignResponse(reader.Message(), algorithm, signature);
}

}  // namespace qs::ssh
