#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/log.h"
#include "core/settings.h"

// Each test gets a fresh application directory and a fresh options table on the default connection.
class TestSettings final : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

    void writeSettingsFile(const QByteArray &content)
    {
        QFile file(m_dir->filePath(QStringLiteral("settings")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static int rowsNamed(const QString &name)
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM orvalooptions WHERE name = :n"));
        q.bindValue(QStringLiteral(":n"), name);
        q.exec();
        q.next();
        return q.value(0).toInt();
    }

    static QVariant storedValue(const QString &name)
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT value FROM orvalooptions WHERE name = :n"));
        q.bindValue(QStringLiteral(":n"), name);
        q.exec();
        return q.next() ? q.value(0) : QVariant();
    }

private slots:

    void init()
    {
        m_dir = new QTemporaryDir;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("t.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(
            QStringLiteral("CREATE TABLE orvalooptions (id INTEGER PRIMARY KEY, name text, value text)")));
    }

    void cleanup()
    {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        Log::set_output_file(QString());
        delete m_dir;
        m_dir = nullptr;
    }

    // Walks the whole registry: every default must be one of the option's own values, and an
    // untouched store must answer each option with that default.
    void registryDefaults()
    {
        Settings settings(m_dir->path());
        QSet<QString> names;
        for (const Setting *s : Settings::registry()) {
            QVERIFY2(!names.contains(s->getName()), qPrintable(s->getName()));
            names.insert(s->getName());
            const Setting::Value def = s->getDefaultValue();
            if (def == Setting::Integer) {
                QCOMPARE(settings.getSetting(*s), QString::number(s->getIntDefaultValue()));
                QVERIFY(settings.checkSetting(*s, QString::number(s->getIntDefaultValue())));
                continue;
            }
            if (def == Setting::String) {
                QCOMPARE(settings.getSetting(*s), s->getStrDefaultValue());
                continue;
            }
            QVERIFY2(s->values().count(def) == 1, qPrintable(s->getName()));
            QVERIFY2(settings.checkSetting(*s, def), qPrintable(s->getName()));
        }
    }

    // Every value of every option is stored as its text and read back, updating the option's one
    // row.
    void roundTripEveryValue()
    {
        Settings settings(m_dir->path());
        for (const Setting *s : Settings::registry()) {
            for (const auto &[value, stored] : s->values()) {
                if (value == Setting::Unset)
                    continue;
                settings.setSetting(*s, value);
                QCOMPARE(storedValue(s->getName()).toString(), stored);
                QVERIFY2(
                    settings.checkSetting(*s, value), qPrintable(s->getName() + QLatin1Char('=') + stored));
            }
            QVERIFY2(rowsNamed(s->getName()) <= 1, qPrintable(s->getName()));
        }
    }

    void integerOptions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored") << QString() << QStringLiteral("6");
        QTest::newRow("number") << QStringLiteral("12") << QStringLiteral("12");
        QTest::newRow("trailing text") << QStringLiteral("7x") << QStringLiteral("6");
    }

    void integerOptions()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        Settings settings(m_dir->path());
        if (!stored.isNull())
            settings.setSetting(Settings::MaxCallCount, stored);
        QCOMPARE(settings.getSetting(Settings::MaxCallCount), expected);
    }

    void unknownStoredValueMatchesNothing()
    {
        Settings settings(m_dir->path());
        settings.setSetting(Settings::UseExternal, QStringLiteral("maybe"));
        QVERIFY(!settings.checkSetting(Settings::UseExternal, Setting::Yes));
        QVERIFY(!settings.checkSetting(Settings::UseExternal, Setting::No));
        QVERIFY(!settings.checkSetting(Settings::UseExternal, Setting::Unset));
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument, Settings::UseExternal.strToValue(QStringLiteral("maybe")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Settings::UseExternal.valueToStr(Setting::Ring));
    }

    void fileOverridesTable()
    {
        writeSettingsFile("EnableChat=1\n"
                          "OutboundDialPrefix=\n"
                          "Weird=a=b\n"
                          "no equals sign\n"
                          "UnknownKey=kept\n"
                          "EnableChat=0\n");
        Settings settings(m_dir->path());
        settings.setSetting(Settings::OutboundDialPrefix, QStringLiteral("9"));
        settings.setSetting(Settings::EnableChat, Setting::Yes);

        // Later lines win, the file beats the table even with an empty value.
        QVERIFY(settings.checkSetting(Settings::EnableChat, Setting::No));
        QCOMPARE(settings.getSetting(Settings::OutboundDialPrefix), QString());
        QCOMPARE(settings.getSetting(QStringLiteral("Weird")), QString());
        QCOMPARE(settings.getSetting(QStringLiteral("UnknownKey")), QStringLiteral("kept"));

        // A file write rewrites the whole map, sorted by name.
        settings.setSetting(QStringLiteral("DatabasePath"), QStringLiteral("/x/orvalo.db"), true);
        QFile file(m_dir->filePath(QStringLiteral("settings")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
            QByteArray("DatabasePath=/x/orvalo.db\nEnableChat=0\nOutboundDialPrefix=\nUnknownKey=kept\n"));
    }

    void unreadableFileLeavesDefaults()
    {
        // A directory where the file should be: cannot be read, nothing overrides.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("settings")));
        Settings settings(m_dir->path());
        settings.setSetting(Settings::EnableChat, Setting::Yes);
        QVERIFY(settings.checkSetting(Settings::EnableChat, Setting::Yes));
    }

    void filePlacement()
    {
        Settings settings(m_dir->path());
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("sip_log"))));
        QCOMPARE(settings.getFilePath(QStringLiteral("sip_log")), m_dir->filePath(QStringLiteral("sip_log")));
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("sip_log"))));
        QCOMPARE(settings.getpwd(), m_dir->path() + QLatin1Char('/'));

        // An application directory that cannot take files (here: a plain file) sends everything to
        // the per-user data directory, sub-folders included.
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
        const QString notADir = m_dir->filePath(QStringLiteral("plainfile"));
        QFile f(notADir);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Settings fallback(notADir);
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(dataDir.startsWith(home.path()));
        QCOMPARE(fallback.settingsFilePath(), dataDir + QStringLiteral("/settings"));
        QCOMPARE(fallback.getFilePath(QStringLiteral("chats/1001.log")),
            dataDir + QStringLiteral("/chats/1001.log"));
        QVERIFY(QFileInfo(dataDir + QStringLiteral("/chats")).isDir());
        qunsetenv("XDG_DATA_HOME");
    }

    void secretsAreMaskedInTheLog()
    {
        Settings settings(m_dir->path());
        const QString logPath = m_dir->filePath(QStringLiteral("log"));
        Log::set_output_file(logPath);
        settings.setSetting(Settings::SessionToken, QStringLiteral("s3cr3t-token"));
        settings.setSetting(Settings::SessionToken, QStringLiteral("other-s3cr3t"));
        settings.setSetting(Settings::LoginUsername, QStringLiteral("alice"));
        settings.setSetting(
            Settings::BriskoCloudApiUrl, QStringLiteral("https://bob:s3cr3t@cloud.example/api/"));
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(!text.contains(QStringLiteral("s3cr3t")));
        QVERIFY(text.contains(QStringLiteral("INSERT SessionToken = ")));
        QVERIFY(text.contains(QStringLiteral("UPDATE SessionToken = ")));
        QVERIFY(text.contains(QStringLiteral("INSERT LoginUsername = alice")));
        QVERIFY(
            text.contains(QStringLiteral("INSERT BriskoCloudApiUrl = https://********@cloud.example/api/")));
        QCOMPARE(settings.getSetting(Settings::SessionToken), QStringLiteral("other-s3cr3t"));
    }

    void loadDefaultSettingsCreatesOneNullRow()
    {
        Settings settings(m_dir->path());
        settings.loadDefaultSettings();
        settings.loadDefaultSettings();
        QCOMPARE(rowsNamed(QStringLiteral("BriskoCloudApiUrl")), 1);
        QVERIFY(storedValue(QStringLiteral("BriskoCloudApiUrl")).isNull());
        QCOMPARE(settings.getSetting(Settings::BriskoCloudApiUrl), QString());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
