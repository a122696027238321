// Every platform test process works in its own temporary HOME and XDG folders, like the
// other test executables, so settings files and folders of one test never meet another's.
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace {

class TemporaryHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { UseTemporaryHome(); }
};

[[maybe_unused]] ::testing::Environment* const gTemporaryHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryHomeEnvironment);

}  // namespace
