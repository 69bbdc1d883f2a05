#pragma once
// The scheduled start: a start telegram held back until its date and time (option "Start"). While a
// telegram is armed its date and time cannot change: what the fields show is when it goes.
#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace burnline {

class ScheduledStart {
public:
    static constexpr int kProposedSeconds = 432; // 0.005 days ahead
    static constexpr int kMaxDaysAhead = 7;

    // Option "Start": checking it proposes a time a little ahead; unchecking drops an armed telegram.
    void enable(const QDateTime& now);
    void disable();
    bool enabled() const { return enabled_; }

    // The date and time fields; refused (false) while a telegram is armed.
    bool setTime(const QDate& date, const QTime& time);
    QDate date() const { return date_; }
    QTime time() const { return time_; }
    QDateTime at() const { return QDateTime(date_, time_); }
    // Not in the past and at most a week ahead.
    bool plausible(const QDateTime& now) const;

    void arm(const QByteArray& telegram, const QString& messnr);
    bool armed() const { return !telegram_.isEmpty(); }
    const QString& order() const { return messnr_; }
    // The armed telegram once its time has passed (the schedule then ends); empty before.
    QByteArray takeDue(const QDateTime& now);

    // Colours of the two fields: white, red once armed, blinking red and yellow while armed, lime when sent.
    QColor dateColor = Qt::white, timeColor = Qt::white;
    void blink();

private:
    bool enabled_ = false;
    QDate date_;
    QTime time_;
    QByteArray telegram_;
    QString messnr_;
};

} // namespace burnline
