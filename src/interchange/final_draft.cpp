#include "interchange/final_draft.h"

#include "base/text_util.h"
#include "interchange/fountain.h"
#include "model/outline.h"
#include "model/production_marks.h"
#include "model/style_runs.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

FileError corrupt(const QString& message) {
    return FileError{FileError::fileReadCorruptFile, message};
}

// Characters XML 1.0 cannot carry at all, not even as references, become U+FFFD; `replaced`
// counts them.
QString xmlSafe(const QString& text, qsizetype& replaced) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < out.size() &&
            QChar::isLowSurrogate(out[i + 1].unicode())) {
            ++i;
            continue;
        }
        const bool valid = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
                           (c >= 0xE000 && c <= 0xFFFD);
        if (!valid) {
            out[i] = QChar(0xFFFD);
            ++replaced;
        }
    }
    return out;
}

struct Paragraph {
    QString type;
    QString alignment;
    QString text;
    QList<StyleRun> styles = {}; // in the order the runs came, touching ones not yet merged
    QString number = {};         // a scene heading's own number
    int dualGroup = -1;          // which DualDialogue it stands in, if any
    QStringList notes = {};      // its ScriptNotes' texts
    QString summary = {};        // a scene heading's synopsis (SceneProperties › Summary)
    bool newPage = false;        // StartsNewPage="Yes"
};

enum : unsigned { droppedDual = 1, droppedStyles = 4, droppedNumbers = 8 };

// The styles Final Draft names in a Text's Style attribute, "Bold+Italic+Underline" in any
// order and with others it knows ("AllCaps", "Strikeout"); `unknown` tells whether there were
// others.
quint8 stylesFromAttribute(QStringView attribute, bool& unknown) {
    quint8 styles = 0;
    for (QStringView name : attribute.split(u'+', Qt::SkipEmptyParts)) {
        name = Text::trimmed(name);
        if (name.compare("Bold"_L1, Qt::CaseInsensitive) == 0)
            styles |= TextStyle::bold;
        else if (name.compare("Italic"_L1, Qt::CaseInsensitive) == 0)
            styles |= TextStyle::italic;
        else if (name.compare("Underline"_L1, Qt::CaseInsensitive) == 0)
            styles |= TextStyle::underline;
        else if (!name.isEmpty() && name.compare("Normal"_L1, Qt::CaseInsensitive) != 0)
            unknown = true;
    }
    return styles;
}

// The Style attribute for styles, in a fixed order; empty for plain text.
QString styleAttribute(quint8 styles) {
    QStringList names;
    if (styles & TextStyle::bold)
        names << u"Bold"_s;
    if (styles & TextStyle::italic)
        names << u"Italic"_s;
    if (styles & TextStyle::underline)
        names << u"Underline"_s;
    return names.join(u'+');
}

// The markup search below reads bytes or, for UTF-16 and UTF-32 files, decoded text.
qsizetype find(QByteArrayView text, const char* what, qsizetype from) {
    return text.indexOf(QByteArrayView(what), from);
}
qsizetype find(QStringView text, const char* what, qsizetype from) {
    return text.indexOf(QLatin1StringView(what), from);
}
qsizetype findOpening(QByteArrayView text, qsizetype from) {
    return text.indexOf('<', from);
}
qsizetype findOpening(QStringView text, qsizetype from) {
    return text.indexOf(u'<', from);
}
bool startsAt(QByteArrayView text, qsizetype at, const char* what) {
    return text.sliced(at).startsWith(QByteArrayView(what));
}
bool startsAt(QStringView text, qsizetype at, const char* what) {
    return text.sliced(at).startsWith(QLatin1StringView(what));
}
char16_t unitAt(QByteArrayView text, qsizetype at) {
    return static_cast<unsigned char>(text[at]);
}
char16_t unitAt(QStringView text, qsizetype at) {
    return text[at].unicode();
}
qsizetype lineAt(QByteArrayView text, qsizetype at) {
    return text.first(at).count('\n') + 1;
}
qsizetype lineAt(QStringView text, qsizetype at) {
    return text.first(at).count(u'\n') + 1;
}

// What the XML reader is never given, because its cost would grow with the square of the size:
// an element with very many attributes (each is checked against every one before it) or a
// document type declaration (refused in any case, but only once the reader has taken in all of
// its declarations).
struct Refused {
    enum Kind { wideElement, documentType } kind;
    qsizetype at;
};

// Finds the first of them in one pass. Attributes are counted by their "=" outside quotes;
// comments, character data and processing instructions are passed over, and any other "<!" ends
// the search: the reader stops at it.
template <class View> std::optional<Refused> refusedMarkup(View text, int attributeLimit) {
    const qsizetype n = text.size();
    auto after = [&](qsizetype from, const char* end) {
        const qsizetype at = find(text, end, from);
        return at < 0 ? n : at + qsizetype(std::strlen(end));
    };
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = findOpening(text, i);
        if (open < 0)
            break;
        const char16_t next = open + 1 < n ? unitAt(text, open + 1) : 0;
        if (next == u'?') {
            i = after(open + 2, "?>");
        } else if (next == u'!') {
            if (startsAt(text, open, "<!--"))
                i = after(open + 4, "-->");
            else if (startsAt(text, open, "<![CDATA["))
                i = after(open + 9, "]]>");
            else if (startsAt(text, open, "<!DOCTYPE"))
                return Refused{Refused::documentType, open};
            else
                break;
        } else {
            int attributes = 0;
            char16_t quote = 0;
            qsizetype j = open + 1;
            for (; j < n; ++j) {
                const char16_t c = unitAt(text, j);
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    if (++attributes > attributeLimit)
                        return Refused{Refused::wideElement, open};
                } else if (c == u'>') {
                    break;
                }
            }
            i = j + 1;
        }
    }
    return std::nullopt;
}

class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_data(data)
        , m_xml(data) {
        // Final Draft uses no namespaces; resolving prefixes would cost the number of
        // declarations in scope for every name.
        m_xml.setNamespaceProcessing(false);
    }

    std::optional<FileError> read() {
        if (std::optional<FileError> refused = checkMarkup())
            return refused;
        // One token at a time with the open elements on a list of our own: nesting costs no
        // stack, and a document deeper than any screenplay is refused.
        bool rootSeen = false;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::DTD:
                return documentType();
            case QXmlStreamReader::StartElement:
                if (!rootSeen) {
                    if (m_xml.name() != "FinalDraft"_L1)
                        return corrupt(FinalDraft::tr("The file is not a Final Draft document."));
                    rootSeen = true;
                }
                if (m_open.size() >= FinalDraft::maxDepth) {
                    return corrupt(
                        FinalDraft::tr("The Final Draft file nests its elements more than %1 "
                                       "deep (line %2); a screenplay never needs that many.")
                            .arg(FinalDraft::maxDepth)
                            .arg(m_xml.lineNumber()));
                }
                start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                // More paragraphs than any project holds: the rest would only cost memory
                // before the import is refused.
                if (body.size() > Screenplay::maxParagraphs)
                    return corrupt(Screenplay::tooLarge());
                break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                if (!m_open.isEmpty() && m_open.last() == Node::noteText) {
                    m_openParagraphs.last().paragraph.notes.last() += m_xml.text();
                } else if (!m_open.isEmpty() && m_open.last() == Node::summaryText) {
                    m_openParagraphs.last().paragraph.summary += m_xml.text();
                } else if (!m_open.isEmpty() && m_open.last() == Node::text) {
                    Paragraph& p = m_openParagraphs.last().paragraph;
                    const qsizetype from = p.text.size();
                    p.text += m_xml.text();
                    if (m_textStyles && p.text.size() > from)
                        p.styles.append(StyleRun{from, p.text.size() - from, m_textStyles});
                }
                break;
            default:
                break;
            }
        }
        // Text that never opens an element is no XML document at all.
        if (!rootSeen && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return corrupt(FinalDraft::tr("The file is not a Final Draft document."));
        if (m_xml.hasError())
            return xmlError();
        return std::nullopt;
    }

    QList<Paragraph> body;
    QList<Paragraph> titlePage;
    unsigned drops = 0;
    bool showSceneNumbers = false;

private:
    // What an open element is to the reader, from its name and where it stands.
    enum class Node : quint8 {
        root,         // FinalDraft
        body,         // Content under the root
        titlePage,    // TitlePage under the root
        titleContent, // Content under TitlePage
        note,         // ScriptNote in a body paragraph, and everything inside it
        noteText,     // Text inside a ScriptNote
        properties,   // SceneProperties in a body paragraph, and everything inside it
        summary,      // Summary in SceneProperties, and everything inside it
        summaryText,  // Text inside a Summary
        paragraph,    // Paragraph in either Content
        dual,         // DualDialogue in a paragraph of a Content
        inner,        // Paragraph in DualDialogue
        text,         // Text in a paragraph, and everything inside it
        other,        // skipped with all it holds
    };

    const QByteArray& m_data;
    QXmlStreamReader m_xml;
    QList<Node> m_open;
    // The paragraphs being read: one, or a DualDialogue's paragraph and one inside it.
    struct Open {
        Paragraph paragraph;
        bool wrapper = false;
    };
    QList<Open> m_openParagraphs;
    QList<Paragraph>* m_target = nullptr;
    quint8 m_textStyles = 0; // of the Text element being read
    int m_dualGroups = 0;

    std::optional<FileError> checkMarkup() const {
        std::optional<Refused> refused;
        qsizetype line = 0;
        // UTF-16 and UTF-32 are searched as text, every other encoding the reader takes as
        // bytes: their markup characters are single bytes that never occur inside another
        // character.
        const std::optional<QStringConverter::Encoding> encoding =
            QStringConverter::encodingForData(m_data, u'<');
        if (encoding && *encoding != QStringConverter::Utf8) {
            QStringDecoder decoder(*encoding);
            const QString text = decoder.decode(m_data);
            refused = refusedMarkup(QStringView(text), FinalDraft::maxAttributes);
            if (refused)
                line = lineAt(QStringView(text), refused->at);
        } else {
            refused = refusedMarkup(QByteArrayView(m_data), FinalDraft::maxAttributes);
            if (refused)
                line = lineAt(QByteArrayView(m_data), refused->at);
        }
        if (!refused)
            return std::nullopt;
        if (refused->kind == Refused::documentType)
            return documentType();
        return corrupt(
            FinalDraft::tr("An element of the Final Draft file has more than %1 attributes "
                           "(line %2); a screenplay never needs that many.")
                .arg(FinalDraft::maxAttributes)
                .arg(line));
    }

    static FileError documentType() {
        return corrupt(
            FinalDraft::tr("The Final Draft file declares a document type, which this program "
                           "does not accept."));
    }

    FileError xmlError() const {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return corrupt(FinalDraft::tr("The Final Draft file ends too early."));
        return corrupt(
            FinalDraft::tr("The Final Draft file is not well-formed XML: %1 (line %2, column %3).")
                .arg(m_xml.errorString())
                .arg(m_xml.lineNumber())
                .arg(m_xml.columnNumber()));
    }

    Node classify() {
        if (m_open.isEmpty())
            return Node::root;
        const QStringView name = m_xml.name();
        switch (m_open.last()) {
        case Node::root:
            if (name == "Content"_L1) {
                m_target = &body;
                return Node::body;
            }
            if (name == "SceneNumberOptions"_L1) {
                // Numbers shown on either side are numbers shown.
                const QXmlStreamAttributes a = m_xml.attributes();
                for (const auto side : {"ShowNumbersOnLeft"_L1, "ShowNumbersOnRight"_L1}) {
                    if (a.value(side).compare("Yes"_L1, Qt::CaseInsensitive) == 0)
                        showSceneNumbers = true;
                }
                return Node::other;
            }
            return name == "TitlePage"_L1 ? Node::titlePage : Node::other;
        case Node::titlePage:
            if (name == "Content"_L1) {
                m_target = &titlePage;
                return Node::titleContent;
            }
            return Node::other;
        case Node::body:
        case Node::titleContent:
            return name == "Paragraph"_L1 ? Node::paragraph : Node::other;
        case Node::dual:
            return name == "Paragraph"_L1 ? Node::inner : Node::other;
        case Node::paragraph:
        case Node::inner:
            if (name == "Text"_L1) {
                bool unknown = false;
                m_textStyles = stylesFromAttribute(m_xml.attributes().value("Style"_L1), unknown);
                if (unknown)
                    drops |= droppedStyles;
                return Node::text;
            }
            if (name == "DualDialogue"_L1 && m_open.last() == Node::paragraph) {
                // Side-by-side speeches: the cues after the first are marked.
                ++m_dualGroups;
                m_openParagraphs.last().wrapper = true;
                return Node::dual;
            }
            if (name == "ScriptNote"_L1 && m_target == &body) {
                m_openParagraphs.last().paragraph.notes.append(QString());
                return Node::note;
            }
            if (name == "SceneProperties"_L1 && m_target == &body)
                return Node::properties;
            return Node::other;
        case Node::note:
        case Node::noteText:
            return name == "Text"_L1 ? Node::noteText : Node::note;
        case Node::properties:
            return name == "Summary"_L1 ? Node::summary : Node::properties;
        case Node::summary:
        case Node::summaryText:
            return name == "Text"_L1 ? Node::summaryText : Node::summary;
        case Node::text:
            return Node::text;
        case Node::other:
            return Node::other;
        }
        return Node::other;
    }

    void start() {
        const Node node = classify();
        if (node == Node::paragraph || node == Node::inner) {
            const QXmlStreamAttributes attributes = m_xml.attributes();
            m_openParagraphs.append(
                {Paragraph{attributes.value("Type"_L1).toString(),
                           attributes.value("Alignment"_L1).toString(),
                           QString(),
                           {},
                           Text::trimmed(attributes.value("Number"_L1)).toString(),
                           node == Node::inner ? m_dualGroups : -1},
                 false});
            m_openParagraphs.last().paragraph.newPage =
                attributes.value("StartsNewPage"_L1).compare("Yes"_L1, Qt::CaseInsensitive) == 0;
        }
        m_open.append(node);
    }

    void end() {
        if (m_open.isEmpty())
            return;
        const Node node = m_open.takeLast();
        // A note's or a summary's paragraphs are one text, a blank between them.
        if ((node == Node::note || node == Node::summary) && !m_open.isEmpty() &&
            m_xml.name() == "Paragraph"_L1) {
            Paragraph& p = m_openParagraphs.last().paragraph;
            QString& text = node == Node::note ? p.notes.last() : p.summary;
            if (!text.isEmpty() && !text.endsWith(u' '))
                text += u' ';
        }
        if (node != Node::paragraph && node != Node::inner)
            return;
        // A DualDialogue's own paragraph follows the speeches inside it, and only if it
        // holds text of its own.
        Open done = m_openParagraphs.takeLast();
        if (!(done.wrapper && done.paragraph.text.isEmpty()))
            m_target->append(std::move(done.paragraph));
    }
};

// Nothing when the paragraphs make more lines than any project holds (each line break starts
// one), found before the lines cost any memory; without `limited`, all of them.
std::optional<QList<ScriptLine>> bodyLines(const QList<Paragraph>& paragraphs, unsigned& drops,
                                           bool limited = true) {
    qsizetype count = paragraphs.size();
    for (const Paragraph& p : paragraphs) {
        const qsizetype n = p.text.size();
        for (qsizetype k = 0; k < n; ++k) {
            const char16_t c = p.text[k].unicode();
            if (isNewline(c) && !(c == u'\r' && k + 1 < n && p.text[k + 1] == u'\n'))
                ++count;
        }
        if (limited && count > Screenplay::maxParagraphs)
            return std::nullopt;
    }
    QList<ScriptLine> out;
    out.reserve(paragraphs.size());
    int cuedGroup = -1; // the DualDialogue whose first cue was read
    for (const Paragraph& p : paragraphs) {
        Element e = Element::action;
        if (const std::optional<Element> known = Element::fromFinalDraftName(p.type))
            e = *known;
        else if (p.type.compare("Lyrics"_L1, Qt::CaseInsensitive) == 0)
            e = Element::lyric;
        if (p.newPage && !out.isEmpty())
            out.append({Element::pageBreak, QString()});
        const QList<StyleRun> styles =
            p.styles.isEmpty() ? p.styles : StyleRuns::normalised(p.styles, p.text.size());
        const qsizetype first = out.size();
        if (!containsNewline(p.text)) { // most paragraphs: the text itself, not a copy
            out.append({e, p.text, styles});
        } else {
            // The runs go with their lines in one pass: a paragraph may hold thousands of both.
            qsizetype run = 0;
            for (QStringView line : Text::splitLines(p.text)) {
                const qsizetype from = line.data() - p.text.constData();
                const qsizetype end = from + line.size();
                while (run < styles.size() && styles[run].start + styles[run].length <= from)
                    ++run;
                QList<StyleRun> own;
                for (qsizetype k = run; k < styles.size() && styles[k].start < end; ++k) {
                    const qsizetype start = std::max(styles[k].start, from);
                    const qsizetype stop = std::min(styles[k].start + styles[k].length, end);
                    if (stop > start)
                        own.append(StyleRun{start - from, stop - start, styles[k].styles});
                }
                out.append({e, line.toString(), std::move(own)});
            }
        }
        if (e.holdsCentredMark() && p.alignment.compare("Center"_L1, Qt::CaseInsensitive) == 0)
            for (qsizetype k = first; k < out.size(); ++k)
                out[k].centred = true;
        // Script notes go at the end of their paragraph's first line, each after a blank that
        // is part of the note, so the text around them stays as it was.
        for (const QString& note : p.notes) {
            const QString text = Text::trimmedWithNewlines(note).toString().replace(u'\n', u' ');
            if (text.isEmpty() || containsNewline(text))
                continue;
            ScriptLine& l = out[first];
            l.styles.append({l.text.size(), text.size() + 1, TextStyle::note});
            l.text += u' ' + text;
            l.styles = StyleRuns::normalised(std::move(l.styles), l.text.size());
        }
        if (const QString summary = Text::trimmedWithNewlines(p.summary).toString();
            !summary.isEmpty() && !containsNewline(summary))
            out.append({Element::synopsis, summary});
        if (!p.number.isEmpty()) {
            if (e.holdsSceneNumber() && ProductionMarks::validSceneNumber(p.number))
                out[first].sceneNumber = p.number;
            else
                drops |= droppedNumbers;
        }
        // In a DualDialogue, every cue after the first speaks beside the speech before it.
        if (e.holdsDualMark() && p.dualGroup >= 0) {
            if (cuedGroup == p.dualGroup) {
                if (ProductionMarks::canMarkDual(out, first))
                    out[first].dualDialogue = true;
                else
                    drops |= droppedDual;
            }
            cuedGroup = p.dualGroup;
        }
    }
    return out;
}

bool isCredit(const QString& line) {
    const QString t = Text::trimmed(line).toString().toLower();
    return t == "by"_L1 || (t.endsWith(" by"_L1) && t.size() <= 40);
}

// Whether a centred line after the author says what the script comes from.
bool isSource(const QString& line) {
    static const QLatin1StringView openings[] = {"based on"_L1, "adapted from"_L1, "inspired by"_L1,
                                                 "from the"_L1, "story by"_L1};
    const QStringView t = Text::trimmed(line);
    return std::any_of(std::begin(openings), std::end(openings),
                       [&](QLatin1StringView o) { return t.startsWith(o, Qt::CaseInsensitive); });
}

// Whether a group of lines at the foot of the page is a copyright notice.
bool isCopyright(const QString& line) {
    const QStringView t = Text::trimmed(line);
    return t.startsWith(u'\u00A9') || t.startsWith(u"(c)", Qt::CaseInsensitive) ||
           t.startsWith(u"copyright", Qt::CaseInsensitive);
}

// Final Draft's title page is paragraphs placed on the page, not named fields: they are taken by
// where they stand. Centred, from the top: the title, the credit ("Written by", or a short line
// ending in "by"), the author and, after it, the source; on the right, the draft date; on the
// left, the contact, with a copyright notice below it and notes above it, each apart by an empty
// line. Emphasis goes with its lines.
TitlePage titlePageFrom(const QList<Paragraph>& paragraphs) {
    struct Line {
        QString text;
        QList<StyleRun> styles;
        enum Side { left, centre, right } side;
        bool blank() const { return text.isEmpty(); }
    };
    QList<Line> lines;
    for (const Paragraph& p : paragraphs) {
        const Line::Side side =
            p.alignment.compare("Center"_L1, Qt::CaseInsensitive) == 0  ? Line::centre
            : p.alignment.compare("Right"_L1, Qt::CaseInsensitive) == 0 ? Line::right
                                                                        : Line::left;
        const QList<StyleRun> styles =
            p.styles.isEmpty() ? p.styles : StyleRuns::normalised(p.styles, p.text.size());
        for (QStringView piece : Text::splitLines(p.text)) {
            const QStringView t = Text::trimmed(piece);
            lines.append({t.toString(),
                          t.isEmpty() || styles.isEmpty()
                              ? QList<StyleRun>()
                              : StyleRuns::slice(styles, t.data() - p.text.constData(), t.size()),
                          side});
        }
    }
    // The credit line: "Written by" if there is one, else the first credit-like centred line
    // after the first centred line (a title may itself end in "by").
    qsizetype credit = -1, firstCentred = -1;
    for (qsizetype i = 0; i < lines.size() && credit < 0; ++i) {
        if (lines[i].side == Line::centre &&
            lines[i].text.compare("written by"_L1, Qt::CaseInsensitive) == 0)
            credit = i;
    }
    for (qsizetype i = 0; i < lines.size() && credit < 0; ++i) {
        if (lines[i].side != Line::centre || lines[i].blank())
            continue;
        if (firstCentred < 0)
            firstCentred = i;
        else if (isCredit(lines[i].text))
            credit = i;
    }

    TitlePage page;
    auto append = [&](TitleField f, const Line& l) {
        QString& text = page.text(f);
        if (!text.isEmpty())
            text += u'\n';
        for (StyleRun run : l.styles) {
            run.start += text.size();
            page.stylesOf(f).append(run);
        }
        text += l.text;
    };
    // The centred lines: the title up to the credit (or its first group of lines when there is
    // none), the author's group after it, then the source.
    enum class Part { title, author, source } part = Part::title;
    bool started = false; // a line of the current part was taken
    QList<QList<Line>> leftGroups(1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.side == Line::left) {
            if (l.blank()) {
                if (!leftGroups.last().isEmpty())
                    leftGroups.append(QList<Line>());
            } else {
                leftGroups.last().append(l);
            }
            continue;
        }
        if (l.blank()) {
            // An empty line ends the title without a credit, and the author's lines.
            if (started && (part == Part::author || (part == Part::title && credit < 0))) {
                part = part == Part::title ? Part::author : Part::source;
                started = false;
            }
            continue;
        }
        if (l.side == Line::right) {
            append(TitleField::draftDate, l);
            continue;
        }
        if (i == credit) {
            if (l.text != TitlePage::defaultCredit || !l.styles.isEmpty())
                append(TitleField::credit, l);
            part = Part::author;
            started = false;
            continue;
        }
        if (part == Part::author && isSource(l.text))
            part = Part::source;
        append(part == Part::title    ? TitleField::title
               : part == Part::author ? TitleField::author
                                      : TitleField::source,
               l);
        started = true;
    }
    if (leftGroups.last().isEmpty())
        leftGroups.removeLast();
    if (!leftGroups.isEmpty() && isCopyright(leftGroups.last().first().text)) {
        for (const Line& l : leftGroups.takeLast())
            append(TitleField::copyright, l);
    }
    for (qsizetype g = 0; g < leftGroups.size(); ++g) {
        const bool notes = g + 1 < leftGroups.size();
        for (const Line& l : std::as_const(leftGroups[g]))
            append(notes ? TitleField::notes : TitleField::contact, l);
    }
    return page;
}

void writeTitleParagraph(QXmlStreamWriter& w, const QString& text, bool centred,
                         qsizetype& replaced) {
    w.writeStartElement("Paragraph"_L1);
    w.writeAttribute("Alignment"_L1, centred ? "Center"_L1 : "Left"_L1);
    w.writeAttribute("FirstIndent"_L1, "0.00"_L1);
    w.writeAttribute("Leading"_L1, "Regular"_L1);
    w.writeAttribute("LeftIndent"_L1, "1.00"_L1);
    w.writeAttribute("RightIndent"_L1, "7.50"_L1);
    w.writeAttribute("SpaceBefore"_L1, "0"_L1);
    w.writeAttribute("Spacing"_L1, "1"_L1);
    w.writeAttribute("StartsNewPage"_L1, "No"_L1);
    w.writeTextElement("Text"_L1, xmlSafe(text, replaced));
    w.writeEndElement();
}

// A paragraph's text as Text elements, one for each stretch of the same styles.
void writeRuns(QXmlStreamWriter& w, const QString& text, const QList<StyleRun>& styles) {
    if (styles.isEmpty()) {
        w.writeTextElement("Text"_L1, text);
        return;
    }
    qsizetype at = 0;
    auto plain = [&](qsizetype end) {
        if (end > at)
            w.writeTextElement("Text"_L1, text.sliced(at, end - at));
        at = std::max(at, end);
    };
    for (const StyleRun& r : styles) {
        const qsizetype start = std::clamp<qsizetype>(r.start, at, text.size());
        const qsizetype end = std::clamp<qsizetype>(r.start + r.length, start, text.size());
        plain(start);
        if (end > start) {
            w.writeStartElement("Text"_L1);
            w.writeAttribute("Style"_L1, styleAttribute(r.styles));
            w.writeCharacters(text.sliced(start, end - start));
            w.writeEndElement();
            at = end;
        }
    }
    plain(text.size());
}

// For each paragraph, the first cue of the dual dialogue it belongs to, or -1: the pairs the
// pages set side by side, each from its first cue to the end of its second speech.
std::vector<qsizetype> dualGroups(const QList<ScriptLine>& lines) {
    std::vector<qsizetype> group(size_t(lines.size()), -1);
    const QList<qsizetype> partners = ProductionMarks::dualPartners(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (partners[i] < 0)
            continue;
        // The end found once: asked for at every step, a long speech cost its length squared.
        const qsizetype end = ProductionMarks::speechEnd(lines, i);
        for (qsizetype k = partners[i]; k < end; ++k)
            group[size_t(k)] = partners[i];
    }
    return group;
}

// A paragraph's text without its notes and omitted text, the runs over what is left, and the
// texts of its notes in order. Final Draft keeps notes apart from the text and has no place
// for omitted text.
struct Visible {
    QString text;
    QList<StyleRun> styles;
    QStringList notes;
    bool omitted = false; // some text was left out as omitted
};

Visible visible(const QString& text, const QList<StyleRun>& styles) {
    const bool hidden = std::any_of(styles.cbegin(), styles.cend(),
                                    [](const StyleRun& r) { return r.styles & TextStyle::hidden; });
    if (!hidden)
        return {text, styles, {}};
    Visible out;
    const QList<quint8> at = StyleRuns::perCharacter(styles, text.size());
    QList<quint8> kept;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (at[k] & TextStyle::omitted) {
            out.omitted = true;
        } else if (at[k] & TextStyle::note) {
            if (k == 0 || !(at[k - 1] & TextStyle::note) || (at[k - 1] & TextStyle::omitted))
                out.notes.append(QString());
            out.notes.last() += text[k];
        } else {
            out.text += text[k];
            kept.append(at[k] & TextStyle::emphasis);
        }
    }
    out.styles = StyleRuns::fromPerCharacter(kept);
    return out;
}

// The text a paragraph read from Final Draft had there: its text without the notes the
// reader added to it.
QString withoutNotes(const ScriptLine& line) {
    return visible(line.text, line.styles).text;
}

void writeNote(QXmlStreamWriter& w, const QString& note, qsizetype& replaced) {
    w.writeStartElement("ScriptNote"_L1);
    w.writeStartElement("Paragraph"_L1);
    w.writeTextElement("Text"_L1, xmlSafe(note, replaced));
    w.writeEndElement();
    w.writeEndElement();
}

void writeBlankTitleLines(QXmlStreamWriter& w, int count, bool centred) {
    qsizetype none = 0;
    for (int i = 0; i < count; ++i)
        writeTitleParagraph(w, QString(), centred, none);
}

// One line of a title page text with its emphasis, as the reader takes its lines back.
struct TitleLine {
    QString text;
    QList<StyleRun> styles;
};

// The lines of `text` that print, without the blanks at their ends.
QList<TitleLine> titleLinesOf(const QString& text, const QList<StyleRun>& runs) {
    QList<TitleLine> out;
    for (QStringView piece : Text::splitLines(text)) {
        const QStringView t = Text::trimmed(piece);
        if (t.isEmpty())
            continue;
        QList<StyleRun> styles;
        if (!runs.isEmpty())
            styles = StyleRuns::onWholeCharacters(
                StyleRuns::slice(runs, t.data() - text.constData(), t.size()), t);
        out.append({t.toString(), std::move(styles)});
    }
    return out;
}

void writeTitleLine(QXmlStreamWriter& w, const TitleLine& line, QLatin1StringView alignment,
                    qsizetype& replaced) {
    w.writeStartElement("Paragraph"_L1);
    w.writeAttribute("Alignment"_L1, alignment);
    w.writeAttribute("FirstIndent"_L1, "0.00"_L1);
    w.writeAttribute("Leading"_L1, "Regular"_L1);
    w.writeAttribute("LeftIndent"_L1, "1.00"_L1);
    w.writeAttribute("RightIndent"_L1, "7.50"_L1);
    w.writeAttribute("SpaceBefore"_L1, "0"_L1);
    w.writeAttribute("Spacing"_L1, "1"_L1);
    w.writeAttribute("StartsNewPage"_L1, "No"_L1);
    writeRuns(w, xmlSafe(line.text, replaced), line.styles);
    w.writeEndElement();
}

// The page laid out as Final Draft's own are, the way titlePageFrom reads it back: the title a
// third down, the credit and the author under it, the source after an empty line; at the foot,
// notes, contact and copyright on the left, apart by empty lines, and the draft date on the
// right.
void writeTitlePage(QXmlStreamWriter& w, const TitlePage& page, qsizetype& replaced) {
    auto lines = [&](TitleField f) { return titleLinesOf(page.text(f), page.stylesOf(f)); };
    const QList<TitleLine> title = lines(TitleField::title);
    const QList<TitleLine> author = lines(TitleField::author);
    const QList<TitleLine> credit = page.credit.isEmpty()
                                        ? QList<TitleLine>{{TitlePage::defaultCredit, {}}}
                                        : lines(TitleField::credit);
    const bool credited = !author.isEmpty() || !page.credit.isEmpty();
    const QList<TitleLine> source = lines(TitleField::source);
    QList<std::optional<TitleLine>> left; // nothing: the empty line between two texts
    for (const TitleField f : {TitleField::notes, TitleField::contact, TitleField::copyright}) {
        const QList<TitleLine> part = lines(f);
        if (part.isEmpty())
            continue;
        if (!left.isEmpty())
            left.append(std::nullopt);
        for (const TitleLine& l : part)
            left.append(l);
    }
    const QList<TitleLine> date = lines(TitleField::draftDate);
    if (title.isEmpty() && !credited && source.isEmpty() && left.isEmpty() && date.isEmpty())
        return;
    w.writeStartElement("TitlePage"_L1);
    w.writeStartElement("Content"_L1);
    // Blank lines place the title a third down the page, as Final Draft's own do.
    writeBlankTitleLines(w, 16, true);
    for (const TitleLine& l : title)
        writeTitleLine(w, l, "Center"_L1, replaced);
    if (credited) {
        writeBlankTitleLines(w, 1, true);
        for (const TitleLine& l : credit)
            writeTitleLine(w, l, "Center"_L1, replaced);
        if (!author.isEmpty())
            writeBlankTitleLines(w, 1, true);
        for (const TitleLine& l : author)
            writeTitleLine(w, l, "Center"_L1, replaced);
    }
    if (!source.isEmpty()) {
        writeBlankTitleLines(w, 1, true);
        for (const TitleLine& l : source)
            writeTitleLine(w, l, "Center"_L1, replaced);
    }
    if (!left.isEmpty() || !date.isEmpty()) {
        const int foot = int(left.size() + date.size());
        writeBlankTitleLines(w, std::max<int>(1, 24 - foot), false);
        qsizetype none = 0;
        for (const std::optional<TitleLine>& l : std::as_const(left)) {
            if (l)
                writeTitleLine(w, *l, "Left"_L1, replaced);
            else
                writeTitleParagraph(w, QString(), false, none);
        }
        for (const TitleLine& l : date)
            writeTitleLine(w, l, "Right"_L1, replaced);
    }
    w.writeEndElement(); // Content
    w.writeEndElement(); // TitlePage
}

} // namespace

Result<Screenplay> FinalDraft::read(const QByteArray& data, QStringList* dropped) {
    if (data.size() > maxInputSize) {
        return corrupt(tr("The Final Draft file is larger than %1 MB, too large for a "
                          "screenplay.")
                           .arg(maxInputSize / (1024 * 1024)));
    }
    Reader reader(data);
    if (const std::optional<FileError> error = reader.read())
        return *error;

    Screenplay screenplay;
    screenplay.titlePage = titlePageFrom(reader.titlePage);
    std::optional<QList<ScriptLine>> lines = bodyLines(reader.body, reader.drops);
    if (!lines)
        return corrupt(Screenplay::tooLarge());
    if (!lines->isEmpty())
        screenplay.lines = std::move(*lines);
    screenplay.showSceneNumbers = reader.showSceneNumbers;
    // What is imported can be saved as a project and opened again.
    if (std::optional<QString> problem = screenplay.sizeProblem())
        return corrupt(*problem);
    if (dropped) {
        dropped->clear();
        if (reader.drops & droppedDual)
            *dropped << tr("dual dialogue");
        if (reader.drops & droppedStyles)
            *dropped << tr("text styles");
        if (reader.drops & droppedNumbers)
            *dropped << tr("scene numbers");
    }
    return screenplay;
}

namespace {

// The document for `screenplay`; `texts` (when given) gets each body paragraph's text as
// written, which reading the document must give back.
QByteArray document(const Screenplay& screenplay, QStringList* changed, QStringList* texts);

} // namespace

QByteArray FinalDraft::write(const Screenplay& screenplay, QStringList* changed) {
    return document(screenplay, changed, nullptr);
}

Result<QByteArray> FinalDraft::exported(const Screenplay& screenplay, QStringList* changed) {
    QStringList texts;
    QByteArray out = document(screenplay, changed, &texts);
    // Read back as an import reads it, without its size limit: the limit guards this program
    // against other programs' files, not against its own.
    Reader reader(out);
    QString fault;
    if (const std::optional<FileError> error = reader.read()) {
        fault = error->message;
    } else {
        // The paragraphs an import makes of it, each with the text it was given; page breaks
        // and synopses come back as paragraphs of their own, notes inside them.
        QList<ScriptLine> lines = *bodyLines(reader.body, reader.drops, false);
        lines.removeIf([](const ScriptLine& l) {
            return l.element == Element::pageBreak || l.element == Element::synopsis;
        });
        for (ScriptLine& l : lines)
            l.text = withoutNotes(l);
        if (lines.size() != texts.size()) {
            fault = tr("it holds %1 paragraphs instead of %2.").arg(lines.size()).arg(texts.size());
        } else {
            for (qsizetype i = 0; i < texts.size() && fault.isEmpty(); ++i) {
                if (lines[i].text != texts[i])
                    fault = tr("paragraph %1 does not read back as it was written.").arg(i + 1);
            }
        }
    }
    if (fault.isEmpty())
        return out;
    return FileError{FileError::fileWriteUnknown,
                     tr("The Final Draft file was not written, because what this program made "
                        "of the script does not read back: %1 Please report this fault.")
                         .arg(fault)};
}

namespace {

QByteArray document(const Screenplay& screenplay, QStringList* changed, QStringList* texts) {
    qsizetype replaced = 0; // characters of texts written as U+FFFD
    QStringList numbers;    // the scene numbers that were changed, as the changes name them
    int scene = 0;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument("1.0"_L1, false);
    w.writeStartElement("FinalDraft"_L1);
    w.writeAttribute("DocumentType"_L1, "Script"_L1);
    w.writeAttribute("Template"_L1, "No"_L1);
    w.writeAttribute("Version"_L1, "5"_L1);

    w.writeStartElement("Content"_L1);
    const QList<ScriptLine>& lines = screenplay.lines;
    const std::vector<qsizetype> groups = dualGroups(lines);
    // What Final Draft has no place for, named among the changes.
    qsizetype sections = 0, synopses = 0, omitted = 0;
    std::vector<bool> written(size_t(lines.size()), false); // synopses and notes taken along
    for (const Outline::Entry& e : Outline::entries(lines)) {
        if (e.element == Element::scene && e.synopsis >= 0)
            written[size_t(e.synopsis)] = true; // the heading's summary
    }
    bool newPage = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        const qsizetype group = groups[size_t(i)];
        if (written[size_t(i)])
            continue;
        if (line.element == Element::pageBreak) {
            newPage = true;
            continue;
        }
        if (line.element == Element::section || line.element == Element::synopsis ||
            Outline::omittedWhole(line)) {
            ++(line.element == Element::section    ? sections
               : line.element == Element::synopsis ? synopses
                                                   : omitted);
            continue;
        }
        if (group >= 0 && (i == 0 || groups[size_t(i - 1)] != group)) {
            w.writeStartElement("Paragraph"_L1);
            w.writeStartElement("DualDialogue"_L1);
        }
        // A note paragraph is a script note of the paragraph before it (of an empty action
        // paragraph when none is written before it).
        const bool notePara = line.element == Element::note;
        Visible shown = visible(notePara ? QString() : line.text, line.styles);
        if (notePara)
            shown.notes = QStringList{line.text};
        if (shown.omitted)
            ++omitted;
        for (qsizetype k = i + 1; k < lines.size() && lines[k].element == Element::note; ++k) {
            written[size_t(k)] = true;
            shown.notes.append(visible(lines[k].text, lines[k].styles).text);
        }
        QString text = shown.text;
        QList<StyleRun> styles = shown.styles;
        if (line.element == Element::parenthetical) {
            // Final Draft shows a parenthetical as typed; give it the parentheses it prints with.
            const QStringView t = Text::trimmedWithNewlines(shown.text);
            if (!(t.size() >= 2 && t.startsWith(u'(') && t.endsWith(u')'))) {
                text = Element(Element::parenthetical).formatted(shown.text);
                const QStringView inner =
                    Text::trimmedBy(t, [](QChar c) { return c == u'(' || c == u')'; });
                styles = text.isEmpty()
                             ? QList<StyleRun>()
                             : StyleRuns::afterEdit(
                                   StyleRuns::slice(styles, inner.data() - shown.text.constData(),
                                                    inner.size()),
                                   0, 0, 1, 0);
            }
        }
        // A run that ends inside a character would cut it in two halves XML cannot carry.
        if (!styles.isEmpty())
            styles = StyleRuns::onWholeCharacters(std::move(styles), text);
        w.writeStartElement("Paragraph"_L1);
        if (line.element == Element::scene)
            ++scene;
        if (line.element.holdsSceneNumber() && !line.sceneNumber.isEmpty()) {
            qsizetype own = 0;
            const QString number = xmlSafe(line.sceneNumber, own);
            if (own > 0)
                numbers
                    << FinalDraft::tr("scene %1’s number, written as “%2”").arg(scene).arg(number);
            w.writeAttribute("Number"_L1, number);
        }
        if (line.centred)
            w.writeAttribute("Alignment"_L1, "Center"_L1);
        if (newPage)
            w.writeAttribute("StartsNewPage"_L1, "Yes"_L1);
        newPage = false;
        const Element type = notePara ? Element(Element::action) : line.element;
        w.writeAttribute("Type"_L1,
                         line.element == Element::lyric ? u"Lyrics"_s : type.finalDraftName());
        const QString safe = xmlSafe(text, replaced);
        writeRuns(w, safe, styles);
        if (texts)
            *texts << safe;
        for (const QString& note : std::as_const(shown.notes))
            writeNote(w, note, replaced);
        if (line.element == Element::scene) {
            // The synopsis under a heading is its scene's summary.
            for (qsizetype k = i + 1; k < lines.size() && written[size_t(k)]; ++k) {
                if (lines[k].element != Element::synopsis)
                    continue;
                w.writeStartElement("SceneProperties"_L1);
                w.writeStartElement("Summary"_L1);
                w.writeStartElement("Paragraph"_L1);
                w.writeTextElement("Text"_L1, xmlSafe(lines[k].text, replaced));
                w.writeEndElement();
                w.writeEndElement();
                w.writeEndElement();
                break;
            }
        }
        w.writeEndElement();
        if (group >= 0 && (i + 1 == lines.size() || groups[size_t(i + 1)] != group)) {
            w.writeEndElement(); // DualDialogue
            w.writeEndElement(); // Paragraph
        }
    }
    w.writeEndElement(); // Content

    writeTitlePage(w, screenplay.titlePage, replaced);
    if (screenplay.showSceneNumbers) {
        w.writeEmptyElement("SceneNumberOptions"_L1);
        w.writeAttribute("ShowNumbersOnLeft"_L1, "Yes"_L1);
        w.writeAttribute("ShowNumbersOnRight"_L1, "Yes"_L1);
    }

    w.writeEndElement(); // FinalDraft
    w.writeEndDocument();
    if (changed) {
        changed->clear();
        if (replaced > 0)
            *changed << (replaced == 1
                             ? FinalDraft::tr(
                                   "1 character a Final Draft file cannot hold, written as �")
                             : FinalDraft::tr(
                                   "%1 characters a Final Draft file cannot hold, written as �")
                                   .arg(replaced));
        *changed << numbers;
        // A file may hold many; the summary names a few.
        const QList<TitleEntry>& others = screenplay.titlePage.others;
        constexpr qsizetype named = 8;
        for (qsizetype i = 0; i < std::min(others.size(), named); ++i)
            *changed << FinalDraft::tr("the title page field “%1”, which Final Draft has no "
                                       "place for")
                            .arg(others[i].key);
        if (others.size() > named)
            *changed << FinalDraft::tr("%1 more title page fields").arg(others.size() - named);
        auto name = [&](qsizetype n, const QString& one, const QString& many) {
            if (n == 1)
                *changed << one;
            else if (n > 1)
                *changed << many.arg(n);
        };
        name(std::count_if(screenplay.lines.cbegin(), screenplay.lines.cend(),
                           [](const ScriptLine& l) { return l.colour != 0; }),
             FinalDraft::tr("the colour of 1 index card, which Final Draft has no place for"),
             FinalDraft::tr("the colours of %1 index cards, which Final Draft has no place for"));
        name(sections, FinalDraft::tr("1 section, which Final Draft has no place for"),
             FinalDraft::tr("%1 sections, which Final Draft has no place for"));
        name(
            synopses,
            FinalDraft::tr("1 synopsis under no scene heading, which Final Draft has no place for"),
            FinalDraft::tr(
                "%1 synopses under no scene heading, which Final Draft has no place for"));
        name(omitted, FinalDraft::tr("the omitted text of 1 paragraph"),
             FinalDraft::tr("the omitted text of %1 paragraphs"));
        name(newPage ? 1 : 0, FinalDraft::tr("a page break at the end"), QString());
    }
    return out;
}

} // namespace
