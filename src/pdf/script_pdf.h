#pragma once

#include "file_error.h"
#include "screenplay.h"

#include <QByteArray>

// Turns a screenplay into PDF bytes in the conventional page format.
namespace ScriptPDF {

struct Rect {
    double x, y, width, height;
};

inline constexpr Rect mediaBox{0, 0, 612, 792};
inline constexpr Rect body{108, 72, 432, 648};

// Never fails for any screenplay; fails with FileError::fileWriteUnknown only when no PDF
// surface can be made.
Result<QByteArray> render(const Screenplay& screenplay);

} // namespace ScriptPDF
