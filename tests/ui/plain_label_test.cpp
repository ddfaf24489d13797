// The label that every screen shows text with, on its own: whatever the text holds, it is drawn as its
// characters, fits the width it is given, and is copied as written.

#include "hostile_texts.h"

#include "ui/plain_label.h"
#include "ui/text_lines.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <memory>

namespace {

using hostile::Text;

// The columns and rows in which the label drew something: the box around its ink.
QRect inkOf(QWidget* widget) {
    const QImage picture = widget->grab().toImage();
    const QRgb paper = picture.pixel(picture.width() - 1, picture.height() - 1);
    QRect ink;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != paper) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

struct Kind {
    PlainLabel::Fit fit;
    PlainLabel::Selection selection;
};

constexpr Kind kinds[] = {
    {PlainLabel::Fit::wrap, PlainLabel::Selection::none},
    {PlainLabel::Fit::wrap, PlainLabel::Selection::byMouse},
    {PlainLabel::Fit::elide, PlainLabel::Selection::none},
};

class PlainLabelTest : public testing::TestWithParam<Text> {
protected:
    [[nodiscard]] const QString& text() const { return GetParam().text; }

    // A label of its own window, shown.
    std::unique_ptr<PlainLabel> shown(Kind kind, int width) {
        auto label = std::make_unique<PlainLabel>(text(), nullptr, kind.fit, kind.selection);
        label->resize(width, label->heightForWidth(width));
        label->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(label.get()));
        return label;
    }
};

TEST_P(PlainLabelTest, HoldsTheTextAsWrittenAndOffersNoLink) {
    for (const Kind kind : kinds) {
        const PlainLabel label(text(), nullptr, kind.fit, kind.selection);
        hostile::expectPlain(&label);
        EXPECT_EQ(label.text(), text());
    }
}

TEST_P(PlainLabelTest, DrawsTheCharactersOnOneLineOfItsOwnFont) {
    for (const Kind kind : kinds) {
        const auto label = shown(kind, PlainLabel(text()).lineWidth() + 40);
        const QFontMetrics metrics(label->font());
        const int advance = metrics.horizontalAdvance(text());
        EXPECT_NEAR(label->lineWidth(), advance, 1);
        // Markup read as markup would draw an image, a bigger font or fewer characters: the ink is as
        // wide as the characters and as high as one line of the label's font.
        const QRect ink = inkOf(label.get());
        EXPECT_NEAR(ink.width(), advance, 4);
        EXPECT_LE(ink.height(), metrics.height());
        EXPECT_LE(label->minimumSizeHint().height(), metrics.lineSpacing() + 1);
    }
}

TEST_P(PlainLabelTest, AWrappedTextStaysWithinItsWidthAndShowsAllOfIt) {
    for (const int width : {60, 150, 400}) {
        const auto label = shown(kinds[0], width);
        const QFontMetrics metrics(label->font());
        const int linesNeeded = int(std::ceil(double(metrics.horizontalAdvance(text())) / width));
        EXPECT_GE(label->heightForWidth(width), linesNeeded * metrics.height()) << width;
        // However long its words, a wrapped text asks for no more than a short line.
        EXPECT_LE(label->minimumSizeHint().width(), metrics.averageCharWidth() * 20);
        const QRect ink = inkOf(label.get());
        EXPECT_LE(ink.right(), width - 1) << width;
        // The last line is drawn, not cut off below the label.
        EXPECT_GE(ink.bottom(), label->height() - metrics.lineSpacing()) << width;
    }
}

TEST_P(PlainLabelTest, SelectAllCopiesTheTextAsWritten) {
    const auto label = shown(kinds[1], 400);
    QApplication::clipboard()->clear();
    QTest::mouseClick(label.get(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(label.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(label.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(label->selection(), text());
    EXPECT_EQ(QApplication::clipboard()->text(), text());
}

TEST_P(PlainLabelTest, AnElidedTextShowsWholeInAToolTipThatReadsAsWritten) {
    const auto label = shown(kinds[2], 60);
    ASSERT_LT(label->width(), label->lineWidth());
    QHelpEvent asked(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label.get(), &asked);
    ASSERT_TRUE(QToolTip::isVisible());
    hostile::expectToolTipReads(QToolTip::text(), text());
    QToolTip::hideText();
}

TEST_P(PlainLabelTest, APlainToolTipReadsAsWritten) {
    hostile::expectToolTipReads(plainToolTip(text()), text());
}

INSTANTIATE_TEST_SUITE_P(Texts, PlainLabelTest, hostile::all(), hostile::nameOf);

TEST(PlainLabel, WrapsBetweenWordsAndBreaksOnlyAWordLongerThanTheLine) {
    const QFont font = QApplication::font();
    const QFontMetricsF metrics(font);
    const QString words = QStringLiteral("alpha beta gamma");
    TextLines lines;
    lines.layOut(words, font, Qt::AlignLeft, metrics.horizontalAdvance(QStringLiteral("alpha beta ga")));
    EXPECT_EQ(lines.positionAt(QPointF(0, metrics.lineSpacing() * 1.5)),
              words.indexOf(QStringLiteral("gamma")));

    const QString word(40, QLatin1Char('W'));
    const qreal tenLetters = metrics.horizontalAdvance(word.left(10));
    lines.layOut(word, font, Qt::AlignLeft, tenLetters + 1);
    EXPECT_EQ(lines.positionAt(QPointF(0, metrics.lineSpacing() * 1.5)), 10);
    EXPECT_LE(lines.size().width(), tenLetters + 1);
}

TEST(PlainLabel, ADoubleClickSelectsAWordAndADragSelectsWhatItCrosses) {
    PlainLabel label(QStringLiteral("alpha beta gamma"), nullptr, PlainLabel::Fit::wrap,
                     PlainLabel::Selection::byMouse);
    label.resize(label.sizeHint());
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    const QFontMetrics metrics(label.font());
    const int middle = label.height() / 2;
    const int betaAt = metrics.horizontalAdvance(QStringLiteral("alpha b"));
    QTest::mouseDClick(&label, Qt::LeftButton, {}, QPoint(betaAt, middle));
    EXPECT_EQ(label.selection(), QStringLiteral("beta"));

    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(0, middle));
    QTest::mouseMove(&label, QPoint(metrics.horizontalAdvance(QStringLiteral("alpha")), middle));
    QTest::mouseRelease(&label, Qt::LeftButton, {},
                        QPoint(metrics.horizontalAdvance(QStringLiteral("alpha")), middle));
    EXPECT_EQ(label.selection(), QStringLiteral("alpha"));
    // A new text leaves nothing selected.
    label.setText(QStringLiteral("delta"));
    EXPECT_TRUE(label.selection().isEmpty());
}

} // namespace
