#pragma once
#include "Gorvath280Export.h"
// A small runner for background loads that belong to an owner (a viewer): starting a new
// task for an owner makes its earlier tasks stale, and a task asks Check(its id) before it
// hands its result back, so a late result of an old task is dropped. Tasks run on the
// global thread pool and stop cooperatively; nothing is killed.
#include <QHash>
#include <QMutex>
#include <QWaitCondition>
#include <QString>
#include <functional>

class QObject;

class GORVATH280_EXPORT TBackgroundTasks
{
public:
    using TTaskProc = std::function<void(int taskId, QObject* owner, const QString& path, QObject* target)>;

    // Runs proc(taskId, owner, path, target) in the background; returns the task id.
    static int Start(QObject* owner, const QString& path, QObject* target, TTaskProc proc);
    // Makes every task of the owner stale.
    static void Stop(QObject* owner);
    // True while the task is its owner's current one.
    static bool Check(int taskId);
    // Waits until all started tasks have finished (for shutdown and tests).
    static void WaitForAll();
    // Makes every task stale and waits at most timeoutMs for the running ones to end;
    // true when none runs any more. Nothing is killed: a task that outlives the wait
    // ends on its own later.
    static bool StopAll(int timeoutMs);
    // Tasks started and not yet ended.
    static int Running();

private:
    static QMutex s_lock;
    static QHash<QObject*, int> s_current; // owner -> current task id
    static QHash<int, QObject*> s_owner;   // unfinished task id -> owner
    static int s_nextId;
    static QWaitCondition s_ended;
};
