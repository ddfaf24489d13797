#pragma once

#include "kovra_sim/seed.h"

#include <QLabel>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace hostile {

using kovrasim::Json;

// A text that comes from outside (the service, the update descriptor, Tally) and that a label must show
// as the characters it holds.
struct Text {
    const char* name;
    QString text;

    friend void PrintTo(const Text& text, std::ostream* out) { *out << text.name; }
};

inline const Text bold{"Bold", QStringLiteral("<b style='font-size:30px'>BIG FIRM</b>")};
inline const Text link{"Link", QStringLiteral("<a href='https://example.invalid/'>re-enter password</a>")};
inline const Text image{"Image", QStringLiteral("<img src='/tmp/x.png'>Traders")};
inline const Text entity{"Entity", QStringLiteral("&lt;b&gt;Traders&lt;/b&gt; &amp; Co")};
inline const Text longWord{"LongWord", QString(300, QLatin1Char('W'))};
// The firm name that the review found drawn as an image, large bold text and a link in the title bar.
inline const Text together{"Together", QStringLiteral("<img src='/tmp/x.png'><b style='font-size:30px'>BIG "
                                                      "FIRM</b> <a href='https://example.invalid/'>re-enter "
                                                      "password</a>")};

inline auto all() {
    return testing::Values(bold, link, image, entity, longWord, together);
}

inline std::string nameOf(const testing::TestParamInfo<Text>& info) {
    return info.param.name;
}

// The demo firm under the text's name, with an Owner of that name too, and two branches, one of them so
// named.
inline Json seedNaming(const QString& name) {
    Json seed = kovrasim::demoSeed();
    const std::string named = name.toStdString();
    for (Json& firm : seed["firms"]) {
        if (firm["name"] == "Kovra Demo Traders") {
            firm["name"] = named;
            firm["branches"] =
                Json::array({{{"branch_id", 1}, {"branch_name", named}, {"status", "Active"}},
                             {{"branch_id", 2}, {"branch_name", "Head Office"}, {"status", "Active"}}});
        }
    }
    for (Json& user : seed["users"]) {
        if (user["firm"] == "Kovra Demo Traders") {
            user["firm"] = named;
        }
    }
    seed["users"].push_back(
        {{"userName", named}, {"password", "demo"}, {"role", "Owner"}, {"firm", named}, {"signIn", "flat"}});
    return seed;
}

// What a reader takes from a text that a widget reads as markup (a tool tip): the characters shown, and
// whether any of it is a link or an image.
struct Reading {
    QString text;
    bool link = false;
    bool image = false;
};

inline Reading readMarkup(const QString& markup) {
    QTextDocument document;
    document.setHtml(markup);
    Reading reading{.text = document.toPlainText()};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            reading.link = reading.link || fragment.fragment().charFormat().isAnchor();
            reading.image = reading.image || fragment.fragment().charFormat().isImageFormat();
        }
    }
    return reading;
}

// A tool tip reads as the text written, with neither a link nor an image in it.
inline void expectToolTipReads(const QString& toolTip, const QString& text) {
    const Reading reading = readMarkup(toolTip);
    EXPECT_EQ(reading.text, text);
    EXPECT_FALSE(reading.link) << toolTip.toStdString();
    EXPECT_FALSE(reading.image) << toolTip.toStdString();
}

// The label shows its text as characters, never as markup, and offers no link to follow.
inline void expectPlain(const QLabel* label) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_FALSE(label->openExternalLinks()) << label->objectName().toStdString();
    EXPECT_FALSE(label->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard))
        << label->objectName().toStdString();
}

} // namespace hostile
