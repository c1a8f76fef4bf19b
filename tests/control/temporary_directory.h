// A directory of a test's own under /tmp, removed with all it holds when the object goes.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qs::test {

class TemporaryDirectory {
  public:
    // `prefix` names the directory ("qs-quill" gives /tmp/qs-quill-XXXXXX).
    explicit TemporaryDirectory(const std::string &prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TemporaryDirectory()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

    // Empty when the directory could not be made.
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace qs::test
