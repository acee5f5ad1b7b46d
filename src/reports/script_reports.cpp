/*
 * Counts a screenplay's scenes, speakers and locations against its page breaks, then turns the
 * result into text tables and CSV. make() walks the page breaks once to learn where the paragraphs
 * landed, measures the scenes from those positions, reads the paragraphs in order to credit
 * speeches, and last groups the finished scenes by place. That order matters: speeches and
 * locations both read the scene list built before them. table() only formats a finished Report and
 * csv() only writes out a finished Table, so neither paginates or counts anything.
 */
#include "reports/script_reports.h"

#include "base/text_util.h"
#include "model/production_marks.h"
#include "model/script_stats.h"
#include "model/text_search.h"
#include "typesetter/page_breaks.h"
#include "typesetter/pango_measurer.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The context translators find this file's texts under.
class ReportText {
    Q_DECLARE_TR_FUNCTIONS(ReportText)
};

} // namespace

namespace Reports {
namespace {

constexpr double linePitch = 12;
constexpr double pageHeight = ScriptPDF::body.height;                      // 54 lines
constexpr double eighth = pageHeight / 8;                                  // 6.75 lines
// Baselines are measured upward from the foot of the paper, so topBaseline - y is how far a line
// stands below the first one: 0 for the first line of a page, 12 for the second.
constexpr double topBaseline = ScriptPDF::body.y + pageHeight - linePitch; // the first line's

// Where every paragraph's lines went: the page of its first and last line and how far below the
// top of the body its first line's top stands. A paragraph that prints nothing has page 0.
class PlaceSink final : public ScriptPDF::PageSink {
public:
    // `paragraphs` must cover every block index the walk reports, because line() indexes these
    // lists without a check.
    explicit PlaceSink(qsizetype paragraphs)
        : firstPage(paragraphs, 0)
        , lastPage(paragraphs, 0)
        , firstTop(paragraphs, 0) {}

    QList<int> firstPage;
    QList<int> lastPage;
    QList<double> firstTop;
    // The foot of the lowest line on the last page.
    int endPage = 1;
    double endFoot = 0;

    void more(double, double) override {}
    void pageBegins(int number) override { m_page = number; }
    // Only moves the foot of the page: this line is not credited to a paragraph, so no firstPage
    // or lastPage changes.
    void cueLine(const ScriptPDF::TypesetLine&, int, double, double y) override { reach(y); }
    void line(qsizetype block, qsizetype, bool, double, double y) override {
        // Page numbers start at 1, so 0 still means nothing of this paragraph has been placed.
        // Later lines leave the first page and top alone and only push lastPage on.
        if (firstPage[block] == 0) {
            firstPage[block] = m_page;
            firstTop[block] = topBaseline - y;
        }
        lastPage[block] = m_page;
        reach(y);
    }

private:
    int m_page = 1;

    // The foot is the bottom of the line, one pitch below its top, so a lone first line gives 12.
    // A later page starts the measure afresh; on the same page the lowest line wins, whatever
    // order the lines arrive in.
    void reach(double baseline) {
        const double foot = topBaseline - baseline + linePitch;
        if (m_page > endPage) {
            endPage = m_page;
            endFoot = foot;
        } else {
            endFoot = std::max(endFoot, foot);
        }
    }
};

// Pages counted once each, for a run of pages that only goes forward.
struct PageTally {
    int count = 0;
    int last = 0;
    // Adds the pages from `first` to `lastPage` that are not counted yet. After add(1, 2), add(2,
    // 4) starts at 3 and brings the count to 4, and add(4, 4) changes nothing. A first page of 0
    // means nothing was printed and is ignored. Ranges must come in reading order, since a page
    // before `last` is taken as already counted.
    void add(int first, int lastPage) {
        if (first <= 0)
            return;
        first = std::max(first, last + 1);
        if (lastPage >= first) {
            count += lastPage - first + 1;
            last = lastPage;
        }
    }
};

// One speaker's running totals while the paragraphs are read; they are copied to the character's
// row at the end. `lastScene` is an index used to spot a change of scene, while `lastScene_` is
// the scene's number as text for the report.
struct Speaking {
    qsizetype row = -1; // in the report's characters
    int scenes = 0;
    // Starts at -2 because -1 already stands for the text ahead of the first heading, so a first
    // speech there still registers as a change of scene.
    qsizetype lastScene = -2; // the scene index last counted
    PageTally pages;
    int firstPage = 0, lastPage = 0;
    QString firstScene, lastScene_;
};

// The prefixes a heading opens with, the longest first so "INT./EXT." is not taken for "INT.".
struct Prefix {
    QStringView text;
    bool interior, exterior;
};
constexpr Prefix prefixes[] = {
    {u"INT./EXT.", true, true}, {u"EXT./INT.", true, true}, {u"INT.", true, false},
    {u"EXT.", false, true},     {u"EST.", false, true},     {u"I/E.", true, true},
};

// One decimal with a point whatever the locale, so 25.44 gives "25.4".
QString fixed(double value) {
    return QString::number(value, 'f', 1);
}

} // namespace

// Works on an upper-cased copy, which `rest` only views, so `upper` has to live until the parts
// are copied out. A heading with no known prefix keeps its whole text as place and time, with
// neither interior nor exterior set.
Heading parseHeading(QStringView text) {
    Heading h;
    const QString upper = Text::trimmedWithNewlines(text).toString().toUpper();
    QStringView rest = upper;
    for (const Prefix& p : prefixes) {
        // The prefix must be the whole heading or be followed by a space, so "INT.HOUSE" is not
        // split and stays a place.
        if (rest.startsWith(p.text) &&
            (rest.size() == p.text.size() || rest[p.text.size()] == u' ')) {
            h.prefix = p.text.toString();
            h.interior = p.interior;
            h.exterior = p.exterior;
            rest = rest.sliced(p.text.size());
            break;
        }
    }
    rest = Text::trimmed(rest);
    // Only the last dash with a space on both sides splits. "HOUSE - KITCHEN - NIGHT" gives the
    // place "HOUSE - KITCHEN" and the time "NIGHT"; "HOUSE - KITCHEN" alone gives the time
    // "KITCHEN"; a hyphen inside a word never splits.
    const qsizetype dash = rest.lastIndexOf(u" - ");
    h.place = Text::trimmed(dash < 0 ? rest : rest.first(dash)).toString();
    if (dash >= 0)
        h.time = Text::trimmed(rest.sliced(dash + 3)).toString();
    return h;
}

Report make(const Screenplay& screenplay, const ScriptPDF::PageBreaks& pages) {
    const QList<ScriptLine>& lines = screenplay.lines;
    // Only the number of paragraphs is compared, so page breaks that are out of date but of equal
    // length pass unnoticed; the caller has to keep them current. The fallback calls back into
    // this function and relies on reset() giving a matching count.
    if (pages.paragraphCount() != lines.size())
        return make(screenplay); // pages of another script: the report's own

    PlaceSink place(lines.size());
    pages.walk(place);

    Report out;
    const ScriptStats::Counts counts = ScriptStats::count(screenplay);
    const QList<QString> numbers = ProductionMarks::sceneNumbers(lines);

    // The scenes: each heading that prints, to the next.
    QList<qsizetype> headings;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A heading that prints nothing opens no scene; what follows it belongs to the scene
        // before.
        if (lines[i].element == Element::scene && place.firstPage[i] > 0)
            headings.append(i);
    }
    QList<int> sceneLastPage(headings.size(), 0);
    out.scenes.reserve(headings.size());
    for (qsizetype k = 0; k < headings.size(); ++k) {
        const qsizetype at = headings[k];
        SceneRow row;
        row.number = numbers[at];
        row.heading = Element(Element::scene).formatted(lines[at].text);
        row.page = place.firstPage[at];
        row.paragraph = at;
        int endPage = place.endPage;
        double endTop = place.endFoot;
        if (k + 1 < headings.size()) {
            endPage = place.firstPage[headings[k + 1]];
            endTop = place.firstTop[headings[k + 1]];
        }
        // The full pages between the two tops, plus the end's depth, less the start's. From a
        // heading 324 down page 2 to one at the top of page 3 this is 648 + 0 - 324 = 324, or four
        // eighths of 81.
        const double length = (endPage - row.page) * pageHeight + endTop - place.firstTop[at];
        // Rounds to the nearest eighth, halves upward: three lines are 36 / 81 = 0.44, which
        // rounds to 0 and is then raised to 1.
        row.eighths = std::max(1, int(std::floor(length / eighth + 0.5)));
        const qsizetype end = k + 1 < headings.size() ? headings[k + 1] : lines.size();
        // The last page printed on is found from the paragraphs and not from the next heading's
        // page. When the next heading opens page 4, the length runs to the top of page 4, but a
        // scene whose last line is on page 3 still ends on page 3.
        int last = row.page;
        for (qsizetype i = at; i < end; ++i)
            last = std::max(last, place.lastPage[i]);
        sceneLastPage[k] = last;
        out.scenes.append(row);
    }

    // The characters, in the order and with the counts of the statistics.
    QHash<QString, Speaking> speaking;
    // Rows of out.characters follow the order of counts.speakers, so `row` is an index into both;
    // out.characters must not be reordered while these indexes are in use.
    for (qsizetype r = 0; r < counts.speakers.size(); ++r) {
        speaking[counts.speakers[r].name].row = r;
        CharacterRow row;
        row.name = counts.speakers[r].name;
        row.speeches = counts.speakers[r].speeches;
        row.words = counts.speakers[r].words;
        out.characters.append(row);
    }
    // Who speaks where: a speech is counted as the statistics count it, from its first line of
    // dialogue, with the pages of its cue and every line under it.
    {
        qsizetype scene = -1; // index into out.scenes
        QString cue;
        // Points into the hash, where an insertion could move the entry. The loop therefore looks
        // speakers up with find() and never with operator[].
        Speaking* who = nullptr; // the running speech's, once it counts
        int pendingFirst = 0, pendingLast = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const ScriptLine& line = lines[i];
            const Element e = line.element;
            // The headings are in paragraph order, so one step at most is needed for each
            // paragraph, and it comes first so that the paragraph is credited to the scene it
            // opens.
            if (scene + 1 < headings.size() && headings[scene + 1] == i)
                ++scene;
            // A cue counts nothing yet. Its pages are held as pending until a line of dialogue
            // with text proves that there is a speech; a new cue before then discards them.
            if (e.speech() == Element::Speech::cue) {
                cue = ScriptStats::speakerName(line.text);
                who = nullptr;
                pendingFirst = place.firstPage[i];
                pendingLast = place.lastPage[i];
                continue;
            }
            // Any other element ends the speech, and clearing the cue keeps later lines from being
            // credited to the speaker without a new cue.
            if (!e.continuesSpeech() || cue.isEmpty()) {
                cue.clear();
                who = nullptr;
                continue;
            }
            // Until the speech counts, printed lines widen the pending range. With the cue and a
            // parenthetical on page 3 and the first dialogue on page 4, the range becomes 3 to 4
            // and the speech begins on page 3.
            if (!who) {
                if (place.firstPage[i] > 0) {
                    if (pendingFirst == 0)
                        pendingFirst = place.firstPage[i];
                    pendingLast = place.lastPage[i];
                }
                const bool blank = Text::isBlank(Text::trimmedWithNewlines(line.text));
                if (e != Element::dialogue || blank)
                    continue;
                auto it = speaking.find(cue);
                if (it == speaking.end())
                    continue; // cannot be: the statistics counted this speech
                who = &*it;
                const QString number = scene >= 0 ? out.scenes[scene].number : QString();
                if (who->firstPage == 0) {
                    who->firstPage = pendingFirst;
                    who->firstScene = number;
                }
                // Overwritten by each counted speech, so after the loop it holds where the last
                // one began, not where it ended.
                who->lastPage = pendingFirst;
                who->lastScene_ = number;
                // Scenes only go forward, so comparing with the last one counted is enough: two
                // speeches in scene 4 with someone else's between them count one scene and list
                // the name once.
                if (who->lastScene != scene) {
                    who->lastScene = scene;
                    ++who->scenes;
                    if (scene >= 0)
                        out.scenes[scene].characters.append(out.characters[who->row].name);
                }
                who->pages.add(pendingFirst, pendingLast);
                continue;
            }
            // Later lines of a counted speech add only pages not yet tallied, so a speech that
            // runs over a page break gains the new page once.
            who->pages.add(place.firstPage[i], place.lastPage[i]);
        }
    }
    qsizetype dialogueWords = 0;
    for (const ScriptStats::Speaker& s : counts.speakers)
        dialogueWords += s.words;
    for (auto it = speaking.cbegin(); it != speaking.cend(); ++it) {
        CharacterRow& row = out.characters[it->row];
        row.scenes = it->scenes;
        row.pages = it->pages.count;
        row.firstPage = it->firstPage;
        row.lastPage = it->lastPage;
        row.firstScene = it->firstScene;
        row.lastScene = it->lastScene_;
        row.share = dialogueWords > 0 ? double(row.words) / double(dialogueWords) : 0;
    }

    // The locations, by place.
    {
        // Maps a place's search key to its row in out.locations. The row keeps the place as its
        // first scene writes it, and later scenes with the same key join it.
        QHash<QString, qsizetype> index;
        QList<QList<int>> spans; // per location: first and last page of each scene, in pairs
        for (qsizetype k = 0; k < out.scenes.size(); ++k) {
            const Heading h = parseHeading(out.scenes[k].heading);
            const QString key = TextSearch::key(h.place, true);
            auto it = index.constFind(key);
            if (it == index.constEnd()) {
                // The size before the append is the index the new row is about to get; `spans`
                // grows in step so that one index serves both lists.
                it = index.insert(key, out.locations.size());
                LocationRow row;
                row.name = h.place;
                out.locations.append(row);
                spans.append(QList<int>());
            }
            LocationRow& row = out.locations[*it];
            row.interior = row.interior || h.interior;
            row.exterior = row.exterior || h.exterior;
            if (!h.time.isEmpty() && !row.times.contains(h.time))
                row.times.append(h.time);
            ++row.scenes;
            row.eighths += out.scenes[k].eighths;
            spans[*it] << out.scenes[k].page << sceneLastPage[k];
        }
        // Has to come before the sort, because `spans` is matched to out.locations by position.
        // Scenes on pages 1 to 2 and 2 to 3 of one location give 3 pages, not 4.
        for (qsizetype l = 0; l < out.locations.size(); ++l) {
            PageTally tally;
            for (qsizetype s = 0; s + 1 < spans[l].size(); s += 2)
                tally.add(spans[l][s], spans[l][s + 1]);
            out.locations[l].pages = tally.count;
        }
        // Equal numbers of scenes are decided by the greater length; the stable sort leaves rows
        // equal in both in the order they were first used.
        std::stable_sort(out.locations.begin(), out.locations.end(),
                         [](const LocationRow& a, const LocationRow& b) {
                             if (a.scenes != b.scenes)
                                 return a.scenes > b.scenes;
                             return a.eighths > b.eighths;
                         });
    }

    out.script.title = screenplay.titlePage.title;
    out.script.pages = pages.pageCount();
    // A page is a minute on screen, as the status bar and --stats reckon it.
    out.script.minutes = out.script.pages;
    // Taken from the statistics and not from the size of out.scenes, which holds only the headings
    // that print.
    out.script.scenes = counts.scenes;
    out.script.words = counts.words;
    out.script.speeches = counts.speeches;
    out.script.characters = counts.speakers.size();
    return out;
}

Report make(const Screenplay& screenplay) {
    // Declared before `pages`, which is built on it, so it is also destroyed after it.
    ScriptPDF::PangoMeasurer measurer;
    ScriptPDF::PageBreaks pages(measurer);
    pages.reset(screenplay.lines);
    return make(screenplay, pages);
}

// 11 gives "1 3/8", 8 gives "1", 3 gives "3/8" and 0 gives "0". Fractions are not reduced: 4 stays
// "4/8".
QString lengthText(int eighths) {
    const int whole = eighths / 8;
    const int rest = eighths % 8;
    if (rest == 0)
        return QString::number(whole);
    const QString part = u"%1/8"_s.arg(rest);
    return whole == 0 ? part : u"%1 %2"_s.arg(whole).arg(part);
}

namespace {

// The flags gather over all of a location's scenes, so one "INT." and one "EXT." scene read as
// both. With neither flag set the cell is empty.
QString setting(const LocationRow& row, Form form) {
    if (row.interior && row.exterior)
        return form == Form::data ? u"Interior and exterior"_s
                                  : ReportText::tr("Interior and exterior");
    if (row.interior)
        return form == Form::data ? u"Interior"_s : ReportText::tr("Interior");
    if (row.exterior)
        return form == Form::data ? u"Exterior"_s : ReportText::tr("Exterior");
    return {};
}

// Page 0 means no printed appearance and leaves the cell empty. Without a scene number, as before
// the first heading, only the page is given.
QString appearance(int page, const QString& scene) {
    if (page <= 0)
        return {};
    if (scene.isEmpty())
        return ReportText::tr("p. %1").arg(page);
    return ReportText::tr("sc. %1, p. %2").arg(scene).arg(page);
}

// 59 gives "about 59 min", 120 gives "about 2 h" and 95 gives "about 1 h 35 min".
QString runningTime(int minutes) {
    if (minutes < 60)
        return ReportText::tr("about %1 min").arg(minutes);
    if (minutes % 60 == 0)
        return ReportText::tr("about %1 h").arg(minutes / 60);
    return ReportText::tr("about %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

// The column names, the `numeric` flags and the cells of each row are matched by position alone,
// so a column added or moved has to change in all three, and in both forms.
Table table(const Report& report, Kind kind, Form form) {
    const bool data = form == Form::data;
    const auto n = [](qsizetype v) { return QString::number(v); };
    Table t;
    switch (kind) {
    case Kind::scenes:
        if (data)
            t.columns = {u"Scene"_s, u"Heading"_s, u"Page"_s, u"Eighths"_s, u"Characters"_s};
        else
            t.columns = {ReportText::tr("Scene"), ReportText::tr("Heading"), ReportText::tr("Page"),
                         ReportText::tr("Length"), ReportText::tr("Characters")};
        t.numeric = {true, false, true, true, false};
        for (const SceneRow& s : report.scenes)
            t.rows.append({s.number, s.heading, n(s.page),
                           data ? n(s.eighths) : lengthText(s.eighths),
                           s.characters.join(u", "_s)});
        break;
    case Kind::characters:
        if (data) {
            t.columns = {u"Character"_s,   u"Speeches"_s,
                         u"Words"_s,       u"Scenes"_s,
                         u"Pages"_s,       u"First page"_s,
                         u"First scene"_s, u"Last page"_s,
                         u"Last scene"_s,  u"Share of dialogue (%)"_s};
            // Ten columns here against eight for reading: page and scene of the first and last
            // speeches stand apart as data, but share one text cell for reading, which is why
            // those two are not numeric there.
            t.numeric = {false, true, true, true, true, true, true, true, true, true};
        } else {
            t.columns = {ReportText::tr("Character"),       ReportText::tr("Speeches"),
                         ReportText::tr("Words"),           ReportText::tr("Scenes"),
                         ReportText::tr("Pages"),           ReportText::tr("First appearance"),
                         ReportText::tr("Last appearance"), ReportText::tr("Share of dialogue")};
            t.numeric = {false, true, true, true, true, false, false, true};
        }
        for (const CharacterRow& c : report.characters) {
            if (data)
                t.rows.append({c.name, n(c.speeches), n(c.words), n(c.scenes), n(c.pages),
                               n(c.firstPage), c.firstScene, n(c.lastPage), c.lastScene,
                               fixed(c.share * 100)});
            else
                t.rows.append({c.name, n(c.speeches), n(c.words), n(c.scenes), n(c.pages),
                               appearance(c.firstPage, c.firstScene),
                               appearance(c.lastPage, c.lastScene),
                               ReportText::tr("%1%").arg(fixed(c.share * 100))});
        }
        break;
    case Kind::locations:
        if (data)
            t.columns = {u"Location"_s, u"Interior/Exterior"_s, u"Time of day"_s,
                         u"Scenes"_s,   u"Eighths"_s,           u"Pages"_s};
        else
            t.columns = {ReportText::tr("Location"),    ReportText::tr("Interior/Exterior"),
                         ReportText::tr("Time of day"), ReportText::tr("Scenes"),
                         ReportText::tr("Length"),      ReportText::tr("Pages")};
        t.numeric = {false, false, false, true, true, true};
        for (const LocationRow& l : report.locations)
            t.rows.append({l.name, setting(l, form), l.times.join(u", "_s), n(l.scenes),
                           data ? n(l.eighths) : lengthText(l.eighths), n(l.pages)});
        break;
    // As data the script is a single row with a column for each figure; for reading each figure is
    // a row of its own and the title is left out, so a new figure has to be added in both places.
    case Kind::script: {
        const ScriptRow& s = report.script;
        if (data) {
            t.columns = {u"Title"_s,     u"Pages"_s, u"Running time (minutes)"_s,
                         u"Scenes"_s,    u"Words"_s, u"Speeches"_s,
                         u"Characters"_s};
            t.numeric = {false, true, true, true, true, true, true};
            t.rows.append({s.title, n(s.pages), n(s.minutes), n(s.scenes), n(s.words),
                           n(s.speeches), n(s.characters)});
        } else {
            t.columns = {ReportText::tr("Item"), ReportText::tr("Value")};
            t.numeric = {false, true};
            t.rows = {
                {ReportText::tr("Pages"), n(s.pages)},
                {ReportText::tr("Running time"), runningTime(s.minutes)},
                {ReportText::tr("Scenes"), n(s.scenes)},
                {ReportText::tr("Words"), n(s.words)},
                {ReportText::tr("Speeches"), n(s.speeches)},
                {ReportText::tr("Speaking characters"), n(s.characters)},
            };
        }
        break;
    }
    }
    return t;
}

// These words are what kindNamed() matches and are not translated; changing one changes what the
// command line accepts.
QString name(Kind kind) {
    switch (kind) {
    case Kind::scenes:
        return u"scenes"_s;
    case Kind::characters:
        return u"characters"_s;
    case Kind::locations:
        return u"locations"_s;
    case Kind::script:
        break;
    }
    return u"script"_s;
}

// kindNamed() searches this list, so a kind left out of it cannot be found by name.
QList<Kind> kinds() {
    return {Kind::scenes, Kind::characters, Kind::locations, Kind::script};
}

// The match is exact, including case: "scenes" is found, "Scenes" and an empty text are not.
std::optional<Kind> kindNamed(QStringView text) {
    for (const Kind kind : kinds())
        if (text == name(kind))
            return kind;
    return std::nullopt;
}

QString title(Kind kind) {
    switch (kind) {
    case Kind::scenes:
        return ReportText::tr("Scenes");
    case Kind::characters:
        return ReportText::tr("Characters");
    case Kind::locations:
        return ReportText::tr("Locations");
    case Kind::script:
        break;
    }
    return ReportText::tr("Script");
}

namespace {

// Can look at single bytes because in UTF-8 the comma, quote and line-break bytes never occur
// inside a longer character. The cell say "hi" becomes "say ""hi""".
void appendCell(QByteArray& out, const QString& cell) {
    const QByteArray bytes = cell.toUtf8();
    const bool quoted =
        bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r');
    if (!quoted) {
        out += bytes;
        return;
    }
    out += '"';
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Writes as many cells as it is given, without padding short rows; an empty cell leaves nothing
// between its commas.
void appendRow(QByteArray& out, const QStringList& cells) {
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        appendCell(out, cells[i]);
    }
    out += "\r\n";
}

} // namespace

// The header row is written even when the table has no rows.
QByteArray csv(const Table& table) {
    QByteArray out;
    appendRow(out, table.columns);
    for (const QStringList& row : table.rows)
        appendRow(out, row);
    return out;
}

} // namespace Reports
