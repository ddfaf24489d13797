#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <ostream>
#include <string>

// Qt's text and date types printed readably when a comparison fails, instead of as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Bytes outside printable ASCII, quotes and backslashes are shown as \xNN, so that a stray control
// character or a broken UTF-8 sequence can be seen.
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"';
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code >= 0x7F || byte == '"' || byte == '\\') {
            static const char digits[] = "0123456789abcdef";
            *out << "\\x" << digits[code >> 4] << digits[code & 0xF];
        } else {
            *out << byte;
        }
    }
    *out << '"';
}

inline void PrintTo(const QDate& date, std::ostream* out) {
    *out << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("invalid date"));
}
