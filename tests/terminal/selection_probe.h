// A second X11 connection of the test's own that watches who owns a selection and can take it without
// ever answering a request (kept apart from the tests, whose framework clashes with Xlib's macros).
#pragma once
#include <string>

namespace qs::term::testing {

class SelectionProbe {
  public:
    // "primary" or "clipboard", on the display of DISPLAY.
    explicit SelectionProbe(const std::string &selection);
    ~SelectionProbe();
    SelectionProbe(const SelectionProbe &) = delete;
    SelectionProbe &operator=(const SelectionProbe &) = delete;
    bool Owned() const;
    // Owns the selection with a window that never answers, until the probe goes.
    void HoldSilently();

  private:
    struct Connection;
    Connection *connection_;
};

}  // namespace qs::term::testing
