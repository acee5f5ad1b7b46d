#pragma once

// Generated screenplays of a given length with a realistic mix of paragraphs, for benchmarks
// and for tests that need long documents. The same page count always gives the same text.

#include "model/screenplay.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>

class ScreenplayGenerator {
public:
    explicit ScreenplayGenerator(std::uint32_t seed = 20261230)
        : m_state(seed) {}

    // About `pages` body pages when typeset, with a title page.
    Screenplay screenplay(int pages) {
        Screenplay s;
        s.titlePage = TitlePage{QStringLiteral("The Long Tide"), QStringLiteral("Ines Varga"),
                                QStringLiteral("Ines Varga\nHarbour Lane 4\nPort Ellery")};
        s.lines.clear();
        // One scene averages about 0.64 pages.
        const int scenes = (pages * 157 + 50) / 100;
        for (int i = 0; i < scenes; ++i)
            scene(s.lines, i);
        return s;
    }

    // The same with emphasis on one paragraph in ten (a bold word, an italic phrase, an
    // underlined one), a dual dialogue in every fifth scene and printed scene numbers.
    static Screenplay produced(Screenplay s) {
        s.showSceneNumbers = true;
        qsizetype printed = 0;
        for (qsizetype i = 0; i < s.lines.size(); ++i) {
            ScriptLine& line = s.lines[i];
            if (line.text.isEmpty() || printed++ % 10 != 0)
                continue;
            const qsizetype n = line.text.size();
            line.styles = {{0, std::min<qsizetype>(n, 4), TextStyle::bold}};
            if (n > 20)
                line.styles.append({10, 8, TextStyle::italic | TextStyle::underline});
        }
        int speeches = 0;
        for (qsizetype i = 1; i < s.lines.size(); ++i) {
            const Element before = s.lines[i - 1].element;
            if (s.lines[i].element == Element::character &&
                (before == Element::dialogue || before == Element::parenthetical) &&
                ++speeches % 5 == 0)
                s.lines[i].dualDialogue = true;
        }
        return s;
    }

    // One action paragraph of about `units` UTF-16 units whose words are bold and plain in
    // turn: a run every five characters.
    static ScriptLine alternatingEmphasis(qsizetype units) {
        ScriptLine line{Element::action, {}};
        line.text.reserve(units + 10);
        for (qsizetype k = 0; line.text.size() < units; ++k) {
            if (k % 2 == 0)
                line.styles.append({line.text.size(), 4, TextStyle::bold});
            line.text += k % 2 == 0 ? QStringLiteral("tide ") : QStringLiteral("lamp ");
        }
        return line;
    }

    // One action paragraph that is a single word of `pairs` times "ab", with every "a" bold
    // when `styled`: no break opportunity in it, and a run every two characters.
    static ScriptLine unbrokenWord(qsizetype pairs, bool styled) {
        ScriptLine line{Element::action, QStringLiteral("ab").repeated(pairs)};
        if (styled) {
            line.styles.reserve(pairs);
            for (qsizetype k = 0; k < pairs; ++k)
                line.styles.append({2 * k, 1, TextStyle::bold});
        }
        return line;
    }

private:
    void scene(QList<ScriptLine>& out, int index) {
        static const char* const places[] = {"INT. LIGHTHOUSE - LAMP ROOM", "EXT. HARBOUR WALL",
                                             "INT. KITCHEN", "EXT. SKERRY ROCK",
                                             "INT. FERRY CABIN"};
        static const char* const times[] = {"DAY", "NIGHT", "DUSK", "CONTINUOUS", "LATER"};
        out.append({Element::scene,
                    QStringLiteral("%1 - %2 (%3)")
                        .arg(QLatin1StringView(places[next(5)]), QLatin1StringView(times[next(5)]))
                        .arg(index + 1)});
        out.append({Element::action, sentence(15 + next(30))});
        const int exchanges = 2 + next(4);
        for (int k = 0; k < exchanges; ++k) {
            static const char* const names[] = {"MAREN", "TOBIAH", "RADIO (V.O.)", "BOATMAN"};
            out.append({Element::character, QLatin1StringView(names[next(4)]).toString()});
            if (next(5) == 0)
                out.append({Element::parenthetical, sentence(2 + next(3)).toLower()});
            out.append({Element::dialogue, sentence(5 + next(next(4) == 0 ? 60 : 25))});
            if (next(3) == 0)
                out.append({Element::action, sentence(8 + next(25))});
        }
        if (next(4) == 0) {
            out.append({Element::shot, QStringLiteral("CLOSE ON THE LENS")});
            out.append({Element::action, sentence(6 + next(12))});
        }
        if (next(3) == 0)
            out.append({Element::transition,
                        next(2) ? QStringLiteral("CUT TO:") : QStringLiteral("DISSOLVE TO:")});
    }

    QString sentence(int words) {
        static const char* const vocabulary[] = {
            "the",      "sea",     "lamp",   "turns",    "and",  "she",  "watches", "light",
            "over",     "water",   "keeper", "storm",    "rope", "boat", "slowly",  "never",
            "again",    "weights", "brass",  "glass",    "wind", "tide", "harbour", "gull",
            "counting", "steady",  "night",  "a",        "rock", "ship", "radio",   "answers",
            "Tobiah",   "Maren",   "lens",   "clockwork"};
        QString s;
        for (int i = 0; i < words; ++i) {
            if (i)
                s += u' ';
            s += QLatin1StringView(vocabulary[next(std::size(vocabulary))]);
        }
        s[0] = s[0].toUpper();
        return s + u'.';
    }

    int next(std::uint32_t bound) {
        m_state = m_state * 1664525u + 1013904223u;
        return int((m_state >> 8) % bound);
    }

    std::uint32_t m_state;
};
