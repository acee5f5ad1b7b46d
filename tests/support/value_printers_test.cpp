#include "model/screenplay.h"

#include <QByteArray>
#include <QKeySequence>
#include <QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Failures show values as text: escaped where a character would be invisible or move the
// terminal, cut short where a value runs long.
TEST(ValuePrinters, ShowValuesAsReadableText) {
    using testing::PrintToString;
    EXPECT_EQ(PrintToString(u"Caf\u00e9 \"x\"\\"_s), "\"Café \\\"x\\\"\\\\\"");
    EXPECT_EQ(PrintToString(u"a\nb\tc\x1b[0m"_s), "\"a\\nb\\tc\\x1b[0m\"");
    EXPECT_EQ(PrintToString(u"\u2028\ufdd0\U0001F600"_s), "\"\\u2028\\ufdd0\U0001F600\"");
    EXPECT_EQ(PrintToString(QString(QChar(0xd800))), "\"\\ud800\"");
    EXPECT_EQ(PrintToString(QStringView(u"view")), "\"view\"");
    EXPECT_EQ(PrintToString(QByteArray("%PDF\n\x00\xff", 7)), "\"%PDF\\n\\x00\\xff\"");
    EXPECT_EQ(PrintToString(QByteArray(300, 'a')), '"' + std::string(256, 'a') + "\"… (300 bytes)");
    EXPECT_EQ(PrintToString(QKeySequence(Qt::CTRL | Qt::Key_Z)), "QKeySequence(Ctrl+Z)");
    EXPECT_EQ(PrintToString(Element(Element::scene)), "scene");
    ScriptLine cue{Element::character, u"ADA"_s};
    cue.dualDialogue = true;
    EXPECT_EQ(PrintToString(cue), "character: \"ADA\" dual");
    EXPECT_EQ(PrintToString(QList<ScriptLine>{{Element::action, u"Rain."_s}}),
              "{ action: \"Rain.\" }");
}
