#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QComboBox;
class QPushButton;
class QWidget;

// The colours that carry a meaning on every screen, and the few sizes the screens share. Everything the
// user sees is styled from here, through one style sheet, so that a widget only names its role.
namespace theme {

inline constexpr QRgb primaryBlue = 0xFF0284C7;
inline constexpr QRgb lightBlue = 0xFFE0F2FE;
inline constexpr QRgb errorRed = 0xFFE11D48;
inline constexpr QRgb warningAmber = 0xFFF59E0B;
inline constexpr QRgb successGreen = 0xFF16A34A;
inline constexpr QRgb secondaryGrey = 0xFF666666;

// Decorative colours of the light theme.
inline constexpr QRgb pageBackground = 0xFFF5F5F7;
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb border = 0xFFE5E5E5;
inline constexpr QRgb text = 0xFF1F2328;
inline constexpr QRgb filledButton = 0xFF2B2F36;
inline constexpr QRgb filledButtonHover = 0xFF454B55;
inline constexpr QRgb disabledFill = 0xFFE5E5E5;
inline constexpr QRgb outlinedFill = 0xFFF7F7F8;
inline constexpr QRgb logBackground = 0xFFF1F1F3;
// The focus edge of a dark filled button, light enough to stand out on it.
inline constexpr QRgb focusOnDark = 0xFF7DD3FC;
inline constexpr QRgb scrollHandle = 0xFFC7C7CC;
inline constexpr QRgb scrollHandleHover = 0xFFA1A1A8;

inline constexpr int cardRadius = 10;
inline constexpr int buttonRadius = 6;
inline constexpr int dialogRadius = 12;
inline constexpr int bannerRadius = 6;

// The families the theme asks for; both are bundled with the program.
inline const QString textFamily = QStringLiteral("Ubuntu");
inline const QString monoFamily = QStringLiteral("JetBrainsMono");

// The one theme of the program: a light palette, the text font and the style sheet built from the colours
// above. Widgets choose their look with the object names and the "variant" property the sheet knows.
struct Theme {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

[[nodiscard]] Theme appTheme();

// Loads the bundled fonts and puts the theme on the application. A family whose files cannot be loaded
// falls back to the system's sans-serif (or monospace) font, so the window still draws.
void applyTheme(QApplication& application);

// A colour at the given opacity (0 to 1), and one mixed towards black by the given share.
[[nodiscard]] QColor withOpacity(QRgb colour, double opacity);
[[nodiscard]] QColor towardsBlack(QRgb colour, double share);

// A drop-down of the theme, with the name a screen reader gives it.
[[nodiscard]] QComboBox* comboBox(const QString& accessibleName, QWidget* parent = nullptr);

// Buttons of the three kinds the screens use.
enum class ButtonKind { filled, outlined, text };
[[nodiscard]] QPushButton* button(ButtonKind kind, const QString& label, QWidget* parent = nullptr);

// Text in the given pixel size and weight, optionally in secondary grey: the many small labels of the
// screens.
void setTextStyle(QWidget* widget, int pixelSize, QFont::Weight weight = QFont::Normal,
                  bool secondary = false);

// Dates as the screens write them, in English (United States) whatever the system's language:
// "01 Apr 2024", "01 Apr 09:30" and "01 Apr 2024 09:30"; an absent date is "-".
[[nodiscard]] QString dayText(const std::optional<QDate>& date);
[[nodiscard]] QString shortTimeText(const QDateTime& time);
[[nodiscard]] QString dayAndTimeText(const QDateTime& time);

} // namespace theme
