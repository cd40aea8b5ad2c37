// The diagnostic log's buffer file as a restart finds it, whatever a crash
// left in it: its lines are taken for delivery, read as records the way the
// flush reads them, and a failed delivery puts exactly those lines back.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/services/diagnostics/diagnostic_buffer.h"
#include "app/services/diagnostics/diagnostic_record.h"
#include "fuzz/fuzz_target.h"

using Json = nlohmann::ordered_json;

CASORU_FUZZ_TARGET(diagnostic_lines)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QTemporaryDir dir;
    CASORU_FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("offline_logs.jsonl"));
    {
        QFile file(path);
        CASORU_FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    casoru::DiagnosticBuffer buffer(path);
    const QList<QByteArray> lines = casoru::fuzz::finish(buffer.takeForDelivery());
    CASORU_FUZZ_CHECK(lines == casoru::DiagnosticBuffer::splitLines(bytes));
    for (const QByteArray& line : lines) {
        CASORU_FUZZ_CHECK(!line.contains('\n'));
        if (line.trimmed().isEmpty())
            continue;
        const Json record = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (!record.is_object())
            continue;
        const Json shown = casoru::withoutLocalKeys(record);
        for (const auto& [key, value] : shown.items())
            CASORU_FUZZ_CHECK(!key.starts_with('_'));
        const auto level = record.find("level");
        if (level != record.end() && level->is_string())
            (void)casoru::diagnosticSentryLevel(QString::fromStdString(level->get<std::string>()));
        (void)shown.dump(-1, ' ', false, Json::error_handler_t::strict);
    }
    CASORU_FUZZ_CHECK(casoru::fuzz::finish(buffer.finishDelivery(lines)));
    CASORU_FUZZ_CHECK(casoru::fuzz::finish(buffer.readAll()) == lines);
    return 0;
}
