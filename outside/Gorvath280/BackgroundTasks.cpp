/*
 * Runs callables on the global thread pool and tracks them in two maps under one mutex: owner to
 * newest id, and unfinished id to owner. Start overwrites the owner's entry, which alone makes its
 * earlier tasks stale; they run on until their own code asks Check. An id leaves the second map
 * once its callable has returned or thrown, and StopAll waits for exactly that.
 */
#include "outside/Gorvath280/BackgroundTasks.h"

#include "outside/Gorvath280/DM1.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThreadPool>

QMutex TBackgroundTasks::s_lock;
QHash<QObject*, int> TBackgroundTasks::s_current;
QHash<int, QObject*> TBackgroundTasks::s_owner;
int TBackgroundTasks::s_nextId = 0;
QWaitCondition TBackgroundTasks::s_ended;

int TBackgroundTasks::Start(QObject* owner, const QString& path, QObject* target, TTaskProc proc)
{
    int id;
    {
        // Both entries are in place before the task is queued, so a task that begins at once
        // already passes Check.
        QMutexLocker guard(&s_lock);
        id = ++s_nextId;
        s_current.insert(owner, id);
        s_owner.insert(id, owner);
    }
    QThreadPool::globalInstance()->start([id, owner, path, target, proc = std::move(proc)]() {
        try {
            proc(id, owner, path, target);
        } catch (const std::exception& e) {
            // No exception may leave a pool thread.
            TDM1::LogEvent(QStringLiteral("TBackgroundTasks(%1): %2").arg(id).arg(path), e);
        } catch (...) {
            TDM1::LogEvent(QStringLiteral("TBackgroundTasks(%1): unknown error").arg(id), true);
        }
        QMutexLocker guard(&s_lock);
        s_owner.remove(id);
        s_ended.wakeAll();
    });
    return id;
}

void TBackgroundTasks::Stop(QObject* owner)
{
    QMutexLocker guard(&s_lock);
    s_current.remove(owner);
}

bool TBackgroundTasks::Check(int taskId)
{
    QMutexLocker guard(&s_lock);
    auto it = s_owner.constFind(taskId);
    if (it == s_owner.constEnd())
        return false;
    // Ids start at 1, so the default 0 of a stopped owner matches none. After tasks 1 and 2 of one
    // owner, Check(1) compares 2 with 1 and fails.
    return s_current.value(*it, 0) == taskId;
}

bool TBackgroundTasks::StopAll(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker guard(&s_lock);
    s_current.clear();
    // The wait releases s_lock, which the ending tasks need to remove their ids.
    while (!s_owner.isEmpty())
        if (!s_ended.wait(&s_lock, deadline))
            return s_owner.isEmpty();
    return true;
}

int TBackgroundTasks::Running()
{
    QMutexLocker guard(&s_lock);
    return int(s_owner.size());
}

void TBackgroundTasks::WaitForAll()
{
    QThreadPool::globalInstance()->waitForDone();
}
