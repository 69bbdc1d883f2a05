// The controller link: one TCP connection, one outstanding command at a time, supervision every second.
#include "strand/anlagenstatus.h"

#include <protocol/fields.h>

#include <qzlib/init.h>
#include <qzlib/log.h>

namespace burnline {

namespace {
QString logPrefix(int kind) {
    switch (kind) {
    case 0:
        return QStringLiteral(" ");
    case 1:
        return QStringLiteral("S");
    case 2:
        return QStringLiteral("I");
    case 3:
        return QStringLiteral("O");
    case 4:
        return QStringLiteral("S");
    default:
        return {};
    }
}
constexpr int kTrafficLines = 40;
} // namespace

void TAnlagenstatus::SetOnline(bool up) {
    Online = up || qz::program().IdeRunning;
    UpdateControls();
    board.orderInfoEnabled = up;
    changed();
}

bool TAnlagenstatus::SendRaw(const QByteArray& text) {
    if (MpSocket.state() != QAbstractSocket::ConnectedState || text.isEmpty()) return false;
    if (MpSocket.write(text) < 0) return false;
    MpSocket.flush();
    LogLine(3, protocol::FromCp1252(text));
    LastCommand = text;
    ReceiveBuffer.setAwaitedLetter(text.front());
    return true;
}

bool TAnlagenstatus::WaitForAnswer() {
    const qint64 start = NowMs();
    bool timedOut = false;
    auto awaiting = [this] {
        const char l = ReceiveBuffer.awaitedLetter();
        return l >= 'A' && l <= 'Z';
    };
    while (awaiting() && !timedOut) {
        timedOut = NowMs() - start > settings.Timeout;
        qz::WaitMs(timing_.waitStepMs);
    }
    return timedOut;
}

bool TAnlagenstatus::SendCommand(const QByteArray& text) {
    if (!Online) return true;
    bool result = true;
    try {
        if (WaitForAnswer()) {
            FaultMessage = QStringLiteral("Timeout");
            result = false;
        }
    } catch (...) {
        result = false;
    }
    SendRaw(text);
    return result;
}

void TAnlagenstatus::StartConnTimer() {
    ConnTimer.setInterval(timing_.tickMs);
    ConnTimer.setEnabled(true);
}

void TAnlagenstatus::LogLine(int kind, const QString& text) {
    if (text.isEmpty()) return;
    qz::LogText(logPrefix(kind), text);
    emit lineLogged(kind, text);
    if (Check_Stop) return;
    Logging.append(text);
    while (Logging.size() > kTrafficLines)
        Logging.removeFirst();
    changed();
}

void TAnlagenstatus::openSocket() {
    MpSocket.abort();
    MpSocket.connectToHost(settings.host, settings.port);
    LastActivity = NowMs();
}

void TAnlagenstatus::closeSocket() {
    if (MpSocket.state() != QAbstractSocket::UnconnectedState) MpSocket.abort();
}

void TAnlagenstatus::MpSocketConnect() {
    LastActivity = NowMs();
    ShowPlantState();
}

void TAnlagenstatus::MpSocketDisconnect() {
    LastActivity = NowMs();
    if (closing_) return;
    ConnTimer.setEnabled(false);
    closeSocket();
    ShowPlantState();
    StartConnTimer();
}

void TAnlagenstatus::MpSocketInfo(SocketInfo kind, const QString& text) {
    LastActivity = NowMs();
    switch (kind) {
    case SocketInfo::Connect:
    case SocketInfo::Receive:
    case SocketInfo::Accept:
        SetOnline(true);
        break;
    case SocketInfo::Close:
        SetOnline(false);
        break;
    case SocketInfo::Error:
        if (!text.isEmpty()) LogLine(1, text);
        break;
    default:
        break;
    }
    ShowPlantState();
}

void TAnlagenstatus::MpSocketRead() {
    const QByteArray data = MpSocket.readAll();
    LogLine(2, protocol::FromCp1252(data));
    if (!data.isEmpty()) ReceiveBuffer.append(data);
    LastActivity = NowMs();
    ProcessReceived();
    ShowPlantState();
}

void TAnlagenstatus::ConnTimerTimer() {
    ConnTimer.setEnabled(false);
    const qint64 now = NowMs();
    try {
        if (MpSocket.state() == QAbstractSocket::ConnectedState) {
            if (OrderUpdateDue) writeOrderRun();
            if (PollDue || now - LastPoll > settings.StatusFrequenz) {
                SendCommand(protocol::StatusRequest());
                LastPoll = now;
            }
            if (ClockDue) {
                SendCommand(protocol::SetClock(Now()));
                ClockDue = false;
            }
            if (RecordDue) {
                SendCommand(protocol::RecordRequest());
                RecordDue = false;
            }
        } else if (now - LastActivity > timing_.reconnectMs) {
            closeSocket();
            ShowPlantState();
            qz::WaitMs(timing_.reopenWaitMs);
            if (!closing_) openSocket();
            LastActivity = NowMs();
            ShowPlantState();
        }
    } catch (...) {
        // the tick ends; supervision goes on
    }
    if (!closing_) ConnTimer.setEnabled(true);
}

} // namespace burnline
