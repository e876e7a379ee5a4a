// How long finding the outstanding code in one message takes as the codes pile up: the cost
// should follow the size of the message, not the number of codes. Prints one row per count,
// with the ordered scan over every code for comparison.
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"
#include "core/filter/CodeBook.h"
#include "core/filter/CodeGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// A reply of about 8 KB: quoted text, a few headers' worth of capitals, and the code.
QList<QByteArray> message(const QByteArray& code)
{
    QList<QByteArray> lines;
    lines << "From: Someone <someone@example.org>"
          << "Subject: RE: Quorvex autoresponse"
          << "MIME-Version: 1.0"
          << "Content-Type: text/plain; charset=UTF-8"
          << "";
    for (int i = 0; i < 100; ++i)
        lines << "> Quoted text of the original message, line " + QByteArray::number(i) +
                     " WITH SOME CAPITALS AND ACRONYMS";
    lines << "> Quorvex Request Code: " + code + "        ";
    for (int i = 0; i < 20; ++i)
        lines << "> -------------------------------------------------------------------------";
    return lines;
}

std::optional<int> orderedScan(const QList<QByteArray>& codes, const QList<QByteArray>& lines)
{
    for (int i = 0; i < codes.size(); ++i)
        for (const QByteArray& line : lines)
            if (!codes.at(i).isEmpty() && line.contains(codes.at(i)))
                return i;
    return std::nullopt;
}

template <typename F> double microsPerCall(F&& call, int minimumMs = 200)
{
    QElapsedTimer timer;
    timer.start();
    qint64 calls = 0;
    do {
        call();
        ++calls;
    } while (timer.elapsed() < minimumMs);
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / static_cast<double>(calls);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const DataRoot root(dir.path());
    QDir().mkpath(root.dataDir());
    CodeGenerator generator(12345);

    std::printf("%10s %14s %14s %16s %16s\n", "codes", "hit us/msg", "miss us/msg",
                "ordered hit us", "ordered miss us");
    for (int count : {10, 100, 1000, 10000, 100000}) {
        QList<QByteArray> codes;
        codes.reserve(count);
        for (int i = 0; i < count; ++i)
            codes << generator.NewCode();
        if (!DataFile::writeLines(root.file(QStringLiteral("reqcodes.dat")), codes)) {
            std::fprintf(stderr, "cannot write the code file\n");
            return 1;
        }
        CodeBook book;
        book.setDataRoot(root);
        if (!book.LoadRequestCodes()) {
            std::fprintf(stderr, "cannot read the code file\n");
            return 1;
        }
        // The worst case for a scan in list order: the newest code is the one quoted.
        const QList<QByteArray> hit = message(codes.last());
        const QList<QByteArray> miss = message("NOSUCHCODEINLIST");
        if (book.FindCode(CodeBook::Kind::Request, hit) != std::optional<int>(count - 1) ||
            book.FindCode(CodeBook::Kind::Request, miss)) {
            std::fprintf(stderr, "wrong answer at %d codes\n", count);
            return 1;
        }
        volatile int sink = 0;
        const double hitUs = microsPerCall(
            [&] { sink = sink + book.FindCode(CodeBook::Kind::Request, hit).value_or(-1); });
        const double missUs = microsPerCall(
            [&] { sink = sink + book.FindCode(CodeBook::Kind::Request, miss).value_or(-1); });
        const double scanHitUs =
            microsPerCall([&] { sink = sink + orderedScan(codes, hit).value_or(-1); }, 100);
        const double scanMissUs =
            microsPerCall([&] { sink = sink + orderedScan(codes, miss).value_or(-1); }, 100);
        std::printf("%10d %14.1f %14.1f %16.1f %16.1f\n", count, hitUs, missUs, scanHitUs,
                    scanMissUs);
    }
    return 0;
}
