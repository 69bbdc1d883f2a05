#pragma once
// Kinds of alert, as ALARME.ART and HTRB_ALARM_ART name them: the board raises them, and each strand
// program reads the open ones of its strand.
#include <QString>

namespace htrb::live::alertkind {
inline const QString Fault = QStringLiteral("Stoerung");
inline const QString PositionOff = QStringLiteral("Position");
inline const QString Finished = QStringLiteral("Beendet");
inline const QString Offline = QStringLiteral("Offline");
inline const QString Silent = QStringLiteral("Strangprogramm");
inline const QString Database = QStringLiteral("Datenbank");
inline const QString Backup = QStringLiteral("Sicherung");
inline const QString Dump = QStringLiteral("Dumpdateien");
} // namespace htrb::live::alertkind
