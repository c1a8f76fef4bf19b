// What a test saw, one line per report, taken as one text ("a; b; c") so a case compares it at once.
#pragma once
#include <string>
#include <vector>

namespace qs::term::testing {

class EventLog {
  public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    std::string Take()
    {
        std::string all;
        for (const std::string &line : lines_)
            all += (all.empty() ? "" : "; ") + line;
        lines_.clear();
        return all;
    }

  private:
    std::vector<std::string> lines_;
};

}  // namespace qs::term::testing
