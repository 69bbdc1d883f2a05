#pragma once
// TAnlagenstatus: everything one strand program knows and does, free of widgets. The controller link,
// the processing of its answers, the order and run control, manual operation, the scheduled start and
// the content of the status board live here; the window TFoAnlagenstatus only shows this state and
// forwards the operator's clicks.
#include "strand/board.h"
#include "strand/orderstore.h"

#include <protocol/frames.h>
#include <protocol/names.h>
#include <protocol/status.h>
#include <protocol/telegrams.h>
#include <qzlib/timer.h>

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>
#include <QTime>
#include <functional>

namespace burnline {

// Texts of the controller's event and fault numbers, process-wide; LoadEventNames fills them from
// sections Events and Fehler at program start.
protocol::MessageNames& Names();
void LoadEventNames();

// Settings of the strand, read once at start.
struct TStrandSettings {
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

// Intervals of the program's timers and waits. Tests shorten them; the program keeps the defaults.
struct TLinkTiming {
    int tickMs = 1000;       // link supervision
    int reconnectMs = 5000;  // quiet time before a new connection attempt
    int reopenWaitMs = 500;  // between closing and opening again
    int startStopMs = 10000; // scheduled start and state file
    int errorPanelMs = 2000; // error panel visible
    int waitStepMs = 10;     // poll step of the answer wait
    int startErrorMs = 2000; // a start without strand shows its message this long before ending
};

// Kinds of socket info events.
enum class SocketInfo { Lookup, Connect, Close, Listen, Receive, Send, Accept, Error };

class TAnlagenstatus : public QObject {
    Q_OBJECT
public:
    explicit TAnlagenstatus(QObject* parent = nullptr);
    ~TAnlagenstatus() override;

    // ---- program frame ----
    // Reads the strand identity from `args` and the settings, opens the link. false: the program
    // has no strand to run and ends.
    bool FormCreate(const QStringList& args);
    void FormActivate();
    void FormClose(int left, int top);
    // The data module is created after the window; until then nothing touches the database.
    void AttachStore(OrderStore* store);
    QString OrderListQuery() const { return orderListQuery_; }
    void setTiming(const TLinkTiming& timing) { timing_ = timing; }
    // Wall clock of the program (tests may move it).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // ---- controller link ----
    void SetOnline(bool up);
    bool SendRaw(const QByteArray& text);
    bool SendCommand(const QByteArray& text);
    void StartConnTimer();
    void LogLine(int kind, const QString& text);
    void MpSocketConnect();
    void MpSocketDisconnect();
    void MpSocketInfo(SocketInfo kind, const QString& text);
    void MpSocketRead();
    void ConnTimerTimer();
    void setCheckStop(bool on) { Check_Stop = on; }

    // ---- answers ----
    void ProcessReceived();

    // ---- order and run control ----
    void LookupAuftragClick();
    void LookupAuftragSelectionChange(const QString& messnr);
    void ShowOrder();
    void ClearOrderDisplay();
    void StartAuftragBtnClick();
    void FortsetzenBtnClick();
    void AbmeldenBtnClick();
    void MBtnClick();
    void StopBtnClick();
    void Stop_JEDECBtnClick();
    void HV_BtnClick();
    bool ControllerHoldsOrder() const { return Online && ControllerOrderKey != 0; }
    bool OrderRunning() const;
    void SendConfig();

    // ---- manual operation and scheduled start ----
    void EinstellenBtnClick();
    void SetCurrentDecimals();
    void SaveManualValues();
    void TakeOrderSetpoints();
    void useStartzeitpunktChange(bool checked);
    void StartStopTimerTimer();
    void setManualValue(int field, double value); // index into ManualFields(), clamped to its range
    double manualValue(int field) const;
    void setHvTemperature(double value);
    void setScheduleFields(const QDate& date, const QTime& time);

    // ---- status board ----
    void ShowValue(const QString& cell, int decimals, bool highlight, double value);
    void ShowPlantState();
    void UpdateControls();
    void ShowErrorPanel(const QString& text);
    void FehlertimerTimer();
    void WriteStateFile();

    // ---- window state ----
    QString StrandIdent;
    bool Online = false;
    // Received text and the awaited answer letter; late answers come out marked stale.
    protocol::FrameBuffer ReceiveBuffer{protocol::StaleFrames::Return};
    QByteArray LastCommand;
    qint64 LastActivity = 0, LastPoll = 0; // ms on the monotonic clock
    bool PollDue = false, RecordDue = false, ClockDue = false, OrderUpdateDue = false;
    int PlantState = 0, PrevPlantState = 0, OrderState = 0;
    int ControllerOrderKey = 0, ControllerRecordCount = 0;
    QString FaultMessage;
    int HighlightCode = 0;
    bool HvMode = false;
    int ControlMode = 0;
    bool SettlingActive = false, TrendActive = false;
    QDateTime ControllerClock;
    QString ControllerVersion, ShownVersion;
    QByteArray PendingStart;
    QDateTime ScheduledStart;
    int IDrmDecimals = 3, IRrmDecimals = 3;
    QString StateCode, LastStateCode = QStringLiteral("xx");
    htrb::TAuftragskopf CurrentOrder;
    TStrandSettings settings;

    // ---- what the window shows ----
    TBoard board;
    QStringList Logging; // traffic list, newest last
    bool Check_Stop = false;
    QString LookupAuftrag; // selector text
    QStringList orderList; // test numbers offered by the selector
    protocol::ManualSetpoints manual;
    double EdHVTemp = 120;
    // Scheduled start fields.
    bool usestartzeitpunkt = false;
    QDate EDStartdatum;
    QTime EDStartZeit;
    QColor startDateColor = Qt::white, startTimeColor = Qt::white;
    bool startTimeVisible = false;

    qint64 NowMs() const { return monotonic_.elapsed(); }
    QDateTime Now() const { return now_ ? now_() : QDateTime::currentDateTime(); }
    QTcpSocket& socket() { return MpSocket; }
    bool connTimerEnabled() const { return ConnTimer.enabled(); }

signals:
    void displayChanged();                          // anything the window shows may have changed
    void lineLogged(int kind, const QString& text); // every traffic line, also while the list is frozen
    void terminateRequested();                      // no strand to run

private:
    void readSettings();
    void loadManualValues();
    void openSocket();
    void closeSocket();
    bool WaitForAnswer();
    void actOnAnswer(const protocol::Frame& frame);
    void processStatus(const protocol::Frame& frame);
    void processRecord(const protocol::Frame& frame);
    void processLogOff();
    void takeLateRecord(const protocol::Frame& frame);
    void showStatusValues(const protocol::StatusAnswer& s);
    void writeOrderRun();
    void fillOrderInformation();
    bool scheduledTimePlausible() const;
    void resetScheduleFields();
    void changed() { emit displayChanged(); }
    bool closing_ = false;

    QString orderListQuery_;
    OrderStore* store_ = nullptr;
    TLinkTiming timing_;
    std::function<QDateTime()> now_;
    QElapsedTimer monotonic_;
    QTcpSocket MpSocket;
    qz::ThreadedTimer ConnTimer, Fehlertimer, StartStopTimer;
};

} // namespace burnline
