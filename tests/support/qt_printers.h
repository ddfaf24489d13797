#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Qt's text types printed as text when a comparison fails, instead of as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
