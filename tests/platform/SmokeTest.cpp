/*
 * Checks that what() returns the message text encoded as UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"

TEST(PlatformErrors, MessageIsUtf8)
{
    EConvertError e(NotAnIntegerMessage(QStringLiteral("abc")));
    EXPECT_STREQ(e.what(), "'abc' は整数ではありません");
}
