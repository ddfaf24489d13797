/*
 * Checks how replies from Tally turn into company records and how a company works out its
 * financial year. The tests follow the path of a reply: decodeReply repairs the UTF-8, clean drops
 * control characters and low decimal references, the XML is parsed, and the child and date rules
 * read single values from the tree. parseCompanies and parseActiveCompany run cleaning, parsing
 * and reading together, so their expected values depend on the rules tested before them. Most
 * checks are tables of cases, with a trace that names the failing row.
 */
#include "common/failures.h"
#include "tally/tally_client.h"
#include "tally/tally_models.h"
#include "tally/tally_reading.h"
#include "tally_printers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include <optional>

namespace {

QDate day(int year, int month, int dayOfMonth) {
    return QDate(year, month, dayOfMonth);
}

// An unset fyEnd or syncTo means that the company must report no such date. The label has no part
// in the checks and just names the row when one fails.
struct YearCase {
    const char* label;
    std::optional<QDate> startingFrom;
    std::optional<QDate> endingAt;
    std::optional<QDate> fyEnd;
    std::optional<QDate> syncTo;
    const char* financialYear;
};

// The year ends on the day before the start date comes round again, so 1 April 2024 gives 31 March
// 2025. A start on 29 February has no such date in 2025 and must still end on 28 February;
// addYears(1) followed by one day off would give the 27th, because QDate::addYears falls back to
// the 28th.
TEST(TallyCompany, FinancialYearRules) {
    // syncTo is the later of the year end and endingAt: 30 June 2025 replaces 31 March 2025, but
    // 31 December 2024 does not. The text is a single year when start and end share it; otherwise
    // the end year follows in two digits, so 2100 gives 00 and 2009 gives 09. Without a start,
    // syncTo stays unset even though endingAt has a date.
    const YearCase cases[] = {
        {"April start", day(2024, 4, 1), std::nullopt, day(2025, 3, 31), day(2025, 3, 31), "2024-25"},
        {"calendar year", day(2024, 1, 1), std::nullopt, day(2024, 12, 31), day(2024, 12, 31), "2024"},
        {"March start rolls to the end of February", day(2024, 3, 1), std::nullopt, day(2025, 2, 28),
         day(2025, 2, 28), "2024-25"},
        {"leap day start", day(2024, 2, 29), std::nullopt, day(2025, 2, 28), day(2025, 2, 28), "2024-25"},
        {"later ENDINGAT extends the sync", day(2024, 4, 1), day(2025, 6, 30), day(2025, 3, 31),
         day(2025, 6, 30), "2024-25"},
        {"ENDINGAT on the year end", day(2024, 4, 1), day(2025, 3, 31), day(2025, 3, 31), day(2025, 3, 31),
         "2024-25"},
        {"earlier ENDINGAT is ignored", day(2024, 4, 1), day(2024, 12, 31), day(2025, 3, 31),
         day(2025, 3, 31), "2024-25"},
        {"century turns", day(2099, 4, 1), std::nullopt, day(2100, 3, 31), day(2100, 3, 31), "2099-00"},
        {"two-digit year with a leading zero", day(2008, 4, 1), std::nullopt, day(2009, 3, 31),
         day(2009, 3, 31), "2008-09"},
        {"no start", std::nullopt, day(2025, 6, 30), std::nullopt, std::nullopt, "-"},
    };
    for (const YearCase& entry : cases) {
        SCOPED_TRACE(entry.label);
        // booksFrom is unset in every row, so the expected dates rest on startingFrom and endingAt
        // alone.
        TallyCompany company{.name = QStringLiteral("Acme"),
                             .guid = QString(),
                             .startingFrom = entry.startingFrom,
                             .booksFrom = std::nullopt,
                             .endingAt = entry.endingAt};
        EXPECT_EQ(company.fyEnd(), entry.fyEnd);
        EXPECT_EQ(company.syncTo(), entry.syncTo);
        EXPECT_EQ(company.financialYear(), QString::fromUtf8(entry.financialYear));
    }
}

// A reply parsed for the reading rules; the document lives as long as the fixture.
class ReadingRules : public ::testing::Test {
protected:
    // A pugi::xml_node is a handle into the document and does not own it. Keeping the reply in the
    // fixture makes the returned node usable after this method ends; a second call in the same
    // test replaces the document and leaves earlier nodes dangling.
    pugi::xml_node load(const char* xml) {
        parsed = tally::parseReply(QByteArray(xml));
        return parsed->document.document_element();
    }
    std::unique_ptr<tally::ParsedReply> parsed;
};

// The namespace prefix is dropped and the rest upper-cased before comparing, so udf:guid counts as
// GUID and wins over the plain GUID that follows it.
TEST_F(ReadingRules, ChildTakesTheFirstDirectChildByUpperCaseLocalName) {
    const pugi::xml_node root = load("<ROOT>"
                                     "<DEEP><GUID>nested</GUID></DEEP>"
                                     "<udf:guid xmlns:udf=\"TallyUDF\">  first </udf:guid>"
                                     "<GUID>second</GUID>"
                                     "<NAME TYPE=\"String\">A <B>bold</B> &amp; C&#65;</NAME>"
                                     "<EMPTY></EMPTY><SELF/>"
                                     "</ROOT>");
    EXPECT_EQ(tally::child(root, "GUID"), QStringLiteral("first"));
    // Text inside nested elements is joined in place, so the content of B appears between its
    // neighbours.
    EXPECT_EQ(tally::child(root, "NAME"), QStringLiteral("A bold & CA"));
    // An element that is present without content gives an empty string, however it is written,
    // while a missing one gives nullopt. Callers can tell the two apart.
    EXPECT_EQ(tally::child(root, "EMPTY"), QString());
    EXPECT_EQ(tally::child(root, "SELF"), QString());
    EXPECT_EQ(tally::child(root, "MISSING"), std::nullopt);
    // Only direct children count: DEEP holds a GUID, ROOT's first GUID is the namespaced one.
    EXPECT_EQ(tally::child(root.child("DEEP"), "GUID"), QStringLiteral("nested"));
}

// The tag literals are split before the d because a hex escape takes in every hex digit that
// follows, and the d would become part of it.
TEST_F(ReadingRules, NonAsciiNamesAreComparedInUpperCase) {
    // U+0131, the dotless i, is I in upper case; U+00E9 has no ASCII upper case.
    const pugi::xml_node root = load("<ROOT><NAM\xc3\xa9>no</NAM\xc3\xa9><gu\xc4\xb1"
                                     "d>dotless</gu\xc4\xb1"
                                     "d>"
                                     "<GUID>plain</GUID></ROOT>");
    EXPECT_EQ(tally::child(root, "GUID"), QStringLiteral("dotless"));
    EXPECT_EQ(tally::child(root, "NAME"), std::nullopt);
}

TEST_F(ReadingRules, ChildReadsCdataAndKeepsInnerWhiteSpace) {
    const pugi::xml_node root = load("<ROOT><NARRATION>\r\n  Paid <![CDATA[<cash> & more]]>\r\n line 2 "
                                     "</NARRATION></ROOT>");
    EXPECT_EQ(tally::child(root, "NARRATION"), QStringLiteral("Paid <cash> & more\n line 2"));
}

// After trimming, exactly eight ASCII digits are required, but they need not name a real day,
// because any excess is carried over. 20240230 is one day past 29 February 2024 and gives 1 March,
// day 00 gives the last day of the month before, and month 13 gives the next January. "+2024040"
// also has eight characters, so a length check followed by a signed integer parse would wrongly
// let it in.
TEST(TallyDates, EightDigitsWithRollOver) {
    const struct {
        std::optional<QString> text;
        std::optional<QDate> expected;
    } cases[] = {
        {QStringLiteral("20240401"), day(2024, 4, 1)},
        {QStringLiteral("  20240401 "), day(2024, 4, 1)},
        {QStringLiteral("20240230"), day(2024, 3, 1)},
        {QStringLiteral("20240100"), day(2023, 12, 31)},
        {QStringLiteral("20241301"), day(2025, 1, 1)},
        {QStringLiteral("20230229"), day(2023, 3, 1)},
        {QStringLiteral("2024-04-01"), std::nullopt},
        {QStringLiteral("2024041"), std::nullopt},
        {QStringLiteral("202404011"), std::nullopt},
        {QStringLiteral("2024040a"), std::nullopt},
        {QStringLiteral("+2024040"), std::nullopt},
        {QString::fromUtf8("2024040\xd9\xa1"), std::nullopt}, // an Arabic-Indic digit is not a digit here
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text.value_or(QStringLiteral("(absent)")).toStdString());
        EXPECT_EQ(tally::date(entry.text), entry.expected);
    }
}

// A reference goes when it is decimal, from 0 to 31, without a leading zero and closed by a
// semicolon. That includes the references to tab, CR and LF, although the raw characters are kept.
TEST(TallyClean, RemovesLowReferencesAndRawControls) {
    // Cleaning does not look again at text that a removal has joined. In "&&#4;#4;" the inner
    // reference goes and the "&#4;" formed by the rest stays, and the same holds when a raw
    // control is taken out between "&#" and "4;".
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a&#4;b", "ab"},
        {"a&#9;b", "ab"},
        {"a&#10;b", "ab"},
        {"a&#13;b", "ab"},
        {"&#0;&#1;&#19;&#20;&#29;&#30;&#31;", ""},
        {"a&#09;b", "a&#09;b"},
        {"a&#x4;b", "a&#x4;b"},
        {"a&#32;b", "a&#32;b"},
        {"a&#40;b", "a&#40;b"},
        {"a&#4b", "a&#4b"},
        {"a&#;b", "a&#;b"},
        {"&#4", "&#4"},
        {"&#31", "&#31"},
        {"&&#4;#4;", "&#4;"},
        {"&#\x01"
         "4;",
         "&#4;"},
        {"Cash&#13;&#10;Book", "CashBook"},
        {"a\x01\x08\x0b\x0c\x0e\x1f"
         "b",
         "ab"},
        {"keep\ttab\nline\rreturn", "keep\ttab\nline\rreturn"},
        {"\xef\xbf\xbe"
         "x\xef\xbf\xbf",
         "x"},
        {"\xef\xbf\xbd stays", "\xef\xbf\xbd stays"},
        {"\xef\xbf", "\xef\xbf"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.input);
        EXPECT_EQ(TallyClient::clean(QByteArrayView(entry.input)), QByteArray(entry.expected));
    }
    // The length is given because the constructor would otherwise stop at the NUL and keep just
    // the first letter.
    const QByteArray withNul("a\0b", 3);
    EXPECT_EQ(TallyClient::clean(withNul), QByteArray("ab"));
}

// The byte loop against the two expressions that define cleaning, over many short texts made of the
// pieces that matter: references of every length, raw controls, non-characters and their near misses.
TEST(TallyClean, AgreesWithTheExpressionsThatDefineIt) {
    static const QRegularExpression lowReference(QStringLiteral("&#(?:[0-9]|1[0-9]|2[0-9]|3[01]);"));
    // The gaps in these ranges are 09, 0A and 0D: tab, line feed and carriage return, which must
    // survive.
    static const QRegularExpression removedCharacter(
        QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F\\x{FFFE}\\x{FFFF}]"));
    // Each piece is complete, valid UTF-8, so the trip through QString and back changes nothing by
    // itself. The NUL needs the count constructor, since a literal would end at once and give an
    // empty array.
    const QByteArray pieces[] = {"&",
                                 "#",
                                 "0",
                                 "1",
                                 "3",
                                 "9",
                                 ";",
                                 "x",
                                 "&#",
                                 "&#3",
                                 "1;",
                                 "\x01",
                                 "\x0b",
                                 "\t",
                                 "\r\n",
                                 "\x1f",
                                 "a",
                                 "\xef\xbf\xbe",
                                 "\xef\xbf\xbf",
                                 "\xef\xbf\xbd",
                                 QByteArray(1, '\0')};
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240401);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 5000; ++round) {
        QByteArray input;
        for (int count = length(random); count > 0; --count) {
            input += pieces[pick(random)];
        }
        QString expected = QString::fromUtf8(input);
        // References must go before characters. With "&#", a raw 01 and "1;" in a row, the first
        // step finds nothing and the second leaves "&#1;"; in the reverse order that joined
        // reference would be removed too.
        expected.remove(lowReference).remove(removedCharacter);
        // Stops at the first mismatch, and percent encoding makes the control bytes of the input
        // readable in the message.
        ASSERT_EQ(TallyClient::clean(input), expected.toUtf8()) << input.toPercentEncoding().toStdString();
    }
}

// The number of replacement characters matters. The cut E2 82 is a valid beginning and gives one;
// C0 cannot start a sequence, so C0 and AF give one each; A0 may not follow ED, so the encoded
// surrogate gives three.
TEST(TallyDecodeReply, ReplacesMalformedUtf8) {
    const struct {
        QByteArray input;
        QString expected;
    } cases[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("caf\xc3\xa9 \xe2\x82\xb9"), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xb9")},
        {QByteArray("a\xff"
                    "b"),
         QStringLiteral("a\uFFFDb")},
        {QByteArray("cut \xe2\x82"), QStringLiteral("cut \uFFFD")},
        {QByteArray("over\xc0\xaf"), QStringLiteral("over\uFFFD\uFFFD")},
        {QByteArray("surrogate\xed\xa0\x80"), QStringLiteral("surrogate\uFFFD\uFFFD\uFFFD")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.input.toStdString());
        const QByteArray decoded = TallyClient::decodeReply(entry.input);
        EXPECT_EQ(QString::fromUtf8(decoded), entry.expected);
        // Compares the bytes as well, because fromUtf8 in the check above would itself replace
        // malformed bytes that had been left in place.
        EXPECT_EQ(decoded, entry.expected.toUtf8());
    }
}

// The shape of Tally's reply: header, counters that share the objects' tags, TYPE attributes, CRLF.
QByteArray companiesReply(const char* companies) {
    return QByteArray(
               "<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>1</STATUS>\r\n </HEADER>\r\n"
               " <BODY>\r\n  <DESC>\r\n   <CMPINFO>\r\n    <COMPANY>0</COMPANY>\r\n    <GROUP>0</GROUP>\r\n"
               "   </CMPINFO>\r\n  </DESC>\r\n  <DATA>\r\n   <COLLECTION>\r\n") +
           companies + "   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";
}

// The COMPANY counter and the entry with just a GUID have no name and are skipped. A NAME
// attribute is taken before a NAME child even when it is empty, and then the company is dropped.
// Equal entries are both kept, in document order.
TEST(TallyParseCompanies, ReadsEveryListedCompany) {
    const QByteArray reply =
        companiesReply("    <COMPANY NAME=\" Acme Traders \" RESERVEDNAME=\"\">\r\n"
                       "     <GUID TYPE=\"String\">g-1</GUID>\r\n"
                       "     <STARTINGFROM TYPE=\"Date\">20240401</STARTINGFROM>\r\n"
                       "     <BOOKSFROM TYPE=\"Date\">20240401</BOOKSFROM>\r\n"
                       "     <ENDINGAT TYPE=\"Date\">20250630</ENDINGAT>\r\n"
                       "    </COMPANY>\r\n"
                       "    <COMPANY>\r\n"
                       "     <NAME>  Cash&#13;&#10;Book  </NAME>\r\n"
                       "     <STARTINGFROM>2024-04-01</STARTINGFROM>\r\n"
                       "     <BOOKSFROM></BOOKSFROM>\r\n"
                       "    </COMPANY>\r\n"
                       "    <COMPANY><GUID>nameless</GUID></COMPANY>\r\n"
                       "    <COMPANY NAME=\"\"><NAME>Ignored because the attribute wins</NAME></COMPANY>\r\n"
                       "    <COMPANY NAME=\"Acme Traders\"><GUID>g-2</GUID></COMPANY>\r\n"
                       "    <COMPANY NAME=\"Acme Traders\"><GUID>g-2</GUID></COMPANY>\r\n");
    // A name from the attribute keeps its outer spaces, while one from a child is trimmed. A start
    // of 2024-04-01 is not eight digits, so that date is left unset and the company is still
    // listed.
    const QList<TallyCompany> expected{
        {.name = QStringLiteral(" Acme Traders "),
         .guid = QStringLiteral("g-1"),
         .startingFrom = day(2024, 4, 1),
         .booksFrom = day(2024, 4, 1),
         .endingAt = day(2025, 6, 30)},
        {.name = QStringLiteral("CashBook"),
         .guid = QString(),
         .startingFrom = std::nullopt,
         .booksFrom = std::nullopt,
         .endingAt = std::nullopt},
        {.name = QStringLiteral("Acme Traders"),
         .guid = QStringLiteral("g-2"),
         .startingFrom = std::nullopt,
         .booksFrom = std::nullopt,
         .endingAt = std::nullopt},
        {.name = QStringLiteral("Acme Traders"),
         .guid = QStringLiteral("g-2"),
         .startingFrom = std::nullopt,
         .booksFrom = std::nullopt,
         .endingAt = std::nullopt},
    };
    EXPECT_EQ(TallyClient::parseCompanies(reply), expected);
}

TEST(TallyParseCompanies, ByteOrderMarkIsKeptByCleaningAndReadByTheParser) {
    const QByteArray reply("\xef\xbb\xbf<ENVELOPE><COMPANY NAME=\"Acme\"/></ENVELOPE>");
    EXPECT_EQ(TallyClient::clean(reply), reply);
    const QList<TallyCompany> companies = TallyClient::parseCompanies(reply);
    ASSERT_EQ(companies.size(), 1);
    EXPECT_EQ(companies.front().name, QStringLiteral("Acme"));
    // The mark alone holds no element, so it fails like an empty reply.
    EXPECT_THROW(static_cast<void>(TallyClient::parseCompanies("\xef\xbb\xbf")), ParseFailure);
}

// The envelope still contains the COMPANY counter, so the empty list also shows that the counter
// is not taken for a company. Unlike child(), this search matches the tag in its exact case.
TEST(TallyParseCompanies, ListWithoutCompaniesIsEmpty) {
    EXPECT_TRUE(TallyClient::parseCompanies(companiesReply("    \r\n    \r\n")).isEmpty());
    EXPECT_TRUE(TallyClient::parseCompanies("<company NAME=\"lower case is another tag\"/>").isEmpty());
}

// pugixml by itself accepts several of these, such as repeated attributes and unknown entities, so
// a successful parse there is not enough to accept a reply.
TEST(TallyParsing, RepliesThatAreNotXmlFail) {
    // Cleaning leaves "&#x4;" and "&#00;" alone, so they must be refused later as forbidden
    // characters. 1114112 is one past the last Unicode code point, and the much longer number must
    // not wrap round to a valid one. The second b among the ten attributes stands far from the
    // first, so comparing neighbours would miss it.
    const char* broken[] = {
        "",
        "   \r\n",
        "not xml at all",
        "<ENVELOPE><BODY></ENVELOPE>",
        "<ENVELOPE>",
        "<A></B>",
        "<A x=\"1\" x=\"2\"/>",
        "<A a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\" b=\"\"/>",
        "<A x=\"<\"/>",
        "<A/><B/>",
        "text<A/>",
        "<A/>text",
        "<A/><![CDATA[x]]>",
        "<A>&nbsp;</A>",
        "<A>A & B</A>",
        "<A>A &amp B</A>",
        "<A x=\"&bogus;\"/>",
        "<A>&#x4;</A>",
        "<A>&#00;</A>",
        "<A>&#xD800;</A>",
        "<A>&#xFFFE;</A>",
        "<A>&#1114112;</A>",
        "<A>&#99999999999999999999;</A>",
        "<A>&#;</A>",
        "<A>&#x;</A>",
        "<A>&#12a;</A>",
        "<A>&#X41;</A>",
        "<A>]]></A>",
    };
    for (const char* reply : broken) {
        SCOPED_TRACE(reply);
        EXPECT_THROW(static_cast<void>(TallyClient::parseCompanies(reply)), ParseFailure);
        EXPECT_THROW(static_cast<void>(TallyClient::parseActiveCompany(reply)), ParseFailure);
    }
}

// "&#09;" survives cleaning through its leading zero and becomes a tab, while "&#10;" is removed
// beforehand and gives "linebreak". Child text is trimmed after references are resolved, so the
// "&#32;" at its ends goes too. Inside CDATA "&bogus;" is plain text and causes no failure.
TEST(TallyParsing, ReferencesAreResolvedInTextAndAttributes) {
    const struct {
        const char* reply;
        const char* name;
    } cases[] = {
        {"<COMPANY NAME=\"A &amp; B &apos;x&apos; &quot;y&quot; &lt;z&gt; &#x20AC;&#8377;\"/>",
         "A & B 'x' \"y\" <z> \xe2\x82\xac\xe2\x82\xb9"},
        {"<COMPANY NAME=\"&#09;tab &#0065;\"/>", "\ttab A"},
        {"<COMPANY NAME=\"&#x1F600;\"/>", "\xf0\x9f\x98\x80"},
        {"<COMPANY><NAME>&#32;&lt;Acme&gt;&#32;</NAME></COMPANY>", "<Acme>"},
        {"<?xml version=\"1.0\"?>\r\n<!-- list -->\r\n<E><COMPANY "
         "NAME=\"A\"/><![CDATA[&bogus;]]></E>\r\n<!-- end -->",
         "A"},
        {"<COMPANY NAME=\"line&#10;break\"/>", "linebreak"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.reply);
        const QList<TallyCompany> companies = TallyClient::parseCompanies(entry.reply);
        ASSERT_EQ(companies.size(), 1);
        EXPECT_EQ(companies.front().name, QString::fromUtf8(entry.name));
    }
}

TEST(TallyParsing, FailureCarriesTheParsersDescription) {
    try {
        static_cast<void>(TallyClient::parseCompanies("<ENVELOPE><BODY></ENVELOPE>"));
        // Without this line a call that returned normally would let the test pass unnoticed.
        FAIL() << "no failure";
    } catch (const ParseFailure& failure) {
        EXPECT_FALSE(failure.message().isEmpty());
        EXPECT_STREQ(failure.typeName(), "ParseFailure");
    }
}

// RESULT is looked for before CURRENTCOMPANY, whatever their order in the reply, and the first one
// found settles the answer. If it is empty, or becomes empty when "&#4;" is cleaned away, the
// result is nullopt and neither a second RESULT nor CURRENTCOMPANY is tried.
TEST(TallyParseActiveCompany, FirstCandidateDecides) {
    const struct {
        const char* reply;
        std::optional<QString> expected;
    } cases[] = {
        {"<ENVELOPE><BODY><DATA><RESULT TYPE=\"String\"> Acme Traders </RESULT></DATA></BODY></ENVELOPE>",
         QStringLiteral("Acme Traders")},
        {"<ENVELOPE><RESULT></RESULT><CURRENTCOMPANY>Other</CURRENTCOMPANY></ENVELOPE>", std::nullopt},
        {"<ENVELOPE><CURRENTCOMPANY>Other</CURRENTCOMPANY><RESULT>First</RESULT></ENVELOPE>",
         QStringLiteral("First")},
        {"<ENVELOPE><CURRENTCOMPANY> Second &amp; Co </CURRENTCOMPANY></ENVELOPE>",
         QStringLiteral("Second & Co")},
        {"<ENVELOPE><RESULT>One</RESULT><RESULT>Two</RESULT></ENVELOPE>", QStringLiteral("One")},
        {"<ENVELOPE><RESULT>&#4;</RESULT><RESULT>Two</RESULT></ENVELOPE>", std::nullopt},
        {"<ENVELOPE><result>lower</result></ENVELOPE>", std::nullopt},
        {"<ENVELOPE/>", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.reply);
        EXPECT_EQ(TallyClient::parseActiveCompany(entry.reply), entry.expected);
    }
}

} // namespace
