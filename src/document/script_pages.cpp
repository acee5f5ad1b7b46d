#include "document/script_pages.h"

#include "document/script_document.h"
#include "typesetter/pango_measurer.h"

#include <QCoreApplication>

#include <algorithm>

ScriptPages::ScriptPages(ScriptDocument* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_measurer(std::make_unique<ScriptPDF::PangoMeasurer>())
    , m_breaks(*m_measurer) {
    if (!document)
        return;
    m_breaks.reset(document->script().lines);
    connect(document, &ScriptDocument::linesChanged, this, &ScriptPages::follow);
}

ScriptPages::~ScriptPages() = default;

void ScriptPages::follow(qsizetype first, qsizetype removed, qsizetype added) {
    if (!m_document)
        return;
    m_breaks.replace(m_document->script().lines, first, removed, added);
    emit changed(first, added);
}

ScriptPages::Position ScriptPages::at(qsizetype paragraph, qsizetype offset) const {
    Position p;
    p.pages = pageCount();
    p.scenes = sceneCount();
    const qsizetype count = m_breaks.paragraphCount();
    if (count == 0)
        return p;
    paragraph = std::clamp<qsizetype>(paragraph, 0, count - 1);
    p.page = m_breaks.pageOf(paragraph, m_breaks.lineAt(paragraph, offset));
    p.scene = m_breaks.sceneOf(paragraph);
    return p;
}

std::optional<std::pair<qsizetype, qsizetype>> ScriptPages::pageStart(int page) const {
    if (page < 1 || page > pageCount())
        return std::nullopt;
    if (page == 1)
        return std::make_pair(qsizetype(0), qsizetype(0));
    const ScriptPDF::PageBreaks::Break& b = m_breaks.breaks()[page - 2];
    return std::make_pair(b.paragraph, m_breaks.offsetOf(b.paragraph, b.line));
}

QString ScriptPages::runningTime(int minutes) {
    if (minutes < 60)
        return QCoreApplication::translate("ScriptPages", "about %1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QCoreApplication::translate("ScriptPages", "about %1 h").arg(minutes / 60);
    return QCoreApplication::translate("ScriptPages", "about %1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60);
}

QString ScriptPages::describe(const Position& p) {
    const QString page =
        QCoreApplication::translate("ScriptPages", "Page %1 of %2").arg(p.page).arg(p.pages);
    QString scene;
    if (p.scene > 0) {
        scene =
            QCoreApplication::translate("ScriptPages", "Scene %1 of %2").arg(p.scene).arg(p.scenes);
    } else if (p.scenes > 0) {
        scene = p.scenes == 1
                    ? QCoreApplication::translate("ScriptPages", "1 scene")
                    : QCoreApplication::translate("ScriptPages", "%1 scenes").arg(p.scenes);
    }
    QStringList parts{page};
    if (!scene.isEmpty())
        parts.append(scene);
    parts.append(runningTime(p.pages));
    return parts.join(u" · ");
}
