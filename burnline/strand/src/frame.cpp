// Program frame: start-up, settings, close.
#include "strand/anlagenstatus.h"

#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/msg.h>

#include <QDir>
#include <QFileInfo>

namespace burnline {

namespace {
// This ident is used only in debug mode when no start argument is given.
const char* const kDebugStrand = "HTRB22_1";

QColor readColor(const char* key, const QColor& def) {
    return qz::IniReadColor("Programm", key, def);
}
} // namespace

// This is one process-wide name table, shared by every caller; LoadEventNames replaces its
// contents in place.
protocol::MessageNames& Names() {
    static protocol::MessageNames names;
    return names;
}

// The keys are padded to two digits, so i = 7 reads "E07" from Events and "F07" from Fehler, each
// falling back to the built-in entry. The table is reset before applying, so earlier overrides do
// not survive.
void LoadEventNames() {
    QHash<QString, QString> values;
    const protocol::MessageNames builtIn;
    for (int i = 1; i < protocol::MessageNames::TableSize; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        values.insert("E" + number, qz::IniReadString("Events", "E" + number, builtIn.eventEntry(i)));
        values.insert("F" + number, qz::IniReadString("Fehler", "F" + number, builtIn.faultEntry(i)));
    }
    Names() = protocol::MessageNames();
    Names().applyOverrides(values);
}

TAnlagenstatus::TAnlagenstatus(QObject* parent) : QObject(parent) {
    monotonic_.start();
    connect(&MpSocket, &QTcpSocket::connected, this, [this] {
        MpSocketInfo(SocketInfo::Connect, {});
        MpSocketConnect();
    });
    connect(&MpSocket, &QTcpSocket::disconnected, this, &TAnlagenstatus::MpSocketDisconnect);
    connect(&MpSocket, &QTcpSocket::readyRead, this, [this] {
        MpSocketInfo(SocketInfo::Receive, {});
        MpSocketRead();
    });
    // Sending is a socket event too: it shows a fault text set while waiting for the previous answer.
    connect(&MpSocket, &QTcpSocket::bytesWritten, this, [this] { MpSocketInfo(SocketInfo::Send, {}); });
    connect(&MpSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
        MpSocketInfo(SocketInfo::Error,
                     QStringLiteral("Error #%1 (%2)").arg(int(code)).arg(MpSocket.errorString()));
    });
    // A close is reported only when the socket enters the unconnected state.
    connect(&MpSocket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            MpSocketInfo(SocketInfo::Close, QStringLiteral("Socket Closed"));
    });
    ConnTimer.setInterval(500);
    ConnTimer.setHandler([this] { ConnTimerTimer(); });
    Fehlertimer.setHandler([this] { FehlertimerTimer(); });
    StartStopTimer.setHandler([this] { StartStopTimerTimer(); });
}

// closing_ is set and the timers are stopped first. Socket signals are then cut before abort, so
// its state and disconnect signals no longer reach this object while it is being destroyed.
TAnlagenstatus::~TAnlagenstatus() {
    closing_ = true;
    ConnTimer.setEnabled(false);
    Fehlertimer.setEnabled(false);
    StartStopTimer.setEnabled(false);
    MpSocket.disconnect(this);
    MpSocket.abort();
}

// A null store is accepted; the order list is read only when a store is attached.
void TAnlagenstatus::AttachStore(OrderStore* store) {
    store_ = store;
    if (store_) orderList = store_->ReopenOrderList();
}

// A missing first argument stops start-up outside debug mode: an error is shown, the code waits,
// termination is requested and false is returned. Settings are read between IniOpen and IniClose,
// before the socket is opened and before the caption is built from settings.host.
bool TAnlagenstatus::FormCreate(const QStringList& args) {
    StrandIdent = args.value(0).trimmed();
    if (StrandIdent.isEmpty()) {
        if (!qz::program().DebugModus) {
            qz::ShowError(QStringLiteral("Startparamter fehlt.<br> Programm wird beendet."));
            qz::WaitMs(timing_.startErrorMs);
            emit terminateRequested();
            return false;
        }
        qz::ShowInfo(QStringLiteral("Startparamter fehlt. <br>Setze Anlagenkennung auf HTRB22_1"));
        StrandIdent = QString::fromLatin1(kDebugStrand);
    }
    // The strand goes in as the bound :STRANG value (OrderListStrand), never into the SQL text.
    orderListQuery_ = QStringLiteral("Select * from AUFTRAEGE where STRANG = :STRANG order by messnr");

    qz::IniOpen();
    settings.left = qz::IniReadInteger(StrandIdent, "left", 1);
    settings.top = qz::IniReadInteger(StrandIdent, "top", 0);

    ClearOrderDisplay();
    LastCommand.clear();
    ReceiveBuffer.clear();
    SetOnline(false);
    board.state = TStateLabel{};
    LastActivity = NowMs();

    loadManualValues();
    readSettings();

    ControllerRecordCount = 0;
    ClockDue = RecordDue = OrderUpdateDue = false;
    CurrentOrder = htrb::TAuftragskopf{};
    PlantState = OrderState = 0;
    ControllerVersion.clear();
    ShownVersion.clear();
    // This placeholder makes the first WriteStateFile call see a change, unless the configured
    // code is literally "xx".
    LastStateCode = QStringLiteral("xx");
    StateCode.clear();

    QDir().mkpath(QFileInfo(settings.UZQ_Filename).absolutePath()); // a failure shows when writing

    openSocket();
    board.caption = qz::program().Produkinfo + " " + StrandIdent + " IP:" + settings.host + " SPS: ";

    usestartzeitpunkt = false;
    startTimeVisible = false;
    UpdateControls();

    qz::IniClose();
    // The start/stop timer is started only after all state is set up.
    StartStopTimer.setInterval(timing_.startStopMs);
    StartStopTimer.setEnabled(true);
    SetCurrentDecimals();
    changed();
    return true;
}

void TAnlagenstatus::readSettings() {
    const QString& s = StrandIdent;
    TStrandSettings& t = settings;
    t.StatusFrequenz = qz::IniReadInteger(s, "StatusFrequenz", 5000);
    t.Timeout = qz::IniReadInteger(s, "Timeout", 5000);
    t.config.U_max_Prozent = qz::IniReadInteger(s, "U_max_Prozent", 110);
    t.config.DAC_Min = qz::IniReadInteger(s, "DAC_Min", 50);
    t.config.DAC_Max = qz::IniReadInteger(s, "DAC_Max", 3000);
    t.config.DAC_Faktor_pos = qz::IniReadFloat(s, "DAC_Faktor_pos", 1.5);
    t.config.DAC_Faktor_neg = qz::IniReadFloat(s, "DAC_Faktor_neg", 1.5);
    t.config.Rampe_VPS = qz::IniReadFloat(s, "Rampe_VPS", 50);
    t.config.Luefter_Einschalttemp = qz::IniReadFloat(s, "Lüfter_Einschalttemp", 0);
    t.config.Luefter_Drehzahl = qz::IniReadFloat(s, "Lüfter_Drehzahl", 0);
    t.Kalibriermodus = qz::IniReadBool(s, "Kalibriermodus", false);

    t.Farbe_Aktiv_Background = readColor("Farbe_Aktiv_Background", QColor(192, 192, 192));
    t.Farbe_Aktiv = readColor("Farbe_Aktiv", Qt::black);
    t.Farbe_Fehler_Background = readColor("Farbe_Fehler_Background", Qt::red);
    t.Farbe_Fehler = readColor("Farbe_Fehler", Qt::white);
    t.Farbe_WaitforStart = readColor("Farbe_WaitforStart", Qt::red);

    // The drive-rooted default of the original stations lives below the data folder here.
    const QString stateFile = qz::IniReadExpanded(s, "UZQ_Filename", "$Datapath\\UZQ\\UZQSTAT_" + s + ".txt");
    // Backslashes become forward slashes and the path is cleaned, so the expanded default ends in
    // "/UZQ/UZQSTAT_<strand>.txt".
    t.UZQ_Filename = QDir::cleanPath(QString(stateFile).replace(u'\\', u'/'));
    for (const TStateKeyDefault& k : StateKeyDefaults())
        t.stateCodes.insert(k.key, qz::IniReadString("UZQStatus_Texte", k.key, k.code));

    // A fixed address whose last character names the strand, so strand 1 defaults to ….1.
    const QString lastChar = s.right(1);
    t.host = qz::IniReadString(s, "IPAdresse", "192.168.0.20" + lastChar);
    // The port text is trimmed, and a non-numeric value gives 0. The cast keeps only the low 16
    // bits, so "70000" becomes 4464.
    t.port = quint16(qz::IniReadString(s, "Port", "1209").trimmed().toUInt());
}

void TAnlagenstatus::loadManualValues() {
    // Each manual field writes its member of manual through the table's member pointer.
    for (const TManualField& f : ManualFields())
        manual.*f.member = qz::IniReadFloat(StrandIdent, f.readKey, f.defaultValue);
    EdHVTemp = qz::IniReadFloat(StrandIdent, "HVTemp", 120);
}

void TAnlagenstatus::FormActivate() {
    StartConnTimer();
}

// The window position is saved before the ini is closed. Then the code disconnects gracefully and
// waits, aborts the socket, and polls up to 100 times at 10 ms for the unconnected state.
void TAnlagenstatus::FormClose(int left, int top) {
    ConnTimer.setEnabled(false);
    Fehlertimer.setEnabled(false);
    StartStopTimer.setEnabled(false);
    qz::IniWriteInteger(StrandIdent, "left", left);
    qz::IniWriteInteger(StrandIdent, "top", top);
    qz::IniClose();
    closing_ = true;
    try {
        if (MpSocket.state() == QAbstractSocket::ConnectedState) {
            MpSocket.disconnectFromHost();
            qz::WaitMs(timing_.reopenWaitMs);
        }
        MpSocket.abort();
        for (int i = 0; i < 100 && MpSocket.state() != QAbstractSocket::UnconnectedState; ++i)
            qz::WaitMs(10);
    } catch (...) {
    }
}

} // namespace burnline
