#pragma once

#include <QString>

// The folder beside the application's data where recovery copies are kept.
namespace RecoveryFolder {

QString path();
// The folder, made if missing and readable by the user alone; empty when it cannot be made.
QString prepared();

} // namespace RecoveryFolder
