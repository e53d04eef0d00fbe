// The core's arithmetic and parsing, without a swarm.
#include "core/byterange.h"
#include "core/coresettings.h"
#include "core/disktrouble.h"
#include "core/mediahead.h"
#include "core/statuscache.h"
#include "core/streamingplan.h"
#include "core/torrentfetcher.h"
#include "core/torrentsession.h"
#include "ftptestserver.h"

#include "tests/support/httpserver.h"
#include "tests/support/testmedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <limits>

#include <cerrno>

class TestCoreLogic : public QObject
{
    Q_OBJECT

private slots:
    void portFrom_data();
    void portFrom();
    void bytesPerSecond_data();
    void bytesPerSecond();
    void listenInterfaces_data();
    void listenInterfaces();
    void splitComment_data();
    void splitComment();
    void loopbackHost_data();
    void loopbackHost();
    void fetchRefusesControlCharacters_data();
    void fetchRefusesControlCharacters();
    void fetchUnderCaps_data();
    void fetchUnderCaps();
    void isHash_data();
    void isHash();
    void windowPlan();
    void statusRowsFollowChangedPieces();
    void mediaHead_data();
    void mediaHead();
    void diskFullErrors_data();
    void diskFullErrors();
    void byteRange_data();
    void byteRange();
};

void TestCoreLogic::portFrom_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("ticked valid") << true << "6881" << 6881;
    QTest::newRow("blanks around") << true << " 51413 " << 51413;
    QTest::newRow("unticked") << false << "6881" << 0;
    QTest::newRow("empty") << true << "" << 0;
    QTest::newRow("zero") << true << "0" << 0;
    QTest::newRow("too large") << true << "65536" << 0;
    QTest::newRow("largest") << true << "65535" << 65535;
    QTest::newRow("negative") << true << "-5" << 0;
    QTest::newRow("words") << true << "port" << 0;
}

void TestCoreLogic::portFrom()
{
    QFETCH(bool, ticked);
    QFETCH(QString, text);
    QFETCH(int, port);
    QCOMPARE(CoreSettings::portFrom(ticked, text), port);
}

void TestCoreLogic::bytesPerSecond_data()
{
    QTest::addColumn<uint>("kib");
    QTest::addColumn<int>("bytes");
    QTest::newRow("none") << 0u << 0;
    QTest::newRow("usual") << 300u << 300 * 1024;
    QTest::newRow("largest that fits") << 2097151u << 2097151 * 1024;
    // A wrapped product would be negative or tiny: no limit, or a crawl.
    QTest::newRow("one more") << 2097152u << std::numeric_limits<int>::max() - 1;
    QTest::newRow("largest in the file")
        << std::numeric_limits<uint>::max() << std::numeric_limits<int>::max() - 1;
}

void TestCoreLogic::bytesPerSecond()
{
    QFETCH(uint, kib);
    QFETCH(int, bytes);
    QCOMPARE(CoreSettings::bytesPerSecond(kib), bytes);
}

void TestCoreLogic::listenInterfaces_data()
{
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("interfaces");
    QTest::newRow("loopback ignores ipv6") << true << 0 << true << "127.0.0.1:0";
    QTest::newRow("loopback with port") << true << 7000 << false << "127.0.0.1:7000";
    QTest::newRow("open default port") << false << 0 << true << "0.0.0.0:6881,[::]:6881";
    QTest::newRow("open ipv4 only") << false << 7000 << false << "0.0.0.0:7000";
}

void TestCoreLogic::listenInterfaces()
{
    QFETCH(bool, loopback);
    QFETCH(int, port);
    QFETCH(bool, ipv6);
    QFETCH(QString, interfaces);
    CoreSettings settings;
    settings.loopback = loopback;
    settings.port = port;
    settings.ipv6 = ipv6;
    QCOMPARE(settings.listenInterfaces(), interfaces);
}

void TestCoreLogic::splitComment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("comment");
    QTest::newRow("plain") << "http://h/download.php?id=1"
                           << "http://h/download.php?id=1"
                           << "";
    QTest::newRow("with comment")
        << "http://h/download.php?id=42&passkey=k@http://h/details.php?id=42&cmtpage=1"
        << "http://h/download.php?id=42&passkey=k"
        << "http://h/details.php?id=42&cmtpage=1";
    QTest::newRow("user info stays") << "ftp://user:pw@h/a.torrent"
                                     << "ftp://user:pw@h/a.torrent"
                                     << "";
    QTest::newRow("user info and comment") << "https://u@h/a.torrent@https://h/c"
                                           << "https://u@h/a.torrent"
                                           << "https://h/c";
}

void TestCoreLogic::splitComment()
{
    QFETCH(QString, text);
    QFETCH(QString, download);
    QFETCH(QString, comment);
    QString gotDownload;
    QString gotComment;
    TorrentFetcher::splitComment(text, &gotDownload, &gotComment);
    QCOMPARE(gotDownload, download);
    QCOMPARE(gotComment, comment);
}

void TestCoreLogic::loopbackHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("127.8.9.10") << "127.8.9.10" << true;
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("::1") << "::1" << true;
    QTest::newRow("private") << "192.168.1.2" << false;
    QTest::newRow("name") << "example.org" << false;
    QTest::newRow("prefix trick") << "127.0.0.1.example.org" << false;
}

void TestCoreLogic::loopbackHost()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(TorrentFetcher::isLoopbackHost(host), loopback);
}

namespace {
using Results = QList<TorrentFetcher::Result>;

TorrentFetcher::Result fetchOne(TorrentFetcher &fetcher, const QString &text)
{
    QSignalSpy done(&fetcher, &TorrentFetcher::finished);
    fetcher.fetch({ text });
    if (done.isEmpty() && !done.wait(10000))
        return {};
    return done.at(0).at(0).value<Results>().value(0);
}
}

void TestCoreLogic::fetchRefusesControlCharacters_data()
{
    // %1: a loopback port that records connections
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("user, encoded CR LF") << "ftp://a%0D%0ADELE%20x:pw@127.0.0.1:%1/f.torrent" << true;
    QTest::newRow("user, raw LF") << "ftp://a\nDELE x:pw@127.0.0.1:%1/f.torrent" << true;
    QTest::newRow("password, encoded LF") << "ftp://a:pw%0aDELE%20x@127.0.0.1:%1/f.torrent" << true;
    QTest::newRow("password, raw CR") << "ftp://a:pw\rx@127.0.0.1:%1/f.torrent" << true;
    QTest::newRow("path, encoded CR LF") << "ftp://127.0.0.1:%1/f%0D%0ADELE%20x.torrent" << true;
    QTest::newRow("path, raw CR LF") << "ftp://127.0.0.1:%1/f\r\nDELE x.torrent" << true;
    QTest::newRow("http path, encoded LF") << "http://127.0.0.1:%1/a%0A.torrent" << true;
    QTest::newRow("clean address connects") << "ftp://a:pw@127.0.0.1:%1/f.torrent" << false;
}

void TestCoreLogic::fetchRefusesControlCharacters()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        ++connections;
        delete listener.nextPendingConnection();
    });

    auto fetcher = std::make_unique<TorrentFetcher>(true);
    QSignalSpy done(fetcher.get(), &TorrentFetcher::finished);
    fetcher->fetch({ address.replace("%1", QString::number(listener.serverPort())) });
    if (!refused) {
        QTRY_COMPARE(connections, 1);
        fetcher.reset(); // ends a running transfer
        return;
    }
    // Refused at once, before anything could connect.
    QCOMPARE(done.size(), 1);
    const Results results = done.at(0).at(0).value<Results>();
    QVERIFY2(results.value(0).error.contains("control character"), qPrintable(results.value(0).error));
    QCoreApplication::processEvents();
    QCOMPARE(connections, 0);
}

void TestCoreLogic::fetchUnderCaps_data()
{
    // Caps: 4096 bytes, 2 redirects, 1.5 s. %1 the HTTP server, %2 the FTP
    // server, %3 a server that accepts and never answers.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error"); // empty: the body of /f.torrent arrives
    QTest::newRow("http at the size cap") << "http://127.0.0.1:%1/f.torrent"
                                          << "";
    QTest::newRow("http over the size cap") << "http://127.0.0.1:%1/big.torrent"
                                            << "too large";
    QTest::newRow("ftp at the size cap") << "ftp://127.0.0.1:%2/f.torrent"
                                         << "";
    QTest::newRow("ftp over the size cap") << "ftp://127.0.0.1:%2/big.torrent"
                                           << "too large";
    QTest::newRow("ftp missing file") << "ftp://127.0.0.1:%2/none.torrent"
                                      << "550";
    QTest::newRow("http 404") << "http://127.0.0.1:%1/none.torrent"
                              << "404";
    QTest::newRow("two redirects") << "http://127.0.0.1:%1/r2"
                                   << "";
    QTest::newRow("three redirects") << "http://127.0.0.1:%1/r3"
                                     << "too many redirects";
    QTest::newRow("redirect to ftp") << "http://127.0.0.1:%1/to-ftp"
                                     << "redirect refused";
    QTest::newRow("redirect out of loopback") << "http://127.0.0.1:%1/away"
                                              << "outside this machine";
    QTest::newRow("silent server") << "http://127.0.0.1:%3/f.torrent"
                                   << "timed out";
}

void TestCoreLogic::fetchUnderCaps()
{
    QFETCH(QString, address);
    QFETCH(QString, error);
    const QByteArray body(4096, 'b');
    HttpServer http;
    QVERIFY(http.listen());
    FtpTestServer ftp;
    QVERIFY(ftp.listen());
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    for (const QString path : { "/f.torrent", "/big.torrent" }) {
        const QByteArray served = path == "/f.torrent" ? body : body + 'x';
        http.serve(path, served);
        ftp.serve(path, served);
    }
    http.redirect("/r1", "/f.torrent");
    http.redirect("/r2", "/r1");
    http.redirect("/r3", "/r2");
    http.redirect("/to-ftp", QStringLiteral("ftp://127.0.0.1:%1/f.torrent").arg(ftp.port()));
    http.redirect("/away", "http://192.0.2.1/f.torrent");

    TorrentFetcher fetcher(true);
    fetcher.setLimits({ 4096, 1500, 2 });
    const QString comment = "http://127.0.0.1:9/details.php?id=1";
    QElapsedTimer clock;
    clock.start();
    address.replace("%1", QString::number(http.port()))
        .replace("%2", QString::number(ftp.port()))
        .replace("%3", QString::number(silent.serverPort()));
    const TorrentFetcher::Result result = fetchOne(fetcher, address + '@' + comment);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(result.commentUrl, comment);
    if (error.isEmpty()) {
        QCOMPARE(result.error, QString());
        QCOMPARE(result.data, body);
    } else {
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        QVERIFY(result.data.isEmpty());
    }
}

void TestCoreLogic::isHash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hash");
    QTest::newRow("lower") << QString(40, 'a') << true;
    QTest::newRow("upper") << QString(40, 'F') << true;
    QTest::newRow("short") << QString(39, 'a') << false;
    QTest::newRow("long") << QString(41, 'a') << false;
    QTest::newRow("not hex") << QString(40, 'g') << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCoreLogic::isHash()
{
    QFETCH(QString, text);
    QFETCH(bool, hash);
    QCOMPARE(TorrentSession::isHash(text), hash);
}

void TestCoreLogic::windowPlan()
{
    // A 60 MB file of 120 s: 500 kB/s; 20 s of it in 256 KiB pieces.
    const qint64 rate = StreamingPlan::bytesPerSecond(60'000'000, 120);
    QCOMPARE(rate, 500000);
    QCOMPARE(StreamingPlan::windowCount(256 * 1024, rate), 39);
    // Without a duration a typical HD rate; tiny pieces still make a window.
    QCOMPARE(StreamingPlan::bytesPerSecond(60'000'000, 0), 750000);
    QCOMPARE(StreamingPlan::windowCount(4 << 20, 1000), 4);

    // Half a second of playback per piece, due when playback gets there.
    auto pieces = [](const QList<StreamingPlan::Deadline> &plan) {
        QList<QPair<int, int>> out;
        for (const StreamingPlan::Deadline &d : plan)
            out.append({ d.piece, d.milliseconds });
        return out;
    };
    const qint64 halfSecond = 2 * 256 * 1024;
    QCOMPARE(pieces(StreamingPlan::forWindow(100, 100, 103, 256 * 1024, halfSecond, 0, QBitArray())),
        (QList<QPair<int, int>> { { 100, 0 }, { 101, 500 }, { 102, 1000 }, { 103, 1500 } }));
    // 1.2 s later, extending from 102: what is overdue is due now, in order;
    // present pieces are skipped.
    QBitArray have(200);
    have.setBit(103);
    QCOMPARE(pieces(StreamingPlan::forWindow(100, 101, 105, 256 * 1024, halfSecond, 1200, have)),
        (QList<QPair<int, int>> { { 101, 0 }, { 102, 1 }, { 104, 800 }, { 105, 1300 } }));

    // Bands step down from the next piece; the rest of the window stays
    // above the rest of the file (3).
    QList<int> bands;
    for (int rank : { 0, 1, 2, 3, 5, 6, 500 })
        bands << StreamingPlan::bandPriority(rank);
    QCOMPARE(bands, (QList<int> { 7, 6, 5, 4, 4, 4, 4 }));

    // The tail never starts before the file.
    QCOMPARE(StreamingPlan::tailStart(10, 40, 256 * 1024), 39);
    QCOMPARE(StreamingPlan::tailStart(10, 10, 256 * 1024), 10);
    // Nonsense ranges plan nothing.
    QVERIFY(StreamingPlan::forWindow(10, 10, 5, 256 * 1024, halfSecond, 0, QBitArray()).isEmpty());
    QVERIFY(StreamingPlan::forWindow(10, -1, 5, 256 * 1024, halfSecond, 0, QBitArray()).isEmpty());
}

void TestCoreLogic::mediaHead_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("truncate"); // 0: the whole clip
    QTest::addColumn<int>("container");
    QTest::addColumn<bool>("durationKnown");
    QTest::addColumn<bool>("needsTail");
    const int mp4 = int(MediaHead::Kind::Mp4);
    QTest::newRow("index first") << int(TestMedia::FaststartMp4) << 0 << mp4 << true << false;
    QTest::newRow("index last") << int(TestMedia::TrailingIndexMp4) << 0 << mp4 << false << true;
    QTest::newRow("matroska") << int(TestMedia::Matroska) << 0 << int(MediaHead::Kind::Matroska) << true
                              << false;
    // Cut inside the index: no duration, no overrun.
    QTest::newRow("index cut short") << int(TestMedia::FaststartMp4) << 60 << mp4 << false << false;
    QTest::newRow("matroska cut short")
        << int(TestMedia::Matroska) << 60 << int(MediaHead::Kind::Matroska) << false << false;
}

void TestCoreLogic::mediaHead()
{
    QFETCH(int, kind);
    QFETCH(int, truncate);
    QFETCH(int, container);
    QFETCH(bool, durationKnown);
    QFETCH(bool, needsTail);
    const QString path = TestMedia::clip(TestMedia::Kind(kind), 6);
    QVERIFY(!path.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(truncate ? truncate : 256 * 1024);
    const MediaHead::Facts facts = MediaHead::read(head);
    QCOMPARE(int(facts.kind), container);
    QCOMPARE(facts.needsTail, needsTail);
    if (durationKnown)
        QVERIFY2(qAbs(facts.durationSeconds - 6) < 0.2, qPrintable(QString::number(facts.durationSeconds)));
    else
        QCOMPARE(facts.durationSeconds, 0.0);

    // Anything else is no container at all.
    QCOMPARE(int(MediaHead::read(QByteArray(4096, 'x')).kind), int(MediaHead::Kind::Unknown));
}

// Rebuilding only the files a changed piece touches must give the row a
// full build gives: files spanning pieces, sharing pieces, of no bytes.
void TestCoreLogic::statusRowsFollowChangedPieces()
{
    lt::file_storage files;
    for (const std::int64_t size : { 1, 40000, 5, 0, 100000, 3, 16384, 70000 })
        files.add_file("show/f" + std::to_string(files.num_files()), size);
    lt::create_torrent maker(files, 16 * 1024, lt::create_torrent::v1_only);
    for (const lt::piece_index_t piece : maker.piece_range())
        maker.set_hash(piece, lt::sha1_hash("any twenty bytes...."));
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), maker.generate());
    const auto info = std::make_shared<const lt::torrent_info>(lt::span<char const>(bytes), lt::from_span);

    lt::torrent_status status;
    status.torrent_file = info;
    status.state = lt::torrent_status::downloading;
    status.pieces.resize(info->num_pieces(), false);
    const QString key(40, QLatin1Char('a'));
    StatusCache kept;
    kept.update(key, status);
    QRandomGenerator random(7);
    for (int step = 0; step < 200; ++step) {
        const lt::piece_index_t piece(int(random.bounded(info->num_pieces())));
        status.pieces.set_bit(piece);
        if (random.bounded(3) == 0)
            status.pieces.clear_bit(lt::piece_index_t(int(random.bounded(info->num_pieces()))));
        kept.update(key, status);
        StatusCache fresh;
        fresh.update(key, status);
        QCOMPARE(kept.rows(), fresh.rows());
    }
    QCOMPARE(kept.rows().first().size(), 12 + 4 * 8);
}

void TestCoreLogic::diskFullErrors_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("generic"); // else the system category
    QTest::addColumn<bool>("full");
    QTest::newRow("no space") << ENOSPC << false << true;
    QTest::newRow("over quota") << EDQUOT << false << true;
    QTest::newRow("file too large") << EFBIG << true << true;
    // What memory-mapped writes on a full disk report.
    QTest::newRow("bad address") << EFAULT << false << true;
    QTest::newRow("read-only") << EROFS << false << false;
    QTest::newRow("denied") << EACCES << true << false;
}

void TestCoreLogic::diskFullErrors()
{
    QFETCH(int, value);
    QFETCH(bool, generic);
    QFETCH(bool, full);
    const lt::error_code error(
        value, generic ? boost::system::generic_category() : boost::system::system_category());
    QCOMPARE(DiskTrouble::isDiskFull(error), full);
}

void TestCoreLogic::byteRange_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    const int whole = ByteRange::Whole, part = ByteRange::Part, none = ByteRange::Unsatisfiable;
    QTest::newRow("no header") << QByteArray() << qint64(100) << whole << qint64(0) << qint64(99);
    QTest::newRow("closed") << QByteArray("bytes=10-19") << qint64(100) << part << qint64(10) << qint64(19);
    QTest::newRow("one byte") << QByteArray("bytes=0-0") << qint64(100) << part << qint64(0) << qint64(0);
    QTest::newRow("open") << QByteArray("bytes=90-") << qint64(100) << part << qint64(90) << qint64(99);
    QTest::newRow("end past the file")
        << QByteArray("bytes=90-500") << qint64(100) << part << qint64(90) << qint64(99);
    QTest::newRow("suffix") << QByteArray("bytes=-30") << qint64(100) << part << qint64(70) << qint64(99);
    QTest::newRow("suffix longer than the file")
        << QByteArray("bytes=-300") << qint64(100) << part << qint64(0) << qint64(99);
    QTest::newRow("start at the end")
        << QByteArray("bytes=100-") << qint64(100) << none << qint64(0) << qint64(-1);
    QTest::newRow("empty suffix") << QByteArray("bytes=-0") << qint64(100) << none << qint64(0) << qint64(-1);
    QTest::newRow("any range of an empty file")
        << QByteArray("bytes=0-") << qint64(0) << none << qint64(0) << qint64(-1);
    QTest::newRow("backwards") << QByteArray("bytes=20-10") << qint64(100) << whole << qint64(0)
                               << qint64(99);
    QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << qint64(100) << whole << qint64(0)
                                    << qint64(99);
    QTest::newRow("signed") << QByteArray("bytes=+5-10") << qint64(100) << whole << qint64(0) << qint64(99);
    QTest::newRow("other unit") << QByteArray("items=0-1") << qint64(100) << whole << qint64(0) << qint64(99);
    QTest::newRow("absurd number") << QByteArray("bytes=99999999999999999999-") << qint64(100) << whole
                                   << qint64(0) << qint64(99);
}

void TestCoreLogic::byteRange()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, size);
    QFETCH(int, kind);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    const ByteRange range = ByteRange::parse(header, size);
    QCOMPARE(int(range.kind), kind);
    if (range.kind != ByteRange::Unsatisfiable) {
        QCOMPARE(range.first, first);
        QCOMPARE(range.last, last);
    }
}

QTEST_GUILESS_MAIN(TestCoreLogic)
#include "tst_corelogic.moc"
