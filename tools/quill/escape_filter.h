// The escape sequence of an interactive session: a tilde at the start of a line followed by a dot ends
// the session; a doubled tilde sends one; a tilde before anything else is sent as typed.
#pragma once
#include <string>
#include <string_view>

namespace quill {

class EscapeFilter {
  public:
    // What of `typed` goes to the server. `quit` is set once "~." was typed at a line start (what came
    // before it in `typed` is still returned, nothing after).
    std::string Filter(std::string_view typed, bool &quit);

  private:
    bool lineStart_ = true;  // nothing typed yet counts as a line start
    bool tilde_ = false;     // a line-start tilde waits for the next key
};

}  // namespace quill
