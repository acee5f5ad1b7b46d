#pragma once

#include "model/element.h"
#include "model/file_error.h"
#include "model/text_util.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Texts compare under canonical equivalence: "é" typed as one code point equals "e" plus a
// combining accent.
bool canonicallyEqual(const QString& a, const QString& b);

// One paragraph. Its text never holds a newline character.
struct ScriptLine {
    Element element = Element::action;
    QString text;

    friend bool operator==(const ScriptLine& a, const ScriptLine& b) {
        return a.element == b.element && canonicallyEqual(a.text, b.text);
    }
};

struct TitlePage {
    QString title;
    QString author;
    QString contact;
    bool enabled = true;

    friend bool operator==(const TitlePage& a, const TitlePage& b) {
        return a.enabled == b.enabled && canonicallyEqual(a.title, b.title) &&
               canonicallyEqual(a.author, b.author) && canonicallyEqual(a.contact, b.contact);
    }
};

// The whole content of one project, and its file format.
struct Screenplay {
    static const QString identifier;    // the project file type
    static const QString fileExtension; // without the dot

    qint64 version = 1;
    TitlePage titlePage;
    QList<ScriptLine> lines = {ScriptLine{Element::scene, QString()}};

    friend bool operator==(const Screenplay&, const Screenplay&) = default;

    // Pretty-printed UTF-8 JSON with sorted keys.
    QByteArray encoded() const;

    // Reads a project file; on failure nothing of a screenplay is returned.
    static Result<Screenplay> decoded(const QByteArray& data);
};
