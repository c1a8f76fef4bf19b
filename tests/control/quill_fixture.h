// Fixture for tests of the quill program: each test runs it with a registry store of its own, so the
// first `do` registers the lib folder's modules.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/control/quill_runner.h"
#include "tests/control/temporary_directory.h"

namespace qs::test {

class QuillTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(directory_.path().empty()); }

    // `environment` is "NAME=value ..." added to the program's environment.
    QuillOutcome RunQuill(const std::vector<std::string> &args, const std::string &environment = "")
    {
        return RunQuillProgram(directory_.path() + "/registry", args, environment);
    }

  private:
    TemporaryDirectory directory_{"qs-quill"};
};

}  // namespace qs::test
