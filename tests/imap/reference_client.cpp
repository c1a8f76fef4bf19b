/*
 * Runs the reference program named by QS_IMAP_REFERENCE and returns what it prints. The command
 * gets the peer port, user and password from the environment, then the given arguments, with every
 * text single-quoted. Env supplies the settings, Shell quotes them, and Output runs the command
 * through popen.
 */
#include "tests/imap/reference_client.h"

#include <cstdio>
#include <cstdlib>

namespace qs::test {

std::string Env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

std::string Shell(const std::string &text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Output(const std::string &command)
{
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "failed";
    std::string out;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    return pclose(pipe) == 0 ? out : "failed";
}

std::string Reference(const std::vector<std::string> &args)
{
    std::string command = Shell(Env("QS_IMAP_REFERENCE")) + " " + Env("QS_PEER_IMAP_PORT") + " " +
                          Shell(Env("QS_PEER_IMAP_USER")) + " " + Shell(Env("QS_PEER_IMAP_PASSWORD"));
    for (const std::string &arg : args)
        command += " " + Shell(arg);
    return Output(command);
}

}  // namespace qs::test
