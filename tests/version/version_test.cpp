// zelvo.h and the library carry the project's version, in every form.
#include <zelvo.h>

#include <gtest/gtest.h>

#include <string>

TEST(Version, HeaderAndLibraryCarryTheProjectVersion) {
  EXPECT_EQ(ZELVO_VERSION_MAJOR, PROJECT_VERSION_MAJOR);
  EXPECT_EQ(ZELVO_VERSION_MINOR, PROJECT_VERSION_MINOR);
  EXPECT_EQ(ZELVO_VERSION_PATCH, PROJECT_VERSION_PATCH);
  EXPECT_STREQ(ZELVO_VERSION, PROJECT_VERSION);
  // The string is the three numbers, so a program may compare either.
  EXPECT_EQ(std::string(ZELVO_VERSION), std::to_string(ZELVO_VERSION_MAJOR) + "." +
                                            std::to_string(ZELVO_VERSION_MINOR) + "." +
                                            std::to_string(ZELVO_VERSION_PATCH));
  ASSERT_NE(zelvo_version(), nullptr);
  EXPECT_STREQ(zelvo_version(), PROJECT_VERSION);
}
