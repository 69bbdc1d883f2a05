#pragma once
// Texts of the controller's event and fault numbers.
#include <QHash>
#include <QString>
#include <array>

namespace protocol {

class MessageNames {
public:
    static constexpr int TableSize = 41; // index 0 .. 40
    static constexpr int MaxNameLength = 40;

    // The built-in tables.
    MessageNames();

    // Replaces entries from configuration values keyed "E01" … "E40" and "F01" … "F40" (the caller reads
    // them from sections Events and Fehler); each value is cut to 40 characters. Other keys are ignored.
    void applyOverrides(const QHash<QString, QString>& values);

    const QString& eventEntry(int index) const { return events_[index]; }
    const QString& faultEntry(int index) const { return faults_[index]; }

    QString EventName(int number, int position) const;
    QString FaultName(int number, int position) const;

private:
    std::array<QString, TableSize> events_;
    std::array<QString, TableSize> faults_;
};

} // namespace protocol
