#pragma once
// Decoding of the comma-separated fields of a controller answer.
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <vector>

namespace protocol {

// The date the controller link uses for "no date".
inline QDate NoDate() {
    return QDate(2099, 12, 31);
}

// Integer field: trimmed, then the leading run of "+", "-", ",", "." and digits read as a decimal
// integer; an empty run or a run that is no integer (e.g. "12.5") reads as 0.
int IntField(QByteArrayView field);

// Date-time field of 14 (yyyymmddhhnnss) or 12 (yymmddhhnnss) digits. A missing or invalid date gives
// 31.12.2099, a missing or invalid time 00:00:00.
QDateTime DateTimeField(QByteArrayView field);

// Text field: taken unchanged (the link carries Windows-1252 text).
QString TextField(QByteArrayView field);

// Splits an answer body at ","; fields are numbered from 1 and a missing field is empty. The list views
// the body, which must outlive it.
class FieldList {
public:
    FieldList() = default;
    explicit FieldList(QByteArrayView body);

    int count() const { return int(fields_.size()); }
    QByteArrayView at(int number) const;
    int integer(int number) const { return IntField(at(number)); }
    QDateTime dateTime(int number) const { return DateTimeField(at(number)); }
    QString text(int number) const { return TextField(at(number)); }

private:
    std::vector<QByteArrayView> fields_;
};

// Windows-1252 bytes to text and back; characters outside the code page become "?".
QString FromCp1252(QByteArrayView bytes);
QByteArray ToCp1252(const QString& text);

} // namespace protocol
