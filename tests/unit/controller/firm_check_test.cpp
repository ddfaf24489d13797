/*
 * Checks the comparison of a Tally company name with the name of the Kovra firm. One table pins
 * the normal form that plain() gives a name, the other pins what nameProblem() decides and the
 * exact message it returns. The second builds on the first: names that differ only in case, stops,
 * spacing or a year suffix have to count as the same firm.
 */
#include "app/firm_check.h"

#include <gtest/gtest.h>

namespace {

// The name is read as UTF-8, which lets a row hold characters outside ASCII such as the no-break
// space.
struct PlainCase {
    const char* name;
    const char* expected;
};

class PlainTest : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainTest, NormalFormDropsSuffixesStopsSpacingAndCase) {
    EXPECT_EQ(firm_check::plain(QString::fromUtf8(GetParam().name)).toStdString(), GetParam().expected);
}

// For "M.K. Enterprises - (from 1-Apr-2023)" the suffix goes together with the dash before it, the
// stops turn into spaces, runs of spaces become one and the ends are trimmed, which leaves "m k
// enterprises". A single year such as "(2023)" is no suffix and stays, and so does "&".
INSTANTIATE_TEST_SUITE_P(Names, PlainTest,
                         testing::Values(PlainCase{"Sharma Traders (2023-24)", "sharma traders"},
                                         PlainCase{"Sharma Traders (2023-2024)", "sharma traders"},
                                         PlainCase{"M.K. Enterprises - (from 1-Apr-2023)", "m k enterprises"},
                                         PlainCase{"Acme (FROM 01-apr-23)", "acme"},
                                         // several suffixes in a row form one match
                                         PlainCase{"Acme (2022-23) - (2023-24)  ", "acme"},
                                         // a suffix that is not at the end stays
                                         PlainCase{"Acme (2023-24) Branch", "acme (2023-24) branch"},
                                         PlainCase{"Acme (2023)", "acme (2023)"},
                                         PlainCase{"Sharma Traders Pvt. Ltd.", "sharma traders pvt ltd"},
                                         PlainCase{"  Sharma \t Traders  Pvt Ltd ", "sharma traders pvt ltd"},
                                         PlainCase{"KHANNA & CO.", "khanna & co"}, PlainCase{"", ""},
                                         // a no-break space before the suffix, as pasted names carry
                                         PlainCase{"Sharma Traders\u00a0(2023-24)", "sharma traders"},
                                         PlainCase{"Sharma Traders -\u00a0(from 1-Apr-2023)",
                                                   "sharma traders"}));

// An empty firm stands for a sign-in that gave no firm name. An empty problem means that the names
// match.
struct ProblemCase {
    std::optional<const char*> firm;
    const char* company;
    std::optional<const char*> problem;
};

class NameProblemTest : public testing::TestWithParam<ProblemCase> {};

TEST_P(NameProblemTest, ComparesInNormalFormAndQuotesNamesAsGiven) {
    const ProblemCase& row = GetParam();
    const std::optional<QString> firm =
        row.firm ? std::optional<QString>(QString::fromUtf8(*row.firm)) : std::nullopt;
    const std::optional<QString> problem = firm_check::nameProblem(firm, QString::fromUtf8(row.company));
    // Has to stop the test on a mismatch, because the expected text is read below only on the
    // strength of both sides having a value.
    ASSERT_EQ(problem.has_value(), row.problem.has_value()) << problem.value_or(QString()).toStdString();
    if (problem) {
        EXPECT_EQ(problem->toStdString(), *row.problem);
    }
}

// The row with "%1 Co" and "%2 Firm" guards the way the message is filled. Chained QString::arg
// calls would take a "%2" inside an inserted name for a place marker and put the other name there.
// The row without a firm shows that an unknown name is a problem in itself and not a match.
INSTANTIATE_TEST_SUITE_P(
    Firms, NameProblemTest,
    testing::Values(
        ProblemCase{"KHANNA & CO.", "Khanna & Co (2024-25)", std::nullopt},
        ProblemCase{"SHARMA TRADERS", "Sharma Traders (2023-24)", std::nullopt},
        ProblemCase{"M K Enterprises", "M.K. Enterprises - (from 1-Apr-2023)", std::nullopt},
        ProblemCase{"Sharma  Traders Pvt Ltd", "Sharma Traders Pvt. Ltd.", std::nullopt},
        ProblemCase{"Sharma Trading", "Sharma Traders",
                    "Tally company \"Sharma Traders\" does not match your Kovra firm \"Sharma Trading\"."},
        ProblemCase{"%2 Firm", "%1 Co",
                    "Tally company \"%1 Co\" does not match your Kovra firm \"%2 Firm\"."},
        ProblemCase{std::nullopt, "Sharma Traders",
                    "Kovra did not give the firm name at sign-in, so the company cannot be checked."}));

} // namespace
