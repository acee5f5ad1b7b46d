#pragma once

// A measurer without fonts for the paginator's tests.

#include "typesetter/paginator.h"

#include <QString>
#include <QStringList>

#include <algorithm>

// A measurer without fonts: every character one cell of `pitch` points, lines broken after
// spaces (which may hang past the width) or, in a word wider than the line, between
// characters; a line-break character ends its line. It gives widths only when asked, as a real
// measurer may, and keys every line by where it keeps the line's text, so a test can tell
// which measurement a placed line came from.
class FakeMeasurer final : public ScriptPDF::Measurer {
public:
    explicit FakeMeasurer(double pitch = 7.2)
        : m_pitch(pitch) {}

    QStringList kept; // the text measured under each key

    using Measurer::wrap;

    ScriptPDF::MeasuredText wrap(const QString& text, double width, bool widths) override {
        const qsizetype cells = std::max<qsizetype>(1, qsizetype(width / m_pitch + 1e-9));
        ScriptPDF::MeasuredText out;
        const qsizetype n = text.size();
        qsizetype s = 0;
        while (s < n) {
            qsizetype end = n;
            qsizetype afterSpace = -1;
            for (qsizetype i = s; i < n; ++i) {
                if (isNewline(text[i].unicode())) {
                    end = i + (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1);
                    break;
                }
                if (text[i] == u' ') {
                    afterSpace = i + 1;
                } else if (i - s + 1 > cells) {
                    end = afterSpace > s ? afterSpace : std::max(i, s + 1);
                    break;
                }
            }
            const QString line = text.sliced(s, end - s);
            out.lines.append({line, widths ? widthOf(line) : 0});
            out.keys.append(keep(line));
            s = end;
        }
        return out;
    }

    ScriptPDF::MeasuredLine line(const QString& text) override {
        return {widthOf(text), keep(text)};
    }

    QStringList styled; // the lines asked for in other faces
    int styledLine(const QString& text, const QList<StyleRun>& runs) override {
        Q_UNUSED(runs);
        styled.append(text);
        return keep(text);
    }

    double widthOf(const QString& text) const {
        qsizetype cells = text.size();
        while (cells > 0 && isNewline(text[cells - 1].unicode()))
            --cells;
        return double(cells) * m_pitch;
    }

private:
    double m_pitch;

    int keep(const QString& text) {
        kept.append(text);
        return int(kept.size() - 1);
    }
};
