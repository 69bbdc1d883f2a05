/*
 * Holds one scheduled start. enable proposes today's date and a time kProposedSeconds ahead, cut
 * to whole minutes. setTime edits the date and time only while nothing is armed. arm stores the
 * telegram and messnr to send. takeDue hands out the telegram once the moment has passed and
 * disables the schedule. dateColor and timeColor carry the display state, which blink swaps
 * between red and yellow.
 */
#include "strand/schedule.h"

namespace burnline {

void ScheduledStart::enable(const QDateTime& now) {
    enabled_ = true;
    telegram_.clear();
    const QDateTime proposed = now.addSecs(kProposedSeconds);
    date_ = now.date();
    time_ = QTime(proposed.time().hour(), proposed.time().minute());
    dateColor = timeColor = Qt::white;
}

void ScheduledStart::disable() {
    enabled_ = false;
    telegram_.clear();
    messnr_.clear();
    dateColor = timeColor = Qt::white;
}

bool ScheduledStart::setTime(const QDate& date, const QTime& time) {
    if (armed()) return false;
    date_ = date;
    time_ = QTime(time.hour(), time.minute());
    return true;
}

bool ScheduledStart::plausible(const QDateTime& now) const {
    const QDateTime when = at();
    return when.isValid() && now <= when && when <= now.addDays(kMaxDaysAhead);
}

void ScheduledStart::arm(const QByteArray& telegram, const QString& messnr) {
    telegram_ = telegram;
    messnr_ = messnr;
    dateColor = Qt::red;
}

QByteArray ScheduledStart::takeDue(const QDateTime& now) {
    // Sending needs a time strictly after at(), so at exactly the scheduled minute nothing is sent
    // yet. The green set after disable() marks a start that has been sent.
    if (!armed() || now <= at()) return {};
    const QByteArray telegram = telegram_;
    disable();
    dateColor = timeColor = QColor(0, 255, 0);
    return telegram;
}

void ScheduledStart::blink() {
    dateColor = timeColor = dateColor == QColor(Qt::red) ? QColor(Qt::yellow) : QColor(Qt::red);
}

} // namespace burnline
