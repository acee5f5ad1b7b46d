#include "base/text_util.h"

#include <algorithm>

bool containsNewline(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isNewline(c.unicode()); });
}

namespace Text {

namespace {

// The length of the line break at `i`: 2 for CR LF, 1 for any other newline, 0 for none.
qsizetype breakAt(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (!isNewline(c))
        return 0;
    return c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

} // namespace

QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (const qsizetype n = breakAt(text, i)) {
            out.append(text.sliced(from, i - from));
            i += n;
            from = i;
        } else {
            ++i;
        }
    }
    out.append(text.sliced(from));
    return out;
}

QString withLineFeeds(const QString& text) {
    const auto other = std::find_if(text.begin(), text.end(),
                                    [](QChar c) { return c != u'\n' && isNewline(c.unicode()); });
    if (other == text.end())
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).first(other - text.begin()));
    for (qsizetype i = other - text.begin(); i < text.size();) {
        if (const qsizetype n = breakAt(text, i)) {
            out += u'\n';
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace Text
