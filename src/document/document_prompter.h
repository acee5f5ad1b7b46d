#pragma once

#include <QString>

#include <functional>

// What a document asks its user, answered by the window that shows it. The document holds no
// widget: without a prompter nothing is asked and nothing happens.
class DocumentPrompter {
public:
    virtual ~DocumentPrompter() = default;

    // Where to write an export: calls `done` with the chosen path (with `extension`, no dot),
    // or with an empty one when the user cancelled. May answer later, from the event loop.
    virtual void askExportPath(const QString& caption, const QString& proposed,
                               const QString& filter, const QString& extension,
                               std::function<void(QString)> done) = 0;
};
