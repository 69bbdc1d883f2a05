#pragma once
// Programs started by ours get standard input, output and error and nothing else of ours.
#include <QProcess>

namespace qz {

// Marks every descriptor above standard error close-on-exec in the child before it runs its program.
// The database engine keeps its lock files open without that flag; a child that inherited them held
// the engine's locks of a parent that ended meanwhile, and every program of the machine waited for good.
void InheritOnlyStandardChannels(QProcess& process);

} // namespace qz
