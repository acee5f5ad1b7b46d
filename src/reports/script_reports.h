#pragma once

#include "model/screenplay.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ScriptPDF {
class PageBreaks;
}

// What a producer reads a script through: its scenes, characters and locations and the script as
// a whole, counted on the very pages the PDF prints (the typesetter's page breaks), so a report
// never disagrees with the printed pages. No widget: the command line, the windows and the tests
// all make their reports here.
//
// Lengths are in eighths of a page: a scene runs from the top of its heading's first line to the
// top of the next heading's (the last one to the foot of the last line printed), and the space a
// page leaves blank at its foot belongs to the scene that was running there, so the scenes of a
// full page share its eight eighths. A scene that prints anything is at least an eighth long.
// Words and speeches are counted as `--stats` counts them (ScriptStats), speakers by their cue
// without its extensions.
namespace Reports {

enum class Kind { scenes, characters, locations, script };

struct SceneRow {
    QString number;  // as the scene goes by: its own number or the next automatic one
    QString heading; // as printed
    int page = 1;    // where the heading is printed
    int eighths = 0;
    QStringList characters; // who speaks in it, in the order each first speaks
    qsizetype paragraph = 0;

    friend bool operator==(const SceneRow&, const SceneRow&) = default;
};

struct CharacterRow {
    QString name;
    qsizetype speeches = 0;
    qsizetype words = 0;
    int scenes = 0;    // scenes in which the character speaks
    int pages = 0;     // pages on which a speech of theirs is printed
    int firstPage = 0; // where their first and last speeches begin
    int lastPage = 0;
    QString firstScene; // the scenes those are in, as numbered; empty before the first heading
    QString lastScene;
    double share = 0; // their words as a part of all the dialogue's words, from 0 to 1

    friend bool operator==(const CharacterRow&, const CharacterRow&) = default;
};

struct LocationRow {
    QString name; // the heading's place, without its prefix and time of day
    bool interior = false;
    bool exterior = false;
    QStringList times; // each time of day its scenes name, in the order first named
    int scenes = 0;
    int eighths = 0;
    int pages = 0; // pages on which any of its scenes is printed

    friend bool operator==(const LocationRow&, const LocationRow&) = default;
};

struct ScriptRow {
    QString title;
    int pages = 1; // body pages, as the PDF prints them after its title page
    int minutes = 1;
    qsizetype scenes = 0;
    qsizetype words = 0;
    qsizetype speeches = 0;
    qsizetype characters = 0;

    friend bool operator==(const ScriptRow&, const ScriptRow&) = default;
};

struct Report {
    QList<SceneRow> scenes;         // in reading order
    QList<CharacterRow> characters; // in the order of ScriptStats: most speeches first
    QList<LocationRow> locations;   // most scenes first, then in the order first used
    ScriptRow script;

    friend bool operator==(const Report&, const Report&) = default;
};

// The reports of `screenplay`, whose lines `pages` holds broken into pages (kept up to date
// by the editor, or reset for the purpose).
Report make(const Screenplay& screenplay, const ScriptPDF::PageBreaks& pages);
// The same, paginated here with the document's font.
Report make(const Screenplay& screenplay);

// A scene heading's parts: "INT./EXT. HOUSE - KITCHEN - NIGHT" is the prefix "INT./EXT.", the
// place "HOUSE - KITCHEN" and the time "NIGHT" (the time of day follows the last dash, as the
// completion of headings reads it). Upper-cased and trimmed.
struct Heading {
    QString prefix;
    QString place;
    QString time;
    bool interior = false;
    bool exterior = false;

    friend bool operator==(const Heading&, const Heading&) = default;
};
Heading parseHeading(QStringView text);

// "1 3/8", "3/8", "2": a length in eighths as schedules write it.
QString lengthText(int eighths);

// One report as a table of text. As data (for CSV) its column names are plain English words,
// untranslated, so a program reading it finds them whatever the language, and its numbers are
// plain numbers a spreadsheet can add up (lengths in eighths, the share of the dialogue in
// percent). For reading (the windows, the PDF) the names are in the user's language and lengths
// are written "1 3/8"; the script's report is a column of items and their values.
enum class Form { data, reading };
struct Table {
    QStringList columns;
    QList<QStringList> rows;
    QList<bool> numeric; // per column: right-aligned in the windows and the PDF

    friend bool operator==(const Table&, const Table&) = default;
};
Table table(const Report& report, Kind kind, Form form = Form::data);

// The name `--report` takes, and the kind it names.
QString name(Kind kind);
std::optional<Kind> kindNamed(QStringView name);
QList<Kind> kinds();
// "Scenes", "Characters", …: the report's title in the user's language.
QString title(Kind kind);

// The table as CSV (RFC 4180): comma-separated, CRLF after every row, a cell holding a comma,
// a quote or a line break in quotes with its quotes doubled. UTF-8 without a byte order mark.
// Cells are written as they are: a heading that starts with "=" stays that heading.
QByteArray csv(const Table& table);

// The table as a PDF document of Letter pages: a title, `subtitle` (the script's title), then
// the table, its header row repeated on every page. The reason when cairo could not make it.
struct PdfResult {
    QByteArray bytes;
    QString failure;
};
PdfResult pdf(const Table& table, const QString& title, const QString& subtitle);

} // namespace Reports
