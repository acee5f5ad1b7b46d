#include "final_draft.h"

#include "fountain.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("FinalDraft", text);
}

FileError corrupt(const QString& message) {
    return FileError{FileError::fileReadCorruptFile, message};
}

struct TypeName {
    Element element;
    QStringView name;
};

constexpr TypeName typeNames[] = {
    {Element::scene, u"Scene Heading"},
    {Element::action, u"Action"},
    {Element::character, u"Character"},
    {Element::dialogue, u"Dialogue"},
    {Element::parenthetical, u"Parenthetical"},
    {Element::transition, u"Transition"},
    {Element::shot, u"Shot"},
};

QStringView typeName(Element e) {
    for (const TypeName& t : typeNames) {
        if (t.element == e)
            return t.name;
    }
    return u"Action";
}

std::optional<Element> elementForType(QStringView type) {
    for (const TypeName& t : typeNames) {
        if (t.name.compare(type, Qt::CaseInsensitive) == 0)
            return t.element;
    }
    return std::nullopt;
}

// Pieces of a text between line breaks; a CR LF pair is one break.
QStringList splitLines(const QString& text) {
    QStringList out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isNewline(c))
            continue;
        out << text.sliced(from, i - from);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    out << text.sliced(from);
    return out;
}

// Characters XML 1.0 cannot carry at all, not even as references, become U+FFFD.
QString xmlSafe(const QString& text) {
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
        if (!valid)
            out[i] = QChar(0xFFFD);
    }
    return out;
}

struct Paragraph {
    QString type;
    QString alignment;
    QString text;
};

enum : unsigned { droppedDual = 1, droppedNotes = 2, droppedStyles = 4 };

class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_xml(data) {}

    std::optional<FileError> read() {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::DTD) {
                return corrupt(tr("The Final Draft file declares a document type, which this "
                                  "program does not accept."));
            }
            if (token == QXmlStreamReader::StartElement)
                break;
        }
        // Text that never opens an element is no XML document at all.
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return corrupt(tr("The file is not a Final Draft document."));
        if (m_xml.hasError())
            return xmlError();
        if (m_xml.tokenType() != QXmlStreamReader::StartElement ||
            m_xml.name() != "FinalDraft"_L1) {
            return corrupt(tr("The file is not a Final Draft document."));
        }
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == "Content"_L1) {
                readContent(body);
            } else if (m_xml.name() == "TitlePage"_L1) {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == "Content"_L1)
                        readContent(titlePage);
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        // Whatever follows the root must still be well-formed.
        while (!m_xml.atEnd() && !m_xml.hasError())
            m_xml.readNext();
        if (m_xml.hasError())
            return xmlError();
        return std::nullopt;
    }

    QList<Paragraph> body;
    QList<Paragraph> titlePage;
    unsigned drops = 0;

private:
    QXmlStreamReader m_xml;

    FileError xmlError() const {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return corrupt(tr("The Final Draft file ends too early."));
        return corrupt(tr("The Final Draft file is not well-formed XML: %1 (line %2, column %3).")
                           .arg(m_xml.errorString())
                           .arg(m_xml.lineNumber())
                           .arg(m_xml.columnNumber()));
    }

    void readContent(QList<Paragraph>& out) {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == "Paragraph"_L1)
                readParagraph(out, 0);
            else
                m_xml.skipCurrentElement();
        }
    }

    void readParagraph(QList<Paragraph>& out, int depth) {
        Paragraph p{m_xml.attributes().value("Type"_L1).toString(),
                    m_xml.attributes().value("Alignment"_L1).toString(), QString()};
        bool wrapper = false;
        while (m_xml.readNextStartElement()) {
            const QStringView name = m_xml.name();
            if (name == "Text"_L1) {
                const QStringView style = m_xml.attributes().value("Style"_L1);
                if (style.contains("Bold"_L1) || style.contains("Italic"_L1) ||
                    style.contains("Underline"_L1))
                    drops |= droppedStyles;
                p.text += m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == "DualDialogue"_L1 && depth == 0) {
                // Side-by-side speeches: kept, one after the other.
                drops |= droppedDual;
                wrapper = true;
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == "Paragraph"_L1)
                        readParagraph(out, depth + 1);
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                if (name == "ScriptNote"_L1)
                    drops |= droppedNotes;
                m_xml.skipCurrentElement();
            }
        }
        if (!(wrapper && p.text.isEmpty()))
            out.append(std::move(p));
    }
};

bool isSpeech(Element e) {
    return e == Element::character || e == Element::dialogue || e == Element::parenthetical;
}

QList<ScriptLine> bodyLines(const QList<Paragraph>& paragraphs) {
    QList<ScriptLine> out;
    out.reserve(paragraphs.size());
    for (const Paragraph& p : paragraphs) {
        Element e = Element::action;
        if (const std::optional<Element> known = elementForType(p.type))
            e = *known;
        else if (p.type.compare("Lyrics"_L1, Qt::CaseInsensitive) == 0 && !out.isEmpty() &&
                 isSpeech(out.last().element))
            e = Element::dialogue;
        for (const QString& line : splitLines(p.text))
            out.append({e, line});
    }
    return out;
}

bool isCredit(const QString& line) {
    const QString t = line.trimmed().toLower();
    return t == "by"_L1 || (t.endsWith(" by"_L1) && t.size() <= 40);
}

TitlePage titlePageFrom(const QList<Paragraph>& paragraphs) {
    struct Line {
        QString text;
        bool centred;
    };
    QList<Line> lines;
    for (const Paragraph& p : paragraphs) {
        const bool centred = p.alignment.compare("Center"_L1, Qt::CaseInsensitive) == 0;
        for (const QString& piece : splitLines(p.text)) {
            if (!piece.trimmed().isEmpty())
                lines.append({piece.trimmed(), centred});
        }
    }
    // The credit line: "Written by" if there is one, else the first credit-like centred line
    // after the first centred line (a title may itself end in "by").
    qsizetype credit = -1, firstCentred = -1;
    for (qsizetype i = 0; i < lines.size() && credit < 0; ++i) {
        if (lines[i].centred && lines[i].text.compare("written by"_L1, Qt::CaseInsensitive) == 0)
            credit = i;
    }
    for (qsizetype i = 0; i < lines.size() && credit < 0; ++i) {
        if (!lines[i].centred)
            continue;
        if (firstCentred < 0)
            firstCentred = i;
        else if (isCredit(lines[i].text))
            credit = i;
    }
    TitlePage page;
    QStringList title, contact;
    bool authorTaken = false;
    int centredSeen = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (i == credit)
            continue;
        if (!l.centred) {
            contact << l.text;
            continue;
        }
        const bool beforeAuthor = credit >= 0 ? i < credit : centredSeen == 0;
        ++centredSeen;
        if (beforeAuthor)
            title << l.text;
        else if (!authorTaken) {
            page.author = l.text;
            authorTaken = true;
        } else
            contact << l.text;
    }
    page.title = title.join(u' ');
    page.contact = contact.join(u'\n');
    return page;
}

void writeTitleParagraph(QXmlStreamWriter& w, const QString& text, bool centred) {
    w.writeStartElement("Paragraph"_L1);
    w.writeAttribute("Alignment"_L1, centred ? "Center"_L1 : "Left"_L1);
    w.writeAttribute("FirstIndent"_L1, "0.00"_L1);
    w.writeAttribute("Leading"_L1, "Regular"_L1);
    w.writeAttribute("LeftIndent"_L1, "1.00"_L1);
    w.writeAttribute("RightIndent"_L1, "7.50"_L1);
    w.writeAttribute("SpaceBefore"_L1, "0"_L1);
    w.writeAttribute("Spacing"_L1, "1"_L1);
    w.writeAttribute("StartsNewPage"_L1, "No"_L1);
    w.writeTextElement("Text"_L1, xmlSafe(text));
    w.writeEndElement();
}

void writeBlankTitleLines(QXmlStreamWriter& w, int count, bool centred) {
    for (int i = 0; i < count; ++i)
        writeTitleParagraph(w, QString(), centred);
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
    QList<ScriptLine> lines = bodyLines(reader.body);
    if (!lines.isEmpty())
        screenplay.lines = std::move(lines);
    if (dropped) {
        dropped->clear();
        if (reader.drops & droppedDual)
            *dropped << tr("dual dialogue");
        if (reader.drops & droppedNotes)
            *dropped << tr("script notes");
        if (reader.drops & droppedStyles)
            *dropped << tr("text styles");
    }
    return screenplay;
}

QByteArray FinalDraft::write(const Screenplay& screenplay) {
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
    for (const ScriptLine& line : screenplay.lines) {
        QString text = line.text;
        if (line.element == Element::parenthetical) {
            // Final Draft shows a parenthetical as typed; give it the parentheses it prints with.
            const QString t = text.trimmed();
            if (!(t.size() >= 2 && t.startsWith(u'(') && t.endsWith(u')')))
                text = Element(Element::parenthetical).formatted(text);
        }
        w.writeStartElement("Paragraph"_L1);
        w.writeAttribute("Type"_L1, typeName(line.element).toString());
        w.writeTextElement("Text"_L1, xmlSafe(text));
        w.writeEndElement();
    }
    w.writeEndElement(); // Content

    const TitlePage& page = screenplay.titlePage;
    const QString title = page.title.trimmed(), author = page.author.trimmed();
    QStringList contact;
    for (const QString& piece : splitLines(page.contact)) {
        if (!piece.trimmed().isEmpty())
            contact << piece.trimmed();
    }
    if (!title.isEmpty() || !author.isEmpty() || !contact.isEmpty()) {
        w.writeStartElement("TitlePage"_L1);
        w.writeStartElement("Content"_L1);
        // Blank lines place the title a third down the page, as Final Draft's own do.
        writeBlankTitleLines(w, 16, true);
        if (!title.isEmpty())
            writeTitleParagraph(w, title, true);
        if (!author.isEmpty()) {
            writeBlankTitleLines(w, 1, true);
            writeTitleParagraph(w, u"Written by"_s, true);
            writeBlankTitleLines(w, 1, true);
            writeTitleParagraph(w, author, true);
        }
        if (!contact.isEmpty()) {
            writeBlankTitleLines(w, std::max<int>(1, 24 - int(contact.size())), false);
            for (const QString& line : std::as_const(contact))
                writeTitleParagraph(w, line, false);
        }
        w.writeEndElement(); // Content
        w.writeEndElement(); // TitlePage
    }

    w.writeEndElement(); // FinalDraft
    w.writeEndDocument();
    return out;
}
