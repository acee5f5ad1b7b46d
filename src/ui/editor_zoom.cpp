/*
 * Keeps the zoom in the settings alone, with no cached copy: percent() reads it afresh, and
 * setPercent() writes and announces a value only when it differs.
 */
#include "ui/editor_zoom.h"

#include <QSettings>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString key = u"View/zoom"_s;

} // namespace

const QList<int>& EditorZoom::steps() {
    static const QList<int> all = {70, 80, 90, 100, 110, 125, 150, 175, 200};
    return all;
}

EditorZoom& EditorZoom::instance() {
    static EditorZoom* zoom = new EditorZoom; // lives as long as the application
    return *zoom;
}

int EditorZoom::percent() const {
    bool ok = false;
    const int stored = QSettings().value(key, actual).toInt(&ok);
    return ok ? std::clamp(stored, minimum, maximum) : actual;
}

void EditorZoom::setPercent(int percent) {
    percent = std::clamp(percent, minimum, maximum);
    if (percent == this->percent())
        return;
    QSettings settings;
    if (percent == actual)
        settings.remove(key);
    else
        settings.setValue(key, percent);
    emit changed(percent);
}

void EditorZoom::zoomIn() {
    const int now = percent();
    // The present value need not be a step: 105 goes to 110, and so does 100.
    const auto next = std::upper_bound(steps().cbegin(), steps().cend(), now);
    setPercent(next == steps().cend() ? maximum : *next);
}

void EditorZoom::zoomOut() {
    const int now = percent();
    // Finds the first step not below the present one and takes its predecessor: 105 goes to 100,
    // and 100 to 90.
    const auto next = std::lower_bound(steps().cbegin(), steps().cend(), now);
    setPercent(next == steps().cbegin() ? minimum : *(next - 1));
}
