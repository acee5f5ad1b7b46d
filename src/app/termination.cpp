#include "app/termination.h"

#include "document/file_safety.h"
#include "document/script_document.h"
#include "ui/document_controller.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written to from the signal handler, read from the event loop.
int terminationPipe[2] = {-1, -1};

void noteTermination(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

} // namespace

void saveAndQuitOnTermination() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || terminationPipe[0] >= 0 || ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte;
        while (::read(terminationPipe[0], &byte, 1) > 0) {
        }
        if (DocumentController* controller = DocumentController::shared()) {
            bool kept = true;
            for (ScriptDocument* document : controller->documents()) {
                // What stays in the recovery folder says it was no crash.
                document->fileSafety()->noteOrderlyEnd();
                document->autosave();
                kept = kept && document->isWorkKept();
            }
            // Nowhere to put some of the work (its file and the recovery folder both failed):
            // staying open with it, and the failure shown, loses nothing.
            if (!kept)
                return;
        }
        // Not quit(): that closes the windows first, and an edited untitled one would ask a
        // question nobody is there to answer.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
