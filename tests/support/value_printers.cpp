#include "value_printers.h"

#include "document/text_selection.h"
#include "model/screenplay.h"
#include "typesetter/paginator.h"

#include <QByteArray>
#include <QKeySequence>
#include <QString>

#include <cstdio>

namespace {

// UTF-8 with quotes and backslashes escaped, control and invisible characters written as
// escapes ("\n", "\x1b", "\u2028"), so what differs can be seen.
void printEscaped(QStringView text, std::ostream* out) {
    *out << '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text[i].unicode();
        char buffer[16];
        if (c == u'"' || c == u'\\') {
            *out << '\\' << char(c);
        } else if (c == u'\n') {
            *out << "\\n";
        } else if (c == u'\t') {
            *out << "\\t";
        } else if (c == u'\r') {
            *out << "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
            *out << buffer;
        } else if (c >= 0x80 && !text[i].isSurrogate() &&
                   (!QChar::isPrint(c) || c == 0x2028 || c == 0x2029)) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
            *out << buffer;
        } else if (text[i].isHighSurrogate() && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            *out << text.sliced(i, 2).toUtf8().toStdString();
            ++i;
        } else if (text[i].isSurrogate()) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c)); // a lone half
            *out << buffer;
        } else {
            *out << text.sliced(i, 1).toUtf8().toStdString();
        }
    }
    *out << '"';
}

} // namespace

void PrintTo(const QString& text, std::ostream* out) {
    printEscaped(text, out);
}

void PrintTo(QStringView text, std::ostream* out) {
    printEscaped(text, out);
}

void PrintTo(const QByteArray& bytes, std::ostream* out) {
    constexpr qsizetype shown = 256;
    *out << '"';
    for (qsizetype i = 0; i < qMin(bytes.size(), shown); ++i) {
        const unsigned char c = bytes[i];
        if (c == '"' || c == '\\') {
            *out << '\\' << char(c);
        } else if (c == '\n') {
            *out << "\\n";
        } else if (c >= 0x20 && c < 0x7f) {
            *out << char(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
            *out << buffer;
        }
    }
    *out << '"';
    if (bytes.size() > shown)
        *out << "… (" << bytes.size() << " bytes)";
}

void PrintTo(const QKeySequence& keys, std::ostream* out) {
    *out << "QKeySequence(" << keys.toString(QKeySequence::PortableText).toStdString() << ')';
}

void PrintTo(const Element& element, std::ostream* out) {
    *out << element.rawValue().toStdString();
}

void PrintTo(const StyleRun& run, std::ostream* out) {
    *out << '[' << run.start << '+' << run.length << ' ' << int(run.styles) << ']';
}

void PrintTo(const ScriptLine& line, std::ostream* out) {
    PrintTo(line.element, out);
    *out << ": ";
    printEscaped(line.text, out);
    for (const StyleRun& run : line.styles) {
        *out << ' ';
        PrintTo(run, out);
    }
    if (line.dualDialogue)
        *out << " dual";
    if (!line.sceneNumber.isEmpty()) {
        *out << " #";
        printEscaped(line.sceneNumber, out);
    }
}

void PrintTo(const TextSelection& selection, std::ostream* out) {
    *out << '(' << selection.location << ", " << selection.length << ')';
}

void PrintTo(const TitlePage& page, std::ostream* out) {
    *out << "{title ";
    printEscaped(page.title, out);
    *out << ", author ";
    printEscaped(page.author, out);
    *out << ", contact ";
    printEscaped(page.contact, out);
    *out << ", enabled " << page.enabled;
    static const char* const names[] = {"title",  "author",     "contact",   "credit",
                                        "source", "draft date", "copyright", "notes"};
    for (int f = int(TitleField::credit); f < titleFieldCount; ++f) {
        if (!page.text(TitleField(f)).isEmpty()) {
            *out << ", " << names[f] << ' ';
            printEscaped(page.text(TitleField(f)), out);
        }
    }
    for (int f = 0; f < titleFieldCount; ++f) {
        for (const StyleRun& run : page.styles[size_t(f)]) {
            *out << ' ' << names[f] << ' ';
            PrintTo(run, out);
        }
    }
    for (const TitleEntry& e : page.others) {
        *out << ", ";
        printEscaped(e.key, out);
        *out << ": ";
        printEscaped(e.text, out);
        for (const StyleRun& run : e.styles) {
            *out << ' ';
            PrintTo(run, out);
        }
    }
    *out << '}';
}

void PrintTo(const Screenplay& screenplay, std::ostream* out) {
    PrintTo(screenplay.titlePage, out);
    if (screenplay.showSceneNumbers)
        *out << " (scene numbers shown)";
    for (const ScriptLine& line : screenplay.lines) {
        *out << "\n  ";
        PrintTo(line, out);
    }
}

void ScriptPDF::PrintTo(const PlacedLine& line, std::ostream* out) {
    printEscaped(line.text, out);
    *out << " x=" << line.x << " y=" << line.y;
    for (const StyleRun& run : line.styles) {
        *out << ' ';
        ::PrintTo(run, out);
    }
}

std::ostream& operator<<(std::ostream& out, const ScriptLine& line) {
    PrintTo(line, &out);
    return out;
}

std::ostream& operator<<(std::ostream& out, const TextSelection& selection) {
    PrintTo(selection, &out);
    return out;
}
