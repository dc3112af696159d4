/*
 * Pins down how exceptions report their class and survive being copied. A locally declared class
 * extends the chain so that names and ancestry can be checked on a type the library does not know.
 * Caught exceptions are turned into heap copies, which must keep their type and text after the
 * handler has ended, and nested exceptions must lead down to the innermost one.
 */
#include "platform/core/Exception.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {
class EDerived : public EConvertError
{
    QOR_EXCEPTION(EDerived, EConvertError)
};
} // namespace

TEST(Exception, ClassNameAndInheritanceFollowTheDeclaredChain)
{
    const EDerived e(QStringLiteral("bad"));
    EXPECT_EQ(e.ClassName(), QStringLiteral("EDerived"));
    EXPECT_TRUE(e.InheritsFrom(QStringLiteral("EConvertError")));
    EXPECT_TRUE(e.InheritsFrom(QStringLiteral("Exception")));
    EXPECT_FALSE(e.InheritsFrom(QStringLiteral("EAbort")));
    EXPECT_STREQ(e.what(), "bad");
}

TEST(Exception, CloneAndRaiseKeepTheDynamicType)
{
    std::unique_ptr<Exception> copy;
    try {
        throw EDerived(QStringLiteral("x"));
    } catch (...) {
        // Has to run inside the handler, since the language keeps a current exception only while
        // it is being handled.
        copy = Exception::FromCurrent();
    }
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->ClassName(), QStringLiteral("EDerived"));
    EXPECT_THROW(copy->Raise(), EDerived);
}

TEST(Exception, ForeignExceptionsBecomePlainExceptionsWithTheirText)
{
    std::unique_ptr<Exception> copy;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        copy = Exception::FromCurrent();
    }
    EXPECT_EQ(copy->ClassName(), QStringLiteral("Exception"));
    EXPECT_EQ(copy->Message(), QStringLiteral("disk full"));
}

TEST(Exception, InnerChainReachesTheBaseException)
{
    Exception outer(QStringLiteral("outer"));
    auto middle = std::make_shared<Exception>(QStringLiteral("middle"));
    middle->SetInnerException(std::make_shared<EAbort>(QStringLiteral("root")));
    outer.SetInnerException(middle);
    EXPECT_EQ(outer.InnerException()->Message(), QStringLiteral("middle"));
    EXPECT_EQ(outer.BaseException().Message(), QStringLiteral("root"));
    EXPECT_EQ(outer.BaseException().ClassName(), QStringLiteral("EAbort"));
}
