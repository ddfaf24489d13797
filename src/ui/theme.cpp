/*
 * Turns the colours and sizes of the header into the look of the whole program. applyTheme() puts
 * the palette, the default font and one style sheet on the application; the sheet is a template
 * whose @names are filled in from the constants. Widgets meet its rules through their object names
 * and the "role" and "variant" properties, the last of which button() sets. setTextStyle() works
 * beside it, with a small sheet on the widget itself, and the date functions share one fixed
 * locale.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVariant>

#include <cmath>

Q_LOGGING_CATEGORY(lcTheme, "quillset.ui")

// The resource of a static library is registered by hand, from outside every namespace.
static void registerThemeResource() {
    Q_INIT_RESOURCE(theme);
}

namespace theme {

namespace {

// Built at the first call and shared by the date functions, so month names stay English whatever
// the system's language.
const QLocale& usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString css(QRgb colour) {
    // HexRgb leaves the alpha out: 0xFF0284C7 becomes "#0284c7". A colour that is to be
    // see-through has to go through cssRgba().
    return QColor(colour).name(QColor::HexRgb);
}

// Writes the alpha as a whole number from 0 to 255, not as a fraction: primaryBlue at an opacity
// of 0.08 gives "rgba(2, 132, 199, 20)".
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

void loadBundledFonts() {
    for (const char* file : fontFiles) {
        // addApplicationFont() gives -1 for a file it cannot load. That is only logged and the
        // loop goes on, so one bad file does not cost the other fonts or stop the start.
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) {
            qCWarning(lcTheme) << "Could not load the bundled font" << file;
        }
    }
    // The theme asks for "JetBrainsMono", which is not the family name in the file. The
    // substitution leads Qt to "JetBrains Mono" first and to the system's monospace font if that
    // is missing.
    QFont::insertSubstitutions(monoFamily, {monoFileFamily, QStringLiteral("monospace")});
}

// Border and padding have to add up to the same in the normal and the focused rule, or the widget
// jumps when it gets the focus. An outlined button has 1 + 7 = 8 above its text and 2 + 6 = 8 when
// focused; a filled one has 0 + 7 and then 2 + 5. The check box keeps to it through its size: 16 +
// 2 x 1 and 14 + 2 x 2 are both 18. A change to one rule of such a pair needs the same change in
// the other.
QString styleSheet() {
    // Every button keeps its size when the keyboard comes to it: the focus edge takes its room from the
    // padding.
    QString sheet = QStringLiteral(R"(
QWidget#page { background: @page; }
QScrollArea#pageScroll, QScrollArea#pageScroll > QWidget > QWidget { background: @page; border: none; }
QFrame#approvalsStrip { background: @page; border: none; border-bottom: 1px solid @border; }
QFrame#card { background: @surface; border: 1px solid @border; border-radius: @cardRadiuspx; }
QFrame#titleBar { background: @surface; border: none; border-bottom: 1px solid @border; }
QLabel#titleBarTitle { font-size: 17px; font-weight: bold; }
QLabel { color: @text; background: transparent; }
QLineEdit, QComboBox {
  background: @surface; border: 1px solid @border; border-radius: 6px; padding: 5px 8px; font-size: 14px;
  color: @text; min-height: 20px; lineedit-password-character: 8226;
}
QLineEdit:focus { border: 1px solid @primary; }
QComboBox:focus { border: 2px solid @primary; padding: 4px 7px; }
QComboBox { combobox-popup: 0; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/icons/chevron-down.png); width: 10px; height: 10px; }
QComboBox QAbstractItemView {
  background: @surface; color: @text; border: 1px solid @border; padding: 4px; outline: none;
  selection-background-color: @lightBlue; selection-color: @text;
}
QComboBox QAbstractItemView::item { min-height: 28px; padding: 0px 10px; border-radius: 4px; }
QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover {
  background: @lightBlue; color: @text;
}
QLabel[role="fieldLabel"] { color: @grey; font-size: 13px; }
QPushButton {
  font-size: 13px; font-weight: 500; border-radius: @buttonRadiuspx; padding: 7px 16px; min-height: 18px;
  outline: none;
}
QPushButton[variant="filled"] { background: @filled; color: white; border: none; }
QPushButton[variant="filled"]:hover { background: @filledHover; }
QPushButton[variant="filled"]:focus { background: @filledHover; border: 2px solid @focusOnDark; padding: 5px 14px; }
QPushButton[variant="filled"]:disabled { background: @disabledFill; color: @grey; }
QPushButton[variant="outlined"] { background: @outlined; color: @text; border: 1px solid @border; }
QPushButton[variant="outlined"]:hover { background: @border; }
QPushButton[variant="outlined"]:focus { border: 2px solid @primary; padding: 6px 15px; }
QPushButton[variant="outlined"]:disabled { color: @grey; }
QPushButton[variant="text"] { background: transparent; color: @primary; border: none; padding: 7px 8px; }
QPushButton[variant="text"]:hover { background: @primaryTint; }
QPushButton[variant="text"]:focus { border: 2px solid @primary; padding: 5px 6px; }
QPushButton[variant="text"]:disabled { color: @grey; }
QToolButton#serverToggle, QToolButton#serverToggle:checked, QToolButton#serverToggle:pressed {
  border: 2px solid transparent; border-radius: 4px; background: transparent; color: @text; font-size: 13px;
  padding: 0px 2px; outline: none;
}
QToolButton#serverToggle:focus { border-color: @primary; }
QDialog { background: @surface; }
QDialog QLabel#dialogTitle { font-size: 18px; font-weight: bold; }
QDialog QLabel[role="dialogText"] { font-size: 14px; }
QCheckBox, QRadioButton { color: @text; font-size: 13px; background: transparent; outline: none; }
QCheckBox::indicator {
  width: 16px; height: 16px; border-radius: 4px; border: 1px solid @grey; background: @surface;
}
QCheckBox::indicator:checked { border-color: @primary; background: @primary; image: url(:/icons/check.png); }
QCheckBox::indicator:focus { border: 2px solid @primary; width: 14px; height: 14px; }
QCheckBox::indicator:checked:focus { border-color: @primaryDark; }
QProgressBar { border: none; border-radius: 3px; background: @border; max-height: 6px; }
QProgressBar::chunk { border-radius: 3px; background: @primary; }
QTableWidget {
  background: @surface; border: 1px solid @border; border-radius: @cardRadiuspx; font-size: 13px;
  gridline-color: @border; selection-background-color: @lightBlue; selection-color: @text;
}
QTableWidget::item { padding: 4px 8px; border-bottom: 1px solid @border; }
QHeaderView { background: transparent; border: none; }
QHeaderView::section {
  background: @outlined; border: none; border-bottom: 1px solid @border; padding: 8px;
  font-size: 12px; font-weight: bold; color: @grey;
}
QHeaderView::section:first { border-top-left-radius: @cardRadiuspx; }
QHeaderView::section:last { border-top-right-radius: @cardRadiuspx; }
QTableCornerButton::section { background: @outlined; border: none; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 2px; }
QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 4px; min-height: 32px; }
QScrollBar::handle:horizontal { background: @scrollHandle; border-radius: 4px; min-width: 32px; }
QScrollBar::handle:hover { background: @scrollHandleHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip {
  color: @text; background: @surface; border: 1px solid @border; border-radius: 6px; padding: 6px 8px;
  font-size: 13px;
}
QScrollArea#linkOldRows { background: transparent; border: 1px solid transparent; border-radius: 6px; }
QScrollArea#linkOldRows:focus { border-color: @primary; }
QPlainTextEdit#logView { background: @log; border: 1px solid @border; border-radius: 6px; font-size: 12px; }
QPlainTextEdit#logView:focus { border: 1px solid @primary; }
QLabel#shortMessage { background: @filled; color: white; border-radius: 6px; padding: 10px 16px; font-size: 13px; }
)");
    // Longer names first, so that no name is replaced inside a longer one.
    const std::pair<const char*, QString> colours[] = {
        {"@filledHover", css(filledButtonHover)},
        {"@filled", css(filledButton)},
        {"@disabledFill", css(disabledFill)},
        {"@outlined", css(outlinedFill)},
        {"@page", css(pageBackground)},
        {"@surface", css(surface)},
        {"@border", css(border)},
        {"@text", css(text)},
        {"@primaryTint", cssRgba(withOpacity(primaryBlue, 0.08))},
        {"@primaryDark", towardsBlack(primaryBlue, 0.35).name()},
        {"@primary", css(primaryBlue)},
        {"@lightBlue", css(lightBlue)},
        {"@grey", css(secondaryGrey)},
        {"@log", css(logBackground)},
        {"@focusOnDark", css(focusOnDark)},
        {"@scrollHandleHover", css(scrollHandleHover)},
        {"@scrollHandle", css(scrollHandle)},
        {"@cardRadius", QString::number(cardRadius)},
        {"@buttonRadius", QString::number(buttonRadius)},
    };
    // Plain text replacement in the order of the table: were "@primary" to go first,
    // "@primaryTint" would turn into "#0284c7Tint" and its rule would break. Numbers work the same
    // way, "@cardRadiuspx" becoming "10px". A name used in the sheet but absent from the table
    // stays in the text as it is, so a new name needs an entry, placed before any shorter name it
    // begins with.
    for (const auto& [name, value] : colours) {
        sheet.replace(QLatin1String(name), value);
    }
    return sheet;
}

} // namespace

// The palette repeats the sheet's main colours for painting that reads the palette directly, as
// TextLines::draw() does for its highlight. A colour changed in the header reaches both.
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
    // The calls above set a colour for every state at once, so the disabled greys have to come
    // after them or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(secondaryGrey));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(secondaryGrey));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(secondaryGrey));

    QFont font(textFamily);
    // Set in pixels, as the font sizes in the sheet are, so that text with and without a rule of
    // its own keeps its proportions.
    font.setPixelSize(14);
    font.setStyleHint(QFont::SansSerif);
    return Theme{.palette = palette, .font = font, .styleSheet = styleSheet()};
}

// The order matters: paths that begin with ":/" open only once their resource is registered, and
// the fonts should be known before a font is chosen by family name. It needs a living application
// object, since Qt's font database cannot be used without one.
void applyTheme(QApplication& application) {
    registerThemeResource();
    loadBundledFonts();
    const Theme chosen = appTheme();
    application.setPalette(chosen.palette);
    application.setFont(chosen.font);
    application.setStyleSheet(chosen.styleSheet);
}

QColor withOpacity(QRgb colour, double opacity) {
    // This constructor ignores the alpha in the QRgb value, so the colour starts opaque and the
    // given opacity replaces the alpha instead of multiplying it.
    QColor result(colour);
    result.setAlphaF(float(opacity));
    return result;
}

// Scales each channel by what is left after the share and rounds it. primaryBlue (2, 132, 199)
// with a share of 0.35 keeps 0.65 of each and gives (1, 86, 129); a share of 0 changes nothing and
// 1 gives black. The result is opaque.
QColor towardsBlack(QRgb colour, double share) {
    const QColor base(colour);
    const auto mix = [share](int channel) { return int(std::lround(channel * (1.0 - share))); };
    return QColor(mix(base.red()), mix(base.green()), mix(base.blue()));
}

QComboBox* comboBox(const QString& accessibleName, QWidget* parent) {
    // With a null parent the caller owns the box, as with button().
    auto* box = new QComboBox(parent);
    box->setAccessibleName(accessibleName);
    // The list's items take the style sheet's look only through a styled delegate.
    box->setItemDelegate(new QStyledItemDelegate(box));
    return box;
}

QPushButton* button(ButtonKind kind, const QString& label, QWidget* parent) {
    auto* created = new QPushButton(label, parent);
    // The sheet picks its rules by this property. It is set before the button is first shown,
    // because Qt does not restyle a widget by itself when a property changes later. A new kind
    // needs a case here and its own rules in the sheet; without them it gets only the general
    // QPushButton rule.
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
    // Enter presses the button the keyboard is on, as Space does; in a dialog, the one it is on is then the
    // one Enter presses, and the dialog's default button while it is on none.
    created->setAutoDefault(true);
    return created;
}

// The widget's own sheet wins over the application's where both set the same property. Each call
// replaces the whole sheet, so a later call without secondary also takes the grey away. With 13,
// Normal and secondary the text is "font-size: 13px; font-weight: 400; color: #666666;". Having no
// selector, it reaches child widgets too.
void setTextStyle(QWidget* widget, int pixelSize, QFont::Weight weight, bool secondary) {
    QString sheet = QStringLiteral("font-size: %1px; font-weight: %2;").arg(pixelSize).arg(int(weight));
    if (secondary) {
        sheet += QStringLiteral(" color: %1;").arg(css(secondaryGrey));
    }
    widget->setStyleSheet(sheet);
}

QString dayText(const std::optional<QDate>& date) {
    // A date that is present but invalid is written like an absent one, so callers need not check
    // it first.
    if (!date || !date->isValid()) {
        return QStringLiteral("-");
    }
    return usEnglish().toString(*date, QStringLiteral("dd MMM yyyy"));
}

// Leaves the year out, so times a year apart read alike; dayAndTimeText() is the one that tells
// them apart. Both write the time in the zone it carries, without converting it, and have no "-"
// for an invalid time as dayText() has.
QString shortTimeText(const QDateTime& time) {
    return usEnglish().toString(time, QStringLiteral("dd MMM HH:mm"));
}

QString dayAndTimeText(const QDateTime& time) {
    return usEnglish().toString(time, QStringLiteral("dd MMM yyyy HH:mm"));
}

} // namespace theme
