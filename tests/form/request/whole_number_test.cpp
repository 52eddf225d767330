#include "form/request/whole_number.hpp"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "generation/failures.hpp"

namespace sopa {
namespace {

using namespace Qt::Literals::StringLiterals;

const std::string forty_digits = "1234567890123456789012345678901234567890";

struct ReadCase {
    QString text;
    std::string decimal;  // empty: the text is no whole number
    friend void PrintTo(const ReadCase& c, std::ostream* os) {
        *os << '\'' << c.text.toStdString() << '\'';
    }
};

class ReadWholeNumber : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWholeNumber, ReadsTheSyntaxAndRefusesEverythingElse) {
    const ReadCase& c = GetParam();
    if (c.decimal.empty()) {
        try {
            read_whole_number(c.text);
            FAIL() << "read as a number";
        } catch (const InvalidValue& failure) {
            EXPECT_STREQ(failure.what(), "not a whole number");
        }
    } else {
        EXPECT_EQ(to_decimal(read_whole_number(c.text)), c.decimal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadWholeNumber,
    ::testing::Values(ReadCase{u"12"_s, "12"}, ReadCase{u" 12 "_s, "12"}, ReadCase{u"+12"_s, "12"},
                      ReadCase{u"012"_s, "12"}, ReadCase{u"1_2"_s, "12"},
                      ReadCase{u"1_2_3"_s, "123"}, ReadCase{u"\t\n\v\f\r 7 \r\n"_s, "7"},
                      ReadCase{u"-3"_s, "-3"}, ReadCase{u"007"_s, "7"}, ReadCase{u"-0"_s, "0"},
                      ReadCase{u"+000"_s, "0"}, ReadCase{u"-0_0"_s, "0"},
                      // Unicode white space around the number is accepted too.
                      ReadCase{u"\u00A0\u300012\u2003"_s, "12"},
                      ReadCase{QString::fromStdString("-" + forty_digits), "-" + forty_digits},
                      ReadCase{QString::fromStdString("000" + forty_digits + "0"),
                               forty_digits + "0"},
                      ReadCase{u"12.0"_s, ""}, ReadCase{u"1e1"_s, ""}, ReadCase{u"0xC"_s, ""},
                      ReadCase{u"1,2"_s, ""}, ReadCase{u"1 2"_s, ""}, ReadCase{u"+ 12"_s, ""},
                      ReadCase{u"_12"_s, ""}, ReadCase{u"12_"_s, ""}, ReadCase{u"1__2"_s, ""},
                      ReadCase{u"+_1"_s, ""}, ReadCase{u" "_s, ""}, ReadCase{u""_s, ""},
                      ReadCase{u"+"_s, ""}, ReadCase{u"--5"_s, ""}, ReadCase{u"+-5"_s, ""},
                      ReadCase{u"5-"_s, ""}, ReadCase{u"abc"_s, ""}, ReadCase{u"12a"_s, ""},
                      // Only ASCII digits are digits: full-width and Arabic-Indic ones are not.
                      ReadCase{u"\uFF11\uFF12"_s, ""}, ReadCase{u"\u0661\u0662"_s, ""},
                      ReadCase{QString(QChar(0)) + u"1"_s, ""}));

TEST(WholeNumberOf, WritesEveryInt64ValueInFull) {
    EXPECT_EQ(whole_number_of(0), WholeNumber{});
    EXPECT_EQ(to_decimal(whole_number_of(63)), "63");
    EXPECT_EQ(to_decimal(whole_number_of(-40)), "-40");
    EXPECT_EQ(to_decimal(whole_number_of(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(to_decimal(whole_number_of(INT64_MAX)), "9223372036854775807");
}

TEST(WholeNumberOrder, FollowsTheValuesAtAnySize) {
    // Ascending, each pair across a sign, a length or a digit.
    const std::vector<WholeNumber> ascending{
        read_whole_number(QString::fromStdString("-" + forty_digits)),
        whole_number_of(INT64_MIN),
        whole_number_of(-10),
        whole_number_of(-9),
        whole_number_of(-1),
        read_whole_number(u"-0"_s),
        whole_number_of(1),
        whole_number_of(9),
        whole_number_of(10),
        whole_number_of(63),
        whole_number_of(64),
        whole_number_of(INT64_MAX),
        read_whole_number(QString::fromStdString(forty_digits)),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] <=> ascending[j], i <=> j)
                << to_decimal(ascending[i]) << " against " << to_decimal(ascending[j]);
        }
    }
}

}  // namespace
}  // namespace sopa
