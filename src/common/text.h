#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace text {

// The bytes as UTF-8 with every malformed sequence replaced by U+FFFD, one replacement per maximal
// invalid subpart (the Unicode recommendation that browsers follow). Overlong forms, surrogates and
// code points past U+10FFFF are malformed. Valid input comes back unchanged.
[[nodiscard]] QByteArray repairedUtf8(QByteArrayView bytes);

// Whether the bytes are well-formed UTF-8 throughout.
[[nodiscard]] bool isValidUtf8(QByteArrayView bytes);

// Trimmed and in lower case: the key under which ledger and account names are matched.
[[nodiscard]] QString nameKey(const QString& name);

// At most maxLength UTF-16 units of the text, never cutting a surrogate pair in two.
[[nodiscard]] QString truncated(const QString& value, qsizetype maxLength);

// The text as one line: every line break and other control character (C0, DEL, C1, and the Unicode line
// and paragraph separators) becomes a space, so that a text from outside cannot start a line of its own
// in the activity log or the report.
[[nodiscard]] QString oneLine(const QString& value);

// The longest beginning of the text that holds at most limit characters and at most limit bytes of
// UTF-8, never cut inside a character: what a service that counts either way takes whole. Since every
// character is at least one byte, the bytes are the bound that matters for any text beyond ASCII.
[[nodiscard]] QString fittedForService(const QString& value, qsizetype limit);

} // namespace text
