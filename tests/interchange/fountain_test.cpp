/*
 * Checks reading and writing of Fountain text, alone and beside Final Draft and the project's own
 * encoding. Tables give a text with the paragraphs it should become, or paragraphs with the exact
 * text they should be written as, and the result is then sent back the other way. The writer has
 * to force or escape whatever would read as something else, so the round trip is the main test of
 * both sides. Where Fountain cannot hold something, a test states the altered result, checks the
 * report of changes, or asks only that a second trip alters nothing more. The random tests use
 * fixed seeds.
 */
#include "interchange/final_draft.h"
#include "interchange/fountain.h"
#include "model/style_runs.h"

#include "interchange_test_support.h"

#include <QList>

#include <optional>
#include <random>

namespace {

constexpr quint8 B = TextStyle::bold, I = TextStyle::italic, U = TextStyle::underline;

constexpr Element::Kind S = Element::scene, A = Element::action, C = Element::character,
                        D = Element::dialogue, P = Element::parenthetical, T = Element::transition,
                        H = Element::shot, N = Element::note, Y = Element::lyric;
constexpr quint8 Note = TextStyle::note, Omit = TextStyle::omitted;

// Centred text has no element kind of its own; it is an action line with a flag set.
ScriptLine centred(const QString& text) {
    ScriptLine l = L(A, text);
    l.centred = true;
    return l;
}

// A single # reads as level 0 and not 1, while ## gives 2 and ### gives 3. Level 6 is the deepest:
// of seven marks the last stays in the text, as in "# Deep".
ScriptLine section(const QString& text, quint8 level = 0) {
    ScriptLine l = L(Element::section, text);
    l.level = level;
    return l;
}

// One Fountain text and what reading it must give. The two members with defaults let a plain case
// leave them out.
struct ReadCase {
    // Printed as part of the test's name after clean-up, so two names must differ in more than
    // punctuation.
    const char* name;
    QString fountain;
    // Run offsets count the text after its markers are gone. "He waits. [[Check this.]]" becomes
    // "He waits. Check this." with the note at {10, 11}, and a line break inside a note turns into
    // a blank.
    QList<ScriptLine> lines;
    // What the reader reports as left out. The default is a claim as well: such a case must lose
    // nothing.
    QStringList dropped = {};
    // Left unset, the title page is not compared at all, as in the case that opens with a byte
    // order mark.
    std::optional<TitlePage> page = std::nullopt;
};

// Uses EXPECT because a fatal GoogleTest check can only stand in a function that returns void.
// After a failure the caller gets a default screenplay, so its own comparisons still run.
Screenplay readOk(const QString& text, QStringList* dropped = nullptr) {
    Result<Screenplay> r = Fountain::read(text, dropped);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : Screenplay();
}

// The cases come in pairs around a rule's edge. "INT.HOUSE" is a scene but "INTERIOR DESIGN
// MAGAZINE" is action; an upper-case line is a cue only with a speech directly under it; a line
// ending in TO: is a transition only without blanks after it; a note cannot cross an empty line,
// though a line of two spaces does not end it. Several cases also fix how much a marker hides: of
// nested notes or boneyards the outermost pair is removed and the inner markers stay as text.
const QList<ReadCase> readCases = {
    {"scene heading then action",
     u"INT. HOUSE - DAY\n\nShe enters."_s,
     {L(S, u"INT. HOUSE - DAY"_s), L(A, u"She enters."_s)}},
    {"every scene prefix, any letter case",
     u"EXT. ROAD\n\nEST. CITY\n\nINT./EXT. CAR\n\nINT/EXT VAN\n\nI/E TRUCK\n\nint. kitchen\n\n"
     "EXT./INT. PORCH\n\nINT./EXTRA ROOM\n\nINT.HOUSE"_s,
     {L(S, u"EXT. ROAD"_s), L(S, u"EST. CITY"_s), L(S, u"INT./EXT. CAR"_s), L(S, u"INT/EXT VAN"_s),
      L(S, u"I/E TRUCK"_s), L(S, u"int. kitchen"_s), L(S, u"EXT./INT. PORCH"_s),
      L(S, u"INT./EXTRA ROOM"_s), L(S, u"INT.HOUSE"_s)}},
    {"a prefix run into a word is action",
     u"INTERIOR DESIGN MAGAZINE\n\nESTATE"_s,
     {L(A, u"INTERIOR DESIGN MAGAZINE"_s), L(A, u"ESTATE"_s)}},
    {"a prefix whose dot or space carries a combining mark is action",
     u"INT.\u0301 HOUSE\n\nEXT \u0308ROAD\n\nEXT.\u200D ROAD"_s,
     {L(A, u"INT.\u0301 HOUSE"_s), L(A, u"EXT \u0308ROAD"_s), L(A, u"EXT.\u200D ROAD"_s)}},
    {"forced scene heading, ellipsis is not",
     u".SNIPER SCOPE POV\n\n...and then nothing."_s,
     {L(S, u"SNIPER SCOPE POV"_s), L(A, u"...and then nothing."_s)}},
    {"scene numbers are kept",
     u"INT. HOUSE - DAY #1A#\n\n.DREAM #12#\n\nEXT. ROAD #I-1.2#\n\n.#7#"_s,
     {numbered(u"INT. HOUSE - DAY"_s, u"1A"_s), numbered(u"DREAM"_s, u"12"_s),
      numbered(u"EXT. ROAD"_s, u"I-1.2"_s), numbered(QString(), u"7"_s)}},
    {"what is no scene number stays text",
     u"INT. ROOM #5\n\nINT. ROOM#5#\n\nINT. ROOM #5 A#\n\nINT. ROOM \\#5#"_s,
     {L(S, u"INT. ROOM #5"_s), L(S, u"INT. ROOM#5#"_s), L(S, u"INT. ROOM #5 A#"_s),
      L(S, u"INT. ROOM #5#"_s)}},
    {"a scene number too long to be one is dropped",
     u"INT. HALL #12345678901234567#"_s,
     {L(S, u"INT. HALL"_s)},
     {u"scene numbers"_s}},
    {"heading with no blank line after it",
     u"INT. HOUSE - DAY\nBob enters."_s,
     {L(S, u"INT. HOUSE - DAY"_s), L(A, u"Bob enters."_s)}},
    {"cue, parenthetical and dialogue lines",
     u"BOB\n(beat)\nLine one.\nLine two."_s,
     {L(C, u"BOB"_s), L(P, u"(beat)"_s), L(D, u"Line one."_s), L(D, u"Line two."_s)}},
    {"cue extensions may be lower case",
     u"BOB (cont'd)\nHi.\n\nR2D2 (O.S.)\nBeep."_s,
     {L(C, u"BOB (cont'd)"_s), L(D, u"Hi."_s), L(C, u"R2D2 (O.S.)"_s), L(D, u"Beep."_s)}},
    {"forced cue with lower case",
     u"@McCLANE\nYippee ki-yay."_s,
     {L(C, u"McCLANE"_s), L(D, u"Yippee ki-yay."_s)}},
    {"mixed case line before text is action",
     u"Bob\nsits down."_s,
     {L(A, u"Bob"_s), L(A, u"sits down."_s)}},
    {"a lone upper-case line with no dialogue is action",
     u"BANG!\n\nShe falls.\n\nTHE END"_s,
     {L(A, u"BANG!"_s), L(A, u"She falls."_s), L(A, u"THE END"_s)}},
    {"digits alone are no cue", u"23\nskidoo"_s, {L(A, u"23"_s), L(A, u"skidoo"_s)}},
    {"dual dialogue marks the second cue",
     u"BOB\n(softly)\nHi.\n\nALICE^\nHey.\n\n@carol ^\nYo.\n\nDAN \\^\nNo."_s,
     // carol's speech would be a third beside the pair: a pair is two speeches.
     {L(C, u"BOB"_s), L(P, u"(softly)"_s), L(D, u"Hi."_s), dualCue(u"ALICE"_s), L(D, u"Hey."_s),
      L(C, u"carol"_s), L(D, u"Yo."_s), L(C, u"DAN ^"_s), L(D, u"No."_s)},
     {u"dual dialogue"_s}},
    {"a dual mark with no speech before it is dropped",
     u"ALICE ^\nHey.\n\nThe door.\n\nBOB ^\nHi."_s,
     {L(C, u"ALICE"_s), L(D, u"Hey."_s), L(A, u"The door."_s), L(C, u"BOB"_s), L(D, u"Hi."_s)},
     {u"dual dialogue"_s}},
    {"two spaces keep a speech going",
     u"BOB\nOne.\n  \nTwo."_s,
     {L(C, u"BOB"_s), L(D, u"One."_s), L(D, QString()), L(D, u"Two."_s)}},
    {"transitions end in TO: or are forced",
     u"CUT TO:\n\n> Fade out.\n\nCut to:"_s,
     {L(T, u"CUT TO:"_s), L(T, u"Fade out."_s), L(A, u"Cut to:"_s)}},
    {"centred text is centred action",
     u">THE END<\n\n> INTERMISSION <"_s,
     {centred(u"THE END"_s), centred(u"INTERMISSION"_s)}},
    {"forced action",
     u"!SCANNING THE AISLES\nWhere is it?\n\n!  INT. is on the sign"_s,
     {L(A, u"SCANNING THE AISLES"_s), L(A, u"Where is it?"_s), L(A, u"  INT. is on the sign"_s)}},
    {"INT. inside action stays action",
     u"She reads the sign.\nINT. GARAGE, it says.\nBOB\nleaves."_s,
     {L(A, u"She reads the sign."_s), L(A, u"INT. GARAGE, it says."_s), L(A, u"BOB"_s),
      L(A, u"leaves."_s)}},
    {"CR LF, lone CR and Unicode separators",
     u"INT. A\r\n\r\nBOB\r\nHi.\rSo.\u2028Yes.\r\n"_s,
     {L(S, u"INT. A"_s), L(C, u"BOB"_s), L(D, u"Hi."_s), L(D, u"So."_s), L(D, u"Yes."_s)}},
    {"a BOM before the title page", u"\uFEFFTitle: Night\n\nINT. A"_s, {L(S, u"INT. A"_s)}},
    {"tabs: kept in action, ignored as indent of a speech",
     u"\tIndented\taction.\n\n\tBOB\n\t\tHello.\t"_s,
     {L(A, u"\tIndented\taction."_s), L(C, u"BOB"_s), L(D, u"Hello."_s)}},
    {"notes stay where they stand, on lines of their own as note paragraphs",
     u"He waits. [[Check this.]]\n\nBOB\n[[cut?]]\nHi [[a note\nover two lines]]there."_s,
     {L(A, u"He waits. Check this."_s, {{10, 11, Note}}), L(C, u"BOB"_s), L(N, u"cut?"_s),
      L(D, u"Hi a note over two linesthere."_s, {{3, 21, Note}})}},
    {"a note may not span an empty line",
     u"Odd [[text\n\nhere]] end"_s,
     {L(A, u"Odd [[text"_s), L(A, u"here]] end"_s)}},
    {"boneyard is omitted text, an unclosed one is text",
     u"/*\nINT. CUT SCENE\n\nGone.\n*/\nINT. KEPT\n\nA /* never closed"_s,
     {L(S, u"INT. CUT SCENE"_s, {{0, 14, Omit}}), L(A, u"Gone."_s, {{0, 5, Omit}}),
      L(S, u"INT. KEPT"_s), L(A, u"A /* never closed"_s)}},
    {"sections, synopses and page breaks",
     u"# ACT ONE\n\n= Setup.\n\nINT. A\n\n===\n\nEXT. B\n\n### Chase\n\n####### Deep"_s,
     {section(u"ACT ONE"_s), L(Element::synopsis, u"Setup."_s), L(S, u"INT. A"_s),
      L(Element::pageBreak, QString()), L(S, u"EXT. B"_s), section(u"Chase"_s, 3),
      section(u"# Deep"_s, 6)}},
    {"emphasis becomes styles, escaped and unpaired markers stay",
     u"*Italic*, **bold**, _under_, ***both***, \\*not\\*, 5 * 3, snake_case."_s,
     {L(A, u"Italic, bold, under, both, *not*, 5 * 3, snake_case."_s,
        {{0, 6, I}, {8, 4, B}, {14, 5, U}, {21, 4, B | I}})}},
    {"emphasis nests and combines",
     u"**The *real* thing**\n\n_**BANG**_ and *a **b***\n\n***x** y*"_s,
     {L(A, u"The real thing"_s, {{0, 4, B}, {4, 4, B | I}, {8, 6, B}}),
      L(A, u"BANG and a b"_s, {{0, 4, B | U}, {9, 2, I}, {11, 1, B | I}}),
      L(A, u"x y"_s, {{0, 1, B | I}, {1, 2, I}})}},
    {"bold and italic on blanks take what the characters beside them share",
     u"**a** **b**\n\n*_ a_*"_s,
     {L(A, u"a b"_s, {{0, 3, B}}), L(A, u" a"_s, {{0, 1, U}, {1, 1, I | U}})}},
    {"emphasis in every kind of paragraph",
     u".**INT. HALL** #3#\n\n**BOB**\n(*softly*)\n_Now_ or **never**.\n\n>**CUT TO:**"_s,
     {numbered(u"INT. HALL"_s, u"3"_s, {{0, 9, B}}), L(C, u"BOB"_s, {{0, 3, B}}),
      L(P, u"(softly)"_s, {{1, 6, I}}), L(D, u"Now or never."_s, {{0, 3, U}, {7, 5, B}}),
      L(T, u"CUT TO:"_s, {{0, 7, B}})}},
    {"blanks uncovered by a removed marker are trimmed outside action",
     u"BOB\n_ Hello_\n\n_ Indeed_"_s,
     {L(C, u"BOB"_s), L(D, u"Hello"_s, {{0, 5, U}}), L(A, u" Indeed"_s, {{0, 7, U}})}},
    {"lyrics",
     u"BOB\n~Happy birthday\n\n~La la la"_s,
     {L(C, u"BOB"_s), L(Y, u"Happy birthday"_s), L(Y, u"La la la"_s)}},
    {"FADE IN: is not a title page",
     u"FADE IN:\n\nINT. A"_s,
     {L(A, u"FADE IN:"_s), L(S, u"INT. A"_s)}},
    {"nothing but blanks gives the empty screenplay", u"\n\n   \n"_s, {L(S, QString())}},
    // Notes and the boneyard are kept, and what stands around them keeps its meaning.
    {"a note before the title page opens the body",
     u"[[draft 3]]\n\nTitle: Night\n\nINT. A"_s,
     {L(N, u"draft 3"_s), L(S, u"INT. A"_s)},
     {},
     TitlePage{u"Night"_s, QString(), QString(), true}},
    {"a boneyard before the title page opens the body",
     u"/* old\n\ntitle */\nTitle: Night\n\nINT. A"_s,
     {L(A, u"old"_s, {{0, 3, Omit}}), L(A, u"title"_s, {{0, 5, Omit}}), L(S, u"INT. A"_s)},
     {},
     TitlePage{u"Night"_s, QString(), QString(), true}},
    {"a nested boneyard is omitted whole, its inner markers as text",
     u"He waits. /* a /* b */ c */ Then goes.\n\n/*\nINT. OLD\n/* older */\n\nGone.\n*/\n"
     "INT. NEW"_s,
     {L(A, u"He waits. a /* b */ c  Then goes."_s, {{10, 12, Omit}}),
      L(S, u"INT. OLD"_s, {{0, 8, Omit}}), L(A, u"/* older */"_s, {{0, 11, Omit}}),
      L(A, u"Gone."_s, {{0, 5, Omit}}), L(S, u"INT. NEW"_s)}},
    {"an unclosed boneyard stays text around a closed one",
     u"B */ too\n\nA /* never /* b */ closed"_s,
     {L(A, u"B */ too"_s), L(A, u"A /* never b  closed"_s, {{11, 2, Omit}})}},
    {"notes over several lines",
     u"He waits.\n[[one\ntwo\nthree]]\nShe waits.\n\nBOB\nHi [[a\n  \nb]] "
     u"there.\n\n[[\nalone\n]]\n\n"
     "INT. A"_s,
     {L(A, u"He waits."_s), L(N, u"one two three"_s), L(A, u"She waits."_s), L(C, u"BOB"_s),
      L(D, u"Hi a    b there."_s, {{3, 6, Note}}), L(N, u"alone"_s), L(S, u"INT. A"_s)}},
    {"nested notes are one note; an unclosed one stays text up to the empty line",
     u"He [[a [[b]] c]] waits.\n[[one\n[[two]]\nthree]]\nShe goes.\n\nD [[x [[y]] z\n\nE [[w]]"_s,
     {L(A, u"He a [[b]] c waits."_s, {{3, 9, Note}}), L(N, u"one [[two]] three"_s),
      L(A, u"She goes."_s), L(A, u"D [[x [[y]] z"_s), L(A, u"E w"_s, {{2, 1, Note}})}},
    {"a note between words keeps a blank on each side, at a line's start one after it",
     u"A [[one]] B\n\n[[two]] She waits.\n\nA[[x]]B"_s,
     {L(A, u"A one B"_s, {{2, 3, Note}}), L(A, u"two She waits."_s, {{0, 3, Note}}),
      L(A, u"AxB"_s, {{1, 1, Note}})}},
    {"lines of notes or boneyard part what stands around them, but a speech carries on",
     u"He leaves.\n/* cut */\nINT. HOUSE - DAY\n\nShe waits.\n[[beat]]\nCUT TO:\n\nBOB\nHi.\n"
     "/* x */\n(beat)\nStill here.\n[[note]]\nALICE\nHey.\n[[a\nb]]\n.FLASHBACK\n\nBANG!\n"
     "[[x]]\nINT. CAR\n\nCARL\n[[louder]]\nNO!\nStop."_s,
     {L(A, u"He leaves."_s),
      L(A, u"cut"_s, {{0, 3, Omit}}),
      L(S, u"INT. HOUSE - DAY"_s),
      L(A, u"She waits."_s),
      L(N, u"beat"_s),
      L(T, u"CUT TO:"_s),
      L(C, u"BOB"_s),
      L(D, u"Hi."_s),
      L(D, u"x"_s, {{0, 1, Omit}}),
      L(P, u"(beat)"_s),
      L(D, u"Still here."_s),
      L(N, u"note"_s),
      L(C, u"ALICE"_s),
      L(D, u"Hey."_s),
      L(N, u"a b"_s),
      L(S, u"FLASHBACK"_s),
      L(A, u"BANG!"_s),
      L(N, u"x"_s),
      L(S, u"INT. CAR"_s),
      L(C, u"CARL"_s),
      L(N, u"louder"_s),
      L(D, u"NO!"_s),
      L(D, u"Stop."_s)}},
    {"a line of boneyard ends a title page before other text, and the page keeps none",
     u"Title: Example\n/* x */\nINT. HOUSE - DAY"_s,
     {L(S, u"INT. HOUSE - DAY"_s)},
     {u"boneyard"_s},
     TitlePage{u"Example"_s, QString(), QString(), true}},
    {"a hidden line inside a title page",
     u"Title: Example\n[[x]]\nAuthor: Ada\nContact:\n    a\n    [[y]]\n    b\n\nINT. A"_s,
     {L(S, u"INT. A"_s)},
     {u"notes"_s},
     TitlePage{u"Example"_s, u"Ada"_s, u"a\nb"_s, true}},
    {"a title page of unknown keys only",
     u"format: screenplay\nrevision color: blue\n\nINT. A"_s,
     {L(S, u"INT. A"_s)},
     {},
     [] {
         TitlePage p;
         // Two unknown keys in a row are enough to make a title page, while a single one is taken
         // for the script's first line, as the cases after this one show. The keys keep their
         // spelling and order.
         p.others = {{u"format"_s, u"screenplay"_s}, {u"revision color"_s, u"blue"_s}};
         return p;
     }()},
    {"a lone opening line of an unknown key is the script's first line",
     u"Morning: the sun rises over the hills.\n\nEXT. HILLS - DAY\n\nFade in:\n\nQuiet."_s,
     {L(A, u"Morning: the sun rises over the hills."_s), L(S, u"EXT. HILLS - DAY"_s),
      L(A, u"Fade in:"_s), L(A, u"Quiet."_s)}},
    {"an opening line like a key before a speech",
     u"Fade in:\n\nBOB\nHi."_s,
     {L(A, u"Fade in:"_s), L(C, u"BOB"_s), L(D, u"Hi."_s)}},
    {"an opening upper-case key is no title page",
     u"SUPER: PARIS, 1920\n\nINT. A"_s,
     {L(A, u"SUPER: PARIS, 1920"_s), L(S, u"INT. A"_s)}},
    {"TO: followed by blanks is action",
     u"CUT TO:  \n\nSMASH CUT TO:\t\n\nCUT TO:"_s,
     {L(A, u"CUT TO:  "_s), L(A, u"SMASH CUT TO:\t"_s), L(T, u"CUT TO:"_s)}},
};

class FountainRead : public testing::TestWithParam<ReadCase> {};

// Runs each case in both directions: the text must give the listed paragraphs, and the screenplay
// read from it must survive being written and read again. The second half compares whole
// screenplays, so it covers the title page even where the case names none.
TEST_P(FountainRead, GivesTheseParagraphs) {
    const ReadCase& c = GetParam();
    QStringList dropped;
    const Screenplay s = readOk(c.fountain, &dropped);
    EXPECT_EQ(s.lines, c.lines);
    EXPECT_EQ(dropped, c.dropped);
    if (c.page) {
        EXPECT_EQ(s.titlePage, *c.page);
    }
    expectNoNewlines(s);

    // Reading what was written gives the same screenplay again.
    const Screenplay again = readOk(Fountain::write(s));
    EXPECT_EQ(again, s) << Fountain::write(s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Syntax, FountainRead, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             std::string n;
                             // The cast keeps isalnum defined for negative char values; what is
                             // neither letter nor digit becomes an underscore, which GoogleTest
                             // allows in names.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Every key goes to a text of its own, every line of a value stays a line, emphasis stays, and
// keys of no text of the page are kept by name: nothing of the page is folded or dropped.
TEST(FountainTitlePage, KeysMapToTheirOwnFields) {
    QStringList dropped;
    // The text mixes the layouts a value may have: on the key's own line, or on the lines below,
    // indented by blanks or by a tab. The indent is no part of the value.
    const Screenplay s = readOk(u"Title:\n    _**BRICK & STEEL**_\n    FULL RETIRED\n"
                                "Credit: Written by\n"
                                "Authors:\n\tStu Maschwitz\n\tand Ann Other\n\tCal Dunn\n"
                                "Source: Story by *KTM*\n"
                                "Draft date: 1/20/2012\n"
                                "Contact:\n    Next Level Productions\n    1588 Mission Dr.\n"
                                "Notes: Final draft\n"
                                "Copyright: (c) 2012\n"
                                "Format: screenplay\n"
                                "Date: May\n"
                                "\n"
                                "EXT. BRICK'S PATIO - DAY"_s,
                                &dropped);
    const TitlePage& page = s.titlePage;
    EXPECT_EQ(page.title, u"BRICK & STEEL\nFULL RETIRED"_s);
    // The run covers the 13 characters of the first line only; the second title line carries no
    // markers and stays plain.
    EXPECT_EQ(page.stylesOf(TitleField::title),
              (QList<StyleRun>{{0, 13, TextStyle::bold | TextStyle::underline}}));
    // "Written by" is the usual credit, so it is stored as an empty field and creditText()
    // supplies the words. The written text below still spells it out.
    EXPECT_EQ(page.credit, QString()) << "the usual credit";
    EXPECT_EQ(page.creditText(), u"Written by"_s);
    EXPECT_EQ(page.author, u"Stu Maschwitz\nand Ann Other\nCal Dunn"_s);
    EXPECT_EQ(page.source, u"Story by KTM"_s);
    EXPECT_EQ(page.stylesOf(TitleField::source), (QList<StyleRun>{{9, 3, TextStyle::italic}}));
    EXPECT_EQ(page.draftDate, u"1/20/2012"_s);
    EXPECT_EQ(page.contact, u"Next Level Productions\n1588 Mission Dr."_s);
    EXPECT_EQ(page.notes, u"Final draft"_s);
    EXPECT_EQ(page.copyright, u"(c) 2012"_s);
    // "Date" is not taken for the draft date. Like "Format" it is kept as an entry of its own, in
    // the order of the text.
    EXPECT_EQ(page.others,
              (QList<TitleEntry>{{u"Format"_s, u"screenplay"_s}, {u"Date"_s, u"May"_s}}));
    EXPECT_TRUE(page.enabled);
    EXPECT_EQ(s.lines, QList<ScriptLine>{L(S, u"EXT. BRICK'S PATIO - DAY"_s)});
    EXPECT_EQ(dropped, QStringList());
    // With nothing dropped the summary has to be empty too, not a sentence about nothing.
    EXPECT_EQ(Fountain::droppedSummary(dropped), QString());

    const QString written = Fountain::write(s);
    EXPECT_EQ(readOk(written), s) << written.toStdString();
    // Pins the layout: a one-line value follows its key, a longer one goes below it with four
    // blanks of indent, and the three-line author is written under "Authors".
    EXPECT_TRUE(written.startsWith(u"Title:\n    _**BRICK & STEEL**_\n    FULL RETIRED\n"
                                   "Credit: Written by\nAuthors:\n    Stu Maschwitz\n"_s))
        << written.toStdString();
}

TEST(FountainTitlePage, ManyUnknownKeysAreKeptByName) {
    QString text = u"Title: T\n"_s;
    // Both place markers take the same number, so each pass gives a key and its lower-case twin:
    // "Key0: v" and "key0: again".
    for (int i = 0; i < 100; ++i)
        text += u"Key%1: v\nkey%1: again\n"_s.arg(i);
    QStringList dropped;
    const Screenplay s = readOk(text + u"\nINT. A"_s, &dropped);
    EXPECT_EQ(s.titlePage.title, u"T"_s);
    EXPECT_EQ(dropped, QStringList());
    // A key given again, in whatever case, goes on where it stopped.
    ASSERT_EQ(s.titlePage.others.size(), 100);
    // The 200 lines make 100 entries in order of first appearance. The first spelling of the key
    // wins and the second value becomes a new line, "v\nagain".
    EXPECT_EQ(s.titlePage.others[0], (TitleEntry{u"Key0"_s, u"v\nagain"_s}));
    EXPECT_EQ(s.titlePage.others[99], (TitleEntry{u"Key99"_s, u"v\nagain"_s}));
    EXPECT_EQ(readOk(Fountain::write(s)), s);
}

// What a page holds comes back from what is written, however the model got it.
TEST(FountainTitlePage, PagesRoundTrip) {
    QStringList dropped;
    const Screenplay s =
        readOk(u"Title: _ Night_\nCredit: Screenplay by\nAuthor: Ada\n\nINT. A"_s, &dropped);
    TitlePage night{u"Night"_s, u"Ada"_s, QString(), true};
    night.credit = u"Screenplay by"_s;
    // "_ Night_" is a blank and five letters, all underlined. Trimming the blank has to shift the
    // run along with the text, from six characters at 0 to five at 0.
    night.stylesOf(TitleField::title) = {{0, 5, TextStyle::underline}};
    EXPECT_EQ(s.titlePage, night);
    EXPECT_EQ(dropped, QStringList());
    EXPECT_TRUE(Fountain::write(s).contains(u"\nCredit: Screenplay by\n"_s));

    struct Case {
        const char* name;
        // The page as the model holds it, including what Fountain cannot express.
        TitlePage page;
        TitlePage back; // what reading the written page gives
    };
    // Takes the page by value, so a case can start from any page and change a copy of it.
    auto with = [](TitlePage p, auto change) {
        change(p);
        return p;
    };
    // The title holds a colon, which must not start a new key, and the author holds literal
    // asterisks, which have to be escaped or they would come back as italic. The contact loses its
    // empty line and the blanks round "two".
    const TitlePage plain{u"Night: A Story"_s, u"Ada *Brook*"_s, u"one\n\n  two  \nthree"_s, true};
    const Case cases[] = {
        // Empty contact lines cannot be written inside a title page (nor do they print).
        {"blank lines", plain,
         TitlePage{u"Night: A Story"_s, u"Ada *Brook*"_s, u"one\ntwo\nthree"_s, true}},
        {"only keys of its own: an empty title keeps it a title page",
         with(TitlePage{},
              [](TitlePage& p) {
                  // A lone unknown key at the top of a text would be read as its first paragraph.
                  // The writer therefore has to put a title key, even an empty one, before it.
                  p.others = {{u"REVISION"_s, u"Blue"_s}};
              }),
         with(TitlePage{},
              [](TitlePage& p) {
                  p.others = {{u"REVISION"_s, u"Blue"_s}};
              })},
        {"a credit without an author, and an empty entry",
         with(TitlePage{},
              [](TitlePage& p) {
                  p.credit = u"by"_s;
                  // A key with no value is still an entry and must not vanish, just as the credit
                  // must not depend on an author being there.
                  p.others = {{u"Empty"_s, QString()}};
              }),
         with(TitlePage{},
              [](TitlePage& p) {
                  p.credit = u"by"_s;
                  p.others = {{u"Empty"_s, QString()}};
              })},
        {"emphasis on every line of a value",
         with(TitlePage{},
              [](TitlePage& p) {
                  p.notes = u"first\nsecond"_s;
                  // Offsets run through the whole value, line break included: "first" is 0 to 4,
                  // the break is 5 and "second" starts at 6. Each line has its own run and its own
                  // markers.
                  p.stylesOf(TitleField::notes) = {{0, 5, TextStyle::bold},
                                                   {6, 6, TextStyle::italic}};
                  // The literal underscore in "a_b" stands directly behind an underlined letter,
                  // so it has to be escaped to stay apart from the closing marker.
                  p.others = {{u"Rev"_s, u"a_b"_s, {{0, 1, TextStyle::underline}}}};
              }),
         with(TitlePage{},
              [](TitlePage& p) {
                  p.notes = u"first\nsecond"_s;
                  p.stylesOf(TitleField::notes) = {{0, 5, TextStyle::bold},
                                                   {6, 6, TextStyle::italic}};
                  p.others = {{u"Rev"_s, u"a_b"_s, {{0, 1, TextStyle::underline}}}};
              })},
        {"a key no reader takes, or one of the page's own names",
         with(TitlePage{u"T"_s, {}, {}},
              [](TitlePage& p) {
                  // A colon would end the key early, so "Draft #2: final" is written as "Draft 2
                  // final". An entry called "Title" would run into the page's real title and gets
                  // a number, "Title 2".
                  p.others = {{u"Draft #2: final"_s, u"x"_s}, {u"Title"_s, u"y"_s}};
              }),
         with(TitlePage{u"T"_s, {}, {}},
              [](TitlePage& p) {
                  p.others = {{u"Draft 2 final"_s, u"x"_s}, {u"Title 2"_s, u"y"_s}};
              })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay written;
        written.titlePage = c.page;
        // Filled for the renamed keys of the last case alone. The empty contact line that goes in
        // the first case is not reported.
        QStringList changed;
        const QString text = Fountain::write(written, &changed);
        QStringList notImported;
        const Screenplay back = readOk(text, &notImported);
        EXPECT_EQ(back.titlePage, c.back) << text.toStdString();
        EXPECT_EQ(notImported, QStringList());
        // The body has to be what it was before, so no line of the title page may have slipped
        // into the script.
        EXPECT_EQ(back.lines, written.lines);
        // Only renamed keys are said.
        EXPECT_EQ(changed.isEmpty(), c.page.others == c.back.others)
            << changed.join(u'|').toStdString();
    }
}

// Paragraphs and the exact text they must be written as. The same text is then read back, so a
// case tests both sides.
struct WriteCase {
    const char* name;
    // Chosen so that the plain form of a paragraph would often read as another kind. "ALONE" as a
    // cue with no speech would be action, which is why it is written "@ALONE".
    QList<ScriptLine> lines;
    QString body; // what is written, without the final newline
};

// A leading character forces a kind: a full stop for a scene, @ for a cue, > for a transition and
// ! for action. ". .hidden" has a blank between the forcing stop and the text's own, since a line
// opening with several stops is no heading. An empty speech is written as two blanks, because a
// truly empty line would end the speech. A body that opens with a line break does so to keep "CUT
// TO:" or "Notes: none" from being taken for a title page key.
const QList<WriteCase> writeCases = {
    {"standard heading plain, others forced",
     {L(S, u"INT. HOUSE"_s), L(S, u"int. kitchen"_s), L(S, u"The Void"_s), L(S, u".hidden"_s),
      L(S, QString()), L(S, u"INT. ROOM #4#"_s)},
     u"INT. HOUSE\n\nint. kitchen\n\n.The Void\n\n. .hidden\n\n.\n\nINT. ROOM #4\\#"_s},
    {"cue plain only when upper case with a speech after it",
     {L(C, u"BOB"_s), L(D, u"Hi."_s), L(C, u"McClane"_s), L(D, u"Yo."_s), L(C, u"ALONE"_s),
      L(C, u"INT. SPY"_s), L(P, u"(beat)"_s), L(C, u"BOB ^"_s), L(D, QString())},
     u"BOB\nHi.\n\n@McClane\nYo.\n\n@ALONE\n\n@INT. SPY\n(beat)\n\nBOB \\^\n  "_s},
    {"transition plain only when it reads as one",
     {L(T, u"CUT TO:"_s), L(T, u"FADE OUT."_s), L(T, u"cut to:"_s), L(T, QString())},
     u"\nCUT TO:\n\n>FADE OUT.\n\n>cut to:\n\n>"_s},
    {"action forced when it would read as something else",
     {L(A, u"BOOM!"_s), L(A, u"INT. is on the sign"_s), L(A, u"CUT TO:"_s), L(A, u"@home"_s),
      L(A, u"# no section"_s), L(A, u"= no synopsis"_s), L(A, u">centre<"_s), L(A, u"~la"_s),
      L(A, QString()), L(A, u"   "_s)},
     u"BOOM!\n\n!INT. is on the sign\n\n!CUT TO:\n\n!@home\n\n!# no section\n\n"
     "!= no synopsis\n\n!>centre<\n\n!~la\n\n!\n\n!   "_s},
    {"shot is an action line with a shot note",
     {L(H, u"CLOSE ON HANDS"_s), L(H, u"INT. TRAIN"_s), L(H, QString())},
     u"CLOSE ON HANDS [[shot]]\n\n!INT. TRAIN [[shot]]\n\n! [[shot]]"_s},
    {"hidden-text markers and a spaced TO: come back as text",
     {L(A, u"/* a */ [[b]] CUT TO:  "_s), L(A, u"*/ x /*"_s)},
     u"/\\* a \\*/ [\\[b]\\] CUT TO:  \n\n\\*/ x /\\*"_s},
    {"markup characters are escaped",
     {L(A, u"5*3 and snake_case, a \\ and \\*, [[no note]]"_s)},
     u"5\\*3 and snake\\_case, a \\ and \\\\\\*, [\\[no note]\\]"_s},
    {"parentheses: added to a parenthetical, escaped on dialogue",
     {L(C, u"BOB"_s), L(P, u"beat"_s), L(D, u"(sic)"_s), L(D, u"~humming"_s)},
     u"BOB\n(beat)\n\\(sic)\n\\~humming"_s},
    {"speech without a cue is written as action",
     {L(A, u"He speaks."_s), L(D, u"CUT TO:"_s), L(P, u"(aside)"_s)},
     u"He speaks.\n\n!CUT TO:\n\n(aside)"_s},
    {"an opening that looks like a title page key is kept out of it",
     {L(A, u"Notes: none"_s)},
     u"\nNotes: none"_s},
};

class FountainWrite : public testing::TestWithParam<WriteCase> {};

// Compares the text character by character, then reads it back against an expected list adjusted
// for what the format changes.
TEST_P(FountainWrite, ForcesWhatNeedsForcing) {
    const WriteCase& c = GetParam();
    Screenplay s;
    s.lines = c.lines;
    EXPECT_EQ(Fountain::write(s), c.body + u'\n');

    // What this program writes, it reads back the same, but for what Fountain cannot say.
    QList<ScriptLine> expected = c.lines;
    // Works from the top down and edits the list in place, so each line looks at the already
    // adjusted kind of the one before it. After "He speaks." the dialogue becomes action, and the
    // parenthetical that follows therefore has no cue either and becomes action too.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ScriptLine& l = expected[i];
        // A speech goes on only directly after a cue, a dialogue line or a parenthetical; the
        // first line of a script can never be inside one.
        const bool cued = i > 0 && (expected[i - 1].element == Element::character ||
                                    expected[i - 1].element == Element::dialogue ||
                                    expected[i - 1].element == Element::parenthetical);
        // Speech without a cue turns into action and keeps its text as it is. Otherwise a
        // parenthetical gains its parentheses, "beat" becoming "(beat)", and other kinds except
        // action lose the blanks at their ends.
        if ((l.element == Element::dialogue || l.element == Element::parenthetical) && !cued)
            l.element = Element::action;
        else if (l.element == Element::parenthetical)
            l.text = Element(Element::parenthetical).formatted(l.text);
        else if (l.element != Element::action)
            l.text = l.text.trimmed();
    }
    EXPECT_EQ(readOk(Fountain::write(s)).lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Forcing, FountainWrite, testing::ValuesIn(writeCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Styles, dual marks and scene numbers as written, and as read back: the same, except where
// Fountain's markers cannot say it.
TEST(FountainWrite, ProductionElements) {
    // Most fields are as in the tables above, but a separate expected result is needed here
    // because some styles and numbers cannot be written.
    struct Case {
        const char* name;
        QList<ScriptLine> lines;
        QString body;
        std::optional<QList<ScriptLine>> back = std::nullopt; // when not the lines themselves
    };
    // Several cases turn on where a marker may stand. Bold over "big  " shrinks to {0, 3}, since
    // the marker closes behind the last letter, while underline may cover blanks at its ends. The
    // italic of "and/or" is given up because "/" followed by "*" would open a boneyard, and so is
    // the one that would close behind "w/". The number "12 A" is not written, as a blank inside
    // the marks would make it ordinary text, while blanks at the ends of " 4A " are simply cut.
    const Case cases[] = {
        {"bold, italic, both and underline",
         {L(A, u"A BANG, a hiss, a thud and then under."_s,
            {{2, 4, B}, {10, 4, I}, {18, 4, B | I}, {32, 5, U}})},
         u"A **BANG**, a *hiss*, a ***thud*** and then _under_."_s},
        {"inside a word, and touching runs of different styles",
         {L(A, u"unbelievable boldital"_s, {{2, 6, I}, {13, 4, B}, {17, 4, I}})},
         u"un*believ*able **bold***ital*"_s},
        {"nested over blanks",
         {L(A, u"The real thing, said twice"_s,
            {{0, 4, B}, {4, 4, B | I}, {8, 6, B}, {16, 10, I | U}})},
         u"**The *real* thing**, _*said twice*_"_s},
        {"blanks at the ends of bold and italic are left out, underline keeps them",
         {L(A, u"big  deal done"_s, {{0, 5, B}, {5, 4, U}, {9, 5, I}})},
         u"**big**  _deal_ *done*"_s,
         QList<ScriptLine>{L(A, u"big  deal done"_s, {{0, 3, B}, {5, 4, U}, {10, 4, I}})}},
        {"markup characters inside styles are escaped, a backslash before a marker too",
         {L(A, u"5*3 snake_case C:\\ end"_s, {{0, 3, B}, {4, 10, U}, {15, 3, I}})},
         u"**5\\*3** _snake\\_case_ *C:\\\\* end"_s},
        {"italic opened inside a word already bold is left out",
         {L(A, u"abcde"_s, {{0, 3, B}, {3, 2, B | I}})},
         u"**abcde**"_s,
         QList<ScriptLine>{L(A, u"abcde"_s, {{0, 5, B}})}},
        {"a slash before a marker would open a boneyard",
         {L(A, u"and/or"_s, {{4, 2, I}})},
         u"and/or"_s,
         QList<ScriptLine>{L(A, u"and/or"_s)}},
        {"a marker closing after a slash would open a boneyard that hides what follows",
         {L(A, u"He writes w/ care."_s, {{10, 2, I}}), L(A, u"She walks out without a word."_s),
          L(A, u"Yes/no is all he says."_s, {{0, 3, B}}), L(A, u"Slash: / then."_s, {{7, 1, B}})},
         u"He writes w/ care.\n\nShe walks out without a word.\n\n**Yes**/no is all he says.\n\n"
         "Slash: / then."_s,
         QList<ScriptLine>{L(A, u"He writes w/ care."_s), L(A, u"She walks out without a word."_s),
                           L(A, u"Yes/no is all he says."_s, {{0, 3, B}}),
                           L(A, u"Slash: / then."_s)}},
        {"styles in every kind of paragraph",
         {numbered(u"INT. HALL"_s, u"3"_s, {{5, 4, U}}), L(C, u"BOB"_s, {{0, 3, B}}),
          L(P, u"softly"_s, {{0, 6, I}}), L(D, u"Now."_s, {{0, 3, U}}),
          L(T, u"CUT TO:"_s, {{0, 3, B}}), L(H, u"ON THE LAMP"_s, {{7, 4, I}})},
         u"INT. _HALL_ #3#\n\n**BOB**\n(*softly*)\n_Now_.\n\n**CUT** TO:\n\n"
         "ON THE *LAMP* [[shot]]"_s,
         QList<ScriptLine>{numbered(u"INT. HALL"_s, u"3"_s, {{5, 4, U}}),
                           L(C, u"BOB"_s, {{0, 3, B}}), L(P, u"(softly)"_s, {{1, 6, I}}),
                           L(D, u"Now."_s, {{0, 3, U}}), L(T, u"CUT TO:"_s, {{0, 3, B}}),
                           L(H, u"ON THE LAMP"_s, {{7, 4, I}})}},
        {"trimmed text keeps its runs in place",
         {L(D, u"  x"_s, {{2, 1, B}}), L(C, u" BOB "_s, {{1, 3, U}}), L(D, u" hi "_s, {{1, 2, I}})},
         u"  **x**\n\n_BOB_\n*hi*"_s,
         QList<ScriptLine>{L(A, u"  x"_s, {{2, 1, B}}), L(C, u"BOB"_s, {{0, 3, U}}),
                           L(D, u"hi"_s, {{0, 2, I}})}},
        {"the second speaker of a dual dialogue",
         {L(C, u"BOB"_s), L(D, u"Hi."_s), dualCue(u"ALICE"_s), L(D, u"Hey."_s), L(C, u"DAN"_s),
          L(D, u"So."_s), dualCue(u"carol"_s), L(D, u"Yo."_s)},
         u"BOB\nHi.\n\nALICE ^\nHey.\n\nDAN\nSo.\n\n@carol ^\nYo."_s},
        {"a mark that pairs with nothing is not written",
         {L(A, u"The door."_s), dualCue(u"BOB"_s), L(D, u"Hi."_s)},
         u"The door.\n\nBOB\nHi."_s,
         QList<ScriptLine>{L(A, u"The door."_s), L(C, u"BOB"_s), L(D, u"Hi."_s)}},
        {"a run that ends inside a character takes all of it",
         {L(A, u"a\U0001F600b"_s, {{0, 2, B}}), L(A, u"x \U0001F30Ay"_s, {{3, 2, I}})},
         u"**a\U0001F600**b\n\nx *\U0001F30Ay*"_s,
         QList<ScriptLine>{L(A, u"a\U0001F600b"_s, {{0, 3, B}}),
                           L(A, u"x \U0001F30Ay"_s, {{2, 3, I}})}},
        {"a scene number is written as it prints, without blanks at its ends",
         {numbered(u"INT. HALL"_s, u" 4A "_s)},
         u"INT. HALL #4A#"_s,
         QList<ScriptLine>{numbered(u"INT. HALL"_s, u"4A"_s)}},
        {"scene numbers, and a heading that ends like one",
         {numbered(u"EXT. ROAD"_s, u"12A"_s), numbered(u"ROOM #"_s, u"4"_s),
          numbered(u"INT. ATTIC"_s, u"12 A"_s)},
         u"EXT. ROAD #12A#\n\n.ROOM \\# #4#\n\nINT. ATTIC"_s,
         QList<ScriptLine>{numbered(u"EXT. ROAD"_s, u"12A"_s), numbered(u"ROOM #"_s, u"4"_s),
                           L(S, u"INT. ATTIC"_s)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay s;
        s.lines = c.lines;
        EXPECT_EQ(Fountain::write(s), c.body + u'\n') << Fountain::write(s).toStdString();
        // A case without its own expected result claims that the model survives unchanged.
        EXPECT_EQ(readOk(Fountain::write(s)).lines, c.back.value_or(c.lines));
    }
}

// What Fountain cannot hold is named, and the file still reads back: no NUL reaches it.
TEST(FountainWrite, SaysWhatItCouldNotWrite) {
    Screenplay s;
    // The string is put together from pieces because "\x01b" would be read as one escape, b being
    // a hex digit. QChar(0) and the lone low surrogate are added as single units.
    s.lines = {L(A, u"a\x01"_s + u"b"_s + QChar(0) + u"c"_s + QChar(0xDC00)),
               numbered(u"INT. A"_s, u"1#2"_s),
               numbered(u"INT. B"_s, u"1 2"_s),
               numbered(u"INT. C"_s, u" 4A "_s),
               numbered(u"INT. D"_s, u"\U0001D7D1"_s),
               numbered(u"INT. E"_s, u"7"_s),
               L(A, u"abcde"_s, {{0, 3, B}, {3, 2, B | I}})};
    QStringList changed;
    const QString text = Fountain::write(s, &changed);
    // Checked on the text itself, since a reader might drop or replace a NUL and so hide that it
    // was written.
    EXPECT_FALSE(text.contains(QChar(0)));
    // Only two characters are replaced, the NUL and the lone surrogate; U+0001 is kept, unlike in
    // Final Draft. Scenes are counted by heading, so INT. D is scene 4. The number " 4A " is
    // missing from the list because trimming it is not a loss, and "1#2", "1 2" and the digit
    // outside ASCII are left out of the text. The last entry is the italic that would open inside
    // the bold word "abcde".
    EXPECT_EQ(changed, (QStringList{u"2 characters a text file cannot hold, written as �"_s,
                                    u"scene 1’s number “1#2”"_s, u"scene 2’s number “1 2”"_s,
                                    u"scene 4’s number “\U0001D7D1”"_s,
                                    u"bold or italic of 1 paragraph that Fountain’s markers "
                                    "cannot say"_s}));
    const Screenplay back = readOk(text);
    EXPECT_EQ(back.lines[0].text, u"a\x01"_s + u"b\uFFFDc\uFFFD"_s);
    // The model held " 4A "; the blanks at its ends are gone after the trip.
    EXPECT_EQ(back.lines[3].sceneNumber, u"4A"_s);
    EXPECT_EQ(back.lines[5].sceneNumber, u"7"_s);

    Fountain::write(everyElementScreenplay(), &changed);
    // The list was full from the export before, so this also shows that write starts it afresh.
    EXPECT_EQ(changed, QStringList());

    // A first paragraph that opens with U+FEFF keeps it: no reader takes it for a byte order
    // mark.
    for (const ScriptLine& first :
         {L(A, u"\uFEFFRain."_s), L(C, u"\uFEFFBOB"_s), L(T, u"\uFEFFCUT TO:"_s)}) {
        // The dialogue line gives the cue a speech to introduce. After the action and the
        // transition it has no cue and comes back as action, which is why only the first paragraph
        // is compared below.
        s.lines = {first, L(D, u"Hi."_s)};
        const QList<ScriptLine> back = readOk(Fountain::write(s)).lines;
        ASSERT_FALSE(back.isEmpty());
        EXPECT_EQ(back[0], s.lines[0]);
    }
}

// Starts from the model and not from text, so it covers each construct of the shared sample
// whether or not the tables mention it. The final comparison of texts shows that writing has
// settled after one trip.
TEST(FountainRoundTrip, ModelToFountainToModelKeepsEveryElement) {
    const Screenplay s = everyElementScreenplay();
    const QString text = Fountain::write(s);
    QStringList dropped;
    const Screenplay back = readOk(text, &dropped);
    EXPECT_EQ(back, s) << text.toStdString();
    EXPECT_TRUE(dropped.isEmpty()) << dropped.join(u", "_s).toStdString();
    EXPECT_EQ(Fountain::write(back), text);
}

TEST(FountainRoundTrip, ADisabledTitlePageComesBackEnabled) {
    // Fountain has no way to keep a title page out of print; its text matters more.
    Screenplay s;
    s.titlePage = TitlePage{u"T"_s, QString(), QString(), false};
    EXPECT_EQ(readOk(Fountain::write(s)).titlePage,
              (TitlePage{u"T"_s, QString(), QString(), true}));
    // A default screenplay has to survive as well: no title page may appear, and its body must
    // equal the default one.
    EXPECT_EQ(readOk(Fountain::write(Screenplay())), Screenplay());
}

// Puts a long script through the converters, where one paragraph can affect how its neighbours are
// read in ways the short cases do not reach.
TEST(FountainRoundTrip, FeatureSampleIsStable) {
    const QString text = QString::fromUtf8(fixture("feature.fountain"));
    QStringList dropped;
    const Screenplay first = readOk(text, &dropped);
    expectNoNewlines(first);
    // Guards the sample itself; a fixture cut short would otherwise pass the round trip easily.
    EXPECT_GT(first.lines.size(), 2500);
    EXPECT_EQ(first.titlePage.title, u"THE SALT ROAD"_s);
    // The sample must use each kind the model knows, so a new element kind fails here until the
    // fixture has a paragraph of it.
    for (Element e : Element::allCases()) {
        EXPECT_TRUE(std::any_of(first.lines.begin(), first.lines.end(), [e](const ScriptLine& l) {
            return l.element == e;
        })) << e.rawValue().toStdString();
    }
    const Screenplay second = readOk(Fountain::write(first));
    EXPECT_EQ(second, first);
    EXPECT_EQ(Fountain::write(second), Fountain::write(first));
}

// States no expected reading for these texts, only that they can be read and that the result
// survives a trip through the writer.
TEST(FountainRead, HostileInputKeepsTheInvariant) {
    // Markers at every edge, unclosed, nested and at the end of the text.
    const QString texts[] = {
        u"[["_s,
        u"]]"_s,
        u"/*"_s,
        u"*/"_s,
        u"@"_s,
        u"."_s,
        u">"_s,
        u"><"_s,
        u"!"_s,
        u"~"_s,
        u"\\"_s,
        u"*"_s,
        u"***"_s,
        u"_"_s,
        u"^"_s,
        u"#"_s,
        u"="_s,
        u"Title:"_s,
        u"[[a]]"_s,
        u"[[shot]]"_s,
        u"/* [[ */ ]]"_s,
        u"BOB\n"_s,
        u"BOB\n  "_s,
        u"\r\r\r"_s,
        u"Title: A\n  \n"_s,
        u"\u2029\u2028\u0085\v\f"_s,
        u"**a*b***c_"_s,
        u"\\\\\\"_s,
        u"/* /* */"_s,
        u"*/ */ /*"_s,
        u"[[ /* ]] */"_s,
        u"/* [[ */ ]] x"_s,
        u"[[a\n/* \n\n */\nb]]"_s,
        u"[[]]\n[[shot]]\n"_s,
        u"Title: A\n[[x]]"_s,
        u"[[x]]\n\n[[y]]"_s,
    };
    for (const QString& t : texts) {
        const Screenplay s = readOk(t);
        expectNoNewlines(s);
        // Compares the first reading with the second, so a wrong but stable interpretation would
        // pass; the tables above cover correctness.
        EXPECT_EQ(readOk(Fountain::write(s)), s) << t.toStdString();
    }
}

} // namespace

namespace {

// What a screenplay becomes through Fountain, by the exceptions the format forces (see
// fountain.h): everything else must come back exactly.
Screenplay throughFountain(Screenplay s) {
    // True while the line before leaves a speech open, which decides whether dialogue or a
    // parenthetical may keep its kind.
    bool cued = false;
    for (ScriptLine& l : s.lines) {
        // A copy of the original kind. The element may be changed below, and the state for the
        // next line has to be worked out from what the line was before.
        const Element e = l.element;
        const bool speech = e == Element::dialogue || e == Element::parenthetical;
        if (e == Element::parenthetical) {
            const QString t = l.text.trimmed();
            // Text that already has both parentheses is only trimmed, so " (a) " becomes "(a)";
            // other text is given them. This happens without a cue as well, so a stray "beat" is
            // expected as the action line "(beat)".
            l.text = t.size() >= 2 && t.startsWith(u'(') && t.endsWith(u')')
                         ? t
                         : Element(Element::parenthetical).formatted(l.text);
            // An empty parenthetical is expected back as a bare pair of parentheses and not as an
            // empty line.
            if (l.text.isEmpty())
                l.text = u"()"_s;
        } else if (e != Element::action && !(speech && !cued)) {
            // Blanks at the ends are lost in these kinds. Action keeps them, and so does dialogue
            // with no cue, since it is written as action.
            l.text = l.text.trimmed();
        }
        if (speech && !cued)
            l.element = Element::action;
        // A cue opens a speech, and speech lines keep it open only if it was open already. For
        // action, dialogue, cue, dialogue this gives false, false, true, true.
        cued = e == Element::character || (speech && cued);
    }
    return s;
}

} // namespace

// Puts random unstyled text into the first seven element kinds and predicts the result with
// throughFountain. Since the model holds no styles, each marker in a text is plain characters and
// must come back as such.
TEST(FountainRoundTrip, RandomScreenplaysComeBackAsWritten) {
    // Pieces chosen to hit every marker, prefix and escape at every position.
    const QString pieces[] = {
        u"a"_s,     u"B"_s,       u" "_s,        u"*"_s,  u"**"_s, u"_"_s,      u"\\"_s,
        u"["_s,     u"[["_s,      u"]]"_s,       u"("_s,  u")"_s,  u"~"_s,      u"#"_s,
        u"#1#"_s,   u"^"_s,       u"<"_s,        u">"_s,  u"!"_s,  u"@"_s,      u"."_s,
        u".."_s,    u"="_s,       u"==="_s,      u"/*"_s, u"*/"_s, u":"_s,      u"TO:"_s,
        u"INT. "_s, u"EXT."_s,    u"I/E "_s,     u"\t"_s, u"é"_s,  u"Title:"_s, u"[[shot]]"_s,
        u"  "_s,    u"CUT TO:"_s, u"Notes: x"_s,
    };
    // The seed is fixed so that a failing round can be run again with the same library.
    std::mt19937 random(20261230);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int round = 0; round < 3000; ++round) {
        Screenplay s;
        s.lines.clear();
        const size_t count = 1 + pick(6);
        for (size_t i = 0; i < count; ++i) {
            QString text;
            for (size_t k = pick(6); k > 0; --k)
                text += pieces[pick(std::size(pieces))];
            s.lines << L(Element::allCases()[pick(7)], text);
        }
        // About one round in four has a title page. The added "t" keeps the title from being empty
        // or nothing but blanks when the piece picked is a blank.
        if (pick(4) == 0)
            s.titlePage =
                TitlePage{pieces[pick(std::size(pieces))] + u"t"_s, u"A"_s, QString(), true};
        const Screenplay expected = throughFountain(s);
        const QString text = Fountain::write(s);
        const Screenplay back = readOk(text);
        // Only the paragraphs are compared with the prediction. A title page is held to the weaker
        // check on the next line, that a second trip leaves it alone, since blanks at the ends of
        // a title may go.
        ASSERT_EQ(back.lines, expected.lines) << text.toStdString();
        ASSERT_EQ(readOk(Fountain::write(back)), back) << text.toStdString();
    }
}

// Every construct a writer uses beside the seven elements comes back the same through Fountain,
// Final Draft (as far as it holds it) and the project file, and a script that uses only
// Fountain's syntax reads with nothing left out.
TEST(FountainRoundTrip, EveryConstructComesBackThroughEachFormat) {
    // One construct as Fountain text and as paragraphs, which the loop below sends through each
    // format in turn.
    struct Case {
        const char* name;
        QString fountain;
        QList<ScriptLine> lines;
        bool finalDraft; // Final Draft keeps it as it is
    };
    ScriptLine act = section(u"ACT ONE"_s);
    ScriptLine sequence = section(u"The chase"_s, 2);
    // Offsets again count the text without markers. In "Rain a b c." the omitted part is units 5
    // to 9 and the note inside it is unit 7 alone, so three runs are needed: omitted, omitted with
    // note, omitted. The last case has escaped closing markers within a note and a boneyard, which
    // must stay text and not end either of them early.
    const QList<Case> cases = {
        {"sections of two levels", u"# ACT ONE\n\n## The chase"_s, {act, sequence}, false},
        {"a synopsis under a heading",
         u"INT. A\n\n= Anna comes home."_s,
         {L(S, u"INT. A"_s), L(Element::synopsis, u"Anna comes home."_s)},
         true},
        {"a note paragraph",
         u"Rain.\n\n[[Shorter?]]\n\nWind."_s,
         {L(A, u"Rain."_s), L(N, u"Shorter?"_s), L(A, u"Wind."_s)},
         false},
        {"a note inside a speech",
         u"BOB\n[[louder]]\nHi."_s,
         {L(C, u"BOB"_s), L(N, u"louder"_s), L(D, u"Hi."_s)},
         false},
        {"an inline note with emphasis",
         u"Rain [[*really*?]] falls."_s,
         {L(A, u"Rain really? falls."_s, {{5, 6, Note | I}, {11, 1, Note}})},
         false},
        {"an omitted paragraph",
         u"/*INT. GONE*/\n\nRain."_s,
         {L(S, u"INT. GONE"_s, {{0, 9, Omit}}), L(A, u"Rain."_s)},
         false},
        {"omitted words",
         u"Rain /*hard*/ falls."_s,
         {L(A, u"Rain hard falls."_s, {{5, 4, Omit}})},
         false},
        {"a note inside omitted text",
         u"Rain /*a [[b]] c*/."_s,
         {L(A, u"Rain a b c."_s, {{5, 2, Omit}, {7, 1, Omit | Note}, {8, 2, Omit}})},
         false},
        {"centred action", u"> THE END <"_s, {centred(u"THE END"_s)}, true},
        {"lyrics in a speech and alone",
         u"ANNA\n~Row me home\n\n~La la"_s,
         {L(C, u"ANNA"_s), L(Y, u"Row me home"_s), L(Y, u"La la"_s)},
         true},
        {"a page break",
         u"Rain.\n\n===\n\nWind."_s,
         {L(A, u"Rain."_s), L(Element::pageBreak, QString()), L(A, u"Wind."_s)},
         true},
        {"markers inside notes and omitted text",
         u"A [[x]\\] y]] /*p/ \\*/ q\\/*/ B"_s,
         {L(A, u"A x]] y p/ */ q/ B"_s, {{2, 5, Note}, {8, 8, Omit}})},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList dropped;
        const Screenplay s = readOk(c.fountain, &dropped);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_TRUE(dropped.isEmpty()) << dropped.join(u", "_s).toStdString();
        const QString written = Fountain::write(s);
        EXPECT_EQ(readOk(written).lines, c.lines) << written.toStdString();
        // The project's own format has to hold every construct exactly, with no exceptions like
        // those of the two exchange formats.
        const Result<Screenplay> stored = Screenplay::decoded(s.encoded());
        ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
        EXPECT_EQ(stored.value(), s);
        // Pins the version number of the stored format: raising it makes this test fail until the
        // number here is changed too.
        EXPECT_TRUE(s.encoded().contains("\"version\": 3\n"));
        QStringList changed;
        const Result<QByteArray> fdx = FinalDraft::exported(s, &changed);
        ASSERT_TRUE(fdx.ok()) << fdx.error().message.toStdString();
        // The export must succeed for all cases, but the paragraphs are compared only where Final
        // Draft can hold them. What it does with the others is tested separately below.
        if (c.finalDraft) {
            EXPECT_EQ(FinalDraft::read(fdx.value()).value().lines, c.lines);
        }
    }
}

// What Final Draft has no place for is named, and notes stay with their paragraphs there.
TEST(FinalDraftWrite, NamesWhatItCannotHoldAndKeepsNotes) {
    Screenplay s;
    // The synopsis follows a section and no scene heading, so there is no scene to attach it to.
    // "Gone." is omitted as a whole, "Wind hard." only in part.
    s.lines = {section(u"ACT ONE"_s),
               L(Element::synopsis, u"Stray."_s),
               L(A, u"Rain."_s),
               L(N, u"Shorter?"_s),
               L(A, u"Gone."_s, {{0, 5, Omit}}),
               L(A, u"Wind hard."_s, {{5, 4, Omit}})};
    QStringList changed;
    const Result<QByteArray> fdx = FinalDraft::exported(s, &changed);
    ASSERT_TRUE(fdx.ok()) << fdx.error().message.toStdString();
    EXPECT_EQ(changed, (QStringList{u"1 section, which Final Draft has no place for"_s,
                                    u"1 synopsis under no scene heading, which Final Draft has no "
                                    u"place for"_s,
                                    u"the omitted text of 2 paragraphs"_s}));
    const Screenplay back = FinalDraft::read(fdx.value()).value();
    // The note paragraph joins the action before it: "Rain." is five characters long, and the run
    // {5, 9} is the added blank and "Shorter?". The wholly omitted paragraph disappears, and the
    // other loses only the four letters of "hard".
    EXPECT_EQ(back.lines,
              (QList<ScriptLine>{L(A, u"Rain. Shorter?"_s, {{5, 9, Note}}), L(A, u"Wind ."_s)}));
}

// Neither format holds a card's colour: the export says how many cards lose theirs, and only
// when some have one.
TEST(FountainWrite, BothFormatsNameTheCardColoursTheyCannotHold) {
    Screenplay s;
    s.lines = {L(Element::scene, u"INT. HALL"_s), L(A, u"Rain."_s), section(u"ACT ONE"_s),
               L(Element::scene, u"EXT. PIER"_s)};
    QStringList fountain, finalDraft;
    Fountain::write(s, &fountain);
    ASSERT_TRUE(FinalDraft::exported(s, &finalDraft).ok());
    // Looks for the word instead of an empty list, because the section in this script is reported
    // by the Final Draft export in any case.
    EXPECT_FALSE(fountain.join(u' ').contains(u"colour"_s));
    EXPECT_FALSE(finalDraft.join(u' ').contains(u"colour"_s));

    s.lines[0].colour = 2;
    Fountain::write(s, &fountain);
    // One coloured card gives the singular wording; the three cards further down give the plural.
    EXPECT_TRUE(
        fountain.contains(u"the colour of 1 index card, which Fountain has no way to say"_s));
    // This line is a section, so the count of index cards takes in sections as well as scenes.
    s.lines[2].colour = 4;
    s.lines[3].colour = 1;
    Fountain::write(s, &fountain);
    EXPECT_TRUE(
        fountain.contains(u"the colours of 3 index cards, which Fountain has no way to say"_s));
    ASSERT_TRUE(FinalDraft::exported(s, &finalDraft).ok());
    EXPECT_TRUE(
        finalDraft.contains(u"the colours of 3 index cards, which Final Draft has no place for"_s));
}

// Screenplays of every construct, notes and omitted text anywhere: what comes back from
// Fountain comes back again unchanged, and no note or omitted character goes.
TEST(FountainRoundTrip, RandomOutlinesSettleAfterOneRoundTrip) {
    const QString pieces[] = {u"a"_s,     u"B"_s,   u" "_s, u"*"_s, u"["_s, u"]"_s, u"/"_s,
                              u"\\"_s,    u"#"_s,   u"="_s, u"~"_s, u">"_s, u"<"_s, u"é"_s,
                              u"INT. "_s, u"TO:"_s, u"("_s, u")"_s, u"!"_s, u"@"_s, u"^"_s};
    // Action is listed three times and dialogue twice, which makes them likelier than the other
    // kinds: 3 and 2 picks in 14.
    const Element kinds[] = {
        S, A, C, D, P, T, Element::section, Element::synopsis, N, Y, Element::pageBreak, A, A, D};
    std::mt19937 random(20261231);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int round = 0; round < 3000; ++round) {
        Screenplay s;
        s.lines.clear();
        for (size_t i = 1 + pick(6); i > 0; --i) {
            QString text;
            for (size_t k = pick(6); k > 0; --k)
                text += pieces[pick(std::size(pieces))];
            ScriptLine l = L(kinds[pick(std::size(kinds))], text);
            // A page break carries no text, so what was generated for it is thrown away; below it
            // is given no styles either.
            if (l.element == Element::pageBreak)
                l.text.clear();
            // Levels 0 to 6 are what the reader can give; a deeper one could not come back as it
            // was.
            if (l.element == Element::section)
                l.level = quint8(pick(7));
            if (l.element == Element::action && pick(4) == 0)
                l.centred = true;
            QList<quint8> bits = StyleRuns::perCharacter({}, text.size());
            // Two times in three a character repeats the style of the one before, which gives runs
            // of about three characters. Otherwise it is drawn anew: plain in three cases of four,
            // else a note or omitted text with equal chance.
            for (qsizetype k = 0; k < bits.size(); ++k)
                bits[k] = k > 0 && pick(3) ? bits[k - 1]
                                           : quint8(pick(4) == 0 ? (pick(2) ? Note : Omit) : 0);
            if (!l.text.isEmpty() && l.element != Element::pageBreak)
                l.styles = StyleRuns::onWholeCharacters(StyleRuns::fromPerCharacter(bits), l.text);
            s.lines << l;
        }
        // The first reading is not compared with the random model, since its hidden runs can start
        // and end where markers cannot say so exactly. The demand is that this reading is a fixed
        // point: writing and reading it again must change nothing.
        const QString text = Fountain::write(s);
        const Screenplay once = readOk(text);
        expectNoNewlines(once);
        const QString again = Fountain::write(once);
        ASSERT_EQ(readOk(again), once) << text.toStdString() << "\n--\n" << again.toStdString();
    }
}

// Where emphasis runs on out of a boneyard or a note, the markers of the two would meet and
// read back as something else: the paragraph is written so that it reads back as it is written,
// and a second trip changes nothing. (A fuzzer found the first of these.)
TEST(FountainRoundTrip, MarkersThatMeetAtABoneyardSettle) {
    // In these texts an emphasis marker opens inside hidden text and closes outside it, the other
    // way round, or stands directly against a boneyard's marker, so that written markers could
    // fuse into others.
    for (const QString& text : {u"/*/*[[y]]c*//[[]]*/"_s, u"*a /*b*/ c*"_s, u"/*_a*/ b_"_s,
                                u"[[*a]] b*"_s, u"**/*x*/**"_s}) {
        SCOPED_TRACE(text.toStdString());
        // The text is read, written and read again before anything is compared. The writer may
        // settle on another form in that first pass, and only from there on must the screenplay
        // stay the same.
        const Screenplay once = readOk(Fountain::write(readOk(text)));
        EXPECT_EQ(readOk(Fountain::write(once)), once);
    }
}
