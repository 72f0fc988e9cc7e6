#include <array>
#include <memory>

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "cloud/contract.h"
#include "cloud/kesapi.h"
#include "core/log.h"
#include "core/settings.h"

namespace {
constexpr int Wait = 10000;
const QByteArray TokenAuth("Basic dG9rLTdReDo="); // base64 of "tok-7Qx:"

// One request as the server read it: the head (request line and headers, as sent) and the body.
struct Received
{
    QByteArray path, head, body;

    qsizetype at(const QByteArray &name) const { return head.indexOf(QByteArray("\r\n" + name + ':')); }

    QByteArray header(const QByteArray &name) const
    {
        const QRegularExpression re(QStringLiteral("\r\n%1: ([^\r]*)").arg(QLatin1String(name)));
        return re.match(QLatin1String(head)).captured(1).toLatin1();
    }
};

// HTTPS/1.1 on 127.0.0.1: records each request, sets a session cookie, answers "Hello". A path
// ending in "status/NNN" is answered with that status, one ending in "hangup" gets no answer.
class HttpsServer final : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    QList<Received> received;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] { read(socket, *buffer); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void read(QSslSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        Received r {buffer.left(buffer.indexOf("\r\n")).split(' ').value(1), buffer.left(end), {}};
        const qsizetype length = r.header("Content-Length").toLongLong();
        if (end < 0 || buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        buffer.clear();
        received.append(r);
        if (r.path.endsWith("hangup"))
            return socket->abort();
        const QByteArray status = r.path.contains("status/") ? r.path.right(3) : QByteArray("200");
        socket->write("HTTP/1.1 " + status + " X\r\nSet-Cookie: sid=s3ss10n; Path=/\r\n"
            + "Content-Length: 5\r\nConnection: close\r\n\r\nHello");
        socket->disconnectFromHost();
    }
};
} // namespace

class TestKesapi final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certDir;
    HttpsServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;

    QString base(const QString &pattern) const { return pattern.arg(m_server.serverPort()); }

    // Issues one request and waits for its handler; true when the server read it (the last record).
    template <typename Issue> bool roundTrip(Issue issue)
    {
        const qsizetype before = m_server.received.size();
        bool done = false;
        issue([&done](QNetworkReply *) { done = true; });
        return QTest::qWaitFor([&done] { return done; }, Wait) && m_server.received.size() > before;
    }

    bool hello(Kesapi &api)
    {
        return roundTrip([&api](ReplyHandler h) { api.post(Contract::Hello, std::move(h)); });
    }

    static QByteArray logText()
    {
        QFile file(Log::output_file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:

    void initTestCase()
    {
        QVERIFY(QSslSocket::supportsSsl());
        const QString keyPath = m_certDir.filePath(QStringLiteral("key.pem"));
        const QString certPath = m_certDir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            QStringLiteral("req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1")
                    .split(QLatin1Char(' '))
                << QStringLiteral("-keyout") << keyPath << QStringLiteral("-out") << certPath);
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        m_server.certificate = QSslCertificate::fromPath(certPath).value(0);
        QFile keyFile(keyPath);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        m_server.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        QVERIFY(!m_server.certificate.isNull() && !m_server.key.isNull());
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("t.db")));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(
            QStringLiteral("CREATE TABLE orvalooptions (id INTEGER PRIMARY KEY, name text, value text)")));
        Log::set_output_file(m_dir->filePath(QStringLiteral("log")));
        m_settings = std::make_unique<Settings>(m_dir->path());
        m_settings->setSetting(Settings::BriskoCloudApiUrl, base(QStringLiteral("https://127.0.0.1:%1")));
    }

    void cleanup()
    {
        m_settings.reset();
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
        Log::set_output_file(QString());
        m_dir.reset();
    }

    // The address is a plain concatenation below an https base, whatever scheme the base had and
    // whether it came from the store or later; the fixed headers come in order, the body as sent.
    void addressAndHeaders_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("fax");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("stored base with path and slash")
            << "https://127.0.0.1:%1/briskogui/" << true << false
            << QByteArray("/briskogui//cloudapi/kvusers/v1/hello");
        QTest::newRow("http base set later")
            << "http://127.0.0.1:%1" << false << false << QByteArray("/cloudapi/kvusers/v1/hello");
        QTest::newRow("fax family") << "https://127.0.0.1:%1" << false << true
                                    << QByteArray("/faxapi/faxcdrs/v1/view?callextref=R1");
    }

    void addressAndHeaders()
    {
        QFETCH(QString, base);
        QFETCH(bool, stored);
        QFETCH(bool, fax);
        QFETCH(QByteArray, path);
        if (stored)
            m_settings->setSetting(Settings::BriskoCloudApiUrl, this->base(base));
        Kesapi api(*m_settings);
        if (!stored)
            api.setBriskoCloudApiUrl(this->base(base));
        api.setLogin(QStringLiteral("tok-7Qx"));
        const QJsonObject body {{QStringLiteral("name"), QStringLiteral("Zoë")}};
        QVERIFY(roundTrip([&](ReplyHandler h) {
            if (fax)
                api.faxpost(Contract::FaxViewPrefix + QStringLiteral("R1"), body, std::move(h));
            else
                api.post(Contract::Hello, body, std::move(h));
        }));
        const Received r = m_server.received.last();
        QCOMPARE(r.path, path);
        QCOMPARE(r.header("User-Agent"), QByteArray("Orvalo"));
        QCOMPARE(r.header("X-Custom-User-Agent"), QByteArray("Orvalo"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Authorization"), TokenAuth);
        QVERIFY(r.at("User-Agent") < r.at("X-Custom-User-Agent"));
        QVERIFY(r.at("X-Custom-User-Agent") < r.at("Content-Type"));
        QVERIFY(r.at("Content-Type") < r.at("Authorization"));
        QCOMPARE(QJsonDocument::fromJson(r.body).object(), body);
        const QByteArray logged
            = "Calling https://" + this->base(QStringLiteral("127.0.0.1:%1")).toUtf8() + path;
        QVERIFY(logText().contains(logged));
    }

    // Both credential forms: the value sent, the value a restart reuses, and nothing of either in
    // the log (nor a password written into the base address).
    void credentials_data()
    {
        QTest::addColumn<QStringList>("login");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("token") << QStringList {QStringLiteral("tok-7Qx")} << TokenAuth;
        QTest::newRow("company, user, password")
            << QStringList {QStringLiteral("ACME"), QStringLiteral("anna"), QStringLiteral("pässwörd")}
            << QByteArray("Basic YW5uYUBBQ01FOnDDpHNzd8O2cmQ="); // "anna@ACME:pässwörd" in UTF-8
    }

    void credentials()
    {
        QFETCH(QStringList, login);
        QFETCH(QByteArray, expected);
        {
            Kesapi api(*m_settings);
            api.setBriskoCloudApiUrl(base(QStringLiteral("https://op:hunter2@127.0.0.1:%1")));
            if (login.size() == 1)
                api.setLogin(login[0]);
            else
                api.setLogin(login[0], login[1], login[2]);
            QVERIFY(hello(api));
            QCOMPARE(m_server.received.last().header("Authorization"), expected);
        }
        QCOMPARE(m_settings->getSetting(Settings::SessionToken).toUtf8(), expected);
        Kesapi restarted(*m_settings);
        QVERIFY(hello(restarted));
        QCOMPARE(m_server.received.last().header("Authorization"), expected);

        const QByteArray log = logText();
        QVERIFY(log.contains("Calling https://"));
        const QStringList secrets = QStringList {login.last(), QStringLiteral("hunter2")};
        for (const QString &secret : secrets)
            QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
        QVERIFY(!log.contains(expected.mid(6)));
    }

    void cookiesUntilLogout()
    {
        Kesapi api(*m_settings);
        api.setLogin(QStringLiteral("tok-7Qx"));
        QVERIFY(hello(api));
        QVERIFY(hello(api));
        QCOMPARE(m_server.received.last().header("Cookie"), QByteArray("sid=s3ss10n"));
        api.logout();
        QVERIFY(hello(api));
        QCOMPARE(m_server.received.last().at("Cookie"), -1);
        QCOMPARE(m_server.received.last().header("Authorization"), TokenAuth);
    }

    // Requests in flight together, answered, refused, cut off and multipart: each handler runs
    // once on this thread with a readable reply; reply and multipart body are released after.
    void eachHandlerOnceThenReleased()
    {
        Kesapi api(*m_settings);
        api.setLogin(QStringLiteral("tok-7Qx"));
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart fax;
        fax.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"fax\""));
        fax.setBody("%PDF-1.4 page");
        multipart->append(fax);
        const QPointer<QHttpMultiPart> multipartAlive(multipart);

        struct Outcome
        {
            int calls = 0;
            QVariant status;
            QByteArray body;
            QPointer<QNetworkReply> reply;
        };

        std::array<Outcome, 4> out;
        auto handler = [&](int i) {
            return [&, i](QNetworkReply *reply) {
                QCOMPARE(QThread::currentThread(), thread());
                out[i] = {out[i].calls + 1, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute),
                    reply->readAll(), reply};
            };
        };
        api.post(Contract::Hello, handler(0));
        api.post(QStringLiteral("t/status/401"), handler(1));
        api.post(QStringLiteral("t/hangup"), handler(2));
        api.faxpost(Contract::SendFax, multipart, handler(3));

        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(out.cbegin(), out.cend(), [](const Outcome &o) { return o.calls > 0; }), Wait);
        QTest::qWait(300);
        for (const Outcome &o : out) {
            QCOMPARE(o.calls, 1);
            QVERIFY(o.reply.isNull());
        }
        QVERIFY(multipartAlive.isNull());
        QCOMPARE(out[0].status.toInt(), 200);
        QCOMPARE(out[0].body, QByteArray("Hello"));
        QCOMPARE(out[1].status.toInt(), 401);
        QVERIFY(!out[2].status.isValid());
        QCOMPARE(out[3].status.toInt(), 200);

        const auto sent = std::find_if(m_server.received.cbegin(), m_server.received.cend(),
            [](const Received &r) { return r.path.endsWith("sendfax"); });
        QVERIFY(sent != m_server.received.cend());
        QVERIFY(sent->header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(sent->body.contains("%PDF-1.4 page"));
        QCOMPARE(sent->header("Authorization"), TokenAuth);
    }
};

QTEST_GUILESS_MAIN(TestKesapi)
#include "tst_kesapi.moc"
