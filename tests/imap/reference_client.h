// Python's imaplib as the reference client of the mail tests (imaplib_reference.py), and running a
// program for its standard output.
#pragma once
#include <string>
#include <vector>

namespace qs::test {

std::string Env(const char *name, const char *fallback = "");
// The text quoted for the shell.
std::string Shell(const std::string &text);
// The standard output of a shell command, or "failed" when it exits non-zero.
std::string Output(const std::string &command);
// imaplib_reference.py's output for the command (against QS_PEER_IMAP_PORT as the test user).
std::string Reference(const std::vector<std::string> &args);

}  // namespace qs::test
