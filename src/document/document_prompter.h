#pragma once

#include "model/outline.h"

#include <QString>

#include <functional>
#include <optional>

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

    // What a print of a screenplay that holds notes, sections or synopses shows of them: calls
    // `done` with the choice, or with nothing when the user cancelled. Without a way to ask,
    // none of them print.
    virtual void askPrintOptions(std::function<void(std::optional<PrintOptions>)> done) {
        done(PrintOptions{});
    }
};
