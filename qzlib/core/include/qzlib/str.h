#pragma once
// Small conversions shared by every program (QZLIB_STR).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <stdexcept>

namespace qz {

// Process-wide text formats, fixed at start-up and adjusted by the configuration.
struct Formats {
    QChar decimalSeparator = u',';
    QChar listSeparator = u';';
    bool localizedBoolean = false; // switched on by Localized_Boolean, read last at start-up
    // Word pairs (false word, true word) from section String_Constants.
    QString failWord = "fail", passWord = "pass";
    QString inactiveWord = "inaktiv", activeWord = "aktiv";
    QString falseWord = "false", trueWord = "true";
    QString neinWord = "nein", jaWord = "ja";
    QString ausWord = "aus", einWord = "ein";
};
Formats& formats();

// The date that stands for "no date".
inline QDate NoDate() {
    return QDate(2099, 12, 31);
}

struct ConvertError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool IsTrueWord(const QString& text);
QString BoolWord(bool value);
int BoolToInt(bool value);
QChar BoolToChar(bool value);
QString FieldOf(const QString& text, int n);
int IntFieldOf(const QString& text, int n);
QString FieldOfChar(QChar separator, int n, const QString& text);
int IntFieldOfComma(const QString& text, int n);
QStringList SplitCsv(const QString& text);
QString JoinQuotedCsv(const QStringList& lines);
QString ZeroPad(long long value, int n);
QString PadRight(const QString& text, int n);
QString FormatFixed(int decimals, double value);
// Lenient reading; throws ConvertError when the cleaned text is no number.
double ParseFloat(const QString& text);
bool TryParseFloat(const QString& text, double& value);
QString DateTimeStamp(const QDateTime& t);
QString TimeOfDayText(const QDateTime& t);
QDate DateFromYmd(const QString& text);
QTime TimeFromHms(const QString& text);
QString MakeIdent(const QString& text);
QString ReplaceAllText(const QString& text, const QString& search, const QString& replacement);
QString BitString16(quint16 value);
bool IsNumericText(const QString& text);
int TextChecksum(const QString& text);
// Strict decimal integer (optional sign, surrounding blanks allowed).
bool TryParseInt(const QString& text, int& value);

} // namespace qz
