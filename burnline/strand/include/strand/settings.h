#pragma once
// Settings of one strand, read once at start from its section of the configuration, and the intervals
// of the program's timers.
#include <protocol/names.h>
#include <protocol/telegrams.h>

#include <QColor>
#include <QHash>
#include <QString>

namespace burnline {

struct StrandSettings {
    int left = 1, top = 0;
    int StatusFrequenz = 5000; // ms between two status requests at most
    int Timeout = 5000;        // ms to wait for an answer before the next command goes anyway
    protocol::SendConfigValues config;
    bool Kalibriermodus = false;
    QColor Farbe_Aktiv_Background = QColor(192, 192, 192), Farbe_Aktiv = Qt::black;
    QColor Farbe_Fehler_Background = Qt::red, Farbe_Fehler = Qt::white;
    QColor Farbe_WaitforStart = Qt::red;
    QString UZQ_Filename;
    QHash<QString, QString> stateCodes; // UZQStatus_Texte: state key -> code
    QString host;
    quint16 port = 1209;
};

// Reads the strand's keys (writing each missing one back with its default). The configuration must be
// open.
StrandSettings ReadStrandSettings(const QString& strand);

// Intervals of the program's timers. Tests shorten them; the program keeps the defaults.
struct Timing {
    int superviseMs = 1000;   // link supervision
    int reconnectMs = 5000;   // quiet time before a new connection attempt
    int followUpMs = 200;     // wait for a follow-up frame an answer announced
    int startStopMs = 10000;  // scheduled start and state file
    int errorPanelMs = 2000;  // error panel visible
    int startErrorMs = 2000;  // a start without strand shows its message this long before ending
    int storeRetryMs = 10000; // pause before the database is tried again after it refused writes
};

// Texts of the controller's event and fault numbers, process-wide; LoadEventNames fills them from
// sections Events and Fehler at program start.
protocol::MessageNames& Names();
void LoadEventNames();

} // namespace burnline
