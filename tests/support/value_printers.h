#pragma once

// How GoogleTest shows the project's values when an assertion fails: texts as quoted, escaped
// UTF-8 rather than as bytes or lists of characters. Every test file sees these (the test
// build includes this header first), so all of a program's tests print a type alike.

#include <QtGlobal>

#include <ostream>

class QByteArray;
class QKeySequence;
class QString;
class QStringView;
class Element;
struct ScriptLine;
struct StyleRun;
struct TextSelection;
struct TitlePage;
struct Screenplay;
namespace ScriptPDF {
struct PlacedLine;
}

void PrintTo(const QString& text, std::ostream* out);
void PrintTo(QStringView text, std::ostream* out);
// The first bytes, escaped, and the whole length when it is longer.
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(const QKeySequence& keys, std::ostream* out);
void PrintTo(const Element& element, std::ostream* out);
void PrintTo(const StyleRun& run, std::ostream* out);
void PrintTo(const ScriptLine& line, std::ostream* out);
void PrintTo(const TextSelection& selection, std::ostream* out);
void PrintTo(const TitlePage& page, std::ostream* out);
void PrintTo(const Screenplay& screenplay, std::ostream* out);
namespace ScriptPDF {
void PrintTo(const PlacedLine& line, std::ostream* out);
}

// For messages streamed into an assertion (`<< line`).
std::ostream& operator<<(std::ostream& out, const ScriptLine& line);
std::ostream& operator<<(std::ostream& out, const TextSelection& selection);
