// Every display test draws with a font set of its own choosing, not the machine's (font-set.sh): the set
// named by QS_TEST_VARIANT (as ctest registers the tests once per set), DejaVu alone without it. The
// configuration and fontconfig's cache live in a home of the test's own, made before anything asks
// fontconfig and removed after the last test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class FontSetEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        const char *variant = std::getenv("QS_TEST_VARIANT");
        const std::string set = variant != nullptr && *variant != '\0' ? variant : "dejavu-fonts";
        char name[] = "/tmp/qs-font-home-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        home_ = name;
        const std::string command =
            "sh '" + std::string(QS_TERMINAL_TEST_DIR) + "/font-set.sh' '" + set + "' '" + home_ + "'";
        // A set that is not installed fails every test: the run would otherwise draw with other fonts.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            ::setenv(var, home_.c_str(), 1);
        ::setenv("FONTCONFIG_FILE", (home_ + "/fonts.conf").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!home_.empty())
            std::filesystem::remove_all(home_, ignored);
    }

  private:
    std::string home_;
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new FontSetEnvironment);

}  // namespace
