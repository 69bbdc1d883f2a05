#pragma once
// The record answer "D": one measurement data set of the controller.
#include "protocol/names.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <records/auftragskopf.h>
#include <records/messdaten.h>

namespace protocol {

constexpr int kRecordFieldCount = 143;

struct RecordAnswer {
    int number = 0;           // field 1
    QDateTime time;           // field 2 (31.12.2099 when missing or invalid)
    int event = 0;            // field 3
    int eventPosition = 0;    // field 4
    int remainingSeconds = 0; // field 5
    // The measured fields 6 … 143 with their divisors applied. Order key, time stamp, record number,
    // event text and hours since start are not set here: see ToMessdaten.
    htrb::TMessdaten values;

    bool operator==(const RecordAnswer&) const = default;
};

// Decodes the fields of a record frame (everything after the letter "D"); a missing or malformed field
// reads as 0.
RecordAnswer DecodeRecordAnswer(QByteArrayView fields);

// The record only when the answer decodes completely: exactly 143 fields, every number field an integer,
// a record number from 1 and a time stamp of 12 or 14 digits. Otherwise none, and `problem` (German)
// says what is wrong, so an answer mixed with another one is never taken for a record.
std::optional<RecordAnswer> DecodeCompleteRecordAnswer(QByteArrayView fields, QString* problem = nullptr);

// The measurement record to store for the given order: its key, the record number and time stamp, the
// event text (cut to 40 characters) and the hours since start (total duration - remaining time).
htrb::TMessdaten ToMessdaten(const RecordAnswer& answer, const htrb::TAuftragskopf& order,
                             const MessageNames& names);

// The whole answer frame "D…#" (used by the controller simulator); the time stamp with 14 digits.
QByteArray EncodeRecordAnswer(const RecordAnswer& answer);

} // namespace protocol
