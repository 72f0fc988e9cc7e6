#include "core/settings.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>

#include "core/asset.h"
#include "core/log.h"

namespace {
using V = Setting::Value;

Setting boolean(const char *name, V defaultValue)
{
    return Setting(QLatin1String(name),
        {{V::Unset, QString()}, {V::No, QStringLiteral("0")}, {V::Yes, QStringLiteral("1")}}, defaultValue);
}

Setting freeText(const char *name)
{
    return Setting(QLatin1String(name), {{V::Unset, QString()}}, V::Unset);
}

Setting integer(const char *name, int defaultValue)
{
    return Setting(QLatin1String(name), V::Integer, defaultValue);
}

QString maskFor(const QString &name, const QString &value)
{
    if (Settings::isSecret(name) && !value.isEmpty())
        return QStringLiteral("********");
    // An address may carry a user and password ("https://user:password@host/").
    static const QRegularExpression credentials(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/@]*@"));
    return QString(value).replace(credentials, QStringLiteral("\\1********@"));
}
} // namespace

const Setting Settings::ForegroundOnIncomingCall = boolean("ForegroundOnIncomingCall", V::No);
const Setting Settings::UseExternal = boolean("UseExternal", V::No);
const Setting Settings::UseExternalOn = Setting(QStringLiteral("UseExternalOn"),
    {{V::Unset, QString()}, {V::Ring, QStringLiteral("ring")}, {V::Answered, QStringLiteral("answered")}},
    V::Ring);
const Setting Settings::AnswerFirstIfMany = boolean("AnswerFirstIfMany", V::No);
const Setting Settings::HideExternalInboundCalls = boolean("HideExternalInboundCalls", V::No);
const Setting Settings::CorporateDirectoryInternal = boolean("CorporateDirectoryInternal", V::No);
const Setting Settings::CorporateDirectoryExternal = boolean("CorporateDirectoryExternal", V::No);
const Setting Settings::SeparateCorporateDirectory = boolean("SeparateCorporateDirectory", V::No);
const Setting Settings::IncludeUserPhonesInDirectory = boolean("IncludeUserPhonesInDirectory", V::No);
const Setting Settings::SortCorporateDirectoryBy = Setting(QStringLiteral("SortCorporateDirectoryBy"),
    {{V::Unset, QString()}, {V::Username, QStringLiteral("username")},
        {V::Extension, QStringLiteral("extension")}},
    V::Username);
const Setting Settings::EnableRTCP = boolean("EnableRTCP", V::No);
const Setting Settings::EnableSIPLog = boolean("EnableSIPLog", V::No);
const Setting Settings::EnableConnectionTest = boolean("EnableConnectionTest", V::No);
const Setting Settings::EnableVideo = boolean("EnableVideo", V::No);
const Setting Settings::EnableChat = boolean("EnableChat", V::No);
const Setting Settings::EnableSpeedDialsTab = boolean("EnableSpeedDialsTab", V::No);
const Setting Settings::EnableContactDetailsTab = boolean("EnableContactDetailsTab", V::No);
const Setting Settings::EnableCallProgressTab = boolean("EnableCallProgressTab", V::No);
const Setting Settings::EnableFaxButton = boolean("EnableFaxButton", V::No);
const Setting Settings::OperatorExtension = freeText("OperatorExtension");
const Setting Settings::Microphone = freeText("Microphone");
const Setting Settings::Speaker = freeText("Speaker");
const Setting Settings::Ringer = freeText("Ringer");
const Setting Settings::BriskoCloudApiUrl = freeText("BriskoCloudApiUrl");
const Setting Settings::LoginUsername = freeText("LoginUsername");
const Setting Settings::LoginCompanycode = freeText("LoginCompanycode");
const Setting Settings::UserDir = Setting(QStringLiteral("UserDir"), V::String, QString());
const Setting Settings::ContactLookup = freeText("ContactLookup");
const Setting Settings::AuthenticationToken = freeText("AuthenticationToken");
const Setting Settings::SessionToken = freeText("SessionToken");
const Setting Settings::UnattendedTransferOnDrop = boolean("UnattendedTransferOnDrop", V::Yes);
const Setting Settings::AttendedTransferOnDrop = boolean("AttendedTransferOnDrop", V::No);
const Setting Settings::OutboundDialPrefix = freeText("OutboundDialPrefix");
const Setting Settings::IncomingCallDirectoryLookup = boolean("IncomingCallDirectoryLookup", V::No);
const Setting Settings::LookupCallOnAnswer = boolean("LookupCallOnAnswer", V::No);
const Setting Settings::IssuesApiUrl = freeText("IssuesApiUrl");
const Setting Settings::IssuesApiToken = freeText("IssuesApiToken");
const Setting Settings::MainWindowHeight = freeText("MainWindowHeight");
const Setting Settings::MainWindowWidth = freeText("MainWindowWidth");
const Setting Settings::AutoRegisterOnStartupOrLogin = boolean("AutoRegisterOnStartupOrLogin", V::Yes);
const Setting Settings::ChatSupportsExtension = boolean("ChatSupportsExtension", V::Yes);
const Setting Settings::ChatSupportsTelephoneNumber = boolean("ChatSupportsTelephoneNumber", V::Yes);
const Setting Settings::ChatSupportsContact = boolean("ChatSupportsContact", V::Yes);
const Setting Settings::FooterDisplay = boolean("FooterDisplay", V::Yes);
const Setting Settings::FooterShowCompany = boolean("FooterShowCompany", V::Yes);
const Setting Settings::FooterCompanyname = freeText("FooterCompanyname");
const Setting Settings::FooterShowUser = boolean("FooterShowUser", V::Yes);
const Setting Settings::FooterUsername = freeText("FooterUsername");
const Setting Settings::MaxCallCount = integer("MaxCallCount", 6);
const Setting Settings::CallLabelTopLeftText = Setting(QStringLiteral("CallLabelTopLeftText"),
    {{V::Unset, QString()}, {V::ShortGreeting, QStringLiteral("shortgreeting")},
        {V::ContactName, QStringLiteral("contactname")}},
    V::Unset);
const Setting Settings::EnableRecentCallsWindow = boolean("EnableRecentCallsWindow", V::Yes);
const Setting Settings::RecentCallsLimit = integer("RecentCallsLimit", 10);

const std::vector<const Setting *> &Settings::registry()
{
    static const std::vector<const Setting *> all {
        &ForegroundOnIncomingCall,
        &UseExternal,
        &UseExternalOn,
        &AnswerFirstIfMany,
        &HideExternalInboundCalls,
        &CorporateDirectoryInternal,
        &CorporateDirectoryExternal,
        &SeparateCorporateDirectory,
        &IncludeUserPhonesInDirectory,
        &SortCorporateDirectoryBy,
        &EnableRTCP,
        &EnableSIPLog,
        &EnableConnectionTest,
        &EnableVideo,
        &EnableChat,
        &EnableSpeedDialsTab,
        &EnableContactDetailsTab,
        &EnableCallProgressTab,
        &EnableFaxButton,
        &OperatorExtension,
        &Microphone,
        &Speaker,
        &Ringer,
        &BriskoCloudApiUrl,
        &LoginUsername,
        &LoginCompanycode,
        &UserDir,
        &ContactLookup,
        &AuthenticationToken,
        &SessionToken,
        &UnattendedTransferOnDrop,
        &AttendedTransferOnDrop,
        &OutboundDialPrefix,
        &IncomingCallDirectoryLookup,
        &LookupCallOnAnswer,
        &IssuesApiUrl,
        &IssuesApiToken,
        &MainWindowHeight,
        &MainWindowWidth,
        &AutoRegisterOnStartupOrLogin,
        &ChatSupportsExtension,
        &ChatSupportsTelephoneNumber,
        &ChatSupportsContact,
        &FooterDisplay,
        &FooterShowCompany,
        &FooterCompanyname,
        &FooterShowUser,
        &FooterUsername,
        &MaxCallCount,
        &CallLabelTopLeftText,
        &EnableRecentCallsWindow,
        &RecentCallsLimit,
    };
    return all;
}

bool Settings::isSecret(const QString &name)
{
    return name == AuthenticationToken.getName() || name == SessionToken.getName()
        || name == IssuesApiToken.getName() || name.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || name.compare(QLatin1String("accesspin"), Qt::CaseInsensitive) == 0;
}

Settings::Settings(const QString &appDir)
    : m_appDir(appDir)
    , m_installed(!Asset::sharedDataDir(appDir).isEmpty())
{
    m_settingsPath = getFilePath(QStringLiteral("settings"));
    loadFile();
}

QString Settings::getFilePath(const QString &name) const
{
    const QString candidate = m_appDir + QLatin1Char('/') + name;
    QFile file(candidate);
    // An installed executable's directory is shared by every user (and writable by root): never
    // beside it.
    if (!m_installed && file.open(QIODevice::Append)) {
        file.close();
        return candidate;
    }

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    static const QRegularExpression parts(QStringLiteral("^(.*/|.*\\\\)?(\\.*.*?)(\\.[^.]+?|)$"));
    const QRegularExpressionMatch match = parts.match(name);
    const QString dirPart = match.captured(1);
    const QString baseName = match.captured(2);
    const QString extension = match.captured(3);
    QDir().mkpath(dataDir + QLatin1Char('/') + dirPart);
    return dataDir + QLatin1Char('/') + dirPart + baseName + extension;
}

QString Settings::getpwd() const
{
    return m_appDir + QLatin1Char('/');
}

void Settings::loadFile()
{
    QFile file(m_settingsPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QString content = QString::fromUtf8(file.readAll());
    for (const QString &line : content.split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 2)
            m_overrides[parts.at(0)] = parts.at(1);
    }
}

void Settings::saveFile() const
{
    QFile file(m_settingsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        LOG(QStringLiteral("Cannot write settings file ") + m_settingsPath + QStringLiteral(": ")
            + file.errorString());
        return;
    }
    QByteArray content;
    for (const auto &[name, value] : m_overrides)
        content += (name + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8();
    file.write(content);
}

QString Settings::getSetting(const QString &name) const
{
    if (const auto it = m_overrides.find(name); it != m_overrides.end())
        return it->second;
    if (!QSqlDatabase::contains(QLatin1String(QSqlDatabase::defaultConnection)))
        return QString();
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    if (!db.isOpen())
        return QString();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM orvalooptions WHERE name = :name"));
    query.bindValue(QStringLiteral(":name"), name);
    if (query.exec() && query.next())
        return query.value(0).toString();
    return QString();
}

void Settings::setSetting(const QString &name, const QString &value, bool toFile)
{
    if (toFile) {
        m_overrides[name] = value;
        saveFile();
        return;
    }
    writeDatabase(name, value);
}

void Settings::writeDatabase(const QString &name, const QString &value)
{
    QString error;
    if (!writeRow(name, value, &error))
        LOG(error);
}

bool Settings::writeRow(const QString &name, const QString &value, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    if (!db.isOpen()) {
        *error = QStringLiteral("Cannot store ") + name + QStringLiteral(": the database is not open");
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT ROWID FROM orvalooptions WHERE name = :name"));
    query.bindValue(QStringLiteral(":name"), name);
    const bool exists = query.exec() && query.next();
    query.finish();

    QSqlQuery write(db);
    if (exists) {
        LOG(QStringLiteral("UPDATE ") + name + QStringLiteral(" = ") + maskFor(name, value));
        write.prepare(QStringLiteral("UPDATE orvalooptions SET value = :value WHERE name = :name"));
    } else {
        LOG(QStringLiteral("INSERT ") + name + QStringLiteral(" = ") + maskFor(name, value));
        write.prepare(QStringLiteral("INSERT INTO orvalooptions (name, value) VALUES(:name, :value)"));
    }
    write.bindValue(QStringLiteral(":name"), name);
    write.bindValue(QStringLiteral(":value"), value);
    if (write.exec())
        return true;
    *error = write.lastError().text();
    return false;
}

bool Settings::setSettings(const QList<std::pair<QString, QString>> &values, QString *error)
{
    QString text;
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    bool ok = db.isOpen() && db.transaction();
    if (!ok)
        text = db.isOpen() ? db.lastError().text() : QStringLiteral("the database is not open");
    for (auto it = values.begin(); ok && it != values.end(); ++it)
        ok = writeRow(it->first, it->second, &text);
    if (ok && !db.commit()) {
        ok = false;
        text = db.lastError().text();
    }
    if (!ok) {
        if (db.isOpen())
            db.rollback();
        LOG(QStringLiteral("Options not stored: ") + text);
        if (error)
            *error = text;
    }
    return ok;
}

QString Settings::getSetting(const Setting &setting) const
{
    const QString stored = getSetting(setting.getName());
    switch (setting.getDefaultValue()) {
    case Setting::Integer: {
        bool ok = false;
        stored.toInt(&ok, 10);
        return ok ? stored : QString::number(setting.getIntDefaultValue());
    }
    case Setting::String:
        return stored.isEmpty() ? setting.getStrDefaultValue() : stored;
    default:
        return stored;
    }
}

int Settings::getIntSetting(const Setting &setting) const
{
    return getSetting(setting).toInt();
}

bool Settings::checkSetting(const Setting &setting, Setting::Value value) const
{
    const QString stored = getSetting(setting.getName());
    if (stored.isEmpty())
        return setting.getDefaultValue() == value;
    try {
        return setting.strToValue(stored) == value;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

bool Settings::checkSetting(const Setting &setting, const QString &text) const
{
    const QString stored = getSetting(setting.getName());
    if (!stored.isEmpty())
        return stored == text;
    if (setting.getDefaultValue() == Setting::Integer) {
        bool ok = false;
        const int parsed = text.toInt(&ok, 10);
        return ok && parsed == setting.getIntDefaultValue();
    }
    try {
        return text == setting.valueToStr(setting.getDefaultValue());
    } catch (const std::invalid_argument &) {
        return false;
    }
}

void Settings::setSetting(const Setting &setting, Setting::Value value)
{
    writeDatabase(setting.getName(), setting.valueToStr(value));
}

void Settings::setSetting(const Setting &setting, const QString &text)
{
    writeDatabase(setting.getName(), text);
}

void Settings::setSetting(const Setting &setting, int value)
{
    writeDatabase(setting.getName(), QString::number(value));
}

void Settings::loadDefaultSettings()
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    const QString name = BriskoCloudApiUrl.getName();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT ROWID FROM orvalooptions WHERE name = :name"));
    query.bindValue(QStringLiteral(":name"), name);
    if (query.exec() && query.next())
        return;
    query.finish();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO orvalooptions (name) VALUES(:name)"));
    insert.bindValue(QStringLiteral(":name"), name);
    const bool ok = insert.exec();
    LOG(QString::number(ok ? 1 : 0));
}
