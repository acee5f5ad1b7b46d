#pragma once

#include <QApplication>

#include <functional>

namespace TestSupport {

// The one application object of a test program, made on first use with `name` as the
// program's name (settings and data folders are named after it); `prepare` runs once, right
// after it is made. It is never destroyed: the editor's shared fonts and formats outlive every
// test. Later calls return it as it is.
QApplication& application(const char* name, const std::function<void()>& prepare = {});

} // namespace TestSupport
