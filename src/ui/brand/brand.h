#pragma once

#include <QColor>

// The application's fixed dark palette. The same values whatever the desktop theme.
namespace Brand {

inline QColor ink() { return QColor::fromRgbF(0.043f, 0.052f, 0.069f); }
inline QColor panel() { return QColor::fromRgbF(0.078f, 0.096f, 0.127f); }
inline QColor page() { return QColor::fromRgbF(0.102f, 0.124f, 0.159f); }
// The editor's caret and scene headings; `accent` is the same colour for everything else.
inline QColor accentNS() { return QColor::fromRgbF(0.34f, 0.83f, 1.0f, 1.0f); }
inline QColor accent() { return accentNS(); }
inline QColor muted() { return QColor::fromRgbF(0.66f, 0.72f, 0.79f); }
inline QColor border() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.12f); }

} // namespace Brand
