#include "common/text.h"

#include <cstdint>
#include <cstring>

namespace text {

namespace {

constexpr unsigned char replacement[] = {0xEF, 0xBF, 0xBD};

// Length of the well-formed sequence that starts at position, or 0 with invalidLength set to the length
// of the maximal subpart to replace.
qsizetype sequenceLength(const unsigned char* data, qsizetype size, qsizetype position,
                         qsizetype& invalidLength) {
    const unsigned char lead = data[position];
    int needed = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // The first continuation byte has a narrower range after some leads: E0 needs A0 or more,
        // which bars overlong forms, and ED takes at most 9F, which bars surrogates. ED A0 80
        // therefore fails at its second byte.
        needed = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        // Likewise F0 90 is the lowest start that is not overlong, and F4 8F the highest within
        // U+10FFFF.
        needed = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        invalidLength = 1;
        return 0;
    }
    qsizetype length = 1;
    for (int index = 0; index < needed; ++index) {
        const qsizetype at = position + length;
        if (at >= size) {
            invalidLength = length;
            return 0;
        }
        const unsigned char next = data[at];
        const unsigned char from = index == 0 ? low : 0x80;
        const unsigned char to = index == 0 ? high : 0xBF;
        // The offending byte is not counted, since it may start a sequence itself: E2 82 41 gives
        // 2, so one replacement is written and the 41 is kept.
        if (next < from || next > to) {
            invalidLength = length;
            return 0;
        }
        ++length;
    }
    return length;
}

// Whether the eight bytes from data are all below 0x80.
bool plainAscii(const unsigned char* data) {
    std::uint64_t word = 0;
    std::memcpy(&word, data, sizeof(word));
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace

QByteArray repairedUtf8(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    QByteArray result;
    qsizetype position = 0;
    qsizetype copiedUpTo = 0;
    while (position < size) {
        if (data[position] < 0x80) {
            ++position;
            continue;
        }
        qsizetype invalidLength = 0;
        const qsizetype length = sequenceLength(data, size, position, invalidLength);
        if (length > 0) {
            position += length;
            continue;
        }
        if (result.isEmpty()) {
            result.reserve(size + 16);
        }
        result.append(bytes.data() + copiedUpTo, position - copiedUpTo);
        result.append(reinterpret_cast<const char*>(replacement), sizeof replacement);
        position += invalidLength;
        copiedUpTo = position;
    }
    // A repair moves copiedUpTo by at least one byte, so 0 means nothing was replaced.
    if (copiedUpTo == 0) {
        return bytes.toByteArray();
    }
    result.append(bytes.data() + copiedUpTo, size - copiedUpTo);
    return result;
}

bool isValidUtf8(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype position = 0;
    while (position < size) {
        // A reply from Tally is mostly plain ASCII: eight such bytes are passed over at once.
        while (size - position >= qsizetype(sizeof(std::uint64_t)) && plainAscii(data + position)) {
            position += sizeof(std::uint64_t);
        }
        // The loop above may have consumed the last byte; the read below would then pass the end.
        if (position == size) {
            break;
        }
        if (data[position] < 0x80) {
            ++position;
            continue;
        }
        qsizetype invalidLength = 0;
        const qsizetype length = sequenceLength(data, size, position, invalidLength);
        if (length == 0) {
            return false;
        }
        position += length;
    }
    return true;
}

QString nameKey(const QString& name) {
    return name.trimmed().toLower();
}

QString truncated(const QString& value, qsizetype maxLength) {
    if (value.size() <= maxLength) {
        return value;
    }
    qsizetype length = maxLength;
    // maxLength is below the size here, so the unit after the cut exists. With a limit of 2, one
    // letter followed by a surrogate pair is cut to the letter alone.
    if (length > 0 && value.at(length - 1).isHighSurrogate() && value.at(length).isLowSurrogate()) {
        --length;
    }
    return value.left(length);
}

QString oneLine(const QString& value) {
    QString line = value;
    for (QChar& unit : line) {
        const char16_t code = unit.unicode();
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
            unit = QLatin1Char(' ');
        }
    }
    return line;
}

QString fittedForService(const QString& value, qsizetype limit) {
    qsizetype bytes = 0;
    qsizetype characters = 0;
    qsizetype position = 0;
    while (position < value.size()) {
        const bool pair = value.at(position).isHighSurrogate() && position + 1 < value.size() &&
                          value.at(position + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(value.at(position), value.at(position + 1))
                                   : value.at(position).unicode();
        // A lone surrogate cannot go out as itself; it counts as the three bytes of its replacement.
        const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (characters + 1 > limit || bytes + size > limit) {
            break;
        }
        bytes += size;
        ++characters;
        position += pair ? 2 : 1;
    }
    return value.left(position);
}

} // namespace text
