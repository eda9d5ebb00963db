#include "util/AppError.h"
#include "util/HttpFetch.h"
#include "util/SystemText.h"

#include "RawHttpServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>

#include <future>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct TOutcome
{
    bool Ok = false;
    QString Text; // the body, or the failure's message
};

TOutcome Fetch(const QString& url, const TFetchLimits& limits = {})
{
    try {
        return {true, FetchUrlText(url, limits)};
    } catch (const EAppError& error) {
        return {false, error.Message()};
    }
}

TOutcome FetchReply(const TRawReply& reply, const TFetchLimits& limits = {})
{
    const TRawHttpServer server(reply);
    return Fetch(server.Url(QStringLiteral("/ver/ver.html")), limits);
}

QByteArray ExpectedRequest(const QByteArray& target, const QByteArray& host)
{
    return "GET " + target + " HTTP/1.1\r\n"
           "Host: " + host + "\r\n"
           "Accept: text/html, */*\r\n"
           "Accept-Encoding: identity\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
           "\r\n";
}

QByteArray HeaderLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-Line-" + QByteArray::number(i) + ": v\r\n";
    return lines;
}

TEST(HttpFetch, HostHeaderNamesThePortUnlessItIs80)
{
    const struct
    {
        QByteArray Host;
        int Port;
        QByteArray Expected;
    } cases[] = {
        {"velmar.example", 80, "velmar.example"},
        {"velmar.example", 8080, "velmar.example:8080"},
        {"127.0.0.1", 8765, "127.0.0.1:8765"},
        {"127.0.0.1", 443, "127.0.0.1:443"},
        {"[::1]", 80, "[::1]"},
        {"[::1]", 81, "[::1]:81"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpFetch::HostHeaderValue(c.Host, c.Port), c.Expected) << c.Host.constData() << ' ' << c.Port;

    const QList<QByteArray> expected = {"Host: velmar.example", "Accept: text/html, */*", "Accept-Encoding: identity",
                                        "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
    EXPECT_EQ(HttpFetch::RequestHeaderLines("velmar.example", 80), expected);
}

TEST(HttpFetch, SendsExactlyTheRequestBytes)
{
    const struct
    {
        const char* Name;
        QString Address; // %1: the server's port
        QByteArray Target;
        QByteArray Host; // %1: the server's port
    } cases[] = {
        {"manifest", QStringLiteral("http://127.0.0.1:%1/ver/ver.html"), "/ver/ver.html", "127.0.0.1:%1"},
        {"query kept as written", QStringLiteral("http://127.0.0.1:%1/a/b.html?x=1&y=%E4%B8%AD"),
         "/a/b.html?x=1&y=%E4%B8%AD", "127.0.0.1:%1"},
        {"no path", QStringLiteral("http://127.0.0.1:%1"), "/", "127.0.0.1:%1"},
        {"fragment not sent", QStringLiteral("http://127.0.0.1:%1/p#part"), "/p", "127.0.0.1:%1"},
        {"credentials never offered", QStringLiteral("http://user:secret@127.0.0.1:%1/p"), "/p", "127.0.0.1:%1"},
        {"host name", QStringLiteral("http://localhost:%1/ver/ver.html"), "/ver/ver.html", "localhost:%1"},
        {"scheme in capitals", QStringLiteral("HTTP://127.0.0.1:%1/x"), "/x", "127.0.0.1:%1"},
    };
    for (const auto& c : cases) {
        const TRawHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
        const TOutcome outcome = Fetch(c.Address.arg(server.Port()));
        EXPECT_TRUE(outcome.Ok) << c.Name << ": " << outcome.Text.toStdString();
        const QByteArray host = QString::fromLatin1(c.Host).arg(server.Port()).toLatin1();
        ASSERT_EQ(server.Requests().size(), 1) << c.Name;
        EXPECT_EQ(server.Requests().first(), ExpectedRequest(c.Target, host)) << c.Name;
    }
}

TEST(HttpFetch, ProxySettingsOfTheEnvironmentAreIgnored)
{
    const TClosedPort deadProxy;
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(deadProxy.Port());
    const TEnvGuard httpProxy("http_proxy", proxy);
    const TEnvGuard upperProxy("HTTP_PROXY", proxy);
    const TEnvGuard allProxy("ALL_PROXY", proxy);
    const TRawHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect"});
    const TOutcome outcome = Fetch(server.Url(QStringLiteral("/ver/ver.html")));
    EXPECT_TRUE(outcome.Ok) << outcome.Text.toStdString();
    EXPECT_EQ(outcome.Text, QStringLiteral("direct"));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(server.Requests().first().startsWith("GET /ver/ver.html HTTP/1.1\r\n"));
}

// Expected text: the body on success, the message on failure; nullopt for a
// failure whose text is the HTTP client's own (checked to be no status line).
struct TReplyCase
{
    const char* Name;
    QByteArray Reply;
    bool Ok;
    std::optional<QString> Expected;
};

TEST(HttpFetch, EachReplyShapeSucceedsOrFailsByItsCode)
{
    const QString notFound = QStringLiteral("HTTP/1.1 404 Not Found");
    const TReplyCase cases[] = {
        // Success and body framing.
        {"Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, QStringLiteral("hello")},
        {"Content-Length counts the bytes", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nhello", true, QStringLiteral("hel")},
        {"Content-Length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, QString()},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true,
         QStringLiteral("hello world")},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", true,
         QStringLiteral("abc")},
        {"chunked wins over Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", true,
         QStringLiteral("ab")},
        {"close-delimited", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nup to the close", true,
         QStringLiteral("up to the close")},
        {"HTTP/1.0 close-delimited", "HTTP/1.0 200 OK\r\n\r\nold", true, QStringLiteral("old")},
        {"Content-Length larger than the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true,
         QStringLiteral("partial")},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nlf", true, QStringLiteral("lf")},
        {"other 2xx", "HTTP/1.1 203 Non-Authoritative\r\nContent-Length: 1\r\n\r\nz", true, QStringLiteral("z")},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", true, QString()},
        {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true,
         QStringLiteral("ok")},
        {"two interim replies",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         true, QStringLiteral("ok")},
        {"empty Location", "HTTP/1.1 200 OK\r\nLocation:   \r\nContent-Length: 2\r\n\r\nok", true, QStringLiteral("ok")},
        {"UTF-8 text", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n\xE6\x9C\x89\xE6\x96\xB0\xE7\x89\x88\xE6\x9C\xAC", true,
         QStringLiteral("有新版本")},
        {"255 header lines", "HTTP/1.1 200 OK\r\n" + HeaderLines(254) + "Content-Length: 2\r\n\r\nok", true,
         QStringLiteral("ok")},

        // Redirects and Location: the status line, never followed.
        {"301", "HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", false,
         QStringLiteral("HTTP/1.1 301 Moved Permanently")},
        {"302", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\n\r\n", false, QStringLiteral("HTTP/1.1 302 Found")},
        {"303", "HTTP/1.1 303 See Other\r\nLocation: /x\r\n\r\n", false, QStringLiteral("HTTP/1.1 303 See Other")},
        {"307", "HTTP/1.1 307 Temporary Redirect\r\nLocation: /x\r\n\r\n", false,
         QStringLiteral("HTTP/1.1 307 Temporary Redirect")},
        {"308", "HTTP/1.1 308 Permanent Redirect\r\nLocation: /x\r\n\r\n", false,
         QStringLiteral("HTTP/1.1 308 Permanent Redirect")},
        {"3xx without Location", "HTTP/1.1 300 Multiple Choices\r\nContent-Length: 0\r\n\r\n", false,
         QStringLiteral("HTTP/1.1 300 Multiple Choices")},
        {"200 with Location", "HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok", false,
         QStringLiteral("HTTP/1.1 200 OK")},
        {"Location name in small letters", "HTTP/1.1 200 OK\r\nlocation: /x\r\nContent-Length: 2\r\n\r\nok", false,
         QStringLiteral("HTTP/1.1 200 OK")},
        {"404 with Location", "HTTP/1.1 404 Not Found\r\nLocation: /x\r\n\r\n", false, notFound},

        // Other codes fail with the status line.
        {"304", "HTTP/1.1 304 Not Modified\r\n\r\n", false, QStringLiteral("HTTP/1.1 304 Not Modified")},
        {"401", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n", false,
         QStringLiteral("HTTP/1.1 401 Unauthorized")},
        {"407", "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", false,
         QStringLiteral("HTTP/1.1 407 Proxy Authentication Required")},
        {"404 with a counted body", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here.", false, notFound},
        {"404 with a body up to the close", "HTTP/1.1 404 Not Found\r\n\r\n<html>gone</html>", false, notFound},
        {"500 chunked", "HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n4\r\noops\r\n0\r\n\r\n",
         false, QStringLiteral("HTTP/1.1 500 Internal Server Error")},
        {"status line without reason", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", false, QStringLiteral("HTTP/1.1 404")},
        {"101", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nstream", false,
         QStringLiteral("HTTP/1.1 101 Switching Protocols")},

        // Broken replies fail with the client's own text.
        {"invalid chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", false,
         std::nullopt},
        {"negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n", false,
         std::nullopt},
        {"chunk size beyond 64 bits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFF\r\nhello\r\n0\r\n\r\n", false,
         std::nullopt},
        {"chunked body cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nonly", false, std::nullopt},
        {"no status line", "hello there\r\n\r\n", false, std::nullopt},
        {"nothing at all", "", false, std::nullopt},
        {"header cut short", "HTTP/1.1 200 OK\r\nContent-Len", false, std::nullopt},
        {"invalid Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\nbody", false, std::nullopt},

        // Bounds of what is read.
        {"256 header lines", "HTTP/1.1 200 OK\r\n" + HeaderLines(255) + "Content-Length: 2\r\n\r\nok", false,
         QStringLiteral("The reply has more than 255 header lines")},
        {"header lines of 1000 bytes", "HTTP/1.1 200 OK\r\n" + QByteArray("X-Big: " + QByteArray(1000, 'h') + "\r\n").repeated(100)
                                           + "Content-Length: 2\r\n\r\nok",
         false, QStringLiteral("The reply's header is longer than 65536 bytes")},
        {"one header line of a megabyte", "HTTP/1.1 200 OK\r\nX-Huge: " + QByteArray(1 << 20, 'h') + "\r\n\r\nok", false,
         QStringLiteral("The reply's header is too large to read")},
    };
    for (const auto& c : cases) {
        const TOutcome outcome = FetchReply({c.Reply});
        EXPECT_EQ(outcome.Ok, c.Ok) << c.Name << ": " << outcome.Text.toStdString();
        if (c.Expected) {
            EXPECT_EQ(outcome.Text, *c.Expected) << c.Name;
        } else {
            EXPECT_FALSE(outcome.Text.isEmpty()) << c.Name;
            EXPECT_FALSE(outcome.Text.startsWith(QStringLiteral("HTTP/"))) << c.Name << ": " << outcome.Text.toStdString();
        }
    }
}

TEST(HttpFetch, BinaryBodyIsDecodedWithTheSystemCodePage)
{
    QByteArray body;
    for (int i = 0; i < 256; ++i)
        body += static_cast<char>(i);
    const TOutcome outcome = FetchReply({"HTTP/1.1 200 OK\r\nContent-Length: 256\r\n\r\n" + body});
    ASSERT_TRUE(outcome.Ok) << outcome.Text.toStdString();
    EXPECT_EQ(outcome.Text, FromSystemText(body));
}

TEST(HttpFetch, AFileComesAsItsBytesAndOneCutShortIsAnError)
{
    QByteArray body;
    for (int i = 0; i < 256; ++i)
        body += static_cast<char>(i);
    {
        const TRawHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 256\r\n\r\n" + body});
        EXPECT_EQ(FetchUrlBytes(server.Url(QStringLiteral("/ver/x.deb"))), body);
    }
    // The text of a cut reply is taken as far as it goes; a file is not.
    const TRawHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n" + body});
    EXPECT_EQ(FetchUrlText(server.Url(QStringLiteral("/ver/ver.html"))), FromSystemText(body));
    EXPECT_THROW(FetchUrlBytes(server.Url(QStringLiteral("/ver/x.deb"))), EAppError);
}

TEST(HttpFetch, ARedirectIsNeverFollowed)
{
    for (const QByteArray code : {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect"}) {
        TRawHttpServer server({""});
        const QByteArray reply = "HTTP/1.1 " + code + "\r\nLocation: " + server.Url(QStringLiteral("/again")).toLatin1()
                                 + "\r\nContent-Length: 0\r\n\r\n";
        const TRawHttpServer redirecting({reply});
        const TOutcome outcome = Fetch(redirecting.Url(QStringLiteral("/ver/ver.html")));
        EXPECT_FALSE(outcome.Ok);
        EXPECT_EQ(outcome.Text, QString::fromLatin1("HTTP/1.1 " + code));
        EXPECT_EQ(redirecting.Connections(), 1) << code.constData();
        EXPECT_EQ(redirecting.Requests().size(), 1) << code.constData();
        EXPECT_EQ(server.Connections(), 0) << code.constData();
    }
}

TEST(HttpFetch, EveryCallMakesItsOwnConnection)
{
    const TRawHttpServer server({"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok"});
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Fetch(server.Url(QStringLiteral("/ver/ver.html"))).Ok);
    EXPECT_EQ(server.Connections(), 3);
    for (const QByteArray& request : server.Requests())
        EXPECT_FALSE(request.contains("Cookie")) << request.constData();
}

TEST(HttpFetch, NoCookieIsSentBack)
{
    const TRawHttpServer server({"HTTP/1.1 200 OK\r\nSet-Cookie: id=1; Path=/\r\nContent-Length: 2\r\n\r\nok"});
    EXPECT_TRUE(Fetch(server.Url(QStringLiteral("/a"))).Ok);
    EXPECT_TRUE(Fetch(server.Url(QStringLiteral("/a"))).Ok);
    ASSERT_EQ(server.Requests().size(), 2);
    EXPECT_EQ(server.Requests().at(1), ExpectedRequest("/a", "127.0.0.1:" + QByteArray::number(server.Port())));
}

TEST(HttpFetch, HugeBodiesStopAtTheBound)
{
    const qint64 hundredMegabytes = 100 * 1024 * 1024;
    const QString tooLong = QStringLiteral("The reply's body is longer than 4194304 bytes");
    const struct
    {
        const char* Name;
        TRawReply Reply;
        QString Expected;
    } cases[] = {
        {"counted", {"HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n", hundredMegabytes}, tooLong},
        {"up to the close", {"HTTP/1.1 200 OK\r\n\r\n", hundredMegabytes}, tooLong},
        {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6400000\r\n", hundredMegabytes}, tooLong},
        {"dropped body of a 404", {"HTTP/1.1 404 Not Found\r\n\r\n", hundredMegabytes}, QStringLiteral("HTTP/1.1 404 Not Found")},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const TOutcome outcome = FetchReply(c.Reply);
        EXPECT_FALSE(outcome.Ok) << c.Name;
        EXPECT_EQ(outcome.Text, c.Expected) << c.Name;
        EXPECT_LT(timer.elapsed(), 30000) << c.Name;
    }

    TFetchLimits small;
    small.FMaxBodyBytes = 1000;
    const TOutcome atTheBound = FetchReply({"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 1000}, small);
    EXPECT_TRUE(atTheBound.Ok) << atTheBound.Text.toStdString();
    EXPECT_EQ(atTheBound.Text, QString(1000, u'x'));
    const TOutcome beyond = FetchReply({"HTTP/1.1 200 OK\r\n\r\n", 1001}, small);
    EXPECT_FALSE(beyond.Ok);
    EXPECT_EQ(beyond.Text, QStringLiteral("The reply's body is longer than 1000 bytes"));
}

TEST(HttpFetch, NetworkFailuresRaiseTheClientsText)
{
    const TClosedPort closed;
    const TOutcome refused = Fetch(QStringLiteral("http://127.0.0.1:%1/ver/ver.html").arg(closed.Port()));
    EXPECT_FALSE(refused.Ok);
    EXPECT_FALSE(refused.Text.isEmpty());
    EXPECT_FALSE(refused.Text.startsWith(QStringLiteral("HTTP/")));

    TFetchLimits limits;
    limits.FConnectTimeout = 5s;
    QElapsedTimer timer;
    timer.start();
    const TOutcome unknown = Fetch(QStringLiteral("http://nonexistent.invalid/ver/ver.html"), limits);
    EXPECT_FALSE(unknown.Ok);
    EXPECT_FALSE(unknown.Text.isEmpty());
    EXPECT_LT(timer.elapsed(), 30000);

    const struct
    {
        const char* Name;
        QString Address;
    } malformed[] = {
        {"another scheme", QStringLiteral("https://127.0.0.1:%1/").arg(closed.Port())},
        {"a file", QStringLiteral("file:///etc/hostname")},
        {"no scheme", QStringLiteral("127.0.0.1/ver/ver.html")},
        {"empty", QString()},
        {"spaces", QStringLiteral("http://127.0.0.1:%1/a b").arg(closed.Port())},
        {"port out of range", QStringLiteral("http://127.0.0.1:70000/")},
    };
    for (const auto& c : malformed) {
        const TOutcome outcome = Fetch(c.Address);
        EXPECT_FALSE(outcome.Ok) << c.Name;
        EXPECT_FALSE(outcome.Text.isEmpty()) << c.Name;
    }
}

TEST(HttpFetch, StalledServersEndInTheirTimeOut)
{
    TFetchLimits limits;
    limits.FReadTimeout = 1s;
    const struct
    {
        const char* Name;
        TRawReply Reply;
    } silent[] = {
        {"accepts and never answers", {"", 0, 0, true}},
        {"stops in the header", {"HTTP/1.1 200 OK\r\nContent-", 0, 0, true}},
        {"stops in a counted body", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, 0, true}},
        {"stops between chunks", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n", 0, 0, true}},
        {"200 without end", {"HTTP/1.1 200 OK\r\n\r\nsome", 0, 0, true}},
        {"404 without end", {"HTTP/1.1 404 Not Found\r\n\r\nsome", 0, 0, true}},
    };
    for (const auto& c : silent) {
        QElapsedTimer timer;
        timer.start();
        const TOutcome outcome = FetchReply(c.Reply, limits);
        EXPECT_FALSE(outcome.Ok) << c.Name;
        // A reply outside 2xx keeps its status line as the reason.
        const QString expected = QByteArray(c.Name).startsWith("404") ? QStringLiteral("HTTP/1.1 404 Not Found")
                                                                       : QStringLiteral("The server sent nothing for 1000 ms");
        EXPECT_EQ(outcome.Text, expected) << c.Name;
        EXPECT_LT(timer.elapsed(), 30000) << c.Name;
    }

    // One byte a second keeps the line busy, so only the bound of the whole
    // exchange ends it.
    limits.FReadTimeout = 60s;
    limits.FTotalTimeout = 2s;
    QElapsedTimer timer;
    timer.start();
    const TOutcome trickle = FetchReply({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 'y'), 0, 1000}, limits);
    EXPECT_FALSE(trickle.Ok);
    EXPECT_EQ(trickle.Text, QStringLiteral("The reply did not arrive within 2000 ms"));
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST(HttpFetch, AConnectionThatIsNeverAcceptedEndsInTheConnectTimeOut)
{
    const TFullListener listener;
    if (!listener.Ready())
        GTEST_SKIP() << "this system answers connections beyond a full accept queue";
    TFetchLimits limits;
    limits.FConnectTimeout = 1s;
    QElapsedTimer timer;
    timer.start();
    const TOutcome outcome = Fetch(QStringLiteral("http://127.0.0.1:%1/ver/ver.html").arg(listener.Port()), limits);
    EXPECT_FALSE(outcome.Ok);
    EXPECT_EQ(outcome.Text, QStringLiteral("Could not connect to 127.0.0.1 within 1000 ms"));
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST(HttpFetch, ParallelCallsEachGetTheirOwnReply)
{
    std::vector<std::unique_ptr<TRawHttpServer>> servers;
    std::vector<std::future<TOutcome>> outcomes;
    for (int i = 0; i < 6; ++i) {
        const QByteArray body = "reply " + QByteArray::number(i);
        servers.push_back(std::make_unique<TRawHttpServer>(
            TRawReply{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body}));
        outcomes.push_back(std::async(std::launch::async, Fetch, servers.back()->Url(QStringLiteral("/v")), TFetchLimits{}));
    }
    for (int i = 0; i < 6; ++i) {
        const TOutcome outcome = outcomes[static_cast<size_t>(i)].get();
        EXPECT_TRUE(outcome.Ok) << outcome.Text.toStdString();
        EXPECT_EQ(outcome.Text, QStringLiteral("reply %1").arg(i));
    }
}

} // namespace
