/*
 * Builds the outgoing command telegrams: a letter, comma-separated integers and ';', or fixed
 * strings for commands without values. Scaled turns a value in its unit into the integer sent on
 * the link.
 */
#include "protocol/telegrams.h"

#include <cmath>

namespace protocol {

qint64 Scaled(double value, double factor) {
    const double x = value * factor;
    if (!std::isfinite(x)) return 0;
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5) return qint64(lower);
    if (diff > 0.5) return qint64(lower) + 1;
    // Exact halves only: the lower neighbour is kept if it is even, otherwise the upper one is
    // taken.
    return std::fmod(lower, 2.0) == 0.0 ? qint64(lower) : qint64(lower) + 1;
}

// An empty list gives just the letter and ';'; the reserve is only a capacity hint of about eight
// bytes per field.
QByteArray Telegram(char letter, const QList<qint64>& fields) {
    QByteArray t;
    t.reserve(1 + fields.size() * 8);
    t.append(letter);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) t.append(',');
        t.append(QByteArray::number(fields[i]));
    }
    t.append(';');
    return t;
}

QByteArray StatusRequest() {
    return "Z;";
}
QByteArray RecordRequest() {
    return "D;";
}
QByteArray Continue() {
    return "F;";
}
QByteArray Stop() {
    return "A0;";
}
QByteArray StopBySwitchOffCriteria() {
    return "A1;";
}
QByteArray LogOff() {
    return "M;";
}
QByteArray HvModeOff() {
    return "Q1,0;";
}

QByteArray SetClock(const QDateTime& now) {
    // Two-digit year, for example "T240131123456;".
    return "T" + now.toString(QStringLiteral("yyMMddHHmmss")).toLatin1() + ";";
}

QByteArray HvModeOn(double hvTemperature) {
    // The temperature is sent in tenths: 150.0 gives "Q1,1,1500;".
    return Telegram('Q', {1, 1, Scaled(hvTemperature, 10)});
}

QByteArray SendConfig(const SendConfigValues& v) {
    return Telegram('I', {Scaled(v.Ruhetemp, 10), v.U_max_Prozent, v.DAC_Min, v.DAC_Max,
                          Scaled(v.DAC_Faktor_pos, 1000), Scaled(v.DAC_Faktor_neg, 1000), Scaled(v.Rampe_VPS),
                          Scaled(v.Luefter_Einschalttemp, 10), Scaled(v.Luefter_Drehzahl)});
}

QByteArray ManualTelegram(const ManualSetpoints& v) {
    return Telegram('C', {Scaled(v.Solltemp, 10), Scaled(v.Sollspannungpos), Scaled(v.MaxStrompos, 1000),
                          Scaled(v.MaxStromGesamtpos, 1000), Scaled(v.Sollspannungneg),
                          Scaled(v.MaxStromneg, 1000), Scaled(v.MaxStromGesamtneg, 1000),
                          Scaled(v.UGate, 100), Scaled(v.IGatemaxPos, 100), Scaled(v.IGatemaxNeg, 100)});
}

} // namespace protocol
