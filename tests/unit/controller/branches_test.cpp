/*
 * Feeds parseBranches a table of JSON inputs and checks which branches come back. Each case's rows
 * are parsed, copied into a QList of Json and handed over, and the result is rebuilt as an array
 * of [id, name] pairs to compare with the expected text. Since JSON values are compared, the
 * order, the duplicates and the type of an id count too: 12 and "12" differ. A separate test
 * covers the text form of an id.
 */
#include "sync/branches.h"

#include <gtest/gtest.h>

namespace {

struct BranchCase {
    // May hold blanks and semicolons, which gtest does not accept in test names: the suite passes
    // no name generator, so gtest numbers the cases instead.
    const char* name;
    const char* rows;
    const char* expected; // the branches as [[id, name], ...]
};

class ParseBranchesTest : public testing::TestWithParam<BranchCase> {};

TEST_P(ParseBranchesTest, KeepsActiveRowsWithAnIdAndAName) {
    const Json rows = Json::parse(GetParam().rows);
    QList<Json> list;
    for (const Json& row : rows) {
        list.append(row);
    }
    Json found = Json::array();
    for (const Branch& branch : parseBranches(list)) {
        // The id goes in as the Json it already is, so a number stays a number and a code stays
        // text.
        found.push_back(Json::array({branch.id, branch.name.toStdString()}));
    }
    EXPECT_EQ(found, Json::parse(GetParam().expected));
}

// Ids and names are treated differently: the id " 9 " becomes the integer 9, while the name " Goa
// " keeps its blanks.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseBranchesTest,
    testing::Values(
        BranchCase{"text id becomes an integer",
                   R"([{"branch_id":"12","branch_name":"Main","status":"Active"}])", R"([[12,"Main"]])"},
        BranchCase{"inactive marks", R"([{"branch_id":1,"branch_name":"A","status":"Disabled"},
                                        {"branch_id":2,"branch_name":"B","is_active":0},
                                        {"branch_id":3,"branch_name":"C","is_active":false},
                                        {"branch_id":4,"branch_name":"D","is_active":"0"},
                                        {"branch_id":5,"branch_name":"E","status":"INACTIVE"},
                                        {"branch_id":6,"branch_name":"F","status":"false"}])",
                   "[]"},
        BranchCase{"active marks and none", R"([{"branch_id":1,"branch_name":"A","is_active":1},
                                               {"branch_id":2,"branch_name":"B","is_active":true},
                                               {"branch_id":3,"branch_name":"C"}])",
                   R"([[1,"A"],[2,"B"],[3,"C"]])"},
        BranchCase{"a null status falls through to is_active",
                   R"([{"branch_id":1,"branch_name":"A","status":null,"is_active":false}])", "[]"},
        BranchCase{
            "a blank name gives way to the next key; blanks around a name stay",
            R"([{"branch_id":1,"branch_name":"  ","name":"Pune"},{"branch_id":2,"branch_name":" Goa "}])",
            R"([[1,"Pune"],[2," Goa "]])"},
        BranchCase{
            "other id keys and codes",
            R"([{"idBranch":7,"name":"X"},{"branchId":"MUM","branchName":"Mumbai"},{"id":" 9 ","name":"Y"}])",
            R"([[7,"X"],["MUM","Mumbai"],[9,"Y"]])"},
        BranchCase{"a name without an id or an id without a name is dropped",
                   R"([{"branch_name":"A"},{"branch_id":2},{"branch_id":"","branch_name":"B"}])", "[]"},
        BranchCase{"a number as the name is turned into text; duplicates stay",
                   R"([{"branch_id":1,"branch_name":42},{"branch_id":1,"branch_name":"Again"}])",
                   R"([[1,"42"],[1,"Again"]])"}));

TEST(Branch, IdTextIsWhatTheChoiceStores) {
    // The text "MUM" must come out without the quotes that a JSON dump would add. The outer
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((Branch{Json(12), QStringLiteral("Main")}.idText()), QStringLiteral("12"));
    EXPECT_EQ((Branch{Json("MUM"), QStringLiteral("Mumbai")}.idText()), QStringLiteral("MUM"));
}

} // namespace
