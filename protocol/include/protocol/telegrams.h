#pragma once
// Telegrams from the program to the strand controller: command letter, fields separated by ",", ";".
#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace protocol {

// value × factor rounded to the nearest integer, halves to the even neighbour.
qint64 Scaled(double value, double factor = 1.0);

// Joins already scaled fields into a telegram: letter, fields separated by ",", then ";".
QByteArray Telegram(char letter, const QList<qint64>& fields);

QByteArray StatusRequest();                // "Z;"
QByteArray RecordRequest();                // "D;"
QByteArray SetClock(const QDateTime& now); // "T" + yymmddhhnnss + ";"
QByteArray Continue();                     // "F;"
QByteArray Stop();                         // "A0;"
QByteArray StopBySwitchOffCriteria();      // "A1;"
QByteArray LogOff();                       // "M;" (also clears the controller)
QByteArray HvModeOn(double hvTemperature); // "Q1,1," + temperature × 10 + ";"
QByteArray HvModeOff();                    // "Q1,0;"

// Values of the configuration telegram "I" (strand section of the configuration; rest temperature from
// section Programm). Defaults are those of the configuration.
struct SendConfigValues {
    int Ruhetemp = 30; // °C
    int U_max_Prozent = 110;
    int DAC_Min = 50;
    int DAC_Max = 3000;
    double DAC_Faktor_pos = 1.5;
    double DAC_Faktor_neg = 1.5;
    double Rampe_VPS = 50;
    double Luefter_Einschalttemp = 0; // °C; key "Lüfter_Einschalttemp"
    double Luefter_Drehzahl = 0;      // key "Lüfter_Drehzahl"
};
QByteArray SendConfig(const SendConfigValues& values);

// Manual setpoints of the telegram "C", named by their configuration keys.
struct ManualSetpoints {
    double Solltemp = 0;          // °C
    double Sollspannungpos = 0;   // V
    double MaxStrompos = 0;       // mA
    double MaxStromGesamtpos = 0; // mA
    double Sollspannungneg = 0;   // V
    double MaxStromneg = 0;       // mA
    double MaxStromGesamtneg = 0; // mA
    double UGate = 0;             // V
    double IGatemaxPos = 0;       // mA
    double IGatemaxNeg = 0;       // mA
};
QByteArray ManualTelegram(const ManualSetpoints& values);

} // namespace protocol
