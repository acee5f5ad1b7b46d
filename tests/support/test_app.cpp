#include "test_app.h"

#include <cstring>

namespace TestSupport {

QApplication& application(const char* name, const std::function<void()>& prepare) {
    static QApplication* app = nullptr;
    if (!app) {
        static int argc = 1;
        static char program[64];
        std::strncpy(program, name, sizeof program - 1);
        static char* argv[] = {program, nullptr};
        app = new QApplication(argc, argv);
        if (prepare)
            prepare();
    }
    return *app;
}

} // namespace TestSupport
