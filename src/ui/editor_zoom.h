#pragma once

#include <QList>
#include <QObject>

// The writer's zoom of the page in every writing window, in per cent of actual size; kept in the
// settings, so it stays from one session to the next.
class EditorZoom : public QObject {
    Q_OBJECT

public:
    static constexpr int minimum = 70;
    static constexpr int maximum = 200;
    static constexpr int actual = 100;
    // The steps Zoom In and Zoom Out go through.
    static const QList<int>& steps();

    static EditorZoom& instance();

    // As read from the settings, brought within the limits (a hand-edited value may be
    // anything).
    int percent() const;
    void setPercent(int percent);
    void zoomIn();
    void zoomOut();
    void reset() { setPercent(actual); }
    bool canZoomIn() const { return percent() < maximum; }
    bool canZoomOut() const { return percent() > minimum; }

signals:
    void changed(int percent);

private:
    EditorZoom() = default;
};
