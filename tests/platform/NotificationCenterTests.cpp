/*
 * Checks how a posted notification reaches its observers: which of them are called, in what order,
 * on which thread, and when an observation ends. Handlers append to a local list or bump a
 * counter, the test posts, and the outcome is compared straight after the post. No event loop runs
 * in these tests, so a handler that was queued rather than called during the post would leave the
 * expectations unmet. The thread test uses the shared default center and takes its observer out
 * again; the other tests each make a center of their own.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QStringList>

#include <memory>
#include <thread>

namespace mirn::platform {
namespace {

const QString kPrefs = QStringLiteral("mirn.preferences.didChange");
const QString kCalendar = QStringLiteral("com.mirn.calendarDidChange");

TEST(NotificationCenter, DeliversByNameAndSenderInTheOrderAdded)
{
    NotificationCenter center;
    QObject context;
    QObject senderA;
    QObject senderB;
    QStringList heard;
    auto record = [&heard](const QString& who) {
        return [&heard, who](const Notification& n) {
            heard.append(QStringLiteral("%1:%2:%3").arg(who, n.name, n.userInfo.value(QStringLiteral("k")).toString()));
        };
    };
    // The registration order is the expected delivery order within one post. An empty name hears
    // every name, and the trailing sender argument narrows an observer to posts from that object.
    center.addObserver(kPrefs, &context, record(QStringLiteral("prefs1")));
    center.addObserver({}, &context, record(QStringLiteral("all")));
    center.addObserver(kPrefs, &context, record(QStringLiteral("fromA")), &senderA);
    center.addObserver(kPrefs, &context, record(QStringLiteral("prefs2")));
    center.addObserver(kCalendar, nullptr, record(QStringLiteral("calendar")));

    std::vector<Notification> posted;
    QObject::connect(&center, &NotificationCenter::posted, [&](const Notification& n) { posted.push_back(n); });

    center.post(kPrefs, &senderA, {{QStringLiteral("k"), 1}});
    center.post(kPrefs, &senderB, {{QStringLiteral("k"), 2}});
    center.post(kCalendar);

    // The post from senderA reaches four observers, the one from senderB three because fromA is
    // skipped, and the calendar post two: nine entries. The calendar post has no user info, so its
    // last field is empty.
    EXPECT_EQ(heard, (QStringList{
                         QStringLiteral("prefs1:%1:1").arg(kPrefs),
                         QStringLiteral("all:%1:1").arg(kPrefs),
                         QStringLiteral("fromA:%1:1").arg(kPrefs),
                         QStringLiteral("prefs2:%1:1").arg(kPrefs),
                         QStringLiteral("prefs1:%1:2").arg(kPrefs),
                         QStringLiteral("all:%1:2").arg(kPrefs),
                         QStringLiteral("prefs2:%1:2").arg(kPrefs),
                         QStringLiteral("all:%1:").arg(kCalendar),
                         QStringLiteral("calendar:%1:").arg(kCalendar),
                     }));
    // An assertion that stops the test, since the lines after it index into the vector.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].sender, &senderA);
    EXPECT_EQ(posted[1].userInfo.value(QStringLiteral("k")).toInt(), 2);
}

TEST(NotificationCenter, ObservationEndsOnRemovalOrWhenItsContextGoes)
{
    NotificationCenter center;
    int removedCalls = 0;
    int contextCalls = 0;
    int survivorCalls = 0;
    auto context = std::make_unique<QObject>();
    QObject survivorContext;

    const auto removed = center.addObserver(kPrefs, nullptr, [&](const Notification&) { ++removedCalls; });
    center.addObserver(kPrefs, context.get(), [&](const Notification&) { ++contextCalls; });
    center.addObserver(kPrefs, &survivorContext, [&](const Notification&) { ++survivorCalls; });

    center.post(kPrefs);
    center.removeObserver(removed);
    // Removing an id twice, or one that was not handed out here, has to be a no-op and leave the
    // other observations in place.
    center.removeObserver(removed);
    center.removeObserver(9999);
    // The context goes between the two posts, so its observer counts 1 while the survivor counts
    // 2.
    context.reset();
    center.post(kPrefs);

    EXPECT_EQ(removedCalls, 1);
    EXPECT_EQ(contextCalls, 1);
    EXPECT_EQ(survivorCalls, 2);
}

// A context that can tell whether anything still listens for its destruction.
class Context : public QObject {
public:
    // isSignalConnected is protected in QObject, so asking takes a subclass.
    bool watched() const { return isSignalConnected(QMetaMethod::fromSignal(&QObject::destroyed)); }
};

TEST(NotificationCenter, ContextIsNoLongerWatchedOnceTheObservationEnds)
{
    Context context;
    {
        // The inner block makes the center go before the context, the reverse of the case where
        // the context goes first.
        NotificationCenter center;
        const auto id = center.addObserver(kPrefs, &context, [](const Notification&) {});
        EXPECT_TRUE(context.watched());
        center.removeObserver(id);
        EXPECT_FALSE(context.watched());  // long-lived contexts would gather stale connections

        center.addObserver(kPrefs, &context, [](const Notification&) {});
        EXPECT_TRUE(context.watched());
    }
    // The center is gone; destroying the context later must not reach it.
    EXPECT_FALSE(context.watched());
}

TEST(NotificationCenter, HandlersMayChangeTheObserversWhileBeingCalled)
{
    NotificationCenter center;
    QStringList heard;
    // The ids are declared ahead of the handler, which captures them by reference and reads them
    // only when a post calls it, after addObserver has filled them in.
    NotificationCenter::ObserverId self = 0;
    NotificationCenter::ObserverId later = 0;
    bool added = false;

    self = center.addObserver(kPrefs, nullptr, [&](const Notification&) {
        heard.append(QStringLiteral("self"));
        // The handler goes on using its captures after removing itself, so the center must keep
        // the callable alive until the call returns.
        center.removeObserver(self);
        // This observer was registered when the post began but has not had its turn; once removed
        // it must not be called.
        center.removeObserver(later);
        if (!added) {
            added = true;
            center.addObserver(kPrefs, nullptr, [&](const Notification&) { heard.append(QStringLiteral("new")); });
        }
        center.post(kCalendar);  // a post from inside a handler is delivered at once
    });
    later = center.addObserver(kPrefs, nullptr, [&](const Notification&) { heard.append(QStringLiteral("later")); });
    center.addObserver(kPrefs, nullptr, [&](const Notification&) { heard.append(QStringLiteral("last")); });
    center.addObserver(kCalendar, nullptr, [&](const Notification&) { heard.append(QStringLiteral("nested")); });

    center.post(kPrefs);
    center.post(kPrefs);

    // The first post gives self, nested, last: later was removed in time, and new, added during
    // the post, waits for the next one. The second post gives last, new.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("self"), QStringLiteral("nested"), QStringLiteral("last"),
                                  QStringLiteral("last"), QStringLiteral("new")}));
}

TEST(NotificationCenter, DeliversOnThePostingThread)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());

    // The context belongs to the test's thread while the post comes from the worker; the handler
    // must still run on the worker.
    QObject context;
    std::thread::id handledOn;
    int calls = 0;
    const auto id = center.addObserver(kPrefs, &context, [&](const Notification&) {
        handledOn = std::this_thread::get_id();
        ++calls;
    });
    std::thread::id postedOn;
    std::thread worker([&] {
        postedOn = std::this_thread::get_id();
        center.post(kPrefs);
    });
    // Joining first makes it sound to read the plain variables the worker wrote.
    worker.join();
    // The default center outlives this test and the handler refers to locals, so the observer must
    // not stay behind.
    center.removeObserver(id);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handledOn, postedOn);
}

}  // namespace
}  // namespace mirn::platform
