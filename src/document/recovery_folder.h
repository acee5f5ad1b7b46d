#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// The folder beside the application's data where recovery copies are kept.
namespace RecoveryFolder {

QString path();
// The folder, made if missing and readable by the user alone; empty when it cannot be made.
QString prepared();
// The lock that makes this running instance the one whose copies are in the folder, held as
// long as the returned object lives; null when another running instance holds it (its copies
// are its open work) or the folder cannot be made.
std::unique_ptr<QLockFile> claim();
// This running instance, as its recovery copies' notes name it. While it runs it holds a lock
// beside the folder, so no other instance takes its copies for a crash's.
QString instance();
// The recovery copies in the folder, oldest first, each readable by the user alone; the copies
// of another instance still running are its open work and left out.
QStringList copies();
// Removes the notes whose copy is gone (saved or closed while the note could not be removed).
void removeOrphanNotes();

// The projects this instance has open, kept beside the copies so that a start after a crash
// (or an end by signal) opens them again with what it recovers; none removes the list.
void writeOpenProjects(const QStringList& files);
// The projects that instances no longer running had open, oldest list first; each list is
// removed as it is read.
QStringList takeOpenProjectsOfEnded();

} // namespace RecoveryFolder
