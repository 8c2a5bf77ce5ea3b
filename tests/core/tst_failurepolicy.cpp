// SPDX-License-Identifier: GPL-3.0-or-later
// The failure policy: only the platform's own failure is skipped.
#include "core/failurepolicy.h"

#include <QTest>

#include <new>
#include <stdexcept>

using namespace kv;

namespace {

enum class Thrown { Nothing, Platform, Ended, LogicError, OutOfMemory };

[[noreturn]] void raise(Thrown what)
{
    switch (what) {
    case Thrown::Platform:
        throw PlatformError("platform");
    case Thrown::Ended:
        throw ProgramEnded();
    case Thrown::LogicError:
        throw std::logic_error("bug");
    case Thrown::OutOfMemory:
        throw std::bad_alloc();
    case Thrown::Nothing:
        break;
    }
    throw std::invalid_argument("no exception asked for");
}

// What passes out of the policy: Nothing when it was skipped.
template<typename Call>
Thrown escaping(Call &&call)
{
    try {
        call();
    } catch (const PlatformError &) {
        return Thrown::Platform;
    } catch (const ProgramEnded &) {
        return Thrown::Ended;
    } catch (const std::logic_error &) {
        return Thrown::LogicError;
    } catch (const std::bad_alloc &) {
        return Thrown::OutOfMemory;
    }
    return Thrown::Nothing;
}

} // namespace

Q_DECLARE_METATYPE(Thrown)

class TestFailurePolicy : public QObject
{
    Q_OBJECT
private slots:
    void statement_data();
    void statement();
    void condition_data();
    void condition();
};

void TestFailurePolicy::statement_data()
{
    QTest::addColumn<Thrown>("thrown");
    QTest::addColumn<Thrown>("escapes");
    QTest::newRow("platform failure skipped") << Thrown::Platform << Thrown::Nothing;
    QTest::newRow("program end passes") << Thrown::Ended << Thrown::Ended;
    QTest::newRow("logic error is a bug") << Thrown::LogicError << Thrown::LogicError;
    QTest::newRow("out of memory is no failure to skip") << Thrown::OutOfMemory << Thrown::OutOfMemory;
}

void TestFailurePolicy::statement()
{
    QFETCH(Thrown, thrown);
    QTEST(escaping([&] { skipOnFailure([&] { raise(thrown); }); }), "escapes");
}

void TestFailurePolicy::condition_data()
{
    statement_data();
}

void TestFailurePolicy::condition()
{
    QFETCH(Thrown, thrown);
    bool result = false;
    QTEST(escaping([&] { result = trueOnFailure([&]() -> bool { raise(thrown); }); }), "escapes");
    // A skipped condition counts as true.
    QCOMPARE(result, thrown == Thrown::Platform);
    QVERIFY(!trueOnFailure([] { return false; }));
}

QTEST_GUILESS_MAIN(TestFailurePolicy)
#include "tst_failurepolicy.moc"
