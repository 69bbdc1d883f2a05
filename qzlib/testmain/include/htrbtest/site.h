#pragma once
// A throw-away installation folder for tests: runs the real start-up in a temporary directory,
// answers every dialog without blocking and records what was asked.
#include <qzlib/dialogs.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

namespace htrbtest {

class TestSite {
public:
    explicit TestSite(QString exeName = QStringLiteral("HTRBTEST"), QStringList args = {}) {
        dialogs_ = std::make_shared<std::vector<qz::DialogRequest>>();
        auto seen = dialogs_;
        auto answers = answers_;
        qz::SetDialogAnswerer([seen, answers](const qz::DialogRequest& r) {
            seen->push_back(r);
            if (!answers->empty()) {
                const qz::DialogAnswer a = answers->front();
                answers->erase(answers->begin());
                return qz::DialogResult{a, {}};
            }
            // Ignore keeps a start without configuration file going.
            if (r.kind == qz::DialogKind::AbortIgnore) return qz::DialogResult{qz::DialogAnswer::Ignore, {}};
            if (r.kind == qz::DialogKind::YesNo || r.kind == qz::DialogKind::YesNoCancel)
                return qz::DialogResult{qz::DialogAnswer::Yes, {}};
            if (r.kind == qz::DialogKind::Warning) return qz::DialogResult{qz::DialogAnswer::No, {}};
            return qz::DialogResult{qz::DialogAnswer::Ok, {}};
        });
        // The site sits one level down so that the shared folder above it (QZSOFTPath) is private too.
        root_ = QDir(dir_.path()).filePath(QStringLiteral("site"));
        QDir().mkpath(root_);
        exe_ = QDir(root_).filePath(exeName);
        args_ = std::move(args);
    }
    ~TestSite() {
        qz::CloseLog();
        qz::QZShutdown();
        qz::IniReset(QString()); // the next test must not write into this site's deleted folder
        qz::paths() = {};
        qz::ClearVars();
        qz::SetDialogAnswerer({});
    }

    // Writes Config/KALMERON.INI before start-up.
    void writeIni(const QByteArray& content) const {
        QDir().mkpath(path("Config"));
        QFile f(path("Config/KALMERON.INI"));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }

    qz::StartupResult start(bool singleInstance = false) {
        qz::StartupOptions o;
        o.executablePath = exe_;
        o.currentDirectory = root_;
        o.args = args_;
        o.productName = QStringLiteral("HTRB 519");
        o.fileVersion = QStringLiteral("1.0.0.0");
        o.singleInstance = singleInstance;
        return qz::QZStartup(o);
    }

    QString root() const { return root_; }
    QString path(const QString& rel) const { return QDir(root_).filePath(rel); }
    QByteArray iniBytes() const {
        QFile f(path("Config/KALMERON.INI"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Answers for the next dialogs, in order; afterwards the defaults apply.
    void answerNext(qz::DialogAnswer a) { answers_->push_back(a); }
    const std::vector<qz::DialogRequest>& dialogs() const { return *dialogs_; }

private:
    QTemporaryDir dir_;
    QString root_;
    QString exe_;
    QStringList args_;
    std::shared_ptr<std::vector<qz::DialogRequest>> dialogs_;
    std::shared_ptr<std::vector<qz::DialogAnswer>> answers_ =
        std::make_shared<std::vector<qz::DialogAnswer>>();
};

} // namespace htrbtest
