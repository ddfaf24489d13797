/*
 * Turns the colour and size constants of the theme into a palette, a font and one style sheet, and
 * puts them on the application. applyTheme() is the entry point: it registers the resources, loads
 * the fonts from them and then applies what appTheme() has built. After that, widgets get their
 * look by object name or by a property such as "variant", which button() sets, while
 * setTextStyle() gives a single widget a sheet of its own. The date functions share one fixed
 * locale, so their text does not vary with the system's language.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVariant>

#include <cmath>

Q_LOGGING_CATEGORY(lcTheme, "quillset.ui")

// The resource of a static library is registered by hand, from outside every namespace.
static void registerThemeResource() {
    Q_INIT_RESOURCE(theme);
}

namespace theme {

namespace {

const QLocale& usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Writes the colour as "#rrggbb", which drops the alpha; a translucent colour has to go through
// cssRgba() instead. For example, primaryBlue becomes "#0284c7".
QString css(QRgb colour) {
    return QColor(colour).name(QColor::HexRgb);
}

// The alpha is written on the scale 0 to 255, as QColor::alpha() returns it. primaryBlue at
// opacity 0.08 becomes "rgba(2, 132, 199, 20)", since 0.08 of the full range comes to about 20.
QString cssRgba(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// The bundled font files, one per weight the theme uses.
constexpr const char* fontFiles[] = {
    ":/fonts/ubuntu/Ubuntu-R.ttf",
    ":/fonts/ubuntu/Ubuntu-M.ttf",
    ":/fonts/ubuntu/Ubuntu-B.ttf",
    ":/fonts/jetbrains-mono/JetBrainsMono-Regular.ttf",
};

// The family name that JetBrains Mono's files carry; the theme asks for it by its short name.
const QString monoFileFamily = QStringLiteral("JetBrains Mono");

// addApplicationFont() returns -1 for a font it cannot load. That is logged and the loop goes on,
// so one bad file does not cost the others.
void loadBundledFonts() {
    for (const char* file : fontFiles) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) {
            qCWarning(lcTheme) << "Could not load the bundled font" << file;
        }
    }
    // Maps the short name the theme uses to the name inside the files, then to the system's
    // monospace font. Without it a request for "JetBrainsMono" would not find the loaded family.
    QFont::insertSubstitutions(monoFamily, {monoFileFamily, QStringLiteral("monospace")});
}

QString styleSheet() {
    const QString sheet = QStringLiteral(R"(
QWidget#page { background: %1; }
QScrollArea#pageScroll, QScrollArea#pageScroll > QWidget > QWidget { background: %1; border: none; }
QFrame#card { background: %2; border: 1px solid %3; border-radius: %4px; }
QFrame#titleBar { background: %2; border: none; border-bottom: 1px solid %3; }
QLabel#titleBarTitle { font-size: 17px; font-weight: bold; }
QLabel { color: %5; background: transparent; }
QLineEdit, QComboBox {
  background: %2; border: 1px solid %3; border-radius: 6px; padding: 5px 8px; font-size: 14px;
  color: %5; min-height: 20px; lineedit-password-character: 8226;
}
QLineEdit:focus, QComboBox:focus { border: 1px solid %6; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/icons/chevron-down.png); width: 10px; height: 10px; }
QLabel[role="fieldLabel"] { color: %7; font-size: 13px; }
QPushButton {
  font-size: 13px; font-weight: 500; border-radius: %8px; padding: 7px 16px; min-height: 18px;
}
QPushButton[variant="filled"] { background: %9; color: white; border: none; }
QPushButton[variant="filled"]:hover { background: %10; }
QPushButton[variant="filled"]:disabled { background: %11; color: %7; }
QPushButton[variant="outlined"] { background: %12; color: %5; border: 1px solid %3; }
QPushButton[variant="outlined"]:hover { background: %3; }
QPushButton[variant="outlined"]:disabled { color: %7; }
QPushButton[variant="text"] { background: transparent; color: %6; border: none; padding: 7px 8px; }
QPushButton[variant="text"]:hover { background: %13; }
QPushButton[variant="text"]:disabled { color: %7; }
QToolButton#serverToggle, QToolButton#serverToggle:checked, QToolButton#serverToggle:pressed {
  border: none; background: transparent; color: %5; font-size: 13px; padding: 2px 0px;
}
QDialog { background: %2; }
QDialog QLabel#dialogTitle { font-size: 18px; font-weight: bold; }
QDialog QLabel[role="dialogText"] { font-size: 14px; }
QCheckBox, QRadioButton { color: %5; font-size: 13px; background: transparent; }
QProgressBar { border: none; border-radius: 3px; background: %3; max-height: 6px; }
QProgressBar::chunk { border-radius: 3px; background: %6; }
QTableWidget { background: %2; border: 1px solid %3; gridline-color: %3; font-size: 13px; }
QHeaderView::section { background: %12; border: none; border-bottom: 1px solid %3; padding: 6px;
  font-size: 12px; font-weight: bold; color: %7; }
QPlainTextEdit#logView { background: %14; border: 1px solid %3; border-radius: 6px; font-size: 12px; }
QLabel#shortMessage { background: %9; color: white; border-radius: 6px; padding: 10px 16px; font-size: 13px; }
)");
    // The position of an argument decides which number it fills: the first call takes the nine
    // lowest, %1 to %9, and the second the remaining five, %10 to %14. So %4 is the card radius
    // and %13 the translucent blue. A new colour needs the next free number in the sheet and its
    // value at the end of the second call; one put in the middle would shift the values after it.
    return sheet
        .arg(css(pageBackground), css(surface), css(border), QString::number(cardRadius), css(text),
             css(primaryBlue), css(secondaryGrey), QString::number(buttonRadius), css(filledButton))
        .arg(css(filledButtonHover), css(disabledFill), css(outlinedFill),
             cssRgba(withOpacity(primaryBlue, 0.08)), css(logBackground));
}

} // namespace

Theme appTheme() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(pageBackground));
    palette.setColor(QPalette::Base, QColor(surface));
    palette.setColor(QPalette::AlternateBase, QColor(outlinedFill));
    palette.setColor(QPalette::Text, QColor(text));
    palette.setColor(QPalette::WindowText, QColor(text));
    palette.setColor(QPalette::ButtonText, QColor(text));
    palette.setColor(QPalette::Button, QColor(outlinedFill));
    palette.setColor(QPalette::Highlight, QColor(primaryBlue));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(secondaryGrey));
    palette.setColor(QPalette::ToolTipBase, QColor(surface));
    palette.setColor(QPalette::ToolTipText, QColor(text));
    // Setting a role without a group, as above, sets it for all groups, the disabled one included.
    // The greys for disabled text therefore have to come after those lines, or they would be
    // overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(secondaryGrey));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(secondaryGrey));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(secondaryGrey));

    QFont font(textFamily);
    font.setPixelSize(14);
    font.setStyleHint(QFont::SansSerif);
    return Theme{.palette = palette, .font = font, .styleSheet = styleSheet()};
}

// The order matters: the font files and the arrow image in the style sheet have ":/" resource
// paths, so the resource is registered before anything looks them up. The fonts are loaded before
// the font that names them is set.
void applyTheme(QApplication& application) {
    registerThemeResource();
    loadBundledFonts();
    const Theme chosen = appTheme();
    application.setPalette(chosen.palette);
    application.setFont(chosen.font);
    application.setStyleSheet(chosen.styleSheet);
}

// QColor's constructor from a QRgb ignores the alpha in the value, so the result has just the
// given opacity, not a product of the two.
QColor withOpacity(QRgb colour, double opacity) {
    QColor result(colour);
    result.setAlphaF(float(opacity));
    return result;
}

// Scales each channel by what is left after the share and rounds it: warningAmber (245, 158, 11)
// with a share of 0.2 gives (196, 126, 9). A share of 0 keeps the colour and 1 gives black. A
// negative share can lift a channel above 255, which makes the QColor invalid.
QColor towardsBlack(QRgb colour, double share) {
    const QColor base(colour);
    const auto mix = [share](int channel) { return int(std::lround(channel * (1.0 - share))); };
    return QColor(mix(base.red()), mix(base.green()), mix(base.blue()));
}

// The "variant" value has to match a selector in styleSheet() letter for letter, or the button
// gets only the general QPushButton rule. A new kind needs a case here and its rules there.
QPushButton* button(ButtonKind kind, const QString& label, QWidget* parent) {
    auto* created = new QPushButton(label, parent);
    switch (kind) {
    case ButtonKind::filled:
        created->setProperty("variant", QStringLiteral("filled"));
        break;
    case ButtonKind::outlined:
        created->setProperty("variant", QStringLiteral("outlined"));
        break;
    case ButtonKind::text:
        created->setProperty("variant", QStringLiteral("text"));
        break;
    }
    created->setCursor(Qt::PointingHandCursor);
    // In a QDialog push buttons are auto-default, so Enter could press one the user did not
    // choose; this turns that off.
    created->setAutoDefault(false);
    return created;
}

// Replaces the widget's whole own style sheet, so a second call drops what the first one set, the
// grey colour included. Without secondary no colour is written and the application's sheet decides
// it.
void setTextStyle(QWidget* widget, int pixelSize, QFont::Weight weight, bool secondary) {
    QString sheet = QStringLiteral("font-size: %1px; font-weight: %2;").arg(pixelSize).arg(int(weight));
    if (secondary) {
        sheet += QStringLiteral(" color: %1;").arg(css(secondaryGrey));
    }
    widget->setStyleSheet(sheet);
}

// An absent date and one that is present but invalid give the same "-".
QString dayText(const std::optional<QDate>& date) {
    if (!date || !date->isValid()) {
        return QStringLiteral("-");
    }
    return usEnglish().toString(*date, QStringLiteral("dd MMM yyyy"));
}

// An invalid time gives an empty text here and in dayAndTimeText(), not the "-" of dayText(). The
// time is written in the time zone it carries, with no conversion.
QString shortTimeText(const QDateTime& time) {
    return usEnglish().toString(time, QStringLiteral("dd MMM HH:mm"));
}

QString dayAndTimeText(const QDateTime& time) {
    return usEnglish().toString(time, QStringLiteral("dd MMM yyyy HH:mm"));
}

} // namespace theme
